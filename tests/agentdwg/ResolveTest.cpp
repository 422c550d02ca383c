// Conflict resolution on real repositories: two users share a project through a folder central, both
// change one drawing, and the second user's sync records the conflict that the agent then resolves.
#include "SharedProject.h"
#include "CiMoxelAgentDwg.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelEngine.h"
#include "MoxelAgentDwgHistory.h"
#include "ifu.h"
#include "kvmodal.h"
#include "uni.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>

using namespace agentdwgtest;

namespace {

class ResolveTest : public SharedProject {
protected:
    // The unattended resolve of the drawing conflict with the side patches on disk: mine's as given,
    // theirs with entity changes.
    void mergeWithMinePatch(const wchar_t* mineSummary, const char* expectedFile, bool resolved);
};

// The version file of some bytes of Ben's a.dwg in the History Docs folder.
CString versionFile(const std::string& bytes)
{
    return CiMoxelDwgEngine::sKvHistoryDocs + L"a-" + CString(blobId(bytes).substr(0, 5).c_str()) + L".dwg";
}

// A patch whose header says what changed: summary "; N changes\t(dbmod=...)".
void putPatch(const CString& from, const CString& to, const wchar_t* summary)
{
    CString path;
    ASSERT_TRUE(CiDxRepo::verdwpfn(&path, nullptr, from, to, nullptr, CiDxRepo::dxDwp));
    std::wstring text = std::wstring(L"; ****\r\n; Drawing patch v1.0\r\n;\r\n; Created with Korvane 3.2.1.15\r\n; ") +
                        to.GetString() + L"\t(abcdef1)\t(drawing)\r\n; " + from.GetString() +
                        L"\t()\t(previous)\r\n" + summary + L"\t(dxp=18fffe)\t(bhs=100)\t(phs=200)\r\n" +
                        L"; status:success\r\n; ****\r\n\r\n; update\r\n\r\n; delete\r\n\r\n; append\r\n\r\n; eof\r\n";
    put(path.GetString(), utf8(text));
}

void ResolveTest::mergeWithMinePatch(const wchar_t* mineSummary, const char* expectedFile, bool resolved)
{
    kvtest::MessageCapture capture;
    bothChangeADrawing();
    const CString base = versionFile("base"), theirs = versionFile("Anna's"), mine = versionFile("Ben's");
    putPatch(base, mine, mineSummary);
    putPatch(base, theirs, L"; 9 changes\t(dbmod=2101)");
    CString report;
    EXPECT_EQ(agent.resolve(false, nullptr, &report), resolved) << capture.allUtf8();
    EXPECT_EQ(file(ben, L"a.dwg"), expectedFile);
    EXPECT_EQ(exists(ben.conflicts()), !resolved);
}

} // namespace

TEST_F(ResolveTest, KeepMineLeavesEveryUserFileAsItIs)
{
    kvtest::MessageCapture capture;
    bothChangeADrawing();
    put(ben.tracked + L"b.dwg", "Ben's b");
    put(std::wstring(ben.repo().GetString()) + L"b.dwg", "workshare b");
    put(ben.tracked + L"c.txt", "Ben's c");
    addConflict(ben, line(L'R', ben, L"b.dwg"));
    addConflict(ben, line(L'X', ben, L"c.txt"));
    addConflict(ben, line(L'A', ben, L"d.txt"));

    CString report = L"stale";
    EXPECT_TRUE(agent.resolve(true, nullptr, &report)) << capture.allUtf8();
    EXPECT_EQ(file(ben, L"a.dwg"), "Ben's");
    EXPECT_EQ(file(ben, L"b.dwg"), "Ben's b");
    EXPECT_EQ(file(ben, L"c.txt"), "Ben's c");
    EXPECT_EQ(report, L"\n" + CString((ben.tracked + L"a.dwg").c_str()) + L" (keep mine)");
    EXPECT_FALSE(exists(ben.conflicts()));
}

TEST_F(ResolveTest, FailedCopyOrRecycleLeavesTheConflict)
{
    kvtest::MessageCapture capture;
    bothChangeADrawing();
    put(ben.tracked + L"b.dwg", "Ben's b");
    put(std::wstring(ben.repo().GetString()) + L"b.dwg", "workshare b");
    addConflict(ben, line(L'R', ben, L"b.dwg"));
    addConflict(ben, line(L'X', ben, L"gone.txt"));
    HeldOpen held(ben.tracked + L"b.dwg");
    ASSERT_TRUE(held.held());

    CString report;
    EXPECT_FALSE(agent.resolve(false, nullptr, &report));
    held.release();
    EXPECT_EQ(file(ben, L"b.dwg"), "Ben's b");
    // The drawing conflict cannot merge (no drawings here) and is reported; nothing was marked resolved.
    EXPECT_EQ(codes(ben), (std::vector<std::string>{"U", "R", "X"}));
    EXPECT_EQ(report, L"\n" + CString((ben.tracked + L"a.dwg").c_str()));
}

TEST_F(ResolveTest, UnattendedMergeKeepsTheirsWhenMineChangedNothing)
{
    mergeWithMinePatch(L"; 2 changes\t(dbmod=4)", "Anna's", true);
}

