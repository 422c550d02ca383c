// Private to the library: the data engine's row steps that the drawing engine runs on drawing grids
// (the column check before a patch, the ghost columns, the alignment of an update). The data engine
// sits above the drawing engine, so it installs them when the library loads
// (Data/CiMoxelOleDbAlign.cpp); each step treats the rows it is given as a drawing's, except the
// column check, which is the same for every grid.
#pragma once

#include "kvafx.h"

class IRbl;
struct resbuf;

namespace kvdwg {

struct DataSteps {
    // CiMoxelOleDbEngine::PrepareColumnsForWrite.
    bool (*prepareColumnsForWrite)(IRbl* gridColumns, bool resetOrdinals);
    // CiMoxelOleDbEngine::ghostData over the given ghost list, which the data engine takes for the
    // call and gives back.
    bool (*ghostData)(IRbl* rows, IRbl* columns, IRbl* ghostColumns);
    // CiMoxelOleDbEngine::alignForUpdate.
    bool (*alignForUpdate)(IRbl* updateRows, CArray<const resbuf*, const resbuf*>* updateMatches,
                           IRbl* appendRows, CArray<const resbuf*, const resbuf*>* appendSources,
                           const IRbl& gridRows, const IRbl& gridColumns, const CArray<int>& gridKeys,
                           const IRbl& dataRows, const IRbl& dataColumns, const CArray<int>& dataKeys);
    // CiMoxelOleDbEngine::MatchColumns.
    int (*matchColumns)(CArray<int>* match, const IRbl& gridColumns, const IRbl& dataColumns);
};

void setDataSteps(const DataSteps& steps);
// The installed steps (all null before the data engine installs them).
const DataSteps& dataSteps();

} // namespace kvdwg
