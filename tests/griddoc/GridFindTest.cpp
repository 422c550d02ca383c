// The grid document's search step: whole-cell, list-item and partial matches, upward and across
// columns, find-different, the wrap past the end with its message, the shared find state across
// documents, and the same step checked cell by cell against a real sample drawing's snapshot.
#include <gtest/gtest.h>

#include "CiMoxelCug.h"
#include "FolderNames.h"
#include "GridDocFixture.h"
#include "MoxelDxfReader.h"

using griddoc::Grid;

namespace {

constexpr int kPartial = CiMoxelGridDoc::findPartial, kNoCase = CiMoxelGridDoc::findNoCase,
              kUp = CiMoxelGridDoc::findUp, kAll = CiMoxelGridDoc::findAllCols,
              kFromTop = CiMoxelGridDoc::findFromTop, kAllGrids = CiMoxelGridDoc::findAllGrids,
              kDifferent = CiMoxelGridDoc::findDifferent;

// Columns Key, Value and a hidden one; the hidden column holds texts found nowhere else.
void fillFindGrid(Grid& g)
{
    g.fill({L"Key", L"Value", L"Secret"}, {{L"A", L"x", L"zz"},
                                           {L"A,B", L"y", L"zz"},
                                           {L"AB", L"z", L"zz"},
                                           {L"b", L"A,B,C", L"zz"},
                                           {L"B", L"w", L"zz"}});
    g.doc.m_columns.setat(2, IRb(96, 2, 6, L"Secret", 296, 1, 0));
    g.doc.RefreshGrid(false, true, false, false);
}

struct FindCase {
    const char* name;
    const wchar_t* text;
    int flags;
    int column;
    long row;     // start cell; -1 none
    bool found;
    int atColumn; // where it was found
    long atRow;
    bool wraps;   // "Passed the end of the document." printed
};

} // namespace

TEST(GridFind, TheSearchStepFindsWhatTheFlagsAskFor)
{
    const FindCase cases[] = {
        {"whole item of a list", L"B", 0, 0, -1, true, 0, 1, false},
        {"whole cell not inside a word", L"B", 0, 0, 1, true, 0, 4, false},
        {"ignore case", L"B", kNoCase, 0, 1, true, 0, 3, false},
        {"partial inside a word", L"B", kPartial, 0, 1, true, 0, 2, false},
        {"upward reaches row 0", L"A", kUp, 0, 1, true, 0, 0, false},
        {"upward from no start begins at the last row", L"A", kUp | kPartial, 0, -1, true, 0, 2, false},
        {"all columns, left to right", L"C", kAll, 0, -1, true, 1, 3, false},
        {"all columns upward, right to left", L"A", kAll | kUp, 1, 3, true, 0, 1, false},
        {"all columns: the start row's later cells", L"A", kAll, 0, 3, true, 1, 3, false},
        {"hidden columns are not searched", L"zz", kAll, 0, -1, false, 0, -1, false},
        {"wraps past the last row to row 0", L"A", 0, 0, 4, true, 0, 0, true},
        {"a wrap may find the start cell", L"w", 0, 1, 4, true, 1, 4, true},
        {"upward wrap goes on from the last row", L"B", kUp, 0, 0, true, 0, 4, true},
        {"no wrap from the top", L"A", kFromTop, 0, 4, false, 0, 4, false},
        {"no wrap across grids", L"A", kAllGrids, 0, 4, false, 0, 4, false},
        {"no start: no wrap", L"nothing", 0, 0, -1, false, 0, -1, false},
        {"different from A passes A and A,B", L"", kDifferent, 0, 0, true, 0, 2, false},
        {"different compares whole items, ignoring case", L"", kDifferent | kNoCase, 0, 3, true, 0, 0, true},
        {"an empty text is in every cell", L"", kPartial, 1, 0, true, 1, 1, false},
        {"an empty whole cell finds none here", L"", 0, 1, -1, false, 1, -1, false},
        {"a negative column", L"A", 0, -1, -1, false, -1, -1, false},
        {"a column past the visible ones", L"zz", 0, 2, -1, false, 2, -1, false},
        {"a start row past the end", L"A", 0, 0, 5, false, 0, 5, false},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        fillFindGrid(g);
        int column = c.column;
        long row = c.row;
        EXPECT_EQ(g.doc.FindText(c.text, &column, &row, c.flags, 0), c.found);
        EXPECT_EQ(column, c.atColumn);
        EXPECT_EQ(row, c.atRow);
        EXPECT_EQ(g.messages.has(L"Passed the end of the document."), c.wraps);
    }
}

