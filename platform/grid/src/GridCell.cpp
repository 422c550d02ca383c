// CUGCell: a value object of cell settings; the property bits say which settings it carries.
#include "kvgrid.h"

CUGCell::CUGCell()
{
    ClearAll();
}

CUGCell::~CUGCell() = default;

void CUGCell::ClearAll()
{
    m_propertyFlags = 0;
    m_string.Empty();
    m_cellType = KVG_CT_NORMAL;
    m_cellTypeEx = 0;
    m_param = 0;
    m_readOnly = FALSE;
    m_textColor = GetSysColor(COLOR_WINDOWTEXT);
    m_backColor = GetSysColor(COLOR_WINDOW);
    m_font = nullptr;
    m_border = 0;
    m_borderPen = nullptr;
    m_alignment = KVG_ALIGN_LEFT;
    m_bitmap = nullptr;
    m_useThemes = TRUE;
}

int CUGCell::CopyInfoFrom(const CUGCell* source)
{
    if (!source)
        return KVG_ERROR;
    *this = *source;
    return KVG_SUCCESS;
}

namespace {

// Copies each setting whose bit is in `flags` from source to target.
void copySettings(CUGCell& target, const CUGCell& source, long flags)
{
    if (flags & KVG_CELL_TEXT) target.SetText(source.GetText());
    if (flags & KVG_CELL_TEXTCOLOR) target.SetTextColor(source.GetTextColor());
    if (flags & KVG_CELL_BACKCOLOR) target.SetBackColor(source.GetBackColor());
    if (flags & KVG_CELL_FONT) target.SetFont(source.GetFont());
    if (flags & KVG_CELL_CELLTYPE) target.SetCellType(source.GetCellType());
    if (flags & KVG_CELL_CELLTYPEEX) target.SetCellTypeEx(source.GetCellTypeEx());
    if (flags & KVG_CELL_PARAM) target.SetParam(source.GetParam());
    if (flags & KVG_CELL_READONLY) target.SetReadOnly(source.GetReadOnly());
    if (flags & KVG_CELL_BORDER) target.SetBorder(source.GetBorder());
    if (flags & KVG_CELL_BORDERCOLOR) target.SetBorderColor(source.GetBorderColor());
    if (flags & KVG_CELL_ALIGNMENT) target.SetAlignment(source.GetAlignment());
    if (flags & KVG_CELL_BITMAP) target.SetBitmap(source.GetBitmap());
    if (flags & KVG_CELL_THEMES) target.UseThemes(source.GetUseThemes());
    if (flags & KVG_CELL_JOINED) target.SetPropertyFlags(target.GetPropertyFlags() | KVG_CELL_JOINED);
}

} // namespace

int CUGCell::AddInfoFrom(const CUGCell* source)
{
    if (!source)
        return KVG_ERROR;
    copySettings(*this, *source, source->m_propertyFlags);
    return KVG_SUCCESS;
}

int CUGCell::AddDefaultsFrom(const CUGCell* source)
{
    if (!source)
        return KVG_ERROR;
    copySettings(*this, *source, source->m_propertyFlags & ~m_propertyFlags);
    return KVG_SUCCESS;
}

int CUGCell::SetText(LPCWSTR text)
{
    m_string = text ? text : L"";
    m_propertyFlags |= KVG_CELL_TEXT;
    return KVG_SUCCESS;
}

int CUGCell::GetText(CString* text) const
{
    if (!text)
        return KVG_ERROR;
    *text = m_string;
    return KVG_SUCCESS;
}

#define KVG_SETTER(Name, Type, member, bit)                                                                    \
    int CUGCell::Name(Type value)                                                                              \
    {                                                                                                          \
        member = value;                                                                                        \
        m_propertyFlags |= bit;                                                                                \
        return KVG_SUCCESS;                                                                                    \
    }
KVG_SETTER(SetCellType, int, m_cellType, KVG_CELL_CELLTYPE)
KVG_SETTER(SetCellTypeEx, long, m_cellTypeEx, KVG_CELL_CELLTYPEEX)
KVG_SETTER(SetParam, LONG_PTR, m_param, KVG_CELL_PARAM)
KVG_SETTER(SetReadOnly, BOOL, m_readOnly, KVG_CELL_READONLY)
KVG_SETTER(SetTextColor, COLORREF, m_textColor, KVG_CELL_TEXTCOLOR)
KVG_SETTER(SetBackColor, COLORREF, m_backColor, KVG_CELL_BACKCOLOR)
KVG_SETTER(SetFont, CFont*, m_font, KVG_CELL_FONT)
KVG_SETTER(SetBorder, short, m_border, KVG_CELL_BORDER)
KVG_SETTER(SetBorderColor, CPen*, m_borderPen, KVG_CELL_BORDERCOLOR)
KVG_SETTER(SetAlignment, short, m_alignment, KVG_CELL_ALIGNMENT)
KVG_SETTER(SetBitmap, CBitmap*, m_bitmap, KVG_CELL_BITMAP)
KVG_SETTER(UseThemes, BOOL, m_useThemes, KVG_CELL_THEMES)
#undef KVG_SETTER
