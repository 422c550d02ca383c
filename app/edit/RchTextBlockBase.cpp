/*
 * Edits and queries work on parallel tables of text, character records, line starts and paragraph
 * starts, the last two closed by a sentinel record whose start is the text length. An edit clamps
 * its range, changes text and character records, moves, splits or joins the later starts, notes
 * the touched paragraphs in m_dirty and calls Recalc. Formats are shared attributes in the global
 * pool; each character and paragraph record accounts for one reference, so records and counts must
 * change together. Compound edits hold a LayoutLock, whose last release runs Recalc.
 */
#include "RchTextBlockBase.h"
#include "RchGlobalParams.h"
#include "RchRecords.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

CRchGlobalParams& pool() { return CRchGlobalParams::Get(); }

// The smallest multiple of step that holds n.
int roundUp(long long n, int step)
{
    // Worked in 64 bits so that the sum cannot overflow before the check: with a step of 2048, n =
    // 2048 gives 2048 and n = 2049 gives 4096.
    const long long cap = (n + step - 1) / step * step;
    if (cap > INT_MAX) AfxThrowMemoryException();
    return (int)cap;
}

// Line breaks made CR LF pairs: a lone CR gets its LF, a lone LF its CR. map[i] is where source
// character i lands (map[count] the end), so that runs over the source can be found again.
std::vector<wchar_t> normaliseBreaks(const wchar_t* text, int count, std::vector<int>* map)
{
    std::vector<wchar_t> out;
    out.reserve((size_t)count + 16);
    if (map) map->assign((size_t)count + 1, 0);
    for (int i = 0; i < count; i++) {
        // Recorded before anything is pushed, so a lone LF maps to the CR put before it. For a,
        // LF, b the map is 0, 1, 3, 4: the source run [1, 2) becomes [1, 3) and covers the whole
        // pair.
        if (map) (*map)[i] = (int)out.size();
        const wchar_t c = text[i];
        if (c == L'\r') {
            out.push_back(L'\r');
            if (i + 1 >= count || text[i + 1] != L'\n') out.push_back(L'\n');
        } else if (c == L'\n') {
            if (i == 0 || text[i - 1] != L'\r') out.push_back(L'\r');
            out.push_back(L'\n');
        } else {
            out.push_back(c);
        }
    }
    if (map) (*map)[count] = (int)out.size();
    return out;
}

// Every edit moves the starts of the lines and paragraphs after it; raw pointers keep the loop
// free of bounds checks, which matters with hundreds of thousands of lines.
template <class RECORD>
void shiftStarts(RECORD* records, INT_PTR n, int by)
{
    for (INT_PTR i = 0; i < n; i++) records[i].start += by;
}

// Scans for the first lone CR or LF, so that InsertText copies the text only when a break has to
// be completed. The ends count as lone: a CR as last character or an LF as first one returns true.
bool needsNormalising(const wchar_t* text, int count)
{
    for (int i = 0; i < count; i++) {
        if (text[i] == L'\r' && (i + 1 >= count || text[i + 1] != L'\n')) return true;
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) return true;
    }
    return false;
}

// Layout lock held for a scope, released on the way out of an exception too.
class LayoutLock {
public:
    explicit LayoutLock(CRchTextBlockBase& block) : m_block(block) { m_block.LockLayout(true); }
    ~LayoutLock() { m_block.LockLayout(false); }
    LayoutLock(const LayoutLock&) = delete;
    LayoutLock& operator=(const LayoutLock&) = delete;

private:
    CRchTextBlockBase& m_block;
};

