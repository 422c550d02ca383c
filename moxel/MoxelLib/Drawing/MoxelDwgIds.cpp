// Id tables of a snapshot: the structure check with its handle seed, the scan of every object id
// into sorted indexes, the named rows, and the lookups by handle, key, dictionary entry and owner.
#include "MoxelDwgGrid.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgCatalogue.h"
#include "PrintMessage.h"
#include "ProgressPoll.h"
#include "rbutil.h"
#include "stringu.h"

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

namespace {

using E = CiMoxelDwgEngine;
using kvdwg::isTextCell;
using kvdwg::isVoidCell;

const wchar_t* cellText(const resbuf* rb) { return isTextCell(rb) && rb->value.text ? rb->value.text : L""; }

// The cells of a row at a few chosen positions, found in one walk of the row: the positions are
// sorted once, and each record (a void run stands for its width) takes the positions it covers.
// Spreading every row over all its columns cost more than the scan itself on wide grids.
class CellPicker {
public:
    // Chooses a position (a negative one finds nothing); returns its slot.
    int choose(int pos)
    {
        const int slot = static_cast<int>(m_cells.size());
        m_cells.push_back(nullptr);
        if (pos >= 0)
            m_order.insert(std::upper_bound(m_order.begin(), m_order.end(), std::make_pair(pos, slot)),
                           std::make_pair(pos, slot));
        return slot;
    }
    // Finds the chosen cells of row; a position past its end finds nothing. With whole, the walk goes
    // on to the row's end and returns its width (a void run counted by its length).
    int pick(const resbuf* row, bool whole)
    {
        std::fill(m_cells.begin(), m_cells.end(), nullptr);
        size_t k = 0;
        int p = 0;
        for (const resbuf* rb = row; rb && (whole || k < m_order.size()); rb = rb->next) {
            p += rbcellspan(rb);
            for (; k < m_order.size() && m_order[k].first < p; ++k)
                m_cells[static_cast<size_t>(m_order[k].second)] = rb;
        }
        return p;
    }
    const resbuf* cell(int slot) const { return m_cells[static_cast<size_t>(slot)]; }

private:
    std::vector<std::pair<int, int>> m_order; // (position, slot) by position
    std::vector<const resbuf*> m_cells;       // by slot
};

using kvdwg::gridCell;

// Column positions by the names of a column list (group 1 of each description).
int columnByName(const IRbl* cols, const wchar_t* name)
{
    const rblist* ring = cols ? cols->getrbl() : nullptr;
    if (!ring)
        return -1;
    int p = 0;
    const rblist* node = ring;
    do {
        const resbuf* n = rbfind(node->rb, 1);
        if (isTextCell(n) && n->value.text && wcscmp(n->value.text, name) == 0)
            return p;
        ++p;
        node = node->next;
    } while (node != ring);
    return -1;
}

void report(CStringArray* msgs, const CString& text)
{
    if (msgs)
        msgs->Add(text);
    else
        PrintMessage(text);
}

bool wanted(IDFLAG kind, IDFLAG mask, int hardSoft)
{
    if (!(kind & mask & 7))
        return false;
    if (kind & 0x01)
        return true;
    if (hardSoft == 1)
        return (kind & 0x10) != 0;
    if (hardSoft == 2)
        return (kind & 0x10) == 0;
    return true;
}

// The search key record of the comparator.
GOID g_searchKey = {};

const GOID& goidAt(int i)
{
    if (i == -1)
        return g_searchKey;
    return E::aGOID.GetAt(i); // throws for a position outside the table
}

int lowKind(const GOID& g) { return g.kind & 7; }

// First position in an index whose record is the object handle of id; -1 when none.
int searchIndex(const CArray<int, int>& index, unsigned __int64 id)
{
    if (id == 0)
        return -1;
    g_searchKey = GOID{};
    g_searchKey.id = id;
    g_searchKey.kind = 1;
    const int* begin = index.GetData();
    const int* end = begin + index.GetSize();
    const int* at = std::lower_bound(begin, end, -1, [](int a, int b) {
        const GOID& x = goidAt(a);
        const GOID& y = goidAt(b);
        if (x.id != y.id)
            return x.id < y.id;
        return lowKind(x) < lowKind(y);
    });
    if (at == end)
        return -1;
    const GOID& g = goidAt(*at);
    return g.id == id && lowKind(g) == 1 ? static_cast<int>(at - begin) : -1;
}

unsigned __int64 hexOf(const CString& text) { return text.IsEmpty() ? 0 : dxfnID(text); }

} // namespace

