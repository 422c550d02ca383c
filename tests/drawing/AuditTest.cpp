// Snapshot audit: link values, references without an object, ids at or above the seed, marker nesting.
#include <gtest/gtest.h>

#include "DrawingFixture.h"

namespace {

using E = CiMoxelDwgEngine;

// .key .ordinals 5020 5 2 9 330 340
IRbl auditColumns() { return kvdwg::columns({L".key", L".ordinals", L"5020", L"5", L"2", L"9", L"330", L"340"}); }

class Audit : public ::testing::Test {
protected:
    void SetUp() override
    {
        E::clearData();
        cols.copy(auditColumns());
        kvdwg::addRow(rows, {L"SHEADER", L"0,2", L"SECTION", nullptr, L"HEADER", nullptr, nullptr, nullptr});
        kvdwg::addRow(rows, {L"$HANDSEED", L"9,5", nullptr, L"30", nullptr, L"$HANDSEED", nullptr, nullptr});
        kvdwg::addRow(rows, {L"ZHEADER", L"0", L"ENDSEC", nullptr, nullptr, nullptr, nullptr, nullptr});
        kvdwg::addRow(rows, {L"SENTITIES", L"0,2", L"SECTION", nullptr, L"ENTITIES", nullptr, nullptr, nullptr});
        kvdwg::addRow(rows, {L"1F", L"0,5,330", L"LINE", L"1F", nullptr, nullptr, L"20", nullptr});
        kvdwg::addRow(rows, {L"20", L"0,5", L"LINE", L"20", nullptr, nullptr, nullptr, nullptr});
    }
    void TearDown() override { E::clearData(); }

    void addEnd()
    {
        kvdwg::addRow(rows, {L"ZENTITIES", L"0", L"ENDSEC", nullptr, nullptr, nullptr, nullptr, nullptr});
        kvdwg::addRow(rows, {L"Z", L"0", L"EOF", nullptr, nullptr, nullptr, nullptr, nullptr});
    }
    // Takes EOF and the last ENDSEC off again, for more rows in the section.
    void reopen()
    {
        rows.delat(rows.count() - 1);
        rows.delat(rows.count() - 1);
    }
    void addLine(const wchar_t* handle, const wchar_t* soft, const wchar_t* hardRef)
    {
        kvdwg::addRow(rows, {handle, L"0,5,330,340", L"LINE", handle, nullptr, nullptr, soft, hardRef});
    }
    bool audit(bool assign = false, bool quiet = false, const IRbl* props = nullptr)
    {
        msgs.RemoveAll();
        return E::dxg_audit(&rows, &cols, props, assign, &msgs, false, quiet);
    }
    // The audit of grid on its own scan (scan 0), or after a scan with that mask: one that names
    // the rows or records their kinds hands the audit the kinds, any other leaves it to read the
    // rows' types.
    bool auditGrid(IRbl& grid, int scan)
    {
        msgs.RemoveAll();
        if (scan == 0)
            return E::dxg_audit(&grid, &cols, nullptr, false, &msgs, false, false);
        E::clearIDs();
        EXPECT_TRUE(E::dxg_cols(&cols));
        EXPECT_TRUE(E::dxg_header(&grid, &cols, nullptr, false, nullptr));
        EXPECT_TRUE(E::dxg_IDs(&grid, scan, 0, nullptr));
        return E::dxg_audit(&grid, &cols, nullptr, false, &msgs, true, false);
    }
    bool listed(const wchar_t* line) const
    {
        for (const CString& m : msgs)
            if (m == line)
                return true;
        return false;
    }

