// Utilities of AutoCAD's user interface library that the plug-in's shared helpers call: the
// support-path file search and the user-break poll.
#pragma once

#include <cstddef>
#include "acadapi.h"

// Finds a file: the name as given, then along the support path (ACADPREFIX, ";"-separated), then in
// the program's folder. RTNORM with the full path in result; RTERROR when none is found or the path
// does not fit length characters (terminator included).
KV_ACAPI int acedFindFile(const wchar_t* name, wchar_t* result, size_t length);

// 1 when the user pressed Escape since the last poll (the break is taken), else 0.
KV_ACAPI int acedUsrBrk();
