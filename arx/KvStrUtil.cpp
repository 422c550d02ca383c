// Text helpers of the plug-in's build.
#include "KvStrUtil.h"
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include "strmfc.h"
#include "stringu.h"

namespace {

// An explicit delimiter text replaces the default set; it does not add to it.
const char* delimsOr(const char* delims)
{
    return delims ? delims : KV_ARX_DELIMS;
}

template <typename C>
int countIn(const C* text, const C* set)
{
    // A null text or a null set counts 0.
    int n = 0;
    for (const C* p = text; p && set && *p; ++p)
        for (const C* s = set; *s; ++s)
            if (*s == *p) {
                ++n;
                // Leaving at the first match counts a character once even if the set repeats it:
                // "a,b" against ",," gives 1.
                break;
            }
    return n;
}

// Length of the leading part of text up to its first delimiter.
size_t leadLength(const char* text, const char* delims)
{
    // A null text has length 0, so callers can treat an absent field as an empty one.
    return text ? strcspn(text, delimsOr(delims)) : 0;
}

} // namespace

bool chrieq(char a, char b)
{
    // Just a to z are folded, whatever the locale; an accented letter equals only itself.
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return fold(a) == fold(b);
}

char* wcstombsz(char* buffer, const wchar_t* text, size_t size)
{
    if (!buffer || !text || !size)
        return nullptr;
    buffer[0] = 0;
    // With length -1 the measured count includes the terminator, so it compares directly with
    // size: "abc" measures 4 and fits a buffer of 4.
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0 || static_cast<size_t>(n) > size)
        return nullptr;
    WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, n, nullptr, nullptr);
    return buffer;
}

const char* strcoalesce(const char* a, const char* b, const char* c, const char* d, const char* e)
{
    // The argument order is the priority; an empty text is passed over like a null one.
    for (const char* text : {a, b, c, d, e})
        if (text && *text)
            return text;
    return nullptr;
}

char* strspncpy(char* buffer, size_t size, const char* text, const char* delims, int n)
{
    if (!buffer || !size)
        return nullptr;
    buffer[0] = 0;
    // A null text or a negative n counts as an absent field and ends in an empty buffer, not in
    // null.
    const char* field = text && n >= 0 ? strspnx(text, delimsOr(delims), n) : nullptr;
    size_t length = leadLength(field, delims);
    // A length equal to size is refused too, because the terminator needs one more character.
    if (length >= size)
        return nullptr;
    memcpy(buffer, field, length);
    buffer[length] = 0;
    return buffer;
}

char* strdcat(char* buffer, size_t size, const char* text, const char* delims)
{
    if (!buffer)
        return nullptr;
    // strnlen stops at size, so a buffer without a terminator gives used equal to size and is
    // refused below.
    size_t used = strnlen(buffer, size);
    size_t length = leadLength(text, delims);
    if (used + length >= size)
        return nullptr;
    memcpy(buffer + used, text, length);
    buffer[used + length] = 0;
    return buffer;
}

bool strellipsis(char* text, int n)
{
    if (!text || n < 3 || strlen(text) <= static_cast<size_t>(n))
        return false;
    // Four bytes are the dots and the new terminator: "abcdefgh" with n 5 becomes "ab...". The
    // lower limit of 3 keeps the write from starting before the text.
    memcpy(text + n - 3, "...", 4);
    return true;
}

char* strend(char* text)
{
    return text ? text + strlen(text) : nullptr;
}

char* strncpytz(char* buffer, const char* text, size_t n)
{
    if (!buffer)
        return nullptr;
    // Reading stops after n characters, so text need not be terminated within them.
    size_t length = text ? strnlen(text, n) : 0;
    memcpy(buffer, text ? text : "", length);
    buffer[length] = 0;
    return buffer;
}

char* strncatz(char* buffer, const char* text, size_t n)
{
    if (!buffer)
        return nullptr;
    // used cannot exceed n, so n - used does not wrap below zero. A full buffer just gets its
    // terminator again; "abc" and "def" with n 5 give "abcde".
    size_t used = strnlen(buffer, n);
    strncpytz(buffer + used, text, n - used);
    return buffer;
}

