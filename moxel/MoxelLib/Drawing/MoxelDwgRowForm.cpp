// Snapshot rows: column names and descriptions, row keys, the column index, and the operations that
// turn a row into its ordered DXF group list or read and change one group of a row.
#include "MoxelDwgGrid.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgRowForm.h"
#include "MoxelDwgValueFit.h"
#include "rbutil.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using E = CiMoxelDwgEngine;

bool isSpecialName(const wchar_t* name) { return name && name[0] == L'.'; }

using kvdwg::gridCell;
using kvdwg::isTextCell;
using kvdwg::isVoidCell;
using kvdwg::gridColumnOf;

const CMap<CString, LPCWSTR, int, int>& mapOr(const CMap<CString, LPCWSTR, int, int>* map)
{
    return map ? *map : E::msciCOLUMNS;
}

// The cell of the first column of a group code in the engine's column index, with its position;
// null when the code has no column (position 0 is the row key, never a group).
resbuf* codeCell(const resbuf* row, short code, int* pos)
{
    CString name;
    name.Format(L"%d", code);
    *pos = gridColumnOf(E::msciCOLUMNS, name);
    return *pos > 0 ? gridCell(row, *pos) : nullptr;
}

// Field n (0-based) of a text split at any delimiter character; false when it does not exist.
// A text without fields (null or empty) is one empty field.
bool fieldBounds(const wchar_t* text, int n, const wchar_t* delims, int* begin, int* end, int* count)
{
    if (!text)
        text = L"";
    int field = 0, start = 0, i = 0;
    bool found = false;
    for (;; ++i) {
        bool atEnd = text[i] == L'\0';
        if (atEnd || wcschr(delims, text[i])) {
            if (field == n) {
                *begin = start;
                *end = i;
                found = true;
                if (!count)
                    return true; // the fields after it need no counting
            }
            if (atEnd)
                break;
            ++field;
            start = i + 1;
        }
    }
    if (count)
        *count = field + 1;
    return found;
}

// A text cell that may join several values of its group (as dxfisc checks it).
bool isJoinableCell(const resbuf* rb) { return rb && (rb->type == RTSTR || rb->type == RBWSTR) && rb->value.text; }

// Finds the fields of the values of joined cells while a group list is made. A cell's values are met in
// the order of their occurrences, so a cursor per cell walks its text once, where a lookup of each
// field from the text's start would make a long record quadratic.
class FieldLocator {
public:
    void locate(dxg_resbuf& e)
    {
        // Only a text cell can join values: the others need no cursor, which spares a node each.
        if (!isJoinableCell(e.rb))
            return;
        auto found = m_cells.find(e.rb);
        if (found == m_cells.end() || found->second.code != e.code)
            found = m_cells.insert_or_assign(e.rb, Cursor{e.code, dxfisc(e.rb, e.code)}).first;
        Cursor& c = found->second;
        if (!c.joined)
            return;
        const wchar_t* text = e.rb->value.text;
        const wchar_t delim = dxfcdelim(e.code)[0];
        if (e.n < c.field) {
            c.field = 0;
            c.start = 0;
            c.last = false;
        }
        e.joined = text;
        e.begin = -1;
        for (; c.field < e.n; ++c.field) {
            const wchar_t* next = c.last ? nullptr : wcschr(text + c.start, delim);
            if (!next) {
                c.last = true; // fewer fields: the cursor stays on the last one
                return;
            }
            c.start = static_cast<int>(next - text) + 1;
        }
        const wchar_t* stop = wcschr(text + c.start, delim);
        e.begin = c.start;
        e.end = stop ? static_cast<int>(stop - text) : c.start + static_cast<int>(wcslen(text + c.start));
    }

private:
    struct Cursor {
        short code = 0;
        bool joined = false;
        int field = 0; // the field that starts at start
        int start = 0;
        bool last = false; // no field follows it
    };
    std::unordered_map<const resbuf*, Cursor> m_cells;
};

// The bounds of element e's field when its cell joins several values: those found when the list was
// made while the cell still holds that very text, else looked up from the text's start. False when
// the cell holds a single value; found is false when the text has fewer fields.
bool joinedField(const dxg_resbuf& e, bool* found, int* begin, int* end)
{
    if (e.joined && isJoinableCell(e.rb) && e.rb->value.text == e.joined) {
        *found = e.begin >= 0;
        *begin = e.begin;
        *end = e.end;
        return true;
    }
    if (!dxfisc(e.rb, e.code))
        return false;
    *found = fieldBounds(e.rb->value.text, e.n, dxfcdelim(e.code), begin, end, nullptr);
    return true;
}

