// The grid document's shape: a new grid's size and labels, column definitions applied with their row
// elements, validation of every row and the row count, and the mapping of visible columns.
#include <gtest/gtest.h>

#include "GridDocFixture.h"
#include "QSAppServices.h"
#include "SwitchAgent.h"

using griddoc::Grid;

// NormalizeGrid fills in what an empty grid lacks and stores the sizes in the properties: word 90
// holds the column count, word 91 the row count.
TEST(GridModel, NewGridWithoutSizesIsTenByTenLabelledAToJ)
{
    Grid g;
    EXPECT_TRUE(g.doc.NormalizeGrid(false));
    EXPECT_EQ(g.doc.m_rows.count(), 10);
    EXPECT_EQ(g.doc.m_columns.count(), 10);
    EXPECT_EQ(g.labels(), L"A,B,C,D,E,F,G,H,I,J");
    EXPECT_EQ(static_cast<int>(g.doc.m_properties.find(90)), 10);
    EXPECT_EQ(static_cast<int>(g.doc.m_properties.find(91)), 10);
    EXPECT_TRUE(g.doc.ValidateGrid(true));
    // An agent-backed grid without sizes takes what the agent filled: nothing here.
    Grid agentBacked;
    EXPECT_TRUE(agentBacked.doc.NormalizeGrid(true));
    EXPECT_EQ(agentBacked.doc.m_rows.count(), 0);
    EXPECT_EQ(agentBacked.doc.m_columns.count(), 0);
}

TEST(GridModel, DefaultLabelsAreLettersThenNumbers)
{
    EXPECT_EQ(CiMoxelGridDoc::DefaultColumnLabel(0), L"A");
    EXPECT_EQ(CiMoxelGridDoc::DefaultColumnLabel(25), L"Z");
    // The letters end at index 25. From there the label is the index plus one, so 26 gives 27 and
    // not AA.
    EXPECT_EQ(CiMoxelGridDoc::DefaultColumnLabel(26), L"27");
    // Spaces and signs are dropped from an identifier, so the label may differ from it.
    EXPECT_EQ(CiMoxelGridDoc::ColumnIdentifier(L"Unit $ - Cost", true), L"UnitCost");
    EXPECT_EQ(CiMoxelGridDoc::ColumnIdentifier(L"Plain", true), L"Plain");
}

TEST(GridModel, RowsLongerThanTheColumnsWidenTheGrid)
{
    Grid g;
    // A cell is word 1 with its text, and 0 ends the row. The widest row sets the column count:
    // three cells here against two in the next row.
    g.doc.m_rows.append(IRb(1, L"a", 1, L"b", 1, L"c", 0));
    g.doc.m_rows.append(IRb(1, L"x", 0));
    EXPECT_TRUE(g.doc.NormalizeGrid(false));
    EXPECT_EQ(g.labels(), L"A,B,C");
    EXPECT_EQ(static_cast<int>(g.doc.m_properties.find(90)), 3);
    EXPECT_EQ(static_cast<int>(g.doc.m_properties.find(91)), 2);
    EXPECT_FALSE(g.doc.ValidateGrid(true)); // the short row is not padded: it is a fault
}

namespace {

// A definition: label and index (-1: none, a new column).
IRb column(const wchar_t* label, int index)
{
    // Word 96 carries the column's index in the grid as it stands before the call, word 6 its
    // label.
    return index < 0 ? IRb(6, label, 0) : IRb(96, index, 6, label, 0);
}

struct ApplyCase {
    const char* name;
    std::vector<IRb> definitions;
    bool result;
    const wchar_t* labels;
    const wchar_t* row0;
    // The document's modified flag after the call. In these cases just a new column sets it;
    // moved, removed and refused columns leave it clear.
    bool modified;
};

} // namespace

