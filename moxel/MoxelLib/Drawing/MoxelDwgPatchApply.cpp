// Patch application: the records of a DWP patch checked against a scanned grid and carried into it
// (updated rows, dictionary entries, order lists, added columns, appended rows at their destination,
// proxy class numbers).
#include "MoxelDwgGrid.h"
#include "MoxelDwgRing.h"
#include "MoxelDwgSequence.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgMergeWork.h"
#include "MoxelDwgPatchFormat.h"
#include "MoxelDwgRowForm.h"
#include "DrawingConnections.h"
#include "MoxelDwgCatalogue.h"
#include "PrintMessage.h"
#include "rbutil.h"
#include "stringu.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using kvdwg::gridCell;
using kvdwg::gridCellString;
using kvdwg::gridColumnOf;
using kvdwg::firstField;
using kvdwg::isHandleKey;

bool beginsWith(const CString& line, const wchar_t* marker)
{
    return wcsncmp(line, marker, wcslen(marker)) == 0;
}

CString rowType(const resbuf* row)
{
    return gridCellString(row, gridColumnOf(L"5020"));
}

// The type that an ATTRIB or a VERTEX follows in a drawing (its owner's), null for other types.
const wchar_t* sequenceHead(const CString& type)
{
    if (type.CompareNoCase(L"ATTRIB") == 0)
        return L"INSERT";
    if (type.CompareNoCase(L"VERTEX") == 0)
        return L"POLYLINE";
    return nullptr;
}

bool isProxyType(const CString& type)
{
    return type.CompareNoCase(L"ACAD_PROXY_ENTITY") == 0 || type.CompareNoCase(L"ACAD_PROXY_OBJECT") == 0;
}

// Splits a cell text at any of the delimiter characters; an empty text gives no field.
void splitCell(CStringArray* out, const CString& text, const wchar_t* delims)
{
    out->RemoveAll();
    if (text.IsEmpty())
        return;
    int start = 0;
    for (int i = 0; i <= text.GetLength(); ++i) {
        if (i == text.GetLength() || wcschr(delims, text[i])) {
            out->Add(text.Mid(start, i - start));
            start = i + 1;
        }
    }
}

CString ordinalsOf(const resbuf* row)
{
    return gridCellString(row, gridColumnOf(L".ordinals"));
}

void setOrdinals(resbuf* row, const CString& order)
{
    int pos = gridColumnOf(L".ordinals");
    if (pos > 0)
        rbsetats(row, pos, order, RTSTR, true);
}

// The occurrence (1-based) that a record's code text ("10-2", an item of type 5005) gives the value
// after it.
int labelOccurrence(const resbuf* label)
{
    const wchar_t* dash = label->value.text ? wcschr(label->value.text, L'-') : nullptr;
    return dash ? _wtoi(dash + 1) : 1;
}

// The position of a group's first column, 0 or less when the grid has none.
int codeColumn(short code)
{
    CString name;
    name.Format(L"%d", static_cast<int>(code));
    return gridColumnOf(name);
}

// A joined cell: several values of a group in one text.
bool isJoined(const resbuf* cell, short code)
{
    return cell && cell->type != RBVOID && cell->type != RBVOIDRUN && dxfisc(cell, code);
}

// Values of a group that a row holds: the fields of a joined cell, one for any other value.
int heldValues(const resbuf* row, short code)
{
    const int pos = codeColumn(code);
    const resbuf* cell = pos > 0 ? gridCell(row, pos) : nullptr;
    if (!cell || cell->type == RBVOID || cell->type == RBVOIDRUN)
        return 0;
    if (!isJoined(cell, code))
        return 1;
    const wchar_t* delims = dxfcdelim(code);
    int fields = 1;
    for (const wchar_t* at = cell->value.text; (at = wcspbrk(at, delims)) != nullptr; ++at)
        ++fields;
    return fields;
}

// A value of a record outside what its row can hold: an occurrence below 1, or more than one past
// the values of its group that the row (null: a new row) holds with the record's earlier values
// set. Filling the gap would invent empty values, and an occurrence read from a patch could ask for
// any amount of memory.
struct OccurrenceFault {
    short code = 0;
    int n = 0;
    int held = 0;
};

bool occurrenceBeyond(const resbuf* row, const resbuf* chain, OccurrenceFault* fault)
{
    std::unordered_map<short, int> held;
    // A dictionary's added entries ("+name") stand at the edited drawing's occurrences: each one
    // lets the entry lists reach one further.
    const bool dictionary = row && rowType(row).CompareNoCase(L"DICTIONARY") == 0;
    int added = 0;
    int n = 1;
    for (const resbuf* rb = chain; rb; rb = rb->next) {
        if (rb->type == RTSTR) {
            n = labelOccurrence(rb);
            continue;
        }
        const bool entry = dictionary && (rb->type == 3 || rb->type == 350 || rb->type == 360);
        if (entry && rb->type == 3 && rbstr(rb) && rb->value.text[0] == L'+')
            ++added;
        auto found = held.find(rb->type);
        if (found == held.end())
            found = held.emplace(rb->type, row ? heldValues(row, rb->type) : 0).first;
        if (n < 1 || n > found->second + 1 + (entry ? added : 0)) {
            *fault = OccurrenceFault{rb->type, n, found->second};
            return true;
        }
        if (n > found->second)
            found->second = n;
        n = 1;
    }
    return false;
}

// True, with the message in error, when a record holds a value outside what its row can hold.
bool refuseOccurrence(const resbuf* row, const resbuf* chain, int lineIndex, const CString& key, CString* error)
{
    OccurrenceFault fault;
    if (!occurrenceBeyond(row, chain, &fault))
        return false;
    error->Format(L"(%d) Occurrence %d-%d out of range: %s holds %d values of group %d.", lineIndex + 1,
                  static_cast<int>(fault.code), fault.n, key.GetString(), fault.held, static_cast<int>(fault.code));
    return true;
}

// Sets a record's values into a row, each at its occurrence. A joined cell is split into its values
// once, set value by value and joined again once, so that a record of many values (the vertices of a
// polyline, added or moved) takes time in proportion to its length; the cells end as a value-by-value
// set (dxg_setat) leaves them.
class GroupSetter {
public:
    explicit GroupSetter(resbuf* row) : m_row(row) {}

