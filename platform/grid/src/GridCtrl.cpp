// CUGCtrl: creation, layout, scrolling and moves of the current cell.
#include "GridImpl.h"

#include <algorithm>

namespace {

// Starting width of the first side heading column, and also its floor: FitRowNumbers widens the
// column for long row numbers but does not go below this.
const int kSideHdgWidth = 40;   // the side heading's width by default
const int kRowNumberMargin = 5; // each side of a row number: the text margin and the raised edge

} // namespace

// An empty grid with no current cell: -1 in the current, move and edit positions means "none", and
// code that uses them has to test for it. The side heading starts with one column, so
// m_sideHdgWidths gets exactly one entry to match m_numSideHdgCols.
CUGGridInfo::CUGGridInfo()
    : m_numberCols(0), m_numberRows(0), m_currentCol(-1), m_currentRow(-1), m_moveCol(-1), m_moveRow(-1),
      m_moveType(KVG_MOVE_KEY), m_moveFlags(0), m_leftCol(0), m_topRow(0), m_numLockCols(0), m_numLockRows(0),
      m_defColWidth(75), m_defRowHeight(20), m_uniformRowHeight(TRUE), m_sideHdgWidth(kSideHdgWidth), m_numSideHdgCols(1),
      m_sideHdgWidths{kSideHdgWidth}, m_topHdgHeight(20), m_numTopHdgRows(1), m_vScrollWidth(GetSystemMetrics(SM_CXVSCROLL)),
      m_hScrollHeight(GetSystemMetrics(SM_CYHSCROLL)), m_enableJoins(TRUE), m_enableCellOverLap(FALSE),
      m_multiSelectFlag(FALSE), m_vScrollMode(KVG_SCROLL_NORMAL), m_hScrollMode(KVG_SCROLL_NORMAL),
      m_enableMenu(FALSE), m_paintMode(TRUE), m_editInProgress(FALSE), m_editCol(-1), m_editRow(-1),
      m_editParent(nullptr), m_cornerSizing(FALSE), m_defFont(nullptr), m_gridLines(TRUE)
{
    // The system colours are read once, here; a later change of the Windows colour scheme does not
    // reach this cell by itself.
    m_headingDefault.SetBackColor(GetSysColor(COLOR_BTNFACE));
    m_headingDefault.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    m_headingDefault.SetAlignment(KVG_ALIGN_CENTER);
}

CUGCtrl::Impl::Impl()
{
    // GetDefFont hands out a CFont pointer, so the stock font's description is copied into a CFont
    // that Impl owns.
    LOGFONTW lf = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    guiFont.CreateFontIndirect(&lf);
}

IMPLEMENT_DYNAMIC(CUGCtrl, CWnd)

BEGIN_MESSAGE_MAP(CUGCtrl, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_VSCROLL()
    ON_WM_HSCROLL()
    ON_WM_SETFOCUS()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CFindReplaceDialog* CUGCtrl::m_findReplaceDialog = nullptr;
BOOL CUGCtrl::m_findDialogRunning = FALSE;
BOOL CUGCtrl::m_findDialogStarted = FALSE;
BOOL CUGCtrl::m_findInAllCols = FALSE;
// A static member, so one value holds for all grids in the process, not for a single control.
BOOL CUGCtrl::m_blockPaint = FALSE;

// Builds the parts as plain objects without windows; their windows follow in OnCreate. This lets a
// caller swap the grid object or set layout values before the control is created.
CUGCtrl::CUGCtrl()
    : m_GI(new CUGGridInfo), m_grid(new CUGGrid), m_topHdg(new KvgHeading(false)), m_sideHdg(new KvgHeading(true)),
      m_corner(new KvgCorner), m_vScroll(new CScrollBar), m_hScroll(new CScrollBar), m_multiSelect(new CUGMultiSelect),
      m_print(nullptr), m_impl(new Impl), m_editCtrl(nullptr), m_defEdit(nullptr), m_trackingWnd(nullptr),
      m_enableUpdate(TRUE), m_defDataSource(0)
{
    m_print = new CUGPrint(this);
    // The parts work through these back pointers. They all share the one m_GI, so a change of
    // layout made here is seen by each of them without copying. The SetNew... methods have to
    // repeat this wiring for a replacement.
    m_grid->m_ctrl = m_topHdg->m_ctrl = m_sideHdg->m_ctrl = m_corner->m_ctrl = m_multiSelect->m_ctrl = this;
    m_grid->m_GI = m_topHdg->m_GI = m_sideHdg->m_GI = m_corner->m_GI = m_multiSelect->m_GI = m_GI;
    AddCellType(&m_impl->normalType);
    AddCellType(&m_impl->checkType);
    // m_defDataSource starts at 0, and SetNumberCols and SetNumberRows pair index 0 with
    // memSource, so this source must be added before others.
    AddDataSource(&m_impl->memSource);
}

CUGCtrl::~CUGCtrl()
{
    // The window goes first, while the parts its messages reach still exist. m_GI goes last
    // because the parts hold pointers to it. m_editCtrl is not deleted: a control given to
    // SetNewEditClass stays the caller's, while m_defEdit belongs to the grid.
    if (m_hWnd)
        DestroyWindow();
    delete m_defEdit;
    delete m_vScroll;
    delete m_hScroll;
    delete m_corner;
    delete m_sideHdg;
    delete m_topHdg;
    delete m_grid;
    delete m_multiSelect;
    delete m_print;
    delete m_impl;
    delete m_GI;
}

BOOL CUGCtrl::CreateGrid(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // WS_CLIPCHILDREN keeps OnPaint's fill off the part windows, which cover nearly the whole
    // client area.
    return Create(nullptr, L"", style | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id);
}

// Puts the grid in the place of a dialog's placeholder control, with the same rectangle, id and
// tab or border settings. Returns FALSE without touching the dialog when there is no such control.
BOOL CUGCtrl::AttachGrid(CWnd* dialog, UINT id)
{
    CWnd* placeholder = dialog ? dialog->GetDlgItem(static_cast<int>(id)) : nullptr;
    if (!placeholder)
        return FALSE;
    CRect rect;
    placeholder->GetWindowRect(&rect);
    dialog->ScreenToClient(&rect);
    // Style and rectangle must be read before the placeholder is destroyed. Only these four bits
    // are carried over, since the low style bits mean something different for each window class.
    const DWORD style = placeholder->GetStyle() & (WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_DISABLED);
    ::DestroyWindow(placeholder->m_hWnd);
    return CreateGrid(style, rect, dialog, id);
}

// The kit takes the replacement and drops its own object. Only before the window exists: the part
// windows are made in OnCreate.
int CUGCtrl::SetNewGridClass(CUGGrid* grid)
{
    if (!grid || m_hWnd)
        return KVG_ERROR;
    delete m_grid;
    m_grid = grid;
    // The same wiring the constructor does; without it the new grid would have no control and no
    // layout to work from.
    m_grid->m_ctrl = this;
    m_grid->m_GI = m_GI;
    return KVG_SUCCESS;
}

// Takes ownership of the new object and drops the old one. Unlike SetNewGridClass it may be called
// after the window exists. The mode is carried over, but selected ranges are not.
int CUGCtrl::SetNewMultiSelectClass(CUGMultiSelect* select)
{
    if (!select)
        return KVG_ERROR;
    select->m_ctrl = this;
    select->m_GI = m_GI;
    // Reads the mode from the old object, so it must come before the delete.
    select->SelectMode(m_multiSelect->GetSelectMode());
    delete m_multiSelect;
    m_multiSelect = select;
    return KVG_SUCCESS;
}

int CUGCtrl::SetNewEditClass(CWnd* edit)
{
    if (!edit)
        return KVG_ERROR;
    // A running edit still lives in the old control, so it is cancelled before m_editCtrl changes.
    if (m_GI->m_editInProgress)
        EditCancel();
    m_editCtrl = edit;
    // An edit control need not derive from CUGEditBase; one that does is also told which grid it
    // serves.
    if (auto* base = dynamic_cast<CUGEditBase*>(edit))
        base->m_ctrl = this;
    return KVG_SUCCESS;
}

// Makes the part windows, fits the default row height to the font and then lays everything out.
// Returning -1 makes Windows give up the creation of the control, so no grid is left with some of
// its parts missing.
int CUGCtrl::OnCreate(LPCREATESTRUCT create)
{
    if (CWnd::OnCreate(create) == -1)
        return -1;
    // The parts start with empty rectangles; AdjustComponentSizes gives them their real places at
    // the end.
    const CRect none(0, 0, 0, 0);
    const DWORD part = WS_CHILD | WS_VISIBLE;
    // The scroll bars are made without WS_VISIBLE, because AdjustComponentSizes shows a bar when
    // the content needs it.
    if (!m_grid->Create(nullptr, L"", part | WS_CLIPSIBLINGS, none, this, KVG_ID_GRID) ||
        !m_topHdg->Create(nullptr, L"", part, none, this, KVG_ID_TOPHDG) ||
        !m_sideHdg->Create(nullptr, L"", part, none, this, KVG_ID_SIDEHDG) ||
        !m_corner->Create(nullptr, L"", part, none, this, KVG_ID_CORNER) ||
        !m_vScroll->Create(SBS_VERT | WS_CHILD, none, this, KVG_ID_VSCROLL) ||
        !m_hScroll->Create(SBS_HORZ | WS_CHILD, none, this, KVG_ID_HSCROLL))
        return -1;
    // Row height from the font, so that text fits whatever the screen's resolution.
    if (HDC dc = ::GetDC(m_hWnd)) {
        // The DC must get its old font back before it is released.
        HGDIOBJ old = SelectObject(dc, GetDefFont()->m_hObject);
        TEXTMETRICW tm = {};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        ::ReleaseDC(m_hWnd, dc);
        // The height can only grow here: a font 13 high asks for 18 and the default 20 stays,
        // while one 24 high gives 29.
        m_GI->m_defRowHeight = std::max<int>(m_GI->m_defRowHeight, tm.tmHeight + 5);
        m_GI->m_topHdgHeight = m_GI->m_defRowHeight;
    }
    // OnSetup runs when the part windows exist and the default heights are known, so what it sets
    // replaces those defaults and is included in the layout that follows.
    OnSetup();
    AdjustComponentSizes();
    return 0;
}

void CUGCtrl::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    AdjustComponentSizes();
}

