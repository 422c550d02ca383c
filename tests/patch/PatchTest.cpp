// The patch writer on pairs of small drawings: whole patches compared with golden files in
// tests/patch/golden/ (the creation time masked), and the rules of its parts.
#include <gtest/gtest.h>

#include <functional>

#include "CiDxRepo.h"
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "MoxelDwgPatchFormat.h"
#include "PATCHINFO.h"
#include "rbutil.h"
#include "PatchFixture.h"
#include "TestSupport.h"
#include "kvmodal.h"
#include "MessageCapture.h"

using namespace kvpatch;

namespace {

// Collects what the engine prints; the developer flags are reset afterwards.
struct Capture : kvtest::MessageCapture {
    ~Capture() { CiMoxelDwgEngine::fKvDev = 0; }
};

// Header paths that name no file, so that no hash field is written.
void setPaths(const wchar_t* drawing = L"C:\\kvtest\\plan.dwg", const wchar_t* grid = L"C:\\kvtest\\plan.dwg",
              const wchar_t* base = L"C:\\kvtest\\plan-bak.dxg")
{
    CiMoxelDwgEngine::m_sDrawingFile = drawing;
    CiMoxelDwgEngine::m_sGridFile = grid;
    CiMoxelDwgEngine::m_sBaseFile = base;
}

typedef std::function<void(Drawing&)> Edit;
typedef std::function<void(Snapshot& base, Snapshot& drawing)> Prepare;

// Sets a value of a snapshot's link record.
void setLink(Snapshot& s, short code, const wchar_t* value)
{
    IRb link(s.props.getrbl()->rb);
    link.set(IRb(value), code);
    s.props.empty();
    s.props.append(link);
}

// The patch from a base (baseDrawing changed by editBase) to the same changed by edit.
struct Pair {
    kvtest::TempFolder folder;
    Snapshot base, drawing;
    CStringArray lines;
    bool ok = false;
    Pair(const Edit& edit, unsigned __int64 flags, const Edit& editBase = nullptr, const Prepare& prepare = nullptr,
         bool throughEntry = false)
    {
        Drawing b = baseDrawing();
        if (editBase) editBase(b);
        Drawing d = b;
        edit(d);
        EXPECT_TRUE(readSnapshot(&base, b.dxf(), folder.path(), L"base.dxf"));
        EXPECT_TRUE(readSnapshot(&drawing, d.dxf(), folder.path(), L"drawing.dxf"));
        if (prepare) prepare(base, drawing);
        setPaths();
        ok = throughEntry ? writePatchEntry(&lines, base, drawing, flags) : writePatch(&lines, base, drawing, flags);
    }
    std::string patch() const { return text(lines); }
    // The lines of the three blocks, without the header.
    std::string blocks() const
    {
        CStringArray part;
        bool in = false;
        for (INT_PTR i = 0; i < lines.GetSize(); i++) {
            in = in || lines[i].Left(8) == kDwpUpdate;
            if (in) part.Add(lines[i]);
        }
        return text(part);
    }
};

std::string golden(const char* name, const std::string& actual)
{
    const std::wstring path = kvtest::testData(L"tests\\patch\\golden\\") + std::wstring(name, name + strlen(name));
    // Writing the actual text lets a person review a changed patch before it becomes the golden one.
    if (GetEnvironmentVariableW(L"KV_GOLDEN_WRITE", nullptr, 0))
        kvtest::writeFileBytes(path, actual);
    std::string bytes = kvtest::readFileBytes(path);
    std::string text;
    for (char c : bytes)
        if (c != '\r') text += c;
    return text;
}

const char* const kLine30 = "5=30 100=AcDbEntity 8=0 100=AcDbLine 10=0.0 20=0.0 30=0.0 11=%s 21=0.0 31=0.0";

Obj line30(const char* x, const char* extra = "")
{
    char groups[300];
    snprintf(groups, sizeof groups, kLine30, x);
    std::string g = groups;
    if (*extra) g.insert(g.find("100=AcDbLine"), std::string(extra) + " ");
    return Obj{"LINE", g};
}

} // namespace

// ---- Golden patches -----------------------------------------------------------------------------

namespace {

Obj door(const char* name)
{
    return Obj{"BLOCK", std::string("5=20 330=1F 100=AcDbEntity 8=0 100=AcDbBlockBegin 2=") + name +
                            " 70=0 10=0.0 20=0.0 30=0.0 3=" + name};
}

// The block's LINE 21 again as LINE 41: a redefinition.
void redefineDoor(Drawing& d)
{
    d.remove("21");
    d.blocks.insert(d.blocks.begin() + 1,
                    {"LINE", "5=41 330=1F 100=AcDbEntity 8=0 100=AcDbLine 10=0.0 20=0.0 30=0.0 11=0.0 21=2.0 31=0.0"});
    d.variable("9=$HANDSEED 5=42");
}

struct GoldenCase {
    const char* file;
    Edit edit;
    unsigned __int64 flags;
    Prepare prepare;
    int fKvDev;
};

const std::vector<GoldenCase>& goldenCases()
{
    static const std::vector<GoldenCase> cases = {
        {"unchanged.dwp", [](Drawing&) {}, 0x80000, nullptr, 0},
        {"edits.dwp",
         [](Drawing& d) {
             d.replace("30", line30("12.5"));
             d.remove("31");
             d.entities.push_back({"ARC", "5=32 100=AcDbEntity 8=0 100=AcDbCircle 10=1.0 20=1.0 30=0.0 40=3.0 "
                                          "100=AcDbArc 50=0.0 51=90.0"});
             d.variable("9=$HANDSEED 5=41");
         },
         0x80000 | 0x100000, nullptr, 0},
        {"type-change.dwp",
         [](Drawing& d) {
             d.replace("30", {"CIRCLE", "5=30 100=AcDbEntity 8=0 100=AcDbCircle 10=0.0 20=0.0 30=0.0 40=1.0"});
         },
         0x80000, nullptr, 0},
        // LINE 30 moves into the block (a section change); CIRCLE 31 moves and becomes an ARC as well.
        {"section-change.dwp",
         [](Drawing& d) {
             // Inside the block the line is owned by the block record.
             Obj line = line30("10.0");
             line.groups.insert(4, " 330=1F");
             d.entities.clear();
             d.blocks.insert(d.blocks.begin() + 2, line);
             d.blocks.insert(d.blocks.begin() + 3, {"ARC", "5=31 100=AcDbEntity 8=0 100=AcDbCircle 10=5.0 20=5.0 "
                                                           "30=0.0 40=2.0 100=AcDbArc 50=0.0 51=180.0"});
         },
         0x80000, nullptr, 0},
        // The base's $HANDSEED lies above the drawing's; the drawings' own seeds stand in the summary.
        {"handseed.dwp", [](Drawing& d) { d.variable("9=$HANDSEED 5=3F"); }, 0x80000,
         [](Snapshot& base, Snapshot& drawing) {
             setLink(base, 6, L"3A");
             setLink(drawing, 6, L"3B");
         },
         0},
        // $TDUPDATE is housekeeping (filtered as "time"); $TDINDWG always carries its old value.
        {"filtered-header.dwp",
         [](Drawing& d) {
             d.variable("9=$TDUPDATE 40=2460001.5");
             d.variable("9=$TDINDWG 40=0.0208333333");
         },
         0x200 | 0x80000, nullptr, 1},
        // The deleted LINE 21 of block DOOR comes back as LINE 41 with the same content.
        {"redefined-block.dwp", redefineDoor, 0x400 | 0x80000 | 0x100000, nullptr, 0},
        // Block DOOR becomes GATE and is redefined in the same patch: its contents pair under the new name.
        {"renamed-block.dwp",
         [](Drawing& d) {
             d.replace("1F", {"BLOCK_RECORD", "5=1F 330=1 100=AcDbSymbolTableRecord 100=AcDbBlockTableRecord 2=GATE"});
             d.replace("20", door("GATE"));
             redefineDoor(d);
         },
         0x400 | 0x80000 | 0x100000, nullptr, 0},
    };
    return cases;
}

void checkGoldens(bool throughEntry)
{
    for (const GoldenCase& c : goldenCases()) {
        Capture capture;
        CiMoxelDwgEngine::fKvDev = c.fKvDev;
        CiMoxelDwgEngine::mssBlockRenamedPatch.RemoveAll();
        Pair p(c.edit, c.flags, nullptr, c.prepare, throughEntry);
        ASSERT_TRUE(p.ok) << c.file;
        EXPECT_EQ(golden(c.file, p.patch()), p.patch()) << c.file;
    }
}

} // namespace

TEST(PatchGolden, FromAlignedTables)
{
    checkGoldens(false);
}

// The engine's own readers take every golden patch: its header, its blocks and each record.
TEST(PatchGolden, ReadBack)
{
    for (const GoldenCase& c : goldenCases()) {
        Capture capture;
        CiMoxelDwgEngine::fKvDev = c.fKvDev;
        Pair p(c.edit, c.flags, nullptr, c.prepare);
        ASSERT_TRUE(p.ok) << c.file;
        PATCHINFO info;
        EXPECT_TRUE(CiMoxelDwgEngine::patchProperties(p.lines, &info, false, true, true)) << c.file << CStringA(info.sError).GetString();
        EXPECT_EQ(0, info.iDrawing) << c.file;
        EXPECT_EQ(1, info.iBase) << c.file;
        int iDelete = -1, iAppend = -1, iUpdate = -1, iEof = -1, iHandseed = -1;
        CString error;
        ASSERT_TRUE(CiMoxelDwgEngine::patchIndex(p.lines, iDelete, iAppend, iUpdate, iEof, iHandseed, error))
            << c.file << " " << CStringA(error).GetString();
        DWPRECORDS records;
        EXPECT_TRUE(records.read(p.lines, iDelete, iAppend, iUpdate, iEof, error))
            << c.file << " " << CStringA(error).GetString();
    }

    // The summary's handle seeds read back as written.
    const GoldenCase& seeds = goldenCases()[4];
    Capture capture;
    Pair p(seeds.edit, seeds.flags, nullptr, seeds.prepare);
    PATCHINFO info;
    ASSERT_TRUE(CiMoxelDwgEngine::patchProperties(p.lines, &info, false, true, true));
    EXPECT_EQ(CString(L"3A"), info.sBHD);
    EXPECT_EQ(0x40u, info.nBHS);
    EXPECT_EQ(CString(L"3B"), info.sPHD);
    EXPECT_EQ(0x3Fu, info.nPHS);
    EXPECT_TRUE(info.bError); // the status is "incompatible"
}

