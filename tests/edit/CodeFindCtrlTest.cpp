// The code edit control's find and replace through its dialogs, its "ScriptEditor" settings and
// options, and its printing paginated into a memory DC at the code editor's page size.
#include "QSEditCtrl.h"
#include "QSEditDlgIds.h"
#include "QSEditState.h"
#include "TestSupport.h"
#include "DialogDriver.h"
#include "kvmodal.h"
#include "ProfileTestApp.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

// The profile of these tests, removed at the end.
class TestApp : public kvtest::ProfileTestApp {
public:
    TestApp() : ProfileTestApp(L"codefindtest") {}
};
TestApp theApp;

// A control that notes Mark All's lines and its not-found beeps.
class MarkingCtrl : public CQSEditCtrl {
public:
    std::vector<int> marked;
    std::vector<std::wstring> notFound;
    void MarkLine(int line) override { marked.push_back(line); }
    void OnNotFound(LPCWSTR text) override { notFound.emplace_back(text); }
};

std::vector<DWORD> pageStarts(const CQSEditCtrl& ctrl)
{
    std::vector<DWORD> all;
    for (INT_PTR i = 0; i < ctrl.GetPageStarts().GetSize(); i++) all.push_back(ctrl.GetPageStarts()[i]);
    return all;
}

using namespace dlgtest;

class CodeFindCtrlTest : public ::testing::Test {
protected:
    HWND parent = nullptr;
    CWnd parentObject; // the framework's parent reflects the control's notifications back to it
    MarkingCtrl ctrl;

    void SetUp() override
    {
        QSEDITSTATE::Get() = QSEDITSTATE();
        QSGetFindHistory().RemoveAll();
        QSGetReplaceHistory().RemoveAll();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = L"KvCodeFindTest";
        RegisterClassW(&wc);
        parent = CreateWindowW(L"KvCodeFindTest", L"code edit control", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 560,
                               320, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, parent);
        parentObject.Attach(parent);
        RECT rc;
        GetClientRect(parent, &rc);
        ASSERT_TRUE(ctrl.Create(WS_CHILD | WS_VISIBLE, rc, CWnd::FromHandle(parent), 77));
        ctrl.InitControl(FALSE);
        ctrl.SetFocus();
        kvtest::pumpMessages(30);
    }
    void TearDown() override
    {
        ctrl.DestroyWindow();
        parentObject.Detach();
        DestroyWindow(parent);
    }
    std::wstring text() const
    {
        CString all;
        ctrl.GetWindowText(all);
        return all.GetString();
    }
    CHARRANGE sel() const
    {
        int start = 0, end = 0;
        ctrl.GetSel(start, end);
        return {start, end};
    }
};

} // namespace

