// CRchCharAttr: one interned character attribute, its format and its font measurements.
#pragma once

#include "RchContainers.h"
#include <richedit.h>

class CRchCharAttr {
public:
    CHARFORMATW m_cf;                           // cbSize 92; padding kept zero, compared byte for byte
    int m_fontHeight = 0;                       // tmHeight at screen resolution, pixels
    int m_fontAscent = 0;                       // tmAscent, pixels
    CRchMap<unsigned long, int> m_kerning{17};  // first char low 16 bits, second high 16 bits
    CRchMap<wchar_t, int> m_widths{17};         // advance widths measured so far
    int m_refs = 0;

    CRchCharAttr();
    CRchCharAttr(const CRchCharAttr& other);
    CRchCharAttr& operator=(const CRchCharAttr& other);

    bool SameFormat(const CRchCharAttr& other) const;
    void ApplyCharFormat(const CHARFORMATW& cf);
    void ToCharFormat(CHARFORMATW& cf) const;
    // lfHeight is in twips (negated); callers scale it to pixels.
    void MakeLogFont(LOGFONTW& lf) const;
    // Font height, ascent and kerning pairs; regularFace measures without bold and italic (uniform
    // layout keeps one cell size for every face of a font).
    void Measure(bool regularFace = false);
    int GetCharWidth(wchar_t ch);
    int GetKerning(wchar_t first, wchar_t second) const;
    // The pixel font of this attribute at screen resolution; the caller deletes it.
    HFONT CreateScreenFont(bool regularFace = false) const;

    // The mask bits whose change alters the font's measurements.
    static constexpr DWORD kMeasuredMask = 0xB8000003;
};