int CiMoxelDwgEngine::dxg_GOIDcmp(int a, int b)
{
    const GOID& x = goidAt(a);
    const GOID& y = goidAt(b);
    if (x.id != y.id)
        return x.id < y.id ? -1 : 1;
    if (lowKind(x) != lowKind(y))
        return lowKind(x) < lowKind(y) ? -1 : 1;
    if (a == -1 || b == -1)
        return 0; // a search key equals every record of its id and kind
    return a < b ? -1 : (a > b ? 1 : 0);
}

// ---- Structure check ----------------------------------------------------------------------------

bool CiMoxelDwgEngine::dxg_header(const IRbl* rows, const IRbl* cols, const IRbl* link, bool complete,
                                  CStringArray* msgs)
{
    int col5 = columnByName(cols, L"5");
    int col9 = columnByName(cols, L"9");
    int colType = columnByName(cols, L"5020");
    int col2 = columnByName(cols, L"2");
    HANDSEED.Empty();
    bFULLDXF = false;
    bHEADER = false;
    rb5HANDSEEDrow = nullptr;

    if (colType < 0) {
        PrintMessage(L"To write DXF from raw text, switch to the TXT data source in the Format Grid dialog.");
        report(msgs, L"(1,2) DXF group code zero (RTDXF0) missing. Column 0 should be assigned data name: 5020");
        return false;
    }
    const rblist* ring = rows ? rows->getrbl() : nullptr;
    if (!ring)
        return false;

    CString first = cellText(gridCell(ring->rb, colType));
    if (first != L"SECTION" && first != L"TABLE" && first != L"BLOCK") {
        CString text;
        text.Format(L"(1,%d) SECTION, TABLE, or BLOCK expected", colType + 1);
        report(msgs, text);
        return false;
    }
    if (first == L"SECTION" && wcscmp(cellText(gridCell(ring->rb, col2)), L"HEADER") == 0)
        bHEADER = true;

    CString last = cellText(gridCell(ring->prev->rb, colType));
    if (last == L"EOF") {
        bFULLDXF = true;
    } else if (complete) {
        PrintMessage(L"Incomplete DXF file (EOF expected). This operation requires \"* - All\" sections.");
        return false;
    } else if (last != L"ENDSEC" && last != L"ENDBLK" && last != L"ENDTAB") {
        CString text;
        text.Format(L"(%d, %d) EOF, ENDSEC, ENDBLK, or ENDTAB expected", rows->count(), colType + 1);
        report(msgs, text);
        return false;
    }

    if (bHEADER && col9 >= 0 && col5 >= 0) {
        const rblist* node = ring;
        do {
            const resbuf* v9 = gridCell(node->rb, col9);
            const resbuf* v5 = gridCell(node->rb, col5);
            if (isTextCell(v9) && isTextCell(v5) && wcscmp(cellText(v9), L"$HANDSEED") == 0) {
                HANDSEED = cellText(v5);
                rb5HANDSEEDrow = node->rb;
                break;
            }
            node = node->next;
        } while (node != ring);
    }

    if (complete && HANDSEED.IsEmpty()) {
        PrintMessage(L"Could not find $HANDSEED");
        return false;
    }
    if (!link)
        return !HANDSEED.IsEmpty();

    const rblist* linkRing = link->getrbl();
    const resbuf* linkRow = linkRing ? linkRing->rb : nullptr;
    const resbuf* l5 = rbfind(linkRow, 5);
    const resbuf* l6 = rbfind(linkRow, 6);
    CString link5 = l5 && !isVoidCell(l5) ? rbstring(l5) : CString();
    HANDSEEDDWG = l6 && !isVoidCell(l6) ? rbstring(l6) : CString();
    if (HANDSEED.IsEmpty())
        HANDSEED = link5;
    if ((link5.IsEmpty() && !HANDSEEDDWG.IsEmpty()) || hexOf(HANDSEEDDWG) > hexOf(HANDSEED)) {
        PrintMessage(L"Invalid HANDSEEDDWG in drawing link");
        return false;
    }
    return !HANDSEED.IsEmpty();
}

