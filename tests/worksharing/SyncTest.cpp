// Two users share a project through a folder central: each has a tracked folder and a local
// repository root of their own, and syncs in turn. Every repository stays readable by the host's git.
#include "WorkshareSupport.h"
#include "ACCOUNT.h"
#include "Workshare.h"
#include "ifu.h"
#include "kvmodal.h"

#include <gtest/gtest.h>
#include <set>

using namespace wstest;

namespace {

struct User {
    std::wstring name, root, tracked;
    CString repo() const
    {
        CString repo;
        CiDxRepo::kvfolder(&repo, tracked.c_str(), tracked.c_str(), CiDxRepo::dxRepo);
        return repo;
    }
};

class SyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(engine(), nullptr);
        saved = CiMoxelDwgEngine::sKvLocalCache;
        savedAccount = CiMoxelDwgEngine::ACCOUNT;
        central = temp.path() + L"central\\plans.git";
        anna = join(L"Anna");
        ben = join(L"Ben");
    }
    void TearDown() override
    {
        CiMoxelDwgEngine::sKvLocalCache = saved;
        CiMoxelDwgEngine::ACCOUNT = savedAccount;
    }
    // A user's tracked folder and local repository root, and the project file that shares the folder.
    User join(const std::wstring& name, const std::wstring& centralAddress = L"")
    {
        User user{name, temp.path() + L"kv-" + name + L"\\KV\\", temp.path() + name + L"\\plans\\"};
        CreateDirectoryW((temp.path() + L"kv-" + name).c_str(), nullptr);
        CreateDirectoryW(user.root.c_str(), nullptr);
        CreateDirectoryW((temp.path() + name).c_str(), nullptr);
        CreateDirectoryW(user.tracked.c_str(), nullptr);
        act(user);
        std::wstring address = centralAddress.empty() ? central : centralAddress;
        put(std::wstring(user.repo().GetString()) + L".git\\project",
            utf8(L"; Korvane test\ttracking=" + user.tracked + L"\tcentral=" + address + L"\r\n" + user.tracked +
                 L"*\r\n"));
        return user;
    }
    void act(const User& user)
    {
        CiMoxelDwgEngine::sKvLocalCache = user.root.c_str();
        CStringA name(CW2A(user.name.c_str()));
        CiMoxelDwgEngine::ACCOUNT.adsk_username = name;
        CiMoxelDwgEngine::ACCOUNT.adsk_name = name;
        CiMoxelDwgEngine::ACCOUNT.adsk_email = "noreply@korvane.invalid";
    }
    void itemsOf(CStringArray& items, const User& user)
    {
        items.RemoveAll();
        items.Add(L"; Korvane test");
        items.Add((user.tracked + L"*;" + user.tracked + L";" + central).c_str());
    }
    // One single-project sync of the user's project, as the drawing agent runs it.
    int sync(const User& user, const wchar_t* comment = nullptr, void (*progress)(int, const wchar_t*) = nullptr)
    {
        act(user);
        CStringArray items, entries, repoFiles;
        itemsOf(items, user);
        CString repo = user.repo();
        CiMoxelDwgEngine::sync_dc_getfiles(entries, items);
        CiMoxelDwgEngine::sync_kv_getfiles(repoFiles, &repo, true);
        return CiMoxelDwgEngine::sync(entries, repoFiles, true, false, comment, items, progress, nullptr);
    }
    std::string file(const User& user, const std::wstring& name) { return kvtest::readFileBytes(user.tracked + name); }
    void checkHostGit()
    {
        for (const std::wstring& repo : {std::wstring(anna.repo().GetString()), std::wstring(ben.repo().GetString()),
                                         central}) {
            if (!exists(repo))
                continue;
            std::string out;
            EXPECT_EQ(hostGit(repo, "fsck --full --strict", &out), 0) << utf8(repo) << "\n" << out;
            EXPECT_EQ(hostGit(repo, "log --oneline", &out), 0) << utf8(repo) << "\n" << out;
        }
    }
    // The blob ids of a file in every commit of the user's history, newest first.
    std::vector<std::string> versions(const User& user, const wchar_t* name, std::vector<CString>* authors = nullptr)
    {
        act(user);
        CArray<UFILES*, UFILES*> files;
        CStringArray texts, dates;
        std::vector<std::string> ids;
        EXPECT_TRUE(CiMoxelDwgEngine::history(user.repo(), &files, &dates, nullptr, &texts, nullptr));
        for (int i = 0; i < files.GetSize(); ++i) {
            for (UFILES* f = files[i]; f; f = f->next)
                if (wcscmp(f->name, name) == 0 && (ids.empty() || ids.back() != hex(f->id))) {
                    ids.push_back(hex(f->id));
                    if (authors)
                        authors->push_back(texts[i].SpanExcluding(L"\t"));
                }
            uReleaseFileNames(files[i]);
        }
        return ids;
    }

    kvtest::TempFolder temp;
    std::wstring central;
    User anna, ben;
    CString saved;
    ACCOUNT savedAccount;
};

} // namespace

