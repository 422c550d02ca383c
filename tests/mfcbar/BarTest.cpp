// Toolbars over the common toolbar control, from their resources: in a modal dialog over a
// placeholder and in a frame, clicked through posted mouse messages, set by update handlers at
// idle time, with tool tips from the string table.
#include "kvafx.h"
#include "BarIds.h"
#include "../mfcdlg/Driver.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using kvtest::Driver;

// The dialog under test (outside the unnamed namespace: its run-time class is registered).
class CBarDlg : public CDialogEx {
    DECLARE_DYNAMIC(CBarDlg)
public:
    CBarDlg() : CDialogEx(IDD_BARDLG) {}

    CToolBar m_toolbar;
    // The placeholder's rectangle in the dialog's client coordinates, taken once in OnInitDialog;
    // the test later compares the bar's place with it.
    CRect m_placeholder;
    int adds = 0;
    int drops = 0;
    // The test writes this while the modal loop runs; the button follows only at the next call of
    // OnUpdateMark.
    bool markAllowed = true;
    bool marked = false;

    BOOL OnInitDialog() override
    {
        CDialogEx::OnInitDialog();
        GetDlgItem(IDC_PLACEHOLDER)->GetWindowRect(&m_placeholder);
        // MoveWindow takes a child's position in the parent's client coordinates, so the screen
        // rectangle has to be converted before it is used below.
        ScreenToClient(&m_placeholder);
        if (!m_toolbar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOOLTIPS) || !m_toolbar.LoadToolBar(IDR_BAR)) {
            // Ending the dialog here makes DoModal return -1 instead of IDOK, so a bar that could
            // not be built shows as a failed first assertion.
            EndDialog(-1);
            return TRUE;
        }
        m_toolbar.MoveWindow(&m_placeholder);
        // The program's own choice for a button nobody updates.
        m_toolbar.SetButtonStyle(m_toolbar.CommandToIndex(ID_BAR_LOCKED), TBBS_DISABLED);
        return TRUE;
    }

protected:
    void OnAdd() { ++adds; }
    void OnMark() { marked = !marked; }
    // OnMark only flips the flag; this handler turns the flag into the check the user sees. Both
    // states are set on each call, so a button can be disabled and still checked.
    void OnUpdateMark(CCmdUI* pCmdUI)
    {
        pCmdUI->Enable(markAllowed);
        pCmdUI->SetCheck(marked);
    }
    void OnDrop() { ++drops; }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNAMIC(CBarDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CBarDlg, CDialogEx)
    ON_COMMAND(ID_BAR_ADD, &CBarDlg::OnAdd)
    ON_COMMAND(ID_BAR_MARK, &CBarDlg::OnMark)
    ON_UPDATE_COMMAND_UI(ID_BAR_MARK, &CBarDlg::OnUpdateMark)
    ON_COMMAND(ID_BAR_DROP, &CBarDlg::OnDrop)
END_MESSAGE_MAP()

// A frame with a toolbar on top and a pane in what is left.
class CBarFrame : public CFrameWnd {
public:
    CToolBar m_toolbar;
    CWnd m_pane;
    int adds = 0;
    int drops = 0;
    // Starts true, so the first idle update checks the mark button; the test then clears it to see
    // the check go.
    bool marked = true;
    int menuSelects = 0;
    // One pair of data and command for each help request, in order of arrival.
    std::vector<std::pair<DWORD_PTR, UINT>> helps;

    // Does not call the base class, so a request is recorded and no help window opens.
    void WinHelpInternal(DWORD_PTR dwData, UINT nCmd) override { helps.emplace_back(dwData, nCmd); }

protected:
    void OnAdd() { ++adds; }
    void OnDrop() { ++drops; }
    // The frame has no ON_COMMAND entry for ID_BAR_MARK. The button is enabled at idle only
    // because this handler says so.
    void OnUpdateMark(CCmdUI* pCmdUI)
    {
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(marked);
    }
    // The base class call must stay: it is what sets m_nIDTracking, which the menu test reads
    // after each message.
    void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu)
    {
        ++menuSelects;
        CFrameWnd::OnMenuSelect(nItemID, nFlags, hSysMenu);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBarFrame, CFrameWnd)
    ON_WM_MENUSELECT()
    ON_COMMAND(ID_BAR_ADD, &CBarFrame::OnAdd)
    ON_UPDATE_COMMAND_UI(ID_BAR_MARK, &CBarFrame::OnUpdateMark)
    ON_COMMAND(ID_BAR_DROP, &CBarFrame::OnDrop)
