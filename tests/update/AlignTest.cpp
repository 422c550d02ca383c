// Aligning grid rows with data rows: the data engine's row matching and its refusals, the column
// preparation before a write, and the drawing engine's keys, new columns, handle range and reduction
// of multi-value cells.
#include "UpdateFixture.h"
#include "CiMoxelRblUtil.h"

using namespace kvupdate;
using Rows = std::vector<std::vector<std::wstring>>;

namespace {

// A plain table column as a data source describes it (name, write name, text type, ordinal).
IRb dataColumn(const wchar_t* name, int ordinal)
{
    return IRb(1, name, 5, name, 70, 130, 90, ordinal, 0);
}

IRbl plainColumns(std::initializer_list<const wchar_t*> names)
{
    IRbl cols;
    int ordinal = 0;
    for (const wchar_t* name : names)
        cols.append(dataColumn(name, ++ordinal));
    return cols;
}

// Key positions of one side.
struct keysAt {
    CArray<int> keys;
    keysAt(std::initializer_list<int> positions)
    {
        for (int p : positions)
            keys.Add(p);
    }
    operator const CArray<int>&() const { return keys; }
};

struct Alignment {
    IRbl update, append;
    CArray<const resbuf*, const resbuf*> matches, sources;
    bool ok = false;

    void run(const IRbl& grid, const IRbl& gridCols, const CArray<int>& gridKeys, const IRbl& data,
             const IRbl& dataCols, const CArray<int>& dataKeys)
    {
        ok = CiMoxelOleDbEngine::alignForUpdate(&update, &matches, &append, &sources, grid, gridCols, gridKeys, data,
                                                dataCols, dataKeys);
    }
};

const resbuf* rowAt(const IRbl& t, int n) { return rblat(t.getrbl(), n)->rb; }

} // namespace

TEST(DataAlign, MatchedDeletedAndAppendedRows)
{
    Capture capture;
    EngineReset reset;
    IRbl cols = plainColumns({L"Id", L"Name", L"Size"});
    IRbl data = table({textRow({L"k1", L"a", L"1"}), textRow({L"k2", L"b", L"2"}), textRow({L"k3", L"c", L"3"})});
    // k1 changed, k2 gone, k3 unchanged and written in other letter case, k4 new.
    IRbl grid = table({textRow({L"k4", L"d", L"4"}), textRow({L"k1", L"A", L"1"}), textRow({L"K3", L"c", L"3"})});
    Alignment a;
    a.run(grid, cols, keysAt({0}), data, cols, keysAt({0}));
    ASSERT_TRUE(a.ok) << capture.all();
    EXPECT_EQ(a.update.count(), 3);
    EXPECT_EQ(rowsOf(a.update), (Rows{{L"", L"A", L""}, {L"", L"", L""}, {L"", L"", L""}}));
    ASSERT_EQ(a.matches.GetSize(), 3);
    EXPECT_EQ(a.matches[0], rowAt(grid, 1));
    EXPECT_EQ(a.matches[1], nullptr);
    EXPECT_EQ(a.matches[2], rowAt(grid, 2));
    EXPECT_EQ(rowsOf(a.append), (Rows{{L"k4", L"d", L"4"}}));
    ASSERT_EQ(a.sources.GetSize(), 1);
    EXPECT_EQ(a.sources[0], rowAt(grid, 0));
    EXPECT_TRUE(capture.has(L"Sorting 3 objects"));
}

TEST(DataAlign, CaseSensitiveKeysDoNotMatchOtherLetterCase)
{
    Capture capture;
    EngineReset reset;
    CiMoxelOleDbEngine::m_bcompareCaseSensitive = true;
    IRbl cols = plainColumns({L"Id", L"Name"});
    IRbl data = table({textRow({L"ABC", L"x"})});
    IRbl grid = table({textRow({L"abc", L"x"})});
    Alignment a;
    a.run(grid, cols, keysAt({0}), data, cols, keysAt({0}));
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.matches[0], nullptr);
    EXPECT_EQ(a.append.count(), 1);
}

