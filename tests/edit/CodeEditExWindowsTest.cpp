// The popup, tip and no-focus list windows of the member lists over real windows: a popup follows
// its owner and hands its children's owner-draw messages and commands on to it, a click in the list
// selects without taking the focus, and a tip keeps to its owner's right edge and the screen.
#include "QSNoFocusListBox.h"
#include "QSToolTip.h"
#include "TestSupport.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What the owner received from the popup's children.
struct OwnerLog {
    // Holds only WM_MEASUREITEM, WM_COMPAREITEM and WM_DELETEITEM; drawing is counted in drawn
    // instead.
    std::vector<UINT> messages;
    std::vector<WORD> commands;
    int drawn = 0;
};
// Global because ownerProc is a plain callback that knows no fixture; SetUp resets it so that no
// test sees another's entries.
OwnerLog g_owner;

LRESULT CALLBACK ownerProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_COMMAND:
        // For a control's notification lp is the control's window, for a menu or accelerator
        // command it is zero. The edit's own notifications land here too.
        if (lp) g_owner.commands.push_back(HIWORD(wp));
        return 0;
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        g_owner.drawn++;
        // An itemID of -1 stands for an empty list, which has no item data to print; the call
        // still counts as drawn.
        if (dis->itemID != (UINT)-1) {
            const bool selected = (dis->itemState & ODS_SELECTED) != 0;
            SetBkColor(dis->hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
            SetTextColor(dis->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            wchar_t text[32];
            swprintf(text, 32, L"item %d", (int)dis->itemData);
            // ETO_OPAQUE fills the whole item rectangle with the background colour set above, so
            // no separate erase is needed.
            ExtTextOutW(dis->hDC, dis->rcItem.left + 2, dis->rcItem.top, ETO_OPAQUE, &dis->rcItem, text,
                        (UINT)wcslen(text), nullptr);
        }
        return TRUE;
    }
    case WM_MEASUREITEM:
        // A fixed-height owner-draw list asks once, while it is being created. The click positions
        // in the list test rest on this 18.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = 18;
        g_owner.messages.push_back(msg);
        return TRUE;
    case WM_COMPAREITEM: {
        const auto* cis = reinterpret_cast<const COMPAREITEMSTRUCT*>(lp);
        g_owner.messages.push_back(msg);
        // Orders by the number stored as item data, so 3, 1, 2 end up as 1, 2, 3.
        return cis->itemData1 < cis->itemData2 ? -1 : cis->itemData1 > cis->itemData2 ? 1 : 0;
    }
    case WM_DELETEITEM:
        g_owner.messages.push_back(msg);
        return TRUE;
    default:
        return DefWindowProcW(wnd, msg, wp, lp);
    }
}

bool received(UINT msg)
{
    for (UINT m : g_owner.messages)
        if (m == msg) return true;
    return false;
}

class PopupWindowsTest : public ::testing::Test {
protected:
    HWND owner = nullptr;
    HWND edit = nullptr;

    void SetUp() override
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ownerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = L"KvPopupOwnerTest";
        // The class outlives each test, so later registrations in the same process fail and
        // CreateWindowW uses the existing class. That is why the result is not checked.
        RegisterClassW(&wc);
        owner = CreateWindowW(L"KvPopupOwnerTest", L"popup owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 420, 300,
                              nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, owner);
        edit = CreateWindowW(L"EDIT", L"focus stays here", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24, owner,
                             nullptr, wc.hInstance, nullptr);
        SetForegroundWindow(owner);
        SetFocus(edit);
        kvtest::pumpMessages(50);
        // Must come last: creating the edit and giving it the focus already send commands to the
        // owner, which would otherwise count as the popup's.
        g_owner = OwnerLog();
    }
    // Takes the edit and any popup still owned by this window down with it.
    void TearDown() override { DestroyWindow(owner); }

    // FromHandle may return a temporary object that MFC deletes in idle time, so ask again for
    // each use instead of keeping the pointer.
    CWnd* ownerWnd() const { return CWnd::FromHandle(owner); }
    static RECT windowRect(const CWnd& wnd)
    {
        RECT rc;
        wnd.GetWindowRect(&rc);
        return rc;
    }
};

