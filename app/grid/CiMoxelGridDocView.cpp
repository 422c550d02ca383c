// CiMoxelGridDoc: what sits between the grid view's window and the document: binding the window,
// column widths, redrawing, single cells read and written, the current cell and the selection.
// Every operation does nothing (false, 0) while the document has no view or the view no window.
#include "CiMoxelGridDoc.h"

#include "CiMoxelApp.h"
#include "CiMoxelCug.h"
#include "CiMoxelDataSource.h"
#include "CiMoxelGridView.h"
#include "CiMoxelState.h"
#include "MoxelGridPrivate.h"

#include <algorithm>

namespace {

// Best fit samples fewer rows the more columns there are.
int bestFitSample(int columns)
{
    // The +1 on the column count avoids a division by zero, and the last +1 keeps at least one row
    // in the sample. With 7 columns 32768 / 8 = 4096 is capped to 1024, giving 1025 rows; with 63
    // columns 32768 / 64 = 512 gives 513.
    return std::min(32768 / (columns + 1), 1024) + 1;
}

// A void run read back as one void; its reported type as a plain void.
void collapseVoidRun(IRb& chain, unsigned short* type)
{
    if (chain.m_rb && chain.m_rb->type == RBVOIDRUN) {
        chain.empty();
        chain.m_rb = iads_newrb(RBVOID);
    }
    if (type && *type == RBVOIDRUN)
        *type = RBVOID;
}

} // namespace

// ---- The view and its window ---------------------------------------------------------------------

CiMoxelGridView* CiMoxelGridDoc::GetGridView()
{
    // The first view found is kept in m_pFirstView; while there is none, each call looks again.
    // The cast below gives null when that view is of another class.
    if (!m_pFirstView) {
        POSITION pos = GetFirstViewPosition();
        m_pFirstView = pos ? GetNextView(pos) : nullptr;
    }
    return dynamic_cast<CiMoxelGridView*>(m_pFirstView);
}

CiMoxelCug* CiMoxelGridDoc::GetGridCtrl()
{
    CiMoxelGridView* view = GetGridView();
    CiMoxelCug* grid = view ? view->GetGridCtrl() : nullptr;
    return grid && grid->GetSafeHwnd() ? grid : nullptr;
}

bool CiMoxelGridDoc::AttachGrid()
{
    CiMoxelGridView* view = GetGridView();
    CiMoxelCug* grid = view ? view->GetGridCtrl() : nullptr;
    if (!grid)
        return false;
    auto* source = new CiMoxelDataSource(this);
    view->SetDataSource(source);
    grid->SetDefDataSource(grid->AddDataSource(source));
    UpdateColumnCache();
    grid->SetGridUsingDataSource(grid->GetDefDataSource());
    // A new grid whose columns have no widths yet is fitted once.
    bool widths = false;
    moxelgrid::forEachRow(m_columns, [&](resbuf** definition) { widths = widths || rbfind(*definition, colWidth); });
    const int columns = GetColumnCount(false);
    // A width in any definition, even a hidden column's, rules the fit out. The fitted widths go
    // back into the definitions, apart from those equal to the default width, so a later attach
    // that finds one does not fit again.
    if ((CiMoxelState::m_fState & CiMoxelState::eStateNewDocument) && !widths && columns > 0) {
        grid->BestFit(0, columns - 1, bestFitSample(columns), 3);
        StoreColumnWidths();
    }
    RefreshGrid(true, true, true, false);
    grid->Moved();
    return true;
}

void CiMoxelGridDoc::rebindGrid()
{
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid)
        return;
    UpdateColumnCache();
    // Binding again resets the window's selection: only when the shape changed.
    if (grid->GetNumberRows() != GetRowCount() || grid->GetNumberCols() != GetColumnCount(false))
        grid->SetGridUsingDataSource(grid->GetDefDataSource());
}

