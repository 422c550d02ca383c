// The real korvane.exe started in its command-line modes: the exit code tells success or failure,
// the boxes and windows each mode shows are there (and captured under build\captures\), a file
// opens over DDE from a second start, the relaunch for the AutoCAD shell starts a second program,
// and an account id from anyone but the plug-in changes nothing.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddeml.h>
#include <tlhelp32.h>
#include <string>
#include <vector>

#include "ChildTexts.h"
#include "DxfFileAgent.h"
#include "ScriptModuleFile.h"
#include "TestSupport.h"
#include "WindowCapture.h"

namespace {

constexpr DWORD kExitTimeout = 60000;

std::string narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

// Says what boxes a program that did not end shows.
void describeBoxes(DWORD pid)
{
    struct Ctx {
        DWORD pid;
    } ctx{pid};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            DWORD owner = 0;
            GetWindowThreadProcessId(h, &owner);
            wchar_t name[64];
            GetClassNameW(h, name, 64);
            if (owner == reinterpret_cast<Ctx*>(p)->pid && wcscmp(name, L"#32770") == 0)
                ADD_FAILURE() << "still shown: " << narrow(kvtest::childTexts(h));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
}

struct Started {
    PROCESS_INFORMATION pi{};
    bool ok = false;
    ~Started()
    {
        if (!ok)
            return;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // The exit code, or -99 when it did not end in time.
    int wait(DWORD ms = kExitTimeout)
    {
        if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) {
            describeBoxes(pi.dwProcessId);
            return -99;
        }
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        return int(code);
    }
};

void start(Started& s, const std::wstring& args)
{
    std::wstring line = L"\"" + kvtest::binFolder() + L"korvane.exe\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    // A start that Wine refuses for a passing reason is tried again (kvtest::startProcess); any other
    // failure is reported with its code.
    DWORD error = 0;
    s.ok = kvtest::startProcess(line, false, si, s.pi, &error);
    ASSERT_TRUE(s.ok) << "korvane.exe did not start: error " << error;
}

// The first visible top-level window of the process whose class is cls (null: its main window),
// other than except, waiting for it.
HWND findWindow(DWORD pid, const wchar_t* cls, DWORD ms = kExitTimeout, HWND except = nullptr)
{
    struct Find {
        DWORD pid;
        const wchar_t* cls;
        HWND except;
        HWND found;
    } find{pid, cls, except, nullptr};
    for (DWORD waited = 0; waited <= ms; waited += 100) {
        EnumWindows(
            [](HWND h, LPARAM p) -> BOOL {
                auto* f = reinterpret_cast<Find*>(p);
                DWORD owner = 0;
                GetWindowThreadProcessId(h, &owner);
                wchar_t name[64];
                GetClassNameW(h, name, 64);
                // Without a class: the program's own window, captioned and unowned; a ribbon tip
                // shown under a resting pointer is a visible top-level window too, and a message box
                // shown before the main window is captioned and unowned as well.
                const bool mainLike = !GetWindow(h, GW_OWNER) && (GetWindowLongW(h, GWL_STYLE) & WS_CAPTION) == WS_CAPTION &&
                                      wcscmp(name, L"#32770") != 0;
                if (owner == f->pid && h != f->except && IsWindowVisible(h) &&
                    (f->cls ? wcscmp(name, f->cls) == 0 : mainLike)) {
                    f->found = h;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&find));
        if (find.found)
            return find.found;
        Sleep(100);
    }
    return nullptr;
}

// The lines of the Results page of the program's output pane (its list box with control id 0).
std::wstring resultsText(HWND main)
{
    HWND list = nullptr;
    EnumChildWindows(
        main,
        [](HWND h, LPARAM p) -> BOOL {
            wchar_t cls[32];
            GetClassNameW(h, cls, 32);
            if (GetDlgCtrlID(h) == 0 && _wcsicmp(cls, L"ListBox") == 0) {
                *reinterpret_cast<HWND*>(p) = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&list));
    std::wstring all;
    const int n = list ? int(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0;
    for (int i = 0; i < n; i++) {
        wchar_t line[1024] = {};
        if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 1024)
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
        all += std::wstring(line) + L"\n";
    }
    return all;
}

// Waits until the program is through its first idle call (its agents initialised), which prints
// the "loaded" line on the Results page.
bool waitLoaded(HWND main, DWORD ms = kExitTimeout)
{
    for (DWORD waited = 0; waited <= ms; waited += 100) {
        if (resultsText(main).find(L"Korvane 3.2 loaded.") != std::wstring::npos)
            return true;
        Sleep(100);
    }
    return false;
}

// The running korvane.exe processes (only those the given process started, when one is given).
int countKorvane(DWORD parent = 0)
{
    int n = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        if (_wcsicmp(e.szExeFile, L"korvane.exe") == 0 && (!parent || e.th32ParentProcessID == parent))
            n++;
    CloseHandle(snap);
    return n;
}

TEST(KorvaneStart, NormalStartShowsMainFrameAndQuickExitEndsWithSuccess)
{
    Started s;
    start(s, L"");
    HWND main = findWindow(s.pi.dwProcessId, nullptr);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(waitLoaded(main)) << narrow(resultsText(main));
    // Every connection of the program's layers is made by the program itself: none is said missing.
    EXPECT_EQ(resultsText(main).find(L"Not connected"), std::wstring::npos) << narrow(resultsText(main));
    kvtest::WindowCapture shot = kvtest::captureWindow(main, L"korvane_main_frame");
    EXPECT_FALSE(shot.blank) << shot.why;
    PostMessageW(main, WM_COMMAND, 40979, 0);
    EXPECT_EQ(s.wait(), 0);
}

TEST(KorvaneStart, HiddenAndBatchStartsEndByThemselves)
{
    for (const wchar_t* args : {L"/hide", L"/q", L"/hide /oda /nod"}) {
        SCOPED_TRACE(testing::Message() << narrow(args));
        Started s;
        start(s, args);
        EXPECT_EQ(s.wait(), 0);
    }
}

TEST(KorvaneStart, UsageAndAboutShowTheirWindowAndEnd)
{
    {
        Started s;
        start(s, L"/?");
        HWND box = findWindow(s.pi.dwProcessId, L"#32770");
        ASSERT_NE(box, nullptr);
        EXPECT_NE(kvtest::childTexts(box).find(L"Use: FileName"), std::wstring::npos);
        kvtest::captureWindow(box, L"korvane_usage");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(s.wait(), 0);
    }
    {
        Started s;
        start(s, L"/about");
        HWND about = findWindow(s.pi.dwProcessId, L"#32770");
        ASSERT_NE(about, nullptr);
        kvtest::WindowCapture shot = kvtest::captureWindow(about, L"korvane_about");
        EXPECT_FALSE(shot.blank) << shot.why;
        PostMessageW(about, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(s.wait(), 0);
    }
}

TEST(KorvaneStart, RegisterInBatchWritesTheAutomationServer)
{
    Started s;
    start(s, L"/register /q");
    EXPECT_EQ(s.wait(), 0);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"tarnwick.korvane.Application\\CLSID", 0, KEY_READ, &key), ERROR_SUCCESS);
    if (key)
        RegCloseKey(key);
}

TEST(KorvaneStart, AcsRelaunchStartsTheProgramAgain)
{
    int before = countKorvane();
    Started s;
    start(s, L"/acs=1 /hide");
    // The relaunched program (with /acs and /hide) runs and ends by itself, at times before the
    // program that started it has ended: it is looked for from the start, as a korvane.exe started
    // by that program, or as one more korvane.exe once that program is gone.
    bool seen = false;
    for (int i = 0; i < 500 && !seen; i++) {
        const bool gone = WaitForSingleObject(s.pi.hProcess, 0) == WAIT_OBJECT_0;
        seen = countKorvane(s.pi.dwProcessId) > 0 || (gone && countKorvane() > before);
        if (!seen)
            Sleep(20);
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(s.wait(), 0);
    for (int i = 0; i < 300 && countKorvane() > before; i++)
        Sleep(100);
    EXPECT_EQ(countKorvane(), before);
}

TEST(KorvaneStart, AccountIdWithoutPluginWritesNoSettings)
{
    {
        Started s;
        start(s, L"/dxid=STRANGER /hide");
        EXPECT_EQ(s.wait(), 0);
    }
    std::string stored;
    HKEY read = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\tarnwick\\korvane\\3.2", 0, KEY_READ, &read) == ERROR_SUCCESS) {
        // No value anywhere below the product's key names the stranger's id.
        wchar_t name[256];
        BYTE data[4096];
        for (DWORD i = 0;; i++) {
            DWORD n = 256, size = sizeof(data), type = 0;
            if (RegEnumValueW(read, i, name, &n, nullptr, &type, data, &size) != ERROR_SUCCESS)
                break;
            stored.append(reinterpret_cast<const char*>(data), size);
        }
        RegCloseKey(read);
    }
    EXPECT_EQ(stored.find("STRANGER"), std::string::npos);
}

TEST(KorvaneStart, SessionEndSavesTheSettings)
{
    const wchar_t* section = L"Software\\tarnwick\\korvane\\3.2\\Settings";
    Started s;
    start(s, L"");
    HWND main = findWindow(s.pi.dwProcessId, nullptr);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(waitLoaded(main)) << narrow(resultsText(main));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, section, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegDeleteValueW(key, L"AutoRunGridScript");
    // Both messages must have been handled before the process is ended: a timed-out send would end
    // the program in the middle of withdrawing its class objects, which no session end does.
    DWORD_PTR result = 0;
    ASSERT_NE(SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 60000, &result), 0);
    EXPECT_EQ(result, TRUE);
    ASSERT_NE(SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 60000, &result), 0);
    // The session ends the process the hard way, as Windows does after WM_ENDSESSION.
    TerminateProcess(s.pi.hProcess, 0);
    s.wait();
    DWORD value = 99, size = sizeof(value);
    EXPECT_EQ(RegQueryValueExW(key, L"AutoRunGridScript", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);

    // The ended program withdrew its class objects: a new automation client gets a program of its
    // own (an entry left behind would answer for a process that is gone), which ends with the client.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(L"tarnwick.korvane.Application", &clsid), S_OK);
    IDispatch* app = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&app)), S_OK);
    if (app)
        app->Release();
    CoUninitialize();
    for (DWORD waited = 0; waited < kExitTimeout && countKorvane() > 0; waited += 100)
        Sleep(100);
    EXPECT_EQ(countKorvane(), 0) << "the automation start did not end with its client";
}

