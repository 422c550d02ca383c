// The headings and the corner button: painted from their heading cells (negative numbers) with the
// cells' types; the top heading sizes columns and the side heading rows by dragging their edges.
#include "GridImpl.h"

#include <algorithm>

namespace {

// In pixels. EdgeAt looks this far to both sides of the pointer; the corner button uses a strip
// this wide inside its right edge.
const int kEdgeGrip = 3;

// Paints one heading cell: its type draws it, then a raised edge frames it.
void drawHeadingCell(CUGCtrl* ctrl, CDC* dc, int col, long row, const CRect& rect, bool current)
{
    CUGCell cell;
    ctrl->GetCellIndirect(col, row, &cell);
    RECT r = rect;
    ctrl->GetCellType(cell.GetCellType())->OnDraw(dc, &r, col, row, &cell, FALSE, current);
    // Starts again from rect, because OnDraw was given a pointer to r and may have changed it.
    RECT edge = rect;
    DrawEdge(dc->m_hDC, &edge, current ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
}

// Paints through a bitmap of the client area, as the cells are, with the control's font selected
// once for all the heading cells.
template <typename Paint> void bufferedPaint(CWnd* wnd, CUGCtrl* ctrl, Paint paint)
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(wnd->m_hWnd, &ps);
    CRect client;
    wnd->GetClientRect(&client);
    HDC mem = CreateCompatibleDC(hdc);
    // The size is at least 1 by 1 so that an empty client area still gets a usable bitmap. It is
    // made from the window's DC, since a new memory DC holds a monochrome bitmap and would yield
    // another one.
    HBITMAP bitmap = CreateCompatibleBitmap(hdc, std::max(1, client.Width()), std::max(1, client.Height()));
    HGDIOBJ old = SelectObject(mem, bitmap);
    CDC dc;
    dc.Attach(mem);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    const CFont* font = ctrl->GetDefFont();
    HGDIOBJ oldFont = SelectObject(mem, font ? font->m_hObject : GetStockObject(DEFAULT_GUI_FONT));
    paint(&dc, client);
    SelectObject(mem, oldFont);
    // Detached so that the CDC destructor doesn't delete mem, which is deleted by hand below.
    dc.Detach();
    BitBlt(hdc, 0, 0, client.Width(), client.Height(), mem, 0, 0, SRCCOPY);
    // The bitmap must be out of the DC before DeleteObject, which can't free a selected bitmap.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ::EndPaint(wnd->m_hWnd, &ps);
}

bool canPaint(CUGCtrl* ctrl)
{
    // m_blockPaint belongs to the class, not to one control, so setting it stops the headings and
    // corners of every grid.
    return ctrl && ctrl->IsUpdateEnabled() && ctrl->GetPaintMode() && !CUGCtrl::m_blockPaint;
}

// Reports the heading cell under point (a row on the side heading, a column on the top one),
// with the empty rectangle and the point the control's click handlers take.
template <typename Report> void headingClick(const CUGGridInfo& gi, bool side, CPoint point, Report report)
{
    // The side heading reports column -1 for a click on any of its columns, and the top heading
    // reports row -1 for any of its rows.
    const int col = side ? -1 : kvg::colAt(gi, point.x);
    const long row = side ? kvg::rowAt(gi, point.y) : -1;
    CRect rect(0, 0, 0, 0);
    POINT pt = point;
    report(col, row, &rect, &pt);
}

// Tells the control of a click on the corner button, whose rectangle is its whole client area.
void cornerClick(CUGCtrl* ctrl, CWnd* corner, CPoint point, bool right, int updn)
{
    CRect client;
    corner->GetClientRect(&client);
    POINT pt = point;
    RECT r = client;
    if (right)
        ctrl->OnCB_RClicked(updn, &r, &pt, FALSE);
    else
        ctrl->OnCB_LClicked(updn, &r, &pt, FALSE);
}

} // namespace

IMPLEMENT_DYNAMIC(KvgHeading, CWnd)

