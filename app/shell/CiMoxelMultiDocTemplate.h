// CiMoxelMultiDocTemplate: the program's document template. It matches files by extension (".qv"
// also counts as a grid snapshot), honours the document manager's new-document request (a type
// that names another template, the hidden flag), lets a new grid read the request through the
// grid documents' hook, and refuses a path with a folder that names no file before anything is
// made.
#pragma once

#include "kvafx.h"

class CiMoxelDocManager;

class CiMoxelMultiDocTemplate : public CMultiDocTemplate {
    DECLARE_DYNAMIC(CiMoxelMultiDocTemplate)
public:
    CiMoxelMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                            CRuntimeClass* pViewClass);

    // yesAlreadyOpen for an open document of the path, yesAttemptNative for one of the
    // template's extensions (".kvg" also takes ".qv"); 0 when a pending request names another
    // template.
    Confidence MatchDocType(LPCWSTR lpszPathName, CDocument*& rpDocMatch) override;
    // The base's document; a grid then reads the request (the grid documents' connection), the
    // JavaScript template's script document becomes JScript; the manager's m_pNewDocument is set.
    CDocument* CreateNewDocument() override;
    // While the manager's m_bHidden is set documents open invisible; an invisible document never
    // enters the recent-file list.
    CDocument* OpenDocumentFile(LPCWSTR lpszPathName, BOOL bAddToMRU, BOOL bMakeVisible) override;
    CDocument* OpenDocumentFile(LPCWSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    // Grid painting is held off during the frame's first update; an invisible frame's windows all
    // get WM_INITIALUPDATE as well.
    void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE) override;

    // Filled by the grid documents: a new document of this template reads the pending request
    // (agent link, request strings). Returns false when pDoc is not a grid document.

    // The template's extensions (".kvg", ...), in their order.
    void GetExtensions(CStringArray& aExt) const;
    // The resource id of the JavaScript template.
    static constexpr UINT nJavaScriptTemplate = 209;
};
