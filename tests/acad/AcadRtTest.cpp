// The stand-in runtime's command line: modules loaded through their entry point, the command stack,
// printing in msvcrt's dialect, prompts, and the engine's set-up.
#include <gtest/gtest.h>
#include "RtCapture.h"
#include "TestSupport.h"
#include "acdb.h"
#include "aced.h"

namespace {

// The relative part is appended directly, so binFolder() has to end with a path separator.
std::wstring testModule() { return kvtest::binFolder() + L"..\\tests\\acad\\rttest.arx"; }

// A missing registry entry comes back as null and stays null through the unchecked cast, so a
// caller has to test the result before using it.
AcEdCommandStack* commands() { return static_cast<AcEdCommandStack*>(acrxSysRegistry()->at(ACRX_COMMAND_DOCK)); }

void testCommand() { acutPrintf(L"ran"); }

class AcadModules : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT, so no module leaks into the next test. The console member
    // still exists here, so anything printed during unloading reaches a live sink.
    void TearDown() override { kvstandin::unloadModules(); }
    kvrttest::Console console;
};

TEST_F(AcadModules, LoadsThroughTheEntryPointAndRecordsWhatTheModuleAsked)
{
    ASSERT_EQ(Acad::eOk, kvstandin::loadModule(testModule().c_str()));
    EXPECT_EQ(Acad::eAlreadyActive, kvstandin::loadModule(testModule().c_str()));
    kvstandin::ModuleInfo info;
    ASSERT_TRUE(kvstandin::moduleInfo(testModule().c_str(), &info));
    // Both flags come from the module's own calls with the packet while it handles kInitAppMsg.
    EXPECT_TRUE(info.unlocked);
    EXPECT_TRUE(info.mdiAware);
    // The packet is the runtime's own: any other pointer is refused.
    int other = 0;
    EXPECT_FALSE(acrxUnlockApplication(&other));
}

TEST_F(AcadModules, RefusesWhatIsNotALoadableModule)
{
    kvtest::TempFolder temp;
    EXPECT_EQ(Acad::eFileNotFound, kvstandin::loadModule((temp / L"missing.arx").c_str()));
    // An existing path is not enough: a folder is reported just like a missing file.
    EXPECT_EQ(Acad::eFileNotFound, kvstandin::loadModule(temp.path().c_str()));
    // A DLL without an entry point.
    EXPECT_EQ(Acad::eInvalidInput, kvstandin::loadModule((kvtest::binFolder() + L"libgcc_s_seh-1.dll").c_str()));
    // A module whose entry refuses: loaded no more, and the commands it added are gone.
    std::wstring refusing = temp / L"refuse.arx";
    // The module looks for "refuse" in its own file name, so a copy under this name is what makes
    // the entry point return kRetError. It does so after adding both commands, which the runtime
    // then has to take back.
    ASSERT_TRUE(CopyFileW(testModule().c_str(), refusing.c_str(), FALSE));
    EXPECT_EQ(Acad::eInvalidInput, kvstandin::loadModule(refusing.c_str()));
    kvstandin::ModuleInfo info;
    EXPECT_FALSE(kvstandin::moduleInfo(refusing.c_str(), &info));
    EXPECT_FALSE(kvstandin::runCommand(L"RTECHO"));
    EXPECT_NE(std::wstring::npos, console.printed.find(L"refused"));
}

TEST_F(AcadModules, RunsCommandsByNameAsACommandLineAcceptsThem)
{
    ASSERT_EQ(Acad::eOk, kvstandin::loadModule(testModule().c_str()));
    // A leading underscore or dot-underscore is skipped and case is ignored, but the hyphen
    // belongs to the name: "_-RTSEED" finds -RTSEED, while "RTSEED" finds nothing.
    struct Case {
        const wchar_t* name;
        bool runs;
    } cases[] = {
        {L"RTECHO", true},   {L"rtecho", true},    {L"_RTECHO", true}, {L"._rtEcho", true},
        {L"RTSAY", true},    {L"_RTSAY", true},    {L"_-RTSEED", true}, {L"-rtseed", true},
        {L"RTSEED", false},  {L"RTECH", false},    {L"_", false},       {L"", false},
    };
    for (const Case& c : cases) {
        // Assigned afresh for each case, because RTECHO uses up the answer while -RTSEED does not
        // prompt and leaves it in the list.
        console.answers = {L"hi"};
        EXPECT_EQ(c.runs, kvstandin::runCommand(c.name)) << testing::PrintToString(std::wstring(c.name));
    }
}

TEST_F(AcadModules, UnloadForgetsTheCommandsOfTheModule)
{
    ASSERT_EQ(Acad::eOk, kvstandin::loadModule(testModule().c_str()));
    kvstandin::unloadModules();
    // RTECHO was removed by the module; -RTSEED was left behind and points into freed code.
    EXPECT_FALSE(kvstandin::runCommand(L"RTECHO"));
    EXPECT_FALSE(kvstandin::runCommand(L"-RTSEED"));
    // Loaded again, the module can register the same names.
    ASSERT_EQ(Acad::eOk, kvstandin::loadModule(testModule().c_str()));
    EXPECT_TRUE(kvstandin::runCommand(L"-RTSEED"));
}

