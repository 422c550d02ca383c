/*
 * Reads grid columns as chains of coded properties, pairs and checks them by label, data name and
 * ordinal, and compares and sorts rows. The column methods look properties up through shared
 * helpers, so they agree on what a missing item means. Row comparison works on static settings:
 * compareClear resets them, the caller sets what it needs, and rbcmp reads them, so one comparison
 * setup is in force at a time. Sort fills in the same settings but orders the rows by keys made
 * once per row. An adapter at the end offers some of these methods through the GridLayer
 * interface.
 */
#include "CiMoxelRblUtil.h"

#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelPropDesc.h"
#include "PrintMessage.h"
#include "RblRows.h"
#include "GridConnections.h"
#include "rblist.h"
#include "imath.h"
#include "rbutil.h"
#include "stringu.h"

#include <algorithm>
#include <cwchar>
#include <vector>

using kvrbl::forEachRow;

namespace {

const short kLabel = 6;
const short kName = 1;
const short kType = 70;
const short kOrdinal = 90;
const short kIndex = 96;

bool hasItem(const resbuf* column, short code) { return rbfind(column, code) != nullptr; }

CString itemText(const resbuf* column, short code)
{
    const resbuf* rb = rbfind(column, code);
    return rb ? rbstring(rb) : CString();
}

// A missing item gives absent, but a text that is no number gives 0, as wcstol does, so the two
// cases stay apart only when absent is not 0.
long itemLong(const resbuf* column, short code, long absent)
{
    const resbuf* rb = rbfind(column, code);
    if (!rb)
        return absent;
    // Column properties are mostly integers already: their text would only be read back.
    switch (dxftypebasic(rb->type)) {
    case RTSHORT:
        return rb->value.i16;
    case RTLONG:
        return rb->value.i32;
    default:
        return std::wcstol(rbstring(rb).GetString(), nullptr, 10);
    }
}

// The result says whether the column has a type other than 0, which is what makes it a data column
// for the methods here. The outputs are filled in either way, and a null output is skipped.
bool dataInfo(long* ordinal, CString* name, DBTYPEENUM* type, const resbuf* column, int mode)
{
    long ord = itemLong(column, kOrdinal, -1);
    // A missing ordinal reads as -1. With the mode bit set, an ordinal of 0 is reported as -2, so
    // the caller no longer sees it as 0.
    if (ord == 0 && (mode & 0x400000))
        ord = -2;
    long t = itemLong(column, kType, 0);
    if (ordinal)
        *ordinal = ord;
    if (name)
        *name = itemText(column, kName);
    if (type)
        *type = static_cast<DBTYPEENUM>(t);
    return t != 0;
}

} // namespace

// Gives map one entry per column: the position of the first column in other with the same label,
// without regard to case, or -1. Labels A, B, C against b, a give 1, 0, -1 and the result 2. Two
// columns with one label both get the same entry.
int CiMoxelRblUtil::ColumnMap(CArray<int>* map, const IRbl& columns, const IRbl& other, bool skipIndexed)
{
    map->RemoveAll();
    CStringArray otherLabels;
    forEachRow(other, [&](int, const resbuf* col) { otherLabels.Add(itemText(col, kLabel)); });
    int matched = 0;
    forEachRow(columns, [&](int, const resbuf* col) {
        int entry = -1;
        // An index item of -1 counts like no index: such a column is still matched.
        if (!(skipIndexed && hasItem(col, kIndex) && itemLong(col, kIndex, -1) != -1)) {
            CString label = itemText(col, kLabel);
            for (int j = 0; j < otherLabels.GetSize(); ++j)
                if (label.CompareNoCase(otherLabels[j]) == 0) {
                    entry = j;
                    break;
                }
        }
        if (entry != -1)
            ++matched;
        map->Add(entry);
    });
    return matched;
}