// ---- Id scan ----------------------------------------------------------------------------------

namespace {

struct IdColumn {
    int pos;
    short code;
    int n;
    IDFLAG first;   // kind of the column's own occurrence
    IDFLAG further; // kind of the further ids of a joined cell
    int slot = -1;  // in the layout's picker
};

// The id columns of the current columns that the scan reads, and the slots of the named columns it
// needs in the picker that finds their cells in each row.
struct IdLayout {
    std::vector<IdColumn> ids;
    int key = -1; // position of the key column, for messages
    int keySlot = -1, typeSlot = -1, g2Slot = -1, g5Slot = -1, g9Slot = -1;
    CellPicker cells;
};

IdLayout idLayout(IDFLAG mask, int hardSoft)
{
    const bool arbitrary = (mask & 0x80) != 0;
    IdLayout layout;
    int type = -1, g2 = -1, g5 = -1, g9 = -1;
    for (int p = 0; p < E::asCOLUMNS.GetSize(); ++p) {
        short code = E::adxCOLUMNS[p];
        int n = static_cast<int>(E::adxnCOLUMNS[p]);
        IDFLAG first = 0, further = 0;
        if (code > 0 && dxfisID(code, n, &first, arbitrary)) {
            if (!wanted(first, mask, hardSoft))
                continue; // an id column of an unwanted kind
            dxfisID(code, n + 1, &further, arbitrary);
            layout.ids.push_back(IdColumn{p, code, n, first, further});
        }
        const CString& name = E::asCOLUMNS[p];
        if (name == L".key")
            layout.key = p;
        else if (name == L"5020")
            type = p;
        else if (name == L"2")
            g2 = p;
        else if (name == L"5")
            g5 = p;
        else if (name == L"9")
            g9 = p;
    }
    for (IdColumn& c : layout.ids)
        c.slot = layout.cells.choose(c.pos);
    layout.keySlot = layout.cells.choose(layout.key);
    layout.typeSlot = layout.cells.choose(type);
    layout.g2Slot = layout.cells.choose(g2);
    layout.g5Slot = layout.cells.choose(g5);
    layout.g9Slot = layout.cells.choose(g9);
    return layout;
}

// The engine's order of ids (dxg_GOIDcmp) as one flat key per position: id, kind's low bits, position.
// Sorting the keys themselves reads no table through an index, which dominated the scan's sort.
struct IdOrderKey {
    unsigned __int64 id;
    int kind; // the kind's low bits
    int pos;

