// Registration of the AutoCAD plug-in and the AutoCAD profile settings, against seeded registries.
#include "EngineSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// Keeps the trailing backslash, so a file name can be appended directly: "C:\bin\test.exe" gives
// "C:\bin\".
std::wstring programFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.rfind(L'\\') + 1);
}

// The seeded product keys end in ":409", but the registration is expected under the product name
// without that suffix: "ACAD-8101:409" leads to "ACAD-8101".
const std::wstring kApp25 = L"SOFTWARE\\Autodesk\\AutoCAD\\R25.0\\ACAD-8101\\Applications\\wk_korvane";
const std::wstring kApp20 = L"SOFTWARE\\Autodesk\\AutoCAD\\R23.1\\ACAD-3001\\Applications\\wk_korvane";

// A plug-in file beside the running program, removed again.
struct PlugIn {
    explicit PlugIn(const wchar_t* name) : path(programFolder() + name) { kvtest::writeFileBytes(path, "arx"); }
    ~PlugIn() { DeleteFileW(path.c_str()); }
    std::wstring path;
};

// Seeds one installed release with a per-user key and points the engine's static settings at it.
// The path in profile is only composed, not created: a test that needs an initialised profile
// calls initialiseProfile, and others rely on its absence. The seed member outlives TearDown and
// then removes what was seeded.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are static and would leak into later tests. TearDown puts them back by the
        // same indexes, so both lists must change together.
        saved[0] = CiMoxelDwgEngine::sAcCoreExe;
        saved[1] = CiMoxelDwgEngine::sAcProd;
        saved[2] = CiMoxelDwgEngine::sAcProfile;
        saved[3] = CiMoxelDwgEngine::sAcDemandload;
        seed.acad(L"R25.0", L"ACAD-8101:409", L"C:\\KvTest\\AutoCAD 2025\\");
        // Called before anything is written below the user key, so that a key made here is noted
        // as new and goes away together with the profiles stored under it.
        user = seed.user(L"R25.0", L"ACAD-8101:409");
        // A null name addresses the key's default value, which holds the name of the current
        // profile.
        regSetString(HKEY_CURRENT_USER, user + L"\\Profiles", nullptr, L"Current");
        CiMoxelDwgEngine::sAcCoreExe = L"C:\\KvTest\\AutoCAD 2025\\accoreconsole.exe";
        CiMoxelDwgEngine::sAcProd = L"ACAD";
        CiMoxelDwgEngine::sAcProfile = L"KORVANE";
        profile = user + L"\\Profiles\\KORVANE\\";
    }
    void TearDown() override
    {
        CiMoxelDwgEngine::sAcCoreExe = saved[0];
        CiMoxelDwgEngine::sAcProd = saved[1];
        CiMoxelDwgEngine::sAcProfile = saved[2];
        CiMoxelDwgEngine::sAcDemandload = saved[3];
    }
    // The scripting profile as AutoCAD leaves it after its first run: a "General" key of ten values.
    void initialiseProfile()
    {
        // Nine fillers plus ARXDemandLoad make ten. The number matters: with nine values
        // SetDemandload answers -1.
        for (int i = 0; i < 9; i++)
            regSetNumber(HKEY_CURRENT_USER, profile + L"General", (L"V" + std::to_wstring(i)).c_str(), 1);
        regSetNumber(HKEY_CURRENT_USER, profile + L"General", L"ARXDemandLoad", 2);
    }
    Seeded seed;
    std::wstring user, profile;
    CString saved[4];
};

} // namespace

