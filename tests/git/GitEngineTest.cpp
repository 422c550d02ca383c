// Loads korvane-git.dll by its decorated export, as its callers do, and drives real repositories, a
// bare folder central and an HTTP central through the KvGit table.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <thread>
#include <vector>

#include "KvGit.h"
#include "TestSupport.h"

namespace {

// Forty hex digits, the text form of a 20-byte id of zeros. The changed-file lists carry it as the
// base id of a file that is new to the receiving repository.
const std::string kZeros(40, '0');

// The progress callback is a plain function with no context argument, so test and callback share
// these globals. Nothing resets the count by itself: a test sets it to 0 before the fetch it wants
// to count.
int g_progressCalls = 0;
// What the callback returns to the engine: 0 lets the fetch go on, 1 stops it and makes it fail
// with KVGIT_ERROR_CALLBACK.
int g_progressAnswer = 0;

int countProgress(const char* text, int length)
{
    ++g_progressCalls;
    return g_progressAnswer;
}

// The statics are set up once, in the order they stand, on the first call. HOME must point at the
// planted configuration before the library is loaded, or the check that the engine ignores it
// would prove nothing. Null means that the set-up, the load or the export lookup failed; SetUp
// stops the test on it.
KvGit* engine()
{
    // A user git configuration that the engine must not read: libgit2 would find it through HOME.
    static kvtest::TempFolder home;
    static bool homeSet = kvtest::writeFileBytes(home / L".gitconfig", "[core]\n\tautocrlf = true\n"
                                                 "[user]\n\tname = Machine User\n\temail = machine@example.invalid\n") &&
                          SetEnvironmentVariableW(L"HOME", home.path().c_str());
    if (!homeSet)
        return nullptr;
    // The full path with this flag makes Windows look for the library's own dependencies in its
    // folder instead of the test program's. The module is not unloaded, so every test of the
    // process works with the same one.
    static HMODULE module = LoadLibraryExW((kvtest::binFolder() + L"korvane-git.dll").c_str(), nullptr,
                                           LOAD_WITH_ALTERED_SEARCH_PATH);
    // The decorated name encodes a function without parameters that returns a 64-bit pointer to
    // KvGit. A change of its signature or a 32-bit build gives another name, and the lookup then
    // finds nothing.
    static auto get = kvtest::procAddress<KvGit* (*)()>(module, "?get_kvgit@@YAPEAUKvGit@@XZ");
    return get ? get() : nullptr;
}

// The engine takes its paths as UTF-8, the Windows calls want UTF-16; this and wide() cross
// between the two. The first conversion only measures, the second fills. The length is passed
// explicitly, so no terminator is counted and an empty text gives an empty string.
std::string utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), n);
    return out;
}

// Reads exactly 20 bytes, so the caller's buffer must hold that many. The high half of each byte
// comes first: 0x4f becomes "4f", and the whole id 40 lower-case digits, the form the engine uses
// in its lists.
std::string hex(const unsigned char* id)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += std::string{digits[id[i] >> 4], digits[id[i] & 15]};
    return text;
}

// A changed-file list handed over by the engine, freed as its callers free it.
struct Changes {
    // Starts zeroed, so that the destructor has nothing to free when a call fails and leaves the
    // list alone. An object may be passed again after a failed call, but a second success would
    // overwrite the pointers of the first; the tests take a new object for that.
    KvGitStrings list{};
    ~Changes()
    {
        // The texts go before the array that holds their pointers. This free must belong to the
        // same C run-time heap that the engine allocated from.
        for (int i = 0; i < list.count; ++i)
            free(list.texts[i]);
        free(list.texts);
    }
    // Copies the entries into a set, so that comparisons do not depend on the order in which the
    // engine lists files.
    std::set<std::string> entries() const
    {
        std::set<std::string> all;
        for (int i = 0; i < list.count; ++i)
            all.insert(list.texts[i]);
        return all;
    }
};

