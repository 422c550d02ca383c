// CiMoxelRblUtil: cell selections, row blocks and column-wide clean-ups. Selections come from
// scripts as well as from the grid, so every cell is checked before anything changes.
#include "CiMoxelRblUtil.h"

#include "PrintMessage.h"
#include "RblRows.h"

#include <set>
#include <vector>

namespace {

using kvrbl::isVoidCell;

// "(row, column) " of a cell, both counted from 1, as every message about a cell begins.
CString cellPrefix(const CPoint& cell)
{
    CString text;
    text.Format(L"(%d, %d) ", cell.y + 1, cell.x + 1);
    return text;
}

// The row number, a column of 0 or more and rising row order are checked for any selection; the
// members add what one operation needs on top. A width of -1 sets no upper limit for the column.
struct CellRules {
    const wchar_t* operation;
    bool elementCheck = false; // the cell must name an element of its row
    int width = -1;         // columns must lie below it when 0 or more
    bool columnsAscending = false;
};

// The first fault of a selection against the rows, or an empty text.
CString selectionFault(const std::vector<rblist*>& nodes, const CArray<CPoint>& cells, const CellRules& rules)
{
    // The order of the tests matters: the row number is proved to be in range before the last test
    // indexes nodes with it, and a cell is compared only with a predecessor that has passed
    // already.
    for (INT_PTR i = 0; i < cells.GetSize(); ++i) {
        const CPoint& c = cells[i];
        const wchar_t* fault = nullptr;
        if (c.y < 0 || c.y >= static_cast<LONG>(nodes.size()))
            fault = L"names a row that the grid does not have";
        else if (c.x < 0 || (rules.width >= 0 && c.x >= rules.width))
            fault = L"names a column that the grid does not have";
        else if (i > 0 && c.y < cells[i - 1].y)
            fault = L"comes after a cell of a later row; the selection must go row by row";
        else if (rules.columnsAscending && i > 0 && c.y == cells[i - 1].y && c.x <= cells[i - 1].x)
            fault = L"does not come after the cell before it in its row";
        else if (rules.elementCheck &&
                 !rbfindnth(nodes[static_cast<size_t>(c.y)]->rb, static_cast<unsigned>(c.x), true))
            fault = L"lies past the end of its row";
        if (fault)
            return cellPrefix(c) + rules.operation + L": the cell " + fault + L".";
    }
    return CString();
}

bool checkSelection(const std::vector<rblist*>& nodes, const CArray<CPoint>& cells, const CellRules& rules)
{
    CString fault = selectionFault(nodes, cells, rules);
    if (fault.IsEmpty())
        return true;
    PrintError(fault + L" Nothing changed.");
    return false;
}

bool isResultType(short type)
{
    return type >= 5000 && type <= 5099;
}

// Voids one element. Positions are columns (a void run covers as many as its length); a cell inside
// a run is empty already, and voiding the run itself would shorten the row.
void voidElement(resbuf* rb, bool resultTypesOnly)
{
    // A null element is accepted, so callers can pass on what rbfindnth gives for a row that ends
    // before the column.
    if (!rb || rb->type == RBVOIDRUN || (resultTypesOnly && !isResultType(rb->type)))
        return;
    rbfreeval(rb, true);
}

int widthOf(const IRbl& rows)
{
    const rblist* head = rows.getrbl();
    return head ? rblen(head->rb, true) : 0;
}

void padTo(IRb* row, int width)
{
    for (int n = row->length(true); n < width; ++n)
        row->appendvoid(false);
}

// Copies a block cell into the grid row at position (runs by length) unless it is blank or missing.
void pasteCell(resbuf* gridRow, int position, const resbuf* blockRow)
{
    // One position serves both sides, so a block row must be laid out in the grid's columns, as
    // SelectRowData builds it.
    const resbuf* cell = rbfindnth(blockRow, static_cast<unsigned>(position), true);
    if (!isVoidCell(cell))
        kvrbl::setCell(gridRow, position, cell);
}

} // namespace

bool CiMoxelRblUtil::Clear(IRbl* rows, const CArray<CPoint>& cells, bool entireRow, bool resultTypesOnly)
{
    if (!rows)
        return false;
    const std::vector<rblist*> nodes = kvrbl::nodesOf(*rows);
    if (!checkSelection(nodes, cells, CellRules{L"Clear", !entireRow}))
        return false;
    for (INT_PTR i = 0; i < cells.GetSize(); ++i) {
        resbuf* row = nodes[static_cast<size_t>(cells[i].y)]->rb;
        if (entireRow)
            for (resbuf* rb = row; rb; rb = rb->next)
                voidElement(rb, resultTypesOnly);
        else
            voidElement(rbfindnth(row, static_cast<unsigned>(cells[i].x), true), resultTypesOnly);
    }
    return true;
}

