// What the history learns about a patch file before a resolve: header facts, conflict counts, changed
// objects, the difficulty score and the proxy warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvane.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchRecords.h"
#include "TestSupport.h"
#include "ifu.h"

namespace {

// Each resolve test puts a patch together in a PatchText, and resolve() writes it to a temporary
// folder, runs patch_resolve_info on that file and hands back the outputs in an Info. The texts
// are built from a valid default, so a test changes only the part it is about. The WrittenPatches
// tests work on stored patch files instead, and check that the block markers, the record lists and
// the resolve information agree.
const wchar_t kStar[] = L"; ****************************************************************************";

struct PatchText {
    // The default is valid because bhs is below phs; a bhs above phs makes the reader refuse the
    // patch.
    std::wstring summary = L"; 5 changes\t(dbmod=2101)\t(dxp=18fffe)\t(bhs=100)\t(phs=200)";
    std::wstring status = L"; status:success";
    std::vector<std::wstring> updates, deletes, appends;
    int headerPadding = 0; // comment lines between the header and the blocks

    // Lays the text out as nine header lines, the padding, three blocks and the end mark. A block
    // starts with an empty line and is written even without records, so the default patch comes to
    // 9 + 6 + 2 = 17 lines.
    void lines(CStringArray& out) const
    {
        for (const wchar_t* line : {kStar, L"; Drawing patch v1.0", L";",
                                    L"; Created with Korvane 3.2.1.15 on Sun Dec  6 09:05:07 2026",
                                    L"; C:\\p\\a.dwg\t(abcdef1)\t(drawing)", L"; C:\\p\\a-bak.dwg\t()\t(previous)"})
            out.Add(line);
        out.Add(summary.c_str());
        out.Add(status.c_str());
        out.Add(kStar);
        for (int i = 0; i < headerPadding; i++) out.Add(L"; padding");
        auto block = [&out](const wchar_t* marker, const std::vector<std::wstring>& records) {
            out.Add(L"");
            out.Add(marker);
            for (const std::wstring& record : records) out.Add(record.c_str());
        };
        block(L"; update", updates);
        block(L"; delete", deletes);
        block(L"; append", appends);
        out.Add(L"");
        out.Add(L"; eof");
    }
};

struct Info {
    bool ok = false;
    // No patch here yields -7, so finding it after a call means the reader did not write that
    // output.
    int dbmod = -7, changes = -7, review = -7, hard = -7, objects = -7, difficulty = -7;
    CString error = L"unset", status = L"unset", warning;
};

Info resolve(const kvtest::TempFolder& folder, const PatchText& patch, bool withObjects = true)
{
    std::wstring path = folder / L"p.dwp";
    CStringArray lines;
    patch.lines(lines);
    // An EXPECT, since the ASSERT macros return without a value and do not compile in a function
    // that returns an Info. The path is the same for each call with one folder, so a new patch
    // replaces the one before.
    EXPECT_TRUE(ifuwritefile(path.c_str(), lines, true));
    Info r;
    // A null objects pointer makes the reader skip the blocks; the other outputs, difficulty
    // included, are still passed.
    r.ok = CiMoxelDwgEngine::patch_resolve_info(path.c_str(), &r.dbmod, &r.error, &r.changes, &r.status, &r.review,
                                                &r.hard, withObjects ? &r.objects : nullptr, &r.difficulty,
                                                &r.warning);
    return r;
}

// Makes records with consecutive hexadecimal ids: 50 from 0x100 run from 100 to 131. Callers space
// the first ids so that the ranges in one patch do not overlap; the other two run from 200 to 213
// and from 300 to 31C.
std::vector<std::wstring> records(int count, int firstId, const wchar_t* rest)
{
    std::vector<std::wstring> out;
    for (int i = 0; i < count; i++) {
        wchar_t key[20];
        // A 32-bit int needs at most eight digits with %X, so the key and its terminator fit.
        _snwprintf(key, 20, L"%X", firstId + i);
        out.push_back(std::wstring(key) + rest);
    }
    return out;
}

TEST(ResolveInfo, HeaderFactsAndChanges)
{
    kvtest::TempFolder folder;
    struct Case {
        const wchar_t* summary;
        // Two less than the number in the summary, but not below zero: 101 gives 99, 2 gives 0,
        // and 1 gives 0 and not -1.
        int changes;
    } cases[] = {
        {L"; 101 changes\t(dbmod=2101)\t(dxp=18fffe)\t(bhs=100)\t(phs=200)", 99},
        {L"; 2 changes\t(dbmod=4)\t(dxp=18fffe)\t(bhs=100)\t(phs=200)", 0},
        {L"; 1 changes\t(dbmod=4)\t(dxp=18fffe)\t(bhs=100)\t(phs=200)", 0},
    };
    for (const Case& c : cases) {
        PatchText patch;
        patch.summary = c.summary;
        Info r = resolve(folder, patch);
        EXPECT_TRUE(r.ok) << c.summary;
        EXPECT_EQ(c.changes, r.changes) << c.summary;
        EXPECT_STREQ(L"success", r.status);
        EXPECT_STREQ(L"", r.error);
    }
    PatchText patch;
    Info r = resolve(folder, patch);
    EXPECT_EQ(0x2101, r.dbmod);
    EXPECT_EQ(0, r.objects);
    EXPECT_EQ(0, r.review);
    EXPECT_EQ(0, r.hard);
    // A patch without objects keeps a base score. The expected scores fit 10 * (log10(objects + 1)
    // + 1) / 5 when no custom type or class adds to them, so 0 objects give 10 / 5 = 2.
    EXPECT_EQ(2, r.difficulty);
}

TEST(ResolveInfo, UnusableFilesAndSummaries)
{
    kvtest::TempFolder folder;
    Info missing;
    // A file that cannot be read leaves the outputs as they were. The last five outputs are
    // optional and may be null.
    EXPECT_FALSE(CiMoxelDwgEngine::patch_resolve_info((folder / L"none.dwp").c_str(), &missing.dbmod, &missing.error,
                                                      &missing.changes, &missing.status, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr));
    EXPECT_EQ(-7, missing.dbmod);
    EXPECT_STREQ(L"unset", missing.error);

    // A base handseed above the patch's: the header's message and dbmod are still filled.
    PatchText patch;
    patch.summary = L"; 5 changes\t(dbmod=20)\t(dxp=18fffe)\t(bhs=300)\t(phs=200)";
    Info r = resolve(folder, patch);
    EXPECT_FALSE(r.ok);
    EXPECT_STREQ(L"Invalid patch handseed.", r.error);
    EXPECT_EQ(0x20, r.dbmod);
    // The change count is not filled once the handseed check fails, although the summary begins
    // with a usable 5.
    EXPECT_EQ(-7, r.changes);

    // A summary that does not begin with the number of changes.
    patch.summary = L"; changes 5\t(dbmod=20)\t(dxp=18fffe)\t(bhs=100)\t(phs=200)";
    r = resolve(folder, patch);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(-7, r.changes);

    // Unusable blocks fail only when the objects are asked for.
    patch = PatchText();
    // The key is 17 characters long and ends in G, which is not a hexadecimal digit.
    patch.updates = {L"0123456789ABCDEFG\t8\t0"};
    EXPECT_FALSE(resolve(folder, patch).ok);
    EXPECT_TRUE(resolve(folder, patch, false).ok);
}

TEST(ResolveInfo, ConflictCountsOfTheStatus)
{
    kvtest::TempFolder folder;
    PatchText patch;
    patch.status = L"; status:conflicts\tconflicts(x) 3\tmatching(=) 4\tproperties(^) 2\tview(v) 6";
    Info r = resolve(folder, patch);
    EXPECT_TRUE(r.ok);
    // Hard conflicts are the (x) count alone, while review adds the properties to it: 3 + 2 = 5.
    // The 4 matching and 6 view entries are in neither.
    EXPECT_EQ(3, r.hard);
    EXPECT_EQ(5, r.review);
    // The text after "status:" comes back whole, with its tabs and counts.
    EXPECT_STREQ(L"conflicts\tconflicts(x) 3\tmatching(=) 4\tproperties(^) 2\tview(v) 6", r.status);

    patch.status = L"; status:success\ttable(t) 7";
    r = resolve(folder, patch);
    EXPECT_EQ(0, r.hard);
    // Counts are read after the word success too, and table entries go to review only.
    EXPECT_EQ(7, r.review);
}

TEST(ResolveInfo, ObjectsAndDifficulty)
{
    kvtest::TempFolder folder;
    PatchText patch;
    // Records with an id that are not behind a semicolon count as objects: 50 updates + 20 deletes
    // + 29 appends = 99. The two $ variables and the two lines that begin with a semicolon are
    // left out.
    patch.updates = records(50, 0x100, L"\t(LINE)\t8\t0");
    patch.updates.push_back(L"$CLAYER\t8\t0");
    patch.updates.push_back(L"; (xxx abc1234) 500\t8\t0");
    patch.deletes = records(20, 0x200, L"\t(CIRCLE)");
    patch.deletes.push_back(L"; (nc) 2FF");
    patch.appends = records(29, 0x300, L"\tLINE\t8\t0");
    patch.appends.push_back(L"$NEWVAR\t70\t1");
    Info r = resolve(folder, patch);
    ASSERT_TRUE(r.ok) << (LPCWSTR)r.error;
    EXPECT_EQ(99, r.objects);
    // log10(99 + 1) + 1 = 3, ten times that is 30, and 30 / 5 = 6.
    EXPECT_EQ(6, r.difficulty);
    EXPECT_STREQ(L"", r.warning);

    // A class record is not an object, so the count stays at 99, but it raises the score by 5.
    patch.appends.push_back(L"LAcDbNewClass\tCLASS\t1\tNEWCLASS");
    r = resolve(folder, patch);
    EXPECT_EQ(99, r.objects);
    EXPECT_EQ(11, r.difficulty);

    // Without the objects only the first 20 lines are read, and the counts stay untouched.
    patch.headerPadding = 30;
    r = resolve(folder, patch, false);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(-7, r.objects);
}

TEST(ResolveInfo, ProxiesAndCustomTypes)
{
    kvtest::TempFolder folder;
    PatchText patch;
    // A proxy entity (proxy, common), a foreign entity (proxy, custom) and a custom type.
    patch.updates = {L"100\t(ACAD_PROXY_ENTITY)\t8\t0", L"101\t(REGION)\t8\t0", L"102\t(HELIX)\t8\t0",
                     L"103\t8\t0"};
    Info r = resolve(folder, patch);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(4, r.objects);
    // b = 2/50 + 40, c = 2/100 + 10, m = log10(5) + 1: (80 + 16 + 10) / 5.
    EXPECT_EQ(21, r.difficulty);
    EXPECT_STREQ(L"", r.warning); // proxy entities without proxy conflicts

    // This conflict is behind a semicolon and so not an object: 4 updates + 1 append = 5. Its type
    // is in small letters and is still recognized as a proxy. The three proxies that migrate are
    // 100, 101 and 201.
    patch.updates.push_back(L"; (xxx abc1234) 104\t(acad_proxy_entity)\t8\t1");
    patch.appends = {L"201\tACAD_PROXY_ENTITY\t8\t0"};
    r = resolve(folder, patch);
    EXPECT_EQ(5, r.objects);
    EXPECT_STREQ(L"Warning: Proxy entites (3) will migrate, but proxy conflicts (1) will not.", r.warning);
}

} // namespace