// Annotations never reach a reader: an update with its type, old value and base record reads as the
// one changed group.
TEST(PatchWriter, AnnotationsReadAsTheChangedGroup)
{
    Capture capture;
    Pair p([](Drawing& d) { d.replace("30", line30("12.5")); }, 0x80000 | 0x20000 | 0x40000);
    ASSERT_TRUE(p.ok);
    int iDelete = -1, iAppend = -1, iUpdate = -1, iEof = -1, iHandseed = -1;
    CString error;
    ASSERT_TRUE(CiMoxelDwgEngine::patchIndex(p.lines, iDelete, iAppend, iUpdate, iEof, iHandseed, error));
    DWPRECORDS r;
    ASSERT_TRUE(r.read(p.lines, iDelete, iAppend, iUpdate, iEof, error));
    ASSERT_EQ(1, r.updateRows.GetSize());
    EXPECT_EQ(CString(L"30"), r.updateKeys[0]);
    int items = 0;
    for (const resbuf* rb = r.updateRows[0]; rb; rb = rb->next)
        items++;
    EXPECT_EQ(1, items);
    EXPECT_EQ(11, r.updateRows[0]->type);
    EXPECT_TRUE(r.updateRemoved[0].IsEmpty());
}

// The patch entry validates and aligns the snapshots itself and must come to the same patches.
TEST(PatchGolden, ThroughPatchEntry)
{
    checkGoldens(true);
}

TEST(PatchWriter, FilteredRecordsLeftOut)
{
    Capture capture;
    Pair omitted(
        [](Drawing& d) {
            d.variable("9=$TDUPDATE 40=2460001.5");
            d.variable("9=$TDINDWG 40=0.0208333333");
        },
        0x200 | 0x8000 | 0x80000);
    ASSERT_TRUE(omitted.ok);
    EXPECT_EQ("; update (1)\n$TDINDWG\t40\t0.0208333333\t(0.0104166667)\n\n; delete (0)\n\n; append (0)\n\n; eof\n",
              omitted.blocks());
}

TEST(PatchWriter, RenamedBlockRemembered)
{
    Capture capture;
    CiMoxelDwgEngine::mssBlockRenamedPatch.RemoveAll();
    Pair p([](Drawing& d) { d.replace("20", door("GATE")); }, 0x80000);
    ASSERT_TRUE(p.ok);
    CString renamed;
    EXPECT_TRUE(CiMoxelDwgEngine::mssBlockRenamedPatch.Lookup(L"DOOR", renamed));
    EXPECT_EQ(CString(L"GATE"), renamed);
}

// ---- Rules of the writer's parts ------------------------------------------------------------------

namespace {

// The summary's "(dxp=...)" field.
std::string dxp(const CStringArray& lines)
{
    for (INT_PTR i = 0; i < lines.GetSize(); i++) {
        int at = lines[i].Find(L"(dxp=");
        if (at >= 0)
            return std::string(CW2A(lines[i].Mid(at + 5, lines[i].Find(L')', at) - at - 5)));
    }
    return std::string();
}

// The first record line of the update block.
std::string firstUpdate(const CStringArray& lines)
{
    for (INT_PTR i = 0; i + 1 < lines.GetSize(); i++)
        if (lines[i].Left(8) == kDwpUpdate) {
            for (INT_PTR k = i + 1; k < lines.GetSize() && !lines[k].IsEmpty(); k++)
                if (lines[k].Left(10) != kDwpSectionLine)
                    return std::string(CW2A(lines[k]));
            break;
        }
    return std::string();
}

} // namespace

TEST(PatchWriter, PatchFlagsChosen)
{
    Capture capture;
    struct Case {
        unsigned __int64 engineFlags;
        const wchar_t* link160; // null: none in the link
        bool full;
        const char* expected;
    } cases[] = {
        {0, nullptr, true, "18fffe"},
        {0, nullptr, false, "188bb0"},
        {1, nullptr, true, "fffffe"},
        {1, nullptr, false, "ff8bb0"},
        {0, L"1", true, "18fffe"},          // a link value of 1 is no choice
        {0, L"131072", true, "20000"},      // 0x20000 replaces the default
        {0, L"-2", true, "fffffffffffffffe"}, // sign-extended
        {0x400, L"131072", true, "400"},    // the engine's own flags win
        {0x400, nullptr, false, "0"},       // a partial snapshot drops the bits it cannot serve
    };
    for (const Case& c : cases) {
        Pair p([](Drawing&) {}, c.engineFlags, nullptr, [&](Snapshot& base, Snapshot& drawing) {
            if (c.link160) setLink(drawing, 160, c.link160);
            // Without its EOF row a snapshot is partial.
            for (Snapshot* s : {&base, &drawing})
                if (!c.full) {
                    s->rows.bottom();
                    s->rows.del();
                }
        });
        ASSERT_TRUE(p.ok) << c.expected;
        EXPECT_EQ(c.expected, dxp(p.lines)) << c.engineFlags << " " << (c.link160 ? "link" : "") << c.full;
    }
}

TEST(PatchWriter, OldValues)
{
    Capture capture;
    const Edit edit = [](Drawing& d) {
        d.replace("30", line30("12.5"));
        d.variable("9=$ACADVER 1=AC1032");
    };
    struct Case {
        unsigned __int64 flags;
        const char* blocks;
    } cases[] = {
        {0x80000, "; update (2)\n$ACADVER\t1\tAC1032\n; section=entities\n30\t(LINE)\t11\t12.5,0.0,0.0\n"},
        {0x80000 | 0x10000,
         "; update (2)\n$ACADVER\t1\tAC1032\t(AC1027)\n; section=entities\n30\t(LINE)\t11\t12.5,0.0,0.0\n"},
        {0x80000 | 0x20000, "; update (2)\n$ACADVER\t1\tAC1032\t(AC1027)\n; section=entities\n"
                            "30\t(LINE)\t11\t12.5,0.0,0.0\t(10.0,0.0,0.0)\n"},
    };
    for (const Case& c : cases) {
        Pair p(edit, c.flags);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(std::string(c.blocks) + "\n; delete (0)\n\n; append (0)\n\n; eof\n", p.blocks()) << c.flags;
    }
}

// A transparency that AutoCAD adds right after the layer, linetype or colour moves no group that
// matters; two new groups do.
TEST(PatchWriter, OrdinalsComment)
{
    Capture capture;
    struct Case {
        const char* extra;
        const char* expected;
    } cases[] = {
        {"440=33554661", "30\t(LINE)\t440\t33554661"},
        {"62=1 440=33554661", "30\t(LINE)\t62\t1\t440\t33554661\t999\t0,5,100,8,62,440,100,10,11"},
        {"6=DASHED", "30\t(LINE)\t6\tDASHED\t999\t0,5,100,8,6,100,10,11"},
    };
    for (const Case& c : cases) {
        Pair p([&](Drawing& d) { d.replace("30", line30("10.0", c.extra)); }, 0x80000);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(c.expected, firstUpdate(p.lines)) << c.extra;
    }
}

// A change whose every difference is filtered is filed as "nc" and counted nowhere.
TEST(PatchWriter, AllChangesFilteredGivesNc)
{
    Capture capture;
    CiMoxelDwgEngine::fKvDev = 1;
    Pair p([](Drawing& d) { d.replace("30", line30("10.0", "440=16777216")); }, 0x80 | 0x80000);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ("; update (0)\n; section=entities\n; (nc)\t30\t(LINE)\t(opt)\t(440)\t(16777216)\t999\t0,5,100,8,440,100,10,11\n\n; delete (0)\n\n"
              "; append (0)\n\n; eof\n",
              p.blocks());
    EXPECT_NE(std::string::npos, p.patch().find("; 0 changes\t(dbmod=0)\t(0 filtered)\t"));

    // Left out, the record takes its section line with it.
    Pair omitted([](Drawing& d) { d.replace("30", line30("10.0", "440=16777216")); }, 0x80 | 0x8000 | 0x80000);
    ASSERT_TRUE(omitted.ok);
    EXPECT_EQ("; update (0)\n\n; delete (0)\n\n; append (0)\n\n; eof\n", omitted.blocks());
}

// Proxy graphics of an appended HELIX are held back, and kept as an annotation run only with 0x200000.
TEST(PatchWriter, AppendedGraphicsHeldBack)
{
    Capture capture;
    const Edit helix = [](Drawing& d) {
        d.entities.push_back({"HELIX", "5=33 100=AcDbEntity 8=0 160=4 310=ABCD 100=AcDbSpline 70=0"});
        d.variable("9=$HANDSEED 5=41");
    };
    struct Case {
        unsigned __int64 flags;
        const char* record;
    } cases[] = {
        {0x80000, "33\tHELIX\t5\t33\t100\tAcDbEntity\t8\t0\t160\t4\t310\tABCD\t100-2\tAcDbSpline\t70\t0\n"},
        {0x800, "33\tHELIX\t5\t33\t100\tAcDbEntity\t8\t0\t100-2\tAcDbSpline\t70\t0\n"},
        {0x800 | 0x200000, "33\tHELIX\t5\t33\t100\tAcDbEntity\t8\t0\t100-2\tAcDbSpline\t70\t0\t(\t(graphics)\t160\t4"
                           "\t(graphics)\t310\tABCD\t)\n"},
    };
    for (const Case& c : cases) {
        Pair p(helix, c.flags);
        ASSERT_TRUE(p.ok);
        EXPECT_NE(std::string::npos, p.blocks().find(std::string("; section=entities\n") + c.record)) << p.blocks();
    }
}

