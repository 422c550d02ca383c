// CiMoxelOleDbEngine: the data engine, static operations that read and write row tables through
// OLE DB data sources.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "irb.h"
#include "irbl.h"

class KVLIB_API CiMoxelOleDbEngine {
public:
    // Empties match, then appends for each grid column the position of its data column or -1.
    // Returns the number of grid columns that found one.
    static int MatchColumns(CArray<int>* match, const IRbl& gridColumns, const IRbl& dataColumns);

private:
    static int matchColumn(const IRb& column, const IRbl& dataColumns);
    static int matchColumnName(const IRb& column, const IRbl& dataColumns);
    static int matchColumnOrd(const IRb& column, const IRbl& dataColumns);
};