BEGIN_MESSAGE_MAP(KvgHeading, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

KvgHeading::KvgHeading(bool side) : m_ctrl(nullptr), m_GI(nullptr), m_side(side), m_sizing(-1000), m_sizeStart(0) {}
KvgHeading::~KvgHeading() = default;

BOOL KvgHeading::OnEraseBkgnd(CDC*)
{
    // Claims the erase is done, because bufferedPaint fills the whole client area itself; erasing
    // first would flicker.
    return TRUE;
}

void KvgHeading::OnPaint()
{
    if (!canPaint(m_ctrl)) {
        // Without this the area would stay invalid and Windows would keep sending WM_PAINT. What
        // is skipped here shows only after a later invalidation.
        ValidateRect(m_hWnd, nullptr);
        return;
    }
    bufferedPaint(this, m_ctrl, [&](CDC* dc, const CRect& client) {
        const CUGGridInfo& gi = *m_GI;
        if (!m_side) {
            // The division rounds down: a height of 45 over 2 rows gives 22 each, and the last
            // pixel line keeps the background colour.
            const int h = gi.m_numTopHdgRows > 0 ? gi.m_topHdgHeight / gi.m_numTopHdgRows : 0;
            auto paintCol = [&](int col) {
                const long long x = kvg::colX(gi, col);
                if (x >= client.right) return false;
                const int w = kvg::colWidth(gi, col);
                // Heading rows are numbered up from the cells: with 2 rows, r = 0 paints row -2 at
                // the top and r = 1 paints row -1 below it.
                for (int r = 0; r < gi.m_numTopHdgRows; ++r)
                    drawHeadingCell(m_ctrl, dc, col, r - gi.m_numTopHdgRows,
                                    CRect(static_cast<int>(x), r * h, static_cast<int>(x + w), (r + 1) * h),
                                    col == gi.m_currentCol);
                return true;
            };
            for (int c = 0; c < gi.m_numLockCols && c < gi.m_numberCols; ++c) paintCol(c);
            // Scrolled columns start no lower than the locked count, so a locked column isn't
            // painted twice. The loop ends at the first column that begins past the right edge.
            for (int c = std::max(gi.m_leftCol, gi.m_numLockCols); c < gi.m_numberCols && paintCol(c); ++c) {}
            return;
        }
        auto paintRow = [&](long row) {
            const long long y = kvg::rowY(gi, row);
            if (y >= client.bottom) return false;
            const int h = kvg::rowHeight(gi, row);
            int x = 0;
            // Runs from the outermost heading column to -1, so that -1 ends up next to the cells.
            for (int c = gi.m_numSideHdgCols; c >= 1; --c) {
                const int w = kvg::colWidth(gi, -c);
                drawHeadingCell(m_ctrl, dc, -c, row, CRect(x, static_cast<int>(y), x + w, static_cast<int>(y + h)),
                                row == gi.m_currentRow);
                x += w;
            }
            return true;
        };
        for (long r = 0; r < gi.m_numLockRows && r < gi.m_numberRows; ++r) paintRow(r);
        for (long r = std::max(gi.m_topRow, gi.m_numLockRows); r < gi.m_numberRows && paintRow(r); ++r) {}
    });
}

// Returns the column or row that ends near the point, or -1000 when none does. If column 2 covers
// x 100 to 179, x = 178 looks at 175 and 181, finds two different columns and returns 2; x = 140
// finds column 2 twice and returns -1000. The last column's far edge counts too, as colAt gives -1
// beyond it.
long KvgHeading::EdgeAt(CPoint point) const
{
    const CUGGridInfo& gi = *m_GI;
    if (!m_side) {
        const int col = kvg::colAt(gi, point.x - kEdgeGrip);
        const int beyond = kvg::colAt(gi, point.x + kEdgeGrip);
        if (col >= 0 && beyond != col)
            return col;
        return -1000;
    }
    const long row = kvg::rowAt(gi, point.y - kEdgeGrip);
    const long beyond = kvg::rowAt(gi, point.y + kEdgeGrip);
    return row >= 0 && beyond != row ? row : -1000;
}

BOOL KvgHeading::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    POINT pt;
    // WM_SETCURSOR carries no pointer position, so it is read from the screen and converted.
    GetCursorPos(&pt);
    ::ScreenToClient(m_hWnd, &pt);
    // Edges are numbered from 0 and "none" is -1000, so comparing with -100 tells them apart here
    // and in the mouse handlers.
    if (m_GI && (m_sizing > -100 || EdgeAt(pt) > -100)) {
        ::SetCursor(LoadCursorW(nullptr, m_side ? IDC_SIZENS : IDC_SIZEWE));
        return TRUE;
    }
    return CWnd::OnSetCursor(wnd, hitTest, message);
}

