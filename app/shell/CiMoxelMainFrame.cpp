// The main frame: creation of its bars and panes, command routing, timers, closing, the status
// bar's indicators, help pages and the window commands.
#include "CiMoxelMainFrame.h"
#include "CiMoxelApp.h"
#include "CiMoxelHistoryPane.h"
#include "CiMoxelCommandPane.h"
#include "CiMoxelSourcePane.h"
#include "CiMoxelShellSite.h"
#include "CiMoxelState.h"
#include "CiAutomationTracker.h"
#include "CiInterfaceTracker.h"
#include "CiLoadingTracker.h"
#include "CiMoxelScriptEditorView.h"
#include "QSScriptViewBase.h"
#include "CiMoxelSedEditCtrl.h"
#include "CiMoxelAgent.h"
#include "CiMoxelDoc.h"
#include "CiXApp.h"
#include "QSAppServices.h"
#include "QSScriptDoc.h"
#include "CiMoxelScriptEditCtrlEx.h"
#include <shellapi.h>

// The dynamic creation support is required: OnCreate hands MFC only the runtime class, and the
// framework creates the object from it.
IMPLEMENT_DYNCREATE(CiMoxelMFCVisualManagerWindows7, CMFCVisualManagerWindows7)

COLORREF CiMoxelMFCVisualManagerWindows7::OnDrawRibbonPanel(CDC* pDC, CMFCRibbonPanel* pPanel, RECT rectPanel,
                                                            RECT rectCaption)
{
    CMFCVisualManagerWindows7::OnDrawRibbonPanel(pDC, pPanel, rectPanel, rectCaption);
    // Panel captions read best in the plain text colour on every background this look draws.
    return ::GetSysColor(COLOR_BTNTEXT);
}

IMPLEMENT_DYNAMIC(CiMoxelMainFrame, CMDIFrameWndEx)

int CiMoxelMainFrame::s_nCmdDepth = 0;

namespace {

constexpr UINT kTimerAutomation = CiXApp::eTimerAutomation;
constexpr UINT kTimerFlash = CiXApp::eTimerFlash;
// Flash ticks still to come once the program has the focus; OnTimer counts them down.
constexpr int kFlashTicks = 4;

CiMoxelApp* kvApp()
{
    // Null when there is no application object or it is of another class, which is why callers
    // test the result.
    return dynamic_cast<CiMoxelApp*>(AfxGetApp());
}

int state()
{
    return CiMoxelState::m_fState;
}

// The loaded agent whose run-time class is named cls; null when none is loaded.
CiMoxelAgent* loadedAgent(const char* cls)
{
    CiMoxelApp* app = kvApp();
    if (!app) return nullptr;
    for (POSITION pos = app->m_agents.GetHeadPosition(); pos;) {
        auto* agent = dynamic_cast<CiMoxelAgent*>(app->m_agents.GetNext(pos));
        // The run-time class name must match exactly, so an agent of a class derived from the
        // wanted one is not found.
        if (agent && strcmp(agent->GetRuntimeClass()->m_lpszClassName, cls) == 0) return agent;
    }
    return nullptr;
}

bool automationBusy()
{
    // True while a client is inside a call or a document is being created for one. OnTimer then
    // drops its tick, and the language toggle skips its question.
    return CiInterfaceTracker::m_nInterfaceCalls > 0 || CiAutomationTracker::m_nAutomationCalls > 0 ||
           CQSAppServices::Get()->IsCreatingForClient();
}

void trace(const wchar_t* format, UINT nID, int nCode)
{
    // The format must take exactly two values, the id and then the code, in that order.
    CString text;
    text.Format(format, nID, nCode);
    ::OutputDebugStringW(text);
}

// Counts how deep OnCmdMsg is nested. The destructor lowers the count on each of its return paths,
// so the depth cannot drift.
struct DepthGuard {
    DepthGuard() { ++CiMoxelMainFrame::s_nCmdDepth; }
    ~DepthGuard() { --CiMoxelMainFrame::s_nCmdDepth; }
};

// The frame answers the script framework's hide-a-document-frame through this.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_RUN, ID_INDICATOR_ROW, ID_INDICATOR_COL};

} // namespace

