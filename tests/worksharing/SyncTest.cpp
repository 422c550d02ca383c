// Two users share a project through a folder central: each has a tracked folder and a local
// repository root of their own, and syncs in turn. Every repository stays readable by the host's git.
#include "WorkshareSupport.h"
#include "ACCOUNT.h"
#include "Workshare.h"
#include "ifu.h"
#include "kvmodal.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <tuple>
#include <set>

using namespace wstest;

namespace {

struct User {
    std::wstring name, root, tracked;
    std::vector<std::wstring> files; // the files the project tracks; none: the folder with its sub-folders
    std::vector<std::wstring> itemLines() const
    {
        if (files.empty())
            return {tracked + L"*"};
        std::vector<std::wstring> lines;
        for (const std::wstring& file : files)
            lines.push_back(tracked + file);
        return lines;
    }
    CString repo() const
    {
        CString repo;
        EXPECT_TRUE(CiDxRepo::kvfolder(&repo, tracked.c_str(), tracked.c_str(), CiDxRepo::dxRepo));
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
    User join(const std::wstring& name, const std::wstring& centralAddress = L"",
              const std::vector<std::wstring>& files = {})
    {
        User user{name, temp.path() + L"kv-" + name + L"\\KV\\", temp.path() + name + L"\\plans\\", files};
        CreateDirectoryW((temp.path() + L"kv-" + name).c_str(), nullptr);
        CreateDirectoryW(user.root.c_str(), nullptr);
        CreateDirectoryW((temp.path() + name).c_str(), nullptr);
        CreateDirectoryW(user.tracked.c_str(), nullptr);
        act(user);
        std::wstring address = centralAddress.empty() ? central : centralAddress;
        std::wstring project = L"; Korvane test\ttracking=" + user.tracked + L"\tcentral=" + address + L"\r\n";
        for (const std::wstring& line : user.itemLines())
            project += line + L"\r\n";
        put(std::wstring(user.repo().GetString()) + L".git\\project", utf8(project));
        return user;
    }
    void act(const User& user) { actAs(user.root, user.name); }
    void itemsOf(CStringArray& items, const User& user)
    {
        items.RemoveAll();
        items.Add(L"; Korvane test");
        for (const std::wstring& line : user.itemLines())
            items.Add((line + L";" + user.tracked + L";" + central).c_str());
    }
    // One single-project sync of the user's project, as the drawing agent runs it.
    int sync(const User& user, const wchar_t* comment = nullptr, void (*progress)(int, const wchar_t*) = nullptr)
    {
        act(user);
        CStringArray items, entries, repoFiles;
        itemsOf(items, user);
        CString repo = user.repo();
        EXPECT_TRUE(CiMoxelDwgEngine::sync_dc_getfiles(entries, items));
        EXPECT_TRUE(CiMoxelDwgEngine::sync_kv_getfiles(repoFiles, &repo, true));
        return CiMoxelDwgEngine::sync(entries, repoFiles, true, false, comment, items, progress, nullptr);
    }
    std::string file(const User& user, const std::wstring& name) { return kvtest::readFileBytes(user.tracked + name); }
    // korvane-demo's unattended "ws sync" of the user's projects, in a child process.
    std::unique_ptr<DemoRun> demoSync(const User& user)
    {
        std::wstring root = user.root.substr(0, user.root.size() - 1);
        return std::make_unique<DemoRun>(L"ws sync \"" + root + L"\" " + user.name);
    }
    // Both users hold a.dwg as "base"; then Anna shares her change of it.
    void annaUpdatesADrawingOfBoth()
    {
        put(anna.tracked + L"a.dwg", "base");
        ASSERT_EQ(sync(anna), 1);
        ASSERT_GE(sync(ben), 1);
        put(anna.tracked + L"a.dwg", "Anna's");
        ASSERT_EQ(sync(anna), 1);
    }
    // As above while Ben changes it too: his sync meets the conflict.
    void bothChangeADrawing()
    {
        annaUpdatesADrawingOfBoth();
        put(ben.tracked + L"a.dwg", "Ben's");
        EXPECT_EQ(sync(ben), 7);
    }
    // The central's latest version of a drawing, which the user's next sync brings to his folder.
    void latestIs(const User& user, const std::wstring& name, const std::string& bytes)
    {
        EXPECT_EQ(committed(central, "main:" + utf8(name)), bytes);
        ASSERT_GE(sync(user), 1);
        EXPECT_EQ(file(user, name), bytes);
        checkHostGit();
    }
    std::wstring repoFile(const User& user, const std::wstring& name)
    {
        act(user);
        return std::wstring(user.repo().GetString()) + name;
    }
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
    bothChangeADrawing();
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
    User other{L"Anna", anna.root, temp.path() + L"Anna\\other\\", {}};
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
    ASSERT_TRUE(CiMoxelDwgEngine::sync_dc_getfiles(entries, items));
    ASSERT_TRUE(CiMoxelDwgEngine::sync_kv_getfiles(repoFiles, nullptr, false));
    put(anna.tracked + L"a.dwg", "a2");
    ASSERT_TRUE(CiMoxelDwgEngine::sync_dc_getfiles(entries, items));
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
int g_carlPushes = 0, g_carlWanted = 1;
// Another member shares a commit of his own (made and sent at once), his repository set up the
// first time.
bool carlShares()
{
    KvGit* git = engine();
    std::string repo = utf8(g_carl), central = utf8(g_central);
    if (g_carlPushes == 0) {
        std::string dir = "--git-dir=" + repo;
        const char* name[] = {git->ProgramName(), dir.c_str(), "config", "user.name", "Carl"};
        const char* email[] = {git->ProgramName(), dir.c_str(), "config", "user.email", "noreply@korvane.invalid"};
        KvGitStrings changed{};
        bool ready = git->Init(repo.c_str(), nullptr) && git->RunCommand(5, name) == 0 &&
                     git->RunCommand(5, email) == 0 && git->Clone(repo.c_str(), central.c_str(), &changed, nullptr);
        for (int i = 0; i < changed.count; ++i)
            free(changed.texts[i]);
        free(changed.texts);
        changed = KvGitStrings{};
        ready = ready && git->Merge(repo.c_str(), &changed, false);
        for (int i = 0; i < changed.count; ++i)
            free(changed.texts[i]);
        free(changed.texts);
        if (!ready)
            return false;
    }
    put(g_carl + L"\\c.dwg", "c by Carl " + std::to_string(++g_carlPushes));
    return git->StageAll(repo.c_str()) && git->Commit(repo.c_str(), "Carl's") && git->Push(repo.c_str(), central.c_str());
}
// At 70 % Anna's commit is made: another member shares first, so that her push is refused; while she
// catches up he shares again, as many times as wanted.
void carlSharesFirst(int percent, const wchar_t* text)
{
    bool catchingUp = text && wcsstr(text, L"The central workshare was updated by others just now") != nullptr;
    if ((percent == 70 && g_carlPushes == 0) || (catchingUp && g_carlPushes < g_carlWanted))
        carlShares();
}
} // namespace

// The central moved on between the fetch and the push: the push is refused, and the same sync merges
// the other member's commit in and sends Anna's again.
TEST_F(SyncTest, ARefusedPushIsMergedAndSentAgain)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "a1");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    put(anna.tracked + L"a.dwg", "a2");
    g_carl = temp.path() + L"carl";
    g_central = central;
    g_carlPushes = 0;
    g_carlWanted = 1;
    EXPECT_EQ(sync(anna, nullptr, carlSharesFirst), 5) << capture.allUtf8();
    EXPECT_EQ(g_carlPushes, 1);
    EXPECT_FALSE(capture.has(L"Your local changes were not shared.")) << capture.allUtf8();
    EXPECT_EQ(committed(central, "main:a.dwg"), "a2");
    EXPECT_EQ(file(anna, L"c.dwg"), "c by Carl 1");
    ASSERT_GE(sync(ben), 1) << capture.allUtf8();
    EXPECT_EQ(file(ben, L"a.dwg"), "a2");
    EXPECT_EQ(file(ben, L"c.dwg"), "c by Carl 1");
    checkHostGit();
}

