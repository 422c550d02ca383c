// Inside the framework: helpers that its own sources share and no other module calls, so they are
// not exported.
#pragma once

#include "kvafx.h"

// Window creation outside CreateEx (dialogs): the next window the calling thread creates is attached
// to pWnd before its first message. Unhook after the creating call; false when a window was hooked
// but never created.
void AFXAPI AfxHookWindowCreate(CWnd* pWnd);
BOOL AFXAPI AfxUnhookWindowCreate();

// Registers every common-control window class once per process, before the first window or dialog
// that may hold one: the common-controls library is loaded at its first call, not with the modules.
void AFXAPI kvInitCommonControls();

// A data exchange that has shown its message; a GDI object or DC the system would not give.
[[noreturn]] void AFXAPI AfxThrowUserException();
[[noreturn]] void AFXAPI AfxThrowResourceException();