void KvgHeading::OnLButtonDown(UINT, CPoint point)
{
    if (!m_ctrl)
        return;
    m_sizing = EdgeAt(point);
    if (m_sizing > -100) {
        // The near edge of the column or row, from which OnMouseMove measures the new size.
        m_sizeStart = m_side ? static_cast<int>(kvg::rowY(*m_GI, m_sizing)) : static_cast<int>(kvg::colX(*m_GI, m_sizing));
        // Capture keeps the moves and the button release coming here when the pointer leaves the
        // heading.
        SetCapture();
        return;
    }
    headingClick(*m_GI, m_side, point, [&](int col, long row, RECT* rect, POINT* pt) {
        if (m_side) m_ctrl->OnSH_LClicked(col, row, 1, rect, pt, FALSE);
        else m_ctrl->OnTH_LClicked(col, row, 1, rect, pt, FALSE);
    });
}

void KvgHeading::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_ctrl || m_sizing < -100 || !(nFlags & MK_LBUTTON))
        return;
    // With a start of 100, a pointer at 175 gives a size of 75. A pointer at or before the start
    // gives 1, so a drag can't reduce the size to zero.
    const int size = std::max(1, static_cast<int>(m_side ? point.y : point.x) - m_sizeStart);
    if (m_side) {
        // With uniform heights, dragging the edge of one row resizes them all.
        if (m_GI->m_uniformRowHeight) m_GI->m_defRowHeight = size;
        else m_GI->m_rowHeights[static_cast<size_t>(m_sizing)] = size;
    } else {
        m_GI->m_colWidths[static_cast<size_t>(m_sizing)] = size;
    }
    // Lays the grid out again on each move, so the new size shows during the drag; OnRowSized and
    // OnColSized wait for the button release.
    m_ctrl->AdjustComponentSizes();
}

// The end of a drag tells the control, which may change the size it is given.
void KvgHeading::OnLButtonUp(UINT, CPoint point)
{
    if (!m_ctrl)
        return;
    // No drag was under way, so this is the release of a plain click, reported with 0 where the
    // press had 1.
    if (m_sizing < -100) {
        headingClick(*m_GI, m_side, point, [&](int col, long row, RECT* rect, POINT* pt) {
            if (m_side) m_ctrl->OnSH_LClicked(col, row, 0, rect, pt, FALSE);
            else m_ctrl->OnTH_LClicked(col, row, 0, rect, pt, FALSE);
        });
        return;
    }
    const long sized = m_sizing;
    // Cleared before the capture is released and the control is called, so that a mouse move
    // handled meanwhile doesn't go on sizing.
    m_sizing = -1000;
    if (GetCapture() == this)
        ReleaseCapture();
    if (m_side) {
        int height = kvg::rowHeight(*m_GI, sized);
        // The height goes by pointer, and whatever value the control leaves in it is the one
        // applied.
        m_ctrl->OnRowSized(sized, &height);
        m_ctrl->SetRowHeight(sized, height);
    } else {
        int width = kvg::colWidth(*m_GI, static_cast<int>(sized));
        m_ctrl->OnColSized(static_cast<int>(sized), &width);
        m_ctrl->SetColWidth(static_cast<int>(sized), width);
    }
}

