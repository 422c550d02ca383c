// The grid window's data source over a grid document without a window: edits and deletions become
// undoable set-cell commands only when they change a cell, refusals reach the kit as failures; the
// statement a new grid records; where a peer formula script never runs by itself.
#include <gtest/gtest.h>

#include "CiCommandTracker.h"
#include "CiMoxelCmdPipe.h"
#include "CiMoxelDataSource.h"
#include "GridDocFixture.h"

#include <knownfolders.h>
#include <shlobj.h>

using griddoc::Grid;

namespace {

// A grid of a text column A and a long column B: rows ("x", 5) and ("y", 7).
void fillTyped(Grid& g)
{
    g.fill({L"A", L"B"}, {{L"x", L"5"}, {L"y", L"7"}});
    // Group 70 with the value 3 makes B a long column; the rows still hold text until the loop
    // below converts them.
    g.doc.m_columns.setat(1, IRb(96, 1, 6, L"B", 70, 3, 0));
    for (int r = 0; r < 2; ++r) {
        // The row's list starts at column A, so the next item is column B.
        resbuf* b = rblat(g.doc.m_rows.m_rbl, r)->rb->next;
        const int value = r ? 7 : 5;
        // The text that fill stored is freed before the value field is reused for a number;
        // afterwards its pointer would be overwritten.
        rbfreeval(b, false);
        b->type = RTLONG;
        b->value.i32 = value;
    }
    g.doc.RefreshGrid(false, true, true, false);
}

// Passes a cell that holds nothing but the text and hands back SetCell's result, so callers can
// tell a refusal from a success.
int typed(CiMoxelDataSource& source, int col, long row, const wchar_t* text)
{
    CUGCell cell;
    cell.SetText(text);
    return source.SetCell(col, row, &cell);
}

// The running command's id is static and shared by every test in the process. The old id is saved
// before the body sets the new one, and the destructor puts it back even when a failed ASSERT
// leaves the test early.
struct CommandScope {
    explicit CommandScope(unsigned id) : m_saved(CiCommandTracker::m_nCmdID) { CiCommandTracker::m_nCmdID = id; }
    ~CommandScope() { CiCommandTracker::m_nCmdID = m_saved; }
    unsigned m_saved;
};

} // namespace

TEST(GridDataSource, CountsAndCellsComeFromTheDocument)
{
    Grid g;
    fillTyped(g);
    // The source works on the document through a pointer, so it is declared after the grid and
    // destroyed before it.
    CiMoxelDataSource source(&g.doc);
    EXPECT_EQ(source.GetNumRows(), 2);
    EXPECT_EQ(source.GetNumCols(), 2);
    CUGCell cell;
    // The column comes before the row: (1, 1) is column B of the second row, which holds 7.
    ASSERT_EQ(source.GetCell(1, 1, &cell), KVG_SUCCESS);
    EXPECT_STREQ(cell.GetText(), L"7");
    // With two columns and two rows the valid indexes are 0 and 1, so an index equal to the count
    // must already fail.
    EXPECT_EQ(source.GetCell(2, 0, &cell), KVG_ERROR);
    EXPECT_EQ(source.GetCell(0, 2, &cell), KVG_ERROR);
}

TEST(GridDataSource, SetCellOnAMissingCellFails)
{
    Grid g;
    fillTyped(g);
    CiMoxelDataSource source(&g.doc);
    // One past the last column, one past the last row, and far outside both.
    const struct {
        int col;
        long row;
    } missing[] = {{2, 0}, {0, 2}, {5, 99}};
    for (const auto& m : missing) {
        // Packs both indexes into one number for the failure message: column 5, row 99 shows as
        // 5099.
        SCOPED_TRACE(m.col * 1000 + m.row);
        EXPECT_EQ(typed(source, m.col, m.row, L"z"), KVG_ERROR);
    }
    EXPECT_EQ(g.row(0), L"x|5");
    EXPECT_EQ(g.row(1), L"y|7");
}

