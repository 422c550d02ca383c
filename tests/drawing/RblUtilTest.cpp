/*
 * Builds small grids of result-buffer rows in memory and checks what the grid functions of
 * CiMoxelRblUtil and CiMoxelOleDbEngine return, change and report. The helpers column, table and
 * cells make the input, which the tests pass on as rows and column descriptions. Error texts come
 * back through a callback on the CiMoxelAgent manager into g_errors, so a test that reads g_errors
 * needs a live Capture first.
 */
#include <gtest/gtest.h>
#include <vector>
#include "korvane.h"

namespace {

std::vector<CString> g_errors;

struct Capture {
    Capture()
    {
        g_errors.clear();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        // Set after the manager is replaced, since that assignment would wipe the callback out
        // again.
        CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool, bool, bool, bool, bool) {
            g_errors.push_back(t);
        };
        PrintError(0, nullptr);
    }
    ~Capture() { *CiMoxelAgent::GetManager() = CiMoxelAgentManager(); }
};

// A column description: label, and when type is not 0 a data name, type and ordinal (-1: none).
IRb column(const wchar_t* label, const wchar_t* name = nullptr, int type = 0, int ordinal = -1)
{
    // The arguments are code and value pairs ended by 0: the label goes under code 6, and below it
    // the data name under 1, the type under 70 and the ordinal under 90.
    IRb c(6, label, 0);
    if (name)
        c.append(IRb(1, name, 0));
    if (type)
        c.append(IRb(70, type, 0));
    if (ordinal != -1)
        c.append(IRb(90, ordinal, 0));
    return c;
}

IRbl table(std::initializer_list<IRb> rows)
{
    IRbl t;
    for (const IRb& r : rows)
        t.append(r);
    return t;
}

// Cell i holds the number i, so cells(2) is 0, 1 and a test can tell whether an old cell kept its
// place.
IRb cells(int n)
{
    IRb r;
    for (int i = 0; i < n; ++i)
        r.append(IRb(static_cast<long>(i)));
    return r;
}

} // namespace

// The third argument of VerifyGrid switches the label check and the fourth the data name check;
// the same columns pass or fail below as one of them changes.
TEST(RblUtil, VerifyGridWidthAndDuplicates)
{
    Capture capture;
    IRbl cols = table({column(L"A", L"a", 3, 1), column(L"B", L"b", 3, 2)});
    IRbl rows = table({cells(2), cells(2)});
    EXPECT_TRUE(CiMoxelRblUtil::VerifyGrid(rows, cols, false, true, true));
    // A short row fails silently.
    IRbl shortRows = table({cells(2), cells(1)});
    EXPECT_FALSE(CiMoxelRblUtil::VerifyGrid(shortRows, cols, true, true, true));
    EXPECT_TRUE(g_errors.empty());
    // A void run counts by its length.
    IRb runRow;
    runRow.appendvoid(true);
    runRow.appendvoid(true);
    EXPECT_TRUE(CiMoxelRblUtil::VerifyGrid(table({runRow}), cols, true, true, true));

    IRbl dupLabels = table({column(L"Layer", L"a", 3, 1), column(L"Layer", L"b", 3, 2)});
    EXPECT_TRUE(CiMoxelRblUtil::VerifyGrid(IRbl(), dupLabels, false, true, true));
    EXPECT_FALSE(CiMoxelRblUtil::VerifyGrid(IRbl(), dupLabels, true, true, true));
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], CString(L"Duplicate Label: \"Layer\""));

    // Data names: only data columns count, empty names never clash.
    g_errors.clear();
    PrintError(0, nullptr);
    // A and E both carry n with type 3 and clash. D has n too, but type 0 leaves code 70 out of
    // it; B and C share the empty name.
    IRbl dupNames = table({column(L"A", L"n", 3, 1), column(L"B", L"", 3, 2), column(L"C", L"", 3, 3),
                           column(L"D", L"n", 0), column(L"E", L"n", 3, 4)});
    EXPECT_TRUE(CiMoxelRblUtil::VerifyGrid(IRbl(), dupNames, true, false, true));
    EXPECT_FALSE(CiMoxelRblUtil::VerifyGrid(IRbl(), dupNames, true, true, true));
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], CString(L"Duplicate Data Name: \"n\""));
}

