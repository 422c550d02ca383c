// The plug-in's hand-over to the desktop program: the command lines of every command as built, and
// the launcher for real, starting the recording korvane.exe beside it (the settings key redirected
// to a key of the test's own, so the user's settings are never touched).
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KvLaunch.h"
#include "KvLaunchLine.h"
#include "rb.h"
#include "../acad/RtCapture.h"
#include "HandoverSupport.h"

namespace fs = std::filesystem;
using namespace kvlaunch;
using namespace kvhandovertest;

namespace {

// The launcher tests build their expected identity values with this same Crc32, so they would
// agree with a wrong one; only these fixed numbers pin the algorithm itself.
TEST(HandoverLine, Crc32IsZlibs)
{
    // The nine digits are the customary check input of CRC-32, and empty input must give 0.
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32(""), 0u);
}

// Every item of a command line comes back as one argument, whatever blanks, quotes or closing
// backslashes it holds.
TEST(HandoverLine, QuotedItemsSplitBackWhole)
{
    // The risky cases: a closing backslash would escape the closing quote unless doubled, a
    // backslash before a quote needs both escaped, and the empty text must still arrive as an
    // argument.
    const std::wstring texts[] = {L"C:\\My Drawings\\plan 1.dwg", L"C:\\folder\\", L"a\"b", L"x\\\"y",
                                  L"", L"user@example.com", L"two  blanks"};
    for (const std::wstring& t : texts) {
        SCOPED_TRACE(std::string(t.begin(), t.end()));
        // The trailing -q shows where the item ended: with a badly closed quote it would be
        // swallowed into the first argument and the split would give one item instead of two.
        EXPECT_EQ(Split(QuoteArg(t) + L" -q"), (std::vector<std::wstring>{t, L"-q"}));
    }
}