// Case-blind keys match past a non-ASCII letter as the text comparison does, for one key column and
// for keys of two columns; a different letter never matches.
TEST(DataAlign, KeysMatchCaseBlindAsTextsCompare)
{
    struct Case {
        const wchar_t *data, *grid;
        bool match;
    } cases[] = {
        {L"stra\u00DFe", L"STRA\u00DFE", true},
        {L"\u00DFx", L"\u00DFX", true},
        {L"stra\u00DFe", L"STRASSE", false},
        {L"a|b", L"A|B", true},
        {L"", L"", true},
    };
    for (bool twoColumns : {false, true})
        for (const Case& c : cases) {
            Capture capture;
            EngineReset reset;
            IRbl cols = plainColumns({L"Id", L"Part", L"Name"});
            IRbl data = table({textRow({c.data, L"p", L"x"})});
            IRbl grid = table({textRow({L"other", L"p", L"z"}), textRow({c.grid, L"P", L"y"})});
            Alignment a;
            if (twoColumns)
                a.run(grid, cols, keysAt({0, 1}), data, cols, keysAt({0, 1}));
            else
                a.run(grid, cols, keysAt({0}), data, cols, keysAt({0}));
            ASSERT_TRUE(a.ok) << capture.all();
            EXPECT_EQ(a.matches[0], c.match ? rowAt(grid, 1) : nullptr) << c.data << L" " << c.grid << twoColumns;
            EXPECT_EQ(a.append.count(), c.match ? 1 : 2);
        }
}

// Keys of two columns match element by element: a separator inside a value joins no other pair.
TEST(DataAlign, CompositeKeysCompareElementByElement)
{
    struct Case {
        const wchar_t *dataA, *dataB, *gridA, *gridB;
        bool match;
    } cases[] = {
        {L"a|b", L"c", L"a", L"b|c", false},
        {L"a", L"", L"", L"a", false},
        {L"1:a", L"b", L"1", L"a:b", false},
        {L"a|b", L"c", L"A|B", L"C", true},
    };
    for (const Case& c : cases) {
        Capture capture;
        EngineReset reset;
        IRbl cols = plainColumns({L"A", L"B", L"Name"});
        IRbl data = table({textRow({c.dataA, c.dataB, L"x"})});
        IRbl grid = table({textRow({c.gridA, c.gridB, L"y"})});
        Alignment a;
        a.run(grid, cols, keysAt({0, 1}), data, cols, keysAt({0, 1}));
        ASSERT_TRUE(a.ok) << capture.all();
        EXPECT_EQ(a.matches[0], c.match ? rowAt(grid, 0) : nullptr) << c.dataA << L"," << c.dataB;
        EXPECT_EQ(a.append.count(), c.match ? 0 : 1);
    }
}

TEST(DataAlign, RowNumberModeWithoutKeys)
{
    Capture capture;
    EngineReset reset;
    IRbl cols = plainColumns({L"Name"});
    IRbl three = table({textRow({L"a"}), textRow({L"b"}), textRow({L"c"})});
    IRbl five = table({textRow({L"a"}), textRow({L"B"}), textRow({L"c"}), textRow({L"d"}), textRow({L"e"})});
    Alignment more;
    more.run(five, cols, CArray<int>(), three, cols, CArray<int>());
    ASSERT_TRUE(more.ok);
    EXPECT_EQ(rowsOf(more.update), (Rows{{L""}, {L"B"}, {L""}}));
    EXPECT_EQ(rowsOf(more.append), (Rows{{L"d"}, {L"e"}}));
    Alignment fewer;
    fewer.run(three, cols, CArray<int>(), five, cols, CArray<int>());
    ASSERT_TRUE(fewer.ok);
    ASSERT_EQ(fewer.matches.GetSize(), 5);
    EXPECT_NE(fewer.matches[2], nullptr);
    EXPECT_EQ(fewer.matches[3], nullptr);
    EXPECT_EQ(fewer.matches[4], nullptr);
    EXPECT_EQ(fewer.append.count(), 0);
}

TEST(DataAlign, DuplicateGridKeysAreRefusedOnlyWhenMatched)
{
    Capture capture;
    EngineReset reset;
    IRbl cols = plainColumns({L"Id", L"Name"});
    IRbl data = table({textRow({L"k1", L"a"})});
    IRbl matched = table({textRow({L"k1", L"a"}), textRow({L"k2", L"b"}), textRow({L"k1", L"c"})});
    Alignment a;
    a.run(matched, cols, keysAt({0}), data, cols, keysAt({0}));
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(capture.has(L"(3, 1) duplicate key (k1) on row 1.")) << capture.all();
    EXPECT_EQ(CiMoxelEngine::m_sDelayedErrorMessage, L"(3, 1) duplicate key (k1) on row 1.");

    // The same two rows when no data row has their key are both new.
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    IRbl unmatched = table({textRow({L"k9", L"a"}), textRow({L"k1", L"b"}), textRow({L"k9", L"c"})});
    Alignment b;
    b.run(unmatched, cols, keysAt({0}), data, cols, keysAt({0}));
    ASSERT_TRUE(b.ok) << capture.all();
    EXPECT_EQ(rowsOf(b.append), (Rows{{L"k9", L"a"}, {L"k9", L"c"}}));
}