// A central that moves on at every attempt: after a few, the sync says the changes were not shared and
// that it is incomplete; the next sync shares them.
TEST_F(SyncTest, APushRefusedEachTimeLeavesTheSyncIncomplete)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "a1");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    put(anna.tracked + L"a.dwg", "a2");
    g_carl = temp.path() + L"carl";
    g_central = central;
    g_carlPushes = 0;
    g_carlWanted = 10;
    EXPECT_EQ(sync(anna, nullptr, carlSharesFirst), CiMoxelDwgEngine::syncIncomplete) << capture.allUtf8();
    EXPECT_TRUE(capture.hasPrefix(L"The central workshare was updated by others just now. Your local changes were "
                                  L"not shared.")) << capture.allUtf8();
    EXPECT_TRUE(capture.has(L"The local changes of 1 projects were not shared")) << capture.allUtf8();
    EXPECT_EQ(g_carlPushes, 3);
    EXPECT_EQ(committed(central, "main:a.dwg"), "a1");
    EXPECT_GE(sync(anna), 1) << capture.allUtf8();
    EXPECT_EQ(committed(central, "main:a.dwg"), "a2");
    EXPECT_EQ(committed(central, "main:c.dwg"), "c by Carl 3");
    checkHostGit();
}

// Anna and Ben sync changes of different drawings at the same moment, each in a process of his own, a
// few times: a run that ends "done" has shared its change; none leaves it unshared without saying so.
TEST_F(SyncTest, TwoSyncsAtTheSameMomentShareBothChanges)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "a0");
    put(anna.tracked + L"b.dwg", "b0");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    ASSERT_GE(sync(ben), 1) << capture.allUtf8();
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        const std::string a = "a by Anna " + std::to_string(round), b = "b by Ben " + std::to_string(round);
        put(anna.tracked + L"a.dwg", a);
        put(ben.tracked + L"b.dwg", b);
        std::unique_ptr<DemoRun> annas = demoSync(anna), bens = demoSync(ben);
        const int annaExit = annas->wait(120000), benExit = bens->wait(120000);
        for (auto [exitCode, run, drawing, bytes] :
             {std::tuple{annaExit, annas.get(), "main:a.dwg", a}, std::tuple{benExit, bens.get(), "main:b.dwg", b}}) {
            const std::string out = run->output();
            if (exitCode == 0)
                EXPECT_EQ(committed(central, drawing), bytes) << out;
            else
                EXPECT_NE(out.find("result 8 (incomplete)"), std::string::npos) << out;
            EXPECT_EQ(out.find("Your local changes were not shared.") != std::string::npos, exitCode != 0) << out;
        }
        // Whatever a run left, the next syncs share.
        ASSERT_GE(sync(anna), 1) << capture.allUtf8();
        ASSERT_GE(sync(ben), 1) << capture.allUtf8();
        EXPECT_EQ(committed(central, "main:a.dwg"), a);
        EXPECT_EQ(committed(central, "main:b.dwg"), b);
    }
    checkHostGit();
}

