// The ellipsis cell type: its button and the press-release pair that makes its notification.
#include "CiMoxelCellTypeEllipsis.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CiMoxelCellTypeEllipsis, CUGCellType)

CiMoxelCellTypeEllipsis::CiMoxelCellTypeEllipsis()
    : m_nBtnWidth(::GetSystemMetrics(SM_CXVSCROLL)), m_bBtnDown(false), m_nBtnRow(-1), m_nBtnCol(-1),
      m_rcBtn(0, 0, 0, 0), m_penFace(PS_SOLID, 1, ::GetSysColor(COLOR_3DFACE))
{
    m_brushFace.CreateSolidBrush(::GetSysColor(COLOR_3DFACE));
}

CiMoxelCellTypeEllipsis::~CiMoxelCellTypeEllipsis() = default;

LPCWSTR CiMoxelCellTypeEllipsis::GetName()
{
    return L"Ellipsis Text";
}

const GUID* CiMoxelCellTypeEllipsis::GetUGID()
{
    static const GUID id = {0x3f5d8a21, 0x7c4e, 0x4b19, {0x8e, 0x27, 0x5a, 0x90, 0xd1, 0x6c, 0x43, 0x02}};
    return &id;
}

BOOL CiMoxelCellTypeEllipsis::GetEditArea(RECT* rect)
{
    rect->right -= m_nBtnWidth + 1;
    return FALSE;
}

void CiMoxelCellTypeEllipsis::OnDraw(CDC* dc, RECT* rect, int col, long row, CUGCell* cell, int selected,
                                     int current)
{
    if (!cell || ((cell->GetCellTypeEx() & KVG_CTEX_PLAINUNLESSCURRENT) && !current))
        return CUGCellType::OnDraw(dc, rect, col, row, cell, selected, current);
    // On a printer the button keeps its size on paper.
    const double scale = CUGPrint::GetPrintVScale(dc);
    const int px = std::max(1, static_cast<int>(scale + 0.5));
    const int width = static_cast<int>(m_nBtnWidth * scale);
    RECT inner;
    DrawBorder(dc, rect, &inner, cell);
    CRect button(std::max<int>(inner.left, inner.right - width), inner.top, inner.right, inner.bottom);
    CRect text(inner.left, inner.top, std::max<int>(inner.left, button.left - 1), inner.bottom);
    dc->FillSolidRect(CRect(inner.left, inner.top, button.left, inner.bottom), BackColorOf(cell, selected, current));

    HDC hdc = dc->m_hDC;
    const bool pressed = m_bBtnDown && (current || (col == -1 && row == -1));
    ::FillRect(hdc, &button, static_cast<HBRUSH>(m_brushFace.m_hObject));
    RECT edge = button;
    ::DrawEdge(hdc, &edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    HGDIOBJ old = ::SelectObject(hdc, m_penFace.m_hObject);
    ::MoveToEx(hdc, button.left, button.top, nullptr);
    ::LineTo(hdc, button.left, button.bottom);
    // Three dots: short strokes two pixels tall, three apart across a 7-pixel span, three quarters down.
    HPEN dotPen = ::CreatePen(PS_SOLID, px, RGB(0, 0, 0));
    ::SelectObject(hdc, dotPen);
    const int shift = pressed ? px : 0;
    const int x0 = button.left + (button.Width() - 7 * px) / 2 + px / 2 + shift;
    const int y = button.top + button.Height() * 3 / 4 - 2 * px + shift;
    for (int i = 0; i < 3; ++i) {
        ::MoveToEx(hdc, x0 + i * 3 * px, y, nullptr);
        ::LineTo(hdc, x0 + i * 3 * px, y + 2 * px);
    }
    ::SelectObject(hdc, old);
    ::DeleteObject(dotPen);
    DrawText(dc, &text, 0, col, row, cell, selected, current);
}

BOOL CiMoxelCellTypeEllipsis::OnLClicked(int col, long row, int updn, RECT* rect, POINT* point)
{
    if (updn) {
        CRect button;
        if (rect)
            button.SetRect(rect->right - m_nBtnWidth, rect->top, rect->right, rect->bottom);
        if (!rect || !point || !button.PtInRect(*point)) {
            m_nBtnCol = -1, m_nBtnRow = -1;
            return FALSE;
        }
        m_nBtnCol = col, m_nBtnRow = row;
        m_rcBtn = button;
        m_bBtnDown = true;
        if (m_ctrl)
            m_ctrl->RedrawCell(col, row);
        return TRUE;
    }
    const int pressedCol = m_nBtnCol;
    const long pressedRow = m_nBtnRow;
    // The press ends here either way: a pressed cell kept past it would catch a later drag.
    m_nBtnCol = -1, m_nBtnRow = -1;
    if (!m_bBtnDown)
        return FALSE;
    m_bBtnDown = false;
    if (m_ctrl && point && pressedCol != -1 && m_rcBtn.PtInRect(*point))
        m_ctrl->OnCellTypeNotify(m_ID, pressedCol, pressedRow, eNotifyEllipsis, 0);
    if (m_ctrl && pressedCol != -1)
        m_ctrl->RedrawCell(pressedCol, pressedRow);
    return TRUE;
}

BOOL CiMoxelCellTypeEllipsis::OnMouseMove(int, long, POINT* point, UINT flags)
{
    if (!(flags & MK_LBUTTON) || m_nBtnCol == -1 || !point)
        return FALSE;
    const bool over = m_rcBtn.PtInRect(*point) != FALSE;
    if (over != m_bBtnDown) {
        m_bBtnDown = over;
        if (m_ctrl)
            m_ctrl->RedrawCell(m_nBtnCol, m_nBtnRow);
    }
    return FALSE;
}