TEST(GridFind, AMatchIsReportedWithItsCellQuotedAndCut)
{
    Grid g;
    const std::wstring lengthy(300, L'q');
    g.fill({L"Key"}, {{L"a"}, {lengthy.c_str()}});
    int column = 0;
    long row = -1;
    ASSERT_TRUE(g.doc.FindText(L"Q", &column, &row, kPartial | kNoCase, 0));
    EXPECT_TRUE(g.messages.hasExactly(L"Found at 2, 1."));
    const CString quoted = CString(L"(2, 1) search found: ") + lengthy.substr(0, 253).c_str() + L"...";
    EXPECT_TRUE(g.messages.hasExactly(quoted));
}

// Escape waiting when a search starts stops it at its first check, before a match further down;
// once it is gone the same search finds the match.
TEST(GridFind, EscapeStopsASearch)
{
    Grid g;
    std::vector<std::vector<const wchar_t*>> rows(500, {L"x"});
    rows.push_back({L"needle"});
    g.fill({L"Key"}, rows);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ;
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0));
    int column = 0;
    long row = -1;
    EXPECT_FALSE(g.doc.FindText(L"needle", &column, &row, 0, 0));
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ;
    row = -1;
    EXPECT_TRUE(g.doc.FindText(L"needle", &column, &row, 0, 0));
    EXPECT_EQ(500, row);
}

// A case-blind partial search answers as upper-casing both texts and looking for one in the other
// does: letters beyond ASCII, a candidate that fails before a later one holds, a needle running past
// the cell's end, and cells holding surrogate pairs.
TEST(GridFind, ACaseBlindPartialSearchAgreesWithUpperCasedTexts)
{
    const wchar_t* cells[] = {L"abc", L"xA", L"aaB", L"\u00e9t\u00e9", L"\u03b1\u03b2\u03b3", L"stra\u00dfe",
                              L"k\U00010428z", L"\U00010428\U00010429", L"", L"\u0131i"};
    const wchar_t* needles[] = {L"AB", L"ab", L"A", L"\u00c9T\u00c9", L"\u0392\u0393", L"SSE", L"\u00dfE",
                                L"KZ", L"\U00010400", L"\U00010428Z", L"I", L"Z", L"B"};
    for (const wchar_t* needle : needles) {
        for (const int different : {0, kDifferent}) {
            SCOPED_TRACE(testing::Message() << "needle " << CStringA(needle).GetString() << " different " << different);
            Grid g;
            std::vector<std::vector<const wchar_t*>> rows;
            for (const wchar_t* cell : cells)
                rows.push_back({cell});
            g.fill({L"Key"}, rows);
            CString upperNeedle(needle);
            upperNeedle.MakeUpper();
            long expected = -1;
            for (long r = 0; r < static_cast<long>(std::size(cells)) && expected < 0; ++r) {
                CString upperCell(cells[r]);
                upperCell.MakeUpper();
                if ((upperCell.Find(upperNeedle) >= 0) != (different != 0))
                    expected = r;
            }
            int column = 0;
            long row = -1;
            EXPECT_EQ(g.doc.FindText(needle, &column, &row, kPartial | kNoCase | different, 0), expected >= 0);
            EXPECT_EQ(row, expected);
        }
    }
}

// A search reads text cells in place, moving the cell cursor without loading the display cell: a
// cell read next through the cursor is loaded anew, never answered with the cell loaded before.
TEST(GridFind, CellsReadAfterASearchAreTheirOwn)
{
    Grid g;
    g.fill({L"Key", L"Value"}, {{L"a", L"b"}, {L"c", L"d"}, {L"e", L"f"}});
    ASSERT_NE(g.doc.GetCellAt(1, 0, nullptr), nullptr);
    EXPECT_STREQ(g.doc.GetCellAt(1, 0, nullptr)->GetText(), L"b");
    int column = 0;
    long row = -1;
    EXPECT_FALSE(g.doc.FindText(L"absent", &column, &row, kAll, 0));
    for (int r = 2; r >= 0; --r)
        for (int c = 1; c >= 0; --c) {
            CiMoxelGridCell* cell = g.doc.GetCellAt(c, r, nullptr);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(std::wstring(cell->GetText()), std::wstring(1, static_cast<wchar_t>(L'a' + 2 * r + c))) << r << "," << c;
        }
}

