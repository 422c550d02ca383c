// The core library's small dialogs (list, get-text, sign-in, progress) from the library's own
// templates, driven with real input messages; the scoped wait cursor.
#include "korvane.h"
#include "CiMoxelAuthDlg.h"
#include "CiMoxelGetTextDlg.h"
#include "CiMoxelListDlg.h"
#include "CiMoxelProgressDlg.h"
#include "CiMoxelWaitCursor.h"
#include "MoxelGridRes.h"
#include "MoxelRepoRes.h"
#include "DlgInput.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>

using namespace griddlgtest;
using kvtest::Driver;

namespace {

TEST(ListDlg, ClickedItemIsReturnedAndOkFollowsTheSelection)
{
    KvModal::Remove();
    CiMoxelListDlg dlg;
    dlg.m_asItems.Add(L"invitation one");
    dlg.m_asItems.Add(L"invitation two");
    dlg.m_asItems.Add(L"invitation three");
    std::wstring prompt;
    int lines = 0;
    bool okAtStart = true;
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            prompt = text(dlg.m_hWnd, IDC_MOXEL_PROMPT);
            lines = (int)SendMessageW(item(dlg.m_hWnd, IDC_MOXEL_LIST), LB_GETCOUNT, 0, 0);
            okAtStart = enabled(dlg.m_hWnd, IDOK);
            postClickLine(item(dlg.m_hWnd, IDC_MOXEL_LIST), 1);
            return true;
        },
        [&] {
            if (!enabled(dlg.m_hWnd, IDOK)) return false;
            expectCaptured(dlg.m_hWnd, L"griddlg-list");
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    // An empty prompt leaves the line blank rather than the template's text.
    EXPECT_EQ(L"", prompt);
    EXPECT_EQ(3, lines);
    EXPECT_FALSE(okAtStart);
    EXPECT_EQ(1, dlg.m_nSelected);
    EXPECT_EQ(CString(L"invitation two"), dlg.m_sSelected);
}

TEST(ListDlg, EmptyListOnlyCancels)
{
    KvModal::Remove();
    CiMoxelListDlg dlg;
    dlg.m_sPrompt = L"Workshare invitations.";
    std::wstring prompt;
    bool okEnabled = true, stillOpenAfterEnter = false;
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            prompt = text(dlg.m_hWnd, IDC_MOXEL_PROMPT);
            okEnabled = enabled(dlg.m_hWnd, IDOK);
            postKey(item(dlg.m_hWnd, IDC_MOXEL_LIST), VK_RETURN);
            PostMessageW(dlg.m_hWnd, WM_COMMAND, IDOK, 0);
            return true;
        },
        [&] {
            stillOpenAfterEnter = shown(dlg);
            kvtest::postClick(item(dlg.m_hWnd, IDCANCEL));
            return true;
        },
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(L"Workshare invitations.", prompt);
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(stillOpenAfterEnter);
    EXPECT_EQ(-1, dlg.m_nSelected);
    EXPECT_TRUE(dlg.m_sSelected.IsEmpty());
}

TEST(GetTextDlg, PromptInitialTextAndCaption)
{
    KvModal::Remove();
    struct Case {
        const wchar_t* title;
        const wchar_t* typed; // null: Cancel
        const wchar_t* caption;
        const wchar_t* result;
    } cases[] = {
        {L"", L"fresh name", L"", L"fresh name"},      // the template's empty caption stays
        {L"Rename Grid", nullptr, L"Rename Grid", L"old name"}, // Cancel keeps the initial text
    };
    for (const Case& c : cases) {
        CiMoxelGetTextDlg dlg;
        dlg.m_sPrompt = L"New name of the grid:";
        dlg.m_sText = L"old name";
        dlg.m_sTitle = c.title;
        std::wstring caption, prompt, initial;
        Driver driver({
            [&] {
                if (!shown(dlg)) return false;
                caption = kvtest::windowText(dlg.m_hWnd);
                prompt = text(dlg.m_hWnd, IDC_MOXEL_PROMPT);
                initial = text(dlg.m_hWnd, IDC_MOXEL_TEXT);
                if (c.typed) kvtest::postTyping(item(dlg.m_hWnd, IDC_MOXEL_TEXT), c.typed);
                return true;
            },
            [&] {
                if (c.typed && text(dlg.m_hWnd, IDC_MOXEL_TEXT) != c.typed) return false;
                expectCaptured(dlg.m_hWnd, *c.title ? L"griddlg-gettext-titled" : L"griddlg-gettext");
                kvtest::postClick(item(dlg.m_hWnd, c.typed ? IDOK : IDCANCEL));
                return true;
            },
        });
        EXPECT_EQ(c.typed ? IDOK : IDCANCEL, dlg.DoModal()) << c.caption;
        ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
        EXPECT_EQ(c.caption, caption);
        EXPECT_EQ(L"New name of the grid:", prompt);
        EXPECT_EQ(L"old name", initial);
        EXPECT_EQ(CString(c.result), dlg.m_sText);
    }
}