TEST(GridDataSource, TypedTextBecomesOneUndoableCommand)
{
    Grid g;
    fillTyped(g);
    CiMoxelDataSource source(&g.doc);
    // The same value again sends nothing: no undo step.
    EXPECT_EQ(typed(source, 1, 0, L"5"), KVG_SUCCESS);
    EXPECT_FALSE(g.doc.GetCmdPipe()->undoavail());
    EXPECT_EQ(typed(source, 1, 0, L"12"), KVG_SUCCESS);
    EXPECT_EQ(g.row(0), L"x|12");
    // The text "12" must have become a number; the row's text alone would not show the difference.
    EXPECT_EQ(rblat(g.doc.m_rows.m_rbl, 0)->rb->next->type, RTLONG);
    // Text that is no number of the column's type is refused and the cell keeps its value.
    EXPECT_EQ(typed(source, 1, 1, L"seven"), KVG_ERROR);
    EXPECT_EQ(g.row(1), L"y|7");
    // The refused "seven" left no step behind, so this one undo takes back the "12".
    g.doc.GetCmdPipe()->undo();
    EXPECT_EQ(g.row(0), L"x|5");
    EXPECT_FALSE(g.doc.GetCmdPipe()->undoavail()); // the edit was one step
}

TEST(GridDataSource, DeleteWritesByTheRunningCommand)
{
    // The id of the running command decides what a deletion leaves: an empty string for eCmdDelete
    // in this text column, a null for eCmdNull, and a void for the other id.
    const struct {
        unsigned command;
        short type;
    } cases[] = {{CiMoxelDataSource::eCmdDelete, RTSTR}, {CiMoxelDataSource::eCmdNull, RBNIL}, {41087, RBVOID}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Grid g;
        fillTyped(g);
        CiMoxelDataSource source(&g.doc);
        // Has to be in place before DeleteCell, which is not told the command but reads the shared
        // id.
        CommandScope running(c.command);
        EXPECT_EQ(source.DeleteCell(0, 1), KVG_SUCCESS);
        EXPECT_EQ(rblat(g.doc.m_rows.m_rbl, 1)->rb->type, c.type);
        EXPECT_TRUE(g.doc.GetCmdPipe()->undoavail());
        // Deleting again changes nothing and sends nothing.
        g.doc.GetCmdPipe()->reset();
        // The reset above dropped the first deletion's undo step, so the check below sees this
        // call alone. A deletion that changes nothing still counts as a success.
        EXPECT_EQ(source.DeleteCell(0, 1), KVG_SUCCESS);
        EXPECT_FALSE(g.doc.GetCmdPipe()->undoavail());
        EXPECT_EQ(source.DeleteCell(0, 9), KVG_ERROR);
    }
}

TEST(GridDataSource, EditStartsOnlyOnCells)
{
    Grid g;
    fillTyped(g);
    CiMoxelDataSource source(&g.doc);
    EXPECT_TRUE(source.OnEditStart(0, 0, nullptr));
    // An index of -1 is a heading, which cannot be edited.
    EXPECT_FALSE(source.OnEditStart(-1, 0, nullptr));
    EXPECT_FALSE(source.OnEditStart(0, -1, nullptr));
}