TEST(GridModel, AppliedColumnsMoveTheirCellsWithThem)
{
    // A definition's place in the list is the column's new position, its index the old one: 2, 1,
    // 0 turns a|b|c into c|b|a. A new column gets empty cells. An index outside 0 to 2, or one
    // used twice, refuses the whole list and leaves the grid as it was.
    const ApplyCase cases[] = {
        {"new column first", {column(L"N", -1), column(L"A", 0), column(L"B", 1), column(L"C", 2)}, true, L"N,A,B,C",
         L"|a|b|c", true},
        {"new column last", {column(L"A", 0), column(L"B", 1), column(L"C", 2), column(L"N", -1)}, true, L"A,B,C,N",
         L"a|b|c|", true},
        {"middle removed", {column(L"A", 0), column(L"C", 2)}, true, L"A,C", L"a|c", false},
        {"reversed", {column(L"C", 2), column(L"B", 1), column(L"A", 0)}, true, L"C,B,A", L"c|b|a", false},
        {"rotated and one removed", {column(L"C", 2), column(L"A", 0)}, true, L"C,A", L"c|a", false},
        {"index past the end", {column(L"A", 0), column(L"B", 7)}, false, L"A,B,C", L"a|b|c", false},
        {"one index twice", {column(L"A", 0), column(L"B", 0), column(L"C", 2)}, false, L"A,B,C", L"a|b|c", false},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        g.fill({L"A", L"B", L"C"}, {{L"a", L"b", L"c"}, {L"d", L"e", L"f"}});
        // Cleared after the fill, so that the flag read below tells what ApplyColumns itself did.
        g.doc.SetModifiedFlag(FALSE);
        IRbl definitions;
        for (const IRb& d : c.definitions)
            definitions.append(d);
        EXPECT_EQ(g.doc.ApplyColumns(definitions), c.result);
        EXPECT_EQ(g.labels(), c.labels);
        EXPECT_EQ(g.row(0), c.row0);
        EXPECT_EQ(!!g.doc.IsModified(), c.modified);
        // Validation faults a column whose index is not its position, so passing here shows that
        // moved columns were renumbered.
        if (c.result) {
            EXPECT_TRUE(g.doc.ValidateGrid(true));
        }
    }
}

TEST(GridModel, SetColumnsTreatsARepeatedIndexAsANewColumn)
{
    Grid g;
    g.fill({L"A", L"B"}, {{L"a", L"b"}});
    IRbl definitions;
    definitions.append(column(L"A", 0));
    // Index 0 is already taken by A. ApplyColumns refuses such a list, while SetColumns keeps the
    // definition as a new column with empty cells and without the word 92 given here.
    definitions.append(IRb(96, 0, 92, 5, 6, L"Copy", 0));
    definitions.append(column(L"B", 1));
    EXPECT_TRUE(g.doc.SetColumns(static_cast<const IRbl&>(definitions)));
    EXPECT_EQ(g.labels(), L"A,Copy,B");
    EXPECT_EQ(g.row(0), L"a||b");
    // The pointer is tested first, so that rbfind is not called on a column without data.
    EXPECT_FALSE(rblat(g.doc.m_columns.m_rbl, 1)->rb && rbfind(rblat(g.doc.m_columns.m_rbl, 1)->rb, 92));
}

TEST(GridModel, ValidationChecksEveryRowAndTheRowCountOfLargeGrids)
{
    // Past 100,001 rows a short row and a wrong row count are still faults.
    const int rows = 100002;
    for (const bool shortLastRow : {false, true}) {
        for (const int stated : {rows, rows + 5}) {
            SCOPED_TRACE(std::to_string(shortLastRow) + " " + std::to_string(stated));
            Grid g;
            g.doc.m_columns.append(column(L"A", 0));
            g.doc.m_columns.append(column(L"B", 1));
            for (int r = 0; r < rows; ++r)
                g.doc.m_rows.append(r == rows - 1 && shortLastRow ? IRb(1, L"x", 0) : IRb(1, L"x", 1, L"y", 0));
            // The properties are written by hand, without NormalizeGrid, so that the stated row
            // count can stay wrong.
            g.doc.m_properties = IRb(90, 2, 91, stated, 0);
            EXPECT_EQ(g.doc.ValidateGrid(true), !shortLastRow && stated == rows);
            // The count message is expected just when every row is full: with a short row as well,
            // validation fails without it.
            EXPECT_EQ(g.messages.has(L"Expected 100007 Rows (100002 found)."), !shortLastRow && stated != rows);
        }
    }
}

TEST(GridModel, ValidationNeedsIndexesInOrderAndNamesForOrdinals)
{
    Grid g;
    g.fill({L"A", L"B"}, {{L"a", L"b"}});
    EXPECT_TRUE(g.doc.ValidateGrid(true));
    // Word 90 in a column without a name in word 1 fails the strict check but passes the relaxed
    // one.
    g.doc.m_columns.setat(1, IRb(96, 1, 6, L"B", 90, 1, 0));
    EXPECT_FALSE(g.doc.ValidateGrid(true));
    EXPECT_TRUE(g.doc.ValidateGrid(false));
    g.doc.m_columns.setat(1, IRb(96, 1, 6, L"B", 90, 1, 1, L"name", 0));
    EXPECT_TRUE(g.doc.ValidateGrid(true));
    // Index 5 at position 1 is out of order.
    g.doc.m_columns.setat(1, IRb(96, 5, 6, L"B", 0));
    EXPECT_FALSE(g.doc.ValidateGrid(true));
}

