// CUGGrid: paints the visible cells and turns mouse, wheel and keys into the control's moves,
// notifications and edits.
#include "GridImpl.h"

#include <algorithm>

namespace {

// Offers a key or character to the current cell's type first (its OnKeyDown or OnCharDown, which
// may change or clear it); whether the type took it.
BOOL currentCellTakes(CUGCtrl* ctrl, const CUGGridInfo& gi, BOOL (CUGCellType::*offer)(int, long, UINT*), UINT* key)
{
    // The position is copied before the call, so the type is asked about and told the same cell.
    // Without a current cell nobody is asked and the key goes on as not taken.
    const int col = gi.m_currentCol;
    const long row = gi.m_currentRow;
    return col >= 0 && row >= 0 ? (ctrl->GetCellType(col, row)->*offer)(col, row, key) : FALSE;
}

} // namespace

IMPLEMENT_DYNAMIC(CUGGrid, CWnd)

BEGIN_MESSAGE_MAP(CUGGrid, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_KEYDOWN()
    ON_WM_CHAR()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEWHEEL()
    ON_WM_GETDLGCODE()
    ON_WM_HELPINFO()
END_MESSAGE_MAP()

CUGGrid::CUGGrid()
    : m_ctrl(nullptr), m_GI(nullptr), m_hasFocus(FALSE), m_cellTypeCapture(FALSE), m_doubleBufferMode(TRUE),
      m_dragging(FALSE), m_buffer(nullptr), m_bufferSize(0, 0)
{
}

// Runs again after OnDestroy without harm, since FreeBuffer resets the handle.
CUGGrid::~CUGGrid()
{
    FreeBuffer();
}

// Hints narrow nothing here: the update region already limits painting to the cells it touches.
void CUGGrid::AddDrawHint(int, long, int, long) {}
void CUGGrid::ClearDrawHints() {}

void CUGGrid::Moved()
{
    // Before the window exists there is nothing to repaint. The whole client area is invalidated
    // without erasing, because painting covers it.
    if (m_hWnd)
        Invalidate(FALSE);
}

BOOL CUGGrid::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased. DrawCells fills the area outside the cells itself, and
    // erasing first would show as flicker.
    return TRUE;
}

UINT CUGGrid::OnGetDlgCode()
{
    // Without these a dialog would keep Tab, the arrows and Enter for its own navigation, and
    // OnKeyDown would not see them.
    return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
}

BOOL CUGGrid::OnHelpInfo(HELPINFO*)
{
    return FALSE;
}

void CUGGrid::OnPaint()
{
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even when drawing is switched off. They validate the update
    // region; without them Windows would keep sending WM_PAINT.
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (m_ctrl && m_ctrl->IsUpdateEnabled() && m_GI->m_paintMode && !CUGCtrl::m_blockPaint &&
        !IsRectEmpty(&ps.rcPaint)) {
        const CRect clip(ps.rcPaint);
        // One off-screen bitmap of the update rectangle for the whole paint, kept for the next
        // paints while it is large enough: a new bitmap per paint costs as much as its cells.
        HDC target = hdc;
        HGDIOBJ oldBitmap = nullptr;
        if (m_doubleBufferMode) {
            // Either side being too small is enough to replace the bitmap.
            if (m_buffer && (m_bufferSize.cx < clip.Width() || m_bufferSize.cy < clip.Height()))
                FreeBuffer();
            if (!m_buffer) {
                CRect client;
                GetClientRect(&client);
                // Made at least as large as the client area, so later update rectangles fit until
                // the window grows.
                m_bufferSize = CSize(std::max(client.Width(), clip.Width()), std::max(client.Height(), clip.Height()));
                m_buffer = CreateCompatibleBitmap(hdc, m_bufferSize.cx, m_bufferSize.cy);
            }
            // If the bitmap or its context cannot be made, target remains the window's context and
            // the cells are drawn directly.
            HDC mem = m_buffer ? CreateCompatibleDC(hdc) : nullptr;
            if (mem) {
                oldBitmap = SelectObject(mem, m_buffer);
                // Shifts the origin so that drawing code uses client coordinates in both cases.
                // With clip at (200, 120), the client point (210, 130) lands on bitmap pixel (10,
                // 10).
                SetWindowOrgEx(mem, clip.left, clip.top, nullptr);
                target = mem;
            }
        }
        CDC dc;
        dc.Attach(target);
        DrawCells(&dc, clip);
        // The CDC only borrows the handle; without the detach its destructor would delete a
        // context that is still needed below.
        dc.Detach();
        if (target != hdc) {
            // The source position is in the shifted coordinates too, so it is the clip corner and
            // not (0, 0).
            BitBlt(hdc, clip.left, clip.top, clip.Width(), clip.Height(), target, clip.left, clip.top, SRCCOPY);
            // The bitmap outlives this context, and it must be deselected before FreeBuffer can
            // delete it.
            SelectObject(target, oldBitmap);
            DeleteDC(target);
        }
    }
    ::EndPaint(m_hWnd, &ps);
}

