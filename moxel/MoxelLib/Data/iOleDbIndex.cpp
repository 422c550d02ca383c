// Reading index entries from column descriptions.
#include "iOleDbIndex.h"

#include "CiMoxelRblUtil.h"
#include "RblRows.h"

#include <map>

namespace {

const short kIndexName = 415, kIndexExpression = 413, kIndexOrdinal = 450;
const short kIndexPrimary = 451, kIndexUnique = 452;

bool hasType(const IRb& column)
{
    return CiMoxelRblUtil::ColumnDataInfo(nullptr, nullptr, nullptr, column, static_cast<eUpdateFlag>(0));
}

// The entries of a column: one per Index Ordinal element.
int entryCount(const IRb& column)
{
    int n = 0;
    while (column.bfind(kIndexOrdinal, n + 1))
        ++n;
    return n;
}

CString entryName(const IRb& column, int k)
{
    return CString(column.find(kIndexName, k + 1));
}

// The first entry of the column named name, or -1.
int entryNamed(const IRb& column, const CString& name)
{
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
        duplicate = duplicate || byOrdinal.count(ordinal) > 0;
        byOrdinal[ordinal] = static_cast<unsigned>(row);
        if (ordinal == 1) {
            first = column;
            firstEntry = k;
        }
    });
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