    IRbl cols;
    IRbl rows;
    CStringArray msgs;
};

TEST_F(Audit, SoundGridPassesAndLeavesNoTables)
{
    addEnd();
    EXPECT_TRUE(audit());
    EXPECT_EQ(msgs.GetSize(), 0);
    EXPECT_EQ(E::aGOID.GetSize(), 0);
    EXPECT_TRUE(auditGrid(rows, 7 | 0x100));
    EXPECT_EQ(msgs.GetSize(), 0);
}

TEST_F(Audit, LinkValues)
{
    addEnd();
    struct Case {
        const wchar_t* seed5;
        const wchar_t* seed6;
        bool ok;
    };
    const Case cases[] = {{L"0", L"99", true}, {nullptr, nullptr, true}, {L"30", L"2F", true},
                          {L"30", L"31", false}, {L"2F", nullptr, false}};
    for (const Case& c : cases) {
        IRbl props;
        IRb link(2, L"a.dwg", RTNONE);
        if (c.seed5)
            link.append(5, c.seed5, RTNONE);
        if (c.seed6)
            link.append(6, c.seed6, RTNONE);
        props.append(link);
        // The structure check itself refuses a drawing seed above the snapshot's; audit after it.
        E::clearIDs();
        ASSERT_TRUE(E::dxg_cols(&cols));
        ASSERT_TRUE(E::dxg_header(&rows, &cols, nullptr, true, nullptr));
        ASSERT_TRUE(E::dxg_IDs(&rows, 7, 0, nullptr));
        msgs.RemoveAll();
        EXPECT_EQ(E::dxg_audit(&rows, &cols, &props, false, &msgs, true, false), c.ok)
            << CStringA(c.seed5 ? c.seed5 : L"-").GetString();
        if (!c.ok) {
            EXPECT_TRUE(listed(L"Link values do not match $HANDSEED."));
        }
    }
}

TEST_F(Audit, ReferencesWithoutAnObjectAndIdsAboveTheSeed)
{
    addLine(L"21", L"2A", nullptr);   // soft pointer to nothing
    addLine(L"22", L"2A", nullptr);   // the same id again: one message
    addLine(L"23", nullptr, L"0");    // an empty hard pointer refers to nothing
    addEnd(); // the $HANDSEED row's own id equals the seed and passes
    EXPECT_TRUE(audit());
    ASSERT_EQ(msgs.GetSize(), 1);
    EXPECT_EQ(msgs[0], L"(7, 7) LINE 330: 2A");
    EXPECT_TRUE(audit(false, true));
    EXPECT_EQ(msgs.GetSize(), 0);

    reopen();
    addLine(L"31", nullptr, L"2B");   // above the seed, and a hard pointer to nothing
    addEnd();
    EXPECT_FALSE(audit());
    EXPECT_TRUE(listed(L"(10, 4) Above HANDSEED: 31"));
    EXPECT_TRUE(listed(L"(10, 8) LINE 340: HARD 2B"));

    // The seed is the next handle to give out: an object holding it is as wrong as one above it.
    reopen();
    rows.delat(rows.count() - 1);
    addLine(L"30", nullptr, nullptr);
    addEnd();
    EXPECT_FALSE(audit());
    EXPECT_TRUE(listed(L"(10, 4) At HANDSEED: 30"));
    EXPECT_FALSE(listed(L"(10, 4) Above HANDSEED: 30"));
}

TEST_F(Audit, AssigningListsClearedReferencesAndKeepsAHardFault)
{
    addLine(L"21", L"2A", nullptr);
    addLine(L"22", L"2A", nullptr);
    addEnd();
    EXPECT_TRUE(audit(true, true));
    EXPECT_TRUE(listed(L"(7, 7)  group 330 assigned 0 (2A)"));
    EXPECT_TRUE(listed(L"(8, 7)  group 330 assigned 0 (2A)"));
    const resbuf* cleared = rbfindnth(rblat(rows.getrbl(), 7)->rb, 6, true);
    EXPECT_EQ(CString(rbstr(cleared)), L"0");

    reopen();
    addLine(L"24", nullptr, L"2B");
    addEnd();
    EXPECT_FALSE(audit(true, true)); // a hard reference to nothing is a fault, cleared or not
    EXPECT_TRUE(listed(L"(9, 8)  group 340 assigned 0 (2B)"));
}

TEST_F(Audit, MarkersMustNest)
{
    struct Case {
        std::initializer_list<const wchar_t*> types; // with names after a colon
        const wchar_t* message;
    };
    kvdwg::addRow(rows, {L"ZENTITIES", L"0", L"ENDSEC", nullptr, nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"SBLOCKS", L"0,2", L"SECTION", nullptr, L"BLOCKS", nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"24", L"0,5,2", L"BLOCK", L"24", L"First", nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"25", L"0,5,2", L"BLOCK", L"25", L"Second", nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"26", L"0,5", L"ENDBLK", L"26", nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"ZBLOCKS", L"0", L"ENDSEC", nullptr, nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(rows, {L"Z", L"0", L"EOF", nullptr, nullptr, nullptr, nullptr, nullptr});
    auto fails = [&](IRbl& grid, const wchar_t* message) {
        for (int scan : {0, 7, 7 | 0x100, 7 | 0x20000}) {
            EXPECT_FALSE(auditGrid(grid, scan)) << scan;
            EXPECT_TRUE(listed(message)) << scan;
        }
    };
    fails(rows, L"(10, 3) ENDBLK expected: First.");

    rows.delat(9); // the second BLOCK
    rows.delat(8); // the first BLOCK: ENDBLK closes nothing
    fails(rows, L"(9, 3) BLOCK expected: .");

    // An object without a type outside the header.
    IRbl untyped;
    for (int i = 0; i < 6; ++i)
        untyped.append(rows.getat(i));
    kvdwg::addRow(untyped, {L"27", L"5", nullptr, L"27", nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(untyped, {L"ZENTITIES", L"0", L"ENDSEC", nullptr, nullptr, nullptr, nullptr, nullptr});
    kvdwg::addRow(untyped, {L"Z", L"0", L"EOF", nullptr, nullptr, nullptr, nullptr, nullptr});
    fails(untyped, L"(7, 5) missing entity type (RTDXF0).");
}

} // namespace