// May be called with no bitmap. Handle and size are reset together, as OnPaint and OnSize judge by
// both.
void CUGGrid::FreeBuffer()
{
    if (m_buffer)
        DeleteObject(m_buffer);
    m_buffer = nullptr;
    m_bufferSize = CSize(0, 0);
}

// A smaller window frees the larger bitmap; a larger one gets a new bitmap at its next paint.
void CUGGrid::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (m_bufferSize.cx > cx || m_bufferSize.cy > cy)
        FreeBuffer();
}

void CUGGrid::OnDestroy()
{
    // The bitmap goes with the window, even if the object lives on.
    FreeBuffer();
    CWnd::OnDestroy();
}

// For a joined range DrawCells passes the first cell's position, so current and selected are
// judged by that cell.
void CUGGrid::DrawCell(CDC* dc, int col, long row, const RECT& rect, CUGCell& cell)
{
    const bool current = col == m_GI->m_currentCol && row == m_GI->m_currentRow;
    const bool selected = m_ctrl->m_multiSelect->GetSelectMode() && m_ctrl->m_multiSelect->IsSelected(col, row);
    // OnDraw takes a pointer it could write through, so it gets a copy.
    RECT r = rect;
    m_ctrl->GetCellType(cell.GetCellType())->OnDraw(dc, &r, col, row, &cell, selected, current);
}