TEST_F(SyncTest, TwoUsersShareTheirWorkAndItsHistory)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "a by Anna");
    put(anna.tracked + L"rooms\\b.dwg", "b by Anna");
    ASSERT_EQ(sync(anna, L"first plans"), 1) << capture.allUtf8();
    EXPECT_TRUE(exists(central + L"\\config"));

    ASSERT_GE(sync(ben), 1) << capture.allUtf8();
    EXPECT_EQ(file(ben, L"a.dwg"), "a by Anna");
    EXPECT_EQ(file(ben, L"rooms\\b.dwg"), "b by Anna");

    put(anna.tracked + L"a.dwg", "a changed by Anna");
    put(ben.tracked + L"rooms\\b.dwg", "b changed by Ben");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    EXPECT_EQ(sync(ben), 4) << capture.allUtf8(); // Anna's a.dwg came in, Ben's b.dwg went out
    EXPECT_EQ(sync(anna), 4) << capture.allUtf8();
    for (const User* user : {&anna, &ben}) {
        EXPECT_EQ(file(*user, L"a.dwg"), "a changed by Anna");
        EXPECT_EQ(file(*user, L"rooms\\b.dwg"), "b changed by Ben");
    }
    EXPECT_FALSE(exists(std::wstring(anna.repo().GetString()) + L".git\\project.conflicts"));

    std::vector<CString> authors;
    std::vector<std::string> ids = versions(anna, L"rooms/b.dwg", &authors);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1], blobId("b by Anna"));
    EXPECT_EQ(authors, (std::vector<CString>{L"Ben", L"Anna"}));

    // The older version written out is what was committed, byte for byte.
    UFILES entry{};
    for (int i = 0; i < 20; ++i)
        entry.id[i] = static_cast<BYTE>(std::stoi(ids[1].substr(2 * i, 2), nullptr, 16));
    std::wstring older = temp.path() + L"b-older.dwg";
    ASSERT_TRUE(CiMoxelDwgEngine::history_blob(anna.repo(), older.c_str(), &entry, false)) << capture.allUtf8();
    EXPECT_EQ(kvtest::readFileBytes(older), "b by Anna");
    checkHostGit();
}

TEST_F(SyncTest, BothChangeOneDrawingAndNeitherVersionIsLost)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "base");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    ASSERT_GE(sync(ben), 1) << capture.allUtf8();

    put(anna.tracked + L"a.dwg", "Anna's");
    put(ben.tracked + L"a.dwg", "Ben's");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    EXPECT_EQ(sync(ben), 7) << capture.allUtf8();
    EXPECT_TRUE(capture.has(L"A workshared file was changed by you and others."));
    EXPECT_EQ(file(ben, L"a.dwg"), "Ben's");
    CStringArray lines;
    ASSERT_TRUE(ifureadfile(&lines, ben.repo() + L".git\\project.conflicts", true, true));
    ASSERT_EQ(lines.GetSize(), 1);
    CString expected;
    expected.Format(L"U\t%sa.dwg\t%sa.dwg\tconflict: updated (remote) updated (local) (base=%hs)",
                    ben.tracked.c_str(), ben.repo().GetString(), blobId("base").c_str());
    EXPECT_EQ(lines[0], expected);
    // Ben's repository holds Anna's version; Ben's own stays in his folder.
    EXPECT_EQ(kvtest::readFileBytes(std::wstring(ben.repo().GetString()) + L"a.dwg"), "Anna's");

    // The three-way merge is the caller's: here Ben keeps his version ("Keep mine") and syncs.
    KvModal::Push(IDYES);
    EXPECT_EQ(sync(ben), 1) << capture.allUtf8();
    EXPECT_FALSE(exists(std::wstring(ben.repo().GetString()) + L".git\\project.conflicts"));
    EXPECT_EQ(sync(anna), 4) << capture.allUtf8();
    EXPECT_EQ(file(anna, L"a.dwg"), "Ben's");
    // Commits of one second have no order among themselves: the newest version first, the others kept.
    std::vector<std::string> ids = versions(anna, L"a.dwg");
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], blobId("Ben's"));
    EXPECT_EQ(std::set<std::string>(ids.begin() + 1, ids.end()), (std::set<std::string>{blobId("Anna's"), blobId("base")}));
    checkHostGit();
}

