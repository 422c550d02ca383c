// Type codes: value classes of result types and DXF group codes, handle kinds, cell delimiters.
#include "rb.h"
#include "rbprivate.h"
#include <cwchar>

namespace {

// The one table of value classes that every reader of the engine types groups by; 480-481 are
// hard pointers, as dxfisID kinds them.
struct Range { short last; short type; };
// Each entry gives the last code of a range, which starts just after the previous entry's last.
// Order is therefore essential, and gaps need their own RTNONE entry. Code 62 passes 9, 37, 49 and
// 59 and stops at 79, giving RTSHORT.
constexpr Range kRanges[] = {
    {9, RTSTR}, {37, RT3DPOINT}, {49, RTREAL}, {59, RBANGLE}, {79, RTSHORT}, {89, RTNONE},
    {99, RTLONG}, {105, RTSTR}, {109, RTNONE}, {139, RT3DPOINT}, {149, RTREAL}, {159, RTNONE},
    {169, RTINT64}, {179, RTSHORT}, {209, RTNONE}, {239, RT3DPOINT}, {269, RTNONE},
    {299, RTSHORT}, {309, RTSTR}, {319, RTBINARY}, {369, RTENAME}, {389, RTSHORT},
    {399, RTENAME}, {409, RTSHORT}, {419, RTSTR}, {429, RTLONG}, {439, RTSTR}, {459, RTLONG},
    {469, RTREAL}, {479, RTSTR}, {481, RTENAME}, {499, RTNONE}, {529, RTLONG}, {899, RTNONE}, {900, RTSTR},
    {998, RTNONE}, {999, RTSTR},
};

// Codes from 5000 up are result types already and come back unchanged. Those from 1000 to 4999 are
// reduced modulo 1000 and share the table: 1040 becomes 40, hence RTREAL.
constexpr short groupType(short code)
{
    if (code >= 5000)
        return code;
    if (code >= 1000) {
        // 1071 and 1004 must be caught before the reduction, which would make them 71 (RTSHORT)
        // and 4 (RTSTR).
        if (code == 1071)
            return RTLONG;
        if (code == 1004)
            return RTBINARY;
        code = static_cast<short>(code % 1000);
    }
    if (code < 0) {
        if (code == -1 || code == -2)
            return RTENAME;
        if (code == -3)
            return RTSHORT;
        return RTNONE;
    }
    for (const Range& r : kRanges)
        if (code <= r.last)
            return r.type;
    return RTNONE;
}

// Narrows some ranges that groupType treats more coarsely. It tests the unreduced code, so 290
// gives RBBOOL while 1290 falls through to groupType and gives RTSHORT.
constexpr short exactType(short code)
{
    if (code >= 270 && code <= 289)
        return RBSMALL;
    if (code >= 290 && code <= 299)
        return RBBOOL;
    if (code >= 500 && code <= 509)
        return RBIFACE;
    if (code >= 510 && code <= 519)
        return RBCHAIN;
    if (code >= 520 && code <= 529)
        return RBRING;
    return groupType(code);
}

// Folds variants into the type that represents them: code 50 is RBANGLE exactly and RTREAL here.
// RBIFACE, RBCHAIN and RBRING stay themselves, so code 505 is RBIFACE here although groupType
// calls it RTLONG. Unlisted types become RTNONE.
constexpr short basicType(short exact)
{
    switch (exact) {
    case RTREAL: case RBANGLE: case RBREAL2: return RTREAL;
    case RTPOINT: return RTPOINT;
    case RTSHORT: case RBBOOL: case RBSHORT2: case RBSHORT3: case RBSHORT4: case RBSMALL: return RTSHORT;
    case RTSTR: case RTDXF0: case RBWSTR: case RBASTR: return RTSTR;
    case RTENAME: case RBHANDLE2: return RTENAME;
    case RT3DPOINT: return RT3DPOINT;
    case RTLONG: case RBLONG2: case RBVOIDRUN: return RTLONG;
    case RTINT64: case RBINT64B: return RTINT64;
    case RTBINARY: return RTBINARY;
    case RTFLOAT: return RTFLOAT;
    case RBIFACE: return RBIFACE;
    case RBCHAIN: return RBCHAIN;
    case RBRING: return RBRING;
    default: return RTNONE;
    }
}

// The types of every group code and result type, made by the compiler: reads only, so threads
// reading drawings at once share no written line (a cache of the last code moved between their
// processors at every change of code).
struct CodeTypes {
    short exact;
    short basic;
};
// The table covers codes -8 to 5199, 5208 entries, with code c at index c + 8.
constexpr int kFirstCode = -8;
constexpr int kCodeCount = 5200 - kFirstCode;

struct TypeTable {
    CodeTypes at[kCodeCount];
};

// Built from the same functions that serve codes outside the table, so both routes give the same
// answers.
constexpr TypeTable makeTypeTable()
{
    TypeTable table{};
    for (int i = 0; i < kCodeCount; ++i) {
        const short exact = exactType(static_cast<short>(i + kFirstCode));
        table.at[i] = {exact, basicType(exact)};
    }
    return table;
}

constexpr TypeTable kTypes = makeTypeTable();

// The unsigned conversion lets one comparison check both ends: code -9 gives -1, which becomes a
// huge index and is refused. Null tells the caller to compute the type itself.
inline const CodeTypes* typesOf(short code)
{
    const unsigned i = static_cast<unsigned>(code - kFirstCode);
    return i < static_cast<unsigned>(kCodeCount) ? &kTypes.at[i] : nullptr;
}

} // namespace

