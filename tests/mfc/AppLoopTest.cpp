// The application layer over real messages: the message loop with its idle passes and interface
// updates, PreTranslateMessage and accelerators, menus updated on WM_INITMENUPOPUP, the recent-file
// list in the profile, the command line, the wait cursor, and shell open through DDE between two
// processes.
#include "kvafx.h"
#include "TestSupport.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Saves the window's picture for a person to look at, and checks that something was drawn.
void saveCapture(HWND hWnd, const wchar_t* name)
{
    kvtest::WindowCapture shot = kvtest::captureWindow(hWnd, name);
    EXPECT_FALSE(shot.path.empty()) << "no picture of " << name;
    EXPECT_FALSE(shot.blank) << name;
}

enum : UINT { ID_RUN = 400, ID_BLOCKED = 401, ID_CHECKED = 402, ID_UNHANDLED = 403, ID_RENAMED = 404 };

// A main window that translates its accelerators (F5: ID_RUN, F6: ID_BLOCKED) in
// PreTranslateMessage and counts its interface updates.
class LoopWindow : public CWnd {
public:
    std::vector<std::wstring> calls;
    int idleUpdates = 0;
    HACCEL accel = nullptr;
    LoopWindow()
    {
        ACCEL keys[] = {{FVIRTKEY, VK_F5, ID_RUN}, {FVIRTKEY, VK_F6, ID_BLOCKED}};
        accel = CreateAcceleratorTableW(keys, 2);
    }
    ~LoopWindow() override { DestroyAcceleratorTable(accel); }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        return pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
               ::TranslateAcceleratorW(m_hWnd, accel, pMsg);
    }