void CiMoxelRblUtil::JoinColumns(IRbl* rows, IRbl* columns, const IRbl& other)
{
    CArray<int> map;
    // The map is made before columns grows, so it tells which columns of other had a partner at
    // the start. The rest are appended in their order in other.
    ColumnMap(&map, *columns, other, false);
    int added = 0;
    forEachRow(other, [&](int j, const resbuf* col) {
        for (int i = 0; i < map.GetSize(); ++i)
            if (map[i] == j)
                return;
        IRb copy(col);
        copy.del(kIndex);
        columns->append(&copy);
        ++added;
    });
    if (rows && added > 0) {
        rblist* head = rows->getrbl();
        rblist* node = head;
        if (node)
            do {
                // The row takes over the chain while cells are added, and getrb gives it back. The
                // head has to be stored again, since a row without elements gets a new one. The
                // list is a ring, so the walk ends on returning to the first node.
                IRb row(&node->rb);
                for (int k = 0; k < added; ++k)
                    row.appendvoid(false);
                node->rb = row.getrb(true);
                node = node->next;
            } while (node != head);
    }
}

bool CiMoxelRblUtil::VerifyGrid(const IRbl& rows, const IRbl& columns, bool checkLabels, bool checkDataNames,
                                bool)
{
    const int width = columns.count();
    bool even = true;
    forEachRow(rows, [&](int, const resbuf* row) {
        if (even && rblen(row, true) != width)
            even = false;
    });
    if (!even)
        return false;
    if (width == 0)
        return true;
    CStringArray labels, names;
    bool ok = true;
    forEachRow(columns, [&](int, const resbuf* col) {
        // forEachRow runs on to the last column, so after a fault the remaining calls return at
        // once and only the first duplicate is reported.
        if (!ok)
            return;
        // Labels are compared exactly here, while ColumnMap ignores case: A and a pass this check,
        // yet ColumnMap finds the first of them for either.
        if (checkLabels) {
            CString label = itemText(col, kLabel);
            for (int i = 0; i < labels.GetSize(); ++i)
                if (labels[i] == label) {
                    PrintError(L"Duplicate Label: \"" + label + L"\"");
                    ok = false;
                    return;
                }
            labels.Add(label);
        }
        if (checkDataNames) {
            CString name;
            if (dataInfo(nullptr, &name, nullptr, col, 0) && !name.IsEmpty()) {
                for (int i = 0; i < names.GetSize(); ++i)
                    if (names[i] == name) {
                        PrintError(L"Duplicate Data Name: \"" + name + L"\"");
                        ok = false;
                        return;
                    }
                names.Add(name);
            }
        }
    });
    return ok;
}

bool CiMoxelRblUtil::ColumnDataInfo(long* ordinal, CString* name, DBTYPEENUM* type, const IRb& column,
                                    eUpdateFlag mode)
{
    return dataInfo(ordinal, name, type, static_cast<resbuf*>(column), static_cast<int>(mode));
}

int iaiFind(const CArray<int>& array, int value)
{
    for (INT_PTR i = 0; i < array.GetSize(); ++i)
        if (array[i] == value)
            return static_cast<int>(i);
    return -1;
}

bool iaibFind(const CArray<int>& array, int value)
{
    return iaiFind(array, value) >= 0;
}

namespace {

bool isDataProperty(short code, bool ignoreOrdinal)
{
    return (CiMoxelPropDesc::Flag(Moxel::apdColumn, code) & CiMoxelPropDesc::eFlagDataSource) &&
           !(ignoreOrdinal && code == kOrdinal);
}

} // namespace

bool CiMoxelRblUtil::ColumnDataEqual(const IRb& column, const IRb& other, bool ignoreOrdinal)
{
    const resbuf* a = static_cast<resbuf*>(column);
    const resbuf* b = static_cast<resbuf*>(other);
    for (const resbuf* item = a; item; item = item->next) {
        if (!isDataProperty(item->type, ignoreOrdinal))
            continue;
        const resbuf* match = rbfind(b, item->type);
        if (!match || !kvrbl::sameValue(item, match))
            return false;
    }
    // The first loop has compared the values of shared properties already; what remains is a
    // property that only other holds.
    for (const resbuf* item = b; item; item = item->next)
        if (isDataProperty(item->type, ignoreOrdinal) && !rbfind(a, item->type))
            return false;
    return true;
}

