// Files between tracked folders and project repositories: the user's changes in before a commit, the
// workshare's changes out after a merge, and the conflicts file for files both sides changed.
#include "WorkshareSupport.h"
#include "Workshare.h"
#include "ifu.h"
#include "kvmodal.h"

#include <gtest/gtest.h>
#include <vector>

using namespace wstest;

namespace {

// Checks both directions of the file exchange on real folders. The first fixture applies a
// hand-made change list: the repository folder holds the state after a merge, the tracked folder
// the user's files, and the results are the files left there, the counters and the conflicts file.
// The second fixture copies listed files into a repository and checks counts, messages and the
// questions asked. Answers to those questions are queued before the call that asks them.
const std::string kZeros(40, '0');

// A changed-file list as the engine hands it over.
struct ChangeList {
    std::vector<std::string> lines;
    std::vector<char*> texts;
    // The pointers lead into the strings of this object, so they hold only until the next add() or
    // list(). They are collected anew on each call because adding a line may move the strings.
    KvGitStrings list()
    {
        texts.clear();
        for (std::string& line : lines)
            texts.push_back(line.data());
        return KvGitStrings{texts.data(), int(texts.size())};
    }
    void add(const std::string& path, const char* remote, const char* base)
    {
        // The ids are computed from the contents, so the lines need no real commits. Forty zeros
        // stand for a side without the file: a null remote is a deletion, a null base an addition.
        std::string next = remote ? blobId(remote) : kZeros, before = base ? blobId(base) : kZeros;
        lines.push_back(path + "\t" + next + "\t" + before + "\t1");
    }
};

// Gives an empty result both for a conflicts file that cannot be read and for one without lines.
std::vector<CString> conflictLines(const std::wstring& repo)
{
    CStringArray lines;
    std::vector<CString> out;
    if (ifureadfile(&lines, (repo + L".git\\project.conflicts").c_str(), true, true))
        for (int i = 0; i < lines.GetSize(); ++i)
            out.push_back(lines[i]);
    return out;
}

class ApplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(engine(), nullptr);
        // CreateDirectoryW makes one level at a time, so the repository folder comes before the
        // .git folder in it, where the conflicts file is looked for.
        CreateDirectoryW(repo.c_str(), nullptr);
        CreateDirectoryW((repo + L".git").c_str(), nullptr);
        CreateDirectoryW(tracked.c_str(), nullptr);
    }
    kvtest::TempFolder temp;
    // Initialized from temp, which therefore has to be declared before them.
    std::wstring repo = temp.path() + L"repo\\", tracked = temp.path() + L"work\\";
};

} // namespace

