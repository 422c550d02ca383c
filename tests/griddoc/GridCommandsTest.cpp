// The grid document's command channel: every command code with its undo and redo, the modified mark,
// the large-selection rule, the row and column commands, and the recorded statements replayed through
// the system's VBScript and JScript engines onto a second grid.
#include <gtest/gtest.h>

#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelCmdPipe.h"
#include "CiXGrid.h"
#include "GridDocFixture.h"
#include "ScriptRun.h"

#include <functional>

using griddoc::Grid;
using griddoc::Recorder;

namespace {

// Three columns A, B, C and three rows.
void fill3(Grid& g)
{
    g.fill({L"A", L"B", L"C"}, {{L"a1", L"b1", L"c1"}, {L"a2", L"", L"c2"}, {L"a3", L"b3", L"c3"}});
    // Clearing the mark here lets a later IsModified() speak for the tested command alone.
    g.doc.SetModifiedFlag(FALSE);
}

// Labels are joined by commas, rows by slashes and cells by bars, so an empty cell shows as two
// bars together, as in a2||c2.
std::wstring shape(Grid& g)
{
    return g.labels() + L" " + g.rows();
}

// The after text is the expected shape() once the action has run; undoable is what CanUndo() must
// then return.
struct CommandCase {
    const char* name;
    std::function<bool(CiMoxelGridDoc&)> action;
    const wchar_t* after;
    bool undoable;
};

} // namespace

TEST(GridCommands, EveryCodeUndoesAndRedoes)
{
    const wchar_t* before = L"A,B,C a1|b1|c1/a2||c2/a3|b3|c3";
    // Raw messages carry the zero-based row first, then any cell values: index 3 in a grid of
    // three rows adds a row at the end, and its cells without a value stay empty. The moves take
    // an offset, so (2, -1) swaps the last column with the one before it. Width and height leave
    // the shape as it was, which is why they expect the before text.
    const CommandCase cases[] = {
        {"set cell", [](CiMoxelGridDoc& d) { return d.SendSetCell(IRb(L"x"), 1, 1); }, L"A,B,C a1|b1|c1/a2|x|c2/a3|b3|c3", true},
        {"delete row", [](CiMoxelGridDoc& d) { return d.SendMsg(1, IRb(RTLONG, 1, 0)); }, L"A,B,C a1|b1|c1/a3|b3|c3", true},
        {"insert row", [](CiMoxelGridDoc& d) { return d.InsertRowAt(1); }, L"A,B,C a1|b1|c1/||/a2||c2/a3|b3|c3", true},
        {"insert row with values", [](CiMoxelGridDoc& d) { return d.SendMsg(2, IRb(RTLONG, 3, RTSTR, L"n", 0)); },
         L"A,B,C a1|b1|c1/a2||c2/a3|b3|c3/n||", true},
        {"exchange rows", [](CiMoxelGridDoc& d) { return d.MoveRow(0, 1); }, L"A,B,C a2||c2/a1|b1|c1/a3|b3|c3", true},
        {"delete column", [](CiMoxelGridDoc& d) { return d.DeleteColumnAt(1); }, L"A,C a1|c1/a2|c2/a3|c3", true},
        {"insert column", [](CiMoxelGridDoc& d) { return d.InsertColumnAt(0); }, L"NewCol,A,B,C |a1|b1|c1/|a2||c2/|a3|b3|c3", true},
        {"exchange columns", [](CiMoxelGridDoc& d) { return d.MoveColumn(2, -1); }, L"A,C,B a1|c1|b1/a2|c2|/a3|c3|b3", true},
        {"column width", [](CiMoxelGridDoc& d) { return d.SetColumnWidth(0, 140); }, before, true},
        {"row height", [](CiMoxelGridDoc& d) { return d.SetRowHeight(30); }, before, true},
        {"append row", [](CiMoxelGridDoc& d) { return d.AppendRow(); }, L"A,B,C a1|b1|c1/a2||c2/a3|b3|c3/||", true},
        // Removed values could not come back: these empty the history.
        {"truncate", [](CiMoxelGridDoc& d) { return d.TruncateRow(); }, L"A,B,C a1|b1|c1/a2||c2", false},
        {"add column", [](CiMoxelGridDoc& d) { return d.AddColumn(); }, L"A,B,C,D a1|b1|c1|/a2||c2|/a3|b3|c3|", false},
        {"remove column", [](CiMoxelGridDoc& d) { return d.RemoveColumn(); }, L"A,B a1|b1/a2|/a3|b3", false},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        fill3(g);
        // The definitions and properties from before the command are kept for comparison after
        // undo, since shape() shows neither widths nor heights.
        IRbl columns(g.doc.m_columns);
        IRb properties(g.doc.m_properties);
        ASSERT_TRUE(c.action(g.doc));
        EXPECT_EQ(shape(g), c.after);
        EXPECT_TRUE(g.doc.IsModified());
        EXPECT_TRUE(g.doc.ValidateGrid(true));
        EXPECT_EQ(g.doc.CanUndo(), c.undoable);
        if (!c.undoable)
            continue;
        ASSERT_TRUE(g.doc.Undo());
        EXPECT_EQ(shape(g), before);
        EXPECT_FALSE(g.doc.IsModified()); // undone to where the history starts
        EXPECT_TRUE(g.doc.ValidateGrid(true));
        EXPECT_EQ(g.doc.m_columns.count(), columns.count());
        // Undoing a width must remove the entry altogether, not put some default in its place: the
        // columns had none to begin with.
        for (int i = 0; i < g.doc.m_columns.count(); ++i)
            EXPECT_FALSE(g.doc.m_columns.getat(i).bfind(CiMoxelGridDoc::colWidth));
        EXPECT_EQ(static_cast<int>(g.doc.m_properties.find(CiMoxelGridDoc::propRowHeight)),
                  static_cast<int>(properties.find(CiMoxelGridDoc::propRowHeight)));
        ASSERT_TRUE(g.doc.CanRedo());
        ASSERT_TRUE(g.doc.Redo());
        EXPECT_EQ(shape(g), c.after);
        EXPECT_TRUE(g.doc.IsModified());
    }
}

