// Reading index entries from column descriptions.
#include "iOleDbIndex.h"

#include "CiMoxelRblUtil.h"
#include "RblRows.h"

#include "CiMoxelOleDbEngine.h"
#include "iOleDbProvider.h"
#include "iOleDbTypes.h"

#include <map>
#include <vector>

namespace {

// Keeps the index definitions of a table inside its column descriptions and turns one of them into
// its OLE DB form. An entry has no record of its own: it is the k-th occurrence of six codes in a
// column, so adding, deleting and padding have to keep those occurrences aligned. Entries are read
// per column by name or position, then gathered over the list by ordinal, which must run from 1
// without gaps. Validation builds on these readers and puts its repairs into a copy. What
// iOleDbRblToIndex allocates goes back through iOleDbFreeIndex.
const short kIndexName = 415, kIndexExpression = 413, kIndexOrdinal = 450;
const short kIndexPrimary = 451, kIndexUnique = 452, kIndexCollation = 453;
// Loops over this list treat the six codes as one unit. A code missing here would not be padded,
// deleted or checked with the others, and the k-th occurrences would drift apart.
const short kEntryCodes[] = {kIndexName, kIndexExpression, kIndexOrdinal, kIndexPrimary, kIndexUnique, kIndexCollation};

// Gate for the readers: a column it rejects counts as having no entries, while deleting and
// padding work on such a column all the same.
bool hasType(const IRb& column)
{
    return CiMoxelRblUtil::ColumnDataInfo(nullptr, nullptr, nullptr, column, static_cast<eUpdateFlag>(0));
}

// The entries of a column: one per Index Ordinal element.
int entryCount(const IRb& column)
{
    // bfind takes occurrences from 1, so n + 1 asks for the next one and n is the count when the
    // first miss ends the loop.
    int n = 0;
    while (column.bfind(kIndexOrdinal, n + 1))
        ++n;
    return n;
}

// k counts from 0 and find from 1; the same shift recurs wherever an entry is read or deleted.
CString entryName(const IRb& column, int k)
{
    return CString(column.find(kIndexName, k + 1));
}

// The first entry of the column named name, or -1.
int entryNamed(const IRb& column, const CString& name)
{
    // An empty name is refused up front, since an entry without a name reads as empty and would
    // otherwise match.
    if (name.IsEmpty() || !hasType(column))
        return -1;
    const int n = entryCount(column);
    for (int k = 0; k < n; ++k)
        if (entryName(column, k) == name)
            return k;
    return -1;
}

} // namespace

bool iOleDbIndexNames(CStringArray* names, const IRbl& columns)
{
    CStringArray found;
    kvrbl::forEachRow(columns, [&](int, const resbuf* chain) {
        IRb column(chain);
        if (!hasType(column))
            return;
        const int n = entryCount(column);
        for (int k = 0; k < n; ++k) {
            CString name = entryName(column, k);
            bool known = false;
            // Case is ignored here but not in entryNamed: entries "IX_A" and "ix_a" give one name,
            // and looking that name up later finds just the entries spelled like the first.
            for (INT_PTR i = 0; i < found.GetSize() && !known; ++i)
                known = found[i].CompareNoCase(name) == 0;
            if (!known)
                found.Add(name);
        }
    });
    if (names)
        names->Copy(found);
    return found.GetSize() > 0;
}

bool iOleDbIndexInfo(CUIntArray* rows, bool* primary, bool* unique, CString* expression, const CString& name,
                     const IRbl& columns)
{
    // Keyed by ordinal, so iterating gives index order whatever the order of the columns in the
    // list.
    std::map<long, unsigned> byOrdinal;
    bool duplicate = false;
    IRb first;
    int firstEntry = -1;
    kvrbl::forEachRow(columns, [&](int row, const resbuf* chain) {
        IRb column(chain);
        const int k = entryNamed(column, name);
        if (k < 0)
            return;
        const long ordinal = static_cast<long>(column.find(kIndexOrdinal, k + 1));
        // Tested before the assignment that follows, which overwrites the row of an ordinal met
        // earlier and would hide the clash.
        duplicate = duplicate || byOrdinal.count(ordinal) > 0;
        byOrdinal[ordinal] = static_cast<unsigned>(row);
        // The column with ordinal 1 speaks for the whole index. Its entry position is kept as
        // well, because the same index can sit at a different k in each column.
        if (ordinal == 1) {
            first = column;
            firstEntry = k;
        }
    });
    // The keys are distinct, so a smallest of 1 and a largest equal to the count prove the run 1
    // to n. Ordinals 1, 2, 4 give three keys with a largest of 4 and fail. No output has been
    // written at this point.
    if (byOrdinal.empty() || duplicate || byOrdinal.begin()->first != 1 ||
        byOrdinal.rbegin()->first != static_cast<long>(byOrdinal.size()))
        return false;
    if (rows) {
        rows->RemoveAll();
        for (const auto& entry : byOrdinal)
            rows->Add(entry.second);
    }
    if (primary)
        *primary = static_cast<bool>(first.find(kIndexPrimary, firstEntry + 1));
    if (unique)
        *unique = static_cast<bool>(first.find(kIndexUnique, firstEntry + 1));
    if (expression)
        *expression = CString(first.find(kIndexExpression, firstEntry + 1));
    return true;
}

