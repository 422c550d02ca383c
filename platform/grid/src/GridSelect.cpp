// CUGMultiSelect: blocks in order, a later block deciding over an earlier one.
#include "kvgrid.h"

#include <algorithm>

// The last cell starts as (-1, -1), which no real cell equals, so the first move to a cell counts
// as a change.
CUGMultiSelect::CUGMultiSelect()
    : m_ctrl(nullptr), m_GI(nullptr), m_lastCol(-1), m_lastRow(-1), m_mode(FALSE), m_enumBlock(0), m_enumCol(0),
      m_enumRow(0), m_enumBlockOnly(0)
{
}

CUGMultiSelect::~CUGMultiSelect() = default;
CUGMultiSelect::CUGMultiSelect(const CUGMultiSelect&) = default;
CUGMultiSelect& CUGMultiSelect::operator=(const CUGMultiSelect&) = default;

// Blocks are stored as they were dragged, with the anchor at the start, so the end may lie above
// or to the left. A block from (5, 9) to (2, 3) comes out as (2, 3) to (5, 9), with its select
// flag unchanged.
CUGMultiSelect::Block CUGMultiSelect::Normal(const Block& b)
{
    return {std::min(b.startCol, b.endCol), std::min(b.startRow, b.endRow), std::max(b.startCol, b.endCol),
            std::max(b.startRow, b.endRow), b.select};
}

// All four edges are inclusive, so a block whose start equals its end holds one cell.
bool CUGMultiSelect::Contains(const Block& b, int col, long row)
{
    Block n = Normal(b);
    return col >= n.startCol && col <= n.endCol && row >= n.startRow && row <= n.endRow;
}

void CUGMultiSelect::ClearAll()
{
    m_blocks.clear();
}

// Appends a block of one cell and keeps the earlier ones; a caller that wants a fresh selection
// calls ClearAll first, as OnLClick does.
int CUGMultiSelect::StartBlock(int col, long row)
{
    if (!m_mode)
        return KVG_ERROR;
    m_blocks.push_back({col, row, col, row, true});
    m_lastCol = col;
    m_lastRow = row;
    return KVG_SUCCESS;
}

int CUGMultiSelect::EndBlock(int col, long row)
{
    if (!m_mode)
        return KVG_ERROR;
    // With nothing to extend, the cell becomes the anchor of a new block.
    if (m_blocks.empty())
        return StartBlock(col, row);
    // The start stays as the anchor, so repeated calls during a drag resize the one block instead
    // of adding more.
    m_blocks.back().endCol = col;
    m_blocks.back().endRow = row;
    m_lastCol = col;
    m_lastRow = row;
    return KVG_SUCCESS;
}

// Earlier blocks are not split: a one cell block with the opposite state is put on top, and
// IsSelected lets it decide. Toggling (2, 0) inside a selected block adds a deselecting block, and
// toggling it again adds a selecting one.
int CUGMultiSelect::ToggleCell(int col, long row)
{
    if (!m_mode)
        return KVG_ERROR;
    m_blocks.push_back({col, row, col, row, !IsSelected(col, row)});
    m_lastCol = col;
    m_lastRow = row;
    return KVG_SUCCESS;
}

// Unlike StartBlock this leaves the last cell alone, so mouse and key moves go on comparing with
// the cell they last handled.
int CUGMultiSelect::AddBlock(int startCol, long startRow, int endCol, long endRow)
{
    if (!m_mode)
        return KVG_ERROR;
    m_blocks.push_back({startCol, startRow, endCol, endRow, true});
    return KVG_SUCCESS;
}

// The newest block that holds the cell decides. *block receives its index even when that block
// deselects, and is not written when no block holds the cell.
BOOL CUGMultiSelect::IsSelected(int col, long row, int* block) const
{
    // Testing before the decrement lets an unsigned index run down to 0 without wrapping.
    for (size_t i = m_blocks.size(); i-- > 0;) {
        if (Contains(m_blocks[i], col, row)) {
            if (block) *block = static_cast<int>(i);
            return m_blocks[i].select;
        }
    }
    return FALSE;
}

BOOL CUGMultiSelect::IsSelection() const
{
    for (const Block& b : m_blocks)
        if (b.select)
            return TRUE;
    return FALSE;
}

// The newest block, whether it selects or deselects, with its corners in order. The four pointers
// must be valid; they are not written when there are no blocks.
int CUGMultiSelect::GetCurrentBlock(int* startCol, long* startRow, int* endCol, long* endRow) const
{
    if (m_blocks.empty())
        return KVG_ERROR;
    Block n = Normal(m_blocks.back());
    *startCol = n.startCol, *startRow = n.startRow, *endCol = n.endCol, *endRow = n.endRow;
    return KVG_SUCCESS;
}

// The bounding box of the selecting blocks, which can include unselected cells: columns 0 to 1 and
// 4 to 5 give 0 to 5. Deselecting blocks do not shrink it.
int CUGMultiSelect::GetTotalRange(int* startCol, long* startRow, int* endCol, long* endRow) const
{
    bool any = false;
    for (const Block& b : m_blocks) {
        if (!b.select)
            continue;
        Block n = Normal(b);
        if (!any) {
            *startCol = n.startCol, *startRow = n.startRow, *endCol = n.endCol, *endRow = n.endRow;
            any = true;
            continue;
        }
        *startCol = std::min(*startCol, n.startCol), *startRow = std::min(*startRow, n.startRow);
        *endCol = std::max(*endCol, n.endCol), *endRow = std::max(*endRow, n.endRow);
    }
    return any ? KVG_SUCCESS : KVG_ERROR;
}

