// Shell and document helpers: shell shortcuts, the Windows version the system targets and the
// user's number-format record for currency values.
#pragma once

#include "kvshared.h"
#include <windows.h>
#include <locale.h>

// Creates a shell link at path pointing to target; 1 when it was created and saved, else 0.
KVSHARED_API int ExAfxCreateShortcut(const wchar_t* path, const wchar_t* target, const wchar_t* description,
                                     const wchar_t* arguments);
// Resolves a shell link into the caller's buffers (sizes in characters; the target is emptied first);
// 1 when path is a link and was resolved, else 0.
KVSHARED_API int ExAfxResolveShortcut(HWND owner, const wchar_t* path, wchar_t* target, int targetSize,
                                      wchar_t* description, int descriptionSize, wchar_t* arguments,
                                      int argumentsSize);
// 0x0A00, the Windows 10 version number.
KVSHARED_API int ExAfxWinver();
// The number-format record of the user's default locale, read once and kept. It is read from the
// system's locale settings; the run time's own locale is left alone, so every number text of the
// system keeps "." as its decimal point.
KVSHARED_API const struct lconv* MoxelHelperLocale();
