// Columns and Rows collections over a grid document through VBScript and JScript: lookups, changes
// applied through the document's own operations (rows through its undoable command channel), and
// the dispatch exceptions 65209 and 65210.
#include <gtest/gtest.h>

#include "CiAutomationTracker.h"
#include "CiMoxelCmdPipe.h"
#include "GridFixture.h"

namespace {

// One script run and what it must leave behind. The statements run first, then the expression is
// evaluated and compared as text. The fields after and log are checked even where the script is
// meant to fail, so a refused call that still changed the grid shows up.
struct CollectionCase {
    const wchar_t* statements;
    const wchar_t* expression;
    const wchar_t* expected;
    const wchar_t* after; // the column labels, or the rows as "a1|b1|c1;...", afterwards
    const wchar_t* log;   // the document's calls
};

// Puts a semicolon between rows and none at the end, so a table without rows gives an empty
// string.
std::wstring rows(CGridTestDoc& doc)
{
    std::wstring s;
    for (int i = 0; i < doc.m_rows.count(); i++)
        s += (i ? L";" : L"") + doc.rowText(i);
    return s;
}

} // namespace

TEST(Columns, FindAddRemoveAssignExchange)
{
    // Lookups count from 1, property 96 from 0: the first case joins Count 3, the 96 of B (1) and
    // the labels C and B into 31CB, with the text "2" taken as a position. A column not found is
    // Nothing, not an error. Add inserts in front at 0 and appends when the position is left out
    // or is 7. The Assign case joins 65209, 65209, 65210 and 0, and its single SetColumns() shows
    // that the refused calls changed nothing. After the exchange the first column is C, whose 96
    // still reads 2.
    const CollectionCase cases[] = {
        {L"Set c = Grid.Columns",
         L"c.Count & c(\"B\").Value(96) & c(3)(6) & c(\"2\")(6) & \"|\" & (c(0) Is Nothing) & (c(\"missing\") Is Nothing) & (c(4) Is Nothing)",
         L"31CB|TrueTrueTrue", L"A,B,C", L""},
        {L"Set p = Grid.Columns(1)\np(6) = \"N\"\np(96) = 3\nGrid.Columns.Add p, 0", L"Grid.Columns(1)(6)", L"N",
         L"N,A,B,C", L"SetColumns()\n"},
        {L"Set p = Grid.Columns(1)\np(6) = \"N\"\nGrid.Columns.Add p", L"Grid.Columns.Count", L"4", L"A,B,C,N",
         L"SetColumns()\n"},
        {L"Set p = Grid.Columns(1)\nGrid.Columns.Add p, 7", L"Grid.Columns.Count", L"4", L"A,B,C,A", L"SetColumns()\n"},
        {L"On Error Resume Next\nGrid.Columns.Remove \"missing\"\na = Err.Number\nErr.Clear\nGrid.Columns.Remove \"B\"",
         L"a & \"|\" & Err.Number", L"65210|0", L"A,C", L"SetColumns()\n"},
        // A definition may not move to another column's index; only Properties objects are taken.
        {L"On Error Resume Next\nSet p = Grid.Columns(\"A\")\np(6) = \"Z\"\nGrid.Columns.Assign \"B\", p\na = Err.Number\n"
         L"Err.Clear\nGrid.Columns.Assign \"A\", 5\nb = Err.Number\nErr.Clear\nGrid.Columns.Assign \"Q\", p\nc = Err.Number\n"
         L"Err.Clear\nGrid.Columns.Assign 1, p",
         L"a & b & c & Err.Number", L"6520965209652100", L"Z,B,C", L"SetColumns()\n"},
        {L"Grid.Columns.Exchange \"A\", \"missing\"", L"Err.Number", L"0", L"A,B,C", L""},
        {L"Grid.Columns.Exchange \"A\", 3", L"Grid.Columns(1)(96)", L"2", L"C,B,A", L"SetColumns()\n"},
        {L"On Error Resume Next\nGrid.Columns.Add Grid, 0", L"Err.Number", L"65209", L"A,B,C", L""},
        {L"For Each c In Grid.Columns\n s = s & c(6) & c(96)\nNext", L"s", L"A0B1C2", L"A,B,C", L""},
    };
    for (const CollectionCase& c : cases) {
        SCOPED_TRACE(std::wstring(c.statements) + L" => " + c.expression);
        // A new fixture for each case gives every script the same start, columns A,B,C and an
        // empty log, whatever the case before it changed.
        GridFixture f;
        EXPECT_EQ(f.vb(c.statements, c.expression), c.expected);
        EXPECT_EQ(f.plan.labels(), c.after);
        EXPECT_EQ(f.plan.takeLog(), c.log);
        // The depth is checked only where the case expects SetColumns(); with an empty log there
        // was no such call to take a depth from.
        if (!std::wstring(c.log).empty()) {
            EXPECT_EQ(f.plan.m_nAutomationDepthAtSetColumns, 1); // changed inside an automation call
        }
    }
}