TEST(GridModel, VisibleColumnsSkipHiddenOnes)
{
    Grid g;
    g.fill({L"A", L"B", L"C", L"D"}, {{L"a", L"b", L"c", L"d"}});
    // Word 296 hides B, which leaves A, C and D as visible columns 0, 1 and 2.
    g.doc.m_columns.setat(1, IRb(96, 1, 6, L"B", 296, 1, 0));
    g.doc.RefreshGrid(false, true, false, false);
    EXPECT_EQ(g.doc.GetColumnCount(true), 4);
    EXPECT_EQ(g.doc.GetColumnCount(false), 3);
    bool hidden = false;
    EXPECT_EQ(g.doc.GetVisibleColumnIndex(2, &hidden), 1);
    EXPECT_FALSE(hidden);
    // A hidden column answers with the visible column before it, here A, and sets the flag.
    EXPECT_EQ(g.doc.GetVisibleColumnIndex(1, &hidden), 0);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(g.doc.GetVisibleColumnIndex(4), -1);
    EXPECT_EQ(g.doc.GetColumnFromVisible(1), 2);
    EXPECT_EQ(g.doc.GetColumnFromVisible(3), -1);
    // The search ignores case and returns the visible position: D is column 3 of the document but
    // 2 here.
    EXPECT_EQ(g.doc.FindVisibleColumn(L"d"), 2);
    EXPECT_EQ(g.doc.FindVisibleColumn(L"B"), -1);
    EXPECT_EQ(g.doc.FindColumnByLabel(L"B"), 1);
    EXPECT_EQ(g.doc.GetVisibleColumnLabel(1, false), L"C");
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(L"c");
    EXPECT_EQ(g.doc.ColumnFromVariant(v), 2);
    // Frees the string before the same variant is used for a number.
    VariantClear(&v);
    v.vt = VT_I4;
    v.lVal = 0;
    EXPECT_EQ(g.doc.ColumnFromVariant(v), -1);
    bool thrown = false;
    try {
        g.doc.IsColumnHidden(9);
    } catch (CInvalidArgException* e) {
        thrown = true;
        // MFC exceptions are caught by pointer, and the catcher must release them with Delete.
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

TEST(GridModel, FormulaModeIsStoredInPropertySeventyFive)
{
    Grid g;
    g.doc.SetFormulaMode(CiMoxelGridDoc::formulasWaiting);
    EXPECT_EQ(static_cast<int>(g.doc.m_properties.find(75)), 2);
    g.doc.SetFormulaMode(CiMoxelGridDoc::formulasActive);
    // The active mode is stored as the absence of the word.
    EXPECT_FALSE(g.doc.m_properties.bfind(75));
}

TEST(GridModel, DefinitionsThatDoNotMatchTheRowsAreAFault)
{
    Grid g;
    g.fill({L"A", L"B", L"C"}, {{L"a", L"b"}});
    EXPECT_FALSE(g.doc.NormalizeGrid(false));
    // The count follows the two cells of the row, not the three definitions.
    EXPECT_EQ(static_cast<int>(g.doc.m_properties.find(90)), 2);
}

TEST(GridModel, ANewGridIsMadeByTheAgentTheRequestNames)
{
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        SwitchAgent agent;
        agent.m_bAccept = accept;
        // Declared after the agent, so the site is uninstalled before the agent it points to is
        // destroyed.
        OneAgentSite site(&agent);
        const IRb connector(3, L"SwitchAgent", 90, 2, 91, 1, 0);
        const IRb link(1, L"requested link", 0);
        CQSAppServices::NewRequest& request = CQSAppServices::Get()->Request();
        // The request holds bare pointers to these locals, so it must be reset before they go out
        // of scope.
        request.pConnectorProperties = &connector;
        request.pLinkProperties = &link;
        request.strTitle = L"made.kvg";
        Grid g;
        EXPECT_TRUE(g.doc.InitNewFromAgent());
        CQSAppServices::Get()->ResetNewRequest();
        EXPECT_EQ(g.doc.m_pAgent, &agent);
        EXPECT_EQ(agent.m_nNewDocuments, 1);
        EXPECT_EQ(g.doc.GetTitle(), L"made.kvg");
        // The requested link is there either way; an accepting agent appends its own as the
        // second. A refusal still leaves the agent attached and the call successful.
        EXPECT_EQ(g.doc.m_links.count(), accept ? 2 : 1);
        EXPECT_EQ(g.doc.m_bGridCreated, accept);
        EXPECT_EQ(static_cast<int>(g.doc.m_properties.find(90)), 2);
    }
    // Without an agent only the properties are taken.
    const IRb sized(90, 3, 91, 4, 0);
    CQSAppServices::Get()->Request().pConnectorProperties = &sized;
    Grid plain;
    EXPECT_TRUE(plain.doc.InitNewFromAgent());
    CQSAppServices::Get()->ResetNewRequest();
    EXPECT_EQ(plain.doc.m_pAgent, nullptr);
    // The columns and rows are made here, from the sizes 3 and 4 taken over from the request.
    EXPECT_TRUE(plain.doc.NormalizeGrid(false));
    EXPECT_EQ(plain.labels(), L"A,B,C");
    EXPECT_EQ(plain.doc.m_rows.count(), 4);
}
