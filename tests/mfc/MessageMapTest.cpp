// Window message maps over real windows and real messages: window entries with their cracked
// arguments, commands from menus, accelerators and controls, notifications, their reflection to the
// control's own object, registered messages, and creation that reaches the map from the first message.
#include "kvafx.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const UINT kRegistered = RegisterWindowMessageW(L"KvMessageMapTestMessage");
const UINT kAppMessage = WM_APP + 7;

enum : UINT { ID_OPEN = 200, ID_DISABLED = 201, ID_COLOUR_FIRST = 210, ID_COLOUR_LAST = 214, ID_DECLINED = 220 };
enum : UINT { ID_BUTTON = 300, ID_REFLECTING = 301, ID_SHARING = 302, ID_NOTIFIER_FIRST = 310, ID_NOTIFIER_LAST = 312 };

std::vector<std::wstring> g_calls;

void record(const std::wstring& call)
{
    g_calls.push_back(call);
}

// A button whose map takes its own click (the parent never sees it) and, through the _EX form,
// shares its double click with the parent.
class ReflectingButton : public CWnd {
public:
    void OnClicked() { record(L"button reflect click"); }
    BOOL OnDoubleClicked()
    {
        record(L"button reflect dblclk");
        return FALSE;
    }
    void OnCustom(NMHDR* nm, LRESULT* result)
    {
        record(L"button reflect notify " + std::to_wstring(nm->idFrom));
        *result = 17;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ReflectingButton, CWnd)
    ON_CONTROL_REFLECT(BN_CLICKED, &ReflectingButton::OnClicked)
    ON_CONTROL_REFLECT_EX(BN_DOUBLECLICKED, &ReflectingButton::OnDoubleClicked)
    ON_NOTIFY_REFLECT(NM_CLICK, &ReflectingButton::OnCustom)
END_MESSAGE_MAP()

class BaseWindow : public CWnd {
public:
    int sizeCx = -1, sizeCy = -1;
    bool refuseCreate = false;
    bool postNcDestroyed = false;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs)
    {
        // The map reaches the window before WM_CREATE: the handle is already ours.
        record(std::wstring(L"create ") + cs->lpszName + (m_hWnd ? L" attached" : L" detached"));
        if (refuseCreate) return -1;
        return CWnd::OnCreate(cs);
    }
    afx_msg void OnSize(UINT, int, int) { record(L"base size"); }
    afx_msg LRESULT OnApp(WPARAM wParam, LPARAM lParam)
    {
        record(L"app " + std::to_wstring(wParam) + L" " + std::to_wstring(lParam));
        return 42;
    }
    void OnOpen() { record(L"base open"); }
    void PostNcDestroy() override { postNcDestroyed = true; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseWindow, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_MESSAGE(kAppMessage, &BaseWindow::OnApp)
    ON_COMMAND(ID_OPEN, &BaseWindow::OnOpen)
END_MESSAGE_MAP()

class TestWindow : public BaseWindow {
public:
    ReflectingButton reflecting;
    CWnd button;
    CWnd notifier;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy)
    {
        sizeCx = cx;
        sizeCy = cy;
        record(L"derived size " + std::to_wstring(nType));
        BaseWindow::OnSize(nType, cx, cy);
    }
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT)
    {
        record(L"key " + std::to_wstring(nChar) + L" x" + std::to_wstring(nRepCnt));
    }
    afx_msg LRESULT OnRegistered(WPARAM wParam, LPARAM) { return (LRESULT)wParam * 2; }
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point)
    {
        record(L"lbutton " + std::to_wstring(nFlags) + L" " + std::to_wstring(point.x) + L"," + std::to_wstring(point.y));
        CWnd::OnLButtonDown(nFlags, point);
    }
    afx_msg BOOL OnMouseWheel(UINT, short zDelta, CPoint point)
    {
        record(L"wheel " + std::to_wstring(zDelta) + L" " + std::to_wstring(point.x) + L"," + std::to_wstring(point.y));
        return TRUE;
    }
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos)
    {
        record(L"context " + std::wstring(pWnd == this ? L"self " : L"other ") + std::to_wstring(pos.x) + L"," +
               std::to_wstring(pos.y));
    }
    void OnDisabled() { record(L"disabled ran"); }
    void OnUpdateDisabled(CCmdUI* ui) { ui->Enable(FALSE); }
    void OnColour(UINT nID) { record(L"colour " + std::to_wstring(nID - ID_COLOUR_FIRST)); }
    BOOL OnDeclined(UINT)
    {
        record(L"declined");
        return FALSE;
    }
    void OnDeclinedFallback() { record(L"fallback"); }
    void OnButton() { record(L"parent click"); }
    void OnSharedDoubleClick() { record(L"parent dblclk"); }
    void OnReflectingClick() { record(L"parent saw reflected click"); }
    void OnSharingClick() { record(L"parent sharing click"); }
    void OnNotifier(UINT nID, NMHDR* nm, LRESULT* result)
    {
        record(L"notify " + std::to_wstring(nID) + L" code " + std::to_wstring((int)nm->code));
        *result = 5;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestWindow, BaseWindow)
    ON_WM_SIZE()
    ON_WM_KEYDOWN()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEWHEEL()
    ON_WM_CONTEXTMENU()
    ON_REGISTERED_MESSAGE(kRegistered, &TestWindow::OnRegistered)
    ON_COMMAND(ID_DISABLED, &TestWindow::OnDisabled)
    ON_UPDATE_COMMAND_UI(ID_DISABLED, &TestWindow::OnUpdateDisabled)
    ON_COMMAND_RANGE(ID_COLOUR_FIRST, ID_COLOUR_LAST, &TestWindow::OnColour)
    ON_COMMAND_EX(ID_DECLINED, &TestWindow::OnDeclined)
    ON_COMMAND(ID_DECLINED, &TestWindow::OnDeclinedFallback)
    ON_BN_CLICKED(ID_BUTTON, &TestWindow::OnButton)
    ON_BN_CLICKED(ID_REFLECTING, &TestWindow::OnReflectingClick)
    ON_BN_CLICKED(ID_SHARING, &TestWindow::OnSharingClick)
    ON_CONTROL(BN_DOUBLECLICKED, ID_REFLECTING, &TestWindow::OnSharedDoubleClick)
    ON_NOTIFY_RANGE(NM_CLICK, ID_NOTIFIER_FIRST, ID_NOTIFIER_LAST, &TestWindow::OnNotifier)
