/*
 * Adds selection, caret movement, searching, hit testing and highlighted drawing to the base text
 * block. The selection is an anchor and a caret, either of which may come first; SetSel is where
 * both are clamped to the text, and it also refreshes the typing format and the caret point.
 * Commands on the selection fetch it in order through GetSel and hand the range to the base's
 * editing and format functions. A CR LF pair counts as one step for the caret and is deleted as a
 * whole.
 */
#include "RchTextBlock.h"
#include "RchRecords.h"

#include <algorithm>
#include <cwctype>

void CRchTextBlock::Reset()
{
    // Position 0 is valid in a text of any length, so the selection cannot point past the end
    // whatever the base Reset leaves.
    SetSel(0, 0);
    CRchTextBlockBase::Reset();
}

void CRchTextBlock::SetSel(int anchor, int caret)
{
    // A negative caret means the text's end but a negative anchor its start, so SetSel(0, -1)
    // selects everything.
    if (caret < 0 || caret > m_length) caret = m_length;
    if (anchor < 0) anchor = 0;
    if (anchor > m_length) anchor = m_length;
    // Flagged only for a real move, so that setting the same selection again causes no selection
    // notice.
    if (anchor != m_anchor || caret != m_caret) m_changeFlags |= chSelection;
    m_anchor = anchor;
    m_caret = caret;
    // Typing goes on in the format of the text before the caret.
    const CRchCharAttr* attr = GetCharAttrAt(caret);
    // The copy would bring along the other attribute's reference count, which does not apply to
    // the default, hence the reset to 0.
    if (attr != &m_defaultAttr) {
        m_defaultAttr = *attr;
        m_defaultAttr.m_refs = 0;
    }
    m_caretPoint = PosFromChar(caret);
    // A caret exactly at the wrap width would stand just outside the layout: at width 400 it is
    // drawn at 399.
    if ((m_options & optWordWrap) && m_caretPoint.x == m_layoutWidth) m_caretPoint.x--;
}

BOOL CRchTextBlock::GetSel(int& first, int& second, bool normalise) const
{
    first = m_anchor;
    second = m_caret;
    if (normalise && first > second) std::swap(first, second);
    // The result tells whether anything is selected; both positions are filled in either way, and
    // the paragraph functions rely on that.
    return m_anchor != m_caret;
}

BOOL CRchTextBlock::DeleteSelection()
{
    int start, end;
    if (!GetSel(start, end)) return FALSE;
    // Widening may move start back over a CR, and the caret is then set to that moved start.
    rch::widenOverPairs(m_text, m_length, start, end);
    if (DeleteText(start, end) < 1) return FALSE;
    SetSel(start, start);
    return TRUE;
}

bool CRchTextBlock::IsWordChar(wchar_t c) { return std::iswalnum(c) || c == L'_'; }

void CRchTextBlock::SelectWord(int pos, bool extend)
{
    if (pos < 0) pos = std::min(m_anchor, m_caret);
    if (pos > m_length) pos = m_length;
    // In "one two" position 5 goes back to 4 and then on to 7. Position 3, right behind a word,
    // selects "one", because the character before it is looked at first.
    int s = pos;
    while (s > 0 && IsWordChar(m_text[s - 1])) s--;
    int e = std::min(s + 1, m_length);
    while (e < m_length && IsWordChar(m_text[e])) e++;
    // When extending, the anchor stays and the caret goes to the word's edge on the side where it
    // already lies.
    if (extend) SetSel(m_anchor, m_caret < m_anchor ? s : e);
    else SetSel(s, e);
}

void CRchTextBlock::SelectParagraph(int pos, bool extend)
{
    if (pos < 0) pos = std::min(m_anchor, m_caret);
    const int para = GetParaFromChar(pos);
    // The paragraph ends where the next one starts, so its line break is selected too. The table
    // must hold an entry after the last paragraph for this.
    const int s = m_paras[para].start, e = m_paras[para + 1].start;
    if (extend) SetSel(m_anchor, m_caret < m_anchor ? s : e);
    else SetSel(s, e);
}