// Reference changes collected over a range and applied at its end: the new attributes gain
// theirs before the old ones lose theirs, so no attribute in use is deleted on the way and no
// freed address can come back as a key of the old-to-new map.
template <class ATTR>
class RefChanges {
public:
    // Only counts; the caller has already put the new pointer in its record, and the pool hears
    // nothing until Apply. Leaving out Apply would leave the counts out of step with the records.
    void Move(ATTR* from, ATTR* to)
    {
        m_released[from]++;
        m_added[to]++;
    }
    // An attribute can be in both maps. If three characters go from A to B and two from B to C, B
    // gains 3 and then loses 2; releasing first could bring B to zero while three records already
    // point to it.
    void Apply()
    {
        apply(m_added, true);
        apply(m_released, false);
    }

private:
    void apply(CRchMap<ATTR*, int>& counts, bool add)
    {
        POSITION pos = counts.GetStartPosition();
        while (pos) {
            ATTR* attr;
            int n;
            counts.GetNextAssoc(pos, attr, n);
            if (add) pool().AddRef(attr, n);
            else pool().Release(attr, n);
        }
    }
    CRchMap<ATTR*, int> m_released{17};
    CRchMap<ATTR*, int> m_added{17};
};

// yHeight is in twips, 20 to the point, so uniform text starts at 9 points and proportional text
// at 12.
CHARFORMATW defaultFormat(bool uniform)
{
    CHARFORMATW cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = 0xF800000F;
    cf.dwEffects = CFE_AUTOCOLOR;
    cf.yHeight = uniform ? 180 : 240;
    cf.bPitchAndFamily = uniform ? 17 : 18;
    wcscpy(cf.szFaceName, uniform ? L"Courier New" : L"Times New Roman");
    return cf;
}

} // namespace

// Sets up the smallest valid state before Reset runs: one empty line and one empty paragraph, each
// followed by its sentinel. Reset relies on these records, since it replaces paragraph attributes
// but adds no records.
CRchTextBlockBase::CRchTextBlockBase()
{
    m_text.setCapacity(m_growBy);
    CRchParaAttr* attr = pool().InternParaAttr(CRchParaAttr(), PARAFORMAT{});
    // Interning is followed by an explicit AddRef throughout; here one reference for the paragraph
    // and one for its sentinel, which is released like the others.
    pool().AddRef(attr, 2);
    m_paras.Add({0, attr});
    m_paras.Add({0, attr});
    m_lines.Add({0, 0, 0, 0, 0});
    m_lines.Add({0, 1, 0, 0, 0});
    // Virtual calls do not reach a derived class while the base is being constructed, so the
    // qualified name states what would run anyway.
    CRchTextBlockBase::Reset();
}

CRchTextBlockBase::~CRchTextBlockBase()
{
    ReleaseAllRecords();
}

// Gives back the reference of every character and paragraph record, the sentinel included, then
// empties both tables. Text, length and lines stay as they were, so the object is usable again
// only after the caller has refilled them or while it is being destroyed.
void CRchTextBlockBase::ReleaseAllRecords()
{
    // Neighbours sharing an attribute are released in one call with the length of the run, which
    // saves a pool call per character.
    for (int i = 0; i < m_chars.size();) {
        CRchCharAttr* attr = m_chars[i].attr;
        int run = i + 1;
        while (run < m_chars.size() && m_chars[run].attr == attr) run++;
        pool().Release(attr, run - i);
        i = run;
    }
    for (INT_PTR i = 0; i < m_paras.GetSize(); i++) pool().Release(m_paras[i].attr, 1);
    m_chars.clear();
    m_paras.RemoveAll();
}

// Copies the records with their attribute pointers and then adds this block's own references. The
// old records can be released first because the other block's references keep shared attributes
// alive. m_layoutLock is not copied: it belongs to whoever holds this block locked.
CRchTextBlockBase& CRchTextBlockBase::operator=(const CRchTextBlockBase& other)
{
    if (this == &other) return *this;
    LayoutLock lock(*this);
    ReleaseAllRecords();
    // The capacity only grows here; a larger buffer already present is kept.
    if (other.m_text.capacity() > m_text.capacity()) m_text.setCapacity(other.m_text.capacity());
    m_text.assign(other.m_text);
    m_length = other.m_length;
    m_growBy = other.m_growBy;
    m_chars.assign(other.m_chars);
    m_lines.Copy(other.m_lines);
    m_paras.Copy(other.m_paras);
    m_dirty.Copy(other.m_dirty);
    for (int i = 0; i < m_chars.size(); i++) pool().AddRef(m_chars[i].attr, 1);
    for (INT_PTR i = 0; i < m_paras.GetSize(); i++) pool().AddRef(m_paras[i].attr, 1);
    m_extentWidth = other.m_extentWidth;
    m_extentHeight = other.m_extentHeight;
    m_layoutWidth = other.m_layoutWidth;
    m_options = other.m_options;
    m_changeFlags = other.m_changeFlags;
    m_defaultAttr = other.m_defaultAttr;
    m_tabSize = other.m_tabSize;
    m_uniformWidth = other.m_uniformWidth;
    return *this;
}