// Googletest builds a new fixture for each test, so each one gets an empty temporary folder, while
// the engine and its loaded module are shared by all of them.
class GitEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        git = engine();
        ASSERT_NE(git, nullptr);
        // The credentials test leaves its callback set in the shared engine. Clearing it here
        // keeps the tests independent of their order.
        git->SetCredentialCallback(nullptr);
    }

    std::string path(const std::wstring& name) { return utf8(folder / name); }

    // A local repository with its identity, as the system creates one.
    std::string makeRepo(const std::wstring& name)
    {
        // The null central makes Init create the local repository alone. The identity is written
        // into the repository's own configuration because a commit fails without one. EXPECT is
        // used here since ASSERT cannot stand in a function that returns a value.
        std::string repo = path(name);
        EXPECT_TRUE(git->Init(repo.c_str(), nullptr));
        config(repo, "user.name", "Zoë Tester");
        config(repo, "user.email", "noreply@korvane.invalid");
        return repo;
    }

    void config(const std::string& repo, const char* key, const char* value)
    {
        // The option names the work folder, not the .git folder inside it. The string must outlive
        // the call, as argv only points into it.
        std::string dir = "--git-dir=" + repo;
        const char* argv[] = {git->ProgramName(), dir.c_str(), "config", key, value};
        EXPECT_EQ(git->RunCommand(5, argv), 0) << key;
    }

    std::wstring file(const std::string& repo, const std::string& relative)
    {
        // Engine paths use forward slashes, also in its lists; turning them all into backslashes
        // lets the other helpers take the same relative names that the lists show.
        std::string name = repo + "\\" + relative;
        for (char& c : name)
            if (c == '/')
                c = '\\';
        return wide(name);
    }

    void write(const std::string& repo, const std::string& relative, const std::string& bytes)
    {
        // Creates the parent folders one by one. The search starts at index 3 to pass over the
        // root "C:\": for C:\t\r\dir\x.dwg it makes C:\t, C:\t\r and C:\t\r\dir. Folders that
        // exist already make the call fail, which does no harm; a folder that is really missing
        // shows in the write below.
        std::wstring name = file(repo, relative);
        for (size_t slash = name.find(L'\\', 3); slash != std::wstring::npos; slash = name.find(L'\\', slash + 1))
            CreateDirectoryW(name.substr(0, slash).c_str(), nullptr);
        ASSERT_TRUE(kvtest::writeFileBytes(name, bytes));
    }

    std::string read(const std::string& repo, const std::string& relative)
    {
        return kvtest::readFileBytes(file(repo, relative));
    }

    std::string idOf(const std::string& repo, const std::string& relative)
    {
        // Hashes the file as it stands on disk now. To get the id of an older version, call this
        // before the file is overwritten or merged, as the tests do for their base ids.
        unsigned char id[20] = {};
        EXPECT_TRUE(git->HashFile(id, utf8(file(repo, relative)).c_str()));
        return hex(id);
    }

    void commitAll(const std::string& repo, const char* message)
    {
        // Commit takes what is staged, so staging comes first. An ASSERT in a void helper leaves
        // only the helper; the calling test goes on with its next line.
        ASSERT_TRUE(git->StageAll(repo.c_str()));
        ASSERT_TRUE(git->Commit(repo.c_str(), message));
    }

    int status(const std::string& repo, const std::string& central = "")
    {
        int flags = 0;
        // An empty central is passed as null, and then the flags say nothing about pushing or
        // merging, even when the repository has a remote.
        EXPECT_TRUE(git->Status(repo.c_str(), central.empty() ? nullptr : central.c_str(), &flags));
        return flags;
    }

    int countCommits(const std::string& repo, int mode)
    {
        // As the tests below show, mode 1 follows first parents only, 0 takes the whole history of
        // the local branch, and -1 adds commits that were fetched but not yet merged.
        KvGitCommit* commits = nullptr;
        EXPECT_TRUE(git->Log(repo.c_str(), &commits, mode));
        int n = 0;
        for (; commits; commits = commits->next)
            ++n;
        return n;
    }

    // Ask directly after the call in question: a later success sets the class back to 0 and the
    // message to empty.
    int lastError(std::string* message = nullptr)
    {
        const char* text = nullptr;
        int errorClass = git->LastError(&text);
        if (message)
            *message = text ? text : "";
        return errorClass;
    }

    // Two local repositories that share a first commit through a bare folder central.
    void share(const std::wstring& prefix, std::string& a, std::string& b, std::string& central)
    {
        // On return both repositories and the central stand at the same commit, with nothing to
        // push or merge. The prefix keeps the folders of several calls within one test apart.
        a = makeRepo(prefix + L"a");
        b = makeRepo(prefix + L"b");
        central = path(prefix + L"central.git");
        write(a, "readme.txt", "line one\r\n");
        write(a, "shared.bin", std::string("base\0bytes", 10));
        commitAll(a, "KV:add=2 update=0 delete=0 first");
        // This Init creates the bare central; the repository itself exists already. SetRemote then
        // records the central, and only after both can the push go through.
        ASSERT_TRUE(git->Init(a.c_str(), central.c_str()));
        ASSERT_TRUE(git->SetRemote(a.c_str(), central.c_str()));
        ASSERT_TRUE(git->Push(a.c_str(), central.c_str()));
        ASSERT_TRUE(git->SetRemote(b.c_str(), central.c_str()));
        Changes fetched, merged;
        // Clone only fetches here and leaves the work tree as it was. The files appear with the
        // Merge that follows.
        ASSERT_TRUE(git->Clone(b.c_str(), central.c_str(), &fetched.list, nullptr));
        ASSERT_TRUE(git->Merge(b.c_str(), &merged.list, false));
    }

    kvtest::TempFolder folder;
    KvGit* git = nullptr;
};

