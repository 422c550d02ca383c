// Document lookups, file-dialog filters, value conversions, registry and framework walks.
#include "CiMoxelApp.h"
#include "ShellPending.h"

CiMoxelDoc* CiMoxelApp::FindOpenDocument(const wchar_t*, int, CDocTemplate*)
{
    ShellPending("CiMoxelApp::FindOpenDocument");
    return nullptr;
}

CiMoxelDoc* CiMoxelApp::DocumentFromVariant(const VARIANT*)
{
    ShellPending("CiMoxelApp::DocumentFromVariant");
    return nullptr;
}

CiMoxelDoc* CiMoxelApp::GetActiveDocument()
{
    ShellPending("CiMoxelApp::GetActiveDocument");
    return nullptr;
}

CView* CiMoxelApp::GetActiveView()
{
    ShellPending("CiMoxelApp::GetActiveView");
    return nullptr;
}

CMDIFrameWnd* CiMoxelApp::GetMainFrame()
{
    ShellPending("CiMoxelApp::GetMainFrame");
    return nullptr;
}

CiMoxelDocManager* CiMoxelApp::ExAfxGetDocManager()
{
    ShellPending("CiMoxelApp::ExAfxGetDocManager");
    return nullptr;
}

bool CiMoxelApp::ActivateDocument(CDocument*, bool)
{
    ShellPending("CiMoxelApp::ActivateDocument");
    return false;
}

bool CiMoxelApp::IsAnyDocumentModified()
{
    ShellPending("CiMoxelApp::IsAnyDocumentModified");
    return false;
}

void CiMoxelApp::SetAllDocumentsModified(BOOL)
{
    ShellPending("CiMoxelApp::SetAllDocumentsModified");
}

LRESULT CiMoxelApp::ForwardFindToGrid(CView*, WPARAM, LPARAM)
{
    ShellPending("CiMoxelApp::ForwardFindToGrid");
    return 0;
}

CString CiMoxelApp::BuildFileDialogFilter(bool, CStringArray*, CStringArray*, CiMoxelAgent*, const wchar_t*, CString*, CString*)
{
    ShellPending("CiMoxelApp::BuildFileDialogFilter");
    return CString();
}

void CiMoxelApp::AppendTemplateFilter(CString&, tagOFNW*, CDocTemplate*, CString*)
{
    ShellPending("CiMoxelApp::AppendTemplateFilter");
}

bool CiMoxelApp::DeleteRegistryKey(HKEY, const wchar_t*)
{
    ShellPending("CiMoxelApp::DeleteRegistryKey");
    return false;
}

bool CiMoxelApp::DeleteClassIdKey(REFCLSID)
{
    ShellPending("CiMoxelApp::DeleteClassIdKey");
    return false;
}

bool CiMoxelApp::DeleteInterfaceKey(REFIID)
{
    ShellPending("CiMoxelApp::DeleteInterfaceKey");
    return false;
}

CString CiMoxelApp::ResolveShortcut(const wchar_t*)
{
    ShellPending("CiMoxelApp::ResolveShortcut");
    return CString();
}

void CiMoxelApp::ForEachRuntimeClass(PFNRUNTIMECLASS, void*)
{
    ShellPending("CiMoxelApp::ForEachRuntimeClass");
}

void CiMoxelApp::ForEachDocTemplate(PFNDOCTEMPLATE, void*)
{
    ShellPending("CiMoxelApp::ForEachDocTemplate");
}

void CiMoxelApp::ForEachClassFactory(PFNCLASSFACTORY, void*)
{
    ShellPending("CiMoxelApp::ForEachClassFactory");
}

bool IsVariantMissing(const VARIANT*)
{
    ShellPending("IsVariantMissing");
    return false;
}

bool VariantToBool(const VARIANT*, bool bDefault)
{
    ShellPending("VariantToBool");
    return bDefault;
}

int VariantToInt(const VARIANT*, int nDefault)
{
    ShellPending("VariantToInt");
    return nDefault;
}

CString VariantToString(const VARIANT*, const wchar_t* pszDefault)
{
    ShellPending("VariantToString");
    return CString(pszDefault);
}

CStringA VariantToAnsiString(const VARIANT*, const char* pszDefault)
{
    ShellPending("VariantToAnsiString");
    return CStringA(pszDefault);
}

IRb VariantToResbuf(const VARIANT*)
{
    ShellPending("VariantToResbuf");
    return IRb();
}
