// The grid document's table operations without a window: sort, group, filter and join on the whole
// table and on selections, formula keys compared by their computed texts and kept, the tables of a
// copy, the recorded statements, and a real drawing's snapshot sorted, filtered and joined.
#include <gtest/gtest.h>

#include "GridDocFixture.h"
#include "MoxelDxfReader.h"
#include "MoxelGridTableScript.h"
#include "korvane.h"

#include <string>
#include <vector>

using griddoc::Grid;

namespace {

using Rows = std::vector<std::vector<const wchar_t*>>;

// Every row as "a|b", joined by " / ".
std::wstring table(Grid& g)
{
    // The separator goes before each row but the first, so a table without rows gives an empty
    // text, while a row that was cleared and not removed still shows, as in "a|1 / | / b|3".
    std::wstring s;
    for (int i = 0; i < g.doc.m_rows.count(); ++i)
        s += (i ? L" / " : L"") + g.row(i);
    return s;
}

// A selection: (column index, row) of every selected cell.
struct Cells : CArray<CPoint> {
    // Each point is {column, row}, x before y, so {1, 0} is the second column of the first row.
    Cells(std::initializer_list<CPoint> points)
    {
        for (const CPoint& p : points)
            Add(p);
    }
};

// A formula cell as the document holds it (a group-7 element).
IRb formula(const wchar_t* expression)
{
    return IRb(7, expression, 0);
}

// Overwrites a cell that the row already holds. Callers fill the row with empty texts first, so
// that the column index finds an element to take the new value.
void setCell(Grid& g, int column, int row, const IRb& value)
{
    rbcopyval(rbfindnth(rblat(g.doc.m_rows.m_rbl, row)->rb, column, true), value, true);
}

// V numbers the rows by their starting place, so the V column after a sort tells which row went
// where. The keys hold a pair that differs only in case (rows 2 and 3), an exact duplicate (rows 1
// and 5) and a blank (row 4).
const Rows kKeys = {{L"b", L"1"}, {L"A", L"2"}, {L"a", L"3"}, {L"", L"4"}, {L"b", L"5"}};

} // namespace

// ---- Sort ---------------------------------------------------------------------------------------------

TEST(GridOpsSort, OrderCaseAndBlanksOnTheWholeTable)
{
    struct Case {
        const char* name;
        bool reverse, caseSensitive, blankLast;
        // With the defaults the keys come out as A, a, b, b, blank, which is 2,3,1,5,4. Reversed
        // they are b, b, a, A, blank: the equal keys 1 and 5 still keep their order and the blank
        // stays last, so a reverse sort is not the forward result read backwards.
        const wchar_t* values; // column V after the sort
    } cases[] = {
        {"defaults", false, true, true, L"2,3,1,5,4"},
        {"blanks first", false, true, false, L"4,2,3,1,5"},
        {"reverse", true, true, true, L"1,5,3,2,4"},
        {"case ignored keeps order of equals", false, false, true, L"2,3,1,5,4"},
    };
    for (const Case& c : cases) {
        Grid g;
        g.fill({L"K", L"V"}, kKeys);
        // One selected cell is enough here: with both flags after the selection true, all five
        // rows are sorted and V travels with K.
        Cells all{{0, 0}};
        g.doc.SortRows(0, all, true, true, c.reverse, c.caseSensitive, c.blankLast);
        std::wstring values;
        // Only the text after the first '|' is kept, so row "A|2" adds "2".
        for (int i = 0; i < g.doc.m_rows.count(); ++i)
            values += (i ? L"," : L"") + g.row(i).substr(g.row(i).find(L'|') + 1);
        EXPECT_EQ(values, c.values) << c.name;
        EXPECT_EQ(g.doc.m_rows.count(), 5) << c.name;
    }
}