// A multileader's proxy graphics are filtered only when both saves hold them with their size; a size
// that moves from the first 92 (written so up to release 2007) to 160 travels, so that the merged
// record does not keep the data without it.
TEST(PatchWriter, GraphicsSizeTravelsWithItsData)
{
    Capture capture;
    CiMoxelDwgEngine::fKvDev = 1;
    const auto leader = [](const char* graphics, const char* count) {
        return Obj{"MULTILEADER", std::string("5=33 330=1F 100=AcDbEntity 8=0 ") + graphics +
                                      " 100=AcDbMLeader 270=2 300=CONTEXT_DATA{ 92=" + count + " 301=}"};
    };
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        const char* record;
    } cases[] = {
        {"regenerated", "160=2 310=ABCD", "160=3 310=ABCDEF",
         "; (nc)\t33\t(MULTILEADER)\t(graphics)\t(160)\t(3)\t(graphics)\t(310)\t(ABCDEF)\n"},
        {"size moved to 160", "92=2 310=ABCD", "160=2 310=ABCD", "33\t(MULTILEADER)\t160\t2\t92\t5\t\\92-2\t999\t"},
        {"size moved to 92", "160=2 310=ABCD", "92=2 310=ABCD", "33\t(MULTILEADER)\t92\t2\t92-2\t5\t\\160\t999\t"},
        {"graphics dropped", "160=2 310=ABCD", "", "33\t(MULTILEADER)\t\\160\t\\310\n"},
    };
    for (const Case& c : cases) {
        Pair p([&](Drawing& d) { d.replace("33", leader(c.after, "5")); }, 0x800 | 0x80000,
               [&](Drawing& d) {
                   d.entities.push_back(leader(c.before, "5"));
                   d.variable("9=$HANDSEED 5=41");
               });
        ASSERT_TRUE(p.ok) << c.name;
        EXPECT_NE(std::string::npos, p.blocks().find(c.record)) << c.name << "\n" << p.blocks();
    }
}

// The base's whole record after updates and in deletes.
TEST(PatchWriter, BaseRecordAnnotations)
{
    Capture capture;
    Pair p(
        [](Drawing& d) {
            d.replace("30", line30("12.5"));
            d.remove("31");
        },
        0x40000 | 0x200000);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ("; update (1)\n; section=entities\n30\t11\t12.5,0.0,0.0\t(\tLINE\t5\t30\t100\tAcDbEntity\t8\t0\t"
              "100-2\tAcDbLine\t10\t0.0,0.0,0.0\t11\t10.0,0.0,0.0\t)\n\n; delete (1)\n31\t(\tCIRCLE\t5\t31\t100\t"
              "AcDbEntity\t8\t0\t100-2\tAcDbCircle\t10\t5.0,5.0,0.0\t40\t2.0\t)\n\n; append (0)\n\n; eof\n",
              p.blocks());
}

// New vertices and attributes of a polyline or block reference the base has carry the number of rows
// of their type from them to the sequence's end, which the merge gives them as followers; an
// attribute that no other follows carries none (it goes before the SEQEND).
TEST(PatchWriter, AppendedSequenceRowsCarryTheirPlace)
{
    Capture capture;
    const Edit sequences = [](Drawing& d) {
        d.entities.push_back({"POLYLINE", "5=33 100=AcDbEntity 8=0 100=AcDb2dPolyline 66=1 10=0.0 20=0.0 30=0.0"});
        d.entities.push_back({"VERTEX", "5=34 330=33 100=AcDbEntity 8=0 100=AcDbVertex 10=0.0 20=0.0 30=0.0"});
        d.entities.push_back({"SEQEND", "5=35 330=33 100=AcDbEntity 8=0"});
        d.entities.push_back({"INSERT", "5=38 100=AcDbEntity 8=0 100=AcDbBlockReference 66=1 2=DOOR 10=0.0 20=0.0 "
                                        "30=0.0"});
        d.entities.push_back({"ATTRIB", "5=39 330=38 100=AcDbEntity 8=0 100=AcDbText 10=0.0 20=0.0 30=0.0 40=1.0 "
                                        "1=A 100=AcDbAttribute 2=A 70=0"});
        d.entities.push_back({"SEQEND", "5=3A 330=38 100=AcDbEntity 8=0"});
        d.variable("9=$HANDSEED 5=41");
    };
    const auto vertex = [](const char* handle, const char* x) {
        return Obj{"VERTEX", std::string("5=") + handle + " 330=33 100=AcDbEntity 8=0 100=AcDbVertex 10=" + x +
                                 " 20=0.0 30=0.0"};
    };
    Pair p(
        [&](Drawing& d) {
            // Entities 30, 31, then the polyline 33 with 34: one vertex before it, two after; an attribute
            // before the block reference's only one and one after it.
            d.entities.insert(d.entities.begin() + 3, vertex("36", "-1.0"));
            d.entities.insert(d.entities.begin() + 5, vertex("37", "1.0"));
            d.entities.insert(d.entities.begin() + 6, vertex("40", "2.0"));
            d.entities.insert(d.entities.begin() + 9,
                              {"ATTRIB", "5=41 330=38 100=AcDbEntity 8=0 100=AcDbText 10=0.0 20=0.0 30=0.0 "
                                         "40=1.0 1=B 100=AcDbAttribute 2=B 70=0"});
            d.entities.insert(d.entities.begin() + 11,
                              {"ATTRIB", "5=42 330=38 100=AcDbEntity 8=0 100=AcDbText 10=0.0 20=0.0 30=0.0 "
                                         "40=1.0 1=C 100=AcDbAttribute 2=C 70=0"});
            d.variable("9=$HANDSEED 5=43");
        },
        0x80000, sequences);
    ASSERT_TRUE(p.ok);
    for (const char* note : {"\n36\tVERTEX\t(N=4)\t", "\n37\tVERTEX\t(N=2)\t", "\n40\tVERTEX\t(N=1)\t",
                             "\n41\tATTRIB\t(N=3)\t", "\n42\tATTRIB\t5\t42\t"})
        EXPECT_NE(std::string::npos, p.blocks().find(note)) << note << "\n" << p.blocks();
}

// Repeated point groups are written in the form the drawing holds them: a light-weight polyline's
// vertices as 2-D points (no z made up), a spline's control points with their z.
TEST(PatchWriter, RepeatedPointsKeepTheirDimensions)
{
    Capture capture;
    struct Case {
        const char* type;
        const char* before;
        const char* after;
        const char* expected;
    } cases[] = {
        {"LWPOLYLINE", "100=AcDbPolyline 90=3 70=0 10=1.0 20=0.5 10=5.0 20=0.5 10=5.0 20=3.5",
         "100=AcDbPolyline 90=3 70=0 10=2.0 20=1.5 10=6.0 20=1.5 10=6.0 20=4.5",
         "33\t(LWPOLYLINE)\t10\t2.0,1.5\t10-2\t6.0,1.5\t10-3\t6.0,4.5"},
        {"SPLINE", "100=AcDbSpline 70=8 71=3 72=0 73=2 74=0 10=0.0 20=0.0 30=0.0 10=1.0 20=1.0 30=0.0",
         "100=AcDbSpline 70=8 71=3 72=0 73=2 74=0 10=0.0 20=2.0 30=0.0 10=1.0 20=3.0 30=1.0",
         "33\t(SPLINE)\t10\t0.0,2.0,0.0\t10-2\t1.0,3.0,1.0"},
    };
    for (const Case& c : cases) {
        const std::string common = "5=33 100=AcDbEntity 8=0 ";
        Pair p([&](Drawing& d) { d.replace("33", {c.type, common + c.after}); }, 0x80000,
               [&](Drawing& d) { d.entities.push_back({c.type, common + c.before}); });
        ASSERT_TRUE(p.ok) << c.type;
        EXPECT_EQ(c.expected, firstUpdate(p.lines)) << c.type;
    }
}

// A dictionary that gains an entry is written as its entry change.
TEST(PatchWriter, DictionaryEntryForm)
{
    Capture capture;
    const Edit entries = [](Drawing& d) {
        d.objects = {{"DICTIONARY", "5=C 330=0 100=AcDbDictionary 281=1 3=AcDbVariableDictionary 350=D"},
                     {"DICTIONARY", "5=D 330=C 100=AcDbDictionary 281=1"}};
    };
    Pair p(
        [](Drawing& d) {
            d.objects[0].groups += " 3=MY_DATA 350=E";
            d.objects.push_back({"DICTIONARY", "5=E 330=C 100=AcDbDictionary 281=1"});
            d.variable("9=$HANDSEED 5=41");
        },
        0x80000, entries);
    ASSERT_TRUE(p.ok);
    EXPECT_NE(std::string::npos, p.blocks().find("; section=objects\nC\t(DICTIONARY)\t3-2\t+MY_DATA\t350-2\tE\n"))
        << p.blocks();
}

TEST(PatchWriter, HeaderPathsAndHashes)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base, drawing;
    ASSERT_TRUE(readSnapshot(&base, baseDrawing().dxf(), folder.path(), L"plan-bak.dxf"));
    ASSERT_TRUE(readSnapshot(&drawing, baseDrawing().dxf(), folder.path(), L"plan.dxf"));
    const std::wstring dwg = folder / L"plan.dwg";
    ASSERT_TRUE(kvtest::writeFileBytes(dwg, "drawing bytes"));
    CString hash;
    ASSERT_EQ(0u, CiDxRepo::hash(&hash, dwg.c_str()));
    hash = hash.Left(7).MakeLower();
    ASSERT_EQ(7, hash.GetLength());
    CString baseHash;
    ASSERT_EQ(0u, CiDxRepo::hash(&baseHash, (folder / L"plan-bak.dxf").c_str()));
    baseHash = baseHash.Left(7).MakeLower();

    setPaths(dwg.c_str(), (folder / L"PLAN.dxf").c_str(), (folder / L"plan-bak.dxf").c_str());
    IRb link(drawing.props.getrbl()->rb);
    link.set(IRb(L"HEADER,ENTITIES"), 300);
    drawing.props.empty();
    drawing.props.append(link);
    CStringArray lines;
    ASSERT_TRUE(writePatch(&lines, base, drawing, 0x80000));
    ASSERT_GE(lines.GetSize(), 9);
    EXPECT_EQ(CString(L"; ") + dwg.c_str() + L"\t(" + hash + L")\t(drawing)", lines[4]);
    EXPECT_EQ(CString(L"; ") + (folder / L"PLAN.dxf").c_str() + L"\t(" +
                  CString(CiDxRepo::hash(&hash, (folder / L"PLAN.dxf").c_str()) == 0 ? hash.Left(7).MakeLower() : L"") +
                  L")\t(patch)",
              lines[5]);
    EXPECT_EQ(CString(L"; ") + (folder / L"plan-bak.dxf").c_str() + L"\t(" + baseHash + L")\t(previous)", lines[6]);
    EXPECT_EQ(CString(L"; sections: HEADER,ENTITIES"), lines[9]);
    EXPECT_EQ(CString(kDwpStarLine), lines[10]);

    // A file that is there but cannot be read has no digest to give: the patch is refused, not written
    // without it.
    const std::wstring held = folder / L"plan-bak.dxf";
    HANDLE lock = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    CStringArray refused;
    EXPECT_FALSE(writePatch(&refused, base, drawing, 0x80000));
    CloseHandle(lock);
    EXPECT_EQ(0, refused.GetSize());
    EXPECT_TRUE(capture.has((L"Could not read " + held + L" for its digest").c_str()));
}

