// CUGCell: one cell's settings as the control reads and writes them: text, cell type with its
// extended type and parameter, colours, font, border, alignment, bitmap, read-only state. A value
// object; the property bits (kvgriddef.h) say which settings are present.
#pragma once

#include "kvgriddef.h"

class KVGRID_API CUGCell {
public:
    CUGCell();
    virtual ~CUGCell();
    CUGCell(const CUGCell&) = default;
    CUGCell& operator=(const CUGCell&) = default;

    // Forgets every setting.
    void ClearAll();
    // Copies every setting of the source (replacing this cell's).
    int CopyInfoFrom(const CUGCell* source);
    // Takes the source's settings that are present, keeping this cell's others.
    int AddInfoFrom(const CUGCell* source);
    // Takes the source's settings for those this cell does not carry (defaults under the cell).
    int AddDefaultsFrom(const CUGCell* source);

    BOOL IsPropertySet(long flag) const { return (m_propertyFlags & flag) != 0; }
    long GetPropertyFlags() const { return m_propertyFlags; }
    void SetPropertyFlags(long flags) { m_propertyFlags = flags; }
    void ClearPropertySetFlag(long flag) { m_propertyFlags &= ~flag; }

    int SetText(LPCWSTR text);
    LPCWSTR GetText() const { return m_string; }
    int GetText(CString* text) const;
    int GetTextLength() const { return m_string.GetLength(); }

    int SetCellType(int index);
    int GetCellType() const { return m_cellType; }
    int SetCellTypeEx(long type);
    long GetCellTypeEx() const { return m_cellTypeEx; }
    int SetParam(LONG_PTR param);
    LONG_PTR GetParam() const { return m_param; }
    int SetReadOnly(BOOL state);
    BOOL GetReadOnly() const { return m_readOnly; }

    int SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return m_textColor; }
    int SetBackColor(COLORREF color);
    COLORREF GetBackColor() const { return m_backColor; }
    // The font is the caller's; the cell keeps only the pointer.
    int SetFont(CFont* font);
    CFont* GetFont() const { return m_font; }
    int SetBorder(short edges);
    short GetBorder() const { return m_border; }
    // The pen of the cell's border lines (black without one); the pen is the caller's.
    int SetBorderColor(CPen* pen);
    CPen* GetBorderColor() const { return m_borderPen; }
    int SetAlignment(short align);
    short GetAlignment() const { return m_alignment; }
    // The bitmap is the caller's; drawn at the cell's left before the text.
    int SetBitmap(CBitmap* bitmap);
    CBitmap* GetBitmap() const { return m_bitmap; }
    // Visual styles for the cell's drawing (a cell type may fix its own choice).
    int UseThemes(BOOL use);
    BOOL GetUseThemes() const { return m_useThemes; }

private:
    long m_propertyFlags;
    CString m_string;
    int m_cellType;
    long m_cellTypeEx;
    LONG_PTR m_param;
    BOOL m_readOnly;
    COLORREF m_textColor;
    COLORREF m_backColor;
    CFont* m_font;
    short m_border;
    CPen* m_borderPen;
    short m_alignment;
    CBitmap* m_bitmap;
    BOOL m_useThemes;
};
