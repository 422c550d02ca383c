// Drawing file names, hashes, versioned names, the exchange caches and cloud listings.
#include "EngineSupport.h"
#include "MessageCapture.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// Fixture that gives each test its own temporary folder with the drawing p\plan.dwg (its content
// is the text "drawing") and a local root set from that folder. The repository's state is static,
// so it is cleared on both sides of a test.
class NamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before useLocalRoot points the engine at the temporary folder; TearDown puts this
        // value back, because the static outlives the test.
        saved = CiMoxelDwgEngine::sKvLocalCache;
        useLocalRoot(temp);
        CreateDirectoryW((temp / L"p").c_str(), nullptr);
        drawing = temp / L"p\\plan.dwg";
        kvtest::writeFileBytes(drawing, "drawing");
        // Forgets the hashes an earlier test left, so that no DXF export or snapshot is offered on
        // the strength of them.
        CiDxRepo::clear(true);
    }
    void TearDown() override
    {
        CiMoxelDwgEngine::sKvLocalCache = saved;
        CiDxRepo::clear(true);
    }
    kvtest::TempFolder temp;
    std::wstring drawing;
    CString saved;
};

} // namespace

TEST_F(NamesTest, FileNamesOfEveryKind)
{
    CString work;
    // The tracked kind answers the drawing's working folder itself; the expected names below are
    // built on it, one sub-folder per kind.
    ASSERT_TRUE(CiDxRepo::dxfolder(&work, drawing.c_str(), CiDxRepo::dxTracked, true, true));
    struct Case {
        // The drawing kind answers the path unchanged. The others swap folder and extension, and
        // dxDxfDwg shares the dxf folder with dxDxf while keeping .dwg, so the two names differ
        // only in extension.
        CiDxRepo::edirt kind;
        CString expected;
    } cases[] = {
        {CiDxRepo::dxDwg, CString(drawing.c_str())},
        {CiDxRepo::dxDxf, work + L"dxf\\plan.dxf"},
        {CiDxRepo::dxDxfDwg, work + L"dxf\\plan.dwg"},
        {CiDxRepo::dxKvg, work + L"kvg\\plan.kvg"},
        {CiDxRepo::dxDxg, work + L"dxg\\plan.dxg"},
        {CiDxRepo::dxDwp, work + L"dwp\\plan.dwp"},
        {CiDxRepo::dxScr, work + L"scr\\plan.scr"},
        {CiDxRepo::dxLog, work + L"log\\plan.log"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, CiDxRepo::dxfilename(drawing.c_str(), c.kind, true)) << c.kind;
        // A caller may write to the name at once: the folder it lies in has to exist after the
        // call.
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(fngetpbe(c.expected, FN_FOLDER))) << c.kind;
    }
    // Overrides, a backup drawing, and the failures.
    CString name;
    // The two texts replace the extension and the base name: scr\plan.scr becomes
    // scr\kv-dxfout.txt, still in the folder of its kind.
    EXPECT_TRUE(CiDxRepo::dxfilename(&name, drawing.c_str(), CiDxRepo::dxScr, L"txt", L"kv-dxfout", false, true, true));
    EXPECT_EQ(work + L"scr\\kv-dxfout.txt", name);
    CString bak = CiDxRepo::dxfilename((temp / L"p\\plan.bak").c_str(), CiDxRepo::dxDxf, true);
    // The backup's extension moves into the base name, so plan.bak gives plan-bak.dxf and cannot
    // collide with the plan.dxf of plan.dwg in the same folder.
    EXPECT_EQ(CString(L"plan-bak.dxf"), bak.Right(12));
    EXPECT_EQ(work + L"dxf\\", bak.Left(work.GetLength() + 4));
    // Three refusals: a drawing without a folder, the tracked kind, which stands for a folder and
    // has no file name, and a path of a single character.
    EXPECT_FALSE(CiDxRepo::dxfilename(&name, L"plan.dwg", CiDxRepo::dxDxf, nullptr, nullptr, false, true, false));
    EXPECT_FALSE(CiDxRepo::dxfilename(&name, drawing.c_str(), CiDxRepo::dxTracked, nullptr, nullptr, false, true, true));
    EXPECT_FALSE(CiDxRepo::dxfilename(&name, L"C", CiDxRepo::dxDxf, nullptr, nullptr, false, true, true));

    // A DXF in the working folder beside its drawing leads back to the drawing.
    CString loose = CiDxRepo::dxroot() + L"loose\\b.dwg";
    CString looseDxf = CiDxRepo::dxfilename(loose, CiDxRepo::dxDxf, true);
    CString back, same;
    EXPECT_TRUE(CiDxRepo::initdxf(looseDxf, &back, &same));
    EXPECT_EQ(loose, back);
    EXPECT_EQ(looseDxf, same);
    // A DXF whose drawing cannot be named is refused, not passed on with an empty drawing.
    back = L"kept";
    // The text set beforehand shows that a refusal leaves the caller's output as it was.
    EXPECT_FALSE(CiDxRepo::initdxf(L"b.dxf", &back, &same));
    EXPECT_EQ(CString(L"kept"), back);

    // The remove flag deletes an existing file of that name.
    CString dxf = CiDxRepo::dxfilename(drawing.c_str(), CiDxRepo::dxDxf, true);
    kvtest::writeFileBytes(std::wstring(dxf), "old");
    // The sixth argument is the remove flag. The name is still answered, and only the file behind
    // it is gone.
    EXPECT_TRUE(CiDxRepo::dxfilename(&name, drawing.c_str(), CiDxRepo::dxDxf, nullptr, nullptr, true, true, true));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dxf));
}

