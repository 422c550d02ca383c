// Cells of the current snapshot grid by position and by column name, for the engine's own sources.
#pragma once

#include "CiMoxelDwgEngine.h"
#include "rbutil.h"

namespace kvdwg {

// The cell at a 0-based position (runs of voids counted by their length); null for -1 or past the end.
inline resbuf* gridCell(const resbuf* row, int pos)
{
    return pos < 0 ? nullptr : rbfindnth(row, static_cast<unsigned>(pos), true);
}

// No value: no cell, a void or a run of voids.
inline bool isVoidCell(const resbuf* rb) { return !rb || rb->type == RBVOID || rb->type == RBVOIDRUN; }

// The cell's text; empty for a void.
inline CString gridCellString(const resbuf* row, int pos)
{
    const resbuf* rb = gridCell(row, pos);
    return isVoidCell(rb) ? CString() : rbstring(rb);
}

// The text gridCellString gives, without a copy for a text value (buffer holds any other text).
inline const wchar_t* gridCellText(const resbuf* row, int pos, CString* buffer)
{
    const resbuf* rb = gridCell(row, pos);
    return isVoidCell(rb) ? L"" : rbstring_ufq(buffer, rb);
}

// The position of a column name in a name-to-position map, -1 when absent.
inline int gridColumnOf(const CMap<CString, LPCWSTR, int, int>& map, LPCWSTR name)
{
    int pos = -1;
    return map.Lookup(name, pos) ? pos : -1;
}

// The position of a column of the engine's column index (dxg_cols), -1 when absent.
inline int gridColumnOf(LPCWSTR name)
{
    return gridColumnOf(CiMoxelDwgEngine::msciCOLUMNS, name);
}

// Text of any kind: the text types and the text groups (a column description's items carry their
// group codes as types).
inline bool isTextCell(const resbuf* rb) { return rb && dxftypebasic(rb->type) == RTSTR; }

} // namespace kvdwg
