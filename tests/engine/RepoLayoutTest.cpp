// Repository and working-folder layout: roots, cloud drives, project keys, working folders.
#include "EngineSupport.h"

#include <gtest/gtest.h>
#include <shellapi.h>

using namespace enginetest;

namespace {

// Semicolons separate the markers, and their order matters where a path contains more than one.
// The backslashes around a name make it match whole folder names.
const wchar_t* const kCentrals = L"\\DC\\ACCDocs\\;\\DC\\ADrive\\;\\DC\\Fusion\\;\\OneDrive\\";

// Gives each test a local root inside its own temporary folder and a fixed marker list. As that
// root ends in "KV\", the working folders go to "DX\" beside it, still inside the temporary
// folder.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both settings are static, so they are saved before useLocalRoot overwrites the first
        // one.
        saved[0] = CiMoxelDwgEngine::sKvLocalCache;
        saved[1] = CiMoxelDwgEngine::sKvCentrals;
        CiMoxelDwgEngine::sKvCentrals = kCentrals;
        useLocalRoot(temp);
    }
    void TearDown() override
    {
        CiMoxelDwgEngine::sKvLocalCache = saved[0];
        CiMoxelDwgEngine::sKvCentrals = saved[1];
    }
    // Computes the digest from which the tests derive expected folder names, mostly its first five
    // digits. The caller passes the folder in lower case with its trailing backslash; any other
    // spelling gives another digest.
    std::wstring md5(const std::wstring& lowerFolder)
    {
        CString digest;
        // The length is in bytes and leaves out the terminator: "c:\a\" has 5 characters and
        // hashes 10 bytes.
        EXPECT_EQ(0u, CiDxRepo::hashmem(lowerFolder.c_str(), lowerFolder.size() * sizeof(wchar_t), &digest));
        return std::wstring(digest.GetString());
    }
    kvtest::TempFolder temp;
    CString saved[2];
};

// A fresh folder at the top of drive C: (outside every AppData folder), removed with its contents.
struct DriveFolder {
    DriveFolder()
    {
        static int n = 0;
        // The process id keeps test programs running side by side apart, and the counter does so
        // for several folders within one process.
        path = L"C:\\kvengine-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++n) + L"\\";
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~DriveFolder()
    {
        // The shell expects a list of names closed by a second null. One is appended here and
        // c_str supplies the other; the trailing backslash is cut off first.
        std::wstring from = path.substr(0, path.size() - 1) + L'\0';
        SHFILEOPSTRUCTW op = {};
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        // No prompts or error boxes, so a failed removal cannot hold up the test run.
        op.fFlags = FOF_NO_UI;
        SHFileOperationW(&op);
    }
    std::wstring path;
};

} // namespace

// When the root's last folder is KV, in either case, the DX folder takes its place:
// "...\Local\KV\" gives "...\Local\DX\". When KV stands higher up, DX goes below the root, as for
// "C:\KV\sub\". Refused are a path without a KV folder, paths with one that start at neither a
// drive nor a share, and an empty setting.
TEST_F(LayoutTest, Roots)
{
    struct Case {
        const wchar_t* setting;
        const wchar_t* root;
        const wchar_t* dx;
    } cases[] = {
        {L"C:\\Users\\me\\AppData\\Local\\KV", L"C:\\Users\\me\\AppData\\Local\\KV\\", L"C:\\Users\\me\\AppData\\Local\\DX\\"},
        {L"C:\\KV\\sub", L"C:\\KV\\sub\\", L"C:\\KV\\sub\\DX\\"},
        {L"\\\\server\\share\\kv\\", L"\\\\server\\share\\kv\\", L"\\\\server\\share\\DX\\"},
        {L"D:\\repos\\", L"", L""},
        {L"xy\\KV\\", L"", L""},
        {L"C\\KV", L"", L""},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        CiMoxelDwgEngine::sKvLocalCache = c.setting;
        // Inside the library an invalid root fails the call; the process goes on.
        EXPECT_EQ(CString(c.root), CiDxRepo::kvroot()) << c.setting;
        EXPECT_EQ(CString(c.dx), CiDxRepo::dxroot()) << c.setting;
        CString folder;
        // An empty expected root doubles as the expected failure. dxRepoRoot needs no drawing, so
        // null is passed for both paths.
        EXPECT_EQ(*c.root != 0, CiDxRepo::kvfolder(&folder, nullptr, nullptr, CiDxRepo::dxRepoRoot)) << c.setting;
        EXPECT_EQ(*c.root != 0, CiDxRepo::kvfolder(&folder, L"C:\\Work\\a.dwg", L"C:\\Work\\", CiDxRepo::dxRepo))
            << c.setting;
    }
}

