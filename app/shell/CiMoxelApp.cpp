// The application object: start-up, shut-down, the framework overrides, the shell command of the
// command line and the idle-time work.
#include "CiMoxelApp.h"

#include "CiMoxelAppHooks.h"
#include "CiMoxelAppIds.h"
#include "CiMoxelState.h"
#include "CiMoxelEngine.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelWaitCursor.h"
#include "CiLoadingTracker.h"
#include "CiInterfaceTracker.h"
#include "CiMoxelScriptEngine.h"
#include "CiMoxelScriptEditorDoc.h"
#include "CiMoxelOleTemplateServer.h"
#include "CiXApp.h"
#include "CiXHost.h"
#include "CiMoxelScriptShell.h"
#include "CiMoxelAppServices.h"
#include "CiMoxelShellSite.h"
#include "CiXShellSite.h"
#include "QSAppServices.h"
#include "kvmodal.h"
#include "kvoledisp.h"
#include "kvoledrop.h"
#include "kvolefact.h"
#include "kvrichedit.h"
#include "kvtooltipex.h"
#include "iwnd.h"
#include "ifu.h"

#include <bcrypt.h>
#include <shellapi.h>

// Runs the desktop program from start to exit. InitInstance prepares OLE, settings, agents and the
// main window, then hands the parsed command line to ProcessShellCommand, which puts most file
// opening and script runs off by setting m_bDeferred. OnIdle later calls ProcessShellCommand again
// under the shell-command state and works through the queues one piece per call, so a window
// exists before documents open. Results meet in m_nExitCode, where a code already set is kept, and
// ExitInstance returns it. Message boxes pass through DoMessageBox, whose suppress counter also
// tells ExitInstance that a script error is still pending.
IMPLEMENT_DYNAMIC(CiMoxelApp, CQSScriptApp)

int CiMoxelApp::s_nUserLocks = 0;
bool CiMoxelApp::s_bSignInRefreshed = false;
bool CiMoxelApp::s_bCleanupDone = false;

namespace {

// Idle-loop constants.
constexpr int kSignInTick = 100;          // quiet calls before the sign-in refresh
// Tick 100 is a multiple of 50 but lies below this limit, so the first cleanup comes at tick 150
// and does not share a call with the sign-in refresh.
constexpr int kCleanupFirstTick = 101;    // the cache cleanup runs from here on ...
constexpr int kCleanupEvery = 50;         // ... at every 50th quiet call
// Bounds how long one idle call can be busy emptying a large table.
constexpr int kReleaseRowsPerCall = 102400;
constexpr int kHiddenExitTicks = 10;
constexpr UINT kCmdQuickExit = 40979;
// The exit code of a run whose script could not be opened or failed with an error.
constexpr int kExitScriptFailed = -1;

// Settings section of the scripts from outside the user's folders that the user let run.
constexpr const wchar_t* kTrustedScriptsSection = L"Trusted Scripts";

// Prefix test on whole folder names, ignoring case. The folder itself does not count as being
// under itself.
bool pathUnder(const CString& path, CString folder)
{
    // An empty folder would become a lone backslash below and match every network path.
    if (folder.IsEmpty())
        return false;
    // Without the closing backslash, C:\Work would also match C:\Workshop\a.txt.
    if (folder.Right(1) != L"\\")
        folder += L"\\";
    return path.GetLength() > folder.GetLength() && path.Left(folder.GetLength()).CompareNoCase(folder) == 0;
}

CString fullPath(const CString& path)
{
    wchar_t buffer[MAX_PATH * 4];
    // When the buffer is too small the call returns the size it needs, so a result at or above the
    // buffer size means failure, and the path is given back unchanged.
    DWORD n = GetFullPathNameW(path.GetString(), DWORD(std::size(buffer)), buffer, nullptr);
    return n && n < std::size(buffer) ? CString(buffer) : path;
}

// SHA-256 of a file's content as upper-case hex; empty when the file cannot be read.
CString fileSha256(const CString& path)
{
    // Sharing for reading only makes the open fail while another program holds the file open for
    // writing, and the caller then gets an empty hash.
    HANDLE file = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return CString();
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    CString hex;
    // The && order matters: the hash object is created only once the provider is open. After a
    // failure either handle may still be null, which the clean-up below allows for.
    if (BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
        BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0))) {
        BYTE buffer[65536];
        DWORD read = 0;
        bool ok = true;
        while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read)
            ok = ok && BCRYPT_SUCCESS(BCryptHashData(hash, buffer, read, 0));
        // SHA-256 gives 32 bytes, written as 64 hex digits.
        BYTE digest[32];
        if (ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof(digest), 0)))
            for (BYTE b : digest)
                hex.AppendFormat(L"%02X", b);
    }
    // The hash object belongs to the provider, so it is destroyed before the provider is closed.
    if (hash)
        BCryptDestroyHash(hash);
    if (alg)
        BCryptCloseAlgorithmProvider(alg, 0);
    CloseHandle(file);
    return hex;
}

} // namespace

CiMoxelApp::CiMoxelApp()
{
    // Box titles and the application's name read the product's name, not the program file's.
    free(const_cast<wchar_t*>(m_pszAppName));
    // Must be a heap copy made by the C runtime, because the framework releases this pointer with
    // free.
    m_pszAppName = _wcsdup(L"Korvane");
    // The same path that InitInstance builds from SetRegistryKey and the profile name; change them
    // together.
    m_strRegistryBase = L"tarnwick\\korvane\\3.2";
    // Made before any document template exists. AddDocumentTemplates deletes it again if no
    // template has been connected to it by then.
    m_pTemplateServer = new CiMoxelOleTemplateServer(&TemplateServerRequest, 0);
    m_pMacros = CiMoxelAppHooks::NewMacroList();
    // Stays set through the whole start-up; OnIdle clears it once the earlier idle work has run
    // out.
    CiMoxelState::m_fState |= CiMoxelState::eStateStartup;
}