TEST_F(AcadModules, PromptAnswersAndPrintingGoThroughTheHooks)
{
    ASSERT_EQ(Acad::eOk, kvstandin::loadModule(testModule().c_str()));
    // The field runs says how often RTECHO is started on one queued answer. A null answer leaves
    // the list empty, so the console's source returns RTCAN, printed as -5002. The hex value needs
    // more than 32 bits, so it also shows that the 64-bit argument is read whole.
    struct Case {
        const wchar_t* answer;
        int runs;
        const wchar_t* printed;
    } cases[] = {
        {L"abcde", 1, L"\nWord: \n[abcde] 5100 1A2B3C4D5E"},
        // allowSpaces 0: a space ends the answer; the rest answers the next prompt.
        {L"ab cd", 2, L"\nWord: \n[ab] 5100 1A2B3C4D5E\nWord: \n[cd] 5100 1A2B3C4D5E"},
        // Six characters do not fit the module's buffer of six with the end.
        {L"abcdef", 1, L"\nWord: \n[] -5008 1A2B3C4D5E"},
        {nullptr, 1, L"\nWord: \n[] -5002 1A2B3C4D5E"},
    };
    for (const Case& c : cases) {
        // The sink only appends, so text from the previous case would otherwise spoil the exact
        // comparison.
        console.printed.clear();
        console.answers.clear();
        if (c.answer) console.answers.push_back(c.answer);
        for (int i = 0; i < c.runs; ++i) ASSERT_TRUE(kvstandin::runCommand(L"RTECHO"));
        EXPECT_EQ(c.printed, console.printed);
    }
}

TEST(AcadCommandLine, WithoutASourceAPromptAnswersError)
{
    // Filled beforehand, so the empty string checked below proves that the failing call cleared
    // the buffer.
    wchar_t answer[8] = L"x";
    EXPECT_EQ(RTERROR, acedGetString(1, L"", answer, 8));
    EXPECT_EQ(L'\0', answer[0]);
    EXPECT_EQ(RTERROR, acedGetString(1, L"", answer, 0));
}

TEST(AcadCommandLine, PrintfKeepsTheSystemDialect)
{
    kvrttest::Console console;
    // In this dialect a wide format takes %s as wide and %S as narrow text, and %I64X as a 64-bit
    // value. The width in %5.2f pads 3.14 to five characters, and the returned count is 31.
    int n = acutPrintf(L"%s|%S|%I64X|%5.2f|%d", L"wide", "narrow", 0xABCDEF0123ull, 3.14159, -7);
    EXPECT_EQ(L"wide|narrow|ABCDEF0123| 3.14|-7", console.printed);
    EXPECT_EQ((int)console.printed.size(), n);
}

TEST(AcadCommandStack, KeysCommandsByGroupAndGlobalName)
{
    kvrttest::Console console;
    AcEdCommandStack* stack = commands();
    ASSERT_NE(nullptr, stack);
    EXPECT_EQ(nullptr, acrxSysRegistry()->at(L"NO_SUCH_ENTRY"));
    ASSERT_EQ(Acad::eOk, stack->addCommand(L"RT_OWN", L"RTOWN", L"RTLOCAL", ACRX_CMD_MODAL, testCommand));
    // The key ignores case, and a different local name does not make the command a new one.
    EXPECT_EQ(Acad::eDuplicateKey, stack->addCommand(L"rt_own", L"rtown", L"X", ACRX_CMD_MODAL, testCommand));
    EXPECT_EQ(Acad::eInvalidInput, stack->addCommand(L"RT_OWN", L"TWO WORDS", L"X", ACRX_CMD_MODAL, testCommand));
    EXPECT_EQ(Acad::eInvalidInput, stack->addCommand(L"RT_OWN", L"NOFN", L"X", ACRX_CMD_MODAL, nullptr));
    EXPECT_TRUE(kvstandin::runCommand(L"rtlocal"));
    EXPECT_EQ(L"ran", console.printed);
    // The stack is shared by the whole process, so a command left here would make a repeated run
    // fail with eDuplicateKey. Removal by global name also ends the local name, as the last check
    // shows.
    EXPECT_EQ(Acad::eOk, stack->removeCmd(L"RT_OWN", L"RTOWN"));
    EXPECT_EQ(Acad::eKeyNotFound, stack->removeCmd(L"RT_OWN", L"RTOWN"));
    EXPECT_FALSE(kvstandin::runCommand(L"RTLOCAL"));
}

TEST(AcadSetup, ValidatesTheEnglishLocaleOnly)
{
    EXPECT_EQ(Acad::eOk, acdbValidateSetup(AcLocale(L"en", L"us")));
    EXPECT_EQ(Acad::eOk, acdbValidateSetup(AcLocale(L"EN", L"US")));
    EXPECT_EQ(Acad::eInvalidInput, acdbValidateSetup(AcLocale(L"de", L"de")));
    // Language and country both have to match; English alone is not enough.
    EXPECT_EQ(Acad::eInvalidInput, acdbValidateSetup(AcLocale(L"en", L"gb")));
    // The numeric form takes Windows locale identifiers: 1033 is U.S. English, 1031 is German.
    EXPECT_EQ(Acad::eOk, acdbValidateSetup(1033ul));
    EXPECT_EQ(Acad::eInvalidInput, acdbValidateSetup(1031ul));
    // These tests expect a release 26 runtime, whereas AcadRelease19 asserts 19, so the two suites
    // cannot pass against the same release.
    EXPECT_EQ(26, kvstandin::release());
}

} // namespace
