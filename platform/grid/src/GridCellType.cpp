// CUGCellType: the kit's plain text cell, and the standard check box. Drawing goes straight to the
// device context with the cell's colours; nothing is kept per cell.
#include "kvgrid.h"

#include <algorithm>

namespace {

const int kTextMargin = 3;

// Height of a font's text line, asked of the DC once per font in a row of calls (printing uses a
// font of its own, so a font is measured on one kind of device).
int lineHeight(HDC dc, HFONT font)
{
    static thread_local HFONT last = nullptr;
    static thread_local int height = 0;
    if (font != last) {
        TEXTMETRICW tm = {};
        GetTextMetricsW(dc, &tm);
        last = font, height = tm.tmHeight;
    }
    return height;
}

HFONT fontOf(CUGCtrl* ctrl, CUGCell* cell)
{
    if (cell && cell->IsPropertySet(KVG_CELL_FONT) && cell->GetFont())
        return static_cast<HFONT>(cell->GetFont()->m_hObject);
    CFont* font = ctrl ? ctrl->GetDefFont() : nullptr;
    return font ? static_cast<HFONT>(font->m_hObject) : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// One line of the cell's text, centred vertically and clipped to the rectangle: straight text
// output, no layout pass. With a background colour the same call fills the rectangle first.
// The painting windows select the control's font once per paint; a cell's font is selected only
// when it differs, as a font selection is costly on some displays (it may reread the display's
// settings each time).
void textLine(HDC hdc, const RECT& r, CUGCell* cell, HFONT font, COLORREF text, COLORREF back)
{
    HGDIOBJ oldFont = GetCurrentObject(hdc, OBJ_FONT) == font ? nullptr : SelectObject(hdc, font);
    SetTextColor(hdc, text);
    UINT options = ETO_CLIPPED;
    if (back != CLR_INVALID) {
        SetBkColor(hdc, back);
        options |= ETO_OPAQUE;
    } else {
        SetBkMode(hdc, TRANSPARENT);
    }
    LPCWSTR chars = cell ? cell->GetText() : L"";
    const int length = cell ? cell->GetTextLength() : 0;
    int lineEnd = 0;
    while (lineEnd < length && chars[lineEnd] != L'\r' && chars[lineEnd] != L'\n')
        ++lineEnd;
    const int y = r.top + (r.bottom - r.top - lineHeight(hdc, font)) / 2;
    int x = r.left + kTextMargin;
    if (cell && cell->GetAlignment() != KVG_ALIGN_LEFT && lineEnd > 0) {
        SIZE extent = {0, 0};
        GetTextExtentPoint32W(hdc, chars, lineEnd, &extent);
        x = cell->GetAlignment() == KVG_ALIGN_RIGHT ? r.right - kTextMargin - extent.cx
                                                   : r.left + (r.right - r.left - extent.cx) / 2;
    }
    ExtTextOutW(hdc, x, y, options, &r, chars, static_cast<UINT>(lineEnd), nullptr);
    if (oldFont)
        SelectObject(hdc, oldFont);
}

} // namespace

CUGCellType::CUGCellType() : m_ctrl(nullptr), m_ID(-1), m_useThemes(TRUE), m_themeFixed(FALSE) {}
CUGCellType::~CUGCellType() = default;

LPCWSTR CUGCellType::GetName()
{
    return L"Normal";
}

const GUID* CUGCellType::GetUGID()
{
    static const GUID id = {0x6b1e0f10, 0x2c1a, 0x4d5e, {0x9a, 0x41, 0x1f, 0x0c, 0x7e, 0x52, 0x11, 0x01}};
    return &id;
}

BOOL CUGCellType::GetEditArea(RECT*) { return FALSE; }
BOOL CUGCellType::CanTextEdit() { return TRUE; }
BOOL CUGCellType::CanOverLap(CUGCell*) { return TRUE; }

void CUGCellType::UseThemes(BOOL use)
{
    m_useThemes = use;
    m_themeFixed = TRUE;
}

BOOL CUGCellType::UseThemesFor(const CUGCell* cell) const
{
    if (!UGXPThemes::UseThemes())
        return FALSE;
    if (m_themeFixed || !cell || !cell->IsPropertySet(KVG_CELL_THEMES))
        return m_useThemes;
    return cell->GetUseThemes();
}

COLORREF CUGCellType::BackColorOf(CUGCell* cell, int selected, int current) const
{
    if (selected && !current)
        return GetSysColor(COLOR_HIGHLIGHT);
    return cell ? cell->GetBackColor() : GetSysColor(COLOR_WINDOW);
}

COLORREF CUGCellType::TextColorOf(CUGCell* cell, int selected, int current) const
{
    if (selected && !current)
        return GetSysColor(COLOR_HIGHLIGHTTEXT);
    return cell ? cell->GetTextColor() : GetSysColor(COLOR_WINDOWTEXT);
}

void CUGCellType::OnDraw(CDC* dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current)
{
    // The common cell, text on its background, is one output call.
    if (cell && !cell->GetBorder() && !cell->GetBitmap()) {
        textLine(dc->m_hDC, *rect, cell, fontOf(m_ctrl, cell), TextColorOf(cell, selected, current),
                 BackColorOf(cell, selected, current));
        return;
    }
    RECT inner;
    DrawBorder(dc, rect, &inner, cell);
    dc->FillSolidRect(&inner, BackColorOf(cell, selected, current));
    DrawText(dc, &inner, 0, col, row, cell, selected, current);
}

// The grid lines (right and bottom) are the grid window's; a cell's own border bits add lines at
// its edges. rectOut is what is left inside.
void CUGCellType::DrawBorder(CDC* dc, RECT* rect, RECT* rectOut, CUGCell* cell)
{
    *rectOut = *rect;
    const short edges = cell ? cell->GetBorder() : 0;
    if (!edges)
        return;
    HDC hdc = dc->m_hDC;
    CPen* pen = cell->GetBorderColor();
    HGDIOBJ old = SelectObject(hdc, pen && pen->m_hObject ? pen->m_hObject : GetStockObject(BLACK_PEN));
    if (edges & KVG_BORDER_LEFT) MoveToEx(hdc, rect->left, rect->top, nullptr), LineTo(hdc, rect->left, rect->bottom), rectOut->left++;
    if (edges & KVG_BORDER_TOP) MoveToEx(hdc, rect->left, rect->top, nullptr), LineTo(hdc, rect->right, rect->top), rectOut->top++;
    if (edges & KVG_BORDER_RIGHT) MoveToEx(hdc, rect->right - 1, rect->top, nullptr), LineTo(hdc, rect->right - 1, rect->bottom), rectOut->right--;
    if (edges & KVG_BORDER_BOTTOM) MoveToEx(hdc, rect->left, rect->bottom - 1, nullptr), LineTo(hdc, rect->right, rect->bottom - 1), rectOut->bottom--;
    SelectObject(hdc, old);
}

void CUGCellType::DrawText(CDC* dc, RECT* rect, int offset, int, long, CUGCell* cell, int selected, int current)
{
    HDC hdc = dc->m_hDC;
    RECT r = *rect;
    r.left += offset;
    if (cell && cell->GetBitmap() && cell->GetBitmap()->m_hObject) {
        BITMAP bm = {};
        GetObjectW(cell->GetBitmap()->m_hObject, sizeof bm, &bm);
        HDC mem = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(mem, cell->GetBitmap()->m_hObject);
        const int h = std::min<int>(bm.bmHeight, r.bottom - r.top);
        BitBlt(hdc, r.left + 1, r.top + (r.bottom - r.top - h) / 2, std::min<int>(bm.bmWidth, r.right - r.left), h,
               mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        r.left += bm.bmWidth + 2;
    }
    if (!cell || cell->GetTextLength() == 0)
        return;
    textLine(hdc, r, cell, fontOf(m_ctrl, cell), TextColorOf(cell, selected, current), CLR_INVALID);
}

void CUGCellType::GetBestSize(CDC* dc, CSize* size, CUGCell* cell)
{
    HDC hdc = dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC;
    const HFONT font = fontOf(m_ctrl, cell);
    HGDIOBJ oldFont = GetCurrentObject(hdc, OBJ_FONT) == font ? nullptr : SelectObject(hdc, font);
    SIZE extent = {0, 0};
    const CString text = cell ? cell->GetText() : L"";
    GetTextExtentPoint32W(hdc, text.IsEmpty() ? L" " : static_cast<LPCWSTR>(text), std::max(1, text.GetLength()),
                          &extent);
    if (oldFont)
        SelectObject(hdc, oldFont);
    size->cx = extent.cx + 2 * kTextMargin;
    size->cy = extent.cy + 2;
    if (cell && cell->GetBitmap() && cell->GetBitmap()->m_hObject) {
        BITMAP bm = {};
        GetObjectW(cell->GetBitmap()->m_hObject, sizeof bm, &bm);
        size->cx += bm.bmWidth + 2;
    }
}

BOOL CUGCellType::OnLClicked(int, long, int, RECT*, POINT*) { return FALSE; }
BOOL CUGCellType::OnRClicked(int, long, int, RECT*, POINT*) { return FALSE; }
BOOL CUGCellType::OnDClicked(int, long, RECT*, POINT*) { return FALSE; }
BOOL CUGCellType::OnMouseMove(int, long, POINT*, UINT) { return FALSE; }
BOOL CUGCellType::OnKeyDown(int, long, UINT*) { return FALSE; }
BOOL CUGCellType::OnCharDown(int, long, UINT*) { return FALSE; }
void CUGCellType::OnSetFocus(int, long, CUGCell*) {}
void CUGCellType::OnKillFocus(int, long, CUGCell*) {}
void CUGCellType::OnScrolled(int, long, CUGCell*) {}

// ---- Check box ----

LPCWSTR KvgCheckBoxType::GetName()
{
    return L"Check Box";
}

const GUID* KvgCheckBoxType::GetUGID()
{
    static const GUID id = {0x6b1e0f10, 0x2c1a, 0x4d5e, {0x9a, 0x41, 0x1f, 0x0c, 0x7e, 0x52, 0x11, 0x02}};
    return &id;
}

BOOL KvgCheckBoxType::CanTextEdit() { return FALSE; }

CRect KvgCheckBoxType::BoxRect(const RECT& cell)
{
    const int size = std::min<int>(13, cell.bottom - cell.top - 2);
    const int top = cell.top + (cell.bottom - cell.top - size) / 2;
    return CRect(cell.left + 3, top, cell.left + 3 + size, top + size);
}

void KvgCheckBoxType::OnDraw(CDC* dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current)
{
    RECT inner;
    DrawBorder(dc, rect, &inner, cell);
    dc->FillSolidRect(&inner, BackColorOf(cell, selected, current));
    const bool checked = cell && wcscmp(cell->GetText(), L"1") == 0;
    CRect box = BoxRect(inner);
    const KvgThemeState state = checked ? KVG_STATE_CHECKED : KVG_STATE_NORMAL;
    if (!UseThemesFor(cell) ||
        !UGXPThemes::DrawBackground(m_ctrl ? m_ctrl->m_hWnd : nullptr, dc->m_hDC, KVG_THEME_CHECKBOX, state, &box))
        DrawFrameControl(dc->m_hDC, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (checked ? DFCS_CHECKED : 0));
    // The cell's text is its state ("1" checked); nothing else is drawn.
    (void)col, (void)row;
}

void KvgCheckBoxType::GetBestSize(CDC*, CSize* size, CUGCell*)
{
    size->cx = 19;
    size->cy = 15;
}

BOOL KvgCheckBoxType::Toggle(int col, long row)
{
    if (!m_ctrl)
        return FALSE;
    CUGCell cell;
    m_ctrl->GetCellIndirect(col, row, &cell);
    if (cell.GetReadOnly())
        return TRUE;
    const bool checked = wcscmp(cell.GetText(), L"1") == 0;
    m_ctrl->QuickSetText(col, row, checked ? L"0" : L"1");
    m_ctrl->RedrawCell(col, row);
    m_ctrl->OnCellTypeNotify(m_ID, col, row, KVG_CHECKBOX_CHANGED, checked ? 0 : 1);
    return TRUE;
}

BOOL KvgCheckBoxType::OnLClicked(int col, long row, int updn, RECT* rect, POINT* point)
{
    if (!updn || !rect || !point || !BoxRect(*rect).PtInRect(*point))
        return FALSE;
    return Toggle(col, row);
}

BOOL KvgCheckBoxType::OnCharDown(int col, long row, UINT* vcKey)
{
    if (*vcKey != L' ')
        return FALSE;
    *vcKey = 0;
    return Toggle(col, row);
}
