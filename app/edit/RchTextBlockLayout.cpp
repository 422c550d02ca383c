// Layout, hit testing and drawing of CRchTextBlockBase.
#include "RchTextBlockBase.h"
#include "RchGlobalParams.h"
#include "RchRecords.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// A line may end after one of these characters, which then stays on the line it closes.
bool isBreakChar(wchar_t c) { return c == L' ' || c == L'-' || c == L'/'; }

} // namespace

// Lays out the queued paragraphs and then measures the whole text. While m_layoutLock is above 0
// the queue is kept, so a later call still finds the work.
void CRchTextBlockBase::Recalc()
{
    if (m_layoutLock > 0 || m_dirty.IsEmpty()) return;
    for (INT_PTR i = 0; i < m_dirty.GetSize(); i++) LayoutParagraph(m_dirty[i]);
    m_dirty.RemoveAll();
    m_changeFlags |= chLayout;
    UpdateExtent();
}

// Sums in 64 bits and caps the height at INT_MAX, so a very long text can't turn it negative. With
// word wrap on, m_extentWidth is left alone. chExtent is raised only when a size really changed.
void CRchTextBlockBase::UpdateExtent()
{
    const int oldWidth = m_extentWidth, oldHeight = m_extentHeight;
    const CRchLineProp* lines = m_lines.GetData();
    const int count = GetLineCount();
    long long height = 0;
    int width = 0;
    for (int line = 0; line < count; line++) {
        height += lines[line].height;
        width = std::max(width, lines[line].width);
    }
    m_extentHeight = height > INT_MAX ? INT_MAX : (int)height;
    if (!(m_options & optWordWrap)) m_extentWidth = width;
    if (m_extentWidth != oldWidth || m_extentHeight != oldHeight) m_changeFlags |= chExtent;
}

// Takes the tallest font height and ascent among the characters from..end-1. An empty range gives
// 0 for both.
void CRchTextBlockBase::SetLineMetrics(int line, int from, int end)
{
    const CRchCharAttr* previous = nullptr;
    int height = 0, ascent = 0;
    for (int i = from; i < end; i++) {
        const CRchCharAttr* attr = m_chars[i].attr;
        if (attr == previous) continue;
        height = std::max(height, attr->m_fontHeight);
        ascent = std::max(ascent, attr->m_fontAscent);
        previous = attr;
    }
    m_lines[line].height = height;
    m_lines[line].ascent = ascent;
}

// Rebuilds the lines of one paragraph: it shrinks them to one, places the characters, puts CR LF
// at the end, aligns, and measures last. An index out of range is ignored. The records after the
// last paragraph and last line must exist, since their start closes the range.
void CRchTextBlockBase::LayoutParagraph(int p)
{
    if (p < 0 || p >= GetParaCount()) return;
    const int start = m_paras[p].start;
    // The paragraph's first line, and no further lines: they are made again below. Also without
    // word wrap, so that switching it off leaves one line per paragraph.
    int first = LineFromChar(start);
    while (first > 0 && m_lines[first].start != start) first--;
    int last = first + 1;
    while (last < GetLineCount() && m_lines[last].para == p) last++;
    if (last > first + 1) rch::removeRecords(m_lines, first + 1, last - first - 1);

    int end = m_paras[p + 1].start;
    // The closing CR LF takes no part in wrapping. With "ab" and CR LF at 0..3, end drops from 4
    // to 2 and both closing characters later get the x just after b.
    if (end - start >= 2 && m_text[end - 1] == L'\n') end -= 2;
    // An empty last paragraph has no character to take a font from, so the default attribute gives
    // its line a height.
    const CRchCharAttr* lineAttr = IsUniform() || start >= m_length ? &m_defaultAttr : m_chars[start].attr;
    m_lines[first].height = lineAttr->m_fontHeight;
    m_lines[first].ascent = lineAttr->m_fontAscent;

    const bool wrap = !IsUniform() && (m_options & optWordWrap) != 0;
    const int wrapWidth = wrap ? m_layoutWidth - m_paras[p].attr->m_rightIndent : INT_MAX;
    const int x = IsUniform() ? LayoutUniform(first, start, end, GetLineIndent(first))
                              : LayoutProportional(first, p, start, end, wrapWidth);
    for (int i = end; i < m_paras[p + 1].start; i++) m_chars[i].x = x;
    // After the closing CR LF has its place, so that it moves with its line.
    if (wrap && m_paras[p].attr->m_alignment != 0) AlignParagraph(first, p, wrapWidth);
    // Measured after alignment, because GetLineWidth returns a right edge that includes the shift.
    for (int line = first; line < GetLineCount() && m_lines[line].para == p; line++)
        m_lines[line].width = GetLineWidth(line);
}

