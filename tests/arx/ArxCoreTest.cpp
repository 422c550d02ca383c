// The plug-in inside the stand-in core console, driven by script files as a user drives AutoCAD:
// loading each release's module, its command table, the LISP functions, the handle seed commands,
// the close commands, and the console's document, save and undo support they rely on.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <windows.h>
#include <filesystem>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The command table as registered: global and local names in order (release 20 lacks DXCUSTOM).
const char* const kTable[][2] = {
    {"WK_DXEDIT", "DXEDIT"},
    {"WK_CSVCOUT", "CSVOUT"},
    {"-WK_DXEDIT", "-DXEDIT"},
    {"WK_DXCOMPARE", "DXCOMPARE"},
    {"WK_DXSESSION", "DXSESSION"},
    {"WK_DXPATCH", "DXPATCH"},
    {"-WK_DXPATCH", "-DXPATCH"},
    {"WK_DXCSVIN", "CSVIN"},
    {"WK_DXIMPORT", "DXIMPORT"},
    {"WK_KVMERGE", "KVMERGE"},
    {"-WK_KVMERGE", "-KVMERGE"},
    {"WK_KVMERGEAPP", "KVMERGEAPP"},
    {"WK_DXCUSTOM", "DXCUSTOM"},
    {"WK_KVSHARE", "KVSHARE"},
    {"WK_KVHISTORY", "KVHISTORY"},
    {"WK_KVPUBLISH", "KVPUBLISH"},
    {"WK_KVAPP", "KVAPP"},
    {"WK_KVSETTINGS", "KVSETTINGS"},
    {"WK_DXRIBBON", "DXRIBBON"},
    {"WK_KVRIBBON", "KVRIBBON"},
    {"WK_DXRIBBONUNLOAD", "DXRIBBONUNLOAD"},
    {"WK_KVRIBBONUNLOAD", "KVRIBBONUNLOAD"},
    {"WK_DXABOUT", "DXABOUT"},
    {"WK_KVABOUT", "KVABOUT"},
    {"WK_KVBASE", "KVBASE"},
    {"WK_KVHANDSEED", "-HANDSEED"},
    {"WK_DBCLOSE", "DBCLOSE"},
    {"-WK_DBCLOSE", "-DBCLOSE"},
};