    bool operator<(const IdOrderKey& o) const
    {
        if (id != o.id)
            return id < o.id;
        return kind != o.kind ? kind < o.kind : pos < o.pos;
    }
};

// The packed sort keys of the id scan and the sort's second buffer, kept with the tables (see
// clearIds).
std::vector<unsigned __int64> s_keys, s_spareKeys;
// The rows' kinds of a scan that named rows or was asked for them (kvdwg::scannedRowKinds).
std::vector<signed char> s_rowKinds;
// The narrowest and widest row of a scan that measured them (kvdwg::scannedRowWidths).
std::pair<int, int> s_rowWidths{-1, -1};

// Empties the id tables but keeps their memory (see kvdwg::emptyIdTables).
void clearIds()
{
    E::arblROWS.SetSize(0);
    E::aGOID.SetSize(0);
    E::aGNAMED.SetSize(0);
    E::aigsALL.SetSize(0);
    E::aigsHANDLE.SetSize(0);
    E::misCLASS.RemoveAll();
    E::asSECTION.SetSize(0);
    E::mrbiROWNUM.clear();
    E::mssBlockRenamedMerge.RemoveAll();
    E::sGKEYS = GKEYS{};
    s_rowKinds.clear();
    s_rowWidths = {-1, -1};
}

void addId(unsigned __int64 id, IDFLAG kind, const IdColumn& c, int n, int r, const resbuf* row)
{
    E::aGOID.Add(GOID{id, kind, c.code, n, r, const_cast<resbuf*>(row), c.pos, 0, 0});
    if (id > E::sGKEYS.maxId)
        E::sGKEYS.maxId = id;
}

// Records the ids of row r. A joined cell holds several: the further ones are of the column's
// further kind and end at the first one of a kind not wanted.
void scanRowIds(const IdLayout& layout, const resbuf* row, int r, IDFLAG mask, int hardSoft)
{
    // A header variable is no object: the handle group of $HANDSEED holds the next free handle,
    // which the first new object takes. Its pointers ($CMATERIAL ...) are references all the same.
    // A variable row has no type; an object may hold group 9 too (a linetype's text element).
    const CellPicker& cells = layout.cells;
    const bool variable = *cellText(cells.cell(layout.typeSlot)) == L'\0' && *cellText(cells.cell(layout.g9Slot)) != L'\0';
    for (const IdColumn& c : layout.ids) {
        const resbuf* rb = cells.cell(c.slot);
        if (isVoidCell(rb) || (variable && (c.first & 0x01)))
            continue;
        if (!isTextCell(rb) || !rb->value.text || !wcschr(rb->value.text, L',')) {
            addId(isTextCell(rb) ? dxfnID(cellText(rb)) : dxfID(rb), c.first, c, c.n, r, row);
            continue;
        }
        const wchar_t* at = rb->value.text;
        for (int k = 0; at; ++k) {
            IDFLAG kind = k == 0 ? c.first : c.further;
            if (k > 0 && !wanted(kind, mask, hardSoft))
                break;
            addId(dxfnID(at), kind, c, c.n + k, r, row);
            at = wcschr(at, L',');
            if (at)
                ++at;
        }
    }
}

// The section, table and block that the named rows lie in, followed row by row, and the rows named
// in them.
class NameScope {
public:
    const CString& path() const { return m_path; }
    // Row r with a key, of the catalogue kind of its type: recorded as named (and the scope moved
    // on) unless it is an object with a handle for a key.
    void add(const wchar_t* key, const wchar_t* type, int kind, const wchar_t* name, int r, const resbuf* row);

private:
    const wchar_t* m_section = nullptr;
    const wchar_t* m_table = nullptr;
    CString m_block;
    CString m_path;
    int m_classNumber = 500;
};

void NameScope::add(const wchar_t* key, const wchar_t* type, int kind, const wchar_t* name, int r,
                    const resbuf* row)
{
    bool structural = kind == kEntityTableMarker || kind == kEntityTableRecord || kind == kEntityBlock ||
                      kind == kEntityBlockEnd;
    if (key[0] < L'G' && key[0] != L'$' && !structural) {
        if (E::sGKEYS.rootDictionary == 0 && wcsicmpfast(type, L"DICTIONARY") == 0)
            E::sGKEYS.rootDictionary = dxfnID(key);
        return;
    }
    bool scope = false;
    if (kind == kEntitySection) {
        m_section = name;
        m_path = name;
        scope = true;
    } else if (kind == kEntityBlock) {
        m_block = name;
        m_path.Format(L"%s/%s", m_section ? m_section : L"", name);
        scope = true;
    } else if (wcsicmpfast(type, L"TABLE") == 0) {
        m_table = name;
        m_path.Format(L"%s/%s", m_section ? m_section : L"", name);
        scope = true;
    } else if (kind == kEntityClass) {
        E::misCLASS[m_classNumber++] = name;
    }
    if (!m_section)
        m_path.Empty();
    m_path.MakeUpper();
    if (scope)
        E::asSECTION[r] = m_path;
    E::aGNAMED.Add(GNAMED{key, r, const_cast<resbuf*>(row), m_section, m_table, m_block, kind});

    if (key[0] == L'Z' && kind == kEntitySectionEnd) {
        m_section = nullptr;
        m_table = nullptr;
        m_block.Empty();
        m_path.Empty();
    } else if (key[0] == L'Z' && wcsicmpfast(type, L"ENDTAB") == 0) {
        m_table = nullptr;
        m_path = m_section;
        m_path.MakeUpper();
    }
    if (kind == kEntityBlockEnd) {
        m_block.Empty();
        m_path = m_section;
        m_path.MakeUpper();
    }
}

int bitsOf(unsigned __int64 value) { return value ? 64 - __builtin_clzll(value) : 0; }

// The engine's order of ids (dxg_GOIDcmp) packed into one number per position, from the high bits
// down: id, the kind's low bits, position. A stable radix sort of the id and kind bits of numbers
// made in the order of positions took a fraction of a comparison sort's time and half its memory.
// False, with nothing sorted, when the three do not fit in 64 bits (ids of some 40 bits and more) or
// an id exceeds maxId.
bool sortPacked(std::vector<unsigned __int64>& keys, std::vector<unsigned __int64>& spare, unsigned __int64 maxId,
                int posBits)
{
    const int count = static_cast<int>(E::aGOID.GetSize());
    const int top = posBits + 3 + bitsOf(maxId);
    if (top > 64)
        return false;
    keys.resize(static_cast<size_t>(count));
    const GOID* ids = E::aGOID.GetData();
    for (int i = 0; i < count; ++i) {
        if (ids[i].id > maxId)
            return false;
        const unsigned __int64 order = ids[i].id << 3 | static_cast<unsigned>(lowKind(ids[i]));
        keys[static_cast<size_t>(i)] = order << posBits | static_cast<unsigned>(i);
    }
    constexpr int kDigit = 11;
    constexpr unsigned __int64 kMask = (1u << kDigit) - 1;
    spare.resize(keys.size());
    for (int shift = posBits; shift < top; shift += kDigit) {
        std::vector<size_t> starts(kMask + 1);
        for (unsigned __int64 k : keys)
            ++starts[k >> shift & kMask];
        size_t sum = 0;
        for (size_t& s : starts)
            sum += std::exchange(s, sum);
        for (unsigned __int64 k : keys)
            spare[starts[k >> shift & kMask]++] = k;
        keys.swap(spare);
    }
    return true;
}

// Sorts the positions of every id and of the object handles once by the engine's order of ids;
// lookups are binary searches. The handles keep that order, so they are picked from the sorted ids.
void sortIdIndexes()
{
    const int count = static_cast<int>(E::aGOID.GetSize());
    E::aigsALL.SetSize(count);
    E::aigsHANDLE.SetSize(count);
    int* sorted = E::aigsALL.GetData();
    int* handles = E::aigsHANDLE.GetData();
    auto take = [&](unsigned __int64 id, int kind, int pos) {
        *sorted++ = pos;
        if (id != 0 && kind == 1)
            *handles++ = pos;
    };
    const int posBits = bitsOf(static_cast<unsigned __int64>(count));
    if (sortPacked(s_keys, s_spareKeys, E::sGKEYS.maxId, posBits)) {
        const unsigned __int64 posMask = (1ull << posBits) - 1;
        for (unsigned __int64 k : s_keys)
            take(k >> posBits >> 3, static_cast<int>(k >> posBits & 7), static_cast<int>(k & posMask));
    } else {
        std::vector<IdOrderKey> all;
        all.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            all.push_back(IdOrderKey{E::aGOID[i].id, lowKind(E::aGOID[i]), i});
        std::sort(all.begin(), all.end());
        for (const IdOrderKey& key : all)
            take(key.id, key.kind, key.pos);
    }
    E::aigsHANDLE.SetSize(handles - E::aigsHANDLE.GetData());
}

// Room for about as many ids as the rows are likely to hold, taken in one block: growing the table
// id by id from empty copied it several times into fresh memory on every scan. Later growth is
// geometric again, so a record of many ids stays linear.
void reserveIds(int rows)
{
    const INT_PTR expected = static_cast<INT_PTR>(rows) * 3 + 16;
    E::aGOID.SetSize(0, expected);
    E::aGOID.Add(GOID{});
    E::aGOID.SetSize(0, 0);
}

// Both rows of every handle held twice (the handle index is sorted).
void reportDuplicateHandles(CStringArray* msgs)
{
    for (int i = 1; i < E::aigsHANDLE.GetSize(); ++i) {
        const GOID& before = E::aGOID[E::aigsHANDLE[i - 1]];
        const GOID& g = E::aGOID[E::aigsHANDLE[i]];
        if (g.id != before.id)
            continue;
        for (const GOID* d : {&before, &g}) {
            CString text;
            text.Format(L"(%d, %d)  duplicate handles %I64X.", d->row + 1, d->col + 1, d->id);
            msgs->Add(text);
        }
    }
}

} // namespace

