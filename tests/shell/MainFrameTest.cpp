// The main frame over real windows and real messages: its bars and panes, commands held back while
// the program starts, the routing of the agents' and the console's commands, the two timers, the
// save questions of closing and of the session's end, help pages, and the application's commands
// (answers of their boxes through the modal seam). Each test leaves a capture under build/captures/.
#include "CiMoxelApp.h"
#include "CiMoxelAppServices.h"
#include "CiMoxelMainFrame.h"
#include "CiMoxelHistoryPane.h"
#include "CiMoxelCommandPane.h"
#include "CiMoxelSourcePane.h"
#include "CiMoxelShellSite.h"
#include "CiMoxelAgent.h"
#include "CiMoxelState.h"
#include "CiLoadingTracker.h"
#include "CiMoxelDwgEngine.h"
#include "iOleDbProvider.h"
#include "QSAppServices.h"
#include "CiXApp.h"
#include "ClipboardText.h"
#include "FramePump.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Agents under the run-time class names the frame routes to (the real ones live in agent modules
// this program does not load).
class CiMoxelAgentDwg : public CiMoxelAgent {
    DECLARE_DYNAMIC(CiMoxelAgentDwg)
public:
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return CString(); }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
    std::vector<UINT> got;

protected:
    void OnSync() { got.push_back(ID_SYNC_CENTRAL); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNAMIC(CiMoxelAgentDwg, CiMoxelAgent)
BEGIN_MESSAGE_MAP(CiMoxelAgentDwg, CiMoxelAgent)
    ON_COMMAND(ID_SYNC_CENTRAL, &CiMoxelAgentDwg::OnSync)
END_MESSAGE_MAP()

// The data agent's window in the source pane: takes command 40010 of the data-agent set.
class CDataWindow : public CWnd {
public:
    std::vector<UINT> got;

protected:
    void OnData() { got.push_back(40010); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDataWindow, CWnd)
    ON_COMMAND(40010, &CDataWindow::OnData)
END_MESSAGE_MAP()

class CiMoxelAgentOleDb : public CiMoxelAgent {
    DECLARE_DYNAMIC(CiMoxelAgentOleDb)
public:
    // Reads data links only.
    CString GetFileFilter(const wchar_t* extension, CString*, CString*) override
    {
        return extension && _wcsicmp(extension, L"UDL") == 0 ? CString(L"Data Link (*.udl)|*.udl") : CString();
    }
    bool DataCreate(const wchar_t* file, const wchar_t* pattern) override
    {
        created.push_back(std::wstring(file) + L"|" + pattern);
        return createOk;
    }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString* title, CString*, CString* text2) override
    {
        handed.push_back(std::wstring(title ? *title : CString()) + L"|" + std::wstring(text2 ? *text2 : CString()));
        return false;
    }
    std::vector<std::wstring> created, handed;
    bool createOk = true;
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
    CWnd* CreateDataWindow(CWnd* parent, UINT id) override
    {
        window.Create(L"STATIC", L"data sources", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 100, 100), parent, id);
        return &window;
    }
    CDataWindow window;
};
IMPLEMENT_DYNAMIC(CiMoxelAgentOleDb, CiMoxelAgent)

namespace {

class TestApp : public CiMoxelApp {
public:
    TestApp() { SetRegistryKey(L"tarnwick-mainframe"); }
    // The framework's own box (through the modal seam) and help through the main window, as the
    // program's own overrides end up.
    int DoMessageBox(LPCWSTR prompt, UINT type, UINT id) override { return CWinApp::DoMessageBox(prompt, type, id); }
    void WinHelpInternal(DWORD_PTR data, UINT cmd) override
    {
        if (m_pMainWnd) m_pMainWnd->WinHelpInternal(data, cmd);
    }
    ~TestApp() override
    {
        if (HKEY key = GetAppRegistryKey()) {
            RegDeleteTreeW(key, nullptr);
            RegCloseKey(key);
        }
    }
};

// A plain text document with a view, for the save questions.
class CTestDoc : public CDocument {
    DECLARE_DYNCREATE(CTestDoc)
};
IMPLEMENT_DYNCREATE(CTestDoc, CDocument)

class CTestView : public CView {
    DECLARE_DYNCREATE(CTestView)
protected:
    void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(CTestView, CView)

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test runs in an idle tick of its own, as the program's commands do: an error shown in an
        // earlier test's tick would keep the status bar to itself.
        static int tick = 0;
        m_app.m_nIdleTicks = ++tick;
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        AfxInitRichEdit5();
        KvModal::Install();
        CiMoxelState::m_fState = 0;
    }