protected:
    afx_msg LRESULT OnIdleUpdate(WPARAM, LPARAM)
    {
        idleUpdates++;
        return 0;
    }
    void OnRun()
    {
        calls.push_back(L"run");
        ::PostQuitMessage(3);
    }
    void OnBlocked() { calls.push_back(L"blocked ran"); }
    void OnUpdateBlocked(CCmdUI* ui) { ui->Enable(FALSE); }
    void OnChecked() {}
    void OnUpdateChecked(CCmdUI* ui)
    {
        ui->SetCheck(1);
        ui->SetText(L"Checked now");
    }
    void OnRenamed() {}
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu)
    {
        CWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
        if (!bSysMenu) KvUpdateMenuPopup(pPopupMenu, this, TRUE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(LoopWindow, CWnd)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, &LoopWindow::OnIdleUpdate)
    ON_WM_INITMENUPOPUP()
    ON_COMMAND(ID_RUN, &LoopWindow::OnRun)
    ON_COMMAND(ID_BLOCKED, &LoopWindow::OnBlocked)
    ON_UPDATE_COMMAND_UI(ID_BLOCKED, &LoopWindow::OnUpdateBlocked)
    ON_COMMAND(ID_CHECKED, &LoopWindow::OnChecked)
    ON_UPDATE_COMMAND_UI(ID_CHECKED, &LoopWindow::OnUpdateChecked)
END_MESSAGE_MAP()

// A child that hears the idle update too (it has an object of its own).
class IdleChild : public CWnd {
public:
    int idleUpdates = 0;

protected:
    afx_msg LRESULT OnIdleUpdate(WPARAM, LPARAM)
    {
        idleUpdates++;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(IdleChild, CWnd)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, &IdleChild::OnIdleUpdate)
END_MESSAGE_MAP()

// Posts the keys in the second idle pass, so that they travel the loop's own path once the
// interface was updated.
class LoopThread : public CWinThread {
public:
    std::vector<LONG> idleCounts;
    HWND keyTarget = nullptr;
    BOOL OnIdle(LONG lCount) override
    {
        if (idleCounts.size() == 1) {
            ::PostMessageW(keyTarget, WM_KEYDOWN, VK_F6, 1);
            ::PostMessageW(keyTarget, WM_KEYDOWN, VK_F5, 1);
        }
        idleCounts.push_back(lCount);
        return CWinThread::OnIdle(lCount);
    }
};

TEST(AppLoop, IdleUpdatesAcceleratorsAndExitCode)
{
    LoopWindow main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, L"loop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 300, 200, nullptr, nullptr));
    IdleChild child;
    RECT rc = {10, 10, 100, 60};
    ASSERT_TRUE(child.Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, rc, &main, 1));
    kvtest::pumpMessages();

    LoopThread thread;
    thread.m_pMainWnd = &main;
    thread.keyTarget = child.m_hWnd; // the keys reach the main window's accelerators from its child
    EXPECT_EQ(3, thread.Run());
    // One pass updated the interface of the main window and its descendants, the next ended idling.
    ASSERT_GE(thread.idleCounts.size(), 2u);
    EXPECT_EQ(0, thread.idleCounts[0]);
    EXPECT_EQ(1, thread.idleCounts[1]);
    EXPECT_GE(main.idleUpdates, 1);
    EXPECT_GE(child.idleUpdates, 1);
    // F6's command is disabled by its update handler, so its accelerator does nothing.
    EXPECT_EQ(std::vector<std::wstring>{L"run"}, main.calls);
    saveCapture(main.m_hWnd, L"mfc-app-loop");
}

// Ends the menu's modal loop once it is open.
void CALLBACK closeMenu(HWND, UINT, UINT_PTR id, DWORD)
{
    EndMenu();
    KillTimer(nullptr, id);
}

TEST(AppLoop, MenuItemsFollowTheirUpdateHandlersWhenTheMenuOpens)
{
    LoopWindow wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"menu", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 300, 200, nullptr, nullptr));
    CWnd label;
    RECT labelRect = {10, 10, 200, 40};
    ASSERT_TRUE(label.Create(L"BUTTON", L"Menu owner", WS_CHILD | WS_VISIBLE, labelRect, &wnd, 1));
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, ID_RUN, L"Run");
    popup.AppendMenu(MF_STRING, ID_BLOCKED, L"Blocked");
    popup.AppendMenu(MF_SEPARATOR);
    popup.AppendMenu(MF_STRING, ID_CHECKED, L"Checked");
    popup.AppendMenu(MF_STRING, ID_UNHANDLED, L"Nobody");

    SetTimer(nullptr, 0, 300, closeMenu);
    popup.TrackPopupMenu(TPM_LEFTALIGN, 100, 100, &wnd);
    kvtest::pumpMessages();

    struct Expected {
        UINT id;
        bool grayed;
        bool checked;
    } expected[] = {
        {ID_RUN, false, false}, {ID_BLOCKED, true, false}, {ID_CHECKED, false, true}, {ID_UNHANDLED, true, false}};
    for (const Expected& e : expected) {
        UINT state = popup.GetMenuState(e.id, MF_BYCOMMAND);
        EXPECT_EQ(e.grayed, (state & MF_GRAYED) != 0) << e.id;
        EXPECT_EQ(e.checked, (state & MF_CHECKED) != 0) << e.id;
    }
    CString text;
    popup.GetMenuString(ID_CHECKED, text, MF_BYCOMMAND);
    EXPECT_STREQ(L"Checked now", text);
    saveCapture(wnd.m_hWnd, L"mfc-menu-update");
}

