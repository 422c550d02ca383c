// Layout arithmetic: columns and rows from the grid information record. With uniform row heights
// every row position is a multiplication, so a grid of any length lays out in constant time.
#include "GridImpl.h"

#include <algorithm>

namespace kvg {

// Indices from 0 up are data columns, negative ones are side heading columns. A data column past
// the end of m_colWidths has the default width, so the vector need not reach the last column; a
// heading column past its own vector has width 0.
int colWidth(const CUGGridInfo& gi, int col)
{
    if (col >= 0)
        return col < static_cast<int>(gi.m_colWidths.size()) ? gi.m_colWidths[col] : gi.m_defColWidth;
    // Heading columns count outwards from -1: column -1 reads element 0, column -2 element 1.
    const size_t i = static_cast<size_t>(-col - 1);
    return i < gi.m_sideHdgWidths.size() ? gi.m_sideHdgWidths[i] : 0;
}

// A negative row stands for a heading row. Heading rows share the heading height by integer
// division, so 50 pixels over 3 rows gives 16 for each; with no heading rows the answer is 0,
// which also avoids dividing by zero.
int rowHeight(const CUGGridInfo& gi, long row)
{
    if (row < 0)
        return gi.m_numTopHdgRows > 0 ? gi.m_topHdgHeight / gi.m_numTopHdgRows : 0;
    // The uniform flag is tested first, so in that mode stored heights have no effect. A row past
    // the end of m_rowHeights falls back to the default height.
    if (gi.m_uniformRowHeight || row >= static_cast<long>(gi.m_rowHeights.size()))
        return gi.m_defRowHeight;
    return gi.m_rowHeights[row];
}

int lockedWidth(const CUGGridInfo& gi)
{
    int w = 0;
    // Bounded by both counts, so a lock count larger than the grid adds up existing columns alone.
    for (int c = 0; c < gi.m_numLockCols && c < gi.m_numberCols; ++c)
        w += colWidth(gi, c);
    return w;
}

int lockedHeight(const CUGGridInfo& gi)
{
    // A product instead of a loop, which keeps this cheap for the functions below that call it for
    // one position at a time.
    if (gi.m_uniformRowHeight)
        return static_cast<int>(std::min<long>(gi.m_numLockRows, gi.m_numberRows)) * gi.m_defRowHeight;
    int h = 0;
    for (long r = 0; r < gi.m_numLockRows && r < gi.m_numberRows; ++r)
        h += rowHeight(gi, r);
    return h;
}

long pageRows(const CUGGridInfo& gi, int height)
{
    // The locked rows stay in view, so a page is what remains under them. With height 205, 20
    // locked and rows of 20, avail is 185 and 9 whole rows fit.
    const int avail = height - lockedHeight(gi);
    if (gi.m_uniformRowHeight)
        return std::max<long>(1, avail / std::max(1, gi.m_defRowHeight));
    long n = 0;
    // The height is added inside the condition, so the row that crosses avail ends the loop
    // uncounted and the rows after it are not visited.
    for (long r = gi.m_topRow, y = 0; r < gi.m_numberRows && (y += rowHeight(gi, r)) <= avail; ++r)
        ++n;
    // At least 1, even when the locked rows leave no room, so a page is not an empty step.
    return std::max<long>(1, n);
}

int pageCols(const CUGGridInfo& gi, int width)
{
    const int avail = width - lockedWidth(gi);
    int n = 0;
    for (int c = gi.m_leftCol, x = 0; c < gi.m_numberCols && (x += colWidth(gi, c)) <= avail; ++c)
        ++n;
    return std::max(1, n);
}

// The top row at which the last rows just fill the space under the locked ones. It depends on the
// end of the grid and not on the present m_topRow.
long maxTopRow(const CUGGridInfo& gi, int height)
{
    const int avail = height - lockedHeight(gi);
    long top = gi.m_numberRows;
    // With 100 rows of 20 and 190 pixels free, 9 whole rows fit and top becomes 91. With varied
    // heights the loop walks up from the last row while whole rows still fit, and stops at the
    // locked ones.
    if (gi.m_uniformRowHeight)
        top = gi.m_numberRows - avail / std::max(1, gi.m_defRowHeight);
    else
        for (int y = 0; top > gi.m_numLockRows && y + rowHeight(gi, top - 1) <= avail; --top)
            y += rowHeight(gi, top - 1);
    // The lower bound is applied last and wins: when everything fits, the top row is the first one
    // after the locked rows. The upper bound keeps the last row reachable when it is taller than
    // the page.
    return std::max<long>(std::min<long>(gi.m_numLockRows, gi.m_numberRows), std::min(top, gi.m_numberRows - 1));
}

int maxLeftCol(const CUGGridInfo& gi, int width)
{
    const int avail = width - lockedWidth(gi);
    int left = gi.m_numberCols;
    // The same walk from the last column backwards; column widths have no uniform shortcut.
    for (int x = 0; left > gi.m_numLockCols && x + colWidth(gi, left - 1) <= avail; --left)
        x += colWidth(gi, left - 1);
    return std::max(std::min(gi.m_numLockCols, gi.m_numberCols), std::min(left, gi.m_numberCols - 1));
}

namespace {

// Where a column or row starts: a locked one from the origin, a scrolled one from the end of the
// locked ones, counting from the first shown (backwards for one scrolled out before it).
template <typename Index, typename Size>
long long startOf(Index at, Index locked, Index first, int lockedSize, Size size)
{
    // Positions are 64 bit, since a long grid times its row height can exceed an int.
    long long pos = 0;
    if (at < locked) {
        for (Index i = 0; i < at; ++i)
            pos += size(i);
        return pos;
    }
    pos = lockedSize;
    // With 50 pixels locked, first 5 and sizes of 30, item 7 starts at 50 + 60 = 110 and item 3 at
    // 50 - 60 = -10.
    if (at >= first)
        for (Index i = first; i < at; ++i)
            pos += size(i);
    else
        for (Index i = at; i < first; ++i)
            pos -= size(i);
    return pos;
}

} // namespace

long long colX(const CUGGridInfo& gi, int col)
{
    return startOf<int>(col, gi.m_numLockCols, gi.m_leftCol, lockedWidth(gi),
                        [&](int c) { return colWidth(gi, c); });
}

long long rowY(const CUGGridInfo& gi, long row)
{
    // With uniform heights the answer comes from one multiplication, whatever the row number.
    if (gi.m_uniformRowHeight) {
        const long long h = gi.m_defRowHeight;
        if (row < gi.m_numLockRows)
            return row * h;
        // The row is widened before the subtraction, so the product is computed in 64 bits. With
        // one locked row, heights of 20 and top row 1000, row 1003 starts at 20 + 3 * 20 = 80.
        return lockedHeight(gi) + (static_cast<long long>(row) - gi.m_topRow) * h;
    }
    return startOf<long>(row, gi.m_numLockRows, gi.m_topRow, lockedHeight(gi),
                         [&](long r) { return rowHeight(gi, r); });
}

// The reverse of colX for the columns in view: -1 left of the grid or past its last column. A
// right edge belongs to the next column, and a column of width 0 is not hit.
int colAt(const CUGGridInfo& gi, int x)
{
    if (x < 0)
        return -1;
    // One running edge serves both loops, because the first scrolled column begins where the
    // locked ones end.
    int edge = 0;
    for (int c = 0; c < gi.m_numLockCols && c < gi.m_numberCols; ++c)
        if (x < (edge += colWidth(gi, c)))
            return c;
    for (int c = gi.m_leftCol; c < gi.m_numberCols; ++c)
        if (x < (edge += colWidth(gi, c)))
            return c;
    return -1;
}

long rowAt(const CUGGridInfo& gi, int y)
{
    if (y < 0)
        return -1;
    // Points above this edge belong to the locked rows, whatever m_topRow is; points from it down
    // are counted from m_topRow.
    const int locked = lockedHeight(gi);
    if (y < locked) {
        int edge = 0;
        for (long r = 0; r < gi.m_numLockRows; ++r)
            if (y < (edge += rowHeight(gi, r)))
                return r;
    }
    if (gi.m_uniformRowHeight) {
        // With 20 locked, height 20 and top row 10, y = 95 gives 10 + 75 / 20 = 13. The lower
        // limit of 1 on the height prevents a division by zero.
        const long r = gi.m_topRow + (y - locked) / std::max(1, gi.m_defRowHeight);
        return r < gi.m_numberRows ? r : -1;
    }
    int edge = locked;
    for (long r = gi.m_topRow; r < gi.m_numberRows; ++r)
        if (y < (edge += rowHeight(gi, r)))
            return r;
    return -1;
}

// Replaces the clipboard's content with the text. Once the clipboard is open, each path reaches
// CloseClipboard; otherwise other programs could not open it.
bool putClipboardText(HWND owner, const CString& text)
{
    if (!OpenClipboard(owner))
        return false;
    EmptyClipboard();
    // The terminating null is counted too, as CF_UNICODETEXT requires it.
    const size_t bytes = (static_cast<size_t>(text.GetLength()) + 1) * sizeof(wchar_t);
    // The clipboard takes memory allocated as moveable, hence the lock to get a pointer and the
    // unlock before the handle is handed over.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool done = false;
    if (mem) {
        if (void* p = GlobalLock(mem)) {
            memcpy(p, static_cast<LPCWSTR>(text), bytes);
            GlobalUnlock(mem);
            done = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
        }
        // After a successful SetClipboardData the system owns the memory and it must not be freed
        // here; on failure it is still ours.
        if (!done) GlobalFree(mem);
    }
    CloseClipboard();
    return done;
}

bool getClipboardText(HWND owner, CString* text)
{
    // The format is tested before opening, so when there is no text the clipboard is not opened
    // and needs no closing. On failure *text keeps its value.
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner))
        return false;
    bool done = false;
    // The handle stays the clipboard's property: it is locked, copied from and unlocked, but not
    // freed. The copy must be finished before CloseClipboard, after which the handle may no longer
    // be used.
    if (HANDLE mem = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(mem))) {
            *text = p;
            GlobalUnlock(mem);
            done = true;
        }
    }
    CloseClipboard();
    return done;
}

} // namespace kvg
