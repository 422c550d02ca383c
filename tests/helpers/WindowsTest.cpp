// Window helpers that work on framework windows: re-creating a combo box, the clipboard owned by the
// thread's main window, the agents' default command target and their update handlers reached
// through command routing.
#include <gtest/gtest.h>
#include "CiMoxelAgent.h"
#include "iwnd.h"
#include "strmfc.h"

namespace {

// Gives the calling thread's framework object a main window for the life of the fixture.
struct MainWindow {
    CWnd wnd;
    CWinThread* thread;
    MainWindow() : thread(AfxGetThread())
    {
        wnd.CreateEx(0, nullptr, L"main", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr);
        if (thread) thread->m_pMainWnd = &wnd;
    }
    ~MainWindow()
    {
        if (thread) thread->m_pMainWnd = nullptr;
    }
};

bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

struct Sibling {
    CWnd wnd;
    Sibling(CWnd* parent, UINT id, int y)
    {
        RECT r = {5, y, 100, y + 20};
        wnd.Create(L"STATIC", L"s", WS_CHILD | WS_VISIBLE, r, parent, id);
    }
};

TEST(Windows, RecreateComboBoxKeepsItsState)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
    Sibling before(&parent, 1, 5);
    CComboBox combo;
    RECT r = {20, 40, 220, 200};
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN, r, &parent, 77));
    Sibling after(&parent, 2, 250);
    combo.ModifyStyleEx(0, WS_EX_NOPARENTNOTIFY);
    DWORD exStyle = combo.GetExStyle();
    const wchar_t* items[] = {L"delta", L"Charlie", L"alpha", L"charlie"};
    for (int i = 0; i < 4; i++) combo.SetItemData(combo.AddString(items[i]), 100 + i);
    combo.SetCurSel(3); // "charlie": another item matches it ignoring case
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    combo.SendMessage(WM_SETFONT, (WPARAM)font, FALSE);
    RECT dropped;
    combo.GetDroppedControlRect(&dropped);
    HWND old = combo.m_hWnd;

    combo.ModifyStyle(0, CBS_SORT); // the new style, taken over by the new window
    ASSERT_EQ(iwndRecreateComboBox(&combo, nullptr), 1);
    EXPECT_FALSE(::IsWindow(old));
    ASSERT_TRUE(::IsWindow(combo.m_hWnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(combo.m_hWnd), &combo);
    EXPECT_TRUE(combo.GetStyle() & CBS_SORT);
    EXPECT_EQ(combo.GetExStyle(), exStyle);
    EXPECT_EQ(combo.GetDlgCtrlID(), 77);
    EXPECT_EQ(combo.GetParent(), &parent);
    EXPECT_EQ((HFONT)combo.SendMessage(WM_GETFONT), font);
    RECT now;
    combo.GetDroppedControlRect(&now);
    EXPECT_EQ(now.left, dropped.left);
    EXPECT_EQ(now.top, dropped.top);
    EXPECT_EQ(now.right, dropped.right);
    // Wine reports the list's height alone as the dropped rectangle's, so there the box loses the
    // edit field's height each time it is made anew.
    if (!underWine()) {
        EXPECT_EQ(now.bottom, dropped.bottom);
    }
    // Items sorted by the new style, each with its own data; the same item selected.
    ASSERT_EQ(combo.GetCount(), 4);
    CString text;
    for (int i = 0; i < 4; i++) {
        combo.GetLBText(i, text);
        int original = 0;
        while (original < 4 && text != items[original]) original++;
        ASSERT_LT(original, 4) << i;
        EXPECT_EQ(combo.GetItemData(i), (DWORD_PTR)(100 + original)) << i;
    }
    combo.GetLBText(combo.GetCurSel(), text);
    EXPECT_EQ(text, CString(L"charlie"));
    // Still between its siblings.
    EXPECT_EQ(before.wnd.GetWindow(GW_HWNDNEXT), &combo);
    EXPECT_EQ(combo.GetWindow(GW_HWNDNEXT), &after.wnd);

    // Nothing selected: the edit text comes over.
    combo.SetCurSel(-1);
    combo.SetWindowText(L"free text");
    ASSERT_EQ(iwndRecreateComboBox(&combo, nullptr), 1);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    combo.GetWindowText(text);
    EXPECT_EQ(text, CString(L"free text"));
    DeleteObject(font);
}

TEST(Windows, RecreateOwnerDrawnComboBoxWithoutStrings)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
    CComboBox combo;
    RECT r = {20, 40, 220, 200};
    ASSERT_TRUE(combo.Create(WS_CHILD | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, r, &parent, 78));
    // Without strings an item is its data.
    for (DWORD_PTR data : {30, 10, 20}) combo.AddString(reinterpret_cast<LPCWSTR>(data));
    combo.SetCurSel(1);
    ASSERT_EQ(iwndRecreateComboBox(&combo, nullptr), 1);
    ASSERT_EQ(combo.GetCount(), 3);
    EXPECT_EQ(combo.GetItemData(0), (DWORD_PTR)30);
    EXPECT_EQ(combo.GetItemData(2), (DWORD_PTR)20);
    EXPECT_EQ(combo.GetCurSel(), 1);
}