void CiMoxelGridDoc::StoreColumnWidths()
{
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid)
        return;
    const int defaultWidth = grid->GetDefColWidth();
    int visible = 0;
    moxelgrid::forEachRow(m_columns, [&](resbuf** chain) {
        // Hidden definitions have no column in the grid, so the counter below moves only for
        // visible ones: with A, hidden B and C, A takes the width of grid column 0 and C that of
        // column 1.
        if (rbint(rbfind(*chain, colHidden), 0))
            return;
        const int width = grid->GetColWidth(visible++);
        // The default width is written only over a width the definition had.
        if (width == defaultWidth && !rbfind(*chain, colWidth))
            return;
        IRb definition(chain);
        definition.set(IRb(colWidth, width, 0));
        *chain = definition.getrb(true);
    });
}

void CiMoxelGridDoc::RedrawGrid(bool all)
{
    invalidateCells();
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid)
        return;
    if (!all) {
        grid->m_grid->Invalidate(FALSE);
        return;
    }
    if (CFrameWnd* frame = GetGridView()->GetParentFrame())
        frame->Invalidate(FALSE);
    grid->Invalidate(FALSE);
    // The headings, corner and scroll bars are windows of their own, so each is marked as well; a
    // part without a window is skipped.
    CWnd* parts[] = {grid->m_grid, grid->m_topHdg, grid->m_sideHdg, grid->m_corner, grid->m_vScroll, grid->m_hScroll};
    for (CWnd* part : parts)
        if (part && part->GetSafeHwnd())
            part->Invalidate(FALSE);
}

// ---- Single cells ------------------------------------------------------------------------------------

IRb& CiMoxelGridDoc::GetCellValue(IRb& out, int col, int row, bool asText, unsigned short* type, unsigned int* dataType)
{
    out.empty();
    CellState state;
    // A busy cursor belongs to work already under way on another cell. Its state is saved before
    // the seek below moves the cursor and restored once the value is copied out, so the outer work
    // continues on its own cell.
    const bool nested = m_cache.cursor.busy;
    if (nested)
        SaveCellState(state);
    UpdateColumnCache();
    // When the cell is not found, out stays empty and type and dataType are not filled in.
    if (SeekCell(col, row) && m_cache.cursor.current) {
        if (type)
            *type = static_cast<unsigned short>(m_cache.cursor.current->type);
        if (dataType)
            *dataType = m_cache.cell.m_nOleType;
        if (asText)
            out = IRb(m_cache.cell.GetText() ? m_cache.cell.GetText() : L"");
        else
            out.m_rb = rbdup1(m_cache.cursor.current, true);
    }
    if (nested)
        RestoreCellState(state);
    collapseVoidRun(out, type);
    return out;
}

bool CiMoxelGridDoc::PutCellValue(const IRb& value, int col, int row, bool asCommand, bool redraw)
{
    CiMoxelState setting(CiMoxelState::eStateCellType);
    // An empty value becomes an explicit void node, because the copy below needs a node to copy
    // from.
    IRb stored(value);
    if (stored.isempty())
        stored.m_rb = iads_newrb(RBVOID);
    bool done = false;
    if (asCommand) {
        done = SendSetCell(stored, col, row);
    } else {
        UpdateColumnCache();
        // The order matters: GetCellAt() places the cursor, and the row is expanded only when a
        // node is under it. The value then goes into the node the cursor holds after the
        // expansion.
        done = GetCellAt(col, row, nullptr) && m_cache.cursor.current && ExpandCurrentRow();
        if (done) {
            rbcopyval(m_cache.cursor.current, stored.m_rb, true);
            TransferCell(true);
        }
    }
    if (done && redraw)
        RedrawGrid(false);
    return done;
}

bool CiMoxelGridDoc::PutSelectedCells(const IRb& value, bool asCommand, bool redraw)
{
    // The selection is taken whole first: a write that changes the grid's shape resets it.
    std::vector<CPoint> cells;
    if (GetSelectedCells(cells, nullptr, false) == 0)
        return false;
    CiMoxelApp* app = CiMoxelApp::Get();
    const bool recording = app && app->m_bRecordScript;
    bool all = true;
    for (const CPoint& cell : cells) {
        // The write stands before the && so that a failed cell does not stop the rest: if the
        // second of three fails, the third is still tried and the result is false.
        all = PutCellValue(value, cell.x, cell.y, asCommand, false) && all;
        // One statement stands for the whole write.
        if (app)
            app->m_bRecordScript = false;
    }
    if (app)
        app->m_bRecordScript = recording;
    if (redraw)
        RedrawGrid(false);
    return all;
}

