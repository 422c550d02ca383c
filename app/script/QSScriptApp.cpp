// The script application: the process's debug application and the debugger commands.
#include "QSScriptApp.h"

#include "QSAppServices.h"
#include "QSScriptDocIds.h"

IMPLEMENT_DYNAMIC(CQSScriptApp, CWinAppEx)

BEGIN_MESSAGE_MAP(CQSScriptApp, CWinAppEx)
    ON_COMMAND(ID_QS_DEBUG_BREAK, &CQSScriptApp::OnDebugBreak)
    ON_COMMAND(ID_QS_DEBUG_OPEN, &CQSScriptApp::OnDebugOpen)
    ON_UPDATE_COMMAND_UI(ID_QS_DEBUG_BREAK, &CQSScriptApp::OnUpdateDebugCommand)
    ON_UPDATE_COMMAND_UI(ID_QS_DEBUG_OPEN, &CQSScriptApp::OnUpdateDebugCommand)
END_MESSAGE_MAP()

CQSScriptApp::CQSScriptApp() = default;

CQSScriptApp::~CQSScriptApp() = default;

BOOL CQSScriptApp::InitInstance()
{
    // The framework's application adds nothing to start up: its InitInstance is the thread's,
    // which answers FALSE for a thread that has no work of its own.
    if (!AfxOleInit()) return FALSE;
    AfxInitRichEdit5();
    m_debugApp.Create(m_pszAppName);
    return TRUE;
}

void CQSScriptApp::PreLoadState()
{
}

CQSDebugApplication* CQSScriptApp::GetRunningDebugApplication()
{
    auto* app = DYNAMIC_DOWNCAST(CQSScriptApp, AfxGetApp());
    return app ? &app->m_debugApp : nullptr;
}

bool CQSScriptApp::CheckDebugger()
{
    if (m_debugApp.IsAvailable()) return true;
    CQSAppServices::Get()->Output(m_debugApp.GetUnavailableText(),
                                  CQSAppServices::outStatus | CQSAppServices::outPane);
    return false;
}

void CQSScriptApp::OnDebugBreak()
{
    if (CheckDebugger()) m_debugApp.CauseBreak();
}

void CQSScriptApp::OnDebugOpen()
{
    if (CheckDebugger()) m_debugApp.StartDebugSession();
}

void CQSScriptApp::OnUpdateDebugCommand(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_debugApp.IsAvailable());
}