    // False when the value cannot be set, or when its occurrence lies outside what the row can hold.
    bool set(short code, int n, const resbuf* value)
    {
        Group& g = group(code);
        const int held = g.split ? static_cast<int>(g.fields.size()) : g.held;
        if (n < 1 || n > held + 1)
            return false;
        if (!g.split && CiMoxelDwgEngine::bcCOLUMNS && g.pos > 0) {
            const resbuf* cell = gridCell(m_row, g.pos);
            if (isJoined(cell, code))
                split(g, cell->value.text, dxfcdelim(code)[0]);
        }
        if (!g.split) {
            if (!CiMoxelDwgEngine::dxg_setat(m_row, code, n, value))
                return false;
            g.held = heldValues(m_row, code); // as the cell now splits
            return true;
        }
        if (n > held)
            g.fields.emplace_back(kvdwg::dxg_fieldtext(code, value));
        else
            g.fields[n - 1] = kvdwg::dxg_fieldtext(code, value);
        return true;
    }

    // Whether the row holds a value at occurrence n (1-based), as dxg_getat finds it.
    bool holds(short code, int n)
    {
        Group& g = group(code);
        const int held = g.split ? static_cast<int>(g.fields.size()) : g.held;
        return CiMoxelDwgEngine::bcCOLUMNS && n >= 1 && n <= held;
    }

    // Writes every split cell back; false when a cell could not take its text.
    bool flush()
    {
        bool ok = true;
        for (auto& entry : m_groups)
            ok = join(entry.first, entry.second) && ok;
        return ok;
    }

private:
    struct Group {
        int pos = -1;                // the group's column
        int held = 0;                // values the row holds while the cell is not split
        bool split = false;          // the cell's values are in fields, to be joined again
        std::vector<CString> fields; // the values of a split cell
    };

    Group& group(short code)
    {
        auto found = m_groups.find(code);
        if (found != m_groups.end())
            return found->second;
        Group& g = m_groups[code];
        g.pos = codeColumn(code);
        g.held = heldValues(m_row, code);
        return g;
    }

    static void split(Group& g, const wchar_t* text, wchar_t delim)
    {
        for (const wchar_t* at = text;; ++at) {
            const wchar_t* end = wcschr(at, delim);
            g.fields.emplace_back(at, end ? static_cast<int>(end - at) : static_cast<int>(wcslen(at)));
            if (!end)
                break;
            at = end;
        }
        g.split = true;
    }

    bool join(short code, Group& g)
    {
        if (!g.split)
            return true;
        const wchar_t delim = dxfcdelim(code)[0];
        size_t length = g.fields.size() - 1;
        for (const CString& f : g.fields)
            length += static_cast<size_t>(f.GetLength());
        // A fresh block: a failed allocation leaves the cell as it was (a failed realloc frees it).
        wchar_t* text = static_cast<wchar_t*>(iads_malloc((length + 1) * sizeof(wchar_t)));
        if (!text)
            return false;
        wchar_t* at = text;
        for (size_t i = 0; i < g.fields.size(); ++i) {
            if (i > 0)
                *at++ = delim;
            wmemcpy(at, g.fields[i].GetString(), static_cast<size_t>(g.fields[i].GetLength()));
            at += g.fields[i].GetLength();
        }
        *at = L'\0';
        resbuf* cell = gridCell(m_row, g.pos);
        ifree(cell->value.text);
        cell->value.text = text;
        g.held = static_cast<int>(g.fields.size());
        g.fields.clear();
        g.split = false;
        return true;
    }

    resbuf* m_row;
    std::unordered_map<short, Group> m_groups;
};


// The items still standing among a fixed number of them, so that the k-th standing one is found in
// log n steps (a Fenwick tree of the standing counts).
class Standing {
public:
    explicit Standing(int size) : m_tree(static_cast<size_t>(size) + 1, 0), m_count(size)
    {
        for (int i = 1; i <= size; ++i) {
            m_tree[i] += 1;
            const int parent = i + (i & -i);
            if (parent <= size)
                m_tree[parent] += m_tree[i];
        }
    }

    int count() const { return m_count; }

    // Takes the k-th (1-based, 1 <= k <= count) standing item away; its 0-based position.
    int take(int k)
    {
        const int size = static_cast<int>(m_tree.size()) - 1;
        int at = 0;
        int step = 1;
        while (step * 2 <= size)
            step *= 2;
        for (; step > 0; step /= 2)
            if (at + step <= size && m_tree[at + step] < k) {
                at += step;
                k -= m_tree[at];
            }
        for (int i = at + 1; i <= size; i += i & -i)
            m_tree[i] -= 1;
        --m_count;
        return at;
    }

private:
    std::vector<int> m_tree;
    int m_count;
};

// The fields of a text split at one delimiter character (an empty text is one empty field).
std::vector<CString> splitFields(const wchar_t* text, wchar_t delim)
{
    std::vector<CString> fields;
    for (const wchar_t* at = text ? text : L"";; ++at) {
        const wchar_t* end = wcschr(at, delim);
        fields.emplace_back(at, end ? static_cast<int>(end - at) : static_cast<int>(wcslen(at)));
        if (!end)
            break;
        at = end;
    }
    return fields;
}

// The standing fields joined by the delimiter.
CString joinStanding(const std::vector<CString>& fields, const std::vector<bool>& gone, wchar_t delim)
{
    size_t length = 0;
    for (size_t i = 0; i < fields.size(); ++i)
        length += gone[i] ? 0 : static_cast<size_t>(fields[i].GetLength()) + 1;
    CString text;
    text.Preallocate(static_cast<int>(length));
    bool first = true;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (gone[i])
            continue;
        if (!first)
            text += delim;
        first = false;
        text += fields[i];
    }
    return text;
}

// Stores the one value left of a joined cell in the form the reader gives a lone value of its group:
// a text takes the group's type (a linetype name, group 7, stays plain text); any other value takes
// it where that gives back the same text (a 2-D point stays one), else it stays text. False when the
// cell could not take the text.
bool storeLoneValue(resbuf* cell, short code, const CString& text)
{
    wchar_t* copy = iads_strdup(text);
    if (!copy)
        return false;
    rbfreeval(cell, false);
    cell->type = RTSTR;
    cell->value.text = copy;
    if (dxftypebasic(code) == RTSTR) {
        if (code != 7)
            cell->type = code;
        return true;
    }
    resbuf* typed = rbdup1(cell);
    if (typed && rbchangetype(typed, code)) {
        if (dxftypebasic(typed->type) == dxftypebasic(code))
            typed->type = code;
        if (rbstring(typed) == text) {
            std::swap(cell->type, typed->type);
            std::swap(cell->value, typed->value);
        }
    }
    iads_relrb(typed);
    return true;
}

