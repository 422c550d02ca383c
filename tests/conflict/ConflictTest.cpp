// The conflict listing: a patch (base -> C) against the merge-base patch (base -> B) of the same base.
// Records that touch different objects pass into the merge patch unchanged; records that meet the
// other side become mark lines of the right kind, and the status line carries the counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvane.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "MoxelDwgConflictMarks.h"
#include "MoxelDwgPatchRecords.h"
#include "PATCHINFO.h"
#include "TestSupport.h"
#include "ifu.h"
#include "kvmodal.h"

// Failures show the text, not the string object's bytes.
void PrintTo(const CString& text, std::ostream* os)
{
    *os << '"' << CStringA(text).GetString() << '"';
}

namespace {

using Probe = kvdwg::ConflictMarks;

struct Printed {
    CString text;
    bool box;
};
std::vector<Printed> g_printed;

// Catches what the library prints and answers its questions from a queue.
struct Session {
    Session()
    {
        g_printed.clear();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool, bool box, bool, bool, bool) {
            g_printed.push_back({t, box});
        };
        KvModal::Install();
        CiResolveEngine::m_bResolving = false;
        CiMoxelDwgEngine::m_fui = 0;
    }
    ~Session()
    {
        KvModal::Remove();
        CiResolveEngine::m_bResolving = false;
        CiMoxelDwgEngine::m_fui = 0;
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
    }
    static bool printed(const wchar_t* text, bool* box = nullptr)
    {
        for (const Printed& p : g_printed)
            if (p.text == text) {
                if (box)
                    *box = p.box;
                return true;
            }
        return false;
    }
    static std::wstring all()
    {
        std::wstring out;
        for (const Printed& p : g_printed)
            out += std::wstring((LPCWSTR)p.text) + L"\n";
        return out;
    }
};

// One side's patch: header values and the record lines of its three blocks.
struct Side {
    const wchar_t* drawing = L"C:\\w\\plan.dwg";
    const wchar_t* patchPath = L"C:\\w\\plan-0c0c0.dxg"; // null: no "(patch)" line
    const wchar_t* bhs = L"100";
    const wchar_t* dbmod = L"2101";
    const wchar_t* status = L"success";
    bool summary = true; // false: the header has no summary line and does not read
    std::vector<const wchar_t*> updates, deletes, appends;
};

CStringArray* dwp(const Side& s, CStringArray* out)
{
    const wchar_t* star = L"; ****************************************************************************";
    out->RemoveAll();
    out->Add(star);
    out->Add(L"; Drawing patch v1.0");
    out->Add(L";");
    out->Add(L"; Created with Korvane 3.2.1.15 on Sun Dec 13 09:05:07 2026");
    out->Add(CString(L"; ") + s.drawing + L"\t(drawing)");
    if (s.patchPath)
        out->Add(CString(L"; ") + s.patchPath + L"\t(patch)");
    out->Add(L"; C:\\w\\plan-0a0a0.dxg\t(abcdef1)\t(base)");
    CString summary;
    summary.Format(L"; %d changes\t(dbmod=%s)\t(dxp=0)\t(bhs=%s)\t(phs=200)",
                   (int)(s.updates.size() + s.deletes.size() + s.appends.size()), s.dbmod, s.bhs);
    if (s.summary)
        out->Add(summary);
    out->Add(CString(L"; status:") + s.status);
    out->Add(star);
    auto block = [&](const wchar_t* marker, const std::vector<const wchar_t*>& records) {
        out->Add(L"");
        CString m;
        m.Format(L"%s (%d)", marker, (int)records.size());
        out->Add(m);
        for (const wchar_t* r : records)
            out->Add(r);
    };
    block(L"; update", s.updates);
    block(L"; delete", s.deletes);
    block(L"; append", s.appends);
    out->Add(L"");
    out->Add(L"; eof");
    return out;
}

// The merge-base side: the other line of work, with its own version id.
Side theirs()
{
    Side s;
    s.patchPath = L"C:\\w\\plan-0b0b0.dxg";
    return s;
}

struct Listing {
    int result = 0;
    CString summary;
    CStringArray merged;
    bool force = false;
};

void list(Listing* l, const Side& mine, const Side& other, bool bMerge = true, bool withForce = false)
{
    CStringArray a, b;
    l->merged.RemoveAll();
    l->force = false;
    l->result = CiMoxelDwgEngine::conflicts(&l->merged, *dwp(mine, &a), *dwp(other, &b), bMerge,
                                            withForce ? &l->force : nullptr, &l->summary);
}

// One text item; the chain builder keeps no type code 5020, so the type item is retyped.
IRb entityItem(short code, const wchar_t* text)
{
    IRb item(code == RTDXF0 ? static_cast<short>(RTSTR) : code, text, 0);
    static_cast<resbuf*>(item)->type = code;
    return item;
}

int find(const CStringArray& lines, const wchar_t* text)
{
    for (int i = 0; i < (int)lines.GetSize(); i++)
        if (lines[i] == text)
            return i;
    return -1;
}

