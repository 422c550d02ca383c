// Private to the write-back's sources: whether update rows carry anything to write.
#pragma once

#include "RblRows.h"

namespace kvdata {

// Whether a row has a cell that is not void (a value to write).
inline bool rowHasValue(const resbuf* row)
{
    for (const resbuf* rb = row; rb; rb = rb->next)
        if (!kvrbl::isVoidCell(rb))
            return true;
    return false;
}

// Whether any row has a value to write.
inline bool anyRowHasValue(const IRbl& rows)
{
    bool found = false;
    kvrbl::forEachRow(rows, [&](int, const resbuf* row) { found = found || rowHasValue(row); });
    return found;
}

} // namespace kvdata