BEGIN_MESSAGE_MAP(CiMoxelMainFrame, CMDIFrameWndEx)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_QUERYENDSESSION()
    ON_WM_ENDSESSION()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_SETMESSAGESTRING, &CiMoxelMainFrame::OnSetMessageString)
    ON_MESSAGE(WM_DDE_TERMINATE, &CiMoxelMainFrame::OnDDETerminate)
    ON_REGISTERED_MESSAGE(CiMoxelMainFrame::s_nFindReplaceMsg, &CiMoxelMainFrame::OnFindReplace)
    ON_COMMAND(ID_VIEW_SOURCEWND, &CiMoxelMainFrame::OnViewSourceWnd)
    ON_COMMAND(ID_VIEW_SOURCEWND_AGENT, &CiMoxelMainFrame::OnViewSourceWnd)
    ON_UPDATE_COMMAND_UI(ID_VIEW_SOURCEWND, &CiMoxelMainFrame::OnUpdateViewSourceWnd)
    ON_UPDATE_COMMAND_UI(ID_VIEW_SOURCEWND_AGENT, &CiMoxelMainFrame::OnUpdateViewSourceWndAgent)
    ON_COMMAND(ID_VIEW_OUTPUTWND, &CiMoxelMainFrame::OnViewOutputWnd)
    ON_UPDATE_COMMAND_UI(ID_VIEW_OUTPUTWND, &CiMoxelMainFrame::OnUpdateViewOutputWnd)
    ON_COMMAND(ID_VIEW_COMMANDWND, &CiMoxelMainFrame::OnViewCommandWnd)
    ON_UPDATE_COMMAND_UI(ID_VIEW_COMMANDWND, &CiMoxelMainFrame::OnUpdateViewCommandWnd)
    ON_COMMAND(ID_VIEW_CAPTION_BAR, &CiMoxelMainFrame::OnViewCaptionBar)
    ON_UPDATE_COMMAND_UI(ID_VIEW_CAPTION_BAR, &CiMoxelMainFrame::OnUpdateViewCaptionBar)
    ON_COMMAND(ID_CAPTION_GETTING_STARTED, &CiMoxelMainFrame::OnGettingStarted)
    ON_COMMAND(ID_SCRIPT_STARTUPTGL, &CiMoxelMainFrame::OnScriptStartupToggle)
    ON_UPDATE_COMMAND_UI(ID_SCRIPT_STARTUPTGL, &CiMoxelMainFrame::OnUpdateScriptStartupToggle)
    ON_COMMAND(ID_GRID_RECORDTGL, &CiMoxelMainFrame::OnRecordToggle)
    ON_UPDATE_COMMAND_UI(ID_GRID_RECORDTGL, &CiMoxelMainFrame::OnUpdateRecordToggle)
    ON_COMMAND(ID_SCRIPT_JAVATGL, &CiMoxelMainFrame::OnJavaScriptToggle)
    ON_UPDATE_COMMAND_UI(ID_SCRIPT_JAVATGL, &CiMoxelMainFrame::OnUpdateJavaScriptToggle)
    ON_COMMAND(ID_WINDOW_CLOSEALL, &CiMoxelMainFrame::OnWindowCloseAll)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_CLOSEALL, &CiMoxelMainFrame::OnUpdateWindowCloseAll)
    ON_COMMAND(ID_WINDOW_CLOSEOTHERS, &CiMoxelMainFrame::OnWindowCloseOthers)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_CLOSEOTHERS, &CiMoxelMainFrame::OnUpdateWindowCloseOthers)
    ON_COMMAND(ID_WINDOW_SHOWHIDDEN, &CiMoxelMainFrame::OnWindowShowHidden)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_SHOWHIDDEN, &CiMoxelMainFrame::OnUpdateWindowShowHidden)
    ON_COMMAND(ID_WINDOW_HIDE, &CiMoxelMainFrame::OnWindowHide)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_HIDE, &CiMoxelMainFrame::OnUpdateWindowHide)
    ON_COMMAND(ID_WINDOW_MANAGER, &CiMoxelMainFrame::OnWindowManager)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_MANAGER, &CiMoxelMainFrame::OnUpdateWindowManager)
    ON_COMMAND(ID_RECALC, &CiMoxelMainFrame::OnRecalc)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, &CiMoxelMainFrame::OnUpdateEditClear)
    ON_COMMAND(ID_COLUMN_NEWTEXT, &CiMoxelMainFrame::OnColumnCommand)
    ON_COMMAND(ID_COLUMN_NEWFORMULA, &CiMoxelMainFrame::OnColumnCommand)
    ON_COMMAND(ID_COLUMN_NEWDATA, &CiMoxelMainFrame::OnColumnCommand)
    ON_COMMAND(ID_COLUMN_MOVEDOWN, &CiMoxelMainFrame::OnColumnCommand)
    ON_COMMAND(ID_COLUMN_MOVEUP, &CiMoxelMainFrame::OnColumnCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_COLUMN_NEWTEXT, ID_COLUMN_MOVEDOWN, &CiMoxelMainFrame::OnUpdateEditClear)
    ON_UPDATE_COMMAND_UI(ID_COLUMN_MOVEUP, &CiMoxelMainFrame::OnUpdateEditClear)
    ON_COMMAND(ID_HELP, &CiMoxelMainFrame::OnHelpCmd)
    ON_COMMAND(ID_DEFAULT_HELP, &CiMoxelMainFrame::OnHelpFinder)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_RUN, &CiMoxelMainFrame::OnUpdateIndicatorRun)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_ROW, &CiMoxelMainFrame::OnUpdateIndicatorRow)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_COL, &CiMoxelMainFrame::OnUpdateIndicatorCol)
END_MESSAGE_MAP()

const UINT CiMoxelMainFrame::s_nFindReplaceMsg = ::RegisterWindowMessageW(FINDMSGSTRINGW);

// The flash counter's states are -1 for no flash, 0 for a flash asked for but waiting for the
// focus, and 4 down to 1 for the ticks that remain.
CiMoxelMainFrame::CiMoxelMainFrame() : m_nFlashCount(-1) {}

CiMoxelMainFrame::~CiMoxelMainFrame() = default;

CiMoxelHistoryPane* CiMoxelMainFrame::GetHistoryPane() const
{
    // The downcast holds because createDockingWindows stores a CiMoxelHistoryPane in this member;
    // the two getters below rest on the same rule.
    return static_cast<CiMoxelHistoryPane*>(m_pHistoryPane.get());
}

CiMoxelCommandPane* CiMoxelMainFrame::GetCommandPane() const
{
    return static_cast<CiMoxelCommandPane*>(m_pCommandPane.get());
}

CiMoxelSourcePane* CiMoxelMainFrame::GetSourcePane() const
{
    return static_cast<CiMoxelSourcePane*>(m_pSourcePane.get());
}

bool CiMoxelMainFrame::IsSourcePaneVisible() const
{
    // The source pane is made only when the OLE DB agent is loaded, so the pointer may be null for
    // the whole run.
    return m_pSourcePane && m_pSourcePane->GetSafeHwnd() && m_pSourcePane->IsVisible();
}

void CiMoxelMainFrame::BeginFlash()
{
    // Only an idle counter is armed, so a second request does not restart a flash under way.
    if (m_nFlashCount == -1) m_nFlashCount = 0;
}

int CiMoxelMainFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CMDIFrameWndEx::OnCreate(lpcs) == -1) return -1;

    // Set before the bars and panes are created, so they are drawn in this look from the start.
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CiMoxelMFCVisualManagerWindows7));

    CMDITabInfo tabs;
    tabs.m_style = 1; // the 3D tab look
    tabs.m_bTabIcons = FALSE;
    tabs.m_bAutoColor = TRUE;
    tabs.m_bDocumentMenu = TRUE;
    tabs.m_bActiveTabCloseButton = TRUE;
    EnableMDITabbedGroups(TRUE, tabs);

    // A ribbon that fails to load is only traced; the frame goes on without it.
    if (m_wndRibbonBar.Create(this, 0x50002800, AFX_IDW_RIBBON_BAR) &&
        m_wndRibbonBar.LoadFromResource(IDR_KV_RIBBON, RT_RIBBON)) {
        m_wndRibbonBar.SetWindows7Look(TRUE);
        for (int i = 0; i < m_wndRibbonBar.GetCategoryCount(); ++i) {
            // Categories are recognised by their names, ignoring case. Renaming "DRAWING" or
            // "PATCH" in the ribbon resource would leave that category without its context id.
            CMFCRibbonCategory* category = m_wndRibbonBar.GetCategory(i);
            if (_wcsicmp(category->GetName(), L"DRAWING") == 0) category->SetContextID(KV_CONTEXT_DRAWING);
            else if (_wcsicmp(category->GetName(), L"PATCH") == 0) category->SetContextID(KV_CONTEXT_PATCH);
        }
        if (auto* macros = DYNAMIC_DOWNCAST(CMFCRibbonButton, m_wndRibbonBar.FindByID(ID_MACROS, FALSE))) {
            HMENU menu = ::LoadMenuW(AfxFindResourceHandle(MAKEINTRESOURCEW(IDR_KV_MACROMENU), RT_MENU),
                                     MAKEINTRESOURCEW(IDR_KV_MACROMENU));
            // DestroyMenu also destroys the submenus still attached, so the pop-up has to be
            // detached before the loaded menu is freed.
            HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
            if (popup) {
                ::RemoveMenu(menu, 0, MF_BYPOSITION); // the button owns the pop-up from now on
                macros->SetMenu(popup, TRUE);
            }
            if (menu) ::DestroyMenu(menu);
        }
    } else {
        ::OutputDebugStringW(L"\nThe ribbon could not be created.");
    }

    // The count 4 is the length of kIndicators. Indexes 2 and 3 in that table are the row and
    // column indicators, which get a fixed width of 48 pixels, so a new indicator has to be
    // reflected in both places.
    if (m_wndStatusBar.Create(this, 0x50008200, AFX_IDW_STATUS_BAR) &&
        m_wndStatusBar.SetIndicators(kIndicators, 4)) {
        m_wndStatusBar.SetPaneWidth(2, 48);
        m_wndStatusBar.SetPaneWidth(3, 48);
    }

    // The result is not used: a pane that was not made stays null, and the code below tests each
    // one before it touches it.
    createDockingWindows();

    // The order of this list is the order of docking: source, output, command.
    for (CDockablePane* pane : {m_pSourcePane.get(), m_pHistoryPane.get(), m_pCommandPane.get()}) {
        if (pane && pane->GetSafeHwnd()) {
            pane->EnableDocking(CBRS_ALIGN_ANY);
            DockPane(pane);
        }
    }
    EnableWindowsDialog(ID_WINDOW_MANAGER, L"&Windows...", TRUE);
    // Puts the document's title before the program's name in the window caption.
    ModifyStyle(0, FWS_PREFIXTITLE);
    const bool hiColor = true; // the program always uses its high-colour icons
    int cx = ::GetSystemMetrics(SM_CXSMICON), cy = ::GetSystemMetrics(SM_CYSMICON);
    // Asks for the small icon size, so the image matches the place it is drawn in.
    auto loadIcon = [&](UINT id) {
        return static_cast<HICON>(::LoadImageW(AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_GROUP_ICON),
                                               MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, 0));
    };
    if (m_pHistoryPane && m_pHistoryPane->GetSafeHwnd())
        m_pHistoryPane->SetIcon(loadIcon(hiColor ? IDI_KV_OUTPUT_HC : IDI_KV_OUTPUT), FALSE);
    if (m_pSourcePane && m_pSourcePane->GetSafeHwnd())
        m_pSourcePane->SetIcon(loadIcon(hiColor ? IDI_KV_SOURCE_HC : IDI_KV_SOURCE), FALSE);
    EnableAutoHidePanes(CBRS_ALIGN_ANY);
    RecalcLayout();
    return 0;
}

