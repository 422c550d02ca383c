// Command-line utilities of AutoCAD's user interface library that the plug-in's shared helpers call:
// system variables, the support-path file search, the user-break poll and the release of a text
// AutoCAD allocated. Chains passed here have the value model's record layout (rb.h), which is
// AutoCAD's; this header only names the record, so that it may meet rb.h in one source.
#pragma once

#include <cstddef>
#include "acadapi.h"

struct resbuf;

// The value of a system variable into *result (next null; a text is AutoCAD's copy, released with
// acutDelString). RTNORM, or RTERROR for an unknown name or a null argument.
KV_ACAPI int acedGetVar(const wchar_t* name, resbuf* result);
// Sets a system variable from one record (real, short, long, text, 2-D or 3-D point); RTNORM, or
// RTERROR for another type or a null argument.
KV_ACAPI int acedSetVar(const wchar_t* name, const resbuf* value);
// Releases a text AutoCAD allocated (acedGetVar's) and clears the pointer.
KV_ACAPI void acutDelString(wchar_t*& text);

// Finds a file: the name as given, then along the support path (ACADPREFIX, ";"-separated), then in
// the program's folder. RTNORM with the full path in result; RTERROR when none is found or the path
// does not fit length characters (terminator included).
KV_ACAPI int acedFindFile(const wchar_t* name, wchar_t* result, size_t length);

// 1 when the user pressed Escape since the last poll (the break is taken), else 0.
KV_ACAPI int acedUsrBrk();
