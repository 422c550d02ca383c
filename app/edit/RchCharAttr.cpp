/*
 * Holds a character format together with the measurements of its screen font. ApplyCharFormat
 * merges changes into the format, MakeLogFont and CreateScreenFont turn it into a font, and
 * Measure reads height, ascent and kerning from that font. Widths are added one by one as
 * GetCharWidth meets new characters. Changing the format leaves the measurements as they were
 * until Measure runs again.
 */
#include "RchCharAttr.h"
#include "RchGlobalParams.h"

#include <cstring>
#include <vector>

namespace {

template <class K, class V>
void copyMap(CRchMap<K, V>& to, const CRchMap<K, V>& from)
{
    to.RemoveAll();
    POSITION pos = from.GetStartPosition();
    while (pos) {
        K key;
        V value;
        from.GetNextAssoc(pos, key, value);
        to.SetAt(key, value);
    }
}

// Copies one effect bit of cf when its mask bit is set.
void copyEffect(CHARFORMATW& to, const CHARFORMATW& from, DWORD mask, DWORD effect)
{
    // Clearing before setting lets a format turn an effect off: effects 3 (bold and italic), given
    // the bold mask without the bold effect, become 2.
    if (from.dwMask & mask) to.dwEffects = (to.dwEffects & ~effect) | (from.dwEffects & effect);
}

} // namespace

CRchCharAttr::CRchCharAttr()
{
    memset(&m_cf, 0, sizeof m_cf);
    m_cf.cbSize = sizeof m_cf;
}

CRchCharAttr::CRchCharAttr(const CRchCharAttr& other) { *this = other; }

CRchCharAttr& CRchCharAttr::operator=(const CRchCharAttr& other)
{
    // Without this test copyMap would empty the maps it is about to read.
    if (this == &other) return *this;
    memcpy(&m_cf, &other.m_cf, sizeof m_cf);
    m_fontHeight = other.m_fontHeight;
    m_fontAscent = other.m_fontAscent;
    copyMap(m_kerning, other.m_kerning);
    copyMap(m_widths, other.m_widths);
    m_refs = other.m_refs;
    return *this;
}

bool CRchCharAttr::SameFormat(const CRchCharAttr& other) const
{
    // The comparison takes in dwMask, so formats that look alike but define different fields count
    // as different.
    return memcmp(&m_cf, &other.m_cf, sizeof m_cf) == 0;
}

void CRchCharAttr::ApplyCharFormat(const CHARFORMATW& cf)
{
    // Mask bits only accumulate here: a field once defined stays defined.
    m_cf.dwMask |= cf.dwMask;
    copyEffect(m_cf, cf, CFM_BOLD, CFE_BOLD);
    copyEffect(m_cf, cf, CFM_ITALIC, CFE_ITALIC);
    copyEffect(m_cf, cf, CFM_STRIKEOUT, CFE_STRIKEOUT);
    copyEffect(m_cf, cf, CFM_UNDERLINE, CFE_UNDERLINE);
    if (cf.dwMask & CFM_SIZE) m_cf.yHeight = cf.yHeight;
    if (cf.dwMask & CFM_FACE) {
        // The whole face array, so that what follows a shorter name is zero and equal formats
        // compare equal byte for byte.
        memset(m_cf.szFaceName, 0, sizeof m_cf.szFaceName);
        wcsncpy(m_cf.szFaceName, cf.szFaceName, LF_FACESIZE - 1);
        m_cf.bPitchAndFamily = cf.bPitchAndFamily;
    }
    if (cf.dwMask & CFM_CHARSET) m_cf.bCharSet = cf.bCharSet;
    if (cf.dwMask & CFM_COLOR) {
        m_cf.crTextColor = cf.crTextColor;
        m_cf.dwEffects = (m_cf.dwEffects & ~CFE_AUTOCOLOR) | (cf.dwEffects & CFE_AUTOCOLOR);
    }
    if (cf.dwMask & CFM_OFFSET) m_cf.yOffset = cf.yOffset;
}

void CRchCharAttr::ToCharFormat(CHARFORMATW& cf) const { memcpy(&cf, &m_cf, sizeof cf); }