TEST_F(ApplyTest, EachChangeKindAgainstTheLocalFile)
{
    struct Case {
        const char* path;
        const char* local;  // the tracked folder's file before, null: missing
        const char* base;   // the version both sides started from, null: none
        const char* remote; // the workshare's version, null: deleted
        const char* after;  // the tracked folder's file after, null: missing
        wchar_t code;       // the conflict recorded, 0: none
    };
    // The ten cases add up to the summary line checked at the end: add-new and sub/deep/new are
    // added, upd-base is updated, del-base removed, add-same and del-gone already match, and the
    // four with a code are conflicts. In each conflict the local state stays as it was, including
    // the missing upd-gone.dwg.
    const Case cases[] = {
        {"add-new.dwg", nullptr, nullptr, "remote", "remote", 0},
        {"add-same.dwg", "remote", nullptr, "remote", "remote", 0},
        {"add-other.dwg", "local", nullptr, "remote", "local", L'A'},
        {"upd-base.dwg", "base", "base", "remote", "remote", 0},
        {"upd-both.dwg", "local", "base", "remote", "local", L'U'},
        {"upd-gone.dwg", nullptr, "base", "remote", nullptr, L'U'},
        {"del-base.dwg", "base", "base", nullptr, nullptr, 0},
        {"del-edit.dwg", "local", "base", nullptr, "local", L'D'},
        {"del-gone.dwg", nullptr, "base", nullptr, nullptr, 0},
        {"sub/deep/new.dwg", nullptr, nullptr, "remote", "remote", 0},
    };
    ChangeList changes;
    for (const Case& c : cases) {
        std::wstring name(CA2W(c.path));
        // Change lists use forward slashes, the paths on disk and in the conflicts file
        // backslashes.
        for (wchar_t& ch : name)
            ch = ch == L'/' ? L'\\' : ch;
        if (c.local)
            put(tracked + name, c.local);
        // The repository already holds the remote version, as after a merge; a file deleted
        // remotely is not there.
        if (c.remote)
            put(repo + name, c.remote);
        changes.add(c.path, c.remote, c.base);
    }
    kvtest::MessageCapture capture;
    bool updated = false, addedOrRemoved = false;
    // Starts at a value no count can have, so the check also shows that the call sets it.
    int conflicts = -1;
    ASSERT_TRUE(ApplyProjectFile(repo.c_str(), tracked.c_str(), changes.list(), &updated, &addedOrRemoved, &conflicts));
    EXPECT_TRUE(updated);
    EXPECT_TRUE(addedOrRemoved);
    EXPECT_EQ(conflicts, 4);

    std::vector<CString> lines = conflictLines(repo);
    size_t line = 0;
    for (const Case& c : cases) {
        std::wstring name(CA2W(c.path));
        for (wchar_t& ch : name)
            ch = ch == L'/' ? L'\\' : ch;
        SCOPED_TRACE(c.path);
        if (c.after) {
            EXPECT_EQ(kvtest::readFileBytes(tracked + name), c.after);
        } else {
            EXPECT_FALSE(exists(tracked + name));
        }
        // Only conflicts use up a line, so the file has to list them in the order of the changes.
        if (!c.code)
            continue;
        ASSERT_LT(line, lines.size());
        CString expected;
        expected.Format(L"%c\t%s\t%s\t", c.code, (tracked + name).c_str(), (repo + name).c_str());
        EXPECT_EQ(lines[line].Left(expected.GetLength()), expected);
        if (c.code == L'U') {
            // The same reason is expected for upd-both and upd-gone: a local deletion is also
            // recorded as updated (local).
            EXPECT_EQ(lines[line].Mid(expected.GetLength()),
                      CString(L"conflict: updated (remote) updated (local) (base=") + blobId("base").c_str() + L")");
        }
        ++line;
    }
    // No line may be left over, such as a conflict recorded for a case without a code.
    EXPECT_EQ(line, lines.size());
    EXPECT_TRUE(capture.has(L"(workshare) (2 added) (1 updated) (1 removed) (2 match) (4 conflicts)")) << capture.allUtf8();
}

// A workshare is written by others: a path of its merge list that would leave the tracked folder is
// refused by name, and the rest of the list still comes in.
TEST_F(ApplyTest, PathsLeavingTheTrackedFolderAreRefused)
{
    // The forms differ: parent steps, drive and server paths, a leading slash, a drive without a
    // slash and a colon after the file name. "a/./../evil.dwg" would resolve to a place inside the
    // tracked folder and is refused all the same.
    const char* const refused[] = {"../evil.dwg", "a/../../evil.dwg", "C:/evil.dwg", "//server/share/evil.dwg",
                                   "/evil.dwg",   "c:evil.dwg",       "a/./../evil.dwg", "..", "a/b.dwg:stream"};
    ChangeList changes;
    for (const char* path : refused)
        changes.add(path, "evil", nullptr);
    changes.add("ok.dwg", "fine", nullptr);
    put(repo + L"ok.dwg", "fine");
    // This is where "../evil.dwg" and "a/../../evil.dwg" lead from the tracked folder, so its
    // contents show whether either was followed.
    put(temp.path() + L"evil.dwg", "kept");
    kvtest::MessageCapture capture;
    bool updated = false, addedOrRemoved = false;
    int conflicts = -1;
    ApplyProjectFile(repo.c_str(), tracked.c_str(), changes.list(), &updated, &addedOrRemoved, &conflicts);
    EXPECT_EQ(kvtest::readFileBytes(tracked + L"ok.dwg"), "fine");
    EXPECT_EQ(kvtest::readFileBytes(temp.path() + L"evil.dwg"), "kept");
    // A refused path is reported by a message and does not count as a conflict.
    EXPECT_EQ(conflicts, 0);
    for (const char* path : refused)
        EXPECT_TRUE(capture.has((L"Workshare path refused, it leaves the tracked folder: " + CString(path)).GetString()))
            << path << capture.allUtf8();
}