void CUGGrid::DrawCells(CDC* dc, const RECT& clip)
{
    const CUGGridInfo& gi = *m_GI;
    CRect client;
    GetClientRect(&client);
    // The cells fill their own rectangles; only the area past the last column and row gets the
    // background, after the cells, so that no pixel is filled twice.
    long long rowsEnd = 0; // bottom edge of the last row reached
    int colsEnd = 0;       // right edge of the last column reached
    // The control's font stays selected for the whole paint: cells in it select nothing.
    const CFont* defFont = m_ctrl->GetDefFont();
    // Put back at the end, because in direct drawing this context is the window's own.
    HGDIOBJ oldFont = SelectObject(dc->m_hDC, defFont ? defFont->m_hObject : GetStockObject(DEFAULT_GUI_FONT));
    // Grid lines (each cell's right and bottom edge) go out in one call after the cells.
    std::vector<POINT> lines;
    // The number of points in each line; PolyPolyline reads lines in portions of these sizes.
    std::vector<DWORD> counts;
    CUGCell cell;
    // Joined ranges already painted in this call, one key for each.
    std::vector<size_t> drawnJoins;
    auto rowsInOrder = [&](auto&& each) {
        for (long r = 0; r < gi.m_numLockRows && r < gi.m_numberRows; ++r) each(r);
        // Scrolled rows start no earlier than the end of the locked ones, so a small m_topRow does
        // not draw a locked row twice. The callback ends this loop by returning false; its result
        // is ignored for locked rows.
        for (long r = std::max(gi.m_topRow, gi.m_numLockRows); r < gi.m_numberRows; ++r)
            if (!each(r)) break;
    };
    auto colsInOrder = [&](auto&& each) {
        for (int c = 0; c < gi.m_numLockCols && c < gi.m_numberCols; ++c) each(c);
        for (int c = std::max(gi.m_leftCol, gi.m_numLockCols); c < gi.m_numberCols; ++c)
            if (!each(c)) break;
    };
    rowsInOrder([&](long row) -> bool {
        const long long y = kvg::rowY(gi, row);
        // Rows run downwards, so the first scrolled row below the clip ends the pass.
        if (y >= clip.bottom) return false;
        const int h = kvg::rowHeight(gi, row);
        // Updated before the skip below, since rows above the clip still count as covered when the
        // outside area is filled.
        rowsEnd = y + h;
        if (y + h <= clip.top) return true;
        int coveredUntil = -1; // columns painted over by a neighbour's overlapping text
        colsInOrder([&](int col) -> bool {
            int drawCol = col;
            long drawRow = row;
            const long long x = kvg::colX(gi, col);
            if (x >= clip.right || x >= client.right) return false;
            const int w = kvg::colWidth(gi, col);
            colsEnd = std::max(colsEnd, static_cast<int>(x + w));
            // A neighbour's text already fills this column. It is skipped only after colsEnd has
            // been moved, so the background fill still starts to its right.
            if (col <= coveredUntil) return true;
            CRect rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + w), static_cast<int>(y + h));
            // GetJoinRange takes the cell and, on success, replaces these with the corners of the
            // range that holds it.
            int sc = col, ec = col;
            long sr = row, er = row;
            if (m_ctrl->GetJoinRange(&sc, &sr, &ec, &er) == KVG_SUCCESS) {
                // The range is painted once, from its first cell's settings.
                const size_t key = static_cast<size_t>(sr) * 1000003u + static_cast<size_t>(sc);
                // Each visible cell of a range leads here; the first one paints the range and the
                // others stop.
                if (std::find(drawnJoins.begin(), drawnJoins.end(), key) != drawnJoins.end()) return true;
                drawnJoins.push_back(key);
                CRect first, last;
                m_ctrl->GetCellRect(sc, sr, &first);
                m_ctrl->GetCellRect(ec, er, &last);
                // The range's rectangle spans from its first cell to its last and can begin
                // outside the clip, when the first cell is scrolled away.
                rect.SetRect(first.left, first.top, last.right, last.bottom);
                m_ctrl->GetCellIndirect(sc, sr, &cell);
                drawCol = sc, drawRow = sr;
            } else {
                if (rect.right <= clip.left) return true;
                m_ctrl->GetCellIndirect(col, row, &cell);
                // Text wider than its cell may run into the empty cells to its right, if the
                // cell's type allows it.
                if (gi.m_enableCellOverLap && cell.GetTextLength() > 0) {
                    CSize need(0, 0);
                    CUGCellType* type = m_ctrl->GetCellType(cell.GetCellType());
                    if (type->CanOverLap(&cell)) {
                        type->GetBestSize(dc, &need, &cell);
                        CUGCell next;
                        // Takes neighbours until the text fits: a need of 150 with columns of 60
                        // grows the cell from 60 to 120 to 180 and covers two neighbours.
                        for (int c = col + 1; need.cx > rect.Width() && c < gi.m_numberCols; ++c) {
                            m_ctrl->GetCellIndirect(c, row, &next);
                            // Text or a join in the neighbour ends the overlap, since that cell
                            // has content of its own to show.
                            if (next.GetTextLength() > 0 || next.IsPropertySet(KVG_CELL_JOINED)) break;
                            rect.right += kvg::colWidth(gi, c);
                            coveredUntil = c;
                        }
                    }
                }
            }
            // Without grid lines the cell takes the line's pixels too.
            const int line = gi.m_gridLines ? 1 : 0;
            CRect inner(rect.left, rect.top, rect.right - line, rect.bottom - line);
            DrawCell(dc, drawCol, drawRow, inner, cell);
            // Three points give the right edge and then the bottom edge. A polyline leaves out its
            // last point, so it ends at rect.left - 1 to include the pixel at rect.left.
            lines.push_back({rect.right - 1, rect.top});
            lines.push_back({rect.right - 1, rect.bottom - 1});
            lines.push_back({rect.left - 1, rect.bottom - 1});
            counts.push_back(3);
            // While an edit is in progress the focus rectangle is left out.
            if (drawCol == gi.m_currentCol && drawRow == gi.m_currentRow && !gi.m_editInProgress)
                m_ctrl->OnDrawFocusRect(dc, &inner);
            return true;
        });
        return true;
    });
    // The points are collected in any case and drawn only when grid lines are on. Drawn after the
    // cells, the lines are not covered by a neighbour.
    if (!counts.empty() && gi.m_gridLines) {
        // If the light 3D colour equals the window background the lines would vanish, so a fixed
        // grey takes its place.
        HPEN gridPen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DLIGHT) == GetSysColor(COLOR_WINDOW)
                                                  ? RGB(208, 208, 208) : GetSysColor(COLOR_3DLIGHT));
        HGDIOBJ oldPen = SelectObject(dc->m_hDC, gridPen);
        PolyPolyline(dc->m_hDC, lines.data(), counts.data(), static_cast<DWORD>(counts.size()));
        // A pen has to be deselected before it can be deleted.
        SelectObject(dc->m_hDC, oldPen);
        DeleteObject(gridPen);
    }
    const COLORREF outside = GetSysColor(COLOR_APPWORKSPACE);
    // Limited to the clip, so the 64 bit value fits an int. With rows ending at 90 and a clip from
    // 100 to 300 the result is 100, and the second fill below covers the whole clip.
    const int cellsBottom = static_cast<int>(std::clamp<long long>(rowsEnd, clip.top, clip.bottom));
    // The strip right of the last column reaches down only to cellsBottom; the fill after it takes
    // the full width below, so the two do not overlap.
    if (colsEnd < clip.right && cellsBottom > clip.top)
        dc->FillSolidRect(CRect(std::max<int>(colsEnd, clip.left), clip.top, clip.right, cellsBottom), outside);
    if (cellsBottom < clip.bottom)
        dc->FillSolidRect(CRect(clip.left, cellsBottom, clip.right, clip.bottom), outside);
    SelectObject(dc->m_hDC, oldFont);
}

