// Real runs of the stand-in program in place of AutoCAD, its console and ODA File Converter: the
// waits for files another process writes, the log put in place, the export's handle seed, the
// converter's own DXF name, the import's backup, and starts for the user.
#include "ConvertSupport.h"
#include "MessageCapture.h"
#include "MoxelDwgConvert.h"

#include <gtest/gtest.h>

using namespace convtest;
using kvdwg::Convert;

namespace {

class ConvertRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPoll = Convert::msPoll;
        Convert::msPoll = 50;
        CiMoxelDwgEngine::sKvLocalCache = (temp.path() + L"KV\\").c_str();
        CiMoxelDwgEngine::sAcProd = L"ACAD";
        CiMoxelDwgEngine::sAcProfile = L"";
        CiMoxelDwgEngine::sAcDemandload = L"0 - Disabled (ObjectDBX)";
        CiMoxelDwgEngine::bDbx = 0;
        CiMoxelDwgEngine::m_bR12 = false;
        CiMoxelDwgEngine::bAcDxAudit = false;
        CreateDirectoryW((temp / L"p").c_str(), nullptr);
        drawing = temp / L"p\\plan.dwg";
        kvtest::writeFileBytes(drawing, "version 2");
        CiDxRepo::clear(true);
    }
    void TearDown() override { Convert::msPoll = savedPoll; }

    // A file of a kind in the drawing's working folder.
    std::wstring named(const std::wstring& file, CiDxRepo::edirt kind, const wchar_t* base = nullptr)
    {
        CString name;
        EXPECT_TRUE(CiDxRepo::dxfilename(&name, file.c_str(), kind, nullptr, base, false, true, true));
        return name.GetString();
    }

    kvtest::TempFolder temp;
    SavedSettings settings;
    kvtest::MessageCapture capture;
    std::wstring drawing;
    unsigned savedPoll = 1000;
};

bool hasLine(const kvtest::MessageCapture& capture, const CString& text)
{
    return capture.hasExactly(text);
}

} // namespace

TEST_F(ConvertRun, WaitsForAFileAnotherProcessWrites)
{
    const std::wstring file = temp / L"out.dxf";
    const CString text = L"Waiting for " + CString(file.c_str()) + L". Press ESC or wait 30s to cancel";

    // Never written: the text shows from the 4th poll on, the 31st poll cancels.
    EXPECT_FALSE(Convert::waitForFile(file.c_str(), 30, 90));
    EXPECT_TRUE(CiMoxelEngine::m_bCancelled);
    EXPECT_TRUE(capture.has(L"Cancelled."));
    EXPECT_FALSE(hasLine(capture, text + L"..."));
    EXPECT_TRUE(hasLine(capture, text + L"...."));
    EXPECT_TRUE(hasLine(capture, text + CString(L'.', 31)));
    EXPECT_FALSE(hasLine(capture, text + CString(L'.', 32)));
    CiMoxelEngine::m_bCancelled = false;

    // Written and held open by its writer for a while: the wait goes on until it is closed.
    FakeProgram writer(temp / L"w\\", L"writer.exe");
    writer.actions(L"hold\t" + file + L"\t1500\n");
    ASSERT_TRUE(iWinExec(writer.path().c_str(), L"", nullptr, 0));
    EXPECT_TRUE(Convert::waitForFile(file.c_str(), 30, 90)) << capture.allUtf8();
    EXPECT_TRUE(capture.has(L"_")) << capture.allUtf8();
    HANDLE alone = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, alone);
    CloseHandle(alone);

    // Escape waiting in the queue cancels at the first poll.
    DeleteFileW(file.c_str());
    PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(Convert::waitForFile(file.c_str(), 30, 90));
    EXPECT_TRUE(CiMoxelEngine::m_bCancelled);
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
    }
}

TEST_F(ConvertRun, LogPutUnderItsExpectedName)
{
    const std::wstring folder = temp / L"log\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    kvtest::writeFileBytes(folder + L"plan_a.log", "older");
    kvtest::writeFileBytes(folder + L"plan_b.log", "newer");
    HANDLE h = CreateFileW((folder + L"plan_a.log").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    FILETIME old = {0x10000000, 0x01D00000};
    SetFileTime(h, nullptr, nullptr, &old);
    CloseHandle(h);

    const std::wstring log = folder + L"plan.log";
    EXPECT_TRUE(Engine::logwrangler(log.c_str()));
    EXPECT_EQ("newer", kvtest::readFileBytes(log));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"plan_a.log").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"plan_b.log").c_str()));
    // In place already: left alone.
    kvtest::writeFileBytes(folder + L"plan_c.log", "other");
    EXPECT_TRUE(Engine::logwrangler(log.c_str()));
    EXPECT_EQ("newer", kvtest::readFileBytes(log));
    // No AutoCAD log at all is no success.
    EXPECT_FALSE(Engine::logwrangler((folder + L"none.log").c_str()));
}

