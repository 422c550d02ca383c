// korvane-script-demo: the desktop program's script runs for tools/run.
//   pack IN OUT        stores the script text of IN (UTF-8) as the script module OUT, as the script
//                      editor saves it (".qvj": JScript, otherwise VBScript); OUT's folder is made
//   capture SCRIPT NAME [dialog]
//                      starts korvane.exe /run SCRIPT with its window shown, waits for the main
//                      window and the script's first idle calls, saves the window's picture as
//                      build\captures\NAME.png (the tests' capture), ends the program with Quick
//                      Exit and answers its exit code; with "dialog" it waits (30 s at most) for a
//                      window the script opens over the main window, and saves that one too as
//                      NAME_dialog.png (3 when none opened); the question whether to go on running
//                      elevated is answered Yes on the way
#include <windows.h>

#include <cstdio>
#include <string>

#include "QSJScriptTextParser.h"
#include "QSScriptText.h"
#include "QSVBScriptTextParser.h"
#include "WindowCapture.h"

namespace {

constexpr UINT kCmdQuickExit = 40979;

// build\bin\, beside this program's build\demo\.
std::wstring binFolder()
{
    wchar_t path[MAX_PATH];
    std::wstring exe(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    std::wstring folder = exe.substr(0, exe.find_last_of(L'\\'));
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"bin\\";
}

// The whole file; empty when it cannot be read.
std::string readFileBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

std::wstring fromUtf8(const std::string& bytes)
{
    std::string text = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
    // The editor keeps Windows line ends.
    std::wstring out;
    for (size_t i = 0; i < wide.size(); i++) {
        if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r'))
            out += L'\r';
        out += wide[i];
    }
    return out;
}

int pack(const std::wstring& in, const std::wstring& out)
{
    const std::string bytes = readFileBytes(in);
    if (bytes.empty()) {
        fwprintf(stderr, L"Cannot read %ls\n", in.c_str());
        return 1;
    }
    const bool js = out.size() > 4 && _wcsicmp(out.c_str() + out.size() - 4, L".qvj") == 0;
    CQSVBScriptTextParser vb;
    CQSJScriptTextParser jscript;
    CQSScriptText code;
    if (!code.Parse(fromUtf8(bytes).c_str(), js ? static_cast<CQSTextParser*>(&jscript) : &vb)) {
        fwprintf(stderr, L"Cannot read the script's procedures: %ls\n", in.c_str());
        return 1;
    }
    const std::wstring folder = out.substr(0, out.find_last_of(L'\\'));
    CreateDirectoryW(folder.c_str(), nullptr);
    CFile f;
    if (!f.Open(out.c_str(), CFile::modeCreate | CFile::modeWrite)) {
        fwprintf(stderr, L"Cannot write %ls\n", out.c_str());
        return 1;
    }
    {
        CArchive ar(&f, CArchive::store);
        code.Serialize(ar);
    }
    f.Close();
    wprintf(L"Script module written: %ls\n", out.c_str());
    return 0;
}

// A visible top-level window of the process whose owner is `owner` (none: the main window).
HWND processWindow(DWORD pid, HWND owner)
{
    struct Find {
        DWORD pid;
        HWND owner;
        HWND found;
    } find{pid, owner, nullptr};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* f = reinterpret_cast<Find*>(p);
            DWORD process = 0;
            GetWindowThreadProcessId(h, &process);
            if (process == f->pid && IsWindowVisible(h) && GetWindow(h, GW_OWNER) == f->owner) {
                f->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// The question whether to go on running elevated (Wine runs every process elevated), which the
// history asks first: answered Yes, as the user would.
bool answerElevation(HWND box)
{
    bool asked = false;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM p) -> BOOL {
            wchar_t text[64] = {};
            GetWindowTextW(child, text, 64);
            if (wcsncmp(text, L"Run as Administrator warning", 28) != 0)
                return TRUE;
            *reinterpret_cast<bool*>(p) = true;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&asked));
    if (asked)
        PostMessageW(box, WM_COMMAND, IDYES, 0);
    return asked;
}

bool save(HWND window, const std::wstring& name, const wchar_t* what)
{
    kvtest::WindowCapture shot = kvtest::captureWindow(window, name);
    if (shot.blank) {
        fwprintf(stderr, L"The picture of the %ls is blank: %hs\n", what, shot.why.c_str());
        return false;
    }
    wprintf(L"%ls captured: %ls (%dx%d, %d colours)\n", what, shot.path.c_str(), shot.width, shot.height, shot.colours);
    return true;
}

int capture(const std::wstring& script, const std::wstring& name, bool dialog)
{
    std::wstring line = L"\"" + binFolder() + L"korvane.exe\" /run \"" + script + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        fwprintf(stderr, L"Cannot start %ls\n", line.c_str());
        return 1;
    }
    HWND main = nullptr;
    for (int i = 0; i < 300 && !main && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; i++) {
        main = processWindow(pi.dwProcessId, nullptr);
        if (!main)
            Sleep(100);
    }
    int result = 1;
    if (!main) {
        fwprintf(stderr, L"korvane.exe showed no main window\n");
    } else {
        Sleep(2000); // the run and the first idle calls: the "loaded" line, the script's output
        HWND owned = nullptr;
        for (int i = 0; dialog && i < 300 && !owned; i++) {
            owned = processWindow(pi.dwProcessId, main);
            if (owned && answerElevation(owned))
                owned = nullptr;
            Sleep(100);
        }
        RECT place{};
        if (owned) {
            Sleep(3000); // its sources are listed
            // Out of the way while the main window's own content is taken, then back for its own picture.
            RECT frame{};
            GetWindowRect(main, &frame);
            GetWindowRect(owned, &place);
            SetWindowPos(owned, nullptr, frame.left, frame.bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        result = save(main, name, L"Main window") ? 0 : 1;
        if (owned) {
            SetWindowPos(owned, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (!save(owned, name + L"_dialog", L"Dialog"))
                result = 1;
        }
        if (result == 0 && dialog && !owned) {
            fwprintf(stderr, L"The script opened no window over the main window\n");
            result = 3;
        }
        PostMessageW(main, WM_COMMAND, kCmdQuickExit, 0);
    }
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
        fwprintf(stderr, L"korvane.exe did not end\n");
        TerminateProcess(pi.hProcess, 99);
        result = 1;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        wprintf(L"korvane.exe /run ended with exit code %d\n", int(code));
        if (code != 0)
            result = 1;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return result;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && wcscmp(argv[1], L"pack") == 0)
        return pack(argv[2], argv[3]);
    if ((argc == 4 || (argc == 5 && wcscmp(argv[4], L"dialog") == 0)) && wcscmp(argv[1], L"capture") == 0)
        return capture(argv[2], argv[3], argc == 5);
    fwprintf(stderr, L"usage: korvane-script-demo pack IN OUT | capture SCRIPT NAME [dialog]\n");
    return 2;
}
