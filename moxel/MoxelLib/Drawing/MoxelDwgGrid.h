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

// The cell at one position of each row in turn, as gridCell finds it (runs of voids counted by their
// length; null past the row's end). A walk along one chain waits for each cell in turn: the rows are
// taken some at a time with their chains walked side by side, so that those waits overlap.
class ColumnCells {
public:
    ColumnCells(const IRbl* rows, int pos) : m_head(rows ? rows->getrbl() : nullptr), m_next(m_head), m_pos(pos) {}
    // The next row and its cell; false past the last row.
    bool next(const rblist** node, const resbuf** cell)
    {
        if (m_taken == m_count && !gather())
            return false;
        *node = m_nodes[m_taken];
        *cell = m_cells[m_taken++];
        return true;
    }

private:
    static constexpr int kBatch = 16;

    bool gather()
    {
        m_taken = m_count = 0;
        long long left[kBatch]; // positions of each row still to pass
        for (; m_next && m_count < kBatch; ++m_count) {
            m_nodes[m_count] = m_next;
            m_cells[m_count] = m_pos < 0 ? nullptr : m_next->rb;
            __builtin_prefetch(m_next->rb);
            left[m_count] = m_pos;
            m_next = m_next->next != m_head ? m_next->next : nullptr;
        }
        for (bool walking = true; walking;) {
            walking = false;
            for (int i = 0; i < m_count; ++i) {
                const resbuf* rb = m_cells[i];
                if (!rb || left[i] < rbcellspan(rb))
                    continue; // found, or the row ended before the position
                left[i] -= rbcellspan(rb);
                // Asked for now, read on the next round.
                m_cells[i] = rb->next;
                __builtin_prefetch(rb->next);
                walking = true;
            }
        }
        return m_count > 0;
    }

    const rblist* m_head;
    const rblist* m_next; // the first row not gathered yet; null past the last
    int m_pos;
    const rblist* m_nodes[kBatch] = {};
    const resbuf* m_cells[kBatch] = {};
    int m_count = 0, m_taken = 0;
};

// Text of any kind: the text types and the text groups (a column description's items carry their
// group codes as types).
inline bool isTextCell(const resbuf* rb) { return rb && dxftypebasic(rb->type) == RTSTR; }

} // namespace kvdwg
