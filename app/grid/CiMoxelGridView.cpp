// CiMoxelGridView: creation of the grid window, sizing, printing and command routing.
#include "CiMoxelGridView.h"

#include "CiMoxelAgent.h"
#include "CiMoxelApp.h"
#include "CiMoxelCug.h"
#include "CiMoxelDataSource.h"
#include "CiMoxelGridDoc.h"
#include "CiMoxelMainFrame.h"
#include "CiMoxelMainFrameIds.h"

// Creates the grid window on the first initial update from the class the document's agent names,
// and fills the view's client area with it. On screen the child paints itself; in a print job
// OnBeginPrinting sets m_bPrinting, OnPrint records the page and OnDraw hands it to the grid.
// Commands pass through OnCmdMsg, which offers them to the agent before the view. The grid pointer
// can stay null, so the methods that use it test it first.
IMPLEMENT_DYNCREATE(CiMoxelGridView, CView)

// The find dialog's requests, which the main frame hands to the active grid view.
static const UINT s_findDialogMessage = ::RegisterWindowMessageW(FINDMSGSTRINGW);

BEGIN_MESSAGE_MAP(CiMoxelGridView, CView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview)
    ON_REGISTERED_MESSAGE(s_findDialogMessage, &CiMoxelGridView::OnFindDialog)
END_MESSAGE_MAP()

CiMoxelGridView::CiMoxelGridView() = default;

CiMoxelGridView::~CiMoxelGridView()
{
    // The window first: it reads through the data source until it is gone.
    delete m_pGrid;
    // The data source is a unique_ptr member and is destroyed only after this body ends, so the
    // explicit delete above puts the window first.
    m_pGrid = nullptr;
}

CiMoxelGridDoc* CiMoxelGridView::GetGridDocument() const
{
    return dynamic_cast<CiMoxelGridDoc*>(GetDocument());
}

void CiMoxelGridView::SetDataSource(CiMoxelDataSource* source)
{
    // reset deletes a source held before, so the grid must not read through the old one after this
    // call.
    m_pDataSource.reset(source);
}

int CiMoxelGridView::OnCreate(LPCREATESTRUCT lpcs)
{
    return CView::OnCreate(lpcs) == -1 ? -1 : 0;
}

// ---- Creation ------------------------------------------------------------------------------------

bool CiMoxelGridView::createGrid()
{
    CiMoxelGridDoc* doc = GetGridDocument();
    if (!doc)
        return false;
    // Without an agent, or with an agent that names no class, the core grid class is used.
    CRuntimeClass* cls = doc->m_pAgent && doc->m_pAgent->m_pGridClass ? doc->m_pAgent->m_pGridClass
                                                                      : RUNTIME_CLASS(CiMoxelCug);
    CObject* made = cls->CreateObject();
    // CreateObject can return null or an object of another class; the cast turns both into null,
    // and deleting a null pointer does nothing.
    auto* grid = dynamic_cast<CiMoxelCug*>(made);
    if (!grid) {
        // An agent's class that is no grid window leaves the view empty; its commands do nothing.
        delete made;
        return false;
    }
    // Set before the window exists, so a message during creation can find a grid without a handle;
    // OnSize tests GetSafeHwnd for that reason.
    m_pGrid = grid;
    m_pGrid->m_pView = this;
    CRect client;
    GetClientRect(&client);
    m_pGrid->EnableUpdate(FALSE);
    if (!m_pGrid->CreateGrid(WS_CHILD, client, this, CiMoxelCug::eGridCtrlId)) {
        delete m_pGrid;
        m_pGrid = nullptr;
        return false;
    }
    // Updating stays off while the document attaches; OnInitialUpdate turns it on once the window
    // is shown.
    m_pGrid->EnableUpdate(FALSE);
    doc->AttachGrid();
    return true;
}

void CiMoxelGridView::OnInitialUpdate()
{
    // A repeated initial update keeps the existing grid. When creation fails, the base call and
    // the ribbon change are skipped too.
    if (!m_pGrid && !createGrid())
        return;
    // The base class calls OnUpdate from here, which refreshes the grid only if its updating is
    // enabled.
    CView::OnInitialUpdate();
    m_pGrid->ShowWindow(SW_SHOW);
    m_pGrid->EnableUpdate(TRUE);
    if (CMFCRibbonBar* ribbon = mainRibbon()) {
        ribbon->ShowContextCategories(eRibbonContext, TRUE);
        ribbon->ActivateContextCategory(eRibbonContext);
    }
}

