// CiMoxelAppServices: the script framework's questions answered by the running CiMoxelApp.
#include "CiMoxelAppServices.h"

#include "CiMoxelApp.h"
#include "CiMoxelDoc.h"
#include "CiMoxelDocManager.h"
#include "CiMoxelMainFrame.h"
#include "CiMoxelScriptEditShell.h"
#include "CiMoxelScriptEngine.h"
#include "CiMoxelScriptShell.h"
#include "CiScriptFunctionDlg.h"
#include "CiXApp.h"
#include "CiXProperties.h"

namespace {

// Connects the script framework to the running application in two ways. One is an object whose
// virtual methods mostly forward to the CiMoxelApp it was built with; the other is a set of static
// function pointers on the script shell classes, whose targets look the application up at call
// time and fall back to a failure or empty value when there is none. Install sets and clears both
// together, and this pointer owns the one installed object. New and open requests go to the
// document manager when it exists, otherwise to the base class, and the resulting document is
// written back into the shared request.
CiMoxelAppServices* s_pInstalled = nullptr;

BOOL addNamedItems(CQSEngine* engine, int flags, CDocument* doc)
{
    CiMoxelApp* app = CiMoxelApp::Get();
    return app ? app->AddScriptNamedItems(engine, flags, doc) : FALSE;
}

HRESULT initDebugging()
{
    CiMoxelApp* app = CiMoxelApp::Get();
    return app ? app->InitScriptDebugging() : E_FAIL;
}

INT_PTR functionsDialog(CWnd* parent, const CStringArray& in, CStringArray& out)
{
    // The dialog edits its own copy of the list, so cancelling leaves the caller's output array
    // untouched.
    CiScriptFunctionDlg dlg(parent);
    dlg.m_aFunctions.Copy(in);
    const INT_PTR result = dlg.DoModal();
    if (result == IDOK) out.Copy(dlg.m_aFunctions);
    return result;
}

// The application engine with every named item; the console's first line makes it.
CQSEngine* appEngine()
{
    CiMoxelApp* app = CiMoxelApp::Get();
    if (!app) return nullptr;
    // A missing engine and one that exists but is not yet created are treated alike. The pointer
    // is read again from the application after the run, because that call may have set it.
    if (!app->m_pScriptEngine || !app->m_pScriptEngine->IsCreated()) {
        int column = 0;
        if (!app->RunCommandScript(L"", &column, 15)) return nullptr;
    }
    return app->m_pScriptEngine;
}

CString fileDialogFilter(BOOL bTemplates)
{
    CiMoxelApp* app = CiMoxelApp::Get();
    if (!app) return CString();
    CString filter = app->BuildFileDialogFilter(bTemplates != FALSE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The edit control adds "All files" itself.
    const CString all = L"All files (*.*)|*.*";
    // For example "Grids|*.g|All files (*.*)|*.*" loses its tail, then the trailing bar, and ends
    // as "Grids|*.g||". The double bar is the terminator MFC file dialogs expect; an empty filter
    // stays empty instead of becoming a bare terminator.
    if (filter.Right(all.GetLength()) == all) filter.Truncate(filter.GetLength() - all.GetLength());
    filter.TrimRight(L'|');
    return filter.IsEmpty() ? filter : filter + L"||";
}

// Insert Current Cell: the current cell of the active document's grid, through the grid documents.
bool currentCell(CString& label, int& row)
{
    CiMoxelApp* app = CiMoxelApp::Get();
    const CiMoxelGridConnection& grids = CiMoxelApp::GridDocuments();
    CDocument* doc = app ? app->GetActiveDocument() : nullptr;
    // False covers no application, no active document and no connected grid module as well as a
    // grid without a current cell.
    return doc && grids.currentCell && grids.currentCell(doc, label, row);
}

} // namespace

CiMoxelAppServices::CiMoxelAppServices(CiMoxelApp* pApp) : m_pApp(pApp) {}

// The application is held by plain pointer and used without a check, so it must outlive the
// installation; call this with null before destroying it.
void CiMoxelAppServices::Install(CiMoxelApp* pApp)
{
    // The framework lets go of the old object before it is deleted, so it never holds a dangling
    // pointer. This also makes a repeated Install replace the earlier one.
    if (s_pInstalled) {
        CQSAppServices::Install(nullptr);
        delete s_pInstalled;
        s_pInstalled = nullptr;
    }
    if (!pApp) {
        CiMoxelScriptShell::m_pfnAddScriptNamedItems = nullptr;
        CiMoxelScriptShell::m_pfnInitScriptDebugging = nullptr;
        CiMoxelScriptShell::m_pfnScriptFunctionsDialog = nullptr;
        CiMoxelScriptEditShell::m_pfnGetAppEngine = nullptr;
        CiMoxelScriptEditShell::m_pfnFileDialogFilter = nullptr;
        CiMoxelScriptEditShell::m_pfnGetCurrentCell = nullptr;
        return;
    }
    s_pInstalled = new CiMoxelAppServices(pApp);
    CQSAppServices::Install(s_pInstalled);
    CiMoxelScriptShell::m_pfnAddScriptNamedItems = &addNamedItems;
    CiMoxelScriptShell::m_pfnInitScriptDebugging = &initDebugging;
    CiMoxelScriptShell::m_pfnScriptFunctionsDialog = &functionsDialog;
    // This is a copy taken at install time, while IsJavaScript reads the application's flag on
    // each call.
    CiMoxelScriptEditShell::m_bJavaScript = pApp->m_bJavaScript;
    CiMoxelScriptEditShell::m_pfnGetAppEngine = &appEngine;
    CiMoxelScriptEditShell::m_pfnFileDialogFilter = &fileDialogFilter;
    CiMoxelScriptEditShell::m_pfnGetCurrentCell = &currentCell;
}

void CiMoxelAppServices::RecordScriptLine(const wchar_t* line, bool appendTerminator)
{
    m_pApp->RecordScriptLine(line, appendTerminator);
}

bool CiMoxelAppServices::IsJavaScript()
{
    return m_pApp->m_bJavaScript;
}

void CiMoxelAppServices::StopAllScripts()
{
    m_pApp->StopAllScripts();
}

LPDISPATCH CiMoxelAppServices::GetAutomationApp()
{
    // The application's existing object is preferred and CiXApp supplies one otherwise.
    // GetIDispatch(TRUE) adds a reference, which the caller must release.
    CiXApp* app = m_pApp->GetAutomationApp(false);
    if (!app) app = CiXApp::GetApp(true);
    return app->GetIDispatch(TRUE);
}

CiMoxelDoc* CiMoxelAppServices::GetActiveDocument()
{
    return m_pApp->GetActiveDocument();
}

bool CiMoxelAppServices::ActivateDocument(CiMoxelDoc* pDoc, bool bGiveFocus)
{
    return m_pApp->ActivateDocument(pDoc, bGiveFocus);
}

CiMoxelDoc* CiMoxelAppServices::FindOpenDocument(const wchar_t* name, int mode)
{
    return m_pApp->FindOpenDocument(name, mode, nullptr);
}

CiMoxelDoc* CiMoxelAppServices::DocumentFromVariant(const VARIANT* pIndex)
{
    return m_pApp->DocumentFromVariant(pIndex);
}

// True means the value is acceptable, even if the resulting list is empty; false means it is
// refused. The list pointer may be null when only that answer is wanted.
bool CiMoxelAppServices::VariantToResbuf(const VARIANT& value, IRb* pList)
{
    if (pList) pList->empty();
    if (IsVariantMissing(&value) || V_VT(&value) == VT_EMPTY) return true;
    // Plain values cannot carry a list, so a number such as 5 or the string "abc" is refused,
    // while a null or zero-length string counts as no properties.
    if (V_VT(&value) != VT_DISPATCH && V_VT(&value) != VT_UNKNOWN &&
        V_VT(&value) != (VT_DISPATCH | VT_BYREF) && V_VT(&value) != (VT_VARIANT | VT_BYREF))
        return V_VT(&value) == VT_BSTR && (!V_BSTR(&value) || !*V_BSTR(&value));
    IRb list = ::VariantToResbuf(&value);
    if (list.isempty()) {
        // An object that is not a Properties object is refused.
        VARIANT disp;
        VariantInit(&disp);
        bool isObject = SUCCEEDED(VariantChangeType(&disp, const_cast<VARIANT*>(&value), 0, VT_DISPATCH)) &&
                        V_DISPATCH(&disp);
        // An empty list is ambiguous: a Properties object may simply have no entries, so the
        // object's class decides. VariantClear then drops the reference that the conversion took.
        bool isProperties = isObject && CCmdTarget::FromIDispatch(V_DISPATCH(&disp)) &&
                            CCmdTarget::FromIDispatch(V_DISPATCH(&disp))->IsKindOf(RUNTIME_CLASS(CiXProperties));
        VariantClear(&disp);
        return !isObject || isProperties;
    }
    if (pList) *pList = list;
    return true;
}

CString CiMoxelAppServices::CommandFileOutput()
{
    return m_pApp->m_cmdInfo.m_sCommandFileOutput;
}

bool CiMoxelAppServices::HideDocumentFrame(CFrameWnd* pFrame)
{
    auto* main = dynamic_cast<CiMoxelMainFrame*>(AfxGetMainWnd());
    if (!main || !pFrame || !pFrame->GetSafeHwnd())
        return CQSAppServices::HideDocumentFrame(pFrame);
    return main->HideDocumentFrame(pFrame);
}

void CiMoxelAppServices::FlashStarting()
{
    if (auto* main = dynamic_cast<CiMoxelMainFrame*>(AfxGetMainWnd()))
        main->BeginFlash();
}

void CiMoxelAppServices::EmptyIdleQueue()
{
    m_pApp->ClearIdleQueue();
}

// The program's documents are made and opened by its document manager, which knows the agents,
// packages and run requests; the framework's request is handed over first.
void CiMoxelAppServices::ResetNewRequest()
{
    if (CiMoxelDocManager* manager = CiMoxelDocManager::Get())
        manager->ResetNewRequest();
    CQSAppServices::ResetNewRequest();
}

CDocument* CiMoxelAppServices::RunFileNew()
{
    CiMoxelDocManager* manager = CiMoxelDocManager::Get();
    if (!manager)
        return CQSAppServices::RunFileNew();
    manager->LoadRequest(Request());
    // OnFileNew returns nothing, so its result is read from this member. Clearing it first keeps a
    // cancelled or failed command from returning the document of an earlier call.
    manager->m_pNewDocument = nullptr;
    manager->OnFileNew();
    Request().pNewDocument = manager->m_pNewDocument;
    return manager->m_pNewDocument;
}

CDocument* CiMoxelAppServices::OpenDocumentFile(const wchar_t* path)
{
    CiMoxelDocManager* manager = CiMoxelDocManager::Get();
    if (!manager)
        return CQSAppServices::OpenDocumentFile(path);
    manager->LoadRequest(Request());
    CDocument* doc = manager->OpenDocumentFile(path);
    Request().pNewDocument = doc;
    return doc;
}

CiMoxelAgent* CiMoxelAppServices::PickAgentForFile(const wchar_t* path)
{
    return m_pApp->PickAgentForFile(path);
}