// One drawing is asked for in different kinds. The marker "\DC\ACCDocs\" splits its path:
// everything up to and including the marker is the tracked folder, "Firm\Proj" is the relative
// folder, and the key "AC" names the repository below the root.
TEST_F(LayoutTest, CloudDrawingFolders)
{
    CString root = CiDxRepo::kvroot();
    const wchar_t* drawing = L"C:\\Users\\me\\DC\\ACCDocs\\Firm\\Proj\\a.dwg";
    struct Case {
        CiDxRepo::edirt kind;
        CString expected;
    } cases[] = {
        {CiDxRepo::dxTracked, L"C:\\Users\\me\\DC\\ACCDocs\\"},
        {CiDxRepo::dxProject, L"DC\\ACCDocs"},
        {CiDxRepo::dxProjectKey, L"AC"},
        {CiDxRepo::dxRelFolder, L"Firm\\Proj"},
        {CiDxRepo::dxRepo, root + L"AC\\"},
        {CiDxRepo::dxRepoGit, root + L"AC\\.git\\"},
        {CiDxRepo::dxRepoFolder, root + L"AC\\Firm\\Proj\\"},
    };
    for (const Case& c : cases) {
        CString folder;
        // No project folder is passed; for a cloud drawing the marker supplies it.
        EXPECT_TRUE(CiDxRepo::kvfolder(&folder, drawing, nullptr, c.kind)) << c.kind;
        EXPECT_EQ(c.expected, folder) << c.kind;
    }
    CString folder;
    // Working-folder kinds such as dxDxf are answered by dxfolder, so kvfolder refuses them, as it
    // does an empty drawing or a null result.
    EXPECT_FALSE(CiDxRepo::kvfolder(&folder, drawing, nullptr, CiDxRepo::dxDxf));
    EXPECT_FALSE(CiDxRepo::kvfolder(&folder, L"", nullptr, CiDxRepo::dxTracked));
    EXPECT_FALSE(CiDxRepo::kvfolder(nullptr, drawing, nullptr, CiDxRepo::dxTracked));

    // Tag keys of the known drives and of other markers.
    EXPECT_EQ(CString(L"AF"), CiDxRepo::kvkey(L"C:\\u\\DC\\Fusion\\x\\", true));
    // Markers match regardless of case.
    EXPECT_EQ(CString(L"AD"), CiDxRepo::kvkey(L"c:\\u\\dc\\adrive\\x", true));
    // A drive without a two-letter key uses its folder name, in capitals when the second argument
    // is true and as spelled when it is false.
    EXPECT_EQ(CString(L"ONEDRIVE"), CiDxRepo::kvkey(L"C:\\u\\OneDrive\\x\\", true));
    EXPECT_EQ(CString(L"OneDrive"), CiDxRepo::kvkey(L"C:\\u\\OneDrive\\x\\", false));
    EXPECT_TRUE(CiDxRepo::kvkey(L"C:", true).IsEmpty());
}