// ---- Keys ----

void CUGGrid::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (!m_ctrl)
        return;
    // A copy the cell type and the control may change; what they leave in it decides the action
    // below, and 0 cancels it.
    UINT key = nChar;
    const BOOL processed = currentCellTakes(m_ctrl, *m_GI, &CUGCellType::OnKeyDown, &key);
    // The control is told even when the cell type took the key, with processed saying so.
    m_ctrl->OnKeyDown(&key, processed);
    if (processed || key == 0)
        return;
    const bool ctrl = GetKeyState(VK_CONTROL) & 0x8000, shift = GetKeyState(VK_SHIFT) & 0x8000;
    // Set before the moves below, so that code they reach can tell a key from a click. The flags
    // stay 0: CUGMultiSelect::OnKeyMove asks the keyboard for Shift itself.
    m_GI->m_moveType = KVG_MOVE_KEY;
    m_GI->m_moveFlags = 0;
    switch (key) {
    // Control turns a step of one line into a jump to the end in that direction.
    case VK_UP: m_ctrl->MoveCurrentRow(ctrl ? KVG_TOP : KVG_LINEUP); break;
    case VK_DOWN: m_ctrl->MoveCurrentRow(ctrl ? KVG_BOTTOM : KVG_LINEDOWN); break;
    // Column moves share the row constants: KVG_LINEUP is one column left and KVG_TOP the first
    // column.
    case VK_LEFT: m_ctrl->MoveCurrentCol(ctrl ? KVG_TOP : KVG_LINEUP); break;
    case VK_RIGHT: m_ctrl->MoveCurrentCol(ctrl ? KVG_BOTTOM : KVG_LINEDOWN); break;
    case VK_PRIOR: m_ctrl->MoveCurrentRow(KVG_PAGEUP); break;
    case VK_NEXT: m_ctrl->MoveCurrentRow(KVG_PAGEDOWN); break;
    case VK_HOME:
        if (ctrl) m_ctrl->GotoCell(0, 0);
        else m_ctrl->MoveCurrentCol(KVG_TOP);
        break;
    case VK_END:
        // Indices start at 0, so the last cell is one less than each count.
        if (ctrl) m_ctrl->GotoCell(m_GI->m_numberCols - 1, m_GI->m_numberRows - 1);
        else m_ctrl->MoveCurrentCol(KVG_BOTTOM);
        break;
    case VK_TAB: m_ctrl->MoveCurrentCol(shift ? KVG_LINEUP : KVG_LINEDOWN); break;
    case VK_F2: m_ctrl->StartEdit(); break;
    // Letter keys arrive as the capital's code whether or not Shift is down, so one case is
    // enough.
    case 'C': if (ctrl) m_ctrl->CopySelected(); break;
    case 'X': if (ctrl) m_ctrl->CutSelected(); break;
    case 'V': if (ctrl) m_ctrl->Paste(); break;
    case VK_INSERT:
        if (ctrl) m_ctrl->CopySelected();
        else if (shift) m_ctrl->Paste();
        break;
    default: break;
    }
}

