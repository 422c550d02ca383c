// The core library's grid window (CiMoxelCug) and its parts over real windows: a grid in a frame
// over an in-memory table, driven with posted mouse messages and keys through the input queue.
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelCug.h"
#include "CiMoxelGridEdit.h"
#include "CiMoxelState.h"
#include "CiMoxelUtf8ComboBox.h"
#include "CiMoxelUtf8Edit.h"
#include "GridKitSupport.h"
#include "irbl.h"
#include "kvappex.h"
#include "strmfc.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using gridkit::keyDown;
using gridkit::keyUp;
using gridkit::pressKey;
using gridkit::pump;
using gridkit::TableSource;

namespace {

// The program's application object, with its context menu manager.
CWinAppEx g_app;

// A frame that records the commands it gets (sent by the grid or chosen in its context menu).
class CugFrame : public gridkit::HostWnd {
public:
    std::vector<UINT> commands;

protected:
    // Returns TRUE for each command, so it counts as handled and is not routed any further.
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.push_back(LOWORD(wParam));
        return TRUE;
    }
};

// The document of the grid's view: records the commands and the sizes the grid hands it.
class CugDoc : public CDocument, public CiMoxelCugSizing {
public:
    int doubleClicks = 0;
    struct Resize {
        int kind; // 0 column, 1 rows
        int col;
    };
    std::vector<Resize> resized;

    void OnDoubleClick() { ++doubleClicks; }
    void OnGridColumnSized(int column) override { resized.push_back({0, column}); }
    // Rows have no column to report, hence -1.
    void OnGridRowsSized() override { resized.push_back({1, -1}); }
    DECLARE_MESSAGE_MAP()
};

// The counter goes up when command 43008 is routed to the document, which is how the tests see an
// unhandled double click.
BEGIN_MESSAGE_MAP(CugDoc, CDocument)
    ON_COMMAND(43008, &CugDoc::OnDoubleClick)
END_MESSAGE_MAP()

// A table that notes the state word at each deletion and counts the cells stored.
class StateTable : public TableSource {
public:
    using TableSource::TableSource;
    std::vector<int> deleteStates;
    int sets = 0;
    int DeleteCell(int col, long row) override
    {
        // The state is noted before the base class deletes, so it is the one the grid had set when
        // it made the call.
        deleteStates.push_back(CiMoxelState::m_fState);
        return TableSource::DeleteCell(col, row);
    }
    int SetCell(int col, long row, CUGCell* cell) override
    {
        ++sets;
        return TableSource::SetCell(col, row, cell);
    }
};

// The marker tells a clipboard without text from one that holds an empty string.
std::wstring clipboardText()
{
    CString text;
    if (!sclippaste(&text))
        return L"<none>";
    return text.GetString();
}

