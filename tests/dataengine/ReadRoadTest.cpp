// The read road through the real korvane.exe: a script run in the shown program opens a SQLite table
// as a linked grid through the test data agent (ReadAgentModule.cpp, in the program's Agent folder for
// this test only), reads it again through Grid.DataRead, and reports what the grid shows; the program
// is captured as build\captures\dataengine-read-road.png.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "CiMoxelOleDbEngine.h"
#include "ScriptModuleFile.h"
#include "TestSupport.h"
#include "WindowCapture.h"
#include "iOleDbError.h"

namespace {

// In milliseconds. The wait loop below counts it down in steps of 250, so the report gets at most
// 360 waits.
constexpr DWORD kReportTimeout = 90000;

std::wstring profileFile(const wchar_t* name)
{
    wchar_t profile[MAX_PATH];
    GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    return std::wstring(profile) + L"\\" + name;
}

std::wstring replaced(std::wstring text, const wchar_t* mark, const std::wstring& by)
{
    // The search goes on after the inserted text, so a replacement that holds the mark itself is
    // not replaced again. literal() needs this: it turns each quote into two, and a search from
    // the same place would never end.
    for (size_t at = text.find(mark); at != std::wstring::npos; at = text.find(mark, at + by.size()))
        text.replace(at, wcslen(mark), by);
    return text;
}

// A VBScript string literal.
std::wstring literal(const std::wstring& text) { return L"\"" + replaced(text, L"\"", L"\"\"") + L"\""; }

// The script writes to a .part file and renames it once it is closed, so a report file that exists
// is a complete one. The test's wait loop relies on that.
const wchar_t kScript[] =
    L"Sub Main\r\n"
    L"    Dim files, report\r\n"
    L"    Set files = CreateObject(\"Scripting.FileSystemObject\")\r\n"
    L"    Set report = files.CreateTextFile(\"@REPORT@.part\", True)\r\n"
    L"    report.WriteLine \"opened: \" & App.Agent(\"OleDb\", \"Open\", @CONNECT@, \"kvroad_people\")\r\n"
    L"    report.WriteLine \"rows: \" & Grid.NumRows\r\n"
    L"    report.WriteLine \"first: \" & Grid.CellText(\"name\", 1)\r\n"
    L"    report.WriteLine \"reread changed: \" & Grid.DataRead(0)\r\n"
    L"    report.WriteLine \"last: \" & Grid.CellText(\"name\", Grid.NumRows)\r\n"
    L"    report.Close\r\n"
    L"    files.MoveFile \"@REPORT@.part\", \"@REPORT@\"\r\n"
    L"End Sub\r\n";

// The agent module in the program's Agent folder while the test runs.
class AgentInstalled {
public:
    AgentInstalled() : m_target(kvtest::binFolder() + L"Agent\\korvane-readagent.ulk")
    {
        // FALSE lets the copy overwrite a module that an earlier run left behind.
        m_ok = CopyFileW((kvtest::binFolder() + L"..\\tests\\readroad\\korvane-readagent.ulk").c_str(), m_target.c_str(),
                         FALSE) != 0;
    }
    // Runs on an early return from a failed ASSERT too. The object is declared before the program
    // is started and the test waits for the program before it returns, so the file is deleted
    // after that wait.
    ~AgentInstalled() { DeleteFileW(m_target.c_str()); }
    AgentInstalled(const AgentInstalled&) = delete;
    AgentInstalled& operator=(const AgentInstalled&) = delete;
    bool ok() const { return m_ok; }

private:
    std::wstring m_target;
    bool m_ok = false;
};

// The process to look for goes in, the window found comes out. The window stays null when nothing
// matches.
struct Found {
    DWORD process;
    HWND window;
};

BOOL CALLBACK findMain(HWND window, LPARAM param)
{
    Found* found = reinterpret_cast<Found*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // An owned window, such as a dialog of the program, is passed over even when it is visible.
    if (process == found->process && IsWindowVisible(window) && !GetWindow(window, GW_OWNER)) {
        found->window = window;
        // FALSE ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace

TEST(ReadRoad, ATableOpensAsAGridInTheProgramAndReadsAgain)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring folder = kvtest::binFolder() + L"..\\tests\\readroad\\";
    const std::wstring database = folder + L"road.db", report = folder + L"report.txt";
    DeleteFileW(database.c_str());
    // A report from an earlier run would end the wait loop at once and be taken for this run's
    // answer.
    DeleteFileW(report.c_str());
    // An empty file is a valid empty SQLite database.
    HANDLE file = CreateFileW(database.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    const std::wstring connect = L"Provider=MSDASQL;Extended Properties=\"DRIVER=SQLite3;Database=" + database + L"\"";
    IUnknown* ds = nullptr;
    ASSERT_TRUE(CiMoxelOleDbEngine::InitDataSource(&ds, connect.c_str(), nullptr, CiMoxelOleDbEngine::showNever,
                                                   nullptr, nullptr));
    for (const wchar_t* sql : {L"CREATE TABLE kvroad_people (id INTEGER PRIMARY KEY, name VARCHAR(20), amount REAL)",
                               L"INSERT INTO kvroad_people VALUES (1, 'Ada', 2.5), (2, 'Bob', NULL), (3, 'Cy', 7)"})
        ASSERT_TRUE(CiMoxelOleDbEngine::Execute(ds, sql, nullptr, false, false, eUpdateFlag(0)))
            << std::string(CW2A(gsiOleDbErrorMessage.GetString(), CP_UTF8));
    // The test lets go of its data source before the program opens the same file.
    ds->Release();

    AgentInstalled agent;
    ASSERT_TRUE(agent.ok());
    // The report path goes between quotes that the script already has. The connection string holds
    // quotes of its own, so it goes in as a whole literal with those doubled.
    const std::wstring text =
        replaced(replaced(kScript, L"@REPORT@", report), L"@CONNECT@", literal(connect));
    const std::wstring script = kvtest::writeScriptModule(profileFile(L"kv_read_road.qvb"), text.c_str(), false);
    std::wstring line = L"\"" + kvtest::binFolder() + L"korvane.exe\" /run \"" + script + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(kvtest::startProcess(line, false, si, pi));
    // Three things end the loop: the report appears, the time runs out, or the program ends by
    // itself.
    for (DWORD waited = 0; !exists(report) && waited < kReportTimeout; waited += 250) {
        if (WaitForSingleObject(pi.hProcess, 250) == WAIT_OBJECT_0) break;
    }
    Found found{pi.dwProcessId, nullptr};
    // Without a report no window is looked for. found.window then stays null, no picture is taken,
    // no Quick Exit is posted, and the assertion near the end fails.
    if (exists(report)) {
        kvtest::pumpMessages(1500);
        EnumWindows(findMain, reinterpret_cast<LPARAM>(&found));
    }
    kvtest::WindowCapture picture;
    if (found.window) picture = kvtest::captureWindow(found.window, L"dataengine-read-road");
    // The program ends by its own Quick Exit: one killed would leave its automation class registered
    // in the prefix, and the next client there would reach a program that is gone.
    if (found.window) PostMessageW(found.window, WM_COMMAND, 40979, 0);
    if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the program did not end by its Quick Exit";
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, 10000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    // Each line is looked for by itself, so one failure does not hide the others, and every
    // message carries the whole report.
    const std::string got = kvtest::readFileBytes(report);
    for (const char* expected : {"opened: 1\r\n", "rows: 3\r\n", "first: Ada\r\n", "reread changed: False\r\n",
                                 "last: Cy\r\n"})
        EXPECT_NE(got.find(expected), std::string::npos) << expected << " in " << got;
    ASSERT_NE(nullptr, found.window);
    EXPECT_FALSE(picture.path.empty());
    EXPECT_FALSE(picture.blank) << picture.why;
}