TEST_F(SyncTest, AnInterruptedSyncCompletesNextTime)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "a1");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    KvGit* git = engine();
    CStringA repo = utf8(std::wstring(anna.repo().GetString()).substr(0, anna.repo().GetLength() - 1)).c_str();

    // Ended between commit and push: the commit is shared by the next sync.
    put(anna.tracked + L"a.dwg", "a2");
    put(std::wstring(anna.repo().GetString()) + L"a.dwg", "a2");
    ASSERT_TRUE(git->StageAll(repo));
    ASSERT_TRUE(git->Commit(repo, "KV:add=0 update=1 delete=0 "));
    // Ended during the copy: a half-written file and a leftover safety copy in the repository.
    put(anna.tracked + L"b.dwg", "b1");
    put(std::wstring(anna.repo().GetString()) + L"b.dwg", "b");
    put(std::wstring(anna.repo().GetString()) + L"a.dwg.~kv", "a2");
    checkHostGit();

    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    ASSERT_GE(sync(ben), 1) << capture.allUtf8();
    EXPECT_EQ(file(ben, L"a.dwg"), "a2");
    EXPECT_EQ(file(ben, L"b.dwg"), "b1");
    EXPECT_FALSE(exists(std::wstring(anna.repo().GetString()) + L"a.dwg.~kv"));
    checkHostGit();
}

namespace {
std::wstring g_brokenRef;
std::string g_savedRef;
bool g_broken = false;
// At 70 % the commit is made and sharing begins: the fetched central branch turns unreadable.
void breakFetchedBranch(int percent, const wchar_t*)
{
    if (percent == 70 && !g_broken) {
        g_broken = true;
        g_savedRef = kvtest::readFileBytes(g_brokenRef);
        kvtest::writeFileBytes(g_brokenRef, "not a reference\n");
    }
}
} // namespace

// A merge that fails before the push shares nothing of that project and says so.
TEST_F(SyncTest, AFailedMergeIsNotPushed)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "a1");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    std::string before = kvtest::readFileBytes(central + L"\\refs\\heads\\main");
    ASSERT_FALSE(before.empty());

    put(anna.tracked + L"a.dwg", "a2");
    g_brokenRef = std::wstring(anna.repo().GetString()) + L".git\\refs\\remotes\\origin\\main";
    g_broken = false;
    EXPECT_EQ(sync(anna, nullptr, breakFetchedBranch), 0);
    ASSERT_TRUE(g_broken);
    ASSERT_FALSE(g_savedRef.empty());
    EXPECT_TRUE(capture.has(L"Could not merge: ")) << capture.allUtf8();
    EXPECT_EQ(kvtest::readFileBytes(central + L"\\refs\\heads\\main"), before);

    kvtest::writeFileBytes(g_brokenRef, g_savedRef);
    ASSERT_GE(sync(anna), 1) << capture.allUtf8();
    EXPECT_NE(kvtest::readFileBytes(central + L"\\refs\\heads\\main"), before);
    checkHostGit();
}