// Places characters on a fixed grid, a tab running to the next stop. With w = 8, m_tabSize = 4 and
// x = 16, two columns are used, so the tab is 2 * 8 = 16 wide and ends at 32.
int CRchTextBlockBase::LayoutUniform(int, int from, int end, int x)
{
    const int w = m_uniformWidth > 0 ? m_uniformWidth : 1;
    for (int i = from; i < end; i++) {
        const int width = m_text[i] == L'\t' ? (m_tabSize - (x / w) % m_tabSize) * w : w;
        m_chars[i].x = x;
        m_chars[i].width = width;
        x += width;
    }
    return x;
}

// Places characters and splits the line when one passes wrapWidth, then goes back to place the
// carried characters again. With characters 10 wide, no indent and wrapWidth 35, "ab cd" overflows
// at c (x = 40); the space at 2 makes 3 the next start, and c is placed again at 0.
int CRchTextBlockBase::LayoutProportional(int line, int, int from, int end, int wrapWidth)
{
    int x = GetLineIndent(line);
    const CRchCharAttr* previous = nullptr;
    for (int i = from; i < end; i++) {
        CRchCharAttr* attr = m_chars[i].attr;
        const wchar_t c = m_text[i];
        if (attr != previous) {
            m_lines[line].height = std::max(m_lines[line].height, attr->m_fontHeight);
            m_lines[line].ascent = std::max(m_lines[line].ascent, attr->m_fontAscent);
        } else {
            // Kerning goes into the previous character's width as well as x, so that its right
            // edge still meets this character. Only neighbours with the same attribute are kerned.
            const int k = attr->GetKerning(m_text[i - 1], c);
            if (k != 0) {
                m_chars[i - 1].width += k;
                x += k;
            }
        }
        const int width = attr->GetCharWidth(c);
        m_chars[i].x = x;
        m_chars[i].width = width;
        x += width;
        previous = attr;
        if (x <= wrapWidth) continue;

        const int lineStart = m_lines[line].start;
        int next = i;
        // A character too wide for a whole line stays there alone. Every line thus keeps at least
        // one character and the loop moves on.
        if (i == lineStart) {
            next = i + 1;
        } else {
            // An overflowing space may itself end the line and hang over the edge; any other
            // character looks for a break before it. If none is found, next stays i and the word
            // is cut there.
            for (int b = c == L' ' ? i : i - 1; b >= lineStart; b--)
                if (isBreakChar(m_text[b])) {
                    next = b + 1;
                    // The line's height had grown with characters that now move down, so it is
                    // taken again from those that stay.
                    SetLineMetrics(line, lineStart, b + 1);
                    break;
                }
        }
        if (next >= end) continue; // nothing left to carry to a new line
        // The copy carries the paragraph index over. Height and ascent restart at 0 and grow with
        // the new line's characters.
        CRchLineProp made = m_lines[line];
        made.start = next;
        made.height = 0;
        made.ascent = 0;
        rch::insertRecords(m_lines, ++line, made, 1);
        x = GetLineIndent(line);
        // Without a previous attribute the first character sets the line's height and is not
        // kerned against the line above.
        previous = nullptr;
        i = next - 1;
    }
    return x;
}

// Centres for alignment 1, otherwise moves right. A line ending at 60 with wrapWidth 100 has 40
// free: centring adds 20, right alignment 40. The shift is added to x, so the positions must be
// freshly laid out; centring twice would add another 10.
void CRchTextBlockBase::AlignParagraph(int firstLine, int para, int wrapWidth)
{
    const int alignment = m_paras[para].attr->m_alignment;
    for (int line = firstLine; line < GetLineCount() && m_lines[line].para == para; line++) {
        const int free = wrapWidth - GetLineWidth(line);
        const int shift = alignment == 1 ? free >> 1 : free;
        for (int i = m_lines[line].start; i < m_lines[line + 1].start; i++) m_chars[i].x += shift;
    }
}

// Returns the right edge counted from x = 0, indent included. CR LF is left out, and so is a
// closing space unless it is the last character of the text.
int CRchTextBlockBase::GetLineWidth(int line) const
{
    const int e = m_lines[line + 1].start;
    if (e - 1 < m_lines[line].start) return GetLineIndent(line); // an empty line ends where it starts
    const wchar_t c = m_text[e - 1];
    if (c == L'\n') return m_chars[e - 2].x;
    if (c == L' ' && e - 1 != m_length - 1) return m_chars[e - 1].x;
    return m_chars[e - 1].x + m_chars[e - 1].width;
}

// A line number past the end gives the height of all lines.
int CRchTextBlockBase::GetLineTop(int line) const
{
    const CRchLineProp* lines = m_lines.GetData();
    const int n = std::min(line, GetLineCount());
    int top = 0;
    for (int i = 0; i < n; i++) top += lines[i].height;
    return top;
}

int CRchTextBlockBase::GetLineIndent(int line) const
{
    const CRchLineProp& lp = m_lines[line];
    const CRchParaAttr* attr = m_paras[lp.para].attr;
    return attr->m_leftIndent + (lp.start == m_paras[lp.para].start ? attr->m_firstLineIndent : 0);
}