TEST(PatchWriter, Refusals)
{
    Capture capture;
    // Groups must be combined in the drawing's snapshot.
    Pair split([](Drawing&) {}, 0x80000, nullptr, [](Snapshot&, Snapshot& drawing) { setLink(drawing, 297, L"0"); });
    EXPECT_FALSE(split.ok);
    EXPECT_EQ(0, split.lines.GetSize());
    EXPECT_TRUE(capture.has(L"Point codes (10, 20, 30) and duplicate group codes must be combined."));

    // A drawing whose hard owner names no object fails its audit, unless bit 0 asks to go on.
    const Edit dangling = [](Drawing& d) { d.objects[0].groups += " 3=LOST 360=3E"; };
    Pair failed(dangling, 0x2);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(0, failed.lines.GetSize());
    EXPECT_TRUE(capture.has(L"Drawing C:\\kvtest\\plan.dwg does not pass audit."));
    Pair goesOn(dangling, 0x3);
    EXPECT_TRUE(goesOn.ok);
}

// Tables that do not belong together are refused before anything is written.
TEST(PatchWriter, InputsThatDoNotAgree)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base, drawing;
    ASSERT_TRUE(readSnapshot(&base, baseDrawing().dxf(), folder.path(), L"base.dxf"));
    ASSERT_TRUE(readSnapshot(&drawing, baseDrawing().dxf(), folder.path(), L"drawing.dxf"));
    Aligned a;
    alignByKey(&a, base, drawing);
    a.matchDrawing.RemoveAt(0);
    CStringArray lines;
    CiMoxelDwgEngine::m_pasCmd = &lines;
    bool thrown = false;
    try {
        // It throws: there is no verdict to read.
        (void)CiMoxelDwgEngine::patch(a.update, a.append, base.rows, base.cols, base.props, a.keysDrawing,
                                      a.keysBase, a.matchDrawing, a.matchAppend, drawing.rows, drawing.cols,
                                      drawing.props);
    } catch (CException* e) {
        thrown = e->IsKindOf(RUNTIME_CLASS(CInvalidArgException));
        e->Delete();
    }
    CiMoxelDwgEngine::m_pasCmd = nullptr;
    EXPECT_TRUE(thrown);
    EXPECT_EQ(0, lines.GetSize());
}

// ---- A real drawing --------------------------------------------------------------------------------

// An AutoCAD drawing against itself and against a copy with one line end moved, with the default
// patch flags (filters, audit and block matching on, filtered records left out).
TEST(PatchEntry, RealDrawing)
{
    Capture capture;
    const std::string original =
        kvtest::readFileBytes(kvtest::samplesFolder() + L"sample-files\\dxf\\autocad2017\\2Dhatch.dxf");
    ASSERT_FALSE(original.empty());
    // LINE 2E ends at x 34.0; the copy moves it to 35.5.
    std::string moved = original;
    const size_t line = moved.find("\r\n  5\r\n2E\r\n");
    ASSERT_NE(std::string::npos, line);
    const size_t end = moved.find("\r\n 11\r\n34.0\r\n", line);
    ASSERT_NE(std::string::npos, end);
    moved.replace(end, 13, "\r\n 11\r\n35.5\r\n");

    struct Case {
        const std::string* drawing;
        const char* update;
        const char* summary;
    } cases[] = {
        {&original, "; update (0)\n\n", "; 0 changes\t(dbmod=0)\t(dxp=18fffe)\t"},
        {&moved, "; update (1)\n; section=entities\n2E\t(LINE)\t11\t35.5,3.694299999999998,0.0\n\n",
         "; 1 changes\t(dbmod=2101)\t(dxp=18fffe)\t"},
    };
    for (const Case& c : cases) {
        kvtest::TempFolder folder;
        Snapshot base, drawing;
        ASSERT_TRUE(readSnapshot(&base, original, folder.path(), L"base.dxf"));
        ASSERT_TRUE(readSnapshot(&drawing, *c.drawing, folder.path(), L"drawing.dxf"));
        setPaths();
        CStringArray lines;
        ASSERT_TRUE(writePatchEntry(&lines, base, drawing, 0));
        const std::string patch = text(lines);
        EXPECT_NE(std::string::npos, patch.find(std::string(c.update) + "; delete (0)\n\n; append (0)\n\n; eof\n"))
            << patch;
        EXPECT_NE(std::string::npos, patch.find(c.summary)) << patch;
        EXPECT_NE(std::string::npos, patch.find("; status:success\n")) << patch;
    }
}

namespace {

// The row of LINE 30, found by its .key cell, to be made wider or narrower than the columns.
rblist* line30Row(Snapshot& s)
{
    int key = 0;
    const rblist* col = s.cols.getrbl();
    for (; key < s.cols.count() && CString(rbstring(rbfind(col->rb, 1))) != L".key"; ++key)
        col = col->next;
    rblist* row = s.rows.getrbl();
    for (int i = s.rows.count(); i > 0; --i, row = row->next) {
        const resbuf* cell = rbfindnth(row->rb, static_cast<unsigned>(key), true);
        if (cell && dxftypebasic(cell->type) == RTSTR && CString(cell->value.text) == L"30")
            return row;
    }
    ADD_FAILURE() << "no row of LINE 30";
    return nullptr;
}

void addCell(Snapshot& s)
{
    if (rblist* row = line30Row(s))
        rblast(row->rb)->next = iads_newrb(RBVOID);
}

void dropLastCell(Snapshot& s)
{
    if (rblist* row = line30Row(s)) {
        EXPECT_TRUE(rbdelat(&row->rb, rblen(row->rb) - 1, false));
    }
}

// A run of voids that spans one position less: the row has as many elements as before.
void shortenRun(Snapshot& s)
{
    rblist* row = line30Row(s);
    resbuf* rb = row ? row->rb : nullptr;
    while (rb && !(rb->type == RBVOIDRUN && rb->value.i32 > 1))
        rb = rb->next;
    ASSERT_TRUE(rb) << "no run of voids in LINE 30's row";
    --rb->value.i32;
}

} // namespace

TEST(PatchEntry, Refusals)
{
    struct Case {
        const char* name;
        Prepare prepare;
        const wchar_t* message;
    } cases[] = {
        {"drawing without columns", [](Snapshot&, Snapshot& drawing) { drawing.cols.empty(); },
         L"Cannot validate Patch drawing"},
        {"base without columns", [](Snapshot& base, Snapshot&) { base.cols.empty(); }, L"Cannot validate Base drawing"},
        // A drawing handle seed without the snapshot's own makes the handle ranges unusable.
        {"base link without seed", [](Snapshot& base, Snapshot&) {
             setLink(base, 5, L"");
             setLink(base, 6, L"3A");
         },
         L"Could not match handles between drawings."},
        // Every row must be as wide as the columns, whatever the alignment before the scans made of it.
        {"drawing row a cell wider", [](Snapshot&, Snapshot& drawing) { addCell(drawing); },
         L"Cannot validate Patch drawing"},
        {"drawing row a cell shorter", [](Snapshot&, Snapshot& drawing) { dropLastCell(drawing); },
         L"Cannot validate Patch drawing"},
        {"drawing row with a shorter run", [](Snapshot&, Snapshot& drawing) { shortenRun(drawing); },
         L"Cannot validate Patch drawing"},
        {"base row a cell wider", [](Snapshot& base, Snapshot&) { addCell(base); }, L"Cannot validate Base drawing"},
        {"base row a cell shorter", [](Snapshot& base, Snapshot&) { dropLastCell(base); },
         L"Cannot validate Base drawing"},
        {"base row with a shorter run", [](Snapshot& base, Snapshot&) { shortenRun(base); },
         L"Cannot validate Base drawing"},
    };
    for (const Case& c : cases) {
        Capture capture;
        kvtest::TempFolder folder;
        Snapshot base, drawing;
        ASSERT_TRUE(readSnapshot(&base, baseDrawing().dxf(), folder.path(), L"base.dxf"));
        ASSERT_TRUE(readSnapshot(&drawing, baseDrawing().dxf(), folder.path(), L"drawing.dxf"));
        c.prepare(base, drawing);
        setPaths();
        CStringArray lines;
        EXPECT_FALSE(writePatchEntry(&lines, base, drawing, 0x80000)) << c.name;
        EXPECT_EQ(0, lines.GetSize()) << c.name;
        EXPECT_TRUE(capture.has(c.message)) << c.name;
    }
}

// An object that changed its type under a handle the base files as housekeeping: a drawing made before
// the base's own conversion (below its DWG handle seed) counts a type change; a newer one is reported.
TEST(PatchWriter, TypeChangeOfHousekeepingObject)
{
    const Edit baseObjects = [](Drawing& d) {
        d.objects = {{"DICTIONARY", "5=C 330=0 100=AcDbDictionary 281=1 3=AcDbVariableDictionary 350=D"},
                     {"DICTIONARY", "5=D 330=C 100=AcDbDictionary 281=1"}};
    };
    const Edit retyped = [](Drawing& d) {
        d.objects = {{"DICTIONARY", "5=C 330=0 100=AcDbDictionary 281=1"},
                     {"XRECORD", "5=D 330=C 100=AcDbXrecord 280=1"}};
    };
    struct Case {
        const wchar_t* baseSeedDwg;
        const char* status;
        bool reported;
    } cases[] = {
        {nullptr, "; status:success", true},
        {L"3A", "; status:conflicts\t1 entity type changes", false},
    };
    for (const Case& c : cases) {
        Capture capture;
        Pair p(retyped, 0x2 | 0x80000, baseObjects, [&](Snapshot& base, Snapshot&) {
            if (c.baseSeedDwg) setLink(base, 6, c.baseSeedDwg);
        });
        ASSERT_TRUE(p.ok);
        EXPECT_NE(std::string::npos, p.patch().find(std::string(c.status) + "\n")) << p.patch();
        EXPECT_EQ(c.reported, capture.has(L"Appended XRECORD (D) conflicts with maintenance object DICTIONARY "
                                          L"(AcDbVariableDictionary)."));
    }
}