namespace {

int occurrences(const IRb& column, short code)
{
    int n = 0;
    while (column.bfind(code, n + 1))
        ++n;
    return n;
}

// Adds one filler occurrence of code, in the same value type iOleDbAddIndex uses for it: long for
// the ordinal, short for the flags and collation. The filler ordinal 0 can never belong to a
// complete index, as those start at 1.
void appendNeutral(IRb* column, short code)
{
    switch (code) {
    case kIndexName: case kIndexExpression: column->append(code, L"", 0); break;
    case kIndexOrdinal: column->append(code, 0L, 0); break;
    case kIndexCollation: column->append(code, static_cast<short>(DB_COLLATION_ASC), 0); break;
    default: column->append(code, static_cast<short>(0), 0); break;
    }
}

// Tops up each code to the number of index names; surplus occurrences stay. With two names and one
// unique flag, one flag of 0 is appended. Fillers go to the end, so a value missing from an
// earlier entry is not put back in its place.
void normalizeColumn(IRb* column)
{
    const int n = occurrences(*column, kIndexName);
    for (short code : kEntryCodes)
        for (int have = occurrences(*column, code); have < n; ++have)
            appendNeutral(column, code);
}

// f works on a local column, and setat then stores it back at the same position; without that step
// the edits would not reach the list.
template <class F> void forEachColumn(IRbl* columns, F f)
{
    for (int i = 0; i < columns->count(); ++i) {
        IRb column = columns->getatk(i);
        f(&column);
        columns->setat(i, column);
    }
}

} // namespace

// Appends without looking for an entry of the same name, so a caller that wants to replace one
// deletes it first. The six values form one entry only if the column held equally many of each
// code before.
void iOleDbAddIndex(IRb* column, const CString& name, int ordinal, unsigned short collation, bool primary, bool unique,
                    const CString& expression)
{
    column->append(kIndexName, name.GetString(), kIndexExpression, expression.GetString(), kIndexOrdinal,
                   static_cast<long>(ordinal), kIndexPrimary, static_cast<short>(primary), kIndexUnique,
                   static_cast<short>(unique), kIndexCollation, static_cast<short>(collation), 0);
}

void iOleDbDeleteIndex(IRb* column, const CString& name)
{
    // Names and ordinals can differ in number in a column that was not normalized; the larger
    // count reaches the entries that lack one of them.
    const int n = std::max(occurrences(*column, kIndexName), occurrences(*column, kIndexOrdinal));
    // Runs from the last entry down, because deleting the k-th occurrences moves the later ones
    // forward and an ascending loop would skip an entry.
    for (int k = n - 1; k >= 0; --k) {
        if (!name.IsEmpty() && entryName(*column, k) != name)
            continue;
        for (short code : kEntryCodes)
            column->del(code, k + 1);
    }
}

bool iOleDbIndexItem(CString* name, ULONG_PTR* ordinal, bool* primary, bool* unique, short* collation,
                     CString* expression, int k, const IRb& column)
{
    // The ordinal decides whether entry k exists, in step with entryCount; callers can therefore
    // raise k from 0 until this returns false.
    if (k < 0 || !hasType(column) || !column.bfind(kIndexOrdinal, k + 1))
        return false;
    if (name)
        *name = CString(column.find(kIndexName, k + 1));
    if (ordinal)
        *ordinal = static_cast<ULONG_PTR>(static_cast<long>(column.find(kIndexOrdinal, k + 1)));
    if (primary)
        *primary = static_cast<bool>(column.find(kIndexPrimary, k + 1));
    if (unique)
        *unique = static_cast<bool>(column.find(kIndexUnique, k + 1));
    // Collation needs its own presence test, because its default is ascending and not an empty
    // value.
    if (collation)
        *collation = column.bfind(kIndexCollation, k + 1) ? static_cast<short>(column.find(kIndexCollation, k + 1))
                                                          : static_cast<short>(DB_COLLATION_ASC);
    if (expression)
        *expression = CString(column.find(kIndexExpression, k + 1));
    return true;
}