char* strpad(char* text, size_t size, char c, int n)
{
    if (!text || n < 0 || static_cast<size_t>(n) >= size)
        return nullptr;
    size_t length = strnlen(text, size);
    if (length >= size)
        return nullptr; // not terminated inside its buffer
    // A text that already has n or more characters skips the loop and keeps its length.
    for (; length < static_cast<size_t>(n); ++length)
        text[length] = c;
    text[length] = 0;
    return text;
}

int strpbrkcount(const char* text, const char* set)
{
    return countIn(text, set);
}

int wcspbrkcount(const wchar_t* text, const wchar_t* set)
{
    return countIn(text, set);
}

char* strrepl(char** holder, const char* text)
{
    if (!holder)
        return nullptr;
    // Duplicated before the old text is freed, so text may point into the text being replaced. If
    // the duplication fails, the holder ends up null.
    char* copy = text ? _strdup(text) : nullptr;
    free(*holder);
    *holder = copy;
    return copy;
}

char* strrtrim(char* text, const char* set)
{
    if (!text)
        return nullptr;
    size_t length = strlen(text);
    // The tested character is never the terminator, which strchr would find in any set.
    while (length && strchr(delimsOr(set), text[length - 1]))
        text[--length] = 0;
    return text;
}

int strfldindex(const char* text, const char* delims, const char* word)
{
    if (!text || !word)
        return -1;
    size_t length = strlen(word);
    // Fields are looked up by number from the start of text each time, until strspnx answers null.
    for (int n = 0;; ++n) {
        const char* field = strspnx(text, delimsOr(delims), n);
        if (!field)
            return -1;
        // Comparing the lengths first keeps the word "ab" from matching a field "abc".
        if (leadLength(field, delims) == length && strncmp(field, word, length) == 0)
            return n;
    }
}

char* strnexttok(char* buffer, size_t size, const char** cursor, const char* delims)
{
    if (!buffer || !size)
        return nullptr;
    buffer[0] = 0;
    if (!cursor || !*cursor)
        return nullptr;
    size_t length = leadLength(*cursor, delims);
    if (length >= size)
        return nullptr;
    memcpy(buffer, *cursor, length);
    buffer[length] = 0;
    // With the cursor at "a  b" the buffer gets "a" and the cursor moves to "b"; the next call
    // copies "b" and sets the cursor to null.
    const char* next = *cursor + length;
    next += strspn(next, delimsOr(delims));
    *cursor = *next ? next : nullptr;
    // A text that starts with a delimiter answers null here although the cursor has moved on to
    // the first field. The end is therefore told by a null cursor, not by a null answer.
    return length ? buffer : nullptr;
}

bool wcsischar(wchar_t c, const wchar_t* cls)
{
    if (!cls)
        return false;
    // Plain range tests keep digits and letters of other scripts out of the classes.
    bool digit = c >= L'0' && c <= L'9';
    bool lower = c >= L'a' && c <= L'z';
    bool upper = c >= L'A' && c <= L'Z';
    // Only the first character of cls is looked at.
    switch (*cls) {
    case L'#': return digit;
    case L'A': return lower || upper;
    case L'H': return digit || (c >= L'A' && c <= L'F');
    case L'a': return lower;
    default: return false;
    }
}

bool wcsisclass(const wchar_t* text, const wchar_t* cls)
{
    // A null text passes like an empty one.
    for (const wchar_t* p = text; p && *p; ++p)
        if (!wcsischar(*p, cls))
            return false;
    return true;
}

const wchar_t* wcsspnp(const wchar_t* text, const wchar_t* set)
{
    if (!text)
        return nullptr;
    const wchar_t* p = text + wcsspn(text, set ? set : L"");
    return *p ? p : nullptr;
}

int strfindstep(const CStringA& text, const CStringA& pattern, int step)
{
    // The argument types pick the 8-bit or the wide form of strfind.
    return strfind(text, pattern, step);
}

int wcsfindstep(const CString& text, const CString& pattern, int step)
{
    return strfind(text, pattern, step);
}