TEST_F(PopupWindowsTest, ListInPopupIsDrawnByTheOwnerAndClicksKeepTheFocus)
{
    CQSPopupWnd popup;
    RECT place = {100, 120, 300, 200};
    ASSERT_TRUE(popup.Create(0, place, ownerWnd()));
    EXPECT_EQ(owner, GetWindow(popup.GetSafeHwnd(), GW_OWNER));
    CQSNoFocusListBox list;
    // Without LBS_HASSTRINGS the list keeps only item data, so LBS_SORT has to ask the owner for
    // the order. LBS_NOTIFY is needed for LBN_SELCHANGE.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWFIXED,
                            RECT{0, 0, 200, 80}, &popup, 100));
    EXPECT_TRUE(received(WM_MEASUREITEM));
    // The numbers travel as string pointers; the list stores the value itself and does not read
    // through it.
    for (int i : {3, 1, 2}) list.AddString(reinterpret_cast<LPCWSTR>((INT_PTR)i));
    EXPECT_TRUE(received(WM_COMPAREITEM)) << "sorting asks the owner";
    EXPECT_EQ(1, (int)list.GetItemData(0));
    popup.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    kvtest::pumpMessages(100);
    EXPECT_GT(g_owner.drawn, 0) << "the owner draws the items";

    RECT item;
    list.GetItemRect(1, &item);
    // Item 1 starts 18 down, so the click falls at y 21. The release is queued before pumping, so
    // it is already waiting when the press is handled.
    list.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(item.left + 5, item.top + 3));
    list.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(item.left + 5, item.top + 3));
    kvtest::pumpMessages(50);
    EXPECT_EQ(1, list.GetCurSel());
    ASSERT_FALSE(g_owner.commands.empty());
    EXPECT_EQ(LBN_SELCHANGE, g_owner.commands.back());
    EXPECT_EQ(edit, GetFocus()) << "the list never takes the focus";
    EXPECT_EQ(MA_NOACTIVATE, list.SendMessage(WM_MOUSEACTIVATE, (WPARAM)owner, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)));

    // A click below the items selects nothing.
    list.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 75));
    // Three items of 18 end at y 54, so y 75 lies below the last one; the earlier selection must
    // also survive.
    kvtest::pumpMessages(30);
    EXPECT_EQ(1, list.GetCurSel());

    kvtest::WindowCapture shot = kvtest::captureWindow(popup.GetSafeHwnd(), L"codeeditex-popup-list");
    EXPECT_FALSE(shot.blank);
    list.ResetContent();
    EXPECT_TRUE(received(WM_DELETEITEM)) << "freeing the items is the owner's";
}

