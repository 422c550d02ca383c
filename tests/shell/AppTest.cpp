// The application object in process: the command line into its record, the record handed to the
// engine and the account, the relaunch command line, the idle loop's jobs in their order and its quiet chores,
// swallowed message boxes, and the question before a script from outside the user's folders runs.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "CiMoxelApp.h"
#include "CiMoxelAppHooks.h"
#include "CiMoxelEngine.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelState.h"
#include "ACCOUNT.h"
#include "KvLaunchLine.h"
#include "kvmodal.h"
#include "TestSupport.h"

namespace {

CiMoxelApp theTestApp;

// Parses a command line (without the program) into a fresh record, as the framework does.
void parse(CiMoxelCommandLineInfo& info, const wchar_t* line)
{
    int argc = 0;
    std::wstring full = std::wstring(L"korvane.exe ") + line;
    LPWSTR* argv = CommandLineToArgvW(full.c_str(), &argc);
    for (int i = 1; i < argc; i++) {
        const wchar_t* arg = argv[i];
        bool flag = arg[0] == L'/' || arg[0] == L'-';
        info.ParseParam(flag ? arg + 1 : arg, flag, i == argc - 1);
    }
    LocalFree(argv);
}

void clearEngine()
{
    CiMoxelEngine::m_sCommandSwitch.Empty();
    CiMoxelEngine::m_sCommandFile.Empty();
    CiMoxelEngine::m_sCommandCentral.Empty();
    CiMoxelEngine::m_sCommandSections.Empty();
    CiMoxelEngine::m_iPatchFlag = 0;
    CiMoxelEngine::m_iCleanupFlag = 0;
    CiMoxelEngine::m_idHD = CiMoxelEngine::m_idPHD = 0;
    CiMoxelEngine::m_bPlugin = false;
}

// The engine's hand-over fields and the account id as one text, so that a check shows them all.
std::wstring engineFields()
{
    std::wostringstream text;
    text << L"switch=" << CiMoxelEngine::m_sCommandSwitch.GetString() << L" file=" << CiMoxelEngine::m_sCommandFile.GetString()
         << L" central=" << CiMoxelEngine::m_sCommandCentral.GetString() << L" sections="
         << CiMoxelEngine::m_sCommandSections.GetString() << std::hex << L" patch=" << CiMoxelEngine::m_iPatchFlag
         << L" cleanup=" << CiMoxelEngine::m_iCleanupFlag << L" hd=" << CiMoxelEngine::m_idHD << L" phd="
         << CiMoxelEngine::m_idPHD << std::dec << L" plugin=" << CiMoxelEngine::m_bPlugin << L" account=" << CA2W(CiMoxelDwgEngine::ACCOUNT.aid, CP_UTF8).operator LPWSTR();
    return text.str();
}

// The application's own record back to a start without arguments (records cannot be copied).
void resetRecord(CiMoxelCommandLineInfo& info)
{
    info.m_options = CiMoxelCommandOptions();
    info.m_sCommandFileOutput.Empty();
    info.m_sCommandFileExport.Empty();
    info.m_astrWords.RemoveAll();
    info.m_astrWordArgs.RemoveAll();
    info.m_astrDropped.RemoveAll();
    info.m_strFileName.Empty();
    info.m_nShellCommand = CCommandLineInfo::FileNew;
    info.m_nMode = CiMoxelCommandLineInfo::eModeNormal;
    info.m_bBatch = false;
}

TEST(AppCommandLine, SwitchWordsReachTheRecord)
{
    struct Case {
        const wchar_t* line;
        int mode;
        const wchar_t* fileName;
        const wchar_t* sw;     // m_sCommandSwitch
        const wchar_t* swFile; // m_sCommandFile
        unsigned __int64 patchFlag;
        bool hidden, batch, debugger, oda;
        int shellCommand;
    };
    const Case cases[] = {
        {L"/dxp=0x1F C:\\d\\a.dwg", 0, L"", L"DXP", L"C:\\d\\a.dwg", 0x1F, false, false, true, false, CCommandLineInfo::FileNew},
        {L"/dxp=1F C:\\d\\a.dwg", 0, L"", L"DXP", L"C:\\d\\a.dwg", 0x1F, false, false, true, false, CCommandLineInfo::FileNew},
        {L"/dxp", 0, L"", L"DXP", L"", 0, false, false, true, false, CCommandLineInfo::FileNew},
        {L"/kvshare C:\\p\\", 6, L"", L"KVSHARE", L"C:\\p\\", 0, false, false, true, false, CCommandLineInfo::FileNew},
        {L"/runq C:\\s\\a.qvb", 5, L"C:\\s\\a.qvb", L"", L"", 0, true, false, true, false, CCommandLineInfo::FileOpen},
        {L"/run C:\\s\\a.qvb", 4, L"C:\\s\\a.qvb", L"", L"", 0, false, false, true, false, CCommandLineInfo::FileOpen},
        {L"/hide /q /nod /oda x.qvt", 0, L"x.qvt", L"", L"", 0, true, true, false, true, CCommandLineInfo::FileOpen},
        {L"/?", 1, L"", L"", L"", 0, false, false, true, false, CCommandLineInfo::FileNew},
        {L"/ABOUT", 2, L"", L"", L"", 0, false, false, true, false, CCommandLineInfo::FileNew},
        {L"/regserver", 3, L"", L"", L"", 0, false, false, true, false, CCommandLineInfo::AppRegister},
        {L"/unregister /q", 0, L"", L"", L"", 0, false, true, true, false, CCommandLineInfo::AppUnregister},
        // A folder the shell quoted ("C:\p\") arrives with its last backslash read as an escape.
        {L"/kvsec \"C:\\p\\\"", 6, L"", L"KVSEC", L"C:\\p\\", 0, false, false, true, false, CCommandLineInfo::FileNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << CW2A(c.line).operator LPSTR());
        clearEngine();
        CiMoxelCommandLineInfo info;
        parse(info, c.line);
        EXPECT_EQ(info.m_nMode, c.mode);
        EXPECT_STREQ(info.m_strFileName.GetString(), c.fileName);
        EXPECT_STREQ(info.m_options.m_sCommandSwitch.GetString(), c.sw);
        EXPECT_STREQ(info.m_options.m_sCommandFile.GetString(), c.swFile);
        EXPECT_EQ(info.m_options.m_iPatchFlag, c.patchFlag);
        EXPECT_EQ(info.m_bHidden, c.hidden);
        EXPECT_EQ(info.m_bBatch, c.batch);
        EXPECT_EQ(info.m_bDebugger, c.debugger);
        EXPECT_EQ(info.m_bODA, c.oda);
        EXPECT_EQ(int(info.m_nShellCommand), c.shellCommand);
    }
}

TEST(AppCommandLine, SectionsHandlesCleanupAndAcs)
{
    CiMoxelCommandLineInfo info;
    parse(info, L"/dxd C:\\central /dxs=ENTITIES /dxbhd=1A /dxphd=0x2B");
    EXPECT_STREQ(info.m_options.m_sCommandSections.GetString(), L"ENTITIES");
    EXPECT_EQ(info.m_options.m_idHD, 0x1Au);
    EXPECT_EQ(info.m_options.m_idPHD, 0x2Bu);
    EXPECT_STREQ(info.m_options.m_sCommandCentral.GetString(), L"C:\\central");
    // /dxs, /dxbhd, /dxphd and /dxd leave the switch and its file alone.
    EXPECT_TRUE(info.m_options.m_sCommandSwitch.IsEmpty());
    EXPECT_STREQ(info.m_strAgentName.GetString(), L"Drawing");

    CiMoxelCommandLineInfo cleanup;
    parse(cleanup, L"/dxc out.dxf /acs=r");
    EXPECT_EQ(cleanup.m_options.m_iCleanupFlag, 0x700u);
    EXPECT_EQ(cleanup.m_options.m_fAC, -1);
    CiMoxelCommandLineInfo acs;
    parse(acs, L"/acs");
    EXPECT_EQ(acs.m_options.m_fAC, 1);
}

// The plug-in's own argument orders: value switches stand between a switch and its file, and a
// file reaches the switch before it that takes one.
TEST(AppCommandLine, PluginOrderPairsFilesWithTheirSwitches)
{
    struct Case {
        const wchar_t* line;
        const wchar_t* fileName;
        const wchar_t* sw;      // m_sCommandSwitch
        const wchar_t* swFile;  // m_sCommandFile
        const wchar_t* central; // m_sCommandCentral
        unsigned __int64 hd, phd;
    };
    const Case cases[] = {
        // CSV export with sections, HANDSEED and a drawing in a cloud folder.
        {L"/dxid=u1 \"C:\\p\\a.kvg\" -dxs=TABLES(LAYER),BLOCKS,ENTITIES -q -dxbhd=1F3 -dxd \"C:\\dc\\a.dwg\" -dxc "
         L"\"C:\\p\\a.csv\"",
         L"C:\\p\\a.kvg", L"DXC", L"C:\\p\\a.csv", L"C:\\dc\\a.dwg", 0x1F3, 0},
        {L"\"C:\\p\\a.kvg\" -dxs=\"R12,ENTITIES\" -q -dxbhd=1F3 -dxc \"C:\\p\\a.csv\"", L"C:\\p\\a.kvg", L"DXC",
         L"C:\\p\\a.csv", L"", 0x1F3, 0},
        // Compare form in custom-object mode: the earlier version follows the two handle seeds.
        {L"\"C:\\p\\a.kvg\" -dxp=0x1F -dxbhd=10 -dxphd=20 \"C:\\p\\a-bak.dxf\" -dxd \"C:\\dc\\a.dwg\"", L"C:\\p\\a.kvg",
         L"DXP", L"C:\\p\\a-bak.dxf", L"C:\\dc\\a.dwg", 0x10, 0x20},
        {L"\"C:\\p\\a.kvg\" -dxp \"C:\\p\\a-bak.dxf\"", L"C:\\p\\a.kvg", L"DXP", L"C:\\p\\a-bak.dxf", L"", 0, 0},
        {L"\"C:\\p\\a.dwg\" /kvm \"C:\\p\\b.dwp\"", L"C:\\p\\a.dwg", L"KVM", L"C:\\p\\b.dwp", L"", 0, 0},
        {L"/kvhist \"C:\\p\\a.dwg\"", L"", L"KVHIST", L"C:\\p\\a.dwg", L"", 0, 0},
        // A value switch takes no file: the path is the file name.
        {L"/dxs=ENTITIES C:\\p\\a.kvg", L"C:\\p\\a.kvg", L"", L"", L"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << CW2A(c.line).operator LPSTR());
        CiMoxelCommandLineInfo info;
        parse(info, c.line);
        EXPECT_STREQ(info.m_strFileName.GetString(), c.fileName);
        EXPECT_STREQ(info.m_options.m_sCommandSwitch.GetString(), c.sw);
        EXPECT_STREQ(info.m_options.m_sCommandFile.GetString(), c.swFile);
        EXPECT_STREQ(info.m_options.m_sCommandCentral.GetString(), c.central);
        EXPECT_EQ(info.m_options.m_idHD, c.hd);
        EXPECT_EQ(info.m_options.m_idPHD, c.phd);
        EXPECT_EQ(info.m_astrDropped.GetSize(), 0);
    }
}

// The export goes only to the CSV switch's own file: another switch's drawing is never written over.
TEST(AppCommandLine, ExportSwitchWithoutFileExportsNothing)
{
    struct Case {
        const wchar_t* line;
        UINT post;
        const wchar_t* exportFile;
    } cases[] = {
        {L"/dxd C:\\dc\\a.dwg /dxc", 0, L""},
        {L"/dxbhd=1F3 /dxd C:\\dc\\a.dwg /dxc C:\\p\\a.csv", 40987, L"C:\\p\\a.csv"},
    };
    CiMoxelApp& app = theTestApp;
    CiMoxelState shell(CiMoxelState::eStateShellCommand);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << CW2A(c.line).operator LPSTR());
        clearEngine();
        resetRecord(app.m_cmdInfo);
        parse(app.m_cmdInfo, c.line);
        app.HandOverCommandLine();
        app.m_nPostCommand = 0;
        EXPECT_TRUE(app.ProcessShellCommand(app.m_cmdInfo));
        EXPECT_EQ(app.m_nPostCommand, c.post);
        EXPECT_STREQ(app.m_cmdInfo.m_sCommandFileExport.GetString(), c.exportFile);
        EXPECT_STREQ(CiMoxelApp::CommandFileExport().GetString(), c.exportFile);
    }
    app.m_nPostCommand = 0;
    resetRecord(app.m_cmdInfo);
}

