/*
 * Does the application object's start-up, document and idle chores by passing each on to the class
 * that can do it. The functions keep no state of their own: they work on the application object
 * they are given, or on the document manager that CiMoxelDocManager::Get returns. Run mode and
 * hidden flag live on that manager, so what one call sets there is still there for the next open.
 * InstallDocManager has to come before AddDocumentTemplates, because templates are registered with
 * the manager in place at that time.
 */
#include "CiMoxelAppHooks.h"

#include "CiMoxelApp.h"
#include "CiMoxelDocManager.h"
#include "CiMoxelMultiDocTemplate.h"
#include "CiMoxelMDIChildFrame.h"
#include "CiMoxelMacroList.h"
#include "CiMoxelDoc.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "CiMoxelScriptEditorDoc.h"
#include "CiMoxelScriptEditorView.h"
#include "CiMoxelOleTemplateServer.h"
#include "EditDoc.h"
#include "EditScrDoc.h"
#include "EditPatchDoc.h"
#include "kvmodal.h"
#include "CiMoxelMainFrame.h"
#include "CiMoxelAboutDlg.h"

CiMoxelMacroList* CiMoxelAppHooks::NewMacroList()
{
    return new CiMoxelMacroList;
}

// Counterpart of NewMacroList. The delete stands here, where the full class is included; the
// header only declares the name, and deleting through that would not run the destructor properly.
void CiMoxelAppHooks::DeleteMacroList(CiMoxelMacroList* pList)
{
    delete pList;
}

void CiMoxelAppHooks::InstallDocManager(CiMoxelApp* pApp)
{
    // The cast fails both for a null pointer and for a manager of another class, and either way a
    // new one is put in; deleting null is harmless. A second call finds the right class and keeps
    // it, together with its templates.
    if (!dynamic_cast<CiMoxelDocManager*>(pApp->m_pDocManager)) {
        delete pApp->m_pDocManager;
        pApp->m_pDocManager = new CiMoxelDocManager;
    }
}

void CiMoxelAppHooks::AddDocumentTemplates(CiMoxelApp* pApp)
{
    // The grid snapshot templates (201, 211) come with the grid documents.
    if (CiMoxelApp::GridDocuments().addTemplates)
        CiMoxelApp::GridDocuments().addTemplates(pApp, pApp->m_pTemplateServer);
    struct Row {
        UINT id;
        CRuntimeClass* doc;
        CRuntimeClass* view;
    };
    // Rows 202 and 209 share document and view class and differ only in their resource id, so the
    // id is what tells them apart.
    const Row rows[] = {
        {202, RUNTIME_CLASS(CiMoxelScriptEditorDoc), RUNTIME_CLASS(CiMoxelScriptEditorView)},
        {209, RUNTIME_CLASS(CiMoxelScriptEditorDoc), RUNTIME_CLASS(CiMoxelScriptEditorView)},
        {207, RUNTIME_CLASS(CiMoxelEditScrDoc), RUNTIME_CLASS(CiMoxelEditView)},
        {204, RUNTIME_CLASS(CiMoxelEditDoc), RUNTIME_CLASS(CiMoxelEditView)},
        {210, RUNTIME_CLASS(CiMoxelEditPatchDoc), RUNTIME_CLASS(CiMoxelEditView)},
    };
    for (const Row& row : rows)
        pApp->AddDocTemplate(new CiMoxelMultiDocTemplate(row.id, row.doc, RUNTIME_CLASS(CiMoxelMDIChildFrame), row.view));
}

