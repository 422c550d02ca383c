// Private to the library: the grid layer's row operations that the drawing engine's patch, merge and
// update run (CiMoxelRblUtil). The grid layer sits above the drawing engine, so it installs them when
// the library loads (Grid/CiMoxelRblUtil.cpp).
#pragma once

class IRbl;

namespace kvdwg {

struct GridSteps {
    // CiMoxelRblUtil::VerifyGrid.
    bool (*verifyGrid)(const IRbl& rows, const IRbl& columns, bool checkLabels, bool checkDataNames, bool unused);
    // CiMoxelRblUtil::rblAppendVoidCol.
    bool (*appendVoidColumn)(IRbl* rows);
    // CiMoxelRblUtil::IdleDelete.
    void (*idleDelete)(IRbl* rows);
};

void setGridSteps(const GridSteps& steps);
// The installed steps (all null before the grid layer installs them).
const GridSteps& gridSteps();

} // namespace kvdwg