short dxftypegc(short code)
{
    return groupType(code);
}

short dxftypex(short code)
{
    const CodeTypes* t = typesOf(code);
    return t ? t->exact : exactType(code);
}

short dxftypebasic(short code)
{
    const CodeTypes* t = typesOf(code);
    return t ? t->basic : basicType(exactType(code));
}

// RBIFACE, RBCHAIN and RBRING are basic types without a name here, so they give the empty string.
const wchar_t* dxftypename(short code)
{
    switch (dxftypebasic(code)) {
    case RTNONE: return L"RTNONE";
    case RTREAL: return L"RTREAL";
    case RTPOINT: return L"RTPOINT";
    case RTSHORT: return L"RTSHORT";
    case RTSTR: return L"RTSTR";
    case RTENAME: return L"RTENAME";
    case RT3DPOINT: return L"RT3DPOINT";
    case RTLONG: return L"RTLONG";
    case RTINT64: return L"RTINT64";
    case RTBINARY: return L"RTBINARY";
    case RTFLOAT: return L"RTFLOAT";
    default: return L"";
    }
}

// Numbers inside the range pass even when their value class is RTNONE, such as 85.
bool dxfisgc(short code)
{
    return (code >= 1 && code <= 1071) || code == RTDXF0;
}

namespace {

// The shared reading of both text widths; a run of leading zeros cannot overflow it.
template <typename Char>
bool parseGroupCode(const Char* text, size_t len, short* code)
{
    if (!text || !code)
        return false;
    size_t i = 0;
    // Reading past len yields 0, so a text cut by its length and one ended by a zero finish the
    // same way.
    auto at = [&](size_t k) { return k < len ? text[k] : Char(0); };
    auto blank = [](Char c) { return c == Char(' ') || c == Char('\t'); };
    while (blank(at(i)))
        ++i;
    const bool negative = at(i) == Char('-');
    if (negative)
        ++i;
    long value = 0;
    size_t digits = 0;
    for (Char c; (c = at(i)) >= Char('0') && c <= Char('9'); ++i, ++digits) {
        value = value * 10 + (c - Char('0'));
        // Checking after each digit keeps value small enough for the next multiplication. The
        // limit is 32768 rather than 32767 so that "-32768" gets through; the final test then
        // refuses a positive 32768.
        if (value > 32768)
            return false;
    }
    while (blank(at(i)))
        ++i;
    // At least one digit is needed and only blanks may follow. On failure *code is left untouched.
    if (!digits || at(i) != Char(0) || value > (negative ? 32768 : 32767))
        return false;
    *code = static_cast<short>(negative ? -value : value);
    return true;
}

} // namespace

bool dxfparsegc(const char* text, short* code, size_t len)
{
    return parseGroupCode(text, len, code);
}

bool dxfparsegc(const wchar_t* text, short* code, size_t len)
{
    return parseGroupCode(text, len, code);
}

bool dxfisvalidtype(short code)
{
    return code >= RTREAL && code <= RBTRUE;
}

// The first group holds the codes that begin a point, the second those of its further coordinates.
// Code 10 passes either way; code 20 passes only when xonly is false.
bool dxfispoint(short code, bool xonly)
{
    if ((code >= 10 && code <= 19) || (code >= 110 && code <= 119) || (code >= 210 && code <= 219) ||
        (code >= 1010 && code <= 1019))
        return true;
    if (xonly)
        return false;
    return (code >= 20 && code <= 37) || (code >= 120 && code <= 139) || (code >= 220 && code <= 239) ||
           (code >= 1020 && code <= 1039);
}

// The listed types carry no value. For chains and rings -1 is a marker, not a count, so callers
// must test for it before adding up.
int dxfnumvalfields(int code)
{
    switch (code) {
    case RTNONE: case RBVOID: case RBLISTBEGIN: case RBLISTEND: case RBNOVALUE: case RBNIL: case RBTRUE:
        return 0;
    default:
        break;
    }
    short exact = dxftypex(static_cast<short>(code));
    if (exact == RBCHAIN || exact == RBRING)
        return -1;
    return 1;
}

// One-entry cache of dxfisID, one word as the type caches are: the code, whether the occurrence is
// the first (all idKind asks of it) and withArbitrary above the kind; zero while empty.
static unsigned long long s_id = 0;

static unsigned long long idKey(short code, int occurrence, bool withArbitrary)
{
    // Bit 50 is set in every key, so no key matches the empty entry 0. The code takes bits 34 to
    // 49, the two flags bits 33 and 32, and the low 32 bits stay free for the kind.
    return 1ULL << 50 | static_cast<unsigned long long>(static_cast<unsigned short>(code)) << 34 |
           static_cast<unsigned long long>(occurrence == 0) << 33 | static_cast<unsigned long long>(withArbitrary) << 32;
}

