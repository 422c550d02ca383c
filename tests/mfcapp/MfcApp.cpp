// The MDI test program's classes (see MfcApp.h).
#include "MfcApp.h"
#include <cstdio>

// Handlers here append a line to the one shared log and then change a document's stamps or lines,
// its modified flag, or a pane's visibility. The update handlers only read that state, so menus,
// ribbon and status bar follow it without being told. InitInstance must run first: it makes the
// templates through which OnNewDrawing and OnNewPatch open documents, and the main frame whose
// OnCreate builds the bars. After input is posted, settle pumps the queue and runs idle work until
// both the messages and their effects have gone through.
AppLog& appLog()
{
    static AppLog log;
    return log;
}

// --- drawings: a document of stamps, a view that draws them -------------------------------------

IMPLEMENT_DYNCREATE(CDrawingDoc, CDocument)

BEGIN_MESSAGE_MAP(CDrawingDoc, CDocument)
    ON_COMMAND(ID_DOC_TOUCH, &CDrawingDoc::OnTouch)
    ON_UPDATE_COMMAND_UI(ID_DOC_TOUCH, &CDrawingDoc::OnUpdateTouch)
    ON_COMMAND(ID_DRAW_CLEAR, &CDrawingDoc::OnClear)
    ON_UPDATE_COMMAND_UI(ID_DRAW_CLEAR, &CDrawingDoc::OnUpdateClear)
END_MESSAGE_MAP()

BOOL CDrawingDoc::OnNewDocument()
{
    return CDocument::OnNewDocument();
}

// The base OnNewDocument calls this, which is how a new drawing starts without stamps although
// OnNewDocument adds nothing of its own.
void CDrawingDoc::DeleteContents()
{
    stamps.clear();
    CDocument::DeleteContents();
}

void CDrawingDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The count goes first, then x and y of each stamp, and loading must read the same order
        // and widths. Two stamps take 4 + 2 * 8 = 20 bytes.
        ar << (int)stamps.size();
        for (const POINT& pt : stamps) ar << (LONG)pt.x << (LONG)pt.y;
        return;
    }
    int n = 0;
    ar >> n;
    // A negative count gives an empty drawing. The vector gets its full size here because the loop
    // below fills the points in place.
    stamps.resize(std::max(0, n));
    for (POINT& pt : stamps) ar >> pt.x >> pt.y;
}

// Sets only the modified flag. No stamp changes, so the views are not asked to redraw.
void CDrawingDoc::OnTouch()
{
    appLog().add(L"drawing document: touch");
    SetModifiedFlag(TRUE);
}

// The check mirrors the modified flag, so stamping or clearing turns it on just as Touch does.
void CDrawingDoc::OnUpdateTouch(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(IsModified());
}

void CDrawingDoc::OnClear()
{
    appLog().add(L"drawing document: clear");
    stamps.clear();
    SetModifiedFlag(TRUE);
    // Comes after the stamps are gone, since the views draw from the vector; nullptr means that no
    // view is left out as the sender.
    UpdateAllViews(nullptr);
}

void CDrawingDoc::OnUpdateClear(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!stamps.empty());
}

IMPLEMENT_DYNCREATE(CDrawingView, CView)

BEGIN_MESSAGE_MAP(CDrawingView, CView)
    ON_COMMAND(ID_EDIT_STAMP, &CDrawingView::OnStamp)
    ON_COMMAND(ID_STAMP_BIG, &CDrawingView::OnStampBig)
    ON_UPDATE_COMMAND_UI(ID_EDIT_STAMP, &CDrawingView::OnUpdateStamp)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_STAMPS, &CDrawingView::OnUpdateStamps)
END_MESSAGE_MAP()