std::string narrow(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::string slashes(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::wstring console(int release)
{
    return kvtest::binFolder() + L"..\\acad-standin\\R" + std::to_wstring(release) + L"\\accoreconsole.exe";
}

std::string arx(int release)
{
    return slashes(narrow(kvtest::binFolder())) + "korvane" + std::to_string(release) + ".arx";
}

std::string loadLine(int release)
{
    return "(arxload \"" + arx(release) + "\")\n";
}

// The test module that reaches the drawing-state operations (release 25).
std::string stateModuleLine()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return "(arxload \"" + slashes(narrow(fs::path(path).parent_path().wstring())) + "/kvarxstate25.arx\")\n";
}

// Occurrences of a text in the output.
int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// ---- Merges typed into the console ------------------------------------------------------------------

// A patch of plan.dxf as the engine writes one: the header naming the patch's drawing and base and
// the base's seed, then the update, delete and append blocks.
struct PatchText {
    std::string drawing = "C:\\work\\plan.dxf";
    std::string base = "C:\\work\\plan-base.dxf";
    std::string bhs = "38";
    std::string phs = "3B";
    std::vector<std::string> updates = {"30\t(LINE)\t11\t50.0,0.0,0.0"};
    std::vector<std::string> deletes = {"31\t(LINE)"};
    // A layer NEW, a line 38 on WALLS and a circle 39 on NEW.
    std::vector<std::string> appends = {
        "; section=tables",
        "3A\tLAYER\t5\t3A\t100\tAcDbSymbolTableRecord\t100\tAcDbLayerTableRecord\t2\tNEW\t70\t0\t62\t3\t6\tContinuous",
        "; section=entities",
        "38\tLINE\t5\t38\t100\tAcDbEntity\t8\tWALLS\t100\tAcDbLine\t10\t0.0,50.0,0.0\t11\t100.0,50.0,0.0",
        "39\tCIRCLE\t5\t39\t100\tAcDbEntity\t8\tNEW\t100\tAcDbCircle\t10\t50.0,25.0,0.0\t40\t5.0"};

    std::string text() const
    {
        std::string stars = "; " + std::string(76, '*');
        std::vector<std::string> lines = {stars, "; Drawing patch v1.0", ";",
                                          "; Created with Korvane 3.2.1.15 on Sun Dec 13 16:00:00 2026",
                                          "; " + drawing + "\t(drawing)", "; " + base + "\t()\t(base)",
                                          "; 6 changes\t(dbmod=2101)\t(dxp=180000)\t(bhs=" + bhs + ")\t(phs=" + phs + ")",
                                          "; status:success", stars, "", "; update"};
        lines.insert(lines.end(), updates.begin(), updates.end());
        lines.insert(lines.end(), {"", "; delete"});
        lines.insert(lines.end(), deletes.begin(), deletes.end());
        lines.insert(lines.end(), {"", "; append"});
        lines.insert(lines.end(), appends.begin(), appends.end());
        lines.insert(lines.end(), {"", "; eof"});
        std::string out = "\xEF\xBB\xBF";
        for (const std::string& line : lines)
            out += line + "\r\n";
        return out;
    }
};

// plan.dxf with the user's own circle 38 drawn since (the seed moved past it).
std::string withOwnCircle(std::string text)
{
    size_t entities = text.find("ENTITIES\n");
    text.insert(text.find("  0\nENDSEC\n", entities), "  0\nCIRCLE\n  5\n38\n330\n17\n100\nAcDbEntity\n  8\n0\n100\n"
                                                       "AcDbCircle\n 10\n10.0\n 20\n10.0\n 30\n0.0\n 40\n2.0\n");
    size_t seed = text.find("$HANDSEED\n  5\n38\n");
    return text.replace(seed, 17, "$HANDSEED\n  5\n39\n");
}

// plan.dxf with the layer WALLS locked.
std::string withWallsLocked(std::string text)
{
    size_t at = text.find("  2\nWALLS\n 70\n0\n");
    return text.replace(at, 16, "  2\nWALLS\n 70\n4\n");
}

// The object of a handle in DXF text (from its type to the next 0 group), empty when none.
std::string objectOf(const std::string& text, const std::string& handle)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("\n  0\r?\n([A-Z_]+)\r?\n  5\r?\n" + handle + "\r?\n")))
        return {};
    size_t start = (size_t)m.position(1);
    return text.substr(start, text.find("\n  0\n", start) - start);
}

class ArxCore : public ::testing::Test {
protected:
    // A copy of the small plan drawing to work on, in a fresh folder.
    void SetUp() override
    {
        m_drawing = m_folder / L"plan.dxf";
        freshDrawing();
    }

    void freshDrawing()
    {
        ASSERT_TRUE(CopyFileW(kvtest::testData(L"tests\\acadhost\\fixtures\\plan.dxf").c_str(), m_drawing.c_str(), FALSE));
        DeleteFileW((m_folder / L"plan.bak").c_str());
    }

    // Runs the script in the console of a release on the drawing (none: the start-up drawing) and
    // answers what the console printed.
    std::string run(const std::string& script, int release = 25, bool withDrawing = true)
    {
        std::wstring scriptPath = m_folder / L"test.scr";
        EXPECT_TRUE(kvtest::writeFileBytes(scriptPath, script + "QUIT\n"));
        std::wstring line = L"\"" + console(release) + L"\"";
        if (withDrawing)
            line += L" /i \"" + m_drawing + L"\"";
        line += L" /s \"" + scriptPath + L"\"";
        std::string output;
        EXPECT_EQ(0, kvtest::runProgram(line, &output));
        return output;
    }

    // The $HANDSEED of a DXF file, 0 when it has none.
    unsigned long long savedSeed(const std::wstring& path)
    {
        std::string text = kvtest::readFileBytes(path);
        std::smatch m;
        if (!std::regex_search(text, m, std::regex("\\$HANDSEED\\r?\\n *5\\r?\\n([0-9A-Fa-f]+)")))
            return 0;
        return std::stoull(m[1].str(), nullptr, 16);
    }

    kvtest::TempFolder m_folder;
    std::wstring m_drawing;
};

