// Process and window helpers that only the plug-in's build carries. Top-level windows are found as
// iwndfindtitle finds them (iwnd.h): by a title that begins with the text.
#pragma once

#include <windows.h>

// Whether the process runs elevated; a token that cannot be read throws its Windows error (DWORD).
bool IsProcessElevated();
// Fills a start-up record: its full size, the show-window flag and the normal show state. True.
bool InitStartupInfo(STARTUPINFOW* info);
// The child window of parent whose title begins with title (mode 1) or contains it, ignoring case
// (mode 0); null at once when stop is set.
HWND iwndfindchild(const wchar_t* title, int mode, HWND parent, bool stop = false);
// Post or send a message (or WM_COMMAND with an id) to the first top-level window whose title begins
// with title; false when there is none (or the post fails).
bool iwndpost(const wchar_t* title, UINT message, WPARAM w, LPARAM l);
bool iwndpostcmd(const wchar_t* title, UINT id);
bool iwndsend(const wchar_t* title, UINT message, WPARAM w, LPARAM l);
bool iwndsendcmd(const wchar_t* title, UINT id);
// Sends text with its terminator as WM_COPYDATA (data identifier 1, size in bytes); the window's answer.
LRESULT iwndsendtext(HWND window, const wchar_t* text);
// Shows the first top-level window whose title begins with title; false when there is none.
bool iwndshow(const wchar_t* title, int show);