// "abc" at 10 and 50, caret at 30: Find Next finds 50, then 10 (wrapped), then fails on reaching
// 30 again; Find Again then starts a new cycle at 50.
TEST_F(CodeFindCtrlTest, FindNextWrapsOnceThenFindAgainStartsANewCycle)
{
    std::wstring body(60, L'.');
    body.replace(10, 3, L"abc");
    body.replace(50, 3, L"abc");
    ctrl.SetWindowText(body.c_str());
    ctrl.SetSel(30, 30);
    std::vector<LONG> starts;
    bool coveredAfter = true, movedDown = false;
    whenDialogShows([&](HWND box) {
        typeInto(box, IDC_QS_FINDTEXT, L"abc");
        // The dialog over the caret of the first match: finding it moves the dialog away.
        POINT caret = ctrl.PosFromChar(53);
        ::ClientToScreen(ctrl.m_hWnd, &caret);
        ::SetWindowPos(box, nullptr, caret.x - 30, caret.y - 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        for (int i = 0; i < 3; i++) {
            click(box, IDC_QS_FINDNEXT);
            starts.push_back(sel().cpMin == sel().cpMax ? -1 : sel().cpMin);
            if (i == 0) {
                RECT rc;
                ::GetWindowRect(box, &rc);
                coveredAfter = ::PtInRect(&rc, caret) != FALSE;
                movedDown = rc.top == caret.y + 40;
            }
        }
        kvtest::WindowCapture shot = kvtest::captureWindow(box, L"codefind-replace-over-control");
        EXPECT_FALSE(shot.blank);
        click(box, IDCANCEL);
    });
    ctrl.Replace();
    EXPECT_EQ((std::vector<LONG>{50, 10, 10}), starts) << "the third search fails and leaves the selection";
    EXPECT_FALSE(coveredAfter);
    EXPECT_TRUE(movedDown) << "near the top of the screen the dialog goes below the caret";
    EXPECT_EQ((std::vector<std::wstring>{L"abc"}), ctrl.notFound);
    EXPECT_TRUE(ctrl.RepeatFind());
    EXPECT_EQ(50, sel().cpMin);
    EXPECT_EQ(53, sel().cpMax);
    EXPECT_EQ(body, text());
}

// Replace All of a by bb in "a a a" is one undo step; a second Replace All finds nothing.
TEST_F(CodeFindCtrlTest, ReplaceAllIsOneUndoStep)
{
    ctrl.SetWindowText(L"a a a");
    ctrl.SetSel(0, 0);
    std::vector<std::wstring> after;
    whenDialogShows([&](HWND box) {
        typeInto(box, IDC_QS_FINDTEXT, L"a");
        typeInto(box, IDC_QS_REPLACETEXT, L"bb");
        click(box, IDC_QS_REPLACEALL);
        after.push_back(text());
        typeInto(box, IDC_QS_REPLACETEXT, L"c");
        click(box, IDC_QS_REPLACEALL);
        after.push_back(text());
        click(box, IDCANCEL);
    });
    ctrl.Replace();
    EXPECT_EQ((std::vector<std::wstring>{L"bb bb bb", L"bb bb bb"}), after);
    EXPECT_EQ((std::vector<std::wstring>{L"a"}), ctrl.notFound);
    EXPECT_TRUE(ctrl.SendMessage(EM_CANUNDO));
    ctrl.SendMessage(EM_UNDO);
    EXPECT_EQ(L"a a a", text());
    EXPECT_FALSE(ctrl.SendMessage(EM_CANUNDO));
}

// Replace All inside a selection over two lines (the dialog starts with scope Selection) leaves
// the rest alone and keeps the grown selection; an empty replacement deletes.
TEST_F(CodeFindCtrlTest, ReplaceAllInSelectionKeepsTheRest)
{
    ctrl.SetWindowText(L"xx\r\nxx\r\nxx");
    ctrl.SetSel(0, 6);
    bool selectionScope = false;
    whenDialogShows([&](HWND box) {
        selectionScope = ::IsDlgButtonChecked(box, IDC_QS_SELECTION) == BST_CHECKED;
        typeInto(box, IDC_QS_FINDTEXT, L"x");
        typeInto(box, IDC_QS_REPLACETEXT, L"");
        click(box, IDC_QS_REPLACEALL);
        click(box, IDCANCEL);
    });
    ctrl.Replace();
    EXPECT_TRUE(selectionScope);
    EXPECT_EQ(L"\r\n\r\nxx", text());
    EXPECT_EQ(0, sel().cpMin);
    EXPECT_EQ(2, sel().cpMax);
}

// Replace with a selection that is not the find text only moves on; with one that is, replaces it
// and moves on. A read-only control replaces nothing and Replace All stops at once.
TEST_F(CodeFindCtrlTest, ReplaceReplacesOnlyAMatchingSelection)
{
    ctrl.SetWindowText(L"abc xyz abc abc");
    ctrl.SetSel(4, 7);
    std::vector<std::wstring> texts;
    std::vector<LONG> starts;
    whenDialogShows([&](HWND box) {
        typeInto(box, IDC_QS_FINDTEXT, L"ABC");
        typeInto(box, IDC_QS_REPLACETEXT, L"Q");
        for (int i = 0; i < 2; i++) {
            click(box, IDC_QS_REPLACE);
            texts.push_back(text());
            starts.push_back(sel().cpMin);
        }
        click(box, IDCANCEL);
    });
    ctrl.Replace();
    EXPECT_EQ((std::vector<std::wstring>{L"abc xyz abc abc", L"abc xyz Q abc"}), texts);
    EXPECT_EQ((std::vector<LONG>{8, 10}), starts);

    ctrl.SetReadOnly(TRUE);
    whenDialogShows([&](HWND box) {
        typeInto(box, IDC_QS_FINDTEXT, L"abc");
        typeInto(box, IDC_QS_REPLACETEXT, L"");
        click(box, IDC_QS_REPLACEALL);
        click(box, IDCANCEL);
    });
    ctrl.Replace();
    EXPECT_EQ(L"abc xyz Q abc", text());
}

// Mark All marks the line of every match, case as asked; Find Next from the find dialog selects.
TEST_F(CodeFindCtrlTest, FindDialogMarksAllAndFindsNext)
{
    ctrl.SetWindowText(L"Dim a\r\nb\r\ndim c\r\ndim d dim");
    ctrl.SetSel(0, 0);
    whenDialogShows([&](HWND box) {
        typeInto(box, IDC_QS_FINDTEXT, L"dim");
        click(box, IDC_QS_MATCHCASE);
        click(box, IDC_QS_MARKALL);
    });
    ctrl.Find();
    EXPECT_EQ((std::vector<int>{2, 3, 3}), ctrl.marked);
    EXPECT_TRUE(QSEDITSTATE::Get().bMatchCase);

    // The selection "c" (short) becomes the find text shown by the dialog.
    ctrl.SetSel(14, 15);
    CString shown;
    whenDialogShows([&](HWND box) {
        wchar_t t[16] = L"";
        ::GetDlgItemTextW(box, IDC_QS_FINDTEXT, t, 16);
        shown = t;
        typeInto(box, IDC_QS_FINDTEXT, L"dim");
        click(box, IDC_QS_FINDNEXT);
    });
    ctrl.Find();
    EXPECT_EQ(L"c", shown);
    EXPECT_EQ(17, sel().cpMin);
    ASSERT_EQ(1, QSGetFindHistory().GetSize()) << "a text used twice stands once";
    EXPECT_EQ(L"dim", QSGetFindHistory()[0]);
}

// The registered message from outside an open replace dialog is not trusted.
TEST_F(CodeFindCtrlTest, FindMessageWithoutItsDialogIsRefused)
{
    ctrl.SetWindowText(L"abc");
    EXPECT_EQ(0, ctrl.SendMessage(CQSEditCtrl::GetFindMessage(), IDC_QS_REPLACEALL, (LPARAM)0x1234));
    EXPECT_EQ(L"abc", text());
}

// ---- "ScriptEditor" settings ---------------------------------------------------------------------

struct SettingsCase {
    const wchar_t* mark; // the format mark, null: none
    const wchar_t* color3;
    const wchar_t* font;
    COLORREF wantColor;
    BOOL wantBold, wantItalic;
    const wchar_t* wantFace;
    int wantHeight;
};

void writeProfile(const SettingsCase& c)
{
    CWinApp* app = AfxGetApp();
    app->WriteProfileString(L"ScriptEditor", nullptr, nullptr);
    if (c.mark) app->WriteProfileString(L"ScriptEditor", L"ScriptEditor", c.mark);
    app->WriteProfileInt(L"ScriptEditor", L"TabSize", 7);
    app->WriteProfileInt(L"ScriptEditor", L"Autoindent", 0);
    if (c.color3) app->WriteProfileString(L"ScriptEditor", L"Color3", c.color3);
    if (c.font) app->WriteProfileString(L"ScriptEditor", L"Font", c.font);
}

TEST_F(CodeFindCtrlTest, ReadsTheProfileOnlyWithItsMark)
{
    // A "Font" in the profile, marked or not, becomes the process's default editor font: the
    // cases with one come last.
    const SettingsCase cases[] = {
        {nullptr, L"255,1", nullptr, 0x000080, FALSE, FALSE, L"Consolas", -13},
        {L"2", L"255,1", nullptr, 0x000080, FALSE, FALSE, L"Consolas", -13},
        {L"1", L"0x00ff0000,0,1", L",12", 0xFF0000, FALSE, TRUE, L"Consolas", -13},
        {L"1", L"red", nullptr, 0x000080, FALSE, FALSE, L"Consolas", -13},
        {L"1", L"255,1", L"Courier New,-16", 0x0000FF, TRUE, FALSE, L"Courier New", -16},
        {L"2", L"255,1", L"Courier New,-16", 0x000080, FALSE, FALSE, L"Courier New", -16},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mark ? c.mark : L"(none)") << " " << c.color3 << " "
                                        << (c.font ? c.font : L"(none)"));
        writeProfile(c);
        MarkingCtrl fresh;
        ASSERT_TRUE(fresh.Create(WS_CHILD, {0, 0, 200, 100}, CWnd::FromHandle(parent), 78));
        fresh.InitControl(TRUE);
        COLORREF color = 1;
        BOOL bold = 2, italic = 2;
        fresh.GetColor(3, color, bold, italic);
        EXPECT_EQ(c.wantColor, color);
        EXPECT_EQ(c.wantBold, bold);
        EXPECT_EQ(c.wantItalic, italic);
        const bool marked = c.mark && wcscmp(c.mark, L"1") == 0;
        EXPECT_EQ(marked ? 7 : 4, fresh.GetTabSize());
        EXPECT_EQ(marked ? FALSE : TRUE, fresh.GetAutoIndent());
        LOGFONTW lf{};
        fresh.GetEditFont().GetLogFont(&lf);
        EXPECT_STREQ(c.wantFace, lf.lfFaceName);
        EXPECT_EQ(c.wantHeight, lf.lfHeight);
        fresh.DestroyWindow();
    }
}