TEST_F(ArxCore, EveryReleaseRegistersItsTableAndRemovesItOnUnload)
{
    for (int release = 19; release <= 26; ++release) {
        SCOPED_TRACE("release " + std::to_string(release));
        // The start-up drawing: a release before 2018's format cannot open the plan.
        std::string out = run(loadLine(release) + "ARX _C\n(kvver)\n(arxunload \"" + arx(release) + "\")\nARX _C\n" +
                                  loadLine(release) + "ARX _C\n",
                              release, false);
        int rows = 0;
        for (const auto& row : kTable) {
            bool present = release != 20 || std::string(row[1]) != "DXCUSTOM";
            std::string listed = std::string("WK_KORVANE: ") + row[0] + " (" + row[1] + ")";
            // Listed after the load and after the reload, never after the unload.
            EXPECT_EQ(count(out, listed), present ? 2 : 0) << listed;
            rows += present;
        }
        EXPECT_EQ(count(out, "WK_KORVANE: "), 2 * rows);
        EXPECT_EQ(rows, release == 20 ? 27 : 28);
        std::string path = slashes(arx(release));
        std::regex version("\"Tarnwick Korvane 3\\.2\\.1\\.15 [^\"]*\\(x64\\) \\(UNICODE\\)[^\"]* ([^\"]*)\"");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, version)) << out;
        EXPECT_EQ(slashes(std::regex_replace(m[1].str(), std::regex("\\\\\\\\"), "/")), path);
    }
}

TEST_F(ArxCore, CommandPairsRunOneHandler)
{
    // (The About pair starts the program; the hand-over test runs it beside a recording one. CSVIN
    // and DXIMPORT open the patch file dialog: the merge test imports through -KVMERGE.)
    std::string out = run(loadLine(25) + "KVRIBBON\nDXRIBBON\nDXRIBBONUNLOAD\nKVRIBBONUNLOAD\n");
    EXPECT_EQ(count(out, "Loading Korvane panels in the Collaborate tab.File not found: "), 2) << out;
    EXPECT_EQ(count(out, "Unloading Korvane panels."), 2);
    // The group was never loaded: CUIUNLOAD says so, and nothing claims it was unloaded.
    EXPECT_EQ(count(out, "Customization Group \"KORVANE\" not found."), 2) << out;
    EXPECT_EQ(count(out, "have been unloaded"), 0) << out;
    EXPECT_EQ(count(out, "Unknown command"), 0);
}

TEST_F(ArxCore, KvhsReadsAndRaisesTheSeed)
{
    // plan.dxf is saved with seed 38; the session takes two handles when it opens the drawing.
    std::string out = run(loadLine(25) + "(kvhs)\n(kvhs 16)\n(kvhs 1.5)\n(kvhs \"4\")\n(kvhs -5)\n(kvhs 0)\n(kvhs 65536)\n");
    std::string expected[] = {
        "Command: (kvhs)\r\n\"3A\"",
        "Command: (kvhs 16)\r\n\r\nHANDSEED = 3A offset 16\r\n\"4A\"",
        "Command: (kvhs 1.5)\r\nnil",
        "Command: (kvhs \"4\")\r\nnil",
        // A lowering offset is refused before the drawing sees it.
        "Command: (kvhs -5)\r\n\r\nHANDSEED = 4A offset -5\r\nOffset -5 refused: the HANDSEED is only raised.\r\nnil",
        "Command: (kvhs 0)\r\n\"4A\"",
        "Command: (kvhs 65536)\r\n\r\nHANDSEED = 4A offset 65536\r\n\"1004A\"",
    };
    std::string flat = std::regex_replace(out, std::regex("\r?\n"), "\r\n");
    for (const std::string& e : expected)
        EXPECT_NE(flat.find(e), std::string::npos) << e << "\n---\n" << out;
}