TEST(DataAlign, DataKeysThatAreNotUniqueAreRefused)
{
    Capture capture;
    EngineReset reset;
    IRbl cols = plainColumns({L"Id", L"Part", L"Name"});
    IRbl data = table({textRow({L"k1", L"p", L"a"}), textRow({L"k1", L"p", L"b"})});
    IRbl grid = table({textRow({L"k1", L"p", L"a"})});
    Alignment a;
    a.run(grid, cols, keysAt({0, 1}), data, cols, keysAt({0, 1}));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(CiMoxelEngine::m_sDelayedErrorMessage, L"Values in key columns (Id+Part) are not unique.");
}

TEST(DataAlign, AmbiguousColumnMappingIsRefused)
{
    Capture capture;
    EngineReset reset;
    IRbl dataCols = plainColumns({L"Id", L"Name"});
    // Two grid columns write to the data column Name.
    IRbl gridCols = plainColumns({L"Id", L"Name"});
    gridCols.append(IRb(1, L"Name2", 5, L"Name", 70, 130, 90, 3, 0));
    IRbl data = table({textRow({L"k1", L"a"})});
    IRbl grid = table({textRow({L"k1", L"a", L"b"})});
    Alignment a;
    a.run(grid, gridCols, keysAt({0}), data, dataCols, keysAt({0}));
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(capture.has(L"Column mapping is ambiguous (3 matches incoming, 2 matches outgoing)."))
        << capture.all();
    EXPECT_EQ(a.update.count(), 0);
}

TEST(DataAlign, UnmappedAndReadOnlyColumnsStayVoid)
{
    Capture capture;
    EngineReset reset;
    IRbl dataCols = plainColumns({L"Id", L"Name", L"Extra"});
    // Stamp: nullable set without write rights.
    dataCols.append(IRb(1, L"Stamp", 5, L"Stamp", 70, 130, 90, 4, 293, 1, 0));
    IRbl gridCols = plainColumns({L"Id", L"Name"});
    gridCols.append(dataColumn(L"Stamp", 4));
    IRbl data = table({textRow({L"k1", L"a", L"e", L"s"})});
    IRbl grid = table({textRow({L"k1", L"b", L"t"}), textRow({L"k2", L"c", L"u"})});
    Alignment a;
    a.run(grid, gridCols, keysAt({0}), data, dataCols, keysAt({0}));
    ASSERT_TRUE(a.ok) << capture.all();
    EXPECT_TRUE(capture.has(L"Read-only columns: Stamp"));
    EXPECT_EQ(rowsOf(a.update), (Rows{{L"", L"b", L"", L""}}));
    EXPECT_EQ(rowsOf(a.append), (Rows{{L"k2", L"c", L"", L""}}));
}

// A matched pair of rows whose cells are alike in form is found unchanged in one walk; every other
// pair is compared cell by cell, so a change of value, type or form is never taken for no change and
// a value the comparison takes for equal is never reported.
TEST(DataAlign, UnchangedRowsAndEachKindOfChangedCell)
{
    Capture capture;
    EngineReset reset;
    IRbl cols = plainColumns({L"Id", L"Real", L"Long", L"Gap", L"Gap2", L"Text"});
    // The data row: k, 1.5, 7, two voids, "t". Each case builds the grid row from the same cells.
    auto row = [](double real, long number, bool run, const wchar_t* text, bool textReal = false) {
        IRb r;
        r.append(IRb(L"k"));
        if (textReal)
            r.append(IRb(L"1.5"));
        else
            r.append(IRb(real));
        r.append(IRb(number));
        r.appendvoid(run);
        r.appendvoid(run);
        r.append(IRb(text));
        return r;
    };
    struct Case {
        const char* what;
        IRb grid;
        std::vector<std::wstring> update;
    };
    const Case cases[] = {
        {"same cells", row(1.5, 7, false, L"t"), {L"", L"", L"", L"", L"", L""}},
        {"a void of another form", row(1.5, 7, true, L"t"), {L"", L"", L"", L"", L"", L""}},
        {"a real within the tolerance", row(1.5 + 4.5e-16, 7, false, L"t"), {L"", L"", L"", L"", L"", L""}},
        {"a real changed", row(2.5, 7, false, L"t"), {L"", L"2.5", L"", L"", L"", L""}},
        {"a long changed", row(1.5, 8, false, L"t"), {L"", L"", L"8", L"", L"", L""}},
        {"a text changed in letter case", row(1.5, 7, false, L"T"), {L"", L"", L"", L"", L"", L"T"}},
        {"the same number as text", row(1.5, 7, false, L"t", true), {L"", L"1.5", L"", L"", L"", L""}},
    };
    for (const Case& c : cases) {
        IRbl data = table({row(1.5, 7, false, L"t")});
        IRbl grid = table({c.grid});
        Alignment a;
        a.run(grid, cols, keysAt({0}), data, cols, keysAt({0}));
        ASSERT_TRUE(a.ok) << c.what << capture.all();
        EXPECT_EQ(rowsOf(a.update), (Rows{c.update})) << c.what;
        EXPECT_EQ(a.append.count(), 0) << c.what;
    }
}