bool CiMoxelRblUtil::ColumnsDataEqual(const IRbl& columns, const IRbl& other)
{
    // The data columns with an ordinal other than 0, by ordinal (the first of each).
    auto ordered = [](const IRbl& list, std::vector<std::pair<long, const resbuf*>>* out) {
        forEachRow(list, [&](int, const resbuf* col) {
            long ordinal = 0;
            if (dataInfo(&ordinal, nullptr, nullptr, col, 0) && ordinal != 0)
                out->emplace_back(ordinal, col);
        });
    };
    std::vector<std::pair<long, const resbuf*>> mine, theirs;
    ordered(columns, &mine);
    ordered(other, &theirs);
    for (const auto& [ordinal, col] : mine) {
        const resbuf* match = nullptr;
        for (const auto& t : theirs)
            if (t.first == ordinal) {
                match = t.second;
                break;
            }
        if (!ColumnDataEqual(IRb(col), IRb(match), false))
            return false;
    }
    return mine.size() == theirs.size();
}

// Finds the first data column with the name, without regard to case; a null name is looked up as
// an empty one. When nothing is found the outputs keep the caller's values.
bool CiMoxelRblUtil::ColumnDataInfoName(int* index, long* ordinal, DBTYPEENUM* type, const IRbl& columns,
                                        const wchar_t* name, eUpdateFlag mode)
{
    int found = -1;
    forEachRow(columns, [&](int i, const resbuf* col) {
        long ord = 0;
        DBTYPEENUM t = DBTYPE_EMPTY;
        if (found != -1 || !dataInfo(&ord, nullptr, &t, col, static_cast<int>(mode)))
            return;
        // Every column is tried for each name looked up: a text name is compared where it stands.
        const resbuf* named = rbfind(col, kName);
        CString holder;
        const wchar_t* colName = named ? rbstring_ufq(&holder, named) : L"";
        if (kvstr::icmp(colName, name ? name : L"") != 0)
            return;
        found = i;
        if (index)
            *index = i;
        if (ordinal)
            *ordinal = ord;
        if (type)
            *type = t;
    });
    return found != -1;
}

bool CiMoxelRblUtil::ColumnDataInfoOrd(int* index, CString* name, DBTYPEENUM* type, const IRbl& columns,
                                       long ordinal)
{
    int found = -1;
    forEachRow(columns, [&](int i, const resbuf* col) {
        CString colName;
        DBTYPEENUM t = DBTYPE_EMPTY;
        // The item must be present: itemLong gives -1 for a missing ordinal, and a search for -1
        // would otherwise stop at a column that has none.
        if (found != -1 || !dataInfo(nullptr, &colName, &t, col, 0) || !hasItem(col, kOrdinal) ||
            itemLong(col, kOrdinal, -1) != ordinal)
            return;
        found = i;
        if (index)
            *index = i;
        if (name)
            *name = colName;
        if (type)
            *type = t;
    });
    return found != -1;
}

bool CiMoxelRblUtil::rblAppendVoidCol(IRbl* rows)
{
    // A row without any element gets its void cell too, so every row grows by one.
    rblist* head = rows->getrbl();
    rblist* node = head;
    if (node)
        do {
            IRb row(&node->rb);
            row.appendvoid(false);
            node->rb = row.getrb(true);
            node = node->next;
        } while (node != head);
    return true;
}

void CiMoxelRblUtil::IdleDelete(IRbl* rows)
{
    if (!rows)
        return;
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    if (manager->m_pfnReleaseLater) {
        manager->m_pfnReleaseLater(rows);
        // The program moves the rows out; whatever it left is ours to free.
        rows->empty();
    } else {
        // No desktop program to free them later: free them now.
        rows->empty();
    }
}

// ---- Data ordinals ----------------------------------------------------------------------------------

