// Files and folders over the real file system: copies with their result codes and the safety copy,
// access probes, folder creation, scans, the recycle bin and temporary names.
#include <gtest/gtest.h>
#include "TestSupport.h"
#include "ifu.h"
#include <set>
#include <string>
#include <vector>

using kvtest::readFileBytes;
using kvtest::TempFolder;
using kvtest::writeFileBytes;

namespace {

// A missing file gives a zero time, because the structure is cleared first and the call's result
// is not checked.
FILETIME writeTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

// The file must exist. The assertion leaves only this helper, so after a failure here the calling
// test goes on.
void setWriteTime(const std::wstring& path, FILETIME time)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

// A FILETIME counts units of 100 nanoseconds, so 60 seconds add 600,000,000. The sum is made in 64
// bits so that a carry out of the low half reaches the high half.
FILETIME shifted(FILETIME time, LONGLONG seconds)
{
    ULARGE_INTEGER t;
    t.LowPart = time.dwLowDateTime;
    t.HighPart = time.dwHighDateTime;
    t.QuadPart += seconds * 10000000LL;
    FILETIME r;
    r.dwLowDateTime = t.LowPart;
    r.dwHighDateTime = t.HighPart;
    return r;
}

// Also true for folders, since it asks only whether the path has attributes.
bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(Files, CopyResultCodes)
{
    TempFolder dir;
    std::wstring src = dir / L"src.txt", dst = dir / L"dst.txt";
    FILETIME base = {};
    // The source always holds "abc". Mode 0 refuses an existing target and mode 1 replaces it.
    // Mode 2 skips the copy if the contents match, or if size and time match: "xyz" with the
    // source's time counts as equal and stays. Mode 3 goes by time, so "long" with the same time
    // is kept despite its other size. A positive offset makes the target the newer file.
    struct Case {
        const char* name;
        const char* target;    // nullptr: no target
        LONGLONG targetOffset; // seconds between the target's time and the source's
        int mode;
        int expected;
        const char* after;     // the target's contents afterwards
    } cases[] = {
        {"mode 0 onto a target", "old", 60, 0, IFU_COPY_FAILED, "old"},
        {"mode 0 without a target", nullptr, 0, 0, IFU_COPY_DONE, "abc"},
        {"mode 1 overwrites", "old", 60, 1, IFU_COPY_DONE, "abc"},
        {"mode 2 equal content, other time", "abc", 60, 2, IFU_COPY_EQUAL, "abc"},
        {"mode 2 equal size and time", "xyz", 0, 2, IFU_COPY_EQUAL, "xyz"},
        {"mode 2 other size, same time", "long", 0, 2, IFU_COPY_OVER_SAME, "abc"},
        {"mode 2 same size, other content and time", "xyz", 60, 2, IFU_COPY_OVER_NEWER, "abc"},
        {"mode 3 other size, same time", "long", 0, 3, IFU_COPY_SAME_TIME, "long"},
        {"mode 3 other time", "long", 60, 3, IFU_COPY_OVER_NEWER, "abc"},
    };
    // The safety copy must not change a result, so the whole table runs without it and then with
    // it.
    for (bool safety : {false, true}) {
        for (const auto& c : cases) {
            // Removes what the previous case left, otherwise the case without a target would find
            // one.
            DeleteFileW(dst.c_str());
            ASSERT_TRUE(writeFileBytes(src, "abc"));
            // Read again on each pass because rewriting the source changes its time, and the
            // target's offset is measured from it.
            base = writeTime(src);
            if (c.target) {
                ASSERT_TRUE(writeFileBytes(dst, c.target));
                setWriteTime(dst, shifted(base, c.targetOffset));
            }
            FILETIME before = writeTime(dst);
            DWORD error = 12345;
            EXPECT_EQ(ifucopyfile(src.c_str(), dst.c_str(), c.mode, &error, safety), c.expected)
                << c.name << " safety " << safety;
            EXPECT_EQ(readFileBytes(dst), c.after) << c.name;
            FILETIME after = writeTime(dst);
            // A matching content alone would not show that the target was left alone, as a rewrite
            // with the same bytes would pass too. The write time settles it for results of zero or
            // below.
            if (c.expected <= 0 && c.target) {
                EXPECT_EQ(CompareFileTime(&before, &after), 0) << c.name;
            }
            // The safety copy takes the target's name with the extension ~kv and must be gone once
            // the call returns.
            EXPECT_FALSE(exists(dir / L"dst.~kv")) << c.name;
        }
    }
}

TEST(Files, CopyFailuresKeepTheTarget)
{
    TempFolder dir;
    std::wstring src = dir / L"src.txt", dst = dir / L"dst.txt";
    DWORD error = 0;
    // The missing source is reported through the error code, not only through the result.
    EXPECT_EQ(ifucopyfile((dir / L"missing").c_str(), dst.c_str(), 1, &error), IFU_COPY_FAILED);
    EXPECT_EQ(error, (DWORD)ERROR_FILE_NOT_FOUND);

    ASSERT_TRUE(writeFileBytes(src, "new"));
    ASSERT_TRUE(writeFileBytes(dst, "old!"));
    // The sizes differ, 3 bytes against 4, so mode 2 cannot report the files as equal and has to
    // attempt the write, which the attribute then blocks.
    SetFileAttributesW(dst.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ifucopyfile(src.c_str(), dst.c_str(), 2, &error, true), IFU_COPY_FAILED);
    EXPECT_EQ(error, (DWORD)ERROR_ACCESS_DENIED);
    // Made writable again because the next part uses the same target and has to fail on account of
    // the source alone.
    SetFileAttributesW(dst.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFileBytes(dst), "old!");

    // A source that another program holds open cannot be copied: the safety copy comes back.
    HANDLE locked = CreateFileW(src.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    // Mode 1 compares nothing, so the call goes straight to replacing the target and the failure
    // comes from reading the source.
    EXPECT_EQ(ifucopyfile(src.c_str(), dst.c_str(), 1, &error, true), IFU_COPY_FAILED);
    CloseHandle(locked);
    EXPECT_NE(error, 0u);
    EXPECT_EQ(readFileBytes(dst), "old!");
    EXPECT_FALSE(exists(dir / L"dst.~kv"));
}

TEST(Files, CopyComparesWholeSizes)
{
    // A target of 4 GiB + 3 bytes has the low size half of a 3-byte source; with equal times it
    // must still be copied over, not reported equal.
    TempFolder dir;
    std::wstring src = dir / L"src.bin", dst = dir / L"big.bin";
    ASSERT_TRUE(writeFileBytes(src, "abc"));
    HANDLE big = CreateFileW(dst.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(big, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = 0x100000003LL;
    // Moving the pointer and setting the end there gives the file its size without the test
    // writing four gigabytes.
    ASSERT_TRUE(SetFilePointerEx(big, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(big));
    CloseHandle(big);
    // Set after the handle is closed, so that the size change cannot alter the time again. With
    // equal times, only the size can tell the files apart.
    setWriteTime(dst, writeTime(src));
    EXPECT_EQ(ifucopyfile(src.c_str(), dst.c_str(), 2), IFU_COPY_OVER_SAME);
    EXPECT_EQ(readFileBytes(dst), "abc");
}

// A plain Windows file copy carries the read-only attribute over to the target, so the copy has to
// end with that attribute cleared.
TEST(Files, CopyOfAReadOnlySourceGivesAWritableTarget)
{
    TempFolder dir;
    std::wstring src = dir / L"src.txt", dst = dir / L"dst.txt";
    ASSERT_TRUE(writeFileBytes(src, "abc"));
    SetFileAttributesW(src.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ifucopyfile(src.c_str(), dst.c_str(), 0), IFU_COPY_DONE);
    EXPECT_FALSE(GetFileAttributesW(dst.c_str()) & FILE_ATTRIBUTE_READONLY);
    // Windows refuses to delete read-only files, so the attribute is cleared before the temporary
    // folder goes away.
    SetFileAttributesW(src.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Files, AccessProbe)
{
    TempFolder dir;
    std::wstring file = dir / L"d.dwg";
    ASSERT_TRUE(writeFileBytes(file, "x"));
    // Each flag starts with the opposite of the expected answer, so a call that left one unwritten
    // would be noticed.
    bool ex = false, ro = true, nw = true;
    EXPECT_TRUE(ifuaccess(file.c_str(), &ex, &ro, &nw));
    EXPECT_TRUE(ex);
    EXPECT_FALSE(ro);
    EXPECT_FALSE(nw);
    // The probe must leave no file of this name behind in the folder.
    EXPECT_FALSE(exists(dir / L"~$access.tmp"));

    // A file that does not exist yet still counts as accessible when its folder can be written to.
    // Null is accepted for an answer the caller does not want.
    EXPECT_TRUE(ifuaccess((dir / L"new.dwg").c_str(), &ex, &ro, nullptr));
    EXPECT_FALSE(ex);
    EXPECT_FALSE(ro);

    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(ifuaccess(file.c_str(), &ex, &ro, nullptr));
    EXPECT_TRUE(ro);
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);

    // Sharing nothing keeps every other open out. The file is then reported as read-only although
    // its attribute is clear.
    HANDLE locked = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(ifuaccess(file.c_str(), &ex, &ro, nullptr));
    EXPECT_TRUE(ro);
    CloseHandle(locked);

    // The 261 letters alone exceed MAX_PATH, whatever the length of the folder in front of them.
    std::wstring tooLong = dir.path() + std::wstring(261, L'a');
    for (const wchar_t* bad : {(const wchar_t*)nullptr, L"", tooLong.c_str()})
        EXPECT_FALSE(ifuaccess(bad, &ex, &ro, &nw));
    EXPECT_FALSE(ifuaccess(dir.path().c_str(), &ex, nullptr, nullptr)); // no base name
    EXPECT_FALSE(ifuaccess((dir / L"nofolder\\x.dwg").c_str(), &ex, nullptr, nullptr));
}

TEST(Files, MakesFolderTrees)
{
    TempFolder dir;
    std::wstring root = dir / L"a\\", target = dir / L"a\\b\\c\\";
    ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
    bool created = false;
    // Two levels, b and c, are missing below the root. Without the second argument set, the call
    // fails instead of creating them.
    EXPECT_FALSE(mkdir(target.c_str(), false, root.c_str(), &created));
    EXPECT_TRUE(mkdir(target.c_str(), true, root.c_str(), &created));
    EXPECT_TRUE(created);
    bool empty = false;
    EXPECT_TRUE(ifisdir(target.c_str(), &empty));
    EXPECT_TRUE(empty);
    // An existing tree counts as success, and only the created flag tells it apart from a new one.
    EXPECT_TRUE(mkdir(target.c_str(), true, root.c_str(), &created));
    EXPECT_FALSE(created);
    // The folder now contains b, so the same call that found c empty must answer false here.
    EXPECT_TRUE(ifisdir(root.c_str(), &empty));
    EXPECT_FALSE(empty);
    EXPECT_FALSE(mkdir((dir / L"x").c_str(), true));       // no trailing backslash
    EXPECT_TRUE(mkdir((dir / L"one\\").c_str(), true));    // one level without a root
    EXPECT_FALSE(ifisdir((dir / L"missing").c_str()));
}

// Every name must begin with the given prefix, which is cut off by length and not compared. The
// list still belongs to the caller, who releases it.
std::vector<std::wstring> names(UFILES* list, const std::wstring& strip)
{
    std::vector<std::wstring> result;
    for (UFILES* e = list; e; e = e->next)
        result.push_back(std::wstring(e->name).substr(strip.size()));
    return result;
}

TEST(Files, ScansFolders)
{
    TempFolder dir;
    std::wstring root = dir / L"p\\";
    for (const wchar_t* folder : {L"p", L"p\\sub", L"p\\sub\\deep", L"p\\.git"})
        ASSERT_TRUE(CreateDirectoryW((dir / folder).c_str(), nullptr));
    // Five bytes in each file give the size checked below. Four files match *.dwg, one of them
    // inside .git.
    for (const wchar_t* file : {L"p\\x.dwg", L"p\\y.txt", L"p\\sub\\z.dwg", L"p\\sub\\deep\\w.dwg", L"p\\.git\\q.dwg"})
        ASSERT_TRUE(writeFileBytes(dir / file, "12345"));

    int count = 0;
    UFILES* list = uGetFileNamesDir((root + L"*.dwg").c_str(), nullptr, 0, false, &count);
    EXPECT_EQ(names(list, root), std::vector<std::wstring>{L"x.dwg"});
    EXPECT_EQ(count, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->sizeLow, 5u);
    // The search ignores case and returns the entry inside the list, not a copy, so it is valid
    // only until the list is released.
    EXPECT_EQ(uFindFileName((root + L"X.DWG").c_str(), list), list);
    EXPECT_EQ(uFindFileName(L"nothing", list), nullptr);
    uReleaseFileNames(list);

    // Recursive, files that are not hidden: ".git" in the starting folder counts as hidden.
    count = 0; // no maximum
    list = uGetFileNamesDir(root.c_str(), L"*.dwg", 18, true, &count);
    auto found = names(list, root);
    uReleaseFileNames(list);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], L"x.dwg"); // the folder's own entries come first
    // Compared as a set, because the order in which subfolders are visited is not part of what is
    // tested.
    EXPECT_EQ(std::set<std::wstring>(found.begin() + 1, found.end()),
              (std::set<std::wstring>{L"sub\\z.dwg", L"sub\\deep\\w.dwg"}));
    EXPECT_EQ(count, 3);

    // Without the attribute filter the file in .git is found as well, which makes four instead of
    // three.
    list = uGetFileNamesDir(root.c_str(), L"*.dwg", 0, true, nullptr);
    EXPECT_EQ(names(list, root).size(), 4u);
    uReleaseFileNames(list);

    // The count goes in as the maximum and comes back as the number found. Four files match here,
    // so the scan has to stop early.
    count = 2;
    list = uGetFileNamesDir(root.c_str(), L"*.dwg", 0, true, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(names(list, root).size(), 2u);
    uReleaseFileNames(list);

    // A folder without its trailing backslash is a folder and a pattern.
    list = uGetFileNamesDir((dir / L"p").c_str(), nullptr, 0, false, nullptr);
    EXPECT_EQ(names(list, dir.path()), std::vector<std::wstring>{L"p"});
    uReleaseFileNames(list);

    // Patterns are separated by semicolons. The scan is not recursive, so it finds only x.dwg and
    // y.txt.
    list = uGetFileNamesDir(root.c_str(), L"*.txt;*.dwg", 16, false, nullptr);
    EXPECT_EQ(names(list, root).size(), 2u);
    uReleaseFileNames(list);

    EXPECT_EQ(uGetFileNamesDir((dir / L"none\\").c_str(), nullptr, 0, false, nullptr), nullptr);
    EXPECT_EQ(uGetFileNamesDir(L"", nullptr, 0, false, nullptr), nullptr);
    // Releasing an empty list is allowed, so callers need no check after a scan that found
    // nothing.
    uReleaseFileNames(nullptr);

    // Folders are searched in the order of the list, and the second one works without a trailing
    // backslash. The entries hold bare file names here, hence the empty prefix.
    list = uGetFileNamesPath((root + L";" + root + L"sub").c_str(), L"*.dwg", 16, 1);
    EXPECT_EQ(names(list, L""), (std::vector<std::wstring>{L"x.dwg", L"z.dwg"}));
    uReleaseFileNames(list);
}

TEST(Files, TimesRecycleAndTemporaryNames)
{
    TempFolder dir;
    std::wstring file = dir / L"r.txt";
    ASSERT_TRUE(writeFileBytes(file, "x"));
    __int64 t = 0;
    EXPECT_TRUE(ifutime(file.c_str(), &t));
    // Both values are seconds on the same scale as time(). Two minutes of tolerance allow for a
    // slow run or a file system with coarse times.
    EXPECT_LE(std::abs(t - static_cast<__int64>(time(nullptr))), 120);
    EXPECT_FALSE(ifutime((dir / L"none").c_str(), &t));

    int shell = -1;
    EXPECT_TRUE(ifurecycle(file.c_str(), false, &shell));
    EXPECT_EQ(shell, 0);
    EXPECT_FALSE(exists(file));
    // The file has already gone to the recycle bin, so a second attempt has nothing to move and
    // must fail.
    EXPECT_FALSE(ifurecycle(file.c_str()));

    wchar_t name[MAX_PATH];
    EXPECT_TRUE(iAfxGetTempFileName(dir.path().c_str(), L"kv", name, MAX_PATH));
    std::wstring n(name);
    EXPECT_EQ(n.rfind(dir.path() + L"kv", 0), 0u);
    EXPECT_EQ(n.substr(n.size() - 4), L".tmp");
    // Only a name is produced. The file itself is not created, so the caller has to do that.
    EXPECT_FALSE(exists(n));
    EXPECT_TRUE(iAfxGetTempFileName(dir.path().c_str(), L"kv", name, MAX_PATH, L".dxf"));
    EXPECT_EQ(std::wstring(name).substr(wcslen(name) - 4), L".dxf");
    wchar_t tiny[8];
    // Eight characters cannot hold the folder and the name, and the call must fail instead of
    // returning a shortened path.
    EXPECT_FALSE(iAfxGetTempFileName(dir.path().c_str(), L"kv", tiny, 8));
}

} // namespace