CiMoxelApp::~CiMoxelApp()
{
    delete m_pScriptEngine;
    m_pScriptEngine = nullptr;
    delete m_pTemplateServer;
    m_pTemplateServer = nullptr;
    CiMoxelAppHooks::DeleteMacroList(m_pMacros);
    m_pMacros = nullptr;
    // Deletes what the idle loop did not get to before the program ended.
    while (!m_releaseQueue.IsEmpty())
        delete m_releaseQueue.RemoveHead();
    m_debugApp.Destroy();
}

CiMoxelApp* CiMoxelApp::Get()
{
    // Null when there is no application object or when it is of another class, so static callers
    // must test the result.
    return dynamic_cast<CiMoxelApp*>(AfxGetApp());
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

BOOL CiMoxelApp::InitInstance()
{
    CiMoxelState inInit(CiMoxelState::eStateInitInstance);

    CiMoxelAppHooks::InstallDocManager(this);
    CiMoxelAppServices::Install(this);
    CiXShellSite::Install(&CiMoxelShellSite::Instance());
    // A script error's box is swallowed; still pending at the end, it makes the run fail.
    CiMoxelScriptShell::m_pfnSuppressNextBox = [] {
        // One box is to be swallowed. DoMessageBox counts this back to 0 when the box comes, and
        // the quiet idle step clears it as well.
        if (CiMoxelApp* pApp = Get())
            pApp->m_nSuppressBoxes = 1;
    };

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = 0xFF;
    InitCommonControlsEx(&controls);

    // The result is kept and joined with that of the shell command further down.
    BOOL bResult = CWinApp::InitInstance();

    // The framework still calls ExitInstance after a FALSE here, and the 1 set below survives
    // because ExitInstance replaces only a zero code.
    if (!AfxOleInit()) {
        AfxMessageBox(IDP_KV_OLE_INIT_FAILED);
        m_nExitCode = 1;
        return FALSE;
    }
    // Loads the rich edit library, which must be present before a window of that control class can
    // be created.
    AfxInitRichEdit5();
    // SetRegistryKey also resets the profile name to the application name, so the profile name is
    // replaced after this call, and both must be done before settings are read.
    SetRegistryKey(L"tarnwick");
    free(const_cast<LPWSTR>(m_pszProfileName));
    m_pszProfileName = _wcsdup(L"korvane\\3.2");
    LoadStdProfileSettings(16);

    m_pScriptEngine = new CiMoxelScriptEngine(TRUE, nullptr, m_bJavaScript);

    AddDocumentTemplates();

    ParseCommandLine(m_cmdInfo);
    HandOverCommandLine();
    if (m_cmdInfo.m_bHidden)
        m_nCmdShow = SW_HIDE;
    UseBatchAnswers();

    // A null buffer asks only for the needed size, which is above 0 even for a variable with an
    // empty value. With the variable set, 0 becomes -2 and 1 becomes 2 with a warning, while -1 is
    // left for the relaunch test below.
    if (GetEnvironmentVariableW(L"ACINSTALLDIR", nullptr, 0) > 0) {
        if (m_cmdInfo.m_options.m_fAC == 0) {
            m_cmdInfo.m_options.m_fAC = -2;
        } else if (m_cmdInfo.m_options.m_fAC == 1) {
            m_cmdInfo.m_options.m_fAC = 2;
            PrintStatus(L"ACINSTALLDIR environment variable set\n\nKorvane may be running in an AutoCAD shell which can "
                        L"cause problems using ObjectDBX.",
                        true, false, true, false, true);
        }
    }
    if (m_cmdInfo.m_options.m_fAC == -1 && m_cmdInfo.m_nMode != CiMoxelCommandLineInfo::eModeAbout &&
        CiMoxelEngine::m_sCommandSwitch != L"KVPUB" && CiMoxelEngine::m_sCommandSwitch != L"KVSHARE" &&
        CiMoxelEngine::m_sCommandSwitch != L"KVSET") {
        // This process ends whether or not the new one could be started; the result is not looked
        // at.
        RelaunchForAutoCADShell();
        return FALSE;
    }

    // Agents come before the main frame because PreLoadState asks FindAgent which context menus to
    // add.
    LoadAgentModules();

    // The frame returned is only tested for null. The code below works through m_pMainWnd, so the
    // hook must have set it.
    CFrameWnd* pMainFrame = CiMoxelAppHooks::CreateMainFrame(this);
    if (!pMainFrame) {
        m_nExitCode = 1;
        return FALSE;
    }
    // The list is not used here: CheckConnections reports what is missing itself, and the start
    // goes on.
    CStringArray missing;
    CheckConnections(missing);

    m_pMainWnd->DragAcceptFiles();
    InitKeyboardManager();
    InitTooltipManager();
    CMFCToolTipInfo tipInfo;
    tipInfo.m_bVislManagerTheme = TRUE;
    if (CTooltipManager* pTips = GetTooltipManager())
        pTips->SetTooltipParams(AFX_TOOLTIP_TYPE_ALL, RUNTIME_CLASS(CMFCToolTipCtrl), &tipInfo);
    EnableShellOpen();
    // Class factories must be registered before the shell command runs, since a client that
    // started the program is waiting to create its object.
    COleObjectFactory::RegisterAll();

    // File arguments that found no place are said, not dropped silently.
    for (INT_PTR i = 0; i < m_cmdInfo.m_astrDropped.GetSize(); i++)
        PrintStatus(CString(L"Ignored: ") + m_cmdInfo.m_astrDropped[i] +
                        L" (only one file can be opened from the command line).",
                    true, false, true, true, true);

    // The refresh keeps the registration current where the user may write it; where it cannot be
    // written (no rights to the classes key) the program still starts.
    if (m_cmdInfo.m_bRefreshRegistration && !m_cmdInfo.m_bRegister &&
        m_cmdInfo.m_nShellCommand != CCommandLineInfo::AppUnregister)
        RegisterServerAndFileTypes(true, true, false);

    // The call stands on the left of && so that the shell command runs even when the base class's
    // start-up returned FALSE.
    bResult = ProcessShellCommand(m_cmdInfo) && bResult;

    if (bResult) {
        if (m_cmdInfo.m_bHidden)
            m_nCmdShow = SW_HIDE;
        // False when the program was started for an automation client; the window then stays
        // unshown and no lock is taken.
        if (AfxOleGetUserCtrl()) {
            // The value is still 1 only when ACINSTALLDIR is not set, since the check above turns
            // 1 into 2.
            if (m_cmdInfo.m_options.m_fAC == 1)
                m_pMainWnd->ShowWindow(SW_SHOWMINIMIZED);
            m_pMainWnd->ShowWindow(m_nCmdShow);
            m_pMainWnd->UpdateWindow();
            // The user's program keeps its Application object; a program started by an automation
            // client is not locked, so that it ends when its last client lets go.
            LockAutomationApp();
        }
    }
    return bResult;
}

int CiMoxelApp::ExitInstance()
{
    if (m_nSuppressBoxes != 0) {
        // A script error is still pending: the settings are saved, but the run failed. The class
        // objects go first: the process ends here, before OLE is shut down.
        SaveStdProfileSettings();
        // Withdraws the class objects so that no client can reach a process that is about to end.
        COleObjectFactory::RevokeAll();
        ExitProcess(DWORD(-1));
    }
    // The agents go while the manager's callbacks are still set, so their destructors can still
    // use them. The callbacks are cleared afterwards because they lead back into this object.
    while (!m_agents.IsEmpty())
        delete static_cast<CiMoxelAgent*>(m_agents.RemoveHead());
    if (CiMoxelAgentManager* pManager = CiMoxelAgent::GetManager()) {
        pManager->m_pfnResults = nullptr;
        pManager->m_pfnCommand = nullptr;
        pManager->m_pfnReleaseLater = nullptr;
    }
    // Counterpart of LockAutomationApp in InitInstance.
    UnlockAutomationApp();
    m_debugApp.Destroy();
    // Calls the base class directly because this class's own DoWaitCursor ignores -1.
    CQSScriptApp::DoWaitCursor(-1);
    // After unregistering, saving would write the settings keys anew.
    if (m_cmdInfo.m_nShellCommand != CCommandLineInfo::AppUnregister)
        SaveStdProfileSettings();
    // Order of precedence for the exit code: one set earlier in the run, then the base class's,
    // then the script host's.
    if (m_nExitCode == 0)
        m_nExitCode = CQSScriptApp::ExitInstance();
    // A script that ended the program with its own code (Host.Quit) gives the process's.
    if (m_nExitCode == 0 && CiXHost::m_nExitCode != 0)
        m_nExitCode = CiXHost::m_nExitCode;
    // Comes after the settings were saved, so that saving cannot write old values over the reset.
    if (m_bResetOnExit) {
        RegisterServerAndFileTypes(false, false, true);
        WriteProfileInt(L"Version", L"Build", 15);
    }
    return m_nExitCode;
}

bool CiMoxelApp::RelaunchForAutoCADShell()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return false;
    // Skips argv[0], the program name, because the module path found below takes its place. The
    // old ACS words are dropped and a single /acs is added.
    CString arguments = BuildRelaunchCommandLine(argc - 1, argv + 1) + L" /acs";
    LocalFree(argv);
    wchar_t program[MAX_PATH * 4];
    // A path that does not fit is cut off and the buffer size returned, so that result counts as
    // failure too.
    DWORD n = GetModuleFileNameW(nullptr, program, DWORD(std::size(program)));
    if (!n || n >= std::size(program))
        return false;
    return iWinExec(program, arguments.GetString(), nullptr, IWE_SHELLVIEW);
}