// The console exports into the drawing's working-folder DXF (none named by the caller), the first
// export's DXF is kept aside, and the console's log gives the handle seed.
TEST_F(ConvertRun, ConsoleExportLearnsTheHandleSeed)
{
    FakeProgram console(temp / L"acad\\", L"accoreconsole.exe");
    CiMoxelDwgEngine::sAcCoreExe = console.path().c_str();
    const std::wstring dxf = named(drawing, CiDxRepo::dxDxf);
    const std::wstring logFolder = fngetpbe(named(drawing, CiDxRepo::dxLog).c_str(), FN_FOLDER).GetString();
    kvtest::writeFileBytes(dxf, "first export");
    console.actions(L"write\t" + logFolder + L"plan_1.log\tCommand: \\n"
                    L"1A2F. Enter a positive decimal offset or zero for none <0>: 0\\n\n"
                    L"write\t" + dxf + L"\t0\\nEOF\\n\n");

    CString out;
    CiDxRepo::m_nIDhsdwg = 0;
    ASSERT_TRUE(CiMoxelDwgEngine::dxfout(drawing.c_str(), &out)) << capture.allUtf8();
    EXPECT_EQ(CString(dxf.c_str()), out);
    EXPECT_EQ(0x1A2Fu, CiDxRepo::m_nIDhsdwg);
    EXPECT_EQ("first export", kvtest::readFileBytes(dxf + L"-bak"));
    EXPECT_EQ("0\nEOF\n", kvtest::readFileBytes(dxf));

    CString slashed = drawing.c_str();
    slashed.Replace(L'\\', L'/');
    const std::wstring script = named(drawing, CiDxRepo::dxScr, L"kv-dxfout");
    EXPECT_NE(std::string::npos, console.args().find(utf8(L" /i \"" + slashed + L"\" /readonly /s \"" +
                                                          script.c_str() + L"\" /product ACAD")))
        << console.args();
    CString slashedDxf = dxf.c_str();
    slashedDxf.Replace(L'\\', L'/');
    EXPECT_NE(std::string::npos, textOf(script).find(utf8(L"_.DXFOUT \"" + slashedDxf + L"\" _V 2013 16\n")));

    // A second export replaces the DXF and leaves the first one's backup alone.
    EXPECT_TRUE(CiMoxelDwgEngine::dxfout(drawing.c_str(), &out)) << capture.allUtf8();
    EXPECT_EQ("first export", kvtest::readFileBytes(dxf + L"-bak"));
}

// A drawing the program cannot open fails the export with the program's reason, at once and with no
// DXF: whether the console ends (its reason in the drawing's log), the full program exports its
// start-up drawing instead, or the converter ends with its reason in a report of the run.
TEST_F(ConvertRun, ExportOfAnUnreadableDrawingFailsWithItsReason)
{
    const std::wstring dxf = named(drawing, CiDxRepo::dxDxf);
    const std::wstring logFolder = fngetpbe(named(drawing, CiDxRepo::dxLog).c_str(), FN_FOLDER).GetString();
    const std::wstring dxfFolder = fngetpbe(dxf.c_str(), FN_FOLDER).GetString();
    const wchar_t* reason = L"Error: the drawing \"plan.dwg\" cannot be opened (eBadDwgHeader).";
    struct Case {
        const wchar_t* program;
        std::wstring actions;
    } cases[] = {
        {L"accoreconsole.exe", L"write\t" + logFolder + L"plan_1.log\t" + reason + L"\\n\n"},
        {L"accoreconsole.exe", L"write\t" + logFolder + L"plan_2.log\t" + reason + L"\\n\n"
                               L"write\t" + logFolder + L"Drawing1_1.log\tCommand: _.DXFOUT\\n\n"
                               L"write\t" + dxf + L"\t0\\nSECTION\\n0\\nEOF\\n\n"},
        {L"ODAFileConverter.exe", L"write\t" + dxfFolder + L"ODAFileConverter_20261216_070000.err\t" + reason +
                                      L"\\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CW2A(c.program)));
        FakeProgram program(temp / (std::wstring(c.program) + L"\\"), c.program);
        CiMoxelDwgEngine::sAcCoreExe = program.path().c_str();
        program.actions(c.actions);
        capture.messages().clear();
        CString out;
        EXPECT_FALSE(CiMoxelDwgEngine::dxfout(drawing.c_str(), &out));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dxf.c_str()));
        EXPECT_TRUE(capture.has(CString(L"Cannot read drawing: ") + reason)) << capture.allUtf8();
        EXPECT_FALSE(capture.has(L"Cancelled.")) << capture.allUtf8();
        CiMoxelEngine::m_bCancelled = false;
    }
}

