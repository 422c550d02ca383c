// What the conversions hand to AutoCAD and read back, without running anything: arguments, command
// lines, scripts, the import log's verdict, the console's handle seed, and the drawing library's
// choice.
#include "ConvertSupport.h"
#include "MessageCapture.h"
#include "MoxelDwgConvert.h"

#include <gtest/gtest.h>
#include <shellapi.h>

using namespace convtest;
using kvdwg::Convert;

namespace {

// The settings the texts depend on, put back after each test.
class ConvertText : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 4; i++)
            saved[i] = *settings[i];
        CiMoxelDwgEngine::sAcProd = L"ACAD";
        CiMoxelDwgEngine::sAcProfile = L"KORVANE";
        CiMoxelDwgEngine::sAcDemandload = L"0 - Disabled (ObjectDBX)";
    }
    void TearDown() override
    {
        for (int i = 0; i < 4; i++)
            *settings[i] = saved[i];
    }
    CString* const settings[4] = {&CiMoxelDwgEngine::sAcProd, &CiMoxelDwgEngine::sAcProfile,
                                  &CiMoxelDwgEngine::sAcDemandload, &CiMoxelDwgEngine::sAcCoreExe};
    CString saved[4];
};

} // namespace

// Whatever a path or name holds, the program receives it as one argument, unchanged.
TEST_F(ConvertText, QuotedArgumentsReadBackUnchanged)
{
    const wchar_t* const cases[] = {L"plain", L"C:\\a b\\plan.dwg", L"C:\\folder\\", L"\\\\server\\share\\x y\\",
                                    L"a\"b", L"a\\\"b", L"a\\\\\"b\\", L"tab\there", L""};
    for (const wchar_t* text : cases) {
        for (bool always : {true, false}) {
            CString line = L"program.exe " + Convert::argQuote(text, always);
            int argc = 0;
            LPWSTR* argv = CommandLineToArgvW(line, &argc);
            ASSERT_TRUE(argv);
            EXPECT_EQ(2, argc) << CStringA(line).GetString();
            if (argc == 2) {
                EXPECT_STREQ(text, argv[1]) << CStringA(line).GetString();
            }
            LocalFree(argv);
        }
    }
    // Names without blanks stay as AutoCAD has always been given them.
    EXPECT_EQ(CString(L"KORVANE"), Convert::argQuote(L"KORVANE", false));
    EXPECT_EQ(CString(L"\"My Profile\""), Convert::argQuote(L"My Profile", false));
}

TEST_F(ConvertText, CommandLinesOfTheRuns)
{
    const CString drawing = L"C:\\d\\plan.dwg", script = L"C:\\w\\scr\\kv-dxfout.scr";
    EXPECT_EQ(CString(L" /i \"C:/d/plan.dwg\" /readonly /s \"C:\\w\\scr\\kv-dxfout.scr\" /product ACAD /p KORVANE"),
              Convert::accoreArgs(drawing, script, true, true, true));
    EXPECT_EQ(CString(L" /s \"C:\\w\\scr\\kv-dxfout.scr\" /product ACAD /p KORVANE"),
              Convert::accoreArgs(drawing, script, false, true, true));
    // The full program: " /nologo" on the first run only, " /nossm" while demand loading is off.
    EXPECT_EQ(CString(L" \"C:/d/plan.dwg\" /b \"C:\\w\\scr\\kv-dxfout.scr\" /p KORVANE /product ACAD /nologo /nossm"),
              Convert::accoreArgs(drawing, script, true, false, true));
    EXPECT_EQ(CString(L" /b \"C:\\w\\scr\\kv-dxfout.scr\" /p KORVANE /product ACAD /nossm"),
              Convert::accoreArgs(drawing, script, false, false, false));
    CiMoxelDwgEngine::sAcDemandload = L"3 - Enabled";
    CiMoxelDwgEngine::sAcProfile = L"";
    EXPECT_EQ(CString(L" /b \"C:\\w\\scr\\kv-dxfout.scr\" /product ACAD"),
              Convert::accoreArgs(drawing, script, false, false, false));
    CiMoxelDwgEngine::sAcProfile = L"My Profile";
    EXPECT_EQ(CString(L" /s \"C:\\w\\scr\\kv-dxfout.scr\" /product ACAD /p \"My Profile\""),
              Convert::accoreArgs(drawing, script, false, true, false));

    // The user's AutoCAD runs under the user's own profile.
    EXPECT_EQ(CString(L" \"C:\\d\\plan.dwg\" /b \"C:\\s\\kv-open.scr\" /product ACAD /nologo"),
              Convert::acuserArgs(drawing, L"C:\\s\\kv-open.scr", true, true));
    EXPECT_EQ(CString(L" /b \"C:\\s\\kv-open.scr\" /product ACAD"),
              Convert::acuserArgs(drawing, L"C:\\s\\kv-open.scr", false, false));

    EXPECT_EQ(CString(L"\"C:/d/\" \"C:/w/dxf/\" \"ACAD2018\" \"DXF\" \"0\" \"0\" \"plan.dwg\""),
              Convert::odaArgs(drawing, L"C:\\w\\dxf\\plan.dxf", false));
    EXPECT_EQ(CString(L"\"C:/d/\" \"C:/w/dxf/\" \"ACAD12\" \"DXF\" \"0\" \"0\" \"plan.bak\""),
              Convert::odaArgs(L"C:\\d\\plan.bak", L"C:\\w\\dxf\\plan-bak.dxf", true));
    // The converter names its DXF after the drawing, whatever name the export waits for.
    EXPECT_EQ(CString(L"C:\\w\\dxf\\plan.dxf"), Convert::odaOutput(L"C:\\d\\plan.bak", L"C:\\w\\dxf\\plan-bak.dxf"));
}