// A drawing the user keeps open (read-only here) cannot take the workshare's version: "Keep mine"
// still records the conflict, so that the next sync stops instead of committing the old file over it.
TEST_F(ApplyTest, KeepMineStillRecordsFailedCopies)
{
    // The local file equals the base, so this would be a plain update if the file could be
    // written.
    put(tracked + L"open.dwg", "base");
    put(repo + L"open.dwg", "remote");
    SetFileAttributesW((tracked + L"open.dwg").c_str(), FILE_ATTRIBUTE_READONLY);
    ChangeList changes;
    changes.add("open.dwg", "remote", "base");
    kvtest::MessageCapture capture;
    KvModal::Push(IDCANCEL);
    // Starts as true so that the check for false shows the call reset it, as nothing was updated.
    bool updated = true, addedOrRemoved = true;
    int conflicts = 0;
    ApplyProjectFile(repo.c_str(), tracked.c_str(), changes.list(), &updated, &addedOrRemoved, &conflicts);
    // Reset before the checks, because a failing ASSERT leaves the test at once and a read-only
    // file would hinder removing the temporary folder.
    SetFileAttributesW((tracked + L"open.dwg").c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(capture.boxes().size(), 1u);
    EXPECT_EQ(capture.boxes()[0].Left(17), L"Write protected. ");
    EXPECT_EQ(kvtest::readFileBytes(tracked + L"open.dwg"), "base");
    EXPECT_FALSE(updated);
    EXPECT_EQ(conflicts, 1);
    std::vector<CString> lines = conflictLines(repo);
    ASSERT_EQ(lines.size(), 1u);
    // A failed copy has a code of its own, R, beside the A, U and D of real conflicts.
    EXPECT_EQ(lines[0].Left(2), L"R\t");
    EXPECT_EQ(lines[0].Find(L"\r"), -1);
    EXPECT_GE(lines[0].Find(L"cannot copy file to project (error="), 0);
}

namespace {

// Runs the copy for a single project: repos and trackedFolders are parallel arrays with one entry,
// so the counts for this project are at index 0.
class CopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tracked = local.folder(L"work");
        CreateDirectoryW(tracked.c_str(), nullptr);
        CString repoFolder;
        ASSERT_TRUE(CiDxRepo::kvfolder(&repoFolder, tracked.c_str(), tracked.c_str(), CiDxRepo::dxRepo));
        repo = repoFolder.GetString();
        repos.Add(repo.c_str());
        trackedFolders.Add(tracked.c_str());
    }
    // An entry is the full path of the file, a semicolon and the tracked folder it belongs to.
    std::wstring entry(const std::wstring& name) { return tracked + name + L";" + tracked; }
    // Runs a copy of the entries with the repository's files as they are now.
    bool copy(const std::vector<std::wstring>& names, bool ignoreErrors = false)
    {
        CStringArray entries, repoFiles;
        for (const std::wstring& name : names)
            entries.Add(entry(name).c_str());
        // Listed anew for each copy, so that files added by an earlier copy in the same test count
        // as present in the repository.
        UFILES* list = uGetFileNamesDir(repo.c_str(), L"*", 18, true);
        for (UFILES* f = list; f; f = f->next)
            repoFiles.Add(f->name);
        uReleaseFileNames(list);
        // The results are members that outlive the call; clearing them makes the counts and the
        // message those of the latest copy.
        added.RemoveAll();
        updated.RemoveAll();
        removed.RemoveAll();
        unchanged = 0;
        message.Empty();
        return CopyProjectFiles(entries, repoFiles, message, false, ignoreErrors, unchanged, repos, trackedFolders,
                                added, updated, removed, nullptr);
    }
    // An array left empty by the copy counts as 0.
    int count(const CArray<int, int>& counts) { return counts.GetSize() ? counts[0] : 0; }

    LocalRoot local;
    std::wstring tracked, repo;
    CStringArray repos, trackedFolders;
    CArray<int, int> added, updated, removed;
    int unchanged = 0;
    CString message;
};

} // namespace