void emptyClipboard()
{
    // Opening fails while another window holds the clipboard; the old content then stays.
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

class CugTest : public testing::Test {
protected:
    CugFrame m_frame;
    CugDoc m_doc;
    CView m_view;
    std::unique_ptr<CiMoxelCug> m_grid;
    std::unique_ptr<StateTable> m_source;

    // The width and height are those of the client area, which the grid fills. AdjustWindowRect
    // adds the frame's borders and caption around them.
    void open(long rows, int cols, int width = 640, int height = 400)
    {
        m_source = std::make_unique<StateTable>(rows, cols);
        RECT r = {0, 0, width, height};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        ASSERT_TRUE(m_frame.CreateEx(0, nullptr, L"Grid window", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                                     20, 20, r.right - r.left, r.bottom - r.top, nullptr, nullptr));
        // Commands the grid posts to the main window now arrive in m_frame.commands.
        g_app.m_pMainWnd = &m_frame;
        // The document is the fixture's: it must not delete itself when its view leaves.
        m_doc.m_bAutoDelete = FALSE;
        m_doc.AddView(&m_view);
        m_grid = std::make_unique<CiMoxelCug>();
        // The grid is given the view and not the document, so this has to follow AddView, which
        // links the two.
        m_grid->m_pView = &m_view;
        ASSERT_TRUE(m_grid->CreateGrid(WS_VISIBLE, CRect(0, 0, width, height), &m_frame, CiMoxelCug::eGridCtrlId));
        const int index = m_grid->AddDataSource(m_source.get());
        ASSERT_EQ(KVG_SUCCESS, m_grid->SetGridUsingDataSource(index));
        focus();
    }

    void TearDown() override
    {
        // A test that stops halfway may leave Shift or Ctrl down in the system's key state, which
        // would change the clicks and keys of the next test.
        for (WORD vk : {VK_SHIFT, VK_CONTROL})
            if (GetAsyncKeyState(vk) & 0x8000) keyUp(vk);
        g_app.m_pMainWnd = nullptr;
        // The grid is a child of the frame and uses the table and the view, so it goes first. The
        // table lives on until the fixture is destroyed.
        m_grid.reset();
        if (m_frame.m_hWnd)
            m_frame.DestroyWindow();
        m_doc.RemoveView(&m_view);
        pump(10);
    }

    // Keys sent through the input queue go to the focused window of the foreground thread, so the
    // frame must come to the front before the inner grid window takes the focus.
    void focus()
    {
        EXPECT_TRUE(kvtest::takeForeground(m_frame.m_hWnd));
        m_grid->m_grid->SetFocus();
        pump(50);
    }

    // The point is in client coordinates of the inner grid window. Messages that carry screen
    // coordinates need ClientToScreen first.
    POINT centre(int col, long row)
    {
        CRect rect;
        EXPECT_EQ(KVG_SUCCESS, m_grid->GetCellRect(col, row, &rect));
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

    void post(UINT message, WPARAM flags, POINT at)
    {
        PostMessageW(m_grid->m_grid->m_hWnd, message, flags, MAKELPARAM(at.x, at.y));
    }

    // The button flag is in the press but not in the release, as Windows sends them. The messages
    // are posted, so the click has taken effect after the pump.
    void click(int col, long row, UINT flags = 0)
    {
        const POINT at = centre(col, row);
        post(WM_LBUTTONDOWN, MK_LBUTTON | flags, at);
        post(WM_LBUTTONUP, flags, at);
        pump();
    }

    // A block selected by a click and a Shift click, as a user makes it.
    void selectBlock(int col, long row, int endCol, long endRow)
    {
        click(col, row);
        // Shift is held in the input queue as well as flagged in the click, so code that reads the
        // key state and code that reads the message flags agree.
        keyDown(VK_SHIFT);
        pump();
        click(endCol, endRow, MK_SHIFT);
        keyUp(VK_SHIFT);
        pump();
    }

    // Cells come in the grid's own order, row by row from the top, and the expected lists rely on
    // it. With no block selected, the current cell alone is returned.
    std::vector<std::pair<int, long>> selected()
    {
        std::vector<std::pair<int, long>> cells;
        int col;
        long row;
        for (int rc = m_grid->EnumFirstSelected(&col, &row); rc == KVG_SUCCESS;
             rc = m_grid->EnumNextSelected(&col, &row))
            cells.emplace_back(col, row);
        return cells;
    }

    CWnd* editor() { return m_grid->GetEditClass(); }
    // Takes the column first, whereas m_cells and m_deleted are keyed by row first.
    std::wstring text_(int col, long row) { return m_source->text(col, row).GetString(); }
    bool editing() { return m_grid->m_GI->m_editInProgress != FALSE; }

    void capture(const wchar_t* name)
    {
        // Lets pending paint messages run, so that the picture shows the final state.
        pump(50);
        auto picture = kvtest::captureWindow(m_frame.m_hWnd, name);
        EXPECT_FALSE(picture.blank) << "nothing drawn in " << std::string(CW2A(name));
    }
};

using Cells = std::vector<std::pair<std::pair<int, long>, const wchar_t*>>;

struct PasteCase {
    const char* what;
    const wchar_t* text;
    bool readOnly;                                 // column 3 is read-only and holds "kept" in row 5
    Cells written;                                 // cells and their text afterwards
    std::vector<std::pair<int, long>> cleared;     // cells deleted by the paste
    std::vector<std::pair<int, long>> selection;   // selected afterwards (the current cell alone: none)
};

TEST_F(CugTest, PastesTheClipboardTextFormOfABlockAtTheCurrentCell)
{
    // Each paste starts at column 2, row 5 of a table with 6 columns and 10 rows, which leaves
    // room for 4 fields across and 5 rows down. In "a b c d e" the field e would fall on column 6,
    // and the sixth line of "a" to "f" on row 10. In the first case the second row has one field,
    // yet the selection is the full 2 by 2 block.
    const PasteCase cases[] = {
        {"two rows", L"a\tb\r\nc", false, {{{2, 5}, L"a"}, {{3, 5}, L"b"}, {{2, 6}, L"c"}}, {},
         {{2, 5}, {3, 5}, {2, 6}, {3, 6}}},
        {"leading tab clears the current cell", L"\tb", false, {{{3, 5}, L"b"}}, {{2, 5}}, {{2, 5}, {3, 5}}},
        {"final line break starts no row", L"a\tb\r\n", false, {{{2, 5}, L"a"}, {{3, 5}, L"b"}}, {}, {{2, 5}, {3, 5}}},
        {"LF and CR alone break rows", L"a\nb\rc", false, {{{2, 5}, L"a"}, {{2, 6}, L"b"}, {{2, 7}, L"c"}}, {},
         {{2, 5}, {2, 6}, {2, 7}}},
        {"read-only cells are skipped", L"a\tb\tc", true, {{{2, 5}, L"a"}, {{3, 5}, L"kept"}, {{4, 5}, L"c"}}, {},
         {{2, 5}, {3, 5}, {4, 5}}},
        {"an empty field skips a read-only cell too", L"a\t\tc", true, {{{3, 5}, L"kept"}, {{4, 5}, L"c"}}, {},
         {{2, 5}, {3, 5}, {4, 5}}},
        {"past the last column nothing is selected", L"a\tb\tc\td\te", false, {{{2, 5}, L"a"}, {{5, 5}, L"d"}}, {}, {}},
        {"past the last row nothing is selected", L"a\nb\nc\nd\ne\nf", false, {{{2, 5}, L"a"}, {{2, 9}, L"e"}}, {},
         {}},
    };
    open(10, 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one grid and table, so texts, deletions and read-only columns of the
        // previous case are dropped first.
        m_source->m_cells.clear();
        m_source->m_deleted.clear();
        m_source->m_readOnlyCols.clear();
        if (c.readOnly) {
            m_source->m_readOnlyCols = {3};
            // The key is row 5, column 3.
            m_source->m_cells[{5, 3}] = L"kept";
        }
        click(2, 5);
        ASSERT_TRUE(sclipcopy(c.text));
        EXPECT_EQ(0, m_grid->Paste());
        for (const auto& [cell, text] : c.written)
            EXPECT_EQ(std::wstring(text), text_(cell.first, cell.second)) << cell.first << "," << cell.second;
        // The deletions are recorded row first and are turned round here to match the table of
        // cases.
        std::vector<std::pair<int, long>> cleared;
        for (const auto& [row, col] : m_source->m_deleted)
            cleared.emplace_back(col, row);
        EXPECT_EQ(c.cleared, cleared);
        auto sel = selected();
        // An empty list in the case means no block. The enumeration still gives the current cell,
        // so one cell is expected.
        if (c.selection.empty())
            EXPECT_EQ(1u, sel.size()) << "only the current cell counts as selected";
        else
            EXPECT_EQ(c.selection, sel);
    }
    capture(L"cug-paste");
}

TEST_F(CugTest, PastesOneValueIntoEveryCellOfAColumnRunOnly)
{
    open(12, 4);
    // Rows 3 to 7 of column 1, made downwards: the current cell is the last of them.
    selectBlock(1, 3, 1, 7);
    ASSERT_TRUE(sclipcopy(L"x"));
    EXPECT_EQ(0, m_grid->Paste());
    for (long row = 3; row <= 7; ++row)
        EXPECT_EQ(L"x", text_(1, row)) << row;
    // Row 8 lies just below the run and must stay empty.
    EXPECT_EQ(L"", text_(1, 8));

    // Two columns: the current cell only.
    m_source->m_cells.clear();
    // The Shift click ends on column 2, row 4, which becomes the current cell and is the one that
    // takes the value.
    selectBlock(1, 3, 2, 4);
    ASSERT_TRUE(sclipcopy(L"y"));
    EXPECT_EQ(0, m_grid->Paste());
    EXPECT_EQ(L"y", text_(2, 4));
    // One stored cell in all shows that the other three of the block were left alone.
    EXPECT_EQ(1u, m_source->m_cells.size());
}

TEST_F(CugTest, LeavesWholeRowsAndAnEmptyClipboardToTheDocument)
{
    open(10, 4);
    click(1, 1);
    // The same kind of row text with CRLF and with LF breaks. Paste returns 1 for both, where a
    // paste into cells returns 0.
    for (const wchar_t* rows : {L"0\r\nLINE\r\n8\r\n0\r\n5000\r\n5000\r\n", L"0\nLINE\n5000\n5000\n"}) {
        ASSERT_TRUE(sclipcopy(rows));
        EXPECT_EQ(1, m_grid->Paste());
    }
    emptyClipboard();
    EXPECT_EQ(1, m_grid->Paste());
    // Checked once for all three attempts: a result of 1 also means that the table was not
    // touched.
    EXPECT_TRUE(m_source->m_cells.empty());
}

TEST_F(CugTest, DeleteClearsTheSelectionAndTheDeleteKeyGoesToTheParent)
{
    open(10, 4);
    // Columns 0 and 1 by rows 1 and 2, so four deletions are expected.
    selectBlock(0, 1, 1, 2);
    m_grid->DeleteSelection();
    ASSERT_EQ(4u, m_source->deleteStates.size());
    // The first deletion runs without the flag, the following ones with it, and it is off again
    // once DeleteSelection returns.
    EXPECT_FALSE(m_source->deleteStates[0] & CiMoxelState::eStateRowColEdit);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(m_source->deleteStates[i] & CiMoxelState::eStateRowColEdit) << i;
    EXPECT_FALSE(CiMoxelState::m_fState & CiMoxelState::eStateRowColEdit);

    // Delete alone sends the command to the parent. With Shift or Ctrl held no command is sent.
    struct {
        WORD modifier;
        bool sent;
    } keys[] = {{0, true}, {VK_SHIFT, false}, {VK_CONTROL, false}};
    for (const auto& k : keys) {
        m_frame.commands.clear();
        pressKey(VK_DELETE, k.modifier);
        EXPECT_EQ(k.sent ? std::vector<UINT>{CiMoxelCug::eCmdDelete} : std::vector<UINT>{}, m_frame.commands)
            << "modifier " << k.modifier;
    }
}

// The document's column definitions for best fit, handed out through the host callbacks.
IRbl* g_columns = nullptr;
// Fills just the columns, and those only if the caller asked for them. The result is false while
// no test has set any.
bool columnsOf(CDocument*, CiMoxelAgent**, IRbl**, IRbl** columns, IRbl**)
{
    if (columns)
        *columns = g_columns;
    return g_columns != nullptr;
}

TEST_F(CugTest, BestFitKeepsItsLimits)
{
    open(200, 12, 1200, 400);
    // 300 wide letters need more room than any limit allows, so the widths below show the limits
    // and not the text.
    const CString wide(L'W', 300);
    for (int col = 0; col < 12; ++col)
        m_source->m_cells[{2, col}] = wide;
    CRect client;
    m_grid->m_grid->GetClientRect(&client);
    // The widest a column can get is the client area less the side heading.
    const int full = client.Width() - m_grid->GetSH_Width();

    // Each bad range has its own result: 1 for a start before heading column -1, 2 for an end past
    // the last column (11 here), 3 for a start after the end.
    EXPECT_EQ(1, m_grid->BestFit(-2, 3, 0, 0)); // left of the one side heading column
    EXPECT_EQ(2, m_grid->BestFit(0, 12, 0, 0));
    EXPECT_EQ(3, m_grid->BestFit(5, 4, 0, 0));

    // Without Shift: never over 1024, and halved when a column wants more.
    ASSERT_EQ(0, m_grid->BestFit(0, 11, 0, 0));
    // With 1024 or more pixels available the limit is 1024 and each column gets 512.
    for (int col = 0; col < 12; ++col)
        EXPECT_EQ(std::min(full, 1024) / 2, m_grid->GetColWidth(col)) << col;
    // With Shift the whole client width.
    keyDown(VK_SHIFT);
    pump();
    // The Shift key is really down during the call; it is not an argument of BestFit.
    ASSERT_EQ(0, m_grid->BestFit(0, 11, 0, 0));
    keyUp(VK_SHIFT);
    pump();
    for (int col = 0; col < 12; ++col)
        EXPECT_EQ(full, m_grid->GetColWidth(col)) << col;
    // A measured range that stops before the wide row leaves the default width.
    ASSERT_EQ(0, m_grid->BestFit(0, 0, 2, 0));
    // The third argument is the number of rows measured: 2 covers rows 0 and 1, while the wide
    // text is in row 2.
    EXPECT_EQ(m_grid->GetDefColWidth(), m_grid->GetColWidth(0));
    // Rows are measured from the first row shown.
    m_source->m_cells[{61, 0}] = wide;
    m_grid->SetTopRow(60);
    // The next step depends on this: two rows from row 60 are 60 and 61, and the wide text is in
    // row 61.
    ASSERT_EQ(60, m_grid->GetTopRow());
    ASSERT_EQ(0, m_grid->BestFit(0, 0, 2, 0));
    // A single column gets the full width even with Shift up, where the twelve fitted together got
    // half the limit.
    EXPECT_EQ(full, m_grid->GetColWidth(0));
    capture(L"cug-bestfit");
}

TEST_F(CugTest, BestFitMeasuresSideHeadingsAndColumnsBeyondTheDocumentsRules)
{
    open(10, 4);
    // The same long text in columns 0, 1 and 3 of row 0, so that differences in width come from
    // the column definitions.
    m_source->m_cells[{0, 0}] = L"a rather long text that needs room";
    m_source->m_cells[{0, 1}] = L"a rather long text that needs room";
    m_source->m_cells[{0, 3}] = L"a rather long text that needs room";
    // Six definitions for four grid columns; the hidden one does not count, the binary one is the
    // grid's column 1 and keeps its width.
    IRbl columns;
    columns.append(IRb(6, L"Name", 70, (short)130, 0));
    IRb hidden(6, L"Hidden", 0);
    // The true value under code 296 is what marks the definition as hidden.
    hidden.set(IRb(true), 296);
    columns.append(hidden);
    columns.append(IRb(6, L"Blob", 70, (short)128, 0));
    // Without the hidden definition the grid's columns are Name 0, Blob 1, C 2 and D 3. E has no
    // grid column and must do no harm.
    for (const wchar_t* label : {L"C", L"D", L"E"})
        columns.append(IRb(6, label, 70, (short)130, 0));
    g_columns = &columns;
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    const auto saved = manager->m_pfnGetDocumentData;
    manager->m_pfnGetDocumentData = columnsOf;

    // The range starts at -1, so the side heading is fitted as well.
    const int rc = m_grid->BestFit(-1, 3, 0, 1);
    // Put back before the result is checked, because a failing ASSERT would leave the shared
    // manager with this test's callback.
    manager->m_pfnGetDocumentData = saved;
    g_columns = nullptr;
    ASSERT_EQ(0, rc);
    EXPECT_GT(m_grid->GetColWidth(0), m_grid->GetDefColWidth());
    // Column 1 holds the long text too, but as binary data it is not fitted to it.
    EXPECT_EQ(m_grid->GetDefColWidth(), m_grid->GetColWidth(1));
    EXPECT_GT(m_grid->GetColWidth(3), m_grid->GetDefColWidth());
    // The side heading's row numbers are narrower than a default column.
    EXPECT_EQ(m_grid->GetDefColWidth(), m_grid->GetSH_Width());
}

TEST_F(CugTest, AnEditEndingWithUnchangedTextWritesNothing)
{
    open(10, 4);
    m_source->m_cells[{2, 1}] = L"same";
    // F2 opens the editor with the caret behind the text, so typing "+" gives "same+".
    struct {
        const char* what;
        const wchar_t* typed;
        WORD endKey;
        int sets;
        const wchar_t* after;
    } cases[] = {
        {"unchanged", L"", VK_RETURN, 0, L"same"},
        {"changed", L"+", VK_RETURN, 1, L"same+"},
        {"cancelled", L"!", VK_ESCAPE, 0, L"same"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_source->m_cells[{2, 1}] = L"same";
        // Counts from zero for each case, since the counter runs on over the whole life of the
        // table.
        m_source->sets = 0;
        click(1, 2);
        pressKey(VK_F2);
        ASSERT_TRUE(editing());
        if (*c.typed)
            gridkit::typeText(c.typed);
        pressKey(c.endKey);
        EXPECT_EQ(c.sets, m_source->sets);
        EXPECT_EQ(std::wstring(c.after), text_(1, 2));
        // Enter may carry the edit on into the next row. That edit is cancelled so the next case
        // starts from a plain click.
        if (editing())
            pressKey(VK_ESCAPE);
    }
}

TEST_F(CugTest, AnEditContinuesOrEndsWithItsStateCleared)
{
    open(5, 4);
    // In a table of 5 rows and 4 columns, row 4 and column 3 are the last. The next cell is
    // compared only where the edit continues; elsewhere those two numbers are fillers.
    struct {
        const char* what;
        int col;
        long row;
        WORD key, modifier;
        bool continues;
        int nextCol;
        long nextRow;
    } cases[] = {
        {"Enter moves down", 1, 2, VK_RETURN, 0, true, 1, 3},
        {"Tab past the last column goes to column 0", 3, 2, VK_TAB, 0, true, 0, 2},
        {"Enter on the last row wraps to row 0: no new edit", 1, 4, VK_RETURN, 0, false, 0, 0},
        {"Shift+Tab at column 0 wraps to the last column: no new edit", 0, 2, VK_TAB, VK_SHIFT, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        click(c.col, c.row);
        pressKey(VK_F2);
        ASSERT_TRUE(editing());
        pressKey(c.key, c.modifier);
        EXPECT_EQ(c.continues, editing());
        // The state flag and the editor window must agree: an ended edit may not leave its window
        // on screen.
        EXPECT_EQ(c.continues, editor()->IsWindowVisible() != FALSE);
        if (c.continues) {
            EXPECT_EQ(c.nextCol, m_grid->m_GI->m_editCol);
            EXPECT_EQ(c.nextRow, m_grid->m_GI->m_editRow);
            pressKey(VK_ESCAPE);
        } else {
            // The grid takes keys again: a typed letter starts a new edit.
            focus();
            gridkit::typeText(L"q");
            EXPECT_TRUE(editing());
            pressKey(VK_ESCAPE);
        }
        EXPECT_FALSE(editing());
    }
}

TEST_F(CugTest, ADoubleClickThatStartsNoEditReachesTheDocument)
{
    open(10, 4);
    // Column 2 refuses an edit, so its double click is the one passed on as a command.
    m_source->m_readOnlyCols = {2};
    struct {
        int col;
        int commands;
        bool edit;
    } cases[] = {{1, 0, true}, {2, 1, false}};
    for (const auto& c : cases) {
        m_doc.doubleClicks = 0;
        // The double click message is posted alone, without the press and release that come before
        // it when a user clicks.
        post(WM_LBUTTONDBLCLK, MK_LBUTTON, centre(c.col, 3));
        pump();
        EXPECT_EQ(c.commands, m_doc.doubleClicks) << c.col;
        EXPECT_EQ(c.edit, editing()) << c.col;
        if (editing())
            pressKey(VK_ESCAPE);
    }
}

TEST_F(CugTest, ColumnAndRowSizesReachTheDocument)
{
    open(10, 4);
    // The size handlers are called directly with a pointer to the new size, with no dragging
    // involved.
    int width = 120;
    m_grid->OnColSized(2, &width);
    int height = 30;
    m_grid->OnRowSized(4, &height);
    ASSERT_EQ(2u, m_doc.resized.size());
    EXPECT_EQ(0, m_doc.resized[0].kind);
    EXPECT_EQ(2, m_doc.resized[0].col);
    EXPECT_EQ(1, m_doc.resized[1].kind);

    // The ellipsis buttons: the corner and any other cell post their commands to the main window.
    m_frame.commands.clear();
    // All four calls return 1, but two post a command: notification 100 of the ellipsis type, once
    // for the corner at -1, -1 and once for a cell. Notification 99 and the other cell type post
    // nothing.
    EXPECT_EQ(1, m_grid->OnCellTypeNotify(m_grid->m_nCellTypeEllipsis, -1, -1, 100, 0));
    EXPECT_EQ(1, m_grid->OnCellTypeNotify(m_grid->m_nCellTypeEllipsis, 1, 1, 100, 0));
    EXPECT_EQ(1, m_grid->OnCellTypeNotify(m_grid->m_nCellTypeEllipsis, 1, 1, 99, 0));
    EXPECT_EQ(1, m_grid->OnCellTypeNotify(m_grid->m_nCellType, 1, 1, 100, 0));
    // The commands are posted and not sent, so they reach the frame during this pump.
    pump();
    EXPECT_EQ((std::vector<UINT>{CiMoxelCug::eCmdCornerEllipsis, CiMoxelCug::eCmdCellEllipsis}), m_frame.commands);
}

TEST_F(CugTest, TheWheelScrollsByTheSystemsLinesWithoutTouchingTheSelection)
{
    open(200, 4);
    UINT savedLines = 3;
    // The scroll setting belongs to the whole system and not to this process, so it is saved here
    // and restored at the end.
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &savedLines, 0);
    click(1, 1);
    // One notch is 120. With 3 lines a notch, 120 goes from row 20 up to 17 and -240 goes down 6
    // rows to 26, while 119 is short of a notch and moves nothing. A target of -1 stands for a
    // page, whose length depends on the window.
    struct {
        UINT lines;
        short delta;
        long from, to;
    } cases[] = {
        {3, 120, 20, 17}, {3, 119, 20, 20}, {3, -240, 20, 26}, {WHEEL_PAGESCROLL, 120, 40, -1},
    };
    for (const auto& c : cases) {
        // The last argument is 0, so the value is not saved in the user's profile and no change is
        // broadcast.
        SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, c.lines, nullptr, 0);
        m_grid->SetTopRow(c.from);
        pump();
        // Wheel messages carry screen coordinates, unlike the button messages, so the point is
        // converted before posting.
        POINT at = centre(1, c.from);
        m_grid->m_grid->ClientToScreen(&at);
        PostMessageW(m_grid->m_grid->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, c.delta), MAKELPARAM(at.x, at.y));
        pump();
        if (c.to >= 0)
            EXPECT_EQ(c.to, m_grid->GetTopRow()) << c.lines << " " << c.delta;
        else
            EXPECT_LT(m_grid->GetTopRow(), c.from - 5) << "one page up";
        // Cell 1, 1 was clicked before the loop and must remain the selection after each scroll.
        EXPECT_EQ((std::vector<std::pair<int, long>>{{1, 1}}), selected());
    }
    // While a cell is edited the wheel leaves the view where it is.
    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, 3, nullptr, 0);
    m_grid->SetTopRow(20);
    click(1, 21);
    pressKey(VK_F2);
    ASSERT_TRUE(editing());
    POINT at = centre(1, 21);
    m_grid->m_grid->ClientToScreen(&at);
    PostMessageW(m_grid->m_grid->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(at.x, at.y));
    pump();
    EXPECT_EQ(20, m_grid->GetTopRow());
    pressKey(VK_ESCAPE);
    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, savedLines, nullptr, 0);
    capture(L"cug-wheel");
}