    // The frame as the program makes it, with the agents given loaded first.
    void createFrame(std::initializer_list<CiMoxelAgent*> agents = {})
    {
        for (CiMoxelAgent* agent : agents) m_app.m_agents.AddTail(agent);
        m_frame = new CiMoxelMainFrame;
        ASSERT_TRUE(m_frame->LoadFrame(IDR_MAINFRAME));
        m_app.m_pMainWnd = m_frame;
        m_app.m_bFirstIdleDone = true; // the program has started
        m_frame->MoveWindow(20, 20, 1000, 700);
        m_frame->ShowWindow(SW_SHOW);
        m_frame->UpdateWindow();
        pump();
    }

    CDocument* newDocument()
    {
        if (!m_template) {
            m_template = new CMultiDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CMDIChildWnd),
                                               RUNTIME_CLASS(CTestView));
            m_app.AddDocTemplate(m_template);
        }
        return m_template->OpenDocumentFile(nullptr);
    }

    void pump() { kvtest::pumpThroughFrames(m_frame ? m_frame->GetSafeHwnd() : nullptr); }

    // What the message loop's idle time does for the frame and its bars.
    void idleUpdate()
    {
        m_frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
        m_frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    }

    void capture(const wchar_t* name)
    {
        if (!m_frame || !m_frame->GetSafeHwnd()) return;
        idleUpdate();
        kvtest::WindowCapture shot = kvtest::captureWindow(m_frame->m_hWnd, name);
        EXPECT_FALSE(shot.blank) << shot.why;
    }

    LRESULT command(UINT id) { return m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    // What the frame gave the system's shell to open, in order: no help page is installed beside the
    // test program, so each open fails and says "Could not open <target>." on the Results page.
    std::vector<std::wstring> opened()
    {
        std::vector<std::wstring> targets;
        CiMoxelHistoryCtrl& results = m_frame->GetHistoryPane()->GetResults();
        const CString head = L"Could not open ";
        for (int i = 0; i < results.GetCount(); i++) {
            CString line;
            results.GetText(i, line);
            if (line.Find(head) == 0 && line.Right(1) == L".")
                targets.emplace_back(line.Mid(head.GetLength(), line.GetLength() - head.GetLength() - 1).GetString());
        }
        return targets;
    }

    std::vector<CString> modalTexts()
    {
        std::vector<CString> texts;
        for (int i = 0; i < KvModal::GetCount(); i++) texts.push_back(KvModal::GetRecord(i).text);
        return texts;
    }

    void TearDown() override
    {
        for (int i = 0; i < 8; i++) KvModal::Push(IDNO);
        if (m_frame && ::IsWindow(m_frame->GetSafeHwnd())) {
            CiMoxelState::m_fState = 0;
            m_frame->SendMessage(WM_CLOSE);
        }
        pump();
        m_app.m_pMainWnd = nullptr;
        m_app.m_agents.RemoveAll();
        CiMoxelState::m_fState = 0;
        KvModal::Remove();
        OleUninitialize();
    }

    TestApp m_app;
    CiMoxelMainFrame* m_frame = nullptr;
    CMultiDocTemplate* m_template = nullptr;
};