CString statusLine(const CStringArray& lines)
{
    for (int i = 0; i < (int)lines.GetSize(); i++)
        if (lines[i].Left(9) == L"; status:")
            return lines[i];
    return CString();
}

} // namespace

// Both sides update the same object (or variable): the kind follows what the records change.
TEST(Conflicts, UpdatePairsGetTheirKind)
{
    struct Case {
        const wchar_t* mine;
        const wchar_t* other;
        const wchar_t* mark;
        const wchar_t* status;
    } cases[] = {
        // colour only: a soft property conflict; with the start point too it is hard
        {L"2F\t62\t1", L"2F\t62\t3", L"^^^", L"; status:success\tproperties(^) 1"},
        {L"2F\t62\t1\t10\t1.0,2.0,0.0", L"2F\t62\t3", L"xxx", L"; status:conflicts\tconflicts(x) 1"},
        {L"2F\t8\tWALLS\t370\t25\t440\t33554687", L"2F\t10\t5.0,5.0,0.0", L"^^^", L"; status:success\tproperties(^) 1"},
        // the same change on both sides
        {L"2F\t62\t1\t10\t1.0,2.0,0.0", L"2F\t62\t1\t10\t1.0,2.0,0.0", L"===", L"; status:success\tmatching(=) 1"},
        {L"$CLAYER\t8\tA", L"$CLAYER\t8\tB", L"$$$", L"; status:success\tsysvars($) 1"},
        {L"$CLAYER\t8\tA", L"$CLAYER\t8\tA", L"===", L"; status:success\tmatching(=) 1"},
        // the same text naming a handle from the base's seed on: each side's own new object
        {L"F\t(DICTIONARY)\t3-2\t+CALLOUT\t350-2\t4D", L"F\t(DICTIONARY)\t3-2\t+CALLOUT\t350-2\t4D", L"===",
         L"; status:success\tmatching(=) 1"},
        {L"F\t(DICTIONARY)\t3-2\t+CALLOUT\t350-2\t104", L"F\t(DICTIONARY)\t3-2\t+CALLOUT\t350-2\t104", L"xxx",
         L"; status:conflicts\tconflicts(x) 1"},
        {L"3C\t(LAYER)\t347\t100", L"3C\t(LAYER)\t347\t100", L"xxx", L"; status:conflicts\tconflicts(x) 1"},
        // entry changes of one dictionary meet where they touch one name
        {L"F\t(DICTIONARY)\t3-2\t+CALLOUT\t350-2\t4D", L"F\t(DICTIONARY)\t3-2\t+NOTE\t350-2\t4E\t3\t-Callout",
         L"xxx", L"; status:conflicts\tconflicts(x) 1"},
        // the type annotation decides before the groups do
        {L"3A\t(VIEWPORT)\t40\t5.0", L"3A\t(VIEWPORT)\t40\t6.0", L"vvv", L"; status:success\tview(v) 1"},
        {L"3B\t(VPORT)\t40\t2.0", L"3B\t(VPORT)\t40\t3.0", L"vvv", L"; status:success\tview(v) 1"},
        {L"3C\t(LAYER)\t62\t4", L"3C\t(LAYER)\t62\t5", L"ttt", L"; status:success\ttable(t) 1"},
        {L"3D\t(FIELD)\t1\tx", L"3D\t(FIELD)\t1\ty", L"fff", L"; status:success\tfield(f) 1"},
        {L"3E\t(LINE)\t62\t1", L"3E\t(LINE)\t62\t2", L"^^^", L"; status:success\tproperties(^) 1"},
        // a removed group counts as a change of that group
        {L"2F\t\\62", L"2F\t62\t3", L"^^^", L"; status:success\tproperties(^) 1"},
        {L"2F\t62\t1\t\\10-2", L"2F\t62\t3", L"xxx", L"; status:conflicts\tconflicts(x) 1"},
        // keys meet without regard to case
        {L"$clayer\t8\tA", L"$CLAYER\t8\tB", L"$$$", L"; status:success\tsysvars($) 1"},
    };
    for (const Case& c : cases) {
        Session session;
        Side mine, other = theirs();
        mine.updates = {c.mine};
        other.updates = {c.other};
        Listing l;
    list(&l, mine, other);
        SCOPED_TRACE(c.mine);
        EXPECT_EQ(wcscmp(c.mark, L"xxx") == 0 ? 2 : 1, l.result);
        CString marked;
        marked.Format(L"; (%s 0b0b0) %s", c.mark, c.mine);
        EXPECT_GE(find(l.merged, marked), 0) << Session::all();
        EXPECT_EQ(CString(c.status), statusLine(l.merged));
    }
}

