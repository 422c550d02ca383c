// The plug-in's hand-over commands over an open drawing of the stand-in's database, run by name from
// korvane26.arx loaded beside the recording korvane.exe: what each one writes, the command line the
// recorder receives, and the refusals that start nothing. File dialogs are answered through the
// framework's modal seam, or shown and filled in where the chosen path matters.
#include <gtest/gtest.h>

#include "Driver.h"
#include "HandoverSupport.h"
#include "rb.h"
#include "acstandin.h"
#include "KvLaunchLine.h"
#include "acdb.h"
#include "kvafx.h"
#include <dlgs.h>
#include "../acad/RtCapture.h"
#include "TestSupport.h"
#include "WindowCapture.h"

using namespace kvhandovertest;

namespace {

// Runs a program with the arguments and waits for its end; its exit code.
int RunProgram(const std::wstring& program, const std::vector<std::wstring>& args)
{
    std::wstring line = kvlaunch::QuoteArg(program);
    for (const std::wstring& a : args)
        line += L" " + kvlaunch::QuoteArg(a);
    return kvtest::runProgram(line);
}

// The visible top-level dialog of this thread (a file dialog the command shows), or null.
HWND VisibleDialog()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM out) -> BOOL {
            wchar_t cls[32] = {};
            GetClassNameW(window, cls, 32);
            if (!IsWindowVisible(window) || wcscmp(cls, L"#32770") != 0)
                return TRUE;
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// An open drawing saved as "plan.dwg" (or .dxf) in a fresh folder with a blank in its name, with the
// settings key redirected and every variable as a saved, unmodified drawing has it.
class HandoverCommands : public testing::Test {
protected:
    // One host services object for the process, as AutoCAD has: the plug-in keeps the first it sees.
    static void SetUpTestSuite()
    {
        static AcDbHostApplicationServices services;
        s_services = &services;
        acdbSetHostApplicationServices(s_services);
        ASSERT_EQ(kvstandin::loadModule((TestFolder() + L"korvane26.arx").c_str()), Acad::eOk);
    }
    static void TearDownTestSuite()
    {
        kvstandin::unloadModules();
        KvModal::Remove();
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_settings.ok());
        m_folder = (fs::temp_directory_path() / (L"kv handover " + std::to_wstring(GetCurrentProcessId()))).wstring() + L"\\";
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        s_services->setWorkingDatabase(&m_database);
        kvstandin::setShortVar(L"ISAVEBAK", 1);
        ForgetRecord();
        // A file dialog nobody answers is cancelled, never left waiting.
        KvModal::Install();
        while (kvstandin::nextQueuedString()) {
        }
    }
    void TearDown() override
    {
        if (m_opened)
            kvstandin::closeDocument(&m_database);
        s_services->setWorkingDatabase(nullptr);
        SetCurrentDirectoryW(TestFolder().c_str());
        fs::remove_all(m_folder);
        // Back to proxy mode for the next test.
        Run(L"DXCUSTOM", {L"P"});
    }
    // Saves the drawing under the name and makes it the current titled drawing.
    std::wstring Open(const wchar_t* name)
    {
        std::wstring path = m_folder + name;
        Acad::ErrorStatus es = fs::path(path).extension() == L".dxf" ? m_database.dxfOut(path.c_str())
                                                                     : m_database.saveAs(path.c_str(), false);
        EXPECT_EQ(es, Acad::eOk);
        OpenAs(path.c_str());
        return path;
    }
    // An untitled drawing: its name is the runtime's ("Drawing<n>.dwg" in the current folder).
    std::wstring Untitled()
    {
        SetCurrentDirectoryW(m_folder.c_str());
        OpenAs(nullptr);
        std::wstring name;
        bool number = false;
        kvstandin::varText(L"DWGNAME", name, number);
        return name.substr(0, name.rfind(L'.'));
    }
    void OpenAs(const wchar_t* path)
    {
        if (m_opened)
            kvstandin::closeDocument(&m_database);
        kvstandin::openDocument(&m_database, path, false);
        kvstandin::clearDbmod();
        m_opened = true;
    }
    // Runs a command with its answers; the arguments the program received, or none when it was not
    // started.
    std::vector<std::wstring> Run(const wchar_t* command, std::deque<std::wstring> answers = {})
    {
        ForgetRecord();
        m_console.answers = std::move(answers);
        m_console.printed.clear();
        EXPECT_TRUE(kvstandin::runCommand(command)) << command;
        if (!RecorderStarted())
            return {};
        return RecordedArgs();
    }
    std::wstring Seed() const { return kvlaunch::HexSeed(uint64_t(m_database.handseed())); }

    RedirectedSettings m_settings{true};
    std::wstring m_folder;
    static inline AcDbHostApplicationServices* s_services = nullptr;
    bool m_opened = false;
    AcDbDatabase m_database;
    kvrttest::Console m_console;
};