// The one-walk test of a pair passes over cells the comparison never reads: a read-only column that
// differs on every row (as a drawing's line numbers do after an insertion) and the key in another
// letter case; a changed cell beside them is still found.
TEST(DataAlign, CellsOutsideTheComparisonDoNotHideAChange)
{
    Capture capture;
    EngineReset reset;
    IRbl cols = plainColumns({L"Id", L"Name"});
    cols.append(IRb(1, L"Stamp", 5, L"Stamp", 70, 130, 90, 3, 293, 1, 0)); // nullable set, no write right
    IRbl data = table({textRow({L"k1", L"a", L"s1"}), textRow({L"k2", L"b", L"s2"}), textRow({L"k3", L"d", L"s3"})});
    IRbl grid = table({textRow({L"k1", L"a", L"x1"}), textRow({L"k2", L"c", L"x2"}), textRow({L"K3", L"d", L"s3"})});
    Alignment a;
    a.run(grid, cols, keysAt({0}), data, cols, keysAt({0}));
    ASSERT_TRUE(a.ok) << capture.all();
    EXPECT_EQ(rowsOf(a.update), (Rows{{L"", L"", L""}, {L"", L"c", L""}, {L"", L"", L""}}));
    EXPECT_EQ(a.append.count(), 0);
}

TEST(DataColumns, PrepareColumnsForWriteChecksOrdinalsAndNames)
{
    Capture capture;
    EngineReset reset;
    IRbl gap;
    gap.append(dataColumn(L"A", 1));
    gap.append(dataColumn(L"B", 3));
    gap.append(IRb(1, L"C", 5, L"C", 70, 130, 0));
    EXPECT_FALSE(CiMoxelOleDbEngine::PrepareColumnsForWrite(&gap, false));
    EXPECT_TRUE(capture.has(L"Column Ordinal 2 not found.")) << capture.all();
    EXPECT_TRUE(capture.has(L"Data Ordinals do not count up from 1."));

    IRbl twice = plainColumns({L"Id", L"ID"});
    EXPECT_FALSE(CiMoxelOleDbEngine::PrepareColumnsForWrite(&twice, false));
    EXPECT_TRUE(capture.has(L"Duplicate name (ID).")) << capture.all();

    // A snapshot's columns are writable: every data column gets its name as its write name.
    IRbl snap = snapshotColumns({L"5020", L"5", L"330", L"330-2"});
    ASSERT_TRUE(CiMoxelOleDbEngine::PrepareColumnsForWrite(&snap, false)) << capture.all();
    EXPECT_EQ(rbstring(rbfind(rblat(snap.getrbl(), 6)->rb, 5)), L"330-2");
}

// ---- The drawing engine around the data engine ----------------------------------------------------

TEST(DrawingAlign, KeysAreKeyColumnsElseLineNumbers)
{
    CArray<int, int> a, b;
    IRbl snap = snapshotColumns({L"5020", L"5"});
    EXPECT_TRUE(Dwg::chooseKeys(&a, &b, snap, snap));
    ASSERT_EQ(a.GetSize(), 1);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(b[0], 1);

    // Without key columns the ".bookmark" line numbers (ordinal 0) serve.
    IRbl plain;
    plain.append(IRb(1, L".bookmark", 90, 0, 70, 20, 0));
    plain.append(groupColumn(5, 0, 1));
    EXPECT_TRUE(Dwg::chooseKeys(&a, &b, plain, snap));
    ASSERT_EQ(a.GetSize(), 1);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(b[0], 0);

    // A grid with a key column against a base without one.
    EXPECT_FALSE(Dwg::chooseKeys(&a, &b, snap, plain));
}