// With both flags false the sort may move only the selected cells. The keys c, a, b become a, b, c
// and take V along, while x, y, z in W keep their places, so the first row ends as a|1|x.
TEST(GridOpsSort, SelectedCellsOfTwoColumnsMoveAloneWithoutEntireRowOrColumn)
{
    Grid g;
    // The key "0" would sort before all the others, so the last row would move to the top if the
    // sort reached past the selection.
    g.fill({L"K", L"V", L"W"}, {{L"c", L"3", L"x"}, {L"a", L"1", L"y"}, {L"b", L"2", L"z"}, {L"0", L"0", L"w"}});
    // Columns K and V of rows 0 to 2: row 3 and column W stay where they are.
    Cells sel{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}};
    g.doc.SortRows(0, sel, false, false, false, true, true);
    EXPECT_EQ(table(g), L"a|1|x / b|2|y / c|3|z / 0|0|w");
}

// ---- Group --------------------------------------------------------------------------------------------

TEST(GridOpsGroup, OnlyAdjacentDuplicatesGoDeletedOrCleared)
{
    // The fourth row repeats "a", but "b" stands between it and the first two, so it has to
    // survive in each case. The fifth differs from the fourth only in case, so it goes only when
    // case is ignored.
    const Rows rows = {{L"a", L"1"}, {L"a", L"2"}, {L"b", L"3"}, {L"a", L"4"}, {L"A", L"5"}};
    struct Case {
        const char* name;
        bool caseSensitive, deleteRow;
        // Deleting shortens the table, while clearing empties both cells of the duplicate and
        // leaves its row in place, seen as a lone "|".
        const wchar_t* result;
    } cases[] = {
        {"delete", true, true, L"a|1 / b|3 / a|4 / A|5"},
        {"delete, case ignored", false, true, L"a|1 / b|3 / a|4"},
        {"clear", true, false, L"a|1 / | / b|3 / a|4 / A|5"},
    };
    for (const Case& c : cases) {
        Grid g;
        g.fill({L"K", L"V"}, rows);
        Cells sel{{0, 0}};
        // The last two arguments are clear and delete. They are passed as opposites, so exactly
        // one of them is set.
        g.doc.CollateRows(0, sel, true, true, c.caseSensitive, false, !c.deleteRow, c.deleteRow);
        EXPECT_EQ(table(g), c.result) << c.name;
    }
}

TEST(GridOpsGroup, RemovedRowsBecomeTabSeparatedLines)
{
    // Lines are divided by a line feed with none after the last, and cells by a tab.
    IRbl rows;
    IRb plain(L"a");
    plain.append(IRb(L"1"));
    rows.append(plain);
    IRb gap(L"b");
    // A void cell still takes up its column: it leaves an empty field between two tabs, so the 3
    // stays in the third column of the pasted text.
    gap.appendvoid(false);
    gap.append(IRb(L"3"));
    rows.append(gap);
    EXPECT_EQ(CiMoxelGridDoc::RowsToClipboardText(rows), L"a\t1\nb\t\t3");
}

// ---- Filter -------------------------------------------------------------------------------------------

TEST(GridOpsFilter, MatchesWholeOrPartTextWithOrWithoutCase)
{
    const Rows rows = {{L"Wall", L"1"}, {L"wall", L"2"}, {L"Walls", L"3"}, {L"", L"4"}, {L"Door", L"5"}};
    // The filter keeps the rows whose key matches and deletes or clears the others. "Walls" tells
    // whole from partial matching, "wall" tells the two case settings apart, and an empty text
    // matched as a whole keeps only the blank key.
    struct Case {
        const char* name;
        const wchar_t* text;
        bool caseSensitive, contains, deleteRow;
        // In the clearing case all five rows remain and the four that do not match are emptied, so
        // Door|5 is still the last row.
        const wchar_t* result;
    } cases[] = {
        {"entire, case", L"Wall", true, false, true, L"Wall|1"},
        {"entire, no case", L"wall", false, false, true, L"Wall|1 / wall|2"},
        {"contains", L"all", true, true, true, L"Wall|1 / wall|2 / Walls|3"},
        {"contains, case", L"Wal", true, true, true, L"Wall|1 / Walls|3"},
        {"empty text keeps empty cells", L"", true, false, true, L"|4"},
        {"clear instead of delete", L"Door", true, false, false, L"| / | / | / | / Door|5"},
    };
    for (const Case& c : cases) {
        Grid g;
        g.fill({L"K", L"V"}, rows);
        Cells sel{{0, 0}};
        g.doc.FilterRows(0, c.text, sel, true, true, c.caseSensitive, c.contains, false, !c.deleteRow, c.deleteRow);
        EXPECT_EQ(table(g), c.result) << c.name;
    }
}

