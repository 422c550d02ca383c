// Data properties of columns compared.
#include "MoxelColumnData.h"
#include "CiMoxelPropDesc.h"
#include "rb.h"

namespace moxeldlg {

namespace {

// Compares columns by the properties flagged as coming from a data source. columnDataEqual checks
// a against b with values, then b against a for presence. columnsDataEqual pairs data columns by
// ordinal, so their positions in the two lists may differ.
bool isDataProperty(int code, bool ignoreOrdinal)
{
    if (ignoreOrdinal && code == 90)
        return false;
    return (CiMoxelPropDesc::Flag(Moxel::apdColumn, code) & CiMoxelPropDesc::eFlagDataSource) != 0;
}

// Every data property item of a equals b's first item of that code.
bool itemsFoundIn(const IRb& a, const IRb& b, bool ignoreOrdinal, bool compareValues)
{
    for (const resbuf* p = static_cast<resbuf*>(a); p; p = p->next) {
        if (!isDataProperty(p->type, ignoreOrdinal))
            continue;
        IRb theirs = b.find(p->type);
        if (theirs.isempty())
            return false;
        if (compareValues) {
            resbuf* copy = rbdup1(p);
            if (IRb(&copy) != theirs)
                return false;
        }
    }
    return true;
}

long ordinalOf(const IRb& column)
{
    IRb ordinal = column.find(90);
    // A missing ordinal gives -1, not 0, so such a data column is still compared.
    return ordinal.isempty() ? -1 : (long)ordinal;
}

bool isData(const IRb& column)
{
    return (int)column.find(70) != 0;
}

} // namespace

bool columnDataEqual(const IRb& a, const IRb& b, bool ignoreOrdinal)
{
    // The second pass skips values because the first has already compared the codes both columns
    // hold.
    return itemsFoundIn(a, b, ignoreOrdinal, true) && itemsFoundIn(b, a, ignoreOrdinal, false);
}

bool columnsDataEqual(const IRbl& a, const IRbl& b)
{
    int countA = 0, countB = 0;
    for (int i = 0; i < a.count(); i++) {
        IRb column = a.getatk(i);
        long ordinal = ordinalOf(column);
        if (!isData(column) || ordinal == 0)
            continue;
        countA++;
        IRb match;
        for (int j = 0; j < b.count() && match.isempty(); j++) {
            IRb other = b.getatk(j);
            if (isData(other) && ordinalOf(other) == ordinal)
                match = other;
        }
        // Without a partner match is still empty, so the comparison fails at the column's first
        // data property.
        if (!columnDataEqual(column, match, false))
            return false;
    }
    for (int j = 0; j < b.count(); j++) {
        IRb other = b.getatk(j);
        if (isData(other) && ordinalOf(other) != 0)
            countB++;
    }
    // Catches extra columns in b: with ordinals 1, 2 in a and 1, 2, 3 in b the loop passes, but 2
    // differs from 3.
    return countA == countB;
}

} // namespace moxeldlg