TEST_F(GitEngineTest, FilesTravelThroughAFolderCentral)
{
    int flags = 0;
    // Status fails for a folder without a repository and still fills in the flags, so callers can
    // tell this case from other failures.
    EXPECT_FALSE(git->Status(path(L"none").c_str(), nullptr, &flags));
    EXPECT_EQ(flags, KVGIT_NO_REPOSITORY);

    std::string a = makeRepo(L"a"), b = makeRepo(L"b"), central = path(L"central.git");
    EXPECT_EQ(status(a), KVGIT_UNBORN);
    const std::string drawing = "0\r\nSECTION\r\n  2\r\nHEADER\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n";
    // Holds zero bytes, a lone line feed and CR LF, which any text handling on the way would
    // alter. The length 11 is given because a string built from the bare literal would end at its
    // first zero byte.
    const std::string binary("\x89PNG\0\r\n\x1a\n\0\xff", 11);
    write(a, "readme.txt", "line one\r\n");
    write(a, "Zeichnungen/Plän Ü.dxf", drawing);
    write(a, "shared.bin", binary);
    EXPECT_EQ(status(a), KVGIT_UNBORN | KVGIT_CHANGED);
    commitAll(a, "KV:add=3 update=0 delete=0 first");
    EXPECT_EQ(status(a), 0);

    ASSERT_TRUE(git->Init(a.c_str(), central.c_str()));
    // For a missing file GetFileAttributesW returns a value with all bits set, the directory bit
    // among them. A result of 0 thus proves both that config exists and that it is a file.
    EXPECT_EQ(GetFileAttributesW(wide(central + "\\config").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    ASSERT_TRUE(git->SetRemote(a.c_str(), central.c_str()));
    EXPECT_EQ(status(a, central), KVGIT_REMOTE | KVGIT_TO_PUSH);
    EXPECT_EQ(status(a), KVGIT_REMOTE); // without a central nothing is compared
    ASSERT_TRUE(git->Push(a.c_str(), central.c_str()));
    EXPECT_EQ(status(a, central), KVGIT_REMOTE);

    // A new repository joins: the fetch lists every file, the merge brings them in byte for byte.
    ASSERT_TRUE(git->SetRemote(b.c_str(), (central + "\\").c_str()));
    // The remote was set with a trailing backslash and is asked for without one: both spellings
    // must count as the same central.
    EXPECT_EQ(status(b, central), KVGIT_UNBORN | KVGIT_REMOTE);
    Changes fetched, merged;
    g_progressAnswer = 1; // the caller stops the fetch
    EXPECT_FALSE(git->Clone(b.c_str(), central.c_str(), &fetched.list, countProgress));
    EXPECT_EQ(lastError(), KVGIT_ERROR_CALLBACK);
    g_progressAnswer = 0;
    // The stopped fetch has already called the callback at least once, so the count starts again;
    // otherwise the check below would pass without any call from the second fetch.
    g_progressCalls = 0;
    ASSERT_TRUE(git->Clone(b.c_str(), central.c_str(), &fetched.list, countProgress));
    EXPECT_GT(g_progressCalls, 0);
    // An entry is path, new id, base id and kind, separated by tabs. New files have kind 1 and the
    // zero id as base; a changed file, further down, has kind 3 and the id of its earlier version.
    std::set<std::string> all = {"Zeichnungen/Plän Ü.dxf\t" + idOf(a, "Zeichnungen/Plän Ü.dxf") + "\t" + kZeros + "\t1",
                                 "readme.txt\t" + idOf(a, "readme.txt") + "\t" + kZeros + "\t1",
                                 "shared.bin\t" + idOf(a, "shared.bin") + "\t" + kZeros + "\t1"};
    EXPECT_EQ(fetched.entries(), all);
    EXPECT_EQ(read(b, "readme.txt"), ""); // a fetch leaves the work tree alone
    EXPECT_EQ(status(b, central), KVGIT_UNBORN | KVGIT_REMOTE | KVGIT_TO_MERGE);
    ASSERT_TRUE(git->Merge(b.c_str(), &merged.list, false));
    // The merge must report the same entries as the fetch, since b had no commit and so takes over
    // the whole first commit.
    EXPECT_EQ(merged.entries(), all);
    EXPECT_EQ(read(b, "Zeichnungen/Plän Ü.dxf"), drawing);
    EXPECT_EQ(read(b, "readme.txt"), "line one\r\n");
    EXPECT_EQ(read(b, "shared.bin"), binary);
    EXPECT_EQ(status(b, central), KVGIT_REMOTE);

    // A change travels back as a fast-forward that lists the file with its new and base ids.
    std::string before = idOf(a, "readme.txt");
    write(b, "readme.txt", "line one\r\nline two\r\n");
    commitAll(b, "KV:add=0 update=1 delete=0 ");
    EXPECT_EQ(status(b, central), KVGIT_REMOTE | KVGIT_TO_PUSH);
    ASSERT_TRUE(git->Push(b.c_str(), central.c_str()));
    Changes fetched2, merged2;
    // Repository a has no commits of its own since its push, so the merge after this only moves
    // its branch forward: the status ends without KVGIT_TO_PUSH.
    ASSERT_TRUE(git->Clone(a.c_str(), central.c_str(), &fetched2.list, nullptr));
    std::set<std::string> update = {"readme.txt\t" + idOf(b, "readme.txt") + "\t" + before + "\t3"};
    EXPECT_EQ(fetched2.entries(), update);
    EXPECT_EQ(status(a, central), KVGIT_REMOTE | KVGIT_TO_MERGE);
    ASSERT_TRUE(git->Merge(a.c_str(), &merged2.list, false));
    EXPECT_EQ(merged2.entries(), update);
    EXPECT_EQ(read(a, "readme.txt"), "line one\r\nline two\r\n");
    EXPECT_EQ(status(a, central), KVGIT_REMOTE);

    // Nothing new: an empty list both times.
    Changes fetched3, merged3;
    ASSERT_TRUE(git->Clone(a.c_str(), central.c_str(), &fetched3.list, nullptr));
    ASSERT_TRUE(git->Merge(a.c_str(), &merged3.list, false));
    // The two counts are added so that one check covers both lists.
    EXPECT_EQ(fetched3.list.count + merged3.list.count, 0);
}

TEST_F(GitEngineTest, ConflictingBinaryFilesKeepOneSide)
{
    struct Case {
        bool keepOurs;
        const char* kept;
    } cases[] = {{false, "theirs"}, {true, "ours"}};
    // Numbers the folders "1a", "1b", "1central.git", then "2a" and so on, because both cases run
    // in the one temporary folder of this test.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keepOurs ? "keep ours" : "keep theirs");
        std::wstring prefix = std::to_wstring(++n);
        std::string a, b, central;
        share(prefix, a, b, central);
        // Both sides change shared.bin, which makes the conflict, and only a adds added.txt, which
        // must arrive whichever side is kept.
        write(a, "shared.bin", std::string("theirs\0", 7));
        write(a, "added.txt", "from a\r\n");
        commitAll(a, "KV:a");
        ASSERT_TRUE(git->Push(a.c_str(), central.c_str()));
        // Taken before b overwrites the file: this is the version both sides started from, which
        // the merge list must name as the base.
        const std::string baseId = idOf(b, "shared.bin");
        write(b, "shared.bin", std::string("ours\0", 5));
        commitAll(b, "KV:b");
        std::string theirsId = idOf(a, "shared.bin");

        // The central moved on: the push is refused with class 4 and the merge has to come first.
        EXPECT_FALSE(git->Push(b.c_str(), central.c_str()));
        std::string message;
        EXPECT_EQ(lastError(&message), KVGIT_ERROR_REFERENCE) << message;
        Changes fetched, merged;
        ASSERT_TRUE(git->Clone(b.c_str(), central.c_str(), &fetched.list, nullptr));
        // Although b has a commit of its own, only the merge is reported while one is due;
        // KVGIT_TO_PUSH appears once the merge is made.
        EXPECT_EQ(status(b, central), KVGIT_REMOTE | KVGIT_TO_MERGE);
        // Fetched but not merged: b's commit still does not descend from the central's.
        EXPECT_FALSE(git->Push(b.c_str(), central.c_str()));
        EXPECT_EQ(lastError(), KVGIT_ERROR_REFERENCE);
        EXPECT_EQ(countCommits(b, -1), 3); // b's, a's fetched one, the first
        EXPECT_EQ(countCommits(b, 0), 2);
        ASSERT_TRUE(git->Merge(b.c_str(), &merged.list, c.keepOurs));

        // The length takes in the literal's terminator: "theirs" gives 6 + 1 = 7 bytes, the same
        // as the content with a trailing zero byte written above.
        std::string kept(c.kept, strlen(c.kept) + 1);
        EXPECT_EQ(read(b, "shared.bin"), kept);
        EXPECT_EQ(read(b, "added.txt"), "from a\r\n");
        // With ours kept, shared.bin does not change in b's work tree and is therefore not listed;
        // added.txt is listed in both cases.
        std::set<std::string> expected = {"added.txt\t" + idOf(a, "added.txt") + "\t" + kZeros + "\t1"};
        // The file went from b's own version to a's; its base is the merge base's version, so that b's
        // copy outside the repository (b's own) is seen as changed on both sides.
        if (!c.keepOurs)
            expected.insert("shared.bin\t" + theirsId + "\t" + baseId + "\t3");
        EXPECT_EQ(merged.entries(), expected);
        EXPECT_EQ(status(b, central), KVGIT_REMOTE | KVGIT_TO_PUSH);
        ASSERT_TRUE(git->Push(b.c_str(), central.c_str()));
        EXPECT_EQ(status(b, central), KVGIT_REMOTE);

        // The history: the merge commit first; the first-parent line leaves a's commit out.
        KvGitCommit* commits = nullptr;
        ASSERT_TRUE(git->Log(b.c_str(), &commits, 0));
        ASSERT_NE(commits, nullptr);
        EXPECT_STREQ(commits->message, "KV:merge central workshare");
        // The merge commit, b's, a's and the first make 4. Along first parents a's commit drops
        // out, which leaves 3.
        EXPECT_EQ(countCommits(b, 0), 4);
        EXPECT_EQ(countCommits(b, 1), 3);
    }
}

TEST_F(GitEngineTest, AFailedMergeLeavesTheLastCommit)
{
    std::string a, b, central;
    share(L"", a, b, central);
    write(a, "shared.bin", std::string("theirs\0", 7));
    commitAll(a, "KV:a");
    ASSERT_TRUE(git->Push(a.c_str(), central.c_str()));
    write(b, "readme.txt", "ours\r\n");
    commitAll(b, "KV:b");
    Changes fetched, merged;
    ASSERT_TRUE(git->Clone(b.c_str(), central.c_str(), &fetched.list, nullptr));

    // Without a name the merge has no valid author, so it fails only after there was something to
    // merge. That makes it a test of how the engine gets back to the last commit.
    config(b, "user.name", ""); // the merge commit cannot be made
    EXPECT_FALSE(git->Merge(b.c_str(), &merged.list, false));
    std::string message;
    EXPECT_NE(lastError(&message), 0);
    EXPECT_FALSE(message.empty());
    // The failed merge hands over no list, which is why the same object can be passed to the
    // second attempt.
    EXPECT_EQ(merged.list.count, 0);
    // The fetched commit is still waiting and no unfinished merge is left behind, so the merge can
    // simply be called again once the name is back.
    EXPECT_EQ(status(b, central), KVGIT_REMOTE | KVGIT_TO_MERGE);
    EXPECT_EQ(read(b, "shared.bin"), std::string("base\0bytes", 10));

    config(b, "user.name", "Zoë Tester");
    ASSERT_TRUE(git->Merge(b.c_str(), &merged.list, false));
    EXPECT_EQ(read(b, "shared.bin"), std::string("theirs\0", 7));
    EXPECT_EQ(read(b, "readme.txt"), "ours\r\n");
    EXPECT_EQ(status(b, central), KVGIT_REMOTE | KVGIT_TO_PUSH);
}

// The loose object file of a blob in a repository.
std::wstring looseFile(const std::wstring& repo, const std::string& id)
{
    // Git keeps a loose object in a folder named by the first 2 digits of its id, in a file named
    // by the other 38. An id beginning ab12 lies in objects\ab under a name beginning 12. Objects
    // that arrived in a pack have no such file.
    return repo + L"\\.git\\objects\\" + std::wstring(id.begin(), id.begin() + 2) + L"\\" +
           std::wstring(id.begin() + 2, id.end());
}

TEST_F(GitEngineTest, APushStopsAtADamagedObjectAndTheNextPushCompletes)
{
    std::string a = makeRepo(L"a"), central = path(L"central.git");
    const std::string drawing = "0\r\nSECTION\r\n" + std::string(300000, 'x') + "0\r\nEOF\r\n";
    write(a, "a.dxf", drawing);
    write(a, "b.txt", "notes\r\n");
    write(a, "z.dxf", "0\r\nEOF\r\n");
    commitAll(a, "KV:add=3 update=0 delete=0 first");
    ASSERT_TRUE(git->Init(a.c_str(), central.c_str()));
    ASSERT_TRUE(git->SetRemote(a.c_str(), central.c_str()));

    // z.dxf's object file holds another object's bytes: sound compressed data, the wrong content.
    std::wstring damaged = looseFile(wide(a), idOf(a, "z.dxf"));
    std::string original = kvtest::readFileBytes(damaged);
    ASSERT_FALSE(original.empty());
    // Git writes object files read-only, and the overwrite below would be refused without this.
    SetFileAttributesW(damaged.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The borrowed object unpacks without an error, so the damage shows only when its content is
    // compared with the id it is stored under.
    ASSERT_TRUE(kvtest::writeFileBytes(damaged, kvtest::readFileBytes(looseFile(wide(a), idOf(a, "b.txt")))));
    std::string message;
    EXPECT_FALSE(git->Push(a.c_str(), central.c_str()));
    EXPECT_EQ(lastError(&message), 9) << message; // object database
    EXPECT_NE(message.find("damaged"), std::string::npos) << message;
    // The central's branch must not exist after the failed push. Objects that were already copied
    // do no harm, because no branch leads to them.
    EXPECT_EQ(GetFileAttributesW(wide(central + "\\refs\\heads\\main").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(status(a, central), KVGIT_REMOTE | KVGIT_TO_PUSH);

    // Mended, the next push sends the rest beside what the first one left, and a new user gets it all.
    ASSERT_TRUE(kvtest::writeFileBytes(damaged, original));
    ASSERT_TRUE(git->Push(a.c_str(), central.c_str()));
    EXPECT_EQ(status(a, central), KVGIT_REMOTE);
    std::string c = makeRepo(L"c");
    ASSERT_TRUE(git->SetRemote(c.c_str(), central.c_str()));
    Changes fetched, merged;
    ASSERT_TRUE(git->Clone(c.c_str(), central.c_str(), &fetched.list, nullptr));
    ASSERT_TRUE(git->Merge(c.c_str(), &merged.list, false));
    EXPECT_EQ(merged.list.count, 3);
    EXPECT_EQ(read(c, "a.dxf"), drawing);
    EXPECT_EQ(read(c, "z.dxf"), "0\r\nEOF\r\n");
}

TEST_F(GitEngineTest, ARecreatedCentralGetsFetchedObjectsToo)
{
    // b's first commit came in a fetched pack; its own next commit is loose.
    std::string a, b, central;
    share(L"", a, b, central);
    write(b, "sub/new.dxf", "0\r\nEOF\r\n");
    commitAll(b, "KV:add=1 update=0 delete=0 second");

    // The central was lost and made again, empty: everything goes there once more.
    std::string fresh = path(L"fresh.git"), dir = "--git-dir=" + b;
    ASSERT_TRUE(git->Init(b.c_str(), fresh.c_str()));
    // SetRemote refuses another central for a repository that already has one, so the address is
    // changed through the config command instead.
    const char* argv[] = {git->ProgramName(), dir.c_str(), "config", "remote.origin.url", fresh.c_str()};
    ASSERT_EQ(git->RunCommand(5, argv), 0);
    ASSERT_TRUE(git->Push(b.c_str(), fresh.c_str()));
    // No push is pending any more, judged against the new central and not by what was once sent to
    // the lost one.
    EXPECT_EQ(status(b, fresh), KVGIT_REMOTE);

    std::string c = makeRepo(L"c");
    ASSERT_TRUE(git->SetRemote(c.c_str(), fresh.c_str()));
    Changes fetched, merged;
    ASSERT_TRUE(git->Clone(c.c_str(), fresh.c_str(), &fetched.list, nullptr));
    ASSERT_TRUE(git->Merge(c.c_str(), &merged.list, false));
    // The three are readme.txt and shared.bin from the first commit and sub/new.dxf from the
    // second.
    EXPECT_EQ(merged.list.count, 3);
    EXPECT_EQ(read(c, "shared.bin"), std::string("base\0bytes", 10));
    EXPECT_EQ(read(c, "sub/new.dxf"), "0\r\nEOF\r\n");
    EXPECT_EQ(countCommits(c, 0), 2);
}

TEST_F(GitEngineTest, TheMachinesGitConfigurationIsNotRead)
{
    std::string repo = path(L"r");
    // Plain Init instead of makeRepo, so that the repository has no identity of its own and the
    // only one around is in the planted user configuration.
    ASSERT_TRUE(git->Init(repo.c_str(), nullptr));
    // With autocrlf in force the blob would be stored with bare line feeds and get another id than
    // the file on disk, which the last check would show.
    write(repo, "text.txt", "crlf\r\nlines\r\n");
    ASSERT_TRUE(git->StageAll(repo.c_str()));
    EXPECT_FALSE(git->Commit(repo.c_str(), "KV:no identity")); // the user configuration's is not seen
    EXPECT_EQ(lastError(), 7); // configuration
    config(repo, "user.name", "Local");
    config(repo, "user.email", "local@example.invalid");
    ASSERT_TRUE(git->Commit(repo.c_str(), "KV:identity"));
    KvGitCommit* commits = nullptr;
    ASSERT_TRUE(git->Log(repo.c_str(), &commits, 1));
    ASSERT_TRUE(commits && commits->files);
    EXPECT_STREQ(commits->author, "Local");
    EXPECT_EQ(hex(commits->files->id), idOf(repo, "text.txt")); // stored as the bytes stand, no autocrlf
}

TEST_F(GitEngineTest, LogListsEveryFileOfEachCommitAndBlobsComeBackByteExact)
{
    std::string repo = makeRepo(L"r");
    // Starts with an invalid pointer that is not null, so the check after the call proves that Log
    // itself writes null for an empty history.
    KvGitCommit* commits = reinterpret_cast<KvGitCommit*>(1);
    ASSERT_TRUE(git->Log(repo.c_str(), &commits, 1));
    EXPECT_EQ(commits, nullptr); // no commit yet

    // The written characters make 11 bytes and the literal's terminator the 12th, so the content
    // ends in a zero byte. The size 12 in the log entries below counts it.
    const std::string first("v1\r\n\0binary", 12), second = "version two\n";
    write(repo, "dir/file.dwg", first);
    write(repo, "top.txt", "top");
    // The message ends in a line feed here and is expected back without it.
    commitAll(repo, "KV:add=2 update=0 delete=0 one\n");
    std::string firstId = idOf(repo, "dir/file.dwg"), topId = idOf(repo, "top.txt");
    write(repo, "dir/file.dwg", second);
    commitAll(repo, "KV:add=0 update=1 delete=0 two");
    std::string secondId = idOf(repo, "dir/file.dwg");

    // This history is one straight line with nothing fetched, so the three modes must give the
    // same two commits, newest first.
    for (int mode : {1, 0, -1}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(git->Log(repo.c_str(), &commits, mode));
        ASSERT_NE(commits, nullptr);
        ASSERT_NE(commits->next, nullptr);
        EXPECT_EQ(commits->next->next, nullptr);
        EXPECT_STREQ(commits->message, "KV:add=0 update=1 delete=0 two");
        EXPECT_STREQ(commits->next->message, "KV:add=2 update=0 delete=0 one");
        EXPECT_STREQ(commits->author, "Zoë Tester");
        // Ten minutes of leeway; the check is meant to catch a wrong unit or time zone, not a slow
        // run.
        EXPECT_LT(std::llabs(commits->time - int64_t(time(nullptr))), 600);
        std::vector<std::string> files;
        // The first commit has no parent, so both of its files are listed as changes. The second
        // lists the changed drawing.
        for (KvGitFile* f = commits->next->files; f; f = f->next)
            files.push_back(std::string(f->path) + " " + hex(f->id) + " " + std::to_string(f->size));
        EXPECT_EQ(files, (std::vector<std::string>{"dir/file.dwg " + firstId + " 12", "top.txt " + topId + " 3"}));
        ASSERT_NE(commits->files, nullptr);
        EXPECT_EQ(hex(commits->files->id), secondId);
    }

    // The first version of the file, written out through a C run-time file.
    std::wstring out = folder / L"old.dwg";
    // Binary mode keeps line feeds from being expanded to CR LF. The stream is handed into the
    // library, which works only if both sides use the same C run-time.
    FILE* stream = _wfopen(out.c_str(), L"wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(git->WriteBlob(repo.c_str(), firstId.c_str(), stream));
    // Closing flushes the buffered bytes; before that the file on disk may be incomplete.
    fclose(stream);
    EXPECT_EQ(kvtest::readFileBytes(out), first);
    unsigned char id[20];
    EXPECT_TRUE(git->HashFile(id, utf8(out).c_str()));
    EXPECT_EQ(hex(id), firstId);
}

TEST_F(GitEngineTest, RestoreWorkTreeUndoesDirectChanges)
{
    std::string repo = makeRepo(L"r");
    // Ignored files are set through the repository's own exclude list, so no ignore file turns up
    // among the tracked ones.
    write(repo, ".git/info/exclude", "*.tmp\n");
    write(repo, "kept.txt", "kept");
    write(repo, "gone.txt", "gone");
    commitAll(repo, "KV:first");
    write(repo, "kept.txt", "changed directly");
    DeleteFileW(file(repo, "gone.txt").c_str());
    write(repo, "stray.txt", "untracked");
    write(repo, "scratch.tmp", "ignored");
    KvGitCommit* commits = nullptr;
    ASSERT_TRUE(git->Log(repo.c_str(), &commits, 1));
    write(repo, ".git/MERGE_HEAD", hex(commits->id) + "\n"); // a merge left unfinished
    EXPECT_EQ(status(repo), KVGIT_CHANGED | KVGIT_MERGING);
    Changes changes;
    // An unfinished merge blocks the next one until the work tree is restored.
    EXPECT_FALSE(git->Merge(repo.c_str(), &changes.list, false));
    EXPECT_NE(lastError(), 0);
    // The outcome is read from lastError here: class 0 means that the restore went through.
    git->RestoreWorkTree(repo.c_str());
    EXPECT_EQ(lastError(), 0);
    // Zero covers three things at once: the changed and deleted files are back, the untracked file
    // is gone, and the unfinished merge is forgotten. The ignored file is left in place, as the
    // last check shows.
    EXPECT_EQ(status(repo), 0);
    EXPECT_EQ(read(repo, "kept.txt"), "kept");
    EXPECT_EQ(read(repo, "gone.txt"), "gone");
    EXPECT_EQ(GetFileAttributesW(file(repo, "stray.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(read(repo, "scratch.tmp"), "ignored");
}

TEST_F(GitEngineTest, AWriterWaitsForAnotherWritersLock)
{
    std::string repo = makeRepo(L"r");
    write(repo, "a.txt", "a");
    // Git's lock on the staging index is the mere existence of this file, so creating it by hand
    // acts like another writer at work.
    std::wstring lock = file(repo, ".git/index.lock");
    ASSERT_TRUE(kvtest::writeFileBytes(lock, ""));
    // Removes the lock after 300 ms, while StageAll is already trying, so StageAll passes only if
    // it keeps trying that long. The thread uses lock by reference and must be joined before the
    // file is created again.
    std::thread other([&] {
        Sleep(300);
        DeleteFileW(lock.c_str());
    });
    EXPECT_TRUE(git->StageAll(repo.c_str()));
    other.join();

    // A lock that stays is reported as such.
    ASSERT_TRUE(kvtest::writeFileBytes(lock, ""));
    std::string message;
    write(repo, "b.txt", "b");
    EXPECT_FALSE(git->StageAll(repo.c_str()));
    EXPECT_NE(lastError(&message), 0);
    EXPECT_NE(message.find("locked"), std::string::npos) << message;
    DeleteFileW(lock.c_str());
    EXPECT_TRUE(git->StageAll(repo.c_str()));
}

TEST_F(GitEngineTest, FailuresReportTheirClass)
{
    std::string repo = makeRepo(L"r"), central = path(L"central.git"), other = path(L"other.git");
    ASSERT_TRUE(git->Init(repo.c_str(), central.c_str()));
    ASSERT_TRUE(git->SetRemote(repo.c_str(), central.c_str()));
    std::string message;

    // Nothing committed yet: the first push has nothing to send.
    EXPECT_FALSE(git->Push(repo.c_str(), central.c_str()));
    EXPECT_EQ(lastError(&message), KVGIT_ERROR_REFERENCE);
    EXPECT_EQ(message, "src refspec 'refs/heads/main' does not match any existing object");

    // Another central, or none, for a repository that has one.
    EXPECT_FALSE(git->SetRemote(repo.c_str(), other.c_str()));
    EXPECT_EQ(lastError(), KVGIT_ERROR_INVALID);
    EXPECT_FALSE(git->SetRemote(repo.c_str(), nullptr));
    EXPECT_EQ(lastError(), KVGIT_ERROR_INVALID);
    EXPECT_TRUE(git->SetRemote(repo.c_str(), central.c_str()));
    EXPECT_EQ(lastError(), 0);

    // A folder central that holds no repository cannot be reached.
    std::string fresh = makeRepo(L"fresh");
    Changes changes;
    // The folder other.git was named but never created, and the rejected SetRemote above did not
    // create it either.
    EXPECT_FALSE(git->Clone(fresh.c_str(), other.c_str(), &changes.list, nullptr));
    EXPECT_EQ(lastError(), KVGIT_ERROR_NET);
    EXPECT_EQ(changes.list.count, 0);

    const char* unsupported[] = {git->ProgramName(), "push", "--force"};
    EXPECT_NE(git->RunCommand(3, unsupported), 0);
    EXPECT_EQ(lastError(&message), KVGIT_ERROR_INVALID);
    EXPECT_EQ(message, "unsupported git command: push --force");

    FILE* stream = _wfopen((folder / L"blob").c_str(), L"wb");
    // First a text that is no id at all, then a well-formed id that no object has. Only the first
    // must be reported as an invalid argument.
    EXPECT_FALSE(git->WriteBlob(repo.c_str(), "not-an-id", stream));
    EXPECT_EQ(lastError(), KVGIT_ERROR_INVALID);
    EXPECT_FALSE(git->WriteBlob(repo.c_str(), kZeros.c_str(), stream));
    EXPECT_NE(lastError(), 0);
    fclose(stream);

    // The 7 marks the buffer: a failed HashFile must leave it as it was and not half filled.
    unsigned char id[20] = {7};
    EXPECT_FALSE(git->HashFile(id, path(L"missing.dwg").c_str()));
    EXPECT_NE(lastError(), 0);
    EXPECT_EQ(id[0], 7);
    EXPECT_FALSE(git->Commit(path(L"none").c_str(), "x"));
    EXPECT_NE(lastError(), 0);
    EXPECT_TRUE(git->StageAll(repo.c_str())); // a success forgets the failure
    EXPECT_EQ(lastError(&message), 0);
    EXPECT_EQ(message, "");
}

// A central at an HTTP address that always asks for credentials.
class AuthServer {
public:
    // Port 0 in the zeroed address lets the system choose a free port, which getsockname then
    // reads back, so runs side by side do not collide. The socket listens before the thread
    // starts; a client that connects at once waits in the queue.
    AuthServer()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listen, 8);
        int length = sizeof address;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~AuthServer()
    {
        // Closing the listening socket makes the blocked accept fail, and that ends serve().
        // Joining first would wait forever.
        closesocket(m_listen);
        m_thread.join();
        WSACleanup();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/central.git"; }
    // Set on the server's thread and read by the test, hence atomic.
    std::atomic<bool> sawBasic{false};

private:
    void serve()
    {
        // Answers one request per connection with the same refusal, whatever credentials it
        // carries, so the client has to connect anew for each attempt.
        for (;;) {
            SOCKET client = accept(m_listen, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return;
            std::string request;
            char buffer[4096];
            int got;
            // Reads up to the blank line that ends the headers, which may arrive in several
            // pieces. It also stops when the client closes (0) or the read fails (below 0), so a
            // broken connection cannot hold the thread in this loop.
            while (request.find("\r\n\r\n") == std::string::npos && (got = recv(client, buffer, sizeof buffer, 0)) > 0)
                request.append(buffer, got);
            if (request.find("Authorization: Basic dTpw") != std::string::npos) // "u:p"
                sawBasic = true;
            static const char reply[] = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"kv\"\r\n"
                                        "Content-Length: 0\r\nConnection: close\r\n\r\n";
            // One less than the array, as the terminator is no part of the reply.
            send(client, reply, sizeof reply - 1, 0);
            shutdown(client, SD_SEND);
            closesocket(client);
        }
    }
    SOCKET m_listen;
    int m_port = 0;
    std::thread m_thread;
};

std::vector<int> g_attempts;
// The attempt at which the user cancels; 0 means that no credentials are given at all.
int g_cancelAt = 0;

// Returns 0 with credentials filled in, 1 for none and -1 for cancelled. With g_cancelAt = 2,
// attempt 1 hands out u and p, and attempt 2 cancels.
int answerCredentials(int attempt, const char* url, const char* userFromUrl, char** user, char** password)
{
    g_attempts.push_back(attempt);
    // Attempts count from 1, so a g_cancelAt of 0 does not match here and falls through to the
    // answer "none".
    if (attempt == g_cancelAt)
        return -1;
    if (g_cancelAt == 0)
        return 1; // none
    *user = _strdup("u");
    *password = _strdup("p");
    return 0;
}

TEST_F(GitEngineTest, RemoteCredentialsComeFromTheCallback)
{
    AuthServer server;
    std::string repo = makeRepo(L"r"), message;
    ASSERT_TRUE(git->SetRemote(repo.c_str(), server.url().c_str()));
    git->SetCredentialCallback(answerCredentials);

    // Wrong credentials: asked again with attempt 2, where the user cancels.
    g_attempts.clear();
    g_cancelAt = 2;
    Changes changes;
    EXPECT_FALSE(git->Clone(repo.c_str(), server.url().c_str(), &changes.list, nullptr));
    EXPECT_EQ(lastError(&message), KVGIT_ERROR_CALLBACK) << message;
    // The record shows that the engine asked a second time only after the server had refused the
    // first answer.
    EXPECT_EQ(g_attempts, (std::vector<int>{1, 2}));
    EXPECT_TRUE(server.sawBasic);

    // No credentials given: the server's refusal comes back as an HTTP failure.
    g_attempts.clear();
    g_cancelAt = 0;
    EXPECT_FALSE(git->Clone(repo.c_str(), server.url().c_str(), &changes.list, nullptr));
    EXPECT_EQ(lastError(&message), KVGIT_ERROR_HTTP) << message;
    EXPECT_NE(message.find("status code: 401"), std::string::npos) << message;
    // With no credentials on offer the engine must not ask again, so there is a single attempt,
    // and the failure has the HTTP class instead of the callback's.
    EXPECT_EQ(g_attempts, (std::vector<int>{1}));
}

} // namespace