// All or nothing: the text is never cut to fit. Five characters need a size of at least 6 for the
// NUL; with 5 the buffer becomes an empty string and the result is FALSE, as it also is for an
// empty range.
BOOL CRchTextBlockBase::GetText(wchar_t* buffer, int size, int start, int end) const
{
    if (!buffer || size < 1) return FALSE;
    if (end < 0 || end > m_length) end = m_length;
    if (start < 0) start = 0;
    if (start > m_length) start = m_length;
    const int count = end - start;
    if (count < 1 || count >= size) {
        buffer[0] = 0;
        return FALSE;
    }
    m_text.copyOut(start, count, buffer);
    buffer[count] = 0;
    return TRUE;
}

// Empties the text but keeps m_options, which decide between the uniform and the proportional
// default font. Deleting everything leaves one paragraph and the sentinel, and both get the plain
// paragraph attribute.
void CRchTextBlockBase::Reset()
{
    DeleteText(0, -1);
    // The old attributes may go before the new one is interned, since the new one is built from a
    // fresh CRchParaAttr and takes nothing from them.
    for (INT_PTR i = 0; i < m_paras.GetSize(); i++) pool().Release(m_paras[i].attr, 1);
    CRchParaAttr* attr = pool().InternParaAttr(CRchParaAttr(), PARAFORMAT{});
    pool().AddRef(attr, (int)m_paras.GetSize());
    for (INT_PTR i = 0; i < m_paras.GetSize(); i++) m_paras[i].attr = attr;
    m_dirty.Add(0);
    m_defaultAttr = CRchCharAttr();
    SetDefaultCharFormat(defaultFormat(IsUniform()));
    Recalc();
}

void CRchTextBlockBase::InvalidateAll()
{
    // Adds without looking for entries already there, so m_dirty can hold the same paragraph more
    // than once.
    for (int p = 0; p < GetParaCount(); p++) m_dirty.Add(p);
}

namespace {

// An insertion point: past the end means the end (a position beyond the text would write past
// the buffer), and a point between CR and LF moves before the CR so that the pair stays whole.
template <class TEXT>
int insertionPoint(const TEXT& text, int length, int pos)
{
    if (pos > length) pos = length;
    // For a, CR, LF, b a position of 2 becomes 1. Negative positions are not handled here; both
    // callers throw on them first.
    if (pos > 0 && pos < length && text[pos - 1] == L'\r' && text[pos] == L'\n') pos--;
    return pos;
}

} // namespace

