// Cell-by-cell comparison of two snapshot grids, rows matched by their ".key" and cells by column
// name, so that grids whose column lists differ in order or in empty columns still compare equal.
#pragma once

#include "irbl.h"

#include <string>
#include <vector>

namespace kvmain {

// What a comparison passes over: a column ("*" every column) of the rows of a type (empty: any)
// and key (empty: any); {"TABLE", "70", ""} or {"", "*", "$TDUPDATE"}.
struct Ignored {
    std::string type, column, key;
};

// The differences of b from a, one text per difference (at most limit of them): rows only in one
// grid, cells whose texts differ, and a different order among the rows of one owner (group 330).
std::vector<std::string> gridDiff(const IRbl& rowsA, const IRbl& colsA, const IRbl& rowsB, const IRbl& colsB,
                                  size_t limit = 20, const std::vector<Ignored>& ignored = {});

} // namespace kvmain