// Records against the other side's deletes.
TEST(Conflicts, DeletePairsGetTheirKind)
{
    struct Case {
        std::vector<const wchar_t*> myUpdates, myDeletes, otherUpdates, otherDeletes;
        const wchar_t* marked;
        const wchar_t* printed;
        const wchar_t* status;
    } cases[] = {
        {{L"2F\t(LINE)\t62\t1"}, {}, {}, {L"2F\t(LINE)"}, L"; (xxx 0b0b0) 2F\t(LINE)\t62\t1",
         L"(13) conflict: updated in patch, deleted in merge-base", L"; status:conflicts\tconflicts(x) 1"},
        {{L"3C\t(LAYER)\t62\t4"}, {}, {}, {L"3C"}, L"; (ttt 0b0b0) 3C\t(LAYER)\t62\t4",
         L"(13) soft conflict: updated in patch, deleted in merge-base", L"; status:success\ttable(t) 1"},
        {{}, {L"3A\t(VIEWPORT)"}, {L"3A\t40\t6.0"}, {}, L"; (vvv 0b0b0) 3A\t(VIEWPORT)",
         L"(15) soft conflict: deleted in patch, updated in merge-base", L"; status:success\tview(v) 1"},
        {{}, {L"2F"}, {L"2F\t62\t3"}, {}, L"; (xxx 0b0b0) 2F",
         L"(15) conflict: deleted in patch, updated in merge-base", L"; status:conflicts\tconflicts(x) 1"},
        {{}, {L"2F\t(LINE)"}, {}, {L"2F"}, L"; (=== 0b0b0) 2F\t(LINE)", L"(15) match: deleted",
         L"; status:success\tmatching(=) 1"},
    };
    for (const Case& c : cases) {
        Session session;
        Side mine, other = theirs();
        mine.updates = c.myUpdates;
        mine.deletes = c.myDeletes;
        other.updates = c.otherUpdates;
        other.deletes = c.otherDeletes;
        Listing l;
    list(&l, mine, other);
        SCOPED_TRACE(c.marked);
        EXPECT_GE(find(l.merged, c.marked), 0);
        EXPECT_TRUE(Session::printed(c.printed)) << Session::all();
        EXPECT_EQ(CString(c.status), statusLine(l.merged));
    }
}

// The same named object added on both sides is a match (a class whatever its other groups, a table
// record only when equal); unnamed appends both stay.
TEST(Conflicts, NamedAppendsMatch)
{
    Session session;
    Side mine, other = theirs();
    mine.appends = {L"; section=tables", L"40\tLAYER\t2\tWalls\t70\t0", L"; section=entities", L"41\tLINE\t8\t0",
                    L"; section=classes", L"LACDBFOO\tCLASS\t1\tACDBFOO\t2\tAcDbFoo"};
    other.appends = {L"; section=tables", L"50\tLAYER\t2\tWALLS\t70\t0", L"; section=entities", L"41\tLINE\t8\t0",
                     L"; section=classes", L"LACDBFOO\tCLASS\t1\tACDBFOO\t2\tAcDbBar"};
    Listing l;
    list(&l, mine, other);
    EXPECT_EQ(1, l.result);
    EXPECT_GE(find(l.merged, L"; (=== 0b0b0) 40\tLAYER\t2\tWalls\t70\t0"), 0);
    EXPECT_GE(find(l.merged, L"41\tLINE\t8\t0"), 0);
    EXPECT_GE(find(l.merged, L"LACDBFOO\tCLASS\t1\tACDBFOO\t2\tAcDbFoo"), 0);
    EXPECT_TRUE(Session::printed(L"(18) match: named item added")) << Session::all();
    EXPECT_EQ(CString(L"; status:success\tmatching(=) 1"), statusLine(l.merged));

    // Table records of one name that differ (a colour, or a pointer to each side's own new object):
    // the merge could keep only the other side's, so they are a hard conflict.
    const std::pair<const wchar_t*, const wchar_t*> differing[] = {
        {L"40\tLAYER\t2\tWALLS\t70\t0\t62\t5", L"50\tLAYER\t2\tWALLS\t70\t0\t62\t3"},
        {L"40\tLAYER\t2\tWALLS\t70\t0\t347\t104", L"50\tLAYER\t2\tWALLS\t70\t0\t347\t104"},
    };
    for (const auto& pair : differing) {
        Session again;
        Side one, two = theirs();
        one.appends = {L"; section=tables", pair.first};
        two.appends = {L"; section=tables", pair.second};
        list(&l, one, two);
        EXPECT_EQ(2, l.result);
        EXPECT_GE(find(l.merged, CString(L"; (xxx 0b0b0) ") + pair.first), 0) << Session::all();
        EXPECT_EQ(CString(L"; status:conflicts\tconflicts(x) 1"), statusLine(l.merged));
    }
}