// The first cell from (col, row) on within the block (row by row) that this block is the first
// selecting block to hold and that is still selected.
bool CUGMultiSelect::FirstSelectingFrom(size_t block, int col, long row, int* outCol, long* outRow)
{
    // The scan needs ordered corners, while the stored block may run backwards.
    const Block n = Normal(m_blocks[block]);
    // The given column applies to the first row alone; later rows start again at the block's left
    // edge.
    for (long r = row; r <= n.endRow; ++r, col = n.startCol) {
        for (int c = col; c <= n.endCol; ++c) {
            // A later block may have deselected the cell.
            if (!IsSelected(c, r))
                continue;
            bool earlier = false;
            // A cell in overlapping blocks is reported with the earliest selecting one, so the
            // enumeration gives it once. With columns 0 to 2 and then 2 to 4 in one row, the
            // second block yields 3 and 4.
            for (size_t i = 0; i < block && !earlier; ++i)
                earlier = m_blocks[i].select && Contains(m_blocks[i], c, r);
            if (earlier)
                continue;
            *outCol = c, *outRow = r;
            return true;
        }
    }
    return false;
}

int CUGMultiSelect::EnumFirstSelected(int* col, long* row)
{
    if (!m_mode || !IsSelection()) {
        // Without a selection the current cell stands for it.
        if (!m_ctrl || m_GI->m_currentCol < 0 || m_GI->m_currentRow < 0)
            return KVG_ERROR;
        *col = m_GI->m_currentCol, *row = m_GI->m_currentRow;
        // Set past the last block, so the next EnumNextSelected ends after this one cell.
        m_enumBlock = m_blocks.size();
        return KVG_SUCCESS;
    }
    m_enumBlock = 0;
    const Block n = Normal(m_blocks[0]);
    // One column before the block, because EnumNextSelected steps to the right before it looks.
    m_enumCol = n.startCol - 1;
    m_enumRow = n.startRow;
    return EnumNextSelected(col, row);
}

// Continues after the cell returned last, which is kept in m_enumBlock, m_enumCol and m_enumRow.
// The position belongs to the object, so one cell enumeration can run at a time, and the blocks
// should not change during it.
int CUGMultiSelect::EnumNextSelected(int* col, long* row)
{
    for (; m_enumBlock < m_blocks.size(); ++m_enumBlock) {
        if (m_blocks[m_enumBlock].select) {
            const Block n = Normal(m_blocks[m_enumBlock]);
            int startCol = m_enumCol + 1;
            long startRow = m_enumRow;
            // Past the right edge the search goes on at the start of the next row.
            if (startCol > n.endCol) startCol = n.startCol, ++startRow;
            if (FirstSelectingFrom(m_enumBlock, startCol, startRow, col, row)) {
                m_enumCol = *col, m_enumRow = *row;
                return KVG_SUCCESS;
            }
        }
        // The position is moved to just before the next block, also when the current one was
        // skipped for deselecting.
        if (m_enumBlock + 1 < m_blocks.size()) {
            const Block next = Normal(m_blocks[m_enumBlock + 1]);
            m_enumCol = next.startCol - 1, m_enumRow = next.startRow;
        }
    }
    return KVG_ERROR;
}

// Block enumeration has a position of its own, so it does not disturb a running cell enumeration.
int CUGMultiSelect::EnumFirstBlock(int* startCol, long* startRow, int* endCol, long* endRow)
{
    m_enumBlockOnly = 0;
    return EnumNextBlock(startCol, startRow, endCol, endRow);
}

int CUGMultiSelect::EnumNextBlock(int* startCol, long* startRow, int* endCol, long* endRow)
{
    while (m_enumBlockOnly < m_blocks.size()) {
        // Advanced before the select test, so a skipped block is not looked at again.
        const Block& b = m_blocks[m_enumBlockOnly++];
        if (!b.select)
            continue;
        Block n = Normal(b);
        *startCol = n.startCol, *startRow = n.startRow, *endCol = n.endCol, *endRow = n.endRow;
        return KVG_SUCCESS;
    }
    return KVG_ERROR;
}

void CUGMultiSelect::OnLClick(int col, long row, UINT nFlags)
{
    if (!m_mode)
        return;
    // Shift wins over Control and moves the end of the newest block; Control alone toggles one
    // cell; a plain click replaces the whole selection.
    if ((nFlags & MK_SHIFT) && !m_blocks.empty()) {
        EndBlock(col, row);
    } else if (nFlags & MK_CONTROL) {
        ToggleCell(col, row);
    } else {
        ClearAll();
        StartBlock(col, row);
    }
}

void CUGMultiSelect::OnRClick(int col, long row, UINT nFlags)
{
    // A right click inside the selection keeps it (for a context menu on it).
    if (m_mode && !IsSelected(col, row))
        OnLClick(col, row, nFlags);
}

void CUGMultiSelect::OnMouseMove(int col, long row, UINT nFlags)
{
    // Mouse moves arrive many times within one cell; only a change of cell resizes the block.
    if (m_mode && (nFlags & MK_LBUTTON) && (col != m_lastCol || row != m_lastRow))
        EndBlock(col, row);
}

void CUGMultiSelect::OnKeyMove(int col, long row)
{
    // A move to the cell handled last is ignored, so it does not collapse the selection to that
    // cell.
    if (!m_mode || (col == m_lastCol && row == m_lastRow))
        return;
    // The high bit of GetKeyState means the key is down. With Shift the newest block stretches to
    // the new cell, otherwise the selection restarts there.
    if ((GetKeyState(VK_SHIFT) & 0x8000) && !m_blocks.empty()) {
        EndBlock(col, row);
        return;
    }
    ClearAll();
    StartBlock(col, row);
}
