// The account request and remote credentials against loopback HTTPS services: the profile service
// and a git central with basic authentication, both trusted through the test CA.
#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "CiMoxelAuthDlg.h"
#include "KvGit.h"
#include "LoopbackHttps.h"
#include "MessageCapture.h"
#include "RepoSupport.h"

namespace {

using E = CiMoxelDwgEngine;

// The engine keeps the account and the list of centrals in statics, so each test runs against a
// blank account and the old values come back afterwards. gtest builds a new fixture object for
// each test, which gives each one its own service.
class AccountService : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This comes before the service address is written: it deletes the whole DxSettings
        // section, so the other order would remove the address again.
        repotest::freshProfile();
        saved = E::ACCOUNT;
        savedCentrals = E::sKvCentrals;
        // A fatal failure here skips the test body but not TearDown, so the statics are saved
        // before this line.
        ASSERT_NE(service.port(), 0) << "the loopback profile service did not start";
        CString address;
        address.Format(L"127.0.0.1:%d", service.port());
        AfxGetApp()->WriteProfileString(L"DxSettings", L"KvProfileService", address);
        E::ACCOUNT = ACCOUNT();
    }
    void TearDown() override
    {
        E::ACCOUNT = saved;
        E::sKvCentrals = savedCentrals;
        repotest::freshProfile();
    }
    kvtest::LoopbackHttps service = kvtest::LoopbackHttps::profile();
    ACCOUNT saved;
    CString savedCentrals;
};

TEST_F(AccountService, AProfileIsStoredTheNewerVersionNoticedOnceAndAdminFoldersMerged)
{
    kvtest::MessageCapture capture;
    CStringA body;
    int status = 0;
    unsigned int error = 0;
    // The plain request goes first, so that a service or certificate problem shows up with its
    // status and error instead of as a bare failure of Teams below.
    ASSERT_TRUE(E::HttpGet(L"127.0.0.1", L"api/userprofile?aid=anna", &body, service.port(), true, &status, &error))
        << "status " << status << " error " << error << ": " << body.GetString();
    // Neither entry holds the folder looked for below, so finding it afterwards shows that the
    // profile reply added it.
    E::sKvCentrals = L"\\DC\\ACCDocs\\;\\OneDrive\\";
    E::ACCOUNT.aid = "anna";
    bool hasAid = false;
    ASSERT_TRUE(E::Teams(true, false, &hasAid)) << capture.allUtf8();
    EXPECT_TRUE(hasAid);
    EXPECT_EQ(E::ACCOUNT.adsk_name, "Anna Lind");
    EXPECT_EQ(E::ACCOUNT.adsk_company, "Lind, Berg & Co");
    EXPECT_EQ(E::ACCOUNT.workshare, "127.0.0.1/c.git;");
    EXPECT_EQ(E::ACCOUNT.http_status, 200);
    // The third field decides, 10 against 1, although the fourth is smaller, 0 against 15.
    EXPECT_TRUE(capture.has(L"A newer version of Korvane is available.")) << "3.2.10.0 is newer than 3.2.1.15";
    EXPECT_NE(E::sKvCentrals.Find(L"\\Team\\Share\\"), -1) << repotest::utf8(E::sKvCentrals);
    EXPECT_TRUE(CiDxRepo::m_bRebootPending);

    // Without this the message from the first call would still be in the capture and the check
    // below would fail.
    capture.messages().clear();
    ASSERT_TRUE(E::Teams(true, false, nullptr));
    EXPECT_FALSE(capture.has(L"A newer version")) << "once per process";
}