TEST(DrawingAlign, NewGroupColumnsExtendTheBaseWithVoids)
{
    Capture capture;
    EngineReset reset;
    // No agent is current: the engine's grids are drawing grids all the same.
    IRbl baseCols = snapshotColumns({L"5020", L"5", L"330", L"330-2"});
    IRbl gridCols = snapshotColumns({L"5020", L"5", L"330", L"330-2", L"330-3", L"40"});
    ASSERT_TRUE(Dwg::addColumns(baseCols, gridCols));
    EXPECT_TRUE(capture.has(L"New group codes: 330-3,40")) << capture.all();
    IRbl baseRows = table({textRow({L"1", L"A", L"0", L"LINE", L"A", L"1F", nullptr})});
    ASSERT_TRUE(Dwg::ghostData(&baseRows, &baseCols));
    ASSERT_EQ(baseCols.count(), 9);
    EXPECT_EQ(rbstring(rbfind(rblat(baseCols.getrbl(), 7)->rb, 1)), L"330-3");
    EXPECT_EQ(rbint(rbfind(rblat(baseCols.getrbl(), 7)->rb, 90), 0), -1);
    EXPECT_EQ(rowsOf(baseRows), (Rows{{L"1", L"A", L"0", L"LINE", L"A", L"1F", L"", L"", L""}}));
    EXPECT_EQ(rbfindnth(rblat(baseRows.getrbl(), 0)->rb, 8, true)->type, RBVOID);
    // Labels repeat in every snapshot (330 and 330-2); that is no fault.
    EXPECT_FALSE(capture.hasPrefix(L"Duplicate Label")) << capture.all();
    // The engine keeps its ghost list; the data engine's own list is untouched.
    EXPECT_EQ(CiMoxelDwgEngine::m_rblGhostCols.count(), 9);
    EXPECT_TRUE(CiMoxelOleDbEngine::m_rblGhostCols.isempty());
}

namespace {

// A base and a grid of LINE rows keyed by handle, with a link record carrying the seeds.
struct HandleRange {
    IRbl cols = snapshotColumns({L"5020", L"5"});
    IRbl base, grid, baseLink, gridLink;
    CArray<int, int> keys;

    HandleRange(std::initializer_list<const wchar_t*> handles, const wchar_t* seed, const wchar_t* drawingSeed)
    {
        int line = 0;
        for (const wchar_t* h : handles) {
            CString bookmark;
            bookmark.Format(L"%d", ++line);
            base.append(textRow({bookmark, h, L"0,5", L"LINE", h}));
            grid.append(textRow({bookmark, h, L"0,5", L"LINE", h}));
        }
        baseLink.append(IRb(2, L"d.dwg", 5, seed, 6, drawingSeed, 0));
        gridLink.append(IRb(2, L"d.dwg", 0));
        keys.Add(1);
    }
    bool align(Alignment& a)
    {
        a.ok = Dwg::alignForUpdate(&a.update, &a.matches, &a.append, &a.sources, grid, cols, gridLink, keys, base,
                                   cols, baseLink, keys);
        return a.ok;
    }
};

} // namespace

TEST(DrawingAlign, ObjectsNumberedByTheConversionMatchNothing)
{
    Capture capture;
    EngineReset reset;
    TestAgent agent;
    // Handles in either letter case and with leading zeros are numbers alike.
    HandleRange h({L"1FD", L"1FE", L"29F", L"2A0", L"1ff", L"000000000000029E"}, L"2A0", L"200");
    Alignment a;
    ASSERT_TRUE(h.align(a)) << capture.all();
    ASSERT_EQ(a.matches.GetSize(), 6);
    EXPECT_NE(a.matches[0], nullptr);
    EXPECT_EQ(a.matches[1], nullptr);
    EXPECT_EQ(a.matches[2], nullptr);
    EXPECT_NE(a.matches[3], nullptr);
    EXPECT_EQ(a.matches[4], nullptr);
    EXPECT_EQ(a.matches[5], nullptr);
    EXPECT_EQ(a.append.count(), 4);
    // The base keys are as they were.
    EXPECT_EQ(cells(rblat(h.base.getrbl(), 1)->rb)[1], L"1FE");

    // The link's flag turns the rule off.
    h.gridLink.empty();
    h.gridLink.append(IRb(2, L"d.dwg", 160, static_cast<__int64>(0x4000000), 0));
    Alignment all;
    ASSERT_TRUE(h.align(all));
    for (INT_PTR i = 0; i < all.matches.GetSize(); ++i)
        EXPECT_NE(all.matches[i], nullptr);
    EXPECT_EQ(all.append.count(), 0);
}