TEST_F(HandoverCommands, DxEditHandsOverADwgCopyInTheWorkingFolder)
{
    std::wstring plan = Open(L"plan.dwg");
    std::string saved = Bytes(plan);
    std::wstring snapshot = m_folder + L".dx\\dxf\\plan-s.dwg";
    std::vector<std::wstring> args = Run(L"DXEDIT");
    EXPECT_EQ(args, (std::vector<std::wstring>{snapshot, L"-dxbhd=" + Seed()}));
    AcDbDatabase copy(false, true);
    EXPECT_EQ(copy.readDwgFile(snapshot.c_str()), Acad::eOk);
    EXPECT_EQ(Bytes(plan), saved);

    // A drawing in a folder of the central markers names itself after -dxd.
    std::wstring leaf = m_folder.substr(m_folder.rfind(L'\\', m_folder.size() - 2));
    SetSetting(L"KvCentrals", L"\\Nowhere\\;" + leaf);
    EXPECT_EQ(Run(L"DXEDIT"), (std::vector<std::wstring>{snapshot, L"-dxbhd=" + Seed(), L"-dxd", plan}));
    SetSetting(L"KvCentrals", L"");
    EXPECT_EQ(Run(L"DXEDIT").size(), 2u);
}

TEST_F(HandoverCommands, UntitledDrawingExportsButDoesNotCompare)
{
    std::wstring name = Untitled();
    EXPECT_EQ(Run(L"DXEDIT").front(), m_folder + L".dx\\dxf\\" + name + L"-s.dwg");
    EXPECT_TRUE(Run(L"DXCOMPARE").empty());
    EXPECT_NE(m_console.printed.find(L"The current drawing (" + name), std::wstring::npos) << m_console.printed;
}