// A drawing whose only changes are in the header or OBJECTS is not overwritten by theirs.
TEST_F(ResolveTest, UnattendedMergeKeepsMineHeaderOnlyChanges)
{
    mergeWithMinePatch(L"; 5 changes\t(dbmod=4)", "Ben's", false);
}

TEST_F(ResolveTest, CancelStopsEveryProject)
{
    kvtest::MessageCapture capture;
    Member rooms = join(L"Ben", L"rooms", L"rooms");
    put(ben.tracked + L"a.txt", "a");
    put(rooms.tracked + L"a.txt", "a");
    ASSERT_EQ(sync(ben), 1);
    ASSERT_EQ(sync(rooms, temp.path() + L"central\\rooms.git"), 1);
    for (const Member* m : {&ben, &rooms}) {
        addConflict(*m, line(L'A', *m, L"x.txt"));
        addConflict(*m, line(L'D', *m, L"y.txt"));
    }
    CiMoxelEngine::m_bTaskCancelled = true;
    EXPECT_FALSE(agent.resolve(true, nullptr, nullptr));
    // One line was done before the cancel was seen; the other project was left alone.
    std::vector<std::string> both = codes(ben);
    std::vector<std::string> second = codes(rooms);
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(std::count(both.begin(), both.end(), "."), 1);
    EXPECT_EQ(both.size(), 4u);
}

// Keep Theirs of a file others deleted sends the user's file to the recycle bin, once his version of it
// is in the history.
TEST_F(ResolveTest, KeepTheirsOfADeletedFileRecyclesTheUsersFile)
{
    kvtest::MessageCapture capture;
    const std::wstring gone = ben.tracked + L"gone.dwg";
    put(gone, "shared");
    ASSERT_EQ(sync(ben), 1);
    put(gone, "Ben's");
    EXPECT_TRUE(dwghistory::TakeTheirs(L"D", gone.c_str(), {ben.repo(), ben.repo() + L"gone.dwg"}, false))
        << capture.allUtf8();
    EXPECT_FALSE(exists(gone));
    EXPECT_EQ(wstest::committed(ben.repo().GetString(), "HEAD~1:gone.dwg"), "Ben's");
    EXPECT_EQ(wstest::committed(ben.repo().GetString(), "HEAD:gone.dwg"), "shared");
}

namespace {

// The program keeps drawing snapshots as grid documents; here they stay in memory, keyed by path.
struct StoredSnapshot {
    IRbl links, rows, columns;
    IRb properties;
};
std::map<CString, StoredSnapshot> g_snapshots;

CString snapshotKey(const wchar_t* path)
{
    CString key = path;
    key.MakeLower();
    return key;
}

bool saveSnapshot(const wchar_t* path, const IRb& properties, const IRbl& links, IRbl* rows, IRbl* columns)
{
    StoredSnapshot& s = g_snapshots[snapshotKey(path)];
    s.links.copy(links);
    s.rows.copy(*rows);
    s.columns.copy(*columns);
    s.properties = properties;
    return kvtest::writeFileBytes(path, "snapshot");
}

bool readSnapshot(const wchar_t* path, IRbl* links, IRbl* rows, IRbl* columns, IRb* properties)
{
    auto found = g_snapshots.find(snapshotKey(path));
    if (found == g_snapshots.end())
        return false;
    links->copy(found->second.links);
    rows->copy(found->second.rows);
    columns->copy(found->second.columns);
    if (properties)
        *properties = found->second.properties;
    return true;
}

// The floor plan of the merge fixtures with its TEXT 49 on another layer.
std::string planWithText49On(const std::string& layer)
{
    std::string plan = kvtest::readFileBytes(kvtest::testData(L"tests\\fixtures\\merge\\base-demo-A.dxf"));
    const size_t text = plan.find("TEXT\n  5\n49\n");
    const size_t at = plan.find("  8\nNOTES\n", text);
    EXPECT_NE(text, std::string::npos);
    EXPECT_NE(at, std::string::npos);
    return plan.replace(at + 4, 5, layer);
}

// Real drawings (DWG through the drawing database library of the AutoCAD stand-ins): both members put
// the plan's TEXT 49 on another layer, Ben on DOORS first, then Anna on WALLS; her sync meets the
// conflict.
class DrawingConflict : public SharedProject {
protected:
    void SetUp() override
    {
        SharedProject::SetUp();
        CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
        savedSave = manager->m_pfnSaveData;
        savedRead = manager->m_pfnReadData;
        manager->m_pfnSaveData = saveSnapshot;
        manager->m_pfnReadData = readSnapshot;
        CiMoxelDwgEngine::bDbx = 1;
        CiMoxelDwgEngine::sAcCoreExe =
            (kvtest::binFolder() + L"..\\acad-standin\\R26\\accoreconsole.exe").c_str();
        ASSERT_NO_FATAL_FAILURE(drawing(L"NOTES", anna.tracked + L"plan.dwg"));
        ASSERT_EQ(sync(anna), 1);
        ASSERT_GE(sync(ben), 1);
        ASSERT_NO_FATAL_FAILURE(drawing(L"DOORS", ben.tracked + L"plan.dwg"));
        ASSERT_EQ(sync(ben), 1);
        ASSERT_NO_FATAL_FAILURE(drawing(L"WALLS", anna.tracked + L"plan.dwg"));
        annas = kvtest::readFileBytes(anna.tracked + L"plan.dwg");
        ASSERT_EQ(sync(anna), 7);
        act(anna);
    }
    void TearDown() override
    {
        CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
        manager->m_pfnSaveData = savedSave;
        manager->m_pfnReadData = savedRead;
        g_snapshots.clear();
        SharedProject::TearDown();
    }
    void drawing(const std::wstring& layer, const std::wstring& dwg)
    {
        const std::wstring dxf = temp.path() + L"plan-" + layer + L".dxf";
        ASSERT_TRUE(kvtest::writeFileBytes(dxf, planWithText49On(utf8(layer))));
        int status = 0;
        CStringA error;
        ASSERT_TRUE(CiMoxelDwgEngine::dxfin(dxf.c_str(), dwg.c_str(), &status, &error, false)) << error.GetString();
    }
    // Whether a repository's history holds a version of plan.dwg with these bytes.
    bool inHistory(const std::wstring& repository, const std::string& bytes)
    {
        std::string all;
        hostGit(repository, "rev-list --objects --all", &all);
        return all.find(blobId(bytes)) != std::string::npos;
    }
    // Made before the set-up installs the snapshot store: a capture starts from a fresh manager.
    kvtest::MessageCapture capture;
    std::string annas; // Anna's drawing as her conflicting sync found it
    CiMoxelAgentManager::PFNSAVEDATA savedSave = nullptr;
    CiMoxelAgentManager::PFNREADDATA savedRead = nullptr;
};

} // namespace