// Removes groups from a row one value at a time, each counted as the row stands after the removals
// before it, as dxg_delat one by one would, except that a cell left with one value takes the reader's
// form of it. A joined cell is split once and joined again once, so that a record removing many
// values of one group takes time in proportion to its length.
class GroupRemover {
public:
    explicit GroupRemover(resbuf* row) : m_row(row) {}

    // Removes occurrence n (1-based) of a group.
    void remove(short code, int n)
    {
        auto found = m_groups.find(code);
        if (found == m_groups.end()) {
            const int pos = CiMoxelDwgEngine::bcCOLUMNS ? codeColumn(code) : -1;
            const resbuf* cell = pos > 0 ? gridCell(m_row, pos) : nullptr;
            if (!isJoined(cell, code)) {
                // A single value: nothing to split. A group without a cell is gone already, as a
                // value past the end of a joined one below.
                if (!CiMoxelDwgEngine::dxg_delat(m_row, code, n) && cell && n >= 1)
                    m_failed = true;
                return;
            }
            found = m_groups.emplace(code, Group(pos, splitFields(cell->value.text, dxfcdelim(code)[0]))).first;
        }
        Group& g = found->second;
        // Two values or more stand joined, one alone; either way the n-th standing one goes.
        if (n >= 1 && n <= g.standing.count())
            g.gone[g.standing.take(n)] = true;
    }

    // Writes every split cell back, void when none of its values stands; false when a cell could
    // not take its text.
    bool flush()
    {
        bool ok = !m_failed;
        m_failed = false;
        for (auto& entry : m_groups) {
            Group& g = entry.second;
            resbuf* cell = gridCell(m_row, g.pos);
            if (g.standing.count() == 0) {
                rbfreeval(cell, true);
                continue;
            }
            const wchar_t* lineDelim = nullptr;
            CString text = joinStanding(g.fields, g.gone, dxfcdelim(entry.first, &lineDelim)[0]);
            if (g.standing.count() == 1) {
                // The placeholder of an empty text becomes the empty text it stands for.
                if (lineDelim && text == lineDelim)
                    text.Empty();
                ok = storeLoneValue(cell, entry.first, text) && ok;
                continue;
            }
            wchar_t* copy = iads_strdup(text);
            if (!copy) {
                ok = false;
                continue;
            }
            ifree(cell->value.text);
            cell->value.text = copy;
        }
        m_groups.clear();
        return ok;
    }

private:
    struct Group {
        Group(int at, std::vector<CString> values)
            : pos(at), fields(std::move(values)), gone(fields.size(), false), standing(static_cast<int>(fields.size()))
        {
        }
        int pos;
        std::vector<CString> fields;
        std::vector<bool> gone;
        Standing standing;
    };

    resbuf* m_row;
    std::unordered_map<short, Group> m_groups;
    bool m_failed = false;
};

// An ordinals list whose codes are removed one occurrence at a time, each counted as the list stands
// after the removals before it (as sdxfremove one by one would leave it), and joined again once.
class OrderRemover {
public:
    explicit OrderRemover(const CString& order) : m_items(splitFields(order, L',')), m_gone(m_items.size(), false)
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            m_positions[static_cast<short>(_wtoi(m_items[i]))].push_back(static_cast<int>(i));
    }

    void remove(short code, int n)
    {
        auto found = m_positions.find(code);
        if (found == m_positions.end())
            return;
        auto standing = m_standing.find(code);
        if (standing == m_standing.end())
            standing = m_standing.emplace(code, Standing(static_cast<int>(found->second.size()))).first;
        if (n >= 1 && n <= standing->second.count())
            m_gone[found->second[standing->second.take(n)]] = true;
    }

    CString text() const { return joinStanding(m_items, m_gone, L','); }

private:
    std::vector<CString> m_items;
    std::vector<bool> m_gone;
    std::unordered_map<short, std::vector<int>> m_positions;
    std::unordered_map<short, Standing> m_standing;
};

// Takes a record's removed groups ("62,10-3": code and occurrence) out of a row and, when given, out
// of its order list, from the last to the first, each counted as the row stands after the ones before
// it; false when a cell could not take its text.
bool removeGroups(resbuf* row, const CString& removed, OrderRemover* listed)
{
    CStringArray fields;
    splitCell(&fields, removed, L",");
    GroupRemover values(row);
    for (INT_PTR i = fields.GetUpperBound(); i >= 0; --i) {
        const short code = static_cast<short>(_wtoi(fields[i]));
        const int dash = fields[i].Find(L'-');
        const int n = dash < 0 ? 1 : _wtoi(fields[i].Mid(dash + 1));
        if (listed)
            listed->remove(code, n);
        values.remove(code, n);
    }
    return values.flush();
}

// A dictionary's ordinals list with its entries (groups 3 and owner) taken out and the given number
// of entry pairs put back where the first name stood, or at the end (as sdxfremove and sdxfadd pair by
// pair would make it, in one walk of the list).
CString dictionaryOrder(const CString& order, short owner, int entries)
{
    const std::vector<CString> items = splitFields(order, L',');
    int first = -1;
    std::vector<CString> kept;
    for (size_t i = 0; i < items.size(); ++i) {
        const short code = static_cast<short>(_wtoi(items[i]));
        if (code == 3 && first < 0)
            first = static_cast<int>(i);
        if (code != 3 && code != owner)
            kept.push_back(items[i]);
    }
    CString pairs;
    for (int i = 0; i < entries; ++i)
        pairs.AppendFormat(i == 0 ? L"3,%d" : L",3,%d", static_cast<int>(owner));
    // An empty list takes the pairs alone; otherwise they go before the item at the first name's
    // position, or after the last item.
    const std::vector<bool> none(kept.size(), false);
    const CString rest = joinStanding(kept, none, L',');
    if (pairs.IsEmpty())
        return rest;
    if (rest.IsEmpty())
        return pairs;
    const size_t at = first < 0 ? kept.size() : std::min(static_cast<size_t>(first), kept.size());
    CString text;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i == at)
            text += pairs + L",";
        text += kept[i] + (i + 1 < kept.size() ? L"," : L"");
    }
    if (at == kept.size())
        text += L"," + pairs;
    return text;
}