TEST_F(PopupWindowsTest, PopupFollowsItsOwnerWhileShown)
{
    struct Recorder : CQSPopupWnd {
        int dx = 0, dy = 0, calls = 0;
        // Does not call the base version, so the position checks below also show that the window's
        // own move does not depend on it.
        void OnOwnerMoved(int x, int y) override
        {
            dx += x;
            dy += y;
            calls++;
        }
    } popup;
    ASSERT_TRUE(popup.Create(WS_BORDER, RECT{200, 200, 260, 240}, ownerWnd()));
    popup.ShowWindow(SW_SHOWNA);
    kvtest::pumpMessages(50);
    // From 40, 40 to 70, 90 is a move by 30, 50, which should take the popup from 200, 200 to 230,
    // 250.
    SetWindowPos(owner, nullptr, 70, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    kvtest::pumpMessages(700);
    EXPECT_EQ(1, popup.calls);
    EXPECT_EQ(30, popup.dx);
    EXPECT_EQ(50, popup.dy);
    RECT rc = windowRect(popup);
    EXPECT_EQ(230, rc.left);
    EXPECT_EQ(250, rc.top);
    EXPECT_EQ(60, rc.right - rc.left) << "moved, not resized";

    // Hidden, it does not follow; shown again it starts from where the owner is then.
    popup.ShowWindow(SW_HIDE);
    // Moves the owner back by 30, 50; a popup that followed or caught up later would return to 200
    // instead of staying at 230.
    SetWindowPos(owner, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    kvtest::pumpMessages(700);
    popup.ShowWindow(SW_SHOWNA);
    kvtest::pumpMessages(700);
    EXPECT_EQ(1, popup.calls);
    EXPECT_EQ(230, windowRect(popup).left);
}

TEST_F(PopupWindowsTest, TipLayoutKeepsToTheOwnerAndTheScreen)
{
    CQSToolTip tip;
    ASSERT_TRUE(tip.Create(ownerWnd()));
    EXPECT_TRUE(tip.GetStyle() & WS_DISABLED);
    const RECT ownerRect = windowRect(*ownerWnd());
    const int screenH = GetSystemMetrics(SM_CYSCREEN);

    tip.SetPosition(100, 150, FALSE);
    tip.ShowTip(L"MsgBox(prompt[, buttons][, title])");
    kvtest::pumpMessages(50);
    EXPECT_TRUE(tip.IsWindowVisible());
    RECT below = windowRect(tip);
    EXPECT_EQ(100, below.left);
    EXPECT_EQ(150, below.top);
    // Measured rather than fixed, as the one-line height that the table and the wrapping check
    // below compare with.
    const int height = below.bottom - below.top;

    struct Case {
        const char* name;
        int x, y;
        BOOL above;
        int left, top; // -1: right edge at the owner's
        // Can differ from the side asked for: with only 5 pixels left below, the tip flips above
        // although above is FALSE.
        BOOL aboveAfter;
    };
    // The fours cancel out, so a tip placed above ends exactly at y: with a height of 24, 150 - 4
    // - 20 gives top 126 and bottom 150.
    const Case cases[] = {
        {"above when asked", 100, 150, TRUE, 100, 150 - 4 - (height - 4), TRUE},
        {"above at the screen's bottom", 100, screenH - 5, FALSE, 100, screenH - 5 - 4 - (height - 4), TRUE},
        {"kept left of the owner's right edge", ownerRect.right - 10, 150, FALSE, -1, 150, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tip.SetPosition(c.x, c.y, c.above);
        const RECT rc = windowRect(tip);
        // The edge held to the owner's lies 7 pixels inside the window's right side. With the
        // owner's right at 460, a window 207 wide would start at 260.
        if (c.left >= 0) EXPECT_EQ(c.left, rc.left);
        else EXPECT_EQ(ownerRect.right, rc.left + (rc.right - rc.left - 7));
        EXPECT_EQ(c.top, rc.top);
        EXPECT_EQ(c.aboveAfter, tip.IsAbove());
    }

    // A long text wraps inside the owner's width less 30.
    tip.SetPosition(ownerRect.left, 150, FALSE);
    tip.ShowTip(L"A long description that needs more than one line inside an owner this narrow, so that it wraps "
                L"at words and the tip grows downwards instead of leaving the owner.");
    RECT wrapped = windowRect(tip);
    // The same 7 pixels are left out here: an owner 420 wide allows 390, so the window itself may
    // reach 397.
    EXPECT_LE(wrapped.right - wrapped.left - 7, ownerRect.right - ownerRect.left - 30);
    EXPECT_GT(wrapped.bottom - wrapped.top, height);
    kvtest::pumpMessages(50);
    kvtest::WindowCapture shot = kvtest::captureWindow(tip.GetSafeHwnd(), L"codeeditex-tip-window");
    EXPECT_FALSE(shot.blank);

    // The owner moves: so does the reference point. An empty text hides the tip.
    tip.OnOwnerMoved(5, 7);
    EXPECT_EQ(ownerRect.left + 5, tip.GetReference().x);
    EXPECT_EQ(157, tip.GetReference().y);
    tip.ShowTip(L"");
    EXPECT_FALSE(tip.IsWindowVisible());
}

} // namespace