TEST(GridCommands, ColumnDefinitionChangeMarksModified)
{
    Grid g;
    fill3(g);
    // The definition carries its own colIndex, which tells the command the column to change, so an
    // edited copy of column B's goes back to column B.
    IRb definition = g.doc.m_columns.getat(1);
    definition.set(IRb(CiMoxelGridDoc::colLabel, L"Renamed", 0));
    ASSERT_TRUE(g.doc.SendMsg(CiMoxelGridDoc::cmdSetColumn, definition));
    EXPECT_EQ(g.labels(), L"A,Renamed,C");
    EXPECT_TRUE(g.doc.IsModified());
}

TEST(GridCommands, FailedCommandsChangeNothing)
{
    Grid g;
    fill3(g);
    EXPECT_FALSE(g.doc.SendMsg(10, IRb(RTLONG, 0, 0)));
    // The refused calls go just past what exists: a cell index of 7 where there are three, the
    // last row down, the first column left, and a definition for column 9.
    EXPECT_FALSE(g.doc.SendSetCell(IRb(L"x"), 7, 0));
    EXPECT_FALSE(g.doc.MoveRow(2, 1));
    EXPECT_FALSE(g.doc.MoveColumn(0, -1));
    EXPECT_FALSE(g.doc.SendMsg(CiMoxelGridDoc::cmdSetColumn, IRb(CiMoxelGridDoc::colIndex, 9, 0)));
    EXPECT_EQ(shape(g), L"A,B,C a1|b1|c1/a2||c2/a3|b3|c3");
    // A refused command must leave no trace, neither a modified mark nor a history step that would
    // undo nothing.
    EXPECT_FALSE(g.doc.IsModified());
    EXPECT_FALSE(g.doc.CanUndo());
}

TEST(GridCommands, DeleteEmptyColumnsIsNotUndoable)
{
    Grid g;
    g.fill({L"A", L"B", L"C"}, {{L"", L"", L"c1"}, {L"", L"", L"c2"}});
    // The appended row puts a step into the history, so the CanUndo() check below shows that
    // removing columns emptied it.
    ASSERT_TRUE(g.doc.AppendRow());
    EXPECT_EQ(g.doc.DeleteEmptyColumns(), 1); // B; the first column stays
    EXPECT_EQ(g.labels(), L"A,C");
    EXPECT_TRUE(g.messages.has(L"Removed 1 columns"));
    EXPECT_FALSE(g.doc.CanUndo());
    EXPECT_TRUE(g.doc.ValidateGrid(true));
}

TEST(GridCommands, DeletingRowsUndoesOneAtATime)
{
    Grid g;
    g.fill({L"A"}, {{L"0"}, {L"1"}, {L"2"}, {L"3"}, {L"4"}, {L"5"}, {L"6"}, {L"7"}});
    // Rows are deleted from the highest index down, which keeps the remaining indices valid:
    // deleting 3 first would turn row 4 into row 3.
    EXPECT_EQ(g.doc.DeleteRows({3, 4, 5, 6, 7}, 5), 5);
    EXPECT_EQ(g.rows(), L"0/1/2");
    ASSERT_TRUE(g.doc.Undo());
    EXPECT_EQ(g.rows(), L"0/1/2/3"); // the last deleted (row 3) first
    while (g.doc.CanUndo())
        g.doc.Undo();
    EXPECT_EQ(g.rows(), L"0/1/2/3/4/5/6/7");
}

TEST(GridCommands, LargeSelectionsAreNotUndoable)
{
    // The two counts are neighbours, so the test tells a limit that includes its own value from
    // one that does not.
    for (const long cells : {1024L, 1025L}) {
        SCOPED_TRACE(cells);
        Grid g;
        fill3(g);
        // This edit is undoable by itself. Over the limit CanUndo() must still be false, so the
        // earlier history goes too, not just the deletion's own step.
        ASSERT_TRUE(g.doc.SendSetCell(IRb(L"x"), 0, 0));
        // The caller states the size of the selection, so deleting a single row can stand in for a
        // large one.
        EXPECT_EQ(g.doc.DeleteRows({1}, cells), 1);
        EXPECT_EQ(g.doc.CanUndo(), cells <= CiMoxelGridDoc::kMaxUndoCells);
        EXPECT_TRUE(g.doc.IsUndoEnabled()); // switched on again afterwards
    }
}