// ---- DDE commands from a second start (the shell's conversation with the running program) ----

HDDEDATA CALLBACK ddeCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR)
{
    return nullptr;
}

bool ddeExecute(const std::wstring& command)
{
    DWORD inst = 0;
    if (DdeInitializeW(&inst, ddeCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR)
        return false;
    HSZ service = DdeCreateStringHandleW(inst, L"korvane", CP_WINUNICODE);
    HSZ topic = DdeCreateStringHandleW(inst, L"System", CP_WINUNICODE);
    HCONV conv = nullptr;
    for (int i = 0; i < 300 && !conv; i++) {
        conv = DdeConnect(inst, service, topic, nullptr);
        if (!conv)
            Sleep(200);
    }
    bool ok = false;
    if (conv) {
        std::wstring data = command;
        HDDEDATA result = DdeClientTransaction(reinterpret_cast<LPBYTE>(data.data()),
                                               DWORD((data.size() + 1) * sizeof(wchar_t)), conv, nullptr, CF_UNICODETEXT,
                                               XTYP_EXECUTE, 20000, nullptr);
        ok = result != nullptr;
        DdeDisconnect(conv);
    }
    DdeFreeStringHandle(inst, service);
    DdeFreeStringHandle(inst, topic);
    DdeUninitialize(inst);
    return ok;
}

TEST(KorvaneStart, DdeOpenShowsTheDocument)
{
    wchar_t profile[MAX_PATH];
    GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    std::wstring text = std::wstring(profile) + L"\\kv_dde_open.qvt";
    ASSERT_TRUE(kvtest::writeFileBytes(text, "opened over DDE\r\n"));
    Started s;
    start(s, L"");
    HWND main = findWindow(s.pi.dwProcessId, nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(ddeExecute(L"[open(\"" + text + L"\")]"));
    wchar_t title[512] = L"";
    for (DWORD waited = 0; waited < kExitTimeout && !wcsstr(title, L"kv_dde_open"); waited += 100) {
        Sleep(100);
        GetWindowTextW(main, title, 512);
    }
    EXPECT_NE(std::wstring(title).find(L"kv_dde_open"), std::wstring::npos) << narrow(title);
    kvtest::captureWindow(main, L"korvane_dde_open");
    PostMessageW(main, WM_COMMAND, 40979, 0);
    EXPECT_EQ(s.wait(), 0);
    DeleteFileW(text.c_str());
}

// The program's own text of its main window, waiting (at most a minute) for it to contain the part.
std::wstring titleContaining(HWND main, const wchar_t* part)
{
    wchar_t title[512] = L"";
    for (DWORD waited = 0; waited < kExitTimeout; waited += 100) {
        GetWindowTextW(main, title, 512);
        if (wcsstr(title, part))
            break;
        Sleep(100);
    }
    return title;
}

// A grid snapshot named on the command line opens in a grid view and from the recent files of the
// next start; Control+N makes a new grid.
TEST(KorvaneStart, GridSnapshotOnTheCommandLineIsShown)
{
    wchar_t profile[MAX_PATH];
    GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    const std::wstring grid = std::wstring(profile) + L"\\kv_start_grid.kvg";
    ASSERT_TRUE(CopyFileW((kvtest::testData(L"tests\\fixtures\\griddoc\\small-packed.kvg")).c_str(), grid.c_str(), FALSE));
    Started s;
    start(s, L"\"" + grid + L"\"");
    HWND main = findWindow(s.pi.dwProcessId, nullptr);
    ASSERT_NE(main, nullptr);
    const std::wstring title = titleContaining(main, L"kv_start_grid.kvg");
    EXPECT_NE(title.find(L"kv_start_grid.kvg"), std::wstring::npos) << narrow(title);
    // The grid window of the view (control id 3301) is there.
    HWND child = nullptr;
    EnumChildWindows(
        main,
        [](HWND h, LPARAM p) -> BOOL {
            if (GetDlgCtrlID(h) == 3301 && IsWindowVisible(h)) {
                *reinterpret_cast<HWND*>(p) = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&child));
    EXPECT_NE(child, nullptr);
    kvtest::WindowCapture shot = kvtest::captureWindow(main, L"korvane_grid_open");
    EXPECT_FALSE(shot.blank) << shot.why;

    PostMessageW(main, WM_COMMAND, 41041, 0); // File > New (Control+N)
    const std::wstring made = titleContaining(main, L"Drawing database snapshot");
    EXPECT_NE(made.find(L"Drawing database snapshot"), std::wstring::npos) << narrow(made);
    kvtest::captureWindow(main, L"korvane_grid_new");
    PostMessageW(main, WM_COMMAND, 40979, 0);
    EXPECT_EQ(s.wait(), 0);

    // The snapshot is the first of the recent files of the next start.
    Started again;
    start(again, L"");
    main = findWindow(again.pi.dwProcessId, nullptr);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(waitLoaded(main)) << narrow(resultsText(main));
    PostMessageW(main, WM_COMMAND, 0xE110, 0); // the first recent file
    const std::wstring recent = titleContaining(main, L"kv_start_grid.kvg");
    EXPECT_NE(recent.find(L"kv_start_grid.kvg"), std::wstring::npos) << narrow(recent);
    PostMessageW(main, WM_COMMAND, 40979, 0);
    EXPECT_EQ(again.wait(), 0);
    DeleteFileW(grid.c_str());
}


// ---- Scripts named on the command line and sent over DDE ----

// A script module as the script editor stores it, in the user's own folder; js picks the language.
std::wstring writeModule(const wchar_t* name, const wchar_t* text, bool js)
{
    return kvtest::writeScriptModule(kvtest::profileFile(name), text, js);
}

// Each script leaves a mark before it ends, so that a script that never ran is told from one that
// ended with its code. MARK stands for the mark file's path.
struct ScriptCase {
    const char* what;
    bool js;
    const wchar_t* text;
    int code;
};

const ScriptCase kScriptCases[] = {
    {"VBScript Quit 0", false,
     L"Sub Main\r\nCreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"MARK\", True).Write \"ran\"\r\n"
     L"WScript.Quit 0\r\nEnd Sub\r\n",
     0},
    {"VBScript Quit 7", false,
     L"Sub Main\r\nCreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"MARK\", True).Write \"ran\"\r\n"
     L"WScript.Quit 7\r\nEnd Sub\r\n",
     7},
    {"JScript Quit 5", true,
     L"function Main() {\r\nnew ActiveXObject(\"Scripting.FileSystemObject\").CreateTextFile(\"MARK\", true).Write(\"ran\");\r\n"
     L"WSH.Quit(5);\r\n}\r\n",
     5},
    // The output window's pages take lines from a hidden run's script too.
    {"VBScript History Results Prompt", false,
     L"Sub Main\r\nApp.History.Results.Prompt \"from the script\"\r\nApp.History.Results.Prompt \" more\", True\r\n"
     L"CreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"MARK\", True).Write \"ran\"\r\n"
     L"WScript.Quit 0\r\nEnd Sub\r\n",
     0},
    {"JScript History Results Prompt", true,
     L"function Main() {\r\nApp.History.Results.Prompt(\"from the script\");\r\n"
     L"new ActiveXObject(\"Scripting.FileSystemObject\").CreateTextFile(\"MARK\", true).Write(\"ran\");\r\n"
     L"WSH.Quit(0);\r\n}\r\n",
     0},
    {"JScript Quit 0", true,
     L"function Main() {\r\nnew ActiveXObject(\"Scripting.FileSystemObject\").CreateTextFile(\"MARK\", true).Write(\"ran\");\r\n"
     L"WSH.Quit(0);\r\n}\r\n",
     0},
};

// A script that fails, or cannot run at all, ends a hidden run with this code.
constexpr int kScriptFailed = -1;

const ScriptCase kFailingCases[] = {
    {"VBScript run-time error", false,
     L"Sub Main\r\nCreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"MARK\", True).Write \"ran\"\r\n"
     L"Err.Raise 13\r\nWScript.Quit 0\r\nEnd Sub\r\n",
     kScriptFailed},
    {"JScript run-time error", true,
     L"function Main() {\r\nnew ActiveXObject(\"Scripting.FileSystemObject\").CreateTextFile(\"MARK\", true).Write(\"ran\");\r\n"
     L"noSuchFunction();\r\nWSH.Quit(0);\r\n}\r\n",
     kScriptFailed},
};

std::wstring withMark(const wchar_t* text, const std::wstring& mark)
{
    std::wstring s = text, escaped;
    for (wchar_t c : mark) {
        escaped += c;
        if (c == L'\\')
            escaped += L'\\'; // JScript's string escapes; VBScript reads "\\" as two, which Windows paths allow
    }
    size_t at = s.find(L"MARK");
    return s.replace(at, 4, escaped);
}

// A script module whose text leaves the mark (MARK in the text); an old mark is removed first.
std::wstring writeMarkedModule(const std::wstring& name, const wchar_t* text, bool js, const std::wstring& mark)
{
    DeleteFileW(mark.c_str());
    return writeModule(name.c_str(), withMark(text, mark).c_str(), js);
}

// Stores the case's script as base.qvb or base.qvj with the mark in it and runs it with /runq;
// answers the exit code.
int runHidden(const ScriptCase& c, const std::wstring& base, const std::wstring& mark)
{
    const std::wstring script = writeMarkedModule(base + (c.js ? L".qvj" : L".qvb"), c.text, c.js, mark);
    Started s;
    start(s, L"/runq \"" + script + L"\"");
    return s.wait();
}

// The AutoRunGridScript setting switched for one test and back off (its default) afterwards.
struct AutoRunGridScript {
    AutoRunGridScript() { set(1); }
    ~AutoRunGridScript() { set(0); }
    static void set(DWORD on)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\tarnwick\\korvane\\3.2\\Settings", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        RegSetValueExW(key, L"AutoRunGridScript", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
        RegCloseKey(key);
    }
};

// A grid with its peer formula script (which leaves the mark) in the folder; the grid's path.
std::wstring gridWithPeerScript(const std::wstring& folder, const wchar_t* name, const std::wstring& mark)
{
    const std::wstring base = folder + name;
    CopyFileW(kvtest::testData(L"tests\\fixtures\\griddoc\\small-packed.kvg").c_str(), (base + L".kvg").c_str(), FALSE);
    DeleteFileW(mark.c_str());
    // A content of this run only: a yes given to the same script in an earlier run counts for it.
    const std::wstring text =
        L"' " + std::to_wstring(GetTickCount64()) + L"\r\n" +
        withMark(L"Sub Main\r\nCreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"MARK\", True).Write "
                 L"\"ran\"\r\nEnd Sub\r\n",
                 mark);
    kvtest::writeScriptModule(base + L".qvb", text.c_str(), false);
    return base + L".kvg";
}

// Waits for a box of the program and presses one of its buttons; false when none came.
bool answerBox(DWORD pid, int button)
{
    HWND box = findWindow(pid, L"#32770", 15000);
    if (!box)
        return false;
    PostMessageW(box, WM_COMMAND, button, 0);
    // Gone before the caller looks at the program's windows again (a busy machine is slow to close it).
    for (int waited = 0; waited < 15000 && IsWindow(box) && IsWindowVisible(box); waited += 50)
        Sleep(50);
    return !IsWindow(box) || !IsWindowVisible(box);
}

// Opens the grid, answers the question with the button (0: none may come), and waits for the mark
// of the peer script (ran) or for its absence.
void openGridAnswering(const std::wstring& grid, int button, const std::wstring& mark, bool ran)
{
    Started s;
    start(s, L"\"" + grid + L"\"");
    if (button) {
        ASSERT_TRUE(answerBox(s.pi.dwProcessId, button));
    }
    for (DWORD waited = 0; waited < (ran ? kExitTimeout : 2000u) && (GetFileAttributesW(mark.c_str()) != INVALID_FILE_ATTRIBUTES) != ran;
         waited += 100)
        Sleep(100);
    EXPECT_EQ(GetFileAttributesW(mark.c_str()) != INVALID_FILE_ATTRIBUTES, ran) << (ran ? "not run" : "run");
    HWND main = findWindow(s.pi.dwProcessId, nullptr);
    ASSERT_NE(main, nullptr);
    if (HWND box = findWindow(s.pi.dwProcessId, L"#32770", 100))
        ADD_FAILURE() << "asked again: " << narrow(kvtest::childTexts(box));
    PostMessageW(main, WM_COMMAND, 40979, 0);
    EXPECT_EQ(s.wait(), 0);
}

TEST(KorvaneScripts, PeerScriptOfAGridRunsOnlyOutsideTemporaryFoldersAndAfterOneYes)
{
    AutoRunGridScript on;
    const std::wstring mark = kvtest::profileFile(L"kv_peer_mark.txt");
    // Beside a grid in the temporary folder the peer script never runs, and nothing is asked.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    openGridAnswering(gridWithPeerScript(temp, L"kv_peer_temp", mark), 0, mark, false);
    const std::wstring grid = gridWithPeerScript(kvtest::profileFile(L""), L"kv_peer_own", mark);
    // In the user's folder it is asked for once: No runs nothing; Yes runs it and is remembered for
    // the file's content, so that the next open runs it without asking.
    openGridAnswering(grid, IDNO, mark, false);
    openGridAnswering(grid, IDYES, mark, true);
    DeleteFileW(mark.c_str());
    openGridAnswering(grid, 0, mark, true);
    DeleteFileW(mark.c_str());
}

TEST(KorvaneScripts, RunHiddenEndsWithTheScriptsExitCode)
{
    const std::wstring mark = kvtest::profileFile(L"kv_script_mark.txt");
    for (const ScriptCase& c : kScriptCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runHidden(c, L"kv_runq", mark), c.code);
        EXPECT_EQ(kvtest::readFileBytes(mark), "ran");
    }
}

TEST(KorvaneScripts, HiddenRunFailsOnAScriptErrorWithoutABox)
{
    const std::wstring mark = kvtest::profileFile(L"kv_script_mark.txt");
    for (const ScriptCase& c : kFailingCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runHidden(c, L"kv_fail", mark), c.code); // a box nobody sees would keep it from ending
        EXPECT_EQ(kvtest::readFileBytes(mark), "ran") << "the script ran up to its error";
    }
}

