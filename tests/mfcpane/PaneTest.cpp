// The frame bars over real windows and real messages: the ribbon read from its resource and driven
// by posted clicks, docking panes laid out by the frame's docking manager, the status bar's
// indicators, the caption bar's button and the tab control's pages.
#include "kvafx.h"
#include <commctrl.h>
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

bool operator==(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}

std::ostream& operator<<(std::ostream& os, const RECT& r)
{
    return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

// Lets every posted and sent message of this thread be handled.
void pump()
{
    MSG msg;
    for (int round = 0; round < 3; round++) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

RECT windowRectIn(HWND parent, HWND child)
{
    RECT rc;
    GetWindowRect(child, &rc);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

void click(HWND hWnd, POINT pt)
{
    PostMessageW(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    PostMessageW(hWnd, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    pump();
}

POINT centre(const RECT& rc)
{
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// Saves the window's picture under build/captures/ and tells how many colours it holds (a blank
// window has one or two).
size_t capture(HWND hWnd, const wchar_t* name)
{
    RECT rc;
    GetWindowRect(hWnd, &rc);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
    GdiFlush();
    std::set<DWORD> colours(static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + (size_t)w * h);
    std::wstring folder = kvtest::binFolder() + L"..\\captures\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD size = (DWORD)w * h * 4, done = 0;
        BITMAPFILEHEADER fh = {0x4D42, (DWORD)(sizeof fh + sizeof bi.bmiHeader) + size, 0, 0,
                               (DWORD)(sizeof fh + sizeof bi.bmiHeader)};
        WriteFile(file, &fh, sizeof fh, &done, nullptr);
        WriteFile(file, &bi.bmiHeader, sizeof bi.bmiHeader, &done, nullptr);
        WriteFile(file, bits, size, &done, nullptr);
        CloseHandle(file);
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return colours.size();
}

// A top-level window standing in for a frame: its docking manager lays the bars out on resize,
// commands go through its message map, and it records what reaches it.
class TestFrame : public CWnd {
public:
    CDockingManager docking;
    CWnd client; // stands in for the MDI client
    std::vector<UINT> commands;
    int menuPopups = 0;
    BOOL enableOpen = FALSE;
    BOOL useDefaults = TRUE;
    CString rowText = L"12";

    BOOL Make(int width = 800, int height = 600)
    {
        if (!CreateEx(0, nullptr, L"Bars", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, width, height, nullptr,
                      nullptr))
            return FALSE;
        docking.Create(this);
        docking.EnableDocking(CBRS_ALIGN_ANY);
        client.CreateEx(WS_EX_CLIENTEDGE, nullptr, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, m_hWnd, nullptr);
        docking.SetClientWindow(client.m_hWnd);
        return TRUE;
    }
    void Update() { SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE); }
    void SendMessageToDescendants(UINT message, WPARAM wParam)
    {
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            ::SendMessageW(child, message, wParam, 0);
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_SIZE:
            docking.AdjustDockingLayout();
            return 0;
        case WM_COMMAND:
            commands.push_back(LOWORD(wParam));
            OnCmdMsg(LOWORD(wParam), CN_COMMAND, nullptr, nullptr);
            return 0;
        case WM_INITMENUPOPUP:
            menuPopups++;
            break;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

    void OnNew() {}
    void OnUpdateOpen(CCmdUI* ui) { ui->Enable(enableOpen); }
    void OnUpdateDefaults(CCmdUI* ui) { ui->SetCheck(useDefaults); }
    void OnUpdateRow(CCmdUI* ui) { ui->SetText(rowText); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestFrame, CWnd)
    ON_COMMAND(57600, &TestFrame::OnNew)
    ON_COMMAND(41056, &TestFrame::OnNew)
    ON_COMMAND(41407, &TestFrame::OnNew)
    ON_UPDATE_COMMAND_UI(57601, &TestFrame::OnUpdateOpen)
    ON_UPDATE_COMMAND_UI(41407, &TestFrame::OnUpdateDefaults)
    ON_UPDATE_COMMAND_UI(41101, &TestFrame::OnUpdateRow)
END_MESSAGE_MAP()

struct Bars : ::testing::Test {
    TestFrame frame;
    CMFCRibbonBar ribbon;
    void SetUp() override
    {
        ASSERT_TRUE(frame.Make());
        ASSERT_TRUE(ribbon.Create(&frame, 0x50002800, AFX_IDW_RIBBON_BAR));
        ASSERT_TRUE(ribbon.LoadFromResource(1288));
        frame.ShowWindow(SW_SHOW);
        frame.docking.AdjustDockingLayout();
        pump();
    }
    CMFCRibbonBaseElement* element(UINT id) { return ribbon.FindByID(id, FALSE); }
};

TEST_F(Bars, RibbonResourceGivesCategoriesPanelsAndElements)
{
    ASSERT_EQ(3, ribbon.GetCategoryCount());
    CMFCRibbonCategory* home = ribbon.GetCategory(0);
    EXPECT_STREQ(L"Home", home->GetName());
    ASSERT_EQ(2, home->GetPanelCount());
    EXPECT_STREQ(L"Insert", home->GetPanel(1)->GetName());
    EXPECT_STREQ(L"Merge & grid", element(41424)->GetText());
    auto* macros = DYNAMIC_DOWNCAST(CMFCRibbonButton, element(41056));
    ASSERT_TRUE(macros && macros->GetMenu());
    EXPECT_TRUE(macros->IsDefaultCommand());
    EXPECT_EQ(41488u, GetMenuItemID(macros->GetMenu(), 0));
    EXPECT_TRUE(element(41407)->IsKindOf(RUNTIME_CLASS(CMFCRibbonCheckBox)));
    auto* combo = DYNAMIC_DOWNCAST(CMFCRibbonComboBox, element(41408));
    ASSERT_TRUE(combo);
    EXPECT_EQ(2, combo->GetCount());
    // The context category starts hidden, the first ordinary one is in front.
    EXPECT_FALSE(ribbon.GetCategory(2)->IsVisible());
    EXPECT_EQ(204u, ribbon.GetCategory(2)->GetContextID());
    EXPECT_EQ(home, ribbon.GetActiveCategory());
    EXPECT_EQ(nullptr, ribbon.FindByID(41424)); // only visible ones by default
}

TEST_F(Bars, MalformedRibbonIsRefusedWholeAndLeavesTheRibbonAsItWas)
{
    const wchar_t* bad[] = {
        L"<ribbon><category name=\"A\"><panel name=\"P\"><button text=\"no id\"/></panel></category></ribbon>",
        L"<ribbon><category name=\"A\"><panel name=\"P\"><button id=\"12x\" text=\"t\"/></panel></category></ribbon>",
        L"<ribbon><category name=\"A\"><panel name=\"P\"><button id=\"70000\" text=\"t\"/></panel></category></ribbon>",
        L"<ribbon><category name=\"A\"><panel name=\"P\"><slider id=\"1\"/></panel></category></ribbon>",
        L"<ribbon><category name=\"A\"><panel name=\"P\"><button id=\"1\" text=\"t\" colour=\"red\"/></panel></category></ribbon>",
        L"<ribbon><category name=\"A\" name=\"B\"/></ribbon>",
        L"<ribbon><category name=\"A\"><panel name=\"P\">stray text</panel></category></ribbon>",
        L"<ribbon><category name=\"A\"><panel name=\"P\"></category></ribbon>",
        L"<ribbon><category name=\"A &bogus;\"/></ribbon>",
        L"<ribbon><category name=\"A\"><panel name=\"P\"><button id=\"1\" text=\"t\" menu=\"999\"/></panel></category></ribbon>",
        L"<menu/>",
        L"<ribbon/><ribbon/>",
        L"<ribbon><category name=A/></ribbon>",
        L"",
    };
    for (const wchar_t* xml : bad) {
        EXPECT_FALSE(ribbon.LoadFromBuffer(xml)) << xml;
        EXPECT_EQ(3, ribbon.GetCategoryCount()) << xml;
    }
    EXPECT_FALSE(ribbon.LoadFromResource(1289)); // no such resource
    EXPECT_EQ(3, ribbon.GetCategoryCount());
    EXPECT_TRUE(ribbon.LoadFromBuffer(L"<ribbon><category name='X'/></ribbon>"));
    EXPECT_EQ(1, ribbon.GetCategoryCount());
}

TEST_F(Bars, RibbonClicksReachTheFrameAsCommandsAndFollowUpdateHandlers)
{
    frame.Update();
    // The update handlers decide: Open is disabled, Use defaults checked; New has a handler.
    EXPECT_TRUE(element(57601)->IsDisabled());
    EXPECT_FALSE(element(57600)->IsDisabled());
    EXPECT_TRUE(element(41407)->IsChecked());
    click(ribbon.m_hWnd, centre(element(57601)->GetRect()));
    click(ribbon.m_hWnd, centre(element(57600)->GetRect()));
    click(ribbon.m_hWnd, centre(element(41407)->GetRect()));
    EXPECT_EQ((std::vector<UINT>{57600, 41407}), frame.commands);

    frame.enableOpen = TRUE;
    frame.useDefaults = FALSE;
    frame.Update();
    EXPECT_FALSE(element(41407)->IsChecked());
    click(ribbon.m_hWnd, centre(element(57601)->GetRect()));
    EXPECT_EQ(57601u, frame.commands.back());

    // The body of a button with a default command sends it; its arrow opens the menu, whose
    // choice (made with keys waiting in the queue) comes to the frame after its menu update.
    auto* macros = DYNAMIC_DOWNCAST(CMFCRibbonButton, element(41056));
    click(ribbon.m_hWnd, POINT{macros->GetRect().left + 4, centre(macros->GetRect()).y});
    EXPECT_EQ(41056u, frame.commands.back());
    frame.commands.clear();
    POINT arrow = centre(macros->GetDropDownRect());
    PostMessageW(ribbon.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(arrow.x, arrow.y));
    PostMessageW(frame.m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(frame.m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(frame.m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    EXPECT_EQ(1, frame.menuPopups);
    EXPECT_EQ((std::vector<UINT>{41489}), frame.commands);
}

// Every shown element has a tip; its text is the command's tip and description from the string table
// (the element's text without one), and a disabled command says that it cannot be used now.
TEST_F(Bars, RibbonTipsNameTheCommandAndWhetherItCanBeUsed)
{
    frame.Update();
    ASSERT_NE(nullptr, ribbon.GetToolTipWnd());
    int shown = 0;
    CMFCRibbonCategory* active = ribbon.GetActiveCategory();
    for (int p = 0; p < active->GetPanelCount(); p++)
        for (int e = 0; e < active->GetPanel(p)->GetCount(); e++)
            shown += active->GetPanel(p)->GetElement(e)->IsVisible() ? 1 : 0;
    EXPECT_EQ(shown, (int)SendMessageW(ribbon.GetToolTipWnd(), TTM_GETTOOLCOUNT, 0, 0));
    EXPECT_EQ(CString(L"New\nCreate a new document"), ribbon.GetToolTipText(element(57600)));
    const CString open = ribbon.GetToolTipText(element(57601));
    EXPECT_EQ(CString(element(57601)->GetText()) + L"\nNot available now.", open);
}

TEST_F(Bars, ContextCategoriesAreShownHiddenAndBroughtToTheFront)
{
    CMFCRibbonCategory* patch = ribbon.GetCategory(2);
    EXPECT_FALSE(ribbon.ActivateContextCategory(204)); // hidden: nothing to bring forward
    EXPECT_FALSE(ribbon.ShowContextCategories(999));
    EXPECT_TRUE(ribbon.ShowContextCategories(204));
    EXPECT_TRUE(ribbon.ActivateContextCategory(204));
    EXPECT_EQ(patch, ribbon.GetActiveCategory());
    EXPECT_TRUE(element(41424)->IsVisible());
    // The program can mark an ordinary category as a context one, which keeps it showing.
    ribbon.GetCategory(1)->SetContextID(201);
    EXPECT_TRUE(ribbon.ActivateContextCategory(201));
    EXPECT_EQ(ribbon.GetCategory(1), ribbon.GetActiveCategory());
    // A click on a tab brings its category forward.
    click(ribbon.m_hWnd, centre(patch->GetTabRect()));
    EXPECT_EQ(patch, ribbon.GetActiveCategory());
    // Hiding the active category hands the front to the first visible one.
    EXPECT_TRUE(ribbon.ShowContextCategories(204, FALSE));
    EXPECT_EQ(ribbon.GetCategory(0), ribbon.GetActiveCategory());
    EXPECT_FALSE(element(41424)->IsVisible());
    EXPECT_FALSE(ribbon.SetActiveCategory(patch));
}

TEST_F(Bars, RibbonComboBoxIsARealControlWhoseChoiceTheProgramReads)
{
    auto* combo = DYNAMIC_DOWNCAST(CMFCRibbonComboBox, element(41408));
    HWND control = GetDlgItem(ribbon.m_hWnd, 41408);
    ASSERT_TRUE(control && IsWindowVisible(control));
    EXPECT_EQ(CString(L"CIRCLE"), combo->GetEditText()); // the item the markup selects
    SendMessageW(control, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(CString(L"LINE"), combo->GetEditText());
    SendMessageW(control, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(CString(L"CIRCLE"), combo->GetEditText());
    SetWindowTextW(control, L"ARC");
    EXPECT_EQ(CString(L"ARC"), combo->GetEditText());
    // Another category in front hides the control; the text stays the element's.
    ribbon.SetActiveCategory(ribbon.GetCategory(1));
    EXPECT_FALSE(IsWindowVisible(control));
    EXPECT_EQ(CString(L"ARC"), combo->GetEditText());
    EXPECT_TRUE(combo->SelectItem(L"LINE"));
    ribbon.SetActiveCategory(ribbon.GetCategory(0));
    EXPECT_EQ(CString(L"LINE"), combo->GetEditText());
}

struct FrameWithPanes : Bars {
    CMFCStatusBar status;
    CMFCCaptionBar caption;
    CDockablePane source, output, command;
    void SetUp() override
    {
        Bars::SetUp();
        ASSERT_TRUE(status.Create(&frame, 0x50008200, AFX_IDW_STATUS_BAR));
        const UINT indicators[] = {ID_SEPARATOR, 41100, 41101, 41102};
        ASSERT_TRUE(status.SetIndicators(indicators, 4));
        status.SetPaneWidth(2, 48);
        status.SetPaneWidth(3, 48);
        ASSERT_TRUE(caption.Create(0x54000000, &frame, 41107, -1, TRUE));
        caption.SetButton(L"Getting Started", 41106, CMFCCaptionBar::ALIGN_LEFT, FALSE);
        caption.SetButtonToolTip(L"See our Getting Started guide");
        caption.SetText(L"New to Korvane?", CMFCCaptionBar::ALIGN_LEFT);
        ASSERT_TRUE(caption.SetBitmap(408, RGB(255, 255, 255), FALSE, CMFCCaptionBar::ALIGN_LEFT));
        DWORD flags = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_FLOAT_MULTI;
        ASSERT_TRUE(source.Create(L"Source", &frame, RECT{0, 0, 200, 200}, TRUE, 151, flags | CBRS_LEFT | WS_VISIBLE));
        ASSERT_TRUE(output.Create(L"Output", &frame, RECT{0, 0, 200, 150}, TRUE, 41105, flags | CBRS_BOTTOM | WS_VISIBLE));
        ASSERT_TRUE(command.Create(L"Command", &frame, RECT{0, 0, 200, 100}, TRUE, 41145, flags | CBRS_BOTTOM));
        for (CDockablePane* pane : {&source, &output, &command}) {
            pane->EnableDocking(CBRS_ALIGN_ANY);
            ASSERT_TRUE(frame.docking.DockPane(pane));
        }
        frame.SetWindowPos(nullptr, 0, 0, 816, 639, SWP_NOMOVE | SWP_NOZORDER);
        pump();
    }
    RECT rectOf(CWnd& wnd) { return windowRectIn(frame.m_hWnd, wnd.m_hWnd); }
};

TEST_F(FrameWithPanes, BarsAndPanesShareTheFrameAndTheClientGetsTheRest)
{
    RECT client;
    frame.GetClientRect(&client);
    RECT r = rectOf(ribbon), c = rectOf(caption), s = rectOf(status), src = rectOf(source), out = rectOf(output);
    RECT mdi = rectOf(frame.client);
    EXPECT_EQ(0, r.top);
    EXPECT_EQ(client.right, r.right);
    EXPECT_EQ(r.bottom, c.top);
    EXPECT_EQ(client.bottom, s.bottom);
    // Left pane first (it was docked first), full height between the top bars and the status bar.
    EXPECT_EQ((RECT{0, c.bottom, 200, s.top}), src);
    EXPECT_EQ((RECT{200, s.top - 150, client.right, s.top}), out);
    EXPECT_EQ((RECT{200, c.bottom, client.right, s.top - 150}), mdi);
    EXPECT_FALSE(command.IsVisible());

    // Shown, the command pane shares the bottom strip with the output pane.
    command.ShowPane(TRUE, FALSE, FALSE);
    EXPECT_TRUE(command.IsVisible() && command.IsWindowVisible());
    RECT cmd = rectOf(command);
    out = rectOf(output);
    EXPECT_EQ(out.right, cmd.left);
    EXPECT_EQ(out.top, cmd.top);
    // Hiding the left pane gives its place to the client.
    source.ShowPane(FALSE, FALSE, FALSE);
    EXPECT_EQ(0, rectOf(frame.client).left);
    EXPECT_FALSE(source.IsVisible());
    // Its close box hides a pane the same way (the window is not destroyed).
    RECT wr;
    output.GetWindowRect(&wr);
    LRESULT hit = output.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(wr.right - 8, wr.top + 8));
    EXPECT_EQ(HTCLOSE, hit);
    output.SendMessage(WM_NCLBUTTONDOWN, hit, MAKELPARAM(wr.right - 8, wr.top + 8));
    EXPECT_TRUE(IsWindow(output.m_hWnd));
    EXPECT_FALSE(output.IsVisible());
    EXPECT_EQ(s.top, rectOf(frame.client).bottom + 100);
    // A side the frame does not take is refused.
    CDockingManager narrow;
    TestFrame other;
    ASSERT_TRUE(other.Make(300, 200));
    narrow.Create(&other);
    narrow.EnableDocking(CBRS_ALIGN_LEFT);
    CDockablePane lone;
    ASSERT_TRUE(lone.Create(L"Lone", &other, RECT{0, 0, 100, 100}, TRUE, 5, WS_CHILD | CBRS_BOTTOM));
    lone.EnableDocking(CBRS_ALIGN_ANY);
    EXPECT_FALSE(narrow.DockPane(&lone));
    EXPECT_TRUE(narrow.DockPane(&lone, AFX_IDW_DOCKBAR_LEFT));
    EXPECT_EQ(CBRS_ALIGN_LEFT, (long)lone.GetCurrentAlignment());
}

TEST(DockingManagerLifetime, BarsAndTheirManagerMayGoInEitherOrder)
{
    // A pane whose window goes first (destroyed with its frame, say) leaves the layout at once,
    // and so does a pane object deleted later; a manager that goes first leaves its panes free.
    TestFrame frame;
    ASSERT_TRUE(frame.Make(400, 300));
    auto* left = new CDockablePane;
    auto* right = new CDockablePane;
    ASSERT_TRUE(left->Create(L"L", &frame, RECT{0, 0, 90, 90}, TRUE, 11, WS_CHILD | WS_VISIBLE | CBRS_LEFT));
    ASSERT_TRUE(right->Create(L"R", &frame, RECT{0, 0, 90, 90}, TRUE, 12, WS_CHILD | WS_VISIBLE | CBRS_RIGHT));
    ASSERT_EQ(2, frame.docking.GetPaneCount());
    ::DestroyWindow(left->m_hWnd);
    EXPECT_EQ(1, frame.docking.GetPaneCount());
    frame.docking.AdjustDockingLayout();
    delete left;
    delete right;
    EXPECT_EQ(0, frame.docking.GetPaneCount());
    frame.docking.AdjustDockingLayout();

    CDockablePane survivor;
    {
        CDockingManager shortLived;
        TestFrame other;
        ASSERT_TRUE(other.Make(300, 200));
        shortLived.Create(&other);
        ASSERT_TRUE(survivor.Create(L"S", &frame, RECT{0, 0, 50, 50}, TRUE, 13, WS_CHILD | CBRS_LEFT));
        ASSERT_TRUE(shortLived.AddPane(&survivor)); // moves over from the frame's manager
        EXPECT_EQ(0, frame.docking.GetPaneCount());
    }
    survivor.DestroyWindow(); // would reach the dead manager
    EXPECT_EQ(0, frame.docking.GetPaneCount());
}

TEST_F(FrameWithPanes, TabbedPanesShareOnePlaceAndShowOneAtATime)
{
    command.ShowPane(TRUE, FALSE, FALSE);
    ASSERT_EQ(&output, command.AttachToTabWnd(&output, DM_SHOW, TRUE));
    pump();
    EXPECT_EQ(rectOf(output), rectOf(command));
    EXPECT_TRUE(command.IsWindowVisible());
    EXPECT_FALSE(output.IsWindowVisible());
    // A click on the first tab of the strip brings the output pane forward.
    RECT wr;
    command.GetWindowRect(&wr);
    POINT tab = {wr.left + 10, wr.bottom - 5};
    LRESULT hit = command.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(tab.x, tab.y));
    command.SendMessage(WM_NCLBUTTONDOWN, hit, MAKELPARAM(tab.x, tab.y));
    EXPECT_TRUE(output.IsWindowVisible());
    EXPECT_FALSE(command.IsWindowVisible());
    // The strip is outside the client area, which the pages fill.
    RECT client;
    output.GetClientRect(&client);
    EXPECT_LT(client.bottom, rectOf(output).bottom - rectOf(output).top - 20);
}

TEST_F(FrameWithPanes, StatusIndicatorsTakeTheirTextsAndWidths)
{
    EXPECT_EQ(2, status.CommandToIndex(41101));
    EXPECT_EQ(-1, status.CommandToIndex(7));
    EXPECT_EQ(CString(L"RUN"), status.GetPaneText(1));
    EXPECT_EQ(48, status.GetPaneWidth(2));
    frame.Update();
    wchar_t shown[32] = L"";
    status.SendMessage(SB_GETTEXTW, 2, (LPARAM)shown);
    EXPECT_STREQ(L"12", shown);
    EXPECT_EQ(CString(L"RUN"), status.GetPaneText(1)); // no handler: left as it was
    status.SetPaneText(0, L"Ready");
    status.SendMessage(SB_GETTEXTW, 0, (LPARAM)shown);
    EXPECT_STREQ(L"Ready", shown);
}

TEST_F(FrameWithPanes, CaptionButtonSendsItsCommandAndTheFrameCaptureIsNotBlank)
{
    RECT button;
    caption.GetButtonRect(&button);
    ASSERT_FALSE(IsRectEmpty(&button));
    click(caption.m_hWnd, centre(button));
    EXPECT_EQ(41106u, frame.commands.back());
    EXPECT_EQ(CString(L"See our Getting Started guide"), caption.GetButtonToolTip());

    // Pages of a tab control in the output pane, as the program's output pane makes them.
    CMFCTabCtrl tabs;
    RECT inside;
    output.GetClientRect(&inside);
    ASSERT_TRUE(tabs.Create(CMFCTabCtrl::STYLE_3D, inside, &output, 1, CMFCTabCtrl::LOCATION_BOTTOM));
    CWnd pages[3];
    const wchar_t* names[] = {L"Results", L"Debug", L"Log"};
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(pages[i].CreateEx(0, L"LISTBOX", nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0, 0,
                                      0, tabs.m_hWnd, reinterpret_cast<HMENU>((UINT_PTR)i)));
        pages[i].SendMessage(LB_ADDSTRING, 0, (LPARAM)names[i]);
        tabs.AddTab(&pages[i], names[i], 2 + i, TRUE);
    }
    EXPECT_EQ(0, tabs.GetActiveTab());
    EXPECT_TRUE(pages[0].IsWindowVisible() && !pages[1].IsWindowVisible());
    RECT page, strip;
    pages[0].GetClientRect(&page);
    tabs.GetClientRect(&strip);
    EXPECT_EQ(strip.right, page.right);
    EXPECT_EQ(strip.bottom - 22, windowRectIn(tabs.m_hWnd, pages[0].m_hWnd).bottom);
    POINT second = {0, strip.bottom - 5};
    for (second.x = 0; second.x < strip.right && tabs.GetTabFromPoint(second) != 2; second.x++) {}
    click(tabs.m_hWnd, second);
    EXPECT_EQ(2, tabs.GetActiveTab());
    EXPECT_TRUE(pages[2].IsWindowVisible() && !pages[0].IsWindowVisible());

    command.ShowPane(TRUE, FALSE, FALSE);
    ribbon.ShowContextCategories(204);
    frame.Update();
    RedrawWindow(frame.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    EXPECT_GT(capture(frame.m_hWnd, L"mfcpane-frame.bmp"), 8u);
}

} // namespace
