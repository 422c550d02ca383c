// CUGDataSource's base answers (an empty source that allows every edit and move) and the kit's own
// cell store.
#include "kvgrid.h"

#include <map>
#include <utility>

CUGDataSource::CUGDataSource() : m_ctrl(nullptr), m_ID(-1) {}
CUGDataSource::~CUGDataSource() = default;

long CUGDataSource::GetNumRows() { return 0; }
int CUGDataSource::GetNumCols() { return 0; }
// The base setters report failure instead of quietly accepting the call, so a caller must check
// for KVG_SUCCESS before relying on a new size or a stored cell.
int CUGDataSource::SetNumRows(long) { return KVG_ERROR; }
int CUGDataSource::SetNumCols(int) { return KVG_ERROR; }
int CUGDataSource::GetCell(int, long, CUGCell*) { return KVG_ERROR; }
int CUGDataSource::SetCell(int, long, CUGCell*) { return KVG_ERROR; }
int CUGDataSource::DeleteCell(int, long) { return KVG_ERROR; }

// Sets *row to -1 so that FindNext starts outside the cells. If nothing matches, *row stays -1.
int CUGDataSource::FindFirst(CString* text, int* col, long* row, long flags)
{
    if (!col || !row)
        return KVG_ERROR;
    *row = -1;
    return FindNext(text, col, row, static_cast<int>(flags));
}

// The base search walks the source's cells from the one after (*col, *row), row by row: flag 1
// partial, 2 case-insensitive, 4 upwards, 8 all columns (otherwise only column *col).
int CUGDataSource::FindNext(CString* text, int* col, long* row, int flags)
{
    if (!text || !col || !row)
        return KVG_ERROR;
    const long rows = GetNumRows();
    const int cols = GetNumCols();
    const bool allCols = flags & 8, up = flags & 4, partial = flags & 1, noCase = flags & 2;
    CString needle = *text;
    if (noCase) needle.MakeLower();
    // A search of one column needs a valid *col.
    if (!allCols && (*col < 0 || *col >= cols))
        return KVG_ERROR;
    // Cells in reading order as one sequence; a row of -1 starts before the first (after the last
    // upwards).
    const long long total = allCols ? static_cast<long long>(rows) * cols : rows;
    // With 3 columns, row 2 and column 1 give position 7, so the search goes on at 8 (row 2,
    // column 2), or at 6 when going upwards.
    long long pos = *row < 0 ? (up ? total : -1) : (allCols ? static_cast<long long>(*row) * cols + *col : *row);
    CUGCell cell;
    // Stepping before the first read skips the starting cell, so repeated calls move on from the
    // last match. The search doesn't wrap round. With no columns total is 0, so the division below
    // is never reached.
    for (pos += up ? -1 : 1; pos >= 0 && pos < total; pos += up ? -1 : 1) {
        const long r = static_cast<long>(allCols ? pos / cols : pos);
        const int c = allCols ? static_cast<int>(pos % cols) : *col;
        // One CUGCell serves all positions, so it is cleared to keep an earlier cell's text out of
        // the comparison.
        cell.ClearAll();
        if (GetCell(c, r, &cell) != KVG_SUCCESS)
            continue;
        CString hay = cell.GetText();
        if (noCase) hay.MakeLower();
        if (partial ? hay.Find(needle) >= 0 : hay == needle) {
            *col = c;
            *row = r;
            return KVG_SUCCESS;
        }
    }
    // Only a match writes *col and *row, so here they are as the caller passed them.
    return KVG_ERROR;
}

int CUGDataSource::FindNext(CString* text, int* col, long* row, int flags, short)
{
    return FindNext(text, col, row, flags);
}

// editVerified in the editor drops a key when the source's OnEditVerify returns zero, so TRUE here
// leaves the decision to the control.
int CUGDataSource::OnEditStart(int, long, CWnd**) { return TRUE; }
int CUGDataSource::OnEditVerify(int, long, CWnd*, UINT*) { return TRUE; }
int CUGDataSource::OnEditFinish(int, long, CWnd*, LPCWSTR, BOOL) { return TRUE; }
int CUGDataSource::OnEditContinue(int, long, int*, long*) { return TRUE; }
int CUGDataSource::OnCanMove(int, long, int, long) { return TRUE; }
void CUGDataSource::OnColChange(int, int) {}
void CUGDataSource::OnRowChange(long, long) {}

// Cells by (row, column); heading cells (negative numbers) are kept like any other.
struct KvgMemDataSource::Store {
    // A position without an entry has no cell, which GetCell reports as KVG_ERROR.
    std::map<std::pair<long, int>, CUGCell> cells;
};

KvgMemDataSource::KvgMemDataSource() : m_store(new Store), m_rows(0), m_cols(0) {}
KvgMemDataSource::~KvgMemDataSource() { delete m_store; }
long KvgMemDataSource::GetNumRows() { return m_rows; }
int KvgMemDataSource::GetNumCols() { return m_cols; }

int KvgMemDataSource::SetNumRows(long rows)
{
    if (rows < 0)
        return KVG_ERROR;
    // Only the count changes. Stored cells beyond it stay in the map, and SetCell doesn't raise
    // the count.
    m_rows = rows;
    return KVG_SUCCESS;
}

int KvgMemDataSource::SetNumCols(int cols)
{
    if (cols < 0)
        return KVG_ERROR;
    m_cols = cols;
    return KVG_SUCCESS;
}

int KvgMemDataSource::GetCell(int col, long row, CUGCell* cell)
{
    auto it = m_store->cells.find({row, col});
    if (it == m_store->cells.end())
        return KVG_ERROR;
    cell->AddInfoFrom(&it->second);
    return KVG_SUCCESS;
}

int KvgMemDataSource::SetCell(int col, long row, CUGCell* cell)
{
    if (!cell)
        return KVG_ERROR;
    // The index operator creates an empty cell when there is none, then the caller's information
    // is added to it.
    m_store->cells[{row, col}].AddInfoFrom(cell);
    return KVG_SUCCESS;
}

int KvgMemDataSource::DeleteCell(int col, long row)
{
    // Erasing a missing cell does nothing and still counts as success.
    m_store->cells.erase({row, col});
    return KVG_SUCCESS;
}

int KvgMemDataSource::FindNext(CString* text, int* col, long* row, int flags)
{
    return CUGDataSource::FindNext(text, col, row, flags);
}