// Creates the caption bar and then the panes, giving up at the first failure, so later panes stay
// null. Each pane is held in a local pointer until its window exists and only then moved to its
// member; a pane that failed is deleted on return and never seen by the getters.
bool CiMoxelMainFrame::createDockingWindows()
{
    if (!m_wndCaptionBar.Create(0x54000000, this, ID_VIEW_CAPTION_BAR, -1, TRUE)) return false;
    m_wndCaptionBar.SetButton(L"Getting Started", ID_CAPTION_GETTING_STARTED, CMFCCaptionBar::ALIGN_LEFT, FALSE);
    m_wndCaptionBar.SetButtonToolTip(L"See our Getting Started guide");
    m_wndCaptionBar.SetText(L"New to Korvane?", CMFCCaptionBar::ALIGN_LEFT);
    m_wndCaptionBar.SetBitmap(IDB_KV_CAPTION, RGB(255, 255, 255), FALSE, CMFCCaptionBar::ALIGN_LEFT);

    const DWORD paneStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_FLOAT_MULTI;
    // The source pane shows an agent's window, so it is made only with the OLE DB agent loaded.
    // Being absent for that reason is no failure, and the other panes still follow.
    if (loadedAgent("CiMoxelAgentOleDb")) {
        auto pane = std::make_unique<CiMoxelSourcePane>();
        if (!pane->Create(L"Source", this, CRect(0, 0, 200, 200), TRUE, ID_VIEW_SOURCEWND, paneStyle | CBRS_LEFT,
                          AFX_CBRS_REGULAR_TABS))
            return false;
        m_pSourcePane = std::move(pane);
        // The pane hosts the first window an agent offers, asked in the order the agents loaded.
        if (!GetSourcePane()->GetHostedWindow()) {
            CArray<CiMoxelAgent*, CiMoxelAgent*> agents;
            if (CiMoxelApp* app = kvApp())
                for (POSITION pos = app->m_agents.GetHeadPosition(); pos;)
                    if (auto* agent = dynamic_cast<CiMoxelAgent*>(app->m_agents.GetNext(pos))) agents.Add(agent);
            // The pointer and count are passed on only when the array holds at least one agent.
            if (!agents.IsEmpty()) GetSourcePane()->AddAgentWindow(agents.GetData(), static_cast<int>(agents.GetSize()));
        }
    }
    // Of the three panes, only this one is created with WS_VISIBLE.
    auto output = std::make_unique<CiMoxelHistoryPane>();
    if (!output->Create(L"Output", this, CRect(0, 0, 200, 200), TRUE, ID_VIEW_OUTPUTWND,
                        paneStyle | WS_VISIBLE | CBRS_BOTTOM, AFX_CBRS_REGULAR_TABS))
        return false;
    m_pHistoryPane = std::move(output);
    auto command = std::make_unique<CiMoxelCommandPane>();
    if (!command->Create(L"Command", this, CRect(0, 0, 200, 100), TRUE, ID_VIEW_COMMANDWND, paneStyle | CBRS_BOTTOM,
                         AFX_CBRS_REGULAR_TABS))
        return false;
    m_pCommandPane = std::move(command);
    return true;
}