TEST(GridNewStatement, SkippedPropertyObjectsByLanguage)
{
    // Skipped arguments are filled in only when a later one follows: Nothing in the one language,
    // null in the other. With propTable alone both earlier places are filled; with no objects the
    // statement ends after the file name. The link text is inserted as given, so a literal brings
    // its own quotes.
    const struct {
        bool js, grid;
        const wchar_t* link;
        bool table;
        const wchar_t* statement;
    } cases[] = {
        {false, true, L"propLink", false, L"App.Documents.New \"Grid\", \"G.kvg\", propGrid, propLink"},
        {false, false, L"", true, L"App.Documents.New \"Grid\", \"G.kvg\", Nothing, Nothing, propTable"},
        {true, false, L"", true, L"App.Documents.New (\"Grid\", \"G.kvg\", null, null, propTable)"},
        {true, false, L"\"Drawing\"", false, L"App.Documents.New (\"Grid\", \"G.kvg\", null, \"Drawing\")"},
        {true, false, L"", false, L"App.Documents.New (\"Grid\", \"G.kvg\")"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CiMoxelGridDoc::NewDocumentStatement(c.js, L"G.kvg", c.grid, c.link, c.table), c.statement);
}

TEST(GridPeerScript, FoundBesideTheGridAndNeverRunFromTemporaryOrDownloadFolders)
{
    kvtest::TempFolder temp;
    // The grid file itself is never created; its path only supplies the folder and base name for
    // the script.
    const std::wstring grid = temp / L"plan.kvg";
    EXPECT_STREQ(CiMoxelGridDoc::PeerScriptPath(grid.c_str(), true), L"");
    ASSERT_TRUE(kvtest::writeFileBytes(temp / L"plan.qvb", "x"));
    // True prefers .qvj but falls back to .qvb while that is the only one there. Once both exist,
    // the flag decides between them, so the order in which the files are written matters.
    EXPECT_STREQ(CiMoxelGridDoc::PeerScriptPath(grid.c_str(), true), (temp / L"plan.qvb").c_str());
    ASSERT_TRUE(kvtest::writeFileBytes(temp / L"plan.qvj", "x"));
    EXPECT_STREQ(CiMoxelGridDoc::PeerScriptPath(grid.c_str(), true), (temp / L"plan.qvj").c_str());
    EXPECT_STREQ(CiMoxelGridDoc::PeerScriptPath(grid.c_str(), false), (temp / L"plan.qvb").c_str());

    // The test's folder lies in the temporary folder.
    EXPECT_STRNE(CiMoxelGridDoc::UnsafeScriptFolder((temp / L"plan.qvj").c_str()), L"");
    PWSTR downloads = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &downloads)));
    // Only the path is judged, so no file has to be put into the user's Downloads folder. The path
    // is copied into the CString before the shell's buffer is freed.
    const CString inDownloads = CString(downloads) + L"\\plan.qvj";
    CoTaskMemFree(downloads);
    EXPECT_STRNE(CiMoxelGridDoc::UnsafeScriptFolder(inDownloads), L"");
    wchar_t documents[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents)));
    // An empty result means the folder is not one that holds a script back; otherwise the returned
    // text is not empty.
    EXPECT_STREQ(CiMoxelGridDoc::UnsafeScriptFolder(CString(documents) + L"\\plan.qvj"), L"");
}

TEST(GridCellValues, ReadAndWrittenWithoutAWindow)
{
    Grid g;
    g.fill({L"A", L"B", L"C"}, {{L"x", L"", L""}});
    // Folds the empty B and C into one run, so the row reads x|~2 and column 2 lies inside the
    // run.
    rbvoids(rblat(g.doc.m_rows.m_rbl, 0)->rb, true);
    ASSERT_EQ(g.row(0), L"x|~2");
    g.doc.RefreshGrid(false, true, true, false);
    // A void run reads as one void.
    IRb value;
    unsigned short type = 0;
    g.doc.GetCellValue(value, 2, 0, false, &type, nullptr);
    EXPECT_EQ(type, RBVOID);
    ASSERT_NE(value.m_rb, nullptr);
    EXPECT_EQ(value.m_rb->type, RBVOID);
    // The value stands alone, with no link on to further cells of the row.
    EXPECT_EQ(value.m_rb->next, nullptr);
    g.doc.GetCellValue(value, 0, 0, true, &type, nullptr);
    EXPECT_STREQ(static_cast<const wchar_t*>(value), L"x");
    // Written in place: no undo step; as a command: one.
    EXPECT_TRUE(g.doc.PutCellValue(IRb(L"c"), 2, 0, false, false));
    // Writing to column C splits the run of two: B stays a void and C takes the text.
    EXPECT_EQ(g.row(0), L"x||c");
    EXPECT_FALSE(g.doc.GetCmdPipe()->undoavail());
    EXPECT_TRUE(g.doc.PutCellValue(IRb(L"b"), 1, 0, true, false));
    EXPECT_EQ(g.row(0), L"x|b|c");
    EXPECT_TRUE(g.doc.GetCmdPipe()->undoavail());
    // There is no column 3 and no row 1; a write is refused both in place and as a command.
    EXPECT_FALSE(g.doc.PutCellValue(IRb(L"d"), 3, 0, false, false));
    EXPECT_FALSE(g.doc.PutCellValue(IRb(L"d"), 0, 1, true, false));
    // Without a window there is no selection to write into.
    EXPECT_FALSE(g.doc.PutSelectedCells(IRb(L"e"), true, false));
    std::vector<CPoint> cells;
    EXPECT_EQ(g.doc.GetSelectedCells(cells, nullptr, false), 0);
}