bool CiMoxelRblUtil::ColumnDataOrdinals(CUIntArray* positions, const IRbl& columns)
{
    const long kIsBookmark = 0x1;
    if (positions)
        positions->RemoveAll();
    const int width = columns.count();
    struct Data {
        int position;
        long ordinal;
    };
    CArray<Data, const Data&> data;
    long highest = 0;
    bool ok = true;
    forEachRow(columns, [&](int i, const resbuf* col) {
        long ordinal = -1;
        if (!ok || !dataInfo(&ordinal, nullptr, nullptr, col, 0))
            return;
        if (itemLong(col, 92, 0) > 0) {
            PrintMessage(L"Cannot define ordinals in parent columns (Hierarchical Data currently not supported for "
                         L"write or partial reload).");
            ok = false;
            return;
        }
        if (ordinal < -3 || ordinal > width) {
            CString text;
            text.Format(L"Ordinal value in column %s out of range: %d.", itemText(col, kLabel).GetString(),
                        static_cast<int>(ordinal));
            PrintError(text);
            ok = false;
            return;
        }
        bool bookmark = (itemLong(col, 91, 0) & kIsBookmark) != 0;
        // Bit 0x1 of item 91 and ordinal 0 must go together; one without the other ends the check
        // with a message.
        if (ordinal != 0 && bookmark) {
            PrintError(L"Invalid Bookmark (ISBOOKMARK flag can only be used on 0 ord).");
            ok = false;
            return;
        }
        if (ordinal == 0 && !bookmark) {
            PrintError(L"Invalid Bookmark (0 ord must have ISBOOKMARK flag).");
            ok = false;
            return;
        }
        if (ordinal > highest)
            highest = ordinal;
        data.Add(Data{i, ordinal});
    });
    if (!ok)
        return false;
    // Ordinals of -2 and -3 ask for no place in the order. If the data columns have no others, or
    // there are no data columns, the call succeeds with positions empty.
    bool anyOrdered = false;
    int counted = 0;
    for (INT_PTR d = 0; d < data.GetSize(); ++d) {
        if (data[d].ordinal >= -1)
            anyOrdered = true;
        if (data[d].ordinal >= 1 || data[d].ordinal == -1)
            ++counted;
    }
    if (!anyOrdered)
        return true;
    // The result lists column positions: ordinals 1 to the highest first, then the columns with -1
    // in grid order. Four columns with ordinals 2, -1, 1, -2 give positions 2, 0, 1, and the last
    // column is left out.
    CUIntArray order;
    for (long n = 1; n <= highest; ++n) {
        INT_PTR found = -1;
        for (INT_PTR d = 0; d < data.GetSize() && found < 0; ++d)
            if (data[d].ordinal == n)
                found = d;
        if (found < 0) {
            CString text;
            text.Format(L"Column Ordinal %d not found.", static_cast<int>(n));
            PrintError(text);
            return false;
        }
        order.Add(static_cast<UINT>(data[found].position));
    }
    for (INT_PTR d = 0; d < data.GetSize(); ++d)
        if (data[d].ordinal == -1)
            order.Add(static_cast<UINT>(data[d].position));
    if (order.GetSize() == 0)
        return false;
    // Only the first column with a given ordinal was taken, so a repeat shows as a shortfall:
    // ordinals 1, 1, 2 count 3 but give 2 positions.
    if (counted != order.GetSize()) {
        PrintError(L"Duplicate ordinal(s).");
        return false;
    }
    if (positions)
        positions->Copy(order);
    return true;
}

// ---- Row comparison ---------------------------------------------------------------------------------

CArray<int> CiMoxelRblUtil::aicompareCol;
// Shared by the whole class. These starting values are the ones compareClear restores, so the two
// places must agree.
bool CiMoxelRblUtil::bcompareCaseSensitive = true;
bool CiMoxelRblUtil::bcompareReverse = false;
bool CiMoxelRblUtil::bcompareBlankLast = false;
DBTYPEENUM CiMoxelRblUtil::ncompareColType = DBTYPE_EMPTY;
CMap<const resbuf*, const resbuf*, int, int>* CiMoxelRblUtil::pmapcompareRbToRow = nullptr;