// Three releases separate the conditions for registering: R25.0 has a location and a plug-in file,
// R23.1 has no file, and R24.0 has a file but an empty location. Only R25.0 may be written.
TEST(RegisterTest, WritesAndRemovesTheKeysOfReleasesWithAPlugIn)
{
    Seeded seed;
    seed.acad(L"R25.0", L"ACAD-8101:409", L"C:\\KvTest\\AutoCAD 2025\\");
    seed.acad(L"R23.1", L"ACAD-3001:409", L"C:\\KvTest\\AutoCAD 2020\\");
    seed.acad(L"R24.0", L"ACAD-4101:409", L"");   // not installed
    PlugIn arx25(L"korvane25.arx");
    PlugIn arx24(L"korvane24.arx");

    // The second round registers over the keys of the first, so it also shows that LOADCTRLS is
    // updated from 12 to 14 rather than kept.
    for (bool plugin : {false, true}) {
        CiMoxelEngine::m_bPlugin = plugin;
        EXPECT_TRUE(CiMoxelDwgEngine::Register(true));
        EXPECT_EQ(std::wstring(L"Korvane Command Module"), regString(HKEY_LOCAL_MACHINE, kApp25, L"DESCRIPTION"));
        EXPECT_EQ(plugin ? 14u : 12u, regNumber(HKEY_LOCAL_MACHINE, kApp25, L"LOADCTRLS"));
        // Compared in lower case because Windows paths may differ in case and still name the same
        // file.
        EXPECT_EQ(lower(arx25.path), lower(regString(HKEY_LOCAL_MACHINE, kApp25, L"LOADER")));
    }
    // The flag is static and no fixture restores it, so it is cleared here for the tests that
    // follow.
    CiMoxelEngine::m_bPlugin = false;
    // An exact count, so adding or dropping a command means changing this number. The data is not
    // simply the value name without its prefix: WK_CSVCOUT holds CSVOUT and WK_KVHANDSEED holds
    // -HANDSEED.
    EXPECT_EQ(28, regValueCount(HKEY_LOCAL_MACHINE, kApp25 + L"\\Commands"));
    EXPECT_EQ(std::wstring(L"CSVOUT"), regString(HKEY_LOCAL_MACHINE, kApp25 + L"\\Commands", L"WK_CSVCOUT"));
    EXPECT_EQ(std::wstring(L"-HANDSEED"), regString(HKEY_LOCAL_MACHINE, kApp25 + L"\\Commands", L"WK_KVHANDSEED"));
    EXPECT_EQ(std::wstring(L"-DBCLOSE"), regString(HKEY_LOCAL_MACHINE, kApp25 + L"\\Commands", L"-WK_DBCLOSE"));
    EXPECT_EQ(std::wstring(L"WK_KORVANE"), regString(HKEY_LOCAL_MACHINE, kApp25 + L"\\Groups", L"WK_KORVANE"));
    EXPECT_EQ(1, regValueCount(HKEY_LOCAL_MACHINE, kApp25 + L"\\Groups"));
    // AutoCAD 2020 has no plug-in file, 2021 is not installed: both untouched.
    EXPECT_FALSE(regKeyExists(HKEY_LOCAL_MACHINE, kApp20));
    EXPECT_FALSE(regKeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Autodesk\\AutoCAD\\R24.0\\ACAD-4101\\Applications"));

    // Removal deletes the registration of every installed release (and tolerates missing ones).
    regSetString(HKEY_LOCAL_MACHINE, kApp20 + L"\\Commands", L"WK_DXEDIT", L"DXEDIT");
    // The R23.1 key was planted by hand, with a sub-key and without a plug-in file, so removal
    // must not depend on that file and must cope with nested keys.
    EXPECT_TRUE(CiMoxelDwgEngine::Register(false));
    EXPECT_FALSE(regKeyExists(HKEY_LOCAL_MACHINE, kApp25));
    EXPECT_FALSE(regKeyExists(HKEY_LOCAL_MACHINE, kApp20));
    // The parent key stays, as other applications register below it too.
    EXPECT_TRUE(regKeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Autodesk\\AutoCAD\\R25.0\\ACAD-8101\\Applications"));
    EXPECT_TRUE(CiMoxelDwgEngine::Register(false));
}

// The cases share one registry value and depend on their order, because a valid setting answers
// with the value it replaces. Starting from 2, "0 - ..." answers 2 and writes 0, then "3 - ..."
// answers 0 and writes 3. Rejected settings answer -2 and leave the 3, which the final "1" then
// returns. "31" is rejected although it starts with a valid digit.
TEST_F(ProfileTest, DemandLoadSetting)
{
    struct Case {
        const wchar_t* setting;
        short answer;
        DWORD written;   // value of ARXDemandLoad afterwards
    } cases[] = {
        {L"0 - Disabled (ObjectDBX)", 2, 0},
        {L"3 - Enabled", 0, 3},
        {L"4 - Other", -2, 3},
        {L"x", -2, 3},
        {L"", -2, 3},
        {L"31", -2, 3},
        {L"1", 3, 1},
    };
    initialiseProfile();
    for (const Case& c : cases) {
        CiMoxelDwgEngine::sAcDemandload = c.setting;
        EXPECT_EQ(c.answer, Engine::SetDemandload(false)) << c.setting;
        EXPECT_EQ(c.written, regNumber(HKEY_CURRENT_USER, profile + L"General", L"ARXDemandLoad")) << c.setting;
    }
    // With false as argument the call touches ARXDemandLoad but writes no "Variables" key; the
    // call with true below does.
    EXPECT_FALSE(regKeyExists(HKEY_CURRENT_USER, profile + L"Variables"));

    // A missing value counts as 3.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, (profile + L"General").c_str(), L"ARXDemandLoad");
    // Replaces the deleted value to bring "General" back to ten; with nine the call would answer
    // -1 before reaching the default.
    regSetNumber(HKEY_CURRENT_USER, profile + L"General", L"V9", 1);
    CiMoxelDwgEngine::sAcDemandload = L"2";
    EXPECT_EQ(3, Engine::SetDemandload(true));
    EXPECT_EQ(0xFFFF40u, regNumber(HKEY_CURRENT_USER, profile + L"Drawing Window", L"Background"));
    EXPECT_EQ(1u, regNumber(HKEY_CURRENT_USER, profile + L"Drawing Window", L"SDIMode"));
    EXPECT_EQ(0u, regNumber(HKEY_CURRENT_USER, profile + L"General", L"CLIInit"));
    bool found = false;
    // regNumber gives 0 for a missing value as well, so existence is checked through the flag.
    regNumber(HKEY_CURRENT_USER, profile + L"Editor Configuration", L"CROSSHAIRZ", &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(std::wstring(L"1"), regString(HKEY_CURRENT_USER, profile + L"Variables", L"COLORTHEME"));
    EXPECT_EQ(std::wstring(L"0"), regString(HKEY_CURRENT_USER, profile + L"Variables", L"STARTMODE"));
    EXPECT_EQ(8, regValueCount(HKEY_CURRENT_USER, profile + L"Variables"));
}

// Covers both uninitialised states: no "General" key at all, and one with nine values. Either way
// the answer is -1 and nothing is written.
TEST_F(ProfileTest, DemandLoadNeedsAnInitialisedProfile)
{
    CiMoxelDwgEngine::sAcDemandload = L"0 - Disabled (ObjectDBX)";
    EXPECT_EQ(-1, Engine::SetDemandload(true));
    EXPECT_FALSE(regKeyExists(HKEY_CURRENT_USER, profile + L"Variables"));
    for (int i = 0; i < 9; i++)
        regSetNumber(HKEY_CURRENT_USER, profile + L"General", (L"V" + std::to_wstring(i)).c_str(), 1);
    EXPECT_EQ(-1, Engine::SetDemandload(false));
    // Starts as true so that the false expected below must come from the lookup.
    bool found = true;
    regNumber(HKEY_CURRENT_USER, profile + L"General", L"ARXDemandLoad", &found);
    EXPECT_FALSE(found);
}

// The answer is false only in the last step, where the value is already 1. A missing value answers
// true and is not created; a 0 answers true and becomes 1.
TEST_F(ProfileTest, FileDialogSwitch)
{
    const std::wstring key = user + L"\\FixedProfile\\General Configuration";
    bool found = true;
    EXPECT_TRUE(Engine::SetFiledia());
    regNumber(HKEY_CURRENT_USER, key, L"FileDialog", &found);
    EXPECT_FALSE(found);
    regSetNumber(HKEY_CURRENT_USER, key, L"FileDialog", 0);
    EXPECT_TRUE(Engine::SetFiledia());
    EXPECT_EQ(1u, regNumber(HKEY_CURRENT_USER, key, L"FileDialog"));
    EXPECT_FALSE(Engine::SetFiledia());
}

// The path argument works both ways: it brings the new folder in and carries the former one out,
// while the return value is the former mode. Feeding both back into a second call therefore
// restores the starting state.
TEST_F(ProfileTest, LogFileModeAndFolderRoundTrip)
{
    CString path;
    EXPECT_EQ(-1, Engine::SetLogFileMode(1, &path));
    initialiseProfile();
    regSetString(HKEY_CURRENT_USER, profile + L"Editor Configuration", L"LogFilePath", L"C:\\Old\\");

    path = L"";
    // An empty path leaves the stored folder as it is and still reports it. The answer is 0
    // because LogFileOpen did not exist yet.
    EXPECT_EQ(0, Engine::SetLogFileMode(1, &path));
    EXPECT_EQ(CString(L"C:\\Old\\"), path);
    EXPECT_EQ(1u, regNumber(HKEY_CURRENT_USER, profile + L"General", L"LogFileOpen"));
    EXPECT_EQ(std::wstring(L"C:\\Old\\"), regString(HKEY_CURRENT_USER, profile + L"Editor Configuration", L"LogFilePath"));

    path = L"C:\\Drawing\\log\\";
    EXPECT_EQ(1, Engine::SetLogFileMode(1, &path));
    EXPECT_EQ(CString(L"C:\\Old\\"), path);
    EXPECT_EQ(std::wstring(L"C:\\Drawing\\log\\"),
              regString(HKEY_CURRENT_USER, profile + L"Editor Configuration", L"LogFilePath"));
    // The run ends by putting back what it got.
    EXPECT_EQ(1, Engine::SetLogFileMode(0, &path));
    EXPECT_EQ(0u, regNumber(HKEY_CURRENT_USER, profile + L"General", L"LogFileOpen"));
    EXPECT_EQ(std::wstring(L"C:\\Old\\"), regString(HKEY_CURRENT_USER, profile + L"Editor Configuration", L"LogFilePath"));
    // A null path is accepted when just the mode is to be set.
    EXPECT_EQ(0, Engine::SetLogFileMode(0, nullptr));
}

// Switching rewrites the default value of "Profiles". The KORVANE profile has no key of its own at
// this point, and the switch is still expected to succeed; an empty name is refused.
TEST_F(ProfileTest, CurrentProfileIsSet)
{
    EXPECT_EQ(CString(L"Current"), Engine::GetProfileCurrent());
    EXPECT_FALSE(Engine::SetProfile(L""));
    EXPECT_TRUE(Engine::SetProfile(L"KORVANE"));
    EXPECT_EQ(std::wstring(L"KORVANE"), regString(HKEY_CURRENT_USER, user + L"\\Profiles", nullptr));
    EXPECT_TRUE(Engine::SetProfile(L"Current"));
    EXPECT_EQ(std::wstring(L"Current"), regString(HKEY_CURRENT_USER, user + L"\\Profiles", nullptr));
}

TEST(RegisterTest, ReportsAReleaseItCouldNotWrite)
{
    Seeded seed;
    seed.acad(L"R25.0", L"ACAD-8101:409", L"C:\\KvTest\\AutoCAD 2025\\");
    PlugIn arx25(L"korvane25.arx");
    // A volatile parent key refuses lasting sub-keys, as a key without write rights refuses them.
    HKEY volatileKey = nullptr;
    // The key is the one without ":409", below which the registration would be written. It has to
    // be created before Register runs, since the volatile option takes effect only when a key is
    // made.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Autodesk\\AutoCAD\\R25.0\\ACAD-8101", 0,
                                             nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &volatileKey,
                                             nullptr));
    // Closing the handle does not remove a volatile key; it lasts until its hive is unloaded, so
    // it still blocks the call below.
    RegCloseKey(volatileKey);
    EXPECT_FALSE(CiMoxelDwgEngine::Register(true));
    EXPECT_FALSE(regKeyExists(HKEY_LOCAL_MACHINE, kApp25));
}