TEST(Windows, RecreateComboBoxRefusals)
{
    CComboBox none;
    EXPECT_EQ(iwndRecreateComboBox(&none, nullptr), 0);
    EXPECT_EQ(iwndRecreateComboBox(nullptr, nullptr), 0);
    CComboBox topLevel; // no parent to place a new one in
    ASSERT_TRUE(topLevel.CreateEx(0, L"COMBOBOX", nullptr, WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr,
                                  nullptr));
    HWND h = topLevel.m_hWnd;
    EXPECT_EQ(iwndRecreateComboBox(&topLevel, nullptr), 0);
    EXPECT_EQ(topLevel.m_hWnd, h);
}

TEST(Windows, ClipboardOwnedByTheMainWindow)
{
    MainWindow main;
    ASSERT_NE(main.thread, nullptr);
    ASSERT_TRUE(sclipcopy(L"copied \u00E9"));
    EXPECT_EQ(GetClipboardOwner(), main.wnd.m_hWnd);
    CString text;
    ASSERT_TRUE(sclippaste(&text));
    EXPECT_EQ(text, CString(L"copied \u00E9"));
}

struct ResetTable {
    ResetTable() { *CiMoxelAgent::GetManager() = CiMoxelAgentManager(); }
    ~ResetTable() { *CiMoxelAgent::GetManager() = CiMoxelAgentManager(); }
};

TEST(Windows, DefaultCommandTargetNeedsAMainWindow)
{
    ResetTable table;
    CiMoxelAgentManager* m = CiMoxelAgent::GetManager();
    CCmdTarget target;
    m->SetDefaultCmdTarget(&target);
    EXPECT_EQ(m->GetDefaultCmdTarget(), nullptr);
    {
        MainWindow main;
        // Another thread has no main window of its own.
        HANDLE t = CreateThread(nullptr, 0, [](void* p) -> DWORD {
            CiMoxelAgent::GetManager()->SetDefaultCmdTarget(static_cast<CCmdTarget*>(p));
            return 0;
        }, &target, 0, nullptr);
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
        EXPECT_EQ(m->GetDefaultCmdTarget(), nullptr);
        m->SetDefaultCmdTarget(&target);
        EXPECT_EQ(m->GetDefaultCmdTarget(), &target);
    }
    // Later calls without a main window keep the stored target.
    m->SetDefaultCmdTarget(nullptr);
    EXPECT_EQ(m->GetDefaultCmdTarget(), &target);
}

// An agent that maps command ids to the base's update handlers; it enables row insertion itself.
class RoutedAgent : public CiMoxelAgent {
public:
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return L""; }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    using CiMoxelAgent::DataWrite;
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
    void OnUpdateRowInsertNew(CCmdUI* cmd) override { cmd->Enable(TRUE); }

    void OnUpdateWrite(CCmdUI* cmd) { OnUpdateDataWrite(cmd, eUpdate); }
    void OnUpdateNea(CCmdUI* cmd) { OnUpdateUINEA(cmd); }
    void OnUpdateInsert(CCmdUI* cmd) { OnUpdateRowInsertNew(cmd); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RoutedAgent, CiMoxelAgent)
    ON_UPDATE_COMMAND_UI(41352, &RoutedAgent::OnUpdateWrite)
    ON_UPDATE_COMMAND_UI(40501, &RoutedAgent::OnUpdateNea)
    ON_UPDATE_COMMAND_UI(40502, &RoutedAgent::OnUpdateInsert)
END_MESSAGE_MAP()

// A main window that passes the commands it does not handle to the default command target.
class Frame : public CWnd {
public:
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pInfo) override
    {
        if (CWnd::OnCmdMsg(nID, nCode, pExtra, pInfo)) return TRUE;
        CCmdTarget* target = CiMoxelAgent::GetManager()->GetDefaultCmdTarget();
        return target && target->OnCmdMsg(nID, nCode, pExtra, pInfo);
    }
};

TEST(Windows, AgentUpdateHandlersThroughRouting)
{
    ResetTable table;
    MainWindow main;
    RoutedAgent agent;
    CiMoxelAgent::GetManager()->SetDefaultCmdTarget(&agent);
    Frame frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
    CWnd button;
    RECT r = {0, 0, 80, 20};
    ASSERT_TRUE(button.Create(L"BUTTON", L"b", WS_CHILD, r, &frame, 1));
    struct Case {
        UINT id;
        BOOL handled;
        BOOL enabled;
    } cases[] = {
        {41352, TRUE, TRUE},  // write: enabled by the base
        {40501, TRUE, FALSE}, // disabled by the base
        {40502, TRUE, TRUE},  // the agent's own override, reached through the base's slot
        {40503, FALSE, FALSE}, // nobody handles it: disabled
    };
    for (const Case& c : cases) {
        CCmdUI ui;
        ui.m_nID = c.id;
        ui.m_pOther = &button;
        button.EnableWindow(!c.enabled);
        EXPECT_EQ(ui.DoUpdate(&frame, TRUE), c.handled) << c.id;
        EXPECT_EQ(button.IsWindowEnabled(), c.enabled) << c.id;
    }
}

} // namespace