// Inserted characters take the default character attribute, not that of their neighbours. The
// return value counts characters after normalising, so a single LF returns 2. Argument and size
// checks come before the first change to the tables.
int CRchTextBlockBase::InsertText(int pos, const wchar_t* text, int count)
{
    if (!text) return 0;
    if (count < 0) count = (int)wcslen(text);
    if (count == 0) return 0;
    std::vector<wchar_t> normalised;
    if (needsNormalising(text, count)) {
        normalised = normaliseBreaks(text, count, nullptr);
        if (normalised.size() > (size_t)INT_MAX) AfxThrowMemoryException();
        text = normalised.data();
        count = (int)normalised.size();
    }
    if (pos < 0) AfxThrowInvalidArgException();
    pos = insertionPoint(m_text, m_length, pos);
    // The extra 1 is room for the terminating NUL.
    if ((long long)m_length + count + 1 > INT_MAX) AfxThrowMemoryException();
    CRchCharAttr* attr = pool().InternCharAttr(m_defaultAttr, CHARFORMATW{}, IsUniform());

    pool().AddRef(attr, count);
    m_chars.insert(pos, count, CRchCharProp{0, 0, attr});
    if (m_length + count + 1 > m_text.capacity()) m_text.setCapacity(roundUp((long long)m_length + count + 1, m_growBy));
    m_text.insert(pos, text, count);
    m_length += count;

    const int line = LineFromChar(pos); // the line starts are still those before the insertion
    const int para = m_lines[line].para;
    // The line holding pos keeps its start, so text inserted at a line start belongs to that line.
    // The ranges run through the sentinels, which keeps them equal to the text length.
    shiftStarts(m_lines.GetData() + line + 1, m_lines.GetSize() - line - 1, count);
    shiftStarts(m_paras.GetData() + para + 1, m_paras.GetSize() - para - 1, count);
    m_dirty.Add(para);

    std::vector<int> breaks;
    // Looking for CR is enough, as each one now has its LF, and the next line starts two further
    // on. Inserting a, CR, LF, b at 10 puts the CR at 11 and a line start at 13.
    for (int o = 0; o < count; o++)
        if (text[o] == L'\r') breaks.push_back(pos + o + 2);
    const int n = (int)breaks.size();
    if (n > 0) {
        // The new records begin as copies of the split line and paragraph, so new paragraphs
        // inherit the paragraph format. Their start and index are set in the loop below.
        rch::insertRecords(m_lines, line + 1, m_lines[line], n);
        rch::insertRecords(m_paras, para + 1, m_paras[para], n);
        CRchLineProp* lines = m_lines.GetData();
        // Lines after the new ones, including wrapped lines that followed the insertion point in
        // the same paragraph, now belong to paragraphs n further on.
        for (INT_PTR i = line + n + 1; i < m_lines.GetSize(); i++) lines[i].para += n;
        for (int i = 1; i <= n; i++) {
            m_lines[line + i].start = breaks[i - 1];
            m_lines[line + i].para = para + i;
            m_paras[para + i].start = breaks[i - 1];
            // The copied record brought the pointer but no reference of its own.
            pool().AddRef(m_paras[para + i].attr, 1);
            m_dirty.Add(para + i);
        }
    }
    Recalc();
    m_changeFlags |= chText;
    return count;
}

// Inserts the text in the default format and then lays the recorded character runs over it. The
// runs count source characters, so both ends of each go through the map. Consistency is checked
// before anything changes, and the lock spares a layout for each run.
int CRchTextBlockBase::InsertFormattedText(int pos, const wchar_t* text, const CRchTextAttributes& record)
{
    if (!text) return 0;
    const int count = (int)wcslen(text);
    if (pos < 0 || !record.IsConsistent(count)) AfxThrowInvalidArgException();
    // Normalised once for the whole text, so that a CR and its LF in two runs stay one break.
    std::vector<int> map;
    std::vector<wchar_t> normalised = normaliseBreaks(text, count, &map);
    const int at = insertionPoint(m_text, m_length, pos);
    LayoutLock lock(*this);
    const int inserted = InsertText(at, normalised.data(), (int)normalised.size());
    int src = 0;
    for (INT_PTR k = 0; k < record.m_charRunLengths.GetSize(); k++) {
        const int len = record.m_charRunLengths[k];
        SetCharFormat(record.m_charFormats[record.m_charRunIndexes[k]], at + map[src], at + map[src + len]);
        src += len;
    }
    if (IsUniform()) {
        int q = at;
        for (INT_PTR k = 0; k < record.m_paraRunLengths.GetSize(); k++) {
            const int len = record.m_paraRunLengths[k];
            SetParaFormat(record.m_paraFormats[record.m_paraRunIndexes[k]], q, q + len);
            q += len;
        }
    }
    return inserted;
}