// A record whose values a cell could not take: -1 with the line's message.
int refuseForMemory(int lineIndex, CString* error)
{
    error->Format(L"(%d) Not enough memory for the record's values.", lineIndex + 1);
    return -1;
}

// Case-blind order of names as _wcsicmp gives it.
struct NoCaseLess {
    bool operator()(const CString& a, const CString& b) const { return wcsicmpfast(a, b) < 0; }
};

// A dictionary row's entry lists: names (3) and the handles (350, else 360) they stand for.
struct DictionaryEntries {
    short owner = 350;
    CStringArray names, handles;
    std::map<CString, int, NoCaseLess> byName; // the first of equal names
    std::set<CString, NoCaseLess> addedNames;

    // False when the row is no dictionary or its lists do not pair up.
    bool read(const resbuf* row)
    {
        if (rowType(row).CompareNoCase(L"DICTIONARY") != 0)
            return false;
        const CString namesText = gridCellString(row, gridColumnOf(L"3"));
        CString handlesText = gridCellString(row, gridColumnOf(L"350"));
        if (handlesText.IsEmpty()) {
            owner = 360;
            handlesText = gridCellString(row, gridColumnOf(L"360"));
        }
        if (namesText.IsEmpty())
            return false;
        splitCell(&names, namesText, dxfcdelim(3));
        splitCell(&handles, handlesText, dxfcdelim(owner));
        if (names.GetSize() != handles.GetSize())
            return false;
        for (int i = 0; i < names.GetSize(); ++i) {
            if (names[i].IsEmpty() || handles[i].IsEmpty())
                return false;
            byName.emplace(names[i], i);
        }
        return true;
    }
    int find(const CString& name) const
    {
        auto known = byName.find(name);
        return known == byName.end() ? -1 : known->second;
    }
    // Whether a name was added already (true), else notes it: a name goes in once.
    bool added(const CString& name) { return !addedNames.insert(name).second; }
};

// One entry operation of a dictionary record: +name added, =name re-pointed, -name removed (no
// handle); at is the occurrence its name column gives (3-2: 2).
struct EntryOp {
    wchar_t mark;
    CString name;
    const resbuf* handle;
    int at;
};

// The entry operations of a record in the entry form; false for a record in another form.
bool entryOps(const resbuf* chain, short owner, std::vector<EntryOp>* ops)
{
    if (rbfind(chain, RTDXF0))
        return false;
    int handlesGiven = 0, at = 1;
    bool pendingHandle = false;
    for (const resbuf* rb = chain; rb; rb = rb->next) {
        if (rb->type == RTSTR) {
            at = labelOccurrence(rb);
            continue;
        }
        if (rb->type == 3) {
            CString text = rbstring(rb);
            if (text.IsEmpty() || !wcschr(L"+=-", text[0]))
                return false;
            ops->push_back(EntryOp{text[0], text.Mid(1), nullptr, at});
            pendingHandle = text[0] != L'-';
            if (!pendingHandle)
                ++handlesGiven;
        } else if (rb->type == owner) {
            if (!pendingHandle)
                return false;
            ops->back().handle = rb;
            pendingHandle = false;
            ++handlesGiven;
        }
        at = 1;
    }
    return !ops->empty() && handlesGiven == static_cast<int>(ops->size());
}

// An entry as it will stand: its name, its handle's text and the patch's value for it (null: the
// row's own).
struct Entry {
    CString name, handle;
    const resbuf* value;
};

// Writes the entry lists where they differ from the row's, and removes the occurrences past the
// new end; false when a cell could not take its text.
bool writeEntries(resbuf* row, const DictionaryEntries& entries, const std::vector<Entry>& list)
{
    const int count = static_cast<int>(entries.names.GetSize());
    const int n = static_cast<int>(list.size());
    GroupSetter setter(row);
    for (int i = 0; i < n; ++i) {
        const Entry& e = list[i];
        if (i < count && e.name == entries.names[i] && e.handle.CompareNoCase(entries.handles[i]) == 0)
            continue;
        resbuf* name = iads_newrb(3);
        name->value.text = iads_strdup(e.name);
        setter.set(3, i + 1, name);
        iads_relrb(name);
        if (e.value) {
            setter.set(entries.owner, i + 1, e.value);
        } else {
            resbuf* handle = iads_newrb(entries.owner);
            dxfsetID(handle, dxfnID(e.handle));
            setter.set(entries.owner, i + 1, handle);
            iads_relrb(handle);
        }
    }
    // The removals split the cells as the settings leave them.
    if (!setter.flush())
        return false;
    // Highest position first, so that the positions still to remove stay where they are.
    GroupRemover remover(row);
    for (int pos = count; pos > n; --pos) {
        remover.remove(entries.owner, pos);
        remover.remove(3, pos);
    }
    return remover.flush();
}

// A record's entry operation that the dictionary cannot take as it stands, in words; empty when
// every one fits: an added name that stands for another object already, or a re-pointed name
// the dictionary lacks.
CString entryClash(const resbuf* row, const resbuf* chain)
{
    DictionaryEntries entries;
    std::vector<EntryOp> ops;
    if (!entries.read(row) || !entryOps(chain, entries.owner, &ops))
        return CString();
    for (const EntryOp& op : ops) {
        const int found = entries.find(op.name);
        CString clash;
        if (op.mark == L'+' && found >= 0 && dxfnID(entries.handles[found]) != dxfID(op.handle))
            clash.Format(L"+%s: the name stands for %s", op.name.GetString(), entries.handles[found].GetString());
        else if (op.mark == L'=' && found < 0)
            clash.Format(L"=%s: no entry of that name", op.name.GetString());
        if (!clash.IsEmpty())
            return clash;
    }
    return CString();
}

