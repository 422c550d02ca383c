// Profile settings, registration and recent files.
#include "CiMoxelApp.h"
#include "ShellPending.h"

void CiMoxelApp::LoadStdProfileSettings(UINT)
{
    ShellPending("CiMoxelApp::LoadStdProfileSettings");
}

void CiMoxelApp::SaveStdProfileSettings()
{
    ShellPending("CiMoxelApp::SaveStdProfileSettings");
}

void CiMoxelApp::AddToRecentFileList(const wchar_t*, bool, const IRb*, const IRbl*)
{
    ShellPending("CiMoxelApp::AddToRecentFileList");
}

BOOL CiMoxelApp::RegisterServerAndFileTypes(bool, bool, bool)
{
    ShellPending("CiMoxelApp::RegisterServerAndFileTypes");
    return FALSE;
}

BOOL CiMoxelApp::Register()
{
    ShellPending("CiMoxelApp::Register");
    return FALSE;
}

BOOL CiMoxelApp::Unregister()
{
    ShellPending("CiMoxelApp::Unregister");
    return FALSE;
}