TEST_F(AccountService, QueryValuesAreEncodedAndFailuresLeaveTheRecordSound)
{
    kvtest::MessageCapture capture;
    // Left as they are, the '&' would end the value and the '=' would look like part of another
    // parameter. Encoded, the space becomes %20, '&' becomes %26 and '=' becomes %3D.
    E::ACCOUNT.aid = "a b&c=d";
    // Teams returns true for a 404 as well: the result does not say that the account was found,
    // http_status does.
    EXPECT_TRUE(E::Teams(true, false, nullptr));
    EXPECT_NE(service.requests().find("aid=a%20b%26c%3Dd&did="), std::string::npos) << service.requests();
    EXPECT_EQ(E::ACCOUNT.http_status, 404);
    EXPECT_NE(E::ACCOUNT.failfirst, 0);

    // A reply without the required keys changes nothing.
    E::ACCOUNT = ACCOUNT();
    E::ACCOUNT.aid = "partial";
    E::ACCOUNT.adsk_name = "Before";
    // Unlike the 404 above, a reply that lacks its keys makes Teams return false, and the name set
    // before the call must survive.
    EXPECT_FALSE(E::Teams(true, false, nullptr));
    EXPECT_EQ(E::ACCOUNT.adsk_name, "Before");
    // The record is not reset here, so the name from the previous case also has to survive a reply
    // that cannot be read.
    E::ACCOUNT.aid = "garbled";
    EXPECT_FALSE(E::Teams(true, false, nullptr));
    EXPECT_EQ(E::ACCOUNT.adsk_name, "Before");

    // A signed-in account the service no longer knows is signed out, keeping its id.
    E::ACCOUNT = ACCOUNT();
    E::ACCOUNT.aid = "nobody";
    E::ACCOUNT.adsk_userid = "U9";
    // failfirst holds a time. It is set 3600 seconds back, so the account looks signed in but with
    // lookups that began to fail an hour ago.
    E::ACCOUNT.failfirst = time(nullptr) - 3600;
    EXPECT_TRUE(E::Teams(true, false, nullptr));
    EXPECT_TRUE(E::ACCOUNT.adsk_userid.IsEmpty());
    EXPECT_EQ(E::ACCOUNT.aid, "nobody");

    // A signed-out user asked to sign in after a 404 may decline.
    E::ACCOUNT = ACCOUNT();
    E::ACCOUNT.aid = "nobody";
    E::settingsChanged(true, true);
    // The answer is queued before the call because the box opens inside Teams. IDNO declines the
    // sign-in, and Teams then returns false.
    KvModal::Push(IDNO);
    EXPECT_FALSE(E::Teams(true, true, nullptr));
    std::vector<CString> boxes = capture.boxes();
    // This has to be fatal: back() on an empty vector is undefined. The last box is the one
    // checked, so earlier ones do not matter.
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().Find(L"requires occasional sign-in"), -1);
}

TEST_F(AccountService, AServiceThatNeverAnswersDoesNotHoldTheCaller)
{
    E::ACCOUNT.aid = "slow";
    ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(E::Teams(true, false, nullptr));
    // GetTickCount64 counts milliseconds, so the limit is 30 seconds. A request without an answer
    // still returns true and leaves its trace in last_error, while a server error leaves its code
    // in http_status.
    EXPECT_LT(GetTickCount64() - start, 30000u);
    EXPECT_NE(E::ACCOUNT.last_error, 0);
    E::ACCOUNT.aid = "broken";
    EXPECT_TRUE(E::Teams(true, false, nullptr));
    EXPECT_EQ(E::ACCOUNT.http_status, 500);
}

// The dialog's answers for the git central test.
std::deque<std::pair<CString, CString>> g_typed;
// Counts the cancelled dialogs too, and is set back by each test that uses it because it outlives
// them.
int g_dialogs = 0;

// Takes the dialog's place: each call uses up one pair from the front of g_typed and ticks the
// remember box. With no pair left it cancels, so a prompt the test did not expect ends the attempt
// instead of waiting for a user, and still shows in g_dialogs.
int typeCredentials(CiMoxelAuthDlg& dlg)
{
    ++g_dialogs;
    if (g_typed.empty())
        return IDCANCEL;
    dlg.m_sUserName = g_typed.front().first;
    dlg.m_sPassword = g_typed.front().second;
    dlg.m_bRemember = TRUE;
    g_typed.pop_front();
    return IDOK;
}