TEST_F(CugTest, ShiftArrowsExtendTheSelectionExceptDuringAFind)
{
    open(10, 4);
    click(1, 1);
    pressKey(VK_DOWN, VK_SHIFT);
    EXPECT_EQ((std::vector<std::pair<int, long>>{{1, 1}, {1, 2}}), selected());
    {
        // The state holds for this block: the object sets the flag and takes it off when it goes
        // out of scope.
        CiMoxelState find(CiMoxelState::eStateGotoCell);
        pressKey(VK_DOWN, VK_SHIFT);
    }
    // With the flag set, Shift+Down moves from row 2 to row 3 and drops the old selection. The
    // next Shift+Down extends from row 3 again.
    EXPECT_EQ((std::vector<std::pair<int, long>>{{1, 3}}), selected());
    pressKey(VK_DOWN, VK_SHIFT);
    EXPECT_EQ((std::vector<std::pair<int, long>>{{1, 3}, {1, 4}}), selected());
}

TEST_F(CugTest, TheCellEditorCopiesAPartAndMovesHomeAndEnd)
{
    open(10, 4);
    m_source->m_cells[{1, 1}] = L"abcdef";
    click(1, 1);
    pressKey(VK_F2);
    ASSERT_TRUE(editing());
    CWnd* edit = editor();
    ASSERT_NE(nullptr, dynamic_cast<CiMoxelGridEdit*>(edit));
    // Reads the start and end of the selection as character positions. They are equal when there
    // is just a caret.
    auto selection = [&] {
        DWORD start = 0, end = 0;
        edit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return std::make_pair(static_cast<int>(start), static_cast<int>(end));
    };

    // Positions 1 to 4 cover the second to fourth characters, "bcd".
    edit->SendMessage(EM_SETSEL, 1, 4);
    // Emptied first, so text left over from an earlier copy cannot pass for the result.
    emptyClipboard();
    pressKey('C', VK_CONTROL);
    EXPECT_EQ(std::wstring(L"bcd"), clipboardText());

    pressKey(VK_HOME);
    EXPECT_EQ(std::make_pair(0, 0), selection());
    pressKey(VK_END);
    EXPECT_EQ(std::make_pair(6, 6), selection());
    pressKey(VK_HOME, VK_SHIFT);
    EXPECT_EQ(std::make_pair(0, 6), selection()) << "Shift+Home selects as the edit control does";

    // Cut and paste carry Unicode text.
    edit->SendMessage(EM_SETSEL, 0, 2);
    // Cutting "ab" leaves "cdef" with the caret at the front, so the pasted letters come before
    // it.
    pressKey('X', VK_CONTROL);
    EXPECT_EQ(std::wstring(L"ab"), clipboardText());
    ASSERT_TRUE(sclipcopy(L"\u00c6\u0152"));
    pressKey('V', VK_CONTROL);
    CString text;
    edit->GetWindowText(text);
    EXPECT_EQ(std::wstring(L"\u00c6\u0152cdef"), text.GetString());
    capture(L"cug-editor");
    pressKey(VK_ESCAPE);
}