END_MESSAGE_MAP()

namespace {

RECT rectIn(HWND parent, HWND child)
{
    RECT rc;
    GetWindowRect(child, &rc);
    // The rectangle is mapped as two points, its top left and bottom right corners. A null source
    // window stands for screen coordinates, which is what GetWindowRect gives.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// A click on a button as the mouse gives it, posted to the bar.
void postClick(const CToolBar& bar, UINT id)
{
    RECT rc;
    bar.GetItemRect(bar.CommandToIndex(id), &rc);
    // The middle of the button, in the bar's client coordinates as mouse messages carry them: left
    // 0 and right 24 would give x 12.
    LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    // The button gives its command when the release follows the press, so both are posted in this
    // order. Nothing has happened yet when this function returns; callers have to let the message
    // loop run before they look at counters.
    PostMessageW(bar.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(bar.m_hWnd, WM_LBUTTONUP, 0, at);
}

// What the bar's tool tip control is told for a button.
std::wstring tipOf(CToolBar& bar, UINT id)
{
    // Builds by hand the request a tip control sends when it needs a text, so no hovering is
    // needed. The structure starts zeroed; if the bar supplies nothing, lpszText is still null and
    // the result is an empty string.
    NMTTDISPINFOW info = {};
    info.hdr.hwndFrom = reinterpret_cast<HWND>(bar.SendMessage(TB_GETTOOLTIPS, 0, 0));
    info.hdr.idFrom = id;
    info.hdr.code = TTN_GETDISPINFOW;
    bar.SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&info));
    // The text may lie inside info itself, so it is copied into the returned string before info
    // goes out of scope.
    return info.lpszText ? info.lpszText : L"";
}

TEST(ToolBar, InDialogOverPlaceholderClickedAndUpdatedAtIdle)
{
    // This test needs the real modal loop, so scripted answers are switched off first.
    KvModal::Remove();
    CBarDlg dlg;
    RECT barRect = {};
    // Both start as the opposite of what is expected below, so a first step that never ran cannot
    // pass by accident.
    bool lockedAtStart = true, dropAtStart = false;
    int ticks = 0;
    kvtest::WindowCapture picture;
    // The steps run in order while DoModal is active. One that returns false is tried again later;
    // one that returns true hands over to the next.
    Driver driver({
        [&] {
            // The bar is created in OnInitDialog, so dialog and bar must both exist before they
            // are measured or clicked.
            if (!kvtest::findDialog(L"Bar Dialog") || !dlg.m_toolbar.m_hWnd) return false;
            barRect = rectIn(dlg.m_hWnd, dlg.m_toolbar.m_hWnd);
            lockedAtStart = dlg.m_toolbar.IsButtonEnabled(ID_BAR_LOCKED);
            dropAtStart = dlg.m_toolbar.IsButtonEnabled(ID_BAR_DROP);
            postClick(dlg.m_toolbar, ID_BAR_ADD);
            postClick(dlg.m_toolbar, ID_BAR_MARK);
            return true;
        },
        // The mark's update handler checks the button once the click has toggled it.
        [&] { return dlg.adds == 1 && dlg.marked && dlg.m_toolbar.IsButtonChecked(ID_BAR_MARK); },
        [&] {
            dlg.markAllowed = false;
            return true;
        },
        [&] { return !dlg.m_toolbar.IsButtonEnabled(ID_BAR_MARK); },
        [&] {
            picture = kvtest::captureWindow(dlg.m_hWnd, L"mfcbar-dialog");
            // Disabled buttons take no clicks; the enabled one without an update handler does.
            postClick(dlg.m_toolbar, ID_BAR_MARK);
            postClick(dlg.m_toolbar, ID_BAR_LOCKED);
            postClick(dlg.m_toolbar, ID_BAR_DROP);
            return true;
        },
        [&] { return ++ticks > 5; },
        [&] {
            kvtest::postClick(::GetDlgItem(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    // Blocks until the last step clicks OK. The checks below read members of dlg, which outlive
    // its window.
    ASSERT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_TRUE(EqualRect(&dlg.m_placeholder, &barRect)) << "the bar stays over its placeholder: " << barRect.left
                                                         << "," << barRect.top << "," << barRect.right << ","
                                                         << barRect.bottom;
    EXPECT_FALSE(lockedAtStart) << "disabled by index in OnInitDialog";
    EXPECT_TRUE(dropAtStart) << "no update handler: the dialog leaves it as the program set it";
    EXPECT_EQ(1, dlg.adds);
    // The first click set the flag; a second one that got through would have toggled it back to
    // false.
    EXPECT_TRUE(dlg.marked) << "a disabled button took a click";
    EXPECT_EQ(1, dlg.drops);
    EXPECT_FALSE(picture.path.empty());
    EXPECT_FALSE(picture.blank);
}

class ToolBarInFrame : public ::testing::Test {
protected:
    CBarFrame* frame = nullptr;

    void SetUp() override
    {
        frame = new CBarFrame;
        ASSERT_TRUE(frame->Create(nullptr, L"Bar Frame", WS_OVERLAPPEDWINDOW, CRect(30, 30, 430, 330)));
        ASSERT_TRUE(frame->m_toolbar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS));
        ASSERT_TRUE(frame->m_toolbar.LoadToolBar(IDR_BAR));
        // The id AFX_IDW_PANE_FIRST is what makes the frame's layout give this window the room the
        // bars leave. The size of 10 by 10 is only a start, replaced by RecalcLayout.
        ASSERT_TRUE(frame->m_pane.CreateEx(WS_EX_CLIENTEDGE, nullptr, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                           frame->m_hWnd, reinterpret_cast<HMENU>((UINT_PTR)AFX_IDW_PANE_FIRST)));
        // Idle updates and help requests find the frame through the thread's main window, so this
        // must be set before either is tried. TearDown clears it before the frame is destroyed, so
        // no dangling pointer stays behind.
        AfxGetThread()->m_pMainWnd = frame;
        frame->ShowWindow(SW_SHOW);
        frame->RecalcLayout();
        kvtest::pumpMessages(50);
    }
    void TearDown() override
    {
        AfxGetThread()->m_pMainWnd = nullptr;
        if (frame->GetSafeHwnd()) frame->DestroyWindow(); // the frame deletes itself with its window
    }
    // A count of 0 is the first idle pass, the one in which MFC runs the update handlers of the
    // bars.
    void idle() { AfxGetThread()->OnIdle(0); }
};

TEST_F(ToolBarInFrame, TakesTheTopAndFollowsTheMenuRuleAtIdle)
{
    CToolBar& bar = frame->m_toolbar;
    RECT client, barRect = rectIn(frame->m_hWnd, bar.m_hWnd), paneRect = rectIn(frame->m_hWnd, frame->m_pane.m_hWnd);
    frame->GetClientRect(&client);
    EXPECT_EQ(0, barRect.top);
    // A client rectangle starts at 0, so its right edge is also its width.
    EXPECT_EQ(client.right, barRect.right - barRect.left);
    EXPECT_EQ(bar.CalcThickness(client.right), barRect.bottom - barRect.top);
    EXPECT_EQ(barRect.bottom, paneRect.top) << "the pane takes what the bar leaves";
    EXPECT_EQ(client.bottom, paneRect.bottom);

    ASSERT_EQ(5, bar.GetCount());
    EXPECT_EQ(0u, bar.GetItemID(2)) << "separator";
    // The low word holds the button's style and the high word its state, so the mask keeps flags
    // such as disabled or checked out of the comparison.
    EXPECT_EQ(TBBS_SEPARATOR, bar.GetButtonStyle(2) & 0xFFFF);
    // Separators count as items, so the one at index 2 pushes this button to 3.
    EXPECT_EQ(3, bar.CommandToIndex(ID_BAR_LOCKED));
    // Separators have id 0, yet a search for 0 reports nothing found rather than index 2.
    EXPECT_EQ(-1, bar.CommandToIndex(0));

    // The program disables one with a handler; the idle update brings it back and disables the one
    // that has no handler of any kind.
    ASSERT_TRUE(bar.EnableButton(ID_BAR_DROP, FALSE));
    EXPECT_FALSE(bar.IsButtonEnabled(ID_BAR_DROP));
    idle();
    EXPECT_TRUE(bar.IsButtonEnabled(ID_BAR_DROP));
    EXPECT_FALSE(bar.IsButtonEnabled(ID_BAR_LOCKED));
    EXPECT_TRUE(bar.IsButtonEnabled(ID_BAR_MARK)) << "its update handler enables it without a command handler";
    EXPECT_TRUE(bar.IsButtonChecked(ID_BAR_MARK));
    frame->marked = false;
    idle();
    EXPECT_FALSE(bar.IsButtonChecked(ID_BAR_MARK));
    EXPECT_FALSE(bar.EnableButton(4242, FALSE)) << "no such button";

    postClick(bar, ID_BAR_ADD);
    postClick(bar, ID_BAR_DROP);
    postClick(bar, ID_BAR_LOCKED);
    kvtest::pumpMessages(100);
    EXPECT_EQ(1, frame->adds);
    EXPECT_EQ(1, frame->drops);

    kvtest::WindowCapture picture = kvtest::captureWindow(frame->m_hWnd, L"mfcbar-frame");
    EXPECT_FALSE(picture.path.empty());
    EXPECT_FALSE(picture.blank);
}

TEST_F(ToolBarInFrame, ToolTipsFromTheStringTable)
{
    CToolBar& bar = frame->m_toolbar;
    ASSERT_TRUE(bar.SendMessage(TB_GETTOOLTIPS, 0, 0)) << "CBRS_TOOLTIPS gives the control its tips";
    // MFC splits a command's string at the newline: the status bar prompt stands before it and the
    // tip after it.
    EXPECT_EQ(L"Add Column", tipOf(bar, ID_BAR_ADD)) << "the part after the newline";
    EXPECT_EQ(L"Marks the column", tipOf(bar, ID_BAR_MARK)) << "a prompt without one is the tip";
    EXPECT_EQ(L"", tipOf(bar, ID_BAR_LOCKED)) << "no string";
}

TEST_F(ToolBarInFrame, ResourceFormsAndBadResources)
{
    CToolBar& bar = frame->m_toolbar;
    EXPECT_FALSE(bar.LoadToolBar(IDR_MISSING_BITMAP));
    EXPECT_FALSE(bar.LoadToolBar(4242));
    EXPECT_EQ(5, bar.GetCount()) << "a failed load leaves the bar as it was";
    EXPECT_EQ(ID_BAR_ADD, bar.GetItemID(0));

    // The 16-bit form; the buttons take the images in order, separators none.
    ASSERT_TRUE(bar.LoadToolBar(IDR_WORD_BAR));
    // A successful load replaces the buttons instead of adding to them: five items become three.
    ASSERT_EQ(3, bar.GetCount());
    UINT id = 0, style = 0;
    // Not a valid image index, so a value that GetButtonInfo left alone would fail the check
    // below.
    int image = -1;
    bar.GetButtonInfo(2, id, style, image);
    EXPECT_EQ(ID_BAR_ADD, id);
    // Item 2 has image 1: the button at 0 takes image 0, the separator at 1 takes none, and this
    // button takes the next.
    EXPECT_EQ(1, image);
    EXPECT_EQ(0u, style & TBBS_DISABLED);
    EXPECT_EQ(ID_BAR_DROP, bar.GetItemID(0));
    EXPECT_EQ(0u, bar.GetItemID(1));
}

// Not toolbars, but the frame's other ways in: the tracked menu item, and help requests that go
// from any window through the application to the main window.
TEST_F(ToolBarInFrame, MenuTrackingAndHelpThroughTheApplication)
{
    // The low word of the parameter is the item's id and the high word its flags.
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_BAR_ADD, MF_STRING), 0);
    EXPECT_EQ(1, frame->menuSelects);
    EXPECT_EQ((UINT)ID_BAR_ADD, frame->m_nIDTracking);
    // Flags of 0xFFFF with a null menu handle are how Windows reports that the menu was closed.
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ((UINT)AFX_IDS_IDLEMESSAGE, frame->m_nIDTracking) << "a closed menu shows the idle prompt";

    frame->m_pane.OnHelp();
    // Set between the two calls so that they differ: the first request goes out with id 0, the
    // second with 77, which arrives as HID_BASE_RESOURCE + 77.
    frame->m_nIDHelp = 77;
    frame->m_pane.OnHelp();
    // Must hold before the pairs are read, as indexing a shorter vector would be undefined.
    ASSERT_EQ(2u, frame->helps.size());
    EXPECT_EQ(std::make_pair((DWORD_PTR)0, (UINT)HELP_FINDER), frame->helps[0]) << "no resource id: the contents";
    EXPECT_EQ(std::make_pair((DWORD_PTR)(HID_BASE_RESOURCE + 77), (UINT)HELP_CONTEXT), frame->helps[1]);
}

} // namespace