// The row after which a new SECTION or TABLE row goes, by its name (group 2): the end of the last
// section or table that comes before it in the layout, found in the grid as it stands (tables new in
// this merge among them); for a table without one, the TABLES section's own row. Null for other rows
// and for a section the layout does not name or that nothing precedes.
rblist* newHeadPlace(const CString& kind, const resbuf* row, const IRbl& rows)
{
    const bool table = kind == L"TABLE";
    if (!table && kind != L"SECTION")
        return nullptr;
    const int col2 = gridColumnOf(L"2");
    const CString name = gridCellString(row, col2);
    // A table the layout does not name goes after those it does.
    const int known = table ? kvdwg::tableLayoutRank(name) : kvdwg::sectionLayoutRank(name);
    const int rank = table && known < 0 ? INT_MAX : known;
    rblist* ring = rows.getrbl();
    if (rank < 0 || !ring)
        return nullptr;
    rblist* place = nullptr;
    CString section, open;
    rblist* node = ring;
    do {
        const CString type = rowType(node->rb);
        if (type.CompareNoCase(L"SECTION") == 0) {
            section = gridCellString(node->rb, col2);
            if (table && section.CompareNoCase(L"TABLES") == 0 && !place)
                place = node;
        } else if (type.CompareNoCase(L"ENDSEC") == 0) {
            const int at = kvdwg::sectionLayoutRank(section);
            if (!table && at >= 0 && at < rank)
                place = node;
        } else if (table && type.CompareNoCase(L"TABLE") == 0) {
            open = gridCellString(node->rb, col2);
        } else if (table && type.CompareNoCase(L"ENDTAB") == 0) {
            const int at = kvdwg::tableLayoutRank(open);
            if (at >= 0 && at < rank)
                place = node;
        }
        node = node->next;
    } while (node != ring);
    return place;
}

} // namespace