namespace {

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

// Ben's copy of a drawing is open in another program while Anna's update of it arrives: his
// unattended sync asks a few times, leaves the update waiting and says the sync is incomplete; it
// never shares his old drawing back. His next sync, with the drawing closed, brings the update in.
TEST_F(SyncTest, AnUpdateOfADrawingInUseWaitsForTheNextSync)
{
    kvtest::MessageCapture capture;
    annaUpdatesADrawingOfBoth();
    HeldOpen held(ben.tracked + L"a.dwg");
    ASSERT_TRUE(held.held());
    std::unique_ptr<DemoRun> run = demoSync(ben);
    ASSERT_TRUE(run->started());
    int exitCode = run->wait(60000);
    std::string out = run->output();
    EXPECT_EQ(exitCode, 1) << out;
    EXPECT_NE(out.find("result 8 (incomplete)"), std::string::npos) << out;
    EXPECT_NE(out.find("Workshare updates of 1 projects wait for files in use."), std::string::npos) << out;
    EXPECT_GE(count(out, "? Write protected."), 1u) << out;
    EXPECT_LE(count(out, "? Write protected."), 3u) << out;
    EXPECT_EQ(committed(central, "main:a.dwg"), "Anna's");
    held.release();
    EXPECT_EQ(file(ben, L"a.dwg"), "base");

    EXPECT_EQ(sync(ben), 4) << capture.allUtf8();
    EXPECT_EQ(file(ben, L"a.dwg"), "Anna's");
    EXPECT_FALSE(exists(repoFile(ben, L".git\\project.pending")));
    EXPECT_EQ(committed(central, "main:a.dwg"), "Anna's");
    checkHostGit();
}

// The same sync ended from outside while it waits for the drawing: the next sync does not take Ben's
// old drawing for his change, and Anna's version stays the latest.
TEST_F(SyncTest, ASyncEndedWhileADrawingIsInUseNeverSharesTheOldDrawing)
{
    kvtest::MessageCapture capture;
    annaUpdatesADrawingOfBoth();
    {
        HeldOpen held(ben.tracked + L"a.dwg");
        ASSERT_TRUE(held.held());
        std::unique_ptr<DemoRun> run = demoSync(ben);
        ASSERT_TRUE(run->started());
        bool waiting = run->waitForOutput("In use, waiting to apply its workshare update", 60000);
        run->kill();
        EXPECT_TRUE(waiting) << run->output();
        EXPECT_EQ(kvtest::readFileBytes(repoFile(ben, L"a.dwg")), "Anna's") << "the merge was made";
    }
    EXPECT_EQ(sync(ben), 4) << capture.allUtf8();
    EXPECT_EQ(file(ben, L"a.dwg"), "Anna's");
    latestIs(anna, L"a.dwg", "Anna's");
}

// Anna's own changed drawing is held open with no sharing: the sync cannot copy it, shares the rest
// and says it is incomplete, in its result and in the driver's exit code.
TEST_F(SyncTest, AChangedDrawingHeldOpenMakesTheSyncIncomplete)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "a1");
    put(anna.tracked + L"b.dwg", "b1");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    put(anna.tracked + L"a.dwg", "a2");
    put(anna.tracked + L"b.dwg", "b2");
    {
        HeldOpen held(anna.tracked + L"a.dwg");
        ASSERT_TRUE(held.held());
        std::unique_ptr<DemoRun> run = demoSync(anna);
        int exitCode = run->wait(60000);
        std::string out = run->output();
        EXPECT_EQ(exitCode, 1) << out;
        EXPECT_NE(out.find("result 8 (incomplete)"), std::string::npos) << out;
        EXPECT_NE(out.find("The sync is incomplete: 1 files could not be copied"), std::string::npos) << out;
    }
    EXPECT_EQ(committed(central, "main:a.dwg"), "a1");
    EXPECT_EQ(committed(central, "main:b.dwg"), "b2");
    EXPECT_EQ(sync(anna), 1) << capture.allUtf8();
    EXPECT_EQ(committed(central, "main:a.dwg"), "a2");
}