void CUGGrid::OnChar(UINT nChar, UINT, UINT)
{
    if (!m_ctrl)
        return;
    // Control+letter arrives as a control character; the key handler took those.
    if (GetKeyState(VK_CONTROL) & 0x8000 && nChar < 32)
        return;
    UINT key = nChar;
    // Being taken does not end the handling here: the control still gets the character with the
    // processed flag. Only a type that sets key to 0 keeps it from the control.
    const BOOL processed = currentCellTakes(m_ctrl, *m_GI, &CUGCellType::OnCharDown, &key);
    if (key == 0)
        return;
    m_ctrl->OnCharDown(&key, processed);
}

// ---- Focus ----

void CUGGrid::OnSetFocus(CWnd* oldWnd)
{
    // Set before the notification and the redraw, so code that reads it during them sees the new
    // state.
    m_hasFocus = TRUE;
    // Drops a press whose release did not arrive here, so later mouse moves do not go to its cell
    // type.
    m_cellTypeCapture = FALSE;
    CWnd::OnSetFocus(oldWnd);
    if (!m_ctrl)
        return;
    m_ctrl->OnSetFocus(KVG_SECTION_GRID);
    // Without a current cell there is nothing to redraw.
    if (m_GI->m_currentCol >= 0)
        m_ctrl->RedrawCell(m_GI->m_currentCol, m_GI->m_currentRow);
}

void CUGGrid::OnKillFocus(CWnd* newWnd)
{
    // The mirror of OnSetFocus, again with the flag changed first.
    m_hasFocus = FALSE;
    CWnd::OnKillFocus(newWnd);
    if (!m_ctrl)
        return;
    m_ctrl->OnKillFocus(KVG_SECTION_GRID);
    if (m_GI->m_currentCol >= 0)
        m_ctrl->RedrawCell(m_GI->m_currentCol, m_GI->m_currentRow);
}

// ---- Mouse ----