TEST(RblUtil, VerifyGridLeavesCursor)
{
    IRbl cols = table({column(L"A")});
    IRbl rows = table({cells(1), cells(1), cells(1)});
    // A caller may be in the middle of its own loop over the rows, so the check has to hand the
    // cursor back at 1.
    rows.setindex(1);
    EXPECT_TRUE(CiMoxelRblUtil::VerifyGrid(rows, cols, true, true, true));
    EXPECT_EQ(rows.getindex(), 1);
}

TEST(RblUtil, ColumnMapByLabelIgnoringCase)
{
    IRbl cols = table({column(L"Layer"), column(L"Color"), IRb(6, L"Handle", 96, 2, 0)});
    IRbl other = table({column(L"HANDLE"), column(L"LAYER")});
    CArray<int> map;
    // Layer finds LAYER at 1, Color finds nothing and gets -1, Handle finds HANDLE at 0: the
    // return value 2 counts the matches.
    EXPECT_EQ(CiMoxelRblUtil::ColumnMap(&map, cols, other, false), 2);
    ASSERT_EQ(map.GetSize(), 3);
    EXPECT_EQ(map[0], 1);
    EXPECT_EQ(map[1], -1);
    EXPECT_EQ(map[2], 0);
    // With true as last argument the Handle column, which carries code 96, is left unmatched, so
    // one match remains.
    EXPECT_EQ(CiMoxelRblUtil::ColumnMap(&map, cols, other, true), 1);
    EXPECT_EQ(map[2], -1);
}

TEST(RblUtil, JoinColumnsAppendsUnmatchedWithVoidCells)
{
    IRbl cols = table({column(L"Layer"), column(L"Color")});
    IRbl other = table({IRb(6, L"LAYER", 96, 1, 0), IRb(6, L"Linetype", 96, 2, 0), IRb(6, L"Width", 96, 3, 76, 40, 0)});
    IRbl rows = table({cells(2), cells(2)});
    // LAYER matches Layer and is not added again; Linetype and Width go behind the two old
    // columns, without their code 96 but, for Width, with its 76.
    CiMoxelRblUtil::JoinColumns(&rows, &cols, other);
    ASSERT_EQ(cols.count(), 4);
    EXPECT_EQ(CString(cols.getatk(2).find(6)), CString(L"Linetype"));
    EXPECT_EQ(CString(cols.getatk(3).find(6)), CString(L"Width"));
    EXPECT_EQ(static_cast<int>(cols.getatk(3).find(76)), 40);
    EXPECT_FALSE(cols.getatk(2).bfind(96));
    EXPECT_FALSE(cols.getatk(3).bfind(96));
    for (int i = 0; i < rows.count(); ++i) {
        IRb row = rows.getatk(i);
        ASSERT_EQ(row.length(true), 4);
        EXPECT_EQ(row.type(2, true), RBVOID);
        EXPECT_EQ(row.type(3, true), RBVOID);
        EXPECT_EQ(static_cast<int>(row.nth(1)), 1);
    }
    // Nothing new: nothing changes; no rows given: columns only.
    CiMoxelRblUtil::JoinColumns(&rows, &cols, other);
    EXPECT_EQ(cols.count(), 4);
    EXPECT_EQ(rows.getatk(0).length(true), 4);
    IRbl more = table({column(L"Extra")});
    CiMoxelRblUtil::JoinColumns(nullptr, &cols, more);
    EXPECT_EQ(cols.count(), 5);
}

