// Messages of the plug-in's build: plain texts to AutoCAD's command line and system error texts.
// (iprintf, the formatted printer, is the shared one built for the plug-in: imsg.h.)
#pragma once

#include <windows.h>

// Writes a text to the command line as it is: the text is the argument of "%s", never the format.
void acprint(const wchar_t* text);
// The system message of code (of GetLastError when code is 0) as a heap copy into *message and the
// thread's current error-information text into *errorInfo, each only when asked (null out: not
// asked; null result: none). Both are freed with free(). Returns the code used.
DWORD iGetSysErrorMsg(wchar_t** message, wchar_t** errorInfo, DWORD code);