void CUGGrid::MouseButton(int updn, bool right, UINT nFlags, CPoint point)
{
    int col = -1;
    long row = -1;
    // Outside the cells, neither the cell type nor the control hears of the button.
    if (m_ctrl->GetCellFromPoint(point.x, point.y, &col, &row) != KVG_SUCCESS)
        return;
    int sc = col, ec = col;
    long sr = row, er = row;
    CRect rect;
    m_ctrl->GetCellRect(col, row, &rect);
    // A click anywhere in a joined range counts as one on its first cell, with the rectangle of
    // the whole range.
    if (m_ctrl->GetJoinRange(&sc, &sr, &ec, &er) == KVG_SUCCESS) {
        CRect first, last;
        m_ctrl->GetCellRect(sc, sr, &first);
        m_ctrl->GetCellRect(ec, er, &last);
        rect.SetRect(first.left, first.top, last.right, last.bottom);
        col = sc, row = sr;
    }
    CUGCellType* type = m_ctrl->GetCellType(col, row);
    // The handlers take a pointer, so they work on a copy and not on the caller's point.
    POINT pt = point;
    // The click moves first, so that a cell type's handling sees its cell current.
    if (updn && !right) {
        // The move type and the button flags tell the code reached by GotoCell that this is a
        // click, and with which modifiers. They are set back afterwards, so that a later move is
        // not mistaken for one.
        m_GI->m_moveType = KVG_MOVE_LCLICK;
        m_GI->m_moveFlags = nFlags;
        m_ctrl->GotoCell(col, row);
        m_GI->m_moveType = KVG_MOVE_KEY, m_GI->m_moveFlags = 0;
    } else if (updn && right) {
        m_GI->m_moveType = KVG_MOVE_RCLICK;
        m_GI->m_moveFlags = nFlags;
        m_ctrl->GotoCell(col, row);
        m_GI->m_moveType = KVG_MOVE_KEY, m_GI->m_moveFlags = 0;
    }
    const BOOL processed = right ? type->OnRClicked(col, row, updn, &rect, &pt)
                                 : type->OnLClicked(col, row, updn, &rect, &pt);
    // Only a left press that the type handled captures. OnLButtonDown clears the flag before this
    // call and reads it after.
    if (!right && updn && processed)
        m_cellTypeCapture = TRUE;
    if (right)
        m_ctrl->OnRClicked(col, row, updn, &rect, &pt, processed);
    else
        m_ctrl->OnLClicked(col, row, updn, &rect, &pt, processed);
    // The menu opens on the release, after the type and the control have been told.
    if (right && !updn && m_GI->m_enableMenu && !m_ctrl->m_impl->menu.empty()) {
        HMENU menu = CreatePopupMenu();
        // Each entry is a command number and a text; an empty text makes a separator.
        for (const auto& item : m_ctrl->m_impl->menu)
            AppendMenuW(menu, item.second.IsEmpty() ? MF_SEPARATOR : MF_STRING, static_cast<UINT_PTR>(item.first),
                        item.second);
        // The menu is placed in screen coordinates, while the mouse message gives client ones.
        POINT screen = point;
        ::ClientToScreen(m_hWnd, &screen);
        // With TPM_RETURNCMD the call waits and returns the chosen number instead of posting a
        // command. It returns 0 when the menu is dismissed, so an entry numbered 0 would not be
        // reported.
        const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
        DestroyMenu(menu);
        if (chosen)
            m_ctrl->OnMenuCommand(col, row, KVG_SECTION_GRID, chosen);
    }
}

void CUGGrid::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!m_ctrl)
        return;
    // Focus comes first, so an open edit or another control loses it before the press is handled.
    if (::GetFocus() != m_hWnd)
        SetFocus();
    // Captured before the cell type sees the press: a type that runs a popup of its own releases
    // the capture, and the press must not hold it again once the popup is gone.
    SetCapture();
    m_cellTypeCapture = FALSE;
    MouseButton(1, false, nFlags, point);
    // A press that the cell type took, such as one on a button, does not begin a drag selection.
    m_dragging = !m_cellTypeCapture;
}

void CUGGrid::OnLButtonUp(UINT nFlags, CPoint point)
{
    // The capture may already have gone to a popup, and only our own is released.
    if (GetCapture() == this)
        ReleaseCapture();
    m_dragging = FALSE;
    // Pressing moved the current cell, so it stands for the cell whose type took the press.
    const int cc = m_GI ? m_GI->m_currentCol : -1;
    const long cr = m_GI ? m_GI->m_currentRow : -1;
    if (m_ctrl && m_cellTypeCapture && cc >= 0 && cr >= 0) {
        // The type that took the press gets its release wherever the pointer is, as it gets the
        // moves in between: only it knows whether the release completes its button.
        CRect rect;
        m_ctrl->GetCellRect(cc, cr, &rect);
        POINT pt = point;
        const BOOL processed = m_ctrl->GetCellType(cc, cr)->OnLClicked(cc, cr, 0, &rect, &pt);
        m_ctrl->OnLClicked(cc, cr, 0, &rect, &pt, processed);
    } else if (m_ctrl) {
        // A release no type has claimed goes to the cell under the pointer, and is dropped outside
        // the cells.
        MouseButton(0, false, nFlags, point);
    }
    m_cellTypeCapture = FALSE;
}

void CUGGrid::OnLButtonDblClk(UINT, CPoint point)
{
    if (!m_ctrl)
        return;
    int col = -1;
    long row = -1;
    if (m_ctrl->GetCellFromPoint(point.x, point.y, &col, &row) != KVG_SUCCESS)
        return;
    // A double click inside a joined range is reported for the range's first cell.
    m_ctrl->GetJoinStartCell(&col, &row);
    CRect rect;
    m_ctrl->GetCellRect(col, row, &rect);
    POINT pt = point;
    const BOOL processed = m_ctrl->GetCellType(col, row)->OnDClicked(col, row, &rect, &pt);
    m_ctrl->OnDClicked(col, row, &rect, &pt, processed);
}