// Offers a command or an update query to one chosen target first and then takes the frame's normal
// route. The target starts as the agent manager's default and may be replaced by the hosted source
// window, the drawing agent or the console.
BOOL CiMoxelMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    DepthGuard depth;
    const int st = state();
    if (nCode == CN_COMMAND) {
        // While the program starts, a user's command waits for the idle loop (only the first);
        // what InitInstance and the idle work send themselves goes through.
        if ((st & CiMoxelState::eStateStartup) &&
            !(st & (CiMoxelState::eStateIdle | CiMoxelState::eStateInitInstance))) {
            // m_nPostCommand holds a single id, with 0 meaning free. A second command before the
            // idle loop is traced and dropped, and TRUE tells the caller that it was handled.
            CiMoxelApp* app = kvApp();
            if (app && app->m_nPostCommand == 0) app->m_nPostCommand = nID;
            else trace(L"\nIgnoring Startup Command nID=%x nCode=%x.", nID, nCode);
            return TRUE;
        }
        // A non-null pHandlerInfo means that MFC only asks whether a handler exists, so such
        // queries are not traced as commands.
        if (!pHandlerInfo) trace(L"\nCommand nID=%x nCode=%x.", nID, nCode);
    }

    CCmdTarget* target = CiMoxelAgent::GetManager()->GetDefaultCmdTarget();
    // A hidden source pane does not receive data commands; they go on to the default target.
    if (IsDataAgentCommand(nID) && loadedAgent("CiMoxelAgentOleDb") && IsSourcePaneVisible()) {
        if (CWnd* hosted = GetSourcePane()->GetHostedWindow()) target = hosted;
    }
    if (IsDrawingAgentCommand(nID)) {
        if (CiMoxelAgent* agent = loadedAgent("CiMoxelAgentDwg")) target = agent;
    }
    // Tested last so that it wins: while the console has the focus, even a data or drawing command
    // is offered to the console first.
    CWnd* console = GetConsoleCtrl();
    if (console && ::GetFocus() == console->m_hWnd) target = console;

    // The target may route the command back to this frame. That nested call has depth 2 and skips
    // the target, which stops the two from calling each other without end; the base class then
    // handles it.
    if (target && s_nCmdDepth == 1 && target->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CMDIFrameWndEx::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

bool CiMoxelMainFrame::IsDataAgentCommand(UINT nID)
{
    static const UINT ids[] = {40000, 40002, 40003, 40005, 40006, 40007, 40009, 40010, 40011, 40012, 40025,
                               41331, 41332, 41350, 41351, 41356, 41357, 41358, 41361, 373};
    // The range includes both ends, so nine ids pass here without standing in the table. OnCmdMsg
    // asks this for each command and each update, which makes a cheap test worthwhile.
    if (nID >= 40014 && nID <= 40022) return true;
    for (UINT id : ids)
        if (id == nID) return true;
    return false;
}

// This only decides who is offered the command first. Without the drawing agent loaded, the target
// chosen before stays in place.
bool CiMoxelMainFrame::IsDrawingAgentCommand(UINT nID)
{
    switch (nID) {
    case ID_MXDG_AUTOCADFOLDER:
    case ID_MXDG_OPEN_DRAWING:
    case ID_MXDG_DATADEFAULTS:
    case ID_OPEN_DATA_EXTERNAL:
    case ID_DATA_HISTORY:
    case ID_SYNC_CENTRAL:
    case ID_SYNC_MANAGE:
    case ID_SYNC_PUBLISH:
        return true;
    default:
        return false;
    }
}

void CiMoxelMainFrame::OnTimer(UINT_PTR nIDEvent)
{
    CiMoxelApp* app = kvApp();
    // Timers with other ids belong to the framework and must reach the base class even while the
    // program is busy.
    if (nIDEvent != kTimerAutomation && nIDEvent != kTimerFlash) {
        CMDIFrameWndEx::OnTimer(nIDEvent);
        return;
    }
    // A script event or a flash in the middle of a load or a formula run would re-enter it.
    if (!app || automationBusy() || CiLoadingTracker::m_nLoadingCalls > 0 || (state() & CiMoxelState::eStateFormulas) ||
        app->IsStartupPending(false) || app->m_bTimerRequested)
        return;
    // The tick only raises m_bTimerRequested. The test above drops further ticks until the flag is
    // cleared, so at most one request is pending. A dropped tick is not made up for, but the timer
    // repeats and the next one tries again.
    if (nIDEvent == kTimerAutomation) {
        MSG msg;
        // PM_NOREMOVE leaves the key in the queue, so Escape still reaches its normal handler.
        // Only the first waiting key press is looked at.
        bool escape = ::PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) && msg.wParam == VK_ESCAPE;
        if (app->IsStartupPending(true) || escape)
            CQSAppServices::Get()->Output(L"Timer ignored due to pending activity.", CQSAppServices::outPane);
        else
            app->m_bTimerRequested = true;
        return;
    }
    if (m_nFlashCount == -1) return;
    // A requested flash keeps flashing at 0 until a window of this thread has the focus. That tick
    // sets 4, the next three count to 3, 2 and 1, and the one after stops the timer and sets -1:
    // five flashes from the moment the focus is seen.
    if (m_nFlashCount == 0) {
        if (::GetFocus()) m_nFlashCount = kFlashTicks;
    } else if (m_nFlashCount == 1) {
        KillTimer(kTimerFlash);
        m_nFlashCount = -1;
    } else {
        --m_nFlashCount;
    }
    ::FlashWindow(m_hWnd, TRUE);
}

void CiMoxelMainFrame::OnDestroy()
{
    KillTimer(kTimerAutomation);
    CMDIFrameWndEx::OnDestroy();
}

// Closes in a fixed order: the exit event, the save questions, the script parts, and last the
// frame itself. A refused save returns before the console and the script engine are touched, so
// the program can be used on as before.
void CiMoxelMainFrame::OnClose()
{
    if (state() & CiMoxelState::eStateDropDown) return; // a calendar cell replays a click
    // The event comes before the save questions, so changes its handlers make to documents are
    // still asked about.
    if (CiXApp* xapp = CiXApp::GetApp(false)) xapp->FireExit();
    // Only a visible frame asks here; a hidden one goes straight on to the closing steps.
    if (IsWindowVisible()) {
        AfxOleSetUserCtrl(TRUE);
        if (!AfxGetApp()->SaveAllModified()) return;
        // Every document was saved or let go: the frame's own close must not ask again.
        clearModifiedFlags();
    }
    // This object lives until the function ends, so the closing state covers the base class close
    // as well.
    CiMoxelState closing(CiMoxelState::eStateMainFrameClosing);
    // The console resets its cache while the script engine is still open, and both steps come
    // before the base class destroys the frame with its panes.
    if (auto* console = dynamic_cast<CiMoxelScriptEditCtrlEx*>(GetConsoleCtrl())) console->ResetNamedItemCache();
    if (CiMoxelApp* app = kvApp()) app->CloseAppScriptEngine();
    CMDIFrameWndEx::OnClose();
}

// Asks each document of each template, hidden ones included, and stops at the first that reports
// changes.
bool CiMoxelMainFrame::anyModified() const
{
    CWinApp* app = AfxGetApp();
    for (POSITION tp = app->GetFirstDocTemplatePosition(); tp;) {
        CDocTemplate* tpl = app->GetNextDocTemplate(tp);
        for (POSITION dp = tpl->GetFirstDocPosition(); dp;)
            if (tpl->GetNextDoc(dp)->IsModified()) return true;
    }
    return false;
}

// Called once the user's answer is settled, saved or discarded, so that later closing code finds
// nothing to ask about.
void CiMoxelMainFrame::clearModifiedFlags()
{
    CWinApp* app = AfxGetApp();
    for (POSITION tp = app->GetFirstDocTemplatePosition(); tp;) {
        CDocTemplate* tpl = app->GetNextDocTemplate(tp);
        for (POSITION dp = tpl->GetFirstDocPosition(); dp;) tpl->GetNextDoc(dp)->SetModifiedFlag(FALSE);
    }
}