// Joins the line and paragraph at start with those at end: the records between go, and the first
// paragraph keeps its format. A negative end means the end of the text; an empty range returns 0
// and sets no change flag.
int CRchTextBlockBase::DeleteText(int start, int end)
{
    if (end < 0 || end > m_length) end = m_length;
    if (start < 0) start = 0;
    if (start > m_length) start = m_length;
    rch::widenOverPairs(m_text, m_length, start, end);
    const int n = end - start;
    if (n < 1) return 0;
    // Looked up before any table changes, because both searches need the old starts.
    const int firstLine = LineFromChar(start), firstPara = m_lines[firstLine].para;
    const int lastLine = LineFromChar(end), lastPara = m_lines[lastLine].para;

    const int newLength = m_length - n;
    m_text.erase(start, n);
    // Shrinks only when at least one whole step is free, and after the erase, so the remaining
    // text and its NUL fit. With a capacity of 4096 and steps of 2048, a new length of 2047
    // shrinks to 2048 and one of 2048 does not.
    if (newLength + 1 <= m_text.capacity() - m_growBy) m_text.setCapacity(roundUp((long long)newLength + 1, m_growBy));
    m_length = newLength;

    // The references are released while the records can still be read; the erase below drops the
    // pointers.
    for (int i = start; i < end;) {
        CRchCharAttr* attr = m_chars[i].attr;
        int run = i + 1;
        while (run < end && m_chars[run].attr == attr) run++;
        pool().Release(attr, run - i);
        i = run;
    }
    m_chars.erase(start, n);

    if (lastLine > firstLine) rch::removeRecords(m_lines, firstLine + 1, lastLine - firstLine);
    CRchLineProp* lines = m_lines.GetData();
    // Deleting from paragraph 2 into paragraph 4 lowers later indexes by 2, so what is left of
    // paragraph 4 becomes part of 2. The sentinel is adjusted too.
    for (INT_PTR i = firstLine + 1; i < m_lines.GetSize(); i++) {
        lines[i].para -= lastPara - firstPara;
        lines[i].start -= n;
    }
    for (int p = firstPara + 1; p <= lastPara; p++) pool().Release(m_paras[p].attr, 1);
    if (lastPara > firstPara) rch::removeRecords(m_paras, firstPara + 1, lastPara - firstPara);
    shiftStarts(m_paras.GetData() + firstPara + 1, m_paras.GetSize() - firstPara - 1, -n);

    m_dirty.Add(firstPara);
    Recalc();
    m_changeFlags |= chText;
    return n;
}

// Text of equal length without breaks, inside one paragraph, is overwritten in place, which keeps
// the character formats and leaves the line and paragraph starts alone. Otherwise it deletes and
// inserts under one lock, and the new text takes the default format. A null text only deletes.
int CRchTextBlockBase::ReplaceText(int start, int end, const wchar_t* text, int count)
{
    if (end < 0 || end > m_length) end = m_length;
    if (start < 0) start = 0;
    if (start > m_length) start = m_length;
    if (end < start) return 0;
    rch::widenOverPairs(m_text, m_length, start, end);
    const int n = end - start;
    if (!text) count = 0;
    else if (count < 0) count = (int)wcslen(text);

    if (n == count && count > 0) {
        const int para = GetParaFromChar(start);
        int paraEnd = m_paras[para + 1].start;
        // The paragraph's own CR LF is left out, so a range that touches the break takes the
        // slower path and the tables follow it.
        if (paraEnd >= 2 && m_text[paraEnd - 1] == L'\n') paraEnd -= 2;
        bool plain = end <= paraEnd;
        for (int i = 0; plain && i < count; i++) plain = text[i] != L'\r' && text[i] != L'\n';
        if (plain) {
            int same = 0;
            while (same < count && m_text[start + same] == text[same]) same++;
            // Identical text sets no change flag and causes no layout.
            if (same == count) return count;
            for (int i = same; i < count; i++) m_text[start + i] = text[i];
            m_changeFlags |= chText;
            m_dirty.Add(para);
            Recalc();
            return count;
        }
    }
    LayoutLock lock(*this);
    if (n > 0) DeleteText(start, end);
    if (count > 0) InsertText(start, text, count);
    return count;
}