void CUGGrid::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (!m_ctrl)
        return;
    if (::GetFocus() != m_hWnd)
        SetFocus();
    // The right button takes no capture and starts no drag; its press and release are each handled
    // where they happen.
    MouseButton(1, true, nFlags, point);
}

void CUGGrid::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (m_ctrl)
        MouseButton(0, true, nFlags, point);
}

void CUGGrid::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_ctrl)
        return;
    CRect client;
    GetClientRect(&client);
    int col = -1;
    long row = -1;
    // A drag past the edges scrolls one line towards the pointer.
    if (m_dragging && (nFlags & MK_LBUTTON)) {
        if (point.y >= client.bottom) m_ctrl->MoveTopRow(KVG_LINEDOWN);
        if (point.y < 0) m_ctrl->MoveTopRow(KVG_LINEUP);
        if (point.x >= client.right) m_ctrl->MoveLeftCol(KVG_LINEDOWN);
        if (point.x < 0) m_ctrl->MoveLeftCol(KVG_LINEUP);
        // Brings the point back inside, so the cell at the nearest edge is found: with a client
        // width of 400, x = 450 becomes 399. After the scroll above, that cell is the newly shown
        // one.
        point.x = std::max(0, std::min<int>(point.x, client.right - 1));
        point.y = std::max(0, std::min<int>(point.y, client.bottom - 1));
    }
    if (m_ctrl->GetCellFromPoint(point.x, point.y, &col, &row) != KVG_SUCCESS)
        return;
    POINT pt = point;
    // Read before the handlers run, so the comparison below is with the cell that was current when
    // the move arrived.
    const int cc = m_GI->m_currentCol;
    const long cr = m_GI->m_currentRow;
    BOOL processed = FALSE;
    // After a captured press the moves go to the current cell's type, even when the pointer is
    // over another cell, so it can follow its own button.
    if (m_cellTypeCapture && cc >= 0)
        processed = m_ctrl->GetCellType(cc, cr)->OnMouseMove(cc, cr, &pt, nFlags);
    else
        processed = m_ctrl->GetCellType(col, row)->OnMouseMove(col, row, &pt, nFlags);
    // The control is told the cell under the pointer, whichever type handled the move.
    m_ctrl->OnMouseMove(col, row, &pt, nFlags, processed);
    // Moves the current cell only when the pointer has entered another one and the type did not
    // use the move. The move type marks it as a drag.
    if (m_dragging && (nFlags & MK_LBUTTON) && !processed && (col != cc || row != cr)) {
        m_GI->m_moveType = KVG_MOVE_MOUSE;
        m_GI->m_moveFlags = nFlags;
        m_ctrl->GotoCell(col, row);
        m_GI->m_moveType = KVG_MOVE_KEY, m_GI->m_moveFlags = 0;
    }
}

// A notch (120) moves the system's wheel line count; a page setting moves a page per notch.
BOOL CUGGrid::OnMouseWheel(UINT, short zDelta, CPoint)
{
    // The grid stays still during an edit, and FALSE reports the wheel as not handled.
    if (!m_ctrl || m_GI->m_editInProgress)
        return FALSE;
    // This value stays in force if the system query fails.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const int notches = zDelta / WHEEL_DELTA;
    // The page setting is a special large value and must not be used as a line count; other very
    // large counts are treated as a page too.
    if (lines == WHEEL_PAGESCROLL || lines > 100) {
        m_ctrl->MoveTopRow(zDelta > 0 ? KVG_PAGEUP : KVG_PAGEDOWN);
    } else if (notches != 0) {
        // A positive delta means the wheel turned away from the user, which scrolls up, hence the
        // minus: from top row 50, two notches of 3 lines ask for row 44.
        m_ctrl->SetTopRow(m_GI->m_topRow - static_cast<long>(notches) * static_cast<long>(lines));
    }
    return TRUE;
}
