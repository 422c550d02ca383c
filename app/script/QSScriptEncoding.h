// Reading script files: a plain .vbs or .js file may be in the ANSI code page, in UTF-8 or UTF-16
// with or without a byte-order mark (the program itself writes UTF-16 little endian without one).
#pragma once

#include "kvafx.h"

#include "uni.h"

// The encoding of a script file's bytes (eUni*): a byte-order mark decides (its length goes to
// *markLength); else UTF-16 when the byte count is even and zero bytes occur (no 8-bit script text
// holds one), little endian unless the zeros stand mostly at even offsets; else UTF-8 when the bytes
// are valid UTF-8 beyond ASCII; else the ANSI code page.
int QSGetScriptEncoding(const BYTE* data, size_t size, int* markLength = nullptr);

// The text of a script file's bytes, decoded by QSGetScriptEncoding (the mark dropped); the encoding
// found goes to *encoding. Units a decoder cannot map become U+FFFD; a trailing partial unit too, so
// no byte is dropped unseen.
CString QSScriptBytesToText(const BYTE* data, size_t size, int* encoding = nullptr);
