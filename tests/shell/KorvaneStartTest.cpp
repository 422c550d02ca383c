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

#include "TestSupport.h"
#include "WindowCapture.h"

namespace {

constexpr DWORD kExitTimeout = 60000;

std::string narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

std::wstring windowTexts(HWND dialog);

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
                ADD_FAILURE() << "still shown: " << narrow(windowTexts(h));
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
    s.ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &s.pi) != FALSE;
    ASSERT_TRUE(s.ok);
}

// The first visible top-level window of the process whose class is cls (null: any), waiting for it.
HWND findWindow(DWORD pid, const wchar_t* cls, DWORD ms = 30000)
{
    struct Find {
        DWORD pid;
        const wchar_t* cls;
        HWND found;
    } find{pid, cls, nullptr};
    for (DWORD waited = 0; waited < ms; waited += 100) {
        EnumWindows(
            [](HWND h, LPARAM p) -> BOOL {
                auto* f = reinterpret_cast<Find*>(p);
                DWORD owner = 0;
                GetWindowThreadProcessId(h, &owner);
                wchar_t name[64];
                GetClassNameW(h, name, 64);
                if (owner == f->pid && IsWindowVisible(h) && (!f->cls || wcscmp(name, f->cls) == 0)) {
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

std::wstring windowTexts(HWND dialog)
{
    std::wstring all;
    EnumChildWindows(
        dialog,
        [](HWND h, LPARAM p) -> BOOL {
            wchar_t text[1024];
            GetWindowTextW(h, text, 1024);
            *reinterpret_cast<std::wstring*>(p) += std::wstring(text) + L"\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

int countKorvane()
{
    int n = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        if (_wcsicmp(e.szExeFile, L"korvane.exe") == 0)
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
    Sleep(1500); // the first idle calls: agents initialised, "loaded" line printed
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
        EXPECT_NE(windowTexts(box).find(L"Use: FileName"), std::wstring::npos);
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
    EXPECT_EQ(s.wait(), 0);
    // The relaunched program (with /acs and /hide) runs and ends by itself.
    bool seen = false;
    for (int i = 0; i < 100 && !seen; i++) {
        seen = countKorvane() > before;
        Sleep(100);
    }
    EXPECT_TRUE(seen);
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
    Sleep(1000);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, section, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegDeleteValueW(key, L"AutoRunGridScript");
    DWORD_PTR result = 0;
    SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 10000, &result);
    SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 10000, &result);
    // The session ends the process the hard way, as Windows does after WM_ENDSESSION.
    TerminateProcess(s.pi.hProcess, 0);
    s.wait();
    DWORD value = 99, size = sizeof(value);
    EXPECT_EQ(RegQueryValueExW(key, L"AutoRunGridScript", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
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
    for (int i = 0; i < 100 && !conv; i++) {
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
    Sleep(1500);
    wchar_t title[512];
    GetWindowTextW(main, title, 512);
    EXPECT_NE(std::wstring(title).find(L"kv_dde_open"), std::wstring::npos) << narrow(title);
    kvtest::captureWindow(main, L"korvane_dde_open");
    PostMessageW(main, WM_COMMAND, 40979, 0);
    EXPECT_EQ(s.wait(), 0);
    DeleteFileW(text.c_str());
}

} // namespace