// Finds again the fields of the elements whose values a changed cell holds.
void relocate(dxg_resbufs* list, const resbuf* cell)
{
    FieldLocator fields;
    for (INT_PTR i = 0; i < list->GetSize(); ++i) {
        dxg_resbuf& e = list->ElementAt(i);
        if (e.rb != cell)
            continue;
        e.joined = nullptr;
        fields.locate(e);
    }
}

// Key state: issued CLASSES and data-store keys (upper case, count), the running counter of
// objects without a handle, and the remembered custom property tag.
struct KeyState {
    CMap<CString, LPCWSTR, int, int> classes;
    CMap<CString, LPCWSTR, int, int> records;
    int counter = 0;
    CString propertyTag;

    void reset()
    {
        classes.RemoveAll();
        records.RemoveAll();
        counter = 0;
        propertyTag.Empty();
    }
};

KeyState g_firstKeys;
KeyState* g_processKeys = &g_firstKeys; // the state a read on a thread of its own left, else the first
// A read on a thread of its own keys its rows with a state of its own (dxfpkvalOwn): the drawings of
// a patch are read at once, each keyed from its own first row.
thread_local KeyState* t_ownKeys = nullptr;

KeyState& keyState()
{
    return t_ownKeys ? *t_ownKeys : *g_processKeys;
}

// Appends "-" and k + 1 when k keys equal to this one (without regard to case) were issued.
CString uniqueKey(CMap<CString, LPCWSTR, int, int>& issued, const CString& key)
{
    CString upper = key;
    upper.MakeUpper();
    int& k = issued[upper];
    CString result = key;
    if (k > 0)
        result.AppendFormat(L"-%d", k + 1);
    ++k;
    return result;
}

bool eqi(const CString& a, const wchar_t* b) { return a.CompareNoCase(b) == 0; }

// The name of a group's column, "code" or "code-k" for occurrence k - 1 of the code, written without
// the formatting functions: a record's list looks one up per group.
struct ColumnName {
    wchar_t text[32];
};

wchar_t* putNumber(wchar_t* at, long long value)
{
    if (value < 0) {
        *at++ = L'-';
        value = -value;
    }
    wchar_t digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value);
    while (n)
        *at++ = digits[--n];
    return at;
}

ColumnName columnName(short code, int occurrence)
{
    ColumnName name{};
    wchar_t* at = putNumber(name.text, code);
    if (occurrence != 0) {
        *at++ = L'-';
        at = putNumber(at, occurrence + 1LL);
    }
    *at = L'\0';
    return name;
}

std::int64_t groupKey(const dxg_resbuf& e) { return (static_cast<std::int64_t>(e.code) << 32) | static_cast<unsigned>(e.n); }

} // namespace

// ---- Column names and descriptions --------------------------------------------------------------

CString CiMoxelDwgEngine::dxg_colname(short code, int n, bool b5020)
{
    if (code == 0 && b5020)
        return L"5020";
    return columnName(code, n).text;
}

bool CiMoxelDwgEngine::dxfColumn(IRb* desc, short code, unsigned int n, int ordinal, bool pointsAsText)
{
    CString label;
    if (code == RTDXF0)
        label = L"0";
    else
        label.Format(L"%d", code);
    CString name;
    if (n == 0)
        name.Format(L"%d", code);
    else
        name.Format(L"%d-%u", code, n + 1);
    short oledb;
    switch (dxftypebasic(code)) {
    case RTREAL: oledb = 5; break;
    case RTPOINT: case RT3DPOINT: oledb = pointsAsText ? 130 : 5; break;
    case RTSHORT: oledb = 2; break;
    case RTLONG: oledb = 3; break;
    case RTINT64: oledb = 20; break;
    case RTENAME: oledb = 21; break;
    case RTBINARY: oledb = 128; break;
    default: oledb = 130; break;
    }
    desc->append(6, label.GetString(), 1, name.GetString(), 5, name.GetString(), 95, static_cast<int>(code), 90,
                 ordinal, 70, static_cast<int>(oledb), 432, dxftypename(code), RTNONE);
    if (code == 5)
        desc->append(290, 0, RTNONE);
    return true;
}

