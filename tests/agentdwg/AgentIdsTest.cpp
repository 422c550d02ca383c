// Object ids of a drawing grid read from a real DXF: the audit's findings and assignments, the id
// offsets with their refusals and the handseed kept above every id, the id lists, and the insert of a
// sample object.
#include <gtest/gtest.h>
#include "CiDwgHandleDlg.h"
#include "CiMoxelAgentDwg.h"
#include "CiMoxelDwgEngine.h"
#include "TestSupport.h"
#include "kvmodal.h"
#include "rbutil.h"

#include <set>
#include <vector>

namespace {

// A grid of a drawing as the load road leaves it: link list, rows and columns.
struct Grid {
    IRbl links, rows, columns;

    // The order matters: the static settings are reset, the file is named, the link gets its
    // settings, and only then does the load run. The link joins the list last, after the load has
    // had it in hand. The load is checked with EXPECT because a fatal check cannot be used in a
    // constructor.
    explicit Grid(const wchar_t* sample = L"ezdxf\\integration_tests\\data\\small_r14.dxf")
    {
        CiMoxelAgentDwg::resetSettings();
        CiMoxelAgentDwg::m_sCurrentFile = (kvtest::samplesFolder() + sample).c_str();
        IRb link;
        link.set(IRb(CiMoxelAgentDwg::m_sCurrentFile), 2);
        CiMoxelAgentDwg::linkGetSettings(&link);
        EXPECT_TRUE(CiMoxelAgentDwg::DataLoadDxf(&rows, &columns, &link));
        links.append(link);
    }

    // Finds a column by the group code in its description and returns its position from 0, or -1
    // if the grid has none.
    int column(const wchar_t* name)
    {
        for (int i = 0; i < columns.count(); ++i) {
            IRb desc = columns.getat(i);
            if (desc.bfind(1) && (CString)desc.find(1) == name)
                return i;
        }
        return -1;
    }

    // Walks the list without looking for its end, so r must be a row that exists.
    rblist* rowNode(int r)
    {
        rblist* node = rows.getrbl();
        while (r-- > 0)
            node = node->next;
        return node;
    }

    // Void cells read as an empty text, so callers need only one test for a cell without a value.
    CString cell(int r, const wchar_t* name)
    {
        const resbuf* rb = rbfindnth(rowNode(r)->rb, unsigned(column(name)), true);
        return !rb || rb->type == RBVOID || rb->type == RBVOIDRUN ? CString() : rbstring(rb);
    }

    void set(int r, const wchar_t* name, const wchar_t* value)
    {
        ASSERT_TRUE(rbsetats(rowNode(r)->rb, column(name), value, 5, true));
    }

    // The first row of a type, from a row on.
    int find(const wchar_t* type, int from = 0)
    {
        for (int r = from; r < rows.count(); ++r)
            if (cell(r, L"5020") == type)
                return r;
        return -1;
    }

    // The first row from a row on that is an object with a handle (no marker, no header variable).
    int object(int from)
    {
        // The $HANDSEED row has a value in column 5 but no type, so the type test skips it. TABLE
        // rows are skipped by name because they may carry a handle too.
        for (int r = from; r < rows.count(); ++r) {
            const CString type = cell(r, L"5020");
            if (!type.IsEmpty() && type != L"TABLE" && type != L"SECTION" && !cell(r, L"5").IsEmpty())
                return r;
        }
        return -1;
    }

    // Every object handle of the grid (the header's $HANDSEED row is no object).
    std::set<unsigned __int64> handles()
    {
        // Handles are kept as numbers in an ordered set: begin() is the smallest, rbegin() the
        // largest, and a duplicate counts once.
        std::set<unsigned __int64> all;
        for (int r = 0; r < rows.count(); ++r)
            if (!cell(r, L"5").IsEmpty() && !cell(r, L"5020").IsEmpty())
                all.insert(dxfnID(cell(r, L"5")));
        return all;
    }

    // A column's texts, row by row.
    std::vector<CString> texts(const wchar_t* name)
    {
        std::vector<CString> all;
        for (int r = 0; r < rows.count(); ++r)
            all.push_back(cell(r, name));
        return all;
    }

    // The seed is group 5 of the first link; an absent one reads as an empty text.
    CString linkHandseed()
    {
        links.top();
        IRb link = links.get();
        return link.bfind(5) ? (CString)link.find(5) : CString();
    }
};

bool has(const CStringArray& messages, const CString& text)
{
    for (int i = 0; i < messages.GetSize(); ++i)
        if (messages[i] == text)
            return true;
    return false;
}

// Builds the position in front of an audit message. Messages count rows and columns from 1 and the
// tests from 0, so at(0, 2, ...) begins with "(1, 3) ".
CString at(int r, int c, const wchar_t* text)
{
    CString s;
    s.Format(L"(%d, %d) %s", r + 1, c + 1, text);
    return s;
}

// Runs the offset command with the dialog's values, answered by Assign.
struct Offset {
    CStringArray messages;
    // Starts as true, so that a real run has to set it to false.
    bool dryRun = true;
    bool result = false;

