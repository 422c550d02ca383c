// CView: the document link, routing, self-deletion, painting through OnDraw, activation in its
// frame and printing page by page.
#include "kvafx.h"
#include "kvdocres.h"

// Runs a view window from creation to self-deletion, with its painting and printing. A
// CCreateContext passed at creation reaches OnCreate, which joins the view to its document; at
// destruction the view stops being the frame's active one, then deletes itself, and its destructor
// leaves the document. Painting and printing both go through OnPrepareDC and end in OnDraw.
// PrintJob drives the whole print sequence, from choosing a device through the page loop to
// closing the job, and calls the virtual methods in that order.
IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_MOUSEACTIVATE()
    ON_MESSAGE(WM_INITIALUPDATE, &CView::OnInitialUpdateMessage)
END_MESSAGE_MAP()

thread_local const void* kvLastDeletedView = nullptr;

// A last page of 0xFFFF stands for a count not yet known; OnPrepareDC and DoPreparePrinting both
// test for it.
CPrintInfo::CPrintInfo()
    : m_bDirect(FALSE), m_bPreview(FALSE), m_bContinuePrinting(TRUE), m_nCurPage(1), m_nNumPreviewPages(0),
      m_rectDraw{0, 0, 0, 0}, m_lpUserData(nullptr), m_nJobNumber(0), m_hPrinterDC(nullptr), m_nMinPage(1),
      m_nMaxPage(0xFFFF), m_nFromPage(0), m_nToPage(0)
{
}

CPrintInfo::~CPrintInfo() = default;

CView::CView() : m_pDocument(nullptr)
{
}

CView::~CView()
{
    // Kept per thread as a bare address. The object is gone once this destructor ends, so the
    // value may be compared but not dereferenced.
    kvLastDeletedView = this;
    if (m_pDocument) m_pDocument->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const
{
    return AfxGetParentFrame(this);
}

BOOL CView::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                   UINT nID, CCreateContext* pContext)
{
    // The context reaches OnCreate, which joins the view to the document before anything else.
    return CreateEx(WS_EX_CLIENTEDGE, lpszClassName, lpszWindowName, dwStyle | WS_CHILD | WS_CLIPCHILDREN,
                    rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                    pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr, reinterpret_cast<HMENU>((UINT_PTR)nID),
                    pContext);
}