// If the two operations chose different markers, a repository would be keyed by one drive while
// tracking the folder of another. The list here names OneDrive first, the reverse of kCentrals, so
// both the root and the key must come from OneDrive although the path goes on through ACCDocs.
TEST_F(LayoutTest, CloudRootAndProjectAgreeOnTheMarker)
{
    // A path containing two markers: both operations take the first marker of the list.
    CiMoxelDwgEngine::sKvCentrals = L"\\OneDrive\\;\\DC\\ACCDocs\\";
    const wchar_t* path = L"C:\\Users\\me\\OneDrive\\DC\\ACCDocs\\Firm\\";
    CString cloudRoot;
    EXPECT_TRUE(CiDxRepo::dxisdc(path, &cloudRoot));
    EXPECT_EQ(CString(L"C:\\Users\\me\\OneDrive\\"), cloudRoot);
    EXPECT_EQ(CString(L"ONEDRIVE"), CiDxRepo::kvkey(path, true));
    CString tracked, key;
    EXPECT_TRUE(CiDxRepo::kvfolder(&tracked, path, nullptr, CiDxRepo::dxTracked));
    EXPECT_TRUE(CiDxRepo::kvfolder(&key, path, nullptr, CiDxRepo::dxProjectKey));
    EXPECT_EQ(cloudRoot, tracked);
    EXPECT_EQ(CString(L"ONEDRIVE"), key);

    // Marker fields without trailing backslash, empty fields and an empty list.
    CiMoxelDwgEngine::sKvCentrals = L";;\\Box;";
    // Of the four fields in ";;\Box;" only "\Box" counts. It matches "\box\" in the path, and the
    // result keeps the path's own spelling and ends in a backslash.
    EXPECT_TRUE(CiDxRepo::dxisdc(L"D:\\box\\plans\\a.dwg", &cloudRoot));
    EXPECT_EQ(CString(L"D:\\box\\"), cloudRoot);
    CiMoxelDwgEngine::sKvCentrals = L"";
    EXPECT_FALSE(CiDxRepo::dxisdc(L"C:\\Users\\me\\OneDrive\\a.dwg"));
    // Without markers the same folder is an ordinary one, keyed by five digits of its digest. The
    // path passed below has no trailing backslash, yet the key equals that of the path with one.
    std::wstring expected = md5(L"c:\\users\\me\\onedrive\\").substr(0, 5);
    EXPECT_EQ(CString(expected.c_str()), CiDxRepo::kvkey(L"C:\\Users\\me\\OneDrive", true));
}

TEST_F(LayoutTest, ProjectFilesAndItems)
{
    CString root = CiDxRepo::kvroot();
    CString result, folder;
    // The project folder is cut from the front of the drawing's path and the rest, "sub\a.dwg", is
    // put below the repository of that project. The second result is the drawing's own folder, not
    // the one in the repository.
    EXPECT_TRUE(CiDxRepo::kvfile(&result, &folder, L"C:\\Work\\Plans\\sub\\a.dwg", L"C:\\Work\\Plans\\"));
    std::wstring key = md5(L"c:\\work\\plans\\").substr(0, 5);
    EXPECT_EQ(root + key.c_str() + L"\\sub\\a.dwg", result);
    EXPECT_EQ(CString(L"C:\\Work\\Plans\\sub\\"), folder);
    // With neither a project folder nor a marker in the path there is nothing to derive a
    // repository from.
    EXPECT_FALSE(CiDxRepo::kvfile(&result, nullptr, L"C:\\Work\\a.dwg", nullptr));

    // An item is split at its first two semicolons, so a further one stays in the last part, as in
    // "D:\y\;z". The answer is false when the first part lies outside the second, or when the
    // third lies inside it. The parts are filled in even then, and a lone first part is accepted.
    struct Case {
        const wchar_t* item;
        const wchar_t* a;
        const wchar_t* b;
        const wchar_t* c;
        bool answer;
    } cases[] = {
        {L"C:\\p\\x;C:\\p\\", L"C:\\p\\x", L"C:\\p\\", L"", true},
        {L"C:\\p\\x;C:\\q\\", L"C:\\p\\x", L"C:\\q\\", L"", false},
        {L"C:\\p\\x;C:\\p\\;C:\\p\\sub\\", L"C:\\p\\x", L"C:\\p\\", L"C:\\p\\sub\\", false},
        {L"C:\\p\\x;C:\\p\\;D:\\y\\;z", L"C:\\p\\x", L"C:\\p\\", L"D:\\y\\;z", true},
        {L"only", L"only", L"", L"", true},
    };
    for (const Case& c : cases) {
        CString a, b, x;
        EXPECT_EQ(c.answer, CiDxRepo::kvfn_repos(c.item, &a, &b, &x)) << c.item;
        EXPECT_EQ(CString(c.a), a);
        EXPECT_EQ(CString(c.b), b);
        EXPECT_EQ(CString(c.c), x);
    }
}