// Appended table records stand under one "tables" line, whole new blocks under one "blocks" line,
// objects added to an existing block under its own section; a proxy without a class table names its
// class "unknown".
TEST(PatchWriter, AppendSectionLines)
{
    Capture capture;
    Pair p(
        [](Drawing& d) {
            d.tables.insert(d.tables.begin() + 2,
                            {{"BLOCK_RECORD", "5=23 330=1 100=AcDbSymbolTableRecord 100=AcDbBlockTableRecord 2=WINDOW"},
                             {"BLOCK_RECORD", "5=2A 330=1 100=AcDbSymbolTableRecord 100=AcDbBlockTableRecord 2=SINK"}});
            d.blocks.insert(d.blocks.begin() + 2,
                            {"LINE", "5=27 330=1F 100=AcDbEntity 8=0 100=AcDbLine 10=0.0 20=0.0 30=0.0 11=1.0 21=0.0 31=0.0"});
            const Obj window[] = {
                {"BLOCK", "5=24 330=23 100=AcDbEntity 8=0 100=AcDbBlockBegin 2=WINDOW 70=0 10=0.0 20=0.0 30=0.0 3=WINDOW"},
                {"LINE", "5=25 330=23 100=AcDbEntity 8=0 100=AcDbLine 10=0.0 20=0.0 30=0.0 11=1.2 21=0.0 31=0.0"},
                {"ENDBLK", "5=26 330=23 100=AcDbEntity 8=0 100=AcDbBlockEnd"},
                {"BLOCK", "5=28 330=2A 100=AcDbEntity 8=0 100=AcDbBlockBegin 2=SINK 70=0 10=0.0 20=0.0 30=0.0 3=SINK"},
                {"ENDBLK", "5=29 330=2A 100=AcDbEntity 8=0 100=AcDbBlockEnd"},
            };
            d.blocks.insert(d.blocks.end(), std::begin(window), std::end(window));
            d.entities.push_back({"ACAD_PROXY_ENTITY", "5=2B 100=AcDbEntity 8=0 100=AcDbProxyEntity 90=498 91=500"});
            d.variable("9=$HANDSEED 5=2C");
        },
        0x80000, [](Drawing& b) { b.variable("9=$HANDSEED 5=2C"); });
    ASSERT_TRUE(p.ok);
    std::string outline;
    bool in = false;
    for (INT_PTR i = 0; i < p.lines.GetSize(); i++) {
        const CString& line = p.lines[i];
        if (line.Left(8) == kDwpAppend) in = true;
        else if (in && line.IsEmpty()) break;
        else if (in) outline += std::string(CW2A(line.Left(10) == kDwpSectionLine ? line : line.SpanExcluding(L"\t"))) + ",";
    }
    EXPECT_EQ("; section=tables,23,2A,; section=blocks/door,27,; section=blocks,24,25,26,28,29,; section=entities,2B,",
              outline);
    EXPECT_NE(std::string::npos, p.blocks().find("\n2B\tACAD_PROXY_ENTITY\t(unknown)\t5\t2B\t")) << p.blocks();
}

// An appended row without ordinals cannot be written group by group: it stands as "; ignoring: " KEY.
TEST(PatchWriter, AppendedRowWithoutOrdinals)
{
    Capture capture;
    kvtest::TempFolder folder;
    Drawing changed = baseDrawing();
    changed.entities.push_back({"POINT", "5=32 100=AcDbEntity 8=0 100=AcDbPoint 10=1.0 20=2.0 30=0.0"});
    changed.variable("9=$HANDSEED 5=41");
    Snapshot base, drawing;
    ASSERT_TRUE(readSnapshot(&base, baseDrawing().dxf(), folder.path(), L"base.dxf"));
    ASSERT_TRUE(readSnapshot(&drawing, changed.dxf(), folder.path(), L"drawing.dxf"));
    Aligned a;
    alignByKey(&a, base, drawing);
    ASSERT_EQ(1, a.append.count());
    int ordinals = 0;
    for (const rblist* n = base.cols.getrbl(); CString(rbstring(rbfind(n->rb, 1))) != L".ordinals"; n = n->next)
        ordinals++;
    ASSERT_TRUE(rbsetatv(a.append.getrbl()->rb, ordinals, true));

    CStringArray lines;
    CiMoxelDwgEngine::clearData();
    setPaths();
    CiMoxelDwgEngine::m_pasCmd = &lines;
    CiMoxelEngine::m_iPatchFlag = 0x80000;
    ASSERT_TRUE(CiMoxelDwgEngine::patch(a.update, a.append, base.rows, base.cols, base.props, a.keysDrawing,
                                        a.keysBase, a.matchDrawing, a.matchAppend, drawing.rows, drawing.cols,
                                        drawing.props));
    CiMoxelDwgEngine::m_pasCmd = nullptr;
    EXPECT_NE(std::string::npos, text(lines).find("; append (1)\n; section=entities\n; ignoring: 32\n\n; eof\n"))
        << text(lines);
}

// Block contents pair one to one and only when equal; objects outside blocks never pair.
TEST(PatchWriter, BlockContentPairs)
{
    const Edit twoLines = [](Drawing& d) {
        d.blocks.insert(d.blocks.begin() + 2,
                        {"LINE", "5=23 330=1F 100=AcDbEntity 8=0 100=AcDbLine 10=0.0 20=0.0 30=0.0 11=0.0 21=2.0 31=0.0"});
    };
    const char* const line41 = "5=41 330=1F 100=AcDbEntity 8=0 100=AcDbLine 10=0.0 20=0.0 30=0.0 11=0.0 21=%s 31=0.0";
    auto newLine = [&](const char* y) {
        char groups[200];
        snprintf(groups, sizeof groups, line41, y);
        return Obj{"LINE", groups};
    };
    struct Case {
        const char* name;
        Edit edit;
        const char* deleted;
        const char* appended;
    } cases[] = {
        {"two equal deleted, one appended: one pair",
         [&](Drawing& d) {
             d.remove("21");
             d.remove("23");
             d.blocks.insert(d.blocks.begin() + 1, newLine("2.0"));
         },
         "; delete (1)\n; (added)\t21\n23\n", "; append (0)\n; section=blocks/door\n; (dropped)\t41\t"},
        {"one coordinate differs: no pair",
         [&](Drawing& d) {
             d.remove("21");
             d.blocks.insert(d.blocks.begin() + 1, newLine("2.5"));
         },
         "; delete (1)\n21\n", "; append (1)\n; section=blocks/door\n41\t"},
        {"appended object that another names: no pair",
         [&](Drawing& d) {
             d.remove("21");
             d.blocks.insert(d.blocks.begin() + 1, newLine("2.0"));
             d.entities.push_back({"LINE", "5=43 330=41 100=AcDbEntity 8=0 100=AcDbLine 10=0.0 20=0.0 30=0.0 "
                                           "11=1.0 21=1.0 31=0.0"});
         },
         "; delete (1)\n21\n", "; append (2)\n; section=blocks/door\n41\t"},
        {"outside blocks: no pair",
         [&](Drawing& d) {
             d.remove("30");
             Obj again = line30("10.0");
             again.groups.replace(2, 2, "41");
             d.entities.push_back(again);
         },
         "; delete (1)\n30\n", "; append (1)\n; section=entities\n41\t"},
    };
    for (const Case& c : cases) {
        Capture capture;
        // A rename found in an earlier patch of another drawing does not mislead the match.
        CiMoxelDwgEngine::mssBlockRenamedPatch.SetAt(L"DOOR", L"GATE");
        Pair p(
            [&](Drawing& d) {
                c.edit(d);
                d.variable("9=$HANDSEED 5=44");
            },
            0x400, twoLines);
        ASSERT_TRUE(p.ok) << c.name;
        const std::string blocks = p.blocks();
        EXPECT_NE(std::string::npos, blocks.find(c.deleted)) << c.name << "\n" << blocks;
        EXPECT_NE(std::string::npos, blocks.find(c.appended)) << c.name << "\n" << blocks;
        CString kept;
        EXPECT_TRUE(CiMoxelDwgEngine::mssBlockRenamedPatch.Lookup(L"DOOR", kept) && kept == L"GATE") << c.name;
    }
}

// Proxies name their class from the drawing's class table, in update and append records.
TEST(PatchWriter, ProxyClassNames)
{
    Capture capture;
    const Edit withProxy = [](Drawing& d) {
        d.classes = {{"CLASS", "1=MYTHING 2=MyThing 3=MyApp 90=0 91=1 280=0 281=1"}};
        d.entities.push_back({"ACAD_PROXY_ENTITY", "5=32 100=AcDbEntity 8=0 100=AcDbProxyEntity 90=498 91=500"});
    };
    Pair p(
        [](Drawing& d) {
            d.replace("32", {"ACAD_PROXY_ENTITY", "5=32 100=AcDbEntity 8=WALLS 100=AcDbProxyEntity 90=498 91=500"});
            d.entities.push_back({"ACAD_PROXY_ENTITY", "5=33 100=AcDbEntity 8=0 100=AcDbProxyEntity 90=498 91=500"});
            d.variable("9=$HANDSEED 5=41");
        },
        0x80000, withProxy);
    ASSERT_TRUE(p.ok);
    EXPECT_NE(std::string::npos, p.blocks().find("\n32\t(ACAD_PROXY_ENTITY)\t(MyThing)\t8\tWALLS\n")) << p.blocks();
    EXPECT_NE(std::string::npos, p.blocks().find("\n33\tACAD_PROXY_ENTITY\t(MyThing)\t5\t33\t")) << p.blocks();
}

