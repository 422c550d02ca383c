// Cell-by-cell comparison of two snapshot grids, rows matched by their ".key" and cells by column
// name, so that grids whose column lists differ in order or in empty columns still compare equal.
#pragma once

#include "irbl.h"

#include <string>
#include <vector>

namespace kvmain {

// The differences of b from a, one text per difference (at most limit of them): rows only in one
// grid, cells whose texts differ, and a different order of the rows both grids hold.
std::vector<std::string> gridDiff(const IRbl& rowsA, const IRbl& colsA, const IRbl& rowsB, const IRbl& colsB,
                                  size_t limit = 20);

} // namespace kvmain