void CDrawingView::OnDraw(CDC* pDC)
{
    RECT rc;
    GetClientRect(&rc);
    CPen grid(PS_SOLID, 1, RGB(200, 210, 230));
    // The old pen is kept so that it can go back before `grid` is destroyed: a pen still selected
    // into a device context cannot be deleted.
    CPen* old = pDC->SelectObject(&grid);
    for (int x = 0; x < rc.right; x += 20) {
        pDC->MoveTo(x, 0);
        pDC->LineTo(x, rc.bottom);
    }
    for (int y = 0; y < rc.bottom; y += 20) {
        pDC->MoveTo(0, y);
        pDC->LineTo(rc.right, y);
    }
    pDC->SelectObject(old);
    CBrush ink(RGB(40, 90, 170));
    // Stamps are 16 pixel squares set 24 apart, which leaves gaps of 8 between them.
    for (const POINT& pt : GetDocument()->stamps)
        pDC->FillRect(CRect(pt.x, pt.y, pt.x + 16, pt.y + 16), &ink);
    pDC->TextOut(8, 8, GetDocument()->GetTitle());
}

void CDrawingView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    // The drawing tools belong to drawings: shown while one is active.
    auto* frame = DYNAMIC_DOWNCAST(CMainFrame, AfxGetMainWnd());
    // A view can be activated or deactivated when there is no main frame of this type or its
    // ribbon has no window; there is nothing to show or hide then.
    if (!frame || !frame->m_wndRibbonBar.GetSafeHwnd()) return;
    frame->m_wndRibbonBar.ShowContextCategories(ID_CONTEXT_DRAWING, bActivate);
    frame->m_wndRibbonBar.RecalcLayout();
}

// Appends `size` stamps in rows of 12, going on from the last one. `n` is taken before the loop
// because the vector grows inside it. With 11 stamps and size 4, the indexes 11 to 14 give
// (294,40), then (30,64), (54,64) and (78,64) on the next row.
void CDrawingView::stamp(int size)
{
    CDrawingDoc* doc = GetDocument();
    int n = (int)doc->stamps.size();
    for (int i = 0; i < size; i++) doc->stamps.push_back(POINT{30 + 24 * ((n + i) % 12), 40 + 24 * ((n + i) / 12)});
    doc->SetModifiedFlag(TRUE);
    doc->UpdateAllViews(nullptr);
}

void CDrawingView::OnStamp()
{
    appLog().add(L"drawing view: stamp");
    stamp(1);
}

void CDrawingView::OnStampBig()
{
    appLog().add(L"drawing view: big stamp");
    stamp(4);
}

// Enabled for counts from 0 to 47, so single stamps fill four rows of 12 and the last one lands at
// (294,112).
void CDrawingView::OnUpdateStamp(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetDocument()->stamps.size() < 48);
}

// Handled by the view, so the pane shows the count of the active drawing, not a total over all
// drawings.
void CDrawingView::OnUpdateStamps(CCmdUI* pCmdUI)
{
    CString text;
    text.Format(L"Stamps: %d", (int)GetDocument()->stamps.size());
    pCmdUI->Enable(TRUE);
    pCmdUI->SetText(text);
}

// --- patches: a document of lines, a view that lists them ---------------------------------------

IMPLEMENT_DYNCREATE(CPatchDoc, CDocument)

BEGIN_MESSAGE_MAP(CPatchDoc, CDocument)
    ON_COMMAND(ID_DOC_TOUCH, &CPatchDoc::OnTouch)
END_MESSAGE_MAP()

BOOL CPatchDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument()) return FALSE;
    // Cleared before the two starting lines are added, so a document object that is initialized
    // again does not collect them twice.
    lines.RemoveAll();
    lines.Add(L"+ LINE 0,0 - 10,10");
    lines.Add(L"- CIRCLE 5,5 r2");
    return TRUE;
}

void CPatchDoc::Serialize(CArchive& ar)
{
    lines.Serialize(ar);
}

// Unlike a drawing's Touch this changes what is shown, hence the redraw of the views.
void CPatchDoc::OnTouch()
{
    appLog().add(L"patch document: touch");
    lines.Add(L"~ TEXT");
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr);
}

IMPLEMENT_DYNCREATE(CPatchView, CView)

void CPatchView::OnDraw(CDC* pDC)
{
    CPatchDoc* doc = GetDocument();
    pDC->TextOut(8, 8, doc->GetTitle());
    for (INT_PTR i = 0; i < doc->lines.GetSize(); i++) pDC->TextOut(16, 30 + 18 * (int)i, doc->lines[i]);
}

