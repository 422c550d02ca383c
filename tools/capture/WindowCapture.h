// Pictures of real windows for the desktop tests and the demonstration: each saves what it showed
// under build\captures\ for a person to look at, and checks that the picture is not blank.
#pragma once

#include <windows.h>
#include <string>

namespace kvtest {

struct WindowCapture {
    std::wstring path; // the PNG written, empty when nothing could be captured
    int width = 0;
    int height = 0;
    bool blank = true; // every pixel has the same colour (nothing was drawn)
    int colours = 0;   // distinct colours seen, up to 256
    std::string why;   // for a blank picture: the window's state and what each way of reading it gave
};

// Dispatches the calling thread's messages for about `ms` milliseconds (at least once), so that
// posted messages and paints are done.
void pumpMessages(DWORD ms = 0);

// Makes a top-level window the foreground one and waits (1.5 s at most) for the window manager's
// focus to reach it. Under X the manager's focus comes late, and with it the server's keyboard state,
// which would release a modifier that SendInput pressed in the meantime. The manager's focus shows as
// the WM_MOUSEACTIVATE that Wine sends the window to ask whether it takes it. False when the window is
// not the foreground one at the end.
bool takeForeground(HWND top);

// Paints the window and everything in it, then saves its picture (frame included) as
// build\captures\<name>.png. The window must be shown; it is brought to the top first.
WindowCapture captureWindow(HWND hWnd, const std::wstring& name);

} // namespace kvtest
