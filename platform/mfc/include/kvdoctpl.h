// CDocTemplate: a kind of document known to the application, with the documents of that kind that
// are open. Its describing string holds newline-separated fields (GetDocString); the template
// owns its documents and closes those still open when it is destroyed. It makes new documents
// with their frames and views (OpenDocumentFile) and tells how well it suits a file
// (MatchDocType). CMultiDocTemplate is the MDI kind: each document in its own child frame,
// untitled documents numbered.
#pragma once

#include "kvcmdtarg.h"
#include "kvcoll.h"

class CDocument;
class CFrameWnd;

class KVMFC_API CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    enum DocStringIndex {
        windowTitle,     // the main window's title
        docName,         // the root of new documents' names
        fileNewName,     // the name in the new-file list
        filterName,      // the file dialog's type name
        filterExt,       // the file dialog's extension(s), ";"-separated
        regFileTypeId,   // the registry's file type id
        regFileTypeName, // the registry's file type name
    };
    // How well a file suits the template, weakest first.
    enum Confidence {
        noAttempt,
        maybeAttemptForeign,
        maybeAttemptNative,
        yesAttemptForeign,
        yesAttemptNative,
        yesAlreadyOpen,
    };

    // nIDResource names a string-table entry with the describing string (0: none; the string can
    // then be set in m_strDocStrings) and the menu, icon and accelerators of the frames. The
    // classes are those of the documents, frames and views.
    CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);
    ~CDocTemplate() override;

    // Loads what the frames share from the resources (the base loads nothing).
    virtual void LoadTemplate();
    // One field of the describing string; false (and empty) when it has no such field.
    virtual BOOL GetDocString(CString& rString, DocStringIndex index) const;

    virtual void AddDocument(CDocument* pDoc);
    virtual void RemoveDocument(CDocument* pDoc);
    virtual POSITION GetFirstDocPosition() const;
    virtual CDocument* GetNextDoc(POSITION& rPos) const;

    // yesAlreadyOpen (with the document) for an open document of that path, yesAttemptNative for
    // one of the template's extensions, else yesAttemptForeign (a file any template may try).
    virtual Confidence MatchDocType(LPCWSTR lpszPathName, CDocument*& rpDocMatch);
    // A new document of the document class, added to the template; null when it cannot be made.
    virtual CDocument* CreateNewDocument();
    // A frame (from the frame class, loaded from nIDResource) with a view of the view class on
    // pDoc; null when it cannot be made.
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
    // Opens the file (null path: a new document) in a new document with its frame; null when it
    // could not, with the failure shown.
    virtual CDocument* OpenDocumentFile(LPCWSTR lpszPathName, BOOL bAddToMRU, BOOL bMakeVisible);
    virtual CDocument* OpenDocumentFile(LPCWSTR lpszPathName, BOOL bMakeVisible = TRUE);
    // Titles a new document (the base: the document name, or "Untitled").
    virtual void SetDefaultTitle(CDocument* pDocument);

    // Asks every modified document of the template (SaveModified); false when one refused.
    virtual BOOL SaveAllModified();
    // Closes every document of the template.
    virtual void CloseAllDocuments(BOOL bEndSession);

    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
    CString m_strDocStrings;

protected:
    CPtrList m_docList;
};

class KVMFC_API CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)
public:
    CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                      CRuntimeClass* pViewClass);
    ~CMultiDocTemplate() override;

    // Loads the menu and accelerators the child frames share (resource nIDResource).
    void LoadTemplate() override;
    // The document name followed by the next untitled number ("Text1", "Text2" ...).
    void SetDefaultTitle(CDocument* pDocument) override;
    CDocument* OpenDocumentFile(LPCWSTR lpszPathName, BOOL bAddToMRU, BOOL bMakeVisible) override;
    using CDocTemplate::OpenDocumentFile;

    HMENU m_hMenuShared;  // shown in the main frame while a child of this template is active
    HACCEL m_hAccelTable;
    UINT m_nUntitledCount; // untitled documents made so far
};