TEST(RecentFiles, OrderSizeAndProfile)
{
    const wchar_t section[] = L"KvTest Recent Files";
    CWinApp* app = AfxGetApp();
    {
        CRecentFileList list(0, section, L"File%d", 3);
        for (const wchar_t* path : {L"C:\\a.dwg", L"C:\\b.dwg", L"c:\\A.DWG", L"C:\\c.dwg", L"C:\\d.dwg"}) list.Add(path);
        // A path already listed moves up whatever its case; the oldest drops off a full list.
        EXPECT_STREQ(L"C:\\d.dwg", list[0]);
        EXPECT_STREQ(L"C:\\c.dwg", list[1]);
        EXPECT_STREQ(L"c:\\A.DWG", list[2]);
        list.WriteList();
    }
    CRecentFileList shorter(0, section, L"File%d", 2);
    shorter.ReadList();
    EXPECT_STREQ(L"C:\\d.dwg", shorter[0]);
    EXPECT_STREQ(L"C:\\c.dwg", shorter[1]);
    shorter.Remove(0);
    shorter.WriteList();
    // The shorter list's write leaves no entry of the longer one behind.
    EXPECT_STREQ(L"C:\\c.dwg", app->GetProfileString(section, L"File1"));
    EXPECT_STREQ(L"", app->GetProfileString(section, L"File2"));
    EXPECT_STREQ(L"", app->GetProfileString(section, L"File3"));
    app->WriteProfileString(section, nullptr, nullptr);

    // Display names: the current folder is dropped, a long path keeps its start and its file name.
    CRecentFileList names(0, section, L"File%d", 2, 24);
    names.Add(L"C:\\work\\drawings\\site plan.dwg");
    names.Add(L"C:\\a\\very\\long\\folder\\name\\plan.dwg");
    CString shown;
    ASSERT_TRUE(names.GetDisplayName(shown, 0, nullptr, 0));
    EXPECT_STREQ(L"C:\\a\\very\\lo...\\plan.dwg", shown); // 24 characters
    ASSERT_TRUE(names.GetDisplayName(shown, 1, L"C:\\work\\drawings", 16));
    EXPECT_STREQ(L"site plan.dwg", shown);
}

TEST(RecentFiles, MenuShowsTheList)
{
    CRecentFileList list(0, L"KvTest Recent Menu", L"File%d", 4);
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, ID_RUN, L"Run");
    popup.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, L"Recent File");
    popup.AppendMenu(MF_STRING, ID_UNHANDLED, L"Exit");
    CCmdUI ui;
    ui.m_pMenu = &popup;
    ui.m_nIndex = 1;
    ui.m_nID = ID_FILE_MRU_FILE1;
    list.UpdateMenu(&ui);
    EXPECT_EQ(3u, popup.GetMenuItemCount());
    EXPECT_TRUE(popup.GetMenuState(ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED);

    list.Add(L"C:\\x&y.dwg");
    list.Add(L"C:\\second.dwg");
    ui.m_nIndex = 1;
    list.UpdateMenu(&ui);
    ASSERT_EQ(4u, popup.GetMenuItemCount());
    CString text;
    popup.GetMenuString(1, text, MF_BYPOSITION);
    EXPECT_STREQ(L"&1 C:\\second.dwg", text);
    popup.GetMenuString(2, text, MF_BYPOSITION);
    EXPECT_STREQ(L"&2 C:\\x&&y.dwg", text);
    EXPECT_EQ(ID_FILE_MRU_FILE1 + 1, popup.GetMenuItemID(2));
    EXPECT_EQ(ID_UNHANDLED, popup.GetMenuItemID(3));
    EXPECT_EQ(2u, ui.m_nIndex); // the walk goes on after the list's items
}

TEST(CommandLine, FlagsAndFiles)
{
    struct Case {
        std::vector<const wchar_t*> args;
        int command;
        const wchar_t* file;
        bool embedded;
        bool splash;
    } cases[] = {
        {{}, CCommandLineInfo::FileNew, L"", false, true},
        {{L"C:\\a.dwg"}, CCommandLineInfo::FileOpen, L"C:\\a.dwg", false, true},
        {{L"/dde"}, CCommandLineInfo::FileDDE, L"", false, false},
        {{L"-P", L"C:\\a.dwg"}, CCommandLineInfo::FilePrint, L"C:\\a.dwg", false, false},
        {{L"/Embedding"}, CCommandLineInfo::FileNew, L"", true, false},
        {{L"/RegServer"}, CCommandLineInfo::AppRegister, L"", false, true},
        {{L"/unregister"}, CCommandLineInfo::AppUnregister, L"", false, true},
        {{L"/custom", L"C:\\b.dwg"}, CCommandLineInfo::FileOpen, L"C:\\b.dwg", false, true},
    };
    for (const Case& c : cases) {
        CCommandLineInfo info;
        for (size_t i = 0; i < c.args.size(); i++) {
            const wchar_t* arg = c.args[i];
            BOOL flag = arg[0] == L'/' || arg[0] == L'-';
            info.ParseParam(flag ? arg + 1 : arg, flag, i + 1 == c.args.size());
        }
        std::wstring label = c.args.empty() ? L"(none)" : c.args[0];
        EXPECT_EQ(c.command, (int)info.m_nShellCommand) << label;
        EXPECT_STREQ(c.file, info.m_strFileName) << label;
        EXPECT_EQ(c.embedded, !!info.m_bRunEmbedded) << label;
        EXPECT_EQ(c.splash, !!info.m_bShowSplash) << label;
    }
    CCommandLineInfo printTo;
    const wchar_t* args[] = {L"pt", L"C:\\a.dwg", L"Printer", L"Driver", L"Port"};
    for (int i = 0; i < 5; i++) printTo.ParseParam(args[i], i == 0, i == 4);
    EXPECT_EQ(CCommandLineInfo::FilePrintTo, printTo.m_nShellCommand);
    EXPECT_STREQ(L"Printer", printTo.m_strPrinterName);
    EXPECT_STREQ(L"Port", printTo.m_strPortName);
}