TEST_F(MainFrameTest, CreatesRibbonStatusCaptionAndPanes)
{
    createFrame();
    CMFCRibbonBar* ribbon = m_frame->GetRibbonBar();
    ASSERT_TRUE(ribbon->GetSafeHwnd());
    ASSERT_GE(ribbon->GetCategoryCount(), 5);
    std::vector<std::pair<CString, UINT>> contexts;
    for (int i = 0; i < ribbon->GetCategoryCount(); i++)
        contexts.emplace_back(ribbon->GetCategory(i)->GetName(), ribbon->GetCategory(i)->GetContextID());
    EXPECT_NE(std::find(contexts.begin(), contexts.end(), std::make_pair(CString(L"DRAWING"), 201u)), contexts.end());
    EXPECT_NE(std::find(contexts.begin(), contexts.end(), std::make_pair(CString(L"PATCH"), 204u)), contexts.end());
    auto* macros = DYNAMIC_DOWNCAST(CMFCRibbonButton, ribbon->FindByID(ID_MACROS, FALSE));
    ASSERT_NE(macros, nullptr);
    EXPECT_TRUE(macros->GetMenu() != nullptr && macros->IsDefaultCommand());
    EXPECT_EQ(::GetMenuItemID(macros->GetMenu(), 0), static_cast<UINT>(ID_MACRO_FIRST));

    CMFCStatusBar* status = m_frame->GetStatusBar();
    ASSERT_TRUE(status->GetSafeHwnd());
    EXPECT_EQ(status->CommandToIndex(ID_INDICATOR_RUN), 1);
    EXPECT_EQ(status->CommandToIndex(ID_INDICATOR_COL), 3);
    // Without an editor or grid view the indicators stay empty.
    idleUpdate();
    EXPECT_EQ(status->GetPaneText(2), CString());
    EXPECT_EQ(status->GetPaneText(1), CString());
    EXPECT_EQ(m_frame->GetCaptionBar()->GetText(), CString(L"New to Korvane?"));
    EXPECT_EQ(m_frame->GetCaptionBar()->GetButtonCommand(), static_cast<UINT>(ID_CAPTION_GETTING_STARTED));

    ASSERT_NE(m_frame->GetHistoryPane(), nullptr);
    EXPECT_TRUE(m_frame->GetHistoryPane()->IsVisible());
    ASSERT_NE(m_frame->GetCommandPane(), nullptr);
    EXPECT_FALSE(m_frame->GetCommandPane()->IsVisible());
    EXPECT_EQ(m_frame->GetSourcePane(), nullptr) << "no source pane without the data agent";
    EXPECT_TRUE(m_frame->GetStyle() & FWS_PREFIXTITLE);

    // The view commands show and hide the panes and the caption bar.
    command(ID_VIEW_COMMANDWND);
    pump();
    EXPECT_TRUE(m_frame->GetCommandPane()->IsVisible());
    command(ID_VIEW_CAPTION_BAR);
    pump();
    EXPECT_FALSE(m_frame->GetCaptionBar()->IsWindowVisible());
    command(ID_VIEW_CAPTION_BAR);
    command(ID_CAPTION_GETTING_STARTED);
    EXPECT_EQ(opened(), (std::vector<std::wstring>{CiMoxelMainFrame::GetGettingStartedPage().GetString()}));
    pump();
    capture(L"mainframe-created");
}