// ---- Formula keys -------------------------------------------------------------------------------------

// Keys that are formulas compare by what they compute, and the key cells keep their formulas.
TEST(GridOpsFormulaKeys, CompareComputedTextsAndKeepTheFormulas)
{
    // The computed texts are held per column and then per row. They are chosen so that their order
    // (c, a, b) differs from that of the formulas (f0, f1, f2); a sort that compared the formulas
    // would leave the rows as they are.
    auto make = [](Grid& g) {
        g.fill({L"K", L"V"}, {{L"", L"1"}, {L"", L"2"}, {L"", L"3"}});
        setCell(g, 0, 0, formula(L"f0"));
        setCell(g, 0, 1, formula(L"f1"));
        setCell(g, 0, 2, formula(L"f2"));
        g.doc.computed[0] = {{0, L"c"}, {1, L"a"}, {2, L"b"}};
    };
    {
        Grid g;
        make(g);
        Cells sel{{0, 0}};
        g.doc.SortRows(0, sel, true, true, false, true, true);
        EXPECT_EQ(table(g), L"f1|2 / f2|3 / f0|1");
        // Type 7 is what formula() builds, so the sorted key cell still holds a formula and not
        // the text it was compared by.
        EXPECT_EQ(rbfindnth(rblat(g.doc.m_rows.m_rbl, 0)->rb, 0, true)->type, 7);
    }
    {
        // Removed rows go: no empty row is left in their place.
        Grid g;
        make(g);
        Cells sel{{0, 0}};
        // No formula reads "b"; only the computed text of f2 does, so a row is kept only if the
        // filter looks at computed values.
        g.doc.FilterRows(0, L"b", sel, true, true, true, false, false, false, true);
        EXPECT_EQ(table(g), L"f2|3");
        EXPECT_EQ(g.doc.GetNumRows(), 1);
    }
    {
        Grid g;
        make(g);
        // Replaces the texts that make() has set, so it must come after it. Rows 0 and 1 now both
        // compute to "a" though their formulas differ, which makes the second one a duplicate.
        g.doc.computed[0] = {{0, L"a"}, {1, L"a"}, {2, L"b"}};
        Cells sel{{0, 0}};
        g.doc.CollateRows(0, sel, true, true, true, false, false, true);
        EXPECT_EQ(table(g), L"f0|1 / f2|3");
    }
}

// ---- Join ---------------------------------------------------------------------------------------------

