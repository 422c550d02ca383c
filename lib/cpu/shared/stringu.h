// The system's small C-string library: NULL-safe comparisons and tests, copies up to a delimiter,
// fields (split at every delimiter) and tokens (split at runs of delimiters), search and replace in
// place, and the command-line splitter. str* are narrow (8-bit), wcs* wide (UTF-16).
#pragma once

#include "kvshared.h"
#include <stddef.h>

// The default delimiter set of the copies and token functions.
#define KV_DELIMS " \n\r\t\v\f\x1A"
#define KV_WDELIMS L" \n\r\t\v\f\x1A"

// Comparisons. streq/wcseq/strieq: two NULLs are unequal; wcsieq: NULL equals only NULL.
KVSHARED_API bool streq(const char* a, const char* b);
KVSHARED_API bool wcseq(const wchar_t* a, const wchar_t* b);
KVSHARED_API bool strieq(const char* a, const char* b);
KVSHARED_API bool wcsieq(const wchar_t* a, const wchar_t* b, bool unused = false);
// 0 when text begins with prefix (compared over the prefix's length).
KVSHARED_API int strdbcmp(const char* text, const char* prefix);
KVSHARED_API int wcsdbcmp(const wchar_t* text, const wchar_t* prefix);
KVSHARED_API int stridbcmp(const char* text, const char* prefix);
KVSHARED_API int wcsidbcmp(const wchar_t* text, const wchar_t* prefix);
// True when both are non-NULL and text begins with prefix, ignoring case.
KVSHARED_API bool wcsieqn(const wchar_t* text, const wchar_t* prefix);
// The order of _wcsicmp (both non-NULL); ASCII is folded without the run-time's locale lookup, which
// costs more than the comparison itself in sorts and searches over many keys.
KVSHARED_API int wcsicmpfast(const wchar_t* a, const wchar_t* b);

// Tests.
KVSHARED_API bool strisempty(const char* text);
KVSHARED_API bool wcsisempty(const wchar_t* text);
KVSHARED_API bool strisascii(const char* text, bool hex = false, int* failAt = nullptr);
KVSHARED_API bool wcsisascii(const wchar_t* text);
KVSHARED_API bool wcsisansi(const wchar_t* text);
KVSHARED_API bool strisansi(const char* text);
// One to sixteen hex digits up to the end or the first tab; upper limits letters to upper case.
KVSHARED_API bool wcsishex(const wchar_t* text, bool upper = false);
// Begins (after spaces, and with minus an optional '-') with one to nineteen decimal digits.
KVSHARED_API bool wcsisint(const wchar_t* text, bool minus = false);

// NULL and empty: *eifn give "" for NULL, *nife give NULL for "".
KVSHARED_API const wchar_t* wcseifn(const wchar_t* text);
KVSHARED_API const char* streifn(const char* text);
KVSHARED_API const wchar_t* wcsnife(const wchar_t* text);
KVSHARED_API const char* strnife(const char* text);
// The first non-empty text, or NULL.
KVSHARED_API const wchar_t* wcscoalesce(const wchar_t* a, const wchar_t* b, const wchar_t* c = nullptr,
                                        const wchar_t* d = nullptr, const wchar_t* e = nullptr);

// Copies source up to its first delimiter (NULL: the default set), at most maximum characters (0 or
// less: no limit besides the caller's buffer), always terminated. Returns destination.
KVSHARED_API char* strdcpy(char* destination, const char* source, const char* delims = nullptr, int maximum = 0);
KVSHARED_API wchar_t* wcsdcpy(wchar_t* destination, const wchar_t* source, const wchar_t* delims = nullptr,
                              int maximum = 0);
// As strdcpy, but a delimiter right after the escape character (NULL: '\') does not end the copy.
KVSHARED_API char* strdcpyesc(char* destination, const char* source, const char* delims = nullptr,
                              const char* escape = nullptr);
// Copies at most n characters and terminates (destination holds n + 1).
KVSHARED_API wchar_t* wcsncpytz(wchar_t* destination, const wchar_t* source, size_t n);
// Cuts a text longer than n (3 or more) to n characters ending in "..."; true when it cut.
KVSHARED_API bool wcsellipsis(wchar_t* text, int n);
// Replaces the allocated string *target by a copy of text (reusing its buffer when it fits).
KVSHARED_API wchar_t* wcsredup(wchar_t** target, const wchar_t* text);
// Copies the token at *cursor up to a delimiter into destination and moves *cursor past the delimiter.
// Returns destination, or NULL when the token is empty.
KVSHARED_API char* strtokcpy(char* destination, const char** cursor, const char* delims = nullptr);

// Fields: every delimiter character ends a field; field 0 starts the text.
KVSHARED_API const wchar_t* wcsfld(const wchar_t* text, const wchar_t* delims, int n);
KVSHARED_API const char* strfldptr(const char* text, const char* delims, int n);
KVSHARED_API int wcsfldcount(const wchar_t* text, const wchar_t* delims);
KVSHARED_API int strfldcount(const char* text, const char* delims);
// Tokens: runs of delimiters (NULL: the default set) separate them; token 0 is the first.
KVSHARED_API const wchar_t* wcsspnx(const wchar_t* text, const wchar_t* delims, int n);
KVSHARED_API const char* strspnx(const char* text, const char* delims, int n);
KVSHARED_API int strspncount(const char* text, const char* delims);
KVSHARED_API const char* strskip(const char* text, const char* delims);

// Case-insensitive search; NULL when either text is empty.
KVSHARED_API const char* stristr(const char* text, const char* search);
KVSHARED_API const wchar_t* wcsistr(const wchar_t* text, const wchar_t* search);

// Replaces every occurrence of search by replacement in place, left to right. size is the buffer's
// capacity in characters (-1: the caller guarantees room); a result that does not fit leaves the
// buffer unchanged and returns NULL.
KVSHARED_API char* strtrans(char* buffer, const char* replacement, const char* search, int size = -1);
KVSHARED_API wchar_t* wcstrans(wchar_t* buffer, const wchar_t* replacement, const wchar_t* search, int size = -1);
KVSHARED_API char* stritrans(char* buffer, const char* replacement, const char* search, int size = -1);
KVSHARED_API wchar_t* wcsitrans(wchar_t* buffer, const wchar_t* replacement, const wchar_t* search, int size = -1);
// Removes trailing characters of the set (NULL: the default set) in place.
KVSHARED_API wchar_t* wcsrtrim(wchar_t* text, const wchar_t* set = nullptr);

// Splits command-line arguments (without the program) into *argv: entry 0 the application's name,
// then the arguments, then NULL. Double quotes group and disappear, \" gives a quote and \\ one
// backslash. Returns the number of arguments; *argc receives that number plus one.
KVSHARED_API int ipu_getargv(int* argc, wchar_t*** argv, const wchar_t* arguments);
// Frees a vector from ipu_getargv and clears the pointer.
KVSHARED_API void ipu_freeargv(int argc, wchar_t*** argv);
