// The macro commands.
#include "CiMoxelApp.h"
#include "ShellPending.h"

void CiMoxelApp::OnMacros()
{
    ShellPending("CiMoxelApp::OnMacros");
}

void CiMoxelApp::OnNewMacro()
{
    ShellPending("CiMoxelApp::OnNewMacro");
}

void CiMoxelApp::OnMacro(UINT)
{
    ShellPending("CiMoxelApp::OnMacro");
}

void CiMoxelApp::OnUpdateMacros(CCmdUI*)
{
    ShellPending("CiMoxelApp::OnUpdateMacros");
}

void CiMoxelApp::OnUpdateNewMacro(CCmdUI*)
{
    ShellPending("CiMoxelApp::OnUpdateNewMacro");
}

void CiMoxelApp::OnUpdateMacro(CCmdUI*)
{
    ShellPending("CiMoxelApp::OnUpdateMacro");
}

void CiMoxelApp::RunMacroEntry(const CString&)
{
    ShellPending("CiMoxelApp::RunMacroEntry");
}