TEST_F(HandoverCommands, CsvOutAndTheDxEditPrompts)
{
    Open(L"plan.dwg");
    const std::wstring snapshot = m_folder + L".dx\\dxf\\plan-s.dwg", csv = m_folder + L"out put.csv";
    struct Case {
        const char* name;
        const wchar_t* command;
        std::deque<std::wstring> answers;
        std::vector<std::wstring> args; // after the snapshot and before -dxbhd
        std::vector<std::wstring> tail;
        int dialog = 0; // the file dialog's answer, when one is asked
    } cases[] = {
        // The save dialog offers the drawing's own name with ".csv".
        {"CSVOUT", L"CSVOUT", {},
         {L"-dxs=TABLES(LAYER),TABLES(LTYPE),TABLES(STYLE),TABLES(DIMSTYLE),BLOCKS,ENTITIES", L"-q"},
         {L"-dxc", m_folder + L"plan.csv"}, IDOK},
        {"-DXEDIT R12, CSV, Tables", L"-DXEDIT", {L"R", L"C", csv, L"T"},
         {L"-dxs=R12,ENTITIES,BLOCKS,TABLES", L"-q"}, {L"-dxc", csv}},
        {"-DXEDIT CSV, Enter takes the drawing's CSV", L"-DXEDIT", {L"C", L"", L""},
         {L"-dxs=ENTITIES", L"-q"}, {L"-dxc", m_folder + L"plan.csv"}},
        {"-DXEDIT CSV, ~ goes to the dialog", L"-DXEDIT", {L"C", L"~", L""},
         {L"-dxs=ENTITIES", L"-q"}, {L"-dxc", m_folder + L"plan.csv"}, IDOK},
        {"-DXEDIT a block filter", L"-DXEDIT", {L"F", L"BLOCKS(\"frame\")"}, {L"-dxs=BLOCKS('frame')"}, {}},
        {"-DXEDIT the remembered filter", L"-DXEDIT", {L"f", L""}, {L"-dxs=BLOCKS('frame')"}, {}},
        {"-DXEDIT Enter", L"-DXEDIT", {L""}, {L"-dxs=ENTITIES"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> expected{snapshot};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        expected.push_back(L"-dxbhd=" + Seed()); // a DWG copy takes no handle
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        KvModal::Install();
        if (c.dialog)
            KvModal::Push(c.dialog);
        EXPECT_EQ(Run(c.command, c.answers), expected);
        EXPECT_EQ(KvModal::GetCount(), c.dialog ? 1 : 0);
    }
    // A cancelled dialog exports nothing.
    KvModal::Install();
    EXPECT_TRUE(Run(L"CSVOUT").empty());
    // Options once on are no longer offered.
    EXPECT_TRUE(Run(L"-DXEDIT", {L"R", L"C", csv}).empty());
    EXPECT_NE(m_console.printed.find(L"[Entities/Blocks/Tables/Filter] <Entities>: "), std::wstring::npos);
    // An unknown letter exports nothing.
    EXPECT_TRUE(Run(L"-DXEDIT", {L"Q"}).empty());
}

TEST_F(HandoverCommands, ComparisonsAndTheBak)
{
    std::wstring plan = Open(L"plan.dwg");
    const std::wstring snapshot = m_folder + L".dx\\dxf\\plan-s.dwg", bak = m_folder + L"plan.bak";
    kvstandin::setShortVar(L"ISAVEBAK", 0);
    EXPECT_TRUE(Run(L"DXPATCH").empty());
    EXPECT_NE(m_console.printed.find(L"BAK files are not being created (ISAVEBAK=0)"), std::wstring::npos);
    EXPECT_EQ(Run(L"DXSESSION"), (std::vector<std::wstring>{snapshot, L"-dxp", plan}));
    kvstandin::setShortVar(L"ISAVEBAK", 1);
    EXPECT_TRUE(Run(L"DXCOMPARE").empty());
    EXPECT_NE(m_console.printed.find(L"Backup file not found: " + bak), std::wstring::npos);
    fs::copy_file(plan, bak);
    EXPECT_EQ(Run(L"DXCOMPARE"), (std::vector<std::wstring>{snapshot, L"-dxp=0x1", bak}));
    EXPECT_EQ(Run(L"-DXPATCH", {L"P", L"D", L"", L"R"}), (std::vector<std::wstring>{snapshot, L"-dxp=0x18FFFE", bak}));
    EXPECT_EQ(Run(L"-DXPATCH", {L"", L"C"}), (std::vector<std::wstring>{snapshot, L"-dxp=0x1", plan}));
    EXPECT_TRUE(Run(L"-DXPATCH", {L"X"}).empty());
}

TEST_F(HandoverCommands, CustomObjectModeWritesDxf)
{
    std::wstring plan = Open(L"plan.dwg");
    fs::copy_file(plan, m_folder + L"plan.bak");
    Run(L"DXCUSTOM", {L"x"});
    EXPECT_EQ(m_console.printed.substr(m_console.printed.find(L">: ") + 3),
              L"\nKorvane now reads AutoCAD core and proxy objects.");
    Run(L"DXCUSTOM", {L"c"});
    EXPECT_NE(m_console.printed.find(L"Korvane now reads custom objects."), std::wstring::npos);
    AcDbDatabase earlier(false, true);
    ASSERT_EQ(earlier.readDwgFile(plan.c_str()), Acad::eOk);
    std::wstring previous = kvlaunch::HexSeed(uint64_t(earlier.handseed())), current = Seed();
    std::vector<std::wstring> args = Run(L"DXCOMPARE");
    EXPECT_EQ(args, (std::vector<std::wstring>{m_folder + L".dx\\dxf\\plan.dxf", L"-dxp=0x1", L"-dxbhd=" + previous,
                                               L"-dxphd=" + current, m_folder + L"plan-bak.dxf"}));
    EXPECT_TRUE(fs::exists(m_folder + L"plan-bak.dxf"));
}

// A DXF drawing in custom-object mode: the snapshot goes into the working folder and the saved file
// is the earlier version; the user's file is never written.
TEST_F(HandoverCommands, CustomObjectModeLeavesADxfDrawingAlone)
{
    std::wstring plan = Open(L"plan.dxf");
    std::string saved = Bytes(plan);
    Run(L"DXCUSTOM", {L"C"});
    // The seed handed over is the one before the snapshot's write (a DXF write takes a handle).
    const std::wstring snapshot = m_folder + L".dx\\dxf\\plan.dxf";
    std::wstring seed = Seed();
    EXPECT_EQ(Run(L"DXEDIT"), (std::vector<std::wstring>{snapshot, L"-dxbhd=" + seed}));
    seed = Seed();
    EXPECT_EQ(Run(L"DXSESSION"), (std::vector<std::wstring>{snapshot, L"-dxp", L"-dxphd=" + seed, plan}));
    EXPECT_EQ(Bytes(plan), saved);
    EXPECT_TRUE(fs::exists(snapshot));
}

TEST_F(HandoverCommands, WorkshareAndAboutSwitches)
{
    std::wstring plan = Open(L"plan.dwg");
    struct Case {
        const char* name;
        const wchar_t* command;
        std::vector<std::wstring> args;
    } titled[] = {
        {"KVHISTORY", L"KVHISTORY", {L"/kvhist", plan}},
        {"KVPUBLISH", L"KVPUBLISH", {L"/kvpub", plan}},
        {"KVSETTINGS", L"KVSETTINGS", {L"/kvset"}},
        {"KVABOUT", L"KVABOUT", {L"/about"}},
        {"DXABOUT", L"DXABOUT", {L"/about"}},
        {"KVAPP", L"KVAPP", {}},
    };
    for (const Case& c : titled) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.command), c.args);
        EXPECT_TRUE(fs::exists(TestFolder() + L"korvane-record.txt"));
        EXPECT_EQ(m_console.printed, std::wstring(c.command).find(L"ABOUT") != std::wstring::npos ? L"Korvane 3.2" : L"");
    }

    // KVSHARE: a modified drawing outside the workshare projects goes as it is; inside, only saved.
    kvstandin::noteChange(1);
    SetSetting(L"KvWorkshareProjects", L"C:\\Projects\\");
    EXPECT_EQ(Run(L"KVSHARE"), (std::vector<std::wstring>{L"/kvshare", plan}));
    SetSetting(L"KvWorkshareProjects", m_folder.substr(3));
    EXPECT_TRUE(Run(L"KVSHARE").empty());
    EXPECT_NE(m_console.printed.find(L"Save the current drawing and continue [Yes/No] <Yes>: "), std::wstring::npos);
    kvstandin::clearDbmod();
    EXPECT_EQ(Run(L"KVSHARE"), (std::vector<std::wstring>{L"/kvshare", plan}));

    Untitled();
    EXPECT_EQ(Run(L"KVHISTORY"), (std::vector<std::wstring>{L"/kvhist"}));
    EXPECT_EQ(Run(L"KVSHARE"), (std::vector<std::wstring>{L"/kvshare"}));
}

