// The application's commands and its message map. (OnDDECommand lives in CiMoxelApp.cpp.)
#include "CiMoxelApp.h"
#include "ShellPending.h"

BEGIN_MESSAGE_MAP(CiMoxelApp, CQSScriptApp)
END_MESSAGE_MAP()

void CiMoxelApp::OnAppFileNew()
{
    ShellPending("CiMoxelApp::OnAppFileNew");
}

void CiMoxelApp::OnAppFileOpen()
{
    ShellPending("CiMoxelApp::OnAppFileOpen");
}

void CiMoxelApp::OnFileNewGrid()
{
    ShellPending("CiMoxelApp::OnFileNewGrid");
}

void CiMoxelApp::OnFileNewGridRibbon()
{
    ShellPending("CiMoxelApp::OnFileNewGridRibbon");
}

void CiMoxelApp::OnFileNewGridLinked()
{
    ShellPending("CiMoxelApp::OnFileNewGridLinked");
}

void CiMoxelApp::OnFileNewSqlScript()
{
    ShellPending("CiMoxelApp::OnFileNewSqlScript");
}

void CiMoxelApp::OnFileNewSqlScriptRibbon()
{
    ShellPending("CiMoxelApp::OnFileNewSqlScriptRibbon");
}

void CiMoxelApp::OnFileNewSqlScriptLinked()
{
    ShellPending("CiMoxelApp::OnFileNewSqlScriptLinked");
}

void CiMoxelApp::OnFileNewScript(UINT)
{
    ShellPending("CiMoxelApp::OnFileNewScript");
}

void CiMoxelApp::OnFileNewPatch()
{
    ShellPending("CiMoxelApp::OnFileNewPatch");
}

void CiMoxelApp::OnFileNewPatchLinked()
{
    ShellPending("CiMoxelApp::OnFileNewPatchLinked");
}

void CiMoxelApp::OnFileOpenPatch()
{
    ShellPending("CiMoxelApp::OnFileOpenPatch");
}

void CiMoxelApp::OnFileOpenSqlScript()
{
    ShellPending("CiMoxelApp::OnFileOpenSqlScript");
}

void CiMoxelApp::OnDataFileUse()
{
    ShellPending("CiMoxelApp::OnDataFileUse");
}

void CiMoxelApp::OnDataOpenDatabaseFile()
{
    ShellPending("CiMoxelApp::OnDataOpenDatabaseFile");
}

void CiMoxelApp::OnDataUseProperties()
{
    ShellPending("CiMoxelApp::OnDataUseProperties");
}

void CiMoxelApp::OnDataFileTable()
{
    ShellPending("CiMoxelApp::OnDataFileTable");
}

void CiMoxelApp::OnDataServerTable()
{
    ShellPending("CiMoxelApp::OnDataServerTable");
}

void CiMoxelApp::OnDataFileUseType(UINT)
{
    ShellPending("CiMoxelApp::OnDataFileUseType");
}

void CiMoxelApp::OnUpdateDataFileUseType(CCmdUI*)
{
    ShellPending("CiMoxelApp::OnUpdateDataFileUseType");
}

void CiMoxelApp::OnFileSaveAll()
{
    ShellPending("CiMoxelApp::OnFileSaveAll");
}

void CiMoxelApp::OnUpdateFileSaveAll(CCmdUI*)
{
    ShellPending("CiMoxelApp::OnUpdateFileSaveAll");
}

void CiMoxelApp::OnCreatePackage()
{
    ShellPending("CiMoxelApp::OnCreatePackage");
}

void CiMoxelApp::OnOpenPackage()
{
    ShellPending("CiMoxelApp::OnOpenPackage");
}

void CiMoxelApp::OnQuickExit()
{
    ShellPending("CiMoxelApp::OnQuickExit");
}

void CiMoxelApp::OnAppReset()
{
    ShellPending("CiMoxelApp::OnAppReset");
}

void CiMoxelApp::OnUpdateAppReset(CCmdUI*)
{
    ShellPending("CiMoxelApp::OnUpdateAppReset");
}

void CiMoxelApp::OnAppRestore()
{
    ShellPending("CiMoxelApp::OnAppRestore");
}

void CiMoxelApp::OnTextOptions()
{
    ShellPending("CiMoxelApp::OnTextOptions");
}

void CiMoxelApp::OnSavePasswords()
{
    ShellPending("CiMoxelApp::OnSavePasswords");
}

void CiMoxelApp::OnUpdateSavePasswords(CCmdUI*)
{
    ShellPending("CiMoxelApp::OnUpdateSavePasswords");
}

void CiMoxelApp::OnAppAbout()
{
    ShellPending("CiMoxelApp::OnAppAbout");
}

void CiMoxelApp::OnFilePrintSetup()
{
    ShellPending("CiMoxelApp::OnFilePrintSetup");
}

void CiMoxelApp::OnInvokeDebugger()
{
    ShellPending("CiMoxelApp::OnInvokeDebugger");
}

void CiMoxelApp::OnUpdateReady(CCmdUI*)
{
    ShellPending("CiMoxelApp::OnUpdateReady");
}

void CiMoxelApp::OnUpdateSourcePaneVisible(CCmdUI*)
{
    ShellPending("CiMoxelApp::OnUpdateSourcePaneVisible");
}

BOOL CiMoxelApp::OnDataFileNew(UINT)
{
    ShellPending("CiMoxelApp::OnDataFileNew");
    return FALSE;
}

BOOL CiMoxelApp::OnRecentFile(UINT)
{
    ShellPending("CiMoxelApp::OnRecentFile");
    return FALSE;
}

BOOL CiMoxelApp::NewDataFile(const wchar_t*, CString*)
{
    ShellPending("CiMoxelApp::NewDataFile");
    return FALSE;
}

BOOL CiMoxelApp::NewDocumentByAgent(const IRb&, IRbl*, const wchar_t*, const wchar_t*, const wchar_t*)
{
    ShellPending("CiMoxelApp::NewDocumentByAgent");
    return FALSE;
}

CDocument* CiMoxelApp::NewGridDocument(const IRb*, const wchar_t*, const wchar_t*, const wchar_t*)
{
    ShellPending("CiMoxelApp::NewGridDocument");
    return nullptr;
}

CDocument* CiMoxelApp::NewGridFromRows(CiMoxelAgent*, IRbl*, IRbl*, const IRb&, const wchar_t*)
{
    ShellPending("CiMoxelApp::NewGridFromRows");
    return nullptr;
}

CDocument* CiMoxelApp::NewTextDocument(const wchar_t*, const CStringArray*, const wchar_t*)
{
    ShellPending("CiMoxelApp::NewTextDocument");
    return nullptr;
}