TEST_F(ArxCore, HandseedCommandsRaiseTheSavedSeed)
{
    struct Case {
        const char* answer;
        const char* printed; // after the prompt; empty: no change
        const char* seed;    // (kvhs) after
    } cases[] = {{"100", " incrimented to 9E.", "9E"}, {"", "", "3A"}, {"0", "", "3A"}, {"-5", "", "3A"},
                 {"abc", "", "3A"},
                 // Beyond 2^31 the whole number counts, not the largest int.
                 {"3000000000", " incrimented to B2D05E3A.", "B2D05E3A"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("answer '") + c.answer + "'");
        freshDrawing();
        std::string out = run(loadLine(25) + "-HANDSEED\n" + c.answer + "\n(kvhs)\n");
        EXPECT_NE(out.find("3A. Enter a positive decimal offset or zero for none <0>: "), std::string::npos) << out;
        EXPECT_EQ(out.find(" incrimented to") != std::string::npos, *c.printed != 0) << out;
        if (*c.printed) {
            EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        }
        EXPECT_NE(out.find(std::string("\"") + c.seed + "\""), std::string::npos) << out;
    }
    std::string out = run(loadLine(25) + "KVBASE\n_.QSAVE\n(kvhs)\n");
    EXPECT_NE(out.find("HANDSEED incrimented from 3A to 4A to help avoid object type (5020) collisions in a DWP drawing "
                       "patch."),
              std::string::npos)
        << out;
    // The save writes the raised seed (and the handle the write itself takes).
    std::smatch m;
    std::string flat = std::regex_replace(out, std::regex("\r"), "");
    ASSERT_TRUE(std::regex_search(flat, m, std::regex("\\(kvhs\\)\n\"([0-9A-F]+)\"")));
    EXPECT_EQ(savedSeed(m_drawing), std::stoull(m[1].str(), nullptr, 16));
    EXPECT_GE(savedSeed(m_drawing), 0x4Aull);
}