TEST(WaitCursor, NestsAndRestores)
{
    CWinApp* app = AfxGetApp();
    HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    HCURSOR wait = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT));
    SetCursor(arrow);
    {
        CWaitCursor outer;
        EXPECT_EQ(wait, GetCursor());
        {
            CWaitCursor inner;
            SetCursor(arrow); // a message box changed it
            inner.Restore();
            EXPECT_EQ(wait, GetCursor());
        }
        EXPECT_EQ(wait, GetCursor());
        EXPECT_EQ(1, app->m_nWaitCursorCount);
    }
    EXPECT_EQ(arrow, GetCursor());
    // A program that resets the count and ends once more gets the cursor back, not a negative count.
    app->BeginWaitCursor();
    app->m_nWaitCursorCount = 0;
    app->EndWaitCursor();
    EXPECT_EQ(0, app->m_nWaitCursorCount);
    EXPECT_EQ(arrow, GetCursor());
}

// A control that shows the program's context menu 321 on WM_CONTEXTMENU and gets its command.
class ContextWindow : public CWnd {
public:
    std::vector<UINT> commands;
    int menuOpened = 0;

protected:
    afx_msg LRESULT OnContextMenuMessage(WPARAM, LPARAM lParam)
    {
        auto* app = static_cast<CWinAppEx*>(AfxGetApp());
        app->GetContextMenuManager()->ShowPopupMenu(321, (short)LOWORD(lParam), (short)HIWORD(lParam), this, TRUE);
        return 0;
    }
    afx_msg void OnInitMenuPopup(CMenu*, UINT, BOOL) { menuOpened++; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back(LOWORD(wParam));
        return CWnd::OnCommand(wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ContextWindow, CWnd)
    ON_MESSAGE(WM_CONTEXTMENU, &ContextWindow::OnContextMenuMessage)
    ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

HWND g_menuOwner = nullptr;

// Picks the menu's second item with keys posted to this thread's menu loop once it is open (not
// input for the whole display, which other test programs share).
void CALLBACK pickSecondItem(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
        PostMessageW(g_menuOwner, WM_KEYDOWN, key, 1);
        PostMessageW(g_menuOwner, WM_KEYUP, key, 0xC0000001);
    }
}

TEST(ContextMenu, ManagerShowsTheResourceMenuAndTheOwnerGetsTheCommand)
{
    CWinAppEx app;
    ContextWindow wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"context", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 300, 200, nullptr, nullptr));
    wnd.SetForegroundWindow();
    kvtest::pumpMessages(100);
    EXPECT_FALSE(app.GetContextMenuManager()->ShowPopupMenu(999, 0, 0, &wnd, TRUE)); // no such menu

    g_menuOwner = wnd.m_hWnd;
    SetTimer(nullptr, 0, 300, pickSecondItem);
    wnd.SendMessage(WM_CONTEXTMENU, (WPARAM)wnd.m_hWnd, MAKELPARAM(120, 120));
    kvtest::pumpMessages(200);
    EXPECT_EQ(1, wnd.menuOpened);
    EXPECT_EQ(std::vector<UINT>{57637}, wnd.commands);
    saveCapture(wnd.m_hWnd, L"mfc-context-menu");
}