TEST_F(CugTest, ASpaceWithShiftOrCtrlStartsEditingTheCellsOwnText)
{
    open(10, 4);
    // With Ctrl or Shift the cell's own text is kept, the caret going to its end (3) or its start
    // (0). A plain space replaces the text and leaves the caret behind it, at 1.
    struct {
        WORD modifier;
        const wchar_t* text;
        int caret;
    } cases[] = {{VK_CONTROL, L"abc", 3}, {VK_SHIFT, L"abc", 0}, {0, L" ", 1}};
    for (const auto& c : cases) {
        m_source->m_cells[{1, 1}] = L"abc";
        click(1, 1);
        pressKey(VK_SPACE, c.modifier);
        ASSERT_TRUE(editing()) << "modifier " << c.modifier;
        CString text;
        editor()->GetWindowText(text);
        EXPECT_EQ(std::wstring(c.text), text.GetString()) << "modifier " << c.modifier;
        DWORD start = 0, end = 0;
        editor()->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        // Start and end are both compared with the caret, which also shows that no text is
        // selected.
        EXPECT_EQ(c.caret, static_cast<int>(start)) << "modifier " << c.modifier;
        EXPECT_EQ(c.caret, static_cast<int>(end)) << "modifier " << c.modifier;
        pressKey(VK_ESCAPE);
    }
}