// Each distinct attribute in the range is interned with the change once and then found in the
// mapping, so long runs cost a lookup per character. An empty range or mask returns FALSE;
// otherwise chCharAttr is set even if every attribute stays the same.
BOOL CRchTextBlockBase::SetCharFormat(const CHARFORMATW& cf, int start, int end)
{
    if (end < 0 || end > m_length) end = m_length;
    if (start < 0) start = 0;
    if (start >= end || cf.dwMask == 0) return FALSE;
    CRchMap<CRchCharAttr*, CRchCharAttr*> mapping(17);
    RefChanges<CRchCharAttr> changes;
    for (int i = start; i < end; i++) {
        CRchCharAttr* old = m_chars[i].attr;
        CRchCharAttr* made = nullptr;
        if (!mapping.Lookup(old, made)) {
            made = pool().InternCharAttr(*old, cf, IsUniform());
            mapping.SetAt(old, made);
        }
        if (made != old) {
            m_chars[i].attr = made;
            changes.Move(old, made);
        }
    }
    changes.Apply();
    m_changeFlags |= chCharAttr;
    // Layout is redone only if the mask meets kMeasuredMask and, in uniform mode, the second mask
    // as well; other changes leave the line table as it is.
    if ((cf.dwMask & CRchCharAttr::kMeasuredMask) && !(IsUniform() && !(cf.dwMask & 0xA0000000))) {
        // end - 1 is the last formatted character; end itself may already lie in the next
        // paragraph.
        const int last = GetParaFromChar(end - 1);
        for (int p = GetParaFromChar(start); p <= last; p++) m_dirty.Add(p);
        Recalc();
    }
    return TRUE;
}

// Unlike SetCharFormat it accepts an empty range, which means the paragraph holding start. In
// uniform mode paragraph records are not touched: only the first tab stop counts, turned into a
// tab size for the whole block.
BOOL CRchTextBlockBase::SetParaFormat(const PARAFORMAT& pf, int start, int end)
{
    if (end < 0 || end > m_length) end = m_length;
    if (start < 0) start = 0;
    if (start > m_length) start = m_length;
    if (end < start || pf.dwMask == 0) return FALSE;
    if (IsUniform()) {
        if ((pf.dwMask & PFM_TABSTOPS) && pf.cTabCount >= 1 && m_uniformWidth > 0) {
            // Twips to pixels to character cells: 720 twips at 96 dpi are 48 pixels, which at a
            // width of 8 gives a tab size of 6. Results below 1 leave the tab size unchanged.
            const long long pixels = (long long)pf.rgxTabs[0] * pool().m_dpiX / 1440;
            const long long tab = pixels / m_uniformWidth;
            if (tab >= 1 && tab <= INT_MAX && tab != m_tabSize) {
                m_tabSize = (int)tab;
                InvalidateAll();
                Recalc();
            }
        }
        return TRUE;
    }
    CRchMap<CRchParaAttr*, CRchParaAttr*> mapping(17);
    RefChanges<CRchParaAttr> changes;
    const int first = GetParaFromChar(start);
    const int last = end > start ? GetParaFromChar(end - 1) : first;
    for (int p = first; p <= last; p++) {
        CRchParaAttr* old = m_paras[p].attr;
        CRchParaAttr* made = nullptr;
        if (!mapping.Lookup(old, made)) {
            made = pool().InternParaAttr(*old, pf);
            mapping.SetAt(old, made);
        }
        if (made != old) {
            m_paras[p].attr = made;
            changes.Move(old, made);
            m_dirty.Add(p);
        }
    }
    changes.Apply();
    Recalc();
    return TRUE;
}

// Affects text inserted later; existing character records keep their attributes. In uniform mode
// the font also sets the common cell width, taken from the full stop, so all paragraphs are laid
// out again if that width or the line height changes.
BOOL CRchTextBlockBase::SetDefaultCharFormat(const CHARFORMATW& cf)
{
    m_defaultAttr.ApplyCharFormat(cf);
    m_defaultAttr.Measure(IsUniform());
    if (!IsUniform()) return TRUE;
    const int width = m_defaultAttr.GetCharWidth(L'.');
    if (width == m_uniformWidth && m_lines[0].height == m_defaultAttr.m_fontHeight) return TRUE;
    m_uniformWidth = width;
    InvalidateAll();
    Recalc();
    return TRUE;
}