// Parsing fills the record only: the engine's fields and the account change when the program hands
// the record over, and then take all of its values.
TEST(AppCommandLine, EngineAndAccountChangeOnlyByTheHandOver)
{
    CiMoxelApp& app = theTestApp;
    ACCOUNT& account = CiMoxelDwgEngine::ACCOUNT;
    account.aid = "KEEP";
    clearEngine();
    resetRecord(app.m_cmdInfo);
    parse(app.m_cmdInfo, L"/plugin /dxid=ann /acs /dxs=ENTITIES /dxbhd=1A /dxphd=2B /dxd C:\\c\\a.dwg /dxc "
                         L"/dxp=0x1F C:\\p\\a-bak.dxf");
    const std::wstring untouched =
        L"switch= file= central= sections= patch=0 cleanup=0 hd=0 phd=0 plugin=0 account=KEEP";
    EXPECT_EQ(engineFields(), untouched);

    app.HandOverCommandLine();
    EXPECT_EQ(engineFields(), L"switch=DXP file=C:\\p\\a-bak.dxf central=C:\\c\\a.dwg sections=ENTITIES patch=1f "
                              L"cleanup=700 hd=1a phd=2b plugin=1 account=ANN");
    // How AutoCAD started the program stays with the program.
    EXPECT_EQ(CiMoxelApp::StartedByAutoCAD(), 1);

    account.clear(false, false);
    resetRecord(app.m_cmdInfo);
    clearEngine();
}

