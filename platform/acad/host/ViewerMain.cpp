// The viewer stand-in: dwgviewr "drawing" [/nologo]. Reads the drawing to validate it and shows a
// window titled with its name until the window is closed; a drawing that cannot be read ends the
// program with exit code 1 and the reason on standard error.
#include <windows.h>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>
#include "HostOutput.h"
#include "acdb.h"
#include "acstandin.h"

namespace {

namespace fs = std::filesystem;

// Checks that a drawing can be read, then shows a window titled with its file name. readable loads
// the drawing into a temporary database that is gone before the window is made, so the window
// holds no drawing data. The message loop in wmain runs until windowProc answers WM_DESTROY with
// PostQuitMessage. The exit code is 2 for bad arguments, 1 for an unreadable drawing or a missing
// window, else 0.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void complain(const std::wstring& text)
{
    // Measures first, then converts into a buffer of exactly that size.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    bytes += "\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool readable(const fs::path& path, std::wstring& reason)
{
    auto database = std::make_unique<AcDbDatabase>(false, true);
    std::wstring ext = path.extension().wstring();
    for (wchar_t& c : ext)
        c = static_cast<wchar_t>(std::towlower(c));
    // Each path below sets status, thrown faults included, so a single check decides the result.
    Acad::ErrorStatus status;
    try {
        status = ext == L".dxf" ? database->readDxfFile(path.c_str()) : database->readDwgFile(path.c_str());
    } catch (const AcDbStandinFault& fault) {
        status = fault.status();
    } catch (const std::bad_alloc&) {
        status = Acad::eOutOfMemory;
    }
    if (status == Acad::eOk)
        return true;
    reason = L"Cannot open " + path.wstring() + L" (status " + std::to_wstring(static_cast<int>(status)) + L").";
    return false;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // A viewer opens no editing session that would take handles.
    kvstandin::setSessionHandles(false);
    std::wstring drawing;
    for (int i = 1; i < argc; i++) {
        std::wstring arg = argv[i];
        if (_wcsicmp(arg.c_str(), L"/nologo") == 0)
            continue;
        // Takes one drawing at most. A second path, an empty argument or another word starting
        // with "/" ends the program.
        if (!drawing.empty() || arg.empty() || arg[0] == L'/') {
            complain(L"Usage: dwgviewr \"drawing\" [/nologo]; not understood: " + arg);
            return 2;
        }
        drawing = arg;
    }
    std::wstring title = L"DWG TrueView stand-in";
    // Without a drawing, the window opens with the plain title.
    if (!drawing.empty()) {
        std::wstring reason;
        if (!readable(drawing, reason)) {
            complain(reason);
            return 1;
        }
        title = fs::path(drawing).filename().wstring() + L" - " + title;
    }
    HWND window = kvhost::makeProgramWindow(L"KvViewerStandin", windowProc, title);
    if (!window)
        return 1;
    // Shows the window without taking the focus from the active one.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    MSG msg;
    // GetMessageW answers 0 for WM_QUIT and -1 on an error; testing for more than 0 ends the loop
    // on both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