DWORD CRchTextBlockBase::GetDefaultCharFormat(CHARFORMATW& cf) const
{
    m_defaultAttr.ToCharFormat(cf);
    return cf.dwMask;
}

namespace {

// Clears in cf's mask each property in which other differs from it.
void clearDiffering(CHARFORMATW& cf, const CHARFORMATW& other)
{
    static const DWORD effects[][2] = {{CFM_BOLD, CFE_BOLD}, {CFM_ITALIC, CFE_ITALIC},
        {CFM_UNDERLINE, CFE_UNDERLINE}, {CFM_STRIKEOUT, CFE_STRIKEOUT}};
    for (const auto& e : effects)
        if ((cf.dwEffects ^ other.dwEffects) & e[1]) cf.dwMask &= ~e[0];
    if (cf.yHeight != other.yHeight) cf.dwMask &= ~CFM_SIZE;
    if (wcscmp(cf.szFaceName, other.szFaceName) != 0 || cf.bPitchAndFamily != other.bPitchAndFamily)
        cf.dwMask &= ~CFM_FACE;
    if (cf.bCharSet != other.bCharSet) cf.dwMask &= ~CFM_CHARSET;
    // The colour value alone does not decide: equal values still differ if only one of the formats
    // uses the automatic colour.
    if (cf.crTextColor != other.crTextColor || ((cf.dwEffects ^ other.dwEffects) & CFE_AUTOCOLOR))
        cf.dwMask &= ~CFM_COLOR;
    if (cf.yOffset != other.yOffset) cf.dwMask &= ~CFM_OFFSET;
}

} // namespace

// The values are those of the first character, and the mask keeps only what holds for the whole
// range. If bold text is followed by plain text, CFM_BOLD is cleared while dwEffects still shows
// the first character's bold.
DWORD CRchTextBlockBase::GetCharFormat(CHARFORMATW& cf, int start, int end) const
{
    if (end < 0 || end > m_length) end = m_length;
    if (start < 0) start = 0;
    if (start >= end) {
        cf.dwMask = 0;
        return 0;
    }
    const CRchCharAttr* first = m_chars[start].attr;
    first->ToCharFormat(cf);
    for (int i = start + 1; i < end; i++)
        if (m_chars[i].attr != first) clearDiffering(cf, m_chars[i].attr->m_cf);
    return cf.dwMask;
}

// Reports the first paragraph's values with the mask reduced to the properties all paragraphs
// share. An empty range reports the paragraph holding start.
DWORD CRchTextBlockBase::GetParaFormat(PARAFORMAT& pf, int start, int end) const
{
    if (end < 0 || end > m_length) end = m_length;
    if (start < 0) start = 0;
    if (start > m_length) start = m_length;
    const int first = GetParaFromChar(start);
    const int last = end > start ? GetParaFromChar(end - 1) : first;
    const CRchParaAttr* attr = m_paras[first].attr;
    attr->ToParaFormat(pf);
    for (int p = first + 1; p <= last; p++) {
        const CRchParaAttr* other = m_paras[p].attr;
        if (other == attr) continue;
        if (other->m_alignment != attr->m_alignment) pf.dwMask &= ~PFM_ALIGNMENT;
        if (other->m_firstLineIndent != attr->m_firstLineIndent) pf.dwMask &= ~PFM_STARTINDENT;
        if (other->m_leftIndent - other->m_firstLineIndent != attr->m_leftIndent - attr->m_firstLineIndent)
            pf.dwMask &= ~PFM_OFFSET;
        if (other->m_rightIndent != attr->m_rightIndent) pf.dwMask &= ~PFM_RIGHTINDENT;
    }
    return pf.dwMask;
}