void kvdwg::emptyIdTables()
{
    clearIds();
}

int kvdwg::rowKind(const resbuf* typeCell)
{
    if (isVoidCell(typeCell))
        return kNoRowType;
    CString buffer;
    const wchar_t* type = rbstring_ufq(&buffer, typeCell);
    return *type ? get_entity_info(type, nullptr)->kind : kNoRowType;
}

const std::vector<signed char>& kvdwg::scannedRowKinds()
{
    return s_rowKinds;
}

std::pair<int, int> kvdwg::scannedRowWidths()
{
    return s_rowWidths;
}

void kvdwg::releaseIdTables()
{
    clearIds();
    E::arblROWS.RemoveAll();
    E::aGOID.RemoveAll();
    E::aGNAMED.RemoveAll();
    E::aigsALL.RemoveAll();
    E::aigsHANDLE.RemoveAll();
    E::asSECTION.RemoveAll();
    ROWNUMBERS().swap(E::mrbiROWNUM);
    std::vector<unsigned __int64>().swap(s_keys);
    std::vector<unsigned __int64>().swap(s_spareKeys);
    std::vector<signed char>().swap(s_rowKinds);
}

bool CiMoxelDwgEngine::dxg_IDs(const IRbl* rows, IDFLAG mask, int hardSoft, CStringArray* msgs, const wchar_t* progress)
{
    if (!rows) {
        kvdwg::releaseIdTables();
        return true;
    }
    const bool named = (mask & 0x100) != 0;
    const bool reportKeys = (mask & 0x10000) != 0;
    const bool kinds = named || (mask & 0x20000) != 0;
    const bool widths = (mask & 0x40000) != 0;
    IdLayout layout = idLayout(mask, hardSoft);
    CellPicker& cells = layout.cells;

    const int total = rows->count();
    arblROWS.SetSize(total);
    if (aGOID.IsEmpty())
        reserveIds(total);
    if (named) {
        asSECTION.SetSize(total);
        mrbiROWNUM.reserve(static_cast<size_t>(total));
    }
    if (kinds)
        s_rowKinds.assign(static_cast<size_t>(total), static_cast<signed char>(kvdwg::kNoRowType));
    NameScope scope;
    const rblist* node = rows->getrbl();
    ULONGLONG lastPoll = GetTickCount64();
    for (int r = 0; r < total; ++r, node = node->next) {
        const resbuf* row = node->rb;
        const int width = cells.pick(row, widths);
        if (widths)
            s_rowWidths = r == 0 ? std::make_pair(width, width)
                                 : std::make_pair(std::min(s_rowWidths.first, width), std::max(s_rowWidths.second, width));
        scanRowIds(layout, row, r, mask, hardSoft);
        int kind = kEntityUnknown;
        if (kinds) {
            const resbuf* typeCell = cells.cell(layout.typeSlot);
            kind = kvdwg::rowKind(typeCell);
            s_rowKinds[static_cast<size_t>(r)] = static_cast<signed char>(kind);
            // The names follow the text of a type only: another value is no type to them.
            if (kind == kvdwg::kNoRowType || !isTextCell(typeCell))
                kind = kEntityUnknown;
        }
        if (named) {
            mrbiROWNUM.add(row, r);
            asSECTION[r] = scope.path();
        }
        if (r > 0 && kvcore::progressPollDue(&lastPoll, static_cast<size_t>(r), static_cast<size_t>(total), 5000) &&
            Userbrk(r, 5000, progress ? progress : L"Scanning %3d%% of %d rows.", total, true))
            return false;
        arblROWS[r] = node;

        const wchar_t* key = cellText(cells.cell(layout.keySlot));
        if (!*key) {
            if (reportKeys && msgs) {
                CString text;
                text.Format(L"(%d, %d)  missing key", r + 1, layout.key + 1);
                msgs->Add(text);
            }
            continue;
        }
        if (key[0] == L'$' && wcscmp(key, L"$HANDSEED") == 0) {
            sGKEYS.handseed = wcstoull(cellText(cells.cell(layout.g5Slot)), nullptr, 16);
            sGKEYS.handseedRow = r;
        }
        if (named)
            scope.add(key, cellText(cells.cell(layout.typeSlot)), kind, cellText(cells.cell(layout.g2Slot)), r, row);
    }
    sortIdIndexes();
    mrbiROWNUM.seal();
    if (msgs)
        reportDuplicateHandles(msgs);
    return true;
}