TEST(HandoverLine, CommandLinesOfEveryForm)
{
    // Both paths hold a blank, so a builder that forgets to quote one yields an extra argument and
    // fails its case.
    const std::wstring dwg = L"C:\\P R\\plan.dwg", snap = L"C:\\DX\\P R\\dxf\\plan-s.dwg";
    // Each case pairs a built line with the arguments expected after splitting, so the builders
    // may quote as they like as long as the program receives the same items. Handles are written
    // as bare hexadecimal (0x2A0 becomes -dxbhd=2A0), and the export cases with handle 0 expect no
    // such switch. Compare flags of 0 give a bare -dxp, while 1 gives -dxp=0x1.
    struct Case {
        const char* name;
        std::wstring line;
        std::vector<std::wstring> args;
    } cases[] = {
        {"KVHISTORY titled", WorkshareArgs(L"/kvhist", true, dwg), {L"/kvhist", dwg}},
        {"KVSHARE untitled: the bare switch", WorkshareArgs(L"/kvshare", false, dwg), {L"/kvshare"}},
        {"KVPUBLISH of a drawing whose file is gone", WorkshareArgs(L"/kvpub", true, L""), {L"/kvpub", L""}},
        {"KVMERGEAPP", MergeAppArgs(dwg, L"C:\\p\\fix 1.dwp"), {dwg, L"/kvm", L"C:\\p\\fix 1.dwp"}},
        {"DXEDIT", ExportArgs(snap, L"", 0x2A0, L"", L""), {snap, L"-dxbhd=2A0"}},
        {"CSVOUT in a central folder",
         ExportArgs(snap, kCsvSections, 0x1F3, dwg, L"C:\\out\\plan.csv"),
         {snap, L"-dxs=TABLES(LAYER),TABLES(LTYPE),TABLES(STYLE),TABLES(DIMSTYLE),BLOCKS,ENTITIES", L"-q",
          L"-dxbhd=1F3", L"-dxd", dwg, L"-dxc", L"C:\\out\\plan.csv"}},
        {"-DXEDIT R12, CSV and T",
         ExportArgs(snap, DxEditSections(L"ENTITIES,BLOCKS,TABLES", true, true), 0, L"", L"C:\\o.csv"),
         {snap, L"-dxs=R12,ENTITIES,BLOCKS,TABLES", L"-q", L"-dxc", L"C:\\o.csv"}},
        {"-DXEDIT block filter: double quotes become single",
         ExportArgs(snap, DxEditSections(L"BLOCKS(\"frame\")", false, false), 0, L"", L""),
         {snap, L"-dxs=BLOCKS('frame')"}},
        {"-DXEDIT filter ending in a backslash keeps the rest of the line apart",
         ExportArgs(snap, DxEditSections(L"BLOCKS(a\\", false, true), 0, L"", L"C:\\o.csv"),
         {snap, L"-dxs=BLOCKS(a\\", L"-q", L"-dxc", L"C:\\o.csv"}},
        {"DXCOMPARE, proxy mode: no handle seeds", CompareArgs(snap, 1, false, 0x10, 0x20, dwg, L""),
         {snap, L"-dxp=0x1", dwg}},
        {"DXPATCH, custom-object mode", CompareArgs(L"C:\\d\\plan.dxf", 0, true, 0x10, 0x20, L"C:\\d\\plan-bak.dxf", dwg),
         {L"C:\\d\\plan.dxf", L"-dxp", L"-dxbhd=10", L"-dxphd=20", L"C:\\d\\plan-bak.dxf", L"-dxd", dwg}},
        {"-DXPATCH detail, patch level, remove",
         CompareArgs(snap, WithExclusion(DetailPatchFlags(0), L'R'), false, 0, 0, dwg, L""),
         {snap, L"-dxp=0x18FFFE", dwg}},
        {"user id with a blank stays one argument", UserIdPrefix(L"Jo Doe") + L"/about",
         {L"/dxid=Jo Doe", L"/plugin", L"/about"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Split(c.line), c.args);
    }
}

TEST(HandoverLine, PatchDetailLevels)
{
    // Letters are accepted in either case, and a zero letter gives the same flags as P.
    const std::pair<wchar_t, uint32_t> levels[] = {{L'a', 0xFF0001},   {L'J', 0xFF0003}, {L'F', 0xFF0A5B},
                                                   {L'C', 0xFFFFFE},   {L'P', 0x18FFFE}, {0, 0x18FFFE},
                                                   {L'R', 0xFFFE},     {L'X', 0xFFFF0001}, {L'Q', 0}};
    for (auto [letter, flags] : levels)
        EXPECT_EQ(DetailPatchFlags(letter), flags) << char(letter);
    // The exclusion letter governs bit 0x8000: c clears it, so 0x18FFFE becomes 0x187FFE, while no
    // letter sets it, so 0xFF0001 becomes 0xFF8001. R on 0x18FFFE changes nothing in the table
    // above, as the bit is already set there.
    EXPECT_EQ(WithExclusion(0x18FFFE, L'c'), 0x187FFEu);
    EXPECT_EQ(WithExclusion(0xFF0001, 0), 0xFF8001u);
}

// ---- The launcher for real ---------------------------------------------------------------------

std::wstring Hex(uint32_t value)
{
    // Eight digits with leading zeros, the format the recorder writes, because the two are
    // compared as text.
    wchar_t text[16];
    swprintf(text, 16, L"%08X", value);
    return text;
}

std::string Ansi(const std::wstring& text)
{
    // Two bytes a character leave room for a double-byte code page; the result is then cut to the
    // bytes written, which is none for empty text.
    std::string out(text.size() * 2 + 1, '\0');
    out.resize(size_t(WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), out.data(), int(out.size()),
                                          nullptr, nullptr)));
    return out;
}

std::string MachineGuidText()
{
    wchar_t value[64] = {};
    DWORD size = sizeof(value);
    // The 64-bit registry view is asked for explicitly, so a 32-bit test process reads the same
    // value as a 64-bit one. If the read finds nothing, the zeroed buffer gives an empty text.
    RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                 RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size);
    return Ansi(value);
}

