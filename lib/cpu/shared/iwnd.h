// Processes, elevation and windows: starting programs normally, unelevated through the desktop shell
// or elevated; whether the process runs elevated; finding and focusing top-level windows; the Escape
// poll of long loops.
#pragma once

#include "kvshared.h"
#include <windows.h>
#include "kvafx.h"

// Start flags of iWinExec.
enum {
    IWE_CREATE = 0x2,      // process creation with a command line built here
    IWE_SHELLVIEW = 0x4,   // the desktop shell's own execute: runs with the shell's (unelevated) rights
    IWE_SHELLPARENT = 0x8, // process creation with the desktop shell's process as parent, new console
    IWE_RUNAS = 0x10,      // verb "runas" (elevation prompt) in the shell paths
    IWE_WAIT = 0x100,      // wait for the process to end (plain shell execute: for the request)
};

// Starts a program; without IWE_CREATE, IWE_SHELLVIEW and IWE_SHELLPARENT through the plain shell
// execute. Every call ends with a pause of one second. True when the program was started. With
// process, a caller that watches the program gets its process handle (to close; NULL where the start
// gives none: the desktop shell's own execute).
KVSHARED_API bool iWinExec(const wchar_t* program, const wchar_t* parameters, const wchar_t* folder, unsigned flags,
                           HANDLE* process = nullptr);
// Starts a program elevated ("runas"); true when the start was accepted.
KVSHARED_API bool iWinExecRunAsAdmin(const wchar_t* program, const wchar_t* parameters);
// Nonzero when the process token is an enabled member of the Administrators group (runs elevated).
// When the test cannot be made it answers 0 with the Windows error as the thread's last error.
KVSHARED_API BOOL IsRunAsAdmin();
// True when the process runs elevated and the caller should not go on. With ask, an elevated process
// warns once; Yes is remembered for the process and answers false from then on.
KVSHARED_API bool IsUserElevated(bool ask);
// The Windows user name; *administrator is set when any group of the token is the Administrators group
// (also when not elevated).
KVSHARED_API CString iGetUserName(bool* administrator = nullptr);
// Forgets a remembered Yes of IsUserElevated (tests).
KVSHARED_API void IsUserElevatedReset();
// Always 1: every deliverable is a 64-bit build.
KVSHARED_API BOOL Is64BitWindows();
// The first top-level window whose title begins with title (prefix, case-sensitive) or contains it
// (ignoring case); NULL when none.
KVSHARED_API HWND iwndfindtitle(const wchar_t* title, bool prefix);
// Whether the window's title begins with text (prefix, case-sensitive) or contains it (ignoring case):
// the match of iwndfindtitle.
KVSHARED_API bool iwndtitlematch(HWND window, const wchar_t* text, bool prefix);
// Focuses the first top-level window whose title begins with title; 1 when found.
KVSHARED_API int iwndsetfocus(const wchar_t* title);
// True when an Escape key-down message waits in the thread's queue (for window, NULL: any window of
// the thread); the message stays there.
KVSHARED_API bool iwndusercanceled(HWND window = nullptr);
// Builds the combo box anew with the style bits the caller set on its window (a combo box takes no
// style change after creation): same extended style, dropped-down rectangle, parent, id, font,
// items with their data, selection (or edit text) and place in the Z order; the new window is
// attached to the same object. param is the new window's creation parameter. 1 when re-created;
// 0 when the object has no window or parent or the creation fails.
KVSHARED_API int iwndRecreateComboBox(CComboBox* combo, LPVOID param);