TEST(ToolTips, ManagerMakesTheProgramsClassWithItsLook)
{
    CWinAppEx app;
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"tips", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
    CMFCToolTipInfo look;
    look.m_clrText = RGB(10, 20, 30);
    look.m_bVislManagerTheme = TRUE;
    app.GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_ALL, RUNTIME_CLASS(CMFCToolTipCtrl), &look);

    CToolTipCtrl* tip = nullptr;
    ASSERT_TRUE(CTooltipManager::CreateToolTip(tip, &owner, AFX_TOOLTIP_TYPE_RIBBON));
    auto* themed = dynamic_cast<CMFCToolTipCtrl*>(tip);
    ASSERT_NE(nullptr, themed);
    EXPECT_TRUE(themed->GetParams().m_bVislManagerTheme);
    EXPECT_EQ(RGB(10, 20, 30), (COLORREF)tip->SendMessage(TTM_GETTIPTEXTCOLOR));
    CTooltipManager::DeleteToolTip(tip);
    EXPECT_EQ(nullptr, tip);

    // A class that is no tool-tip control is refused, not cast.
    app.GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_TAB, RUNTIME_CLASS(CMenu));
    EXPECT_FALSE(CTooltipManager::CreateToolTip(tip, &owner, AFX_TOOLTIP_TYPE_TAB));
    EXPECT_EQ(nullptr, tip);
}

HDDEDATA CALLBACK ddeClientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR)
{
    return nullptr;
}

TEST(ShellOpen, SecondStartHandsItsFileToTheRunningProgramThroughDde)
{
    kvtest::TempFolder folder;
    std::wstring record = folder / L"dde.txt";
    std::wstring exe = kvtest::binFolder() + L"..\\tests\\kvmfc_ddeapp.exe";
    std::wstring command = L"\"" + exe + L"\" \"" + record + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(kvtest::startProcess(command, false, si, pi));

    // The shell's side: a DDE conversation with the running program on its "System" topic.
    DWORD inst = 0;
    ASSERT_EQ(DMLERR_NO_ERROR, DdeInitializeW(&inst, ddeClientCallback, APPCMD_CLIENTONLY, 0));
    HSZ service = DdeCreateStringHandleW(inst, L"kvmfc_ddeapp", CP_WINUNICODE);
    HSZ topic = DdeCreateStringHandleW(inst, L"System", CP_WINUNICODE);
    HCONV conv = nullptr;
    for (int i = 0; i < 100 && !conv; i++) {
        conv = DdeConnect(inst, service, topic, nullptr);
        if (!conv) Sleep(100);
    }
    ASSERT_NE(nullptr, conv) << "the program never answered the conversation";
    // A command the program does not know is refused; the open is acknowledged.
    std::wstring unknown = L"[format(c:)]";
    EXPECT_EQ(nullptr, DdeClientTransaction(reinterpret_cast<LPBYTE>(unknown.data()),
                                            (DWORD)((unknown.size() + 1) * sizeof(wchar_t)), conv, nullptr, 0,
                                            XTYP_EXECUTE, 10000, nullptr));
    std::wstring open = L"[open(\"C:\\drawings\\site plan.dwg\")]";
    DWORD bytes = (DWORD)((open.size() + 1) * sizeof(wchar_t));
    HDDEDATA done = DdeClientTransaction(reinterpret_cast<LPBYTE>(open.data()), bytes, conv, nullptr, 0, XTYP_EXECUTE,
                                         10000, nullptr);
    EXPECT_NE(nullptr, done) << "the program refused the command, DDE error " << DdeGetLastError(inst);
    DdeDisconnect(conv);
    DdeFreeStringHandle(inst, service);
    DdeFreeStringHandle(inst, topic);
    DdeUninitialize(inst);

    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 20000));
    DWORD exitCode = 0;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(7u, exitCode);
    EXPECT_EQ("open C:\\drawings\\site plan.dwg\n", kvtest::readFileBytes(record));
}

} // namespace