namespace {

// The ribbon as it paints itself, read back pixel by pixel.
struct RibbonPicture {
    explicit RibbonPicture(CMFCRibbonBar* ribbon)
    {
        RECT rc;
        ribbon->GetClientRect(&rc);
        HDC screen = ::GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
        ::ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        ribbon->SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    }
    ~RibbonPicture()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

} // namespace

// A context tab shows its colour whether or not it is active; only the active tab takes the panel
// body's colour, so an inactive context tab does not look selected.
TEST_F(MainFrameTest, ContextTabsAreMarkedWithoutLookingSelected)
{
    createFrame();
    CMFCRibbonBar* ribbon = m_frame->GetRibbonBar();
    ASSERT_TRUE(ribbon->ShowContextCategories(201));
    ASSERT_TRUE(ribbon->ShowContextCategories(204));
    ASSERT_TRUE(ribbon->ActivateContextCategory(201));
    ribbon->RecalcLayout();
    pump();
    const CMFCRibbonCategory *drawing = nullptr, *patch = nullptr, *plain = nullptr;
    for (int i = 0; i < ribbon->GetCategoryCount(); i++) {
        const CMFCRibbonCategory* category = ribbon->GetCategory(i);
        if (category->GetContextID() == 201) drawing = category;
        if (category->GetContextID() == 204) patch = category;
        if (!category->GetContextID() && !plain) plain = category;
    }
    ASSERT_TRUE(drawing && patch && plain);
    const COLORREF body = GetSysColor(COLOR_3DLIGHT), face = GetSysColor(COLOR_BTNFACE);
    ASSERT_NE(body, face);
    RibbonPicture picture(ribbon);
    // Sampled beside the name: the band near the top, the tab's own colour low down.
    const auto band = [&](const CMFCRibbonCategory* c) { return picture.at(c->GetTabRect().left + 3, c->GetTabRect().top + 2); };
    const auto fill = [&](const CMFCRibbonCategory* c) { return picture.at(c->GetTabRect().left + 3, c->GetTabRect().bottom - 3); };
    EXPECT_EQ(fill(drawing), body) << "the active tab opens into the body";
    EXPECT_EQ(fill(patch), face) << "an inactive context tab looks like any inactive tab";
    EXPECT_EQ(fill(plain), face);
    EXPECT_EQ(band(patch), band(drawing)) << "both context tabs carry the context colour";
    EXPECT_NE(band(patch), face);
    EXPECT_NE(band(plain), band(patch));
    capture(L"mainframe-context-tabs");
}

TEST_F(MainFrameTest, StartupHoldsBackTheFirstCommandAndDropsTheRest)
{
    CiMoxelAgentDwg dwg;
    createFrame({&dwg});
    CiMoxelState::m_fState = CiMoxelState::eStateStartup;
    command(ID_SYNC_CENTRAL);
    command(ID_VIEW_COMMANDWND);
    EXPECT_EQ(m_app.m_nPostCommand, static_cast<UINT>(ID_SYNC_CENTRAL));
    EXPECT_TRUE(dwg.got.empty());
    EXPECT_FALSE(m_frame->GetCommandPane()->IsVisible()) << "the second command is dropped";

    // What the idle work sends itself goes through.
    CiMoxelState::m_fState = CiMoxelState::eStateStartup | CiMoxelState::eStateIdle;
    command(m_app.m_nPostCommand);
    EXPECT_EQ(dwg.got, std::vector<UINT>{ID_SYNC_CENTRAL});
    CiMoxelState::m_fState = 0;
    capture(L"mainframe-startup");
}

TEST_F(MainFrameTest, RoutesAgentAndConsoleCommands)
{
    CiMoxelAgentDwg dwg;
    CiMoxelAgentOleDb oledb;
    createFrame({&oledb, &dwg});
    ASSERT_NE(m_frame->GetSourcePane(), nullptr);
    EXPECT_FALSE(m_frame->GetSourcePane()->IsVisible());
    EXPECT_EQ(m_frame->GetSourcePane()->GetHostedWindow(), &oledb.window);

    // The drawing agent takes its ids whatever is active.
    command(ID_SYNC_CENTRAL);
    EXPECT_EQ(dwg.got, std::vector<UINT>{ID_SYNC_CENTRAL});

    // The data agent's window only while the source pane shows.
    command(40010);
    EXPECT_TRUE(oledb.window.got.empty());
    command(ID_VIEW_SOURCEWND);
    pump();
    ASSERT_TRUE(m_frame->IsSourcePaneVisible());
    command(40010);
    EXPECT_EQ(oledb.window.got, std::vector<UINT>{40010});

    // With the console focused, Paste goes to the console.
    command(ID_VIEW_COMMANDWND);
    pump();
    CWnd* console = m_frame->GetConsoleCtrl();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(kvtest::putClipboardText(L"App.Version", m_frame->m_hWnd));
    console->SetFocus();
    command(ID_EDIT_PASTE);
    pump();
    CString typed;
    console->GetWindowText(typed);
    EXPECT_NE(typed.Find(L"App.Version"), -1) << static_cast<const wchar_t*>(typed);
    capture(L"mainframe-routing");
}

TEST_F(MainFrameTest, AutomationTimerAndFlashCountdown)
{
    createFrame();
    m_app.m_bFirstIdleDone = true; // start-up work done
    m_app.m_bRefreshTitle = false;
    // A start-up command still waiting: the tick is ignored.
    m_app.m_nPostCommand = ID_VIEW_COMMANDWND;
    m_frame->SendMessage(WM_TIMER, CiXApp::eTimerAutomation);
    EXPECT_FALSE(m_app.m_bTimerRequested);
    m_app.m_nPostCommand = 0;
    m_frame->SendMessage(WM_TIMER, CiXApp::eTimerAutomation);
    EXPECT_TRUE(m_app.m_bTimerRequested);

    // While a document loads the tick is ignored.
    m_app.m_bTimerRequested = false;
    {
        CiLoadingTracker loading;
        m_frame->SendMessage(WM_TIMER, CiXApp::eTimerAutomation);
    }
    EXPECT_FALSE(m_app.m_bTimerRequested);

    // Flashing: 0 waits for the focus, then four ticks; the last one kills the timer.
    EXPECT_FALSE(m_frame->IsFlashing());
    m_frame->SendMessage(WM_TIMER, CiXApp::eTimerFlash);
    EXPECT_EQ(m_frame->GetFlashCount(), -1);
    // The Application object's Flash starts the count through the application's services; the
    // shell site asks the frame whether it flashes.
    CiMoxelAppServices services(&m_app);
    EXPECT_FALSE(CiMoxelShellSite::Instance().IsFlashing());
    services.FlashStarting();
    EXPECT_TRUE(CiMoxelShellSite::Instance().IsFlashing());
    m_frame->SetFocus();
    std::vector<int> counts;
    for (int i = 0; i < 5; i++) {
        m_frame->SendMessage(WM_TIMER, CiXApp::eTimerFlash);
        counts.push_back(m_frame->GetFlashCount());
    }
    EXPECT_EQ(counts, (std::vector<int>{4, 3, 2, 1, -1}));
    capture(L"mainframe-timers");
}

TEST_F(MainFrameTest, ClosingAndSessionEndAskAboutModifiedDocuments)
{
    createFrame();
    CDocument* first = newDocument();
    CDocument* second = newDocument();
    ASSERT_TRUE(first && second);
    first->SetModifiedFlag(TRUE);
    second->SetModifiedFlag(TRUE);
    pump();
    capture(L"mainframe-documents");

    // Cancel at the first save question leaves the frame open.
    KvModal::ClearRecords();
    KvModal::Push(IDCANCEL);
    m_frame->SendMessage(WM_CLOSE);
    pump();
    EXPECT_TRUE(::IsWindow(m_frame->GetSafeHwnd()));
    EXPECT_EQ(KvModal::GetCount(), 1);

    // The session's end: Cancel refuses, No lets Windows go on with the flags cleared.
    KvModal::ClearRecords();
    KvModal::Push(IDCANCEL);
    EXPECT_FALSE(m_frame->SendMessage(WM_QUERYENDSESSION));
    EXPECT_EQ(modalTexts(), std::vector<CString>{L"Do you want to Save Changes?\n"});
    KvModal::Push(IDNO);
    EXPECT_TRUE(m_frame->SendMessage(WM_QUERYENDSESSION));
    EXPECT_FALSE(first->IsModified() || second->IsModified());

    m_frame->SendMessage(WM_ENDSESSION, TRUE);
    EXPECT_EQ(m_app.m_nSuppressBoxes, -1);
    m_frame->SendMessage(WM_ENDSESSION, FALSE);
    EXPECT_EQ(m_app.m_nSuppressBoxes, -1) << "nothing changes it once the session ends";
    m_app.m_nSuppressBoxes = 0;
}

TEST_F(MainFrameTest, HelpRequestsOpenTheirPages)
{
    struct Case {
        DWORD_PTR id;
        UINT cmd;
        const wchar_t* page;
    };
    const Case cases[] = {
        {0x10172, HELP_CONTEXT, L"command.html"}, {0x200D2, HELP_CONTEXT, L"patch.html"},
        {0x20FA0, 15, L"agentdesktop.html"},       {0x20080, HELP_FINDER, L""},
        {0x12345, HELP_CONTEXT, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CiMoxelMainFrame::HelpTarget(c.id, c.cmd), CiMoxelMainFrame::GetHelpLocation() + c.page) << c.id;

    createFrame();
    command(ID_HELP);
    command(ID_DEFAULT_HELP);
    EXPECT_EQ(opened(), (std::vector<std::wstring>{std::wstring(CiMoxelMainFrame::GetHelpLocation() + L"app.html"),
                                                   std::wstring(CiMoxelMainFrame::GetHelpLocation())}));
    capture(L"mainframe-help");
}

// The exchange cache: a working folder listed in the settings, as the drawing engine keeps them.
class ResetTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_cache.Format(L"%skvframe-%lu\\.dx", temp, GetCurrentProcessId());
        CreateDirectoryW(m_cache.Left(m_cache.ReverseFind(L'\\')), nullptr);
        CreateDirectoryW(m_cache, nullptr);
        HANDLE file = CreateFileW(m_cache + L"\\a.dxf", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(file);
        m_app.WriteProfileString(L"DxSettings", L"KvDotDxList", m_cache + L"\\");
        m_days = CiMoxelDwgEngine::nKvDotDxDays;
        CiMoxelDwgEngine::nKvDotDxDays = 14;
    }
    void TearDown() override
    {
        CiMoxelDwgEngine::nKvDotDxDays = m_days;
        MainFrameTest::TearDown();
        DeleteFileW(m_cache + L"\\a.dxf");
        RemoveDirectoryW(m_cache);
        RemoveDirectoryW(m_cache.Left(m_cache.ReverseFind(L'\\')));
    }
    bool cacheExists() const { return GetFileAttributesW(m_cache) != INVALID_FILE_ATTRIBUTES; }
    CString m_cache;
    int m_days = 0;
};

TEST_F(ResetTest, NoLeavesTheCacheAndYesClearsItAndExits)
{
    createFrame();
    CDocument* doc = newDocument();
    doc->SetModifiedFlag(TRUE);
    KvModal::Push(IDNO);
    command(ID_APP_RESET);
    pump();
    ASSERT_EQ(KvModal::GetCount(), 1);
    EXPECT_EQ(KvModal::GetRecord(0).text.Find(L"Do you want to reset defaults and exit the program?"), 0);
    EXPECT_TRUE(cacheExists()) << "answered No: the cache stays";
    EXPECT_FALSE(m_app.m_bResetOnExit);
    ASSERT_TRUE(::IsWindow(m_frame->GetSafeHwnd()));
    capture(L"mainframe-reset");

    KvModal::Push(IDYES);
    command(ID_APP_RESET);
    pump();
    EXPECT_FALSE(cacheExists());
    EXPECT_TRUE(m_app.m_bResetOnExit);
    EXPECT_FALSE(::IsWindow(m_frame->GetSafeHwnd())) << "Reset ends with a quick exit";
    EXPECT_EQ(KvModal::GetCount(), 2) << "the modified document is not asked about";
    m_app.m_bResetOnExit = false;
}

TEST_F(MainFrameTest, SettingsCommands)
{
    createFrame();
    // The password policy: the chosen command link sets it; Cancel keeps it.
    iOleDbProvider::m_fSavePasswords = 1;
    KvModal::Push(102);
    command(ID_APP_SAVEPASSWORDS);
    EXPECT_EQ(iOleDbProvider::m_fSavePasswords, 2);
    KvModal::Push(IDCANCEL);
    command(ID_APP_SAVEPASSWORDS);
    EXPECT_EQ(iOleDbProvider::m_fSavePasswords, 2);
    EXPECT_EQ(KvModal::GetRecord(0).kind, KvModal::kindTaskDialog);
    iOleDbProvider::m_fSavePasswords = 1;

    // The editor font goes through the options dialog and back into the profile.
    m_app.WriteProfileString(L"ScriptEditor", L"Font", L"Courier New,-16");
    KvModal::ClearRecords();
    KvModal::Push(IDOK);
    command(ID_APP_TEXTOPTIONS);
    EXPECT_EQ(KvModal::GetCount(), 1);
    EXPECT_EQ(m_app.GetProfileString(L"ScriptEditor", L"Font"), CString(L"Courier New,-16"));

    // The language switch: a stored answer switches without asking; No in the dialog keeps it.
    m_app.m_bJavaScript = false;
    KvModal::ClearRecords();
    KvModal::Push(IDNO);
    command(ID_SCRIPT_JAVATGL);
    EXPECT_FALSE(m_app.m_bJavaScript);
    EXPECT_EQ(KvModal::GetCount(), 1);
    m_app.WriteProfileInt(L"Confirmation", L"AlwaysToggleScript", IDYES);
    command(ID_SCRIPT_JAVATGL);
    EXPECT_TRUE(m_app.m_bJavaScript);
    EXPECT_EQ(KvModal::GetCount(), 1);
    m_app.m_bJavaScript = false;

    // Record and Startup toggle their settings.
    const bool record = m_app.m_bRecordScript;
    command(ID_GRID_RECORDTGL);
    EXPECT_NE(m_app.m_bRecordScript, record);
    m_app.m_bRecordScript = record;
    capture(L"mainframe-settings");
}

CString menuText(HMENU menu, UINT id)
{
    wchar_t text[128] = {};
    ::GetMenuStringW(menu, id, text, 128, MF_BYCOMMAND);
    return text;
}

TEST_F(MainFrameTest, QuickExitSaysItDiscardsAndClosesWithoutAsking)
{
    createFrame();
    newDocument()->SetModifiedFlag(TRUE);
    KvModal::ClearRecords();
    EXPECT_NE(menuText(::GetMenu(m_frame->m_hWnd), ID_APP_QUICKEXIT).Find(L"Discard"), -1);
    capture(L"mainframe-quickexit");
    command(ID_APP_QUICKEXIT);
    pump();
    EXPECT_FALSE(::IsWindow(m_frame->GetSafeHwnd()));
    EXPECT_EQ(KvModal::GetCount(), 0);
}

// The menu's Exit is enabled and asks about each changed document; Cancel keeps the program.
TEST_F(MainFrameTest, ExitIsEnabledAndAsksAboutChangedDocuments)
{
    createFrame();
    newDocument()->SetModifiedFlag(TRUE);
    AFX_CMDHANDLERINFO info = {nullptr, nullptr};
    EXPECT_TRUE(m_frame->OnCmdMsg(ID_APP_EXIT, CN_COMMAND, nullptr, &info)) << "Exit has a handler";
    capture(L"mainframe-exit");
    KvModal::ClearRecords();
    KvModal::Push(IDCANCEL);
    command(ID_APP_EXIT);
    pump();
    EXPECT_TRUE(::IsWindow(m_frame->GetSafeHwnd()));
    EXPECT_EQ(KvModal::GetCount(), 1);
    KvModal::Push(IDNO);
    command(ID_APP_EXIT);
    pump();
    EXPECT_FALSE(::IsWindow(m_frame->GetSafeHwnd()));
}

// The active document's Save, Save As, Close and Print are in the File menu and on the ribbon;
// Ctrl+S saves it through the frame's accelerators.
TEST_F(MainFrameTest, DocumentCommandsFromMenuRibbonAndKeys)
{
    createFrame();
    HMENU menu = ::GetMenu(m_frame->m_hWnd);
    CMFCRibbonBar* ribbon = m_frame->GetRibbonBar();
    for (UINT id : {ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PRINT, ID_APP_EXIT}) {
        EXPECT_FALSE(menuText(menu, id).IsEmpty()) << id;
        EXPECT_NE(ribbon->FindByID(id, FALSE), nullptr) << id;
    }
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    CString path = CString(folder) + L"mainframe-save.txt";
    ::DeleteFileW(path);
    CDocument* doc = newDocument();
    doc->SetPathName(path, FALSE);
    doc->SetModifiedFlag(TRUE);
    pump();
    MSG key = {};
    key.hwnd = m_frame->m_hWnd;
    key.message = WM_KEYDOWN;
    key.wParam = 'S';
    BYTE keys[256] = {};
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    EXPECT_TRUE(m_frame->PreTranslateMessage(&key));
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
    pump();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_NE(::GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
    ::DeleteFileW(path);
    capture(L"mainframe-document-commands");
}

// Whether the frame's update handlers leave a command enabled.
bool enabled(CFrameWnd* frame, UINT id)
{
    struct Probe : CCmdUI {
        BOOL on = FALSE;
        void Enable(BOOL bOn) override
        {
            on = bOn;
            m_bEnableChanged = TRUE;
        }
    } probe;
    probe.m_nID = id;
    probe.DoUpdate(frame, TRUE);
    return probe.on;
}

// Commands that cannot act say why in the status bar and on the Results page; the column commands
// stay disabled outside the column list; a click on the caption bar's picture runs its button.
TEST_F(MainFrameTest, CommandsThatCannotActSayWhy)
{
    createFrame();
    CiMoxelHistoryCtrl& results = m_frame->GetHistoryPane()->GetResults();
    auto lastLine = [&] {
        CString line;
        if (results.GetCount() > 0) results.GetText(results.GetCount() - 1, line);
        return line;
    };
    command(ID_FILE_NEWPATCH_LINKED);
    EXPECT_EQ(CString(L"New Sample Patch needs the drawing agent, which is not loaded."), lastLine());
    EXPECT_EQ(lastLine(), m_frame->GetStatusBar()->GetPaneText(0));

    command(ID_HELP); // the real shell, which finds no help page installed
    pump();
    EXPECT_EQ(0, lastLine().Find(L"Could not open ")) << lastLine().GetString();
    EXPECT_EQ(CString(L".html."), lastLine().Right(6));

    for (UINT id : {ID_COLUMN_NEWTEXT, ID_COLUMN_NEWFORMULA, ID_COLUMN_NEWDATA, ID_COLUMN_MOVEDOWN, ID_COLUMN_MOVEUP})
        EXPECT_FALSE(enabled(m_frame, id)) << id;

    CMFCCaptionBar* caption = m_frame->GetCaptionBar();
    CRect bar;
    caption->GetClientRect(&bar);
    const LPARAM picture = MAKELPARAM(10, bar.Height() / 2);
    caption->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, picture);
    caption->SendMessage(WM_LBUTTONUP, 0, picture);
    pump();
    const std::vector<std::wstring> targets = opened();
    ASSERT_EQ(2u, targets.size()) << "help, then the caption bar's button";
    EXPECT_EQ(CiMoxelMainFrame::GetGettingStartedPage().GetString(), targets[1]);
    capture(L"mainframe-cannot-act");
}

TEST_F(MainFrameTest, WindowIconAndBoxTitlesAreTheProgramsOwn)
{
    createFrame();
    const auto icon = reinterpret_cast<HICON>(::GetClassLongPtrW(m_frame->m_hWnd, GCLP_HICON));
    EXPECT_NE(nullptr, icon);
    EXPECT_NE(::LoadIconW(nullptr, IDI_APPLICATION), icon);
    KvModal::ClearRecords();
    AfxMessageBox(L"note", MB_OK);
    ASSERT_EQ(1, KvModal::GetCount());
    EXPECT_EQ(CString(L"Korvane"), KvModal::GetRecord(0).caption);
}

// At the program's default size every panel of every category is whole, the context categories
// (shown while a grid or a patch is active) among them.
TEST_F(MainFrameTest, PanelsFitTheDefaultWidth)
{
    createFrame();
    m_frame->MoveWindow(0, 0, 960, 768);
    pump();
    CMFCRibbonBar* ribbon = m_frame->GetRibbonBar();
    CRect client;
    ribbon->GetClientRect(&client);
    for (int c = 0; c < ribbon->GetCategoryCount(); c++) {
        CMFCRibbonCategory* category = ribbon->GetCategory(c);
        if (const UINT context = category->GetContextID()) {
            ribbon->ShowContextCategories(context);
            ribbon->ActivateContextCategory(context);
        } else {
            ribbon->SetActiveCategory(category);
        }
        pump();
        ASSERT_GT(category->GetPanelCount(), 0) << category->GetName();
        for (int i = 0; i < category->GetPanelCount(); i++)
            EXPECT_LE(category->GetPanel(i)->GetRect().right, client.right)
                << category->GetName() << ": " << category->GetPanel(i)->GetName();
        capture((L"mainframe-960-" + std::wstring(category->GetName())).c_str());
        if (const UINT context = category->GetContextID())
            ribbon->ShowContextCategories(context, FALSE);
    }
}

TEST_F(MainFrameTest, RowAndColumnOfTheActiveTextView)
{
    createFrame();
    auto* tpl = new CMultiDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CMDIChildWnd),
                                      RUNTIME_CLASS(CRichEditView));
    m_app.AddDocTemplate(tpl);
    CDocument* doc = tpl->OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    POSITION pos = doc->GetFirstViewPosition();
    auto* view = static_cast<CRichEditView*>(doc->GetNextView(pos));
    view->GetRichEditCtrl().SetWindowText(L"first\rsecond line");
    view->GetRichEditCtrl().SetSel(9, 9); // "sec|ond"
    pump();
    idleUpdate();
    EXPECT_EQ(m_frame->GetStatusBar()->GetPaneText(2), CString(L"2"));
    EXPECT_EQ(m_frame->GetStatusBar()->GetPaneText(3), CString(L"4"));
    capture(L"mainframe-rowcol");
    doc->SetModifiedFlag(FALSE);
}