// The tests run upwards and each relies on the earlier ones: 345 has passed 339, so it gets 0x14.
// Codes 370 to 389 and 400 to 479 reach the end and give 0. 1005 must be tested before the range
// check, which would refuse it.
static IDFLAG idKind(short code, int occurrence, bool withArbitrary)
{
    if (code == 5 || code == 105)
        return occurrence == 0 ? 0x61 : 0xE4;
    if (code == 1005)
        return 0x24;
    if (code < 320 || code > 481)
        return 0;
    if (code <= 329)
        return withArbitrary ? 0x84 : 0;
    if (code <= 339)
        return 0x04;
    if (code <= 349)
        return 0x14;
    if (code <= 359)
        return 0x42;
    if (code <= 369)
        return 0x52;
    if (code >= 390 && code <= 399)
        return 0x234;
    if (code == 480 || code == 481)
        return 0x14;
    return 0;
}

bool dxfisID(short code, int occurrence, IDFLAG* kind, bool withArbitrary)
{
    const unsigned long long key = idKey(code, occurrence, withArbitrary);
    // Key and kind travel in one atomic word, so a reader cannot pair one code's key with
    // another's kind. Relaxed order is enough because no other data depends on the entry; threads
    // replacing each other's entry only cause a recomputation.
    unsigned long long entry = __atomic_load_n(&s_id, __ATOMIC_RELAXED);
    if ((entry & ~0xFFFFFFFFULL) != key) {
        entry = key | static_cast<unsigned>(idKind(code, occurrence, withArbitrary));
        __atomic_store_n(&s_id, entry, __ATOMIC_RELAXED);
    }
    IDFLAG found = static_cast<IDFLAG>(static_cast<unsigned>(entry));
    if (kind)
        *kind = found;
    return found != 0;
}

// "1F" gives 1 * 16 + 15 = 31, and in "1F,2" the comma ends the number in the same way. Null gives
// 0.
unsigned __int64 dxfnID(const wchar_t* text, bool)
{
    if (!text)
        return 0;
    // The common form, one to sixteen digits and no blank, sign or "0x", without the run-time.
    unsigned __int64 id = 0;
    int n = 0;
    for (;; ++n) {
        wchar_t c = text[n];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            break;
        id = id * 16 + static_cast<unsigned>(d);
    }
    // The run-time reads digits of other scripts too: a text stopped by any character past ASCII is its.
    bool prefix = n == 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // More than sixteen digits would overflow id; wcstoull answers its maximum value instead.
    if (n > 0 && n <= 16 && !prefix && text[n] < 0x80)
        return id;
    return wcstoull(text, nullptr, 16);
}

// *lineDelim is written only for string codes, so a caller passing it must set it beforehand.
// Among strings, 5 and 100 are separated by commas and the others by tabs.
const wchar_t* dxfcdelim(short code, const wchar_t** lineDelim)
{
    switch (dxftypebasic(code)) {
    case RTSTR:
        if (lineDelim)
            *lineDelim = L"\n";
        return (code == 5 || code == 100) ? L"," : L"\t";
    case RTPOINT: case RT3DPOINT:
        return L" ";
    default:
        return L",";
    }
}

bool dxfisc(const resbuf* rb, short code)
{
    return dxfiscdelim(rb, dxfcdelim(code));
}

size_t dxfcesclen(const wchar_t* text, size_t len)
{
    size_t n = len; // a delimiter takes its mark's place; only the marks themselves grow
    for (size_t i = 0; i < len; ++i)
        if (text[i] == kDxfcEscape || text[i] == kDxfcDelimMark)
            ++n;
    return n;
}

// Writes no terminator and returns the length; out needs the room dxfcesclen reports. With a comma
// as delimiter, "a,b" becomes a, kDxfcDelimMark, b.
size_t dxfcescape(wchar_t* out, const wchar_t* text, size_t len, short code)
{
    const wchar_t delim = dxfcdelim(code)[0];
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) {
        wchar_t c = text[i];
        if (c == delim) {
            out[n++] = kDxfcDelimMark;
            continue;
        }
        if (c == kDxfcEscape || c == kDxfcDelimMark)
            out[n++] = kDxfcEscape;
        out[n++] = c;
    }
    return n;
}

// Works in place, since each step reads at least as many characters as it writes. The code must
// have the same delimiter as the one used for escaping, or marks turn into the wrong character.
size_t dxfcunescape(wchar_t* text, short code)
{
    if (!text)
        return 0;
    const wchar_t delim = dxfcdelim(code)[0];
    size_t n = 0, i = 0;
    for (; text[i]; ++i) {
        wchar_t c = text[i];
        // A bare mark stands for the delimiter. An escape before a mark or another escape yields
        // that second character literally; before anything else the escape is kept.
        if (c == kDxfcDelimMark)
            c = delim;
        else if (c == kDxfcEscape && (text[i + 1] == kDxfcEscape || text[i + 1] == kDxfcDelimMark))
            c = text[++i];
        text[n++] = c;
    }
    text[n] = 0;
    return n;
}