TEST(KorvaneScripts, HiddenRunOfAScriptThatCannotRunFails)
{
    // Not a stored script module (plain text), a missing file, and a script from outside the user's
    // folders that was never allowed: none runs, and none may pass for success.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring plain = kvtest::profileFile(L"kv_plain.qvb");
    ASSERT_TRUE(kvtest::writeFileBytes(plain, "WScript.Quit 0\r\n"));
    const std::wstring outside = std::wstring(temp) + L"kv_outside_run.qvb";
    const std::wstring own = writeModule(L"kv_outside_src.qvb", L"Sub Main\r\nWScript.Quit 0\r\nEnd Sub\r\n", false);
    ASSERT_TRUE(CopyFileW(own.c_str(), outside.c_str(), FALSE));
    for (const std::wstring& script : {plain, kvtest::profileFile(L"kv_no_such_script.qvb"), outside}) {
        SCOPED_TRACE(narrow(script));
        Started s;
        start(s, L"/runq \"" + script + L"\"");
        EXPECT_EQ(s.wait(), kScriptFailed);
    }
    DeleteFileW(outside.c_str());
}

TEST(KorvaneScripts, RunShowsTheProgramAndEndsWithTheScriptsQuit)
{
    const std::wstring mark = kvtest::profileFile(L"kv_script_mark.txt");
    {
        // A script that does not quit: the program stays open with its window shown.
        const std::wstring script = writeMarkedModule(
            L"kv_run_stay.qvb",
            L"Sub Main\r\nCreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"MARK\", True).Write \"ran\"\r\nEnd Sub\r\n", false,
            mark);
        Started s;
        start(s, L"/run \"" + script + L"\"");
        HWND main = findWindow(s.pi.dwProcessId, nullptr);
        ASSERT_NE(main, nullptr);
        for (DWORD waited = 0; waited < kExitTimeout && kvtest::readFileBytes(mark).empty(); waited += 100)
            Sleep(100);
        EXPECT_EQ(kvtest::readFileBytes(mark), "ran");
        kvtest::WindowCapture shot = kvtest::captureWindow(main, L"korvane_run_script");
        EXPECT_FALSE(shot.blank) << shot.why;
        EXPECT_EQ(WaitForSingleObject(s.pi.hProcess, 0), WAIT_TIMEOUT) << "the program stays open after the run";
        PostMessageW(main, WM_COMMAND, 40979, 0);
        EXPECT_EQ(s.wait(), 0);
    }
    {
        const std::wstring script = writeModule(L"kv_run_quit.qvj", L"function Main() {\r\nWSH.Quit(3);\r\n}\r\n", true);
        Started s;
        start(s, L"/run \"" + script + L"\"");
        EXPECT_EQ(s.wait(), 3);
    }
}