TEST_F(ConvertText, Scripts)
{
    EXPECT_EQ(CString(L"_.AUDIT _YES (setq kv_crx (arxload \"C:/k/korvane25.crx\")) "
                      L"(if kv_crx (command \"_-HANDSEED\" 0))\n"
                      L"_.DXFOUT \"C:/w/dxf/plan.dxf\" _V 2018 16\n"
                      L"_.DELAY 1000 _.QUIT _YES\n"),
              Convert::dxfoutScript(L"C:\\w\\dxf\\plan.dxf", L"C:\\k\\korvane25.crx", L"2018", true, true));
    EXPECT_EQ(CString(L"(setq kv_crx (arxload \"C:/k/korvane0.crx\")) (if kv_crx (command \"_-HANDSEED\" 0))\n"
                      L"_.DXFOUT \"C:/w/dxf/plan.dxf\" _V R12 16\n_.DELAY 1000 "),
              Convert::dxfoutScript(L"C:\\w\\dxf\\plan.dxf", L"C:\\k\\korvane0.crx", L"R12", false, false));
    // Validation only opens the DXF; a save keeps the drawing path's backslashes.
    EXPECT_EQ(CString(L"_.OPEN \"C:/p/plan.dxf\"\n_.DELAY 1000 _.QUIT\n"),
              Convert::dxfinScript(L"C:\\p\\plan.dxf", L"", L"2018", L"", true));
    EXPECT_EQ(CString(L"_.OPEN \"C:/p/plan.dxf\"\n_.DELAY 1000 _.SAVEAS _2013 \"C:\\p\\plan.dwg\"\n"),
              Convert::dxfinScript(L"C:\\p\\plan.dxf", L"C:\\p\\plan.dwg", L"2013", L"", false));
}

TEST_F(ConvertText, ImportLogVerdict)
{
    struct Case {
        std::vector<const wchar_t*> lines;
        bool ok;
        bool warning;
        const char* error;
    };
    const Case cases[] = {
        {{L"Command: ", L"Command: _.OPEN", L"Regenerating model.", L"Command: _.DELAY 1000"}, true, false, ""},
        // Ignored data and an error before the end of reading: the last such line is the error text.
        {{L"1 record ignored.", L"Error in HEADER section", L"Command: _.DELAY 1000", L"Invalid after the end"},
         false, true, "Error in HEADER section"},
        {{L"Invalid group code 999 on line 12", L"_.DELAY"}, false, false, "Invalid group code 999 on line 12"},
        {{L"Undefined group 1071"}, false, false, "Undefined group 1071"},
        // A drawing of an unknown release ends the scan.
        {{L"Unknown value \"AC1040\" for $ACADVER", L"ERROR later"}, false, false,
         "Unknown value \"AC1040\" for $ACADVER"},
        {{L"Command: *Cancel*", L"Grouped objects kept"}, true, false, ""},
        // The error text is UTF-8, whatever the code page.
        {{L"Invalid group code 999 in J\u00fcrgen \u0432 \u56fe"}, false, false,
         "Invalid group code 999 in J\xc3\xbcrgen \xd0\xb2 \xe5\x9b\xbe"},
    };
    for (const Case& c : cases) {
        CStringArray lines;
        for (const wchar_t* line : c.lines)
            lines.Add(line);
        bool warning = false;
        CStringA error;
        CStringArray printed;
        EXPECT_EQ(c.ok, Convert::scanDxfinLog(lines, &warning, &error, &printed)) << c.error;
        EXPECT_EQ(c.warning, warning) << c.error;
        EXPECT_STREQ(c.error, error.GetString());
    }
}