// CSVOUT's command line, handed to the real program, writes the CSV without a question and ends.
TEST_F(HandoverCommands, CsvOutThroughTheRealProgramInBatchMode)
{
    const std::wstring sample = kvtest::samplesFolder() + L"dxf\\test\\resources\\dimension-vertical.dxf";
    ASSERT_EQ(m_database.readDxfFile(sample.c_str()), Acad::eOk);
    Open(L"plan.dwg");
    Run(L"DXCUSTOM", {L"C"});
    const std::wstring csv = m_folder + L"plan.csv";
    KvModal::Push(IDOK);
    std::vector<std::wstring> args = Run(L"CSVOUT");
    ASSERT_EQ(args.back(), csv);
    EXPECT_EQ(RunProgram(kvtest::binFolder() + L"korvane.exe", args), 0);
    std::string text = Bytes(csv);
    EXPECT_EQ(text.rfind("type,", 0), 0u) << text.substr(0, 200);
    for (const char* row : {"\r\nLAYER,", "\r\nDIMENSION,", "\r\nLINE,"})
        EXPECT_NE(text.find(row), std::string::npos) << row;
}

// The ribbon panels: korvane.cuix beside the plug-in loaded by CUILOAD, unloaded by its group.
TEST_F(HandoverCommands, RibbonPanelsLoadFromBesideThePlugin)
{
    static std::vector<std::wstring> words;
    words.clear();
    kvstandin::setCommandRunner(
        [](const wchar_t* const* typed, int count, void*) {
            words.assign(typed, typed + count);
            return RTNORM;
        },
        nullptr);
    const std::wstring menu = TestFolder() + L"korvane.cuix";
    fs::remove(menu);
    Run(L"DXRIBBON");
    EXPECT_EQ(m_console.printed, L"Loading Korvane panels in the Collaborate tab.File not found: " + menu);
    EXPECT_TRUE(words.empty());
    std::ofstream(fs::path(menu)) << "cuix";
    Run(L"KVRIBBON");
    EXPECT_EQ(words, (std::vector<std::wstring>{L"_.CUILOAD", menu}));
    const wchar_t* queued = kvstandin::nextQueuedString();
    EXPECT_STREQ(queued ? queued : L"", L"(command)");
    Run(L"DXRIBBONUNLOAD");
    EXPECT_EQ(words, (std::vector<std::wstring>{L"_.CUIUNLOAD", L"KORVANE"}));
    EXPECT_EQ(m_console.printed, L"Unloading Korvane panels.\nThe Exchange and Korvane panels have been unloaded.");
    kvstandin::setCommandRunner(nullptr, nullptr);
    fs::remove(menu);
}

