// The grid control kit over real windows under the test display: painting of visible cells only,
// moves by keys, clicks and the wheel, selections, in-place editing with its notifications,
// clipboard text of cell blocks, cell types and their scroll notices, joined cells, headings and the
// row numbers' width, best fit and printing.
#include "GridKitSupport.h"

#include <algorithm>
#include <cstdio>

using namespace gridkit;

namespace {

// Drives the grid control with keys, mouse messages and direct calls, then compares what it
// reports with what the table and the recorded events hold. Each test opens its own grid through
// the fixture, and most steps start from the cell, selection or text that the step before left, so
// their order matters. Cells are written column first in calls and result pairs, but the table's
// maps and its set of deleted cells are keyed row first. Posted mouse messages need a pump before
// their effect can be checked. Pictures are captured along the way, and helper cell types record
// what the control tells them.
std::pair<int, long> current(CUGCtrl& grid)
{
    return {grid.GetCurrentCol(), grid.GetCurrentRow()};
}

// Gives an empty string when the clipboard cannot be opened or holds no Unicode text. The memory
// handle stays the clipboard's, so it is unlocked after the copy but not freed.
CString clipboardText()
{
    CString text;
    if (OpenClipboard(nullptr)) {
        if (HANDLE mem = GetClipboardData(CF_UNICODETEXT)) {
            text = static_cast<const wchar_t*>(GlobalLock(mem));
            GlobalUnlock(mem);
        }
        CloseClipboard();
    }
    return text;
}

std::string utf8(const CString& s)
{
    // The std::string copies the bytes before the CW2A temporary is destroyed at the end of the
    // statement.
    return std::string(CW2A(s, CP_UTF8));
}

// Compares whole lines, so the expected text must match what RecordingGrid::note builds down to
// its spaces.
bool hasEvent(const RecordingGrid& grid, const std::string& line)
{
    for (const std::string& e : grid.m_events)
        if (e == line) return true;
    return false;
}

} // namespace

TEST_F(GridFixture, PaintAsksOnlyForVisibleCellsAndHoldsNoObjectsPerCell)
{
    open(100000, 113, true);
    pump(100);
    const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    // Reset after the opening paint has been pumped, so that the count covers just the repaint
    // forced below.
    m_source->m_gets = 0;
    m_grid.RedrawAll();
    m_grid.m_grid->UpdateWindow();
    const long rows = m_grid.GetBottomRow() - m_grid.GetTopRow() + 1;
    const long cols = m_grid.GetRightCol() - m_grid.GetLeftCol() + 1;
    // The limits are loose on purpose of the count alone: with 20 rows by 8 columns in view, more
    // than 80 and at most 21 * 9 * 2 = 378 requests pass. That leaves room for one more row and
    // column and for two requests per cell, yet is far below the table's 11.3 million cells.
    EXPECT_GT(m_source->m_gets, rows * cols / 2) << "the visible cells were painted";
    EXPECT_LE(m_source->m_gets, (rows + 1) * (cols + 1) * 2) << "no cell outside the view was asked for";
    CRect area;
    m_grid.m_grid->GetClientRect(&area);
    for (int page = 0; page < 40; ++page) {
        m_grid.MoveTopRow(KVG_PAGEDOWN);
        m_grid.m_grid->UpdateWindow();
    }
    // The integer division drops a row that is partly shown: a height of 390 with rows of 20 gives
    // pages of 19, so 40 pages end at row 760.
    EXPECT_EQ(40L * (area.Height() / m_grid.GetDefRowHeight()), m_grid.GetTopRow()) << "a page is the rows wholly shown";
    const DWORD gdiAfter = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    EXPECT_LE(gdiAfter, gdiBefore + 2) << "painting keeps no objects";
    pressKey(VK_END, VK_CONTROL);
    // Indexes count from 0, so the last of 113 columns and 100,000 rows is 112, 99999.
    EXPECT_EQ(std::make_pair(112, 99999L), current(m_grid));
    EXPECT_LE(m_grid.GetTopRow(), 99999);
    EXPECT_GE(m_grid.GetBottomRow(), 99999) << "the last row is in view";
    EXPECT_TRUE(m_grid.m_vScroll->IsWindowVisible() && m_grid.m_hScroll->IsWindowVisible());
    capture(L"grid-kit-large");
}