// ---- Row keys ---------------------------------------------------------------------------------

void kvdwg::dxfpkvalOwn(bool own)
{
    if (own && !t_ownKeys) {
        t_ownKeys = new KeyState;
    } else if (!own && t_ownKeys) {
        KeyState* old = g_processKeys;
        g_processKeys = t_ownKeys;
        t_ownKeys = nullptr;
        if (old == &g_firstKeys)
            old->reset();
        else
            delete old;
    }
}

void kvdwg::dxfpkvalReset()
{
    keyState().reset();
}

CString CiMoxelDwgEngine::dxfpkval(const CString& handle, const CString& variable, const CString& name,
                                   const CString& text1, const CString& handle105, const CString& type,
                                   const CString& context, const CString& owner)
{
    int comma = context.Find(L',');
    CString section = comma < 0 ? context : context.Left(comma);
    CString table = comma < 0 ? CString() : context.Mid(comma + 1);

    // Keys of objects without a handle count from the start of their section. A keying pass begins
    // at a SECTION row, so nothing left from an earlier, unfinished pass shifts them.
    if (eqi(type, L"SECTION"))
        keyState().reset();

    CString key;
    if (eqi(section, L"HEADER") && !variable.IsEmpty()) {
        key = variable;
        if (eqi(variable, L"$CUSTOMPROPERTYTAG")) {
            keyState().propertyTag = text1;
            keyState().propertyTag.Remove(L' ');
            key += keyState().propertyTag;
        } else if (eqi(variable, L"$CUSTOMPROPERTY")) {
            key += keyState().propertyTag;
        }
    } else if (!handle.IsEmpty() && !eqi(type, L"DIMSTYLE")) {
        int c = handle.Find(L',');
        key = c < 0 ? handle : handle.Left(c);
    } else if (eqi(type, L"DIMSTYLE") && !handle105.IsEmpty()) {
        key = handle105;
    } else if (eqi(type, L"SECTION")) {
        key = L"S" + name;
    } else if (eqi(type, L"ENDSEC")) {
        key = L"Z" + section;
    } else if (eqi(type, L"TABLE")) {
        key = L"S" + table;
    } else if (eqi(type, L"ENDTAB")) {
        key = L"Z" + table;
    } else if (eqi(section, L"CLASSES")) {
        key = uniqueKey(keyState().classes, L"L" + name);
    } else if (!name.IsEmpty() &&
               (eqi(type, L"DIMSTYLE") || eqi(type, L"APPID") || eqi(type, L"BLOCK_RECORD") || eqi(type, L"LAYER") ||
                eqi(type, L"LTYPE") || eqi(type, L"STYLE") || eqi(type, L"UCS") || eqi(type, L"VIEW") ||
                eqi(type, L"VPORT"))) {
        // A record without a name (a shape file's STYLE) would take its table's own key: it counts
        // on, as other objects without a handle do.
        key = L"S" + type + name;
    } else if (eqi(type, L"EOF")) {
        key = L"Z" + name;
    } else if (eqi(type, L"ACDSSCHEMA")) {
        int tab = text1.Find(L'\t');
        CString schema = tab < 0 ? text1 : text1.Left(tab);
        schema.Replace(L"AcDbDs::", L"");
        key = L"X" + schema;
    } else if (eqi(type, L"ACDSRECORD")) {
        CString record = name;
        record.Replace(L"AcDbDs::ID\t", L"");
        key = uniqueKey(keyState().records, L"X" + record + owner);
    } else {
        key.Format(L"X%s%s%d", section.GetString(), type.GetString(), ++keyState().counter);
    }

    if (eqi(type, L"ENDSEC"))
        keyState().reset();
    return key;
}

// ---- Column index -----------------------------------------------------------------------------