TEST(HttpsCentral, CredentialsFromTheDialogAreRememberedAndUsedForReal)
{
    kvtest::MessageCapture capture;
    repotest::freshProfile();
    KvGit* git = nullptr;
    ASSERT_TRUE(E::LoadGitEngine(&git));
    kvtest::TempFolder temp;
    std::wstring root = temp / L"served\\";
    CreateDirectoryW(root.c_str(), nullptr);
    CString bare = CString((root + L"c.git").c_str()), message;

    // Anna's project reaches the central through its folder.
    CString anna = CString((temp / L"anna").c_str());
    ASSERT_TRUE(E::InitRepository(git, anna, L"C:\\anna\\", message, nullptr));
    kvtest::writeFileBytes(std::wstring(anna + L"\\plan.dwg"), "v1");
    std::string a = repotest::utf8(anna);
    // The commit has to exist before the central is named below, because naming a central makes
    // the first push, and that fails for a repository without commits.
    ASSERT_TRUE(git->StageAll(a.c_str()));
    ASSERT_TRUE(git->Commit(a.c_str(), "first"));
    ASSERT_TRUE(E::InitRepository(git, anna, L"C:\\anna\\", message, bare)) << capture.allUtf8();

    // Ben fetches it over HTTPS with basic authentication.
    kvtest::LoopbackHttps central = kvtest::LoopbackHttps::git(root, "ben", "p:w\t1");
    ASSERT_NE(central.port(), 0);
    std::string url = central.url() + "c.git";
    CString ben = CString((temp / L"ben").c_str());
    ASSERT_TRUE(E::InitRepository(git, ben, L"C:\\ben\\", message, nullptr));
    std::string b = repotest::utf8(ben);
    git->SetCredentialCallback(E::RemoteCredentialCallback);
    CiMoxelAuthDlg::SetPresenter(typeCredentials);
    g_dialogs = 0;
    // One refused pair and one accepted pair, so exactly two dialogs are expected.
    g_typed = {{L"ben", L"wrong"}, {L"ben", L"p:w\t1"}};
    // Zeroed, so that the clean-up loop and free() below do nothing if Clone fails before it fills
    // the list.
    KvGitStrings changed{};
    bool fetched = git->Clone(b.c_str(), url.c_str(), &changed, E::GitProgressCallback);
    const char* error = nullptr;
    // Read directly after Clone, before another engine call can replace the error.
    git->LastError(&error);
    EXPECT_TRUE(fetched) << (error ? error : "") << " " << capture.allUtf8();
    EXPECT_EQ(g_dialogs, 2) << "a refused password opens the dialog again";
    EXPECT_EQ(changed.count, 1);
    // The caller owns the list: each text is freed first, then the array that holds them.
    for (int i = 0; i < changed.count; i++)
        free(changed.texts[i]);
    free(changed.texts);

    // The remembered password (with its ':' and TAB) serves the next fetch without a dialog.
    kvtest::writeFileBytes(std::wstring(anna + L"\\plan.dwg"), "v2");
    ASSERT_TRUE(git->StageAll(a.c_str()));
    ASSERT_TRUE(git->Commit(a.c_str(), "second"));
    // Anna pushes through the folder, so the only traffic over HTTPS is Ben's fetch.
    ASSERT_TRUE(git->Push(a.c_str(), repotest::utf8(bare).c_str()));
    KvGitStrings again{};
    // The repository already exists, so this Clone brings in just the new commit, with plan.dwg as
    // the one changed file. g_typed is empty by now: a prompt would be cancelled and would raise
    // g_dialogs to 3.
    EXPECT_TRUE(git->Clone(b.c_str(), url.c_str(), &again, nullptr));
    EXPECT_EQ(g_dialogs, 2);
    EXPECT_EQ(again.count, 1);
    for (int i = 0; i < again.count; i++)
        free(again.texts[i]);
    free(again.texts);

    // Both hooks outlive the test, so they are taken out for the tests that follow.
    git->SetCredentialCallback(nullptr);
    CiMoxelAuthDlg::SetPresenter(nullptr);
}

