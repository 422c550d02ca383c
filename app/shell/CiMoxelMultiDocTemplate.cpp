// The program's document template.
#include "CiMoxelMultiDocTemplate.h"
#include "CiMoxelApp.h"
#include "CiMoxelDocManager.h"
#include "CiMoxelScriptEditorDoc.h"
#include "PrintMessage.h"
#include "kvgridctrl.h"
#include <shlwapi.h>

// Decides whether a path belongs to a template, then creates or opens the document and runs its
// frame's first update. The three-argument OpenDocumentFile passes to the MFC base, which calls
// back into CreateNewDocument and then InitialUpdateFrame. The document manager carries the shared
// state: its requested type and hidden flag must be set before the calls that read them, and the
// new document is left there for others to pick up. All of this also works when no manager exists.
IMPLEMENT_DYNAMIC(CiMoxelMultiDocTemplate, CMultiDocTemplate)

CiMoxelMultiDocTemplate::CiMoxelMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass,
                                                 CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass)
    : CMultiDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

void CiMoxelMultiDocTemplate::GetExtensions(CStringArray& aExt) const
{
    aExt.RemoveAll();
    CString list;
    if (!GetDocString(list, filterExt)) return;
    // For ".kvg;.qv" the first pass takes 4 characters and moves start to 5; the second finds no
    // semicolon, takes the rest and sets start to -1, which ends the loop.
    for (int start = 0; start >= 0 && start < list.GetLength();) {
        int end = list.Find(L';', start);
        CString one = list.Mid(start, end < 0 ? list.GetLength() - start : end - start);
        one.Trim();
        if (!one.IsEmpty()) aExt.Add(one);
        start = end < 0 ? -1 : end + 1;
    }
}

CDocTemplate::Confidence CiMoxelMultiDocTemplate::MatchDocType(LPCWSTR lpszPathName, CDocument*& rpDocMatch)
{
    rpDocMatch = nullptr;
    Confidence confidence = noAttempt;
    CString path = lpszPathName ? lpszPathName : L"";
    for (POSITION pos = GetFirstDocPosition(); pos && !path.IsEmpty();) {
        CDocument* doc = GetNextDoc(pos);
        if (!doc->GetPathName().IsEmpty() && doc->GetPathName().CompareNoCase(path) == 0) {
            rpDocMatch = doc;
            confidence = yesAlreadyOpen;
            break;
        }
    }
    if (confidence == noAttempt) {
        // A path without an extension gives an empty string here, which matches nothing because
        // GetExtensions drops empty entries.
        CString fileExt = ::PathFindExtensionW(path);
        CStringArray aExt;
        GetExtensions(aExt);
        for (INT_PTR i = 0; i < aExt.GetSize() && confidence == noAttempt; i++) {
            if (fileExt.CompareNoCase(aExt[i]) == 0) confidence = yesAttemptNative;
            // Snapshots of the earlier format keep the grid's extension short.
            else if (aExt[i].CompareNoCase(L".kvg") == 0 && fileExt.CompareNoCase(L".qv") == 0)
                confidence = yesAttemptNative;
        }
    }
    CiMoxelDocManager* manager = CiMoxelDocManager::Get();
    // This test comes last so that a requested type overrides even an already open document. Any
    // lookup result other than this template, null included, makes it decline.
    if (manager && !manager->m_strNewType.IsEmpty() && manager->FindTemplateByType(manager->m_strNewType) != this) {
        confidence = noAttempt;
        rpDocMatch = nullptr;
    }
    return confidence;
}

CDocument* CiMoxelMultiDocTemplate::CreateNewDocument()
{
    CDocument* doc = CMultiDocTemplate::CreateNewDocument();
    CiMoxelDocManager* manager = CiMoxelDocManager::Get();
    if (doc) {
        // A grid keeps itself whatever its agent answers; its data loading is then off.
        const CiMoxelGridConnection& grids = CiMoxelApp::GridDocuments();
        if (grids.initNewFromRequest) grids.initNewFromRequest(doc, manager);
        if (m_nIDResource == nJavaScriptTemplate)
            if (auto* script = DYNAMIC_DOWNCAST(CiMoxelScriptEditorDoc, doc))
                script->m_nLanguage = CiMoxelScriptEditorDoc::eJScript;
    }
    // Set outside the null check, so a failed creation replaces the pointer of an earlier document
    // with null.
    if (manager) manager->m_pNewDocument = doc;
    return doc;
}

CDocument* CiMoxelMultiDocTemplate::OpenDocumentFile(LPCWSTR lpszPathName, BOOL bMakeVisible)
{
    return OpenDocumentFile(lpszPathName, bMakeVisible, bMakeVisible);
}

CDocument* CiMoxelMultiDocTemplate::OpenDocumentFile(LPCWSTR lpszPathName, BOOL bAddToMRU, BOOL bMakeVisible)
{
    CiMoxelDocManager* manager = CiMoxelDocManager::Get();
    // Must precede the recent-file test below, which relies on the final visibility.
    if (manager && manager->m_bHidden) bMakeVisible = FALSE;
    // An invisible document never enters the recent-file list.
    if (!bMakeVisible) bAddToMRU = FALSE;
    CString path = lpszPathName ? lpszPathName : L"";
    // Only a path with a backslash is checked; an empty path or a bare name such as "a.kvg" goes
    // straight to the base.
    if (!path.IsEmpty() && path.Find(L'\\') >= 0 && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        PrintMessage(L"File not found: " + path, true, false, true);
        return nullptr;
    }
    return CMultiDocTemplate::OpenDocumentFile(lpszPathName, bAddToMRU, bMakeVisible);
}

namespace {

BOOL CALLBACK sendInitialUpdate(HWND hWnd, LPARAM)
{
    ::SendMessageW(hWnd, WM_INITIALUPDATE, 0, 0);
    // TRUE keeps the enumeration going through the remaining child windows.
    return TRUE;
}

} // namespace

void CiMoxelMultiDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    // The grid paints once it has its data, not while the frame lays itself out.
    const BOOL blocked = CUGCtrl::m_blockPaint;
    CUGCtrl::m_blockPaint = TRUE;
    CMultiDocTemplate::InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
    // Restores the saved value instead of FALSE, so a block set by an outer caller stays in force.
    CUGCtrl::m_blockPaint = blocked;
    // A hidden frame's views never see the update a shown frame hands out.
    if (!bMakeVisible && pFrame->GetSafeHwnd()) ::EnumChildWindows(pFrame->GetSafeHwnd(), sendInitialUpdate, 0);
}