// What WriteSettings stores reads back the same into another control.
TEST_F(CodeFindCtrlTest, WrittenSettingsReadBack)
{
    ctrl.SetColor(4, 0x123456, TRUE, TRUE);
    ctrl.SetTabSize(8);
    ctrl.SetKeywordCase(FALSE);
    ctrl.SetEditFont(L"Courier New", -20);
    ctrl.WriteSettings();
    EXPECT_EQ(L"0x00123456,1,1", AfxGetApp()->GetProfileString(L"ScriptEditor", L"Color4"));
    EXPECT_EQ(L"Courier New,-20", AfxGetApp()->GetProfileString(L"ScriptEditor", L"Font"));
    MarkingCtrl other;
    ASSERT_TRUE(other.Create(WS_CHILD, {0, 0, 200, 100}, CWnd::FromHandle(parent), 78));
    other.InitControl(TRUE);
    COLORREF color = 0;
    BOOL bold = FALSE, italic = FALSE;
    other.GetColor(4, color, bold, italic);
    EXPECT_EQ(0x123456u, color);
    EXPECT_TRUE(bold && italic);
    EXPECT_EQ(8, other.GetTabSize());
    EXPECT_FALSE(other.GetKeywordCase());
    other.DestroyWindow();
}

// The options dialog through the Options command: OK applies and stores, Cancel changes nothing.
TEST_F(CodeFindCtrlTest, OptionsCommandAppliesAndStoresOnlyOnOk)
{
    AfxGetApp()->WriteProfileString(L"ScriptEditor", nullptr, nullptr);
    ctrl.SetWindowText(L"Dim x ' note");
    // Sets a tab width of 6, switches auto-indent, and leaves the dialog through button.
    const auto changeAndLeave = [](int button) {
        whenDialogShows([button](HWND box) {
            ::SetDlgItemTextW(box, IDC_QS_TABWIDTH, L"6");
            click(box, IDC_QS_AUTOINDENT);
            click(box, button);
        });
    };
    changeAndLeave(IDCANCEL);
    ctrl.SendMessage(WM_COMMAND, 60705);
    EXPECT_EQ(4, ctrl.GetTabSize());
    EXPECT_TRUE(ctrl.GetAutoIndent());
    EXPECT_EQ(L"", AfxGetApp()->GetProfileString(L"ScriptEditor", L"ScriptEditor"));

    changeAndLeave(IDOK);
    ctrl.SendMessage(WM_COMMAND, 60705);
    EXPECT_EQ(6, ctrl.GetTabSize());
    EXPECT_FALSE(ctrl.GetAutoIndent());
    EXPECT_EQ(L"1", AfxGetApp()->GetProfileString(L"ScriptEditor", L"ScriptEditor"));
    EXPECT_EQ(6, (int)AfxGetApp()->GetProfileInt(L"ScriptEditor", L"TabSize", 0));

    // A tab width the control cannot take keeps the dialog open with its message.
    KvModal::Install();
    whenDialogShows([&](HWND box) {
        ::SetDlgItemTextW(box, IDC_QS_TABWIDTH, L"25");
        click(box, IDOK);
        EXPECT_TRUE(::IsWindowVisible(box)) << "refused";
        click(box, IDCANCEL);
    });
    KvModal::Push(KvModal::answerShow);
    EXPECT_FALSE(ctrl.EditOptions());
    ASSERT_EQ(2, KvModal::GetCount()) << "the dialog, then one message about the tab width";
    EXPECT_EQ(KvModal::kindMessageBox, KvModal::GetRecord(1).kind);
    KvModal::Remove();
    EXPECT_EQ(6, ctrl.GetTabSize());
}