// Two users sync a project through an HTTPS central that asks for basic authentication; the
// central is a bare repository the server's administrator made.
class HttpsSync : public ::testing::Test {
protected:
    struct User {
        CString name, root, tracked;
        // The user's root is not passed to kvfolder. Both callers run act() first, which sets
        // sKvLocalCache to that root.
        CString repo() const
        {
            CString repo;
            EXPECT_TRUE(CiDxRepo::kvfolder(&repo, tracked, tracked, CiDxRepo::dxRepo));
            return repo;
        }
    };
    void SetUp() override
    {
        repotest::freshProfile();
        savedRoot = E::sKvLocalCache;
        savedAccount = E::ACCOUNT;
        CreateDirectoryW(served.c_str(), nullptr);
        ASSERT_EQ(kvtest::hostShell("git init -q --bare '" + kvtest::unixPath(served + L"plans.git") + "'"), 0);
        ASSERT_NE(central.port(), 0) << "the loopback git service did not start";
        // Set before the join() calls, which write it into each user's project file.
        address = CString(central.url().c_str()) + L"plans.git";
        anna = join(L"Anna");
        ben = join(L"Ben");
        CiMoxelAuthDlg::SetPresenter(typeCredentials);
        g_dialogs = 0;
    }
    void TearDown() override
    {
        CiMoxelAuthDlg::SetPresenter(nullptr);
        // Pairs a test left unused would otherwise answer the dialogs of the next one.
        g_typed.clear();
        E::sKvLocalCache = savedRoot;
        E::ACCOUNT = savedAccount;
        repotest::freshProfile();
    }
    User join(const wchar_t* name)
    {
        CString base = CString(temp.path().c_str()) + name;
        User user{name, base + L"-kv\\KV\\", base + L"\\plans\\"};
        // Parents come before children, because CreateDirectoryW makes only the last level of a
        // path.
        for (const CString& folder : {base + L"-kv\\", user.root, base + L"\\", user.tracked})
            CreateDirectoryW(folder, nullptr);
        act(user);
        // The header line carries TAB-separated fields, here tracking= and central=. The line
        // after it is the item, a '*' that takes in the whole tracked folder.
        kvtest::writeFileBytes(std::wstring(user.repo() + L".git\\project"),
                               repotest::utf8(L"; Korvane test\ttracking=" + user.tracked + L"\tcentral=" + address +
                                              L"\r\n" + user.tracked + L"*\r\n"));
        return user;
    }
    // Makes the one process play this user: the cache root and the account are shared statics, so
    // it has to run before anything is done in the user's name. The names end up as the commit
    // authors checked with git log.
    void act(const User& user)
    {
        E::sKvLocalCache = user.root;
        E::ACCOUNT.adsk_username = E::ACCOUNT.adsk_name = CStringA(user.name);
        E::ACCOUNT.adsk_email = "noreply@korvane.invalid";
    }
    // Runs a whole sync as the given user: the tracked side goes into entries, the repository side
    // into files, and E::sync compares them. The tests expect 0 when the central cannot be used
    // and at least 1 otherwise.
    int sync(const User& user)
    {
        act(user);
        CStringArray items, entries, files;
        items.Add(L"; Korvane test");
        // The item has three fields split by ';': what to sync, the tracked folder and the
        // central.
        items.Add(user.tracked + L"*;" + user.tracked + L";" + address);
        CString repo = user.repo();
        EXPECT_TRUE(E::sync_dc_getfiles(entries, items));
        EXPECT_TRUE(E::sync_kv_getfiles(files, &repo, true));
        return E::sync(entries, files, true, false, nullptr, items, nullptr, nullptr);
    }
    static void put(const CString& path, const std::string& bytes) { kvtest::writeFileBytes(std::wstring(path), bytes); }
    static std::string file(const CString& path) { return kvtest::readFileBytes(std::wstring(path)); }

    // Members are built in this order and each one needs the one before: served is a path below
    // temp, and the service is started on served.
    kvtest::TempFolder temp;
    std::wstring served = temp / L"served\\";
    kvtest::LoopbackHttps central = kvtest::LoopbackHttps::git(served, "team", "pa:ss\tword");
    CString address, savedRoot;
    User anna, ben;
    ACCOUNT savedAccount;
};