// Writes the range as runs, each a length and an index into a list of formats; an attribute that
// returns later reuses its index. Character lengths and paragraph lengths each add up to end -
// start. An empty range gives no character run but one paragraph run of length 0.
BOOL CRchTextBlockBase::GetAttributes(CRchTextAttributes& record, int start, int end) const
{
    record.Clear();
    if (end < 0 || end > m_length) end = m_length;
    if (start < 0) start = 0;
    if (start > m_length) start = m_length;
    if (end < start) return FALSE;
    CRchMap<CRchCharAttr*, int> charIndex(17);
    for (int i = start; i < end;) {
        CRchCharAttr* attr = m_chars[i].attr;
        int run = i + 1;
        while (run < end && m_chars[run].attr == attr) run++;
        int index;
        if (!charIndex.Lookup(attr, index)) {
            index = (int)record.m_charFormats.Add(attr->m_cf);
            charIndex.SetAt(attr, index);
        }
        record.m_charRunIndexes.Add(index);
        record.m_charRunLengths.Add(run - i);
        i = run;
    }
    CRchMap<CRchParaAttr*, int> paraIndex(17);
    const int first = GetParaFromChar(start);
    const int last = end > start ? GetParaFromChar(end - 1) : first;
    int recorded = 0;
    for (int p = first; p <= last;) {
        CRchParaAttr* attr = m_paras[p].attr;
        int next = p + 1;
        while (next <= last && m_paras[next].attr == attr) next++;
        int index;
        if (!paraIndex.Lookup(attr, index)) {
            PARAFORMAT pf;
            attr->ToParaFormat(pf);
            index = (int)record.m_paraFormats.Add(pf);
            paraIndex.SetAt(attr, index);
        }
        // The first and last runs are cut to the range. With start 3, end 15 and a differently
        // formatted paragraph at 10, the lengths are 7 and 5.
        const int length = next <= last ? m_paras[next].start - start - recorded : end - start - recorded;
        record.m_paraRunIndexes.Add(index);
        record.m_paraRunLengths.Add(length);
        recorded += length;
        p = next;
    }
    return TRUE;
}

// Clears the bits of mask, then sets those of value: options 1 with mask 2 and value 2 become 3.
// Any real change marks every paragraph for layout.
void CRchTextBlockBase::SetOptions(int mask, int value)
{
    const int options = (m_options & ~mask) | value;
    if (options == m_options) return;
    m_options = options;
    InvalidateAll();
    Recalc();
}

void CRchTextBlockBase::SetLayoutWidth(int width)
{
    if (width == m_layoutWidth) return;
    m_layoutWidth = width;
    // Without word wrap, uniform lines break only at paragraph ends, so a new width leaves their
    // layout valid.
    if (!(IsUniform() && !(m_options & optWordWrap))) InvalidateAll();
    Recalc();
}

// Calls nest by counting and must be paired; only the release that brings the count back to 0 runs
// Recalc.
void CRchTextBlockBase::LockLayout(bool lock)
{
    m_layoutLock += lock ? 1 : -1;
    if (m_layoutLock == 0) Recalc();
}

// Gives the attribute of the character before pos, but after a break that of the character at pos,
// so a new line does not take its format from the line above. At or past the text end it is the
// default attribute.
const CRchCharAttr* CRchTextBlockBase::GetCharAttrAt(int pos) const
{
    if (m_length == 0 || pos >= m_length) return &m_defaultAttr;
    if (pos <= 0 || m_text[pos - 1] == L'\n') return m_chars[pos < 0 ? 0 : pos].attr;
    return m_chars[pos - 1].attr;
}

int CRchTextBlockBase::LineFromChar(int pos) const
{
    const int lines = GetLineCount();
    if (pos >= m_lines[lines - 1].start) return lines - 1;
    if (lines < 2 || pos < m_lines[1].start) return 0;
    int lo = 1, hi = lines - 1; // the answer lies in [lo, hi)
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (m_lines[mid].start <= pos) lo = mid;
        else hi = mid;
    }
    return lo;
}

// The line count itself is a valid argument: it reads the sentinel and gives the text length.
int CRchTextBlockBase::GetLineStart(int line) const { return m_lines[line].start; }

// Takes a character position, not a line number, and leaves out the CR LF. A line produced by
// wrapping has no break, so all its characters count; an empty line with its break gives 0.
int CRchTextBlockBase::LineLength(int pos) const
{
    const int line = LineFromChar(pos);
    const int end = m_lines[line + 1].start;
    int length = end - m_lines[line].start;
    if (length >= 2 && m_text[end - 1] == L'\n') length -= 2;
    return length;
}