class Launcher : public testing::Test {
protected:
    // A record left by an earlier test would satisfy Recorded at once, before the new recorder has
    // written its own.
    void SetUp() override { fs::remove(TestFolder() + L"korvane-record.txt"); }
    // The user id lives in the process environment and would otherwise carry over into the next
    // test.
    void TearDown() override { SetUserId(L""); }
};

TEST_F(Launcher, WritesIdentityAndStartsTheProgramBesideThePlugin)
{
    // This must outlive the Recorded call below: the recorder is a separate process that reads the
    // values through the key named in its inherited environment, and the destructor deletes that
    // key.
    RedirectedSettings settings(true);
    ASSERT_TRUE(settings.ok());
    SetUserId(L"Jo Doe");
    const std::wstring csv = ExportArgs(L"C:\\DX\\a b\\plan-s.dwg", kCsvSections, 0x1F3, L"", L"C:\\out dir\\plan.csv");
    ASSERT_TRUE(LaunchDesktopApp(csv));
    std::string guid = MachineGuidText();
    std::vector<std::wstring> expected;
    for (const std::wstring& a : Split(csv))
        expected.push_back(L"arg=" + a);
    // The identity lines follow the arguments in the order the recorder writes them. The session
    // value is the checksum of user id and machine GUID joined, not a mix of the two other
    // checksums.
    expected.push_back(L"KvProfileUser=" + Hex(Crc32("Jo Doe")));
    expected.push_back(L"KvProfileDevice=" + Hex(Crc32(guid)));
    expected.push_back(L"KvProfileSession=" + Hex(Crc32("Jo Doe" + guid)));
    // Comparing the whole record also proves that no /dxid or /plugin was put on the line when the
    // settings key exists.
    EXPECT_EQ(Recorded(), expected);
}

TEST_F(Launcher, UserIdOnTheLineOnlyWhenTheSettingsLackIt)
{
    struct Case {
        const char* name;
        const wchar_t* userId;
        std::vector<std::wstring> firstArgs;
    } cases[] = {
        {"id handed over, quoted", L"Jo Doe", {L"arg=/dxid=Jo Doe", L"arg=/plugin", L"arg=/about"}},
        {"no id, nothing handed over", L"", {L"arg=/about"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the test, not for each case, so the first case's record has to go
        // before the second launch.
        fs::remove(TestFolder() + L"korvane-record.txt");
        RedirectedSettings settings(false);
        ASSERT_TRUE(settings.ok());
        SetUserId(c.userId);
        ASSERT_TRUE(LaunchDesktopApp(L"/about"));
        std::vector<std::wstring> lines = Recorded();
        // Three identity lines follow the arguments; stopping here when lines are missing keeps
        // the iterator range and the index below within bounds.
        ASSERT_GE(lines.size(), c.firstArgs.size() + 3);
        EXPECT_EQ(std::vector<std::wstring>(lines.begin(), lines.begin() + c.firstArgs.size()), c.firstArgs);
        // The key is never created.
        EXPECT_EQ(lines[c.firstArgs.size()], L"KvProfileUser=absent");
    }
}

TEST_F(Launcher, MissingProgramIsReportedWithTheInstalledPath)
{
    // The recorder is moved aside so the search finds nothing beside the test. Nothing between the
    // two renames may return early, or later tests would lack the program.
    fs::path beside = TestFolder() + L"korvane.exe", aside = TestFolder() + L"korvane.exe.aside";
    fs::rename(beside, aside);
    std::wstring installed;
    std::wstring found = FindDesktopApp(&installed);
    kvrttest::Console console;
    // The launch is tried only when the search came back empty; otherwise it would start a real
    // installed program.
    bool started = found.empty() ? LaunchDesktopApp(L"") : true;
    fs::rename(aside, beside);
    // The skip leaves the test at once, so it comes after the recorder is back in place.
    if (!found.empty())
        GTEST_SKIP() << "a desktop program is installed in this prefix";
    EXPECT_FALSE(started);
    EXPECT_EQ(console.printed, L"\nDesktop app not found: \"" + installed + L"\"");
    EXPECT_NE(installed.find(L"\\Tarnwick\\Korvane\\korvane.exe"), std::wstring::npos);
}

} // namespace
