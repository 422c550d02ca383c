// The core library's task dialog in a real window: its click, timer and created hooks, set as the
// drawing agent sets them, and the same click hook reached by scripted answers.
#include "korvane.h"
#include "CiMoxelTaskDialog.h"
#include "DlgInput.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <vector>

using namespace griddlgtest;
using kvtest::Driver;

namespace {

// What the hooks saw; hooks are plain functions, as a module installs them.
struct Seen {
    std::vector<int> clicks;
    CiMoxelTaskDialog* clickDialog = nullptr;
    CiMoxelTaskDialog* createdDialog = nullptr;
    HWND createdWindow = nullptr;
    int ticks = 0;
    CiMoxelTaskDialog* timerDialog = nullptr;
};
Seen seen;

// Sync Now keeps the dialog open while its work reports into it; any other link closes it.
HRESULT onClick(int id, CiMoxelTaskDialog* dialog)
{
    seen.clicks.push_back(id);
    seen.clickDialog = dialog;
    if (id != 101)
        return S_OK;
    dialog->SetCommandControlOptions(102, TRUE);
    dialog->SetProgressBarPosition(60);
    dialog->SetContent(L"Sync complete (1 projects) (2 files).");
    return S_FALSE;
}

HRESULT onCreated(CiMoxelTaskDialog* dialog)
{
    seen.createdDialog = dialog;
    seen.createdWindow = dialog->GetSafeHwnd();
    return S_OK;
}

HRESULT onTimer(long, CiMoxelTaskDialog* dialog)
{
    seen.ticks++;
    seen.timerDialog = dialog;
    return S_OK;
}

void makeSyncDialog(CiMoxelTaskDialog& dlg)
{
    dlg.AddCommandControl(101, L"Sync Now\nUpdate the local repository and version history.");
    dlg.AddCommandControl(102, L"Add a project\nManage projects or sync one project.", FALSE);
    dlg.SetDefaultCommandControl(101);
    dlg.SetMainIcon(TD_INFORMATION_ICON);
    dlg.SetExpansionArea(L"C:\\Projects\\Tower\\ (workshared)\n");
    dlg.SetVerificationCheckboxText(L"Keep Mine if a merge resolution is not possible.");
    dlg.SetProgressBarState(PBST_PAUSED);
    dlg.SetProgressBarPosition(10);
    dlg.m_pfnCommandControlClick = onClick;
}

TEST(TaskDialog, HooksSeeCreationTimerAndClicksInRealDialog)
{
    KvModal::Remove();
    seen = Seen();
    // The options carry no timer flag: setting the timer hook is enough.
    CiMoxelTaskDialog dlg(L"You are tracking 1 project folders.", L"Sync Central", L"Korvane", TDCBF_CANCEL_BUTTON,
                          TDF_ENABLE_HYPERLINKS | TDF_USE_COMMAND_LINKS | TDF_EXPAND_FOOTER_AREA);
    makeSyncDialog(dlg);
    dlg.m_pfnCreated = onCreated;
    dlg.m_pfnTimer = onTimer;
    bool openAfterSync = false;
    int position = -1;
    Driver driver({
        [&] {
            if (!dlg.GetSafeHwnd() || !IsWindowVisible(dlg.GetSafeHwnd()) || seen.ticks == 0)
                return false;
            dlg.ClickCommandControl(101);
            return true;
        },
        [&] {
            HWND window = dlg.GetSafeHwnd();
            openAfterSync = window && IsWindowVisible(window);
            HWND bar = FindWindowExW(window, nullptr, PROGRESS_CLASSW, nullptr);
            for (HWND child = nullptr; !bar && (child = FindWindowExW(window, child, nullptr, nullptr));)
                bar = FindWindowExW(child, nullptr, PROGRESS_CLASSW, nullptr);
            position = bar ? (int)SendMessageW(bar, PBM_GETPOS, 0, 0) : -2;
            expectCaptured(window, L"griddlg-taskdialog");
            dlg.ClickCommandControl(102);
            return true;
        },
    });
    EXPECT_EQ(102, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(&dlg, seen.createdDialog);
    EXPECT_NE(nullptr, seen.createdWindow);
    EXPECT_GT(seen.ticks, 0);
    EXPECT_EQ(&dlg, seen.timerDialog);
    EXPECT_EQ((std::vector<int>{101, 102}), seen.clicks);
    EXPECT_EQ(&dlg, seen.clickDialog);
    EXPECT_TRUE(openAfterSync);
    EXPECT_EQ(60, position);
    EXPECT_EQ(102, dlg.GetSelectedCommandControlID());
}

TEST(TaskDialog, ScriptedAnswersGoThroughTheClickHook)
{
    struct Case {
        std::vector<int> queued;
        bool hook;
        INT_PTR result;
        std::vector<int> clicks;
    } cases[] = {
        {{101, 102}, true, 102, {101, 102}}, // the hook kept it open: the next answer is taken
        {{101}, true, IDCANCEL, {101}},      // kept open with nothing left: cancelled
        {{IDCANCEL}, true, IDCANCEL, {}},
        {{101}, false, 101, {}},             // no hook: the link closes the dialog
    };
    for (const Case& c : cases) {
        KvModal::Install();
        for (int answer : c.queued)
            KvModal::Push(answer);
        seen = Seen();
        CiMoxelTaskDialog dlg(L"Workshare files (2) were modified by you and others", L"Resolve Conflicts", L"Korvane",
                              TDCBF_CANCEL_BUTTON);
        makeSyncDialog(dlg);
        if (!c.hook)
            dlg.m_pfnCommandControlClick = nullptr;
        dlg.m_pfnCreated = onCreated;
        EXPECT_EQ(c.result, dlg.DoModal());
        EXPECT_EQ(c.clicks, seen.clicks);
        EXPECT_EQ(nullptr, seen.createdDialog); // no window, no creation
        KvModal::Remove();
    }
}

} // namespace

namespace {

// The details button of a task dialog: its text, its width and the width its text and arrow need.
struct DetailsButton {
    HWND button = nullptr;
    std::wstring text;
    long width = 0, needed = 0;
};

DetailsButton detailsButton(HWND dialog)
{
    DetailsButton found;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM p) -> BOOL {
            if ((GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) != BS_OWNERDRAW)
                return TRUE;
            auto* f = reinterpret_cast<DetailsButton*>(p);
            f->button = child;
            f->text = kvtest::windowText(child);
            HDC dc = GetDC(child);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
            SIZE size{};
            GetTextExtentPoint32W(dc, f->text.c_str(), int(f->text.size()), &size);
            SelectObject(dc, old);
            ReleaseDC(child, dc);
            RECT r{};
            GetWindowRect(child, &r);
            f->width = r.right - r.left;
            f->needed = size.cx + (r.bottom - r.top);
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace

// The details button shows its whole text, collapsed and expanded (Wine's own layout leaves it too
// narrow and cuts "See details" to "See").
TEST(TaskDialog, TheDetailsButtonShowsItsWholeText)
{
    KvModal::Remove();
    CiMoxelTaskDialog dlg(L"Z:\\plans\\merged.dwg", L"Do you want to create now?", L"Confirm Write",
                          TDCBF_YES_BUTTON | TDCBF_NO_BUTTON, 0);
    dlg.SetVerificationCheckboxText(L"Open drawing in AutoCAD.");
    dlg.SetExpansionArea(L"Drawing: Z:\\plans\\merged.dwg\nDXF file: Z:\\plans\\.dx\\merged.dxf");
    DetailsButton collapsed, expanded;
    Driver driver({
        [&] {
            HWND window = dlg.GetSafeHwnd();
            if (!window || !IsWindowVisible(window))
                return false;
            collapsed = detailsButton(window);
            expectCaptured(window, L"griddlg-taskdialog-details");
            if (collapsed.button)
                PostMessageW(collapsed.button, BM_CLICK, 0, 0);
            return true;
        },
        [&] {
            HWND window = dlg.GetSafeHwnd();
            expanded = detailsButton(window);
            if (expanded.text == collapsed.text)
                return false;
            SendMessageW(window, TDM_CLICK_BUTTON, IDNO, 0);
            return true;
        },
    });
    EXPECT_EQ(IDNO, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    ASSERT_FALSE(collapsed.text.empty()) << "no details button";
    EXPECT_GE(collapsed.width, collapsed.needed) << static_cast<const char*>(CW2A(collapsed.text.c_str()));
    EXPECT_GE(expanded.width, expanded.needed) << static_cast<const char*>(CW2A(expanded.text.c_str()));
}