namespace {

const wchar_t* const kSectionLayout[] = {L"HEADER", L"CLASSES", L"TABLES", L"BLOCKS", L"ENTITIES", L"OBJECTS",
                                         L"ACDSDATA", L"THUMBNAILIMAGE"};
const wchar_t* const kTableLayout[] = {L"VPORT", L"LTYPE", L"LAYER", L"STYLE", L"VIEW", L"UCS", L"APPID",
                                       L"DIMSTYLE", L"BLOCK_RECORD"};

template <size_t N>
int layoutRank(const wchar_t* const (&layout)[N], const CString& name)
{
    for (size_t i = 0; i < N; i++)
        if (name.CompareNoCase(layout[i]) == 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace

int kvdwg::sectionLayoutRank(const CString& name)
{
    return layoutRank(kSectionLayout, name);
}

int kvdwg::tableLayoutRank(const CString& name)
{
    return layoutRank(kTableLayout, name);
}

// ---- Checking the records --------------------------------------------------------------------------

int kvdwg::Merger::patchApply(const CStringArray& lines, int iDelete, int iAppend, int iUpdate, int iEof,
                              CString* error, DWPRECORDS* work, unsigned __int64 idThreshold, __int64 idOffset)
{
    int changes = 0;
    const int last = static_cast<int>(lines.GetSize());
    const int end = iEof < last ? iEof : last;

    for (int i = iUpdate + 1; i < end; ++i) {
        const CString& line = lines[i];
        if (line.IsEmpty())
            break;
        if (beginsWith(line, L"; delete") || kvdwg::breaksKeyRule(line)) {
            error->Format(L"(%d) Unexpected line in patch file: %s", i + 1, line.GetString());
            return 0;
        }
        if (line[0] == L';')
            continue;
        CString key = firstField(line);
        int row = nrsearchKEY(key);
        if (row < 0) {
            error->Format(L"(%d) ID not found to update: %s", i + 1, line.GetString());
            return 0;
        }
        resbuf* chain = nullptr;
        CString parsedKey, removed, codes, note1, note2;
        if (!PatchReader::patchParseLine(&chain, error, line, i, &parsedKey, false, &removed, &codes, &note1, &note2,
                                         idThreshold, idOffset)) {
            rbrel(&chain);
            return 0;
        }
        if (!mergeUpdateAllowed(row, chain)) {
            rbrel(&chain);
            error->Format(L"(%d) Cannot merge object: %s", i + 1, line.GetString());
            return 0;
        }
        const rblist* target = row < arblROWS.GetSize() ? arblROWS[row] : nullptr;
        if (refuseOccurrence(target ? target->rb : nullptr, chain, i, key, error)) {
            rbrel(&chain);
            return 0;
        }
        work->updateLines.Add(i);
        work->updateRowIdx.Add(row);
        work->updateRows.Add(chain);
        work->updateRemoved.Add(removed);
        work->updateCodes.Add(codes);
        work->updateNote1.Add(note1);
        work->updateNote2.Add(note2);
        // Header variables and keyed records alone are no change of the drawing's objects.
        if (isHandleKey(key))
            ++changes;
    }

    for (int i = iDelete + 1; i < end; ++i) {
        const CString& line = lines[i];
        if (line.IsEmpty())
            break;
        if (line[0] == L';')
            continue;
        resbuf* found = nullptr;
        int row = nrsearchKEY(firstField(line), false, &found);
        if (row < 0) {
            error->Format(L"(%d) ID not found to delete: %s", i + 1, line.GetString());
            return 0;
        }
        // Without its seed the drawing could give no object a handle of its own.
        if (found && found == rb5HANDSEEDrow) {
            error->Format(L"(%d) Cannot delete the handle seed: %s", i + 1, line.GetString());
            return 0;
        }
        work->deleteLines.Add(i);
        work->deleteRowIdx.Add(row);
        ++changes;
    }

    CString section;
    for (int i = iAppend + 1; i < end; ++i) {
        const CString& line = lines[i];
        if (line.IsEmpty())
            break;
        if (beginsWith(line, L"; section=")) {
            section = line.Mid(10);
            continue;
        }
        if (line[0] == L';')
            continue;
        if (section.IsEmpty()) {
            error->Format(L"(%d) cannot append. Unknown section: %s", i + 1, line.GetString());
            return 0;
        }
        resbuf* existing = nullptr;
        CString variable;
        // A header variable names no object (the handle group of $HANDSEED holds the seed): no collision.
        if (nrsearchKEY(firstField(line), false, &existing) >= 0 &&
            !(dxg_getat(&variable, existing, 9, 1) && !variable.IsEmpty())) {
            if (section.CompareNoCase(L"classes") == 0)
                continue; // the class is known already
            CString handle;
            if (!dxg_getat(&handle, existing, 5, 1) || handle.IsEmpty())
                dxg_getat(&handle, existing, 105, 1);
            unsigned __int64 id = dxfnID(handle);
            // Without a translation every existing handle is taken: a second object with it would
            // corrupt the drawing. With one, ids from the threshold on move out of the way.
            if (id != 0 && (idOffset == 0 || id < idThreshold)) {
                error->Format(L"(%d) cannot append. Handle (%s) already exists (idThreshold=%I64X, offset=%d): %s",
                              i + 1, handle.GetString(), idThreshold, static_cast<int>(idOffset), line.GetString());
                return 0;
            }
        }
        resbuf* chain = nullptr;
        if (!PatchReader::patchParseLine(&chain, error, line, i, nullptr, true, nullptr, nullptr, nullptr, nullptr,
                                         idThreshold, idOffset) ||
            refuseOccurrence(nullptr, chain, i, firstField(line), error)) {
            rbrel(&chain);
            return 0;
        }
        work->appendRows.Add(chain);
        work->appendLines.Add(i);
        work->appendSections.Add(section);
        ++changes;
    }
    return changes > 0 ? 1 : -1;
}

bool kvdwg::Merger::mergeUpdateAllowed(int rowIndex, const resbuf* chain)
{
    for (const resbuf* rb = chain; rb; rb = rb->next) {
        if (rb->type != RTDXF0 || !rbstr(rb))
            continue;
        if (_wcsicmp(rb->value.text, L"BLOCK") == 0 || _wcsicmp(rb->value.text, L"ENDBLK") == 0)
            return false;
    }
    if (rowIndex < 0 || rowIndex >= arblROWS.GetSize() || !arblROWS[rowIndex])
        return true;
    const resbuf* row = arblROWS[rowIndex]->rb;
    if (rowType(row).CompareNoCase(L"BLOCK") != 0)
        return true;
    const resbuf* name = rbfind(chain, 2);
    if (!name)
        return true;
    CString oldName = gridCellString(row, gridColumnOf(L"2"));
    CString newName = rbstring(name);
    if (newName.CompareNoCase(oldName) != 0) {
        newName.MakeUpper();
        oldName.MakeUpper();
        mssBlockRenamedMerge.SetAt(newName, oldName);
    }
    return true;
}

// ---- Updating rows ---------------------------------------------------------------------------------

int kvdwg::Merger::mergeDictionary(resbuf* row, const resbuf* chain, CString* newOrder, int lineIndex, CString* error)
{
    DictionaryEntries entries;
    std::vector<EntryOp> ops;
    if (!entries.read(row) || !entryOps(chain, entries.owner, &ops))
        return 0;

    // The entries as they will stand: re-pointed and removed ones in place, each added one at the
    // occurrence the edited drawing gives it (or last, where the list is shorter here). Names are
    // found by a case-blind index (the first of equal names), so that many operations stay linear.
    const int count = static_cast<int>(entries.names.GetSize());
    std::vector<Entry> now;
    now.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        now.push_back(Entry{entries.names[i], entries.handles[i], nullptr});
    std::vector<bool> removing(static_cast<size_t>(count), false);
    std::vector<const EntryOp*> added;
    for (const EntryOp& op : ops) {
        const int found = entries.find(op.name);
        if (op.mark == L'+' && found < 0 && !entries.added(op.name))
            added.push_back(&op);
        else if (op.mark == L'=' && found >= 0)
            now[found] = Entry{now[found].name, rbstring(op.handle), op.handle};
        else if (op.mark == L'-' && found >= 0)
            removing[found] = true;
    }
    std::vector<Entry> after;
    for (int i = 0; i < count; ++i)
        if (!removing[i])
            after.push_back(now[i]);
    for (const EntryOp* op : added) {
        const size_t at = std::min(static_cast<size_t>(std::max(op->at, 1) - 1), after.size());
        after.insert(after.begin() + static_cast<std::ptrdiff_t>(at),
                     Entry{op->name, rbstring(op->handle), op->handle});
    }
    if (!writeEntries(row, entries, after))
        return refuseForMemory(lineIndex, error);
    *newOrder = dictionaryOrder(ordinalsOf(row), entries.owner, static_cast<int>(after.size()));
    return 1;
}

bool kvdwg::Merger::mergeOrdinal440(CString* newOrder, const resbuf* row, const CString& order, const CString& codes)
{
    if (!newOrder->IsEmpty() || get_entity_info(rowType(row), L"ENTITIES")->kind != kEntityGraphical)
        return false;
    CStringArray plain;
    splitCell(&plain, codes, L",");
    bool has440 = false;
    for (int i = 0; i < plain.GetSize(); ++i)
        has440 = has440 || _wtoi(plain[i]) == 440;
    if (!has440 || sdxfnspn(order, 440, 0))
        return false;
    CString list = order;
    for (short anchor : {62, 6, 8}) {
        int index = -1;
        if (sdxfnspn(list, anchor, 0, nullptr, &index)) {
            sdxfadd(&list, 440, index + 1);
            *newOrder = list;
            return true;
        }
    }
    return false;
}

bool kvdwg::Merger::mergeNullPointers(resbuf* row, const CString& newOrder, bool hasNewOrder)
{
    if (!hasNewOrder)
        return false;
    CStringArray codes;
    splitCell(&codes, newOrder, L",");
    CMap<int, int, int, int> seen;
    // Many pointers of one group (a draw order table's) are looked up and set in one pass over its cell.
    GroupSetter setter(row);
    for (int i = 0; i < codes.GetSize(); ++i) {
        short code = static_cast<short>(_wtoi(codes[i]));
        int n = 0;
        seen.Lookup(code, n);
        seen.SetAt(code, n + 1);
        IDFLAG kind = 0;
        if (!dxfisID(code, n, &kind) || !(kind & 0x04) || setter.holds(code, n + 1))
            continue;
        resbuf* null = iads_newrb(code);
        null->value.i64 = 0;
        if (dxftypebasic(code) == RTSTR)
            null->value.text = iads_strdup(L"0");
        setter.set(code, n + 1, null);
        iads_relrb(null);
    }
    setter.flush();
    return true;
}

// Occurrence (1-based) of each value item: the number after '-' of a 5005 code text before it.
bool kvdwg::Merger::mergeSetGroups(resbuf* row, const resbuf* chain, int lineIndex, CString* error, CString* order)
{
    GroupSetter setter(row);
    int n = 1;
    for (const resbuf* rb = chain; rb; rb = rb->next) {
        if (rb->type == RTSTR) {
            n = labelOccurrence(rb);
            continue;
        }
        if (!setter.set(rb->type, n, rb)) {
            setter.flush();
            error->Format(L"(%d) Unexpected %d-%d", lineIndex + 1, static_cast<int>(rb->type), n);
            return false;
        }
        if (order) {
            if (!order->IsEmpty())
                *order += L',';
            order->AppendFormat(L"%d", rb->type == RTDXF0 ? 0 : static_cast<int>(rb->type));
        }
        n = 1;
    }
    if (!setter.flush()) {
        error->Format(L"(%d) Not enough memory for the record's values.", lineIndex + 1);
        return false;
    }
    return true;
}

bool kvdwg::Merger::mergeUpdateRow(resbuf* row, const resbuf* chain, const CString& removed, const CString& codes,
                                   const CString& note1, int lineIndex, CString* error)
{
    const CString clash = entryClash(row, chain);
    if (!clash.IsEmpty()) {
        error->Format(L"(%d) Cannot merge the entries of dictionary %s: %s.", lineIndex + 1,
                      gridCellString(row, gridColumnOf(L".key")).GetString(), clash.GetString());
        return false;
    }
    CString dictOrder;
    const int dictionary = mergeDictionary(row, chain, &dictOrder, lineIndex, error);
    if (dictionary < 0 || (dictionary == 0 && !mergeSetGroups(row, chain, lineIndex, error, nullptr)))
        return false;
    const bool given = !note1.IsEmpty();
    CString newOrder = given ? note1 : dictOrder;
    if (!removed.IsEmpty()) {
        // The removed values leave their cells whatever order list the row takes, so that none stays
        // past it; a list that the record does not give loses them as well.
        OrderRemover listed(newOrder.IsEmpty() ? ordinalsOf(row) : newOrder);
        if (!removeGroups(row, removed, given ? nullptr : &listed)) {
            refuseForMemory(lineIndex, error);
            return false;
        }
        if (!given && newOrder.IsEmpty())
            setOrdinals(row, listed.text());
        else if (!given)
            newOrder = listed.text();
    } else if (newOrder.IsEmpty()) {
        CString placed;
        if (mergeOrdinal440(&placed, row, ordinalsOf(row), codes))
            setOrdinals(row, placed);
    }
    if (!newOrder.IsEmpty())
        setOrdinals(row, newOrder);
    mergeNullPointers(row, newOrder, !newOrder.IsEmpty());
    return true;
}

// ---- Columns -----------------------------------------------------------------------------------------

bool kvdwg::Merger::mergeAddColumns(IRbl* rows, IRbl* cols, const CArray<resbuf*>& chains,
                                    const CStringArray& newOrders)
{
    CArray<short, short> wanted;
    for (int c = 0; c < chains.GetSize(); ++c) {
        for (const resbuf* rb = chains[c]; rb; rb = rb->next)
            wanted.Add(rb->type == RTSTR ? static_cast<short>(rb->value.text ? _wtoi(rb->value.text) : 0) : rb->type);
    }
    for (int k = 0; k < newOrders.GetSize(); ++k) {
        CStringArray codes;
        splitCell(&codes, newOrders[k], L",");
        for (int i = 0; i < codes.GetSize(); ++i) {
            short code = static_cast<short>(_wtoi(codes[i]));
            wanted.Add(code == 0 ? static_cast<short>(RTDXF0) : code);
        }
    }

    // New columns number on from the highest ordinal.
    int ordinal = 0;
    const rblist* ring = cols->getrbl();
    for (const rblist* n = ring; n; n = n->next == ring ? nullptr : n->next) {
        const resbuf* o = rbfind(n->rb, 90);
        int value = !o ? 0 : dxftypebasic(o->type) == RTSHORT ? o->value.i16 : dxftypebasic(o->type) == RTLONG ? o->value.i32 : 0;
        if (value > ordinal)
            ordinal = value;
    }

    int added = 0;
    for (int i = 0; i < wanted.GetSize(); ++i) {
        short code = wanted[i];
        if (code <= 0 || !dxfisgc(code))
            continue;
        CString name;
        name.Format(L"%d", static_cast<int>(code));
        if (gridColumnOf(name) >= 0)
            continue;
        IRb desc;
        if (!dxfColumn(&desc, code, 0, ++ordinal, false)) {
            PrintMessage(L"Cannot merge. Could not describe column " + name + L".", true, false, true, false);
            return false;
        }
        cols->append(desc);
        kvdwg::gridLayer().appendVoidColumn(rows);
        msciCOLUMNS.SetAt(name, static_cast<int>(asCOLUMNS.GetSize()));
        asCOLUMNS.Add(name);
        adxCOLUMNS.Add(code);
        adxnCOLUMNS.Add(0);
        ++added;
    }
    if (added == 0)
        return true;

    CString text;
    text.Format(L"Merge added %d columns.", added);
    PrintMessage(text, true, false, true, false);
    CStringArray list;
    if (!dxg_cols(cols) || !dxg_audit(rows, cols, nullptr, false, &list, true, false)) {
        PrintMessage(list, true, false, true, -1);
        PrintMessage(L"Cannot merge. Base drawing (with columns added) does not pass audit.", true, false, true, false);
        return false;
    }
    return true;
}

// ---- Appending rows ----------------------------------------------------------------------------------

resbuf* kvdwg::Merger::mergeNewRow(const resbuf* chain, const CString& key, int lineIndex, CString* error)
{
    resbuf* row = rbvoid(static_cast<int>(asCOLUMNS.GetSize()), true);
    CString order;
    if (!row || !mergeSetGroups(row, chain, lineIndex, error, &order)) {
        iads_relrb(row);
        return nullptr;
    }
    // A point read without z is a 2-D point.
    for (resbuf* rb = row; rb; rb = rb->next)
        if (dxftypebasic(rb->type) == RT3DPOINT && std::isnan(rb->value.point[2]))
            rb->type = RTPOINT;
    setOrdinals(row, order);
    // The row is known by its (translated) handle, else by the record's KEY.
    int keyPos = gridColumnOf(L".key");
    if (keyPos > 0) {
        CString handle;
        if (!dxg_getat(&handle, row, 5, 1) || handle.IsEmpty())
            handle = key;
        rbsetats(row, keyPos, handle, RTSTR, true);
    }
    return row;
}

int kvdwg::Merger::mergeProxyClassName(CStringArray* classNames, CArray<resbuf*>* proxyRows, resbuf* newRow,
                                       const CString& line, CString* error)
{
    CString type = rowType(newRow);
    if (!isProxyType(type))
        return 0;
    int at = line.Find(type + L"\t(");
    if (at >= 0) {
        int start = at + type.GetLength() + 2;
        int close = line.Find(L')', start);
        classNames->Add(close < 0 ? line.Mid(start) : line.Mid(start, close - start));
        proxyRows->Add(newRow);
        return 1;
    }
    int classId = 0;
    dxg_getat(&classId, newRow, 91, 1);
    if (classId < 500)
        return 0;
    if (error->IsEmpty())
        error->Format(L"Class name not found: %s (classId=%d)", type.GetString(), classId);
    return -1;
}

bool kvdwg::Merger::mergeProxyClassIds(const CStringArray& classNames, const CArray<resbuf*>& proxyRows, CString* error)
{
    const wchar_t* summary =
        L"Could not assign class ID (group 91) to appended ACAD_PROXY_ENTITY or ACAD_PROXY_OBJECT.";
    CStringArray classes;
    int at = nrsearchKEY(L"SCLASSES");
    const rblist* start = at >= 0 && at < arblROWS.GetSize() ? arblROWS[at] : nullptr;
    if (!start) {
        // Without the class list no number can be given; the proxies would keep numbers that
        // name another drawing's classes.
        *error += summary;
        return false;
    }
    for (const rblist* n = start->next; n != start; n = n->next) {
        if (rowType(n->rb).CompareNoCase(L"CLASS") != 0)
            break;
        classes.Add(gridCellString(n->rb, gridColumnOf(L"2")));
    }
    CString failures;
    bool failed = false;
    for (int p = 0; p < proxyRows.GetSize(); ++p) {
        int found = -1;
        for (int i = 0; i < classes.GetSize() && found < 0; ++i)
            if (classes[i].CompareNoCase(classNames[p]) == 0)
                found = i;
        CString held;
        if (found < 0) {
            CString text;
            text.Format(L"Class not found (%s). ", classNames[p].GetString());
            failures += text;
            failed = true;
        } else if (!dxg_getat(&held, proxyRows[p], 91, 1)) {
            failed = true;
        } else {
            resbuf* number = iads_newrb(91);
            number->value.i32 = 500 + found;
            if (!dxg_setat(proxyRows[p], 91, 1, number))
                failed = true;
            iads_relrb(number);
        }
    }
    if (!failed)
        return true;
    *error += failures + summary;
    return false;
}

bool kvdwg::Merger::mergeAppendRow(rblist* newRows, const wchar_t* type, const wchar_t* section, bool* inNewSection,
                                   IRbl* rows, IRbl*, int lineIndex, CString* error, const wchar_t* line,
                                   rblist* continueAfter)
{
    CString kind(type ? type : L"");
    kind.MakeUpper();
    CString dest = CString(L"Z") + (section ? section : L"");
    dest.MakeUpper();
    bool after = false;
    if (kind == L"SECTION")
        *inNewSection = true;
    if (dest == L"ZTABLES" || beginsWith(dest, L"ZTABLES/")) {
        dest = L"Z" + kind;
    } else if (dest == L"ZACDSDATA" && kind == L"ACDSSCHEMA" && nrsearchKEY(L"ZACDSDATA") >= 0) {
        dest = L"SACDSDATA";
        after = true;
    }
    // A record of a sequence that an object of the grid carries goes to the end of its run (appended
    // records find their place in the sequence before they get here, see SequenceAppends).
    const int owner = kvdwg::sequenceOwner(newRows->rb, kind);
    if (owner >= 0)
        after = true;

    int at = owner >= 0 ? owner : nrsearchKEY(dest);
    if (at >= 0 && (kind == L"SECTION" || kind == L"ENDSEC")) {
        error->Format(L"(%d) Cannot append. Section already exists: %s", lineIndex + 1, kind.GetString());
        IRbl dropped;
        dropped.attach(&newRows);
        return true;
    }
    // A new section or table goes where the layout puts it, not after whatever was placed last; the
    // rows of a new section follow its SECTION row.
    rblist* layoutNode = at < 0 && owner < 0 ? newHeadPlace(kind, newRows->rb, *rows) : nullptr;
    if (at < 0 && *inNewSection && !continueAfter && !layoutNode)
        at = nrsearchKEY(L"Z", true);
    rblist* node = at >= 0 && at < arblROWS.GetSize() ? const_cast<rblist*>(arblROWS[at]) : nullptr;
    if (layoutNode) {
        node = layoutNode;
        after = true;
    }
    if (node && owner >= 0)
        node = kvdwg::sequenceLast(*rows, node);
    if (!node && continueAfter) {
        // The rows of a new block have no end row to go before yet: they follow the row placed last.
        node = continueAfter;
        after = true;
    }
    if (!node) {
        // A row with no known place is not put anywhere: placed at random it would break the
        // drawing's structure.
        error->Format(L"(%d) Cannot append. Destination unknown: %s", lineIndex + 1, section ? section : L"");
        return false;
    }
    // An ATTRIB or VERTEX anywhere but in its owner's sequence breaks the drawing's structure.
    const wchar_t* head = sequenceHead(kind);
    if (head) {
        const rblist* before = after ? node : (node == rows->m_rbl ? nullptr : node->prev);
        CString previous = before ? rowType(before->rb) : CString();
        if (previous.CompareNoCase(head) != 0 && previous.CompareNoCase(kind) != 0) {
            error->Format(L"(%d) Cannot append %s %s: it must follow its %s.", lineIndex + 1, kind.GetString(),
                          firstField(line ? line : L"").GetString(), head);
            return false;
        }
    }
    kvdwg::ringInsert(rows, node, newRows, after);
    if (kind == L"ENDSEC")
        *inNewSection = false;
    return true;
}