TEST_F(CugTest, APaintInsideAPaintLeavesUpdatesOffUntilTheyAreTurnedOn)
{
    open(10, 4);
    m_source->m_cells[{1, 1}] = L"painted";
    {
        // Sets the paint flag by hand, so that the grid's paint below finds one already going on.
        CiMoxelState painting(CiMoxelState::eStatePaint);
        // UpdateWindow paints at once, inside the scope of the flag, but does nothing unless a
        // part of the window is invalid.
        m_grid->m_grid->Invalidate(FALSE);
        m_grid->m_grid->UpdateWindow();
    }
    EXPECT_FALSE(m_grid->IsUpdateEnabled());
    EXPECT_FALSE(CiMoxelState::m_fState & CiMoxelState::eStatePaint);
    // Updates stay off after the nested paint, so nothing would be drawn for the picture without
    // this call.
    m_grid->EnableUpdate(TRUE);
    m_grid->RedrawAll();
    capture(L"cug-repaint");
    EXPECT_TRUE(m_grid->IsUpdateEnabled());
}

TEST(CugUtf8, TheComboBoxTakesOverItsChildrenAndGivesThemBack)
{
    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, L"Unicode controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 360, 240,
                               nullptr, nullptr));
    CiMoxelUtf8ComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(10, 10, 250, 150), &frame, 100));
    combo.AddString(L"\u0416ar");
    combo.AddString(L"second");
    combo.UpdateWindow();
    pump(50);
    // The edit child is taken over once it has been painted, hence the update and pump before this
    // check.
    ASSERT_NE(nullptr, combo.m_edit.m_hWnd) << "the edit child asked for its colours";
    combo.SendMessage(CB_SHOWDROPDOWN, TRUE);
    pump(50);
    // The list box is taken over by the time the list has dropped down.
    EXPECT_NE(nullptr, combo.m_listbox.m_hWnd);
    combo.SendMessage(CB_SHOWDROPDOWN, FALSE);

    combo.m_edit.SetWindowText(L"\u0416ar wide");
    // Three characters, the first outside Latin-1, so a copy through an ANSI code page could lose
    // it.
    combo.m_edit.SendMessage(EM_SETSEL, 0, 3);
    emptyClipboard();
    combo.m_edit.SendMessage(WM_COPY);
    EXPECT_EQ(std::wstring(L"\u0416ar"), clipboardText());

    CiMoxelUtf8Edit plain;
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 170, 250, 195), &frame, 101));
    plain.SetWindowText(L"ab");
    // Puts the caret behind "ab", where the pasted character is expected.
    plain.SendMessage(EM_SETSEL, 2, 2);
    ASSERT_TRUE(sclipcopy(L"\u20ac"));
    plain.SendMessage(WM_PASTE);
    CString text;
    plain.GetWindowText(text);
    EXPECT_EQ(std::wstring(L"ab\u20ac"), text.GetString());
    pump(50);
    kvtest::captureWindow(frame.m_hWnd, L"cug-utf8-controls");

    // The handle is kept apart because OnDestroy clears it in the wrapper.
    const HWND edit = combo.m_edit.m_hWnd;
    // Called directly with the combo box still alive, so the wrappers let go of their windows
    // while the edit child itself goes on existing.
    combo.OnDestroy();
    EXPECT_EQ(nullptr, combo.m_edit.m_hWnd);
    EXPECT_EQ(nullptr, combo.m_listbox.m_hWnd);
    EXPECT_TRUE(IsWindow(edit));
    frame.DestroyWindow();
}