END_MESSAGE_MAP()

class MessageMapTest : public ::testing::Test {
protected:
    TestWindow wnd;
    void SetUp() override
    {
        g_calls.clear();
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"map", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 360, 200, nullptr, nullptr));
        RECT r1 = {10, 10, 110, 40}, r2 = {120, 10, 220, 40}, r3 = {10, 60, 110, 90};
        ASSERT_TRUE(wnd.button.Create(L"BUTTON", L"Plain", WS_CHILD | WS_VISIBLE, r1, &wnd, ID_BUTTON));
        ASSERT_TRUE(wnd.reflecting.Create(L"BUTTON", L"Reflecting", WS_CHILD | WS_VISIBLE | BS_NOTIFY, r2, &wnd,
                                          ID_REFLECTING));
        ASSERT_TRUE(wnd.notifier.Create(L"STATIC", L"Notifier", WS_CHILD | WS_VISIBLE, r3, &wnd, ID_NOTIFIER_FIRST + 1));
        kvtest::pumpMessages();
        g_calls.clear();
    }
    bool called(const std::wstring& call) const
    {
        for (const auto& c : g_calls)
            if (c == call) return true;
        return false;
    }
};

TEST_F(MessageMapTest, CreationReachesTheMapFromTheFirstMessage)
{
    TestWindow other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, L"second", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
    EXPECT_TRUE(called(L"create second attached"));
    EXPECT_EQ(&other, CWnd::FromHandlePermanent(other.m_hWnd));

    // A window whose WM_CREATE refuses it is not made, and the object hears of its end.
    TestWindow refused;
    refused.refuseCreate = true;
    EXPECT_FALSE(refused.CreateEx(0, nullptr, L"refused", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
    EXPECT_TRUE(refused.postNcDestroyed);
    EXPECT_EQ(nullptr, refused.m_hWnd);
    // No hook stays behind: the next window of the thread is no object's.
    HWND plain = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(plain));
    DestroyWindow(plain);
}

TEST_F(MessageMapTest, WindowMessagesReachTheMostDerivedHandlerWithTheirArguments)
{
    wnd.SetWindowPos(nullptr, 0, 0, 300, 180, SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    wnd.GetClientRect(&client);
    EXPECT_EQ(client.right, wnd.sizeCx);
    EXPECT_EQ(client.bottom, wnd.sizeCy);
    // The derived entry wins, and its call of the base handler gets there.
    ASSERT_GE(g_calls.size(), 2u);
    EXPECT_EQ(L"derived size 0", g_calls[g_calls.size() - 2]);
    EXPECT_EQ(L"base size", g_calls.back());

    wnd.PostMessage(WM_KEYDOWN, 'K', MAKELPARAM(3, 0x25));
    kvtest::pumpMessages();
    EXPECT_TRUE(called(L"key 75 x3"));

    EXPECT_EQ(42, wnd.SendMessage(kAppMessage, 4, 5));
    EXPECT_TRUE(called(L"app 4 5"));
    EXPECT_EQ(42, wnd.SendMessage(kRegistered, 21, 0));
    // An unmapped message goes to the window's own procedure.
    wnd.SendMessage(WM_SETTEXT, 0, (LPARAM)L"renamed");
    CString text;
    wnd.GetWindowText(text);
    EXPECT_STREQ(L"renamed", text);
}

TEST_F(MessageMapTest, MouseArgumentsKeepTheirSign)
{
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const wchar_t* expected;
    } cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 34), L"lbutton 1 12,34"},
        // Left of and above the client area (a captured mouse): negative, not 65531.
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(-5, -7), L"lbutton 5 -5,-7"},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-120), MAKELPARAM(300, 200), L"wheel -120 300,200"},
        // From the keyboard the point is (-1, -1).
        {WM_CONTEXTMENU, 0, MAKELPARAM(-1, -1), L"context self -1,-1"},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        WPARAM wParam = c.message == WM_CONTEXTMENU ? (WPARAM)wnd.m_hWnd : c.wParam;
        wnd.PostMessage(c.message, wParam, c.lParam);
        kvtest::pumpMessages();
        EXPECT_TRUE(called(c.expected)) << c.expected << " got " << (g_calls.empty() ? L"nothing" : g_calls.back());
    }
}

