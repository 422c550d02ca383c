// The host programs: the core console (KV_HOST_MODE 1: accoreconsole.exe, /s script, output to its
// standard output), the full program (2: acad.exe, /b script, a window until QUIT or closed) and
// the IntelliCAD stand-in (3: CmsIcad.exe, /b script, no AutoCAD profile, ends with its script).
#include <windows.h>
#include <filesystem>
#include <vector>
#include "HostCommandLine.h"
#include "HostOutput.h"
#include "HostProfile.h"
#include "HostRunner.h"
#include "acdb.h"
#include "acstandin.h"

#ifndef KV_HOST_MODE
#error "KV_HOST_MODE names the program: 1 console, 2 full program, 3 IntelliCAD stand-in"
#endif

namespace {

using namespace kvhost;
namespace fs = std::filesystem;

// KV_HOST_MODE is fixed at build time, so at most one of the three is true in a program and the
// branches on them are constant.
constexpr bool kConsole = KV_HOST_MODE == 1;
constexpr bool kIcad = KV_HOST_MODE == 3;
constexpr bool kFull = KV_HOST_MODE == 2;

// Set by WM_CLOSE and read by the waits, by the session's stopRequested and at the end of
// runHost(). The flag is needed beside WM_QUIT because pump() can take that message out of the
// queue, after which GetMessageW in runUntilClosed() would wait without end.
bool g_closed = false;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        g_closed = true;
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeWindow(const std::wstring& title)
{
    HWND window = kvhost::makeProgramWindow(L"KvAcadStandinHost", windowProc, title);
    // The console's window stays hidden but still exists as the main window given to kvstandin;
    // the others appear without taking the focus.
    if (window && !kConsole)
        ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Sleeps with the window answering its messages.
void waitPumping(unsigned ms)
{
    ULONGLONG end = GetTickCount64() + ms;
    for (ULONGLONG now; !g_closed && (now = GetTickCount64()) < end;) {
        // Wakes early when a message arrives; the loop then reads the clock again and waits for
        // what is left: with 500 ms asked and a message after 200, the next wait is 300.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        pump();
    }
}

void runUntilClosed()
{
    MSG msg;
    while (!g_closed && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::wstring programPath()
{
    std::vector<wchar_t> buffer(32768);
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), length);
}

void complain(const std::wstring& text)
{
    std::string bytes;
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // With -1 as the length the count includes the closing zero, so "abc" gives 4 and the string
    // gets 3 characters.
    bytes.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), n, nullptr, nullptr);
    bytes += "\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string readScript(const std::wstring& path, bool& ok)
{
    ok = false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    LARGE_INTEGER size{};
    std::string bytes;
    // A script is typed text: anything beyond 64 MB is no script.
    if (GetFileSizeEx(file, &size) && size.QuadPart <= (64ll << 20)) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // An empty script is a valid one; otherwise ok needs the full length read. The caller must
        // look at ok, since a short read still returns bytes.
        ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                               got == bytes.size());
    }
    CloseHandle(file);
    return bytes;
}

std::wstring windowTitle(const std::wstring& program, const ReleaseRow* row)
{
    if (kConsole)
        return program;
    if (kIcad)
        return L"IntelliCAD stand-in";
    return std::wstring(L"AutoCAD ") + (row ? row->year : L"") + L" stand-in";
}

struct LogChoice {
    LogSettings settings;
    bool known = false;
};

// The profile in use (made current, created when new) and its log settings; false when the
// release or the profile name is not one the program can use.
bool prepareProfile(const HostOptions& options, const std::wstring& folder, LogChoice& log, const ReleaseRow*& row)
{
    row = ownRelease(kvstandin::release(), folder);
    if (!row) {
        complain(L"This program stands in for no release it knows (" + std::to_wstring(kvstandin::release()) + L").");
        return false;
    }
    Profiles profiles(releaseKey(*row, options.product));
    // The name returned can differ from the one asked for: an empty option takes the current
    // profile, so the log settings are read under the returned name.
    std::wstring name = profiles.use(options.profile);
    if (name.empty()) {
        complain(L"Not a profile name: " + options.profile);
        return false;
    }
    log.settings = profiles.logSettings(name);
    log.known = true;
    return true;
}

// Sets up profile, output and window, then opens the drawing, runs the script and takes everything
// down. Answers 2 when the release or profile is unusable, 1 when the script cannot be read or,
// outside the full program, the drawing cannot be opened, else 0.
int runHost(const HostOptions& options)
{
    std::wstring program = programPath();
    LogChoice log;
    const ReleaseRow* row = nullptr;
    if (!kIcad && !prepareProfile(options, fs::path(program).parent_path().wstring(), log, row))
        return 2;
    HostOutput out;
    out.setEcho(kConsole);
    HWND window = makeWindow(windowTitle(program, row));
    kvstandin::setMainWindow(window);
    if (kConsole)
        SetConsoleTitleW(program.c_str());
    kvstandin::setPrintSink([](const wchar_t* text, void* context) { static_cast<HostOutput*>(context)->write(text); },
                            &out);
    int exitCode = 0;
    {
        // This block ends before the print sink and the main window are taken back, so the
        // session, the runner and the unloading of modules still have a live HostOutput to print
        // to.
        Session session;
        session.readOnly = options.readOnly;
        session.startLog = [&](const std::wstring& base) {
            if (log.known && log.settings.on)
                out.startLog(log.settings.folder, base);
        };
        session.wait = waitPumping;
        session.stopRequested = [] { return g_closed; };
        ScriptRunner runner(session, out);
        bool opened = !options.drawing.empty() && openDrawing(session, out, options.drawing);
        // The console and IntelliCAD end on a drawing they cannot open (the reason in the log and on
        // the output); the full program goes on in its start-up drawing.
        bool giveUp = !opened && !options.drawing.empty() && !kFull;
        // Reached without a drawing option, or in the full program when its drawing would not
        // open.
        if (!opened && !giveUp) {
            session.startLog(L"Drawing1");
            openStartupDrawing(session);
        }
        if (giveUp) {
            complain(L"The drawing \"" + options.drawing + L"\" cannot be opened; the script is not run.");
            exitCode = 1;
        }
        bool quit = false;
        if (!options.script.empty() && !giveUp) {
            bool ok = false;
            std::string bytes = readScript(options.script, ok);
            if (!ok) {
                out.write(L"Error: cannot read the script \"" + options.script + L"\".\n");
                exitCode = 1;
            } else {
                ScriptReader script(decodeScript(bytes));
                quit = runner.run(script);
            }
        }
        // A script that asked to quit ends the full program; one that ran out, could not be read
        // or was not given leaves it open until the window is closed.
        if (!kConsole && !kIcad && !quit && window)
            runUntilClosed();
        kvstandin::unloadModules();
    }
    kvstandin::setPrintSink(nullptr, nullptr);
    kvstandin::setMainWindow(nullptr);
    out.endLog();
    // After WM_CLOSE the window has been destroyed already by windowProc().
    if (window && !g_closed)
        DestroyWindow(window);
    return exitCode;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // IntelliCAD's sessions are not AutoCAD's: drawings keep the seed they were read with.
    if (kIcad) kvstandin::setSessionHandles(false);
    std::vector<std::wstring> args(argv + 1, argv + argc);
    HostOptions options;
    std::wstring error;
    if (!parseHostOptions(args, kConsole ? HostMode::Console : HostMode::Full, options, error)) {
        complain(error);
        return 2;
    }
    return runHost(options);
}