namespace {

// A folder that even the machine's administrator cannot write to, until released.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::wstring& folder) : m_path(kvtest::unixPath(folder))
    {
        m_locked = kvtest::hostShell("chattr +i '" + m_path + "'", &m_log) == 0;
    }
    ~ReadOnlyFolder() { release(); }
    bool locked() const { return m_locked; }
    const std::string& log() const { return m_log; }
    void release()
    {
        if (m_locked)
            kvtest::hostShell("chattr -i '" + m_path + "'");
        m_locked = false;
    }

private:
    std::string m_path, m_log;
    bool m_locked = false;
};

// The platform's copy on a full disk: half of the bytes reach the file, then the write fails.
BOOL WINAPI copyOntoAFullDisk(LPCWSTR source, LPCWSTR target, BOOL)
{
    std::string bytes = kvtest::readFileBytes(source);
    kvtest::writeFileBytes(target, bytes.substr(0, bytes.size() / 2));
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

class FullDisk {
public:
    FullDisk() : m_before(ifusetfilecopy(copyOntoAFullDisk)) {}
    ~FullDisk() { ifusetfilecopy(m_before); }

private:
    IFUFILECOPY m_before;
};

// The names in a folder other than "." and its hidden ".git".
std::vector<std::wstring> namesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &found))
        if (found.cFileName[0] != L'.')
            names.push_back(found.cFileName);
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
    return names;
}

} // namespace

// Anna's first sync cannot create the central, its share being read-only: every sync fails while it
// stays so, and the next one after the share is writable again completes.
TEST_F(SyncTest, AFirstSyncThatCouldNotCreateTheCentralCompletesLater)
{
    kvtest::MessageCapture capture;
    std::wstring share = temp.path() + L"central";
    ASSERT_TRUE(CreateDirectoryW(share.c_str(), nullptr));
    put(anna.tracked + L"a.dwg", "a1");
    ReadOnlyFolder readOnly(share);
    ASSERT_TRUE(readOnly.locked()) << readOnly.log();
    EXPECT_EQ(sync(anna), 0) << capture.allUtf8();
    EXPECT_EQ(sync(anna), 0) << capture.allUtf8();
    EXPECT_TRUE(capture.has(L"Could not initialize Central repository: ")) << capture.allUtf8();
    readOnly.release();

    EXPECT_EQ(sync(anna), 1) << capture.allUtf8();
    latestIs(ben, L"a.dwg", "a1");
}

// The local disk fills while Anna's drawings are copied into her repository: the sync stops at once
// without asking to go on, leaves no partial or empty drawing in the repository and commits nothing.
// With space again the next sync completes (also creating the central that the first one could not).
TEST_F(SyncTest, AFullDiskStopsTheSyncAndLeavesNoPartialDrawing)
{
    kvtest::MessageCapture capture;
    const std::wstring names[] = {L"a.dwg", L"b.dwg", L"c.dwg"};
    for (const std::wstring& name : names)
        put(anna.tracked + name, std::string(4000, 'x') + utf8(name));
    {
        FullDisk full;
        EXPECT_EQ(sync(anna), 0) << capture.allUtf8();
    }
    EXPECT_TRUE(capture.has(L"Sync stopped: free space on the disk, then sync again.")) << capture.allUtf8();
    for (const CString& box : capture.boxes())
        EXPECT_EQ(box.Find(L"Ignore errors and Continue?"), -1) << utf8(std::wstring(box.GetString()));
    EXPECT_TRUE(namesIn(repoFile(anna, L"")).empty());
    EXPECT_EQ(committed(repoFile(anna, L""), "HEAD:a.dwg"), "");

    EXPECT_EQ(sync(anna), 1) << capture.allUtf8();
    for (const std::wstring& name : names)
        EXPECT_EQ(committed(central, "main:" + utf8(name)), std::string(4000, 'x') + utf8(name));
    checkHostGit();
}

// After a conflict, the sync that the message advises, run unattended, leaves the conflict for review:
// neither user's version leaves the latest workshare version or a working folder.
TEST_F(SyncTest, AnUnattendedSyncLeavesConflictsForReview)
{
    kvtest::MessageCapture capture;
    bothChangeADrawing();

    std::unique_ptr<DemoRun> run = demoSync(ben);
    int exitCode = run->wait(60000);
    std::string out = run->output();
    EXPECT_EQ(exitCode, 1) << out;
    EXPECT_NE(out.find("Workshare conflicts have not been resolved in History."), std::string::npos) << out;
    EXPECT_TRUE(exists(repoFile(ben, L".git\\project.conflicts")));
    EXPECT_EQ(file(ben, L"a.dwg"), "Ben's");
    EXPECT_EQ(committed(central, "main:a.dwg"), "Anna's");
    ASSERT_GE(sync(anna), 1) << capture.allUtf8();
    EXPECT_EQ(file(anna, L"a.dwg"), "Anna's");
}

