/*
 * Works on grid tables kept as circular lists, in which each node holds the item chain of one row
 * or one column. Column properties are found by group code, and the public lookups share the same
 * file-local readers, so a missing item is treated alike in them. Matching columns by label gives
 * a position map, which the join then uses to decide what to append. Functions that widen rows
 * must write the chain back into its node.
 */
#include "CiMoxelRblUtil.h"

#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "PrintMessage.h"
#include "rblist.h"

#include <cwchar>

namespace {

const short kLabel = 6;
const short kName = 1;
const short kType = 70;
const short kOrdinal = 90;
const short kIndex = 96;

// The rows of a table in order; the table's cursor is never touched.
template <typename Fn> void forEachRow(const IRbl& table, Fn fn)
{
    // The list is circular: a null head means an empty table, otherwise the walk ends on coming
    // back to the head, which is why the test follows the body.
    const rblist* head = table.getrbl();
    const rblist* node = head;
    int i = 0;
    if (node)
        do {
            fn(i++, node->rb);
            node = node->next;
        } while (node != head);
}

bool hasItem(const resbuf* column, short code) { return rbfind(column, code) != nullptr; }

CString itemText(const resbuf* column, short code)
{
    const resbuf* rb = rbfind(column, code);
    return rb ? rbstring(rb) : CString();
}

// Parses the printed value as decimal, so an item whose text has no leading number gives 0; absent
// is returned just for a missing item.
long itemLong(const resbuf* column, short code, long absent)
{
    const resbuf* rb = rbfind(column, code);
    if (!rb)
        return absent;
    return std::wcstol(rbstring(rb).GetString(), nullptr, 10);
}

// Fills whichever outputs are given even when the answer is false. The answer is whether the type
// is non-zero, so a column without a type item has no data column.
bool dataInfo(long* ordinal, CString* name, DBTYPEENUM* type, const resbuf* column, int mode)
{
    long ord = itemLong(column, kOrdinal, -1);
    // With bit 0x400000 set, ordinal 0 becomes -2, which keeps it apart from the -1 of a missing
    // ordinal.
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

// Gives one map entry per column: the first position in other with the same label, ignoring case,
// or -1. Labels A, B, C against c, A give 1, -1, 0 and the result 2.
int CiMoxelRblUtil::ColumnMap(CArray<int>* map, const IRbl& columns, const IRbl& other, bool skipIndexed)
{
    map->RemoveAll();
    CStringArray otherLabels;
    forEachRow(other, [&](int, const resbuf* col) { otherLabels.Add(itemText(col, kLabel)); });
    int matched = 0;
    forEachRow(columns, [&](int, const resbuf* col) {
        int entry = -1;
        // An index item of -1 counts as no index, so such a column still takes part in the
        // matching.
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

// Appends the columns of other whose position the map does not hold, then gives each row as many
// void cells, so that row width and column count grow together.
void CiMoxelRblUtil::JoinColumns(IRbl* rows, IRbl* columns, const IRbl& other)
{
    CArray<int> map;
    ColumnMap(&map, *columns, other, false);
    int added = 0;
    forEachRow(other, [&](int j, const resbuf* col) {
        for (int i = 0; i < map.GetSize(); ++i)
            if (map[i] == j)
                return;
        // The appended copy drops its index item; the column in other keeps its own.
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
                IRb row(&node->rb);
                for (int k = 0; k < added; ++k)
                    row.appendvoid(false);
                // A row that was empty has just got its first element, so the node's pointer must
                // be set again.
                node->rb = row.getrb(true);
                node = node->next;
            } while (node != head);
    }
}

// Uneven rows fail without a message, while a duplicate is reported. Labels and names are compared
// with case here, so "Area" and "AREA" pass although ColumnMap would match them.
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
        // The walk cannot be stopped from inside, so after the first duplicate the remaining calls
        // return at once and one error is printed.
        if (!ok)
            return;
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
            // Columns without a type or a name are left out, so several may exist; two empty
            // labels, however, do count as duplicates above.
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

// Takes the first typed column whose name matches without regard to case. A null name is searched
// as empty text. The outputs are written on a match and otherwise keep their values.
bool CiMoxelRblUtil::ColumnDataInfoName(int* index, long* ordinal, DBTYPEENUM* type, const IRbl& columns,
                                        const wchar_t* name, eUpdateFlag mode)
{
    int found = -1;
    forEachRow(columns, [&](int i, const resbuf* col) {
        CString colName;
        long ord = 0;
        DBTYPEENUM t = DBTYPE_EMPTY;
        if (found != -1 || !dataInfo(&ord, &colName, &t, col, static_cast<int>(mode)))
            return;
        if (colName.CompareNoCase(name ? name : L"") != 0)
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
        // The item itself must exist, or a search for -1 would match columns that have no ordinal.
        // Mode 0 leaves ordinal 0 as it is.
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

// Widens the rows alone; the caller has to add a column as well, or VerifyGrid will find the
// widths uneven.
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

// The list is empty on return either way, but the list object stays with the caller. Null is
// ignored.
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