TEST(Rows, ItemAddRemoveAssignExchange)
{
    // Positions in the scripts count from 1, those in the logged calls from 0: Add at 1 logs
    // InsertRow(0) and Exchange 1, 3 logs ExchangeRows(0,2). Reading row 0 or 4 raises 65210, as
    // does Assign to row 0, while Add at 9, Remove 9 and Exchange 1, 4 change nothing and raise
    // nothing. The Assign case joins 65210, 65209 and 0.
    const CollectionCase cases[] = {
        {L"On Error Resume Next\nx = Grid.Rows(0)(1)\na = Err.Number\nErr.Clear\nx = Grid.Rows(4)(1)\nb = Err.Number",
         L"Grid.Rows.Count & Grid.Rows(2).Item(2) & \"|\" & a & b", L"3b2|6521065210", L"a1|b1|c1;a2|b2|c2;a3|b3|c3",
         L""},
        {L"Set p = Grid.Rows(3)\nGrid.Rows.Add p, 1", L"Grid.Rows.Count", L"4", L"a3|b3|c3;a1|b1|c1;a2|b2|c2;a3|b3|c3",
         L"InsertRow(0)\n"},
        // Without a current cell there is no row to add at.
        {L"Set p = Grid.Rows(3)\nGrid.Rows.Add p", L"Grid.CurrentRow", L"-1", L"a1|b1|c1;a2|b2|c2;a3|b3|c3", L""},
        {L"Set p = Grid.Rows(3)\nGrid.CurrentRow = 2\nGrid.Rows.Add p\nGrid.Rows.Add p, 9", L"Grid.Rows.Count", L"4",
         L"a1|b1|c1;a3|b3|c3;a2|b2|c2;a3|b3|c3", L"InsertRow(1)\n"},
        {L"On Error Resume Next\nGrid.Rows.Add 5, 1", L"Err.Number", L"65209", L"a1|b1|c1;a2|b2|c2;a3|b3|c3", L""},
        {L"Grid.Rows.Remove 2\nGrid.Rows.Remove 9", L"Grid.Rows.Count", L"2", L"a1|b1|c1;a3|b3|c3", L"DeleteRow(1)\n"},
        {L"Grid.Rows.Exchange 1, 3\nGrid.Rows.Exchange 1, 4", L"Grid.Rows(1)(1)", L"a3", L"a3|b3|c3;a2|b2|c2;a1|b1|c1",
         L"ExchangeRows(0,2)\nRedrawGrid()\n"},
        // Assign writes the table directly and refreshes without renumbering.
        {L"On Error Resume Next\nSet p = Grid.Rows(3)\nGrid.Rows.Assign 0, p\na = Err.Number\nErr.Clear\n"
         L"Grid.Rows.Assign 1, \"x\"\nb = Err.Number\nErr.Clear\nGrid.Rows.Assign 1, p",
         L"a & b & Err.Number", L"65210652090", L"a3|b3|c3;a2|b2|c2;a3|b3|c3", L"RefreshGrid()\n"},
        {L"For Each r In Grid.Rows\n s = s & r(1)\nNext", L"s", L"a1a2a3", L"a1|b1|c1;a2|b2|c2;a3|b3|c3", L""},
    };
    for (const CollectionCase& c : cases) {
        SCOPED_TRACE(std::wstring(c.statements) + L" => " + c.expression);
        GridFixture f;
        EXPECT_EQ(f.vb(c.statements, c.expression), c.expected);
        // Comparing the whole table, not just the touched row, catches a row that was lost,
        // doubled or moved by the change.
        EXPECT_EQ(rows(f.plan), c.after);
        EXPECT_EQ(f.plan.takeLog(), c.log);
    }
}

