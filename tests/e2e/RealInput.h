// Real input for another program's windows: keys and clicks through SendInput (the window system's
// own queue, as a user's would arrive), and the windows of a process found and waited on.
#pragma once

#include <windows.h>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace e2e {

// Presses the keys in order and releases them in reverse (a chord such as Ctrl+Shift+N).
void chord(std::initializer_list<WORD> keys);
// Types text as characters; "\r" presses Return.
void type(const std::wstring& text);
// Moves the pointer to a screen point and clicks the left button there.
void click(POINT screen);
// Clicks the middle of a window (a button) or of a rectangle in its client area.
void clickWindow(HWND window);
void clickClientRect(HWND window, const RECT& client);

// Whether the keyboard focus of the window's thread is on the window or one of its children.
bool hasFocus(HWND window);

// Polls `ready` every 50 ms for at most `ms`; true once it held.
bool waitFor(const std::function<bool()>& ready, DWORD ms = 20000);

// The visible top-level windows of a process.
std::vector<HWND> topWindows(DWORD pid);
// The process's open menus: its visible popup menu windows.
size_t menusShown(DWORD pid);
// The first visible top-level window of the process whose title contains `title` and whose class is
// `cls` (any when null); waits for it.
HWND waitTopWindow(DWORD pid, const wchar_t* cls, const std::wstring& title, DWORD ms = 20000);
// A child (at any depth) whose text is `text` and whose class is `cls` (any when null).
HWND findChild(HWND parent, const wchar_t* cls, const std::wstring& text);
// A visible child (at any depth) with the control id.
HWND findChildById(HWND parent, int id);
std::wstring windowText(HWND window);
std::string narrow(const std::wstring& text);

} // namespace e2e