CFrameWnd* frameOf(CDocument* doc)
{
    POSITION pos = doc->GetFirstViewPosition();
    return doc->GetNextView(pos)->GetParentFrame();
}

TEST_F(MainFrameTest, HideAndCloseDocumentWindows)
{
    createFrame();
    CDocument* first = newDocument();
    CDocument* second = newDocument();
    CDocument* third = newDocument();
    pump();

    // The script framework's hide request reaches the frame through the application's services:
    // hidden, title refresh asked for.
    CiMoxelAppServices services(&m_app);
    m_app.m_bRefreshTitle = false;
    EXPECT_TRUE(services.HideDocumentFrame(frameOf(first)));
    EXPECT_FALSE(frameOf(first)->IsWindowVisible());
    EXPECT_TRUE(m_app.m_bRefreshTitle);
    EXPECT_FALSE(services.HideDocumentFrame(frameOf(first))) << "already hidden";

    // Close others keeps the active one and never closes a hidden one.
    m_frame->MDIActivate(frameOf(third));
    pump();
    command(ID_WINDOW_CLOSEOTHERS);
    pump();
    std::vector<CDocument*> left;
    for (POSITION pos = m_template->GetFirstDocPosition(); pos;) left.push_back(m_template->GetNextDoc(pos));
    EXPECT_EQ(left, (std::vector<CDocument*>{first, third}));
    (void)second;
    capture(L"mainframe-windows");

    // Close all leaves the hidden one.
    command(ID_WINDOW_CLOSEALL);
    pump();
    POSITION pos = m_template->GetFirstDocPosition();
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(m_template->GetNextDoc(pos), first);
    EXPECT_EQ(pos, nullptr);
}