bool CiMoxelDwgEngine::dxg_cols(const IRbl* cols)
{
    msciCOLUMNS.RemoveAll();
    adxCOLUMNS.RemoveAll();
    adxnCOLUMNS.RemoveAll();
    asCOLUMNS.RemoveAll();
    bcCOLUMNS = true;
    if (!cols)
        return true;
    const rblist* ring = cols->getrbl();
    if (!ring)
        return false;

    int count = cols->count();
    if (count > 17)
        msciCOLUMNS.InitHashTable(static_cast<UINT>(count * 2 + 1));
    CMap<int, int, unsigned int, unsigned int> perCode;
    bool valid = true;
    int p = 0;
    const rblist* node = ring;
    do {
        const resbuf* name1 = rbfind(node->rb, 1);
        CString name;
        if (name1 && isTextCell(name1) && name1->value.text)
            name = name1->value.text;
        else
            name.Format(L".non-dxf%d", p);
        msciCOLUMNS[name] = p;
        asCOLUMNS.Add(name);
        if (isSpecialName(name)) {
            adxCOLUMNS.Add(-1);
            adxnCOLUMNS.Add(0);
        } else {
            long code = wcstol(name, nullptr, 10);
            CString prefix;
            prefix.Format(L"%ld", code);
            if (code == 0 || code != static_cast<short>(code) || dxftypebasic(static_cast<short>(code)) == RTNONE ||
                wcsncmp(name, prefix, prefix.GetLength()) != 0)
                valid = false;
            unsigned int& earlier = perCode[static_cast<int>(code)];
            if (earlier > 0)
                bcCOLUMNS = false;
            adxCOLUMNS.Add(static_cast<short>(code));
            adxnCOLUMNS.Add(earlier);
            ++earlier;
        }
        ++p;
        node = node->next;
    } while (node != ring);
    return valid;
}

// ---- Group lists --------------------------------------------------------------------------------

dxg_resbufs* CiMoxelDwgEngine::dxg_entget(const resbuf* row, const wchar_t* ordinals,
                                          const CMap<CString, LPCWSTR, int, int>* map)
{
    const CMap<CString, LPCWSTR, int, int>& columns = mapOr(map);
    const INT_PTR width = columns.GetCount();
    int ordPos = gridColumnOf(columns, L".ordinals");
    if (ordPos < 0)
        return nullptr;
    // Cells by position, void runs spread over their width, in the one walk that checks the row's
    // width; a row wider than its columns stops the walk.
    std::vector<resbuf*> cells;
    cells.reserve(static_cast<size_t>(width));
    for (const resbuf* rb = row; rb; rb = rb->next) {
        const int span = rbcellspan(rb);
        if (span > width - static_cast<INT_PTR>(cells.size()))
            return nullptr;
        cells.insert(cells.end(), static_cast<size_t>(span), const_cast<resbuf*>(rb));
    }
    if (static_cast<INT_PTR>(cells.size()) != width)
        return nullptr;
    const resbuf* ordCell = ordPos < width ? cells[static_cast<size_t>(ordPos)] : nullptr;
    const wchar_t* text = isTextCell(ordCell) && ordCell->value.text && *ordCell->value.text ? ordCell->value.text
                                                                                            : ordinals;
    if (!text || !*text)
        return nullptr;

    // Room for every code of the text at once; the growth step stays geometric for later additions.
    dxg_resbufs* list = new dxg_resbufs;
    list->SetSize(1 + std::count(text, text + wcslen(text), L','));
    list->SetSize(0);
    // Occurrences so far by code: a record holds few distinct codes, however long it is.
    std::vector<std::pair<short, int>> seen;
    seen.reserve(32);
    FieldLocator fields;
    int bracket = -1;
    const wchar_t* at = text;
    while (*at) {
        wchar_t* stop = nullptr;
        long value = wcstol(at, &stop, 10);
        if (stop == at) {
            delete list; // not a list of group codes
            return nullptr;
        }
        short code = value == 0 ? static_cast<short>(RTDXF0) : static_cast<short>(value);
        auto known = std::find_if(seen.begin(), seen.end(), [code](const auto& s) { return s.first == code; });
        if (known == seen.end())
            known = seen.insert(seen.end(), {code, 0});
        int& occurrence = known->second;
        int pos = occurrence > 0 ? gridColumnOf(columns, columnName(code, occurrence).text) : -1;
        if (pos < 0)
            pos = gridColumnOf(columns, columnName(code, 0).text);
        if (pos <= 0 || pos >= width) {
            delete list;
            return nullptr;
        }
        dxg_resbuf e{cells[static_cast<size_t>(pos)], code, occurrence};
        fields.locate(e);
        e.bracket = bracket;
        if (code == 102)
            bracket = static_cast<int>(list->GetSize());
        list->Add(e);
        ++occurrence;
        at = stop;
        while (*at == L',' || *at == L' ')
            ++at;
    }
    return list;
}