TEST_F(GridFixture, KeysClicksAndWheelMoveTheCurrentCellAndView)
{
    open(200, 10);
    click(0, 0);
    ASSERT_EQ(std::make_pair(0, 0L), current(m_grid));
    CRect area;
    m_grid.m_grid->GetClientRect(&area);
    const long page = area.Height() / m_grid.GetDefRowHeight();
    // Each case starts where the one before left the current cell, so they cannot be reordered
    // freely. With a page of 19 rows, VK_NEXT goes from row 1 to row 20 and VK_PRIOR comes back to
    // row 1.
    struct Case {
        WORD key, modifier;
        int col;
        long row;
    } cases[] = {
        {VK_DOWN, 0, 0, 1},          {VK_RIGHT, 0, 1, 1},           {VK_NEXT, 0, 1, 1 + page},
        {VK_PRIOR, 0, 1, 1},         {VK_END, VK_CONTROL, 9, 199},  {VK_HOME, VK_CONTROL, 0, 0},
        {VK_TAB, 0, 1, 0},           {VK_TAB, VK_SHIFT, 0, 0},      {VK_UP, 0, 0, 0} /* stays at the top */,
        {VK_END, 0, 9, 0},           {VK_LEFT, VK_CONTROL, 0, 0},
    };
    for (const Case& c : cases) {
        pressKey(c.key, c.modifier);
        EXPECT_EQ(std::make_pair(c.col, c.row), current(m_grid)) << "key " << c.key << " with " << c.modifier;
    }
    click(2, 3);
    EXPECT_EQ(std::make_pair(2, 3L), current(m_grid));
    // The table's OnCanMove answers 0 for this one cell, given as column and row, which is the
    // cell right of the current one.
    m_source->m_blockedCell = {3, 3};
    pressKey(VK_RIGHT);
    EXPECT_EQ(std::make_pair(2, 3L), current(m_grid)) << "the data source refused the move";

    // The system's own setting decides how far a notch scrolls; 3 stands if the call below does
    // not fill it in.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const long top = m_grid.GetTopRow();
    // The signed distance travels in the high word of wParam, and a negative one scrolls down,
    // hence the cast to WORD.
    PostMessageW(m_grid.m_grid->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    pump();
    EXPECT_EQ(top + static_cast<long>(lines), m_grid.GetTopRow());
    // This turn is upwards, where the view has room to move after the notch down, so an unchanged
    // top row shows that the part notch was held back.
    PostMessageW(m_grid.m_grid->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA - 1)), 0);
    pump();
    EXPECT_EQ(top + static_cast<long>(lines), m_grid.GetTopRow()) << "less than a notch moves nothing";
    EXPECT_EQ(std::make_pair(2, 3L), current(m_grid)) << "the wheel moves the view, not the cell";
    capture(L"grid-kit-moves");
}