// ---- Printing -----------------------------------------------------------------------------------

struct PrintDC {
    HDC screen = GetDC(nullptr);
    CDC dc;
    HBITMAP bitmap = nullptr;
    PrintDC()
    {
        dc.Attach(CreateCompatibleDC(screen));
        bitmap = CreateCompatibleBitmap(screen, 850, 1100);
        SelectObject(dc.m_hDC, bitmap);
    }
    ~PrintDC()
    {
        DeleteDC(dc.Detach());
        DeleteObject(bitmap);
        ReleaseDC(nullptr, screen);
    }
};

// Prints every page as a view's print loop does; the pages printed and the last page announced.
std::vector<UINT> printAll(CQSEditCtrl& ctrl, CDC& dc, UINT* maxPage, std::vector<DWORD>* starts)
{
    CPrintInfo info;
    info.SetMaxPage(0xFFFF);
    ctrl.BeginPrinting(&dc, &info);
    std::vector<UINT> printed;
    for (info.m_nCurPage = 1; info.m_nCurPage <= info.GetMaxPage() && info.m_nCurPage < 50; info.m_nCurPage++) {
        info.m_bContinuePrinting = TRUE;
        ctrl.PreparePrintPage(&dc, &info);
        if (!info.m_bContinuePrinting) break;
        ctrl.PrintPage(&dc, &info);
        printed.push_back(info.m_nCurPage);
    }
    *maxPage = info.GetMaxPage();
    *starts = pageStarts(ctrl);
    ctrl.EndPrinting(&dc, &info);
    EXPECT_TRUE(pageStarts(ctrl).empty());
    return printed;
}