// ODA File Converter writes "<drawing base>.dxf"; the export waits for that name and gives the DXF
// the name it promised (here that of a backup drawing, "plan-bak.dxf").
TEST_F(ConvertRun, ConverterOutputTakesTheExpectedName)
{
    FakeProgram oda(temp / L"oda\\", L"ODAFileConverter.exe");
    CiMoxelDwgEngine::sAcCoreExe = oda.path().c_str();
    const std::wstring bak = temp / L"p\\plan.bak";
    kvtest::writeFileBytes(bak, "backup drawing");
    const std::wstring dxf = named(bak, CiDxRepo::dxDxf);
    const std::wstring written = fngetpbe(dxf.c_str(), FN_FOLDER).GetString() + std::wstring(L"plan.dxf");
    ASSERT_NE(dxf, written);
    oda.actions(L"write\t" + written + L"\t0\\nEOF\\n\n");

    CString out;
    ASSERT_TRUE(CiMoxelDwgEngine::dxfout(bak.c_str(), &out)) << capture.allUtf8();
    EXPECT_EQ(CString(dxf.c_str()), out);
    EXPECT_EQ("0\nEOF\n", kvtest::readFileBytes(dxf));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(written.c_str()));
    EXPECT_NE(std::string::npos, oda.args().find("\"ACAD2018\" \"DXF\" \"0\" \"0\" \"plan.bak\"")) << oda.args();
}

// The import saves beside the drawing; only a save that worked replaces it, keeping the version it
// replaces as the backup (also over an older backup). A failed run leaves the drawing and its
// backup as they were, however often it fails.
TEST_F(ConvertRun, ImportReplacesTheDrawingOnlyOnSuccess)
{
    FakeProgram console(temp / L"acad\\", L"accoreconsole.exe");
    CiMoxelDwgEngine::sAcCoreExe = console.path().c_str();
    const std::wstring dxf = temp / L"p\\plan.dxf";
    const std::wstring backup = temp / L"p\\plan.kv.bak";
    const std::wstring saved = Convert::importTarget(drawing.c_str()).GetString();
    EXPECT_EQ(temp / L"p\\.plan.kvsave.dwg", saved);
    kvtest::writeFileBytes(dxf, "0\nEOF\n");
    kvtest::writeFileBytes(backup, "version 1");
    const std::wstring logFolder = fngetpbe(named(dxf, CiDxRepo::dxLog).c_str(), FN_FOLDER).GetString();
    console.actions(L"write\t" + saved + L"\tversion 3\n"
                    L"write\t" + logFolder + L"plan_1.log\tCommand: \\nRegenerating model.\\nCommand: _.DELAY 1000\\n\n");

    int status = 0;
    CStringA error;
    EXPECT_FALSE(CiMoxelDwgEngine::dxfin(L"p\\plan.dxf", drawing.c_str(), &status, &error, false));
    EXPECT_EQ(0, status);

    ASSERT_TRUE(CiMoxelDwgEngine::dxfin(dxf.c_str(), drawing.c_str(), &status, &error, false)) << capture.allUtf8();
    EXPECT_EQ(5100, status);
    EXPECT_EQ("version 3", kvtest::readFileBytes(drawing));
    EXPECT_EQ("version 2", kvtest::readFileBytes(backup));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(saved.c_str()));
    const std::string script = textOf(named(dxf, CiDxRepo::dxScr, L"kv-core"));
    EXPECT_NE(std::string::npos, script.find(utf8(L"_.SAVEAS _2013 \"" + CString(saved.c_str()) + L"\"\n")))
        << script;
    EXPECT_EQ(std::string::npos, script.find("_YES"));
    EXPECT_NE(std::string::npos, console.args().find(" /s \"")) << console.args();

    // Failed runs, twice each: the log reports an error (the console saved an empty drawing all the
    // same), or the log is clean but nothing was saved. Drawing and backup stay as they were.
    struct Case {
        const wchar_t* actions;
        int status;
        const char* error;
    } cases[] = {
        {L"write\t%s\tempty drawing\nwrite\t%lplan_2.log\tInvalid group code 999 on line 12\\n_.DELAY\\n\n", -5001,
         "Invalid group code 999 on line 12"},
        {L"write\t%lplan_3.log\tCommand: _.DELAY 1000\\nCannot save: disk full\\n\n", -5002, nullptr},
    };
    for (const Case& c : cases) {
        CString actions = c.actions;
        actions.Replace(L"%s", saved.c_str());
        actions.Replace(L"%l", logFolder.c_str());
        console.actions(actions.GetString());
        for (int run = 0; run < 2; run++) {
            SCOPED_TRACE(c.status);
            EXPECT_FALSE(CiMoxelDwgEngine::dxfin(dxf.c_str(), drawing.c_str(), &status, &error, false));
            EXPECT_EQ(c.status, status);
            if (c.error)
                EXPECT_STREQ(c.error, error.GetString());
            else
                EXPECT_NE(-1, error.Find("not saved")) << error.GetString();
            EXPECT_EQ("version 3", kvtest::readFileBytes(drawing));
            EXPECT_EQ("version 2", kvtest::readFileBytes(backup));
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(saved.c_str()));
        }
    }
    EXPECT_TRUE(capture.has(L"Invalid group code 999 on line 12"));
}