dxg_resbufs* CiMoxelDwgEngine::dxg_rowget(const resbuf* row)
{
    if (rblen(row, true) != asCOLUMNS.GetSize())
        return nullptr;
    dxg_resbufs* list = new dxg_resbufs;
    int pos = 0;
    for (const resbuf* rb = row; rb; rb = rb->next) {
        int width = rb->type == RBVOIDRUN ? rb->value.i32 : 1;
        if (!isVoidCell(rb)) {
            if (pos >= asCOLUMNS.GetSize() || asCOLUMNS[pos].IsEmpty()) {
                delete list;
                return nullptr;
            }
            const CString& name = asCOLUMNS[pos];
            if (!isSpecialName(name)) {
                short code = static_cast<short>(wcstol(name, nullptr, 10));
                int dash = name.Find(L'-', 1);
                int occurrence = dash < 0 ? 0 : _wtoi(name.GetString() + dash + 1) - 1;
                list->Add(dxg_resbuf{const_cast<resbuf*>(rb), code, occurrence < 0 ? 0 : occurrence});
            }
        }
        pos += width < 1 ? 1 : width;
    }
    return list;
}

resbuf* CiMoxelDwgEngine::dxg_dxnget(const dxg_resbufs* list, int n)
{
    if (!list || n < 0 || n >= list->GetSize())
        AfxThrowInvalidArgException();
    const dxg_resbuf& e = list->GetAt(n);
    if (isVoidCell(e.rb))
        return iads_newrb(RBVOID);
    bool found = false;
    int begin = 0, end = 0;
    if (joinedField(e, &found, &begin, &end)) {
        const wchar_t* lineDelim = nullptr;
        dxfcdelim(e.code, &lineDelim);
        if (!found || end == begin)
            return iads_newrb(RBVOID);
        CString field(e.rb->value.text + begin, end - begin);
        if (lineDelim && field == lineDelim)
            field.Empty();
        resbuf* rb = iads_newrb(RTSTR);
        rb->value.text = iads_strdup(field);
        // A field of two coordinates (a light-weight polyline's vertex) converts to a 2-D point and
        // one of a single coordinate to a real: they keep that form, as the group code's own class
        // would add a z or read coordinates that are not there.
        if (rbchangetype(rb, e.code) && dxftypebasic(rb->type) == dxftypebasic(e.code))
            rb->type = e.code;
        return rb;
    }
    resbuf* rb = rbdup1(e.rb);
    if (rbchangetype(rb, e.code)) {
        rb->type = e.code;
    } else {
        // Not convertible: the group's type with its empty value rather than a wrong value.
        rbfreeval(rb, false);
        rb->type = RBVOID;
    }
    return rb;
}

bool kvdwg::dxg_elementfits(const dxg_resbufs* list, int k, CString* text)
{
    const dxg_resbuf& e = list->GetAt(k);
    if (!isTextCell(e.rb) || !e.rb->value.text || !isNumericGroup(e.code))
        return true;
    bool found = false;
    int begin = 0, end = 0;
    const wchar_t* value = e.rb->value.text;
    if (joinedField(e, &found, &begin, &end)) {
        const wchar_t* lineDelim = nullptr;
        dxfcdelim(e.code, &lineDelim);
        // A lone line delimiter stands for an empty value.
        if (!found || (lineDelim && CString(value + begin, end - begin) == lineDelim))
            return true;
        value += begin;
    } else {
        end = static_cast<int>(wcslen(value));
    }
    if (valueFitsGroup(e.code, value, e.rb->value.text + end))
        return true;
    *text = CString(value, static_cast<int>(e.rb->value.text + end - value));
    return false;
}

resbuf* CiMoxelDwgEngine::dxg_dxdget(const dxg_resbufs* list, short code, int n, int* position)
{
    if (position)
        *position = -1;
    if (!list)
        return nullptr;
    for (INT_PTR i = 0; i < list->GetSize(); ++i) {
        const dxg_resbuf& e = list->GetAt(i);
        if (e.code == code && e.n == n) {
            if (position)
                *position = static_cast<int>(i);
            return dxg_dxnget(list, static_cast<int>(i));
        }
    }
    return nullptr;
}