// TRUE lets the session end and FALSE holds it. A block reason left from an earlier refusal is
// taken away first; a new one is set when the user cancels or a document is still modified after
// saving.
BOOL CiMoxelMainFrame::OnQueryEndSession()
{
    ::ShutdownBlockReasonDestroy(m_hWnd);
    if (!anyModified()) {
        clearModifiedFlags();
        return TRUE;
    }
    int answer = AfxMessageBox(L"Do you want to Save Changes?\n", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == 0) return TRUE; // boxes are swallowed: Windows goes on
    // The user gives up the changes, so the flags are cleared and the closing that follows does
    // not ask about them again.
    if (answer == IDNO) {
        clearModifiedFlags();
        return TRUE;
    }
    if (answer == IDYES) {
        {
            // The inner block ends the save-all state as soon as saving is done, before the
            // documents are checked again.
            CiMoxelState saveAll(CiMoxelState::eStateSaveAll);
            AfxGetApp()->SaveAllModified();
        }
        // Success is read from the documents, not from the save call: one that is still modified,
        // for instance after a cancelled file dialog, holds the session.
        if (!anyModified()) return TRUE;
    }
    ::ShutdownBlockReasonCreate(m_hWnd, L"Shudown cancelled.");
    return FALSE;
}

void CiMoxelMainFrame::OnEndSession(BOOL bEnding)
{
    CiMoxelApp* app = kvApp();
    // -1 marks a session end that was already dealt with, so a repeated message does not save and
    // revoke a second time.
    if (!app || app->m_nSuppressBoxes == -1) return;
    if (bEnding) {
        // The process ends once this returns, without ExitInstance: the settings are saved now, and
        // the class objects withdrawn so that a later client starts a program of its own instead
        // of reaching one that is gone.
        app->SaveStdProfileSettings();
        COleObjectFactory::RevokeAll();
        app->m_nSuppressBoxes = -1; // no box may hold up the end of the session
        CMDIFrameWndEx::OnEndSession(bEnding);
    } else {
        // The session goes on after all, so message boxes are allowed again.
        app->m_nSuppressBoxes = 0;
    }
}

// Null until both the pane and the console inside it have windows. OnCmdMsg runs during the
// frame's own creation too and relies on this.
CWnd* CiMoxelMainFrame::GetConsoleCtrl() const
{
    if (!m_pCommandPane || !m_pCommandPane->GetSafeHwnd()) return nullptr;
    CWnd* console = &GetCommandPane()->GetConsole();
    return console->GetSafeHwnd() ? console : nullptr;
}

LRESULT CiMoxelMainFrame::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    if (state() & CiMoxelState::eStateStartup) return 0;
    // The first pane is cleared before the ids are filtered, so a message that shows nothing does
    // not leave the previous text standing.
    if (m_wndStatusBar.GetSafeHwnd()) m_wndStatusBar.SetPaneText(0, L"");
    const UINT id = static_cast<UINT>(wParam);
    if (id >= 1 && id <= 199) return 0;
    CWinApp* app = AfxGetApp();
    // The awaiting text replaces the idle message only when the program was started for a DDE file
    // command and its show value lies between 1 and 11. Other messages are displayed unchanged.
    if (id == AFX_IDS_IDLEMESSAGE && app && app->m_pCmdInfo && app->m_nDDECmdShow >= 1 && app->m_nDDECmdShow <= 11 &&
        app->m_pCmdInfo->m_nShellCommand == CCommandLineInfo::FileDDE) {
        CString awaiting;
        awaiting.LoadString(IDS_KV_AWAITING_DDE);
        // With an id of 0 the base class shows the string passed in lParam. The local string
        // outlives the call, so the pointer stays valid.
        return CMDIFrameWndEx::OnSetMessageString(0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(awaiting)));
    }
    return CMDIFrameWndEx::OnSetMessageString(wParam, lParam);
}

LRESULT CiMoxelMainFrame::OnDDETerminate(WPARAM wParam, LPARAM)
{
    HWND partner = reinterpret_cast<HWND>(wParam);
    // The DDE protocol expects each side to answer a terminate with its own, and the answer is
    // posted, not sent. The partner may be gone by now, so its window is checked first.
    if (::IsWindow(partner)) ::PostMessageW(partner, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(m_hWnd), 0);
    return 0;
}

LRESULT CiMoxelMainFrame::OnFindReplace(WPARAM wParam, LPARAM lParam)
{
    // The grid view does the search; other views have no find of their own here.
    CView* view = GetActiveFrame() ? GetActiveFrame()->GetActiveView() : nullptr;
    const CiMoxelGridConnection& grids = CiMoxelApp::GridDocuments();
    // The hook may be unset, so it is tested before it is called. The message goes on unchanged,
    // and the grid view's result is returned to the dialog.
    if (view && grids.isGridView && grids.isGridView(view)) return view->SendMessage(s_nFindReplaceMsg, wParam, lParam);
    return 0;
}

void CiMoxelMainFrame::togglePane(CWnd* pPane)
{
    // A null pointer gives null here as well, so the command does nothing for a pane that was not
    // created.
    auto* pane = dynamic_cast<CBasePane*>(pPane);
    if (!pane || !pane->GetSafeHwnd()) return;
    // The frame takes the focus first, so that it is not left in a pane that is about to be
    // hidden.
    SetFocus();
    pane->ShowPane(!pane->IsVisible(), FALSE, FALSE);
    RecalcLayout();
}

void CiMoxelMainFrame::OnViewSourceWnd()
{
    togglePane(m_pSourcePane.get());
}

void CiMoxelMainFrame::OnUpdateViewSourceWnd(CCmdUI* pCmdUI)
{
    bool exists = m_pSourcePane && m_pSourcePane->GetSafeHwnd();
    pCmdUI->Enable(exists);
    pCmdUI->SetCheck(exists && m_pSourcePane->IsVisible());
}

void CiMoxelMainFrame::OnUpdateViewSourceWndAgent(CCmdUI* pCmdUI)
{
    bool exists = m_pSourcePane && m_pSourcePane->GetSafeHwnd();
    // This command shares the toggling handler with the plain one. Being enabled only while the
    // pane is hidden makes it a command that only shows the pane.
    pCmdUI->Enable(loadedAgent("CiMoxelAgentOleDb") && exists && !m_pSourcePane->IsVisible());
}

void CiMoxelMainFrame::OnViewOutputWnd()
{
    togglePane(m_pHistoryPane.get());
}

void CiMoxelMainFrame::OnUpdateViewOutputWnd(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_pHistoryPane && m_pHistoryPane->GetSafeHwnd() && m_pHistoryPane->IsVisible());
}

void CiMoxelMainFrame::OnViewCommandWnd()
{
    togglePane(m_pCommandPane.get());
}

void CiMoxelMainFrame::OnUpdateViewCommandWnd(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_pCommandPane && m_pCommandPane->GetSafeHwnd() && m_pCommandPane->IsVisible());
}

void CiMoxelMainFrame::OnViewCaptionBar()
{
    if (!m_wndCaptionBar.GetSafeHwnd()) return;
    // The bar is shown or hidden as a plain window, so the layout has to be computed again for the
    // document area to give up or take over its strip.
    m_wndCaptionBar.ShowWindow(m_wndCaptionBar.IsWindowVisible() ? SW_HIDE : SW_SHOW);
    RecalcLayout(FALSE);
}

