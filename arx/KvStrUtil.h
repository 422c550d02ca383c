// The 8-bit and wide text helpers that only the plug-in's build carries. Every function that writes
// into a caller's buffer takes the buffer's size in characters (terminator included) and refuses a
// result that does not fit: it answers null (or false) and leaves the buffer as the function says.
#pragma once

#include <stddef.h>
#include "kvafx.h"

// The default delimiters of the field and token helpers.
#define KV_ARX_DELIMS " \t\r\n"

// Two 8-bit characters equal when ASCII letters are compared without case.
bool chrieq(char a, char b);
// Wide text to 8-bit text of the ANSI code page in buffer (size in bytes). Null for a null text, a
// null buffer or a text that does not fit (buffer then empty).
char* wcstombsz(char* buffer, const wchar_t* text, size_t size);
// The first non-empty of up to five 8-bit texts, or null.
const char* strcoalesce(const char* a, const char* b, const char* c = nullptr, const char* d = nullptr,
                        const char* e = nullptr);
// Copies field n (from 0) of text split at runs of delimiters (null: KV_ARX_DELIMS); empty when
// absent. Null (buffer empty) when the field does not fit size.
char* strspncpy(char* buffer, size_t size, const char* text, const char* delims, int n);
// Appends the leading part of text up to its first delimiter (null: KV_ARX_DELIMS). Null, with the
// buffer unchanged, when the result does not fit size.
char* strdcat(char* buffer, size_t size, const char* text, const char* delims = nullptr);
// Cuts a text longer than n (3 or more) characters to n, the last three "..."; true when cut.
bool strellipsis(char* text, int n);
// The address of the terminating zero.
char* strend(char* text);
// Copies at most n characters and always terminates (buffer holds n + 1).
char* strncpytz(char* buffer, const char* text, size_t n);
// Appends so that the result holds at most n characters (buffer holds n + 1).
char* strncatz(char* buffer, const char* text, size_t n);
// Pads text with c to n characters. Null, with the text unchanged, when n characters and the
// terminator do not fit size.
char* strpad(char* text, size_t size, char c, int n);
// How many characters of text belong to set.
int strpbrkcount(const char* text, const char* set);
int wcspbrkcount(const wchar_t* text, const wchar_t* set);
// Frees the held heap text (malloc) and holds a duplicate of text (null for null); the new holding.
char* strrepl(char** holder, const char* text);
// Removes trailing characters of set (null: KV_ARX_DELIMS) in place.
char* strrtrim(char* text, const char* set = nullptr);
// The index of the first field (runs of delimiters separate them; null: KV_ARX_DELIMS) equal to
// word, or -1.
int strfldindex(const char* text, const char* delims, const char* word);
// Copies the field at *cursor (up to a delimiter; null: KV_ARX_DELIMS) and moves *cursor past the
// delimiters after it (null at the end). The buffer, or null when the field is empty; null with the
// cursor unmoved and the buffer empty when the field does not fit size.
char* strnexttok(char* buffer, size_t size, const char** cursor, const char* delims = nullptr);
// Character classes: "#" decimal digit, "A" letter of either case, "H" digit or A to F, "a" lower-case
// letter; any other class false.
bool wcsischar(wchar_t c, const wchar_t* cls);
// Every character of text belongs to the class (an empty text: true).
bool wcsisclass(const wchar_t* text, const wchar_t* cls);
// The first character of text not in set, or null when none remains.
const wchar_t* wcsspnp(const wchar_t* text, const wchar_t* set);
// The first position 0, step, 2 step, ... at which the whole pattern occurs, or -1.
int strfindstep(const CStringA& text, const CStringA& pattern, int step);
int wcsfindstep(const CString& text, const CString& pattern, int step);