TEST(GridOpsJoin, TypesAndActions)
{
    const Rows mine = {{L"1", L"one", L""}, {L"2", L"two", L""}, {L"3", L"", L""}};
    // The columns stand in another order than in the first table and their labels differ in case,
    // so cells have to find their column by label with case ignored. The last row is blank
    // throughout and must never add a row.
    const Rows theirs = {{L"", L"3", L"THREE"}, {L"x", L"2", L"TWO"}, {L"y", L"9", L"NINE"}, {L"", L"", L""}};
    struct Case {
        const char* name;
        // Column indexes of the keys, the first in this table and the second in the other one.
        // With -1 for both there is no key: rows are paired by position, or appended when
        // unionRows is set.
        int key, match;
        bool ignoreBlanks, unionRows, update, outer, addColumns;
        // With update, key 2 turns "two" into "TWO" and key 3 fills its blank name, while key 1
        // has no partner and stays. Outer appends the unmatched 9|NINE. Outer without update
        // leaves "two" and the blank name of row 3 alone. The overlay puts their first row over
        // ours, so 1|one becomes 3|THREE.
        const wchar_t* result;
        const wchar_t* labels;
    } cases[] = {
        {"relation, update", 0, 1, true, false, true, false, false, L"1|one| / 2|TWO| / 3|THREE|", L"ID,Name,Note"},
        {"relation, outer", 0, 1, true, false, true, true, false,
         L"1|one| / 2|TWO| / 3|THREE| / 9|NINE|", L"ID,Name,Note"},
        {"outer only leaves matches", 0, 1, true, false, false, true, false,
         L"1|one| / 2|two| / 3|| / 9|NINE|", L"ID,Name,Note"},
        {"add columns", 0, 1, true, false, true, false, true, L"1|one|| / 2|TWO||x / 3|THREE||", L"ID,Name,Note,Extra"},
        {"overlay by position", -1, -1, true, false, true, false, false, L"3|THREE| / 2|TWO| / 9|NINE|",
         L"ID,Name,Note"},
        {"union appends", -1, -1, true, true, false, false, false,
         L"1|one| / 2|two| / 3|| / 3|THREE| / 2|TWO| / 9|NINE|", L"ID,Name,Note"},
    };
    for (const Case& c : cases) {
        Grid a, b;
        a.fill({L"ID", L"Name", L"Note"}, mine);
        b.fill({L"Extra", L"id", L"NAME"}, theirs);
        Cells sel{{0, 0}};
        a.doc.JoinRows(c.key, sel, &b.doc, c.match, true, true, true, c.ignoreBlanks, c.unionRows, c.update, c.outer,
                       c.addColumns);
        EXPECT_EQ(table(a), c.result) << c.name;
        EXPECT_EQ(a.labels(), c.labels) << c.name;
        // A join changes only the grid it is called on, so the other one keeps its four rows.
        EXPECT_EQ(b.doc.m_rows.count(), 4) << c.name;
    }
}

