// Text encodings: the user's ANSI code page, UTF-8, UTF-16 and UTF-32 in both byte orders, byte-order
// marks, and escaped binary text (printable ASCII; other bytes or code units written "[%02X]").
#pragma once

#include "kvshared.h"
#include <windows.h>
#include <string>

// The encodings.
enum eUni {
    eUniNone = 0,   // the user's ANSI code page
    eUniUtf8 = 1,   // UTF-8
    eUniUtf16 = 2,  // UTF-16 little endian
    eUniUtf16BE = 3, // UTF-16 big endian
    eUniUtf32 = 4,  // UTF-32 little endian
    eUniUtf32BE = 5, // UTF-32 big endian
};

// One row of the encoding table.
struct INFOUNI {
    int eUni;
    const wchar_t* name;      // display name
    const char* markText;     // byte-order mark as escaped text
    const BYTE* markBytes;    // byte-order mark, ended by the byte 0x01 (0x00 occurs in marks)
    int unit;                 // code-unit size in bytes
};

// The encoding table; the ANSI row (0) ends it.
extern KVSHARED_API const INFOUNI rUnicodeInfo[];
// The highest character kept as itself in escaped binary text.
extern KVSHARED_API int isbin_asciihigh;

// The table row of an encoding (the ANSI row for 0 or an unknown value).
KVSHARED_API const INFOUNI* UniInfo(int uni);
// The code unit at data in the encoding (1, 2 or 4 bytes in its byte order); 0 for an unknown value.
KVSHARED_API DWORD UniBufToChar(const void* data, int uni);
// The code unit rearranged so that its first unit-size bytes in memory are in the encoding's order.
KVSHARED_API DWORD UniCharConv(DWORD unit, int uni);
// The encoding of the byte-order mark at the start of data; *markLength receives its length (0: none).
// Without a mark and with sniff, a UTF-8 sequence in the data answers UTF-8.
KVSHARED_API int UniFindSig(const BYTE* data, size_t size, int* markLength = nullptr, bool sniff = false);

// Allocated UTF-8 (malloc; NULL when allocation fails) of a wide text, and the reverse.
KVSHARED_API char* unitoutf8(const wchar_t* text);
KVSHARED_API wchar_t* utf8touni(const char* text);
// The ANSI text converted by the user's code page into buffer (size in characters, cut to fit);
// NULL for a NULL text.
KVSHARED_API wchar_t* strtowcs(wchar_t* buffer, const char* text, int size);
// Allocated escaped binary text of bytes (count -1: up to the terminator); NULL for 1,073,741,823 bytes
// or more. The caller frees it.
KVSHARED_API char* atosbinh(const void* bytes, int count);
// Allocated bytes of escaped binary text in the encoding, ended by one zero byte; *count receives the
// byte count, *widest (in/out) the widest escape in bytes. NULL on a malformed escape.
KVSHARED_API BYTE* sbintoah(const char* text, int* count, int uni, int* widest = nullptr);

// The same conversions over byte strings, for the string-class forms.
KVSHARED_API std::string uniToAnsiBytes(const BYTE* data, size_t size, int uni, bool escape);
KVSHARED_API std::string ansiToUniBytes(const std::string& text, int uni, bool escaped, bool* failed = nullptr);
KVSHARED_API std::string uniToUniBytes(const std::string& bytes, int from, int to);

#include "kvafx.h"

KVSHARED_API int UniFindSig(const CByteArray& data, int* markLength = nullptr, bool sniff = false);
// The code units of bytes as 8-bit text (units 1 to 255 as themselves, others '?'), or escaped.
KVSHARED_API CStringA UniToAnsi(const void* bytes, int count, int uni, bool escape);
// Each byte of text as a code unit of the encoding, or (escaped) the decoded escaped binary text.
KVSHARED_API CStringA AnsiToUni(const CStringA& text, int uni, bool escaped);
// The same into *out; false when escaped text is malformed.
KVSHARED_API bool AnsiToUni(CStringA* out, const CStringA& text, int uni, bool escaped);
// Bytes re-encoded; empty when the byte count is not a multiple of the source's unit.
KVSHARED_API CStringA UniToUni(const CStringA& bytes, int from, int to);
// A wide text as bytes of the target encoding.
KVSHARED_API CStringA UniToUni(const CString& text, int to);
KVSHARED_API CStringA UniToUtf8(const wchar_t* text);
KVSHARED_API CString Utf8ToUni(const char* text);
// Converts length bytes (-1: up to the terminator) of UTF-8 into *out; false when nothing converted.
KVSHARED_API bool Utf8ToUni(CString* out, const char* text, int length = -1);
// The escaped binary text of bytes.
KVSHARED_API CString atosbin(const CStringA& bytes);
// The bytes of escaped text in the encoding; *failed is set (and the result empty) when malformed;
// *widest (in/out) receives the widest escape in bytes.
KVSHARED_API CStringA sbintoa(const CString& text, int uni = eUniNone, bool* failed = nullptr, int* widest = nullptr);
KVSHARED_API bool sbintoa(CStringA* out, const CString& text, int uni = eUniNone, int* widest = nullptr);
// As sbintoa, the bytes read back as text of the thread's ANSI code page.
KVSHARED_API CString sbintow(const CString& text, int uni = eUniNone, bool* failed = nullptr, int* widest = nullptr);
KVSHARED_API bool sbintow(CString* out, const CString& text, int uni = eUniNone, int* widest = nullptr);
// Lower-case hex digits of count nibbles (at most 127) from nibble first, high nibble of a byte first.
KVSHARED_API CString id_str(const BYTE* bytes, int first, int count);