TEST(KorvaneScripts, DdeRunRequestsRunTheScriptInTheRunningProgram)
{
    const std::wstring mark = kvtest::profileFile(L"kv_script_mark.txt");
    Started s;
    start(s, L"");
    HWND main = findWindow(s.pi.dwProcessId, nullptr);
    ASSERT_NE(main, nullptr);
    // [runq(...)]: the script runs with its document hidden; the program goes on.
    const std::wstring quiet = writeMarkedModule(
        L"kv_dde_runq.qvj",
        L"function Main() {\r\nnew ActiveXObject(\"Scripting.FileSystemObject\").CreateTextFile(\"MARK\", true).Write(\"ran\");\r\n}\r\n", true,
        mark);
    EXPECT_TRUE(ddeExecute(L"[runq(\"" + quiet + L"\")]"));
    for (DWORD waited = 0; waited < kExitTimeout && kvtest::readFileBytes(mark).empty(); waited += 100)
        Sleep(100);
    EXPECT_EQ(kvtest::readFileBytes(mark), "ran");
    wchar_t title[512];
    GetWindowTextW(main, title, 512);
    EXPECT_EQ(std::wstring(title).find(L"kv_dde_runq"), std::wstring::npos) << "the document stays hidden: " << narrow(title);
    EXPECT_EQ(WaitForSingleObject(s.pi.hProcess, 0), WAIT_TIMEOUT);
    // [run(...)]: a VBScript that ends the program with its code.
    const std::wstring ending = writeModule(L"kv_dde_run.qvb", L"Sub Main\r\nWScript.Quit 4\r\nEnd Sub\r\n", false);
    EXPECT_TRUE(ddeExecute(L"[run(\"" + ending + L"\")]"));
    EXPECT_EQ(s.wait(), 4);
}

