// String-class forms of the string library: fields, tokens and lines into arrays, searches,
// replacement, sorting, the clipboard, object serialisation into bytes and a few COM text routines.
#pragma once

#include "kvshared.h"
#include "kvafx.h"
#include "stringu.h"

typedef CArray<CStringA, const CStringA&> CStringAArray;

// A text formatted by the system's printf dialect (msvcrt's: %s takes a wide text in a wide format).
KVSHARED_API CString strformat(const wchar_t* format, ...);

// True when lengths and all bytes are equal (embedded zeros count).
KVSHARED_API bool streqbin(const CStringA& a, const CStringA& b);
KVSHARED_API bool streqbin(const CString& a, const CString& b);
// Appends source's bytes, embedded zeros included.
KVSHARED_API void strappend(CStringA* target, const CStringA& source);

// The leading part of source up to a delimiter (narrow: NULL the default set; wide: NULL " \t\r\n").
KVSHARED_API CStringA strdcpy(const char* source, const char* delims);
KVSHARED_API CString strdcpy(const wchar_t* source, const wchar_t* delims = nullptr);

// Field n (every delimiter ends a field); false when absent.
KVSHARED_API bool strfld(CStringA* out, const char* text, const char* delims, int n, bool unused = false);
KVSHARED_API bool strfld(CString* out, const wchar_t* text, const wchar_t* delims, int n);
// Replaces field n by value, appending the delimiter set as often as needed first; true.
KVSHARED_API bool strfldset(CString* text, int n, const wchar_t* delims, const wchar_t* value);
// Field n split at one delimiter character, through a cache of the split (out NULL: free the cache).
// The cache is keyed by the text's pointer, contents and delimiter. False for n out of range.
KVSHARED_API bool strfldx_ufq(CString* out, const wchar_t* text, wchar_t delim, int n);
// Token n (runs of delimiters separate tokens); false when absent.
KVSHARED_API bool strspnx(CStringA* out, const char* text, const char* delims, int n);
KVSHARED_API bool strspnx(CString* out, const wchar_t* text, const wchar_t* delims, int n);
// The value after key + separator (ignoring case) up to a delimiter (NULL: " \t\r\n"), unquoted.
KVSHARED_API CString strtagvalue(const wchar_t* text, const wchar_t* key, const wchar_t* separator,
                                 const wchar_t* delims = nullptr);

// Splitting into arrays (each cleared first).
KVSHARED_API bool strparsefld(CStringAArray* fields, const char* text, const char* delims);
KVSHARED_API bool strparsefld(CStringArray* fields, const wchar_t* text, const wchar_t* delims, bool unused = false);
KVSHARED_API bool strparseline(CStringArray* lines, const wchar_t* text);
KVSHARED_API bool strparsespn(CStringAArray* tokens, const char* text, const char* delims);
KVSHARED_API bool strparsespn(CStringArray* tokens, const wchar_t* text, const wchar_t* delims);

// Searches.
KVSHARED_API int FindNoCase(const CString& text, const CString& search);
// The first occurrence at a position that is a multiple of step (step positive); -1.
KVSHARED_API int strfind(const CStringA& text, const CStringA& search, int step);
KVSHARED_API int strfind(const CString& text, const CString& search, int step);
KVSHARED_API int strfindc(const CStringA& text, const CStringA& search);
KVSHARED_API int strfindoneof(const CStringA& text, const CStringA& set, int width);
KVSHARED_API int strfind(const wchar_t* text, const CStringArray& array);
KVSHARED_API int strifind(const char* text, const CStringAArray& array);
KVSHARED_API int strifind(const wchar_t* text, const CStringArray& array);

// Replacement and trimming.
KVSHARED_API CStringA strtrans(const CStringA& text, const char* replacement, const char* search);
KVSHARED_API CString strtrans(const CString& text, const wchar_t* replacement, const wchar_t* search);
KVSHARED_API CString stritrans(const CString& text, const wchar_t* replacement, const wchar_t* search);
KVSHARED_API void strtrimright(CStringA* text, const char* suffix);
KVSHARED_API void strtrimright(CString* text, const wchar_t* suffix);
KVSHARED_API void strdterm(CString* text, wchar_t terminator, bool add);
KVSHARED_API void strpadc(CString* text, const wchar_t* pad, int count);

// Sorting and arrays.
KVSHARED_API bool sort(CStringArray* array, bool unique, bool ignoreCase, bool dropEmpty);
KVSHARED_API bool strsort(CStringAArray* array, bool unique);
KVSHARED_API bool asadd_ufq(CStringArray* array, const CString& text);

// The clipboard as Unicode text.
KVSHARED_API bool sclipcopy(const CString& text);
KVSHARED_API bool sclippaste(CString* text);

// An object's archive form as bytes, and back (false on a memory or archive error).
KVSHARED_API CStringA sserialize(const CObject& object);
KVSHARED_API bool sserialize(CObject* object, const CStringA& bytes);

// The current local time as the run time's 24-character text, without its line end.
KVSHARED_API CString stime();
KVSHARED_API CString strfromclsid(REFCLSID clsid);
KVSHARED_API CString progidfromclsid(REFCLSID clsid);
KVSHARED_API void* itaskmemalloc(size_t size);
KVSHARED_API void itaskmemfree(void* block);
