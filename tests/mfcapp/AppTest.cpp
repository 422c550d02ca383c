// The MDI test program driven through its own message loop by posted input: menu choices made with
// keys, accelerators, ribbon clicks. Each command must reach the stop of the route that handles it
// (view, document, child frame, main frame, application), update handlers must decide what menus,
// ribbon and status bar show, and the frame's bars must take their places. A picture of the frame
// is saved under build/captures/.
#include "MfcApp.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>

CMfcTestApp theApp;

bool operator==(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}

std::ostream& operator<<(std::ostream& os, const RECT& r)
{
    return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

CMainFrame* mainFrame()
{
    return DYNAMIC_DOWNCAST(CMainFrame, theApp.m_pMainWnd);
}

RECT rectIn(HWND parent, HWND child)
{
    RECT rc;
    GetWindowRect(child, &rc);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// A menu choice as a person makes it with the keyboard: the menu bar opened by its key, then the
// mnemonics of the pop-up and of its item. The closing escapes end a menu whose item is disabled.
void chooseFromMenu(wchar_t popupKey, wchar_t itemKey)
{
    HWND frame = mainFrame()->m_hWnd;
    PostMessageW(frame, WM_SYSCOMMAND, SC_KEYMENU, 0);
    PostMessageW(frame, WM_CHAR, popupKey, 0);
    PostMessageW(frame, WM_CHAR, itemKey, 0);
    PostMessageW(frame, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(frame, WM_KEYDOWN, VK_ESCAPE, 0);
    settle(30);
}

// A key pressed in the focused window (the active view), as the keyboard delivers it.
void pressKey(UINT vk)
{
    HWND target = GetFocus() ? GetFocus() : mainFrame()->m_hWnd;
    PostMessageW(target, WM_KEYDOWN, vk, 1);
    PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
    settle(30);
}

CMFCRibbonBaseElement* ribbonElement(UINT id)
{
    return mainFrame()->m_wndRibbonBar.FindByID(id, FALSE);
}

void clickRibbon(UINT id)
{
    const RECT& rc = ribbonElement(id)->GetRect();
    ASSERT_FALSE(IsRectEmpty(&rc)) << "element " << id << " is not showing";
    // The body of a button: clear of a drop-down arrow on its right.
    LPARAM at = MAKELPARAM(rc.left + 6, (rc.top + rc.bottom) / 2);
    HWND ribbon = mainFrame()->m_wndRibbonBar.m_hWnd;
    PostMessageW(ribbon, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(ribbon, WM_LBUTTONUP, 0, at);
    settle(30);
}

CView* activeView()
{
    CMDIChildWnd* child = mainFrame()->MDIGetActive();
    return child ? child->GetActiveView() : nullptr;
}

CString statusText(int index)
{
    wchar_t text[64] = L"";
    mainFrame()->m_wndStatusBar.SendMessage(SB_GETTEXTW, index, (LPARAM)text);
    return text;
}

class MdiProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        KvModal::Install();
        theApp.m_nCmdShow = SW_SHOWNORMAL;
            ASSERT_TRUE(theApp.InitInstance());
            mainFrame()->SetWindowPos(nullptr, 20, 20, 1000, 720, SWP_NOZORDER);
        settle(50);
    }
    static void TearDownTestSuite()
    {
        if (CWnd* frame = theApp.m_pMainWnd) frame->DestroyWindow();
        settle();
        theApp.ExitInstance();
        KvModal::Remove();
    }
    void SetUp() override
    {
        ASSERT_TRUE(mainFrame());
        appLog().events.clear();
        KvModal::ClearRecords();
    }
    // Closes every document (answering No to the save questions).
    void closeAll()
    {
        while (CMDIChildWnd* child = mainFrame()->MDIGetActive()) {
            KvModal::Push(IDNO);
            child->SendMessage(WM_CLOSE);
            settle();
        }
    }
    void TearDown() override { closeAll(); }
};

TEST_F(MdiProgram, BarsPanesAndClientTakeTheirPlacesAndThePictureIsNotBlank)
{
    CMainFrame* frame = mainFrame();
    chooseFromMenu(L'f', L'd'); // a drawing to look at
    ASSERT_NE(nullptr, DYNAMIC_DOWNCAST(CDrawingView, activeView()));
    RECT client;
    frame->GetClientRect(&client);
    HWND f = frame->m_hWnd;
    RECT ribbon = rectIn(f, frame->m_wndRibbonBar.m_hWnd), status = rectIn(f, frame->m_wndStatusBar.m_hWnd);
    RECT source = rectIn(f, frame->m_wndSource.m_hWnd), output = rectIn(f, frame->m_wndOutput.m_hWnd);
    RECT command = rectIn(f, frame->m_wndCommand.m_hWnd), mdi = rectIn(f, frame->m_hWndMDIClient);
    for (CWnd* bar : std::initializer_list<CWnd*>{&frame->m_wndRibbonBar, &frame->m_wndStatusBar, &frame->m_wndSource,
                                                  &frame->m_wndOutput})
        EXPECT_TRUE(bar->IsWindowVisible()) << bar->GetRuntimeClass()->m_lpszClassName;
    // Ribbon across the top, status bar across the bottom.
    EXPECT_EQ((RECT{0, 0, client.right, frame->m_wndRibbonBar.CalcThickness(client.right)}), ribbon);
    EXPECT_GT(ribbon.bottom, 60);
    EXPECT_EQ(client.bottom, status.bottom);
    EXPECT_EQ(0, status.left);
    EXPECT_EQ(client.right, status.right);
    EXPECT_GT(status.bottom - status.top, 10);
    // Source pane on the left between them; output and command as tabs of one place at the bottom.
    EXPECT_EQ((RECT{0, ribbon.bottom, 200, status.top}), source);
    EXPECT_EQ((RECT{200, status.top - 150, client.right, status.top}), output);
    EXPECT_EQ(output, command);
    EXPECT_FALSE(frame->m_wndCommand.IsWindowVisible());
    // The documents get the rest: the MDI client (with the document tabs above it when they show).
    RECT rest;
    frame->GetDockingManager()->GetClientAreaBounds(&rest);
    EXPECT_EQ((RECT{200, ribbon.bottom, client.right, output.top}), rest);
    EXPECT_EQ(rest.left, mdi.left);
    EXPECT_EQ(rest.right, mdi.right);
    EXPECT_EQ(rest.bottom, mdi.bottom);
    EXPECT_GE(mdi.top, rest.top);
    // The maximized child's view fills the MDI client.
    RECT inside, view;
    GetClientRect(frame->m_hWndMDIClient, &inside);
    view = rectIn(frame->m_hWndMDIClient, activeView()->m_hWnd);
    EXPECT_EQ(inside, view);

    kvtest::WindowCapture shot = kvtest::captureWindow(f, L"mfcapp-frame");
    EXPECT_FALSE(shot.blank);
    EXPECT_GT(shot.colours, 8);
    EXPECT_FALSE(shot.path.empty());
}

TEST_F(MdiProgram, MenuChoicesReachEachStopOfTheCommandRoute)
{
    chooseFromMenu(L'f', L'd');
    CView* view = activeView();
    ASSERT_NE(nullptr, DYNAMIC_DOWNCAST(CDrawingView, view));
    auto* doc = static_cast<CDrawingDoc*>(view->GetDocument());
    chooseFromMenu(L'e', L's'); // view
    chooseFromMenu(L'e', L't'); // document
    chooseFromMenu(L'w', L'n'); // child frame
    chooseFromMenu(L'v', L'o'); // main frame
    chooseFromMenu(L'h', L'n'); // application
    EXPECT_EQ((std::vector<CString>{L"application: new drawing", L"drawing view: stamp", L"drawing document: touch",
                                    L"child frame: note", L"main frame: pane 32775", L"application: note"}),
              appLog().events);
    EXPECT_EQ(1u, doc->stamps.size());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(mainFrame()->m_wndOutput.IsVisible());
    chooseFromMenu(L'v', L'o');
    EXPECT_TRUE(mainFrame()->m_wndOutput.IsVisible());

    // The menu shows what the update handlers said when it opened: Touch checked (the document is
    // modified), Stamp enabled in a drawing, and nothing handles Stamp in a patch.
    HMENU bar = GetMenu(mainFrame()->m_hWnd);
    auto itemState = [&](UINT id) { return GetMenuState(bar, id, MF_BYCOMMAND); };
    EXPECT_TRUE(itemState(ID_DOC_TOUCH) & MF_CHECKED);
    EXPECT_FALSE(itemState(ID_EDIT_STAMP) & MF_GRAYED);
    chooseFromMenu(L'f', L'p');
    ASSERT_NE(nullptr, DYNAMIC_DOWNCAST(CPatchView, activeView()));
    appLog().events.clear();
    chooseFromMenu(L'e', L's'); // disabled: no handler on the patch's route
    chooseFromMenu(L'e', L't'); // the patch document's own handler
    bar = GetMenu(mainFrame()->m_hWnd);
    EXPECT_TRUE(itemState(ID_EDIT_STAMP) & MF_GRAYED);
    EXPECT_EQ((std::vector<CString>{L"patch document: touch"}), appLog().events);
    EXPECT_EQ(1u, doc->stamps.size());
}

TEST_F(MdiProgram, AcceleratorsGoThroughTheRouteAndRespectUpdateHandlers)
{
    chooseFromMenu(L'f', L'd');
    auto* doc = static_cast<CDrawingDoc*>(activeView()->GetDocument());
    pressKey(VK_F7);
    pressKey(VK_F7);
    pressKey(VK_F9);
    EXPECT_EQ(2u, doc->stamps.size());
    EXPECT_FALSE(mainFrame()->m_wndOutput.IsVisible());
    pressKey(VK_F9);
    EXPECT_TRUE(mainFrame()->m_wndOutput.IsVisible());
    // Full: the view's update handler disables Stamp, and the key is dropped.
    doc->stamps.resize(48);
    pressKey(VK_F7);
    EXPECT_EQ(48u, doc->stamps.size());
    // In a patch Stamp has no handler at all.
    chooseFromMenu(L'f', L'p');
    appLog().events.clear();
    pressKey(VK_F7);
    pressKey(VK_F8);
    EXPECT_EQ((std::vector<CString>{L"patch document: touch"}), appLog().events);
}

TEST_F(MdiProgram, RibbonClicksAndItsContextCategoryFollowTheActiveDocument)
{
    CMFCRibbonBar& ribbon = mainFrame()->m_wndRibbonBar;
    CMFCRibbonCategory* tools = ribbon.GetCategory(2);
    ASSERT_EQ(3, ribbon.GetCategoryCount());
    EXPECT_EQ(ID_CONTEXT_DRAWING, (int)tools->GetContextID());
    EXPECT_FALSE(tools->IsVisible()); // no drawing yet
    // Without a document nothing handles Note (the child frame does) or Touch (the document).
    EXPECT_TRUE(ribbonElement(ID_CHILD_NOTE)->IsDisabled());
    EXPECT_TRUE(ribbonElement(ID_DOC_TOUCH)->IsDisabled());
    clickRibbon(ID_NEW_DRAWING);
    ASSERT_NE(nullptr, DYNAMIC_DOWNCAST(CDrawingView, activeView()));
    auto* drawing = static_cast<CDrawingDoc*>(activeView()->GetDocument());
    EXPECT_TRUE(tools->IsVisible());
    // Their handlers are on the route now, and the elements come back.
    EXPECT_FALSE(ribbonElement(ID_CHILD_NOTE)->IsDisabled());
    EXPECT_FALSE(ribbonElement(ID_DOC_TOUCH)->IsDisabled());
    clickRibbon(ID_CHILD_NOTE);
    EXPECT_EQ(CString(L"child frame: note"), appLog().last());
    clickRibbon(ID_EDIT_STAMP);
    clickRibbon(ID_DOC_TOUCH);
    EXPECT_EQ(1u, drawing->stamps.size());
    EXPECT_TRUE(drawing->IsModified());
    EXPECT_TRUE(ribbonElement(ID_DOC_TOUCH)->IsChecked());

    // The stamp button's drop-down: its arrow opens the menu, whose choice goes to the view.
    auto* stamp = DYNAMIC_DOWNCAST(CMFCRibbonButton, ribbonElement(ID_EDIT_STAMP));
    ASSERT_TRUE(stamp && stamp->GetMenu());
    RECT arrow = stamp->GetDropDownRect();
    LPARAM at = MAKELPARAM((arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2);
    PostMessageW(ribbon.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(mainFrame()->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(mainFrame()->m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
    settle(30);
    EXPECT_EQ(5u, drawing->stamps.size());

    // The context category's command goes to the drawing document.
    ASSERT_TRUE(ribbon.ActivateContextCategory(ID_CONTEXT_DRAWING));
    settle(20);
    clickRibbon(ID_DRAW_CLEAR);
    EXPECT_TRUE(drawing->stamps.empty());
    settle(20);
    EXPECT_TRUE(ribbonElement(ID_DRAW_CLEAR)->IsDisabled()); // nothing left to clear

    // A patch in front hides the drawing tools; Stamp is disabled on the ribbon too.
    ribbon.SetActiveCategory(ribbon.GetCategory(0));
    clickRibbon(ID_NEW_PATCH);
    ASSERT_NE(nullptr, DYNAMIC_DOWNCAST(CPatchView, activeView()));
    EXPECT_FALSE(tools->IsVisible());
    EXPECT_TRUE(ribbonElement(ID_EDIT_STAMP)->IsDisabled());
    appLog().events.clear();
    clickRibbon(ID_EDIT_STAMP);
    EXPECT_TRUE(appLog().events.empty());

    // Check boxes follow the panes and toggle them.
    ribbon.SetActiveCategory(ribbon.GetCategory(1));
    settle(20);
    EXPECT_TRUE(ribbonElement(ID_VIEW_SOURCE)->IsChecked());
    clickRibbon(ID_VIEW_SOURCE);
    EXPECT_FALSE(mainFrame()->m_wndSource.IsVisible());
    EXPECT_FALSE(ribbonElement(ID_VIEW_SOURCE)->IsChecked());
    clickRibbon(ID_VIEW_SOURCE);
    EXPECT_TRUE(mainFrame()->m_wndSource.IsVisible());
    ribbon.SetActiveCategory(ribbon.GetCategory(0));
}

TEST_F(MdiProgram, StatusIndicatorsFollowTheirUpdateHandlers)
{
    chooseFromMenu(L'f', L'd');
    pressKey(VK_F7);
    pressKey(VK_F7);
    chooseFromMenu(L'f', L'p');
    chooseFromMenu(L'f', L'd');
    EXPECT_EQ(CString(L"Documents: 3"), statusText(2));
    EXPECT_EQ(CString(L"Stamps: 0"), statusText(1));
    mainFrame()->MDIActivate(mainFrame()->MDIGetActive()); // settle on the new drawing
    pressKey(VK_F7);
    EXPECT_EQ(CString(L"Stamps: 1"), statusText(1));
    // A modified document asks before it closes; the answer comes from the test.
    KvModal::Push(IDNO);
    chooseFromMenu(L'f', L'c');
    EXPECT_EQ(1, KvModal::GetCount());
    EXPECT_EQ(CString(L"Documents: 2"), statusText(2));
}

} // namespace
