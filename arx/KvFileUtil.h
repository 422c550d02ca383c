// Path and file-search helpers that only the plug-in's build carries. Buffers of paths hold
// KV_MAX_PATH (260) characters unless a size is passed; a path that does not fit is refused, never
// cut (a cut path names another file).
#pragma once

#include <stddef.h>
#include "getfn.h"
#include "ifu.h"

// Encloses the path in double quotes in place; false (path unchanged) when the quoted path and its
// terminator do not fit size characters.
bool fnquote(wchar_t* path, size_t size);
// Removes one trailing backslash or slash.
wchar_t* fnslashdel(wchar_t* path);
// AutoCAD's file search into buffer (KV_MAX_PATH): RTNORM with the found path; RTINPUTTRUNCATED
// (-5008) when the path would exceed 259 characters; RTERROR when AutoCAD finds none.
int ifnFindFile(const wchar_t* name, wchar_t* buffer);
// Adds the default extension (".dwg") when the name has none, then searches as ifnFindFile: true
// with the found path; false with the name and extension (empty when they do not fit).
bool ifnFindFileExt(wchar_t* buffer, const wchar_t* name, const wchar_t* extension);
// Looks for name (extension added when it has none): first under the name as given, then its file
// name along the ";"-separated search path. Copies the first hit into buffer (length characters,
// terminator included, at most KV_MAX_PATH; -1: KV_MAX_PATH); the result's length, 0 when nothing
// was found or the hit does not fit.
int uFindFileInPath(wchar_t* buffer, const wchar_t* searchPath, const wchar_t* name, const wchar_t* extension,
                    int length);
// The same along AutoCAD's support path (ACADPREFIX).
int uFindFileAcad(wchar_t* buffer, const wchar_t* name, const wchar_t* extension, int length);

// The n-th entry (from 0) of a list, or null; the last entry; the number of entries.
UFILES* uFileNameAt(UFILES* list, int n);
UFILES* uLastFileName(UFILES* list);
int uCountFileNames(const UFILES* list);
// Sorts the entries' paths in place (exact, case-sensitive order); the entries keep their places.
void uSortFileNames(UFILES* list);
