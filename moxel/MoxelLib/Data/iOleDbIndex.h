// The indexes of a table as its column descriptions carry them: one entry per index a column is in,
// the k-th entry made of the k-th Index Name (415), Index Expression (413), Index Ordinal (450),
// Primary Key (451), Index Unique (452) and Index Collation (453) of the column. Only columns with a
// type have entries.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "irbl.h"

// The distinct index names of the columns, in order of first appearance (case ignored); true when
// there is at least one. names may be null.
KVLIB_API bool iOleDbIndexNames(CStringArray* names, const IRbl& columns);
// The row positions of the index's columns in index order, and whether the index is the primary key,
// is unique and its expression (read from its first column). False, rows unchanged, when no column
// is in the index or its ordinals are not 1 to n. Every output may be null.
KVLIB_API bool iOleDbIndexInfo(CUIntArray* rows, bool* primary, bool* unique, CString* expression,
                               const CString& name, const IRbl& columns);