TEST_F(MainFrameTest, NewDataFileSaveAllAndPackageQuestion)
{
    CiMoxelAgentOleDb oledb;
    createFrame({&oledb});
    ASSERT_TRUE(oledb.m_hDataWindow);

    // A data link needs no file dialog: the agent makes it and, hosting a window, takes it over.
    command(ID_DATA_FILE_NEW_UDL);
    EXPECT_EQ(oledb.created, std::vector<std::wstring>{L"|*.UDL"});
    EXPECT_EQ(oledb.handed, std::vector<std::wstring>{L"|*.UDL"});
    EXPECT_EQ(KvModal::GetCount(), 0);

    // A refused creation is reported.
    oledb.createOk = false;
    command(ID_DATA_FILE_NEW_UDL);
    ASSERT_EQ(KvModal::GetCount(), 1);
    EXPECT_EQ(KvModal::GetRecord(0).text, CString(L"Cannot create new UDL data file."));
    EXPECT_EQ(oledb.handed.size(), 1u);

    // Save All asks each modified document; Create package asks first when one is modified.
    CDocument* doc = newDocument();
    doc->SetModifiedFlag(TRUE);
    pump();
    KvModal::ClearRecords();
    KvModal::Push(IDNO);
    command(ID_FILE_SAVE_ALL);
    EXPECT_EQ(KvModal::GetCount(), 1);
    KvModal::ClearRecords();
    KvModal::Push(IDNO);
    command(ID_PACKAGE_CREATE);
    ASSERT_EQ(KvModal::GetCount(), 1) << "No: no package dialog";
    EXPECT_EQ(KvModal::GetRecord(0).text.Find(L"Not all documents are saved."), 0);
    capture(L"mainframe-datafile");
    doc->SetModifiedFlag(FALSE);
}

} // namespace