TEST_F(GridFixture, SelectionFollowsClicksDragsAndShiftKeys)
{
    open(50, 8);
    using Cells = std::vector<std::pair<int, long>>;
    click(1, 1);
    click(3, 2, MK_SHIFT);
    // The enumeration gives cells row by row, left to right within a row, and the comparison
    // depends on that order.
    EXPECT_EQ((Cells{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}), selectedCells());
    click(5, 5, MK_CONTROL);
    click(2, 1, MK_CONTROL); // a second Control click on a selected cell takes it out
    EXPECT_EQ((Cells{{1, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {5, 5}}), selectedCells());

    HWND wnd = m_grid.m_grid->m_hWnd;
    // The whole drag is queued before anything is handled, so the cell centres are worked out on a
    // view that has not moved. Columns 0 to 2 by rows 10 to 12 make 9 cells, and the earlier
    // selection must be gone for the count to hold.
    postMouse(wnd, WM_LBUTTONDOWN, MK_LBUTTON, cellCentre(0, 10));
    postMouse(wnd, WM_MOUSEMOVE, MK_LBUTTON, cellCentre(1, 11));
    postMouse(wnd, WM_MOUSEMOVE, MK_LBUTTON, cellCentre(2, 12));
    postMouse(wnd, WM_LBUTTONUP, 0, cellCentre(2, 12));
    pump();
    EXPECT_EQ(9u, selectedCells().size()) << "a drag selects the rectangle it spans, alone";
    pressKey(VK_DOWN, VK_SHIFT);
    // The block now spans rows 10 to 13: 3 columns by 4 rows.
    EXPECT_EQ(12u, selectedCells().size()) << "Shift+Down extends the block by a row";
    EXPECT_TRUE(m_grid.IsSelected(0, 13) && m_grid.IsSelected(2, 13));
    capture(L"grid-kit-selection");
    pressKey(VK_DOWN);
    // The extended block ended at column 2, row 13, so a plain Down lands on row 14.
    EXPECT_EQ((Cells{{2, 14}}), selectedCells()) << "a plain move starts a new selection";

    // Overlapping blocks give each cell once; ranges past the grid are refused whole.
    m_grid.ClearSelections();
    EXPECT_EQ(KVG_SUCCESS, m_grid.SelectRange(0, 0, 2, 2));
    EXPECT_EQ(KVG_SUCCESS, m_grid.SelectRange(1, 1, 3, 3));
    // Two blocks of 9 cells share the 4 cells from 1,1 to 2,2, so 9 + 9 - 4 = 14 are left.
    EXPECT_EQ(14u, selectedCells().size());
    // Column 8 is one past the last of 8 columns. The count checked next shows that the valid part
    // of the range was not added either.
    EXPECT_EQ(KVG_ERROR, m_grid.SelectRange(0, 0, 8, 1));
    EXPECT_EQ(14u, selectedCells().size());
}

TEST_F(GridFixture, TypingEditsInPlaceWithItsNotifications)
{
    open(20, 6);
    m_source->m_readOnlyCols = {4};
    click(1, 1);
    // No F2 is needed: the first character opens the editor and is part of the text.
    typeText(L"hello");
    ASSERT_TRUE(m_grid.m_GI->m_editInProgress);
    CWnd* edit = m_grid.GetEditClass();
    ASSERT_TRUE(edit && edit->IsWindowVisible());
    capture(L"grid-kit-editing");
    pressKey(VK_RETURN);
    EXPECT_EQ(CString(L"hello"), m_source->text(1, 1));
    EXPECT_TRUE(hasEvent(m_grid, "start 1,1")) << "the control was asked before the edit";
    EXPECT_TRUE(hasEvent(m_grid, "finish 1,1 hello"));
    EXPECT_TRUE(m_grid.m_GI->m_editInProgress && m_grid.m_GI->m_editRow == 2) << "Enter continues below";
    pressKey(VK_ESCAPE);
    EXPECT_FALSE(m_grid.m_GI->m_editInProgress);
    // The space at the end belongs to the line: note puts one before the text, and the text of
    // this cancelled edit is empty.
    EXPECT_TRUE(hasEvent(m_grid, "cancel 1,2 "));
    EXPECT_EQ(CString(), m_source->text(1, 2)) << "a cancelled edit stores nothing";
    EXPECT_EQ(m_grid.m_grid->m_hWnd, ::GetFocus()) << "the grid has the keys again";

    // Enter had moved on to row 2, so Up returns to the cell holding "hello" before it is edited
    // again.
    pressKey(VK_UP);
    pressKey(VK_F2); // edits the text as it is, caret at its end
    typeText(L"!");
    pressKey(VK_TAB);
    EXPECT_EQ(CString(L"hello!"), m_source->text(1, 1));
    EXPECT_TRUE(m_grid.m_GI->m_editInProgress && m_grid.m_GI->m_editCol == 2) << "Tab continues to the right";
    pressKey(VK_ESCAPE);

    // A read-only cell opens no editor; the control's verify drops the keys it refuses.
    click(4, 4);
    typeText(L"x");
    EXPECT_FALSE(m_grid.m_GI->m_editInProgress);
    EXPECT_EQ(CString(), m_source->text(4, 4));
    click(3, 4);
    // RecordingGrid::OnEditVerify refuses letters in column 3, so "1a2b" is stored as "12".
    typeText(L"1a2b");
    pressKey(VK_RETURN);
    EXPECT_EQ(CString(L"12"), m_source->text(3, 4));
    pressKey(VK_ESCAPE);

    // A refused finish keeps the editor open with the text.
    m_grid.m_refuseFinish = true;
    click(0, 7);
    typeText(L"z");
    pressKey(VK_RETURN);
    EXPECT_TRUE(m_grid.m_GI->m_editInProgress);
    EXPECT_EQ(CString(), m_source->text(0, 7));
    m_grid.m_refuseFinish = false;
    // The same editor is still open, so Enter alone finishes it now, without typing the text
    // again.
    pressKey(VK_RETURN);
    EXPECT_EQ(CString(L"z"), m_source->text(0, 7));
    pressKey(VK_ESCAPE);

    // Tab goes into a joined range at its first cell and past it on the next Tab.
    ASSERT_EQ(KVG_SUCCESS, m_grid.JoinCells(1, 10, 2, 10));
    click(0, 10);
    typeText(L"a");
    pressKey(VK_TAB);
    EXPECT_EQ(1, m_grid.m_GI->m_editCol);
    typeText(L"b");
    pressKey(VK_TAB);
    EXPECT_EQ(3, m_grid.m_GI->m_editCol) << "past the joined range";
    pressKey(VK_ESCAPE);
    EXPECT_EQ(CString(L"b"), m_source->text(1, 10));
    EXPECT_EQ(CString(), m_source->text(2, 10)) << "a joined range keeps its text in its first cell";
}

TEST_F(GridFixture, CellBlocksCopyAndPasteAsTabSeparatedText)
{
    open(10, 4);
    m_source->m_readOnlyCols = {3};
    // Keys are row first: {0, 1} is row 0, column 1. The block reads a, b over c, d.
    m_source->m_cells = {{{0, 0}, L"a"}, {{0, 1}, L"b"}, {{1, 0}, L"c"}, {{1, 1}, L"d"}};
    click(0, 0);
    click(1, 1, MK_SHIFT);
    pressKey('C', VK_CONTROL);
    // The last row ends with CR LF as well, which the paste cases below must not take for a
    // further empty row.
    EXPECT_EQ("a\tb\r\nc\td\r\n", utf8(clipboardText())) << "rows end with CR LF as spreadsheets give them";

    // The cases share one table, so later ones see earlier text: the leading tab in the second
    // clears the "x" of the first. A short row still gives a rectangular selection, a final CR LF
    // adds no row, and LF or CR alone ends a row too. In the fourth, pasted from column 1, "r"
    // meets read-only column 3 and "s" and "t" fall past the last column, yet the selection
    // reaches column 3.
    struct Case {
        const wchar_t* text;
        int col;
        long row;
        std::vector<std::pair<std::pair<int, long>, const wchar_t*>> cells; // expected afterwards
        int endCol;
        long endRow; // the selection made, -1 when none
    } cases[] = {
        {L"x\ty\r\nz", 0, 5, {{{0, 5}, L"x"}, {{1, 5}, L"y"}, {{0, 6}, L"z"}}, 1, 6},
        {L"\tq", 0, 5, {{{0, 5}, L""}, {{1, 5}, L"q"}}, 1, 5},
        {L"1\t2\r\n", 0, 8, {{{0, 8}, L"1"}, {{1, 8}, L"2"}, {{0, 9}, L""}}, 1, 8},
        {L"p\tq\tr\ts\tt", 1, 9, {{{1, 9}, L"p"}, {{2, 9}, L"q"}, {{3, 9}, L""}}, 3, 9},
        {L"u\nv\rw", 2, 0, {{{2, 0}, L"u"}, {{2, 1}, L"v"}, {{2, 2}, L"w"}}, 2, 2},
    };
    for (const Case& c : cases) {
        m_grid.GotoCell(c.col, c.row);
        EXPECT_EQ(KVG_SUCCESS, m_grid.Paste(CString(c.text)));
        for (const auto& cell : c.cells)
            EXPECT_EQ(CString(cell.second), m_source->text(cell.first.first, cell.first.second))
                << utf8(c.text) << " at " << cell.first.first << "," << cell.first.second;
        int sc, ec;
        long sr, er;
        // Asserted rather than expected, because the four values are not set unless the call
        // succeeds.
        ASSERT_EQ(KVG_SUCCESS, m_grid.m_multiSelect->GetTotalRange(&sc, &sr, &ec, &er)) << utf8(c.text);
        EXPECT_EQ(std::make_tuple(c.col, c.row, c.endCol, c.endRow), std::make_tuple(sc, sr, ec, er)) << utf8(c.text);
    }
    EXPECT_TRUE(m_source->m_deleted.count({5, 0})) << "an empty field clears its cell";

    // The keyboard's paste and cut.
    click(0, 3);
    // The clipboard still holds the block copied at the start, since Paste above was handed its
    // text directly. Placed at 0,3, its "d" lands one column right and one row down, at 1,4.
    pressKey('V', VK_CONTROL);
    EXPECT_EQ(CString(L"a"), m_source->text(0, 3));
    EXPECT_EQ(CString(L"d"), m_source->text(1, 4));
    click(1, 1);
    pressKey('X', VK_CONTROL);
    // The click reduced the selection to one cell, so the cut text is a single field with its line
    // end.
    EXPECT_EQ("d\r\n", utf8(clipboardText()));
    EXPECT_EQ(CString(), m_source->text(1, 1));
}

namespace {

// A cell type of the test's own: a solid colour, and an editor area that leaves room at the right.
class SwatchType : public CUGCellType {
public:
    int m_draws = 0;
    void OnDraw(CDC* dc, RECT* rect, int, long, CUGCell*, int, int) override
    {
        ++m_draws;
        dc->FillSolidRect(rect, RGB(0, 128, 255));
    }
    BOOL GetEditArea(RECT* rect) override
    {
        // Keeps 20 pixels at the right out of the editor's reach; the test checks the editor's
        // width against this number.
        rect->right -= 20;
        return TRUE;
    }
};

COLORREF pixelOf(CWnd* wnd, POINT at)
{
    // Pending painting is done first, as the pixel is read back from the window itself.
    wnd->UpdateWindow();
    HDC dc = ::GetDC(wnd->m_hWnd);
    const COLORREF colour = GetPixel(dc, at.x, at.y);
    ::ReleaseDC(wnd->m_hWnd, dc);
    return colour;
}

} // namespace

TEST_F(GridFixture, CellTypesDrawClickAndNotify)
{
    open(6, 4);
    SwatchType swatch;
    const int index = m_grid.AddCellType(&swatch);
    EXPECT_EQ(index, m_grid.AddCellType(&swatch)) << "a type registers once";
    // Column 1 becomes check boxes and column 2 swatches, through the type the table sets on each
    // cell it hands out.
    m_source->m_typeOfCol = {{1, KVG_CT_CHECKBOX}, {2, index}};
    m_grid.RedrawAll();
    pump();
    EXPECT_GT(swatch.m_draws, 0);
    EXPECT_EQ(RGB(0, 128, 255), pixelOf(m_grid.m_grid, cellCentre(2, 3)));

    // A click on the box toggles the check box cell and tells the control: id*100 + msg*10 + state.
    CRect cell;
    m_grid.GetCellRect(1, 2, &cell);
    // BoxRect is given the cell without its last pixel column and row, so that the click lands
    // where the type places its box.
    const CRect box = KvgCheckBoxType::BoxRect(CRect(cell.left, cell.top, cell.right - 1, cell.bottom - 1));
    const POINT onBox = box.CenterPoint();
    postMouse(m_grid.m_grid->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, onBox);
    postMouse(m_grid.m_grid->m_hWnd, WM_LBUTTONUP, 0, onBox);
    pump();
    EXPECT_EQ(CString(L"1"), m_source->text(1, 2));
    // 111 is 1 * 100 + 1 * 10 + 1, the last digit being the new state; the Space key below turns
    // it to 0 and gives 110.
    EXPECT_TRUE(hasEvent(m_grid, "notify 1,2 #111"));
    capture(L"grid-kit-celltypes");
    pressKey(VK_SPACE);
    EXPECT_EQ(CString(L"0"), m_source->text(1, 2));
    EXPECT_TRUE(hasEvent(m_grid, "notify 1,2 #110"));
    typeText(L"x");
    EXPECT_FALSE(m_grid.m_GI->m_editInProgress) << "a check box is not typed into";

    // The editor keeps out of the part the cell type keeps for itself.
    click(2, 1);
    pressKey(VK_F2);
    ASSERT_TRUE(m_grid.m_GI->m_editInProgress);
    CRect editRect;
    m_grid.GetEditClass()->GetWindowRect(&editRect);
    // A column 80 pixels wide would leave an editor of 80 - 1 - 20 = 59, the 20 being what
    // SwatchType::GetEditArea takes off.
    EXPECT_EQ(m_grid.GetColWidth(2) - 1 - 20, editRect.Width());
    pressKey(VK_ESCAPE);
}

TEST_F(GridFixture, JoinedCellsShowAndMoveAsOne)
{
    open(10, 6);
    m_source->m_cells[{1, 1}] = L"one text over six cells";
    // The corners span columns 1 to 3 and rows 1 to 2, with the text in the first cell at 1,1.
    ASSERT_EQ(KVG_SUCCESS, m_grid.JoinCells(3, 2, 1, 1)) << "corners in any order";
    // This range shares cells 2,2 and 3,2 with the first one. The next ends at column 6, one past
    // the last.
    EXPECT_EQ(KVG_ERROR, m_grid.JoinCells(2, 2, 4, 4)) << "joined ranges do not overlap";
    EXPECT_EQ(KVG_ERROR, m_grid.JoinCells(5, 8, 6, 9)) << "a range past the grid";
    CUGCell cell;
    m_grid.GetCellIndirect(2, 2, &cell);
    EXPECT_TRUE(cell.IsPropertySet(KVG_CELL_JOINED));
    // The position goes in as a cell of the range, here its last, and comes back as the first
    // cell, with the end in the other two.
    int col = 3, endCol;
    long row = 2, endRow;
    ASSERT_EQ(KVG_SUCCESS, m_grid.GetJoinRange(&col, &row, &endCol, &endRow));
    EXPECT_EQ(std::make_tuple(1, 1L, 3, 2L), std::make_tuple(col, row, endCol, endRow));

    click(3, 2);
    EXPECT_EQ(std::make_pair(1, 1L), current(m_grid)) << "a click inside makes the range current";
    // The step starts at column 1 and skips columns 2 and 3, which belong to the same range.
    pressKey(VK_RIGHT);
    EXPECT_EQ(std::make_pair(4, 1L), current(m_grid)) << "across the range in one step";
    pressKey(VK_LEFT);
    EXPECT_EQ(std::make_pair(1, 1L), current(m_grid));
    pressKey(VK_LEFT);
    EXPECT_EQ(std::make_pair(0, 1L), current(m_grid));
    capture(L"grid-kit-joined");
    // Any cell of the range will do to name it: 2,2 is neither its first nor its last.
    EXPECT_EQ(KVG_SUCCESS, m_grid.UnJoinCells(2, 2));
    m_grid.GetCellIndirect(2, 2, &cell);
    EXPECT_FALSE(cell.IsPropertySet(KVG_CELL_JOINED));
}

TEST_F(GridFixture, HeadingEdgesSizeColumnsAndBestFitMeasures)
{
    open(200, 4, false, 400, 300);
    const int width = m_grid.GetColWidth(0);
    HWND heading = m_grid.m_topHdg->m_hWnd;
    // The press is on the last pixel of column 0, the edge that can be dragged. The new width is
    // the position of the release, not the distance moved: from width - 1 to width + 40 is 41
    // pixels, but the column grows by 40.
    postMouse(heading, WM_LBUTTONDOWN, MK_LBUTTON, {width - 1, 5});
    postMouse(heading, WM_MOUSEMOVE, MK_LBUTTON, {width + 40, 5});
    postMouse(heading, WM_LBUTTONUP, 0, {width + 40, 5});
    pump();
    EXPECT_EQ(width + 40, m_grid.GetColWidth(0));
    EXPECT_TRUE(hasEvent(m_grid, "colsized 0," + std::to_string(width + 40))) << "told with the new width";

    // Row 150 is far below the view, so the width checked below shows that the fit reaches rows
    // not on screen.
    m_source->m_cells[{150, 2}] = L"a text much longer than a column is wide";
    EXPECT_EQ(KVG_SUCCESS, m_grid.BestFit(2, 2, 0, 0));
    CClientDC dc(m_grid.m_grid);
    // The DC must hold the grid's own font for the measured width to be comparable. The previous
    // font is put back before the DC is released.
    HGDIOBJ old = SelectObject(dc.m_hDC, m_grid.GetDefFont()->m_hObject);
    SIZE extent;
    GetTextExtentPoint32W(dc.m_hDC, L"a text much longer than a column is wide", 40, &extent);
    SelectObject(dc.m_hDC, old);
    EXPECT_GE(m_grid.GetColWidth(2), extent.cx);
    EXPECT_LE(m_grid.GetColWidth(2), extent.cx + 12);
    // In turn: a start below the columns, an end one past the last column 3, and a start after the
    // end.
    struct Bad {
        int start, end;
    } bad[] = {{-2, 1}, {0, 4}, {3, 2}};
    for (const Bad& b : bad)
        EXPECT_EQ(KVG_ERROR, m_grid.BestFit(b.start, b.end, 0, 0)) << b.start << ".." << b.end;
    EXPECT_TRUE(m_grid.m_vScroll->IsWindowVisible());
    EXPECT_TRUE(m_grid.m_hScroll->IsWindowVisible()) << "the fitted column no longer fits the window";
    capture(L"grid-kit-bestfit");
}

TEST_F(GridFixture, SideHeadingFitsTheRowNumbersUntilAWidthIsSet)
{
    open(9, 3, false, 400, 300);
    // The width with 9 rows is the one the heading should return to once the numbers are short
    // again.
    const int standard = m_grid.GetSH_Width();
    CClientDC dc(m_grid.m_sideHdg);
    HGDIOBJ old = SelectObject(dc.m_hDC, m_grid.GetDefFont()->m_hObject);
    auto numberWidth = [&](const wchar_t* number) {
        SIZE extent;
        GetTextExtentPoint32W(dc.m_hDC, number, static_cast<int>(wcslen(number)), &extent);
        return static_cast<int>(extent.cx);
    };
    // The side heading widens for numbers that would not fit, and narrows again with fewer rows.
    struct Case {
        long rows;
        const wchar_t* widest;
    } cases[] = {{100000, L"100000"}, {10000000, L"10000000"}, {99, L"99"}};
    // The counts rise and then fall, so that both widening and narrowing are seen. With numbers 48
    // pixels wide and a standard width of 40, anything from 54 to 60 passes. For 99 rows the
    // standard width may be the upper limit.
    for (const Case& c : cases) {
        m_grid.SetNumberRows(c.rows);
        EXPECT_GE(m_grid.GetSH_Width(), numberWidth(c.widest) + 6) << c.rows << " rows";
        EXPECT_LE(m_grid.GetSH_Width(), std::max(standard, numberWidth(c.widest) + 12)) << c.rows << " rows";
        CRect side;
        m_grid.m_sideHdg->GetClientRect(&side);
        EXPECT_EQ(m_grid.GetSH_Width(), side.Width()) << "the heading window follows";
    }
    EXPECT_EQ(standard, m_grid.GetSH_Width());
    m_grid.SetNumberRows(100000);
    pressKey(VK_END, VK_CONTROL);
    capture(L"grid-kit-row-numbers");

    // A width the caller sets stands, whatever the row count.
    EXPECT_EQ(KVG_SUCCESS, m_grid.SetSH_Width(30));
    EXPECT_EQ(30, m_grid.GetSH_Width());
    // Without a set width this count made the heading wider above, so an unchanged 30 shows that
    // the set width wins.
    m_grid.SetNumberRows(10000000);
    EXPECT_EQ(30, m_grid.GetSH_Width());
    // The grid's font is taken out of the DC before the DC is released at the end of the test.
    SelectObject(dc.m_hDC, old);
}

namespace {

// Records the cells whose type heard that the view scrolled.
class EdgeWatchType : public CUGCellType {
public:
    std::vector<std::pair<int, long>> m_scrolled;
    void OnScrolled(int col, long row, CUGCell*) override { m_scrolled.emplace_back(col, row); }
};

} // namespace

TEST_F(GridFixture, ScrollingMovesTellTheCellTypesAlongTheViewsEdges)
{
    open(200, 30, false, 400, 300);
    EdgeWatchType watch;
    const int index = m_grid.AddCellType(&watch);
    // The watching type is put on each of the 30 columns, so that a notice to a cell anywhere in
    // the view is recorded.
    for (int col = 0; col < 30; ++col)
        m_source->m_typeOfCol[col] = index;
    click(1, 1);
    pressKey(VK_RIGHT);
    pressKey(VK_DOWN);
    EXPECT_TRUE(watch.m_scrolled.empty()) << "moves inside the view scroll nothing";

    // Goes from near the first cell to the last in one move, which scrolls the view both ways at
    // once.
    pressKey(VK_END, VK_CONTROL);
    ASSERT_EQ(std::make_pair(29, 199L), current(m_grid));
    const int left = m_grid.GetLeftCol(), right = m_grid.GetRightCol();
    const long top = m_grid.GetTopRow(), bottom = m_grid.GetBottomRow();
    ASSERT_TRUE(left > 0 && top > 0) << "the view scrolled both ways";
    // A set drops repeats, so equal sizes mean that no cell was told twice although corners lie on
    // two edges.
    std::set<std::pair<int, long>> told(watch.m_scrolled.begin(), watch.m_scrolled.end());
    EXPECT_EQ(told.size(), watch.m_scrolled.size()) << "each cell once";
    // The top and bottom rows count in full, the side columns without the corners already counted.
    // A view of 5 columns by 14 rows gives 2 * 5 + 2 * 12 = 34.
    const size_t edgeCells = 2 * static_cast<size_t>(right - left + 1) + 2 * static_cast<size_t>(bottom - top - 1);
    EXPECT_EQ(edgeCells, told.size());
    for (const auto& [col, row] : told)
        EXPECT_TRUE(col == left || col == right || row == top || row == bottom) << col << "," << row << " is inside";
    for (const auto& corner : {std::make_pair(left, top), std::make_pair(right, bottom)})
        EXPECT_TRUE(told.count(corner)) << corner.first << "," << corner.second;

    // The current cell is already the last one, so neither key has anywhere to go.
    watch.m_scrolled.clear();
    pressKey(VK_DOWN);
    pressKey(VK_RIGHT);
    EXPECT_TRUE(watch.m_scrolled.empty()) << "at the end nothing scrolls";
}

namespace {

// Saves a bitmap as build\captures\<name>.bmp beside the window pictures.
void saveCapture(HDC dc, HBITMAP bitmap, int cx, int cy, const wchar_t* name)
{
    BITMAPINFO info = {};
    // The negative height asks for rows from the top down, and at 32 bits a pixel the rows need no
    // padding, so the pixels can be written as they come.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), cx, -cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> pixels(static_cast<size_t>(cx) * cy);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(cy), pixels.data(), &info, DIB_RGB_COLORS);
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    // Cut twice: first the program's file name, then the folder it is in, so that captures lies
    // beside that folder.
    path = path.substr(0, path.find_last_of(L'\\'));
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\captures\\";
    CreateDirectoryW(path.c_str(), nullptr);
    path += name;
    path += L".bmp";
    BITMAPFILEHEADER file = {0x4D42, 0, 0, 0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    // The pixels follow the two headers of 14 and 40 bytes: a picture of 100 by 50 gives 54 +
    // 20000 = 20054 bytes.
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size() * 4);
    FILE* out = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(nullptr, out);
    fwrite(&file, sizeof file, 1, out);
    fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
    fwrite(pixels.data(), 4, pixels.size(), out);
    fclose(out);
}

} // namespace

TEST_F(GridFixture, PrintsTheRangeOnPagesDownThenAcross)
{
    open(300, 20, true);
    CClientDC screen(nullptr);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(&screen));
    const int cx = GetDeviceCaps(dc.m_hDC, HORZRES), cy = GetDeviceCaps(dc.m_hDC, VERTRES);
    // Made from the screen DC, because a new memory DC holds a monochrome bitmap and one
    // compatible with it would have no colours.
    HBITMAP page = CreateCompatibleBitmap(screen.m_hDC, cx, cy);
    HGDIOBJ old = SelectObject(dc.m_hDC, page);
    // Without margins the whole bitmap is the page, which the layout worked out below relies on.
    // The loop needs the margin options to be consecutive numbers.
    for (int option = KVG_PRINT_LEFTMARGIN; option <= KVG_PRINT_BOTTOMMARGIN; ++option)
        EXPECT_EQ(KVG_SUCCESS, m_grid.PrintSetOption(option, 0));
    EXPECT_EQ(KVG_ERROR, m_grid.PrintSetOption(KVG_PRINT_TOPMARGIN, -1));

    // Expected layout: whole columns across the page width, whole rows under the heading.
    int perPage = 0;
    // Counts the columns that fit whole: at 80 pixels each, a page 640 wide takes 8. The test
    // against 20 comes first, so no width is asked for past the last column.
    for (int x = 0; perPage < 20 && x + m_grid.GetColWidth(perPage) <= cx; ++perPage)
        x += m_grid.GetColWidth(perPage);
    // Both page counts round up. With 8 columns a page, (20 + 7) / 8 = 3 across; with 30 rows a
    // page, (300 + 29) / 30 = 10 down, so 30 pages in all.
    const int across = (20 + perPage - 1) / perPage;
    const long rowsPerPage = (cy - m_grid.GetTH_Height()) / m_grid.GetDefRowHeight();
    const long down = (300 + rowsPerPage - 1) / rowsPerPage;
    const int pages = m_grid.PrintInit(&dc, nullptr, 0, 0, 19, 299);
    EXPECT_EQ(across * down, pages);
    EXPECT_EQ(0, m_grid.PrintInit(&dc, nullptr, 0, 0, 20, 299)) << "a range past the grid prints nothing";
    // The range is set up again after the refused call, so that PrintPage below works on a valid
    // one.
    ASSERT_EQ(across * down, m_grid.PrintInit(&dc, nullptr, 0, 0, 19, 299));

    // The ink count below compares with white, so the bitmap has to start out white.
    dc.FillSolidRect(0, 0, cx, cy, RGB(255, 255, 255));
    // Pages are numbered from 1 and run down before across: with 10 pages down, page 11 starts
    // again at the first row, with the second column group.
    EXPECT_EQ(KVG_SUCCESS, m_grid.PrintPage(&dc, down + 1)); // the first page of the second column group
    EXPECT_EQ(KVG_ERROR, m_grid.PrintPage(&dc, pages + 1));
    // Something printed in the first row's first cell, nothing past the page's columns.
    int inked = 0;
    // Looks along one line of pixels at half the height of the first row below the heading. Column
    // perPage is the first of this page, so its width bounds the search.
    for (int x = 0; x < m_grid.GetColWidth(perPage); ++x)
        inked += GetPixel(dc.m_hDC, x, m_grid.GetTH_Height() + m_grid.GetDefRowHeight() / 2) != RGB(255, 255, 255);
    EXPECT_GT(inked, 3);
    // GetDIBits needs a bitmap that is not selected into a DC, so this comes before saveCapture;
    // DeleteObject needs it as well.
    SelectObject(dc.m_hDC, old);
    saveCapture(screen.m_hDC, page, cx, cy, L"grid-kit-print-page");
    DeleteObject(page);
}
