// Low-level message output shared by every deliverable: message boxes with a count and suppression,
// system error texts and COM error-information texts.
#pragma once

#include "kvshared.h"
#include <windows.h>
#include <oaidl.h>
#include "kvafx.h"

// Formats a printf-style message (Windows dialect; at most 10,240 characters) and shows it in a
// message box: an error box when the format contains "error" in any case. From the sixth message on
// the box asks whether to display further messages; No suppresses ordinary messages (after an error,
// all). Returns the number of characters formatted, -1 on a formatting error.
KVSHARED_API int iprintf(const wchar_t* format, ...);
// Debug trace; prints nothing in these builds. Returns 0.
KVSHARED_API int dprintf(const wchar_t* format, ...);
// Prints "\nERROR (%x): %s %s" for the code (0: the thread's last Windows error) with its system text
// and the COM error-information text, unless debug is set. Returns the code used.
KVSHARED_API DWORD iprintsyserr(DWORD code = 0, bool debug = false);
// Builds the COM error-information text of info (NULL: the thread's current one, which is consumed)
// into *out, allocated with malloc (the caller frees it). *out stays untouched when there is none.
KVSHARED_API void iGetErrorInfoText(wchar_t** out, IErrorInfo* info = nullptr);
// The system text of a Windows error or HRESULT, without trailing line ends; NULL when the system has
// none. Allocated with malloc; the caller frees it.
KVSHARED_API wchar_t* iSysErrorText(DWORD code);

// The system text of an HRESULT or Windows error (0: the last Windows error), then ": " and the COM
// error-information text (consumed) when both exist.
KVSHARED_API CString sComErrorMsg(HRESULT code = 0);
// The system text of the last Windows error, or "Error: %d" when the system has none.
KVSHARED_API CString sLastErrorMsg();

// The message-box counters of iprintf: boxes shown so far and the suppression level. Tests reset them.
KVSHARED_API int iprintfBoxCount();
KVSHARED_API int iprintfSuppression();
KVSHARED_API void iprintfReset();