TEST(DrawingAlign, BaseKeysAreRestoredWhenTheAlignmentFails)
{
    Capture capture;
    EngineReset reset;
    TestAgent agent;
    HandleRange h({L"1FE", L"2A"}, L"2A0", L"200");
    // A duplicate grid key on a matched row makes the data engine refuse.
    h.grid.append(textRow({L"9", L"2A", L"0,5", L"LINE", L"2A"}));
    Alignment a;
    EXPECT_FALSE(h.align(a));
    EXPECT_EQ(cells(rblat(h.base.getrbl(), 0)->rb)[1], L"1FE");
}

TEST(DrawingAlign, EmptyBaseKeyAndMissingSeedFail)
{
    Capture capture;
    EngineReset reset;
    TestAgent agent;
    HandleRange h({L"2A", L"2B"}, L"2A0", L"200");
    rbsetatv(rblat(h.base.getrbl(), 1)->rb, 1, true);
    Alignment a;
    EXPECT_FALSE(h.align(a));
    EXPECT_TRUE(capture.has(L"(2, 2) Empty .key in base drawing snapshot.")) << capture.all();

    HandleRange noSeed({L"2A"}, L"", L"200");
    Alignment b;
    EXPECT_FALSE(noSeed.align(b));
}

TEST(DrawingAlign, CombinedCellsKeepOnlyTheirChangedFields)
{
    Capture capture;
    EngineReset reset;
    TestAgent agent;
    IRbl cols = snapshotColumns({L"5020", L"5", L"330", L"1"});
    IRbl link = table({IRb(2, L"d.dwg", 0)});
    struct Case {
        const wchar_t* grid;
        const wchar_t* base;
        const wchar_t* update; // nullptr: the update cell is void
        short column;
        short baseType = RTSTR;
    } cases[] = {
        {L"1A,2B,3C", L"1A,2C,3C", L",2B,", 5},
        {L"1A,2B,3C", L"1A,2B,3C", nullptr, 5},
        {L"1A,,3C", L"1A,2B,3C", L",\n,", 5},         // a value the user emptied stays distinct
        {L"1A,2B", L"1A", L",2B", 5},                   // a single base value counts as one field
        {L"1A,2B", L"1A", L",2B", 5, 330},              // ... also when typed by its group code
        {L"a\tb", L"a\tc", L"\tb", 6},                   // text groups split at tabs
    };
    for (const Case& c : cases) {
        IRb baseRow = textRow({L"1", L"2A", L"0,5,330,330,330,1", L"LINE", L"2A", L"1A,2C,3C", L"x"});
        IRb gridRow = textRow({L"1", L"2A", L"0,5,330,330,330,1", L"LINE", L"2A", L"1A,2C,3C", L"x"});
        rbsetats(static_cast<resbuf*>(baseRow), c.column, c.base, c.baseType, true);
        rbsetats(static_cast<resbuf*>(gridRow), c.column, c.grid, RTSTR, true);
        IRbl base = table({baseRow}), grid = table({gridRow});
        CArray<int, int> keys;
        keys.Add(1);
        Alignment a;
        a.ok = Dwg::alignForUpdate(&a.update, &a.matches, &a.append, &a.sources, grid, cols, link, keys, base, cols,
                                   link, keys);
        ASSERT_TRUE(a.ok) << capture.all();
        std::vector<std::wstring> row = rowsOf(a.update)[0];
        EXPECT_EQ(row[static_cast<size_t>(c.column)], c.update ? c.update : L"") << std::wstring(c.grid);
        if (!c.update) {
            short type = rbfindnth(rblat(a.update.getrbl(), 0)->rb, static_cast<unsigned>(c.column), true)->type;
            EXPECT_TRUE(type == RBVOID || type == RBVOIDRUN);
        }
    }
}