// ---- Lookups ----------------------------------------------------------------------------------

int CiMoxelDwgEngine::isearchALL(unsigned __int64 id)
{
    return searchIndex(aigsALL, id);
}

int CiMoxelDwgEngine::isearchALL(const wchar_t* handle)
{
    return handle ? searchIndex(aigsALL, dxfnID(handle)) : -1;
}

int CiMoxelDwgEngine::isearchHANDLE(unsigned __int64 id, bool)
{
    return searchIndex(aigsHANDLE, id);
}

int CiMoxelDwgEngine::isearchHANDLE(const wchar_t* handle)
{
    return handle ? searchIndex(aigsHANDLE, dxfnID(handle)) : -1;
}

int CiMoxelDwgEngine::nrsearchKEY(const wchar_t* key, bool flag, resbuf** row)
{
    if (row)
        *row = nullptr;
    if (!key || key[0] < L'$' || key[0] > L'Z')
        return -1;
    if (!wcschr(L"$LSXZ", key[0])) {
        int i = isearchHANDLE(dxfnID(key), flag);
        if (i < 0)
            return -1;
        const GOID& g = aGOID[aigsHANDLE[i]];
        if (row)
            *row = g.rb;
        return g.row;
    }

    CString whole(key);
    whole.MakeUpper();
    int tab = whole.Find(L'\t');
    CString text = tab < 0 ? whole : whole.Left(tab);
    CString sectionName, blockName, tableName;
    bool blockKey = whole.Mid(1, 7) == L"BLOCKS/";
    if (blockKey) {
        blockName = text.Mid(8);
        CString old;
        if (mssBlockRenamedMerge.Lookup(blockName, old))
            blockName = old;
        sectionName = L"BLOCKS";
    } else if (text[0] == L'S') {
        tableName = text.Mid(1);
        sectionName = L"TABLES";
    }
    for (int i = 0; i < aGNAMED.GetSize(); ++i) {
        const GNAMED& g = aGNAMED[i];
        bool match = g.key && wcsicmpfast(g.key, text) == 0;
        if (!match && !sectionName.IsEmpty() && g.section && sectionName.CompareNoCase(g.section) == 0) {
            if (blockKey)
                match = blockName.CompareNoCase(g.block) == 0 && (text[0] != L'Z' || g.kind == kEntityBlockEnd);
            else
                match = g.table && tableName.CompareNoCase(g.table) == 0;
        }
        if (match) {
            if (row)
                *row = g.rb;
            return g.row;
        }
    }
    return -1;
}

