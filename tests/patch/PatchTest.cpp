// The patch writer on pairs of small drawings: whole patches compared with golden files in
// tests/patch/golden/ (the creation time masked), and the rules of its parts.
#include <gtest/gtest.h>

#include <functional>

#include "CiDxRepo.h"
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "MoxelDwgPatchFormat.h"
#include "PatchFixture.h"
#include "TestSupport.h"
#include "kvmodal.h"

using namespace kvpatch;

namespace {

std::vector<CString> g_messages;

// Collects what the engine prints.
struct Capture {
    Capture()
    {
        g_messages.clear();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool, bool, bool, bool, bool) {
            g_messages.push_back(t);
        };
        KvModal::Install();
    }
    ~Capture()
    {
        KvModal::Remove();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        CiMoxelDwgEngine::fKvDev = 0;
    }
    bool has(const wchar_t* part) const
    {
        for (const CString& m : g_messages)
            if (m.Find(part) >= 0)
                return true;
        return false;
    }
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
    Pair(const Edit& edit, unsigned __int64 flags, const Edit& editBase = nullptr, const Prepare& prepare = nullptr)
    {
        Drawing b = baseDrawing();
        if (editBase) editBase(b);
        Drawing d = b;
        edit(d);
        EXPECT_TRUE(readSnapshot(&base, b.dxf(), folder.path(), L"base.dxf"));
        EXPECT_TRUE(readSnapshot(&drawing, d.dxf(), folder.path(), L"drawing.dxf"));
        if (prepare) prepare(base, drawing);
        setPaths();
        ok = writePatch(&lines, base, drawing, flags);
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
    const std::wstring path = kvtest::sourceFolder() + L"tests\\patch\\golden\\" + std::wstring(name, name + strlen(name));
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

TEST(PatchGolden, UnchangedDrawing)
{
    Capture capture;
    Pair p([](Drawing&) {}, 0x80000);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(golden("unchanged.dwp", p.patch()), p.patch());
}

TEST(PatchGolden, ChangedDeletedAndAppendedObjects)
{
    Capture capture;
    Pair p(
        [](Drawing& d) {
            d.replace("30", line30("12.5"));
            d.remove("31");
            d.entities.push_back({"ARC", "5=32 100=AcDbEntity 8=0 100=AcDbCircle 10=1.0 20=1.0 30=0.0 40=3.0 "
                                         "100=AcDbArc 50=0.0 51=90.0"});
            d.variable("9=$HANDSEED 5=41");
        },
        0x80000 | 0x100000);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(golden("edits.dwp", p.patch()), p.patch());
}

TEST(PatchGolden, TypeChange)
{
    Capture capture;
    Pair p([](Drawing& d) { d.replace("30", {"CIRCLE", "5=30 100=AcDbEntity 8=0 100=AcDbCircle 10=0.0 20=0.0 30=0.0 40=1.0"}); },
           0x80000);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(golden("type-change.dwp", p.patch()), p.patch());
}

// LINE 30 moves into the block (a section change); CIRCLE 31 moves and becomes an ARC as well.
TEST(PatchGolden, SectionChanges)
{
    Capture capture;
    Pair p(
        [](Drawing& d) {
            // Inside the block the line is owned by the block record.
            Obj line = line30("10.0");
            line.groups.insert(4, " 330=1F");
            d.entities.clear();
            d.blocks.insert(d.blocks.begin() + 2, line);
            d.blocks.insert(d.blocks.begin() + 3, {"ARC", "5=31 100=AcDbEntity 8=0 100=AcDbCircle 10=5.0 20=5.0 30=0.0 "
                                                          "40=2.0 100=AcDbArc 50=0.0 51=180.0"});
        },
        0x80000);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(golden("section-change.dwp", p.patch()), p.patch());
}

// The base's $HANDSEED lies above the drawing's; the drawings' own handle seeds stand in the summary.
TEST(PatchGolden, HandseedMismatch)
{
    Capture capture;
    Pair p([](Drawing& d) { d.variable("9=$HANDSEED 5=3F"); }, 0x80000, nullptr, [](Snapshot& base, Snapshot& drawing) {
        setLink(base, 6, L"3A");
        setLink(drawing, 6, L"3B");
    });
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(golden("handseed.dwp", p.patch()), p.patch());
}

// $TDUPDATE is housekeeping (filtered as "time"); $TDINDWG always carries its old value.
TEST(PatchGolden, FilteredHeaderVariables)
{
    Capture capture;
    CiMoxelDwgEngine::fKvDev = 1;
    const Edit edit = [](Drawing& d) {
        d.variable("9=$TDUPDATE 40=2460001.5");
        d.variable("9=$TDINDWG 40=0.0208333333");
    };
    Pair p(edit, 0x200 | 0x80000);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(golden("filtered-header.dwp", p.patch()), p.patch());

    // Left out altogether with 0x8000; the counts stay.
    Pair omitted(edit, 0x200 | 0x8000 | 0x80000);
    ASSERT_TRUE(omitted.ok);
    EXPECT_EQ("; update (1)\n$TDINDWG\t40\t0.0208333333\t(0.0104166667)\n\n; delete (0)\n\n; append (0)\n\n; eof\n",
              omitted.blocks());
}

// The deleted LINE 21 of block DOOR comes back as LINE 41 with the same content: both are filtered.
TEST(PatchGolden, RedefinedBlockPairedByContent)
{
    Capture capture;
    Pair p(
        [](Drawing& d) {
            d.remove("21");
            d.blocks.insert(d.blocks.begin() + 1,
                            {"LINE", "5=41 330=1F 100=AcDbEntity 8=0 100=AcDbLine 10=0.0 20=0.0 30=0.0 11=0.0 21=2.0 31=0.0"});
            d.variable("9=$HANDSEED 5=42");
        },
        0x400 | 0x80000 | 0x100000);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(golden("redefined-block.dwp", p.patch()), p.patch());
}

// Block DOOR becomes GATE and is redefined in the same patch: its contents pair under the new name.
TEST(PatchGolden, RenamedBlock)
{
    Capture capture;
    CiMoxelDwgEngine::mssBlockRenamedPatch.RemoveAll();
    Pair p(
        [](Drawing& d) {
            d.replace("1F", {"BLOCK_RECORD", "5=1F 330=1 100=AcDbSymbolTableRecord 100=AcDbBlockTableRecord 2=GATE"});
            d.replace("20", {"BLOCK", "5=20 330=1F 100=AcDbEntity 8=0 100=AcDbBlockBegin 2=GATE 70=0 10=0.0 20=0.0 "
                                      "30=0.0 3=GATE"});
            d.remove("21");
            d.blocks.insert(d.blocks.begin() + 1,
                            {"LINE", "5=41 330=1F 100=AcDbEntity 8=0 100=AcDbLine 10=0.0 20=0.0 30=0.0 11=0.0 21=2.0 31=0.0"});
            d.variable("9=$HANDSEED 5=42");
        },
        0x400 | 0x80000 | 0x100000);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(golden("renamed-block.dwp", p.patch()), p.patch());
    CString renamed;
    EXPECT_TRUE(CiMoxelDwgEngine::mssBlockRenamedPatch.Lookup(L"DOOR", renamed));
    EXPECT_EQ(CString(L"GATE"), renamed);
}