bool CiMoxelRblUtil::Paste(IRbl* rows, const CArray<CPoint>& cells, const IRbl* block, bool entireRow)
{
    if (!rows || !block)
        return false;
    const std::vector<rblist*> nodes = kvrbl::nodesOf(*rows);
    if (!checkSelection(nodes, cells, CellRules{L"Paste", !entireRow}))
        return false;
    const std::vector<rblist*> blockNodes = kvrbl::nodesOf(*block);
    size_t blockRow = 0;
    for (INT_PTR i = 0; i < cells.GetSize(); ++i) {
        // The block row advances when the row number changes, not per cell: selected cells in grid
        // rows 2, 2 and 5 read block rows 0, 0 and 1, and block rows from 2 on are appended below.
        const bool newRow = i == 0 || cells[i].y != cells[i - 1].y;
        if (i > 0 && newRow)
            ++blockRow;
        // With fewer block rows than selected rows, the remaining selected rows keep their values,
        // while blockRow still counts on, so that nothing is left over for the loop at the end.
        if (blockRow >= blockNodes.size())
            continue;
        resbuf* gridRow = nodes[static_cast<size_t>(cells[i].y)]->rb;
        const resbuf* source = blockNodes[blockRow]->rb;
        if (!entireRow)
            pasteCell(gridRow, cells[i].x, source);
        else if (newRow)
            for (int j = 0, n = std::min(rblen(source, true), rblen(gridRow, true)); j < n; ++j)
                pasteCell(gridRow, j, source);
    }
    // The rows a join added to the block become new rows at the end of the grid.
    for (size_t b = cells.GetSize() > 0 ? blockRow + 1 : 0; b < blockNodes.size(); ++b)
        rows->append(IRb(blockNodes[b]->rb));
    return true;
}

bool CiMoxelRblUtil::SelectRowData(IRbl* block, CArray<CPoint>* blockCells,
                                   std::unordered_map<const resbuf*, const resbuf*>* rowMap, const IRbl& rows,
                                   const CArray<CPoint>& cells, bool entireRow)
{
    if (!block)
        return false;
    // The outputs are emptied before the check, so a refused selection leaves them empty instead
    // of holding an earlier result.
    block->empty();
    if (blockCells)
        blockCells->RemoveAll();
    if (rowMap)
        rowMap->clear();
    const int width = widthOf(rows);
    const std::vector<rblist*> nodes = kvrbl::nodesOf(rows);
    // Columns must ascend because the block row is built from left to right by appending; a column
    // given twice is refused too. With entireRow neither the width nor the column order matters.
    if (!checkSelection(nodes, cells, CellRules{L"Select", false, entireRow ? -1 : width, !entireRow}))
        return false;
    IRb built;
    int blockRow = 0;
    // Finishes the block row of the cell at last: filled up with voids to the grid's width, taken
    // out of built and handed to the block. The map entry pairs two borrowed row heads, so it
    // holds only while both tables keep those chains.
    auto flush = [&](INT_PTR last) {
        padTo(&built, width);
        const resbuf* gridRow = nodes[static_cast<size_t>(cells[last].y)]->rb;
        resbuf* chain = built.getrb(true);
        if (rowMap)
            (*rowMap)[gridRow] = chain;
        block->append(&chain);
        ++blockRow;
    };
    for (INT_PTR i = 0; i < cells.GetSize(); ++i) {
        const CPoint& c = cells[i];
        const bool newRow = i == 0 || c.y != cells[i - 1].y;
        if (i > 0 && newRow)
            flush(i - 1);
        // The column stays and the row is renumbered: grid cells (row 4, column 1), (row 4, column
        // 3) and (row 7, column 1), counted from 0, become block rows 0, 0 and 1 with the same
        // columns.
        if (blockCells)
            blockCells->Add(CPoint(c.x, blockRow));
        const resbuf* gridRow = nodes[static_cast<size_t>(c.y)]->rb;
        if (entireRow) {
            if (newRow)
                built = IRb(gridRow);
            continue;
        }
        // Fills the gap since the cell before: for columns 1 and 3 one void goes in before column
        // 1 and one before column 3, so that a cell's position in the block row equals its grid
        // column.
        padTo(&built, c.x);
        resbuf* cell = kvrbl::copyCell(rbfindnth(gridRow, static_cast<unsigned>(c.x), true));
        built.append(&cell);
    }
    if (cells.GetSize() > 0)
        flush(cells.GetSize() - 1);
    return true;
}