// KVMERGEAPP: the patch chosen in the file dialog, the saved drawing confirmed for closing, then the
// drawing and the patch handed over and the close queued; each refusal leaves the drawing open.
TEST_F(HandoverCommands, MergeAppHandsDrawingAndPatchOverAndCloses)
{
    std::wstring plan = Open(L"plan.dwg"), patch = m_folder + L"fix 1.dwp";
    std::ofstream(fs::path(patch)) << "patch";
    const std::wstring intro = L"\nSelect a DWP drawing patch that was created from a previous version of the current "
                               L"drawing. Unless previously resolved in the patch, merge conflicts are ignored.";
    struct Case {
        const char* name;
        int dbmod;
        bool pick;                 // the patch typed into the shown dialog; else the dialog is cancelled
        std::deque<std::wstring> answers;
        std::vector<std::wstring> args;
        const wchar_t* queued;     // the queued close, or none
        const wchar_t* said;       // a text the command prints
    } cases[] = {
        {"saved drawing, close confirmed", 0, true, {L""}, {plan, L"/kvm", patch}, L"(command \"_.CLOSE\") ",
         L"Close the current drawing (DBMOD=0) and continue [Yes/No] <Yes>: "},
        {"close declined", 0, true, {L"N"}, {}, nullptr, L"\nCancelled"},
        {"modified drawing refused before the close prompt", 1, true, {L""}, {}, nullptr,
         L"\nThe current drawing has been modified (DBMOD=1).The current drawing has been modified (DBMOD=1). "
         L"Please save (or reopen) the drawing and try again."},
        {"dialog cancelled", 0, false, {L""}, {}, nullptr, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvstandin::clearDbmod();
        if (c.dbmod)
            kvstandin::noteChange(c.dbmod);
        KvModal::Install();
        std::vector<std::wstring> args;
        if (c.pick) {
            // The dialog starts in the drawing's folder: the bare name finds the patch there.
            KvModal::Push(KvModal::answerShow);
            kvtest::Driver driver({[] {
                HWND dialog = VisibleDialog();
                if (!dialog)
                    return false;
                kvtest::captureWindow(dialog, L"arx-kvmergeapp-patch-dialog");
                HWND name = GetDlgItem(dialog, edt1);
                SetWindowTextW(name ? name : GetDlgItem(dialog, cmb13), L"fix 1.dwp");
                kvtest::postClick(GetDlgItem(dialog, IDOK));
                return true;
            }});
            args = Run(L"KVMERGEAPP", c.answers);
            EXPECT_FALSE(driver.timedOut());
        } else {
            args = Run(L"KVMERGEAPP", c.answers);
        }
        EXPECT_EQ(args, c.args);
        EXPECT_EQ(m_console.printed.rfind(intro, 0), 0u) << m_console.printed;
        EXPECT_NE(m_console.printed.find(c.said), std::wstring::npos) << m_console.printed;
        if (!c.pick) {
            EXPECT_EQ(m_console.printed, intro);
        }
        const wchar_t* queued = kvstandin::nextQueuedString();
        EXPECT_STREQ(queued ? queued : L"", c.queued ? c.queued : L"");
    }
}

// CSVIN is DXIMPORT's alias and says it reads a patch: the same open dialog for DWP patches, and
// DXIMPORT's help; CSVOUT's dialog is a save dialog.
TEST_F(HandoverCommands, ImportAliasAndCsvDialogs)
{
    Open(L"plan.dwg");
    struct Case {
        const wchar_t* command;
        bool save;
        const wchar_t* printed;
        const wchar_t* help;
    } cases[] = {
        {L"CSVIN", false,
         L"\nCSVIN imports the objects of a DWP drawing patch, as DXIMPORT does; it does not read a CSV file.",
         L"DXIMPORT"},
        {L"DXIMPORT", false, L"", L"DXIMPORT"},
        {L"CSVOUT", true, L"", L"CSVOUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command, c.command + wcslen(c.command)));
        KvModal::Install();
        EXPECT_TRUE(Run(c.command).empty());
        EXPECT_EQ(m_console.printed, c.printed);
        ASSERT_EQ(KvModal::GetCount(), 1);
        KvModalRecord asked = KvModal::GetRecord(0);
        EXPECT_EQ(asked.text, CString(L"CFileDialog"));
        // The record's top bit says save; an open dialog wants an existing file.
        EXPECT_EQ((asked.flags & 0x80000000u) != 0, c.save);
        EXPECT_EQ((asked.flags & OFN_PATHMUSTEXIST) != 0, !c.save);
        const wchar_t *file = nullptr, *topic = nullptr;
        ASSERT_TRUE(kvstandin::functionHelp(c.command, &file, &topic));
        EXPECT_STREQ(topic, c.help);
    }
}

} // namespace