TEST(AppCommandLine, SecondFileNameIsKeptForReport)
{
    CiMoxelCommandLineInfo info;
    parse(info, L"first.qvt second.qvt");
    EXPECT_STREQ(info.m_strFileName.GetString(), L"first.qvt");
    ASSERT_EQ(info.m_astrDropped.GetSize(), 1);
    EXPECT_STREQ(info.m_astrDropped[0].GetString(), L"second.qvt");
}

TEST(AppCommandLine, AccountIdOnlyFromPluginHandOver)
{
    CiMoxelApp& app = theTestApp;
    ACCOUNT& account = CiMoxelDwgEngine::ACCOUNT;
    account.aid = "KEEP";
    clearEngine();
    resetRecord(app.m_cmdInfo);
    parse(app.m_cmdInfo, L"/dxid=other");
    app.HandOverCommandLine();
    EXPECT_STREQ(account.aid.GetString(), "KEEP");

    resetRecord(app.m_cmdInfo);
    parse(app.m_cmdInfo, L"/dxid=newid /plugin");
    app.HandOverCommandLine();
    EXPECT_TRUE(CiMoxelEngine::m_bPlugin);
    EXPECT_STREQ(account.aid.GetString(), "NEWID");
    account.clear(false, false);

    // The id keeps every character, as UTF-8.
    resetRecord(app.m_cmdInfo);
    parse(app.m_cmdInfo, L"/plugin /dxid=id-\u56f3\u9762");
    app.HandOverCommandLine();
    EXPECT_STREQ(account.aid.GetString(), "ID-\xe5\x9b\xb3\xe9\x9d\xa2");
    account.clear(false, false);
    resetRecord(app.m_cmdInfo);
    clearEngine();
}