// A double click on a column's edge fits the column to its cells (the first thousand rows).
void KvgHeading::OnLButtonDblClk(UINT, CPoint point)
{
    if (!m_ctrl)
        return;
    const long edge = EdgeAt(point);
    // Only column edges are fitted; a double click on a row's edge is reported like one anywhere
    // else on the side heading.
    if (!m_side && edge > -100) {
        m_ctrl->BestFit(static_cast<int>(edge), static_cast<int>(edge), 1000, 1);
        int width = m_ctrl->GetColWidth(static_cast<int>(edge));
        // The fitted width goes through OnColSized as a dragged one does, so the control can
        // adjust it in both cases.
        m_ctrl->OnColSized(static_cast<int>(edge), &width);
        m_ctrl->SetColWidth(static_cast<int>(edge), width);
        return;
    }
    headingClick(*m_GI, m_side, point, [&](int col, long row, RECT* rect, POINT* pt) {
        if (m_side) m_ctrl->OnSH_DClicked(col, row, rect, pt, FALSE);
        else m_ctrl->OnTH_DClicked(col, row, rect, pt, FALSE);
    });
}

void KvgHeading::OnRButtonDown(UINT, CPoint)
{
}

// ---- Corner button ----

IMPLEMENT_DYNAMIC(KvgCorner, CWnd)

BEGIN_MESSAGE_MAP(KvgCorner, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

KvgCorner::KvgCorner() : m_ctrl(nullptr), m_GI(nullptr), m_sizing(FALSE) {}
KvgCorner::~KvgCorner() = default;

BOOL KvgCorner::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void KvgCorner::OnPaint()
{
    if (!canPaint(m_ctrl)) {
        ValidateRect(m_hWnd, nullptr);
        return;
    }
    // The corner shows heading cell (-1, -1) over its whole client area and is never drawn as
    // current.
    bufferedPaint(this, m_ctrl, [&](CDC* dc, const CRect& client) { drawHeadingCell(m_ctrl, dc, -1, -1, client, false); });
}

void KvgCorner::OnLButtonDown(UINT, CPoint point)
{
    if (!m_ctrl)
        return;
    CRect client;
    GetClientRect(&client);
    // The right edge widens the side heading.
    if (point.x >= client.right - kEdgeGrip) {
        // Both flags are set and cleared together; the copy in m_GI makes the drag visible outside
        // this window.
        m_sizing = m_GI->m_cornerSizing = TRUE;
        SetCapture();
        return;
    }
    cornerClick(m_ctrl, this, point, false, 1);
}

void KvgCorner::OnLButtonUp(UINT, CPoint point)
{
    if (!m_ctrl)
        return;
    if (m_sizing) {
        m_sizing = m_GI->m_cornerSizing = FALSE;
        if (GetCapture() == this)
            ReleaseCapture();
        // The release that ends a drag isn't reported as a click, just as its press wasn't.
        return;
    }
    cornerClick(m_ctrl, this, point, false, 0);
}

void KvgCorner::OnRButtonDown(UINT, CPoint point)
{
    if (!m_ctrl)
        return;
    cornerClick(m_ctrl, this, point, true, 1);
}

void KvgCorner::OnRButtonUp(UINT, CPoint point)
{
    if (!m_ctrl)
        return;
    cornerClick(m_ctrl, this, point, true, 0);
}

void KvgCorner::OnMouseMove(UINT nFlags, CPoint point)
{
    // The pointer's x counts from the corner's left edge, so it serves directly as the new side
    // heading width: x = 60 gives 60, while x = 3 or a negative x gives the minimum of 8.
    if (m_ctrl && m_sizing && (nFlags & MK_LBUTTON))
        m_ctrl->SetSH_Width(std::max(8, static_cast<int>(point.x)));
}