TEST(GridCommands, UndoEnabledSwitchesTheHistory)
{
    Grid g;
    fill3(g);
    ASSERT_TRUE(g.doc.AppendRow());
    // Switching off drops the steps already held and stores propUndo as 0.
    g.doc.ToggleUndoEnabled();
    EXPECT_FALSE(g.doc.IsUndoEnabled());
    EXPECT_FALSE(g.doc.CanUndo());
    EXPECT_EQ(static_cast<int>(g.doc.m_properties.find(CiMoxelGridDoc::propUndo)), 0);
    ASSERT_TRUE(g.doc.AppendRow());
    EXPECT_FALSE(g.doc.CanUndo());
    g.doc.ToggleUndoEnabled();
    // Switching on removes the property instead of writing 1: a grid without it has undo enabled.
    EXPECT_FALSE(g.doc.m_properties.bfind(CiMoxelGridDoc::propUndo));
    ASSERT_TRUE(g.doc.AppendRow());
    EXPECT_TRUE(g.doc.CanUndo());
}

namespace {

// Edits grid one as a user would, then runs what was recorded against grid two, which starts equal.
std::wstring replay(const wchar_t* language)
{
    Grid one, two;
    Recorder recorder; // after the grids: their message capture installs a manager table of its own
    Recorder::js = std::wstring(language) == L"JScript";
    fill3(one);
    fill3(two);
    // Column B gets its type straight in m_columns, not through a command, so no statement is
    // recorded for it. Both grids need the same definition before the replay, and RefreshGrid
    // follows the direct change.
    one.doc.m_columns.setat(1, IRb(CiMoxelGridDoc::colIndex, 1, CiMoxelGridDoc::colLabel, L"B",
                                   CiMoxelGridDoc::colType, 3, 0));
    two.doc.m_columns.setat(1, one.doc.m_columns.getat(1));
    one.doc.RefreshGrid(false, true, false, false);
    two.doc.RefreshGrid(false, true, false, false);
    // The text holds both kinds of quote, so the recorded statement must escape it by the rules of
    // each language.
    one.doc.SendSetCell(IRb(L"it's \"new\""), 0, 2);
    one.doc.SendSetCell(IRb(5L), 1, 2);
    one.doc.MoveRow(2, -1);
    one.doc.Undo(); // undo and redo record nothing
    one.doc.Redo();
    std::wstring script;
    for (const std::wstring& line : Recorder::lines)
        script += line + L"\n";
    // Two cells and one exchange make three statements; a fourth or fifth would mean that undo or
    // redo had been recorded.
    EXPECT_EQ(Recorder::lines.size(), 3u) << script;
    ScriptRun run(language);
    // This text matches neither expected statement, so a missing engine fails the calling test
    // instead of passing unnoticed.
    if (!run.ok())
        return L"<no engine>";
    CiXGrid* grid = new CiXGrid(&two.doc);
    // FALSE asks for the interface without adding a reference. The one from construction is given
    // up by ExternalRelease after the run; a plain delete could leave the engine with a dangling
    // pointer.
    run.add(L"Grid", grid->GetIDispatch(FALSE));
    const std::wstring result = run(script, L"Grid.NumRows");
    grid->ExternalRelease();
    EXPECT_EQ(result, L"3") << script;
    EXPECT_EQ(two.rows(), one.rows()) << script;
    // The last statement is the row exchange, which the caller checks word for word.
    return Recorder::lines.empty() ? L"" : Recorder::lines.back();
}

} // namespace

TEST(GridCommands, RecordedStatementsReplayInBothLanguages)
{
    // Statements count from one: MoveRow(2, -1) swaps the zero-based rows 2 and 1, recorded as 3
    // and 2.
    EXPECT_EQ(replay(L"VBScript"), L"Grid.Rows.Exchange 3, 2");
    EXPECT_EQ(replay(L"JScript"), L"Grid.Rows.Exchange(3, 2);");
}

TEST(GridCommands, CellStatementCarriesTheTerminatorInJScript)
{
    for (const bool js : {false, true}) {
        Grid g;
        fill3(g);
        Recorder recorder;
        Recorder::js = js;
        // The zero-based 1 and 2 come out as Cell(2, 3), in the same order.
        ASSERT_TRUE(g.doc.SendSetCell(IRb(L"x"), 1, 2));
        ASSERT_EQ(Recorder::lines.size(), 1u);
        EXPECT_EQ(Recorder::lines[0], js ? L"Grid.Cell(2, 3) = \"x\";" : L"Grid.Cell(2, 3) = \"x\"");
    }
}
