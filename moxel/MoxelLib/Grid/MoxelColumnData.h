// Private to the column dialogs: comparing the data properties of columns (the properties a data
// source defines), until the row operations export theirs.
#pragma once

#include "irbl.h"

namespace moxeldlg {

// Every data property of a (except the ordinal with ignoreOrdinal) equals b's, and b has none a
// lacks; labels, widths, colours, formulas and index properties do not count.
bool columnDataEqual(const IRb& a, const IRb& b, bool ignoreOrdinal);
// Each data column of a with an ordinal other than 0 equals the data column of b with that ordinal,
// and both lists hold equally many such columns.
bool columnsDataEqual(const IRbl& a, const IRbl& b);

} // namespace moxeldlg