TEST_F(MessageMapTest, MenuAndAcceleratorCommands)
{
    struct Case {
        WPARAM wParam;
        const wchar_t* expected; // null: nothing runs
    } cases[] = {
        {MAKEWPARAM(ID_OPEN, 0), L"base open"},                    // menu, handled by the base's map
        {MAKEWPARAM(ID_OPEN, 1), L"base open"},                    // the same from an accelerator
        {MAKEWPARAM(ID_COLOUR_FIRST + 3, 0), L"colour 3"},         // a range passes the id
        {MAKEWPARAM(ID_DECLINED, 0), L"fallback"},                 // an _EX handler that declines
        {MAKEWPARAM(ID_DISABLED, 1), nullptr},                     // disabled: dropped
    };
    for (const Case& c : cases) {
        g_calls.clear();
        wnd.PostMessage(WM_COMMAND, c.wParam, 0);
        kvtest::pumpMessages();
        if (c.expected) EXPECT_TRUE(called(c.expected)) << c.expected;
        else EXPECT_TRUE(g_calls.empty()) << g_calls.front();
    }
    EXPECT_FALSE(called(L"disabled ran"));
}

TEST_F(MessageMapTest, ControlNotificationsAndTheirReflection)
{
    // A real click of a plain button reaches the parent's ON_BN_CLICKED.
    wnd.button.SendMessage(BM_CLICK);
    kvtest::pumpMessages();
    EXPECT_TRUE(called(L"parent click"));

    // The reflecting button takes its own click; the parent's entry never runs.
    g_calls.clear();
    wnd.reflecting.SendMessage(BM_CLICK);
    kvtest::pumpMessages();
    EXPECT_TRUE(called(L"button reflect click"));
    EXPECT_FALSE(called(L"parent saw reflected click"));

    // The _EX reflection that declines lets the parent have it too.
    g_calls.clear();
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(ID_REFLECTING, BN_DOUBLECLICKED), (LPARAM)wnd.reflecting.m_hWnd);
    EXPECT_TRUE(called(L"button reflect dblclk"));
    EXPECT_TRUE(called(L"parent dblclk"));

    // WM_NOTIFY: by range in the parent with the handler's result, or reflected to the control.
    g_calls.clear();
    NMHDR nm = {wnd.notifier.m_hWnd, ID_NOTIFIER_FIRST + 1, (UINT)NM_CLICK};
    EXPECT_EQ(5, wnd.SendMessage(WM_NOTIFY, nm.idFrom, (LPARAM)&nm));
    EXPECT_TRUE(called(L"notify 311 code " + std::to_wstring((int)NM_CLICK)));
    NMHDR reflected = {wnd.reflecting.m_hWnd, ID_REFLECTING, (UINT)NM_CLICK};
    EXPECT_EQ(17, wnd.SendMessage(WM_NOTIFY, reflected.idFrom, (LPARAM)&reflected));
    EXPECT_TRUE(called(L"button reflect notify 301"));
    // A code nobody maps is the window procedure's (0).
    NMHDR unmapped = {wnd.notifier.m_hWnd, ID_NOTIFIER_FIRST + 1, (UINT)NM_DBLCLK};
    EXPECT_EQ(0, wnd.SendMessage(WM_NOTIFY, unmapped.idFrom, (LPARAM)&unmapped));

    kvtest::WindowCapture shot = kvtest::captureWindow(wnd.m_hWnd, L"mfc-message-map");
    EXPECT_FALSE(shot.path.empty());
    EXPECT_FALSE(shot.blank);
}

TEST_F(MessageMapTest, SubclassedControlJoinsTheMap)
{
    HWND raw = CreateWindowExW(0, L"BUTTON", L"Later", WS_CHILD | WS_VISIBLE, 10, 100, 100, 30, wnd.m_hWnd,
                               (HMENU)(UINT_PTR)ID_SHARING, nullptr, nullptr);
    ReflectingButton later;
    ASSERT_TRUE(later.SubclassDlgItem(ID_SHARING, &wnd));
    EXPECT_EQ(raw, later.m_hWnd);
    g_calls.clear();
    later.SendMessage(BM_CLICK);
    kvtest::pumpMessages();
    EXPECT_TRUE(called(L"button reflect click"));
    EXPECT_EQ(raw, later.UnsubclassWindow());
    g_calls.clear();
    SendMessageW(raw, BM_CLICK, 0, 0);
    kvtest::pumpMessages();
    EXPECT_TRUE(called(L"parent sharing click"));
    DestroyWindow(raw);
}

} // namespace
