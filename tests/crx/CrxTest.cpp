// The handle-seed commands of korvane26.crx, loaded as the console loads it, answered and printed
// through the run-time library's hooks.
#include <gtest/gtest.h>
#include <deque>
#include <string>
#include "acdb.h"
#include "aced.h"
#include "acstandin.h"

namespace {

// Runs the plug-in's commands by name and checks both the printed text and the drawing's handle
// seed. The fixture hooks printing and input, makes a drawing current and loads the module; run()
// then returns what one command printed, while answer() feeds queued replies to its questions. The
// text and the queue are globals that outlive a test, so the fixture clears the text after loading
// and the queue on teardown.
const wchar_t kPromptTail[] = L". Enter a positive decimal offset or zero for none <0>: ";

std::wstring g_printed;
// Each answer: the text and the input function's result.
std::deque<std::pair<std::wstring, int>> g_answers;

void capture(const wchar_t* text, void*)
{
    g_printed += text;
}

int answer(const wchar_t*, bool, wchar_t* out, size_t length, void*)
{
    // With nothing queued, a question is answered as cancelled rather than left waiting.
    if (g_answers.empty())
        return RTCAN;
    auto [text, result] = g_answers.front();
    g_answers.pop_front();
    // The text is handed over only with RTNORM; for other results the buffer stays as the caller
    // left it. wcsncpy returns its destination, so the index at the end writes the terminator for
    // a text that fills the buffer.
    if (result == RTNORM)
        wcsncpy(out, text.c_str(), length - 1)[length - 1] = L'\0';
    return result;
}

std::wstring crxPath()
{
    wchar_t exe[MAX_PATH];
    // The buffer is filled while the length argument is worked out, before the constructor copies
    // from it.
    std::wstring path(exe, GetModuleFileNameW(nullptr, exe, MAX_PATH));
    // build\tests\crx\crx_test.exe -> build\bin\korvane26.crx
    path.erase(path.find_last_of(L'\\'));
    path.erase(path.find_last_of(L'\\'));
    path.erase(path.find_last_of(L'\\') + 1);
    return path + L"bin\\korvane26.crx";
}

// A console with a drawing open (seed 1F0) and the plug-in loaded.
class Console : public testing::Test {
protected:
    // The hooks go in before the module, so what it prints while loading is caught too, and then
    // dropped so that a test starts with empty text.
    void SetUp() override
    {
        kvstandin::setPrintSink(capture, nullptr);
        kvstandin::setInputSource(answer, nullptr);
        ASSERT_EQ(acdbSetHostApplicationServices(&services), Acad::eOk);
        drawing.setHandseed(AcDbHandle(0x1F0));
        services.setWorkingDatabase(&drawing);
        ASSERT_EQ(kvstandin::loadModule(crxPath().c_str()), Acad::eOk);
        g_printed.clear();
    }
    // The module is unloaded while the drawing is still current; the queue is emptied so that an
    // unused answer cannot reach the next test.
    void TearDown() override
    {
        kvstandin::unloadModules();
        services.setWorkingDatabase(nullptr);
        g_answers.clear();
    }
    std::wstring run(const wchar_t* command)
    {
        g_printed.clear();
        EXPECT_TRUE(kvstandin::runCommand(command)) << command;
        return g_printed;
    }