// --- frames ---------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWndEx)

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWndEx)
    ON_COMMAND(ID_CHILD_NOTE, &CChildFrame::OnNote)
END_MESSAGE_MAP()

void CChildFrame::OnNote()
{
    appLog().add(L"child frame: note");
}

IMPLEMENT_DYNAMIC(CMainFrame, CMDIFrameWndEx)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWndEx)
    ON_WM_CREATE()
    ON_COMMAND_RANGE(ID_VIEW_OUTPUT, ID_VIEW_SOURCE, &CMainFrame::OnViewPane)
    ON_UPDATE_COMMAND_UI_RANGE(ID_VIEW_OUTPUT, ID_VIEW_SOURCE, &CMainFrame::OnUpdateViewPane)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_DOCS, &CMainFrame::OnUpdateDocs)
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // Returning -1 here or below makes the creation of the window fail, which InitInstance sees as
    // a failed LoadFrame.
    if (CMDIFrameWndEx::OnCreate(lpCreateStruct) == -1) return -1;
    EnableMDITabs(TRUE);
    if (!m_wndRibbonBar.Create(this) || !m_wndRibbonBar.LoadFromResource(IDR_RIBBON)) return -1;
    // The order sets the pane indexes used below and by readers of the status bar: 0 is the
    // message area, 1 the stamps, 2 the documents.
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_STAMPS, ID_INDICATOR_DOCS};
    if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 3)) return -1;
    m_wndStatusBar.SetPaneWidth(1, 90);
    m_wndStatusBar.SetPaneWidth(2, 110);

    // The frame has to accept docking before DockPane is called for its panes.
    EnableDocking(CBRS_ALIGN_ANY);
    EnableAutoHidePanes(CBRS_ALIGN_ANY);
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_FLOAT_MULTI;
    if (!m_wndSource.Create(L"Source", this, CRect(0, 0, 200, 200), TRUE, ID_PANE_SOURCE, style | CBRS_LEFT) ||
        !m_wndOutput.Create(L"Output", this, CRect(0, 0, 200, 150), TRUE, ID_PANE_OUTPUT, style | CBRS_BOTTOM) ||
        !m_wndCommand.Create(L"Command", this, CRect(0, 0, 200, 150), TRUE, ID_PANE_COMMAND, style | CBRS_BOTTOM))
        return -1;
    // Each pane docks at the side named by its CBRS_ style. The command pane is docked on its own
    // first and then joins the output pane's place.
    for (CDockablePane* pane : {&m_wndSource, &m_wndOutput, &m_wndCommand}) {
        pane->EnableDocking(CBRS_ALIGN_ANY);
        DockPane(pane);
    }
    // Output and command share the bottom as tabs; output in front.
    m_wndCommand.AttachToTabWnd(&m_wndOutput, DM_SHOW, FALSE);
    RecalcLayout();
    return 0;
}

// Any id other than the first two gives the source pane, so a new id inside the command range
// needs its own case.
CDockablePane* CMainFrame::paneOf(UINT nID)
{
    switch (nID) {
    case ID_VIEW_OUTPUT: return &m_wndOutput;
    case ID_VIEW_COMMAND: return &m_wndCommand;
    default: return &m_wndSource;
    }
}

void CMainFrame::OnViewPane(UINT nID)
{
    CString e;
    e.Format(L"main frame: pane %u", nID);
    appLog().add(e);
    CDockablePane* pane = paneOf(nID);
    // Toggles from the pane's present state. FALSE asks for no delay, so the layout is adjusted at
    // once rather than by a later RecalcLayout.
    pane->ShowPane(!pane->IsVisible(), FALSE, TRUE);
}

void CMainFrame::OnUpdateViewPane(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(paneOf(pCmdUI->m_nID)->IsVisible());
}

void CMainFrame::OnUpdateDocs(CCmdUI* pCmdUI)
{
    CString text;
    text.Format(L"Documents: %d", theApp.documentCount());
    pCmdUI->Enable(TRUE);
    pCmdUI->SetText(text);
}