TEST(GridFind, TheFindStateIsSharedByEveryGrid)
{
    Grid first, second;
    fillFindGrid(first);
    second.fill({L"Name"}, {{L"x"}, {L"door"}});
    CiMoxelCug::m_rbtFindPrevious = 5005;
    int column = 0;
    long row = -1;
    ASSERT_TRUE(first.doc.FindText(L"B", &column, &row, kNoCase, 5005));
    EXPECT_EQ(CiMoxelCug::m_sFindPrevious, L"B");
    EXPECT_EQ(CiMoxelCug::m_rbtFindPrevious, 0);
    EXPECT_EQ(CiMoxelCug::m_flagsFindPrevious, static_cast<UINT32>(kNoCase));

    // The remembered text handed back as itself leaves the remembered flags alone.
    CiMoxelCug::m_sFindPrevious = L"DOOR";
    row = -1;
    EXPECT_TRUE(second.doc.FindText(CiMoxelCug::m_sFindPrevious, &column, &row, kNoCase | kPartial, 0));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(CiMoxelCug::m_flagsFindPrevious, static_cast<UINT32>(kNoCase));

    // Without a grid window the commands leave the shared state as it is.
    CiMoxelCug::m_flagsFindPrevious = kNoCase | kUp;
    first.doc.OnFindCommand(CiMoxelGridDoc::idRepeatFind);
    first.doc.OnFindCommand(CiMoxelGridDoc::idFindDifferent);
    EXPECT_EQ(CiMoxelCug::m_sFindPrevious, L"DOOR");
    EXPECT_EQ(CiMoxelCug::m_flagsFindPrevious, static_cast<UINT32>(kNoCase | kUp));
    CiMoxelCug::m_sFindPrevious.Empty();
    CiMoxelCug::m_flagsFindPrevious = kPartial | kNoCase;
}

// Every visible column of a sample drawing's snapshot: the step finds the same cell as a plain walk
// over the display texts, for a whole-cell search, a partial one and find-different.
TEST(GridFind, ASampleSnapshotIsSearchedAsItsCellsRead)
{
    Grid g;
    CiMoxelDxfReader::resetSettings();
    const std::wstring file = kvtest::samplesFolder() + L"sample-files\\dxf\\autocad2017\\2Dhatch.dxf";
    CiMoxelDxfReader::m_sCurrentFile = file.c_str();
    IRb link;
    ASSERT_TRUE(CiMoxelDxfReader::DataLoadDxf(&g.doc.m_rows, &g.doc.m_columns, &link));
    g.doc.m_links.append(link);
    g.doc.RefreshGrid(false, true, false, false);
    const long rows = g.doc.GetRowCount();
    const int columns = g.doc.GetColumnCount(false);
    ASSERT_GT(rows, 20);
    auto text = [&](int c, long r) {
        VARIANT column;
        V_VT(&column) = VT_I4;
        V_I4(&column) = c + 1;
        return g.doc.GetCellText(column, r + 1);
    };
    int checked = 0;
    for (int c = 0; c < columns; ++c) {
        // The lowest cell with a text of one item.
        CString needle;
        for (long r = rows - 1; r >= 0 && needle.IsEmpty(); --r)
            if (text(c, r).Find(L',') < 0)
                needle = text(c, r);
        // A whole cell, or one whole item of a list.
        auto holds = [&](long r, const CString& item) { return (L"," + text(c, r) + L",").Find(L"," + item + L",") >= 0; };
        long expectWhole = -1, expectDifferent = -1;
        for (long r = 0; r < rows && expectWhole < 0; ++r)
            if (holds(r, needle))
                expectWhole = r;
        for (long r = 1; r < rows && expectDifferent < 0; ++r)
            if (!holds(r, text(c, 0)))
                expectDifferent = r;
        SCOPED_TRACE(static_cast<const char*>(CW2A(g.doc.GetColumnLabel(g.doc.GetColumnFromVisible(c)))));
        if (needle.IsEmpty())
            continue;
        int column = c;
        long row = -1;
        ASSERT_TRUE(g.doc.FindText(needle, &column, &row, 0, 0));
        EXPECT_EQ(row, expectWhole);
        row = 0;
        column = c;
        const bool different = g.doc.FindText(L"", &column, &row, kDifferent | kFromTop, 0);
        EXPECT_EQ(different ? row : -1, expectDifferent);
        ++checked;
    }
    EXPECT_GE(checked, 5);
}
