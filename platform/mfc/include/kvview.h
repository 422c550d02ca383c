// CView: a window that shows a document. It deletes itself when its window is destroyed; commands
// it does not handle go on to its document.
#pragma once

#include "kvwnd.h"

class CDocument;

class KVMFC_API CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView();
    // Leaves its document.
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
    void PostNcDestroy() override;

    CDocument* m_pDocument; // set by the document's AddView
    friend class CDocument;
};