bool iOleDbIndexName(int* k, ULONG_PTR* ordinal, bool* primary, bool* unique, short* collation, CString* expression,
                     const CString& name, const IRb& column)
{
    const int found = entryNamed(column, name);
    if (found < 0)
        return false;
    if (k)
        *k = found;
    // found comes from entryNamed, which has already checked the type and the ordinal count, so
    // this call succeeds and just fills the outputs.
    return iOleDbIndexItem(nullptr, ordinal, primary, unique, collation, expression, found, column);
}

bool iOleDbAddIndex(IRbl* columns, const CString& name, const CStringArray& columnNames, const CWordArray& collations,
                    bool primary, bool unique, const CString& expression)
{
    // The order matters: the old index goes first, then the codes are padded to equal counts, then
    // the new entry is appended. On a column with two names but one collation, skipping the
    // padding would make the new collation the second and the new name the third.
    iOleDbDeleteIndex(columns, name);
    iOleDbNormalizeIndex(columns);
    for (INT_PTR i = 0; i < columnNames.GetSize(); ++i)
        forEachColumn(columns, [&](IRb* column) {
            // The position in columnNames gives the ordinal, from 1. Collations beyond the end of
            // the array count as ascending.
            if (CString(column->find(1)) == columnNames[i])
                iOleDbAddIndex(column, name, static_cast<int>(i + 1),
                               i < collations.GetSize() ? collations[i] : DB_COLLATION_ASC, primary, unique, expression);
        });
    return true;
}

bool iOleDbDeleteIndex(IRbl* columns, const CString& name)
{
    forEachColumn(columns, [&](IRb* column) { iOleDbDeleteIndex(column, name); });
    return true;
}

bool iOleDbNormalizeIndex(IRbl* columns)
{
    forEachColumn(columns, normalizeColumn);
    return true;
}

namespace {

// The same bits that kColumnFlags in iOleDbNames.cpp lists as KEYCOLUMN and ISUNIQUE.
const unsigned kKeyColumnFlag = 0x02000000, kIsUniqueFlag = 0x20000000;

// Renames every entry of index from to "PRIMARY" in the copy.
void renameToPrimary(IRbl* copy, const CString& from)
{
    forEachColumn(copy, [&](IRb* column) {
        int k = -1;
        ULONG_PTR ordinal = 0;
        bool primary = false, unique = false;
        short collation = DB_COLLATION_ASC;
        CString expression;
        // Each pass removes the entry found and appends it under the new name, so the search runs
        // dry. This relies on from not being "PRIMARY" itself, which countPrimaries ensures by
        // handling that name in an earlier branch.
        while (iOleDbIndexName(&k, &ordinal, &primary, &unique, &collation, &expression, from, *column)) {
            for (short code : kEntryCodes)
                column->del(code, k + 1);
            iOleDbAddIndex(column, L"PRIMARY", static_cast<int>(ordinal), static_cast<unsigned short>(collation),
                           primary, unique, expression);
        }
    });
}

// Fails on an index with incomplete ordinals or on a second primary key. It reads from columns
// throughout, so renaming in copy does not disturb the loop over names.
bool countPrimaries(const IRbl& columns, const CStringArray& names, bool fix, IRbl* copy, bool* changed,
                    CString* message)
{
    // The naming rule applies only when fixing for MySQL or PostgreSQL; otherwise a primary key
    // may have any name.
    const bool mustBePrimary = fix && (iOleDbProvider::m_bMySql || iOleDbProvider::m_bPostgre);
    bool namedPrimary = false;
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        namedPrimary = namedPrimary || names[i] == L"PRIMARY";
    int primaries = 0;
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        bool primary = false;
        if (!iOleDbIndexInfo(nullptr, &primary, nullptr, nullptr, names[i], columns)) {
            if (message)
                *message = L"Invalid Index: " + names[i];
            return false;
        }
        // Under the naming rule the name alone, in any case, makes an index count as the primary
        // key, even if its flag is not set.
        if (mustBePrimary && names[i].CompareNoCase(L"PRIMARY") == 0) {
            ++primaries;
        } else if (primary) {
            ++primaries;
            if (mustBePrimary) {
                if (message)
                    *message = L"Primary key must be named PRIMARY for MySql.";
                // If another index already bears the name, nothing is renamed: both are counted
                // and the total of two fails below. Without a copy there is nowhere to put the
                // repair, so the check fails with the message just set.
                if (!namedPrimary) {
                    if (!copy)
                        return false;
                    renameToPrimary(copy, names[i]);
                    *changed = true;
                }
            }
        }
    }
    if (primaries > 1) {
        if (message)
            *message = L"More than one Primary Key.";
        return false;
    }
    return true;
}