unsigned __int64 CiMoxelDwgEngine::dxg_dict(const wchar_t* name, unsigned __int64 dictionary, short*, int*, bool)
{
    if (aGOID.IsEmpty() || sGKEYS.rootDictionary == 0 || !name)
        return 0;
    int i = isearchHANDLE(dictionary ? dictionary : sGKEYS.rootDictionary, false);
    if (i < 0)
        return 0;
    const resbuf* row = aGOID[aigsHANDLE[i]].rb;
    CString entry;
    for (int n = 1; dxg_getat(&entry, row, 3, n); ++n) {
        if (entry.CompareNoCase(name) != 0)
            continue;
        CString target;
        if (!dxg_getat(&target, row, 350, n) || target.IsEmpty())
            dxg_getat(&target, row, 360, n);
        return hexOf(target);
    }
    return 0;
}

bool CiMoxelDwgEngine::dxg_getIDs(CArray<unsigned __int64, unsigned __int64>& ids, CArray<short, short>& codes,
                                  CArray<int, int>& occurrences, const resbuf* row, const wchar_t* ordinals,
                                  IDFLAG mask, int hard, bool keepEmpty)
{
    dxg_resbufs* list = dxg_entget(row, ordinals);
    if (!list)
        return false;
    for (int i = 0; i < list->GetSize(); ++i) {
        const dxg_resbuf& e = list->GetAt(i);
        IDFLAG kind = 0;
        if (!dxfisID(e.code, e.n, &kind, true) || !(kind & mask & 7))
            continue;
        if (hard == 1 && !(kind & 0x10))
            continue;
        resbuf* value = dxg_dxnget(list, i);
        unsigned __int64 id = isTextCell(value) ? dxfnID(cellText(value)) : dxfID(value);
        iads_relrb(value);
        if (id != 0 || keepEmpty) {
            ids.Add(id);
            codes.Add(e.code);
            occurrences.Add(e.n);
        }
    }
    dxg_entfree(list);
    return true;
}