// Anna tracks two DXF drawings, Ben his whole folder: the drawings the workshare brings Ben are his
// tracked files whatever his folder's pattern lists. A sync with nothing changed removes nothing, his
// change of one is shared, and a drawing he deletes leaves the workshare only on his explicit answer.
TEST_F(SyncTest, DrawingsTheWorkshareBroughtStayTracked)
{
    kvtest::MessageCapture capture;
    anna = join(L"Anna", L"", {L"a.dxf", L"b.dxf"});
    put(anna.tracked + L"a.dxf", "a");
    put(anna.tracked + L"b.dxf", "b");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    ASSERT_GE(sync(ben), 1) << capture.allUtf8();
    ASSERT_EQ(file(ben, L"a.dxf"), "a");

    std::unique_ptr<DemoRun> quiet = demoSync(ben);
    EXPECT_EQ(quiet->wait(60000), 0) << quiet->output();
    EXPECT_EQ(quiet->output().find("Project files were removed."), std::string::npos) << quiet->output();
    EXPECT_EQ(committed(central, "main:a.dxf"), "a");
    EXPECT_EQ(committed(central, "main:b.dxf"), "b");

    put(ben.tracked + L"b.dxf", "b by Ben");
    EXPECT_EQ(sync(ben), 1) << capture.allUtf8();
    EXPECT_EQ(committed(central, "main:b.dxf"), "b by Ben");

    ASSERT_TRUE(DeleteFileW((ben.tracked + L"a.dxf").c_str()));
    std::unique_ptr<DemoRun> removal = demoSync(ben);
    EXPECT_EQ(removal->wait(60000), 1) << removal->output();
    EXPECT_NE(removal->output().find("Project files were removed."), std::string::npos) << removal->output();
    EXPECT_EQ(committed(central, "main:a.dxf"), "a");

    EXPECT_GE(sync(anna), 1) << capture.allUtf8();
    EXPECT_EQ(file(anna, L"a.dxf"), "a");
    EXPECT_EQ(file(anna, L"b.dxf"), "b by Ben");
    checkHostGit();
}

namespace {

// Ben's sync merged Anna's update of a.dwg but could not bring it into his folder (the drawing was held
// open): the record lists the waiting update.
void waitForAnUpdate(const std::wstring& drawing, const std::function<int()>& syncBen)
{
    HeldOpen held(drawing);
    ASSERT_TRUE(held.held());
    KvModal::Push(IDCONTINUE);
    EXPECT_EQ(syncBen(), CiMoxelDwgEngine::syncIncomplete);
}

} // namespace

// A sync ended while it recorded the updates it had not applied yet: the record is empty (also when
// emptied by hand), half written or never written after the merge. The next sync rebuilds it from the
// history, brings Anna's update in and never shares Ben's old drawing as his change; nothing is left
// reported as in use.
struct UnreadableRecord {
    const char* name;
    const char* record; // the record's bytes; null: no record
    const char* mark;   // the bytes of the record being written; null: none
};

void PrintTo(const UnreadableRecord& c, std::ostream* os)
{
    *os << c.name;
}

class UnreadableRecordTest : public SyncTest, public ::testing::WithParamInterface<UnreadableRecord> {};

TEST_P(UnreadableRecordTest, IsRebuiltFromTheHistory)
{
    kvtest::MessageCapture capture;
    annaUpdatesADrawingOfBoth();
    waitForAnUpdate(ben.tracked + L"a.dwg", [&] { return sync(ben); });
    const std::wstring record = repoFile(ben, L".git\\project.pending");
    ASSERT_TRUE(exists(record)) << capture.allUtf8();
    DeleteFileW(record.c_str());
    if (GetParam().record)
        put(record, GetParam().record);
    if (GetParam().mark)
        put(record + L".new", GetParam().mark);
    capture.messages().clear();

    EXPECT_EQ(sync(ben), 4) << capture.allUtf8();
    EXPECT_TRUE(capture.has(L"Rebuilt from the history: 1 files of ")) << capture.allUtf8();
    EXPECT_FALSE(capture.has(L"wait for files in use")) << capture.allUtf8();
    EXPECT_EQ(file(ben, L"a.dwg"), "Anna's");
    EXPECT_FALSE(exists(record));
    EXPECT_FALSE(exists(record + L".new"));
    EXPECT_EQ(committed(central, "main:a.dwg"), "Anna's");
    latestIs(anna, L"a.dwg", "Anna's");
}

INSTANTIATE_TEST_SUITE_P(
    SyncTest, UnreadableRecordTest,
    ::testing::Values(UnreadableRecord{"emptied", "", nullptr}, UnreadableRecord{"endedBeforeTheRecord", nullptr, ""},
                      UnreadableRecord{"endedWhileWritingIt", nullptr, "\xEF\xBB\xBF" "a.dwg\t12"},
                      UnreadableRecord{"damagedLine", "\xEF\xBB\xBF" "a.dwg\tnot an id\r\n", nullptr}),
    [](const ::testing::TestParamInfo<UnreadableRecord>& info) { return std::string(info.param.name); });