// An export that ran in the start-up drawing, or in none, missed the drawing: the error its logs
// name is the reason; an audit's count of errors is none.
TEST_F(ConvertText, ExportLogVerdict)
{
    struct Case {
        std::vector<const wchar_t*> drawing, startup;
        bool missed;
        const wchar_t* reason;
    };
    const Case cases[] = {
        {{L"Command: _.DXFOUT \"C:/p/plan.dxf\" _V 2018 16", L"Total errors found 0 fixed 0"}, {}, false, L""},
        // The console could not open the drawing and ended: its reason is in the drawing's log.
        {{L"Error: the drawing \"C:/p/plan.dwg\" cannot be opened (eBadDwgHeader)."}, {}, true,
         L"Error: the drawing \"C:/p/plan.dwg\" cannot be opened (eBadDwgHeader)."},
        // The full program went on in its start-up drawing and exported that.
        {{L"Error: the drawing \"C:/p/plan.dwg\" cannot be opened (eDwgNeedsRecovery)."},
         {L"Command: _.DXFOUT \"C:/p/plan.dxf\" _V 2018 16"}, true,
         L"Error: the drawing \"C:/p/plan.dwg\" cannot be opened (eDwgNeedsRecovery)."},
        {{}, {L"ERROR: not a drawing", L"Command: _.DXFOUT \"C:/p/plan.dxf\""}, true, L"ERROR: not a drawing"},
        // No log of the drawing and none of a start-up drawing: nothing tells of a miss.
        {{}, {}, false, L""},
    };
    for (const Case& c : cases) {
        CStringArray drawing, startup;
        for (const wchar_t* line : c.drawing)
            drawing.Add(line);
        for (const wchar_t* line : c.startup)
            startup.Add(line);
        CString reason = L"stale";
        EXPECT_EQ(c.missed, Convert::exportMissedDrawing(drawing, startup, &reason)) << std::string(CW2A(c.reason, CP_UTF8));
        EXPECT_EQ(CString(c.reason), reason);
    }
}

TEST_F(ConvertText, HandseedFromTheConsoleLog)
{
    CStringArray lines;
    lines.Add(L"Command: (if kv_crx (command \"_-HANDSEED\" 0))");
    lines.Add(L"  1A2F. Enter a positive decimal offset or zero for none <0>: 0");
    lines.Add(L"FFFF. Enter a positive decimal offset or zero for none <0>: 0");
    unsigned __int64 seed = 7;
    EXPECT_TRUE(Convert::logHandseed(lines, &seed));
    EXPECT_EQ(0x1A2Fu, seed);
    lines.RemoveAt(1, 2);
    EXPECT_FALSE(Convert::logHandseed(lines, &seed));
    EXPECT_EQ(0x1A2Fu, seed);
}

TEST_F(ConvertText, UnsafeTextsAreRefused)
{
    kvtest::MessageCapture capture;
    EXPECT_TRUE(Convert::unsafe(L"AcProfile", L"K\" /s \"C:\\evil.scr"));
    EXPECT_TRUE(capture.has(L"ERROR: AcProfile holds a double quote or a line break")) << capture.allUtf8();
    EXPECT_TRUE(Convert::unsafe(L"Drawing path", L"C:\\p\\plan.dwg\n_.ERASE _ALL"));
    EXPECT_TRUE(Convert::unsafe(L"Drawing path", L"C:\\p\\plan.dwg\r"));
    EXPECT_FALSE(Convert::unsafe(L"Drawing path", L"C:\\my drawings\\plan (2).dwg"));
    EXPECT_FALSE(Convert::unsafe(L"Drawing path", nullptr));
}

// The release comes from AutoCAD's registration of the folder; a year in the path only helps when
// the folder is not registered.
TEST_F(ConvertText, LibraryOfTheConsoleRelease)
{
    SavedSettings settings;
    Release22 registered(L"C:\\KvConv\\AutoCAD 2019 copy\\");
    const CString folder = programFolder().c_str();
    struct Case {
        const wchar_t* console;
        const wchar_t* library;
    };
    const Case cases[] = {
        {L"C:\\KvConv\\AutoCAD 2019 copy\\accoreconsole.exe", L"korvane-lib22.dll"},
        {L"C:\\KvConv\\AutoCAD 2022\\accoreconsole.exe", L"korvane-lib24.dll"},
        {L"C:\\KvConv\\AutoCAD 2016\\accoreconsole.exe", L"korvane-lib20.dll"},
        {L"C:\\Tools\\accoreconsole.exe", L"korvane-lib26.dll"},
    };
    for (const Case& c : cases) {
        CiMoxelDwgEngine::sAcCoreExe = c.console;
        EXPECT_EQ(folder + c.library, Convert::dbxLibrary()) << CStringA(c.console).GetString();
    }
    const int flags[][2] = {{0, 1}, {4, 0}, {8, 3}, {12, 2}, {1, 1}};
    for (const auto& f : flags)
        EXPECT_EQ(f[1], Convert::dbxInitFlags(f[0])) << f[0];
}