// ---- The batch save: /q with /dxg saves the active document to the named file and ends ----

TEST(KorvaneBatch, SaveWritesTheOutputFileOrFails)
{
    const std::wstring input = writeModule(L"kv_batch_in.qvb", L"Sub Main\r\nEnd Sub\r\n", false);
    const std::wstring output = kvtest::profileFile(L"kv_batch_out.qvb");
    DeleteFileW(output.c_str());
    {
        Started s;
        start(s, L"\"" + input + L"\" /q /dxg \"" + output + L"\"");
        EXPECT_EQ(s.wait(), 0);
        EXPECT_EQ(kvtest::readFileBytes(output), kvtest::readFileBytes(input));
    }
    {
        // A folder that does not exist: the save fails, and so does the run, without a box.
        Started s;
        start(s, L"\"" + input + L"\" /q /dxg \"" + kvtest::profileFile(L"kv_no_such_folder\\out.qvb") + L"\"");
        EXPECT_EQ(s.wait(), 1);
    }
}

// ---- The automation model's documents, driven by a script of the program itself ----

TEST(KorvaneScripts, DocumentsNewOpenAndUseFromAScript)
{
    const std::wstring other = writeModule(L"kv_docs_other.qvb", L"Sub Main\r\nEnd Sub\r\n", false);
    std::wstring text = L"Sub Main\r\n"
                        L"n = App.Documents.Count\r\n"
                        L"Set made = App.Documents.New(\"Basic\", \"kv_docs_new\")\r\n"
                        L"If App.Documents.Count <> n + 1 Then WScript.Quit 11\r\n"
                        L"On Error Resume Next\r\n"
                        L"Set again = App.Documents.New(\"Basic\", \"kv_docs_new\")\r\n"
                        L"If Err.Number = 0 Then WScript.Quit 12\r\n"
                        L"Err.Clear\r\n"
                        L"On Error GoTo 0\r\n"
                        L"Set opened = App.Documents.Open(\"OTHER\")\r\n"
                        L"If App.Documents.Count <> n + 2 Then WScript.Quit 13\r\n"
                        L"On Error Resume Next\r\n"
                        L"App.Documents.Use \"C:\\nothing.zzz\"\r\n"
                        L"If Err.Number = 0 Then WScript.Quit 14\r\n"
                        L"If Err.Number <> 65209 Then WScript.Quit 15\r\n" // no agent reads it: a wrong kind of file
                        L"On Error GoTo 0\r\n"
                        L"WScript.Quit 9\r\n"
                        L"End Sub\r\n";
    text.replace(text.find(L"OTHER"), 5, other);
    const std::wstring script = writeModule(L"kv_docs.qvb", text.c_str(), false);
    Started s;
    start(s, L"/runq \"" + script + L"\"");
    // 11..15 name the step that went wrong; 9 is the end of the script.
    EXPECT_EQ(s.wait(), 9);
}