TEST_F(LayoutTest, WorkingFolderWithItsConfig)
{
    // The drawings must lie outside AppData, because folders below it get no "config", as the end
    // of this test checks.
    DriveFolder outside;
    std::wstring plans = outside.path + L"Work\\Plans\\";
    CreateDirectoryW((outside.path + L"Work").c_str(), nullptr);
    CreateDirectoryW(plans.c_str(), nullptr);
    std::wstring drawing = plans + L"a.dwg";
    CString dx = CiDxRepo::dxroot();
    std::wstring name = md5(lower(plans)).substr(0, 5);
    // The expected place is the DX root, then five digits of the drawing folder's digest, then
    // ".dx\", with one sub-folder for each kind.
    CString work = dx + name.c_str() + L"\\.dx\\";

    CString folder;
    // The fourth argument decides whether missing folders are made: with false the call fails
    // here, and with true the next one creates them.
    EXPECT_FALSE(CiDxRepo::dxfolder(&folder, drawing.c_str(), CiDxRepo::dxDxf, false, false));
    EXPECT_TRUE(CiDxRepo::dxfolder(&folder, drawing.c_str(), CiDxRepo::dxDxf, true, true));
    EXPECT_EQ(work + L"dxf\\", folder);
    std::string config = kvtest::readFileBytes(std::wstring(work) + L"config");
    CStringA lowerA(lower(plans).c_str()), ownA(plans.c_str());
    // The folder is stored twice, in lower case, which is also the form the digest is taken from,
    // and in its own spelling. The comparison is byte for byte, including the UTF-8 mark and the
    // CR LF line ends.
    std::string expected = "\xEF\xBB\xBF[core]\r\nrepositoryformatversion = 1\r\nignorecase = false\r\n\r\n[cloud]\r\n"
                           "folder = " + std::string(lowerA.GetString()) + "\r\nfoldercase = " +
                           std::string(ownA.GetString()) + "\r\n";
    EXPECT_EQ(expected, config);

    // Kind 3 is the drawing's own folder; a drawing inside a working folder keeps that folder.
    EXPECT_TRUE(CiDxRepo::dxfolder(&folder, drawing.c_str(), CiDxRepo::dxDwg, true, true));
    EXPECT_EQ(CString(plans.c_str()), folder);
    EXPECT_TRUE(CiDxRepo::dxfolder(&folder, work + L"dxf\\a.dxf", CiDxRepo::dxKvg, true, true));
    EXPECT_EQ(work + L"kvg\\", folder);
    // A drawing directly in the DX root gets a working folder beside it.
    EXPECT_TRUE(CiDxRepo::dxfolder(&folder, dx + L"loose\\b.dwg", CiDxRepo::dxLog, true, true));
    EXPECT_EQ(dx + L"loose\\.dx\\log\\", folder);

    // Drawings below an AppData folder get no "config".
    std::wstring app = std::wstring(ifnGetAppDataLocal()) + L"kvengine-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(app.c_str(), nullptr);
    // Without this the check for a missing "config" would prove nothing on a machine whose local
    // data folder lies elsewhere.
    ASSERT_NE(std::wstring::npos, app.find(L"\\AppData\\"));
    struct Remove {
        std::wstring folder;
        ~Remove() { RemoveDirectoryW(folder.c_str()); }
    } remove{app};
    EXPECT_TRUE(CiDxRepo::dxfolder(&folder, (app + L"c.dwg").c_str(), CiDxRepo::dxDxf, true, true));
    // Cutting the four characters of "dxf\" leaves the ".dx\" folder, where the "config" would be.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.Left(folder.GetLength() - 4) + L"config"));

    // A drawing without a full path is refused, and so is one whose own folder does not exist,
    // even though creating is allowed.
    EXPECT_FALSE(CiDxRepo::dxfolder(&folder, L"a.dwg", CiDxRepo::dxDxf, true, false));
    EXPECT_FALSE(CiDxRepo::dxfolder(&folder, (temp / L"missing\\a.dwg").c_str(), CiDxRepo::dxDxf, true, false));
}