    Offset(Grid& g, const wchar_t* threshold, const wchar_t* offset, bool clear = false)
        : Offset(g, values(threshold, offset, clear))
    {
    }

    static CiDwgHandleDlg::Values values(const wchar_t* threshold, const wchar_t* offset, bool clear)
    {
        CiDwgHandleDlg::Values v;
        v.threshold = threshold;
        v.offset = offset;
        v.clear = clear;
        return v;
    }

    // Runs the whole command while it is being constructed: the values go in through the dialog's
    // statics, and the single IDOK answers the dialog without showing it. The records stay
    // readable through boxSaid until the destructor removes the seam, so each run needs a scope of
    // its own.
    Offset(Grid& g, const CiDwgHandleDlg::Values& values)
    {
        CiDwgHandleDlg::s_values = values;
        KvModal::Install();
        KvModal::Push(IDOK);
        CiMoxelAgentDwg agent;
        result = agent.DataHandles(nullptr, &g.links, &g.rows, &g.columns, 41423, &messages, &dryRun, {});
    }
    ~Offset() { KvModal::Remove(); }

    bool boxSaid(const wchar_t* begin) const
    {
        for (int i = 0; i < KvModal::GetCount(); ++i)
            if (KvModal::GetRecord(i).text.Find(begin) == 0)
                return true;
        return false;
    }
};

} // namespace

TEST(AgentIds, AuditNamesDuplicatesAndAssignsNewHandlesFromTheSeed)
{
    Grid g;
    const int first = g.object(0);
    ASSERT_GE(first, 0);
    const int second = g.object(first + 1);
    ASSERT_GT(second, first);
    const CString handle = g.cell(first, L"5");
    // Two objects now share one handle. The first audit may only report it, at both rows; the
    // second must clear and replace the later one and leave the first as it is.
    g.set(second, L"5", handle);
    const int c5 = g.column(L"5");
    CiMoxelAgentDwg agent;

    CStringArray found;
    ASSERT_TRUE(agent.DataAudit(nullptr, &g.links, &g.rows, &g.columns, false, &found));
    EXPECT_TRUE(has(found, at(first, c5, L"Duplicate handle " + handle + L".")));
    EXPECT_TRUE(has(found, at(second, c5, L"Duplicate handle " + handle + L".")));

    CStringArray assigned;
    ASSERT_TRUE(agent.DataAudit(nullptr, &g.links, &g.rows, &g.columns, true, &assigned));
    EXPECT_TRUE(has(assigned, at(second, c5, L"Duplicate handle " + handle + L" (cleared).")));
    const CString fresh = g.cell(second, L"5");
    EXPECT_NE(fresh, handle);
    EXPECT_TRUE(has(assigned, at(second, c5, L"handle assigned " + fresh + L".")));
    // If the new handle is 2A0, the link's seed must read 2A1, ready for the next one.
    EXPECT_EQ(dxfnID(g.linkHandseed()), dxfnID(fresh) + 1) << "the link's seed advanced past the new handle";
}

TEST(AgentIds, AuditRaisesAStaleSeedBeforeItAssigns)
{
    Grid g;
    int seedRow = -1;
    for (int r = 0; r < g.rows.count() && seedRow < 0; ++r)
        if (g.cell(r, L"9") == L"$HANDSEED")
            seedRow = r;
    ASSERT_GE(seedRow, 0);
    g.set(seedRow, L"5", L"2"); // below the drawing's handles
    const int first = g.object(0), second = g.object(first + 1);
    // Taken before the duplicate is made, so it still holds the handle that the second object
    // loses.
    const std::set<unsigned __int64> before = g.handles();
    g.set(second, L"5", g.cell(first, L"5"));

    CiMoxelAgentDwg agent;
    CStringArray messages;
    ASSERT_TRUE(agent.DataAudit(nullptr, &g.links, &g.rows, &g.columns, true, &messages));
    const unsigned __int64 fresh = dxfnID(g.cell(second, L"5"));
    EXPECT_GT(fresh, *before.rbegin()) << "a new handle is none of the drawing's";
    EXPECT_GT(dxfnID(g.cell(seedRow, L"5")), fresh);
    CString raised;
    // The seed goes to one above the largest handle, not to the next free number after 2. It has
    // to happen before assigning, or a new handle could be one already in use.
    raised.Format(L"HANDSEED 2 raised to %I64X, above the largest handle.", *before.rbegin() + 1);
    EXPECT_TRUE(has(messages, raised));
}