// ---- Hand-overs from the AutoCAD plug-in ---------------------------------------------------------

struct HandOver {
    int exit = -99;         // -99: still running at the end
    bool mainShown = false; // the program's main window was shown
    int dialogs = 0;        // dialogs of the agent captured and closed
};

// Runs the program with the plug-in's arguments. A dialog that shows is captured (as name-N under
// build/captures) and dismissed with Cancel, as a user who declines would; with quit, the program is
// ended by Quick Exit once its main window has shown and no dialog came for three seconds.
HandOver runHandOver(const std::wstring& args, const wchar_t* name, bool quit)
{
    HandOver result;
    Started s;
    start(s, args);
    if (!s.ok)
        return result;
    int quiet = 0;
    for (DWORD waited = 0; waited < kExitTimeout; waited += 250) {
        if (WaitForSingleObject(s.pi.hProcess, 250) == WAIT_OBJECT_0)
            break;
        HWND dialog = findWindow(s.pi.dwProcessId, L"#32770", 0);
        if (dialog) {
            quiet = 0;
            // (The capture has the dialog painted first, and takes it again while it is blank.)
            kvtest::captureWindow(dialog, (std::wstring(name) + L"-" + std::to_wstring(++result.dialogs)).c_str());
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            PostMessageW(dialog, WM_CLOSE, 0, 0);
            continue;
        }
        HWND main = findWindow(s.pi.dwProcessId, nullptr, 0);
        result.mainShown = result.mainShown || main != nullptr;
        if (quit && main && (quiet += 250) >= 3000) {
            PostMessageW(main, WM_COMMAND, 40979, 0);
            quiet = -100000;
        }
    }
    result.exit = s.wait(1000);
    return result;
}