// Through the full program (no console) the script's end is confirmed, and the program's own end is
// waited for before its log is read: a program still writing after the confirmation (a loaded
// machine) is not taken for one that wrote no log.
TEST_F(ConvertRun, ImportThroughTheFullProgramWaitsForItsEnd)
{
    FakeProgram acad(temp / L"acad\\", L"acad.exe");
    CiMoxelDwgEngine::sAcCoreExe = acad.path().c_str();
    const std::wstring dxf = temp / L"p\\plan.dxf";
    const std::wstring saved = Convert::importTarget(drawing.c_str()).GetString();
    kvtest::writeFileBytes(dxf, "0\nEOF\n");
    const std::wstring logFolder = fngetpbe(named(dxf, CiDxRepo::dxLog).c_str(), FN_FOLDER).GetString();
    acad.actions(L"sleep\t3000\nwrite\t" + saved + L"\tversion 3\n"
                 L"write\t" + logFolder + L"plan_1.log\tCommand: \\nRegenerating model.\\nCommand: _.DELAY 1000\\n\n");
    int status = 0;
    CStringA error;
    ASSERT_TRUE(CiMoxelDwgEngine::dxfin(dxf.c_str(), drawing.c_str(), &status, &error, false))
        << status << " " << error.GetString() << "\n" << capture.allUtf8();
    EXPECT_EQ(5100, status);
    EXPECT_EQ("version 3", kvtest::readFileBytes(drawing));
}