TEST(AgentIds, AuditStructureProblems)
{
    CiMoxelAgentDwg agent;
    {
        // A TABLE row may carry a handle; an ENDTAB row may not.
        Grid g;
        const int table = g.find(L"TABLE"), endtab = g.find(L"ENDTAB");
        ASSERT_GE(endtab, 0);
        // Neither text needs to be a real handle of the drawing; the two differ so that each can
        // be looked for in the messages.
        g.set(table, L"5", L"ABC");
        g.set(endtab, L"5", L"ABD");
        CStringArray found;
        ASSERT_TRUE(agent.DataAudit(nullptr, &g.links, &g.rows, &g.columns, false, &found));
        EXPECT_TRUE(has(found, at(endtab, g.column(L"5"), L"Unexpected handle ABD on ENDTAB.")));
        for (int i = 0; i < found.GetSize(); ++i)
            EXPECT_EQ(found[i].Find(L"ABC"), -1) << CW2A(found[i]).operator LPSTR();
    }
    {
        // A BLOCK while another is open stops the audit.
        Grid g;
        const int block = g.find(L"BLOCK"), endblk = g.find(L"ENDBLK");
        ASSERT_GT(endblk, block);
        // The closing row now opens a second block inside the first. The audit gives up there, so
        // its message has to be the last one.
        g.set(endblk, L"5020", L"BLOCK");
        CStringArray found;
        EXPECT_FALSE(agent.DataAudit(nullptr, &g.links, &g.rows, &g.columns, false, &found));
        ASSERT_FALSE(found.IsEmpty());
        EXPECT_EQ(found[found.GetUpperBound()].Find(at(endblk, g.column(L"5020"), L"BLOCK/ENDBLK expected: ")), 0);
    }
    {
        // A column of a second occurrence is no group code column.
        Grid g;
        IRb desc = g.columns.getat(g.column(L"8"));
        // The suffix -2 marks a repeat of group 330 and is no group code, so the audit fails as a
        // whole.
        desc.set(IRb(L"330-2"), 1);
        g.columns.setat(g.column(L"8"), desc);
        CStringArray found;
        EXPECT_FALSE(agent.DataAudit(nullptr, &g.links, &g.rows, &g.columns, false, &found));
        EXPECT_TRUE(has(found, L"Unexpected DXF column name: 330-2"));
    }
}

TEST(AgentIds, OffsetMovesIdsAndKeepsTheSeedAboveThem)
{
    Grid g;
    const std::set<unsigned __int64> before = g.handles();
    ASSERT_GT(before.size(), 3u);
    {
        // Offsets are hexadecimal: a handle 2A becomes 102A. Threshold 1 takes in each handle from
        // 1 upwards.
        Offset run(g, L"1", L"1000");
        ASSERT_TRUE(run.result);
        EXPECT_FALSE(run.dryRun);
    }
    std::set<unsigned __int64> moved;
    for (unsigned __int64 h : before)
        moved.insert(h + 0x1000);
    EXPECT_EQ(g.handles(), moved);
    EXPECT_GT(dxfnID(g.linkHandseed()), *moved.rbegin());

    // Clearing the upper ids leaves the lower ones: the seed must stay above those.
    const unsigned __int64 middle = *std::next(moved.begin(), (long)moved.size() / 2);
    CString threshold;
    threshold.Format(L"%I64X", middle);
    {
        Offset run(g, threshold, L"0", true);
        ASSERT_TRUE(run.result);
    }
    const std::set<unsigned __int64> left = g.handles();
    ASSERT_FALSE(left.empty());
    EXPECT_LT(*left.rbegin(), middle);
    EXPECT_GT(dxfnID(g.linkHandseed()), *left.rbegin());
}

TEST(AgentIds, OffsetThatBreaksIdsIsRefusedAndChangesNothing)
{
    Grid g;
    const std::set<unsigned __int64> before = g.handles();
    const std::vector<CString> owners = g.texts(L"330");
    // The second smallest handle serves as the threshold, so the smallest stays outside the
    // selection and can be run into.
    const unsigned __int64 lowest = *before.begin(), second = *std::next(before.begin());
    CString threshold, belowZero, ontoLowest;
    threshold.Format(L"%I64X", second);
    belowZero.Format(L"-%I64X", second);                 // the second handle would become 0
    // Worked with lowest 5 and second 8: the offset is 8 - (16 - 5) = -3, and 8 - 3 = 5, the
    // handle that was not selected.
    ontoLowest.Format(L"%I64X-%I64X", second, second * 2 - lowest); // second lands on lowest
    CiDwgHandleDlg::Values reassignReferences = Offset::values(L"1", L"1", false);
    // Only references would be renumbered, so they would point to ids that no object has.
    reassignReferences.handles = FALSE;
    reassignReferences.reassign = TRUE;
    struct Case {
        const char* name;
        CiDwgHandleDlg::Values values;
    } cases[] = {
        {"to zero", Offset::values(threshold, belowZero, false)},
        {"onto a handle outside the selection", Offset::values(threshold, ontoLowest, false)},
        {"empty references given an id", Offset::values(L"0", L"10", false)},
        {"references renumbered without their handles", reassignReferences},
    };
    // All cases share one grid, since a refusal must leave it as it was. A case that changed
    // something would also upset those after it.
    for (const Case& c : cases) {
        Offset run(g, c.values);
        EXPECT_FALSE(run.result) << c.name;
        EXPECT_TRUE(run.boxSaid(L"Offset refused: ")) << c.name;
        EXPECT_EQ(g.handles(), before) << c.name;
        EXPECT_TRUE(g.texts(L"330") == owners) << c.name;
    }
}