// A drawing in the user's profile, as the plug-in names the open drawing.
std::wstring profileDrawing()
{
    wchar_t profile[MAX_PATH];
    GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    const std::wstring drawing = std::wstring(profile) + L"\\kv_handover plan.dxf";
    CopyFileW(kvtest::testData(L"tests\\edit\\docs\\plan-A.dxf").c_str(), drawing.c_str(), FALSE);
    return drawing;
}

// The agent's words end the program once the agent's work is done; without the agent the program
// would start as usual, so an end without the main window shows that the drawing agent took it.
TEST(KorvaneHandOver, SettingsShareAndPublishGoToTheDrawingAgentAndEnd)
{
    const std::wstring drawing = L"\"" + profileDrawing() + L"\"";
    struct Case {
        std::wstring args;
        const wchar_t* name;
    } cases[] = {
        {L"/kvset", L"korvane_kvset"},
        {L"/kvshare " + drawing, L"korvane_kvshare"},
        {L"/kvpub " + drawing, L"korvane_kvpub"},
        {L"/kvshare", L"korvane_kvshare_untitled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.args));
        HandOver run = runHandOver(c.args, c.name, false);
        EXPECT_NE(run.exit, -99) << "the program ends by itself";
        EXPECT_FALSE(run.mainShown);
    }
}

// The history stays open in the running program: it is shown, and the program ends only when told.
TEST(KorvaneHandOver, HistoryOpensInTheRunningProgram)
{
    const std::wstring drawing = L"\"" + profileDrawing() + L"\"";
    for (const std::wstring& args : {L"/kvhist " + drawing, std::wstring(L"/kvhist")}) {
        SCOPED_TRACE(narrow(args));
        HandOver run = runHandOver(args, L"korvane_kvhist", true);
        EXPECT_TRUE(run.mainShown);
        EXPECT_EQ(run.exit, 0);
    }
}


// Help > About lists the drawing agent; its details name it, its module's version and what it tracks.
TEST(KorvaneHandOver, AboutListsTheDrawingAgentWithItsDetails)
{
    Started s;
    start(s, L"/about");
    HWND about = findWindow(s.pi.dwProcessId, L"#32770");
    ASSERT_NE(about, nullptr);
    HWND list = GetDlgItem(about, 1262);
    ASSERT_NE(list, nullptr);
    std::wstring lines;
    for (int i = 0, n = int(SendMessageW(list, LB_GETCOUNT, 0, 0)); i < n; i++) {
        wchar_t line[512] = L"";
        if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 512)
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
        lines += std::wstring(line) + L"\n";
        if (wcsstr(line, L"Drawing - Drawing agent"))
            SendMessageW(list, LB_SETCURSEL, i, 0);
    }
    EXPECT_NE(lines.find(L"Drawing - Drawing agent"), std::wstring::npos) << narrow(lines);
    PostMessageW(about, WM_COMMAND, 41156, 0); // "Project tracking..."
    HWND details = findWindow(s.pi.dwProcessId, L"#32770", 10000, about);
    ASSERT_NE(details, nullptr);
    const std::wstring text = kvtest::childTexts(details);
    for (const wchar_t* part : {L"Drawing - Drawing agent.", L"Version:\t3.2.", L"Tracking:"})
        EXPECT_NE(text.find(part), std::wstring::npos) << narrow(part) << " in " << narrow(text);
    kvtest::captureWindow(details, L"korvane_about_drawing_agent");
    PostMessageW(details, WM_COMMAND, IDOK, 0);
    for (DWORD waited = 0; waited < kExitTimeout && IsWindow(details); waited += 50)
        Sleep(50);
    EXPECT_FALSE(IsWindow(details)) << "the details stay open";
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(s.wait(), 0);
}