CMFCRibbonBar* CiMoxelGridView::mainRibbon()
{
    // Null when the main window is not a CiMoxelMainFrame, so each caller tests the result.
    auto* frame = dynamic_cast<CiMoxelMainFrame*>(AfxGetMainWnd());
    return frame ? frame->GetRibbonBar() : nullptr;
}

void CiMoxelGridView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    // While a grid is active its own context tab is the only one shown; the text documents' tab
    // comes back when the grid steps aside.
    if (CMFCRibbonBar* ribbon = mainRibbon()) {
        if (bActivate)
            ribbon->ShowContextCategories(eRibbonContext, TRUE);
        ribbon->ShowContextCategories(KV_CONTEXT_PATCH, !bActivate);
    }
}

void CiMoxelGridView::OnUpdate(CView*, LPARAM, CObject*)
{
    if (m_pGrid && m_pGrid->IsUpdateEnabled())
        m_pGrid->Update();
}

void CiMoxelGridView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    if (m_pGrid && m_pGrid->GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        m_pGrid->MoveWindow(&client, TRUE);
    }
}

// ---- Commands ------------------------------------------------------------------------------------

CView* CiMoxelGridView::peerScriptView() const
{
    CiMoxelGridDoc* doc = GetGridDocument();
    CDocument* peer = doc ? doc->GetFormulaDocument(false) : nullptr;
    if (!peer)
        return nullptr;
    // The first view in the peer document's list receives the script commands; a peer without
    // views gives null.
    POSITION pos = peer->GetFirstViewPosition();
    return pos ? peer->GetNextView(pos) : nullptr;
}

BOOL CiMoxelGridView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    CiMoxelGridDoc* doc = GetGridDocument();
    // For example 41434 lies within 41433 to 41436, so it skips the agent here and goes on to
    // CView. The framework sends command state queries through OnCmdMsg as well, so the same order
    // decides who enables a menu item.
    const bool mainFrameOnly = nID >= eCmdAgentFirst && nID <= eCmdAgentLast;
    if (!mainFrameOnly && doc && doc->m_pAgent && doc->m_pAgent->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // Once a peer view exists its answer is final, even FALSE. Without one, the command falls
    // through to CView.
    if (nID == eCmdScriptRun || nID == eCmdScriptPause || nID == eCmdScriptStop || nID == eCmdScriptRunHidden)
        if (CView* peer = peerScriptView())
            return peer->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

LRESULT CiMoxelGridView::OnFindDialog(WPARAM wParam, LPARAM lParam)
{
    // The application object gets the request first, together with this view; the grid is called
    // directly only when there is no application object.
    if (CiMoxelApp* app = CiMoxelApp::Get())
        return app->ForwardFindToGrid(this, wParam, lParam);
    return m_pGrid ? m_pGrid->ProcessFindDialog(wParam, lParam) : 0;
}

// ---- Printing ------------------------------------------------------------------------------------

BOOL CiMoxelGridView::OnPreparePrinting(CPrintInfo* pInfo)
{
    // This shows the print dialog before OnBeginPrinting runs, so the page count is not yet known
    // here.
    return DoPreparePrinting(pInfo);
}

void CiMoxelGridView::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    if (!m_pGrid)
        return;
    // The page's own printable area is the margin.
    for (int margin = 3; margin <= 6; ++margin)
        m_pGrid->PrintSetOption(margin, 0);
    // The last column and row are zero-based: 10 columns and 50 rows give the range 0,0 to 9,49.
    const int pages = m_pGrid->PrintInit(pDC, nullptr, 0, 0, m_pGrid->GetNumberCols() - 1,
                                         m_pGrid->GetNumberRows() - 1);
    // A page count of 0 or less becomes 1, so the job still has a valid last page.
    pInfo->SetMaxPage(static_cast<UINT>(pages > 0 ? pages : 1));
    m_bPrinting = true;
}

void CiMoxelGridView::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    // Stored before the base call, because CView::OnPrint calls OnDraw, which receives no page
    // number of its own.
    m_rectPrint = pInfo->m_rectDraw;
    m_nPrintPage = pInfo->m_nCurPage;
    CView::OnPrint(pDC, pInfo);
}

void CiMoxelGridView::OnDraw(CDC* pDC)
{
    // On screen the grid window paints itself.
    if (m_bPrinting && m_pGrid)
        m_pGrid->PrintPage(pDC, static_cast<int>(m_nPrintPage));
}

void CiMoxelGridView::OnEndPrinting(CDC*, CPrintInfo*)
{
    // From here on OnDraw leaves the painting to the grid window again.
    m_bPrinting = false;
}