// Both parts are hexadecimal, and the difference may be negative: 20D-F01 is -CF4. "1-" lacks its
// second number. The last two texts do not fit a signed 64-bit number; 8000000000000000 is one
// above the largest.
TEST(AgentIds, OffsetTextsAreReadStrictly)
{
    struct Case {
        const wchar_t* text;
        bool ok;
        __int64 value;
    } cases[] = {
        {L"CF4", true, 0xCF4},          {L"F01-20D", true, 0xF01 - 0x20D}, {L"-20D", true, -0x20D},
        {L"20D-F01", true, 0x20D - 0xF01}, {L"", false, 0},              {L"12G", false, 0},
        {L"1-", false, 0},              {L"FFFFFFFFFFFFFFFFF", false, 0}, {L"8000000000000000", false, 0},
    };
    for (const Case& c : cases) {
        __int64 value = 0;
        EXPECT_EQ(CiDwgHandleDlg::ParseOffset(c.text, &value), c.ok) << CW2A(c.text).operator LPSTR();
        if (c.ok) {
            EXPECT_EQ(value, c.value) << CW2A(c.text).operator LPSTR();
        }
    }
    unsigned __int64 threshold = 0;
    EXPECT_TRUE(CiDwgHandleDlg::ParseThreshold(L"20d", &threshold));
    EXPECT_EQ(threshold, 0x20Du);
    // The digits stand alone, in either case; a 0x prefix is refused.
    EXPECT_FALSE(CiDwgHandleDlg::ParseThreshold(L"0x20", &threshold));
}

TEST(AgentIds, ListsTheIdsOfTheSelectedRows)
{
    Grid g;
    // Starts at the ENTITIES row if there is one, so that the row chosen is a drawn object and not
    // a table entry.
    const int line = g.object(g.find(L"ENTITIES") >= 0 ? g.find(L"ENTITIES") : 0);
    CiMoxelAgentDwg agent;
    CStringArray messages;
    bool dryRun = false;
    CArray<long, long> selected;
    selected.Add(line);
    EXPECT_TRUE(agent.DataHandles(nullptr, &g.links, &g.rows, &g.columns, 41420, &messages, &dryRun, selected));
    EXPECT_TRUE(dryRun) << "lists change nothing";

    // A selection without ids says so.
    CArray<long, long> none;
    // With no row selected there is nothing to list, and the call returns false.
    EXPECT_FALSE(agent.DataHandles(nullptr, &g.links, &g.rows, &g.columns, 41420, &messages, &dryRun, none));
}

TEST(AgentIds, InsertAddsASampleRowWithItsRepeatsJoined)
{
    Grid g;
    const int count = g.rows.count(), width = g.columns.count();
    // Rows count from 0, so the sample must become row 3, between the current row and the one that
    // followed it.
    g.rows.setindex(2);
    CiMoxelAgentDwg agent;
    ASSERT_TRUE(agent.DataInsert(nullptr, &g.links, &g.rows, &g.columns, L"LINE", false));
    ASSERT_EQ(g.rows.count(), count + 1);
    EXPECT_EQ(g.rows.getindex(), 3) << "the new row follows the current one and becomes current";
    EXPECT_EQ(g.cell(3, L"5020"), L"LINE");
    // The sample may bring groups for which the grid had no column, so the width can grow but not
    // shrink.
    EXPECT_GE(g.columns.count(), width);
    const CString ordinals = g.cell(3, L".ordinals");
    // The ordinals list the group codes in the order of the object, starting with the type and the
    // handle.
    EXPECT_EQ(ordinals.Left(4), L"0,5,");
    // The subclass markers (group 100) repeat: they share one cell.
    const CString markers = g.cell(3, L"100");
    EXPECT_GE(markers.Find(L"AcDbEntity"), 0);
    // The joined markers keep their order in the file, with the base class ahead of the line's
    // own.
    EXPECT_GT(markers.Find(L"AcDbLine"), markers.Find(L"AcDbEntity"));
}