TEST(GridOpsJoin, SelectedCellsTakeOnlyTheirColumnsAndKeepTheKeyCells)
{
    Grid a, b;
    a.fill({L"ID", L"Name", L"Note"}, {{L"1", L"one", L"n1"}, {L"2", L"two", L"n2"}});
    // The rows stand in the opposite order to those of the first grid, so pairing them by position
    // would give 1 the name TWO.
    b.fill({L"ID", L"Name", L"Note"}, {{L"2", L"TWO", L"N2"}, {L"1", L"ONE", L"N1"}});
    // The key column's and Name's cells of both rows: Note stays.
    Cells sel{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    a.doc.JoinRows(0, sel, &b.doc, 0, false, false, true, true, false, true, false, false);
    EXPECT_EQ(table(a), L"1|ONE|n1 / 2|TWO|n2");
}

TEST(GridOpsJoin, OtherGridsFormulasJoinByTheirValues)
{
    Grid a, b;
    a.fill({L"ID", L"Name"}, {{L"1", L"one"}});
    b.fill({L"ID", L"Name"}, {{L"", L"uno"}});
    // The other grid's key is a formula that computes to "1". It has to match the plain text "1",
    // and its own cell must still be a formula after the join.
    setCell(b, 0, 0, formula(L"f"));
    b.doc.computed[0] = {{0, L"1"}};
    Cells sel{{0, 0}};
    a.doc.JoinRows(0, sel, &b.doc, 0, true, true, true, true, false, true, false, false);
    EXPECT_EQ(table(a), L"1|uno");
    EXPECT_EQ(rbfindnth(rblat(b.doc.m_rows.m_rbl, 0)->rb, 0, true)->type, 7);
}

// A run shows as "~n", n empty cells held as one element. Key 1 finds the other grid's second row
// and writes Q into column B, which splits ~3 into single cells.
TEST(GridOpsJoin, VoidRunsAreReadAsTheyAreAndTheOtherGridStaysUntouched)
{
    // Only the cells written split a run; the other grid is only read, its runs kept.
    struct Case {
        const char* name;
        bool ignoreBlanks, entire;
        // Key 2 brings a blank for A and Z for C. With blanks ignored x stays; with blanks taken
        // it is emptied. In the selected case C lies outside the selection, and the blank for B is
        // ignored, so nothing is written and the run ~2 stays whole.
        const wchar_t* result;
    } cases[] = {
        {"blanks ignored", true, true, L"1||Q| / 2|x||Z"},
        {"blanks taken", false, true, L"1||Q| / 2|||Z"},
        {"selected cells", true, false, L"1||Q| / 2|x|~2"},
    };
    for (const Case& c : cases) {
        Grid a, b;
        a.fill({L"ID", L"A", L"B", L"C"}, {{L"1", L"", L"", L""}, {L"2", L"x", L"", L""}});
        b.fill({L"ID", L"A", L"B", L"C"}, {{L"2", L"", L"", L"Z"}, {L"1", L"", L"Q", L""}});
        a.doc.m_rows.setvoids(true);
        b.doc.m_rows.setvoids(true);
        // Makes sure that the empty cells were folded into runs; without them the cases below
        // would not exercise the splitting.
        ASSERT_EQ(a.rows(), L"1|~3/2|x|~2");
        const std::wstring theirs = b.rows();
        Cells sel{{0, 0}, {2, 0}, {0, 1}, {2, 1}};
        a.doc.JoinRows(0, sel, &b.doc, 0, c.entire, c.entire, true, c.ignoreBlanks, false, true, false, false);
        EXPECT_EQ(table(a), c.result) << c.name;
        EXPECT_EQ(b.rows(), theirs) << c.name;
    }
}

// ---- Copy ---------------------------------------------------------------------------------------------

TEST(GridOpsCopy, ChosenColumnsTakeTheirValuesByLabel)
{
    Grid g;
    g.fill({L"A", L"B", L"C"}, {{L"a1", L"b1", L"c1"}, {L"a2", L"", L"c2"}});
    // Set on the source so that its absence from the copy's properties, checked below, means
    // something.
    g.doc.m_properties.set(IRb(CiMoxelGridDoc::propAgent, L"Agent", 0));
    struct Case {
        const char* name;
        // An empty list stands for all columns. Labels must match exactly, case included, and a
        // label that is unknown or given twice refuses the whole copy. The result keeps the grid's
        // own column order, so asking for C, A still gives a1|c1.
        std::vector<const wchar_t*> labels;
        bool made;
        const wchar_t* rows;
    } cases[] = {
        {"all by none", {}, true, L"a1|b1|c1 / a2||c2"},
        {"all by every label", {L"A", L"B", L"C"}, true, L"a1|b1|c1 / a2||c2"},
        {"two, reordered", {L"C", L"A"}, true, L"a1|c1 / a2|c2"},
        {"unknown label", {L"A", L"Z"}, false, L""},
        {"label twice", {L"A", L"A"}, false, L""},
        {"case differs", {L"a"}, false, L""},
    };
    for (const Case& c : cases) {
        CStringArray labels;
        for (const wchar_t* l : c.labels)
            labels.Add(l);
        Grid out;
        IRb properties;
        ASSERT_EQ(g.doc.MakeCopyTables(labels, &out.doc.m_rows, &out.doc.m_columns, &properties), c.made) << c.name;
        if (!c.made)
            continue;
        EXPECT_FALSE(properties.bfind(CiMoxelGridDoc::propAgent)) << c.name;
        // The copied properties state no rows although two were copied. The grid is therefore put
        // together first, then normalized, and validated last.
        EXPECT_EQ(static_cast<int>(properties.find(CiMoxelGridDoc::propNumRows)), 0) << c.name;
        out.doc.m_properties = properties;
        EXPECT_TRUE(out.doc.NormalizeGrid(false)) << c.name;
        EXPECT_TRUE(out.doc.ValidateGrid(true)) << c.name;
        EXPECT_EQ(table(out), c.rows) << c.name;
    }
}

TEST(GridOpsCopy, WithoutAGridTemplateNothingIsClaimed)
{
    Grid g;
    g.fill({L"A"}, {{L"a"}});
    CStringArray none;
    // A copy that cannot be made has to return false and also leave a message for the user.
    EXPECT_FALSE(g.doc.CopyToNewDocument(L"GridCopy", none));
    EXPECT_TRUE(g.messages.has(L"could not be made")) << g.messages.allUtf8();
}

// ---- Recorded statements ------------------------------------------------------------------------------

TEST(GridOpsScript, ShortAndLongForms)
{
    CStringArray two;
    two.Add(L"Size \"A\"");
    two.Add(L"Layer");
    // The flags for entire row and column are not written out. For Join, the zero-based indexes 0
    // and 2 are written one-based as 1 and 3, and if either key is -1 both are written as -1, so
    // -1 and 4 give -1, -1. A quote inside a text is doubled.
    const std::pair<CString, const wchar_t*> cases[] = {
        // Short forms only where a missing argument means the same: a case-sensitive sort is spelt out.
        {moxelgrid::SortScript(3, true, true, false, false, true), L"Grid.Sort 3"},
        {moxelgrid::SortScript(3, true, true, false, true, true), L"Grid.Sort 3, False, True, True"},
        {moxelgrid::SortScript(2, true, true, true, false, false), L"Grid.Sort 2, True, False, False"},
        {moxelgrid::GroupScript(3, false, false), L"Grid.Group 3"},
        {moxelgrid::GroupScript(3, true, false), L"Grid.Group 3, True, False"},
        {moxelgrid::FilterScript(3, L"Wall", false, true, false), L"Grid.Filter 3, \"Wall\""},
        {moxelgrid::FilterScript(1, L"a\"b", true, true, false), L"Grid.Filter 1, \"a\"\"b\", True, True, False"},
        {moxelgrid::CopyScript(L"GridCopy", CStringArray()), L"Grid.Copy \"GridCopy\""},
        {moxelgrid::CopyScript(L"GridCopy", two), L"Grid.Copy \"GridCopy\", \"Size \"\"A\"\"\", \"Layer\""},
        {moxelgrid::JoinScript(L"Other.kvg", true, false, false, false, -1, -1, true, true),
         L"Grid.Join \"Other.kvg\""},
        {moxelgrid::JoinScript(L"Other.kvg", false, true, false, true, 0, 2, true, false),
         L"Grid.Join \"Other.kvg\", False, True, False, True, 1, 3, True, False"},
        {moxelgrid::JoinScript(L"Other.kvg", false, true, true, false, -1, 4, false, true),
         L"Grid.Join \"Other.kvg\", False, True, True, False, -1, -1, False, True"},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(std::wstring(line), expected);
}

// ---- Columns ------------------------------------------------------------------------------------------

TEST(GridOpsColumns, CountAllOrVisibleLeavesTheCursor)
{
    Grid g;
    g.fill({L"A", L"B", L"C"}, {{L"1", L"2", L"3"}});
    IRbl columns;
    columns.append(IRb(CiMoxelGridDoc::colIndex, 0, CiMoxelGridDoc::colLabel, L"A", 0));
    columns.append(IRb(CiMoxelGridDoc::colIndex, 1, CiMoxelGridDoc::colLabel, L"B", CiMoxelGridDoc::colHidden, 1, 0));
    columns.append(IRb(CiMoxelGridDoc::colIndex, 2, CiMoxelGridDoc::colLabel, L"C", 0));
    g.doc.m_columns.copy(columns);
    // The cursor is put on the last column after the table is copied in, so a count that walks the
    // list and does not restore the cursor would be noticed.
    g.doc.m_columns.setindex(2);
    EXPECT_EQ(g.doc.CountColumns(true), 3);
    EXPECT_EQ(g.doc.CountColumns(false), 2);
    EXPECT_EQ(g.doc.m_columns.getindex(), 2);
}

// ---- A real snapshot ----------------------------------------------------------------------------------

TEST(GridOpsSnapshot, SortFilterAndJoinARealDrawing)
{
    Grid g(L".dxg");
    const std::wstring path = kvtest::samplesFolder() + L"ezdxf\\examples\\edgeminer\\3_us_main.dxf";
    ASSERT_TRUE(CiMoxelDxfReader::DataLoadDxfFile(path.c_str(), &g.doc.m_rows, &g.doc.m_columns, nullptr));
    g.doc.RefreshGrid(false, true, false, false);
    // Columns of a drawing's snapshot are labelled by DXF group code: 8 is the layer name and 5
    // the entity handle.
    const int layer = g.doc.FindColumnByLabel(L"8"), handle = g.doc.FindColumnByLabel(L"5");
    ASSERT_GE(layer, 0);
    ASSERT_GE(handle, 0);
    const int n = g.doc.m_rows.count();
    ASSERT_GT(n, 1000);
    // Taken before the sort reorders the rows; the second grid below starts from it and is
    // compared with it.
    IRbl original(g.doc.m_rows);

    Cells sel{{layer, 0}};
    g.doc.SortRows(layer, sel, true, true, false, false, true);
    ASSERT_EQ(g.doc.m_rows.count(), n);
    // Layers ascend with case ignored; rows without one come last.
    CString previous, most;
    // Turns true at the first row without a layer. From then on a row that has one fails the
    // check, which is how blanks are shown to come last.
    bool blanks = false;
    std::map<CString, int> perLayer;
    for (int i = 0; i < n; ++i) {
        CString l = rbstring(rbfindnth(rblat(g.doc.m_rows.m_rbl, i)->rb, layer, true));
        ASSERT_TRUE(l.IsEmpty() || (!blanks && previous.CompareNoCase(l) <= 0)) << i;
        blanks = blanks || l.IsEmpty();
        previous = l;
        // MakeLower changes l itself, so the counts and the most used name are kept in lower case
        // and layers that differ only in case count as one. The filter at the end ignores case for
        // the same reason.
        if (++perLayer[l.MakeLower()] > perLayer[most])
            most = l;
    }
    ASSERT_GE(perLayer.size(), 2u);

    // Layers wiped in a second grid come back through a join on the handle.
    Grid copy(L".dxg");
    copy.doc.m_columns.copy(g.doc.m_columns);
    copy.doc.m_rows.copy(original);
    CiMoxelRblUtil::ClearColumn(&copy.doc.m_rows, layer, -1);
    copy.doc.RefreshGrid(false, true, false, false);
    Cells all{{handle, 0}};
    // The other grid is still in sorted order while this one is in file order, so only the handle
    // can pair the rows. The join must not reorder this grid, since the loop below compares it
    // with the original row by row.
    copy.doc.JoinRows(handle, all, &g.doc, handle, true, true, true, false, false, true, false, false);
    // Rows without a handle have no key of their own: only the handled ones are checked.
    ASSERT_EQ(copy.doc.m_rows.count(), n);
    int checked = 0;
    for (int i = 0; i < n; ++i) {
        auto text = [&](const IRbl& rows, int column) {
            return rbstring(rbfindnth(rblat(rows.m_rbl, i)->rb, column, true));
        };
        if (text(original, handle).IsEmpty())
            continue;
        ASSERT_EQ(text(copy.doc.m_rows, layer), text(original, layer)) << i;
        ++checked;
    }
    // Keeps the loop from passing on a table where nearly all rows were skipped for want of a
    // handle.
    EXPECT_GT(checked, 1000);

    // The filter on the most used layer keeps exactly its rows.
    Cells key{{layer, 0}};
    // Matches the whole text: a partial match would also keep layers whose names merely contain
    // this one, and the count would be too high.
    g.doc.FilterRows(layer, most, key, true, true, false, false, false, false, true);
    EXPECT_EQ(g.doc.m_rows.count(), perLayer[most]);
    EXPECT_TRUE(g.doc.ValidateGrid(false));
}
