// The automation statements that the table operations' commands record for the command console, in
// the recording language. Sort, Group and Filter take the 0-based visible column plus one; the join
// the 0-based visible key and matching columns (written plus one, both -1 without a key column), as
// the Grid object's members read them.
#pragma once

#include "kvafx.h"

namespace moxelgrid {

CString SortScript(int column, bool entireRow, bool entireColumn, bool reverse, bool caseSensitive,
                   bool blankLast);
CString GroupScript(int column, bool caseSensitive, bool cutToClipboard);
CString FilterScript(int column, const CString& text, bool caseSensitive, bool matchEntireCell,
                     bool cutToClipboard);
// labels: the chosen columns, none when every column was chosen.
CString CopyScript(const CString& name, const CStringArray& labels);
CString JoinScript(const CString& other, bool unionRows, bool update, bool outer, bool addColumns, int keyColumn,
                   int matchColumn, bool caseSensitive, bool ignoreBlanks);

} // namespace moxelgrid
