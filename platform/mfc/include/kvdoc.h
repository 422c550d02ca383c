// CDocument: the data of one open document, shown by its views, listed by its template. Commands
// that the document does not handle go on to its template.
#pragma once

#include "kvcmdtarg.h"
#include "kvcoll.h"

class CDocTemplate;
class CView;

class KVMFC_API CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    // Leaves its template; its views are left without a document.
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCWSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    virtual void SetPathName(LPCWSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    virtual BOOL IsModified();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);

    // The views in the order they were added; a view belongs to one document at a time.
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& rPosition) const;

    // Empties the document's data (the base has none).
    virtual void DeleteContents();
    // Closes the document: destroys its views (a view with a window goes with its window) and
    // deletes the document when m_bAutoDelete is set.
    virtual void OnCloseDocument();

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate; // set by the template's AddDocument
    BOOL m_bModified;
    BOOL m_bAutoDelete;

protected:
    CPtrList m_viewList;
};