// The command lines as the AutoCAD plug-in builds them: every file reaches its own switch, the
// sections and handle seeds their fields, and the handed-over user id the account.
TEST(AppCommandLine, PluginBuiltLinesReachTheirFields)
{
    using namespace kvlaunch;
    const std::wstring snap = L"C:\\DX\\P R\\dxf\\plan-s.dwg", dwg = L"C:\\DC\\ACCDocs\\P R\\plan.dwg";
    struct Case {
        const char* name;
        std::wstring line;
        const wchar_t* fileName;
        const wchar_t* sw;       // m_sCommandSwitch
        std::wstring swFile;     // m_sCommandFile
        const wchar_t* central;  // m_sCommandCentral
        const wchar_t* sections; // m_sCommandSections
        unsigned __int64 hd, phd, patchFlag;
        bool batch;
    } cases[] = {
        {"CSVOUT of a drawing in a cloud folder", ExportArgs(snap, kCsvSections, 0x1F3, dwg, L"C:\\o d\\plan.csv"),
         snap.c_str(), L"DXC", L"C:\\o d\\plan.csv", dwg.c_str(),
         L"TABLES(LAYER),TABLES(LTYPE),TABLES(STYLE),TABLES(DIMSTYLE),BLOCKS,ENTITIES", 0x1F3, 0, 0, true},
        {"CSVOUT elsewhere", ExportArgs(snap, kCsvSections, 0x1F3, L"", L"C:\\o\\plan.csv"), snap.c_str(), L"DXC",
         L"C:\\o\\plan.csv", L"", L"TABLES(LAYER),TABLES(LTYPE),TABLES(STYLE),TABLES(DIMSTYLE),BLOCKS,ENTITIES",
         0x1F3, 0, 0, true},
        {"-DXEDIT with a block filter", ExportArgs(snap, DxEditSections(L"BLOCKS(\"frame\")", true, false), 0x2A, L"", L""),
         snap.c_str(), L"", L"", L"", L"R12,BLOCKS('FRAME')", 0x2A, 0, 0, false},
        {"DXPATCH in custom-object mode from a cloud folder",
         CompareArgs(L"C:\\DX\\plan.dxf", 0x18FFFE, true, 0x10, 0x20, L"C:\\d\\plan-bak.dxf", dwg), L"C:\\DX\\plan.dxf",
         L"DXP", L"C:\\d\\plan-bak.dxf", dwg.c_str(), L"", 0x10, 0x20, 0x18FFFE, false},
        {"DXCOMPARE", CompareArgs(snap, 1, false, 0, 0, dwg, L""), snap.c_str(), L"DXP", dwg, L"", L"", 0, 0, 1, false},
        {"KVMERGEAPP", MergeAppArgs(dwg, L"C:\\p\\fix 1.dwp"), dwg.c_str(), L"KVM", L"C:\\p\\fix 1.dwp", L"", L"", 0,
         0, 0, false},
        {"KVHISTORY", WorkshareArgs(L"/kvhist", true, dwg), L"", L"KVHIST", dwg, L"", L"", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CiMoxelCommandLineInfo info;
        parse(info, c.line.c_str());
        EXPECT_STREQ(info.m_strFileName.GetString(), c.fileName);
        EXPECT_STREQ(info.m_options.m_sCommandSwitch.GetString(), c.sw);
        EXPECT_STREQ(info.m_options.m_sCommandFile.GetString(), c.swFile.c_str());
        EXPECT_STREQ(info.m_options.m_sCommandCentral.GetString(), c.central);
        EXPECT_STREQ(info.m_options.m_sCommandSections.GetString(), c.sections);
        EXPECT_EQ(info.m_options.m_idHD, c.hd);
        EXPECT_EQ(info.m_options.m_idPHD, c.phd);
        EXPECT_EQ(info.m_options.m_iPatchFlag, c.patchFlag);
        EXPECT_EQ(info.m_bBatch, c.batch);
        EXPECT_EQ(info.m_astrDropped.GetSize(), 0);
    }

    CiMoxelApp& app = theTestApp;
    ACCOUNT& account = CiMoxelDwgEngine::ACCOUNT;
    account.clear(false, false);
    clearEngine();
    resetRecord(app.m_cmdInfo);
    parse(app.m_cmdInfo, (UserIdPrefix(L"Jo Doe") + L"/about").c_str());
    app.HandOverCommandLine();
    EXPECT_EQ(app.m_cmdInfo.m_nMode, int(CiMoxelCommandLineInfo::eModeAbout));
    EXPECT_STREQ(account.aid.GetString(), "JO DOE");
    account.clear(false, false);
    resetRecord(app.m_cmdInfo);
    clearEngine();
}

// Switches and their paths keep characters outside the ANSI code page: Latin with diacritics,
// Cyrillic and CJK.
TEST(AppCommandLine, SwitchTextsKeepEveryCharacter)
{
    CiMoxelCommandLineInfo info;
    parse(info, L"/dxd \"C:\\J\u00fcrgen \u00d6\u00dfwald\\\u041f\u0440\u043e\u0435\u043a\u0442\u044b\" /dxs=ENTITIES,\u56f3\u9762");
    EXPECT_STREQ(info.m_options.m_sCommandSections.GetString(), L"ENTITIES,\u56f3\u9762");
    EXPECT_STREQ(info.m_options.m_sCommandCentral.GetString(),
                 L"C:\\J\u00fcrgen \u00d6\u00dfwald\\\u041f\u0440\u043e\u0435\u043a\u0442\u044b");

    // The narrow form is UTF-8.
    CiMoxelCommandLineInfo narrow;
    narrow.ParseParam("dxs=\xe5\x9b\xb3\xe9\x9d\xa2", TRUE, TRUE);
    EXPECT_STREQ(narrow.m_options.m_sCommandSections.GetString(), L"\u56f3\u9762");
}

TEST(AppRelaunch, ArgumentsSurviveTheWindowsParser)
{
    const std::vector<std::wstring> args = {
        L"C:\\Folder\\", L"a \"quoted\" name.dwg", L"/hide", L"C:\\with space\\x.dwg", L"", L"tail\\\\",
        L"back\\\"slash", L"/acs=1", L"-acs", L"/ACS=kept"};
    std::vector<const wchar_t*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    CString line = CiMoxelApp::BuildRelaunchCommandLine(int(argv.size()), argv.data());
    std::wstring full = L"korvane.exe " + std::wstring(line.GetString());
    int argc = 0;
    LPWSTR* parsed = CommandLineToArgvW(full.c_str(), &argc);
    std::vector<std::wstring> back(parsed + 1, parsed + argc);
    LocalFree(parsed);
    // The lower-case ACS switches are dropped (the relaunch appends its own), the rest come back.
    std::vector<std::wstring> expected = {args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[9]};
    EXPECT_EQ(back, expected);
}

// ---- Idle loop ----

class IdleTest : public testing::Test {
protected:
    void SetUp() override
    {
        app.m_bFirstIdleDone = true;
        app.m_nIdleTicks = 0;
        app.ClearIdleQueue();
        app.m_cmdInfo.m_bHidden = false;
        app.m_cmdInfo.m_bBatch = false;
        app.m_cmdInfo.m_bDeferred = false;
        app.m_cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
        CiMoxelApp::s_bCleanupDone = false;
        CiMoxelApp::s_bSignInRefreshed = true;
        CiMoxelState::m_fState &= ~CiMoxelState::eStateStartup;
        ASSERT_TRUE(window.CreateEx(0, L"STATIC", L"idle", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        app.m_pMainWnd = &window;
    }
    void TearDown() override
    {
        app.m_pMainWnd = nullptr;
        window.DestroyWindow();
    }
    // The WM_COMMAND ids posted to the main window since the last call.
    std::vector<UINT> posted()
    {
        std::vector<UINT> ids;
        MSG msg;
        while (PeekMessageW(&msg, window.GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE))
            ids.push_back(UINT(LOWORD(msg.wParam)));
        MSG other;
        while (PeekMessageW(&other, window.GetSafeHwnd(), 0, 0, PM_REMOVE)) {
        }
        return ids;
    }
    CiMoxelApp& app = theTestApp;
    CWnd window;
};

TEST_F(IdleTest, PostedCommandGoesOnceAndStartupEndsInTheSameCall)
{
    CiMoxelState::m_fState |= CiMoxelState::eStateStartup;
    app.m_nPostCommand = 41433;
    EXPECT_TRUE(app.IsStartupPending(false));
    EXPECT_TRUE(app.OnIdle(1));
    EXPECT_EQ(posted(), std::vector<UINT>{41433});
    EXPECT_EQ(CiMoxelState::m_fState & CiMoxelState::eStateStartup, 0);
    EXPECT_FALSE(app.IsStartupPending(true));
    EXPECT_EQ(app.m_nIdleTicks, 0); // not a quiet call
}

TEST_F(IdleTest, LargeTableIsFreedInPieces)
{
    IRbl* table = new IRbl;
    for (int i = 0; i < 250000; i++)
        table->append(IRb(short(i % 100)));
    CiMoxelApp::QueueResbufForRelease(table); // the rows move into a table of the queue
    delete table;
    std::vector<int> counts;
    for (int call = 0; call < 3; call++) {
        EXPECT_TRUE(app.OnIdle(1));
        int left = app.m_releaseQueue.IsEmpty() ? 0 : static_cast<IRbl*>(app.m_releaseQueue.GetTail())->count();
        counts.push_back(left);
    }
    EXPECT_EQ(counts, (std::vector<int>{147600, 45200, 0}));
    EXPECT_TRUE(app.m_releaseQueue.IsEmpty());
}

// The engine's cleanup, which passes over a listed folder that is no working folder at each run and
// is done once none is left: two listed, it runs at 150 and 200 and says it is done at 250.
TEST_F(IdleTest, CleanupRunsEveryFiftyQuietCallsUntilItIsDone)
{
    kvtest::TempFolder temp;
    const std::wstring first = temp / L"plain1\\", second = temp / L"plain2\\";
    ASSERT_TRUE(CreateDirectoryW(first.c_str(), nullptr) && CreateDirectoryW(second.c_str(), nullptr));
    const CString before = app.GetProfileString(L"DxSettings", L"KvDotDxList", L"");
    const int days = CiMoxelDwgEngine::nKvDotDxDays;
    CiMoxelDwgEngine::nKvDotDxDays = 14;
    app.WriteProfileString(L"DxSettings", L"KvDotDxList", CString(first.c_str()) + L";" + second.c_str());
    int doneAt = -1;
    for (int i = 0; i < 400; i++) {
        EXPECT_FALSE(app.OnIdle(1)); // quiet: nothing more to do
        if (doneAt < 0 && CiMoxelApp::s_bCleanupDone) doneAt = app.m_nIdleTicks - 1;
    }
    EXPECT_EQ(doneAt, 250);
    EXPECT_EQ(app.m_nIdleTicks, 400);
    CiMoxelDwgEngine::nKvDotDxDays = days;
    app.WriteProfileString(L"DxSettings", L"KvDotDxList", before);
}

TEST_F(IdleTest, HiddenStartQuitsFromTheTenthQuietCall)
{
    app.m_cmdInfo.m_bHidden = true;
    std::vector<UINT> perCall;
    for (int i = 0; i < 12; i++) {
        app.OnIdle(1);
        std::vector<UINT> ids = posted();
        perCall.push_back(ids.empty() ? 0 : ids[0]);
    }
    std::vector<UINT> expected(12, 0);
    expected[9] = expected[10] = expected[11] = 40979;
    EXPECT_EQ(perCall, expected);
}

TEST_F(IdleTest, FirstCallComesBeforeEverythingElse)
{
    app.m_bFirstIdleDone = false;
    app.m_nPostCommand = 41003;
    EXPECT_TRUE(app.OnIdle(0));
    EXPECT_TRUE(app.m_bFirstIdleDone);
    EXPECT_TRUE(posted().empty()); // the posted command waits for a later call
    app.OnIdle(1);
    EXPECT_EQ(posted(), std::vector<UINT>{41003});
}

// ---- Message boxes ----

TEST(AppMessageBoxes, SuppressedBoxesAreSwallowedThenShown)
{
    KvModal::Install();
    theTestApp.m_nSuppressBoxes = 2;
    EXPECT_EQ(theTestApp.DoMessageBox(L"one", MB_OK, 0), IDCANCEL);
    EXPECT_EQ(theTestApp.DoMessageBox(L"two", MB_OK, 0), IDCANCEL);
    KvModal::Push(IDOK);
    EXPECT_EQ(theTestApp.DoMessageBox(L"three", MB_OK, 0), IDOK);
    ASSERT_EQ(KvModal::GetCount(), 1);
    EXPECT_STREQ(KvModal::GetRecord(0).text.GetString(), L"three");

    // Save All answers Yes/No/Cancel questions with Yes, unseen.
    KvModal::ClearRecords();
    {
        CiMoxelState saveAll(CiMoxelState::eStateSaveAll);
        EXPECT_EQ(theTestApp.DoMessageBox(L"save?", MB_YESNOCANCEL, 0), IDYES);
    }
    EXPECT_EQ(KvModal::GetCount(), 0);
    KvModal::Remove();
}

// ---- Scripts from outside the user's folders ----

TEST(AppOutsideScript, AskedOncePerContentAndRememberedByHash)
{
    KvModal::Install();
    if (!theTestApp.m_pszRegistryKey)
        theTestApp.SetRegistryKey(L"tarnwick-test");
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring outside = std::wstring(temp) + L"kv_outside_script.qvb";
    ASSERT_TRUE(kvtest::writeFileBytes(outside, "Sub Main\r\nEnd Sub\r\n"));
    theTestApp.WriteProfileString(L"Trusted Scripts", nullptr, nullptr);

    KvModal::Push(IDNO);
    EXPECT_FALSE(theTestApp.ConfirmOutsideScript(outside.c_str()));
    KvModal::Push(IDYES);
    EXPECT_TRUE(theTestApp.ConfirmOutsideScript(outside.c_str()));
    EXPECT_TRUE(theTestApp.ConfirmOutsideScript(outside.c_str())); // remembered: no question
    EXPECT_EQ(KvModal::GetCount(), 2);
    EXPECT_NE(KvModal::GetRecord(0).text.Find(L"outside your own folders"), -1);

    // Changed content is another script: asked again (the default answer is No).
    ASSERT_TRUE(kvtest::writeFileBytes(outside, "Sub Main\r\nMsgBox 1\r\nEnd Sub\r\n"));
    EXPECT_FALSE(theTestApp.ConfirmOutsideScript(outside.c_str()));
    EXPECT_EQ(KvModal::GetCount(), 3);

    // A script in the user's own folders runs without a question.
    wchar_t profile[MAX_PATH];
    GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    std::wstring own = std::wstring(profile) + L"\\kv_own_script.qvb";
    ASSERT_TRUE(kvtest::writeFileBytes(own, "Sub Main\r\nEnd Sub\r\n"));
    EXPECT_TRUE(theTestApp.ConfirmOutsideScript(own.c_str()));
    EXPECT_EQ(KvModal::GetCount(), 3);
    DeleteFileW(outside.c_str());
    DeleteFileW(own.c_str());
    theTestApp.WriteProfileString(L"Trusted Scripts", nullptr, nullptr);
    KvModal::Remove();
}

} // namespace

// The start-up check names each connection the program did not make: here, a program without grid
// documents and agents; a connection handed in counts as made.
TEST(AppConnections, MissingConnectionsAreNamed)
{
    theTestApp.ConnectGridDocuments(CiMoxelGridConnection());
    CStringArray missing;
    theTestApp.CheckConnections(missing);
    std::vector<std::wstring> names;
    for (INT_PTR i = 0; i < missing.GetSize(); i++)
        names.emplace_back(missing[i].GetString());
    auto has = [&](const wchar_t* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    EXPECT_TRUE(has(L"grid documents: go to a cell"));
    EXPECT_TRUE(has(L"grid documents: current cell"));
    EXPECT_TRUE(has(L"grid documents: templates"));
    EXPECT_TRUE(has(L"drawing patches: grid documents and agents"));
    CiMoxelGridConnection grids;
    grids.gotoCell = [](CDocument*, int, long) {};
    theTestApp.ConnectGridDocuments(grids);
    theTestApp.CheckConnections(missing);
    for (INT_PTR i = 0; i < missing.GetSize(); i++)
        EXPECT_NE(missing[i], L"grid documents: go to a cell");
    EXPECT_GT(missing.GetSize(), 0);
    theTestApp.ConnectGridDocuments(CiMoxelGridConnection());
}