CString CiMoxelApp::QuoteArgument(const CString& arg)
{
    // Backslashes are literal except before a quote: those before a quote (and before the closing
    // quote) are doubled, the quote itself escaped.
    CString quoted = L"\"";
    // Backslashes are held back until the next character shows whether they must be doubled.
    int backslashes = 0;
    for (int i = 0; i < arg.GetLength(); i++) {
        wchar_t c = arg[i];
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        if (c == L'"') {
            // One backslash before a quote becomes three: two stand for the backslash and the
            // third escapes the quote.
            quoted.Append(CString(L'\\', backslashes * 2 + 1));
            quoted += L'"';
        } else {
            quoted.Append(CString(L'\\', backslashes));
            quoted += c;
        }
        backslashes = 0;
    }
    // An argument ending in one backslash, such as C:\dir\, ends in two inside the quotes;
    // otherwise the closing quote would be read as part of the argument.
    quoted.Append(CString(L'\\', backslashes * 2));
    quoted += L'"';
    return quoted;
}

CString CiMoxelApp::BuildRelaunchCommandLine(int argc, const wchar_t* const* argv)
{
    CString line;
    for (int i = 0; i < argc; i++) {
        CString arg(argv[i]);
        // Compares only the first four characters and minds the case, so longer words with this
        // beginning are left out as well.
        if (arg.Left(4) == L"/acs" || arg.Left(4) == L"-acs")
            continue;
        if (!line.IsEmpty())
            line += L' ';
        line += QuoteArgument(arg);
    }
    return line;
}