// Written group by group, a re-pointed dictionary entry carries its name before the old handle.
TEST(PatchWriter, DictionaryOldValueNamesTheEntry)
{
    Capture capture;
    const Edit entries = [](Drawing& d) {
        d.objects = {{"DICTIONARY", "5=C 330=0 100=AcDbDictionary 281=1 3=ACAD_GROUP 350=D"},
                     {"DICTIONARY", "5=D 330=C 100=AcDbDictionary 281=1"},
                     {"DICTIONARY", "5=E 330=C 100=AcDbDictionary 281=1"}};
    };
    Pair p([](Drawing& d) { d.objects[0].groups = "5=C 330=0 100=AcDbDictionary 281=1 3=ACAD_GROUP 350=E"; },
           0x80000 | 0x20000 | 0x1000000, entries);
    ASSERT_TRUE(p.ok);
    EXPECT_NE(std::string::npos, p.blocks().find("\nC\t(DICTIONARY)\t350\tE\t(acad_group)\t(D)\n")) << p.blocks();
}

// ---- What travels and what is filtered ------------------------------------------------------------

namespace {

// Layers 0 (10) and WALLS (11), text styles OLD (14) and NEW (15), the dimension style PLAN (16) on
// OLD, and the root dictionary.
void tablesDrawing(Drawing& d)
{
    d.tables.insert(d.tables.end(), {
        {"TABLE", "2=LAYER 5=2 330=0 100=AcDbSymbolTable 70=2"},
        {"LAYER", "5=10 330=2 100=AcDbSymbolTableRecord 100=AcDbLayerTableRecord 2=0 70=0 62=7 6=Continuous"},
        {"LAYER", "5=11 330=2 100=AcDbSymbolTableRecord 100=AcDbLayerTableRecord 2=WALLS 70=0 62=1 6=Continuous"},
        {"ENDTAB", ""},
        {"TABLE", "2=STYLE 5=3 330=0 100=AcDbSymbolTable 70=2"},
        {"STYLE", "5=14 330=3 100=AcDbSymbolTableRecord 100=AcDbTextStyleTableRecord 2=OLD 70=0 3=romans.shx"},
        {"STYLE", "5=15 330=3 100=AcDbSymbolTableRecord 100=AcDbTextStyleTableRecord 2=NEW 70=0 3=simplex.shx"},
        {"ENDTAB", ""},
        {"TABLE", "2=DIMSTYLE 5=4 330=0 100=AcDbSymbolTable 70=1 100=AcDbDimStyleTable"},
        {"DIMSTYLE", "105=16 330=4 100=AcDbSymbolTableRecord 100=AcDbDimStyleTableRecord 2=PLAN 70=0 340=14"},
        {"ENDTAB", ""},
    });
}

Obj dimstylePlan(const char* textStyle)
{
    return Obj{"DIMSTYLE", std::string("105=16 330=4 100=AcDbSymbolTableRecord 100=AcDbDimStyleTableRecord 2=PLAN "
                                       "70=0 340=") + textStyle};
}

// A layer's extension dictionary with the reconciliation record AutoCAD gives new layers.
void layerDictionary(Drawing& d, const char* layer, const char* dict, const char* record)
{
    d.objects.push_back({"DICTIONARY", std::string("5=") + dict + " 330=" + layer +
                                           " 100=AcDbDictionary 280=1 281=1 3=ADSK_XREC_LAYER_RECONCILED 350=" + record});
    d.objects.push_back({"XRECORD", std::string("5=") + record + " 330=" + dict + " 100=AcDbXrecord 280=1 290=1"});
}

std::string layerWithDictionary(const char* handle, const char* name, const char* dict, const char* colour = "3")
{
    return std::string("5=") + handle + " 102={ACAD_XDICTIONARY 360=" + dict + " 102=} 330=2 100=AcDbSymbolTableRecord "
           "100=AcDbLayerTableRecord 2=" + name + " 70=0 62=" + colour + " 6=Continuous";
}

} // namespace

namespace {

// Sets the cell of a column (by name) in the row of a key to a text, as a grid edit may leave it.
void setCellText(Snapshot& s, const wchar_t* key, const wchar_t* column, const wchar_t* text)
{
    int keyAt = -1, at = -1, n = 0;
    for (const rblist* c = s.cols.getrbl(); n < s.cols.count(); c = c->next, n++) {
        const CString name = rbstring(rbfind(c->rb, 1));
        keyAt = name == L".key" ? n : keyAt;
        at = name == column ? n : at;
    }
    rblist* row = s.rows.getrbl();
    for (int r = 0; r < s.rows.count() && at >= 0; r++, row = row->next)
        if (rbstring(rbfindnth(row->rb, static_cast<unsigned>(keyAt), true)) == key)
            rbsetats(row->rb, at, text, RTSTR, true);
}

} // namespace

// A patch that its own readers refuse is no success: a line they cannot read (here a handle typed
// over in the grid, which the record's KEY no longer matches) makes the status "incompatible" and
// names the refusal, so that a merge asks before it goes on.
TEST(PatchWriter, ALineItsReadersRefuseIsNoSuccess)
{
    Capture capture;
    Pair p([](Drawing&) {}, 0x80000, nullptr,
           [](Snapshot&, Snapshot& drawing) { setCellText(drawing, L"31", L"5", L"35"); });
    ASSERT_TRUE(p.ok) << capture.allUtf8();
    const std::string patch = p.patch();
    EXPECT_NE(patch.find("\n31\t(CIRCLE)\t5\t35\n"), std::string::npos) << patch;
    EXPECT_NE(patch.find("\n; status:incompatible\tunreadable (13) Patch key (31) does not match handle: 5 35\n"),
              std::string::npos)
        << patch;
    EXPECT_TRUE(capture.has(L"The patch does not read back: (13) Patch key (31) does not match handle: 5\t35"))
        << capture.allUtf8();
}

// Objects owned by a new object travel with it, whatever filter files them under an existing owner:
// a new layer brings its extension dictionary and the record in it. The same dictionary given to an
// existing layer stays housekeeping, unless the layer's record is applied with its new order for a
// change of the user's: its new groups then travel with their objects, lest the order place groups
// that the merged layer has no values for.
TEST(PatchWriter, OwnedObjectsTravelWithTheirNewOwner)
{
    struct Case {
        const char* name;
        Edit edit;
        const char* appended;
    } cases[] = {
        {"new layer",
         [](Drawing& d) {
             d.tables.insert(d.tables.begin() + 6, {"LAYER", layerWithDictionary("41", "REVIEW", "42")});
             layerDictionary(d, "41", "42", "43");
             d.variable("9=$HANDSEED 5=44");
         },
         "; append (3)\n; section=tables\n41\tLAYER\t5\t41\t102\t{ACAD_XDICTIONARY\t360\t42\t102-2\t}\t330\t2\t"
         "100\tAcDbSymbolTableRecord\t100-2\tAcDbLayerTableRecord\t2\tREVIEW\t70\t0\t62\t3\t6\tContinuous\n"
         "; section=objects\n42\tDICTIONARY\t5\t42\t330\t41\t100\tAcDbDictionary\t280\t1\t281\t1\t3\t"
         "ADSK_XREC_LAYER_RECONCILED\t350\t43\n43\tXRECORD\t5\t43\t330\t42\t100\tAcDbXrecord\t280\t1\t290\t1\n\n"},
        {"existing layer",
         [](Drawing& d) {
             d.replace("11", {"LAYER", layerWithDictionary("11", "WALLS", "42", "1")});
             layerDictionary(d, "11", "42", "43");
             d.variable("9=$HANDSEED 5=44");
         },
         "; append (0)\n; section=objects\n; (adsk_xrec_layer_reconciled)\t42\tDICTIONARY\t5\t42\t330\t11\t"},
        {"existing layer recoloured",
         [](Drawing& d) {
             d.replace("11", {"LAYER", layerWithDictionary("11", "WALLS", "42")});
             layerDictionary(d, "11", "42", "43");
             d.variable("9=$HANDSEED 5=44");
         },
         "\n11\t(LAYER)\t102\t{ACAD_XDICTIONARY\t360\t42\t102-2\t}\t62\t3\t999\t0,5,102,360,102,330,100,100,2,70,62,6\n"
         "\n; delete (0)\n\n; append (2)\n; section=objects\n42\tDICTIONARY\t5\t42\t330\t11\t"},
    };
    for (const Case& c : cases) {
        Capture capture;
        Pair p(c.edit, 0x2 | 0x40 | 0x80000, tablesDrawing);
        ASSERT_TRUE(p.ok) << c.name;
        EXPECT_NE(std::string::npos, p.blocks().find(c.appended)) << c.name << "\n" << p.blocks();
    }
}

// A pointer the user set in a table record is carried: a dimension style's new text style, also
// when the old style is purged in the same patch. The table's owner pointer stays housekeeping.
TEST(PatchWriter, TableRecordPointersCarried)
{
    struct Case {
        const char* name;
        Edit edit;
        const char* blocks;
    } cases[] = {
        {"text style changed", [](Drawing& d) { d.replace("16", dimstylePlan("15")); },
         "; update (1)\n16\t(DIMSTYLE)\t340\t15\n\n; delete (0)\n\n"},
        {"old style purged",
         [](Drawing& d) {
             d.replace("16", dimstylePlan("15"));
             d.remove("14");
         },
         "; update (1)\n16\t(DIMSTYLE)\t340\t15\n\n; delete (1)\n14\n\n"},
        {"owner pointer", [](Drawing& d) {
             d.replace("16", {"DIMSTYLE", "105=16 330=3 100=AcDbSymbolTableRecord 100=AcDbDimStyleTableRecord 2=PLAN "
                                          "70=0 340=14"});
         },
         "; update (0)\n; (nc)\t16\t(DIMSTYLE)\t(tbl)\t(330)\t(3)\n\n; delete (0)\n\n"},
    };
    for (const Case& c : cases) {
        Capture capture;
        Pair p(c.edit, 0x2 | 0x40 | 0x80000, tablesDrawing);
        ASSERT_TRUE(p.ok) << c.name;
        EXPECT_NE(std::string::npos, p.blocks().find(c.blocks)) << c.name << "\n" << p.blocks();
    }
}