// The timer callback gets no pointer of its own, so these two globals carry the window to post to
// and what it saw.
HWND g_menuOwner = nullptr;
bool g_menuSeen = false;

// Picks the menu's first item with keys posted to this thread's menu loop once the menu is open.
void CALLBACK pickFirstItem(HWND, UINT, UINT_PTR id, DWORD)
{
    // The timer would repeat, so it is stopped at its first tick.
    KillTimer(nullptr, id);
    // "#32768" is the window class Windows uses for popup menus. The search must come before the
    // keys, which close the menu.
    g_menuSeen = FindWindowW(L"#32768", nullptr) != nullptr;
    for (WPARAM key : {VK_DOWN, VK_RETURN}) {
        PostMessageW(g_menuOwner, WM_KEYDOWN, key, 1);
        // The key-up value has a repeat count of 1 and the two top bits set, for a key that was
        // down and is being released.
        PostMessageW(g_menuOwner, WM_KEYUP, key, 0xC0000001);
    }
}

TEST_F(CugTest, ARightClickShowsTheProgramsGridMenuToTheParent)
{
    open(10, 4);
    g_menuOwner = m_frame.m_hWnd;
    const POINT at = centre(1, 2);
    auto rightClick = [&] {
        m_frame.commands.clear();
        g_menuSeen = false;
        // Set before the click because an open menu runs its own loop inside pump, and the timer
        // is what gets the test out of it. 300 ms leaves time for the menu to open.
        const UINT_PTR timer = SetTimer(nullptr, 0, 300, pickFirstItem);
        post(WM_RBUTTONDOWN, MK_RBUTTON, at);
        post(WM_RBUTTONUP, 0, at);
        pump(600);
        // Stops the timer if it has not fired within the 600 ms.
        KillTimer(nullptr, timer);
        pump(50);
    };
    rightClick();
    EXPECT_TRUE(g_menuSeen);
    // Exactly one command, that of the menu's first item, sent to the grid's parent.
    EXPECT_EQ(std::vector<UINT>{57634}, m_frame.commands);

    // While the program starts up, nothing shows.
    CiMoxelState::m_fState |= CiMoxelState::eStateStartup;
    rightClick();
    // The state word is static, so a flag left on would suppress the menu in later tests too.
    CiMoxelState::m_fState &= ~CiMoxelState::eStateStartup;
    EXPECT_TRUE(m_frame.commands.empty());

    // A program without the menu resource shows nothing and goes on.
    const HINSTANCE resources = AfxGetResourceHandle();
    // Resources are now looked up in a system library that lacks the program's menu. The handle is
    // restored before the check, since it serves the whole module.
    AfxSetResourceHandle(GetModuleHandleW(L"kernel32.dll"));
    rightClick();
    AfxSetResourceHandle(resources);
    EXPECT_TRUE(m_frame.commands.empty());
}

} // namespace
