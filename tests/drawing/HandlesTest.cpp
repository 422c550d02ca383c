// Handle arithmetic: shift, clear and renumber with the handle seed, reports and dry runs.
#include <gtest/gtest.h>

#include "DrawingFixture.h"

namespace {

using E = CiMoxelDwgEngine;
using kvdwg::Cell;

// .key .ordinals 5020 5 2 9 330
IRbl handleColumns() { return kvdwg::columns({L".key", L".ordinals", L"5020", L"5", L"2", L"9", L"330"}); }

// Writes rows 0 to 3, which puts the handle seed in row 1, column 3, and the first entity a test
// adds in row 4. The tests below address cells by these fixed positions.
void addFrame(IRbl& rows, const wchar_t* seed)
{
    kvdwg::addRow(rows, {L"SHEADER", L"0,2", L"SECTION", nullptr, L"HEADER", nullptr, nullptr});
    kvdwg::addRow(rows, {L"$HANDSEED", L"9,5", nullptr, seed, nullptr, L"$HANDSEED", nullptr});
    kvdwg::addRow(rows, {L"ZHEADER", L"0", L"ENDSEC", nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"SENTITIES", L"0,2", L"SECTION", nullptr, L"ENTITIES", nullptr, nullptr});
}

// Closes the ENTITIES section that addFrame leaves open, so it comes after the last entity row.
void addEnd(IRbl& rows)
{
    kvdwg::addRow(rows, {L"ZENTITIES", L"0", L"ENDSEC", nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"Z", L"0", L"EOF", nullptr, nullptr, nullptr, nullptr});
}

// Row and column count from 0. A cell that is missing or void gives an empty text, so the result
// cannot tell the two apart.
CString cell(IRbl& rows, int row, int col)
{
    const resbuf* rb = rbfindnth(rblat(rows.getrbl(), row)->rb, col, true);
    return rb && rb->type != RBVOID ? rbstring(rb) : CString();
}

// Each test builds its rows, scans them and calls dxg_offset_handles, then reads the cells back.
// The scan fills static tables of the engine that the call works from, hence the clearing before
// and after each test.
class Handles : public ::testing::Test {
protected:
    void SetUp() override { E::clearData(); cols.copy(handleColumns()); }
    void TearDown() override { E::clearData(); }

    // The column list is read first, then the header with its seed, and the ids last. A changing
    // call drops the tables, so a test that makes a second call scans again before it.
    void scan()
    {
        ASSERT_TRUE(E::dxg_cols(&cols));
        ASSERT_TRUE(E::dxg_IDs(nullptr, 0, 0));
        ASSERT_TRUE(E::dxg_header(&rows, &cols, nullptr, true, nullptr));
        ASSERT_TRUE(E::dxg_IDs(&rows, 7 | 0x100, 0, nullptr));
    }