void CiMoxelRblUtil::SelectExtendColumns(CArray<CPoint>* cells, int rowCount)
{
    if (!cells)
        return;
    // Only the last row noted is compared, so the cells must come row by row; a row that returned
    // later would be listed twice. The set sorts the columns and drops repeats.
    std::vector<LONG> selectedRows;
    std::set<LONG> columns;
    for (INT_PTR i = 0; i < cells->GetSize(); ++i) {
        const CPoint& c = (*cells)[i];
        if (selectedRows.empty() || selectedRows.back() != c.y)
            selectedRows.push_back(c.y);
        columns.insert(c.x);
    }
    // A rowCount of 0 or more replaces the selected rows with rows 0 to rowCount - 1, and 0
    // empties the selection; a negative one keeps the selected rows.
    if (rowCount >= 0) {
        selectedRows.clear();
        for (LONG r = 0; r < rowCount; ++r)
            selectedRows.push_back(r);
    }
    cells->RemoveAll();
    for (LONG r : selectedRows)
        for (LONG c : columns)
            cells->Add(CPoint(c, r));
}

void CiMoxelRblUtil::selectcell(CArray<CPoint>* cells, const CPoint& cell)
{
    if (!cells)
        return;
    // The end of the list also means that no place was found yet. With cells at columns 0 and 2 of
    // a row, column 1 of that row goes in at index 1, before the first cell that is later.
    INT_PTR at = cells->GetSize();
    for (INT_PTR i = 0; i < cells->GetSize(); ++i) {
        const CPoint& c = (*cells)[i];
        if (c == cell)
            return;
        // Row by row, columns ascending: the order every walk along a selection needs.
        if (at == cells->GetSize() && (c.y > cell.y || (c.y == cell.y && c.x > cell.x)))
            at = i;
    }
    cells->InsertAt(at, cell);
}

bool CiMoxelRblUtil::ClearColumn(IRbl* rows, int column, int beforeRow)
{
    if (!rows)
        return false;
    if (column < 0) {
        CString text;
        text.Format(L"Clear column: there is no column %d.", column + 1);
        PrintError(text);
        return false;
    }
    kvrbl::forEachRow(*rows, [&](int i, const resbuf* row) {
        // A negative beforeRow means no limit; 3 voids the column in rows 0, 1 and 2. A row too
        // short for the column yields no element and is left alone.
        if (beforeRow < 0 || i < beforeRow)
            voidElement(rbfindnth(row, static_cast<unsigned>(column), true), false);
    });
    return true;
}

bool CiMoxelRblUtil::ClearUnusedColumns(IRbl* rows, const CArray<CPoint>& cells)
{
    if (!rows)
        return false;
    const int width = widthOf(*rows);
    std::vector<bool> used(static_cast<size_t>(width), false);
    for (INT_PTR i = 0; i < cells.GetSize(); ++i) {
        const CPoint& c = cells[i];
        // The whole selection is read before the first cell is voided, so a bad column stops the
        // call with the table untouched. Only columns count here; the row of a cell matters just
        // for the message.
        if (c.x < 0 || c.x >= width) {
            CString text;
            text.Format(L"Clear unused columns: the grid has %d columns. Nothing changed.", width);
            PrintError(cellPrefix(c) + text);
            return false;
        }
        used[static_cast<size_t>(c.x)] = true;
    }
    kvrbl::forEachRow(*rows, [&](int, const resbuf* row) {
        for (int c = 0; c < width; ++c)
            if (!used[static_cast<size_t>(c)])
                voidElement(rbfindnth(row, static_cast<unsigned>(c), true), false);
    });
    return true;
}

int CiMoxelRblUtil::ClearBlankColumns(IRbl* rows, IRbl* columns)
{
    if (!rows || !columns)
        return 0;
    const int width = columns->count();
    // One walk per row: a column stays when a row is too short for it or holds a value in it.
    std::vector<bool> keep(static_cast<size_t>(width > 0 ? width : 0), false);
    kvrbl::forEachRow(*rows, [&](int, const resbuf* row) {
        int position = 0;
        for (const resbuf* rb = row; rb; rb = rb->next) {
            int span = rb->type == RBVOIDRUN ? rb->value.i32 : 1;
            if (!isVoidCell(rb) && position < width)
                keep[static_cast<size_t>(position)] = true;
            position += span > 0 ? span : 1;
        }
        // A row without elements ends at position 0 and so keeps every column.
        for (int c = position; c < width; ++c)
            keep[static_cast<size_t>(c)] = true;
    });
    int removed = 0;
    const std::vector<rblist*> nodes = kvrbl::nodesOf(*rows);
    // From the last column down, so that a removal does not shift the columns still to be looked
    // at. Column 0 is left out of the loop and stays even when it is blank.
    for (int c = width - 1; c >= 1; --c) {
        if (keep[static_cast<size_t>(c)])
            continue;
        for (rblist* node : nodes)
            rbdelat(&node->rb, c, true);
        columns->delat(c);
        ++removed;
    }
    return removed;
}
