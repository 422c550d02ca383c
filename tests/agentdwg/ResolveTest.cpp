// Conflict resolution on real repositories: two users share a project through a folder central, both
// change one drawing, and the second user's sync records the conflict that the agent then resolves.
#include "WorkshareSupport.h"
#include "ACCOUNT.h"
#include "CiMoxelAgentDwg.h"
#include "CiMoxelEngine.h"
#include "MoxelAgentDwgHistory.h"
#include "ifu.h"
#include "kvmodal.h"
#include "uni.h"

#include <gtest/gtest.h>
#include <algorithm>

using namespace wstest;

namespace {

struct Member {
    std::wstring name, root, tracked;
    CString repo() const
    {
        CString repo;
        EXPECT_TRUE(CiDxRepo::kvfolder(&repo, tracked.c_str(), tracked.c_str(), CiDxRepo::dxRepo));
        return repo;
    }
    std::wstring conflicts() const { return std::wstring(repo().GetString()) + L".git\\project.conflicts"; }
};

class ResolveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(engine(), nullptr);
        saved = CiMoxelDwgEngine::sKvLocalCache;
        savedDocs = CiMoxelDwgEngine::sKvHistoryDocs;
        savedAccount = CiMoxelDwgEngine::ACCOUNT;
        CiMoxelDwgEngine::sKvHistoryDocs = (temp.path() + L"History Docs\\").c_str();
        CreateDirectoryW(CiMoxelDwgEngine::sKvHistoryDocs, nullptr);
        central = temp.path() + L"central\\plans.git";
        anna = join(L"Anna", L"plans");
        ben = join(L"Ben", L"plans");
    }
    void TearDown() override
    {
        CiMoxelEngine::m_bTaskCancelled = false;
        CiMoxelDwgEngine::sKvLocalCache = saved;
        CiMoxelDwgEngine::sKvHistoryDocs = savedDocs;
        CiMoxelDwgEngine::ACCOUNT = savedAccount;
    }
    // A member's tracked folder, local repository root and the project file that shares the folder.
    Member join(const std::wstring& name, const std::wstring& folder, const std::wstring& centralName = L"plans")
    {
        Member m{name, temp.path() + L"kv-" + name + L"\\KV\\", temp.path() + name + L"\\" + folder + L"\\"};
        put(m.root + L"keep", "");
        put(m.tracked + L"keep", "");
        act(m);
        const std::wstring address = temp.path() + L"central\\" + centralName + L".git";
        put(std::wstring(m.repo().GetString()) + L".git\\project",
            utf8(L"; Korvane test\ttracking=" + m.tracked + L"\tcentral=" + address + L"\r\n" + m.tracked + L"*\r\n"));
        return m;
    }
    void act(const Member& m)
    {
        CiMoxelDwgEngine::sKvLocalCache = m.root.c_str();
        CStringA name(CW2A(m.name.c_str()));
        CiMoxelDwgEngine::ACCOUNT.adsk_username = name;
        CiMoxelDwgEngine::ACCOUNT.adsk_name = name;
        CiMoxelDwgEngine::ACCOUNT.adsk_email = "noreply@korvane.invalid";
    }
    int sync(const Member& m, const std::wstring& centralAddress)
    {
        act(m);
        CStringArray items, entries, repoFiles;
        items.Add(L"; Korvane test");
        items.Add((m.tracked + L"*;" + m.tracked + L";" + centralAddress).c_str());
        CString repo = m.repo();
        EXPECT_TRUE(CiMoxelDwgEngine::sync_dc_getfiles(entries, items));
        EXPECT_TRUE(CiMoxelDwgEngine::sync_kv_getfiles(repoFiles, &repo, true));
        return CiMoxelDwgEngine::sync(entries, repoFiles, true, false, nullptr, items, nullptr, nullptr);
    }
    int sync(const Member& m) { return sync(m, central); }
    // Both hold a.dwg as "base"; Anna shares her change, Ben changed it too: his sync meets the conflict.
    void bothChangeADrawing()
    {
        put(anna.tracked + L"a.dwg", "base");
        ASSERT_EQ(sync(anna), 1);
        ASSERT_GE(sync(ben), 1);
        put(anna.tracked + L"a.dwg", "Anna's");
        ASSERT_EQ(sync(anna), 1);
        put(ben.tracked + L"a.dwg", "Ben's");
        ASSERT_EQ(sync(ben), 7);
        act(ben);
    }
    void addConflict(const Member& m, const std::wstring& line)
    {
        std::string bytes = kvtest::readFileBytes(m.conflicts());
        put(m.conflicts(), (bytes.empty() ? std::string("\xEF\xBB\xBF") : bytes) + utf8(line) + "\r\n");
    }
    std::wstring line(wchar_t code, const Member& m, const std::wstring& file, const wchar_t* text = L"conflict")
    {
        return std::wstring(1, code) + L"\t" + m.tracked + file + L"\t" + m.repo().GetString() + file + L"\t" + text;
    }
    std::vector<std::string> codes(const Member& m)
    {
        std::vector<std::string> out;
        CStringArray lines;
        if (ifureadfile(&lines, m.conflicts().c_str(), true, true))
            for (int i = 0; i < lines.GetSize(); i++)
                out.push_back(utf8(lines[i].Left(1).GetString()));
        return out;
    }
    std::string file(const Member& m, const std::wstring& name) { return kvtest::readFileBytes(m.tracked + name); }
    // The unattended resolve of the drawing conflict with the side patches on disk: mine's as given,
    // theirs with entity changes.
    void mergeWithMinePatch(const wchar_t* mineSummary, const char* expectedFile, bool resolved);

    kvtest::TempFolder temp;
    std::wstring central;
    Member anna, ben;
    CString saved, savedDocs;
    ACCOUNT savedAccount;
    CiMoxelAgentDwg agent;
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

// Keep Theirs of a file others deleted recycles the user's file; one that cannot go stays a conflict.
TEST_F(ResolveTest, KeepTheirsOfADeletedFileResolvesOnlyWhenTheFileWent)
{
    kvtest::MessageCapture capture;
    const std::wstring kept = ben.tracked + L"kept.dwg", gone = ben.tracked + L"gone.dwg";
    put(kept, "Ben's");
    put(gone, "Ben's");
    HeldOpen held(kept);
    ASSERT_TRUE(held.held());
    const CString repoFile = ben.repo() + L"kept.dwg";
    EXPECT_FALSE(dwghistory::TakeTheirs(L"D", kept.c_str(), repoFile, false));
    held.release();
    EXPECT_TRUE(exists(kept));
    EXPECT_TRUE(dwghistory::TakeTheirs(L"D", gone.c_str(), ben.repo() + L"gone.dwg", false));
    EXPECT_FALSE(exists(gone));
}