// Compares each code's occurrences with the largest count in the column. A code that is absent
// altogether passes, as the readers have defaults for it, but a partly present one cannot be
// matched to its entries: two names, two ordinals and one 452 report item 452.
bool entriesWhole(const IRbl& columns, CString* message)
{
    for (int i = 0; i < columns.count(); ++i) {
        const IRb column = columns.getatk(i);
        int largest = 0;
        for (short code : kEntryCodes)
            largest = std::max(largest, occurrences(column, code));
        if (!largest)
            continue;
        for (short code : kEntryCodes) {
            const int n = occurrences(column, code);
            if (n && n < largest) {
                if (message)
                    message->Format(L"Missing Index Item (%d) in %s", code, CString(column.find(1)).GetString());
                return false;
            }
        }
    }
    return true;
}

// SQLite: a key or unique column of a primary or unique index leaves the key to the index.
void sqliteKeysToIndexes(IRbl* copy, bool* changed)
{
    CStringArray names;
    iOleDbIndexNames(&names, *copy);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        bool primary = false, unique = false;
        CUIntArray rows;
        // MakeLower changes the string in place, so it runs on a temporary and the name used for
        // the lookup keeps its case.
        if (CString(names[i]).MakeLower().Find(L"autoindex_") >= 0 ||
            !iOleDbIndexInfo(&rows, &primary, &unique, nullptr, names[i], *copy) || !(primary || unique))
            continue;
        for (INT_PTR r = 0; r < rows.GetSize(); ++r) {
            IRb column = copy->getatk(static_cast<int>(rows[r]));
            if (!(idbuColumnFlagsEx(column) & (kKeyColumnFlag | kIsUniqueFlag)))
                continue;
            // Only codes the column already carries are set to 0; none are added.
            for (short code : {short(292), short(291)})
                if (column.bfind(code))
                    column.set(IRb(static_cast<short>(0)), code);
            copy->setat(static_cast<int>(rows[r]), column);
            *changed = true;
        }
    }
}

} // namespace

bool iOleDbIndexValidate(const IRbl& columns, CString* message, bool fix, IRbl* fixed)
{
    // Repairs are collected here, so the caller's list stays as it was.
    IRbl copy(columns);
    bool changed = false;
    CStringArray names;
    if (iOleDbIndexNames(&names, columns)) {
        for (INT_PTR i = 0; i < names.GetSize(); ++i)
            if (names[i].IsEmpty())
                return false;
        // Passing no copy when fixed is null tells countPrimaries that a rename could not be
        // handed back.
        if (!countPrimaries(columns, names, fix, fixed ? &copy : nullptr, &changed, message))
            return false;
    }
    if (!entriesWhole(columns, message))
        return false;
    if (iOleDbProvider::m_bSQLite)
        sqliteKeysToIndexes(&copy, &changed);
    if (!changed)
        return true;
    // A repaired list still yields false: the list passed in was not valid, and fixed holds the
    // one to use. When nothing was changed or an earlier check failed, fixed is not written.
    if (fixed)
        fixed->copy(copy);
    return false;
}

namespace {

// The index property set, defined here as the import libraries carry no property set GUIDs.
constexpr GUID kPropsetIndex = {0xc8b522bd, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};

// One column of the index while its parts are being collected; row is its position in the column
// list, and the ordinal is the map key.
struct IndexColumn {
    int row;
    bool descending, unique, primary;
};

} // namespace