// Clamps pos to the text. y is the top of the character's own font on the shared baseline: line
// ascent 20 and font ascent 12 put it 8 below the line's top.
POINT CRchTextBlockBase::PosFromChar(int pos) const
{
    if (pos < 0) pos = 0;
    if (pos > m_length) pos = m_length;
    const int line = LineFromChar(pos);
    POINT pt;
    pt.y = GetLineTop(line) + m_lines[line].ascent - GetCharAttrAt(pos)->m_fontAscent;
    if (pos < m_length) {
        // An empty last line has no character that alignment could have moved, so its x is worked
        // out here. Centred in width 200 with indent 20 and no right indent, it is 110.
        pt.x = m_chars[pos].x;
    } else if (pos <= m_lines[line].start) {
        const CRchParaAttr* attr = m_paras[m_lines[line].para].attr;
        const int indent = GetLineIndent(line);
        pt.x = attr->m_alignment == 0 ? indent
            : attr->m_alignment == 1 ? (m_layoutWidth - attr->m_rightIndent + indent) / 2
                                     : m_layoutWidth - attr->m_rightIndent;
    } else {
        pt.x = m_chars[pos - 1].x + m_chars[pos - 1].width;
    }
    return pt;
}

// Draws the lines that meet rect, with rect's top left corner at the output origin. The angle is
// in degrees, counter-clockwise; -90 becomes 270.
void CRchTextBlockBase::DrawText(HDC dc, const RECT& rect, double angle) const
{
    angle = std::fmod(angle, 360.0);
    if (angle < 0) angle += 360.0;
    const double radians = angle * 3.14159265358979323846 / 180.0;
    const double sine = angle != 0 ? std::sin(radians) : 0, cosine = angle != 0 ? std::cos(radians) : 1;
    auto outputPoint = [&](int x, int y) {
        if (angle == 0) return POINT{x, y};
        return POINT{(LONG)std::lround(x * cosine + y * sine), (LONG)std::lround(y * cosine - x * sine)};
    };

    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const UINT oldAlign = SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    const COLORREF oldColour = GetTextColor(dc);
    HGDIOBJ oldFont = nullptr;
    HFONT font = nullptr;
    std::vector<wchar_t> chars;
    std::vector<INT> widths;

    int top = 0;
    // The step adds the height of the line just handled before line moves on, also after continue.
    for (int line = 0; line < GetLineCount() && top <= rect.bottom; top += m_lines[line].height, line++) {
        if (top + m_lines[line].height <= rect.top) continue;
        const int from = m_lines[line].start;
        int end = m_lines[line + 1].start;
        if (end - from >= 2 && m_text[end - 1] == L'\n') end -= 2;
        if (end > from && m_text[end - 1] == L' ') end--;
        const CRchCharAttr* runAttr = nullptr;
        for (int i = from; i < end;) {
            if (m_chars[i].x > rect.right) break;
            const CRchCharAttr* attr = m_chars[i].attr;
            int run = i + 1;
            while (run < end && m_chars[run].attr == attr && m_chars[run].x <= rect.right) run++;
            // Characters wholly left of rect are skipped; one cut by its edge is drawn.
            int first = i;
            while (first < run && m_chars[first].x + m_chars[first].width <= rect.left) first++;
            if (first < run) {
                if (attr != runAttr) {
                    LOGFONTW lf;
                    attr->MakeLogFont(lf);
                    // Layout heights are in 1/1440 inch: 240 at 96 dpi gives 16.
                    lf.lfHeight = MulDiv(lf.lfHeight, CRchGlobalParams::Get().m_dpiY, 1440);
                    lf.lfEscapement = lf.lfOrientation = (LONG)std::lround(angle * 10);
                    HFONT made = CreateFontIndirectW(&lf);
                    if (made) {
                        // The new font is selected before the old one is deleted, as a font still
                        // selected in a DC must not be deleted. The first font replaced is kept
                        // for the end.
                        HGDIOBJ previous = SelectObject(dc, made);
                        if (!oldFont) oldFont = previous;
                        if (font) DeleteObject(font);
                        font = made;
                    }
                    SetTextColor(dc, (attr->m_cf.dwEffects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT)
                                                                           : attr->m_cf.crTextColor);
                    runAttr = attr;
                }
                chars.resize((size_t)(run - first));
                widths.resize(chars.size());
                for (size_t k = 0; k < chars.size(); k++) {
                    chars[k] = m_text[first + (int)k];
                    // A tab is drawn as a space that takes the tab's laid-out width.
                    if (chars[k] == L'\t') chars[k] = L' ';
                    widths[k] = m_chars[first + (int)k].width;
                }
                const POINT at = outputPoint(m_chars[first].x - rect.left, top + m_lines[line].ascent - rect.top);
                ExtTextOutW(dc, at.x, at.y, 0, nullptr, chars.data(), (UINT)chars.size(), widths.data());
            }
            i = run;
        }
    }
    SetBkMode(dc, oldMode);
    SetTextAlign(dc, oldAlign);
    SetTextColor(dc, oldColour);
    if (oldFont) SelectObject(dc, oldFont);
    if (font) DeleteObject(font);
}