CFrameWnd* CiMoxelAppHooks::CreateMainFrame(CiMoxelApp* pApp)
{
    auto* pFrame = new CiMoxelMainFrame;
    // Set before LoadFrame, so that code running while the window is being created already finds
    // the main window.
    pApp->m_pMainWnd = pFrame;
    if (!pFrame->LoadFrame(128, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        pApp->m_pMainWnd = nullptr;
        delete pFrame;
        return nullptr;
    }
    return pFrame;
}

bool CiMoxelAppHooks::TemplateAcceptsFile(CiMoxelApp*, const CString& path)
{
    CiMoxelDocManager* pManager = CiMoxelDocManager::Get();
    if (!pManager)
        return false;
    CDocTemplate::Confidence confidence = CDocTemplate::noAttempt;
    // Both tests count: a template returned with the confidence still at noAttempt is a refusal.
    // Nothing is opened here.
    return pManager->FindBestTemplate(path.GetString(), confidence) != nullptr && confidence != CDocTemplate::noAttempt;
}

void CiMoxelAppHooks::ShowAbout()
{
    CiMoxelAboutDlg dlg;
    dlg.DoModal();
}

// A false bHidden leaves the flag as it is. After (1, true) and then (2, false) the run mode is 2
// and m_bHidden is still TRUE.
void CiMoxelAppHooks::SetRequestRun(int nRunMode, bool bHidden)
{
    if (CiMoxelDocManager* pManager = CiMoxelDocManager::Get()) {
        pManager->m_nRunMode = nRunMode;
        if (bHidden)
            pManager->m_bHidden = TRUE;
    }
}

void CiMoxelAppHooks::ResetRequest()
{
    if (CiMoxelDocManager* pManager = CiMoxelDocManager::Get())
        pManager->ResetNewRequest();
}

CDocument* CiMoxelAppHooks::OpenHidden(CiMoxelApp*, const CString& path)
{
    CiMoxelDocManager* pManager = CiMoxelDocManager::Get();
    if (!pManager)
        return nullptr;
    // Must precede the open, which is given only the path and no word about visibility.
    pManager->m_bHidden = TRUE;
    return pManager->OpenDocumentFile(path.GetString());
}

void CiMoxelAppHooks::PrintLoaded(const wchar_t* text)
{
    CiMoxelApp::PrintStatus(text, false, false, true, false, false);
}

// Null at any stage, be it no MDI main frame, no active child or no view in it, gives null.
CView* CiMoxelAppHooks::ActiveChildView(CiMoxelApp* pApp)
{
    auto* pMain = dynamic_cast<CMDIFrameWnd*>(pApp->m_pMainWnd);
    CMDIChildWnd* pChild = pMain ? pMain->MDIGetActive() : nullptr;
    return pChild ? pChild->GetActiveView() : nullptr;
}

void CiMoxelAppHooks::RefreshActiveTitle(CiMoxelApp* pApp)
{
    auto* pMain = dynamic_cast<CMDIFrameWnd*>(pApp->m_pMainWnd);
    if (CMDIChildWnd* pChild = pMain ? pMain->MDIGetActive() : nullptr)
        pChild->OnUpdateFrameTitle(TRUE);
}

// Also null when the active view shows a document that is not a CiMoxelDoc, so callers must test
// before passing it to SaveForBatch, which uses its pointer directly.
CiMoxelDoc* CiMoxelAppHooks::ActiveDocument(CiMoxelApp* pApp)
{
    CView* pView = ActiveChildView(pApp);
    return pView ? dynamic_cast<CiMoxelDoc*>(pView->GetDocument()) : nullptr;
}

bool CiMoxelAppHooks::SaveForBatch(CiMoxelDoc* pDoc)
{
    CString path = CiMoxelApp::CommandFileOutput();
    // Each fallback applies only while the path is empty: with no hand-over output and a document
    // never given a path, the document's name is used.
    if (path.IsEmpty())
        path = pDoc->GetPathName();
    if (path.IsEmpty())
        path = pDoc->GetDocName();
    return pDoc->OnSaveDocument(path.GetString()) != FALSE;
}

void CiMoxelAppHooks::SignInRefresh()
{
    CiMoxelDwgEngine::Teams(true, false, nullptr);
}

bool CiMoxelAppHooks::CacheCleanup()
{
    return CiMoxelDwgEngine::DotDxCleanup(false, true);
}