// A sync ended while it copied Anna's update over Ben's drawing: his drawing is only its safety copy
// (a.~kv). The next sync puts it back, says so and brings the update in; no false conflict is left, and
// Ben's later edit is shared.
TEST_F(SyncTest, ACopyThatASyncLeftHalfDoneIsUndoneAndAppliedAgain)
{
    kvtest::MessageCapture capture;
    annaUpdatesADrawingOfBoth();
    waitForAnUpdate(ben.tracked + L"a.dwg", [&] { return sync(ben); });
    ASSERT_TRUE(MoveFileW((ben.tracked + L"a.dwg").c_str(), (ben.tracked + L"a.~kv").c_str()));

    EXPECT_EQ(sync(ben), 4) << capture.allUtf8();
    EXPECT_TRUE(capture.has(L"A copy that an ended sync left half done was undone: ")) << capture.allUtf8();
    EXPECT_EQ(file(ben, L"a.dwg"), "Anna's");
    EXPECT_FALSE(exists(ben.tracked + L"a.~kv"));
    EXPECT_FALSE(exists(repoFile(ben, L".git\\project.conflicts")));
    put(ben.tracked + L"a.dwg", "Ben's later edit");
    EXPECT_EQ(sync(ben), 1) << capture.allUtf8();
    latestIs(anna, L"a.dwg", "Ben's later edit");
}

namespace {

// The file of a blob in a folder central's object store.
std::wstring objectFile(const std::wstring& central, const std::string& blob)
{
    return central + L"\\objects\\" + std::wstring(CA2W(blob.substr(0, 2).c_str())) + L"\\" +
           std::wstring(CA2W(blob.substr(2).c_str()));
}

void truncateHalf(const std::wstring& path)
{
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    const std::string bytes = kvtest::readFileBytes(path);
    ASSERT_GT(bytes.size(), 8u);
    ASSERT_TRUE(kvtest::writeFileBytes(path, bytes.substr(0, bytes.size() / 2)));
}

} // namespace

// A truncated object in the central: a new member cannot join and is told that the central is damaged;
// the next sync of a member who has the object finds the damage, says so and writes the object again,
// and then the new member joins.
TEST_F(SyncTest, ADamagedCentralIsFoundAndMendedFromAMembersRepository)
{
    kvtest::MessageCapture capture;
    const std::string plan(3000, 'p');
    put(anna.tracked + L"a.dwg", plan);
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    ASSERT_GE(sync(ben), 1) << capture.allUtf8();
    truncateHalf(objectFile(central, blobId(plan)));
    std::string out;
    ASSERT_NE(hostGit(central, "fsck --full", &out), 0) << "the damage is real";

    User carl = join(L"Carl");
    EXPECT_EQ(sync(carl), 0) << capture.allUtf8();
    EXPECT_TRUE(capture.hasPrefix(L"The central workshare is damaged: 1 of its files are missing or cannot be read, "
                                  L"and your local repository holds 0 of them.")) << capture.allUtf8();

    capture.messages().clear();
    EXPECT_GE(sync(ben), 1) << capture.allUtf8();
    EXPECT_TRUE(capture.hasPrefix(L"The central workshare was damaged: 1 of its files were missing or could not be "
                                  L"read. Your sync wrote them again from your local repository.")) << capture.allUtf8();
    EXPECT_EQ(hostGit(central, "fsck --full --strict", &out), 0) << out;
    EXPECT_GE(sync(carl), 1) << capture.allUtf8();
    EXPECT_EQ(file(carl, L"a.dwg"), plan);
    checkHostGit();
}

// A drawing renamed and moved in a tracked folder is shared as a rename, without the question about
// removed files; a drawing only removed is asked about by its path in the user's folder.
TEST_F(SyncTest, ARenamedDrawingIsSharedAsARename)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "the plan");
    put(anna.tracked + L"b.dwg", "the section");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    ASSERT_GE(sync(ben), 1) << capture.allUtf8();
    CreateDirectoryW((anna.tracked + L"rooms").c_str(), nullptr);
    ASSERT_TRUE(MoveFileW((anna.tracked + L"a.dwg").c_str(), (anna.tracked + L"rooms\\plan.dwg").c_str()));
    EXPECT_EQ(sync(anna), 1) << capture.allUtf8();
    EXPECT_TRUE(capture.boxes().empty()) << utf8(std::wstring(capture.boxes()[0].GetString()));
    EXPECT_TRUE(capture.has((L"Renamed: " + anna.tracked + L"a.dwg -> " + anna.tracked + L"rooms\\plan.dwg").c_str()))
        << capture.allUtf8();
    EXPECT_EQ(committed(central, "main:rooms/plan.dwg"), "the plan");
    EXPECT_EQ(committed(central, "main:a.dwg"), "");
    EXPECT_EQ(sync(ben), 5) << capture.allUtf8();
    EXPECT_EQ(file(ben, L"rooms\\plan.dwg"), "the plan");
    EXPECT_FALSE(exists(ben.tracked + L"a.dwg"));

    ASSERT_TRUE(DeleteFileW((anna.tracked + L"b.dwg").c_str()));
    EXPECT_EQ(sync(anna), 0) << capture.allUtf8();
    ASSERT_FALSE(capture.boxes().empty());
    EXPECT_NE(capture.boxes().back().Find((L"Stop tracking 1 files? \n\n" + anna.tracked + L"b.dwg \n").c_str()), -1)
        << utf8(std::wstring(capture.boxes().back().GetString()));
    EXPECT_EQ(committed(central, "main:b.dwg"), "the section");
    checkHostGit();
}

