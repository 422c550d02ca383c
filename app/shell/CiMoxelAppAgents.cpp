// Agent loading, the host callbacks and opening files through agents.
#include "CiMoxelApp.h"
#include "ShellPending.h"

void CiMoxelApp::LoadAgentModules()
{
    ShellPending("CiMoxelApp::LoadAgentModules");
}

CiMoxelAgent* CiMoxelApp::FindAgent(const wchar_t*, bool)
{
    ShellPending("CiMoxelApp::FindAgent");
    return nullptr;
}

CiMoxelAgent* CiMoxelApp::FindAgentForExtension(const wchar_t*)
{
    ShellPending("CiMoxelApp::FindAgentForExtension");
    return nullptr;
}

CiMoxelAgent* CiMoxelApp::PickAgentForFile(const wchar_t*)
{
    ShellPending("CiMoxelApp::PickAgentForFile");
    return nullptr;
}

BOOL CiMoxelApp::OpenDataFileWithAgent(bool, const wchar_t*, const wchar_t*, CiMoxelAgent*)
{
    ShellPending("CiMoxelApp::OpenDataFileWithAgent");
    return FALSE;
}

CDocument* CiMoxelApp::OpenDocumentFile(LPCWSTR)
{
    ShellPending("CiMoxelApp::OpenDocumentFile");
    return nullptr;
}

void CiMoxelApp::HostResults(const wchar_t*, bool, bool, bool, bool, bool)
{
    ShellPending("CiMoxelApp::HostResults");
}

bool CiMoxelApp::HostCommand(const wchar_t*)
{
    ShellPending("CiMoxelApp::HostCommand");
    return false;
}

CDocument* CiMoxelApp::HostNewDocumentFile(CiMoxelAgent*, const wchar_t*, const wchar_t*, const wchar_t*)
{
    ShellPending("CiMoxelApp::HostNewDocumentFile");
    return nullptr;
}

CDocument* CiMoxelApp::HostNewDocumentLink(CiMoxelAgent*, const IRb&, const wchar_t*, const wchar_t*)
{
    ShellPending("CiMoxelApp::HostNewDocumentLink");
    return nullptr;
}

CDocument* CiMoxelApp::HostNewDocumentGrid(CiMoxelAgent*, IRbl*, IRbl*, const IRb&, const wchar_t*)
{
    ShellPending("CiMoxelApp::HostNewDocumentGrid");
    return nullptr;
}

CDocument* CiMoxelApp::HostNewTextDocument(const wchar_t*, const CStringArray*, const wchar_t*)
{
    ShellPending("CiMoxelApp::HostNewTextDocument");
    return nullptr;
}

CDocument* CiMoxelApp::HostGetActiveDocument()
{
    ShellPending("CiMoxelApp::HostGetActiveDocument");
    return nullptr;
}

CDocument* CiMoxelApp::HostFindDocument(const CString&, int)
{
    ShellPending("CiMoxelApp::HostFindDocument");
    return nullptr;
}

bool CiMoxelApp::HostGetDocumentData(CDocument*, CiMoxelAgent**, IRbl**, IRbl**, IRbl**)
{
    ShellPending("CiMoxelApp::HostGetDocumentData");
    return false;
}

bool CiMoxelApp::HostSaveData(const wchar_t*, const IRb&, const IRbl&, IRbl*, IRbl*)
{
    ShellPending("CiMoxelApp::HostSaveData");
    return false;
}

bool CiMoxelApp::HostReadData(const wchar_t*, IRbl*, IRbl*, IRbl*, IRb*)
{
    ShellPending("CiMoxelApp::HostReadData");
    return false;
}

CiMoxelCug* CiMoxelApp::HostGetGridCtrl(CDocument*)
{
    ShellPending("CiMoxelApp::HostGetGridCtrl");
    return nullptr;
}

void CiMoxelApp::HostAddToRecentFileList(const wchar_t*, bool, const IRb*, const IRbl*)
{
    ShellPending("CiMoxelApp::HostAddToRecentFileList");
}