BOOL CRchTextBlock::SetSelCharFormat(const CHARFORMATW& cf)
{
    int start, end;
    // Character formatting needs a selection that is not empty, whereas SetSelParaFormat also
    // works with a bare caret and formats by its position.
    if (cf.dwMask == 0 || !GetSel(start, end)) return FALSE;
    return SetCharFormat(cf, start, end);
}

BOOL CRchTextBlock::SetSelParaFormat(const PARAFORMAT& pf)
{
    int start, end;
    if (pf.dwMask == 0) return FALSE;
    GetSel(start, end);
    return SetParaFormat(pf, start, end);
}

DWORD CRchTextBlock::GetSelCharFormat(CHARFORMATW& cf) const
{
    int start, end;
    if (!GetSel(start, end)) return 0;
    return GetCharFormat(cf, start, end);
}

DWORD CRchTextBlock::GetSelParaFormat(PARAFORMAT& pf) const
{
    int start, end;
    GetSel(start, end);
    return GetParaFormat(pf, start, end);
}

int CRchTextBlock::NextChar(int pos) const
{
    if (pos >= m_length) return m_length;
    if (pos < 0) return 0;
    // In "a", CR, LF, "b" the step from 1 leads to 3, and PrevChar leads from 3 back to 1.
    return m_text[pos] == L'\r' ? std::min(pos + 2, m_length) : pos + 1;
}

int CRchTextBlock::PrevChar(int pos) const
{
    if (pos <= 0) return 0;
    if (pos > m_length) pos = m_length;
    return m_text[pos - 1] == L'\n' && pos >= 2 ? pos - 2 : pos - 1;
}

int CRchTextBlock::NextWord(int pos) const
{
    if (pos < 0) pos = 0;
    // Skips the rest of the word, then what separates it from the next: in "one, two" 0 leads to
    // 5. PrevWord skips in the opposite order, from 5 back to 0.
    if (pos >= m_length) return m_length;
    while (pos < m_length && IsWordChar(m_text[pos])) pos++;
    while (pos < m_length && !IsWordChar(m_text[pos])) pos++;
    return pos;
}

int CRchTextBlock::PrevWord(int pos) const
{
    if (pos > m_length) pos = m_length;
    if (pos <= 0) return 0;
    while (pos > 0 && !IsWordChar(m_text[pos - 1])) pos--;
    while (pos > 0 && IsWordChar(m_text[pos - 1])) pos--;
    return pos;
}

int CRchTextBlock::LineFromChar(int pos) const
{
    return CRchTextBlockBase::LineFromChar(pos == -1 ? std::min(m_anchor, m_caret) : pos);
}

int CRchTextBlock::LineIndex(int line) const
{
    return GetLineStart(line == -1 ? CRchTextBlockBase::LineFromChar(m_caret) : line);
}

int CRchTextBlock::LineLength(int pos) const { return CRchTextBlockBase::LineLength(pos == -1 ? m_caret : pos); }

namespace {

wchar_t otherCase(wchar_t c)
{
    if (std::iswlower(c)) return (wchar_t)std::towupper(c);
    if (std::iswupper(c)) return (wchar_t)std::towlower(c);
    return c;
}

template <class TEXT>
bool sameAt(const TEXT& text, int pos, const wchar_t* what, int n, bool matchCase)
{
    for (int i = 0; i < n; i++) {
        const wchar_t a = text[pos + i], b = what[i];
        if (a != b && (matchCase || std::towlower(a) != std::towlower(b))) return false;
    }
    return true;
}

} // namespace