// What the user is told when the central folder is gone, when a lock file is left in it, when it is
// read-only, and when a project folder holds DXF drawings only.
TEST_F(SyncTest, MessagesSayWhatIsWrongAndWhere)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "a1");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();

    // Renamed: the folder above is there, the workshare in it is not.
    const std::wstring moved = temp.path() + L"central\\plans-old.git";
    ASSERT_TRUE(MoveFileW(central.c_str(), moved.c_str()));
    EXPECT_EQ(sync(anna), 0);
    EXPECT_TRUE(capture.has((L"The central workshare folder is missing: " + central + L" \n\nThe folder " + temp.path() +
                             L"central is there, but not the workshare in it").c_str()))
        << capture.allUtf8();
    ASSERT_TRUE(MoveFileW(moved.c_str(), central.c_str()));

    // A lock left by a sync that was ended.
    const std::wstring lock = central + L"\\refs\\heads\\main.lock";
    put(lock, "");
    put(anna.tracked + L"a.dwg", "a2");
    EXPECT_EQ(sync(anna), 0);
    EXPECT_TRUE(capture.has((L"the lock file " + lock + L" exists: another sync may be running now, or a sync that "
                                                        L"was ended left it behind").c_str()))
        << capture.allUtf8();
    DeleteFileW(lock.c_str());
    EXPECT_EQ(sync(anna), 1) << capture.allUtf8();

    // Read-only for this user: no object can be added.
    put(anna.tracked + L"a.dwg", "a3");
    {
        std::vector<std::unique_ptr<ReadOnlyFolder>> readOnly;
        readOnly.push_back(std::make_unique<ReadOnlyFolder>(central + L"\\objects"));
        for (const std::wstring& name : namesIn(central + L"\\objects\\"))
            readOnly.push_back(std::make_unique<ReadOnlyFolder>(central + L"\\objects\\" + name));
        for (const auto& folder : readOnly)
            ASSERT_TRUE(folder->locked()) << folder->log();
        EXPECT_EQ(sync(anna), 0);
    }
    EXPECT_TRUE(capture.has(L"no permission to write into the central workshare")) << capture.allUtf8();
    EXPECT_EQ(sync(anna), 1) << capture.allUtf8();
    EXPECT_EQ(committed(central, "main:a.dwg"), "a3");

    // A folder of DXF drawings shares nothing: no drawing was found.
    User dxf = join(L"Dora", temp.path() + L"central\\dxf.git");
    put(dxf.tracked + L"plan.dxf", "a DXF drawing");
    capture.messages().clear();
    act(dxf);
    CStringArray items, entries, repoFiles;
    items.Add(L"; Korvane test");
    items.Add((dxf.tracked + L"*;" + dxf.tracked + L";" + temp.path() + L"central\\dxf.git").c_str());
    CString repo = dxf.repo();
    ASSERT_TRUE(CiMoxelDwgEngine::sync_dc_getfiles(entries, items));
    ASSERT_TRUE(CiMoxelDwgEngine::sync_kv_getfiles(repoFiles, &repo, true));
    EXPECT_EQ(CiMoxelDwgEngine::sync(entries, repoFiles, true, false, nullptr, items, nullptr, nullptr),
              CiMoxelDwgEngine::syncIncomplete);
    EXPECT_TRUE(capture.hasPrefix((L"No drawing was found in " + dxf.tracked +
                                   L": a project folder shares its DWG drawings (*.dwg), and its 1 DXF files are not "
                                   L"tracked.").c_str()))
        << capture.allUtf8();
    checkHostGit();
}

// The number of changed entries counts the entries the sync copied, also when the central brought
// files and the lists were made again: never below nothing.
TEST_F(SyncTest, TheChangedEntriesAreCountedOverTheCopiedOnes)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "a");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    ASSERT_GE(sync(ben), 1) << capture.allUtf8();
    put(anna.tracked + L"b.dwg", "b");
    put(anna.tracked + L"c.dwg", "c");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    act(ben);
    CStringArray items, entries, repoFiles;
    itemsOf(items, ben);
    CString repo = ben.repo();
    ASSERT_TRUE(CiMoxelDwgEngine::sync_dc_getfiles(entries, items));
    ASSERT_TRUE(CiMoxelDwgEngine::sync_kv_getfiles(repoFiles, &repo, true));
    int changed = -99;
    EXPECT_EQ(CiMoxelDwgEngine::sync(entries, repoFiles, true, false, nullptr, items, nullptr, &changed), 5);
    EXPECT_EQ(changed, 0);
}

