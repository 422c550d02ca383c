// Repository set-up through the real git engine, and how central addresses are shown and matched.
#include <gtest/gtest.h>

#include "KvGit.h"
#include "MessageCapture.h"
#include "RepoSupport.h"

namespace {

using E = CiMoxelDwgEngine;

// Loads the engine on first use and hands the same one to all later callers. A failed load leaves
// the pointer null, so the next call tries again and callers have to check it. EXPECT is used
// because gtest's ASSERT macros need a function that returns void.
KvGit* engine()
{
    static KvGit* git = nullptr;
    if (!git) {
        EXPECT_TRUE(E::LoadGitEngine(&git));
    }
    return git;
}

TEST(CentralAddress, TheUserPartIsNeverShownAndMembershipComparesWholeEntries)
{
    struct Case {
        const wchar_t* address;
        const wchar_t* shown;
    } cases[] = {
        {L"https://bob@host.example/c.git", L"host.example/c.git"},
        {L"https://bob:s3cr@t@host.example/c.git", L"host.example/c.git"},
        {L"http://bob:pw@host.example/c.git", L"http://host.example/c.git"},
        {L"https://host.example/c.git", L"https://host.example/c.git"},
        {L"https://host.example/team@2/c.git", L"https://host.example/team@2/c.git"},
        {L"\\\\server\\share\\central\\", L"\\\\server\\share\\central\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(E::DisplayUrl(c.address), c.shown) << repotest::utf8(c.address);

    CStringA saved = E::ACCOUNT.workshare;
    // The last entry has no closing ';' on purpose: only entries that end in one count.
    E::ACCOUNT.workshare = "host.example/c.git;other.example/big.git;last.example/x.git";
    bool next = false;
    // The user part is dropped before the comparison, so this matches the entry
    // host.example/c.git.
    EXPECT_TRUE(E::IsWorkshareMember(L"https://ann:pw@host.example/c.git", &next));
    EXPECT_FALSE(E::IsWorkshareMember(L"https://example/c.git", &next)) << "a substring is no member";
    // The address stops short of the entry's ".git", so the start of an entry is no match either.
    EXPECT_FALSE(E::IsWorkshareMember(L"https://other.example/big", &next));
    EXPECT_FALSE(E::IsWorkshareMember(L"https://last.example/x.git", &next)) << "an entry without its ';'";
    EXPECT_FALSE(next);
    // next becomes true only when the address equals m_sUrlNext, which is why it was still false
    // after the calls above.
    E::m_sUrlNext = L"https://host.example/c.git";
    E::IsWorkshareMember(L"https://host.example/c.git", &next);
    EXPECT_TRUE(next);
    // A static, so it is emptied before other code asks about the same address.
    E::m_sUrlNext.Empty();
    // The list is UTF-8: centrals in any script are members.
    E::ACCOUNT.workshare = "\\\\server\\Проекты Ößwald\\;https://host.example/図面.git;";
    EXPECT_TRUE(E::IsWorkshareMember(L"\\\\server\\Проекты Ößwald\\", &next));
    EXPECT_TRUE(E::IsWorkshareMember(L"https://host.example/図面.git", &next));
    E::ACCOUNT.workshare = saved;
}

// Each test gets an empty profile and its own temp folder, while the engine is shared by the whole
// process.
class RepoInit : public ::testing::Test {
protected:
    void SetUp() override
    {
        repotest::freshProfile();
        git = engine();
        ASSERT_NE(git, nullptr);
    }
    KvGit* git = nullptr;
    kvtest::TempFolder temp;
};

TEST_F(RepoInit, ALocalRepositoryGetsItsIdentityAndFilesAndStaysReadableByAnyGit)
{
    kvtest::MessageCapture capture;
    ACCOUNT saved = E::ACCOUNT;
    E::ACCOUNT.adsk_username = "Anna Account";
    E::ACCOUNT.adsk_email.Empty(); // without an e-mail the Windows user name is used
    CString repo = CString(temp.path().c_str()) + L"p1\\", message;
    ASSERT_TRUE(E::InitRepository(git, repo, L"C:\\work\\", message, nullptr)) << repotest::utf8(message);
    std::string config = kvtest::readFileBytes(std::wstring(repo + L".git\\config"));
    // The account name is set but must not be used, because name and e-mail only count as a pair.
    EXPECT_EQ(config.find("Anna Account"), std::string::npos);
    EXPECT_NE(config.find("noreply@korvane.invalid"), std::string::npos);
    // With this setting git treats names that differ only in case as different files.
    EXPECT_NE(config.find("ignorecase = false"), std::string::npos);
    // The binary attribute turns off text merging, text diffs and line-end conversion. The pattern
    // *.* covers names that contain a dot.
    EXPECT_EQ(kvtest::readFileBytes(std::wstring(repo + L".git\\info\\attributes")), "\xEF\xBB\xBF*.* binary\r\n");
    EXPECT_NE(kvtest::readFileBytes(std::wstring(repo + L".git\\info\\exclude")).find("*.dwl2\r\n"), std::string::npos);
    EXPECT_TRUE(capture.has(L"Local repository (verion history) initialized: C:\\work\\"));

    // With both name and e-mail the account's name is the identity.
    E::ACCOUNT.adsk_email = "anna@example.com";
    // This path has no closing backslash, unlike p1: InitRepository takes both forms.
    CString repo2 = CString(temp.path().c_str()) + L"p2";
    ASSERT_TRUE(E::InitRepository(git, repo2, L"C:\\work2\\", message, nullptr));
    EXPECT_NE(kvtest::readFileBytes(std::wstring(repo2 + L"\\.git\\config")).find("Anna Account"), std::string::npos);
    // The identity is UTF-8 in any script; a name given in the ANSI code page is read in it.
    const struct {
        const char* account;
        const char* identity;
    } names[] = {{"Нина Соколова 王小明", "Нина Соколова 王小明"}, {"J\xfcrgen \xd6\xdfwald", "Jürgen Ößwald"}};
    // The second name is given in bytes of code page 1252, where fc is ü, d6 is Ö and df is ß.
    // Those bytes are not valid UTF-8, yet the config must hold the name in UTF-8.
    for (const auto& n : names) {
        E::ACCOUNT.adsk_username = n.account;
        // Each name gets a repository of its own, so the config read below was written for that
        // name.
        CString repo3 = CString(temp.path().c_str()) + L"p3-" + CString(CA2W(n.identity, CP_UTF8));
        ASSERT_TRUE(E::InitRepository(git, repo3, L"C:\\work3\\", message, nullptr)) << repotest::utf8(message);
        std::string config = kvtest::readFileBytes(std::wstring(repo3 + L"\\.git\\config"));
        EXPECT_NE(config.find(std::string("name = ") + n.identity), std::string::npos) << config;
    }
    E::ACCOUNT = saved;

    // The length is given because the text holds a NUL: 7 bytes, the NUL and 5 more make 13.
    // Without it the string would end after "drawing".
    kvtest::writeFileBytes(std::wstring(repo + L"plan.dwg"), std::string("drawing\0bytes", 13));
    // The engine gets the path in UTF-8 and without its closing backslash.
    std::string r = repotest::utf8(repo.Left(repo.GetLength() - 1));
    ASSERT_TRUE(git->StageAll(r.c_str()));
    ASSERT_TRUE(git->Commit(r.c_str(), "KV:add=1 update=0 delete=0 "));
    std::string out;
    // The host's own git reads the repository here, so a fault that the engine would overlook in
    // its own work still shows.
    EXPECT_EQ(repotest::hostGit(repo, "fsck --full --strict", &out), 0) << out;
    EXPECT_EQ(repotest::hostGit(repo, "log --format=%s", &out), 0) << out;
    EXPECT_NE(out.find("KV:add=1"), std::string::npos) << out;
}

// A repository whose attributes file cannot be written would merge drawings as text: the set-up fails
// and says which file.
TEST_F(RepoInit, AnUnwritableRepositoryFileFailsTheSetUp)
{
    kvtest::MessageCapture capture;
    CString repo = CString(temp.path().c_str()) + L"p1\\", message;
    // The folders are made one level at a time, since CreateDirectoryW does not create parents.
    // The last one takes the name of the attributes file, so the file cannot be opened for
    // writing.
    ASSERT_TRUE(CreateDirectoryW(repo, nullptr));
    ASSERT_TRUE(CreateDirectoryW(repo + L".git", nullptr));
    ASSERT_TRUE(CreateDirectoryW(repo + L".git\\info", nullptr));
    ASSERT_TRUE(CreateDirectoryW(repo + L".git\\info\\attributes", nullptr)) << "a folder where the file goes";
    EXPECT_FALSE(E::InitRepository(git, repo, L"C:\\work\\", message, nullptr)) << capture.allUtf8();
    // Position 0 means that the message starts with these words; the path of the file follows
    // further on.
    EXPECT_EQ(message.Find(L"Could not write "), 0) << repotest::utf8(message);
    EXPECT_GT(message.Find(L"info\\attributes"), 0) << repotest::utf8(message);
}

TEST_F(RepoInit, ACentralNeedsACommitFirstAndThenTakesTheFirstPush)
{
    kvtest::MessageCapture capture;
    // The central's folder lies below folders that do not exist yet.
    CString repo = CString(temp.path().c_str()) + L"local\\";
    CString central = CString(temp.path().c_str()) + L"share\\team\\central\\", message;
    ASSERT_TRUE(E::InitRepository(git, repo, L"C:\\work\\", message, nullptr));
    // The repository has no commit, so there is nothing to push and naming the central fails. The
    // local repository stays usable: the commit and the second attempt below work on the same
    // folder.
    EXPECT_FALSE(E::InitRepository(git, repo, L"C:\\work\\", message, central));
    EXPECT_TRUE(capture.has(L"Initial push to central failed.")) << capture.allUtf8();
    EXPECT_TRUE(capture.has(L"Add at least one drawing to the project and sync again before inviting other "
                            L"workshare members."))
        << capture.allUtf8();

    kvtest::writeFileBytes(std::wstring(repo + L"plan.dwg"), "v1");
    std::string r = repotest::utf8(repo.Left(repo.GetLength() - 1));
    ASSERT_TRUE(git->StageAll(r.c_str()));
    ASSERT_TRUE(git->Commit(r.c_str(), "first"));
    // The same central is given again, so the set-up has to cope with whatever the failed attempt
    // left there.
    ASSERT_TRUE(E::InitRepository(git, repo, L"C:\\work\\", message, central)) << capture.allUtf8();
    EXPECT_NE(kvtest::readFileBytes(std::wstring(central + L"description")).find("; Central drawing repository."),
              std::string::npos);
    std::string out;
    EXPECT_EQ(repotest::hostGit(central, "fsck --full --strict", &out), 0) << out;
    // Naming main makes the command fail if the first push went to another branch.
    EXPECT_EQ(repotest::hostGit(central, "log --format=%s main", &out), 0) << out;
    EXPECT_NE(out.find("first"), std::string::npos);
}

TEST(GitEngine, PrintGitErrorPrintsTheClassAndHidesAddressUsers)
{
    kvtest::MessageCapture capture;
    KvGit* git = engine();
    ASSERT_NE(git, nullptr);
    EXPECT_TRUE(E::LoadGitEngine(&git)) << "a set slot answers at once";
    // Fails on purpose, so that the engine has an error to print.
    git->StageAll("C:\\no\\such\\repository");
    ASSERT_TRUE(E::PrintGitError(git));
    EXPECT_TRUE(capture.has(L"(error=")) << capture.allUtf8();
    kvtest::TempFolder t;
    std::string ok = repotest::utf8(CString(t.path().c_str()) + L"r");
    // A call that succeeds leaves no error behind, so PrintGitError has nothing to print and
    // returns false.
    git->Init(ok.c_str(), nullptr);
    EXPECT_FALSE(E::PrintGitError(git)) << "no failure, nothing printed";
}

} // namespace