int CRchTextBlock::FindText(DWORD flags, FINDTEXTEXW& find) const
{
    const wchar_t* what = find.lpstrText;
    if (!what || !*what) return -1;
    const int n = (int)wcslen(what);
    const bool matchCase = (flags & frMatchCase) != 0, wholeWord = (flags & frWholeWord) != 0;
    // A whole word can hold word characters only, so any other search text fails at once.
    if (wholeWord)
        for (int i = 0; i < n; i++)
            if (!IsWordChar(what[i])) return -1;
    // The range is kept inside the text: a range past its end must not read past the buffer.
    const int from = std::max(0, (int)find.chrg.cpMin);
    const int to = find.chrg.cpMax < 0 || find.chrg.cpMax > m_length ? m_length : (int)find.chrg.cpMax;
    // When the search text is longer than the range this lies before from, and the loop does not
    // run.
    const int lastStart = to - n;
    const wchar_t firstChar = what[0], firstOther = matchCase ? what[0] : otherCase(what[0]);
    for (int pos = from; pos <= lastStart; pos++) {
        const wchar_t c = m_text[pos];
        // Comparing the first character in both its cases passes over most positions without
        // calling sameAt.
        if (c != firstChar && c != firstOther) continue;
        if (wholeWord) {
            // Neighbours count only inside the range, whose edges act as word boundaries: "cat" is
            // found in "cats" when the range is 0 to 3.
            if (pos > from && IsWordChar(m_text[pos - 1])) continue;
            if (pos < lastStart && IsWordChar(m_text[pos + n])) continue;
        }
        if (n > 1 && !sameAt(m_text, pos, what, n, matchCase)) continue;
        find.chrgText.cpMin = pos;
        find.chrgText.cpMax = pos + n;
        return pos;
    }
    return -1;
}

int CRchTextBlock::CharFromX(int x, int line) const
{
    if (line < 0) return 0;
    if (line >= GetLineCount()) return m_length;
    const int start = m_lines[line].start;
    if (x <= GetLineIndent(line)) return start;
    const int next = m_lines[line + 1].start;
    int last;
    // The last position a click may give: before the CR LF, at the text's end on the final line,
    // and on a wrapped line before its last character, since the position after it belongs to the
    // next line.
    if (next - start >= 2 && m_text[next - 1] == L'\n') last = next - 2;
    else if (line == GetLineCount() - 1) last = m_length;
    else last = next - 1;
    // The x of a position: its record's, or PosFromChar's at the text end (PosFromChar itself would
    // sum the heights of every line above for each position of the line).
    auto xOf = [this](int pos) { return pos < m_length ? m_chars[pos].x : PosFromChar(pos).x; };
    for (int pos = start + 1; pos <= last; pos++) {
        const int px = xOf(pos);
        if (px < x) continue;
        const int before = xOf(pos - 1);
        // Picks the nearer of two positions and the earlier on a tie: between 10 and 20, an x of
        // 14 or 15 gives the first and 16 the second.
        return px - x < x - before ? pos : pos - 1;
    }
    return last;
}

int CRchTextBlock::CharFromPoint(POINT point) const
{
    if (point.y < 0) return 0;
    if (GetLineCount() < 1) return m_length;
    int top = 0;
    for (int line = 0; line < GetLineCount(); line++) {
        // A line owns its top edge but not its bottom one, so a point on the border belongs to the
        // lower line. Points below the last line give the text's end.
        if (point.y >= top && point.y < top + m_lines[line].height) return CharFromX(point.x, line);
        top += m_lines[line].height;
    }
    return m_length;
}

void CRchTextBlock::Draw(HDC dc, const RECT& rect, double angle) const
{
    // The text must be drawn first, because the selection is shown by inverting the finished
    // pixels.
    DrawText(dc, rect, angle);
    int start, end;
    if (!GetSel(start, end)) return;
    const int firstLine = CRchTextBlockBase::LineFromChar(start), lastLine = CRchTextBlockBase::LineFromChar(end);
    int top = GetLineTop(firstLine);
    for (int line = firstLine; line <= lastLine; top += m_lines[line].height, line++) {
        const int bottom = top + m_lines[line].height;
        // The loop step still adds this line's height, so top stays right for the lines that
        // follow.
        if (bottom <= rect.top) continue;
        if (top >= rect.bottom) break;
        int left = line == firstLine ? PosFromChar(start).x : 0;
        // Lines before the last one are marked past their text: by one uniform width, which makes
        // even an empty line visible, or up to the layout's edge.
        int right;
        if (line == lastLine) right = PosFromChar(end).x;
        else right = IsUniform() ? GetLineWidth(line) + m_uniformWidth : m_layoutWidth - 1;
        left = std::max(left, (int)rect.left);
        right = std::min(right, (int)rect.right);
        if (right <= left) continue;
        // Text coordinates become relative to rect's corner: with rect.top at 100, a line at 130
        // is inverted at 30.
        RECT area{left - rect.left, top - rect.top, right - rect.left, bottom - rect.top};
        InvertRect(dc, &area);
    }
}
