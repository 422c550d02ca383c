// CUGMultiSelect: the control's selection as an ordered list of blocks (ranges of cells). A later
// block decides over an earlier one for the cells it covers, so toggling a cell adds a one-cell
// block that selects or deselects it. Cells are enumerated block by block, each block row by row,
// each selected cell once.
#pragma once

#include "kvgriddef.h"

#include <vector>

class KVGRID_API CUGMultiSelect {
public:
    CUGMultiSelect();
    virtual ~CUGMultiSelect();
    CUGMultiSelect(const CUGMultiSelect&);
    CUGMultiSelect& operator=(const CUGMultiSelect&);

    // Off: only the current cell counts as selected and the list stays empty.
    void SelectMode(int mode) { m_mode = mode; }
    int GetSelectMode() const { return m_mode; }

    void ClearAll();
    // A new block at the cell; EndBlock moves the corner of the newest block to the cell.
    int StartBlock(int col, long row);
    int EndBlock(int col, long row);
    // A selected cell becomes unselected and the other way round.
    int ToggleCell(int col, long row);
    // A whole range added as one block.
    int AddBlock(int startCol, long startRow, int endCol, long endRow);

    // Whether the cell is selected; `block` gets the index of the deciding block.
    BOOL IsSelected(int col, long row, int* block = nullptr) const;
    BOOL IsSelection() const;
    int GetNumberBlocks() const { return static_cast<int>(m_blocks.size()); }
    // The newest block, normalised (start not after end); 1 without blocks.
    int GetCurrentBlock(int* startCol, long* startRow, int* endCol, long* endRow) const;
    // The rectangle spanning every selecting block; 1 without blocks.
    int GetTotalRange(int* startCol, long* startRow, int* endCol, long* endRow) const;

    // Every selected cell once; 0 while there is one, 1 at the end.
    virtual int EnumFirstSelected(int* col, long* row);
    virtual int EnumNextSelected(int* col, long* row);
    // The selecting blocks, normalised.
    int EnumFirstBlock(int* startCol, long* startRow, int* endCol, long* endRow);
    int EnumNextBlock(int* startCol, long* startRow, int* endCol, long* endRow);

    // Moves of the current cell (the control calls these by the kind of move). A click without
    // Shift or Control starts a new block; with Shift it extends the newest; with Control it adds
    // a block. A drag extends. A keyboard move starts a new block unless Shift is held.
    virtual void OnLClick(int col, long row, UINT nFlags);
    virtual void OnRClick(int col, long row, UINT nFlags);
    virtual void OnMouseMove(int col, long row, UINT nFlags);
    virtual void OnKeyMove(int col, long row);

    CUGCtrl* m_ctrl;
    CUGGridInfo* m_GI;
    int m_lastCol;   // the cell the last move reached
    long m_lastRow;

protected:
    struct Block {
        int startCol;
        long startRow;
        int endCol;
        long endRow;
        bool select; // false: the block deselects its cells
    };
    static Block Normal(const Block& b);
    static bool Contains(const Block& b, int col, long row);
    std::vector<Block> m_blocks;
    int m_mode;

private:
    bool FirstSelectingFrom(size_t block, int col, long row, int* outCol, long* outRow);
    size_t m_enumBlock;
    int m_enumCol;
    long m_enumRow;
    size_t m_enumBlockOnly;
};