std::wstring numberedLines(int n)
{
    std::wstring text;
    for (int i = 0; i < n; i++) text += (i ? L"\r\nline " : L"line ") + std::to_wstring(i);
    return text;
}

// 100 lines on pages of 8.5 x 11 inches with 0.5-inch margins: page 1's end is page 2's start, and
// page 2 reaches the end and becomes the last page.
TEST_F(CodeFindCtrlTest, PaginatesIntoPageStarts)
{
    PrintDC print;
    CQSEditCtrl pc;
    ASSERT_TRUE(pc.Create(WS_CHILD, {0, 0, 200, 100}, CWnd::FromHandle(parent), 79));
    pc.InitControl(FALSE);
    pc.SetPrintMargins({720, 720, 720, 720});
    const int dpi = print.dc.GetDeviceCaps(LOGPIXELSY);
    const int perPage = (15840 - 2 * 720) * dpi / 1440 / pc.GetTextBlock().GetLineHeight();
    ASSERT_GT(perPage, 10);
    pc.SetWindowText(numberedLines(perPage * 3 / 2).c_str());
    UINT maxPage = 0;
    std::vector<DWORD> starts;
    EXPECT_EQ((std::vector<UINT>{1, 2}), printAll(pc, print.dc, &maxPage, &starts));
    EXPECT_EQ(2u, maxPage);
    EXPECT_EQ((std::vector<DWORD>{0, (DWORD)pc.LineIndex(perPage)}), starts);

    // Asking for page 2 first paginates up to it; page 3 does not exist.
    CPrintInfo info;
    pc.BeginPrinting(&print.dc, &info);
    info.m_nCurPage = 2;
    pc.PreparePrintPage(&print.dc, &info);
    EXPECT_TRUE(info.m_bContinuePrinting);
    EXPECT_EQ(2u, info.m_nCurPage);
    EXPECT_EQ(2u, pageStarts(pc).size());
    info.m_nCurPage = 3;
    pc.PreparePrintPage(&print.dc, &info);
    EXPECT_FALSE(info.m_bContinuePrinting);
    pc.EndPrinting(&print.dc, &info);

    // Lines taller than the page each go alone on a page, and printing goes on.
    pc.SetEditFont(L"Consolas", -1500);
    pc.SetWindowText(L"a\r\nb\r\nc");
    ASSERT_GT(pc.GetTextBlock().GetLineHeight() * 1440 / dpi, 15840);
    EXPECT_EQ((std::vector<UINT>{1, 2, 3}), printAll(pc, print.dc, &maxPage, &starts));
    EXPECT_EQ((std::vector<DWORD>{0, 3, 6}), starts);
    EXPECT_EQ(3u, maxPage);
    pc.DestroyWindow();
}