TEST(RblUtil, AppendVoidColGrowsEveryRow)
{
    IRbl rows = table({cells(3), IRb(), cells(1)});
    rows.setindex(2);
    // Rows are not padded to a common width: lengths 3, 0 and 1 become 4, 1 and 2.
    EXPECT_TRUE(CiMoxelRblUtil::rblAppendVoidCol(&rows));
    EXPECT_EQ(rows.getindex(), 2);
    EXPECT_EQ(rows.getatk(0).length(true), 4);
    EXPECT_EQ(rows.getatk(1).length(true), 1);
    EXPECT_EQ(rows.getatk(2).length(true), 2);
    EXPECT_EQ(rows.getatk(0).type(3, true), RBVOID);
}

namespace {
int g_released = 0;
}

TEST(RblUtil, IdleDeleteHandsRowsOverOrFreesThem)
{
    Capture capture;
    g_released = 0;
    CiMoxelAgent::GetManager()->m_pfnReleaseLater = [](IRbl* rows) {
        // The count is read before attach takes the rows over; mine then frees them at the end of
        // the lambda.
        g_released = rows->count();
        IRbl mine;
        mine.attach(rows);
    };
    IRbl rows = table({cells(1), cells(2)});
    CiMoxelRblUtil::IdleDelete(&rows);
    EXPECT_EQ(g_released, 2);
    EXPECT_TRUE(rows.isempty());
    CiMoxelAgent::GetManager()->m_pfnReleaseLater = nullptr;
    IRbl again = table({cells(1)});
    CiMoxelRblUtil::IdleDelete(&again);
    EXPECT_TRUE(again.isempty());
}

TEST(OleDbEngine, MatchColumnsByNameThenOrdinal)
{
    // Identical tables: every column at its own index.
    IRbl data = table({column(L"A", L"ID", 3, 1), column(L"B", L"Name", 130, 2), column(L"C", L"Size", 3, 3)});
    CArray<int> match;
    // A leftover entry: the size of 3 below shows that MatchColumns clears the array before it
    // fills it.
    match.Add(99);
    EXPECT_EQ(CiMoxelOleDbEngine::MatchColumns(&match, data, data), 3);
    ASSERT_EQ(match.GetSize(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(match[i], i);

    // Grid columns carry the data name in code 5; a name wins over the ordinal, case ignored.
    IRb byName = column(L"x", L"other", 3, 1);
    byName.append(IRb(5, L"size", 0));
    IRb byOrd = column(L"y", L"q", 3, 2);     // no code 5: by ordinal
    IRb noType = column(L"z", L"q", 0, 2);    // no type: no match
    IRb lost = column(L"w", L"q", 3, 9);      // no data column with ordinal 9
    IRbl grid = table({byName, byOrd, noType, lost});
    // byName goes to index 2 through size, although its ordinal 1 belongs to index 0; byOrd goes
    // to index 1 through ordinal 2.
    EXPECT_EQ(CiMoxelOleDbEngine::MatchColumns(&match, grid, data), 2);
    ASSERT_EQ(match.GetSize(), 4);
    EXPECT_EQ(match[0], 2);
    EXPECT_EQ(match[1], 1);
    EXPECT_EQ(match[2], -1);
    EXPECT_EQ(match[3], -1);

    // An unmatched name falls back to the ordinal only while the data columns carry no code 5.
    IRb unknown = column(L"u", L"u", 3, 1);
    unknown.append(IRb(5, L"gone", 0));
    IRbl one = table({unknown});
    CiMoxelOleDbEngine::MatchColumns(&match, one, data);
    EXPECT_EQ(match[0], 0);
    IRb named = column(L"A", L"ID", 3, 1);
    named.append(IRb(5, L"ID", 0));
    IRbl dataWithIds = table({named});
    // Here the data column has a code 5, so ordinal 1 is not tried and the column stays at -1.
    EXPECT_EQ(CiMoxelOleDbEngine::MatchColumns(&match, one, dataWithIds), 0);
    EXPECT_EQ(match[0], -1);
}