    AcDbHostApplicationServices services;
    AcDbDatabase drawing{false, true};
};

TEST_F(Console, HandseedShowsTheSeedAndRaisesItOnlyByAPositiveOffset)
{
    const std::wstring prompt = std::wstring(L"\n1F0") + kPromptTail;
    // Offsets are decimal and the seed is hexadecimal: 10 takes 1F0 to 1FA, and 16 takes it to
    // 200. Text after leading digits is dropped, so 12abc counts as 12, and 2147483648 is one
    // above the largest signed 32-bit value. An empty report means that only the prompt was
    // printed.
    struct Case {
        const wchar_t* answer;
        int result;
        unsigned long long seed;
        const wchar_t* report;
    } cases[] = {
        {L"0", RTNORM, 0x1F0, L""},
        {L"", RTNORM, 0x1F0, L""},
        {L"10", RTNORM, 0x1FA, L"\nHANDSEED incrimented to 1FA."},
        {L"00000000000016", RTNORM, 0x200, L"\nHANDSEED incrimented to 200."}, // 14 characters fit
        {L"100000000000000", RTNORM, 0x1F0, L""},                             // 15 do not
        {L"2147483648", RTNORM, 0x1F0, L""},                                   // beyond an offset's range
        {L"12abc", RTNORM, 0x1FC, L"\nHANDSEED incrimented to 1FC."},
        {L"abc", RTNORM, 0x1F0, L""},
        {L"-5", RTNORM, 0x1F0, L""},
        {L"10", RTCAN, 0x1F0, L""},
        {L"10", RTREJ, 0x1F0, L""},
    };
    for (const Case& c : cases) {
        // An accepted offset changes the drawing that the cases share, so each case starts again
        // from 1F0.
        drawing.setHandseed(AcDbHandle(0x1F0));
        g_answers = {{c.answer, c.result}};
        EXPECT_EQ(run(L"-HANDSEED"), prompt + c.report) << c.answer;
        EXPECT_EQ(Adesk::UInt64(drawing.handseed()), c.seed) << c.answer;
    }
}

TEST_F(Console, BaseRaisesBySixteenWithTheLongReport)
{
    // No answer is queued, and the expected output holds no prompt: the command adds its 16 to 1F0
    // unasked.
    EXPECT_EQ(run(L"-KVBASE"), L"HANDSEED incrimented from 1F0 to 200 to help avoid object type (5020) collisions in "
                               L"a DWP drawing patch.\nYour handseed has been incrimented to avoid collisions with "
                               L"objects created when the recently saved drawing is opened in a new session.");
    EXPECT_EQ(Adesk::UInt64(drawing.handseed()), 0x200u);
    // The global names run the same commands.
    g_answers = {{L"1", RTNORM}};
    // This goes on from the 200 left by the base command, so an offset of 1 gives 201.
    EXPECT_TRUE(kvstandin::runCommand(L"_WK_KVHANDSEED"));
    EXPECT_EQ(Adesk::UInt64(drawing.handseed()), 0x201u);
}

TEST_F(Console, WithoutAWorkingDrawingNothingIsAskedOrChanged)
{
    // Only the current drawing is unset; the fixture's drawing lives on, so its seed can be
    // checked at the end.
    services.setWorkingDatabase(nullptr);
    g_answers = {{L"10", RTNORM}};
    EXPECT_EQ(run(L"-HANDSEED"), L"");
    // answer() removes an entry for each question it replies to, so the one left shows that none
    // was asked.
    EXPECT_EQ(g_answers.size(), 1u);
    EXPECT_EQ(run(L"-KVBASE"), L"\nYour handseed has been incrimented to avoid collisions with objects created when "
                               L"the recently saved drawing is opened in a new session.");
    EXPECT_EQ(Adesk::UInt64(drawing.handseed()), 0x1F0u);
}

TEST_F(Console, LoadingNeedsNoFrameworkAndUnloadingTakesEverythingOut)
{
    kvstandin::ModuleInfo info;
    ASSERT_TRUE(kvstandin::moduleInfo(crxPath().c_str(), &info));
    EXPECT_TRUE(info.unlocked);
    EXPECT_TRUE(info.mdiAware);
    EXPECT_EQ(kvstandin::loadModule(crxPath().c_str()), Acad::eAlreadyActive);

    // The plug-in stands on the console's library alone: the framework does not come with it.
    HMODULE crx = GetModuleHandleW(crxPath().c_str());
    ASSERT_NE(crx, nullptr);
    // GetModuleHandleW finds only modules already in the process, so the check itself does not
    // load the framework.
    EXPECT_EQ(GetModuleHandleW(L"korvane-mfc.dll"), nullptr);

    // A repeated load message registers nothing twice: one unload message takes the commands out.
    auto entry = reinterpret_cast<AcRxEntryPointFn>(reinterpret_cast<void (*)()>(GetProcAddress(crx, "acrxEntryPoint")));
    ASSERT_NE(entry, nullptr);
    g_printed.clear();
    // SetUp has already loaded the module, so this is a second load message.
    EXPECT_EQ(entry(AcRx::kInitAppMsg, nullptr), AcRx::kRetOK);
    EXPECT_EQ(g_printed, L"");
    EXPECT_EQ(entry(AcRx::kUnloadAppMsg, nullptr), AcRx::kRetOK);
    EXPECT_FALSE(kvstandin::runCommand(L"-HANDSEED"));
    // The commands are registered again so that the checks after unloadModules start from commands
    // that are present.
    EXPECT_EQ(entry(AcRx::kInitAppMsg, nullptr), AcRx::kRetOK);

    kvstandin::unloadModules();
    EXPECT_FALSE(kvstandin::runCommand(L"-HANDSEED"));
    EXPECT_FALSE(kvstandin::runCommand(L"-KVBASE"));
}

} // namespace
