// History of a project repository, historic versions written back byte for byte, blob ids.
#include "WorkshareSupport.h"
#include "ifu.h"

#include <gtest/gtest.h>
#include <ctime>
#include <regex>

using namespace wstest;

namespace {

// Builds small repositories in a temporary folder and checks what the history functions report
// about them. The fixture creates the repository and sets an identity before a test commits; each
// commit writes a file, stages the whole folder and commits it. The tests then read parallel
// lists, where one index stands for one commit, newest first, and compare the blob ids in them
// with ids computed from the bytes that were put in. An entry found in these lists is also what is
// handed back to write an older version to disk.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        git = engine();
        ASSERT_NE(git, nullptr);
        repo = temp.path() + L"repo\\";
        ASSERT_TRUE(git->Init(utf8(repo).c_str(), nullptr));
        config("user.name", "Anna Ärger");
        config("user.email", "noreply@korvane.invalid");
    }
    void config(const char* key, const char* value)
    {
        // The repository is named in the arguments, so the setting goes there whatever the current
        // folder is. The count of 5 includes the program name.
        std::string dir = "--git-dir=" + utf8(repo);
        const char* argv[] = {git->ProgramName(), dir.c_str(), "config", key, value};
        ASSERT_EQ(git->RunCommand(5, argv), 0);
    }
    void commit(const std::wstring& name, const std::string& bytes, const char* message)
    {
        put(repo + name, bytes);
        ASSERT_TRUE(git->StageAll(utf8(repo).c_str()));
        ASSERT_TRUE(git->Commit(utf8(repo).c_str(), message));
    }
    // Compares the whole path and its case, with forward slashes as the lists hold them; returns
    // null when the commit has no such file. The result points into the list and lives as long as
    // it does.
    static const UFILES* find(const UFILES* list, const wchar_t* name)
    {
        for (; list; list = list->next)
            if (wcscmp(list->name, name) == 0)
                return list;
        return nullptr;
    }
    // Owns the file lists that history() fills in: one linked list per commit, released when the
    // test ends, also when an ASSERT leaves it early.
    struct Lists {
        CArray<UFILES*, UFILES*> files;
        CStringArray dates, texts;
        CArray<__int64, __int64> times;
        ~Lists()
        {
            for (int i = 0; i < files.GetSize(); ++i)
                uReleaseFileNames(files[i]);
        }
    };
    kvtest::TempFolder temp;
    KvGit* git = nullptr;
    std::wstring repo;
};

} // namespace

TEST_F(HistoryTest, ListsCommitsAndWritesOlderVersionsBack)
{
    // The CR LF, the null byte and the bare LF would expose a text conversion or a length taken
    // from a null-terminated string: the size must be 17.
    const std::string first = std::string("AC1032\r\n") + '\0' + "\x01 first\n", second = "AC1032 second, longer";
    commit(L"plans\\a.dwg", first, "KV:add=1 update=0 delete=0 ");
    commit(L"plans\\a.dwg", second, "KV:add=0 update=1 delete=0 edit");
    kvtest::MessageCapture capture;
    Lists out;
    ASSERT_TRUE(CiMoxelDwgEngine::history(repo.c_str(), &out.files, &out.dates, &out.times, &out.texts, L"Plans"))
        << capture.allUtf8();
    ASSERT_EQ(out.texts.GetSize(), 2);
    // Each text is the author, a tab and the commit message, whose trailing space is kept.
    EXPECT_EQ(out.texts[0], L"Anna Ärger\tKV:add=0 update=1 delete=0 edit");
    EXPECT_EQ(out.texts[1], L"Anna Ärger\tKV:add=1 update=0 delete=0 ");
    // A day below 10 is padded with a space: day 7 stands after the month as two spaces and a 7.
    std::wregex date(LR"(^(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 1-3]\d \d\d:\d\d:\d\d \d{4} [+-]\d{4}$)");
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(std::regex_match(out.dates[i].GetString(), date)) << utf8(out.dates[i].GetString());
    // Equal times are allowed, because both commits can fall within the same second.
    EXPECT_GE(out.times[0], out.times[1]);

    const UFILES* older = find(out.files[1], L"plans/a.dwg");
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(hex(older->id), blobId(first));
    EXPECT_EQ(older->sizeLow, first.size());

    // Written onto an existing file, which is replaced; byte for byte what was committed.
    std::wstring output = temp.path() + L"a-old.dwg";
    put(output, "stale");
    ASSERT_TRUE(CiMoxelDwgEngine::history_blob(repo.c_str(), output.c_str(), older, false)) << capture.allUtf8();
    EXPECT_EQ(kvtest::readFileBytes(output), first);

    // Hashing the written file has to lead back to the id of the commit's blob.
    unsigned char id[20] = {};
    ASSERT_TRUE(CiMoxelDwgEngine::hashfile(id, output.c_str()));
    EXPECT_EQ(hex(id), blobId(first));
}