namespace {

bool setValue(dxg_resbuf& e, const resbuf* value)
{
    resbuf* cell = e.rb;
    // A value of a joined cell is its field: the cell's other values stay.
    if (isTextCell(cell) && (e.n > 0 || dxfisc(cell, e.code)))
        return E::dxg_cnthset(&cell->value.text, e.n, dxfcdelim(e.code), kvdwg::dxg_fieldtext(e.code, value));
    if (dxftypebasic(cell->type) == dxftypebasic(value->type) && cell->type != RBVOIDRUN) {
        rbcopyval(cell, value, false);
        return true;
    }
    if (isTextCell(cell)) {
        CString text = rbstring(value);
        return E::dxg_cnthset(&cell->value.text, e.n, dxfcdelim(e.code), text);
    }
    if (cell->type == RBVOID) {
        rbcopyval(cell, value, true);
        return true;
    }
    if (cell->type == RBVOIDRUN)
        return false; // a run of empty cells cannot take one value without changing the row
    // A typed cell keeps its type: the value is converted to it.
    resbuf* copy = rbdup1(value);
    bool ok = rbchangetype(copy, cell->type);
    if (ok)
        rbcopyval(cell, copy, false);
    iads_relrb(copy);
    return ok;
}

} // namespace

bool CiMoxelDwgEngine::dxg_rbsetval(dxg_resbufs* list, int n, const resbuf* value)
{
    if (!list || n < 0 || n >= list->GetSize())
        AfxThrowInvalidArgException();
    dxg_resbuf& e = list->ElementAt(n);
    if (!e.rb || !value)
        return false;
    const bool ok = setValue(e, value);
    // The cell's text may be new (and a freed text's block given out again): its fields are found anew.
    relocate(list, e.rb);
    return ok;
}

dxg_resbufs* CiMoxelDwgEngine::dxg_dxdropped(const dxg_resbufs* a, const dxg_resbufs* b, CArray<int, int>* positions)
{
    if (!b)
        return nullptr;
    std::unordered_set<std::int64_t> held;
    for (INT_PTR j = 0; a && j < a->GetSize(); ++j)
        held.insert(groupKey(a->GetAt(j)));
    dxg_resbufs* dropped = nullptr;
    for (INT_PTR i = 0; i < b->GetSize(); ++i) {
        dxg_resbuf e = b->GetAt(i);
        if (held.count(groupKey(e)))
            continue;
        if (!dropped)
            dropped = new dxg_resbufs;
        e.bracket = -2; // an index into b, not into the new list
        dropped->Add(e);
        if (positions)
            positions->Add(static_cast<int>(i));
    }
    return dropped;
}

void CiMoxelDwgEngine::dxg_entfree(dxg_resbufs* list)
{
    delete list;
}

// ---- Group access by occurrence ---------------------------------------------------------------

bool CiMoxelDwgEngine::dxg_getat(CString* out, const resbuf* row, short code, int n,
                                 const CMap<CString, LPCWSTR, int, int>* map, bool)
{
    if (!bcCOLUMNS || !out || n < 1)
        return false;
    CString name;
    name.Format(L"%d", code);
    int pos = gridColumnOf(mapOr(map), name);
    if (pos <= 0)
        return false;
    const resbuf* cell = gridCell(row, pos);
    if (!cell)
        return false;
    if (dxfisc(cell, code)) {
        int begin = 0, end = 0;
        if (!fieldBounds(cell->value.text, n - 1, dxfcdelim(code), &begin, &end, nullptr))
            return false;
        *out = CString(cell->value.text + begin, end - begin);
        return true;
    }
    if (n != 1 || isVoidCell(cell))
        return false;
    *out = rbstring(cell);
    return true;
}

bool CiMoxelDwgEngine::dxg_getat(int* out, const resbuf* row, short code, int n,
                                 const CMap<CString, LPCWSTR, int, int>* map, bool unused)
{
    if (!out)
        return false;
    *out = 0;
    CString text;
    if (!dxg_getat(&text, row, code, n, map, unused))
        return false;
    if (dxfisID(code, n - 1, nullptr, true))
        *out = static_cast<int>(wcstoull(text, nullptr, 16));
    else
        *out = static_cast<int>(wcstol(text, nullptr, 10));
    return true;
}