// Compares two rows by their key texts under the shared settings and gives -1, 0 or 1. With
// tieBreak and a position map, two different rows never compare equal.
int CiMoxelRblUtil::rbcmp(const resbuf* a, const resbuf* b, bool tieBreak)
{
    if (a == b)
        return 0;
    CString ka, kb;
    const wchar_t* ta = kvrbl::keyText(a, aicompareCol, &ka);
    const wchar_t* tb = kvrbl::keyText(b, aicompareCol, &kb);
    // A blank text gets a character that sorts after ordinary text. In reverse order blanks end up
    // last without it, being the smallest.
    if (bcompareBlankLast && !bcompareReverse) {
        if (!*ta)
            ta = L"\xFFFF";
        if (!*tb)
            tb = L"\xFFFF";
    }
    // Reversal swaps the operands rather than the result, so the tie-break below keeps rows with
    // equal keys in position order in both directions.
    const wchar_t* first = bcompareReverse ? tb : ta;
    const wchar_t* second = bcompareReverse ? ta : tb;
    int result;
    if (kvgrid::dataEngine().isNumeric(ncompareColType))
        result = realcmp(wcstod(first, nullptr), wcstod(second, nullptr));
    else
        result = bcompareCaseSensitive ? wcscmp(first, second) : wcsicmpfast(first, second);
    if (result == 0 && tieBreak && pmapcompareRbToRow) {
        int pa = 0, pb = 0;
        pmapcompareRbToRow->Lookup(a, pa);
        pmapcompareRbToRow->Lookup(b, pb);
        return pa < pb ? -1 : 1;
    }
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Called before a new comparison is set up, so that a setting the caller does not mention cannot
// linger from an earlier one. The position map is dropped, not freed: it belongs to whoever set
// it.
void CiMoxelRblUtil::compareClear()
{
    aicompareCol.RemoveAll();
    bcompareCaseSensitive = true;
    bcompareReverse = false;
    bcompareBlankLast = false;
    ncompareColType = DBTYPE_EMPTY;
    pmapcompareRbToRow = nullptr;
}

namespace {

// One row's sort key, made once per row: rbcmp rebuilds both texts on every comparison, which a
// sort of many rows cannot afford. The order is rbcmp's with the tie-break on.
struct SortKey {
    const wchar_t* text = L"";  // the element's own text, or the text form of a value kept aside
    double number = 0;
    int position = 0;
    resbuf* row = nullptr;
};

// The key of a row keyed by one position: the element's text as rbcmp's key text would hold it and,
// for a numeric key, its number as the C library would read that text (numbers are taken as they
// are: their text form is the shortest that reads back to the same value).
void makeKey(SortKey* key, CString* buffer, const resbuf* row, int position, bool numeric)
{
    const resbuf* rb = position < 0 ? nullptr : rbfindnth(row, static_cast<unsigned>(position), true);
    // The key keeps its defaults, an empty text and the number 0, so in a numeric sort blanks
    // stand with the zeros.
    if (!rb || rb->type == RTNONE || rb->type == RBVOID || rb->type == RBVOIDRUN)
        return;
    const short basic = dxftypebasic(rb->type);
    if (numeric) {
        switch (basic) {
        case RTREAL: key->number = rb->value.real; return;
        case RTPOINT: case RT3DPOINT: key->number = rb->value.point[0]; return; // "x,y,z" reads as x
        case RTSHORT: key->number = rb->value.i16; return;
        case RTLONG: key->number = rb->value.i32; return;
        case RTINT64: key->number = static_cast<double>(rb->value.i64); return;
        default: break;
        }
    }
    // A string is used where it stands in the row; the text form of another value lives in buffer,
    // which must then last as long as the key.
    if (basic == RTSTR)
        key->text = rb->value.text ? rb->value.text : L"";
    else {
        *buffer = rbstring(rb, 0);
        key->text = buffer->GetString();
    }
    if (numeric)
        key->number = wcstod(key->text, nullptr);
}

// Key order; a stable sort keeps equal keys in position order (the tie-break). Numbers compare exactly
// here, so that the order is strict; realcmp's near-equal neighbours are put back in position order
// afterwards.
bool keyBefore(const SortKey& a, const SortKey& b, bool numeric)
{
    // Swapping the operands leaves equal keys equal, so the stable sort keeps their position order
    // in reverse as well.
    const SortKey& first = CiMoxelRblUtil::bcompareReverse ? b : a;
    const SortKey& second = CiMoxelRblUtil::bcompareReverse ? a : b;
    int result;
    if (numeric)
        result = first.number < second.number ? -1 : (second.number < first.number ? 1 : 0);
    else if (CiMoxelRblUtil::bcompareCaseSensitive)
        result = wcscmp(first.text, second.text);
    else
        result = wcsicmpfast(first.text, second.text);
    return result < 0;
}

// Runs of neighbours that realcmp counts equal fall to the tie-break: position order.
void tieNearEqual(std::vector<SortKey>* keys)
{
    // Neighbours are compared pairwise, so the ends of a long run may differ by more than realcmp
    // would accept. The loop goes one step past the last key to close the last run. If keys 0 and
    // 1 are near equal and key 2 is not, i = 2 closes the run and sorts keys 0 and 1 by position.
    size_t start = 0;
    for (size_t i = 1; i <= keys->size(); ++i) {
        if (i < keys->size() && realcmp((*keys)[i - 1].number, (*keys)[i].number) == 0)
            continue;
        if (i - start > 1)
            std::sort(keys->begin() + static_cast<ptrdiff_t>(start), keys->begin() + static_cast<ptrdiff_t>(i),
                      [](const SortKey& a, const SortKey& b) { return a.position < b.position; });
        start = i;
    }
}

} // namespace

void CiMoxelRblUtil::Sort(IRbl* rows, int position, DBTYPEENUM type, bool reverse, bool caseSensitive, bool blankLast)
{
    if (!rows || rows->count() == 0)
        return;
    // keyBefore reads only the direction and case settings; the rest are set so that a later rbcmp
    // compares as this sort did.
    compareClear();
    bcompareCaseSensitive = caseSensitive;
    bcompareReverse = reverse;
    aicompareCol.Add(position);
    bcompareBlankLast = blankLast;
    ncompareColType = type;

    const bool numeric = kvgrid::dataEngine().isNumeric(type);
    std::vector<SortKey> keys(static_cast<size_t>(rows->count()));
    std::vector<CString> texts(keys.size()); // never resized: keys point into it while they move
    forEachRow(*rows, [&](int i, const resbuf* row) {
        SortKey& key = keys[static_cast<size_t>(i)];
        makeKey(&key, &texts[static_cast<size_t>(i)], row, position, numeric);
        // An empty key sorts after every other in ascending order (a number reads it as 0 all the same).
        if (!*key.text && blankLast && !reverse)
            key.text = L"\xFFFF";
        key.position = i;
        key.row = const_cast<resbuf*>(row);
    });
    std::stable_sort(keys.begin(), keys.end(),
                     [numeric](const SortKey& a, const SortKey& b) { return keyBefore(a, b, numeric); });
    if (numeric)
        tieNearEqual(&keys);
    // The nodes keep their places; the chains move, as rblsort moves them.
    rblist* node = rows->getrbl();
    // Each key carries one row's chain, and there are as many keys as nodes, so overwriting
    // node->rb neither loses nor doubles a chain.
    for (const SortKey& key : keys) {
        node->rb = key.row;
        node = node->next;
    }
}

const kvdwg::GridLayer& kvgrid::drawingConnection()
{
    struct ForDrawing final : kvdwg::GridLayer {
        bool verifyGrid(const IRbl& rows, const IRbl& columns, bool checkLabels, bool checkDataNames,
                        bool unused) const override
        {
            return CiMoxelRblUtil::VerifyGrid(rows, columns, checkLabels, checkDataNames, unused);
        }
        bool appendVoidColumn(IRbl* rows) const override { return CiMoxelRblUtil::rblAppendVoidCol(rows); }
        void idleDelete(IRbl* rows) const override { CiMoxelRblUtil::IdleDelete(rows); }
    };
    // Made on the first call and kept to the end of the program, so callers may hold the
    // reference. It has no state of its own.
    static const ForDrawing connection;
    return connection;
}