// ---- The current cell --------------------------------------------------------------------------------
// Read and moved only while no cell is being edited.

long CiMoxelGridDoc::GetCurrentRow()
{
    CiMoxelCug* grid = idleGridCtrl();
    // The grid counts from 0, the caller from 1: grid row 0 is returned as 1. No current row, or
    // no idle grid, gives -1.
    return grid && grid->GetCurrentRow() >= 0 ? grid->GetCurrentRow() + 1 : -1;
}

long CiMoxelGridDoc::GetCurrentCol()
{
    CiMoxelCug* grid = idleGridCtrl();
    return grid && grid->GetCurrentCol() >= 0 ? grid->GetCurrentCol() + 1 : -1;
}

void CiMoxelGridDoc::SetCurrentRow(long row)
{
    // Without a current column the move goes to the first one. Row 5 becomes grid row 4.
    if (CiMoxelCug* grid = idleGridCtrl())
        grid->GotoCell(std::max(grid->GetCurrentCol(), 0), row - 1);
}

void CiMoxelGridDoc::SetCurrentCol(long col)
{
    if (CiMoxelCug* grid = idleGridCtrl())
        grid->GotoCell(static_cast<int>(col - 1), std::max(grid->GetCurrentRow(), 0L));
}

// ---- The selection -----------------------------------------------------------------------------------

int CiMoxelGridDoc::GetSelectedCells(std::vector<CPoint>& cells, RECT* rect, bool asColumnIndex)
{
    cells.clear();
    RECT bounds{};
    auto grow = [&](int col, int row) {
        if (cells.empty()) {
            // The first cell sets all four sides, which is why grow() must run before the cell is
            // added to the list. The sides are inclusive: cells (2,5) and (4,3) give left 2, top
            // 3, right 4, bottom 5.
            bounds = {col, row, col, row};
            return;
        }
        bounds.left = std::min<LONG>(bounds.left, col);
        bounds.top = std::min<LONG>(bounds.top, row);
        bounds.right = std::max<LONG>(bounds.right, col);
        bounds.bottom = std::max<LONG>(bounds.bottom, row);
    };
    CiMoxelCug* grid = GetGridCtrl();
    int col = 0;
    long row = 0;
    for (int rc = grid ? grid->EnumFirstSelected(&col, &row) : KVG_ERROR; rc == KVG_SUCCESS;
         rc = grid->EnumNextSelected(&col, &row)) {
        grow(col, static_cast<int>(row));
        // Only the listed cell is converted to a column index; the rectangle keeps the column
        // numbers the grid uses.
        cells.emplace_back(asColumnIndex ? GetColumnFromVisible(col) : col, static_cast<int>(row));
    }
    if (rect && !cells.empty())
        *rect = bounds;
    return static_cast<int>(cells.size());
}

int CiMoxelGridDoc::GetSelectedColumns(std::vector<int>& columns, bool asColumnIndex)
{
    columns.clear();
    std::vector<CPoint> cells;
    GetSelectedCells(cells, nullptr, asColumnIndex);
    for (const CPoint& cell : cells) {
        if (std::find(columns.begin(), columns.end(), cell.x) != columns.end())
            continue;
        // Kept in descending order: before the first smaller one.
        auto at = std::find_if(columns.begin(), columns.end(), [&](int c) { return c < cell.x; });
        // Columns met as 2, 5, 3 end as 5, 3, 2; with no smaller column in the list the new one
        // goes to the end.
        columns.insert(at, cell.x);
    }
    return static_cast<int>(columns.size());
}

int CiMoxelGridDoc::GetSelectedRows(std::vector<int>& rows)
{
    rows.clear();
    std::vector<CPoint> cells;
    const int count = GetSelectedCells(cells, nullptr, false);
    // Only the last row added is compared, so a row is listed once as long as its cells come one
    // after another. The return value counts cells, not rows: two rows of three selected cells
    // give 6.
    for (const CPoint& cell : cells)
        if (rows.empty() || rows.back() != cell.y)
            rows.push_back(cell.y);
    return count;
}