// A row past the end through the collection's default member: the model's 65210 in both languages,
// whether the script keeps the row or drops it (a call whose result is dropped comes as a method
// call, not as a get).
TEST(Rows, IndexPastTheEndRaisesThroughTheDefaultMember)
{
    // Each script leaves the error code in n. VBScript's Err.Number gives it directly; JScript's
    // e.number has further bits above it, so the mask 0xFFFF keeps the low word, 0xFEBA or 65210.
    // If nothing were raised, n would be 0 or undefined and the case would fail.
    const struct {
        const wchar_t* language;
        const wchar_t* statements;
    } cases[] = {
        {L"VBScript", L"On Error Resume Next\nx = Grid.Rows(9)\nn = Err.Number"},
        {L"VBScript", L"On Error Resume Next\nGrid.Rows(9)\nn = Err.Number"},
        {L"VBScript", L"On Error Resume Next\nx = Grid.Rows(0)(1)\nn = Err.Number"},
        {L"JScript", L"var n; try { var x = Grid.Rows(9); } catch (e) { n = e.number & 0xFFFF; }"},
        {L"JScript", L"var n; try { Grid.Rows(9); } catch (e) { n = e.number & 0xFFFF; }"},
        {L"JScript", L"var n; try { Grid.Rows(0)(1); } catch (e) { n = e.number & 0xFFFF; }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.language) + L": " + c.statements);
        GridFixture f;
        EXPECT_EQ(f.run(c.language, c.statements, L"n"), L"65210");
    }
}

TEST(Rows, CommandsUndoAndAssignDoesNot)
{
    // One fixture serves the whole test, since each undo starts from the table the step before it
    // left.
    GridFixture f;
    // From rows 1,2,3 the insertion gives 3,1,2,3, the removal gives 3,1,3 and the exchange gives
    // 1,3,3. Each statement becomes one undo step, taken back latest first.
    EXPECT_EQ(f.vb(L"Set p = Grid.Rows(3)\nGrid.Rows.Add p, 1\nGrid.Rows.Remove 3\nGrid.Rows.Exchange 1, 2", L"Grid.Rows.Count"), L"3");
    EXPECT_EQ(rows(f.plan), L"a1|b1|c1;a3|b3|c3;a3|b3|c3");
    f.plan.m_pPipe->undo(); // the exchange
    EXPECT_EQ(rows(f.plan), L"a3|b3|c3;a1|b1|c1;a3|b3|c3");
    f.plan.m_pPipe->undo(); // the removal
    EXPECT_EQ(rows(f.plan), L"a3|b3|c3;a1|b1|c1;a2|b2|c2;a3|b3|c3");
    f.plan.m_pPipe->undo(); // the insertion
    EXPECT_EQ(rows(f.plan), L"a1|b1|c1;a2|b2|c2;a3|b3|c3");
    // Three statements made exactly three steps. The channel must be empty here, or the same check
    // after the Assign would prove nothing.
    EXPECT_FALSE(f.plan.m_pPipe->undoavail());

    // The row changes while the channel stays empty, so undo cannot bring the overwritten a2 row
    // back.
    EXPECT_EQ(f.vb(L"Grid.Rows.Assign 2, Grid.Rows(1)", L"Grid.Rows(2)(1)"), L"a1");
    EXPECT_FALSE(f.plan.m_pPipe->undoavail());
}

TEST(Rows, CollectionsHoldTheirDocument)
{
    GridFixture f;
    // Read before the script engine exists, so the fixture's own references are already in the
    // base both later checks use.
    LONG before = f.plan.refs();
    {
        ScriptRun script(L"JScript");
        ASSERT_TRUE(script.ok());
        script.add(L"Grid", f.grid->GetIDispatch(FALSE));
        EXPECT_EQ(script(L"var c = Grid.Columns, r = Grid.Rows;", L"c.Count + ':' + r.Count + ':' + r.Item(1).Item(3)"),
                  L"3:3:c1");
        // One reference each for c and r, which the script still holds; passing Grid in and
        // reading a cell leave none behind.
        EXPECT_EQ(f.plan.refs(), before + 2);
        EXPECT_EQ(script(L"var n; try { r.Item(4); } catch (e) { n = e.number & 0xFFFF; }", L"n"), L"65210");
    }
    // JScript frees objects when it collects garbage, so the count can be relied on only after the
    // inner block has ended the engine.
    EXPECT_EQ(f.plan.refs(), before);
}
