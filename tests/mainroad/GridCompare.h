// Cell-by-cell comparison of two snapshot grids, rows matched by their ".key" and cells by column
// name, so that grids whose column lists differ in order or in empty columns still compare equal.
#pragma once

#include "irbl.h"

#include <string>
#include <vector>

namespace kvmain {

// A column of rows of one type that a comparison passes over: type "TABLE", column "70".
struct Ignored {
    std::string type, column;
};

// The differences of b from a, one text per difference (at most limit of them): rows only in one
// grid, cells whose texts differ, and a different order among the rows of one owner (group 330).
std::vector<std::string> gridDiff(const IRbl& rowsA, const IRbl& colsA, const IRbl& rowsB, const IRbl& colsB,
                                  size_t limit = 20, const std::vector<Ignored>& ignored = {});

} // namespace kvmain