// --- the application ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMfcTestApp, CWinAppEx)
    ON_COMMAND(ID_NEW_DRAWING, &CMfcTestApp::OnNewDrawing)
    ON_COMMAND(ID_NEW_PATCH, &CMfcTestApp::OnNewPatch)
    ON_COMMAND(ID_APP_NOTE, &CMfcTestApp::OnNote)
END_MESSAGE_MAP()

CMfcTestApp::CMfcTestApp()
{
}

BOOL CMfcTestApp::InitInstance()
{
    CWinAppEx::InitInstance();
    SetRegistryKey(L"Korvane framework tests");
    m_pDrawingTemplate = new CMultiDocTemplate(IDR_DRAWTYPE, RUNTIME_CLASS(CDrawingDoc), RUNTIME_CLASS(CChildFrame),
                                               RUNTIME_CLASS(CDrawingView));
    // The application's document manager owns the template from here on; the member is only a
    // pointer for opening and counting documents.
    AddDocTemplate(m_pDrawingTemplate);
    m_pPatchTemplate = new CMultiDocTemplate(IDR_PATCHTYPE, RUNTIME_CLASS(CPatchDoc), RUNTIME_CLASS(CChildFrame),
                                             RUNTIME_CLASS(CPatchView));
    AddDocTemplate(m_pPatchTemplate);

    auto* frame = new CMainFrame;
    // Set before LoadFrame, so that code running while the frame is created already finds it
    // through AfxGetMainWnd.
    m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_MAINFRAME)) {
        // The pointer must not stay on a frame whose creation failed.
        m_pMainWnd = nullptr;
        return FALSE;
    }
    frame->ShowWindow(m_nCmdShow);
    frame->UpdateWindow();
    return TRUE;
}

int CMfcTestApp::ExitInstance()
{
    return CWinAppEx::ExitInstance();
}

// Walks both templates' document lists; two drawings and one patch give 3. A template pointer is
// still null before InitInstance and is skipped.
int CMfcTestApp::documentCount()
{
    int n = 0;
    for (CDocTemplate* tpl : {(CDocTemplate*)m_pDrawingTemplate, (CDocTemplate*)m_pPatchTemplate}) {
        if (!tpl) continue;
        for (POSITION pos = tpl->GetFirstDocPosition(); pos; tpl->GetNextDoc(pos)) n++;
    }
    return n;
}

void CMfcTestApp::OnNewDrawing()
{
    appLog().add(L"application: new drawing");
    // A null path asks for a new untitled document, with its child frame and view, rather than a
    // file.
    m_pDrawingTemplate->OpenDocumentFile(nullptr);
}

void CMfcTestApp::OnNewPatch()
{
    appLog().add(L"application: new patch");
    m_pPatchTemplate->OpenDocumentFile(nullptr);
}

void CMfcTestApp::OnNote()
{
    appLog().add(L"application: note");
}

bool settle(DWORD ms)
{
    DWORD start = GetTickCount();
    MSG msg;
    // Starts true so that idle work runs at least once even when the queue is empty.
    bool idle = true;
    for (;;) {
        // Only looks at the message: PumpMessage takes it from the queue itself, and a WM_QUIT
        // stays there for an outer loop.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (msg.message == WM_QUIT) return true;
            // Unsigned subtraction stays right when the tick count wraps. With ms = 30 the loop
            // gives up after 10030 ms, if messages are still waiting.
            if (GetTickCount() - start > ms + 10000) {
                fprintf(stderr, "settle: messages keep coming (0x%04x to %p)\n", msg.message, (void*)msg.hwnd);
                return false;
            }
            theApp.PumpMessage();
            // m_msgCur holds the message just pumped. One message that calls for idle work is
            // enough for the whole batch.
            idle = idle || theApp.IsIdleMessage(&theApp.m_msgCur);
        }
        // As the loop of Run does: idle passes after a message that calls for them.
        if (idle)
            for (LONG count = 0; theApp.OnIdle(count); count++) {}
        idle = false;
        // The queue is looked at again because idle work may have posted messages; both the time
        // and an empty queue are needed to finish.
        if (GetTickCount() - start >= ms && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return true;
        Sleep(5);
    }
}