// The plug-in's merge in the program: the drawing opens through the drawing agent and the patch
// merges into a new "-merged" grid.
TEST(KorvaneHandOver, MergeOpensTheDrawingAndMergesThePatchIntoANewGrid)
{
    wchar_t profile[MAX_PATH];
    GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    const std::wstring folder = std::wstring(profile) + L"\\", a = folder + L"kv_kvm_plan-A.dxf",
                       b = folder + L"kv_kvm_plan-B.dxf", patch = folder + L"kv_kvm_plan.dwp";
    ASSERT_TRUE(CopyFileW(kvtest::testData(L"tests\\edit\\docs\\plan-A.dxf").c_str(), a.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(kvtest::testData(L"tests\\edit\\docs\\plan-B.dxf").c_str(), b.c_str(), FALSE));
    {
        IRbl rows, columns;
        ASSERT_TRUE(DxfFileAgent::writePatch(a.c_str(), b.c_str(), patch.c_str(), &rows, &columns));
    }
    Started s;
    start(s, L"\"" + a + L"\" /kvm \"" + patch + L"\"");
    HWND main = findWindow(s.pi.dwProcessId, nullptr);
    ASSERT_NE(main, nullptr);
    std::wstring title;
    for (int waited = 0; waited < 60000 && title.find(L"kv_kvm_plan-A-merged") == std::wstring::npos; waited += 250) {
        Sleep(250);
        wchar_t text[512] = L"";
        GetWindowTextW(main, text, 512);
        title = text;
    }
    EXPECT_NE(title.find(L"kv_kvm_plan-A-merged"), std::wstring::npos) << narrow(title);
    kvtest::captureWindow(main, L"korvane_kvm");
    PostMessageW(main, WM_COMMAND, 40979, 0);
    EXPECT_EQ(s.wait(), 0);
    for (const std::wstring& file : {a, b, patch})
        DeleteFileW(file.c_str());
}

} // namespace
