// The application object: start-up, shut-down, the framework overrides, the shell command of the
// command line and the idle-time work.
#include "CiMoxelApp.h"
#include "ShellPending.h"

#include "CiMoxelState.h"

IMPLEMENT_DYNAMIC(CiMoxelApp, CQSScriptApp)

int CiMoxelApp::s_nUserLocks = 0;
bool CiMoxelApp::s_bSignInRefreshed = false;
bool CiMoxelApp::s_bCleanupDone = false;

CiMoxelApp::CiMoxelApp()
{
    m_strRegistryBase = L"tarnwick\\korvane\\3.2";
    CiMoxelState::m_fState |= CiMoxelState::eStateStartup;
}

CiMoxelApp::~CiMoxelApp() = default;

CiMoxelApp* CiMoxelApp::Get()
{
    return dynamic_cast<CiMoxelApp*>(AfxGetApp());
}

BOOL CiMoxelApp::InitInstance()
{
    ShellPending("CiMoxelApp::InitInstance");
    return FALSE;
}

int CiMoxelApp::ExitInstance()
{
    ShellPending("CiMoxelApp::ExitInstance");
    return -1;
}

BOOL CiMoxelApp::OnIdle(LONG)
{
    ShellPending("CiMoxelApp::OnIdle");
    return FALSE;
}

int CiMoxelApp::DoMessageBox(LPCWSTR, UINT, UINT)
{
    ShellPending("CiMoxelApp::DoMessageBox");
    return IDCANCEL;
}

void CiMoxelApp::DoWaitCursor(int)
{
    ShellPending("CiMoxelApp::DoWaitCursor");
}

BOOL CiMoxelApp::OnDDECommand(LPWSTR)
{
    ShellPending("CiMoxelApp::OnDDECommand");
    return FALSE;
}

void CiMoxelApp::WinHelpInternal(DWORD_PTR, UINT)
{
    ShellPending("CiMoxelApp::WinHelpInternal");
}

void CiMoxelApp::PreLoadState()
{
    ShellPending("CiMoxelApp::PreLoadState");
}

BOOL CiMoxelApp::ReloadWindowPlacement(CFrameWnd*)
{
    ShellPending("CiMoxelApp::ReloadWindowPlacement");
    return FALSE;
}

BOOL CiMoxelApp::ProcessShellCommand(CCommandLineInfo&)
{
    ShellPending("CiMoxelApp::ProcessShellCommand");
    return FALSE;
}

CString CiMoxelApp::BuildRelaunchCommandLine(int, const wchar_t* const*)
{
    ShellPending("CiMoxelApp::BuildRelaunchCommandLine");
    return CString();
}

CString CiMoxelApp::QuoteArgument(const CString&)
{
    ShellPending("CiMoxelApp::QuoteArgument");
    return CString();
}

bool CiMoxelApp::IsStartupPending(bool)
{
    ShellPending("CiMoxelApp::IsStartupPending");
    return true;
}

void CiMoxelApp::ClearIdleQueue()
{
    ShellPending("CiMoxelApp::ClearIdleQueue");
}

void CiMoxelApp::QueueForRelease(CObject*&)
{
    ShellPending("CiMoxelApp::QueueForRelease");
}

void CiMoxelApp::QueueResbufForRelease(IRbl*)
{
    ShellPending("CiMoxelApp::QueueResbufForRelease");
}

bool CiMoxelApp::ConfirmOutsideScript(const CString&)
{
    ShellPending("CiMoxelApp::ConfirmOutsideScript");
    return false;
}

bool CiMoxelApp::RelaunchForAutoCADShell()
{
    ShellPending("CiMoxelApp::RelaunchForAutoCADShell");
    return false;
}

void CiMoxelApp::AddDocumentTemplates()
{
    ShellPending("CiMoxelApp::AddDocumentTemplates");
}