TEST_F(NamesTest, VersionedNames)
{
    // A version is a hyphen and five hexadecimal digits at the end of the base name. Only the last
    // one is split off, so plan-0A1B2-3c4d5 keeps 0A1B2 in its plain name. A "z" among the digits
    // or nothing before the hyphen means no version; a missing extension does not matter.
    struct Case {
        const wchar_t* name;
        // With this set, a name without a version is accepted: it comes back whole, with an empty
        // version.
        bool plainOk;
        bool answer;
        const wchar_t* plain;
        const wchar_t* version;
    } cases[] = {
        {L"plan-0a1b2.dwg", false, true, L"plan.dwg", L"0a1b2"},
        {L"C:\\p\\plan-0A1B2-3c4d5.dwp", false, true, L"C:\\p\\plan-0A1B2.dwp", L"3c4d5"},
        {L"plan-0a1bz.dwg", false, false, L"", L""},
        {L"plan-0a1bz.dwg", true, true, L"plan-0a1bz.dwg", L""},
        {L"plan.dwg", false, false, L"", L""},
        {L"-0a1b2.dwg", false, false, L"", L""},
        {L"x-0a1b2", false, true, L"x", L"0a1b2"},
    };
    for (const Case& c : cases) {
        CString plain, version;
        EXPECT_EQ(c.answer, CiDxRepo::verfnu(&plain, &version, c.name, c.plainOk)) << c.name;
        // Refused names expect empty texts here, so neither output may be left half filled.
        EXPECT_EQ(CString(c.plain), plain) << c.name;
        EXPECT_EQ(CString(c.version), version) << c.name;
    }

    CString name, base;
    CString second = L"C:\\h\\plan-3c4d5.dwg";
    // The first name gives the base and its version, the second only adds its own version:
    // plan-0a1b2 and 3c4d5 make plan-0a1b2-3c4d5.
    EXPECT_TRUE(CiDxRepo::verdwpfn(&name, &base, drawing.c_str(), L"C:\\h\\plan-0a1b2.dwg", &second, CiDxRepo::dxDwp));
    EXPECT_EQ(CString(L"plan-0a1b2-3c4d5"), base);
    // The folder comes from the drawing and the kind, not from C:\h, where the versioned files are
    // said to lie.
    EXPECT_EQ(fngetpbe(CiDxRepo::dxfilename(drawing.c_str(), CiDxRepo::dxDwp, false), FN_FOLDER) + L"plan-0a1b2-3c4d5.dwp",
              name);
    // Both the base output and the second name may be null; the result then carries one version.
    EXPECT_TRUE(CiDxRepo::verdwpfn(&name, nullptr, drawing.c_str(), L"plan-0a1b2.dwg", nullptr, CiDxRepo::dxKvg));
    EXPECT_EQ(CString(L"plan-0a1b2.kvg"), name.Right(14));
    // Refused for a name without a version, and for the tracked kind, which has no file name to
    // build.
    EXPECT_FALSE(CiDxRepo::verdwpfn(&name, nullptr, drawing.c_str(), L"plan.dwg", nullptr, CiDxRepo::dxDwp));
    EXPECT_FALSE(CiDxRepo::verdwpfn(&name, nullptr, drawing.c_str(), L"plan-0a1b2.dwg", nullptr, CiDxRepo::dxTracked));
}