void CiMoxelApp::AddDocumentTemplates()
{
    CiMoxelAppHooks::AddDocumentTemplates(this);
    // The template server serves the grid snapshot template only; without grid documents it has
    // nothing to make and is not registered.
    if (!m_pTemplateServer->m_pDocTemplate) {
        delete m_pTemplateServer;
        m_pTemplateServer = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Framework overrides

int CiMoxelApp::DoMessageBox(LPCWSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    // A positive count swallows that many boxes: with 1, the first is answered Cancel and the next
    // one appears. A negative value swallows boxes without being counted down.
    if (m_nSuppressBoxes != 0) {
        if (m_nSuppressBoxes > 0)
            m_nSuppressBoxes--;
        return IDCANCEL;
    }
    // During Save All, the question whether to save is answered Yes without being shown.
    if ((nType & MB_TYPEMASK) == MB_YESNOCANCEL && (CiMoxelState::m_fState & CiMoxelState::eStateSaveAll))
        return IDYES;
    // While something is loading, plain notices are dropped; a box whose type has one of the
    // tested bits is still shown.
    if (CiLoadingTracker::m_nLoadingCalls > 0 && !(nType & 0x1004))
        return IDCANCEL;
    return CQSScriptApp::DoMessageBox(lpszPrompt, nType, nIDPrompt);
}

void CiMoxelApp::DoWaitCursor(int nCode)
{
    // Only begin requests count; the idle loop ends the wait cursor once the program is quiet.
    if (nCode == 0 || nCode == -1)
        return;
    // A call from an automation client, or an object being made for one, must not change the
    // user's cursor.
    if (CiInterfaceTracker::m_nInterfaceCalls >= 1 || CQSAppServices::s_bFactoryCreating ||
        CiMoxelOleTemplateServer::s_bTemplateServerCreating)
        return;
    // The base class is asked once per busy period, and m_bWaitCursorShown blocks repeats until
    // OnIdle resets it. m_bForce lets a repeat through.
    if (!m_bWaitCursorShown || CiMoxelWaitCursor::m_bForce)
        CQSScriptApp::DoWaitCursor(1);
    m_bWaitCursorShown = true;
}

// IsStartupPending stays true while the command is FileDDE, so replacing it here lets the start-up
// count as finished.
BOOL CiMoxelApp::OnDDECommand(LPWSTR lpszCommand)
{
    // A DDE start ends here: the shell's command has come.
    m_cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
    return CQSScriptApp::OnDDECommand(lpszCommand);
}

void CiMoxelApp::WinHelpInternal(DWORD_PTR dwData, UINT nCmd)
{
    if (m_pMainWnd)
        m_pMainWnd->WinHelpInternal(dwData, nCmd);
}

void CiMoxelApp::PreLoadState()
{
    if (CContextMenuManager* pMenus = GetContextMenuManager()) {
        pMenus->AddMenu(L"IDM_CONTEXT_GRID", 319);
        // The menu is offered only when this agent is loaded, so agent loading must come first.
        if (FindAgent(L"CiMoxelAgentOleDb", false))
            pMenus->AddMenu(L"IDM_CONTEXT_MXDB", 318);
        pMenus->AddMenu(L"IDM_CONTEXT_OUTPUT", 322);
        pMenus->AddMenu(L"IDM_CONTEXT_SCRIPT", 321);
        pMenus->AddMenu(L"IDM_CONTEXT_COLUMNLIST", 316);
        pMenus->AddMenu(L"IDM_CONTEXT_SQL", 320);
    }
    // Keeps the framework from saving its window and toolbar state at exit.
    m_bSaveState = FALSE;
    m_bLoadPlacement = true;
}

BOOL CiMoxelApp::ReloadWindowPlacement(CFrameWnd* pFrame)
{
    // Used up before any early return, so even a first call that fails ends the chance to take
    // over the stored show state.
    bool bFirst = m_bFirstPlacement;
    m_bFirstPlacement = false;
    // Parsed into a record of its own, because m_cmdInfo is altered while commands are carried
    // out.
    CiMoxelCommandLineInfo fresh;
    ParseCommandLine(fresh);
    if (fresh.m_bRunEmbedded || fresh.m_bRunAutomated)
        return FALSE;
    RECT rectNormal;
    int nFlags = 0;
    int nShowCmd = SW_SHOWNORMAL;
    if (!LoadWindowPlacement(rectNormal, nFlags, nShowCmd))
        return FALSE;
    WINDOWPLACEMENT current{};
    // GetWindowPlacement requires the length to be filled in beforehand.
    current.length = sizeof(current);
    if (!pFrame || !::GetWindowPlacement(pFrame->GetSafeHwnd(), &current))
        return FALSE;
    // InitInstance later passes m_nCmdShow to ShowWindow. A hidden start is left out so that a
    // stored state cannot make the window visible.
    if (bFirst && m_bLoadPlacement && !m_cmdInfo.m_bHidden)
        m_nCmdShow = nShowCmd;
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// The shell command

int CiMoxelApp::StartedByAutoCAD()
{
    const CiMoxelApp* app = Get();
    return app ? app->m_cmdInfo.m_options.m_fAC : 0;
}

CString CiMoxelApp::CommandFileOutput()
{
    const CiMoxelApp* app = Get();
    return app ? app->m_cmdInfo.m_sCommandFileOutput : CString();
}

CString CiMoxelApp::CommandFileExport()
{
    const CiMoxelApp* app = Get();
    return app ? app->m_cmdInfo.m_sCommandFileExport : CString();
}

void CiMoxelApp::HandOverCommandLine()
{
    const CiMoxelCommandOptions& options = m_cmdInfo.m_options;
    CiMoxelEngine::TakeCommandOptions(options);
    if (options.m_bAID)
        CiMoxelDwgEngine::takeAccountId(options.m_sAID);
}

BOOL CiMoxelApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    // Only the program's own record has the modes handled below; any other goes straight to the
    // framework.
    if (&rCmdInfo != &m_cmdInfo)
        return CQSScriptApp::ProcessShellCommand(rCmdInfo);
    CiMoxelCommandLineInfo& info = m_cmdInfo;
    // True when OnIdle makes the call. The first call, from InitInstance, finds it false and
    // defers.
    const bool bShellState = (CiMoxelState::m_fState & CiMoxelState::eStateShellCommand) != 0;
    BOOL bResult = FALSE;

    switch (info.m_nMode) {
    case CiMoxelCommandLineInfo::eModeNormal: {
        // The framework shows no result box for an unregister run marked as embedded, which is
        // what a batch run needs.
        if (info.m_nShellCommand == CCommandLineInfo::AppUnregister && info.m_bBatch)
            info.m_bRunEmbedded = TRUE;
        // A start by COM for a client is not deferred: it hands the program to the client at once
        // (no user control), so that it is neither shown nor kept once the client lets go.
        if (info.m_bRunEmbedded || info.m_bRunAutomated)
            return CQSScriptApp::ProcessShellCommand(info);
        if (!bShellState &&
            (info.m_nShellCommand == CCommandLineInfo::FileNew || info.m_nShellCommand == CCommandLineInfo::FileOpen)) {
            // TRUE keeps InitInstance going; OnIdle sees the flag and repeats the call.
            info.m_bDeferred = true;
            return TRUE;
        }
        info.m_bDeferred = false;
        // A start without a file opens nothing: the new-document chooser would stop a hidden or
        // batch start on an invisible window, and a person picks File New when wanted.
        const bool bOpenNothing = info.m_nShellCommand == CCommandLineInfo::FileNew && info.m_strFileName.IsEmpty();
        if (bOpenNothing)
            info.m_nShellCommand = CCommandLineInfo::FileNothing;
        // For data.dbf this gives dbf, made upper case below. Without a dot, ReverseFind gives -1
        // and Mid(0) the whole name, which is why the next step empties it.
        CString ext = info.m_strFileName.Mid(info.m_strFileName.ReverseFind(L'.') + 1);
        if (info.m_strFileName.ReverseFind(L'.') < 0)
            ext.Empty();
        ext.MakeUpper();
        if (bOpenNothing) {
            bResult = TRUE;
        } else if (info.m_nShellCommand == CCommandLineInfo::FileOpen &&
                   !CiMoxelAppHooks::TemplateAcceptsFile(this, info.m_strFileName) && ext != L"DBF") {
            // Files that no document template accepts go to an agent chosen by type, except DBF,
            // which stays with the framework.
            CiMoxelState opening(CiMoxelState::eStateOpenDocument);
            bResult = OpenDataFileWithAgent(false, ext.GetString(), info.m_strFileName.GetString(), nullptr);
        } else {
            bResult = CQSScriptApp::ProcessShellCommand(info);
        }
        // Only a command that succeeded gets a follow-up. It is kept in m_nPostCommand and posted
        // by OnIdle once the document work is done.
        if (bResult) {
            const CString& sw = CiMoxelEngine::m_sCommandSwitch;
            const bool bFile = !CiMoxelEngine::m_sCommandFile.IsEmpty();
            if (sw == L"DXM" || sw == L"KVM") {
                m_nPostCommand = bFile ? 41007 : 41418;
            } else if (sw == L"DXP" || sw == L"KVP") {
                if (bFile)
                    m_nPostCommand = 41003;
            } else if (sw == L"DXR" || sw == L"KVR") {
                if (bFile)
                    m_nPostCommand = 41438;
            } else if (sw == L"KVHIST") {
                m_nPostCommand = 41433;
            } else if (sw == L"DXG") {
                if (bFile)
                    info.m_sCommandFileOutput = CiMoxelEngine::m_sCommandFile;
                // A batch run needs no save command here, since the quiet step of OnIdle saves the
                // active document itself.
                if (!info.m_bBatch)
                    m_nPostCommand = ID_FILE_SAVE;
            } else if (sw == L"DXC" && bFile) {
                // Only the CSV file of the switch itself: another switch's file is a drawing or a
                // snapshot, never an export target.
                info.m_sCommandFileExport = CiMoxelEngine::m_sCommandFile;
                // In a batch run a set export file also makes OnIdle leave out its own save.
                m_nPostCommand = 40987;
            }
        }
        break;
    }
    case CiMoxelCommandLineInfo::eModeUsage:
        AfxMessageBox(L"Use: FileName /? /unregister /register /run /runq /nod /hide /oda /dxp /dxm / \n\nShell "
                      L"switches: /dde /p /pt /embedding /automation");
        bResult = FALSE;
        break;
    case CiMoxelCommandLineInfo::eModeAbout:
        CiMoxelAppHooks::ShowAbout();
        bResult = FALSE;
        break;
    case CiMoxelCommandLineInfo::eModeRegister:
        CQSScriptApp::ProcessShellCommand(info);
        // The result of the framework call is not used; m_bRegistered decides, and the exit code
        // tells an installer about a failure even when batch mode shows no box.
        if (!m_bRegistered)
            m_nExitCode = 1;
        if (!info.m_bBatch) {
            if (!m_bRegistered)
                AfxMessageBox(IDP_KV_FAILED_TO_REGISTER, MB_OK | MB_ICONEXCLAMATION);
            else
                AfxMessageBox(L"Installation complete for Korvane.", MB_OK | MB_ICONINFORMATION);
        }
        // Registering is the whole job of such a run, so FALSE ends the program.
        bResult = FALSE;
        break;
    case CiMoxelCommandLineInfo::eModeRun:
    case CiMoxelCommandLineInfo::eModeRunHidden:
        CiMoxelAppHooks::SetRequestRun(1, info.m_nMode == CiMoxelCommandLineInfo::eModeRunHidden);
        if (bShellState) {
            bResult = CQSScriptApp::ProcessShellCommand(info);
            // The script to run could not be opened: the run failed, whatever happens next.
            if (!bResult && m_nExitCode == 0)
                m_nExitCode = kExitScriptFailed;
        } else {
            // The first call only defers; the script is opened when OnIdle repeats the call.
            info.m_bDeferred = true;
            bResult = TRUE;
        }
        break;
    case CiMoxelCommandLineInfo::eModeAgent: {
        CiMoxelAgent* pAgent = FindAgent(info.m_strAgentName.GetString(), true);
        // An unknown agent name is no failure: the program stays open without a document.
        if (!pAgent) {
            bResult = TRUE;
            break;
        }
        IRb word(CiMoxelEngine::m_sCommandSwitch.GetString());
        IRb file(CiMoxelEngine::m_sCommandFile.GetString());
        // An agent may answer a number: the work it did not complete, which becomes the exit code.
        const IRb done = pAgent->Automation(L"Command", word, file);
        if (!done.isempty() && done.type() == 5010 && long(done) != 0 && m_nExitCode == 0)
            m_nExitCode = long(done);
        // This switch needs the window for its follow-up command; after other agent commands the
        // program ends.
        if (CiMoxelEngine::m_sCommandSwitch == L"KVHIST") {
            m_nPostCommand = 41433;
            bResult = TRUE;
        } else {
            bResult = FALSE;
        }
        break;
    }
    default:
        bResult = TRUE;
        break;
    }
    // A run that still waits for the idle loop keeps its pending request; in the other cases
    // reaching this point it is withdrawn.
    if (!(info.m_nMode == CiMoxelCommandLineInfo::eModeRun || info.m_nMode == CiMoxelCommandLineInfo::eModeRunHidden) ||
        !info.m_bDeferred)
        CiMoxelAppHooks::ResetRequest();
    return bResult;
}

// ---------------------------------------------------------------------------------------------
// Idle-time work

bool CiMoxelApp::IsStartupPending(bool all)
{
    if (m_cmdInfo.m_bDeferred || !m_astrOpenQueue.IsEmpty() || !m_strRunProcedure.IsEmpty() || m_pOpenedDoc ||
        m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileDDE || !m_strOpenPath.IsEmpty() || m_nPostCommand ||
        m_bRefreshTitle || !m_bFirstIdleDone)
        return true;
    if (!all)
        return false;
    return (CiMoxelState::m_fState & CiMoxelState::eStateStartup) || !m_releaseQueue.IsEmpty() ||
           m_nSuppressBoxes != 0 || m_bTimerRequested;
}

void CiMoxelApp::ClearIdleQueue()
{
    m_astrOpenQueue.RemoveAll();
    // The document is only forgotten, not closed; the pointer does not own it.
    m_pOpenedDoc = nullptr;
    m_strRunProcedure.Empty();
    m_nPostCommand = 0;
}

void CiMoxelApp::QueueForRelease(CObject*& pObject)
{
    if (!pObject)
        return;
    // Added at the tail, where OnIdle also takes from, so the newest object is released first.
    m_releaseQueue.AddTail(pObject);
    pObject = nullptr;
}

void CiMoxelApp::QueueResbufForRelease(IRbl* rows)
{
    CiMoxelApp* pApp = Get();
    if (!pApp || !rows)
        return;
    IRbl* pTable = new IRbl;
    pTable->attach(rows);
    // QueueForRelease takes a reference to a CObject pointer, to which an IRbl pointer cannot
    // bind, hence the separate variable.
    CObject* pObject = pTable;
    pApp->QueueForRelease(pObject);
}

void CiMoxelApp::RunOpenedScript(CiMoxelScriptEditorDoc* pScript)
{
    // A hidden run has no one to answer the error dialog: the error is recorded and said on the
    // Results page instead, and the program ends with a failure code.
    const bool bUnattended = m_cmdInfo.m_nMode == CiMoxelCommandLineInfo::eModeRunHidden;
    // Null when the document uses another kind of engine; a failure then shows only in the result
    // of RunScript.
    auto* pEngine = dynamic_cast<CiMoxelScriptEngine*>(pScript->GetEngine());
    const bool bWasQuiet = pEngine && pEngine->m_bQuiet;
    if (pEngine && bUnattended) {
        // The earlier quiet setting is put back after the run, and the old error text is cleared
        // so that it cannot be taken for one of this run.
        pEngine->m_bQuiet = true;
        pEngine->m_sLastErrorDescription.Empty();
    }
    // A refused script is not started and counts as not run. With bUnattended set, no question is
    // asked.
    bool bRan = ConfirmOutsideScript(pScript->GetPathName(), !bUnattended) && pScript->RunScript(TRUE, TRUE, FALSE, TRUE);
    // The procedure is defined by the script, so it can be called only after the script has run.
    if (bRan && !m_strRunProcedure.IsEmpty())
        pScript->RunMacro(m_strRunProcedure.GetString());
    if (!bUnattended)
        return;
    if (pEngine) {
        pEngine->m_bQuiet = bWasQuiet;
        // A recorded error makes the run fail even when RunScript returned true.
        if (!pEngine->m_sLastErrorDescription.IsEmpty()) {
            CString text;
            text.Format(L"Script error in %s, line %d: %s", pScript->GetPathName().GetString(),
                        pEngine->m_nLastErrorLine, pEngine->m_sLastErrorDescription.GetString());
            PrintStatus(text.GetString(), true, false, true, true, false);
            bRan = false;
        }
    }
    if (!bRan && m_nExitCode == 0)
        m_nExitCode = kExitScriptFailed;
}

bool CiMoxelApp::ConfirmOutsideScript(const CString& path, bool bAsk)
{
    if (path.IsEmpty())
        return true; // a new, unsaved script was written here
    const CString full = fullPath(path);
    const CString profile = ifnGetProfile();
    wchar_t temp[MAX_PATH + 1];
    DWORD nTemp = GetTempPathW(MAX_PATH + 1, temp);
    // Needed because the temporary folder normally lies inside the profile, for example under
    // AppData\Local\Temp. If it cannot be found, the empty name excludes nothing.
    const CString tempFolder = nTemp ? fullPath(CString(temp)) : CString();
    // The user's own folders: the profile, except the temporary folder (packages unpack there)
    // and the local repositories (workshare copies).
    const bool bOwn = full.Left(2) != L"\\\\" && pathUnder(full, profile) && !pathUnder(full, tempFolder) &&
                      !pathUnder(full, CiMoxelDwgEngine::sKvLocalCache);
    if (bOwn)
        return true;
    CString question, refusal;
    question.Format(L"The script %s comes from outside your own folders (a workshare, a package or another "
                    L"computer).\n\nScripts can change files and run programs. Run it?",
                    full.GetString());
    refusal.Format(L"Not run: the script %s comes from outside your own folders and was never allowed to run.",
                   full.GetString());
    return ConfirmScriptOnce(full, question, refusal, bAsk);
}

bool CiMoxelApp::ConfirmScriptOnce(const CString& path, const CString& question, const CString& refusal, bool bAsk)
{
    const CString full = fullPath(path);
    // The content is the key, not the path: a file that was moved or renamed is not asked about
    // again, while an edited one is.
    const CString hash = fileSha256(full);
    // A file that cannot be read cannot be recognised later, so it is refused without a question.
    if (hash.IsEmpty())
        return false;
    if (GetProfileInt(kTrustedScriptsSection, hash.GetString(), 0) == 1)
        return true;
    if (!bAsk) {
        PrintStatus(refusal.GetString(), true, false, true, true, false);
        return false;
    }
    // No is the default button, and an answer other than Yes refuses, including the Cancel that
    // DoMessageBox returns for a swallowed box.
    if (AfxMessageBox(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return false;
    // Only a Yes is stored; after a No the question comes again next time.
    WriteProfileInt(kTrustedScriptsSection, hash.GetString(), 1);
    return true;
}

BOOL CiMoxelApp::OnIdle(LONG lCount)
{
    CiMoxelState inIdle(CiMoxelState::eStateIdle);
    // The main window is gone (closed, or Quick Exit): the run ends.
    if (m_bFirstIdleDone && !m_pMainWnd) {
        PostQuitMessage(m_nExitCode);
        return FALSE;
    }

    // Each piece of work below returns TRUE to be called again, so messages are handled between
    // pieces. The first call does nothing but the start-up greeting and the agents' Initialize.
    if (!m_bFirstIdleDone) {
        m_bFirstIdleDone = true;
        for (POSITION pos = m_agents.GetHeadPosition(); pos;)
            static_cast<CiMoxelAgent*>(m_agents.GetNext(pos))->Initialize();
        if (!(CiMoxelState::m_fState & CiMoxelState::eStateSerialize) && m_pMainWnd)
            CiMoxelAppHooks::PrintLoaded(L"Korvane 3.2 loaded.");
        if (CView* pView = CiMoxelAppHooks::ActiveChildView(this))
            pView->SetFocus();
        return TRUE;
    }

    if (m_pOpenedDoc) {
        CDocument* pDoc = m_pOpenedDoc;
        // Cleared before the script runs, so that a nested idle call during the run cannot start
        // it a second time.
        m_pOpenedDoc = nullptr;
        if (auto* pScript = dynamic_cast<CiMoxelScriptEditorDoc*>(pDoc))
            RunOpenedScript(pScript);
        return TRUE;
    }

    // The procedure name lasts only as long as an opened document waits; reaching this point means
    // none does.
    m_strRunProcedure.Empty();

    if (!m_astrOpenQueue.IsEmpty()) {
        CString path = m_astrOpenQueue[0];
        m_astrOpenQueue.RemoveAt(0);
        CString text;
        text.Format(L"Loading %s.", path.GetString());
        PrintStatus(text.GetString(), true, false, false, false, false);
        // Only opens the document; the next idle call runs it. A null result leaves nothing to
        // run.
        m_pOpenedDoc = CiMoxelAppHooks::OpenHidden(this, path);
        CiMoxelAppHooks::ResetRequest();
        return TRUE;
    }

    if (m_cmdInfo.m_bDeferred) {
        m_cmdInfo.m_bDeferred = false;
        // Without this state ProcessShellCommand would see a first call and defer the command
        // again.
        CiMoxelState shellCommand(CiMoxelState::eStateShellCommand);
        ProcessShellCommand(m_cmdInfo);
        return TRUE;
    }

    if (!m_strOpenPath.IsEmpty()) {
        CString path = m_strOpenPath;
        m_strOpenPath.Empty();
        OpenDocumentFile(path.GetString());
        CiMoxelAppHooks::ResetRequest();
        return TRUE;
    }

    // The framework's own idle work must be finished before the steps below get their turn.
    if (CQSScriptApp::OnIdle(lCount))
        return TRUE;

    if (m_nPostCommand) {
        // Posted rather than sent, so the command runs from the message loop like a menu choice,
        // after this idle call has returned.
        if (m_pMainWnd)
            m_pMainWnd->PostMessage(WM_COMMAND, m_nPostCommand);
        m_nPostCommand = 0;
    }
    if (m_bRefreshTitle) {
        CiMoxelAppHooks::RefreshActiveTitle(this);
        m_bRefreshTitle = false;
        return TRUE;
    }
    if (CiMoxelState::m_fState & CiMoxelState::eStateStartup) {
        if (m_pMainWnd)
            m_pMainWnd->PostMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
        // Reached only when no opening work is left, which makes this the end of the start-up.
        CiMoxelState::m_fState &= ~CiMoxelState::eStateStartup;
        return TRUE;
    }
    if (!m_releaseQueue.IsEmpty()) {
        CObject* pObject = m_releaseQueue.RemoveTail();
        IRbl* pTable = dynamic_cast<IRbl*>(pObject);
        // A table of 250000 rows shrinks to 147600, then to 45200, and the third call deletes it
        // whole.
        if (pTable && pTable->count() > kReleaseRowsPerCall) {
            pTable->top();
            for (int i = 0; i < kReleaseRowsPerCall; i++)
                pTable->del();
            m_releaseQueue.AddTail(pTable);
        } else {
            delete pObject;
        }
        return TRUE;
    }
    // The request is cleared before the event fires, so a request made by the handler itself is
    // kept for a later call.
    if (m_bTimerRequested) {
        m_bTimerRequested = false;
        if (CiXApp* pApp = CiXApp::GetApp(false)) {
            if (pApp->m_nTimerInterval != 0)
                pApp->FireTimer();
        }
        return TRUE;
    }

    // Quiet step.
    if (m_nIdleTicks >= kSignInTick && !s_bSignInRefreshed) {
        s_bSignInRefreshed = true;
        CiMoxelAppHooks::SignInRefresh();
    }
    if (m_nIdleTicks >= kCleanupFirstTick && m_nIdleTicks % kCleanupEvery == 0 && !s_bCleanupDone) {
        // True means there is more to clean, and it is tried again 50 ticks later; false ends the
        // cleanup for the life of the process.
        if (!CiMoxelAppHooks::CacheCleanup())
            s_bCleanupDone = true;
    }
    if (m_bWaitCursorShown) {
        // With the count at 0, one -1 restores the cursor however many begins were counted.
        m_nWaitCursorCount = 0;
        CQSScriptApp::DoWaitCursor(-1);
        m_bWaitCursorShown = false;
    }
    // A pending script error expires once the program is quiet; later boxes appear again and
    // ExitInstance no longer sees a failed run.
    m_nSuppressBoxes = 0;
    CiMoxelAppHooks::ResetRequest();
    CiMoxelEngine::Clear(false, false, false);
    m_nIdleTicks++;

    if (m_cmdInfo.m_bBatch) {
        if (CiMoxelDoc* pDoc = CiMoxelAppHooks::ActiveDocument(this)) {
            // With an export file set, the posted export command writes the result instead. A
            // failed save gives exit code 1, a good one leaves the code as it was.
            if (m_cmdInfo.m_sCommandFileExport.IsEmpty())
                m_nExitCode = CiMoxelAppHooks::SaveForBatch(pDoc) ? m_nExitCode : 1;
        }
        Sleep(100);
        if (m_pMainWnd)
            m_pMainWnd->PostMessage(WM_COMMAND, kCmdQuickExit);
    }
    // TRUE keeps the idle calls coming without new messages. With 100 ms per call, the program
    // waits about a second for late work before it posts the exit command.
    if (m_cmdInfo.m_bHidden) {
        Sleep(100);
        if (m_nIdleTicks < kHiddenExitTicks)
            return TRUE;
        if (m_pMainWnd)
            m_pMainWnd->PostMessage(WM_COMMAND, kCmdQuickExit);
    }
    // Reached when nothing is left to do; FALSE lets the message loop wait for the next message.
    CiMoxelEngine::bStateStartupPost = true;
    return FALSE;
}