// When the first five digits belong to another folder, the window moves on by one digit: for a
// digest starting "a1b2c3" the name "a1b2c" is taken and "1b2c3" is used. Working folders and
// project keys follow the same rule but read the owner from different files.
TEST_F(LayoutTest, ClashingFiveDigitNamesTakeAFreeOne)
{
    DriveFolder outside;
    std::wstring plans = outside.path + L"Plans\\";
    CreateDirectoryW(plans.c_str(), nullptr);
    std::wstring digest = md5(lower(plans));
    CString dx = CiDxRepo::dxroot();
    // Another drawing folder already owns the first five digits.
    std::wstring taken = std::wstring(dx) + digest.substr(0, 5) + L"\\.dx\\";
    // CreateDirectoryW makes one level at a time, so the parents come first.
    CreateDirectoryW(std::wstring(dx).c_str(), nullptr);
    CreateDirectoryW((std::wstring(dx) + digest.substr(0, 5)).c_str(), nullptr);
    CreateDirectoryW(taken.c_str(), nullptr);
    // The owner is recognised by the "folder" line, which names a different folder here.
    kvtest::writeFileBytes(taken + L"config", "[core]\r\n\r\n[cloud]\r\nfolder = c:\\elsewhere\\\r\n");

    CString folder;
    ASSERT_TRUE(CiDxRepo::dxfolder(&folder, (plans + L"a.dwg").c_str(), CiDxRepo::dxDxf, true, true));
    EXPECT_EQ(dx + digest.substr(1, 5).c_str() + L"\\.dx\\dxf\\", folder);
    // The same folder finds its name again; the other owner's folder is untouched.
    ASSERT_TRUE(CiDxRepo::dxfolder(&folder, (plans + L"b.dwg").c_str(), CiDxRepo::dxDwp, true, true));
    // The first name is still foreign, but the second now carries this folder's own "config", so
    // it is reused and the search does not move on to a third.
    EXPECT_EQ(dx + digest.substr(1, 5).c_str() + L"\\.dx\\dwp\\", folder);
    EXPECT_EQ(std::string::npos, kvtest::readFileBytes(taken + L"config").find("plans"));

    // Project keys: a repository whose project file tracks another folder is not reused.
    CString root = CiDxRepo::kvroot();
    std::wstring repo = std::wstring(root) + digest.substr(0, 5);
    CreateDirectoryW(std::wstring(root).c_str(), nullptr);
    CreateDirectoryW(repo.c_str(), nullptr);
    CreateDirectoryW((repo + L"\\.git").c_str(), nullptr);
    // For a repository the owner is the folder after "tracking=" in this file.
    kvtest::writeFileBytes(repo + L"\\.git\\project", "; korvane 3.2\ttracking=C:\\Elsewhere\\\r\n");
    EXPECT_EQ(CString(digest.substr(1, 5).c_str()), CiDxRepo::kvkey(plans.c_str(), true));
    // Once the file names the drawing folder itself, the first five digits are accepted. The key
    // thus follows the file's present content and not the earlier answer.
    kvtest::writeFileBytes(repo + L"\\.git\\project", "; korvane 3.2\ttracking=" +
                                                          std::string(CStringA(plans.c_str()).GetString()) + "\r\n");
    EXPECT_EQ(CString(digest.substr(0, 5).c_str()), CiDxRepo::kvkey(plans.c_str(), true));
}

// The same invalid root gives an empty result when the argument is false and ends the program with
// exit code 1 when it is true.
TEST(LayoutStartupTest, InvalidRootEndsTheProgramOnlyAtItsStartUpCheck)
{
    CString saved = CiMoxelDwgEngine::sKvLocalCache;
    CiMoxelDwgEngine::sKvLocalCache = L"D:\\repos\\";
    EXPECT_TRUE(CiDxRepo::kvroot(false).IsEmpty());
    // On Windows the statement runs in a child process that repeats the test up to this point, so
    // the invalid root is set there too, while the exit and the batch switch leave this process
    // untouched.
    EXPECT_EXIT(
        {
            KvModal::SetBatch(true);
            CiDxRepo::kvroot(true);
        },
        ::testing::ExitedWithCode(1), "");
    // Restored by hand, as this test uses no fixture.
    CiMoxelDwgEngine::sKvLocalCache = saved;
}