void CUGCtrl::OnSetFocus(CWnd*)
{
    // The control itself takes no keys; focus given to it is passed on to the cell window.
    if (m_grid->m_hWnd)
        m_grid->SetFocus();
}

BOOL CUGCtrl::OnEraseBkgnd(CDC*)
{
    // Says the background is done, so Windows does not clear it first; the parts and OnPaint cover
    // the area, and a separate erase would flicker.
    return TRUE;
}

// Only the square between the two scroll bars is the control's own.
void CUGCtrl::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
    ::EndPaint(m_hWnd, &ps);
}

// The one place where the layout is worked out. It sizes the headings, decides which scroll bars
// are needed, places the part windows, brings the first shown row and column back into range and
// repaints. Methods that change a count, width, height or lock end here. Before the windows exist
// it does nothing, so such methods can be called early: they store their value, and OnCreate lays
// it out.
void CUGCtrl::AdjustComponentSizes()
{
    if (!m_hWnd || !m_grid->m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    CUGGridInfo& gi = *m_GI;
    // Must come before the widths are added up, since it may change the first side heading column.
    FitRowNumbers();
    int sideW = 0;
    // Side heading columns are numbered from -1 downwards: c = 0 is column -1, c = 1 is column -2.
    for (int c = 0; c < gi.m_numSideHdgCols; ++c)
        sideW += kvg::colWidth(gi, -c - 1);
    gi.m_sideHdgWidth = sideW;
    // With no heading rows the heading takes no room, but m_topHdgHeight keeps its value.
    const int topH = gi.m_numTopHdgRows > 0 ? gi.m_topHdgHeight : 0;
    // 64 bits, because 200 million rows of 20 pixels come to 4,000,000,000, more than an int
    // holds.
    long long allW = 0, allH = 0;
    for (int c = 0; c < gi.m_numberCols; ++c)
        allW += kvg::colWidth(gi, c);
    if (gi.m_uniformRowHeight)
        allH = static_cast<long long>(gi.m_numberRows) * gi.m_defRowHeight;
    else
        for (long r = 0; r < gi.m_numberRows; ++r)
            allH += kvg::rowHeight(gi, r);
    // Each bar takes room from the other's direction, so decide twice.
    bool needV = false, needH = false;
    // Example with 260 x 180 left for cells, bars 17 thick and content of 270 x 180. The first
    // pass finds needV false (180 > 180) and needH true (270 > 260). In the second the horizontal
    // bar leaves 163, so needV becomes true, and needH stays true (270 > 243). One pass would have
    // missed the vertical bar.
    for (int pass = 0; pass < 2; ++pass) {
        needV = allH > client.Height() - topH - (needH ? gi.m_hScrollHeight : 0);
        needH = allW > client.Width() - sideW - (needV ? gi.m_vScrollWidth : 0);
    }
    const int vw = needV ? gi.m_vScrollWidth : 0, hh = needH ? gi.m_hScrollHeight : 0;
    // The lower bounds keep the widths and heights below from going negative when the window is
    // smaller than its headings.
    const int right = std::max(sideW, static_cast<int>(client.right) - vw);
    const int bottom = std::max(topH, static_cast<int>(client.bottom) - hh);
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    m_corner->SetWindowPos(nullptr, 0, 0, sideW, topH, flags);
    m_topHdg->SetWindowPos(nullptr, sideW, 0, right - sideW, topH, flags);
    m_sideHdg->SetWindowPos(nullptr, 0, topH, sideW, bottom - topH, flags);
    m_grid->SetWindowPos(nullptr, sideW, topH, right - sideW, bottom - topH, flags);
    // The bars run along the headings too, and stop short of each other; that leaves the square
    // which OnPaint fills.
    m_vScroll->SetWindowPos(nullptr, right, 0, vw, bottom, flags | (needV ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    m_hScroll->SetWindowPos(nullptr, 0, bottom, right, hh, flags | (needH ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    // The view may now show more than before: keep it filled.
    CRect area;
    // Read again after the grid was moved, because the limits for the view depend on its new size.
    m_grid->GetClientRect(&area);
    // The locked count is the outer bound and wins, so a locked row is not shown a second time as
    // the first scrolled one.
    gi.m_topRow = std::max<long>(gi.m_numLockRows, std::min(gi.m_topRow, kvg::maxTopRow(gi, area.Height())));
    gi.m_leftCol = std::max(gi.m_numLockCols, std::min(gi.m_leftCol, kvg::maxLeftCol(gi, area.Width())));
    if (gi.m_numberRows == 0) gi.m_topRow = 0;
    if (gi.m_numberCols == 0) gi.m_leftCol = 0;
    kvg::updateScrollBars(*this);
    RedrawAll();
}

// The row numbers' column is as wide as its default or as the largest row number with the
// heading's margins, whichever is more.
void CUGCtrl::FitRowNumbers()
{
    CUGGridInfo& gi = *m_GI;
    Impl& impl = *m_impl;
    // A width set through SetSH_Width or SetSH_ColWidth wins over the automatic one from then on.
    // Without a side heading column there is nothing to fit.
    if (impl.sideWidthGiven || gi.m_numSideHdgCols < 1 || gi.m_sideHdgWidths.empty())
        return;
    // Counts the digits of the largest row number: 1234 passes through 123, 12 and 1, which gives
    // 4. An empty grid counts as 1 digit.
    int digits = 1;
    for (long n = gi.m_numberRows; n >= 10; n /= 10)
        ++digits;
    const CFont* font = GetDefFont();
    HGDIOBJ fontHandle = font ? font->m_hObject : GetStockObject(DEFAULT_GUI_FONT);
    // Layout runs often, so the text is measured only when the number of digits or the font
    // differs from the last time. Going from 1000 to 5000 rows measures nothing.
    if (digits != impl.numberDigits || fontHandle != impl.numberFont) {
        HDC dc = ::GetDC(m_hWnd);
        // The remembered values are left as they are, so the next layout tries again.
        if (!dc)
            return;
        HGDIOBJ old = SelectObject(dc, fontHandle);
        // Zeros stand in for a number of this length, which relies on the font's digits being
        // equally wide.
        const CString widest(L'0', digits);
        SIZE extent = {0, 0};
        GetTextExtentPoint32W(dc, widest, digits, &extent);
        SelectObject(dc, old);
        ::ReleaseDC(m_hWnd, dc);
        impl.numberDigits = digits, impl.numberFont = fontHandle;
        impl.numberWidth = extent.cx + 2 * kRowNumberMargin;
    }
    // Text 28 wide needs 38 with its margins, so the column stays at 40; text 35 wide makes it 45.
    gi.m_sideHdgWidths[0] = std::max(kSideHdgWidth, impl.numberWidth);
}

namespace {

// Identifies the delayed scroll bar repaint. OnTimer passes other ids to the base class, so a
// timer added to this window needs a different one.
const UINT_PTR kBarTimer = 0x4B56;

} // namespace

namespace kvg {

namespace {

// Setting a bar repaints it at once; a bar whose settings did not change is left alone, and a
// changed one paints with the next paint of the window.
void setBar(CScrollBar* bar, int min, int max, UINT page, int pos)
{
    // Compares with what the bar holds now, so callers may call updateScrollBars freely after a
    // change without causing a repaint.
    SCROLLINFO now = {sizeof now, SIF_ALL, 0, 0, 0, 0, 0};
    bar->GetScrollInfo(&now, SIF_ALL);
    if (now.nMin == min && now.nMax == max && now.nPage == page && now.nPos == pos)
        return;
    // SIF_DISABLENOSCROLL greys out a bar with nothing to scroll instead of letting Windows hide
    // it; showing and hiding is left to AdjustComponentSizes.
    SCROLLINFO si = {sizeof si, SIF_ALL | SIF_DISABLENOSCROLL, min, max, page, pos, 0};
    // FALSE holds back the repaint. The timer started below does it: setting a running timer again
    // restarts its 40 ms, so the bars are repainted once the changes pause.
    bar->SetScrollInfo(&si, FALSE);
    // Painting a bar costs as much as a page of cells: a burst of scrolling repaints it once.
    if (CWnd* ctrl = bar->GetParent())
        ctrl->SetTimer(kBarTimer, 40);
}

} // namespace

// Hands the state of the view to both bars. The range starts at the first row or column that is
// not locked. With 100 rows, none locked, and a page of 20, the range is 0 to 99 and Windows stops
// the thumb at 80. The inner maximum keeps the range from turning backwards when everything is
// locked: 5 locked rows of 5 give 5 to 5, not 5 to 4.
void updateScrollBars(CUGCtrl& ctrl)
{
    CRect area;
    ctrl.m_grid->GetClientRect(&area);
    const CUGGridInfo& gi = *ctrl.m_GI;
    setBar(ctrl.m_vScroll, static_cast<int>(gi.m_numLockRows),
           static_cast<int>(std::max<long>(gi.m_numLockRows, gi.m_numberRows - 1)),
           static_cast<UINT>(kvg::pageRows(gi, area.Height())), static_cast<int>(gi.m_topRow));
    setBar(ctrl.m_hScroll, gi.m_numLockCols, std::max(gi.m_numLockCols, gi.m_numberCols - 1),
           static_cast<UINT>(kvg::pageCols(gi, area.Width())), gi.m_leftCol);
}

} // namespace kvg

namespace {

// The 32-bit thumb position (the message's is 16 bits).
int trackPos(CScrollBar* bar)
{
    // The scroll handlers ask the bar rather than use the position in the message, so that rows
    // beyond 65535 can be reached by dragging the thumb.
    SCROLLINFO si = {sizeof si, SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
    bar->GetScrollInfo(&si, SIF_TRACKPOS | SIF_POS);
    return si.nTrackPos;
}

} // namespace

void CUGCtrl::OnTimer(UINT_PTR id)
{
    if (id != kBarTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // A Windows timer repeats until it is killed; this one is meant to fire once per burst.
    KillTimer(kBarTimer);
    for (CScrollBar* bar : {m_vScroll, m_hScroll})
        if (bar->m_hWnd && bar->IsWindowVisible())
            bar->Invalidate(FALSE);
}

// Turns the bar's messages into calls of SetTopRow. The targets need no range check here, since
// SetTopRow clamps them: a line up from row 0 asks for -1 and stays at 0, and SB_BOTTOM asks for
// the row count and gets the last possible top row.
void CUGCtrl::OnVScroll(UINT code, UINT, CScrollBar*)
{
    CRect area;
    m_grid->GetClientRect(&area);
    const long page = kvg::pageRows(*m_GI, area.Height());
    const long top = m_GI->m_topRow;
    switch (code) {
    case SB_LINEUP: SetTopRow(top - 1); break;
    case SB_LINEDOWN: SetTopRow(top + 1); break;
    case SB_PAGEUP: SetTopRow(top - page); break;
    case SB_PAGEDOWN: SetTopRow(top + page); break;
    case SB_TOP: SetTopRow(0); break;
    case SB_BOTTOM: SetTopRow(m_GI->m_numberRows); break;
    case SB_THUMBTRACK:
        // In normal mode the view waits until the thumb is released, which arrives as
        // SB_THUMBPOSITION.
        if (m_GI->m_vScrollMode == KVG_SCROLL_TRACKING) SetTopRow(trackPos(m_vScroll));
        break;
    case SB_THUMBPOSITION: SetTopRow(trackPos(m_vScroll)); break;
    default: break;
    }
}

// The same for columns: SetLeftCol does the clamping, and the thumb is followed during the drag
// only in tracking mode.
void CUGCtrl::OnHScroll(UINT code, UINT, CScrollBar*)
{
    CRect area;
    m_grid->GetClientRect(&area);
    const int page = kvg::pageCols(*m_GI, area.Width());
    const int left = m_GI->m_leftCol;
    switch (code) {
    case SB_LINELEFT: SetLeftCol(left - 1); break;
    case SB_LINERIGHT: SetLeftCol(left + 1); break;
    case SB_PAGELEFT: SetLeftCol(left - page); break;
    case SB_PAGERIGHT: SetLeftCol(left + page); break;
    case SB_LEFT: SetLeftCol(0); break;
    case SB_RIGHT: SetLeftCol(m_GI->m_numberCols); break;
    case SB_THUMBTRACK:
        if (m_GI->m_hScrollMode == KVG_SCROLL_TRACKING) SetLeftCol(trackPos(m_hScroll));
        break;
    case SB_THUMBPOSITION: SetLeftCol(trackPos(m_hScroll)); break;
    default: break;
    }
}

// Scrolls the view without moving the current cell. It reports success even when the row was
// clamped or nothing moved, so a caller that must know the outcome compares m_topRow afterwards,
// as AdjustTopRow does.
int CUGCtrl::SetTopRow(long row)
{
    CRect area;
    m_grid->GetClientRect(&area);
    // With 3 locked rows a request for row 0 gives 3. The lower bound is applied last, so it also
    // wins when the rows fit in the window.
    const long top = std::max<long>(std::min<long>(m_GI->m_numLockRows, m_GI->m_numberRows),
                                    std::min(row, kvg::maxTopRow(*m_GI, area.Height())));
    const long old = m_GI->m_topRow;
    if (top == old || m_GI->m_numberRows == 0)
        return KVG_SUCCESS;
    // The edit control was placed for the old view, so the edit is cancelled and its text is not
    // stored. Moved therefore finishes an edit before it scrolls.
    if (m_GI->m_editInProgress)
        EditCancel();
    // The new value is in place before OnTopRowChange runs, so an override sees the view as it
    // will be drawn.
    m_GI->m_topRow = top;
    OnTopRowChange(old, top);
    kvg::updateScrollBars(*this);
    // Rows moved but columns did not, so the top heading is left alone.
    m_grid->Invalidate(FALSE);
    m_sideHdg->Invalidate(FALSE);
    MoveTrackingWindow();
    return KVG_SUCCESS;
}

// The counterpart of SetTopRow for columns, with the same clamping, cancelled edit and result.
// Here the top heading is repainted and the side heading stays.
int CUGCtrl::SetLeftCol(int col)
{
    CRect area;
    m_grid->GetClientRect(&area);
    const int left = std::max(std::min(m_GI->m_numLockCols, m_GI->m_numberCols),
                              std::min(col, kvg::maxLeftCol(*m_GI, area.Width())));
    const int old = m_GI->m_leftCol;
    if (left == old || m_GI->m_numberCols == 0)
        return KVG_SUCCESS;
    if (m_GI->m_editInProgress)
        EditCancel();
    m_GI->m_leftCol = left;
    OnLeftColChange(old, left);
    kvg::updateScrollBars(*this);
    m_grid->Invalidate(FALSE);
    m_topHdg->Invalidate(FALSE);
    MoveTrackingWindow();
    return KVG_SUCCESS;
}

// Scrolls by a direction code and leaves the current cell where it is; MoveCurrentRow is the one
// that moves the cell. KVG_ERROR means an unknown code, not that the edge was reached.
int CUGCtrl::MoveTopRow(int direction)
{
    CRect area;
    m_grid->GetClientRect(&area);
    const long page = kvg::pageRows(*m_GI, area.Height());
    switch (direction) {
    case KVG_LINEUP: return SetTopRow(m_GI->m_topRow - 1);
    case KVG_LINEDOWN: return SetTopRow(m_GI->m_topRow + 1);
    case KVG_PAGEUP: return SetTopRow(m_GI->m_topRow - page);
    case KVG_PAGEDOWN: return SetTopRow(m_GI->m_topRow + page);
    case KVG_TOP: return SetTopRow(0);
    case KVG_BOTTOM: return SetTopRow(m_GI->m_numberRows);
    default: return KVG_ERROR;
    }
}

// Uses the same direction codes as the rows: up stands for left and down for right.
int CUGCtrl::MoveLeftCol(int direction)
{
    CRect area;
    m_grid->GetClientRect(&area);
    const int page = kvg::pageCols(*m_GI, area.Width());
    switch (direction) {
    case KVG_LINEUP: return SetLeftCol(m_GI->m_leftCol - 1);
    case KVG_LINEDOWN: return SetLeftCol(m_GI->m_leftCol + 1);
    case KVG_PAGEUP: return SetLeftCol(m_GI->m_leftCol - page);
    case KVG_PAGEDOWN: return SetLeftCol(m_GI->m_leftCol + page);
    case KVG_TOP: return SetLeftCol(0);
    case KVG_BOTTOM: return SetLeftCol(m_GI->m_numberCols);
    default: return KVG_ERROR;
    }
}

// The column at the last pixel of the window. When no column is found there, the last column is
// the answer, which is -1 in a grid without columns.
int CUGCtrl::GetRightCol() const
{
    CRect area;
    m_grid->GetClientRect(&area);
    const int col = kvg::colAt(*m_GI, area.Width() - 1);
    return col >= 0 ? col : m_GI->m_numberCols - 1;
}

// As GetRightCol, for rows: -1 when there are none, so a caller must expect a bottom row smaller
// than the top one.
long CUGCtrl::GetBottomRow() const
{
    CRect area;
    m_grid->GetClientRect(&area);
    const long row = kvg::rowAt(*m_GI, area.Height() - 1);
    return row >= 0 ? row : m_GI->m_numberRows - 1;
}

// Scrolls just far enough to show the row being moved to. It works from m_moveRow, so Moved must
// have set that to the final row first. Locked rows are always in view and need nothing.
void CUGCtrl::AdjustTopRow()
{
    const long row = m_GI->m_moveRow;
    if (row < m_GI->m_numLockRows || row >= m_GI->m_numberRows || !m_grid->m_hWnd)
        return;
    CRect area;
    m_grid->GetClientRect(&area);
    if (row < m_GI->m_topRow) {
        SetTopRow(row);
        return;
    }
    if (m_GI->m_uniformRowHeight) {
        const long page = kvg::pageRows(*m_GI, area.Height());
        // With top row 10, a page of 20 and row 35, the row lies past 29, so the top becomes 16
        // and rows 16 to 35 show.
        if (row >= m_GI->m_topRow + page)
            SetTopRow(row - page + 1);
        return;
    }
    long top = m_GI->m_topRow;
    // With differing heights the view moves one row at a time, because rowY depends on the current
    // m_topRow. OnTopRowChange therefore runs for each step. The test top < row ends the loop at a
    // row taller than the window, which is then shown from its top.
    while (top < row && kvg::rowY(*m_GI, row) + kvg::rowHeight(*m_GI, row) > area.Height()) {
        SetTopRow(++top);
        // SetTopRow clamped the request, so further steps would change nothing.
        if (m_GI->m_topRow != top) break;
    }
}

// Does for the column in m_moveCol what AdjustTopRow does for the row, but works out the target
// first and scrolls once.
void CUGCtrl::AdjustLeftCol()
{
    const int col = m_GI->m_moveCol;
    if (col < m_GI->m_numLockCols || col >= m_GI->m_numberCols || !m_grid->m_hWnd)
        return;
    CRect area;
    m_grid->GetClientRect(&area);
    if (col < m_GI->m_leftCol) {
        SetLeftCol(col);
        return;
    }
    // Scroll right until the column's right edge shows, or the column is the first shown.
    int left = m_GI->m_leftCol;
    // Example: a grid 200 wide, columns of 75, column 2 first, moving to column 5. Its right edge
    // is at 300; dropping column 2 gives 225, dropping column 3 gives 150, which fits, so column 4
    // becomes the first.
    long long right = kvg::colX(*m_GI, col) + kvg::colWidth(*m_GI, col);
    while (left < col && right > area.Width())
        right -= kvg::colWidth(*m_GI, left++);
    SetLeftCol(left);
}

// ---- Moves ----

int CUGCtrl::GotoCell(int col, long row)
{
    // A move is a request: the target goes into m_moveCol and m_moveRow, and Moved checks it and
    // carries it out. m_moveType is left as it stands and decides how the selection reacts.
    m_GI->m_moveCol = col;
    m_GI->m_moveRow = row;
    Moved();
    // Success means that exactly this cell is now current. A refused move gives KVG_ERROR, and so
    // does one that was clamped or led to the first cell of a joined range.
    return m_GI->m_currentCol == col && m_GI->m_currentRow == row ? KVG_SUCCESS : KVG_ERROR;
}

// Without a current cell the row is -1, and row 0 is used instead.
int CUGCtrl::GotoCol(int col)
{
    return GotoCell(col, std::max<long>(0, m_GI->m_currentRow));
}

int CUGCtrl::GotoRow(long row)
{
    return GotoCell(std::max(0, m_GI->m_currentCol), row);
}

// Moves the current cell by a direction code and keeps its column, or takes column 0 when there
// was none. KVG_ERROR at the first or last row tells the caller that there is nowhere to go.
int CUGCtrl::MoveCurrentRow(int direction)
{
    CRect area;
    m_grid->GetClientRect(&area);
    const long page = kvg::pageRows(*m_GI, area.Height());
    const long cur = m_GI->m_currentRow;
    long row = cur;
    switch (direction) {
    case KVG_LINEUP: row = cur - 1; break;
    case KVG_LINEDOWN: row = cur + 1; break;
    case KVG_PAGEUP: row = cur - page; break;
    case KVG_PAGEDOWN: row = cur + page; break;
    case KVG_TOP: row = 0; break;
    case KVG_BOTTOM: row = m_GI->m_numberRows - 1; break;
    default: return KVG_ERROR;
    }
    // With no current cell cur is -1, so a line down lands on row 0. Near the end a page is cut
    // short: from row 95 of 100 with a page of 20 the target is 99, and the view is asked to move
    // by the same 4 rows.
    row = std::max<long>(0, std::min(row, m_GI->m_numberRows - 1));
    if (row == cur && cur >= 0)
        return KVG_ERROR;
    // A page move takes the view along by the same page.
    if (direction == KVG_PAGEUP || direction == KVG_PAGEDOWN)
        SetTopRow(m_GI->m_topRow + (row - cur));
    return GotoCell(std::max(0, m_GI->m_currentCol), row);
}

// As MoveCurrentRow, for columns, with an extra step for joined cells, since Moved would lead a
// target inside the range back to its first cell.
int CUGCtrl::MoveCurrentCol(int direction)
{
    CRect area;
    m_grid->GetClientRect(&area);
    const int page = kvg::pageCols(*m_GI, area.Width());
    const int cur = m_GI->m_currentCol;
    int col = cur;
    switch (direction) {
    case KVG_LINEUP: col = cur - 1; break;
    case KVG_LINEDOWN: col = cur + 1; break;
    case KVG_PAGEUP: col = cur - page; break;
    case KVG_PAGEDOWN: col = cur + page; break;
    case KVG_TOP: col = 0; break;
    case KVG_BOTTOM: col = m_GI->m_numberCols - 1; break;
    default: return KVG_ERROR;
    }
    col = std::max(0, std::min(col, m_GI->m_numberCols - 1));
    // Across a joined range in one step.
    int jc = col, jec = col;
    // GetJoinRange writes the range into its arguments, so it gets copies.
    long jr = std::max<long>(0, m_GI->m_currentRow), jer = jr;
    // With columns 2 to 4 joined and column 2 current, a step right aims at 3, which is in the
    // same range, so the target becomes 5. If the range ends at the last column, the target is
    // clamped to that column.
    if (col != cur && GetJoinRange(&jc, &jr, &jec, &jer) == KVG_SUCCESS && cur >= jc && cur <= jec)
        col = std::max(0, std::min(col > cur ? jec + 1 : jc - 1, m_GI->m_numberCols - 1));
    if (col == cur && cur >= 0)
        return KVG_ERROR;
    return GotoCell(col, std::max<long>(0, m_GI->m_currentRow));
}

// Leaves the grid without a current cell. It bypasses Moved, so no OnCanMove is asked and no
// change is announced. The old position is kept first so that the cell can be redrawn without its
// mark.
void CUGCtrl::HideCurrentCell()
{
    const int col = m_GI->m_currentCol;
    const long row = m_GI->m_currentRow;
    m_GI->m_currentCol = m_GI->m_moveCol = -1;
    m_GI->m_currentRow = m_GI->m_moveRow = -1;
    if (col >= 0 && row >= 0)
        RedrawCell(col, row);
}

// Carries out the move requested in m_moveCol and m_moveRow. The order matters: the target is made
// valid, permission is asked, an open edit is finished, the selection is updated, the focus passes
// between the cell types, the changes are announced, and only then the view scrolls and repaints.
// Until permission is given, nothing but the request itself has changed.
void CUGCtrl::Moved()
{
    CUGGridInfo& gi = *m_GI;
    int col = gi.m_moveCol;
    long row = gi.m_moveRow;
    // One negative coordinate is enough to mean "no cell"; both are then set to -1 so that no half
    // position is stored.
    const bool none = col < 0 || row < 0;
    if (!none) {
        if (gi.m_numberCols == 0 || gi.m_numberRows == 0)
            return;
        col = std::min(col, gi.m_numberCols - 1);
        row = std::min(row, gi.m_numberRows - 1);
        // A joined range is current through its first cell.
        GetJoinStartCell(&col, &row);
    } else {
        col = -1, row = -1;
    }
    const int oldCol = gi.m_currentCol;
    const long oldRow = gi.m_currentRow;
    CUGDataSource* ds = GetDataSource(m_defDataSource);
    // The data source is asked first, and the control's own OnCanMove only if the source agrees. A
    // move to the cell that is already current is not asked about, but still goes on to the
    // selection, so a second click there counts.
    if ((col != oldCol || row != oldRow) &&
        (!ds->OnCanMove(oldCol, oldRow, col, row) || !OnCanMove(oldCol, oldRow, col, row))) {
        // Puts the request back to the current cell, so that later code does not find a refused
        // target there.
        gi.m_moveCol = oldCol, gi.m_moveRow = oldRow;
        return;
    }
    // The edit must end before the view scrolls below, because SetTopRow and SetLeftCol cancel an
    // open edit and its text would be lost.
    if (gi.m_editInProgress && (col != gi.m_editCol || row != gi.m_editRow))
        EditCtrlFinished(kvg::editorText(*this), FALSE, FALSE, -1, -1);
    // Noted before the calls below, which may clear the selection: the cells it covered need a
    // repaint even if it is gone afterwards.
    const bool selectionShown = m_multiSelect->IsSelection() != FALSE;
    if (!none) {
        switch (gi.m_moveType) {
        case KVG_MOVE_KEY: m_multiSelect->OnKeyMove(col, row); break;
        case KVG_MOVE_LCLICK: m_multiSelect->OnLClick(col, row, gi.m_moveFlags); break;
        case KVG_MOVE_RCLICK: m_multiSelect->OnRClick(col, row, gi.m_moveFlags); break;
        case KVG_MOVE_MOUSE: m_multiSelect->OnMouseMove(col, row, gi.m_moveFlags); break;
        default: break;
        }
    }
    // Now the final position, clamped and moved to the start of a joined range; AdjustLeftCol and
    // AdjustTopRow read it from here.
    gi.m_moveCol = col, gi.m_moveRow = row;
    if (col != oldCol || row != oldRow) {
        CUGCell cell;
        if (oldCol >= 0 && oldRow >= 0) {
            // The old cell's type hears of the loss while the old cell is still the current one;
            // the new cell's type is told after the position has changed.
            GetCellIndirect(oldCol, oldRow, &cell);
            GetCellType(cell.GetCellType())->OnKillFocus(oldCol, oldRow, &cell);
        }
        gi.m_currentCol = col, gi.m_currentRow = row;
        if (!none) {
            // The same object served for the old cell, so its settings are cleared before the new
            // cell is read.
            cell.ClearAll();
            GetCellIndirect(col, row, &cell);
            GetCellType(cell.GetCellType())->OnSetFocus(col, row, &cell);
        }
        // For each direction the data source hears of the change before the control does.
        // OnCellChange follows last and comes once, even when both column and row changed.
        if (col != oldCol) ds->OnColChange(oldCol, col), OnColChange(oldCol, col);
        if (row != oldRow) ds->OnRowChange(oldRow, row), OnRowChange(oldRow, row);
        OnCellChange(oldCol, col, oldRow, row);
    }
    if (!none) {
        const int oldLeft = gi.m_leftCol;
        const long oldTop = gi.m_topRow;
        AdjustLeftCol();
        AdjustTopRow();
        // Compared with the values saved before, because the two Adjust methods do not report
        // whether they scrolled.
        if (gi.m_leftCol != oldLeft || gi.m_topRow != oldTop)
            ScrolledEdges();
    }
    MoveTrackingWindow();
    // With painting switched off the move is complete but not shown; SetPaintMode and EnableUpdate
    // repaint when they are switched on again.
    if (gi.m_paintMode && m_enableUpdate) {
        // A selection that changed may be anywhere on screen; otherwise the two cells will do.
        if (selectionShown || m_multiSelect->IsSelection())
            m_grid->Moved();
        else {
            if (oldCol >= 0 && oldRow >= 0) RedrawCell(oldCol, oldRow);
            if (!none) RedrawCell(col, row);
        }
        m_topHdg->Invalidate(FALSE);
        m_sideHdg->Invalidate(FALSE);
    }
}

// After the view scrolled, the cell types of the cells along its edges (first and last shown row
// and column) hear of it once per cell: a type that shows more than its cell clips or moves it.
void CUGCtrl::ScrolledEdges()
{
    const CUGGridInfo& gi = *m_GI;
    if (gi.m_numberCols == 0 || gi.m_numberRows == 0 || !m_grid->m_hWnd)
        return;
    // The walk starts at the first scrolled column and row, so locked cells are not told.
    const int left = gi.m_leftCol, right = GetRightCol();
    const long top = gi.m_topRow, bottom = GetBottomRow();
    CUGCell cell;
    auto tell = [&](int col, long row) {
        cell.ClearAll();
        GetCellIndirect(col, row, &cell);
        GetCellType(cell.GetCellType())->OnScrolled(col, row, &cell);
    };
    // The two edge rows include the corners, and the loop below takes just the rows between them,
    // so no cell is told twice. Columns 2 to 5 and rows 10 to 14 give 8 cells here and 6 below.
    // The inequality tests cover a view of a single row or column.
    for (int col = left; col <= right; ++col) {
        tell(col, top);
        if (bottom != top) tell(col, bottom);
    }
    for (long row = top + 1; row < bottom; ++row) {
        tell(left, row);
        if (right != left) tell(right, row);
    }
}

// Keeps the tracking window at the lower right corner of the current cell. It is called after a
// move and after each change of the view, and does nothing without such a window or a current
// cell.
void CUGCtrl::MoveTrackingWindow()
{
    if (!m_trackingWnd || !m_trackingWnd->m_hWnd || m_GI->m_currentCol < 0)
        return;
    CRect cell;
    if (GetCellRect(m_GI->m_currentCol, m_GI->m_currentRow, &cell) != KVG_SUCCESS)
        return;
    // The cell's rectangle is in the grid window's coordinates, but SetWindowPos wants those of
    // the tracking window's own parent, which may be another window.
    POINT at = {cell.right, cell.bottom};
    ::MapWindowPoints(m_grid->m_hWnd, ::GetParent(m_trackingWnd->m_hWnd), &at, 1);
    m_trackingWnd->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Layout ----

int CUGCtrl::SetNumberCols(int cols, BOOL redraw)
{
    if (cols < 0)
        return KVG_ERROR;
    // The column being edited may be about to disappear.
    if (m_GI->m_editInProgress)
        EditCancel();
    m_GI->m_numberCols = cols;
    // Existing columns keep their widths and added ones get the default of this moment, so
    // SetDefColWidth must be called before columns are added to have an effect on them.
    m_GI->m_colWidths.resize(static_cast<size_t>(cols), m_GI->m_defColWidth);
    // The list of column defaults is only cut here; SetColDefault lengthens it when needed.
    if (m_GI->m_colDefaults.size() > static_cast<size_t>(cols))
        m_GI->m_colDefaults.resize(static_cast<size_t>(cols));
    // The built-in source follows the grid's size. With another source it is the other way round:
    // Update takes the counts from the source.
    if (m_defDataSource == 0)
        m_impl->memSource.SetNumCols(cols);
    // Going from 10 columns to 4 with column 7 current makes column 3 current. This does not pass
    // through Moved, so OnColChange is not called.
    if (m_GI->m_currentCol >= cols)
        m_GI->m_currentCol = m_GI->m_moveCol = cols - 1;
    // Clears the row as well, since a row without a column is no position.
    if (cols == 0)
        HideCurrentCell();
    m_GI->m_leftCol = std::min(m_GI->m_leftCol, std::max(0, cols - 1));
    m_GI->m_numLockCols = std::min(m_GI->m_numLockCols, cols);
    // FALSE lets a caller change several things and lay out once, as Update does.
    if (redraw)
        AdjustComponentSizes();
    return KVG_SUCCESS;
}

// Works as SetNumberCols does, with the same handling of the edit, the current cell, the view and
// the locks.
int CUGCtrl::SetNumberRows(long rows, BOOL redraw)
{
    if (rows < 0)
        return KVG_ERROR;
    if (m_GI->m_editInProgress)
        EditCancel();
    m_GI->m_numberRows = rows;
    // With uniform heights the list is not used, so a large row count costs no memory here.
    if (!m_GI->m_uniformRowHeight)
        m_GI->m_rowHeights.resize(static_cast<size_t>(rows), m_GI->m_defRowHeight);
    if (m_defDataSource == 0)
        m_impl->memSource.SetNumRows(rows);
    if (m_GI->m_currentRow >= rows)
        m_GI->m_currentRow = m_GI->m_moveRow = rows - 1;
    if (rows == 0)
        HideCurrentCell();
    m_GI->m_topRow = std::min(m_GI->m_topRow, std::max<long>(0, rows - 1));
    m_GI->m_numLockRows = std::min(m_GI->m_numLockRows, rows);
    if (redraw)
        AdjustComponentSizes();
    return KVG_SUCCESS;
}

int CUGCtrl::SetColWidth(int col, int width)
{
    if (width < 0)
        return KVG_ERROR;
    // Negative columns are those of the side heading, so a caller can treat both kinds alike.
    if (col < 0)
        return SetSH_ColWidth(col, width);
    if (col >= m_GI->m_numberCols)
        return KVG_ERROR;
    m_GI->m_colWidths[static_cast<size_t>(col)] = width;
    AdjustComponentSizes();
    return KVG_SUCCESS;
}

int CUGCtrl::GetColWidth(int col) const
{
    if (col >= m_GI->m_numberCols || col < -m_GI->m_numSideHdgCols)
        return 0;
    return kvg::colWidth(*m_GI, col);
}

// Unlike the form above, this one tells a column of width 0 from a column that does not exist.
int CUGCtrl::GetColWidth(int col, int* width) const
{
    if (!width || col >= m_GI->m_numberCols || col < -m_GI->m_numSideHdgCols)
        return KVG_ERROR;
    *width = kvg::colWidth(*m_GI, col);
    return KVG_SUCCESS;
}

// No layout is needed: existing columns have their own stored widths, and only added ones take
// this value.
int CUGCtrl::SetDefColWidth(int width)
{
    if (width < 0)
        return KVG_ERROR;
    m_GI->m_defColWidth = width;
    return KVG_SUCCESS;
}

// Changes each row at once while heights are uniform. Otherwise existing rows keep their stored
// heights, and rows added later get this one.
int CUGCtrl::SetDefRowHeight(int height)
{
    if (height < 1)
        return KVG_ERROR;
    m_GI->m_defRowHeight = height;
    AdjustComponentSizes();
    return KVG_SUCCESS;
}

int CUGCtrl::SetRowHeight(long row, int height)
{
    if (height < 1 || row < 0 || row >= m_GI->m_numberRows)
        return KVG_ERROR;
    // With uniform heights there is no height for a single row, so the call changes them all.
    if (m_GI->m_uniformRowHeight)
        return SetDefRowHeight(height);
    m_GI->m_rowHeights.resize(static_cast<size_t>(m_GI->m_numberRows), m_GI->m_defRowHeight);
    m_GI->m_rowHeights[static_cast<size_t>(row)] = height;
    AdjustComponentSizes();
    return KVG_SUCCESS;
}

int CUGCtrl::GetRowHeight(long row) const
{
    return row < m_GI->m_numberRows ? kvg::rowHeight(*m_GI, row) : 0;
}

// The whole side heading's width, spread over its columns by their shares (all to the last when
// there were none).
int CUGCtrl::SetSH_Width(int width)
{
    if (width < 0)
        return KVG_ERROR;
    // From here on FitRowNumbers leaves the side heading alone; otherwise the next layout would
    // overwrite the width.
    m_impl->sideWidthGiven = true;
    std::vector<int>& w = m_GI->m_sideHdgWidths;
    w.resize(static_cast<size_t>(m_GI->m_numSideHdgCols), 0);
    int total = 0;
    for (int x : w) total += x;
    int given = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        // Widths 40 and 20 set to 100 in all become 66 and 33, rounded down; the product is taken
        // in 64 bits so that it cannot overflow.
        w[i] = total > 0 ? static_cast<int>(static_cast<long long>(w[i]) * width / total) : 0;
        given += w[i];
    }
    // The last column takes what rounding left over, 1 in that example, so the sum is exactly the
    // width asked for. With no earlier shares it takes everything.
    if (!w.empty()) w.back() += width - given;
    AdjustComponentSizes();
    return KVG_SUCCESS;
}

int CUGCtrl::SetSH_NumberCols(int cols)
{
    if (cols < 0)
        return KVG_ERROR;
    m_GI->m_numSideHdgCols = cols;
    // Added columns start at half the default column width, 37 for a default of 75; existing ones
    // keep theirs.
    m_GI->m_sideHdgWidths.resize(static_cast<size_t>(cols), m_GI->m_defColWidth / 2);
    AdjustComponentSizes();
    return KVG_SUCCESS;
}

int CUGCtrl::SetSH_ColWidth(int col, int width)
{
    // Column -1 has index 0 and column -2 index 1. For a column of 0 or more the index means
    // nothing, and the test below rejects it.
    const size_t i = static_cast<size_t>(-col - 1);
    if (col >= 0 || width < 0 || i >= m_GI->m_sideHdgWidths.size())
        return KVG_ERROR;
    m_impl->sideWidthGiven = true;
    m_GI->m_sideHdgWidths[i] = width;
    AdjustComponentSizes();
    return KVG_SUCCESS;
}

// The height is that of the whole top heading, not of one of its rows.
int CUGCtrl::SetTH_Height(int height)
{
    if (height < 0)
        return KVG_ERROR;
    m_GI->m_topHdgHeight = height;
    AdjustComponentSizes();
    return KVG_SUCCESS;
}

int CUGCtrl::SetTH_NumberRows(int rows)
{
    if (rows < 0)
        return KVG_ERROR;
    // Keeps the height of a single row: 20 for one row becomes 60 for three. It must run before
    // the old count is overwritten. Coming from no rows there is no such height, so the default
    // row height is used.
    if (rows > 0 && m_GI->m_numTopHdgRows > 0)
        m_GI->m_topHdgHeight = m_GI->m_topHdgHeight / m_GI->m_numTopHdgRows * rows;
    else if (rows > 0)
        m_GI->m_topHdgHeight = m_GI->m_defRowHeight * rows;
    m_GI->m_numTopHdgRows = rows;
    AdjustComponentSizes();
    return KVG_SUCCESS;
}

int CUGCtrl::LockColumns(int count)
{
    if (count < 0 || count > m_GI->m_numberCols)
        return KVG_ERROR;
    m_GI->m_numLockCols = count;
    // The scrolled part must begin after the locked columns, or they would appear twice. Unlocking
    // does not move the view.
    m_GI->m_leftCol = std::max(m_GI->m_leftCol, count);
    AdjustComponentSizes();
    return KVG_SUCCESS;
}

// The same for rows, with m_topRow moved past the locked ones.
int CUGCtrl::LockRows(long count)
{
    if (count < 0 || count > m_GI->m_numberRows)
        return KVG_ERROR;
    m_GI->m_numLockRows = count;
    m_GI->m_topRow = std::max(m_GI->m_topRow, count);
    AdjustComponentSizes();
    return KVG_SUCCESS;
}

// Gives the cell's place in the grid window's coordinates, also for cells scrolled out of view. It
// takes the single cell; RedrawRange widens joined ones itself.
int CUGCtrl::GetCellRect(int col, long row, RECT* rect) const
{
    if (!rect || col >= m_GI->m_numberCols || row >= m_GI->m_numberRows || col < 0 || row < 0)
        return KVG_ERROR;
    const long long x = kvg::colX(*m_GI, col), y = kvg::rowY(*m_GI, row);
    // Far-away cells are clamped to the 32-bit range windows take.
    auto clampInt = [](long long v) { return static_cast<LONG>(std::max<long long>(-30000000, std::min<long long>(v, 30000000))); };
    // Each edge is clamped on its own, so a row 40,000,000 pixels down gets top and bottom both at
    // 30,000,000: an empty rectangle outside the window.
    rect->left = clampInt(x);
    rect->top = clampInt(y);
    rect->right = clampInt(x + kvg::colWidth(*m_GI, col));
    rect->bottom = clampInt(y + kvg::rowHeight(*m_GI, row));
    return KVG_SUCCESS;
}

// The reverse of GetCellRect, for a point in the grid window. On KVG_ERROR the results are left
// unset. A point in a joined range gives the cell under it, not the first cell of the range.
int CUGCtrl::GetCellFromPoint(int x, int y, int* col, long* row) const
{
    const int c = kvg::colAt(*m_GI, x);
    const long r = kvg::rowAt(*m_GI, y);
    if (c < 0 || r < 0)
        return KVG_ERROR;
    *col = c, *row = r;
    return KVG_SUCCESS;
}

// ---- Options ----

int CUGCtrl::EnableJoins(BOOL state) { m_GI->m_enableJoins = state; RedrawAll(); return KVG_SUCCESS; }
int CUGCtrl::EnableCellOverLap(BOOL state) { m_GI->m_enableCellOverLap = state; RedrawAll(); return KVG_SUCCESS; }

int CUGCtrl::SetMultiSelectMode(int mode)
{
    m_GI->m_multiSelectFlag = mode ? TRUE : FALSE;
    // Ranges selected under the old mode are dropped before the new mode is set.
    m_multiSelect->ClearAll();
    m_multiSelect->SelectMode(m_GI->m_multiSelectFlag);
    RedrawAll();
    return KVG_SUCCESS;
}

int CUGCtrl::SetVScrollMode(int mode)
{
    if (mode != KVG_SCROLL_NORMAL && mode != KVG_SCROLL_TRACKING)
        return KVG_ERROR;
    m_GI->m_vScrollMode = mode;
    return KVG_SUCCESS;
}

int CUGCtrl::SetHScrollMode(int mode)
{
    if (mode != KVG_SCROLL_NORMAL && mode != KVG_SCROLL_TRACKING)
        return KVG_ERROR;
    m_GI->m_hScrollMode = mode;
    return KVG_SUCCESS;
}

int CUGCtrl::SetUniformRowHeight(int flag)
{
    // Heights set row by row do not survive: switching to uniform discards them, and switching
    // back starts each row at the default height.
    m_GI->m_uniformRowHeight = flag ? TRUE : FALSE;
    if (!flag)
        m_GI->m_rowHeights.assign(static_cast<size_t>(m_GI->m_numberRows), m_GI->m_defRowHeight);
    else
        m_GI->m_rowHeights.clear();
    AdjustComponentSizes();
    return KVG_SUCCESS;
}

int CUGCtrl::SetDoubleBufferMode(int mode)
{
    // Stored in the grid object itself, so a later SetNewGridClass does not carry it over.
    m_grid->m_doubleBufferMode = mode ? TRUE : FALSE;
    return KVG_SUCCESS;
}

int CUGCtrl::EnableMenu(BOOL state)
{
    m_GI->m_enableMenu = state;
    return KVG_SUCCESS;
}

int CUGCtrl::AddMenuItem(int id, LPCWSTR text)
{
    if (!text)
        return KVG_ERROR;
    // The text is copied, so the caller's buffer need not outlive the call.
    m_impl->menu.emplace_back(id, CString(text));
    return KVG_SUCCESS;
}

int CUGCtrl::EmptyMenu()
{
    m_impl->menu.clear();
    return KVG_SUCCESS;
}

int CUGCtrl::SetDefFont(CFont* font)
{
    // Only the pointer is kept, so the font must live as long as the grid uses it. Null goes back
    // to the font made in Impl.
    m_GI->m_defFont = font;
    RedrawAll();
    return KVG_SUCCESS;
}

CFont* CUGCtrl::GetDefFont() const
{
    return m_GI->m_defFont ? m_GI->m_defFont : &m_impl->guiFont;
}

int CUGCtrl::SetPaintMode(BOOL mode)
{
    m_GI->m_paintMode = mode;
    if (mode)
        RedrawAll();
    return KVG_SUCCESS;
}

// Switching on runs a full layout rather than just a repaint, to catch up with what Moved left
// undrawn.
void CUGCtrl::EnableUpdate(BOOL state)
{
    m_enableUpdate = state;
    if (state)
        AdjustComponentSizes();
}

void CUGCtrl::Update()
{
    CUGDataSource* ds = GetDataSource(m_defDataSource);
    // Reads the counts afresh from a source that keeps its own. FALSE holds back the layout in
    // both calls, so it runs once, with both counts known.
    if (m_defDataSource != 0) {
        SetNumberCols(ds->GetNumCols(), FALSE);
        SetNumberRows(ds->GetNumRows(), FALSE);
    }
    AdjustComponentSizes();
}

int CUGCtrl::SetGridDefault(const CUGCell* cell)
{
    if (!cell) return KVG_ERROR;
    m_GI->m_gridDefault = *cell;
    RedrawAll();
    return KVG_SUCCESS;
}

int CUGCtrl::GetGridDefault(CUGCell* cell) const
{
    if (!cell) return KVG_ERROR;
    *cell = m_GI->m_gridDefault;
    return KVG_SUCCESS;
}

int CUGCtrl::SetColDefault(int col, const CUGCell* cell)
{
    if (!cell || col < 0 || col >= m_GI->m_numberCols) return KVG_ERROR;
    // The list reaches only as far as the highest column that was given a default, and may be
    // shorter than the number of columns.
    if (m_GI->m_colDefaults.size() <= static_cast<size_t>(col))
        m_GI->m_colDefaults.resize(static_cast<size_t>(col) + 1);
    m_GI->m_colDefaults[static_cast<size_t>(col)] = *cell;
    RedrawCol(col);
    return KVG_SUCCESS;
}

int CUGCtrl::GetColDefault(int col, CUGCell* cell) const
{
    if (!cell || col < 0 || col >= m_GI->m_numberCols) return KVG_ERROR;
    // A column without a default of its own gives an empty cell and still counts as success.
    cell->ClearAll();
    if (static_cast<size_t>(col) < m_GI->m_colDefaults.size())
        *cell = m_GI->m_colDefaults[static_cast<size_t>(col)];
    return KVG_SUCCESS;
}

int CUGCtrl::EnableGridLines(BOOL state)
{
    m_GI->m_gridLines = state ? TRUE : FALSE;
    RedrawAll();
    return KVG_SUCCESS;
}

int CUGCtrl::SetHeadingDefault(const CUGCell* cell)
{
    if (!cell) return KVG_ERROR;
    m_GI->m_headingDefault = *cell;
    RedrawAll();
    return KVG_SUCCESS;
}

int CUGCtrl::GetHeadingDefault(CUGCell* cell) const
{
    if (!cell) return KVG_ERROR;
    *cell = m_GI->m_headingDefault;
    return KVG_SUCCESS;
}

// ---- Redrawing ----

void CUGCtrl::RedrawAll()
{
    // Marks the parts for repainting; Windows merges the marks, so several calls in a row lead to
    // a single paint.
    if (!m_hWnd)
        return;
    for (CWnd* part : {static_cast<CWnd*>(m_grid), static_cast<CWnd*>(m_topHdg), static_cast<CWnd*>(m_sideHdg),
                       static_cast<CWnd*>(m_corner)})
        if (part->m_hWnd)
            part->Invalidate(FALSE);
}

void CUGCtrl::RedrawCell(int col, long row)
{
    RedrawRange(col, row, col, row);
}

void CUGCtrl::RedrawRow(long row)
{
    if (m_GI->m_numberCols > 0)
        RedrawRange(0, row, m_GI->m_numberCols - 1, row);
}

void CUGCtrl::RedrawCol(int col)
{
    // Stops at the last row in view, since a long column would reach far outside the window. The
    // maximum keeps the range from running backwards when GetBottomRow gives less than the top
    // row.
    if (m_GI->m_numberRows > 0)
        RedrawRange(col, m_GI->m_topRow, col, std::max(m_GI->m_topRow, GetBottomRow()));
}

// The other Redraw methods for cells, rows and columns end here. It turns a range of cells into a
// rectangle and marks it for the next paint; a range with a corner outside the grid is ignored.
void CUGCtrl::RedrawRange(int startCol, long startRow, int endCol, long endRow)
{
    if (!m_grid->m_hWnd)
        return;
    // A joined cell shows its whole range; overlapping text may reach the row's end.
    int sc = startCol, ec = endCol;
    // GetJoinRange writes into its arguments, so it gets copies, which are reset if there is no
    // joined range.
    long sr = startRow, er = endRow;
    if (GetJoinRange(&sc, &sr, &ec, &er) != KVG_SUCCESS)
        sc = startCol, sr = startRow, ec = endCol, er = endRow;
    CRect a, b;
    // The joined range may end before the requested one does: for columns 1 to 6 with 1 and 2
    // joined, the maximum keeps the right end at 6.
    if (GetCellRect(std::min(sc, startCol), std::min(sr, startRow), &a) != KVG_SUCCESS ||
        GetCellRect(std::max(ec, endCol), std::max(er, endRow), &b) != KVG_SUCCESS)
        return;
    CRect area;
    m_grid->GetClientRect(&area);
    CRect r(a.left, a.top, m_GI->m_enableCellOverLap ? area.right : b.right, b.bottom);
    // The hint names the cells while the rectangle names the pixels; both are given before the
    // paint comes, since InvalidateRect only queues it.
    m_grid->AddDrawHint(sc, sr, ec, er);
    m_grid->InvalidateRect(&r, FALSE);
}
