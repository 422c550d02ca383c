// The C-string library.
#include "stringu.h"
#include "kvafx.h"
#include <windows.h>
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>
#include <string>
#include <vector>

namespace {

// Implements the C-string library as templates over the character type, with thin narrow and wide
// exports on top. Nearly everything rests on two helpers: inSet decides what a delimiter is, and
// prefixCompare serves the prefix tests, the case-blind search and the replacement. Fields and
// tokens are returned as pointers into the caller's text, so they live only as long as that text
// and run on to its end, not to the next delimiter. The command-line splitter at the end builds on
// the token walk and is the part that hands out allocated memory, to be given back through
// ipu_freeargv.
template <typename C> const C* defaultDelims();
template <> const char* defaultDelims<char>() { return KV_DELIMS; }
template <> const wchar_t* defaultDelims<wchar_t>() { return KV_WDELIMS; }

// The terminator is never in a set, so scanning loops must test for the end of the text
// themselves.
template <typename C>
bool inSet(C c, const C* set)
{
    if (!c)
        return false;
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

template <typename C>
size_t length(const C* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

inline wchar_t lower(wchar_t c) { return static_cast<wchar_t>(towlower(c)); }
// The cast matters: tolower is undefined for negative values, which bytes above 127 are when char
// is signed.
inline char lower(char c) { return static_cast<char>(tolower(static_cast<unsigned char>(c))); }

// The loop runs over the prefix, so a longer text still gives 0: "abcdef" against "abc" matches. A
// shorter text differs at its own terminator and returns there, so nothing is read past it. An
// empty prefix matches any text; two nulls are equal, and one null gives 1.
template <typename C>
int prefixCompare(const C* text, const C* prefix, bool noCase)
{
    if (!text || !prefix)
        return text == prefix ? 0 : 1;
    for (; *prefix; ++text, ++prefix) {
        C a = noCase ? lower(*text) : *text;
        C b = noCase ? lower(*prefix) : *prefix;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

// With a positive maximum the destination needs room for maximum + 1 characters. A null source
// gives an empty string.
template <typename C>
C* delimCopy(C* destination, const C* source, const C* delims, int maximum)
{
    if (!destination)
        return nullptr;
    if (!delims)
        delims = defaultDelims<C>();
    size_t n = 0;
    if (source)
        while (source[n] && !inSet(source[n], delims) && (maximum <= 0 || n < static_cast<size_t>(maximum))) {
            destination[n] = source[n];
            ++n;
        }
    destination[n] = 0;
    return destination;
}

// Each step skips to the next delimiter and one past it. In "a,b," field 2 is therefore a pointer
// to the terminator, an empty field, while field 3 is null. Field 0 is the text itself, whatever
// it begins with.
template <typename C>
const C* field(const C* text, const C* delims, int n)
{
    if (!text || n < 0)
        return nullptr;
    const C* p = text;
    while (n > 0) {
        while (*p && !inSet(*p, delims))
            ++p;
        if (!*p)
            return nullptr;
        ++p;
        --n;
    }
    return p;
}

// The first character of the set separates fields, and any other one ends the record. With the set
// ",\n" the text "a,b\nc" counts 2, because the scan stops at the line end. An empty text has no
// fields.
template <typename C>
int fieldCount(const C* text, const C* delims)
{
    if (!text || !*text || !delims)
        return 0;
    int count = 1;
    for (const C* p = text; *p; ++p) {
        if (!inSet(*p, delims))
            continue;
        if (*p != delims[0])
            break;
        ++count;
    }
    return count;
}

// Leading delimiters are skipped before each count, so empty tokens do not exist. For "  a b" and
// n = 1 the scan passes "a", counts n down to 0 and returns the pointer to "b".
template <typename C>
const C* token(const C* text, const C* delims, int n)
{
    if (!text || n < 0)
        return nullptr;
    if (!delims)
        delims = defaultDelims<C>();
    const C* p = text;
    for (;;) {
        while (*p && inSet(*p, delims))
            ++p;
        if (!*p)
            return nullptr;
        if (n-- == 0)
            return p;
        while (*p && !inSet(*p, delims))
            ++p;
    }
}

template <typename C>
const C* findNoCase(const C* text, const C* search)
{
    if (!text || !search || !*text || !*search)
        return nullptr;
    for (const C* p = text; *p; ++p)
        if (!prefixCompare(p, search, true))
            return p;
    return nullptr;
}

// Builds the result from a copy and writes it back only when it fits, which is what leaves the
// buffer untouched on failure. Replaced text is not searched again: putting "aa" for "a" in "aba"
// gives "aabaa".
template <typename C>
C* translate(C* buffer, const C* replacement, const C* search, int size, bool noCase)
{
    if (!buffer || !search || !*search)
        return buffer;
    if (!replacement) {
        static const C empty[1] = {0};
        replacement = empty;
    }
    std::basic_string<C> copy(buffer), out;
    size_t searchLength = length(search);
    for (size_t i = 0; i < copy.size();) {
        if (!prefixCompare(copy.c_str() + i, search, noCase)) {
            out += replacement;
            i += searchLength;
        } else
            out += copy[i++];
    }
    // The terminator counts too: a result of 5 characters needs a size of at least 6. A negative
    // size skips the check.
    if (size >= 0 && out.size() + 1 > static_cast<size_t>(size))
        return nullptr;
    memcpy(buffer, out.c_str(), (out.size() + 1) * sizeof(C));
    return buffer;
}

} // namespace

bool streq(const char* a, const char* b) { return a && b && !strcmp(a, b); }
bool wcseq(const wchar_t* a, const wchar_t* b) { return a && b && !wcscmp(a, b); }
bool strieq(const char* a, const char* b) { return a && b && !_stricmp(a, b); }
bool wcsieq(const wchar_t* a, const wchar_t* b, bool)
{
    if (!a || !b)
        return a == b;
    return !_wcsicmp(a, b);
}
int wcsicmpfast(const wchar_t* a, const wchar_t* b)
{
    return kvstr::icmp(a, b); // the strings' own case-blind order, one fold for the whole system
}
int strdbcmp(const char* text, const char* prefix) { return prefixCompare(text, prefix, false); }
int wcsdbcmp(const wchar_t* text, const wchar_t* prefix) { return prefixCompare(text, prefix, false); }
int stridbcmp(const char* text, const char* prefix) { return prefixCompare(text, prefix, true); }
int wcsidbcmp(const wchar_t* text, const wchar_t* prefix) { return prefixCompare(text, prefix, true); }
// Unlike wcsidbcmp, which calls two nulls equal, this is false as soon as either is null.
bool wcsieqn(const wchar_t* text, const wchar_t* prefix)
{
    return text && prefix && !prefixCompare(text, prefix, true);
}

bool strisempty(const char* text) { return !text || !*text; }
bool wcsisempty(const wchar_t* text) { return !text || !*text; }

// In hex mode only digits and upper-case A to F pass. failAt receives the index of the first bad
// character and is left alone on success; null counts as ASCII.
bool strisascii(const char* text, bool hex, int* failAt)
{
    if (!text)
        return true;
    for (int i = 0; text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool ok = c < 128 && (!hex || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        if (!ok) {
            if (failAt)
                *failAt = i;
            return false;
        }
    }
    return true;
}

bool wcsisascii(const wchar_t* text)
{
    for (; text && *text; ++text)
        if (*text >= 128)
            return false;
    return true;
}

bool wcsisansi(const wchar_t* text)
{
    for (; text && *text; ++text)
        if (*text >= 255)
            return false;
    return true;
}

bool strisansi(const char* text)
{
    for (; text && *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0xC5)
            return false;
    return true;
}

// n counts the digits already accepted, so a seventeenth one fails. "12AB\tname" passes because
// the scan ends at the tab; an empty text or one starting with a tab fails.
bool wcsishex(const wchar_t* text, bool upper)
{
    if (!text)
        return false;
    int n = 0;
    for (; *text && *text != L'\t'; ++text, ++n) {
        wchar_t c = *text;
        bool ok = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (!upper && c >= L'a' && c <= L'f');
        if (!ok || n >= 16)
            return false;
    }
    return n >= 1;
}

// Only the beginning is checked, so "  -42abc" passes when minus is set. The number of digits is
// bounded, not the value.
bool wcsisint(const wchar_t* text, bool minus)
{
    if (!text)
        return false;
    while (*text == L' ')
        ++text;
    if (minus && *text == L'-')
        ++text;
    int n = 0;
    while (text[n] >= L'0' && text[n] <= L'9')
        ++n;
    return n >= 1 && n <= 19;
}

const wchar_t* wcseifn(const wchar_t* text) { return text ? text : L""; }
const char* streifn(const char* text) { return text ? text : ""; }
const wchar_t* wcsnife(const wchar_t* text) { return text && !*text ? nullptr : text; }
const char* strnife(const char* text) { return text && !*text ? nullptr : text; }

// Returns one of the caller's own pointers, not a copy.
const wchar_t* wcscoalesce(const wchar_t* a, const wchar_t* b, const wchar_t* c, const wchar_t* d, const wchar_t* e)
{
    for (const wchar_t* s : {a, b, c, d, e})
        if (s && *s)
            return s;
    return nullptr;
}

char* strdcpy(char* destination, const char* source, const char* delims, int maximum)
{
    return delimCopy(destination, source, delims, maximum);
}

wchar_t* wcsdcpy(wchar_t* destination, const wchar_t* source, const wchar_t* delims, int maximum)
{
    return delimCopy(destination, source, delims, maximum);
}

// The escape character is copied along with the delimiter it protects: with ";" as the set,
// "a\;b;c" gives "a\;b". Only the first character of escape is used.
char* strdcpyesc(char* destination, const char* source, const char* delims, const char* escape)
{
    if (!destination)
        return nullptr;
    if (!delims)
        delims = KV_DELIMS;
    char esc = escape && *escape ? *escape : '\\';
    size_t n = 0;
    if (source)
        for (; source[n]; ++n) {
            if (inSet(source[n], delims) && !(n > 0 && source[n - 1] == esc))
                break;
            destination[n] = source[n];
        }
    destination[n] = 0;
    return destination;
}

wchar_t* wcsncpytz(wchar_t* destination, const wchar_t* source, size_t n)
{
    if (!destination)
        return nullptr;
    size_t i = 0;
    for (; source && i < n && source[i]; ++i)
        destination[i] = source[i];
    destination[i] = 0;
    return destination;
}

// Needs no extra room, since the dots and terminator fall inside the longer text: "abcdefgh" with
// n = 6 becomes "abc...".
bool wcsellipsis(wchar_t* text, int n)
{
    if (!text || n < 3 || wcslen(text) <= static_cast<size_t>(n))
        return false;
    wcscpy(text + n - 3, L"...");
    return true;
}

// The old string must come from malloc or _wcsdup, because it may be freed here; other pointers to
// it are then invalid. Room is judged by the current string's length, not by the original
// allocation, so growing again after a shorter text allocates anew. When allocation fails, the old
// string stays in place.
wchar_t* wcsredup(wchar_t** target, const wchar_t* text)
{
    if (!target || !*target || !text)
        return nullptr;
    if (wcslen(text) <= wcslen(*target)) {
        wcscpy(*target, text);
        return *target;
    }
    wchar_t* copy = _wcsdup(text);
    if (!copy)
        return nullptr;
    free(*target);
    *target = copy;
    return copy;
}

char* strtokcpy(char* destination, const char** cursor, const char* delims)
{
    if (!destination || !cursor || !*cursor)
        return nullptr;
    // The token's length is measured on the copy, so destination must be large enough for the
    // whole token and its terminator.
    strdcpy(destination, *cursor, delims);
    size_t n = strlen(destination);
    // Past the token and its delimiter, never past the terminator.
    *cursor += n;
    if (**cursor)
        ++*cursor;
    // Null means an empty token, not the end: "a,,b" with "," gives "a", null, then "b". A loop
    // over tokens should test the character at the cursor.
    return n ? destination : nullptr;
}

const wchar_t* wcsfld(const wchar_t* text, const wchar_t* delims, int n) { return field(text, delims, n); }
const char* strfldptr(const char* text, const char* delims, int n) { return field(text, delims, n); }
int wcsfldcount(const wchar_t* text, const wchar_t* delims) { return fieldCount(text, delims); }
int strfldcount(const char* text, const char* delims) { return fieldCount(text, delims); }
const wchar_t* wcsspnx(const wchar_t* text, const wchar_t* delims, int n) { return token(text, delims, n); }
const char* strspnx(const char* text, const char* delims, int n) { return token(text, delims, n); }

int strspncount(const char* text, const char* delims)
{
    int n = 0; // each token found from the last one's start, not counted again from the text's start
    for (const char* p = token(text, delims, 0); p; p = token(p, delims, 1))
        ++n;
    return n;
}

// A text made only of delimiters gives null, not a pointer to its end.
const char* strskip(const char* text, const char* delims)
{
    return token(text, delims, 0);
}

const char* stristr(const char* text, const char* search) { return findNoCase(text, search); }
const wchar_t* wcsistr(const wchar_t* text, const wchar_t* search) { return findNoCase(text, search); }

char* strtrans(char* buffer, const char* replacement, const char* search, int size)
{
    return translate(buffer, replacement, search, size, false);
}
wchar_t* wcstrans(wchar_t* buffer, const wchar_t* replacement, const wchar_t* search, int size)
{
    return translate(buffer, replacement, search, size, false);
}
char* stritrans(char* buffer, const char* replacement, const char* search, int size)
{
    return translate(buffer, replacement, search, size, true);
}
wchar_t* wcsitrans(wchar_t* buffer, const wchar_t* replacement, const wchar_t* search, int size)
{
    return translate(buffer, replacement, search, size, true);
}

wchar_t* wcsrtrim(wchar_t* text, const wchar_t* set)
{
    if (!text)
        return text;
    if (!set)
        set = KV_WDELIMS;
    size_t n = wcslen(text);
    while (n && inSet(text[n - 1], set))
        text[--n] = 0;
    return text;
}

namespace {
// The three marks are private-use code points, which carry no standard character.
const wchar_t kQuoteMark = 0xE001;     // stands for \" while the quotes are handled
const wchar_t kBackslashMark = 0xE002; // stands for \\ .
const wchar_t kSpaceMark = 0xE003;     // stands for a blank inside quotes

// Searching resumes behind the inserted text, so the loop ends even if the replacement contains
// what is searched for.
void replaceAll(std::wstring& s, const std::wstring& from, const std::wstring& to)
{
    for (size_t at = s.find(from); at != std::wstring::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::wstring applicationName()
{
    const wchar_t* name = AfxGetAppName();
    // A std::wstring must not be built from a null pointer, hence the empty text.
    return name ? name : L"";
}
} // namespace

// For the arguments a "b c" \"d the vector holds the application's name, a, b c, "d and a null;
// argc receives 4 and the result is 3.
int ipu_getargv(int* argc, wchar_t*** argv, const wchar_t* arguments)
{
    std::wstring copy(arguments ? arguments : L"");
    // Escaped pairs become single marks first, otherwise the quote in \" would switch quoting
    // below.
    replaceAll(copy, L"\\\"", std::wstring(1, kQuoteMark));
    replaceAll(copy, L"\\\\", std::wstring(1, kBackslashMark));
    bool quoted = false;
    std::wstring stripped;
    for (wchar_t c : copy) {
        if (c == L'"') {
            quoted = !quoted;
            continue;
        }
        // Blanks inside quotes are hidden from the token walk and restored in each finished item.
        stripped += (quoted && c == L' ') ? kSpaceMark : c;
    }
    std::vector<std::wstring> items{applicationName()};
    // Each step looks for token 1 counted from the current token's start, which is the next token,
    // so the text is walked once.
    for (const wchar_t* p = wcsspnx(stripped.c_str(), nullptr, 0); p; p = wcsspnx(p, nullptr, 1)) {
        std::wstring item;
        for (const wchar_t* q = p; *q && !inSet(*q, KV_WDELIMS); ++q)
            item += *q;
        for (wchar_t& c : item) {
            if (c == kSpaceMark)
                c = L' ';
            else if (c == kQuoteMark)
                c = L'"';
        }
        replaceAll(item, std::wstring(1, kBackslashMark), L"\\"); // a doubled backslash gives one
        items.push_back(item);
    }
    // calloc zeroes the extra entry, which becomes the closing null.
    wchar_t** vector = static_cast<wchar_t**>(calloc(items.size() + 1, sizeof(wchar_t*)));
    if (vector)
        for (size_t i = 0; i < items.size(); ++i)
            vector[i] = _wcsdup(items[i].c_str());
    if (argv)
        *argv = vector;
    else if (vector) {
        // Without an argv to receive it, the vector is freed at once and only the counts are
        // reported.
        int n = static_cast<int>(items.size());
        ipu_freeargv(n, &vector);
    }
    if (argc)
        *argc = static_cast<int>(items.size());
    return static_cast<int>(items.size()) - 1;
}

void ipu_freeargv(int argc, wchar_t*** argv)
{
    if (!argv || !*argv)
        return;
    // Strings go before the array that holds their pointers; the null test also ends the loop at
    // the closing entry if argc is larger than the number of strings.
    for (int i = 0; i < argc && (*argv)[i]; ++i)
        free((*argv)[i]);
    free(*argv);
    *argv = nullptr;
}