TEST(HashTest, KnownAnswers)
{
    // Published MD5 and SHA-1 test vectors: 32 hexadecimal digits for the former, 40 for the
    // latter, in lower case. The empty input checks that a digest is made even when there is no
    // data to feed.
    struct Case {
        std::string data;
        bool sha1;
        const wchar_t* expected;
    } cases[] = {
        {"", false, L"d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", false, L"900150983cd24fb0d6963f7d28e17f72"},
        {"", true, L"da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", true, L"a9993e364706816aba3e25717850c26c9cd0d89d"},
        {std::string(1000000, 'a'), false, L"7707d6ae4e027c70eea2a935c2296f21"},
        {std::string(1000000, 'a'), true, L"34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    kvtest::TempFolder temp;
    for (const Case& c : cases) {
        CString text;
        EXPECT_EQ(0u, CiDxRepo::hashmem(c.data.data(), c.data.size(), &text, 0, c.sha1));
        EXPECT_EQ(CString(c.expected), text);
        // A length of 0 above asks for the whole digest; 7 keeps its first seven digits.
        EXPECT_EQ(0u, CiDxRepo::hashmem(c.data.data(), c.data.size(), &text, 7, c.sha1));
        EXPECT_EQ(CString(c.expected).Left(7), text);
        // Files are read in 64 KiB pieces: the million bytes take sixteen.
        std::wstring file = temp / L"data.bin";
        // 1,000,000 bytes are fifteen full pieces (983,040 bytes) and a last one of 16,960, so a
        // short final read is covered as well as the empty file.
        ASSERT_TRUE(kvtest::writeFileBytes(file, c.data));
        EXPECT_EQ(0u, CiDxRepo::hash(&text, file.c_str(), 0, c.sha1));
        EXPECT_EQ(CString(c.expected), text);
    }
    CString text = L"stale";
    // The answer is a Windows error code, 0 meaning success. The old text must be cleared, or a
    // caller that ignores the code would compare against a stale hash.
    EXPECT_EQ((unsigned long)ERROR_FILE_NOT_FOUND, CiDxRepo::hash(&text, (temp / L"missing").c_str()));
    EXPECT_TRUE(text.IsEmpty());
    // The size is 2^31, one more than a signed 32-bit integer holds. Only a tiny literal lies
    // behind the pointer, so the refusal has to come before any data is read.
    EXPECT_EQ(122u, CiDxRepo::hashmem("x", 2147483648ULL, &text));
    EXPECT_TRUE(text.IsEmpty());
}

namespace {

// Path of the last save, the link between the two callbacks: saveData sets it and readData answers
// by it.
CString g_saved;
// Counts over the whole process and is not reset by the fixture, so another test that installs
// saveData would change the count expected below.
int g_saves = 0;

// Takes the place of the manager's save callback. It succeeds only if the properties start with a
// string entry holding the agent's tag, and it writes a real file so that the snapshot exists on
// disk.
bool saveData(const wchar_t* path, const IRb& properties, const IRbl&, IRbl*, IRbl*)
{
    g_saves++;
    g_saved = path;
    const resbuf* rb = properties;
    bool tagged = rb && rb->type == 3 && rb->value.text && wcscmp(rb->value.text, L"CiMoxelAgentDwg") == 0;
    return tagged && kvtest::writeFileBytes(path, "snapshot");
}

// Succeeds only for the path last saved, ignoring case, and leaves the outputs alone: the test is
// about whether a snapshot is offered, not about its rows.
bool readData(const wchar_t* path, IRbl*, IRbl*, IRbl*, IRb*)
{
    return g_saved.CompareNoCase(path) == 0;
}

} // namespace

TEST_F(NamesTest, ExchangeSnapshotCache)
{
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    // The manager is shared by the process, so both callbacks are kept here and put back at the
    // end of the test.
    auto oldSave = manager->m_pfnSaveData;
    auto oldRead = manager->m_pfnReadData;
    manager->m_pfnSaveData = saveData;
    manager->m_pfnReadData = readData;

    CString dxf, dxg;
    ASSERT_TRUE(CiDxRepo::init(drawing.c_str(), &dxf, &dxg, true));
    EXPECT_EQ(CString(fngetpbe(dxf, FN_FOLDER).Left(CiDxRepo::m_sdxfolder.GetLength())), CiDxRepo::m_sdxfolder);
    kvtest::writeFileBytes(std::wstring(dxf), "0\nEOF\n");
    IRbl header, columns, rows;
    // Nothing has been saved yet, so there is no snapshot to offer although the DXF exists.
    EXPECT_FALSE(CiDxRepo::dxdxgl(dxf, &header, &columns, &rows));
    EXPECT_TRUE(CiDxRepo::dxdxgs(dxf, header, columns, rows));
    EXPECT_EQ(1, g_saves);
    EXPECT_EQ(dxg, g_saved);
    CString expected;
    ASSERT_EQ(0u, CiDxRepo::hash(&expected, dxf));
    // Saving also records the hash of the DXF's content.
    EXPECT_EQ(expected, CiDxRepo::m_shdxf);

    CString upper = dxf;
    upper.MakeUpper();
    // Windows paths ignore case, so the upper-case spelling must find the same snapshot; the
    // drawing's own path, asked next, must not.
    EXPECT_TRUE(CiDxRepo::dxdxgl(upper, &header, &columns, &rows));
    EXPECT_FALSE(CiDxRepo::dxdxgl(drawing.c_str(), &header, &columns, &rows));
    // Saving the settings forgets the hashes, so the snapshot is no longer offered.
    CiDxRepo::clear(true);
    EXPECT_FALSE(CiDxRepo::dxdxgl(dxf, &header, &columns, &rows));

    manager->m_pfnSaveData = oldSave;
    manager->m_pfnReadData = oldRead;
}

TEST_F(NamesTest, DxfExportReusedOnlyForTheSameDrawingContent)
{
    CString dxf;
    ASSERT_TRUE(CiDxRepo::init(drawing.c_str(), &dxf, nullptr, true));
    kvtest::writeFileBytes(std::wstring(dxf), "0\nEOF\n");
    // The state an earlier export of this drawing left.
    ASSERT_EQ(0u, CiDxRepo::hash(&CiDxRepo::m_shdxfmdwg, drawing.c_str()));
    ASSERT_EQ(0u, CiDxRepo::hash(&CiDxRepo::m_shdxf, dxf));
    CiDxRepo::m_sdxf = dxf;

    CString out;
    EXPECT_TRUE(CiDxRepo::dxout(drawing.c_str(), &out));
    EXPECT_EQ(dxf, out);

    // The drawing changed: the old DXF must not be taken for it (the export is tried instead, and
    // with a console that cannot be started it fails).
    kvtest::MessageCapture capture;
    const CString savedCore = CiMoxelDwgEngine::sAcCoreExe, savedProfile = CiMoxelDwgEngine::sAcProfile;
    const int savedDbx = CiMoxelDwgEngine::bDbx;
    // This folder does not exist, so the start fails even on a machine with AutoCAD installed.
    // Every failure of dxout below therefore means that reuse was declined.
    CiMoxelDwgEngine::sAcCoreExe = (temp / L"missing\\accoreconsole.exe").c_str();
    CiMoxelDwgEngine::sAcProfile = L"";
    CiMoxelDwgEngine::bDbx = 0;
    kvtest::writeFileBytes(drawing, "drawing, edited");
    EXPECT_FALSE(CiDxRepo::dxout(drawing.c_str(), &out));
    // The DXF changed on disk: not reused either.
    kvtest::writeFileBytes(drawing, "drawing");
    // The drawing has its first content again and its hash matches, so only the changed DXF can
    // stop the reuse.
    kvtest::writeFileBytes(std::wstring(dxf), "0\nSECTION\n");
    EXPECT_FALSE(CiDxRepo::dxout(drawing.c_str(), &out));
    EXPECT_TRUE(capture.has(L"ERROR: Cannot start ")) << capture.allUtf8();
    CiMoxelDwgEngine::sAcCoreExe = savedCore;
    CiMoxelDwgEngine::sAcProfile = savedProfile;
    CiMoxelDwgEngine::bDbx = savedDbx;
}

TEST_F(NamesTest, CacheAndCloudListings)
{
    freshProfile();
    // There is no cache until a working folder has been made. The next call makes one and passes
    // null because the path itself is not wanted.
    EXPECT_FALSE(CiDxRepo::dxcache());
    ASSERT_TRUE(CiDxRepo::dxfolder(nullptr, drawing.c_str(), CiDxRepo::dxDxf, true, true));
    EXPECT_TRUE(CiDxRepo::dxcache());

    struct Case {
        const wchar_t* path;
        bool ignored;
    } cases[] = {
        {L"C:\\d\\a.dwg", false}, {L"C:\\d\\.hidden\\a.dwg", true}, {L"C:\\d\\a.BAK", true},
        {L"C:\\d\\a.dwl2", true}, {L"C:\\d\\a.kv$", true},          {L"C:\\d\\a.dw~", true},
        {L"C:\\d\\a.sqlite3", true}, {L"C:\\d\\a.tmp", true},        {L"C:\\d\\a.dxf", false},
    };
    // A folder starting with a dot is enough to ignore a file, and extensions are compared without
    // regard to case, as .BAK shows.
    for (const Case& c : cases)
        EXPECT_EQ(c.ignored, CiDxRepo::dcfn_ignore(c.path)) << c.path;

    std::wstring dc = temp / L"DC\\";
    CreateDirectoryW(dc.c_str(), nullptr);
    CreateDirectoryW((dc + L"_D").c_str(), nullptr);
    CreateDirectoryW((dc + L"_C").c_str(), nullptr);
    kvtest::writeFileBytes(dc + L"a.dwg", "a");
    kvtest::writeFileBytes(dc + L"_D\\a.dwg", "a");
    kvtest::writeFileBytes(dc + L"_D\\b.dwg", "bb");
    kvtest::writeFileBytes(dc + L"_C\\c.dwg", "c");
    kvtest::writeFileBytes(dc + L"a.dwl", "lock");
    // 107 letters and ".dwg" make a name of 111 characters, long enough to be shortened for
    // display.
    std::wstring longName(111 - 4, L'n');
    kvtest::writeFileBytes(dc + longName + L".dwg", "l");

    CStringArray paths, names;
    // Starting at -1 tells an output that was never written from a true count of zero.
    int countD = -1, size = -1;
    FILETIME newest = {};
    EXPECT_TRUE(CiDxRepo::DcGetFilenames(&paths, &names, &countD, &size, &newest, dc.c_str(), false, dc.c_str(), true,
                                         false));
    ASSERT_EQ(3, paths.GetSize());
    EXPECT_EQ(1, countD);  // b.dwg kept only in "_D"
    // One byte for a.dwg, two for b.dwg and one for the long name. The copy of a.dwg in "_D" is
    // not added, nor are the lock file and the file in "_C".
    EXPECT_EQ(4, size);
    bool sawLong = false;
    for (int i = 0; i < names.GetSize(); i++) {
        if (names[i].Left(5) == L" ... ") {
            sawLong = true;
            // The five characters of " ... " leave 100 for the name itself.
            EXPECT_EQ(105, names[i].GetLength());
        }
        // A file held only in "_D" is listed under the path it would have in the main folder.
        EXPECT_EQ(-1, paths[i].Find(L"\\_D\\"));
    }
    EXPECT_TRUE(sawLong);

    paths.RemoveAll();
    EXPECT_TRUE(CiDxRepo::DcGetFilenames(&paths, nullptr, nullptr, nullptr, nullptr, dc.c_str(), false, dc.c_str(),
                                         true, true));
    // Five is the number of .dwg files written above, with those in "_D" and "_C" included.
    EXPECT_EQ(5, paths.GetSize());

    CStringArray one;
    EXPECT_TRUE(CiDxRepo::DcGetFilename(&one, (dc + L"a.dwg").c_str()));
    // b.dwg exists only in "_D" but is found by its main path. Each success appends to the array
    // and a failure adds nothing, hence two entries at the end.
    EXPECT_TRUE(CiDxRepo::DcGetFilename(&one, (dc + L"b.dwg").c_str()));
    EXPECT_FALSE(CiDxRepo::DcGetFilename(&one, (dc + L"z.dwg").c_str()));
    EXPECT_EQ(2, one.GetSize());
}