TEST_F(CopyTest, AddsUpdatesAndRemovesWithTheUsersConsent)
{
    put(tracked + L"a.dwg", "a1");
    put(tracked + L"sub\\b.dwg", "b1");
    kvtest::MessageCapture capture;
    ASSERT_TRUE(copy({L"a.dwg", L"sub\\b.dwg"})) << capture.allUtf8();
    EXPECT_EQ(count(added), 2);
    EXPECT_EQ(kvtest::readFileBytes(repo + L"sub\\b.dwg"), "b1");
    EXPECT_TRUE(capture.has((L"Add: " + tracked + L"a.dwg").c_str()));

    put(tracked + L"a.dwg", "a2, changed");
    ASSERT_TRUE(copy({L"a.dwg", L"sub\\b.dwg"}));
    // Of the two entries a.dwg differs from the repository and b.dwg does not: 0 added, 1 updated,
    // 1 unchanged.
    EXPECT_EQ(count(added), 0);
    EXPECT_EQ(count(updated), 1);
    EXPECT_EQ(unchanged, 1);
    EXPECT_EQ(kvtest::readFileBytes(repo + L"a.dwg"), "a2, changed");

    // b.dwg still on disk but not listed: still tracked, its change is copied.
    put(tracked + L"sub\\b.dwg", "b2");
    ASSERT_TRUE(copy({L"a.dwg"})) << capture.allUtf8();
    EXPECT_TRUE(capture.boxes().empty());
    EXPECT_EQ(count(updated), 1);
    EXPECT_EQ(kvtest::readFileBytes(repo + L"sub\\b.dwg"), "b2");

    // b.dwg deleted: No (the default) keeps it and stops the sync, Yes recycles it from the repository.
    ASSERT_TRUE(DeleteFileW((tracked + L"sub\\b.dwg").c_str()));
    EXPECT_FALSE(copy({L"a.dwg"}));
    EXPECT_EQ(message, L"Sync cancelled.");
    EXPECT_TRUE(exists(repo + L"sub\\b.dwg"));
    // Stops the test here when no question was asked, since back() on an empty list is undefined.
    ASSERT_FALSE(capture.boxes().empty());
    // Named by its place in the user's folder.
    std::wstring listed = L"Stop tracking 1 files? \n\n" + tracked + L"sub\\b.dwg \n";
    EXPECT_GE(capture.boxes().back().Find(listed.c_str()), 0)
        << utf8(capture.boxes().back().GetString());
    KvModal::Push(IDYES);
    ASSERT_TRUE(copy({L"a.dwg"}));
    EXPECT_EQ(count(removed), 1);
    EXPECT_FALSE(exists(repo + L"sub\\b.dwg"));
}

TEST_F(CopyTest, CopyErrorsAskToGoOnOrCancel)
{
    put(tracked + L"a.dwg", "a1");
    kvtest::MessageCapture capture;
    KvModal::Push(IDNO);
    // The missing file comes first, so a.dwg staying out of the repository shows that No ends the
    // copy at once.
    EXPECT_FALSE(copy({L"missing.dwg", L"a.dwg"}));
    EXPECT_EQ(message, L"Sync cancelled.");
    EXPECT_FALSE(exists(repo + L"a.dwg"));

    // One Yes is queued for two missing files: it lets the copy go on past both, gone.dwg is still
    // reported, and a.dwg is added.
    KvModal::Push(IDYES);
    EXPECT_TRUE(copy({L"missing.dwg", L"gone.dwg", L"a.dwg"}));
    EXPECT_TRUE(message.IsEmpty());
    EXPECT_EQ(count(added), 1);
    EXPECT_EQ(KvModal::QueuedCount(), 0);
    EXPECT_TRUE(capture.has((L"Could not copy " + tracked + L"gone.dwg").c_str()));
}
