// Paths and file names: split a Windows file name into folder, base name and extension, rebuild it
// with parts replaced, and normalise separators. '/' is read as '\' everywhere except in fnsc.
#pragma once

#include "kvshared.h"
#include <wchar.h>

// The Windows path limit, terminator included.
#define KV_MAX_PATH 260

// Part flags of fngetpbe and fngetpbecpy.
enum {
    FN_FOLDER = 1, // folder with its trailing backslash (or a bare drive "C:")
    FN_BASE = 2,   // base name
    FN_EXT = 4,    // extension with its leading dot
};

// Splits a file name. Each out pointer (may be NULL) receives its part or NULL; the strings stay valid
// until the next call of any fn function. Returns 0 for a NULL name, else 1. Not re-entrant.
KVSHARED_API int fnsplit(const wchar_t* name, wchar_t** folder, wchar_t** base, wchar_t** ext);

// Writes the selected parts of a name into out (size in characters). A result that does not fit
// leaves out empty. Returns out (NULL when out is NULL).
KVSHARED_API wchar_t* fngetpbecpy(wchar_t* out, int size, const wchar_t* name, int parts, bool trailing = true);

// Rebuilds the name in buffer (size in characters) with the given parts (NULL keeps a part). Without
// replace the parts only fill missing ones. Unless keepDots, the base name is cut at its first dot.
// A result that does not fit leaves the buffer empty. Returns buffer.
KVSHARED_API wchar_t* fnsetpbecpy(wchar_t* buffer, const wchar_t* folder, const wchar_t* base, const wchar_t* ext,
                                  bool replace, bool keepDots, int size = KV_MAX_PATH);

// Appends '\' to a non-empty text that does not end in '\', '/' or ':' when the buffer (size in
// characters) has room. Returns the buffer.
KVSHARED_API wchar_t* fnslashadd(wchar_t* buffer, int size = KV_MAX_PATH);

// Turns every '/' of a buffer into '\' in place.
KVSHARED_API wchar_t* fnbackslashes(wchar_t* buffer);

#include "kvafx.h"

// The selected parts of a name; empty for a NULL or empty name.
KVSHARED_API CString fngetpbe(const wchar_t* name, int parts, bool unused1 = true, bool unused2 = false);
// fnsetpbecpy on a CString, rewritten in place (without the path limit of the buffer form).
KVSHARED_API void fnsetpbe(CString* name, const wchar_t* folder, const wchar_t* base, const wchar_t* ext, bool replace,
                           bool keepDots);
// A folder with '/' turned into '\' (at most 260 characters): with trailing, a backslash appended unless
// it ends in '\', '/' or ':'; without, one trailing backslash removed.
KVSHARED_API CString fnpathset(const wchar_t* path, bool trailing, wchar_t unusedSeparator = 0);
// The path with every '\' turned into '/' (toForward) or every '/' into '\'.
KVSHARED_API CString fnsc(const CString& path, bool toForward);