void CiMoxelMainFrame::OnUpdateViewCaptionBar(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_wndCaptionBar.GetSafeHwnd() && m_wndCaptionBar.IsWindowVisible());
}

void CiMoxelMainFrame::shellOpen(const CString& target)
{
    // The targets are the installed help pages and their folder: one that is not there is said so
    // here, as the shell would otherwise start a browser or explorer only to show its own error.
    if (::GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES) {
        // With SEE_MASK_FLAG_NO_UI the shell shows no error box of its own; a failed start falls
        // through to the status message, just like a missing file.
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_FLAG_NO_UI;
        info.lpFile = target;
        info.nShow = SW_SHOWNORMAL;
        if (::ShellExecuteExW(&info)) return;
    }
    // A page that is not installed would otherwise leave the user with nothing at all.
    CString text;
    text.Format(L"Could not open %s.", target.GetString());
    CiMoxelApp::PrintStatus(text, true, false, true, true, false);
}

void CiMoxelMainFrame::OnGettingStarted()
{
    shellOpen(GetGettingStartedPage());
}

void CiMoxelMainFrame::OnScriptStartupToggle()
{
    if (CiMoxelApp* app = kvApp()) app->m_bAutoRunGridScript = !app->m_bAutoRunGridScript;
}

void CiMoxelMainFrame::OnUpdateScriptStartupToggle(CCmdUI* pCmdUI)
{
    CiMoxelApp* app = kvApp();
    pCmdUI->SetCheck(app && app->m_bAutoRunGridScript);
}

void CiMoxelMainFrame::OnRecordToggle()
{
    if (CiMoxelApp* app = kvApp()) app->m_bRecordScript = !app->m_bRecordScript;
}

void CiMoxelMainFrame::OnUpdateRecordToggle(CCmdUI* pCmdUI)
{
    CiMoxelApp* app = kvApp();
    pCmdUI->SetCheck(app && app->m_bRecordScript);
}

void CiMoxelMainFrame::OnJavaScriptToggle()
{
    CiMoxelApp* app = kvApp();
    if (!app) return;
    // The language offered is the one that is not in use now.
    const CString language = app->m_bJavaScript ? L"Basic" : L"JavaScript";
    // A stored 0 or a missing value means to ask. Only IDYES is ever written below, so ticking the
    // box and answering No asks again next time, while ticking it with Yes switches silently from
    // then on.
    int answer = app->GetProfileInt(L"Confirmation", L"AlwaysToggleScript", 0);
    if (answer == 0) {
        if (automationBusy()) {
            // A dialog would hold up the client's call until someone answered it, so the switch
            // goes through without one.
            answer = IDYES;
        } else {
            CTaskDialog dialog(L"The command window updates after you exit and restart the application.",
                               L"Do you want to set the default formula and macro language to " + language + L"?",
                               L"Korvane", TDCBF_YES_BUTTON | TDCBF_NO_BUTTON | TDCBF_CANCEL_BUTTON);
            dialog.SetMainIcon(TD_WARNING_ICON);
            dialog.SetVerificationCheckboxText(L"Do not show this message again.");
            dialog.SetVerificationCheckbox(FALSE);
            answer = static_cast<int>(dialog.DoModal(m_hWnd));
            if (answer == IDYES && dialog.GetVerificationCheckboxState())
                app->WriteProfileInt(L"Confirmation", L"AlwaysToggleScript", IDYES);
        }
    }
    if (answer == IDYES) app->m_bJavaScript = !app->m_bJavaScript;
}

void CiMoxelMainFrame::OnUpdateJavaScriptToggle(CCmdUI* pCmdUI)
{
    CiMoxelApp* app = kvApp();
    pCmdUI->SetCheck(app && app->m_bJavaScript);
}

// The documents in template order; with includeHidden also those whose first view is hidden.
void CiMoxelMainFrame::visibleDocuments(CObList* pList, bool includeHidden) const
{
    pList->RemoveAll();
    CWinApp* app = AfxGetApp();
    for (POSITION tp = app->GetFirstDocTemplatePosition(); tp;) {
        CDocTemplate* tpl = app->GetNextDocTemplate(tp);
        for (POSITION dp = tpl->GetFirstDocPosition(); dp;) {
            CDocument* doc = tpl->GetNextDoc(dp);
            // The first view stands for the whole document. IsWindowVisible is false when a parent
            // is hidden, so a hidden child frame makes its document count as hidden. A document
            // without a view is listed only with includeHidden.
            POSITION vp = doc->GetFirstViewPosition();
            CView* view = vp ? doc->GetNextView(vp) : nullptr;
            if (includeHidden || (view && view->GetSafeHwnd() && view->IsWindowVisible())) pList->AddTail(doc);
        }
    }
}

void CiMoxelMainFrame::closeDocuments(CView* pKeep)
{
    CWinApp* app = AfxGetApp();
    for (POSITION tp = app->GetFirstDocTemplatePosition(); tp;) {
        CDocTemplate* tpl = app->GetNextDocTemplate(tp);
        CObList docs; // closing changes the template's list: walk a copy
        for (POSITION dp = tpl->GetFirstDocPosition(); dp;) docs.AddTail(tpl->GetNextDoc(dp));
        for (POSITION dp = docs.GetHeadPosition(); dp;) {
            auto* doc = static_cast<CDocument*>(docs.GetNext(dp));
            POSITION vp = doc->GetFirstViewPosition();
            CView* view = vp ? doc->GetNextView(vp) : nullptr;
            // Hidden documents and those without a view window stay open. With a null pKeep no
            // visible document is spared.
            if (!view || !view->GetSafeHwnd() || !view->IsWindowVisible() || view == pKeep) continue;
            if (!doc->SaveModified()) break; // a refusal skips the rest of this template's documents
            // Closing may delete the document, so it is not used after this; the walk has already
            // moved on to the next entry of the copy.
            doc->OnCloseDocument();
        }
    }
}

void CiMoxelMainFrame::OnWindowCloseAll()
{
    closeDocuments(nullptr);
}

void CiMoxelMainFrame::OnUpdateWindowCloseAll(CCmdUI* pCmdUI)
{
    CObList docs;
    visibleDocuments(&docs, false);
    pCmdUI->Enable(!docs.IsEmpty());
}

void CiMoxelMainFrame::OnWindowCloseOthers()
{
    CMDIChildWnd* child = MDIGetActive();
    CView* keep = child ? child->GetActiveView() : nullptr;
    // Without an active view nothing is closed: passing null on would close every visible
    // document.
    if (keep) closeDocuments(keep);
}