bool iOleDbRblToIndex(DBID* indexId, ULONG_PTR* columnCount, DBINDEXCOLUMNDESC** columnDescs, DBPROPSET* properties,
                      const wchar_t* name, const IRbl& columns)
{
    std::map<ULONG_PTR, IndexColumn> byOrdinal;
    for (int row = 0; row < columns.count(); ++row) {
        const IRb column = columns.getatk(row);
        CString entry;
        ULONG_PTR ordinal = 0;
        bool primary = false, unique = false;
        short collation = DB_COLLATION_ASC;
        for (int k = 0; iOleDbIndexItem(&entry, &ordinal, &primary, &unique, &collation, nullptr, k, column); ++k) {
            if (!column.bfind(kIndexName, k + 1))
                break;
            if (entry != name)
                continue;
            // An ordinal of 0 or one already taken ends the scan of this column, so the first
            // column to claim an ordinal keeps it.
            if (ordinal == 0 || byOrdinal.count(ordinal))
                break;
            byOrdinal[ordinal] = IndexColumn{row, collation == DB_COLLATION_DESC, unique, primary};
        }
    }
    // n is the length of the run starting at 1. Ordinals 1, 2, 4 give n = 2 against three entries
    // and fail, before anything is allocated or any output is set.
    ULONG_PTR n = 0;
    while (byOrdinal.count(n + 1))
        ++n;
    if (n != byOrdinal.size() || n == 0)
        return false;
    *indexId = DBID{};
    indexId->eKind = DBKIND_NAME;
    // The name is a BSTR while the arrays and column ids come from CoTaskMemAlloc; iOleDbFreeIndex
    // pairs each with its own release function.
    indexId->uName.pwszName = SysAllocString(name);
    *columnCount = n;
    *columnDescs = static_cast<DBINDEXCOLUMNDESC*>(CoTaskMemAlloc(sizeof(DBINDEXCOLUMNDESC) * n));
    for (ULONG_PTR i = 0; i < n; ++i) {
        const IndexColumn& c = byOrdinal[i + 1];
        DBID* id = static_cast<DBID*>(CoTaskMemAlloc(sizeof(DBID)));
        *id = DBID{};
        iOleDbRbToDBID(id, columns.getatk(c.row));
        (*columnDescs)[i].pColumnID = id;
        (*columnDescs)[i].eIndexColOrder = c.descending ? DBINDEX_COL_ORDER_DESC : DBINDEX_COL_ORDER_ASC;
    }
    const IndexColumn& first = byOrdinal[1];
    *properties = DBPROPSET{};
    properties->guidPropertySet = kPropsetIndex;
    // A fixed block with room for more than the two properties that can be added below;
    // cProperties, not the block size, says how many are in use.
    properties->rgProperties = static_cast<DBPROP*>(CoTaskMemAlloc(sizeof(DBPROP) * 10));
    memset(properties->rgProperties, 0, sizeof(DBPROP) * 10);
    auto add = [&](DBPROPID id) {
        DBPROP& p = properties->rgProperties[properties->cProperties++];
        p.dwPropertyID = id;
        p.dwOptions = DBPROPOPTIONS_OPTIONAL;
        p.vValue.vt = VT_BOOL;
        p.vValue.boolVal = VARIANT_TRUE;
    };
    // Only flags that are set become properties, taken from the column with ordinal 1. An index
    // with neither ends up with cProperties 0.
    if (first.primary)
        add(DBPROP_INDEX_PRIMARYKEY);
    if (first.unique)
        add(DBPROP_INDEX_UNIQUE);
    return true;
}

void iOleDbFreeIndex(DBID* indexId, ULONG_PTR* columnCount, DBINDEXCOLUMNDESC** columnDescs, DBPROPSET* properties)
{
    // Resetting the id afterwards changes its kind, so a second call does not free the name again.
    if (indexId && indexId->eKind == DBKIND_NAME) {
        SysFreeString(indexId->uName.pwszName);
        *indexId = DBID{};
    }
    if (columnDescs && *columnDescs) {
        for (ULONG_PTR i = 0; columnCount && i < *columnCount; ++i) {
            // What the DBID refers to is released first, then the block that holds the DBID
            // itself.
            iOleDbFreeDBID((*columnDescs)[i].pColumnID);
            CoTaskMemFree((*columnDescs)[i].pColumnID);
        }
        CoTaskMemFree(*columnDescs);
        *columnDescs = nullptr;
    }
    // Cleared only now, because the loop over the column ids needs the count.
    if (columnCount)
        *columnCount = 0;
    if (properties) {
        for (ULONG i = 0; i < properties->cProperties; ++i)
            VariantClear(&properties->rgProperties[i].vValue);
        CoTaskMemFree(properties->rgProperties);
        properties->rgProperties = nullptr;
        properties->cProperties = 0;
    }
}
