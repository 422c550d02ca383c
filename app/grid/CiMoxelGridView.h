// CiMoxelGridView: the one view of a grid document. It owns the grid window (the core grid class or
// the one the document's agent names) and the data source through which that window reads and
// writes the document's cells; it sizes the window to itself, prints it, and routes commands to the
// agent first, to the peer formula script's view for the script commands, then to itself and the
// document.
#pragma once

#include "kvafx.h"

#include <memory>

class CiMoxelCug;
class CiMoxelDataSource;
class CiMoxelGridDoc;

class CiMoxelGridView : public CView {
    DECLARE_DYNCREATE(CiMoxelGridView)
public:
    CiMoxelGridView();
    ~CiMoxelGridView() override;
    CiMoxelGridView(const CiMoxelGridView&) = delete;
    CiMoxelGridView& operator=(const CiMoxelGridView&) = delete;

    CiMoxelGridDoc* GetGridDocument() const;
    // The grid window; null before the first initial update or when the agent's class is no grid.
    CiMoxelCug* GetGridCtrl() const { return m_pGrid; }
    // Takes over the data source bound to the grid window; it is deleted after the window.
    void SetDataSource(CiMoxelDataSource* source);

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnDraw(CDC* pDC) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;

    // Script commands of the peer formula document: Run, Pause, Stop, Run Hidden.
    enum : UINT { eCmdScriptRun = 60737, eCmdScriptPause = 60738, eCmdScriptStop = 60739, eCmdScriptRunHidden = 41013 };
    // Commands that reach the agent through the main frame, never through the view.
    enum : UINT { eCmdAgentFirst = 41433, eCmdAgentLast = 41436 };
    // The ribbon's context category of grid views.
    enum : UINT { eRibbonContext = 201 };

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    // A request of the find dialog (a button or its closing) for this view's grid window.
    afx_msg LRESULT OnFindDialog(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    bool createGrid();
    CView* peerScriptView() const;
    static CMFCRibbonBar* mainRibbon();

    CiMoxelCug* m_pGrid = nullptr;
    bool m_bPrinting = false;
    UINT m_nPrintPage = 0;
    RECT m_rectPrint{};
    std::unique_ptr<CiMoxelDataSource> m_pDataSource;
};