namespace {

// The count of a written block marker "; update (3)", or -1.
int markerCount(const CStringArray& lines, int index)
{
    int open = lines[index].Find(L'(');
    // _wtoi stops at the closing bracket. No list has a size of -1, so a marker without a count
    // fails the comparison in the test.
    return open < 0 ? -1 : _wtoi((LPCWSTR)lines[index] + open + 1);
}

// Every patch the writer's tests keep as golden output reads back with as many records in each
// block as its marker counts.
TEST(WrittenPatches, ReadBackWithTheirMarkerCounts)
{
    std::wstring folder = kvtest::testData(L"tests\\patch\\golden\\");
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*.dwp").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE) << "no written patches";
    int files = 0;
    // FindFirstFileW has already filled found with the first file, so the body runs before the
    // next one is asked for.
    do {
        std::wstring path = folder + found.cFileName;
        SCOPED_TRACE(testing::Message() << path);
        CStringArray lines;
        ASSERT_TRUE(ifureadfile(&lines, path.c_str(), true, false));
        int del = -1, app = -1, upd = -1, eof = -1, hs = -1;
        CString error;
        // patchIndex locates the markers and the end mark, and records.read takes those positions
        // to divide the lines into blocks, so it must come first.
        ASSERT_TRUE(CiMoxelDwgEngine::patchIndex(lines, del, app, upd, eof, hs, error)) << (LPCWSTR)error;
        DWPRECORDS records;
        ASSERT_TRUE(records.read(lines, del, app, upd, eof, error)) << (LPCWSTR)error;
        EXPECT_EQ(markerCount(lines, upd), records.updateLines.GetSize());
        EXPECT_EQ(markerCount(lines, del), records.deleteLines.GetSize());
        EXPECT_EQ(markerCount(lines, app), records.appendLines.GetSize());
        files++;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    EXPECT_GT(files, 0);
}

TEST(WrittenPatches, ResolveInformationOfAnEditedDrawing)
{
    std::wstring path = kvtest::testData(L"tests\\patch\\golden\\edits.dwp");
    int dbmod = 0, changes = 0, review = 0, hard = 0, objects = 0, difficulty = 0;
    CString error, status, warning;
    ASSERT_TRUE(CiMoxelDwgEngine::patch_resolve_info(path.c_str(), &dbmod, &error, &changes, &status, &review, &hard,
                                                     &objects, &difficulty, &warning));
    EXPECT_EQ(0x2101, dbmod);
    EXPECT_EQ(2, changes);
    // One updated line (the $HANDSEED record has no id), one deleted circle and one appended arc.
    EXPECT_EQ(3, objects);
    // Three objects give log10(3 + 1) + 1 = 1.6, which is the 16 in the sum, and 16 / 5 is cut to
    // 3.
    EXPECT_EQ(3, difficulty); // (0 + 16 + 0 + 0) / 5
    EXPECT_STREQ(L"success", status);
}

} // namespace