unsigned __int64 CiMoxelDwgEngine::dxg_pwnd(unsigned __int64 id, CString*, bool)
{
    int i = isearchALL(id);
    if (i < 0)
        return 0;
    int col5 = -1;
    msciCOLUMNS.Lookup(L"5", col5);
    unsigned __int64 owner = 0;
    for (; i < aigsALL.GetSize() && aGOID[aigsALL[i]].id == id; ++i) {
        const GOID& g = aGOID[aigsALL[i]];
        if (lowKind(g) != 2)
            continue;
        const resbuf* h = gridCell(g.rb, col5);
        owner = isVoidCell(h) ? 0 : (isTextCell(h) ? dxfnID(cellText(h)) : dxfID(h));
    }
    return owner;
}

bool CiMoxelDwgEngine::dxg_pwnd(unsigned __int64 id, CArray<unsigned __int64, unsigned __int64>* owned, bool)
{
    int i = isearchHANDLE(id, false);
    if (i < 0 || !owned)
        return false;
    dxg_resbufs* list = dxg_entget(aGOID[aigsHANDLE[i]].rb, nullptr);
    if (!list)
        return true;
    // A joined cell lists its occurrences in order: one cursor walks it once, where a lookup of
    // each occurrence from the cell's start would make long lists quadratic.
    const resbuf* walked = nullptr;
    const wchar_t* at = nullptr;
    int atField = 0;
    for (int k = 0; k < list->GetSize(); ++k) {
        const dxg_resbuf& e = list->GetAt(k);
        IDFLAG kind = 0;
        if (!dxfisID(e.code, e.n, &kind, false) || !(kind & 0x02))
            continue;
        unsigned __int64 v = 0;
        if (!isVoidCell(e.rb) && dxfisc(e.rb, e.code)) {
            const wchar_t* delims = dxfcdelim(e.code);
            if (walked != e.rb || e.n < atField) {
                walked = e.rb;
                at = e.rb->value.text;
                atField = 0;
            }
            while (at && atField < e.n) {
                at = wcspbrk(at, delims);
                if (at)
                    ++at;
                ++atField;
            }
            if (!at)
                continue; // fewer fields than occurrences
            size_t len = wcscspn(at, delims);
            if (len > 0 && len < 32) {
                wchar_t field[32];
                wmemcpy(field, at, len);
                field[len] = 0;
                v = dxfnID(field);
            }
        } else {
            resbuf* value = dxg_dxnget(list, k);
            v = isTextCell(value) ? dxfnID(cellText(value)) : dxfID(value);
            iads_relrb(value);
        }
        if (v != 0)
            owned->Add(v);
    }
    dxg_entfree(list);
    return true;
}