namespace {

// The root dictionary C with the dictionaries ACAD_MATERIAL (D: the material Global, 3B),
// ACAD_MLEADERSTYLE (E: the style Standard, 3A, on text style NEW) and the housekeeping
// AcDbVariableDictionary (F: the variable CMLEADERSTYLE, 3D).
void styleDictionaries(Drawing& d)
{
    tablesDrawing(d);
    d.objects = {{"DICTIONARY", "5=C 330=0 100=AcDbDictionary 281=1 3=ACAD_MATERIAL 350=D 3=ACAD_MLEADERSTYLE 350=E "
                                "3=AcDbVariableDictionary 350=F"},
                 {"DICTIONARY", "5=D 330=C 100=AcDbDictionary 281=1 3=Global 350=3B"},
                 {"DICTIONARY", "5=E 330=C 100=AcDbDictionary 281=1 3=Standard 350=3A"},
                 {"DICTIONARY", "5=F 330=C 100=AcDbDictionary 281=1 3=CMLEADERSTYLE 350=3D"},
                 {"MATERIAL", "5=3B 102={ACAD_REACTORS 330=D 102=} 330=D 100=AcDbMaterial 1=Global"},
                 {"MLEADERSTYLE", "5=3A 102={ACAD_REACTORS 330=E 102=} 330=E 100=AcDbMLeaderStyle 342=15"},
                 {"DICTIONARYVAR", "5=3D 330=F 100=DictionaryVariables 280=0 1=Standard"}};
}

Obj material45(const char* owner = "D")
{
    return {"MATERIAL", std::string("5=45 102={ACAD_REACTORS 330=") + owner + " 102=} 330=" + owner +
                            " 100=AcDbMaterial 1=BRICK"};
}

// The edit, with the handle seed above the objects the style tests add.
Edit withSeed49(const Edit& edit)
{
    return [edit](Drawing& d) {
        edit(d);
        d.variable("9=$HANDSEED 5=49");
    };
}

void newMultileader(Drawing& d, const char* style)
{
    d.entities.push_back({"MULTILEADER", std::string("5=46 100=AcDbEntity 8=0 100=AcDbMLeader 340=") + style});
}

} // namespace

// New styles and materials are the user's and travel with their dictionary entries; an object whose
// entry is lost or re-pointed goes with the entry. A new object that a carried record points to by a
// hard pointer travels unfiltered even where a filter would file it (in a tree AutoCAD keeps for
// itself), with what it owns, a new owner of its own and the entry that names it in its housekeeping
// dictionary; nobody pointing to it, it stays filtered.
TEST(PatchWriter, ObjectsPointedToTravel)
{
    const Edit layerMaterial = [](Drawing& d) {
        d.replace("11", {"LAYER", "5=11 330=2 100=AcDbSymbolTableRecord 100=AcDbLayerTableRecord 2=WALLS 70=0 62=1 "
                                  "6=Continuous 347=45"});
    };
    const Edit calloutBase = [](Drawing& d) {
        styleDictionaries(d);
        d.objects[2].groups += " 3=CALLOUT 350=3C";
        d.objects.push_back({"MLEADERSTYLE", "5=3C 102={ACAD_REACTORS 330=E 102=} 330=E 100=AcDbMLeaderStyle 342=14"});
        newMultileader(d, "3C");
    };
    struct Case {
        const char* name;
        Edit edit;
        std::vector<const char*> found, absent;
        Edit base = nullptr;
    } cases[] = {
        {"layer given a new material",
         [&](Drawing& d) {
             d.objects[1].groups += " 3=BRICK 350=45";
             d.objects.push_back(material45());
             layerMaterial(d);
         },
         {"\n11\t(LAYER)\t347\t45\t", "\nD\t(DICTIONARY)\t3-2\t+BRICK\t350-2\t45\n",
          "\n45\tMATERIAL\t5\t45\t102\t{ACAD_REACTORS\t330\tD\t102-2\t}\t330-2\tD\t100\tAcDbMaterial\t1\tBRICK\n"},
         {}},
        {"new multileader on a new style with its extension dictionary",
         [](Drawing& d) {
             d.objects[2].groups += " 3=CALLOUT 350=45";
             d.objects.push_back({"MLEADERSTYLE", "5=45 102={ACAD_XDICTIONARY 360=47 102=} 330=E 100=AcDbMLeaderStyle "
                                                  "342=14"});
             d.objects.push_back({"DICTIONARY", "5=47 330=45 100=AcDbDictionary 281=1"});
             newMultileader(d, "45");
         },
         {"\nE\t(DICTIONARY)\t3-2\t+CALLOUT\t350-2\t45\n", "\n46\tMULTILEADER\t", "\n45\tMLEADERSTYLE\t",
          "\n47\tDICTIONARY\t"},
         {"; ("}},
        {"new style in a new dictionary",
         [](Drawing& d) {
             d.objects[0].groups += " 3=ACAD_SCALELIST 350=47";
             d.objects.push_back({"DICTIONARY", "5=47 330=C 100=AcDbDictionary 281=1 3=A0 350=48 3=CALLOUT 350=45"});
             d.objects.push_back({"SCALE", "5=48 330=47 100=AcDbScale 300=1:1"});
             d.objects.push_back({"MLEADERSTYLE", "5=45 330=47 100=AcDbMLeaderStyle 342=14"});
             newMultileader(d, "45");
         },
         {"\nC\t(DICTIONARY)\t3-4\t+ACAD_SCALELIST\t350-4\t47\n", "\n47\tDICTIONARY\t", "\n48\tSCALE\t",
          "\n45\tMLEADERSTYLE\t"},
         {"; ("}},
        {"new material nobody points to",
         [](Drawing& d) {
             d.objects[1].groups += " 3=BRICK 350=45";
             d.objects.push_back(material45());
         },
         {"\nD\t(DICTIONARY)\t3-2\t+BRICK\t350-2\t45\n", "\n45\tMATERIAL\t"},
         {"; ("}},
        {"new material of the standard style",
         [](Drawing& d) {
             d.objects[1].groups += " 3=BRICK 350=45";
             d.objects.push_back(material45());
             d.replace("3A", {"MLEADERSTYLE", "5=3A 102={ACAD_REACTORS 330=E 102=} 330=E 100=AcDbMLeaderStyle 342=15 "
                                              "347=45"});
         },
         {"\n3A\t(MLEADERSTYLE)\t347\t45\t", "+BRICK", "\n45\tMATERIAL\t"},
         {"; ("}},
        {"new object in a housekeeping tree, pointed to",
         [&](Drawing& d) {
             d.objects[3].groups += " 3=BRICK 350=45";
             d.objects.push_back(material45("F"));
             layerMaterial(d);
         },
         {"\n11\t(LAYER)\t347\t45\t", "\nF\t(DICTIONARY)\t3-2\t+BRICK\t350-2\t45\n", "\n45\tMATERIAL\t"},
         {"; ("}},
        {"new object in a housekeeping tree, not pointed to",
         [](Drawing& d) {
             d.objects[3].groups += " 3=BRICK 350=45";
             d.objects.push_back(material45("F"));
         },
         {"\n; (acdbvariabledictionary)\tF\t(DICTIONARY)\t", "\n; (acdbvariabledictionary)\t45\tMATERIAL\t"},
         {"\n45\tMATERIAL\t"}},
        {"style replaced under its name",
         [](Drawing& d) {
             d.remove("3C");
             d.objects[2].groups = "5=E 330=C 100=AcDbDictionary 281=1 3=Standard 350=3A 3=CALLOUT 350=45";
             d.objects.push_back({"MLEADERSTYLE", "5=45 102={ACAD_REACTORS 330=E 102=} 330=E 100=AcDbMLeaderStyle "
                                                  "342=15"});
             d.entities.back() = {"MULTILEADER", "5=46 100=AcDbEntity 8=0 100=AcDbMLeader 340=45"};
         },
         {"\nE\t(DICTIONARY)\t3-2\t=CALLOUT\t350-2\t45\n", "; delete (1)\n3C\n", "\n45\tMLEADERSTYLE\t"},
         {"; ("},
         calloutBase},
        {"material purged where another is added",
         [&](Drawing& d) {
             d.remove("3B");
             d.objects[1].groups = "5=D 330=C 100=AcDbDictionary 281=1 3=BRICK 350=45";
             d.objects.push_back(material45());
             layerMaterial(d);
         },
         {"\nD\t(DICTIONARY)\t3\t-Global\t3\t+BRICK\t350\t45\n", "; delete (1)\n3B\n",
          "\n45\tMATERIAL\t"},
         {"; ("}},
    };
    for (const Case& c : cases) {
        Capture capture;
        Pair p(withSeed49(c.edit), 0x2 | 0x40 | 0x80000, c.base ? c.base : styleDictionaries);
        ASSERT_TRUE(p.ok) << c.name;
        EXPECT_NE(std::string::npos, p.patch().find("; status:success\n")) << c.name << "\n" << p.patch();
        for (const char* text : c.found)
            EXPECT_NE(std::string::npos, p.blocks().find(text)) << c.name << ": " << text << "\n" << p.blocks();
        for (const char* text : c.absent)
            EXPECT_EQ(std::string::npos, p.blocks().find(text)) << c.name << ": " << text << "\n" << p.blocks();
    }
}

// The 102 brackets of a style are matched by name: when another program writes them in another
// order, or the style gains an extension dictionary ahead of its reactors, every group of the brackets
// travels with the new order, so that the merge writes each bracket once with what it holds.
TEST(PatchWriter, BracketsMatchedByName)
{
    const char* const reactors = "102={ACAD_REACTORS 330=D 102=}";
    const char* const xdict = "102={ACAD_XDICTIONARY 360=47 102=}";
    const auto material = [](const std::string& brackets) {
        return Obj{"MATERIAL", "5=3B " + brackets + " 330=D 100=AcDbMaterial 1=Global"};
    };
    const auto dictionary47 = [](Drawing& d) {
        d.objects.push_back({"DICTIONARY", "5=47 330=3B 100=AcDbDictionary 280=1 281=1"});
    };
    struct Case {
        const char* name;
        Edit base, edit;
        const char* record;
    } cases[] = {
        {"brackets in another order",
         [&](Drawing& d) {
             styleDictionaries(d);
             d.replace("3B", material(std::string(xdict) + " " + reactors));
             dictionary47(d);
         },
         [&](Drawing& d) { d.replace("3B", material(std::string(reactors) + " " + xdict)); },
         "\n3B\t(MATERIAL)\t102\t{ACAD_REACTORS\t102-3\t{ACAD_XDICTIONARY\t999\t"
         "0,5,102,330,102,102,360,102,330,100,1\n"},
        {"extension dictionary added ahead of the reactors", styleDictionaries,
         [&](Drawing& d) {
             d.replace("3B", material(std::string(xdict) + " " + reactors));
             dictionary47(d);
         },
         "\n3B\t(MATERIAL)\t102\t{ACAD_XDICTIONARY\t360\t47\t102-3\t{ACAD_REACTORS\t102-4\t}\t999\t"
         "0,5,102,360,102,102,330,102,330,100,1\n"},
    };
    for (const Case& c : cases) {
        Capture capture;
        Pair p(withSeed49(c.edit), 0x2 | 0x40 | 0x80000, withSeed49(c.base));
        ASSERT_TRUE(p.ok) << c.name;
        EXPECT_NE(std::string::npos, p.patch().find("; status:success\n")) << c.name << "\n" << p.patch();
        EXPECT_NE(std::string::npos, p.blocks().find(c.record)) << c.name << "\n" << p.blocks();
    }
}