int CView::OnCreate(LPCREATESTRUCT lpcs)
{
    // The base goes first because -1 makes the system abandon the window, and a refused view must
    // not enter the document's list.
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    // The cast is unchecked: whoever creates a view must pass a CCreateContext or null as the
    // creation parameter, not other data.
    CCreateContext* context = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    CFrameWnd* frame = GetParentFrame();
    // The frame must let go of its pointer now, since PostNcDestroy deletes this object soon
    // after.
    if (frame && frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

void CView::PostNcDestroy()
{
    // The view owns itself, so it must come from new, and nothing may touch the object after this
    // call.
    delete this;
}

void CView::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    {
        CDC dc;
        dc.Attach(hdc);
        OnPrepareDC(&dc, nullptr);
        OnDraw(&dc);
        // The DC has to go back through EndPaint, so the wrapper gives it up before it is
        // destroyed.
        dc.Detach();
    }
    ::EndPaint(m_hWnd, &ps);
}

int CView::OnMouseActivate(CWnd*, UINT, UINT)
{
    LRESULT result = Default();
    if (result == MA_NOACTIVATE || result == MA_NOACTIVATEANDEAT) return (int)result;
    // A click makes the view its frame's active view and gives it the focus.
    CFrameWnd* frame = GetParentFrame();
    if (frame) {
        frame->SetActiveView(this);
        // Focus already on a child of the view stays there, so clicking does not take it from an
        // embedded control.
        if (::GetFocus() != m_hWnd && !::IsChild(m_hWnd, ::GetFocus())) ::SetFocus(m_hWnd);
    }
    return (int)result;
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM)
{
    OnInitialUpdate();
    return 0;
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CView::OnDraw(CDC*)
{
}

// Clearing m_bContinuePrinting ends PrintJob's loop. With an unknown count, page 1 sets it TRUE
// and page 2 sets it FALSE; with a last page of 5 it stays TRUE and the range ends the loop
// instead.
void CView::OnPrepareDC(CDC*, CPrintInfo* pInfo)
{
    // Without a known page count only the first page prints.
    if (pInfo) pInfo->m_bContinuePrinting = pInfo->GetMaxPage() != 0xFFFF || pInfo->m_nCurPage == 1;
}

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*)
{
    // The view takes the focus only when its top-level window is the active one.
    if (bActivate && pActivateView == this && m_hWnd && ::GetActiveWindow() == ::GetAncestor(m_hWnd, GA_ROOT))
        ::SetFocus(m_hWnd);
}

void CView::OnActivateFrame(UINT, CFrameWnd*)
{
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The view's own handlers come first, so a command handled here hides the document's handler
    // for it.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo)
{
    return DoPreparePrinting(pInfo);
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*)
{
}

void CView::OnPrint(CDC* pDC, CPrintInfo*)
{
    OnDraw(pDC);
}

void CView::OnEndPrinting(CDC*, CPrintInfo*)
{
}

namespace {

// A DC for the named printer (empty: the default one); null when there is none.
HDC kvPrinterDC(const CString& device)
{
    CString name = device;
    if (name.IsEmpty()) {
        DWORD size = 0;
        // The first call has no buffer and just reports the length needed, terminating null
        // included; the second fills a buffer of that size.
        GetDefaultPrinterW(nullptr, &size);
        if (size == 0) return nullptr;
        if (!GetDefaultPrinterW(name.GetBuffer((int)size), &size)) return nullptr;
        name.ReleaseBuffer();
    }
    return name.IsEmpty() ? nullptr : CreateDCW(L"WINSPOOL", name, nullptr, nullptr);
}

} // namespace

// Finds the device in one of three ways: the caller's DC, the one the print dialog returns, or a
// printer opened by name. FALSE means the user cancelled or no DC could be had.
BOOL CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    if (pInfo->m_hPrinterDC) return TRUE; // the caller supplies the device
    if (!pInfo->m_bDirect && !pInfo->m_bPreview) {
        int answer = IDOK;
        // A true return means the answer came without the system dialog; IDOK then goes on to open
        // the printer by name below.
        if (KvModal::Intercept(KvModal::kindDialog, L"", L"Print", 0, IDOK, &answer)) {
            if (answer != IDOK) return FALSE;
        } else {
            PRINTDLGW pd = {};
            pd.lStructSize = sizeof pd;
            pd.hwndOwner = ::GetAncestor(m_hWnd, GA_ROOT);
            // PrintJob draws each page once, so copies and collation are left to the driver. With
            // no known last page the page range fields are disabled.
            pd.Flags = PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE | PD_NOSELECTION |
                       (pInfo->GetMaxPage() == 0xFFFF ? PD_NOPAGENUMS : 0);
            pd.nMinPage = (WORD)pInfo->GetMinPage();
            pd.nMaxPage = (WORD)pInfo->GetMaxPage();
            pd.nFromPage = pd.nMinPage;
            pd.nToPage = pd.nMaxPage;
            if (!PrintDlgW(&pd)) return FALSE;
            // The dialog hands ownership of both memory blocks to the caller; the DC already
            // exists, so they can go.
            if (pd.hDevMode) GlobalFree(pd.hDevMode);
            if (pd.hDevNames) GlobalFree(pd.hDevNames);
            if (pd.Flags & PD_PAGENUMS) {
                pInfo->m_nFromPage = pd.nFromPage;
                pInfo->m_nToPage = pd.nToPage;
            }
            pInfo->m_hPrinterDC = pd.hDC;
            return pd.hDC != nullptr;
        }
    }
    pInfo->m_hPrinterDC = kvPrinterDC(pInfo->m_strDeviceName);
    if (!pInfo->m_hPrinterDC) {
        AfxMessageBox(L"No printer is installed, or the printer could not be opened.", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

BOOL CView::PrintJob(CPrintInfo* pInfo)
{
    // Must be read before OnPreparePrinting fills the handle in: a DC present now belongs to the
    // caller and is not deleted at the end.
    bool ownsDC = pInfo->m_hPrinterDC == nullptr;
    if (!OnPreparePrinting(pInfo) || !pInfo->m_hPrinterDC) return FALSE;
    ownsDC = ownsDC && pInfo->m_hPrinterDC;
    HDC hdc = pInfo->m_hPrinterDC;

    CString docName = pInfo->m_strDocName;
    if (docName.IsEmpty() && m_pDocument) docName = m_pDocument->GetTitle();
    DOCINFOW di = {};
    di.cbSize = sizeof di;
    di.lpszDocName = docName;
    di.lpszOutput = pInfo->m_strOutputFile.IsEmpty() ? nullptr : pInfo->m_strOutputFile.GetString();
    // A memory or metafile DC takes the pages without a spooler job; a printer must start one.
    int job = ::StartDocW(hdc, &di);
    bool spooled = job > 0;
    BOOL ok = TRUE;
    if (!spooled && ::GetDeviceCaps(hdc, TECHNOLOGY) == DT_RASPRINTER) ok = FALSE;
    pInfo->m_nJobNumber = spooled ? (UINT)job : 0;

    if (ok) {
        CDC dc;
        dc.Attach(hdc);
        dc.m_bPrinting = TRUE;
        OnBeginPrinting(&dc, pInfo);
        // The range is read again each turn: OnBeginPrinting or OnPrint may learn the page count.
        for (UINT page = pInfo->GetFromPage(); page <= pInfo->GetToPage(); page++) {
            pInfo->m_nCurPage = page;
            OnPrepareDC(&dc, pInfo);
            // Tested before StartPage, so stopping here does not send out a blank page.
            if (!pInfo->m_bContinuePrinting) break;
            if (spooled && ::StartPage(hdc) <= 0) {
                ok = FALSE;
                break;
            }
            // The printable area in pixels, turned into logical units. It comes after OnPrepareDC
            // because that may change the mapping mode.
            pInfo->m_rectDraw = RECT{0, 0, ::GetDeviceCaps(hdc, HORZRES), ::GetDeviceCaps(hdc, VERTRES)};
            ::DPtoLP(hdc, reinterpret_cast<LPPOINT>(&pInfo->m_rectDraw), 2);
            OnPrint(&dc, pInfo);
            if (spooled && ::EndPage(hdc) <= 0) {
                ok = FALSE;
                break;
            }
        }
        // Reached after a failed page too, so that OnBeginPrinting is paired with it.
        OnEndPrinting(&dc, pInfo);
        dc.Detach();
    }
    if (spooled) {
        // EndDoc releases the job to print; after a failure AbortDoc drops it.
        if (ok) ok = ::EndDoc(hdc) > 0;
        else ::AbortDoc(hdc);
    }
    if (!ok) AfxMessageBox(L"The document could not be printed.", MB_OK | MB_ICONEXCLAMATION);
    if (ownsDC) {
        ::DeleteDC(hdc);
        pInfo->m_hPrinterDC = nullptr;
    }
    return ok;
}

void CView::OnFilePrint()
{
    CPrintInfo info;
    const MSG* msg = GetCurrentMessage();
    // The ID in the message being handled tells direct printing from the ordinary command; direct
    // printing skips the dialog.
    if (msg && msg->message == WM_COMMAND && LOWORD(msg->wParam) == ID_FILE_PRINT_DIRECT) info.m_bDirect = TRUE;
    PrintJob(&info);
}

void CView::OnFilePrintPreview()
{
    // No preview window here: say so rather than pretend.
    AfxMessageBox(L"Print preview is not available; print the document instead.", MB_OK | MB_ICONINFORMATION);
}