    IRbl cols;
    IRbl rows;
    IRbl props;
    // An empty id list leaves the selection to the threshold, the second argument; the tests that
    // pass ids set the threshold to 0.
    CArray<unsigned __int64, unsigned __int64> none;
    CStringArray msgs;
};

TEST_F(Handles, ShiftMovesHandlesFromTheThresholdAndTheirPointers)
{
    addFrame(rows, L"300");
    kvdwg::addRow(rows, {L"200", L"0,5,330", L"LINE", L"200", nullptr, nullptr, L"1FF"});
    kvdwg::addRow(rows, {L"1FF", L"0,5,330", L"LINE", L"1FF", nullptr, nullptr, L"200"});
    addEnd(rows);
    props.append(IRb(2, L"a.dwg", 5, L"300", 6, L"2F0", RTNONE));
    scan();
    // Handles from 200 up move by 100, in the rows and in the pointers to them: 200 becomes 300,
    // while 1FF lies just below the threshold and stays. The link's seed moves from 300 to 400 and
    // its group 6 is emptied.
    EXPECT_TRUE(E::dxg_offset_handles(none, 0x200, 0x100, false, false, false, false, 7, &props, 0, &msgs));
    EXPECT_EQ(cell(rows, 4, 3), L"300");
    EXPECT_EQ(cell(rows, 4, 6), L"1FF");
    EXPECT_EQ(cell(rows, 5, 3), L"1FF");
    EXPECT_EQ(cell(rows, 5, 6), L"300");
    IRb link = props.getat(0);
    EXPECT_EQ(CString(link.find(5)), L"400");
    EXPECT_EQ(CString(link.find(6)), L"");
    EXPECT_EQ(cell(rows, 1, 3), L"400"); // the $HANDSEED row, no id of the scan, follows the link
    EXPECT_EQ(E::aGOID.GetSize(), 0); // the tables describe the old ids and are dropped
    // The message counts rows and columns from 1, so (5, 4) is the cell read above as row 4,
    // column 3.
    bool listed = false;
    for (const CString& m : msgs)
        listed |= m == L"(5, 4)  group 5 assigned 300 (200)";
    EXPECT_TRUE(listed);
}

TEST_F(Handles, RenumberRelinksAndSetsTheSeedAfterTheLastNumber)
{
    addFrame(rows, L"91");
    kvdwg::addRow(rows, {L"80", L"0,5,330", L"LINE", L"80", nullptr, nullptr, L"90"});
    kvdwg::addRow(rows, {L"81", L"0,5,330", L"LINE", L"81", nullptr, nullptr, L"80"});
    kvdwg::addRow(rows, {L"90", L"0,5,330", L"LINE", L"90", nullptr, nullptr, L"81,77"});
    addEnd(rows);
    scan();
    CArray<unsigned __int64, unsigned __int64> ids;
    for (unsigned __int64 id : {0x80ull, 0x81ull, 0x90ull})
        ids.Add(id);
    // With the fifth argument set, 40 is the first new number and not an offset: 80, 81 and 90
    // become 40, 41 and 42, and the seed becomes 43. 77 is not among the ids and keeps its value
    // inside the list.
    EXPECT_TRUE(E::dxg_offset_handles(ids, 0, 0x40, false, true, false, false, 7, nullptr, 0, &msgs));
    EXPECT_EQ(cell(rows, 4, 3), L"40");
    EXPECT_EQ(cell(rows, 5, 3), L"41");
    EXPECT_EQ(cell(rows, 6, 3), L"42");
    EXPECT_EQ(cell(rows, 4, 6), L"42");
    EXPECT_EQ(cell(rows, 5, 6), L"40");
    EXPECT_EQ(cell(rows, 6, 6), L"41,77"); // the list keeps its other member
    EXPECT_EQ(cell(rows, 1, 3), L"43");    // the $HANDSEED row
}

TEST_F(Handles, ClearSetsSelectedIdsToZeroAndTheSeedToOne)
{
    addFrame(rows, L"30");
    kvdwg::addRow(rows, {L"20", L"0,5,330", L"LINE", L"20", nullptr, nullptr, Cell::handle(0x21)});
    kvdwg::addRow(rows, {L"10", L"0,5", L"LINE", L"10", nullptr, nullptr, nullptr});
    addEnd(rows);
    scan();
    // The fourth argument clears instead of shifting. Everything from 20 up becomes 0, including
    // the pointer 21, which has no object in the grid; 10 lies below and stays.
    EXPECT_TRUE(E::dxg_offset_handles(none, 0x20, 0, true, false, false, false, 7, nullptr, 0, &msgs));
    EXPECT_EQ(cell(rows, 4, 3), L"0");
    // Read directly, since cell() returns text and would hide whether the cell is still a handle
    // number.
    const resbuf* number = rbfindnth(rblat(rows.getrbl(), 4)->rb, 6, true);
    EXPECT_EQ(number->type, RTENAME);
    EXPECT_EQ(number->value.i64, 0);
    EXPECT_EQ(cell(rows, 5, 3), L"10");
    EXPECT_EQ(cell(rows, 1, 3), L"1");
}

TEST_F(Handles, ListElementAndNumberCell)
{
    addFrame(rows, L"F0");
    kvdwg::addRow(rows, {L"E0", L"0,5,330,330,330", L"LINE", L"E0", nullptr, nullptr, L"A1,B2,C3"});
    kvdwg::addRow(rows, {L"E1", L"0,5,330", L"LINE", L"E1", nullptr, nullptr, Cell::handle(0xB2)});
    addEnd(rows);
    scan();
    CArray<unsigned __int64, unsigned __int64> ids;
    ids.Add(0xB2);
    // The offset is 22, which takes B2 to D4. Only pointers hold B2 here, one inside a comma list
    // and one as a number; the list keeps its other members and their order, and the number cell
    // keeps its type.
    EXPECT_TRUE(E::dxg_offset_handles(ids, 0, 0xD4 - 0xB2, false, false, false, false, 7, nullptr, 0, &msgs));
    EXPECT_EQ(cell(rows, 4, 6), L"A1,D4,C3");
    const resbuf* number = rbfindnth(rblat(rows.getrbl(), 5)->rb, 6, true);
    EXPECT_EQ(number->type, RTENAME);
    EXPECT_EQ(number->value.i64, 0xD4);
}

TEST_F(Handles, ReportAndDryRunChangeNothing)
{
    addFrame(rows, L"300");
    kvdwg::addRow(rows, {L"200", L"0,5,330", L"LINE", L"200", nullptr, nullptr, L"1FF"});
    for (int i = 0; i < 7; ++i)
        kvdwg::addRow(rows, {L"1FF", L"0,5", L"LINE", L"1FF", nullptr, nullptr, nullptr});
    addEnd(rows);
    props.append(IRb(2, L"a.dwg", 5, L"300", 6, L"2F0", RTNONE));

    // Describing the selection (offset 0) lists it and stores nothing, not even zeros.
    scan();
    // The sixth argument asks for the report. The threshold 1FF selects both handles, and the
    // link's group 6 keeps 2F0, which a real shift empties.
    EXPECT_TRUE(E::dxg_offset_handles(none, 0x1FF, 0, false, false, true, false, 7, &props, 0, &msgs));
    EXPECT_EQ(cell(rows, 4, 3), L"200");
    EXPECT_EQ(cell(rows, 4, 6), L"1FF");
    EXPECT_EQ(cell(rows, 5, 3), L"1FF");
    EXPECT_EQ(CString(props.getat(0).find(6)), L"2F0");
    // Eight entries of 1FF in a row (one pointer, seven handles): six lines, the last one a count.
    int lines1FF = 0;
    for (const CString& m : msgs)
        lines1FF += m.Find(L"= 1FF") >= 0;
    EXPECT_EQ(lines1FF, 5);
    ASSERT_GT(msgs.GetSize(), 0);
    EXPECT_EQ(msgs[msgs.GetUpperBound()], L"... 1FF (7)");

    // A dry run lists the shift and keeps every cell and the seed.
    msgs.RemoveAll();
    scan();
    // The same shift as in the first test, but with the seventh argument set: the messages are
    // written, while handle 200 and seed 300 stay where the real call gives 300 and 400.
    EXPECT_TRUE(E::dxg_offset_handles(none, 0x200, 0x100, false, false, false, true, 7, &props, 0, &msgs));
    EXPECT_GT(msgs.GetSize(), 0);
    EXPECT_EQ(cell(rows, 4, 3), L"200");
    EXPECT_EQ(cell(rows, 1, 3), L"300");
    EXPECT_EQ(CString(props.getat(0).find(5)), L"300");
}

} // namespace