TEST_F(HttpsSync, TwoUsersShareTheirWorkWithOnePasswordRemembered)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "a by Anna");
    put(anna.tracked + L"b.dwg", "b by Anna");
    g_typed = {{L"team", L"wrong"}, {L"team", L"pa:ss\tword"}};
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    EXPECT_EQ(g_dialogs, 2) << "a refused password opens the dialog again";

    // Every later request takes the remembered password.
    ASSERT_GE(sync(ben), 1) << capture.allUtf8();
    EXPECT_EQ(file(ben.tracked + L"a.dwg"), "a by Anna");
    put(anna.tracked + L"a.dwg", "a changed by Anna");
    put(ben.tracked + L"b.dwg", "b changed by Ben");
    // Anna sends her change to a.dwg first, Ben's sync then takes it and sends b.dwg, and Anna
    // needs another sync to get b.dwg.
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();
    EXPECT_EQ(sync(ben), 4) << capture.allUtf8();
    EXPECT_EQ(sync(anna), 4) << capture.allUtf8();
    for (const User* user : {&anna, &ben}) {
        EXPECT_EQ(file(user->tracked + L"a.dwg"), "a changed by Anna");
        EXPECT_EQ(file(user->tracked + L"b.dwg"), "b changed by Ben");
    }
    EXPECT_EQ(g_dialogs, 2);
    // Only the part before the TAB is looked for, so the check holds however a message would show
    // the TAB.
    EXPECT_FALSE(capture.has(L"pa:ss")) << "no message shows the password";

    std::string out;
    CString bare = CString(served.c_str()) + L"plans.git";
    EXPECT_EQ(repotest::hostGit(bare, "fsck --full --strict", &out), 0) << out;
    EXPECT_EQ(repotest::hostGit(bare, "log --format=%an main", &out), 0) << out;
    EXPECT_NE(out.find("Anna\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Ben\n"), std::string::npos) << out;
}

// An HTTPS central that refuses the password, is not there or shows a certificate for another name:
// the sync fails and says what failed in words a user can act on, never with the password.
TEST_F(HttpsSync, AFailedUpdateSaysWhatFailedWithoutThePassword)
{
    kvtest::MessageCapture capture;
    put(anna.tracked + L"a.dwg", "a by Anna");
    g_typed = {{L"team", L"pa:ss\tword"}};
    ASSERT_EQ(sync(anna), 1) << capture.allUtf8();

    repotest::freshProfile(); // Ben has no remembered password
    // Only one pair is queued: after the refusal the next dialog finds none and cancels, which
    // ends the sync.
    g_typed = {{L"team", L"secret-but-wrong"}};
    EXPECT_EQ(sync(ben), 0) << capture.allUtf8();
    EXPECT_TRUE(capture.has(L"The workshare did not accept the user name and password")) << capture.allUtf8();
    EXPECT_FALSE(capture.has(L"secret-but-wrong")) << capture.allUtf8();
    EXPECT_FALSE(capture.has(L"(error=26)")) << capture.allUtf8();

    struct Case {
        const wchar_t* user;
        const wchar_t* address; // %d: the running central's port
        const wchar_t* reason;
    } cases[] = {
        {L"Carl", L"https://127.0.0.1:1/plans.git", L"The server could not be reached at 127.0.0.1:1: it is down"},
        {L"Dora", L"https://127.1:%d/plans.git", L"The certificate of the server at 127.1:"},
    };
    // The first address uses a port where nothing listens. The second reaches the running service
    // under another spelling of the loopback address, which its certificate does not name.
    for (const Case& c : cases) {
        capture.messages().clear();
        // The first address has no %d, so the port passed to it is ignored. join() and sync() read
        // this member, so it has to be set before them.
        address.Format(c.address, central.port());
        User user = join(c.user);
        // Gives the sync something to send.
        put(user.tracked + L"c.dwg", "c");
        EXPECT_EQ(sync(user), 0) << capture.allUtf8();
        EXPECT_TRUE(capture.has(c.reason)) << repotest::utf8(c.reason) << "\n" << capture.allUtf8();
    }
}

} // namespace