void CiMoxelMainFrame::OnUpdateWindowCloseOthers(CCmdUI* pCmdUI)
{
    CObList docs;
    visibleDocuments(&docs, false);
    // Two documents are the least for which there is another one to close besides the active one.
    pCmdUI->Enable(MDIGetActive() && docs.GetCount() >= 2);
}

void CiMoxelMainFrame::OnWindowShowHidden()
{
    CObList docs;
    visibleDocuments(&docs, true);
    // Counted over all documents before any are skipped, so a frame is maximised only if its
    // document is the sole one open.
    const bool onlyOne = docs.GetCount() == 1;
    for (POSITION dp = docs.GetHeadPosition(); dp;) {
        auto* doc = dynamic_cast<CiMoxelDoc*>(docs.GetNext(dp));
        if (!doc) continue;
        POSITION vp = doc->GetFirstViewPosition();
        CView* view = vp ? doc->GetNextView(vp) : nullptr;
        if (!view || !view->GetSafeHwnd() || view->IsWindowVisible()) continue;
        CFrameWnd* frame = view->GetParentFrame();
        if (!frame) continue;
        frame->ShowWindow(onlyOne ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        // If no child is active yet, the first frame shown is activated; otherwise the active
        // document keeps its place.
        if (!MDIGetActive()) frame->ActivateFrame();
    }
    if (CiMoxelApp* app = kvApp()) app->m_bRefreshTitle = true;
}

void CiMoxelMainFrame::OnUpdateWindowShowHidden(CCmdUI* pCmdUI)
{
    CObList docs;
    visibleDocuments(&docs, true);
    bool hidden = false;
    for (POSITION dp = docs.GetHeadPosition(); dp && !hidden;) {
        auto* doc = static_cast<CDocument*>(docs.GetNext(dp));
        POSITION vp = doc->GetFirstViewPosition();
        CView* view = vp ? doc->GetNextView(vp) : nullptr;
        // The walk ends at the first hidden document, as one is enough to enable the command.
        hidden = view && view->GetSafeHwnd() && !view->IsWindowVisible();
    }
    pCmdUI->Enable(hidden);
}

void CiMoxelMainFrame::OnWindowHide()
{
    // The cast selects the view overload, since a bare null pointer fits both. Null stands for the
    // active child's view.
    HideDocumentFrame(static_cast<CView*>(nullptr));
}

void CiMoxelMainFrame::OnUpdateWindowHide(CCmdUI* pCmdUI)
{
    CMDIChildWnd* child = MDIGetActive();
    CView* view = child ? child->GetActiveView() : nullptr;
    // The command hides only script editors, although HideDocumentFrame itself would hide any
    // child frame.
    pCmdUI->Enable(view && view->IsKindOf(RUNTIME_CLASS(CiMoxelScriptEditorView)));
}

bool CiMoxelMainFrame::HideDocumentFrame(CView* pView)
{
    if (!pView) {
        CMDIChildWnd* child = MDIGetActive();
        pView = child ? child->GetActiveView() : nullptr;
    }
    // A view in a hidden frame does not count as visible, so hiding the same document twice
    // returns false the second time.
    if (!pView || !pView->GetSafeHwnd() || !pView->IsWindowVisible()) return false;
    return HideDocumentFrame(pView->GetParentFrame());
}

bool CiMoxelMainFrame::HideDocumentFrame(CFrameWnd* pFrame)
{
    if (!pFrame || !pFrame->GetSafeHwnd() || !pFrame->IsWindowVisible()) return false;
    // The activation moves on while the frame is still visible, so that the hidden frame does not
    // remain the active child.
    if (MDIGetActive() == pFrame) MDINext(); // the next child becomes the active one
    pFrame->ShowWindow(SW_HIDE);
    if (CiMoxelApp* app = kvApp()) app->m_bRefreshTitle = true;
    return true;
}

void CiMoxelMainFrame::OnWindowManager()
{
    ShowWindowsDialog();
}

void CiMoxelMainFrame::OnUpdateWindowManager(CCmdUI* pCmdUI)
{
    CObList docs;
    visibleDocuments(&docs, false);
    pCmdUI->Enable(!docs.IsEmpty());
}

void CiMoxelMainFrame::OnRecalc()
{
    // Nothing is calculated here: the frame and all its child windows are invalidated and
    // repainted before the call returns.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CiMoxelMainFrame::OnUpdateEditClear(CCmdUI* pCmdUI)
{
    wchar_t cls[32] = L"";
    HWND focus = ::GetFocus();
    if (focus) ::GetClassNameW(focus, cls, 32);
    // The focus window is judged by its class name alone. Without a focus window the name stays
    // empty and the command is disabled; the same happens while a label is edited, because the
    // focus is then in an edit box.
    pCmdUI->Enable(_wcsicmp(cls, WC_LISTVIEWW) == 0);
}

void CiMoxelMainFrame::OnColumnCommand()
{
    // The column list control handles these when it has the focus.
}

void CiMoxelMainFrame::OnHelpCmd()
{
    CMDIFrameWndEx::OnHelp();
}

void CiMoxelMainFrame::OnHelpFinder()
{
    AfxGetApp()->WinHelpInternal(0, HELP_FINDER);
}

CString CiMoxelMainFrame::GetHelpLocation()
{
    // The folder name is appended directly, so GetExeFolder has to return its path with a closing
    // backslash.
    return CiXApp::GetExeFolder() + L"Help\\";
}

CString CiMoxelMainFrame::GetGettingStartedPage()
{
    return GetHelpLocation() + L"gettingstarted.html";
}

CString CiMoxelMainFrame::HelpPageFor(DWORD_PTR ctx)
{
    struct Entry {
        DWORD_PTR id;
        const wchar_t* page;
    };
    static const Entry pages[] = {
        {0x10172, L"command.htm"},   {0x19C46, L"udl.htm"},     {0x19C47, L"udl.htm"},
        {0x2006A, L"projects.htm"},  {0x2006D, L"history.htm"}, {0x20080, L"app.htm"},
        {0x200C9, L"drawing.htm"},   {0x200CA, L"script.htm"},  {0x200CB, L"script.htm"},
        {0x200D0, L"script.htm"},    {0x200D1, L"script.htm"},  {0x200CF, L"sql.htm"},
        {0x20173, L"sql.htm"},       {0x200D2, L"patch.htm"},   {0x200D3, L"link.htm"},
        {0x2016B, L"link.htm"},      {0x20174, L"link.htm"},    {0x200D4, L"settings.htm"},
        {0x20180, L"grid.htm"},      {0x20187, L"grid.htm"},    {0x2018A, L"grid.htm"},
        {0x2018D, L"grid.htm"},      {0x201FB, L"grid.htm"},    {0x20181, L"script.htm"},
        {0x20185, L"script.htm"},    {0x2018E, L"tools.htm"},   {0x2018F, L"tools.htm"},
        {0x201F6, L"column.htm"},    {0x201F7, L"column.htm"},  {0x201FD, L"column.htm"},
        {0x201FE, L"column.htm"},    {0x201FA, L"formulas.htm"}, {0x20FA0, L"agentdesktop.htm"},
    };
    // Several contexts share a page, and each id is listed once, so the order of the table does
    // not matter. An unknown context gives an empty name, and HelpTarget then stays at the help
    // folder.
    for (const Entry& e : pages)
        if (e.id == ctx) return e.page;
    return CString();
}

CString CiMoxelMainFrame::HelpTarget(DWORD_PTR dwData, UINT nCmd)
{
    CString target = GetHelpLocation();
    // Only a context request adds a page; other commands, such as HELP_FINDER, open the help
    // folder itself.
    if (nCmd == HELP_CONTEXT || nCmd == 15) target += HelpPageFor(dwData);
    // The table says ".htm" while the target needs ".html": context 0x20174 gives "link.htm" and
    // so "link.html" in the help folder. A bare folder path does not end in ".htm" and is left
    // alone.
    if (target.Right(4).CompareNoCase(L".htm") == 0) target += L"l";
    return target;
}

void CiMoxelMainFrame::WinHelpInternal(DWORD_PTR dwData, UINT nCmd)
{
    // Overrides MFC's help entry point, so that help requests open the installed pages and no help
    // viewer.
    shellOpen(HelpTarget(dwData, nCmd));
}

namespace {

// The edit window of the active view whose caret the ROW and COL indicators show, or null.
HWND activeEditWindow(CFrameWnd* main)
{
    CFrameWnd* frame = main->GetActiveFrame();
    CView* view = frame ? frame->GetActiveView() : nullptr;
    if (!view || !view->GetSafeHwnd()) return nullptr;
    // A rich edit view is itself the edit window, while a script view holds its edit control as a
    // separate window.
    if (view->IsKindOf(RUNTIME_CLASS(CRichEditView))) return view->m_hWnd;
    if (auto* script = dynamic_cast<CQSScriptViewBase*>(view))
        if (CWnd* edit = script->GetEditCtrl()) return edit->GetSafeHwnd();
    return nullptr;
}

// Line (0-based) and column (0-based) of the selection's end in a rich edit window.
void caretPosition(HWND edit, long* line, long* column)
{
    CHARRANGE range{};
    ::SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    *line = static_cast<long>(::SendMessageW(edit, EM_EXLINEFROMCHAR, 0, range.cpMax));
    *column = range.cpMax - static_cast<long>(::SendMessageW(edit, EM_LINEINDEX, *line, 0));
}

// The current cell of the active grid view (through the grid documents' hook).
bool activeGridCell(CFrameWnd* main, long* row, long* col)
{
    CFrameWnd* frame = main->GetActiveFrame();
    CView* view = frame ? frame->GetActiveView() : nullptr;
    // Both hooks are tested before use, and the view must be a grid view before it is asked for
    // its cell.
    const CiMoxelGridConnection& grids = CiMoxelApp::GridDocuments();
    return view && grids.isGridView && grids.isGridView(view) && grids.viewCurrentCell &&
           grids.viewCurrentCell(view, row, col);
}

// The ROW (column false) or COL indicator's text: the caret's line or column, 1-based, in the
// active edit window, else the active grid cell's row or column; empty when there is neither.
CString caretIndicatorText(CFrameWnd* main, bool column)
{
    CString text;
    if (HWND edit = activeEditWindow(main)) {
        long line = 0, col = 0;
        caretPosition(edit, &line, &col);
        // The caret values count from 0 and are raised by one, whereas grid cells are shown as
        // they come.
        text.Format(L"%ld", (column ? col : line) + 1);
    } else {
        long row = 0, col = 0;
        // 0 stands for no cell, and values below 1 leave the indicator empty.
        const long at = activeGridCell(main, &row, &col) ? (column ? col : row) : 0;
        if (at > 0) text.Format(L"%ld", at);
    }
    return text;
}

// Whether an outside client or a script listens to the Application object's events.
bool appHasEventSinks(CiXApp* xapp)
{
    bool sinks = false;
    IConnectionPointContainer* container = nullptr;
    // The dispatch pointer is fetched without adding a reference, so it is not released here. The
    // interfaces obtained from it, and from each other below, each carry one and are released at
    // their own level.
    if (FAILED(xapp->GetIDispatch(FALSE)->QueryInterface(IID_IConnectionPointContainer,
                                                          reinterpret_cast<void**>(&container))))
        return false;
    IEnumConnectionPoints* points = nullptr;
    if (SUCCEEDED(container->EnumConnectionPoints(&points))) {
        IConnectionPoint* point = nullptr;
        while (!sinks && points->Next(1, &point, nullptr) == S_OK) {
            IEnumConnections* connections = nullptr;
            if (SUCCEEDED(point->EnumConnections(&connections))) {
                CONNECTDATA data{};
                // One connection on one point settles the answer. The sink pointer handed out with
                // it carries a reference, so it is released although it is not used.
                if (connections->Next(1, &data, nullptr) == S_OK) {
                    sinks = true;
                    if (data.pUnk) data.pUnk->Release();
                }
                connections->Release();
            }
            point->Release();
        }
        points->Release();
    }
    container->Release();
    return sinks;
}

} // namespace

void CiMoxelMainFrame::OnUpdateIndicatorRun(CCmdUI* pCmdUI)
{
    CiXApp* xapp = CiXApp::GetApp(false);
    CString text;
    if (xapp) {
        bool fx = false, run = false;
        CObList docs;
        CQSAppServices::Get()->GetOpenDocuments(&docs);
        // RUN outranks FX, so the walk can stop at the first running script, while a document that
        // only sets FX has to let it go on.
        for (POSITION pos = docs.GetHeadPosition(); pos && !run;) {
            auto* doc = dynamic_cast<CQSScriptDoc*>(docs.GetNext(pos));
            if (!doc) continue;
            const CiMoxelGridConnection& grids = CiMoxelApp::GridDocuments();
            if (grids.peerFormulaModeOff && grids.peerFormulaModeOff(doc)) fx = true;
            CQSEngine* engine = doc->GetEngine();
            // RUN needs a connected engine and a listener on the application's events. The engine
            // state is tested first, because looking for listeners takes a chain of COM calls and
            // this runs on each update of the status bar.
            if (engine && engine->GetScriptStateValue() == SCRIPTSTATE_CONNECTED && appHasEventSinks(xapp)) run = true;
        }
        // Without a running script, one grid with its formula mode off is enough for FX; otherwise
        // the indicator is empty.
        text = run ? L"RUN" : fx ? L"FX" : L"";
    }
    pCmdUI->SetText(text);
}

void CiMoxelMainFrame::OnUpdateIndicatorRow(CCmdUI* pCmdUI)
{
    pCmdUI->SetText(caretIndicatorText(this, false));
}

void CiMoxelMainFrame::OnUpdateIndicatorCol(CCmdUI* pCmdUI)
{
    pCmdUI->SetText(caretIndicatorText(this, true));
}
