// Id tables: the structure check with its handle seed, the id scan and the lookups.
#include <gtest/gtest.h>

#include "DrawingFixture.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

using E = CiMoxelDwgEngine;
using kvdwg::Cell;

// .key .ordinals 5020 5 2 9 3 350 330
void addDrawing(IRbl& rows, bool withEof = true)
{
    kvdwg::addRow(rows, {L"SHEADER", L"0,2", L"SECTION", nullptr, L"HEADER", nullptr, nullptr, nullptr, nullptr});
    // With no type cell and a group 9, the row is a header variable, so the 2A in the handle
    // column is the seed and not the handle of an object.
    kvdwg::addRow(rows, {L"$HANDSEED", L"9,5", nullptr, L"2A", nullptr, L"$HANDSEED", nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"ZHEADER", L"0", L"ENDSEC", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"SBLOCKS", L"0,2", L"SECTION", nullptr, L"BLOCKS", nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"20", L"0,5,330,2", L"BLOCK", L"20", L"Door", nullptr, nullptr, nullptr, L"1F"});
    // The three 330 places in .ordinals take the comma-joined ids in turn. 99 has no row of its
    // own, which makes it an id known through a pointer alone.
    kvdwg::addRow(rows, {L"22", L"0,5,330,330,330", L"LINE", L"22", nullptr, nullptr, nullptr, nullptr, L"1F,99,1A"});
    kvdwg::addRow(rows, {L"21", L"0,5,330", L"ENDBLK", L"21", nullptr, nullptr, nullptr, nullptr, L"1F"});
    kvdwg::addRow(rows, {L"ZBLOCKS", L"0", L"ENDSEC", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"SOBJECTS", L"0,2", L"SECTION", nullptr, L"OBJECTS", nullptr, nullptr, nullptr, nullptr});
    // Names are joined by tabs and ids by commas, and .ordinals pairs them: the first 3 and 350
    // give ACAD_GROUP and D, the second pair ACAD_LAYOUT and 1A. The owner is 0, and the scan
    // reports this dictionary as the root.
    kvdwg::addRow(rows, {L"C", L"0,5,330,3,350,3,350", L"DICTIONARY", L"C", nullptr, nullptr,
                         L"ACAD_GROUP\tACAD_LAYOUT", L"D,1A", L"0"});
    kvdwg::addRow(rows, {L"D", L"0,5,330", L"DICTIONARY", L"D", nullptr, nullptr, nullptr, nullptr, L"C"});
    kvdwg::addRow(rows, {L"1A", L"0,5,330", L"LAYOUT", L"1A", nullptr, nullptr, nullptr, nullptr, L"C"});
    kvdwg::addRow(rows, {L"1F", L"0,5", L"BLOCK_RECORD", L"1F", nullptr, nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"ZOBJECTS", L"0", L"ENDSEC", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    // Left out, the grid becomes a partial snapshot, which passes the structure check as long as a
    // whole drawing is not asked for.
    if (withEof)
        kvdwg::addRow(rows, {L"Z", L"0", L"EOF", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
}

IRbl drawingColumns()
{
    return kvdwg::columns({L".key", L".ordinals", L"5020", L"5", L"2", L"9", L"3", L"350", L"330"});
}

// Builds the one-row property list handed to dxg_header, with a seed each in groups 5 and 6. A
// null argument leaves its group out, a different case from an empty string that stands in the
// group.
IRbl link(const wchar_t* seed5, const wchar_t* seed6)
{
    IRbl props;
    IRb row(2, L"a.dwg", 4, L"a.dxf", RTNONE);
    if (seed5)
        row.append(5, seed5, RTNONE);
    if (seed6)
        row.append(6, seed6, RTNONE);
    props.append(row);
    return props;
}

class IdTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine's tables are static, so whatever one test leaves in them would reach the
        // next; they are cleared on both sides of each test.
        E::clearData();
        cols.copy(drawingColumns());
        addDrawing(rows);
    }
    void TearDown() override { E::clearData(); }

    // The calling order of every user: column index, empty tables, header, scan.
    // whole: the grid passes the structure check (rows added past its end do not).
    void scan(IDFLAG mask = 7 | 0x100, CStringArray* msgs = nullptr, bool whole = true)
    {
        ASSERT_TRUE(E::dxg_cols(&cols));
        // A scan without rows empties the id tables, so a second call of this helper in the same
        // test starts from nothing.
        ASSERT_TRUE(E::dxg_IDs(nullptr, 0, 0));
        // An EXPECT and not an ASSERT, and compared with the expected result: the scan below has
        // to run on grids that the structure check turns down as well.
        EXPECT_EQ(E::dxg_header(&rows, &cols, nullptr, true, msgs), whole);
        ASSERT_TRUE(E::dxg_IDs(&rows, mask, 0, msgs));
    }

    IRbl cols;
    IRbl rows;
};

TEST_F(IdTables, StructureCheckFindsTheHandleSeed)
{
    EXPECT_TRUE(E::dxg_header(&rows, &cols, nullptr, true, nullptr));
    EXPECT_EQ(E::HANDSEED, L"2A");
    EXPECT_TRUE(E::bHEADER);
    EXPECT_TRUE(E::bFULLDXF);
    ASSERT_NE(E::rb5HANDSEEDrow, nullptr);
    // Compared as pointers: the engine keeps the head of the grid's own row and no copy, so the
    // pointer is good while that row lives.
    EXPECT_EQ(E::rb5HANDSEEDrow, rblat(rows.getrbl(), 1)->rb);

    struct Case {
        const wchar_t* seed5;
        const wchar_t* seed6;
        bool ok;
    };
    // Group 6 may reach the seed 2A but not pass it: 20 and 2A are accepted, 30 is not. Once group
    // 6 stands, an empty or absent group 5 fails the check, although the grid itself holds a seed.
    // Without group 6 the link passes.
    const Case cases[] = {
        {L"2A", L"20", true}, {L"2A", L"2A", true}, {L"2A", L"30", false}, {L"", L"20", false},
        {nullptr, L"20", false}, {L"2A", nullptr, true},
    };
    for (const Case& c : cases) {
        IRbl props = link(c.seed5, c.seed6);
        EXPECT_EQ(E::dxg_header(&rows, &cols, &props, false, nullptr), c.ok)
            << CStringA(c.seed5 ? c.seed5 : L"-").GetString() << " " << CStringA(c.seed6 ? c.seed6 : L"-").GetString();
        // Group 6 is taken over even when the check fails, as with 30, and an absent one leaves an
        // empty string.
        EXPECT_EQ(E::HANDSEEDDWG, c.seed6 ? c.seed6 : L"");
    }
}

TEST_F(IdTables, StructureCheckOfPartialAndBrokenSnapshots)
{
    IRbl partial;
    addDrawing(partial, false);
    // The fourth argument decides whether a missing EOF row matters: the same grid passes with
    // false and fails with true, while bFULLDXF reports what was found.
    EXPECT_TRUE(E::dxg_header(&partial, &cols, nullptr, false, nullptr));
    EXPECT_FALSE(E::bFULLDXF);
    EXPECT_FALSE(E::dxg_header(&partial, &cols, nullptr, true, nullptr));

    CStringArray msgs;
    // Type column named 0 in place of 5020, the name under which the engine expects the DXF group
    // code zero.
    IRbl noType = kvdwg::columns({L".key", L".ordinals", L"0", L"5"});
    EXPECT_FALSE(E::dxg_header(&rows, &noType, nullptr, false, &msgs));
    // Asserted before msgs[0] is read, since an empty array has no element to compare.
    ASSERT_EQ(msgs.GetSize(), 1);
    EXPECT_EQ(msgs[0], L"(1,2) DXF group code zero (RTDXF0) missing. Column 0 should be assigned data name: 5020");

    IRbl badStart;
    kvdwg::addRow(badStart, {L"1F", L"0", L"LINE", L"1F", nullptr, nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(badStart, {L"ZENTITIES", L"0", L"ENDSEC", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    msgs.RemoveAll();
    EXPECT_FALSE(E::dxg_header(&badStart, &cols, nullptr, false, &msgs));
    ASSERT_EQ(msgs.GetSize(), 1);
    // Positions in messages count from 1: the bad row is the first, and the type column, index 2
    // in the grid, is shown as 3.
    EXPECT_EQ(msgs[0], L"(1,3) SECTION, TABLE, or BLOCK expected");

    // Opens properly but stops on a LINE, so the complaint points at the last row, number 2, and
    // again at the type column.
    IRbl badEnd;
    kvdwg::addRow(badEnd, {L"SENTITIES", L"0,2", L"SECTION", nullptr, L"ENTITIES", nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(badEnd, {L"1F", L"0", L"LINE", L"1F", nullptr, nullptr, nullptr, nullptr, nullptr});
    msgs.RemoveAll();
    EXPECT_FALSE(E::dxg_header(&badEnd, &cols, nullptr, false, &msgs));
    ASSERT_EQ(msgs.GetSize(), 1);
    EXPECT_EQ(msgs[0], L"(2, 3) EOF, ENDSEC, ENDBLK, or ENDTAB expected");
}

TEST_F(IdTables, ScanCollectsIdsAndReportsDuplicateHandles)
{
    // A second object with handle 1F.
    kvdwg::addRow(rows, {L"1F", L"0,5", L"LINE", L"1F", nullptr, nullptr, nullptr, nullptr, nullptr});
    CStringArray msgs;
    // The added LINE stands behind the EOF row, hence the false for a whole grid.
    scan(7 | 0x100, &msgs, false);
    ASSERT_EQ(msgs.GetSize(), 2);
    // Both holders of the handle are reported, not just the later one: grid rows 12 and 15 become
    // 13 and 16, and column index 3 becomes 4.
    EXPECT_EQ(msgs[0], L"(13, 4)  duplicate handles 1F.");
    EXPECT_EQ(msgs[1], L"(16, 4)  duplicate handles 1F.");

    // The list 1F,99,1A of the LINE gives three pointer records with occurrences 0, 1, 2.
    int seen = 0;
    for (const GOID& g : E::aGOID) {
        if (g.row != 5 || g.code != 330)
            continue;
        const unsigned __int64 ids[] = {0x1F, 0x99, 0x1A};
        EXPECT_EQ(g.id, ids[seen]);
        EXPECT_EQ(g.n, seen);
        EXPECT_EQ(g.kind & 7, 4);
        ++seen;
    }
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(E::sGKEYS.handseed, 0x2Au);
    EXPECT_EQ(E::sGKEYS.handseedRow, 1);
    EXPECT_EQ(E::sGKEYS.rootDictionary, 0xCu);
    // Ids that stand only in pointers count towards the maximum: the largest handle of an object
    // is 22, yet 99 is the result.
    EXPECT_EQ(E::sGKEYS.maxId, 0x99u);
    EXPECT_EQ(E::misCLASS.GetCount(), 0);
    // Rows inside a block carry the section and the block's name in capitals, though the BLOCK row
    // spells it Door.
    EXPECT_EQ(E::asSECTION[5], L"BLOCKS/DOOR");
    EXPECT_EQ(E::asSECTION[10], L"OBJECTS");
    EXPECT_EQ(E::mrbiROWNUM.number(rblat(rows.getrbl(), 9)->rb), 9);

    // Sorted: every id ascending, an object's own handle before references to it.
    for (int i = 1; i < E::aigsALL.GetSize(); ++i) {
        const GOID& a = E::aGOID[E::aigsALL[i - 1]];
        const GOID& b = E::aGOID[E::aigsALL[i]];
        // The low three bits of kind order records of equal id: a handle has 1 there and the 330
        // pointers 4, so the handle comes first.
        EXPECT_TRUE(a.id < b.id || (a.id == b.id && (a.kind & 7) <= (b.kind & 7))) << i;
    }
}

// Runs of empty cells stand for as many cells as they cover: the scan finds the same ids, names and
// handle seed in a grid whose voids are gathered into runs.
TEST_F(IdTables, ScanReadsRowsWithRunsOfVoidsAlike)
{
    // Turns the engine's tables into text, so that two scans compare with one ==. The column is
    // part of it, which shows whether a run moves the cells behind it.
    auto facts = [] {
        std::vector<std::wstring> out;
        for (const GOID& g : E::aGOID)
            out.push_back(strformat(L"id %I64X kind %X code %d n %d row %d col %d", g.id, g.kind, g.code, g.n,
                                    g.row, g.col).GetString());
        for (const GNAMED& n : E::aGNAMED)
            out.push_back(strformat(L"named %s row %d kind %d", n.key, n.row, n.kind).GetString());
        out.push_back(strformat(L"seed %I64X at %d", E::sGKEYS.handseed, E::sGKEYS.handseedRow).GetString());
        return out;
    };
    scan();
    const std::vector<std::wstring> single = facts();
    rblvoids(rows.getrbl(), true);
    // Row 0 ends in four empty cells that must have become one run; otherwise the second scan
    // would read the same grid as the first and prove nothing.
    ASSERT_EQ(rblast(rblat(rows.getrbl(), 0)->rb)->type, RBVOIDRUN) << "the fixture holds runs";
    scan();
    EXPECT_EQ(facts(), single);
}

// The indexes hold every id by id, then kind, then position, and the handles alone in that order,
// whatever width the largest id takes: a few bits, many, all but the kind's room, or all 64.
TEST_F(IdTables, IndexesOrderIdsByIdKindAndPosition)
{
    // The widths are 6, 40, 61 and 64 bits. Beside the three bits of the kind, 61 is the widest id
    // that still fits one 64-bit number.
    for (const wchar_t* top : {L"3B", L"FFFFFFFFFF", L"1FFFFFFFFFFFFFFF", L"FFFFFFFFFFFFFFFF"}) {
        // SetUp has filled the grid already and each pass appends three rows, so it is rebuilt to
        // keep them at rows 15, 16 and 17.
        rows.empty();
        addDrawing(rows);
        // Handle 7 held twice, ids referred to before and after their own rows, top referred to first.
        kvdwg::addRow(rows, {L"7", L"0,5,330", L"LINE", L"7", nullptr, nullptr, nullptr, nullptr, top});
        kvdwg::addRow(rows, {top, L"0,5,330", L"LINE", top, nullptr, nullptr, nullptr, nullptr, L"7,1F,22"});
        kvdwg::addRow(rows, {L"7", L"0,5,330", L"LINE", L"7", nullptr, nullptr, nullptr, nullptr, top});
        CStringArray msgs;
        scan(7 | 0x100, &msgs, false);

        std::vector<int> expected(static_cast<size_t>(E::aGOID.GetSize()));
        std::iota(expected.begin(), expected.end(), 0);
        // The indexes start in scan order and the sort is stable, so records equal in id and kind
        // keep their position order without a third comparison.
        std::stable_sort(expected.begin(), expected.end(), [](int a, int b) {
            const GOID& x = E::aGOID[a];
            const GOID& y = E::aGOID[b];
            return x.id != y.id ? x.id < y.id : (x.kind & 7) < (y.kind & 7);
        });
        std::vector<int> handles;
        // Id 0 names no object and is left out of the handle index, while the full index keeps it.
        for (int i : expected)
            if (E::aGOID[i].id != 0 && (E::aGOID[i].kind & 7) == 1)
                handles.push_back(i);
        const CStringA label(top);
        EXPECT_EQ(std::vector<int>(E::aigsALL.GetData(), E::aigsALL.GetData() + E::aigsALL.GetSize()), expected)
            << label.GetString();
        EXPECT_EQ(std::vector<int>(E::aigsHANDLE.GetData(), E::aigsHANDLE.GetData() + E::aigsHANDLE.GetSize()),
                  handles)
            << label.GetString();
        // Two steps lead to a record: the search gives a place in aigsHANDLE, and that entry the
        // index in aGOID. Rows 15 and 17 merely point to top, so the answer has to be 16.
        EXPECT_EQ(E::aGOID[E::aigsHANDLE[E::isearchHANDLE(dxfnID(top), false)]].row, 16) << label.GetString();
    }
}

TEST_F(IdTables, Lookups)
{
    scan();
    // An id that stands only in pointer groups has no handle record.
    EXPECT_EQ(E::isearchHANDLE(0x99, false), -1);
    // The search over all ids finds objects too: 99 stands in aigsALL, as the loop below confirms,
    // and still gives -1.
    EXPECT_EQ(E::isearchALL(0x99), -1);
    bool pointerSeen = false;
    for (int i : E::aigsALL)
        pointerSeen |= E::aGOID[i].id == 0x99;
    EXPECT_TRUE(pointerSeen);
    int h = E::isearchHANDLE(L"1a");
    ASSERT_GE(h, 0);
    EXPECT_EQ(E::aGOID[E::aigsHANDLE[h]].row, 11);
    EXPECT_EQ(E::isearchHANDLE(L"0"), -1);
    // The seed in the $HANDSEED row is no object's handle.
    EXPECT_EQ(E::isearchHANDLE(0x2A, false), -1);
    EXPECT_EQ(E::isearchALL(0x2A), -1);
    // A typed row that holds group 9 (a linetype's text element) is an object all the same.
    kvdwg::addRow(rows, {L"1B", L"0,5,9", L"LTYPE", L"1B", nullptr, L"GAS", nullptr, nullptr, nullptr});
    scan(7 | 0x100, nullptr, false);
    EXPECT_GE(E::isearchHANDLE(0x1B, false), 0);
    EXPECT_EQ(E::isearchHANDLE(0x2A, false), -1);
    // The cast picks the text overload, since a bare nullptr does not say which one is meant.
    EXPECT_EQ(E::isearchHANDLE(static_cast<const wchar_t*>(nullptr)), -1);

    // Maps a block's new name to its old one, so that ZBLOCKS/NEWDOOR finds the ENDBLK row of
    // DOOR, row 6.
    E::mssBlockRenamedMerge[L"NEWDOOR"] = L"DOOR";
    struct Case {
        const wchar_t* key;
        int row;
    };
    // Keys match in their exact case, so sblocks and c find nothing. Within a block, S leads to
    // its BLOCK row and Z to its ENDBLK row. The seed 2A is no key.
    const Case cases[] = {
        {L"$HANDSEED", 1}, {L"SOBJECTS", 8}, {L"SBLOCKS", 3}, {L"sblocks", -1}, {L"1A", 11}, {L"c", -1}, {L"ZBLOCKS/DOOR", 6},
        {L"SBLOCKS/DOOR", 4}, {L"ZBLOCKS/NEWDOOR", 6}, {L"ZBLOCKS/WINDOW", -1}, {L"77", -1}, {L"", -1},
        {L"#", -1}, {L"2A", -1},
    };
    for (const Case& c : cases) {
        resbuf* chain = nullptr;
        EXPECT_EQ(E::nrsearchKEY(c.key, false, &chain), c.row) << CStringA(c.key).GetString();
        if (c.row >= 0)
            EXPECT_EQ(chain, rblat(rows.getrbl(), c.row)->rb) << CStringA(c.key).GetString();
        else
            EXPECT_EQ(chain, nullptr);
    }

    // Dictionary 0 stands for the root, and entry names match in any case; a name that is not
    // there gives 0.
    EXPECT_EQ(E::dxg_dict(L"acad_layout", 0), 0x1Au);
    EXPECT_EQ(E::dxg_dict(L"ACAD_GROUP", 0xC), 0xDu);
    EXPECT_EQ(E::dxg_dict(L"ACAD_NONE", 0), 0u);

    EXPECT_EQ(E::dxg_pwnd(0x1A, static_cast<CString*>(nullptr)), 0xCu);
    EXPECT_EQ(E::dxg_pwnd(0xC, static_cast<CString*>(nullptr)), 0u);
    CArray<unsigned __int64, unsigned __int64> owned;
    // The array overload lists what an object owns, in the order of its groups, and returns false
    // for an id without an object.
    EXPECT_TRUE(E::dxg_pwnd(0xC, &owned));
    ASSERT_EQ(owned.GetSize(), 2);
    EXPECT_EQ(owned[0], 0xDu);
    EXPECT_EQ(owned[1], 0x1Au);
    EXPECT_FALSE(E::dxg_pwnd(0x99, &owned));

    CArray<unsigned __int64, unsigned __int64> ids;
    CArray<short, short> codes;
    CArray<int, int> occurrences;
    // The three arrays run in parallel; occurrences count per code from 0, so the second 350 has
    // 1.
    EXPECT_TRUE(E::dxg_getIDs(ids, codes, occurrences, rblat(rows.getrbl(), 9)->rb, nullptr, 7, 0, false));
    ASSERT_EQ(ids.GetSize(), 3); // 5 C, 350 D, 350 1A; the empty owner 330 0 is left out
    EXPECT_EQ(ids[0], 0xCu);
    EXPECT_EQ(codes[1], 350);
    EXPECT_EQ(occurrences[2], 1);
}

// Owned ids of long joined lists come back complete and in order, an empty field skipped (walked once:
// a lookup of every field from the cell's start took seconds for such rows).
TEST_F(IdTables, OwnedIdsOfLongJoinedLists)
{
    const int n = 20000;
    CString names, owned, ordinals = L"0,5,330";
    for (int i = 0; i < n; ++i) {
        CString hex;
        hex.Format(L"%X", 0x100 + i);
        names += (i ? L"\t" : L"") + CString(L"E") + hex;
        // Field 5 is left empty while its name stays, so names and ids still pair up by position.
        owned += (i ? L"," : L"") + (i == 5 ? CString() : hex);
        ordinals += L",3,350";
    }
    rows.empty();
    kvdwg::addRow(rows, {L"SHEADER", L"0,2", L"SECTION", nullptr, L"HEADER", nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"$HANDSEED", L"9,5", nullptr, L"FFFFF", nullptr, L"$HANDSEED", nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"ZHEADER", L"0", L"ENDSEC", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"SOBJECTS", L"0,2", L"SECTION", nullptr, L"OBJECTS", nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"C", ordinals.GetString(), L"DICTIONARY", L"C", nullptr, nullptr, names.GetString(), owned.GetString(), L"0"});
    kvdwg::addRow(rows, {L"D", ordinals.GetString(), L"DICTIONARY", L"D", nullptr, nullptr, names.GetString(), owned.GetString(), L"C"});
    kvdwg::addRow(rows, {L"ZOBJECTS", L"0", L"ENDSEC", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"Z", L"0", L"EOF", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    scan();
    for (unsigned __int64 dict : {0xCull, 0xDull}) {
        CArray<unsigned __int64, unsigned __int64> ids;
        EXPECT_TRUE(E::dxg_pwnd(dict, &ids));
        ASSERT_EQ(ids.GetSize(), n - 1);
        for (int i = 0, k = 0; i < n; ++i) {
            if (i != 5) {
                // k moves on only for a kept field: 104 is found at index 4, and 106 follows it at
                // index 5.
                ASSERT_EQ(ids[k++], 0x100u + i) << i;
            }
        }
    }
}

TEST_F(IdTables, ScanWithoutRowsEmptiesTheTables)
{
    // Fills the tables first, as empty ones would pass the checks below without any clearing.
    scan();
    EXPECT_GT(E::aGOID.GetSize(), 0);
    EXPECT_TRUE(E::dxg_IDs(nullptr, 0, 0));
    EXPECT_EQ(E::aGOID.GetSize(), 0);
    EXPECT_EQ(E::aGNAMED.GetSize(), 0);
    EXPECT_EQ(E::aigsALL.GetSize(), 0);
    EXPECT_EQ(E::sGKEYS.rootDictionary, 0u);
    EXPECT_EQ(E::nrsearchKEY(L"SOBJECTS"), -1);
    EXPECT_EQ(E::dxg_dict(L"ACAD_LAYOUT", 0), 0u);
}

// Rows come in any order; a lookup finds each one's number before and after sealing, and nothing
// for a row not added.
TEST(RowNumbers, FindRowsAddedInAnyOrder)
{
    // Only the addresses serve as keys. In one array their memory order is the index order, which
    // the insertion order 3, 0, 4, 1 breaks on purpose.
    resbuf rows[5] = {};
    ROWNUMBERS numbers;
    for (int i : {3, 0, 4, 1})
        numbers.add(&rows[i], i * 10);
    numbers.add(&rows[0], 7); // added again: the later number holds
    for (bool sealed : {false, true}) {
        if (sealed)
            numbers.seal();
        EXPECT_EQ(numbers.number(&rows[0]), 7) << sealed;
        EXPECT_EQ(numbers.number(&rows[1]), 10) << sealed;
        EXPECT_EQ(numbers.number(&rows[3]), 30) << sealed;
        EXPECT_EQ(numbers.number(&rows[4]), 40) << sealed;
        EXPECT_EQ(numbers.number(&rows[2]), -1) << sealed;
        EXPECT_EQ(numbers.number(nullptr), -1) << sealed;
        // Looked up from where the last lookup ended: in memory order, out of it, and missing.
        size_t next = 0;
        // The cursor may speed up a lookup but must not change its answer, even when the walk
        // steps back from 4 to 1 or meets row 2, which was not added.
        for (int i : {0, 1, 3, 4, 1, 0, 2, 4})
            EXPECT_EQ(numbers.number(&rows[i], &next), numbers.number(&rows[i])) << sealed << " row " << i;
    }
    numbers.clear();
    EXPECT_TRUE(numbers.empty());
    EXPECT_EQ(numbers.number(&rows[1]), -1);
}

} // namespace