// Page setup shows margins in thousandths of an inch rounded to tens: 1000 twips shows as 690 and
// comes back as 993; a new control starts with the last margins set up.
TEST_F(CodeFindCtrlTest, PageSetupRoundsTheMargins)
{
    CQSEditCtrl pc;
    ASSERT_TRUE(pc.Create(WS_CHILD, {0, 0, 200, 100}, CWnd::FromHandle(parent), 79));
    EXPECT_EQ(720, pc.GetPrintMargins().left);
    pc.SetPrintMargins({1000, 720, 1441, 0});
    KvModal::Install();
    KvModal::Push(IDCANCEL);
    pc.PageSetup();
    EXPECT_EQ(1000, pc.GetPrintMargins().left) << "cancelled";
    KvModal::Push(IDOK);
    pc.PageSetup();
    KvModal::Remove();
    EXPECT_EQ(993, pc.GetPrintMargins().left);
    EXPECT_EQ(720, pc.GetPrintMargins().top);
    EXPECT_EQ(1440, pc.GetPrintMargins().right);
    EXPECT_EQ(0, pc.GetPrintMargins().bottom);
    CQSEditCtrl next;
    EXPECT_EQ(993, next.GetPrintMargins().left);
    CQSEditCtrl::SetLastMargins({720, 720, 720, 720});
    pc.DestroyWindow();
}