// A record that the patch adds to the sequence of an object of the base goes where the records after
// it in the patch's drawing put it. When the other side changes that sequence too, the place is no
// longer certain: the record is a hard conflict. Sequences of new objects (both at the handle seed)
// and records placed without a count pass.
TEST(Conflicts, RecordsAddedToTheSameSequence)
{
    const wchar_t* vertex = L"60\tVERTEX\t(N=2)\t5\t60\t330\t50\t10\t1.0,1.0,0.0";
    const wchar_t* attrib = L"61\tATTRIB\t5\t61\t330\t52\t1\tvalve";
    const wchar_t* countedAttrib = L"61\tATTRIB\t(N=2)\t5\t61\t330\t52\t1\tvalve";
    const wchar_t* newVertex = L"101\tVERTEX\t5\t101\t330\t100\t10\t1.0,1.0,0.0";
    struct Case {
        const char* what;
        const wchar_t* mine;
        std::vector<const wchar_t*> theirDeletes, theirAppends;
        const wchar_t* note; // null: no mark
    } cases[] = {
        {"their vertex in the same polyline", vertex, {}, {L"60\tVERTEX\t(N=1)\t5\t60\t330\t50"},
         L"added to a sequence that merge-base adds to"},
        {"their attribute in the same insert", attrib, {}, {L"60\tATTRIB\t5\t60\t330\t52"},
         L"added to a sequence that merge-base adds to"},
        {"their vertex in another polyline", vertex, {}, {L"60\tVERTEX\t(N=1)\t5\t60\t330\t51"}, nullptr},
        {"the polyline deleted", vertex, {L"50\t(POLYLINE)"}, {}, L"added to an object deleted in merge-base"},
        {"a vertex deleted", vertex, {L"4F\t(VERTEX)"}, {},
         L"vertex placed by its followers, merge-base deletes vertices"},
        {"a vertex deleted, an attribute added last", attrib, {L"4F\t(VERTEX)"}, {}, nullptr},
        {"an attribute deleted, one added amid", countedAttrib, {L"4F\t(ATTRIB)"}, {},
         L"attribute placed by its followers, merge-base deletes attributes"},
        {"an attribute deleted, one added last", attrib, {L"4F\t(ATTRIB)"}, {}, nullptr},
        {"a vertex deleted, an attribute added amid", countedAttrib, {L"4F\t(VERTEX)"}, {}, nullptr},
        {"both add new polylines at the seed", newVertex, {}, {L"101\tVERTEX\t5\t101\t330\t100"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session session;
        Side mine, other = theirs();
        mine.appends = {L"; section=entities", c.mine};
        other.deletes = c.theirDeletes;
        if (!c.theirAppends.empty())
            other.appends = {L"; section=entities", c.theirAppends[0]};
        Listing l;
        list(&l, mine, other);
        EXPECT_EQ(c.note ? 2 : 1, l.result);
        const int marked = find(l.merged, CString(L"; (xxx 0b0b0) ") + c.mine);
        EXPECT_EQ(c.note != nullptr, marked >= 0);
        EXPECT_EQ(c.note == nullptr, find(l.merged, c.mine) >= 0);
        if (c.note) {
            CString printed;
            printed.Format(L"(%d) conflict: %s", marked + 1, c.note);
            EXPECT_TRUE(Session::printed(printed)) << Session::all();
        }
    }
}

TEST(Conflicts, AppendedObjectNames)
{
    struct Case {
        std::vector<std::pair<short, const wchar_t*>> items;
        const wchar_t* section;
        const wchar_t* name; // null: unnamed
    } cases[] = {
        {{{5020, L"layer"}, {2, L"Walls"}}, L"tables", L"Walls"},
        {{{5020, L"CLASS"}, {1, L"ACDBFOO"}, {2, L"AcDbFoo"}}, L"classes", L"AcDbFoo"},
        {{{5020, L"ENDSEC"}}, L"acdsdata", L"acdsdata"},
        {{{5020, L"ACDSSCHEMA"}, {2, L"x"}, {1, L"AcDb3DSolid_ASM_Data"}}, L"acdsdata", L"AcDb3DSolid_ASM_Data"},
        {{{5020, L"LINE"}, {8, L"0"}}, L"entities", nullptr},
        {{{5020, L"BLOCK"}, {2, L"Door"}}, L"blocks", nullptr},
        {{{5020, L"LAYER"}}, L"tables", nullptr},
        {{{8, L"0"}}, L"header", nullptr},
    };
    for (const Case& c : cases) {
        IRb chain;
        for (const auto& item : c.items)
            chain.append(entityItem(item.first, item.second));
        CString type, name;
        SCOPED_TRACE(c.section);
        EXPECT_EQ(c.name != nullptr, Probe::appendNamedKey(&type, &name, chain, c.section));
        EXPECT_STREQ(c.name ? c.name : L"", (LPCWSTR)name);
    }
    // A later occurrence of group 2 (written 2-2) does not name the object.
    IRb later(entityItem(RTDXF0, L"LAYER"));
    later.append(IRb(RTSTR, L"2-2", 0));
    later.append(IRb(2, L"Second", 0));
    CString type, name;
    EXPECT_FALSE(Probe::appendNamedKey(&type, &name, later, L"tables"));
}

// Changes to different objects give their union: the patch passes whole, with the merge role.
TEST(Conflicts, DifferentObjectsPassUnmarked)
{
    Session session;
    Side mine, other = theirs();
    // Entry changes of one dictionary under different names stand beside each other.
    mine.updates = {L"2F\t10\t1.0,1.0,0.0", L"$CLAYER\t8\tA", L"F\t(DICTIONARY)\t3-2\t+NOTE\t350-2\t104\t3\t-OLD"};
    mine.deletes = {L"31"};
    mine.appends = {L"; section=entities", L"210\tLINE\t8\t0\t10\t0.0,0.0,0.0"};
    other.updates = {L"30\t62\t5", L"$HANDSEED\t5\t300", L"F\t(DICTIONARY)\t3-2\t+CALLOUT\t350-2\t104"};
    other.deletes = {L"32"};
    other.appends = {L"; section=entities", L"210\tCIRCLE\t8\t0\t40\t1.0"};
    CStringArray patch;
    dwp(mine, &patch);
    Listing l;
    list(&l, mine, other);
    ASSERT_EQ(1, l.result);
    EXPECT_EQ(CString(L"0 hard conflicts."), l.summary);
    ASSERT_EQ(patch.GetSize(), l.merged.GetSize());
    for (int i = 0; i < (int)patch.GetSize(); i++) {
        if (patch[i] == L"; C:\\w\\plan-0c0c0.dxg\t(patch)") {
            EXPECT_EQ(CString(L"; C:\\w\\plan-0b0b0.dxg\t(merge)"), l.merged[i]);
        } else if (patch[i].Left(9) != L"; status:") {
            EXPECT_EQ(patch[i], l.merged[i]);
        }
    }
    EXPECT_EQ(CString(L"; status:success"), statusLine(l.merged));
    EXPECT_TRUE(Session::printed(L"No conflicts. ")) << Session::all();

    // The merge patch reads as a merge patch.
    PATCHINFO info;
    EXPECT_TRUE(CiMoxelDwgEngine::patchProperties(l.merged, &info, true, true, false));
    EXPECT_EQ(1, info.iMerge);
    EXPECT_FALSE(info.bError);
}

// A hard conflict: result 2, the counts of every kind, the closing message and a merge patch whose
// marked records no reader takes.
TEST(Conflicts, HardConflictsAreReportedAndSkippedByReaders)
{
    Session session;
    Side mine, other = theirs();
    mine.updates = {L"2F\t10\t1.0,1.0,0.0", L"30\t62\t1", L"$CLAYER\t8\tA", L"40\t8\tX"};
    other.updates = {L"2F\t10\t2.0,1.0,0.0", L"30\t62\t2", L"$CLAYER\t8\tA"};
    Listing l;
    list(&l, mine, other, false);
    ASSERT_EQ(2, l.result);
    EXPECT_EQ(CString(L"1 hard conflicts."), l.summary);
    EXPECT_EQ(CString(L"; status:conflicts\tconflicts(x) 1\tmatching(=) 1\tproperties(^) 1"), statusLine(l.merged));
    EXPECT_TRUE(Session::printed(L"2 conflicts: \tconflicts(x) 1\tmatching(=) 1\tproperties(^) 1")) << Session::all();
    bool box = true;
    EXPECT_TRUE(Session::printed(L"Merge conflicts\n\nPlease review conflicts in the merge patch (0b0b0).", &box));
    EXPECT_FALSE(box);
    EXPECT_GE(find(l.merged, L"; C:\\w\\plan-0b0b0.dxg\t(rebase)"), 0);

    // The resolve information reads the counts back from the written merge patch.
    kvtest::TempFolder folder;
    CString file((folder / L"merge.dwp").c_str());
    ASSERT_TRUE(ifuwritefile(file, l.merged, true));
    int dbmod = 0, changes = 0, review = -1, hardCount = -1;
    CString error, status;
    ASSERT_TRUE(CiMoxelDwgEngine::patch_resolve_info(file, &dbmod, &error, &changes, &status, &review, &hardCount,
                                                     nullptr, nullptr, nullptr));
    EXPECT_EQ(1, hardCount);
    EXPECT_EQ(2, review);

    int iDelete = -1, iAppend = -1, iUpdate = -1, iEof = -1, iHandseed = -1;
    ASSERT_TRUE(CiMoxelDwgEngine::patchIndex(l.merged, iDelete, iAppend, iUpdate, iEof, iHandseed, error));
    DWPRECORDS records;
    ASSERT_TRUE(records.read(l.merged, iDelete, iAppend, iUpdate, iEof, error));
    ASSERT_EQ(1, records.updateKeys.GetSize());
    EXPECT_EQ(CString(L"40"), records.updateKeys[0]);
}

// The merge-base's path without a version id: "rebase" stands for it in marks and the message.
TEST(Conflicts, UnversionedMergeBaseIsCalledRebase)
{
    Session session;
    Side mine, other = theirs();
    other.patchPath = L"C:\\w\\plan.dxg";
    mine.updates = {L"2F\t10\t1.0,1.0,0.0"};
    other.updates = {L"2F\t10\t2.0,1.0,0.0"};
    Listing l;
    list(&l, mine, other);
    EXPECT_EQ(2, l.result);
    EXPECT_GE(find(l.merged, L"; (xxx rebase) 2F\t10\t1.0,1.0,0.0"), 0);
    EXPECT_TRUE(Session::printed(L"Merge conflicts\n\nPlease review conflicts in the merge patch (rebase)."));
}

// A patch without its own "(patch)" line gets the role line after its drawing line, so that the
// merge still knows the patch's role; the merge-base without one lends its drawing line.
TEST(Conflicts, RoleLineWithoutPatchLines)
{
    Session session;
    Side mine, other = theirs();
    mine.patchPath = nullptr;
    other.patchPath = nullptr;
    other.drawing = L"C:\\w\\plan-0b0b0.dwg";
    mine.updates = {L"2F\t62\t1"};
    other.updates = {L"2F\t62\t2"};
    Listing l;
    list(&l, mine, other);
    ASSERT_EQ(1, l.result);
    EXPECT_EQ(CString(L"; C:\\w\\plan-0b0b0.dwg\t(merge)"), l.merged[5]);
    EXPECT_GE(find(l.merged, L"; (^^^ 0b0b0) 2F\t62\t1"), 0);
    EXPECT_EQ(CString(L"; status:success\tproperties(^) 1"), statusLine(l.merged));
    PATCHINFO info;
    EXPECT_TRUE(CiMoxelDwgEngine::patchProperties(l.merged, &info, true, true, false));
    EXPECT_EQ(1, info.iMerge);
    EXPECT_EQ(2, info.iBase);
}

// The total editing time adds the patch's increase to the other side's value and is never marked.
TEST(Conflicts, EditTimeAddsTheIncrease)
{
    Session session;
    Side mine, other = theirs();
    mine.updates = {L"$TDINDWG\t40\t5.5\t(5.0)", L"$HANDSEED\t5\t300"};
    other.updates = {L"$TDINDWG\t40\t7.0\t(5.0)", L"$HANDSEED\t5\t280"};
    Listing l;
    list(&l, mine, other);
    ASSERT_EQ(1, l.result);
    EXPECT_GE(find(l.merged, L"$TDINDWG\t40\t7.5\t(+++ 2 5.5 0b0b0)\t(5.0)"), 0);
    EXPECT_GE(find(l.merged, L"$HANDSEED\t5\t300"), 0);
    EXPECT_EQ(CString(L"; status:success"), statusLine(l.merged));

    // No increase (or no old value): the record stays as it was.
    mine.updates = {L"$TDINDWG\t40\t5.0\t(5.0)"};
    list(&l, mine, other);
    EXPECT_GE(find(l.merged, L"$TDINDWG\t40\t5.0\t(5.0)"), 0);
    mine.updates = {L"$TDINDWG\t40\t5.5"};
    list(&l, mine, other);
    EXPECT_GE(find(l.merged, L"$TDINDWG\t40\t5.5"), 0);
}

// Header problems end the listing with 0, one printed message and no merge patch.
TEST(Conflicts, HeaderFailures)
{
    struct Case {
        Side mine, other;
        const wchar_t* message;
    };
    Side issue;
    issue.status = L"conflicts\t1 entity type changes";
    Side otherBase = theirs();
    otherBase.bhs = L"101";
    Side otherIssue = theirs();
    otherIssue.status = L"inconsistent\t1 section changes";
    Side noSummary;
    noSummary.summary = false;
    Side badRecord = theirs();
    badRecord.updates = {L"2F\t62"};
    Case cases[] = {
        {issue, theirs(), L"Patch status: \n\n; status:conflicts\t1 entity type changes"},
        {noSummary, theirs(), L"Patch status: \n\nNot a DWP drawing patch"},
        {Side(), otherBase,
         L"The previous version (base) is not the same drawing. Base HANDSEED 100 does not not match 101."},
        {Side(), otherIssue, L"M-Patch status: \n\n; status:inconsistent\t1 section changes"},
        {Side(), badRecord, L"(13) unrecognized line in patch: 2F\t62"},
    };
    for (const Case& c : cases) {
        Session session;
        Listing l;
    list(&l, c.mine, c.other);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(0, l.result);
        EXPECT_EQ(0, l.merged.GetSize());
        EXPECT_EQ(CString(L"No hard conflicts"), l.summary);
        bool box = false;
        EXPECT_TRUE(Session::printed(c.message, &box)) << Session::all();
        EXPECT_TRUE(box);
        EXPECT_EQ(0, KvModal::GetCount()); // no question
    }
}

// Status issues may be forced by the user; while resolving the answer is yes for a patch whose
// header reads, and an incompatible patch (refused by the checked header read) is never forced. The
// merge-base's issues are asked about only outside a resolve.
TEST(Conflicts, ForcingPastStatusIssues)
{
    struct Case {
        bool mergeBaseSide;
        const wchar_t* status;
        bool resolving;
        int answer;
        int result;
        bool forced;
        int questions;
    } cases[] = {
        {false, L"conflicts\t1 entity type changes", false, IDYES, 1, true, 1},
        {false, L"conflicts\t1 entity type changes", false, IDNO, 0, false, 1},
        {false, L"inconsistent\t1 section changes", true, 0, 1, true, 0},
        {false, L"incompatible\t1 incompatible updates", true, 0, 0, false, 0},
        {false, L"incompatible\t1 incompatible updates", false, IDYES, 0, false, 0},
        {true, L"inconsistent\t1 section changes", false, IDYES, 1, true, 1},
        {true, L"inconsistent\t1 section changes", true, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        Session session;
        CiResolveEngine::m_bResolving = c.resolving;
        if (c.answer)
            KvModal::Push(c.answer);
        Side mine, other = theirs();
        (c.mergeBaseSide ? other : mine).status = c.status;
        mine.updates = {L"2F\t62\t1"};
        Listing l;
        list(&l, mine, other, true, true);
        SCOPED_TRACE(c.status);
        EXPECT_EQ(c.result, l.result) << Session::all();
        EXPECT_EQ(c.forced, l.force);
        EXPECT_EQ(c.questions, KvModal::GetCount());
        if (c.result) {
            EXPECT_EQ(CString(L"; status:success"), statusLine(l.merged));
        }
    }
}

// A patch that modifies no entity asks first; declining gives -1 with nothing printed.
TEST(Conflicts, NoEntitiesModifiedAsks)
{
    {
        Session session;
        KvModal::Push(IDNO);
        Side mine;
        mine.dbmod = L"14";
        mine.updates = {L"$CLAYER\t8\tA"};
        Listing l;
    list(&l, mine, theirs());
        EXPECT_EQ(-1, l.result);
        EXPECT_EQ(0, l.merged.GetSize());
        EXPECT_TRUE(g_printed.empty()) << Session::all();
        ASSERT_EQ(1, KvModal::GetCount());
        EXPECT_EQ(CString(L"No entities or tables are modified in the drawing patch.\n"
                          L"; 1 changes (dbmod=14)\n\nEntity: \tnone\nObject: \tnone\nVariable: \tmodified\n"
                          L"View: \tmodified\n\nDo you want to merge anyway?"),
                  KvModal::GetRecord(0).text);
        EXPECT_EQ(0, CiMoxelDwgEngine::m_fui & 1);
    }
    for (bool resolving : {false, true}) {
        Session session;
        CiResolveEngine::m_bResolving = resolving;
        if (!resolving)
            KvModal::Push(IDYES);
        Side mine;
        mine.dbmod = L"4";
        Listing l;
    list(&l, mine, theirs());
        EXPECT_EQ(1, l.result);
        EXPECT_EQ(1, CiMoxelDwgEngine::m_fui & 1);
        EXPECT_EQ(resolving ? 0 : 1, KvModal::GetCount());
    }
}

TEST(Conflicts, MarkLinesAndTheirPrintedRuns)
{
    Session session;
    CStringArray lines;
    for (int i = 0; i < 20; i++) {
        CString line;
        line.Format(L"%X\t62\t1", 0x100 + i);
        lines.Add(line);
    }
    Probe::patchMark(&lines, 2, L"x", kDwpMarkField, nullptr); // a known previous mark
    g_printed.clear();
    Probe::patchMark(&lines, 10, L"0b0b0", kDwpMarkHard, nullptr);
    Probe::patchMark(&lines, 11, L"0b0b0", kDwpMarkHard, nullptr);
    Probe::patchMark(&lines, 12, L"0b0b0", kDwpMarkHard, nullptr);
    Probe::patchMark(&lines, 13, nullptr, kDwpMarkProperty, L"my note");
    Probe::patchMark(&lines, 15, L"", 9, nullptr);
    ASSERT_EQ(3u, g_printed.size()) << Session::all();
    EXPECT_EQ(CString(L"(11) conflict: hard conflict"), g_printed[0].text);
    EXPECT_EQ(CString(L"(14) soft conflict: my note"), g_printed[1].text);
    EXPECT_EQ(CString(L"(16) conflict: "), g_printed[2].text);
    EXPECT_EQ(CString(L"; (xxx 0b0b0) 10C\t62\t1"), lines[12]);
    EXPECT_EQ(CString(L"; (^^^ rebase) 10D\t62\t1"), lines[13]);
    EXPECT_EQ(CString(L"; (xxx rebase) 10F\t62\t1"), lines[15]);

    bool thrown = false;
    try {
        Probe::patchMark(&lines, 20, nullptr, 0, nullptr);
    } catch (CInvalidArgException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

TEST(Conflicts, LineKeysAndDeleteKinds)
{
    struct Case {
        const wchar_t* line;
        const wchar_t* key; // null: none
    } keys[] = {
        {L"2F\t(LINE)", L"2F"},           {L"2F", L"2F"},
        {L"; (xxx a) 2F", nullptr},       {L"", nullptr},
        {L"\t62\t1", nullptr},            {L"0123456789ABCDEF\t8\t0", L"0123456789ABCDEF"},
        {L"0123456789ABCDEF0", nullptr},  {L"X0123456789ABCDEF", L"X0123456789ABCDEF"},
    };
    for (const Case& c : keys) {
        CString key;
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.key != nullptr, Probe::patchLineKey(&key, c.line));
        EXPECT_STREQ(c.key ? c.key : L"", (LPCWSTR)key);
    }

    int hard = 0, view = 0, table = 0, field = 0;
    EXPECT_EQ(kDwpMarkView, Probe::conflictKind(L"3A\t(VIEWPORT)", &hard, &view, &table, &field));
    EXPECT_EQ(kDwpMarkView, Probe::conflictKind(L"3A\t(VIEW)\t62\t1", &hard, &view, &table, &field));
    EXPECT_EQ(kDwpMarkTable, Probe::conflictKind(L"3A\t(view)\t62\t1", &hard, &view, &table, &field));
    EXPECT_EQ(kDwpMarkField, Probe::conflictKind(L"3A\t(Field)", &hard, &view, &table, &field));
    EXPECT_EQ(kDwpMarkHard, Probe::conflictKind(L"3A\t(LINE)\t62\t1", &hard, &view, &table, &field));
    EXPECT_EQ(kDwpMarkHard, Probe::conflictKind(L"3A\t(VIEWPORT", &hard, &view, &table, &field));
    EXPECT_EQ(2, hard);
    EXPECT_EQ(2, view);
    EXPECT_EQ(1, table);
    EXPECT_EQ(1, field);
}

// Two patches in the writer's own layout (no patch lines, old-value and type annotations, the
// handle seed record), as two users make them from one previous version.
TEST(Conflicts, WriterShapedPatches)
{
    Session session;
    auto text = [](const wchar_t* drawing, std::initializer_list<const wchar_t*> body, CStringArray* out) {
        const wchar_t* star = L"; ****************************************************************************";
        out->RemoveAll();
        for (const wchar_t* line : {star, L"; Drawing patch v1.0", L";", L"; Created with Korvane 3.2.1.15 on <time>"})
            out->Add(line);
        out->Add(CString(L"; ") + drawing + L"\t(drawing)");
        out->Add(L"; C:\\kvtest\\plan-bak.dxg\t()\t(previous)");
        out->Add(L"; 4 changes\t(dbmod=2101)\t(dxp=1a0000)\t(bhs=40)\t(phs=41)");
        out->Add(L"; status:success");
        out->Add(star);
        for (const wchar_t* line : body)
            out->Add(line);
        return out;
    };
    CStringArray mine, other, merged;
    text(L"C:\\kvtest\\plan-0c0c0.dwg",
         {L"", L"; update (3)", L"$HANDSEED\t5\t41", L"; section=entities", L"30\t(LINE)\t11\t12.5,0.0,0.0\t(10.0,0.0,0.0)",
          L"33\t(CIRCLE)\t8\tWalls\t(0)", L"", L"; delete (1)", L"31\t(CIRCLE)", L"", L"; append (1)",
          L"; section=entities",
          L"40\tARC\t5\t40\t100\tAcDbEntity\t8\t0\t100-2\tAcDbCircle\t10\t1.0,1.0,0.0\t40\t3.0\t100-3\tAcDbArc\t50\t0.0\t51\t90.0",
          L"", L"; eof"},
         &mine);
    text(L"C:\\kvtest\\plan-0b0b0.dwg",
         {L"", L"; update (3)", L"$HANDSEED\t5\t41", L"; section=entities", L"30\t(LINE)\t11\t0.0,7.5,0.0\t(10.0,0.0,0.0)",
          L"33\t(CIRCLE)\t62\t3\t(256)", L"", L"; delete (1)", L"31\t(CIRCLE)", L"", L"; append (1)",
          L"; section=entities", L"40\tLINE\t5\t40\t100\tAcDbEntity\t8\t0\t100-2\tAcDbLine\t10\t0.0,0.0,0.0\t11\t1.0,0.0,0.0",
          L"", L"; eof"},
         &other);
    CString summary;
    ASSERT_EQ(2, CiMoxelDwgEngine::conflicts(&merged, mine, other, true, nullptr, &summary)) << Session::all();
    EXPECT_EQ(CString(L"1 hard conflicts."), summary);
    EXPECT_EQ(CString(L"; C:\\kvtest\\plan-0b0b0.dwg\t(merge)"), merged[5]);
    EXPECT_EQ(CString(L"; status:conflicts\tconflicts(x) 1\tmatching(=) 1\tproperties(^) 1"), statusLine(merged));
    EXPECT_GE(find(merged, L"$HANDSEED\t5\t41"), 0);
    EXPECT_GE(find(merged, L"; (xxx 0b0b0) 30\t(LINE)\t11\t12.5,0.0,0.0\t(10.0,0.0,0.0)"), 0);
    EXPECT_GE(find(merged, L"; (^^^ 0b0b0) 33\t(CIRCLE)\t8\tWalls\t(0)"), 0);
    EXPECT_GE(find(merged, L"; (=== 0b0b0) 31\t(CIRCLE)"), 0);
    // Appends of objects without a name both stay; the merge moves the colliding ids apart.
    EXPECT_EQ(0, merged[merged.GetSize() - 3].Find(L"40\tARC\t"));

    PATCHINFO info;
    EXPECT_TRUE(CiMoxelDwgEngine::patchProperties(merged, &info, true, true, false));
    EXPECT_EQ(1, info.iMerge);
    EXPECT_EQ(2, info.iBase);
}