TEST_F(ArxCore, DbcloseClosesWhatHasNoObjectChanges)
{
    struct Case {
        const char* name;
        const char* before;    // script lines before the command
        const char* command;   // DBCLOSE or -DBCLOSE with its answer
        const char* line;      // the status line
        const char* queued;    // the queued close, or null when the drawing stays open
    } cases[] = {
        {"unmodified", "", "DBCLOSE\n", "CLOSE (DBMOD=0) plan.dxf: UNMODIFIED", "(command \"_.CLOSE\")"},
        {"variable only", "(setvar \"USERI1\" 3)\n", "DBCLOSE\n", "CLOSE (DBMOD=4) plan.dxf: MODIFIED (sysvar)",
         "(command \"_.CLOSE\" \"_Y\")"},
        {"objects changed", "KVBASE\n", "DBCLOSE\n", "KEEP (DBMOD=1) plan.dxf: MODIFIED (entity or object)", nullptr},
        {"both", "KVBASE\n(setvar \"USERI1\" 3)\n", "-DBCLOSE\n\n",
         "KEEP (DBMOD=5) plan.dxf: MODIFIED (entity or object) (sysvar)", nullptr},
        {"status only", "", "-DBCLOSE\nStatus\n", "CLOSE (DBMOD=0) plan.dxf: UNMODIFIED", nullptr},
        {"command line close", "(setvar \"USERI1\" 3)\n", "-DBCLOSE\nC\n",
         "CLOSE (DBMOD=4) plan.dxf: MODIFIED (sysvar)", "(command \"_.CLOSE\" \"_Y\")"},
        {"single document", "(setvar \"SDI\" 1)\n(setvar \"USERI1\" 3)\n", "DBCLOSE\n",
         "CLOSE (DBMOD=4) plan.dxf: MODIFIED (sysvar)", "(command \"_.NEW\" \"_Y\" \".\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = run(loadLine(25) + c.before + c.command + "(getvar \"DWGNAME\")\n(kvver)\n");
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        bool closed = c.queued != nullptr;
        if (closed) {
            EXPECT_NE(out.find(std::string("Command: ") + c.queued), std::string::npos) << out;
        }
        // The queued close runs after the command: the next line already sees the other drawing,
        // where the plug-in's LISP functions are defined anew only for a new drawing.
        bool replaced = closed && std::string(c.queued).find("_.NEW") != std::string::npos;
        EXPECT_EQ(out.find("\"plan.dxf\"") != std::string::npos, !closed) << out;
        EXPECT_EQ(out.find("no function definition: KVVER") != std::string::npos, closed && !replaced) << out;
    }
}

TEST_F(ArxCore, OneUndoTakesBackAGroup)
{
    std::string out = run(loadLine(25) + "_.UNDO _BEGIN\nKVBASE\nKVBASE\n_.UNDO _END\nKVBASE\n(kvhs)\n_.UNDO 1\n(kvhs)\n"
                          "_.UNDO 1\n(kvhs)\n_.UNDO 1\n");
    std::string flat = std::regex_replace(out, std::regex("\r"), "");
    // A command is a step of its own; the group's two commands are one.
    size_t last = flat.find("(kvhs)\n\"6A\"");
    size_t command = flat.find("(kvhs)\n\"5A\"", last);
    size_t group = flat.find("(kvhs)\n\"3A\"", command);
    EXPECT_NE(last, std::string::npos) << out;
    EXPECT_NE(command, std::string::npos) << out;
    EXPECT_NE(group, std::string::npos) << out;
    EXPECT_NE(flat.find("Everything has been undone", group), std::string::npos) << out;
}

TEST_F(ArxCore, QsaveKeepsTheReplacedFileAsBakWhenAsked)
{
    std::wstring bak = m_folder / L"plan.bak";
    run("(setvar \"ISAVEBAK\" 0)\n_.QSAVE\n");
    EXPECT_FALSE(fs::exists(bak));
    std::string original = kvtest::readFileBytes(m_drawing);
    run(loadLine(25) + "KVBASE\n_.QSAVE\n(getvar \"DBMOD\")\n");
    EXPECT_EQ(kvtest::readFileBytes(bak), original);
    std::string saved = kvtest::readFileBytes(m_drawing);
    EXPECT_NE(saved, original);
    // A later save replaces the older backup.
    std::string out = run(loadLine(25) + "KVBASE\n_.QSAVE\n");
    EXPECT_EQ(out.find("Error:"), std::string::npos) << out;
    EXPECT_EQ(kvtest::readFileBytes(bak), saved);
    // An untitled drawing has no file to save to.
    out = run("_.QSAVE\n", 25, false);
    EXPECT_NE(out.find("Error: the drawing has no file yet"), std::string::npos) << out;
    // A file kept read-only (WRITESTAT 0) is not replaced.
    std::string kept = kvtest::readFileBytes(m_drawing);
    ASSERT_TRUE(SetFileAttributesW(m_drawing.c_str(), FILE_ATTRIBUTE_READONLY));
    out = run(loadLine(25) + "(getvar \"WRITESTAT\")\nKVBASE\n_.QSAVE\n");
    SetFileAttributesW(m_drawing.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(out.find("(getvar \"WRITESTAT\")\r\n0"), std::string::npos) << out;
    EXPECT_NE(out.find("is read-only (WRITESTAT 0); the drawing is not saved."), std::string::npos) << out;
    EXPECT_EQ(kvtest::readFileBytes(m_drawing), kept);
}

TEST_F(ArxCore, SnapshotCheckRefusesWhatCannotBeCompared)
{
    struct Case {
        const char* name;
        bool titled;
        const char* before;
        const char* args; // mode, close prompt, BAK needed, skip file check, then any answers
        const char* said; // a text the check prints, or empty
        int result;
    } cases[] = {
        {"untitled", false, "", "-1 0 0 0", "The current drawing (Drawing1.dwg) does not have a filename.", 0},
        {"untitled, file check skipped", false, "", "-1 0 0 1", "", 1},
        {"variables changed, mode 0", true, "(setvar \"USERI1\" 3)\n", "0 0 0 0",
         "The current drawing has been modified (DBMOD=4). Please save (or reopen) the drawing and try again.", 0},
        {"variables changed, mode -1", true, "(setvar \"USERI1\" 3)\n", "-1 0 0 0", "", 1},
        {"no BAK made", true, "(setvar \"ISAVEBAK\" 0)\n", "-1 0 1 0",
         "BAK files are not being created (ISAVEBAK=0) to compare with previous save.", 0},
        {"no BAK yet", true, "", "-1 0 1 0", "Backup file not found: ", 0},
        {"BAK after a save", true, "_.QSAVE\n", "-1 0 1 0", "with the previously saved drawing (BAK file).", 1},
        {"modified, saved on yes", true, "KVBASE\n", "1 0 0 0 Yes",
         "This command requires a drawing that has not been modified.", 1},
        {"modified, not saved", true, "KVBASE\n", "1 0 0 0 No", "Cancelled", 0},
        {"modified DXF, close asked", true, "KVBASE\n", "-1 1 0 0",
         "The current drawing database has been modified (DBMOD=1).", 0},
        {"unmodified DXF, close confirmed", true, "", "-1 1 0 0 Y", "Close the current drawing (DBMOD=0) and continue", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshDrawing();
        std::string out = run(loadLine(25) + stateModuleLine() + c.before + "KVTESTSNAPSHOT " + c.args + "\n", 25, c.titled);
        if (*c.said) {
            EXPECT_NE(out.find(c.said), std::string::npos) << out;
        }
        EXPECT_NE(out.find("SNAPSHOT=" + std::to_string(c.result)), std::string::npos) << out;
        // Refusals also show a message box while dialogs are on.
        EXPECT_EQ(out.find("** Alert: ") != std::string::npos, c.result == 0 && std::string(c.said) != "Cancelled") << out;
    }
}

TEST_F(ArxCore, CommandsAModuleRunsEchoOnlyWithCmdecho)
{
    for (int cmdecho : {1, 0}) {
        SCOPED_TRACE("CMDECHO " + std::to_string(cmdecho));
        freshDrawing();
        std::string out = run(loadLine(25) + stateModuleLine() + "(setvar \"CMDECHO\" " + std::to_string(cmdecho) +
                              ")\nKVBASE\nKVTESTSNAPSHOT 1 0 0 0 Yes\n(getvar \"DBMOD\")\n");
        EXPECT_EQ(out.find("_.QSAVE") != std::string::npos, cmdecho == 1) << out;
        EXPECT_NE(out.find("SNAPSHOT=1"), std::string::npos) << out;
        EXPECT_NE(out.find("(getvar \"DBMOD\")\r\n0"), std::string::npos) << out;
    }
}

TEST_F(ArxCore, SystemVariableTextThatDoesNotFitIsRefused)
{
    std::string out = run(stateModuleLine() + "KVTESTNAMEBUFFER 9\nKVTESTNAMEBUFFER 8\n");
    EXPECT_NE(out.find("BUFFER=1 [plan.dxf]"), std::string::npos) << out;
    EXPECT_NE(out.find("BUFFER=0 []"), std::string::npos) << out;
}

TEST_F(ArxCore, ACopyWrittenUnderAPushedDbmodLeavesTheSavedState)
{
    std::string out = run(stateModuleLine() + "KVTESTPUSHDBMOD\n(setvar \"USERI1\" 1)\nKVTESTPUSHDBMOD\n");
    // Popping without a push is refused (eInvalidInput, 3).
    EXPECT_NE(out.find("PUSHED DBMOD=1\r\nPOPPED 0 DBMOD=0 AGAIN 3"), std::string::npos) << out;
    EXPECT_NE(out.find("PUSHED DBMOD=5\r\nPOPPED 0 DBMOD=4 AGAIN 3"), std::string::npos) << out;
}

TEST_F(ArxCore, CustomizationGroupsLoadAndUnloadByName)
{
    std::string cuix = slashes(narrow(m_folder / L"korvane.cuix"));
    ASSERT_TRUE(kvtest::writeFileBytes(m_folder / L"korvane.cuix", "PK"));
    std::string out = run("_.CUILOAD \"" + cuix + "\"\n_.CUIUNLOAD KORVANE\n_.CUIUNLOAD KORVANE\n_.CUILOAD \"" +
                          slashes(narrow(m_folder / L"none.cuix")) + "\"\n");
    EXPECT_EQ(count(out, "Customization file loaded successfully. Customization Group: KORVANE"), 1) << out;
    EXPECT_EQ(count(out, "Customization file unloaded successfully. Customization Group: KORVANE"), 1) << out;
    EXPECT_EQ(count(out, "Customization Group \"KORVANE\" not found."), 1) << out;
    EXPECT_EQ(count(out, "Error: cannot find the customization file"), 1) << out;
}

TEST_F(ArxCore, LispFunctionsLiveInEachOpenDrawing)
{
    std::wstring second = m_folder / L"second.dxf";
    ASSERT_TRUE(CopyFileW(m_drawing.c_str(), second.c_str(), FALSE));
    std::string out = run(loadLine(25) + "OPEN \"" + slashes(narrow(second)) + "\"\n(getvar \"DWGNAME\")\n(kvhs)\n" +
                          "_.CLOSE\n(getvar \"DWGNAME\")\n(kvhs)\n");
    std::string flat = std::regex_replace(out, std::regex("\r"), "");
    EXPECT_NE(flat.find("\"second.dxf\"\nCommand: (kvhs)\n\"3A\""), std::string::npos) << out;
    EXPECT_NE(flat.find("\"plan.dxf\"\nCommand: (kvhs)\n\"3A\""), std::string::npos) << out;
}

// The plug-in's bad-input table, typed as a user would: a second merge of one patch, a patch of another
// drawing, a drawing whose own new objects took the patch's handles, and values that are no numbers.
// The patch lies in a folder with a blank, typed unquoted at the file prompt.
TEST_F(ArxCore, MergeRefusesWhatWouldHitTheWrongObjects)
{
    struct Case {
        const char* name;
        PatchText patch;
        std::string first;  // a console run before, on the saved drawing (empty: none)
        std::string script; // {p} stands for the patch's path
        std::vector<std::string> said;
        bool merged;           // line 30 moved, line 31 deleted
        const char* object38;  // the type that holds handle 38 afterwards ("": none)
        int circles;           // circles in the saved drawing
        bool own = false;      // the drawing holds the user's own circle 38
    };
    PatchText other, older, pointText, realText, pointNoZ;
    other.drawing = "C:\\work\\other.dxf";
    other.base = "C:\\work\\other-base.dxf";
    older.bhs = "100";
    older.phs = "103";
    pointText.updates = {"30\t(LINE)\t11\tabc"};
    pointNoZ.updates = {"30\t(LINE)\t11\t50.0,0.0,z"};
    realText.appends.back() = "39\tCIRCLE\t5\t39\t100\tAcDbEntity\t8\tNEW\t100\tAcDbCircle\t10\t50.0,25.0,0.0\t40\tx1";
    const std::string merge = "-KVMERGE\n{p}\nM\n";
    const Case cases[] = {
        {"merged twice in one session, the second time by Enter", PatchText(), "",
         merge + "-KVMERGE\n\nM\nY\n",
         {"Appended 3 objects (pass 3 of 3).", "Appended 0 objects (3 existing) (pass 3 of 3).",
          "Delete 0 objects (1 rejected)."},
         true, "LINE", 1},
        {"merged again after a save", PatchText(), merge + "_.QSAVE\n", merge + "Y\n",
         {"Appended 0 objects (1 existing) (pass 2 of 3).", "Appended 0 objects (3 existing) (pass 3 of 3)."},
         true, "LINE", 1},
        {"patch of another drawing, declined", other, "", merge + "N\n",
         {"The patch was made from other-base.dxf; the open drawing is plan.dxf.",
          "Merge into this drawing anyway [Yes/No] <No>: N", "Cancelled. Nothing was merged."},
         false, "", 0},
        {"patch of another drawing, taken", other, "", merge + "Y\n", {"Appended 3 objects (pass 3 of 3)."}, true,
         "LINE", 1},
        {"drawing older than the patch's base", older, "", merge,
         {"The drawing's HANDSEED 3A is below the HANDSEED 100 of the patch's base plan-base.dxf: the drawing is not "
          "a later version of it. Nothing was merged."},
         false, "", 0},
        {"no seed room: the user's circle holds 38", PatchText(), "", merge,
         {"(21) 38 LINE: the drawing's CIRCLE holds this handle.",
          "The drawing's own objects hold the handles of 1 new objects of the patch", "Nothing was merged."},
         false, "CIRCLE", 1, true},
        {"point that is no number", pointText, "", merge,
         {"(12) invalid DXF value: 11\tabc\r\nNothing was merged."}, false, "", 0},
        {"point whose Z is no number", pointNoZ, "", merge, {"(12) invalid DXF value: 11\t50.0,0.0,z"}, false, "", 0},
        {"real that is no number", realText, "", merge, {"(22) invalid DXF value: 40\tx1"}, false, "", 0},
    };
    fs::path folder = fs::path(m_folder.path()) / L"my patches";
    fs::create_directories(folder);
    const std::string patchPath = narrow((folder / L"fix 1.dwp").wstring());
    const std::string plan = kvtest::readFileBytes(kvtest::testData(L"tests\\acadhost\\fixtures\\plan.dxf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kvtest::writeFileBytes(m_drawing, c.own ? withOwnCircle(plan) : plan));
        ASSERT_TRUE(kvtest::writeFileBytes((folder / L"fix 1.dwp").wstring(), c.patch.text()));
        auto typed = [&](std::string script) {
            return loadLine(26) + std::regex_replace(script, std::regex("\\{p\\}"), patchPath) + "_.QSAVE\n";
        };
        if (!c.first.empty())
            run(typed(c.first), 26);
        std::string out = run(typed(c.script), 26);
        for (const std::string& said : c.said)
            EXPECT_NE(out.find(said), std::string::npos) << said << "\n---\n" << out;
        EXPECT_EQ(out.find("Merging from DWP drawing patch: " + patchPath), out.find("Merging from")) << out;
        std::string saved = kvtest::readFileBytes(m_drawing);
        EXPECT_EQ(objectOf(saved, "30").find("\n 11\n50.0\n") != std::string::npos, c.merged) << objectOf(saved, "30");
        EXPECT_EQ(objectOf(saved, "31").empty(), c.merged);
        EXPECT_EQ(objectOf(saved, "38").rfind(c.object38, 0), 0u) << objectOf(saved, "38");
        EXPECT_EQ(objectOf(saved, "38").empty(), !*c.object38);
        EXPECT_EQ(count(saved, "\nCIRCLE\n"), c.circles) << c.name;
    }
}

// A merge that stops leaves what it changed and says so, with the way back; entities on a locked
// layer are refused as AutoCAD refuses them. Entities only makes no entity on a layer the drawing lacks.
TEST_F(ArxCore, StoppedMergeSaysWhatItLeftAndEntitiesOnlyKeepsTheLayers)
{
    const std::string plan = kvtest::readFileBytes(kvtest::testData(L"tests\\acadhost\\fixtures\\plan.dxf"));
    const std::wstring patch = m_folder / L"fix.dwp";
    const std::string merge = loadLine(26) + "-KVMERGE\n" + narrow(patch) + "\n";
    PatchText onLayer0;
    onLayer0.appends = {"; section=entities",
                        "38\tLINE\t5\t38\t100\tAcDbEntity\t8\t0\t100\tAcDbLine\t10\t0.0,50.0,0.0\t11\t100.0,50.0,0.0"};
    ASSERT_TRUE(kvtest::writeFileBytes(patch, onLayer0.text()));

    // Stopped at the refused update: the line made before stays until UNDO takes the merge back.
    ASSERT_TRUE(kvtest::writeFileBytes(m_drawing, withWallsLocked(plan)));
    const std::wstring after = m_folder / L"after.dxf";
    std::string out = run(merge + "M\nN\nDXFOUT\n" + narrow(after) + "\n_V\n2018\n16\n_.UNDO\n1\n_.QSAVE\n", 26);
    EXPECT_NE(out.find("Rejected: "), std::string::npos) << out;
    EXPECT_NE(out.find("Ignore and continue [Yes/No/All] <Yes>: N\r\nCancelled\r\nThe merge stopped after 1 changes, "
                       "which stay in the drawing; UNDO takes them back."),
              std::string::npos)
        << out;
    EXPECT_FALSE(objectOf(kvtest::readFileBytes(after), "38").empty());
    EXPECT_TRUE(objectOf(kvtest::readFileBytes(m_drawing), "38").empty());

    // Gone on past both refusals: the update and the delete of the locked lines counted as rejected.
    ASSERT_TRUE(kvtest::writeFileBytes(m_drawing, withWallsLocked(plan)));
    out = run(merge + "M\nY\nY\n_.QSAVE\n", 26);
    EXPECT_NE(out.find("Updated 0 objects (1 rejected)."), std::string::npos) << out;
    EXPECT_NE(out.find("Delete 0 objects (1 rejected)."), std::string::npos) << out;
    std::string saved = kvtest::readFileBytes(m_drawing);
    EXPECT_FALSE(objectOf(saved, "31").empty());
    EXPECT_EQ(objectOf(saved, "30").find("\n 11\n50.0\n"), std::string::npos);

    // Entities only: the layer NEW is not made, and neither is the circle on it.
    ASSERT_TRUE(kvtest::writeFileBytes(patch, PatchText().text()));
    ASSERT_TRUE(kvtest::writeFileBytes(m_drawing, plan));
    out = run(merge + "E\nM\nY\n_.QSAVE\n", 26);
    EXPECT_NE(out.find(") No layer NEW: "), std::string::npos) << out;
    EXPECT_NE(out.find("Appended 1 objects (1 existing) (1 rejected) (pass 3 of 3)."), std::string::npos) << out;
    saved = kvtest::readFileBytes(m_drawing);
    EXPECT_EQ(saved.find("\nNEW\n"), std::string::npos);
    EXPECT_EQ(count(saved, "\nCIRCLE\n"), 0);
    EXPECT_FALSE(objectOf(saved, "38").empty());
}

} // namespace
