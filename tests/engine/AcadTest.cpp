// AutoCAD installations found through seeded registry entries: release lookups, profile keys,
// products and the console check.
#include "EngineSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// The full form GetAcadHKLM is expected to return: hive name with a leading backslash, release,
// product key, then a closing backslash. Tests compare the whole string, so both backslashes
// count.
const wchar_t* const kHKLM25 = L"\\LocalMachine\\SOFTWARE\\Autodesk\\AutoCAD\\R25.0\\ACAD-8101:409\\";

// The engine keeps its console path, product and profile in static members, so a value set by one
// test would reach the next. The fixture saves all three and puts them back. GoogleTest builds a
// new fixture object for each test, so seed is new each time too.
class AcadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved[0] = CiMoxelDwgEngine::sAcCoreExe;
        saved[1] = CiMoxelDwgEngine::sAcProd;
        saved[2] = CiMoxelDwgEngine::sAcProfile;
        // Every test starts with plain AutoCAD and no named profile. The console path gets no
        // default here, so a test that relies on it must set it first.
        CiMoxelDwgEngine::sAcProd = L"ACAD";
        CiMoxelDwgEngine::sAcProfile = L"";
    }
    void TearDown() override
    {
        CiMoxelDwgEngine::sAcCoreExe = saved[0];
        CiMoxelDwgEngine::sAcProd = saved[1];
        CiMoxelDwgEngine::sAcProfile = saved[2];
    }
    Seeded seed;
    CString saved[3];
};

} // namespace

TEST_F(AcadTest, ReleaseOfTheConsoleFolder)
{
    seed.acad(L"R25.0", L"ACAD-8101:409", L"C:\\KvTest\\AutoCAD 2025");     // no trailing backslash
    seed.acad(L"R24.3", L"ACAD-7101:409", L"C:\\KvTest\\AutoCAD 2024\\");
    seed.acad(L"R25.1", L"ACAD-9101:409", L"C:\\KvTest\\AutoCAD 2026\\");
    CiMoxelDwgEngine::sAcCoreExe = L"c:\\kvtest\\autocad 2025\\accoreconsole.exe"; // other letter case

    CString release;
    // With a null program the lookup uses the folder of sAcCoreExe. It must match the seeded
    // folder although the letter case differs and the registry entry lacks the final backslash.
    EXPECT_EQ(CString(kHKLM25), CiMoxelDwgEngine::GetAcadHKLM(nullptr, &release));
    EXPECT_EQ(CString(L"R25.0"), release);
    // Starts at -1 because the expected minor release is 0, so a call that never wrote it would be
    // noticed.
    int minor = -1;
    EXPECT_EQ(25, CiMoxelDwgEngine::GetAcadVersion(nullptr, &minor));
    EXPECT_EQ(0, minor);
    // The combined form is major * 100 + minor: R25.0 gives 2500, R25.1 gives 2501 and R24.3 gives
    // 2403.
    EXPECT_EQ(2500, CiMoxelDwgEngine::GetAcadVersion(nullptr, nullptr, true));

    // A combined number carries the minor release.
    EXPECT_EQ(2501, CiMoxelDwgEngine::GetAcadVersion(L"C:\\KvTest\\AutoCAD 2026\\acad.exe", &minor, true));
    EXPECT_EQ(1, minor);
    EXPECT_EQ(2403, CiMoxelDwgEngine::GetAcadVersion(L"C:\\KvTest\\AutoCAD 2024\\acad.exe", nullptr, true));

    // A folder that is no installation: nothing, and the out-arguments stay untouched.
    release = L"untouched";
    minor = 7;
    EXPECT_TRUE(CiMoxelDwgEngine::GetAcadHKLM(L"C:\\KvTest\\Other\\acad.exe", &release).IsEmpty());
    EXPECT_EQ(CString(L"untouched"), release);
    EXPECT_EQ(0, CiMoxelDwgEngine::GetAcadVersion(L"C:\\KvTest\\Other\\acad.exe", &minor, true));
    EXPECT_EQ(7, minor);
    // The profile functions take no program argument, so the unknown folder has to reach them
    // through sAcCoreExe.
    CiMoxelDwgEngine::sAcCoreExe = L"C:\\KvTest\\Other\\accoreconsole.exe";
    EXPECT_TRUE(Engine::GetProfileKey(false).IsEmpty());
    EXPECT_TRUE(Engine::GetProfileCurrent().IsEmpty());
    EXPECT_TRUE(Engine::GetDxProfileKey().IsEmpty());
    CiMoxelDwgEngine::sAcCoreExe = L"";
    EXPECT_TRUE(CiMoxelDwgEngine::GetAcadHKLM().IsEmpty());
}

TEST_F(AcadTest, SharedFolderResolvesToTheNewerRelease)
{
    // Two releases name the same folder, so the path alone can't decide; the higher release,
    // R24.2, has to win.
    seed.acad(L"R24.2", L"ACAD-6101:409", L"C:\\KvTest\\Shared\\");
    seed.acad(L"R24.1", L"ACAD-5101:409", L"C:\\KvTest\\Shared\\");
    CString release;
    CiMoxelDwgEngine::GetAcadHKLM(L"C:\\KvTest\\Shared\\acad.exe", &release);
    EXPECT_EQ(CString(L"R24.2"), release);
}