// Several workshares in one sync: an unreachable one is dropped after one question, the others sync.
TEST_F(SyncTest, AnUnreachableWorkshareIsDroppedFromTheSync)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "a1");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    // A second project of Anna's whose central has gone.
    User other{L"Anna", anna.root, temp.path() + L"Anna\\other\\"};
    CreateDirectoryW(other.tracked.c_str(), nullptr);
    std::wstring gone = temp.path() + L"gone\\other.git";
    put(std::wstring(other.repo().GetString()) + L".git\\project",
        utf8(L"; Korvane test\ttracking=" + other.tracked + L"\tcentral=" + gone + L"\r\n" + other.tracked + L"*\r\n"));
    KvGit* git = engine();
    CStringA otherRepo = utf8(std::wstring(other.repo().GetString()).substr(0, other.repo().GetLength() - 1)).c_str();
    ASSERT_TRUE(git->Init(otherRepo, nullptr));
    ASSERT_TRUE(git->SetRemote(otherRepo, utf8(gone).c_str()));

    act(anna);
    CStringArray items, entries, repoFiles;
    itemsOf(items, anna);
    items.Add((other.tracked + L"*;" + other.tracked + L";" + gone).c_str());
    CiMoxelDwgEngine::sync_dc_getfiles(entries, items);
    CiMoxelDwgEngine::sync_kv_getfiles(repoFiles, nullptr, false);
    put(anna.tracked + L"a.dwg", "a2");
    CiMoxelDwgEngine::sync_dc_getfiles(entries, items);
    KvModal::Push(IDYES);
    EXPECT_EQ(CiMoxelDwgEngine::sync(entries, repoFiles, false, false, nullptr, items, nullptr, nullptr), 6)
        << capture.allUtf8();
    ASSERT_EQ(capture.boxes().size(), 1u);
    EXPECT_EQ(capture.boxes()[0].Left(40), L"Cannot update from a central workshare. ");
    EXPECT_GE(capture.boxes()[0].Find(L"Ignore and continue to sync other workshares?"), 0);
    EXPECT_TRUE(capture.has((other.tracked + L"* (offline)").c_str())) << capture.allUtf8();
    EXPECT_EQ(items.GetSize(), 2);
    ASSERT_GE(sync(ben), 1);
    EXPECT_EQ(file(ben, L"a.dwg"), "a2");
}

namespace {
std::wstring g_carl, g_central;
bool g_carlPushed = false;
// At 70 % Anna's commit is made: another member shares a commit first, so that her push is refused.
void carlSharesFirst(int percent, const wchar_t*)
{
    if (percent != 70 || g_carlPushed)
        return;
    g_carlPushed = true;
    KvGit* git = engine();
    std::string repo = utf8(g_carl), central = utf8(g_central);
    std::string dir = "--git-dir=" + repo;
    const char* name[] = {git->ProgramName(), dir.c_str(), "config", "user.name", "Carl"};
    const char* email[] = {git->ProgramName(), dir.c_str(), "config", "user.email", "noreply@korvane.invalid"};
    KvGitStrings changed{};
    bool done = git->Init(repo.c_str(), nullptr) && git->RunCommand(5, name) == 0 && git->RunCommand(5, email) == 0 &&
                git->Clone(repo.c_str(), central.c_str(), &changed, nullptr);
    for (int i = 0; i < changed.count; ++i)
        free(changed.texts[i]);
    free(changed.texts);
    changed = KvGitStrings{};
    done = done && git->Merge(repo.c_str(), &changed, false);
    for (int i = 0; i < changed.count; ++i)
        free(changed.texts[i]);
    free(changed.texts);
    put(g_carl + L"\\c.dwg", "c by Carl");
    g_carlPushed = done && git->StageAll(repo.c_str()) && git->Commit(repo.c_str(), "Carl's") &&
                   git->Push(repo.c_str(), central.c_str());
}
} // namespace

// The central moved on between the fetch and the push: the push is refused, the sync says so and
// goes on, and the next sync merges and shares both.
TEST_F(SyncTest, ARefusedPushIsSharedByTheNextSync)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "a1");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    put(anna.tracked + L"a.dwg", "a2");
    g_carl = temp.path() + L"carl";
    g_central = central;
    g_carlPushed = false;
    EXPECT_EQ(sync(anna, nullptr, carlSharesFirst), 1) << capture.allUtf8();
    ASSERT_TRUE(g_carlPushed);
    EXPECT_TRUE(capture.hasPrefix(L"The central workshare was updated by others just now. Your local changes were "
                                  L"not shared.")) << capture.allUtf8();

    EXPECT_EQ(sync(anna), 5) << capture.allUtf8();
    EXPECT_EQ(file(anna, L"c.dwg"), "c by Carl");
    ASSERT_GE(sync(ben), 1) << capture.allUtf8();
    EXPECT_EQ(file(ben, L"a.dwg"), "a2");
    EXPECT_EQ(file(ben, L"c.dwg"), "c by Carl");
    checkHostGit();
}