void CRchCharAttr::MakeLogFont(LOGFONTW& lf) const
{
    // A field whose mask bit is clear stays zero, which leaves the choice to GDI.
    memset(&lf, 0, sizeof lf);
    const DWORD mask = m_cf.dwMask;
    if (mask & CFM_SIZE) lf.lfHeight = -m_cf.yHeight;
    if (mask & CFM_BOLD) lf.lfWeight = (m_cf.dwEffects & CFE_BOLD) ? 700 : 400;
    if (mask & CFM_ITALIC) lf.lfItalic = (m_cf.dwEffects & CFE_ITALIC) ? 1 : 0;
    if (mask & CFM_UNDERLINE) lf.lfUnderline = (m_cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
    if (mask & CFM_STRIKEOUT) lf.lfStrikeOut = (m_cf.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
    if (mask & CFM_FACE) {
        wcsncpy(lf.lfFaceName, m_cf.szFaceName, LF_FACESIZE - 1);
        lf.lfPitchAndFamily = m_cf.bPitchAndFamily;
    }
    if (mask & CFM_CHARSET) lf.lfCharSet = m_cf.bCharSet;
}

HFONT CRchCharAttr::CreateScreenFont(bool regularFace) const
{
    LOGFONTW lf;
    MakeLogFont(lf);
    // Twips to pixels: 10 points is -200, and at 96 dpi -200 * 96 / 1440 rounds to -13. The minus
    // sign asks for character height, not cell height.
    lf.lfHeight = MulDiv(lf.lfHeight, CRchGlobalParams::Get().m_dpiY, 1440);
    if (regularFace) {
        if (lf.lfWeight) lf.lfWeight = 400;
        lf.lfItalic = 0;
    }
    return CreateFontIndirectW(&lf);
}

void CRchCharAttr::Measure(bool regularFace)
{
    CRchGlobalParams& globals = CRchGlobalParams::Get();
    HFONT font = CreateScreenFont(regularFace);
    HGDIOBJ previous = nullptr;
    HDC dc = globals.TakeMeasureDC(font, previous);
    m_kerning.RemoveAll();
    m_widths.RemoveAll();
    if (dc) {
        // Without a buffer the call only counts the pairs, which sizes the table for the second
        // call.
        const DWORD pairs = GetKerningPairsW(dc, 0, nullptr);
        if (pairs > 0) {
            std::vector<KERNINGPAIR> table(pairs);
            const DWORD got = GetKerningPairsW(dc, pairs, table.data());
            for (DWORD i = 0; i < got; i++) {
                // A (0x41) followed by V (0x56) gives 0x00560041; GetKerning must build its key
                // the same way.
                unsigned long key = table[i].wFirst | ((unsigned long)table[i].wSecond << 16);
                m_kerning.SetAt(key, table[i].iKernAmount);
            }
        }
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        m_fontHeight = tm.tmHeight;
        m_fontAscent = tm.tmAscent;
        globals.GiveBackMeasureDC(previous);
    }
    // Deleted only after the DC is given back, as a font must not be deleted while a DC has it
    // selected.
    if (font) DeleteObject(font);
}

int CRchCharAttr::GetCharWidth(wchar_t ch)
{
    int width = 0;
    if (m_widths.Lookup(ch, width)) return width;
    CRchGlobalParams& globals = CRchGlobalParams::Get();
    HFONT font = CreateScreenFont();
    HGDIOBJ previous = nullptr;
    HDC dc = globals.TakeMeasureDC(font, previous);
    if (dc) {
        INT measured = 0;
        if (GetCharWidth32W(dc, ch, ch, &measured)) width = measured;
        globals.GiveBackMeasureDC(previous);
    }
    if (font) DeleteObject(font);
    // The 0 of a failed measurement is stored too, so it is returned until Measure empties the
    // map.
    m_widths.SetAt(ch, width);
    return width;
}

int CRchCharAttr::GetKerning(wchar_t first, wchar_t second) const
{
    // A font without pairs skips the lookup; a pair that isn't listed gives 0 as well.
    if (m_kerning.IsEmpty()) return 0;
    unsigned long key = first | ((unsigned long)second << 16);
    int amount = 0;
    return m_kerning.Lookup(key, amount) ? amount : 0;
}