namespace {

// The program's settings for a member (the local repository root above all), put back afterwards.
class ProgramSettings {
public:
    ProgramSettings() = default;
    ProgramSettings(const ProgramSettings&) = delete;
    ProgramSettings& operator=(const ProgramSettings&) = delete;
    ~ProgramSettings()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            if (it->second.first)
                RegSetKeyValueW(HKEY_CURRENT_USER, kKey, it->first.c_str(), REG_SZ, it->second.second.c_str(),
                                DWORD((it->second.second.size() + 1) * sizeof(wchar_t)));
            else
                RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, it->first.c_str());
    }
    void set(const wchar_t* name, const std::wstring& value)
    {
        wchar_t old[1024] = {};
        DWORD size = sizeof(old) - sizeof(wchar_t);
        const bool had = RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, old, &size) == 0;
        m_saved.push_back({name, {had, old}});
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name, REG_SZ, value.c_str(), DWORD((value.size() + 1) * sizeof(wchar_t)));
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\tarnwick\\korvane\\3.2\\DxSettings";
    std::vector<std::pair<std::wstring, std::pair<bool, std::wstring>>> m_saved;
};

} // namespace

// The plug-in's hand-over "korvane.exe /kvshare DRAWING /hide" ends with what the sync came to: its
// exit code and summary follow each result (done, workshare updates, incomplete, conflicts left for
// review, stopped), and a Resolve pass runs only for conflicts.
TEST_F(SyncTest, TheKvshareRoadEndsWithTheResultOfTheSync)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "a1");
    put(anna.tracked + L"b.dwg", "b1");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    ASSERT_GE(sync(ben), 1) << capture.allUtf8();
    ProgramSettings settings;
    settings.set(L"KvHistoryDocs", temp.path() + L"history\\");
    settings.set(L"AcCoreExe", L"");
    // Wine runs every process elevated: the answer to Sync Central's question is given in advance.
    SetEnvironmentVariableW(L"KV_UNATTENDED_YES", L"Run as Administrator warning:");
    auto kvshare = [&](const User& user, int expected, std::initializer_list<const char*> said,
                       std::initializer_list<const char*> unsaid) {
        settings.set(L"KvFolder", user.root);
        DemoRun run(L"/kvshare \"" + user.tracked + L"a.dwg\" /hide", L"korvane.exe");
        const int exitCode = run.wait(180000);
        const std::string out = run.output();
        EXPECT_EQ(exitCode, expected) << out;
        for (const char* part : said)
            EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
        for (const char* part : unsaid)
            EXPECT_EQ(out.find(part), std::string::npos) << part << "\n" << out;
    };
    const std::initializer_list<const char*> noResolve = {"Workshare files (", "Not all workshare conflicts"};

    put(anna.tracked + L"a.dwg", "a2");
    kvshare(anna, 0, {"Sync complete (1 local updates) (1 projects) (2 files)."}, noResolve);
    EXPECT_EQ(committed(central, "main:a.dwg"), "a2");

    kvshare(ben, 0, {"Sync complete (workshare updates) (1 projects) (2 files)."}, noResolve);
    EXPECT_EQ(file(ben, L"a.dwg"), "a2");

    put(ben.tracked + L"b.dwg", "b by Ben");
    {
        HeldOpen held(ben.tracked + L"b.dwg");
        ASSERT_TRUE(held.held());
        kvshare(ben, 2, {"The sync is incomplete: 1 files could not be copied", "Sync incomplete ("},
                {"Sync complete", "Workshare files (", "Not all workshare conflicts"});
    }

    put(anna.tracked + L"a.dwg", "a3 by Anna");
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    put(ben.tracked + L"a.dwg", "a3 by Ben");
    kvshare(ben, 3, {"Sync complete (conflicts)", "Not all workshare conflicts could be resolved without review."},
            {"Workshare files (0)"});
    EXPECT_EQ(file(ben, L"a.dwg"), "a3 by Ben");

    // A second project of Anna's whose first sync never ran.
    const std::wstring other = temp.path() + L"Anna\\other\\";
    CreateDirectoryW(other.c_str(), nullptr);
    put(other + L"c.dwg", "c");
    act(anna);
    CString otherRepo;
    ASSERT_TRUE(CiDxRepo::kvfolder(&otherRepo, other.c_str(), other.c_str(), CiDxRepo::dxRepo));
    put(std::wstring(otherRepo.GetString()) + L".git\\project",
        utf8(L"; Korvane test\ttracking=" + other + L"\tcentral=" + temp.path() + L"central\\other.git\r\n" + other +
             L"*\r\n"));
    kvshare(anna, 1, {"Cannot open repository (status=1).", "The project's first sync has not run", "Sync stopped"},
            {"Sync complete", "Workshare files (", "Not all workshare conflicts"});
    SetEnvironmentVariableW(L"KV_UNATTENDED_YES", nullptr);
    checkHostGit();
}