TEST_F(ConvertRun, StartsForTheUser)
{
    FakeProgram acad(temp / L"acad\\", L"acad.exe");
    FakeProgram viewer(temp / L"view\\", L"dwgviewr.exe");
    CiMoxelDwgEngine::sAcExe = acad.path().c_str();
    CiMoxelDwgEngine::sAcViewExe = viewer.path().c_str();

    // A read-only drawing opened by the script is confirmed with "_YES".
    SetFileAttributesW(drawing.c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(CiMoxelDwgEngine::acad(drawing.c_str(), L"(princ)", L"kv-open", false)) << capture.allUtf8();
    SetFileAttributesW(drawing.c_str(), FILE_ATTRIBUTE_NORMAL);
    const std::wstring script = named(drawing, CiDxRepo::dxScr, L"kv-open");
    EXPECT_EQ(utf8(L"_.OPEN \"" + CString(drawing.c_str()) + L"\"\n_YES _.DELAY 1000 (princ)"), textOf(script));
    EXPECT_TRUE(CiMoxelDwgEngine::acad(drawing.c_str(), L"(princ)", L"kv-open", true));
    EXPECT_EQ("_.DELAY 1000 (princ)", textOf(script));
    const std::string args = acad.args(2);
    const size_t second = args.find('\n') + 1;
    EXPECT_NE(std::string::npos, args.find(" /product ACAD /nologo\n")) << args;
    EXPECT_EQ(std::string::npos, args.find("/nologo", second)) << args;
    EXPECT_NE(std::string::npos, args.find(utf8(L"\"" + CString(drawing.c_str()) + L"\" /b \""), second)) << args;

    // The viewer: " /nologo" from the second call on, " /product" only for acad.exe.
    EXPECT_TRUE(CiMoxelDwgEngine::viewdrawing(drawing.c_str(), false));
    EXPECT_TRUE(CiMoxelDwgEngine::viewdrawing(drawing.c_str(), false));
    const std::string views = viewer.args(2);
    EXPECT_EQ(std::string::npos, views.find("/product")) << views;
    EXPECT_EQ(std::string::npos, views.substr(0, views.find('\n')).find("/nologo")) << views;
    EXPECT_NE(std::string::npos, views.find(" /nologo\n")) << views;
    EXPECT_TRUE(CiMoxelDwgEngine::viewdrawing(drawing.c_str(), true));
    EXPECT_NE(std::string::npos, acad.args(3).find("\" /product ACAD /nologo\n")) << acad.args(3);

    // Nothing started is no success.
    CiMoxelDwgEngine::sAcExe = (temp / L"none\\acad.exe").c_str();
    EXPECT_FALSE(Engine::acuser(drawing.c_str(), script.c_str(), true));
    EXPECT_FALSE(CiMoxelDwgEngine::viewdrawing(drawing.c_str(), true));
    EXPECT_TRUE(capture.has(L"ERROR: Cannot start "));
}

// A quote or line break in a setting or path would add switches or script commands: refused, and
// nothing is started or written.
TEST_F(ConvertRun, UnsafeSettingsStartNothing)
{
    FakeProgram console(temp / L"acad\\", L"accoreconsole.exe");
    CiMoxelDwgEngine::sAcCoreExe = console.path().c_str();
    CiMoxelDwgEngine::sAcExe = console.path().c_str();
    const std::wstring script = temp / L"p\\kv.scr";
    struct Case {
        CString* setting;
        const wchar_t* value;
        const wchar_t* drawingPath;
        bool userStart; // the user's AutoCAD reads it too (it runs under the user's own profile)
    };
    const Case cases[] = {
        {&CiMoxelDwgEngine::sAcProfile, L"KORVANE\" /s \"C:\\evil.scr", nullptr, false},
        {&CiMoxelDwgEngine::sAcProd, L"ACAD\n_.ERASE", nullptr, true},
        {nullptr, nullptr, L"C:\\p\\plan.dwg\"\r\n_.ERASE _ALL", true},
    };
    for (const Case& c : cases) {
        CString saved;
        if (c.setting) {
            saved = *c.setting;
            *c.setting = c.value;
        }
        const wchar_t* path = c.drawingPath ? c.drawingPath : drawing.c_str();
        EXPECT_FALSE(Engine::accore(path, script.c_str(), nullptr, nullptr, true));
        if (c.userStart) {
            EXPECT_FALSE(Engine::acuser(path, script.c_str(), true));
            EXPECT_FALSE(CiMoxelDwgEngine::acad(path, L"", L"kv-open", false));
        }
        if (c.setting)
            *c.setting = saved;
    }
    EXPECT_TRUE(capture.has(L"holds a double quote or a line break"));
    Sleep(500);
    EXPECT_EQ("", kvtest::readFileBytes(temp / L"acad\\args.txt"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(named(drawing, CiDxRepo::dxScr, L"kv-open").c_str()));
}

// The scripting profile is made current by the run's switches; afterwards the user's profile is
// current again and the scripting profile's log is switched back off into its old folder.
TEST_F(ConvertRun, ScriptingProfileIsPutBack)
{
    FakeProgram console(temp / L"acad\\", L"accoreconsole.exe");
    Release22 registered(temp / L"acad\\");
    CiMoxelDwgEngine::sAcCoreExe = console.path().c_str();
    const std::wstring user = L"SOFTWARE\\Autodesk\\AutoCAD\\R22.0\\ACAD-1001:409";
    const std::wstring profiles = user + L"\\Profiles";
    struct Cleanup {
        std::wstring key;
        ~Cleanup()
        {
            RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
            RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
            RegDeleteKeyW(HKEY_CURRENT_USER, L"SOFTWARE\\Autodesk\\AutoCAD\\R22.0");
        }
    } cleanup{user};
    auto setText = [](const std::wstring& key, const wchar_t* name, const std::wstring& value) {
        RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, value.c_str(),
                        (DWORD)((value.size() + 1) * sizeof(wchar_t)));
    };
    auto text = [](const std::wstring& key, const wchar_t* name) {
        wchar_t value[512] = {};
        DWORD size = sizeof value - sizeof(wchar_t);
        RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size);
        return std::wstring(value);
    };
    auto number = [](const std::wstring& key, const wchar_t* name) {
        DWORD value = 0xDEAD, size = sizeof value;
        RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size);
        return value;
    };
    // A scripting profile AutoCAD has made already (at least ten values under "General").
    for (const wchar_t* profile : {L"KV Script", L"KORVANE"}) {
        const std::wstring general = profiles + L"\\" + profile + L"\\General";
        for (int i = 0; i < 10; i++) {
            DWORD value = 5;
            RegSetKeyValueW(HKEY_CURRENT_USER, general.c_str(), (L"v" + std::to_wstring(i)).c_str(), REG_DWORD,
                            &value, sizeof value);
        }
        setText(profiles + L"\\" + profile + L"\\Editor Configuration", L"LogFilePath", L"C:\\old\\");
    }
    const std::wstring wait = temp / L"p\\done.dxf";
    const std::wstring script = temp / L"p\\kv.scr";
    const std::wstring log = named(drawing, CiDxRepo::dxLog);
    const std::wstring logFolder = fngetpbe(log.c_str(), FN_FOLDER).GetString();
    console.actions(L"write\t" + wait + L"\t0\n");

    setText(profiles, L"", L"Mine");
    CiMoxelDwgEngine::sAcProfile = L"KV Script";
    ASSERT_TRUE(Engine::accore(drawing.c_str(), script.c_str(), wait.c_str(), log.c_str(), true)) << capture.allUtf8();
    EXPECT_NE(std::string::npos, console.args().find(" /product ACAD /p \"KV Script\"\n")) << console.args();
    const std::wstring scripting = profiles + L"\\KV Script";
    EXPECT_EQ(0u, number(scripting + L"\\General", L"ARXDemandLoad"));
    EXPECT_EQ(0u, number(scripting + L"\\General", L"ShowProxyDialog"));
    EXPECT_EQ(0u, number(scripting + L"\\General", L"LogFileOpen"));
    EXPECT_EQ(L"C:\\old\\", text(scripting + L"\\Editor Configuration", L"LogFilePath"));
    EXPECT_EQ(L"Mine", text(profiles, L""));
    EXPECT_TRUE(capture.hasExactly(L"Restoring profile: Mine"));

    // The scripting profile "KORVANE" was current itself: the user gets the unnamed profile, and its
    // log stays on into the drawing's log folder.
    DeleteFileW(wait.c_str());
    setText(profiles, L"", L"korvane");
    CiMoxelDwgEngine::sAcProfile = L"KORVANE";
    ASSERT_TRUE(Engine::accore(drawing.c_str(), script.c_str(), wait.c_str(), log.c_str(), true)) << capture.allUtf8();
    EXPECT_EQ(L"<<Unnamed Profile>>", text(profiles, L""));
    EXPECT_TRUE(capture.has(L"The KORVANE profile is used only for scripting"));
    EXPECT_EQ(1u, number(profiles + L"\\KORVANE\\General", L"LogFileOpen"));
    EXPECT_EQ(lower(logFolder), lower(text(profiles + L"\\KORVANE\\Editor Configuration", L"LogFilePath")));

    // No current profile to put back: refused before anything is started.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, profiles.c_str(), nullptr);
    EXPECT_FALSE(Engine::accore(drawing.c_str(), script.c_str(), wait.c_str(), log.c_str(), true));
    EXPECT_TRUE(capture.has(L"Cannot get current AutoCAD ACAD profile."));
    Sleep(300);
    const std::string args = console.args(2);
    EXPECT_EQ(2, (int)std::count(args.begin(), args.end(), '\n')) << args;
}
