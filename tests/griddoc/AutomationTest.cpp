// The Grid, Columns and Rows objects over a real grid document through VBScript: cells read and written
// with the column's type, row commands undone through the command channel, and what is not built yet
// said to the script rather than done quietly.
#include <gtest/gtest.h>

#include "OleEnvironment.h"
#include "CiMoxelCmdPipe.h"
#include "CiXGrid.h"
#include "GridDocFixture.h"
#include "ScriptRun.h"

using griddoc::Grid;

namespace {

struct GridScript {
    GridScript()
    {
        g.fill({L"Name", L"Count", L"Hidden"}, {{L"door", L"", L"h1"}, {L"wall", L"", L"h2"}});
        g.doc.m_columns.setat(1, IRb(96, 1, 6, L"Count", 70, 3, 0));
        g.doc.m_columns.setat(2, IRb(96, 2, 6, L"Hidden", 296, 1, 0));
        g.doc.RefreshGrid(false, true, false, false);
    }
    ~GridScript() { grid->ExternalRelease(); }

    std::wstring vb(const std::wstring& statements, const std::wstring& expression)
    {
        ScriptRun script(L"VBScript");
        if (!script.ok())
            return L"<no engine>";
        script.add(L"Grid", grid->GetIDispatch(FALSE));
        return script(statements, expression);
    }

    Grid g;
    CiXGrid* grid = new CiXGrid(&g.doc);
};

struct ScriptCase {
    const wchar_t* statements;
    const wchar_t* expression;
    const wchar_t* expected;
    const wchar_t* row0; // afterwards
};

} // namespace

TEST(GridAutomation, ScriptsReachTheRealGrid)
{
    const ScriptCase cases[] = {
        {L"", L"Grid.NumRows & Grid.NumCols & Grid.Cell(\"name\", 2) & Grid.CellText(1, 1)", L"22walldoor", L"door||h1"},
        {L"Grid.Cell(\"Count\", 1) = \"12\"", L"TypeName(Grid.Cell(2, 1))", L"Long", L"door|12|h1"},
        {L"On Error Resume Next\nGrid.Cell(2, 1) = \"twelve\"", L"Err.Number", L"65210", L"door||h1"},
        // A cell before the first column or row is no cell, whichever way it is reached.
        {L"On Error Resume Next\nGrid.Cell(0, 1) = \"x\"", L"Err.Number", L"65210", L"door||h1"},
        {L"On Error Resume Next\nGrid.Cell(1, 0) = \"x\"", L"Err.Number", L"65210", L"door||h1"},
        {L"On Error Resume Next\nGrid.Cell(\"nothing\", 1) = \"x\"", L"Err.Number", L"65210", L"door||h1"},
        // A cell's text ends at a NUL: a text holding one is refused with the reason, the cell unchanged.
        {L"On Error Resume Next\nGrid.Cell(1, 1) = \"nul<\" & Chr(0) & \">end\"",
         L"(Err.Number <> 0) & \" \" & Err.Description", L"True The text holds a NUL character (Chr(0)) after 4 "
         L"characters, which a cell cannot hold: the cell was not changed.", L"door||h1"},
        // A hidden column's label names no visible column.
        {L"On Error Resume Next\nx = Grid.Cell(\"Hidden\", 1)", L"Err.Number", L"65210", L"door||h1"},
        {L"Grid.Rows.Remove 1", L"Grid.NumRows & Grid.Cell(1, 1)", L"1wall", L"wall||h2"},
        {L"Grid.Rows.Exchange 1, 2", L"Grid.Cell(1, 1)", L"wall", L"wall||h2"},
        {L"Grid.Columns.Remove \"Count\"", L"Grid.Columns.Count", L"2", L"door|h1"},
        // Of two definitions with one index the earlier keeps the values; the later is a new column.
        {L"Set p = Grid.Columns(1)\np(6) = \"Copy\"\nGrid.Columns.Add p, 0", L"Grid.Columns(1)(6) & Grid.Columns(2)(96)",
         L"Copy1", L"door|||h1"},
        {L"On Error Resume Next\nSet p = Grid.Columns(1)\np(96) = 7\nGrid.Columns.Assign 1, p", L"Err.Number", L"65209",
         L"door||h1"},
        // Sizes go through the resize command; a negative size is refused and changes nothing.
        {L"Grid.NumRows = 3", L"Grid.NumRows & Grid.NumCols", L"32", L"door||h1"},
        {L"Grid.NumRows = 1", L"Grid.NumRows & Grid.Cell(1, 1)", L"1door", L"door||h1"},
        {L"Grid.NumCols = 3", L"Grid.NumCols & Grid.NumRows", L"32", L"door||h1|"},
        {L"On Error Resume Next\nGrid.NumRows = -2", L"Err.Number & Grid.NumRows", L"652102", L"door||h1"},
        // Table operations wait for a grid window: without one they change nothing, quietly.
        {L"On Error Resume Next\nGrid.Sort 1", L"Err.Number", L"0", L"door||h1"},
        // Without an agent nothing is read: false, and the grid is as it was.
        {L"On Error Resume Next\nx = Grid.DataRead()", L"Err.Number & x", L"0False", L"door||h1"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.statements);
        GridScript s;
        EXPECT_EQ(s.vb(c.statements, c.expression), c.expected);
        EXPECT_EQ(s.g.row(0), c.row0);
        EXPECT_TRUE(s.g.doc.ValidateGrid(true));
    }
}

TEST(GridAutomation, RowAndCellCommandsUndo)
{
    GridScript s;
    EXPECT_EQ(s.vb(L"Grid.Cell(1, 2) = \"gate\"\nGrid.Rows.Remove 1", L"Grid.NumRows"), L"1");
    EXPECT_EQ(s.g.row(0), L"gate||h2");
    EXPECT_TRUE(s.g.doc.GetCmdPipe()->undo()); // true: more to undo
    EXPECT_EQ(s.g.row(0), L"door||h1");
    EXPECT_EQ(s.g.row(1), L"gate||h2");
    EXPECT_FALSE(s.g.doc.GetCmdPipe()->undo());
    EXPECT_EQ(s.g.row(1), L"wall||h2");
    EXPECT_TRUE(s.g.doc.ValidateGrid(true));
}