// A patch that its own base cannot take says so when it is made: a written pointer to an object that
// neither the base nor the patch has, or a filtered record left pointing to an object the patch deletes.
TEST(PatchWriter, ReferencesThatWouldLoseTheirObject)
{
    const Edit materials = [](Drawing& d) {
        tablesDrawing(d);
        d.objects = {{"DICTIONARY", "5=C 330=0 100=AcDbDictionary 281=1 3=ACAD_MATERIAL 350=D 3=ACAD_FIELDLIST 350=E"},
                     {"DICTIONARY", "5=D 330=C 100=AcDbDictionary 281=1"},
                     {"DICTIONARY", "5=E 330=C 100=AcDbDictionary 281=1 3=NOTE 350=3A"},
                     {"XRECORD", "5=3A 330=E 100=AcDbXrecord 280=1 340=15"}};
    };
    struct Case {
        const char* name;
        Edit edit;
        const char* status;
        const wchar_t* message;
    } cases[] = {
        {"material that no object is",
         [](Drawing& d) {
             d.replace("11", {"LAYER", "5=11 330=2 100=AcDbSymbolTableRecord 100=AcDbLayerTableRecord 2=WALLS 70=0 "
                                       "62=1 6=Continuous 347=45"});
         },
         "; status:incompatible\t1 references to objects the merge would not have",
         L"11 (LAYER) group 347 points to 45, an object the patch does not carry."},
        {"filtered object keeps its purged text style",
         [](Drawing& d) {
             d.remove("3A");
             d.remove("15");
         },
         "; status:incompatible\t1 references to objects the merge would not have",
         L"3A (XRECORD) group 340 keeps pointing to 15, an object the patch deletes."},
        {"material of the drawing's own",
         [](Drawing& d) {
             d.objects.push_back({"MATERIAL", "5=45 330=C 100=AcDbMaterial 1=BRICK"});
             d.replace("11", {"LAYER", "5=11 330=2 100=AcDbSymbolTableRecord 100=AcDbLayerTableRecord 2=WALLS 70=0 "
                                       "62=1 6=Continuous 347=45"});
             d.variable("9=$HANDSEED 5=46");
         },
         "; status:success", nullptr},
    };
    for (const Case& c : cases) {
        Capture capture;
        // Flag 1 lets a drawing that fails its audit through, as one pointing to no object does.
        Pair p(c.edit, 0x1 | 0x2 | 0x40 | 0x80000, materials);
        ASSERT_TRUE(p.ok) << c.name;
        EXPECT_NE(std::string::npos, p.patch().find(std::string(c.status) + "\n")) << c.name << "\n" << p.patch();
        if (c.message) {
            EXPECT_TRUE(capture.has(c.message)) << c.name;
        }
        EXPECT_EQ(c.message != nullptr, capture.has(L"The patch cannot be merged into its own base")) << c.name;
    }
}

// ---- Long records -----------------------------------------------------------------------------------

namespace {

const int kVertices = 40000;

// A light-weight polyline of n vertices (x shifted by dx), each with its bulge, as handle 33.
Obj polyline(int n, double dx)
{
    std::string g = "5=33 100=AcDbEntity 8=0 100=AcDbPolyline 90=" + std::to_string(n) + " 70=0";
    char vertex[80];
    for (int i = 0; i < n; i++) {
        snprintf(vertex, sizeof vertex, " 10=%.1f 20=%.1f 42=%.1f", 0.5 * i + dx, 0.5 * (i % 5), 0.5 * (i % 3));
        g += vertex;
    }
    return Obj{"LWPOLYLINE", g};
}

// The column of occurrence i (0-based) of a group.
std::string column(int code, int i)
{
    return i == 0 ? std::to_string(code) : std::to_string(code) + "-" + std::to_string(i + 1);
}

std::string point(int i, double dx)
{
    char text[40];
    snprintf(text, sizeof text, "%.1f,%.1f", 0.5 * i + dx, 0.5 * (i % 5));
    return text;
}

// The tab-separated fields of the first record line that begins with this key.
std::vector<std::string> recordFields(const CStringArray& lines, const wchar_t* key)
{
    std::vector<std::string> fields;
    for (INT_PTR k = 0; k < lines.GetSize() && fields.empty(); k++) {
        if (lines[k].Find(CString(key) + L"\t") != 0)
            continue;
        std::string line(CW2A(lines[k]));
        for (size_t start = 0, end; start <= line.size(); start = end + 1) {
            end = line.find('\t', start);
            if (end == std::string::npos)
                end = line.size();
            fields.push_back(line.substr(start, end - start));
        }
    }
    return fields;
}

} // namespace

// Every value of a record of 120,000 groups stands in its place: appended, all moved (with the old
// values), and cut to half its vertices.
TEST(PatchWriter, LongRecordValueByValue)
{
    Capture capture;
    const Edit base = [](Drawing& d) { d.entities.push_back(polyline(kVertices, 0)); };

    Pair added([](Drawing& d) { d.entities.push_back(polyline(kVertices, 0)); }, 0x80000);
    ASSERT_TRUE(added.ok);
    std::vector<std::string> f = recordFields(added.lines, L"33");
    const size_t head = 14; // 33 LWPOLYLINE 5 33 100 AcDbEntity 8 0 100-2 AcDbPolyline 90 N 70 0
    ASSERT_EQ(f.size(), head + 4 * kVertices);
    EXPECT_EQ(f[11], std::to_string(kVertices));
    for (int i = 0; i < kVertices; i++) {
        const size_t at = head + 4 * i;
        ASSERT_EQ(f[at] + " " + f[at + 1], column(10, i) + " " + point(i, 0)) << i;
        ASSERT_EQ(f[at + 2] + " " + f[at + 3], column(42, i) + " " + (i % 3 == 0 ? "0.0" : i % 3 == 1 ? "0.5" : "1.0"))
            << i;
    }

    Pair moved([](Drawing& d) { d.replace("33", polyline(kVertices, 1)); }, 0x80000 | 0x20000, base);
    ASSERT_TRUE(moved.ok);
    f = recordFields(moved.lines, L"33");
    ASSERT_EQ(f.size(), 2 + 3 * kVertices);
    EXPECT_EQ(f[1], "(LWPOLYLINE)");
    for (int i = 0; i < kVertices; i++) {
        const size_t at = 2 + 3 * i;
        ASSERT_EQ(f[at] + " " + f[at + 1] + " " + f[at + 2], column(10, i) + " " + point(i, 1) + " (" + point(i, 0) + ")")
            << i;
    }

    const int kept = kVertices / 2;
    Pair cut([&](Drawing& d) { d.replace("33", polyline(kept, 0)); }, 0x80000, base);
    ASSERT_TRUE(cut.ok);
    f = recordFields(cut.lines, L"33");
    ASSERT_EQ(f.size(), 4 + 2 * (kVertices - kept) + 2);
    EXPECT_EQ(f[2] + " " + f[3], "90 " + std::to_string(kept));
    for (int i = kept; i < kVertices; i++) {
        const size_t at = 4 + 2 * (i - kept);
        ASSERT_EQ(f[at] + " " + f[at + 1], "\\" + column(10, i) + " \\" + column(42, i)) << i;
    }
    EXPECT_EQ(f[f.size() - 2], "999");
}

// A dictionary of 20,000 entries written as its entry changes: every third removed, every third
// re-pointed, 2,000 added, each in its place.
TEST(PatchWriter, LongDictionaryEntryChanges)
{
    Capture capture;
    const int n = 20000, added = 2000;
    auto dictionary = [](int count, bool edited) {
        std::string g = "5=C 330=0 100=AcDbDictionary 281=1";
        char entry[48];
        for (int i = 0; i < count; i++) {
            if (edited && i % 3 == 0)
                continue;
            snprintf(entry, sizeof entry, " 3=E%05d 350=%s", i, edited && i % 3 == 1 ? "30" : "31");
            g += entry;
        }
        for (int k = 0; edited && k < added; k++) {
            snprintf(entry, sizeof entry, " 3=N%05d 350=30", k);
            g += entry;
        }
        return Obj{"DICTIONARY", g};
    };
    Pair p([&](Drawing& d) { d.objects[0] = dictionary(n, true); }, 0x80000,
           [&](Drawing& d) { d.objects[0] = dictionary(n, false); });
    ASSERT_TRUE(p.ok);
    std::string expected = "C\t(DICTIONARY)";
    char part[80];
    for (int i = 0; i < n; i++) {
        const std::string name = column(3, i), handle = column(350, i);
        if (i % 3 == 0)
            snprintf(part, sizeof part, "\t%s\t-E%05d", name.c_str(), i);
        else if (i % 3 == 1)
            snprintf(part, sizeof part, "\t%s\t=E%05d\t%s\t30", name.c_str(), i, handle.c_str());
        else
            continue;
        expected += part;
    }
    const int kept = n - (n + 2) / 3;
    for (int k = 0; k < added; k++) {
        snprintf(part, sizeof part, "\t%s\t+N%05d\t%s\t30", column(3, kept + k).c_str(), k,
                 column(350, kept + k).c_str());
        expected += part;
    }
    EXPECT_EQ(expected, firstUpdate(p.lines));
}