TEST(AuthDlg, FixedUserAndAddressWithoutCredentials)
{
    KvModal::Remove();
    const wchar_t* address = L"https://alice:s3cret@git.example.com/team/c.git";
    CiMoxelAuthDlg dlg;
    dlg.m_sWorkshare = address;
    dlg.m_sUserName = L"alice";
    dlg.m_bUserNameFixed = TRUE;
    std::wstring shownAddress, shownUser;
    bool addressReadOnly = false, userEnabled = true, rememberEnabled = false;
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            HWND w = dlg.m_hWnd;
            shownAddress = text(w, IDC_MOXEL_WORKSHARE);
            shownUser = text(w, IDC_MOXEL_USER);
            addressReadOnly = (GetWindowLongW(item(w, IDC_MOXEL_WORKSHARE), GWL_STYLE) & ES_READONLY) != 0;
            userEnabled = enabled(w, IDC_MOXEL_USER);
            rememberEnabled = enabled(w, IDC_MOXEL_REMEMBER);
            kvtest::postTyping(item(w, IDC_MOXEL_PASSWORD), L"pa55");
            kvtest::postClick(item(w, IDC_MOXEL_REMEMBER));
            return true;
        },
        [&] {
            if (SendMessageW(item(dlg.m_hWnd, IDC_MOXEL_REMEMBER), BM_GETCHECK, 0, 0) != BST_CHECKED) return false;
            expectCaptured(dlg.m_hWnd, L"griddlg-auth");
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    // The password an address carries is not shown; the caller's address is kept as given.
    EXPECT_EQ(L"https://git.example.com/team/c.git", shownAddress);
    EXPECT_EQ(CString(address), dlg.m_sWorkshare);
    EXPECT_EQ(L"alice", shownUser);
    EXPECT_TRUE(addressReadOnly);
    EXPECT_FALSE(userEnabled);
    EXPECT_TRUE(rememberEnabled);
    EXPECT_EQ(CString(L"alice"), dlg.m_sUserName);
    EXPECT_EQ(CString(L"pa55"), dlg.m_sPassword);
    EXPECT_EQ(TRUE, dlg.m_bRemember);
}

TEST(ProgressDlg, ModelessStatusBarAndNoCancel)
{
    KvModal::Remove();
    CiMoxelProgressDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MOXEL_PROGRESS));
    dlg.ShowWindow(SW_SHOW);
    dlg.SetContent(L"Reading drawing 3 of 7");
    dlg.SetProgressBarPosition(40);
    kvtest::pumpMessages(50);
    HWND w = dlg.m_hWnd;
    EXPECT_EQ(L"Reading drawing 3 of 7", text(w, IDC_MOXEL_PROMPT));
    EXPECT_EQ(40, (int)SendMessageW(item(w, IDC_MOXEL_PROGRESS_BAR), PBM_GETPOS, 0, 0));
    EXPECT_NE(0, SendMessageW(item(w, IDC_MOXEL_ICON), STM_GETICON, 0, 0));
    EXPECT_NE(WS_CAPTION, GetWindowLongW(w, GWL_STYLE) & WS_CAPTION) << "no caption";
    // Cancel stays disabled: neither a click sent to it nor Escape closes the window.
    EXPECT_FALSE(enabled(w, IDCANCEL));
    kvtest::postClick(item(w, IDCANCEL));
    postKey(item(w, IDC_MOXEL_PROGRESS_BAR), VK_ESCAPE);
    kvtest::pumpMessages(50);
    EXPECT_TRUE(IsWindowVisible(w));
    expectCaptured(w, L"griddlg-progress");
}

TEST(WaitCursor, ForceFlagLastsForTheScopeAndIsNotCounted)
{
    CWinApp* app = AfxGetApp();
    int before = app->m_nWaitCursorCount;
    {
        CiMoxelWaitCursor outer(true);
        EXPECT_TRUE(CiMoxelWaitCursor::m_bForce);
        EXPECT_EQ(before + 1, app->m_nWaitCursorCount);
        {
            CiMoxelWaitCursor inner(true);
            EXPECT_EQ(before + 2, app->m_nWaitCursorCount);
        }
        // One process-wide flag: the first scope to end clears it.
        EXPECT_FALSE(CiMoxelWaitCursor::m_bForce);
        EXPECT_EQ(before + 1, app->m_nWaitCursorCount);
    }
    EXPECT_EQ(before, app->m_nWaitCursorCount);
    {
        CiMoxelWaitCursor plain;
        EXPECT_FALSE(CiMoxelWaitCursor::m_bForce);
        CiMoxelWaitCursor::m_bForce = true; // a forced scope elsewhere
    }
    // Any scope's end clears it, a plain one's too.
    EXPECT_FALSE(CiMoxelWaitCursor::m_bForce);
}

} // namespace