TEST_F(AcadTest, ProfileKeysWithProductSubstitution)
{
    // Only ACAD-A101 is seeded, yet C3D expects ACAD-A100 and PLNT3D ACAD-A117: the last two
    // digits of the key found are replaced by the product's own. An empty or unknown product
    // leaves them at 01.
    seed.acad(L"R26.0", L"ACAD-A101:409", L"C:\\KvTest\\AutoCAD 2027\\");
    CiMoxelDwgEngine::sAcCoreExe = L"C:\\KvTest\\AutoCAD 2027\\accoreconsole.exe";
    const CString user = L"\\CurrentUser\\SOFTWARE\\Autodesk\\AutoCAD\\R26.0\\";
    struct Case {
        const wchar_t* product;
        bool fixed;
        CString expected;
    } cases[] = {
        {L"C3D", false, user + L"ACAD-A100:409\\Profiles\\"},
        {L"c3d", true, user + L"ACAD-A100:409\\FixedProfile\\"},
        {L"PLNT3D", false, user + L"ACAD-A117:409\\Profiles\\"},
        {L"acad", false, user + L"ACAD-A101:409\\Profiles\\"},
        {L"", false, user + L"ACAD-A101:409\\Profiles\\"},
        {L"NOSUCH", false, user + L"ACAD-A101:409\\Profiles\\"},
    };
    for (const Case& c : cases) {
        CiMoxelDwgEngine::sAcProd = c.product;
        EXPECT_EQ(c.expected, Engine::GetProfileKey(c.fixed)) << c.product;
    }
}

TEST_F(AcadTest, CurrentAndScriptingProfile)
{
    seed.acad(L"R25.0", L"ACAD-8101:409", L"C:\\KvTest\\AutoCAD 2025\\");
    std::wstring user = seed.user(L"R25.0", L"ACAD-8101:409");
    // GetProfileCurrent takes the name of the current profile from this value, written without a
    // value name on the Profiles key itself.
    regSetString(HKEY_CURRENT_USER, user + L"\\Profiles", nullptr, L"<<Unnamed Profile>>");
    CiMoxelDwgEngine::sAcCoreExe = L"C:\\KvTest\\AutoCAD 2025\\accoreconsole.exe";

    const CString profiles = L"\\CurrentUser\\SOFTWARE\\Autodesk\\AutoCAD\\R25.0\\ACAD-8101:409\\Profiles\\";
    EXPECT_EQ(CString(L"<<Unnamed Profile>>"), Engine::GetProfileCurrent());
    EXPECT_EQ(profiles, Engine::GetProfileCurrent_key);

    // A named profile is appended to the key as it stands, though this test creates no such
    // profile. An empty name falls back to the current one.
    CiMoxelDwgEngine::sAcProfile = L"KORVANE";
    EXPECT_EQ(profiles + L"KORVANE\\", Engine::GetDxProfileKey());
    CiMoxelDwgEngine::sAcProfile = L"";
    EXPECT_EQ(profiles + L"<<Unnamed Profile>>\\", Engine::GetDxProfileKey());
    // Differs from the stored name only in letter case; the key must carry the registry's
    // spelling.
    CiMoxelDwgEngine::sAcProfile = L"<<UNNAMED PROFILE>>";
    EXPECT_EQ(profiles + L"<<Unnamed Profile>>\\", Engine::GetDxProfileKey());
}

TEST_F(AcadTest, InstalledProducts)
{
    seed.acad(L"R23.1", L"ACAD-3001:409", L"C:\\KvTest\\AutoCAD 2020\\");
    // Has to run before the second seed: ACAD-3001 alone must not count as ACADM, which ACAD-3005
    // then supplies.
    EXPECT_FALSE(CiMoxelDwgEngine::IsAcadProdInstalled(L"2020", L"ACADM"));
    seed.acad(L"R23.1", L"ACAD-3005:409", L"C:\\KvTest\\AutoCAD Mechanical 2020\\");
    // A release may be given as a year or as an R number in either letter case, so 2020 and r23.1
    // mean the same one.
    struct Case {
        const wchar_t* release;
        const wchar_t* product;
        bool installed;
    } cases[] = {
        {L"2020", L"ACADM", true}, {L"r23.1", L"acadm", true}, {L"2020", L"ACAD", true},
        {L"R23.1", L"NOSUCH", false}, {L"2020", L"C3D", false}, {L"2012", L"ACAD", false},
        {L"2019", L"ACAD", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.installed, CiMoxelDwgEngine::IsAcadProdInstalled(c.release, c.product))
            << c.release << " " << c.product;
}

TEST_F(AcadTest, ConsoleProgram)
{
    // Only the file name decides, in any letter case and any folder, so no installation is seeded.
    // An empty path is not the console.
    struct Case {
        const wchar_t* program;
        bool console;
    } cases[] = {
        {L"C:\\Any\\ACCORECONSOLE.EXE", true},
        {L"D:\\x\\accoreconsole.exe", true},
        {L"C:\\Program Files\\Autodesk\\AutoCAD 2027\\acad.exe", false},
        {L"C:\\Program Files\\ODA\\ODAFileConverter 24.2.0\\ODAFileConverter.exe", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        CiMoxelDwgEngine::sAcCoreExe = c.program;
        EXPECT_EQ(c.console, Engine::isacc()) << c.program;
    }
}