bool CiMoxelDwgEngine::dxg_setat(resbuf* row, short code, int n, const resbuf* value)
{
    if (!bcCOLUMNS || !row || !value || n < 1)
        return false;
    int pos = -1;
    resbuf* cell = codeCell(row, code, &pos);
    if (!cell)
        return false;
    if (cell->type == RBVOIDRUN) {
        rbvoidsbrk(row, pos);
        cell = gridCell(row, pos);
        if (!cell)
            return false;
    }
    bool combined = dxfisc(cell, code);
    if (!combined && n == 1)
        return rbsetat(row, value, pos, true);
    if (!combined) {
        // A single value becomes the first field of a text; an empty text keeps its place.
        const bool held = !isVoidCell(cell);
        if (dxftypebasic(code) == RTSTR && isTextCell(cell)) {
            cell->type = RTSTR;
        } else {
            CString text = held ? rbstring(cell) : CString();
            rbfreeval(cell, false);
            cell->type = RTSTR;
            cell->value.text = iads_strdup(text);
        }
        const wchar_t* lineDelim = nullptr;
        dxfcdelim(code, &lineDelim);
        if (held && lineDelim && (!cell->value.text || !*cell->value.text)) {
            ifree(cell->value.text);
            cell->value.text = iads_strdup(lineDelim);
        }
    }
    return dxg_cnthset(&cell->value.text, n - 1, dxfcdelim(code), kvdwg::dxg_fieldtext(code, value));
}

CString kvdwg::dxg_fieldtext(short code, const resbuf* value)
{
    CString text = value && !isVoidCell(value) ? rbstring(value) : CString();
    const wchar_t* lineDelim = nullptr;
    dxfcdelim(code, &lineDelim);
    if (text.IsEmpty() && lineDelim && value && !isVoidCell(value))
        text = lineDelim;
    return text;
}

bool CiMoxelDwgEngine::dxg_delat(resbuf* row, short code, int n)
{
    if (!bcCOLUMNS || !row || n < 1)
        return false;
    int pos = -1;
    resbuf* cell = codeCell(row, code, &pos);
    if (!cell)
        return false;
    if (!dxfisc(cell, code)) {
        if (n == 1) {
            if (cell->type != RBVOIDRUN)
                rbfreeval(cell, true);
            return true;
        }
        if (!isTextCell(cell))
            return true; // no such field
    }
    const wchar_t* lineDelim = nullptr;
    const bool ok = dxg_cnthdel(&cell->value.text, n - 1, dxfcdelim(code, &lineDelim));
    // One value left: the placeholder of an empty text becomes the empty text it stands for.
    if (lineDelim && cell->value.text && wcscmp(cell->value.text, lineDelim) == 0)
        cell->value.text[0] = L'\0';
    return ok;
}

// ---- Delimited fields -------------------------------------------------------------------------

bool CiMoxelDwgEngine::dxg_cnthset(wchar_t** text, int n, const wchar_t* delims, const wchar_t* value)
{
    if (!text || !delims || !*delims || n < 0)
        return false;
    if (!value)
        value = L"";
    const wchar_t* old = *text ? *text : L"";
    int begin = 0, end = 0, count = 0;
    CString result;
    if (fieldBounds(old, n, delims, &begin, &end, &count)) {
        result = CString(old, begin) + value + (old + end);
    } else {
        result = old;
        for (int i = count; i <= n; ++i)
            result += delims[0];
        result += value;
    }
    size_t bytes = (static_cast<size_t>(result.GetLength()) + 1) * sizeof(wchar_t);
    // A fresh block, so that a failed allocation leaves the text as it was (a failed realloc frees it).
    wchar_t* grown = static_cast<wchar_t*>(iads_malloc(bytes));
    if (!grown)
        return false;
    memcpy(grown, result.GetString(), bytes);
    ifree(*text);
    *text = grown;
    return true;
}

bool CiMoxelDwgEngine::dxg_cnthdel(wchar_t** text, int n, const wchar_t* delims)
{
    if (!text || !delims || !*delims || n < 0)
        return false;
    if (!*text)
        return true;
    int begin = 0, end = 0, count = 0;
    if (!fieldBounds(*text, n, delims, &begin, &end, &count))
        return true;
    wchar_t* t = *text;
    size_t len = wcslen(t);
    if (count == 1) {
        t[0] = L'\0';
    } else if (n == count - 1) {
        t[begin - 1] = L'\0'; // the last field goes with the delimiter before it
    } else {
        memmove(t + begin, t + end + 1, (len - end) * sizeof(wchar_t));
    }
    return true;
}