// Both changed one object: the unattended resolve (Resolve Now) merges instead of taking Anna's drawing
// for unchanged, names her change that the workshare's replaces, and keeps her drawing in the history
// that her next sync shares.
TEST_F(DrawingConflict, ResolveNowNamesTheReplacedChangeAndKeepsTheDrawing)
{
    std::wstring repo = anna.repo().GetString();
    EXPECT_FALSE(inHistory(repo, annas));
    CString report;
    EXPECT_TRUE(agent.resolve(false, nullptr, &report)) << capture.allUtf8();
    EXPECT_GE(report.Find(L"49 (TEXT) 8 WALLS"), 0) << utf8(report.GetString());
    EXPECT_FALSE(capture.has(L"No entities or tables were modified in your drawing.")) << capture.allUtf8();
    EXPECT_FALSE(exists(anna.conflicts()));
    EXPECT_TRUE(inHistory(repo, annas));
    // The newest version is still the workshare's: Ben's.
    EXPECT_EQ(kvtest::readFileBytes(repo + L"plan.dwg"), kvtest::readFileBytes(ben.tracked + L"plan.dwg"));

    EXPECT_GE(sync(anna), 1) << capture.allUtf8();
    EXPECT_TRUE(inHistory(central, annas));
    EXPECT_TRUE(inHistory(central, kvtest::readFileBytes(ben.tracked + L"plan.dwg")));
    for (const std::wstring& r : {repo, central}) {
        std::string out;
        EXPECT_EQ(hostGit(r, "fsck --full --strict", &out), 0) << out;
    }
}

// Resolve... in the history on the same conflict: both sides changed the object, so it is no one-sided
// conflict; nothing is resolved and Anna's drawing stays.
TEST_F(DrawingConflict, ResolveSaysBothChangedTheObject)
{
    CArray<UFILES*, UFILES*> history;
    ASSERT_TRUE(CiMoxelDwgEngine::history(anna.repo(), &history, nullptr, nullptr, nullptr, nullptr));
    const CString repoFile = anna.repo() + L"plan.dwg";
    CStringArray lines;
    ASSERT_TRUE(ifureadfile(&lines, anna.conflicts().c_str(), true, true));
    CString base, theirs, mine = (anna.tracked + L"plan.dwg").c_str();
    int baseIndex = 0;
    ASSERT_TRUE(dwghistory::GetConflictVersions(history, anna.repo(), repoFile, lines[0], &base, &theirs, &baseIndex));
    for (int i = 0; i < history.GetSize(); i++)
        uReleaseFileNames(history[i]);
    EXPECT_FALSE(dwghistory::MergeConflict(&mine, base, theirs, 0, true, baseIndex, {anna.repo(), repoFile}));
    EXPECT_EQ(KvModal::GetCount(), 0) << "no question: " << utf8(KvModal::GetRecord(0).text.GetString());
    EXPECT_TRUE(capture.hasPrefix(L"Workshare conflict. The same drawing object was modified. ")) << capture.allUtf8();
    EXPECT_TRUE(capture.has(L"Your drawing has 1 changes with 1 conflicts (0 hard).")) << capture.allUtf8();
    EXPECT_EQ(file(anna, L"plan.dwg"), annas);
}
