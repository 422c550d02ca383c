// CView: a window that shows a document inside a frame. It deletes itself when its window is
// destroyed; commands it does not handle go on to its document. It draws through OnDraw on the
// screen and, when printing, page by page (OnPrint) into the printer's device context.
#pragma once

#include "kvframe.h"
#include "kvprint.h"

class CDocument;
class CDC;

class KVMFC_API CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView();
    // Leaves its document.
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // The frame that holds the view, or null.
    CFrameWnd* GetParentFrame() const;

    // Window class and style of views (the framework's plain class, a child with a client edge).
    BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, CCreateContext* pContext = nullptr) override;

    // Called once after the document is loaded or made; the base calls OnUpdate(nullptr, 0, nullptr).
    virtual void OnInitialUpdate();
    // The document changed; the base repaints the whole view.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    // Draws the document (screen, print, preview). The base draws nothing.
    virtual void OnDraw(CDC* pDC);
    // Sets the device context up before OnDraw. While printing, the base ends the job after the
    // first page when no page count is known (the maximum page still 0xFFFF).
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
    // The view gained (bActivate) or lost being the frame's active view.
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    // The view's frame was activated or deactivated.
    virtual void OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd);

    // Printing: OnPreparePrinting (set the page range, call DoPreparePrinting), OnBeginPrinting
    // (allocate), then per page OnPrepareDC and OnPrint, then OnEndPrinting.
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
    // Gets the printer: the print dialog (through the modal seam), or the default printer for a
    // direct print; false when cancelled or there is none.
    BOOL DoPreparePrinting(CPrintInfo* pInfo);
    // Runs a whole job on the printer pInfo names (or its given DC): OnPreparePrinting, then the
    // pages; false when cancelled or failed (a failure is shown).
    BOOL PrintJob(CPrintInfo* pInfo);

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // The standard print commands, for a derived view's map (ID_FILE_PRINT, ID_FILE_PRINT_DIRECT,
    // ID_FILE_PRINT_PREVIEW). Preview has no window here and says so.
    afx_msg void OnFilePrint();
    afx_msg void OnFilePrintPreview();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);
    void PostNcDestroy() override;

    CDocument* m_pDocument; // set by the document's AddView
    friend class CDocument;

    DECLARE_MESSAGE_MAP()
};