TEST_F(HistoryTest, RefusalsPrintOneMessage)
{
    kvtest::MessageCapture capture;
    Lists out;
    // No commit yet and a remote configured: the project has no history to show.
    ASSERT_TRUE(git->SetRemote(utf8(repo).c_str(), utf8(temp.path() + L"central").c_str()));
    // Without a name as the last argument the refusal is silent; the same call with a name prints
    // the message.
    EXPECT_FALSE(CiMoxelDwgEngine::history(repo.c_str(), &out.files, &out.dates, &out.times, &out.texts, nullptr));
    EXPECT_TRUE(capture.messages().empty()) << capture.allUtf8();
    EXPECT_FALSE(CiMoxelDwgEngine::history(repo.c_str(), &out.files, &out.dates, &out.times, &out.texts, L"Plans"));
    EXPECT_TRUE(capture.has(L"The project has no history.")) << capture.allUtf8();
    EXPECT_TRUE(capture.has(repo.c_str()));

    // A folder that holds no repository.
    std::wstring none = temp.path() + L"none\\";
    CreateDirectoryW(none.c_str(), nullptr);
    EXPECT_FALSE(CiMoxelDwgEngine::history(none.c_str(), nullptr, nullptr, nullptr, nullptr, L"None"));
    EXPECT_TRUE(capture.has(L"Could not git status from: ")) << capture.allUtf8();

    // An unknown blob leaves a message naming it.
    UFILES entry{};
    // Twenty bytes of 0xab give an id of 40 hex digits, of which the message is checked for the
    // first eight.
    memset(entry.id, 0xab, sizeof entry.id);
    std::wstring output = temp.path() + L"x.dwg";
    EXPECT_FALSE(CiMoxelDwgEngine::history_blob(repo.c_str(), output.c_str(), &entry, false));
    EXPECT_TRUE(capture.has(L"Could not git blob abababab")) << capture.allUtf8();
    EXPECT_TRUE(CiMoxelDwgEngine::history(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == false);
}

// A member whose clock runs 400 days behind commits after the others: the history follows the parent
// links, so that his commit is still the newest and the numbering of versions follows what happened.
TEST_F(HistoryTest, TheHistoryFollowsTheParentLinksNotTheClock)
{
    commit(L"a.dwg", "first", "KV:add=1 update=0 delete=0 ");
    put(repo + L"a.dwg", "second, with a clock behind");
    ASSERT_TRUE(git->StageAll(utf8(repo).c_str()));
    std::string out;
    // 400 days are 34,560,000 seconds, taken off the current time. Author and committer date both
    // get this value, so the commit is the oldest by either of them.
    const std::string behind = std::to_string(static_cast<long long>(time(nullptr)) - 400LL * 86400) + " +0000";
    ASSERT_EQ(kvtest::hostShell("cd '" + kvtest::unixPath(repo) + "' && GIT_AUTHOR_DATE='" + behind +
                                "' GIT_COMMITTER_DATE='" + behind + "' git -c user.name=Ben -c "
                                "user.email=noreply@korvane.invalid commit -q -m 'KV:add=0 update=1 delete=0 '", &out),
              0) << out;
    commit(L"a.dwg", "third", "KV:add=0 update=1 delete=0 third");

    kvtest::MessageCapture capture;
    Lists out2;
    ASSERT_TRUE(CiMoxelDwgEngine::history(repo.c_str(), &out2.files, &out2.dates, &out2.times, &out2.texts, nullptr))
        << capture.allUtf8();
    ASSERT_EQ(out2.files.GetSize(), 3);
    // Ordered by date the list would be third, first, second; the parent links put the backdated
    // commit in the middle.
    const char* expected[] = {"third", "second, with a clock behind", "first"};
    for (int i = 0; i < 3; ++i) {
        const UFILES* a = find(out2.files[i], L"a.dwg");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(hex(a->id), blobId(expected[i])) << i;
    }
    EXPECT_LT(out2.times[1], out2.times[2]) << "the middle commit's date is the oldest";
}
