// Script services, automation object access, new linked grid and SQL script.
#include "CiMoxelApp.h"
#include "ShellPending.h"

BOOL CiMoxelApp::AddScriptNamedItems(CQSEngine*, int, CDocument*)
{
    ShellPending("CiMoxelApp::AddScriptNamedItems");
    return FALSE;
}

bool CiMoxelApp::RunCommandScript(const wchar_t*, int*, int)
{
    ShellPending("CiMoxelApp::RunCommandScript");
    return false;
}

void CiMoxelApp::RecordScriptLine(const wchar_t*, bool)
{
    ShellPending("CiMoxelApp::RecordScriptLine");
}

void CiMoxelApp::StopAllScripts()
{
    ShellPending("CiMoxelApp::StopAllScripts");
}

BOOL CiMoxelApp::CloseAppScriptEngine()
{
    ShellPending("CiMoxelApp::CloseAppScriptEngine");
    return FALSE;
}

HRESULT CiMoxelApp::InitScriptDebugging()
{
    ShellPending("CiMoxelApp::InitScriptDebugging");
    return E_NOTIMPL;
}

CiXApp* CiMoxelApp::GetAutomationApp(bool)
{
    ShellPending("CiMoxelApp::GetAutomationApp");
    return nullptr;
}

void CiMoxelApp::ReleaseAutomationApp()
{
    ShellPending("CiMoxelApp::ReleaseAutomationApp");
}

void CiMoxelApp::SetAutomationApp(CiXApp*)
{
    ShellPending("CiMoxelApp::SetAutomationApp");
}

void CiMoxelApp::LockAutomationApp()
{
    ShellPending("CiMoxelApp::LockAutomationApp");
}

void CiMoxelApp::UnlockAutomationApp()
{
    ShellPending("CiMoxelApp::UnlockAutomationApp");
}

void CiMoxelApp::NewLinkedGrid(bool, bool)
{
    ShellPending("CiMoxelApp::NewLinkedGrid");
}

void CiMoxelApp::NewSqlScript(bool, bool)
{
    ShellPending("CiMoxelApp::NewSqlScript");
}
