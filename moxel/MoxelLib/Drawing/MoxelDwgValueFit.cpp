// The one rule of a value's text against its DXF group's class (see the header).
#include "MoxelDwgValueFit.h"
#include "rbutil.h"

#include <climits>
#include <cwctype>

namespace {

// Only the space counts as blank, so a tab stays in the text and makes a number fail.
bool isBlank(wchar_t c) { return c == L' '; }

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The word must be given in upper case, since only the text is folded; text left after the word is
// the caller's to judge.
bool startsNoCase(const wchar_t* at, const wchar_t* end, const wchar_t* word)
{
    for (; *word; ++word, ++at)
        if (at >= end || towupper(*at) != *word)
            return false;
    return true;
}

// One real: a decimal number with an optional exponent, or an infinity or not-a-number as the run
// time writes them ("1.#INF", "-1.#IND") or strtod reads them ("inf", "nan").
bool isRealText(const wchar_t* at, const wchar_t* end)
{
    if (at < end && (*at == L'+' || *at == L'-'))
        ++at;
    // This form is tried before the digits, because the plain number scan would take "1." and then
    // stop at the "#".
    if (startsNoCase(at, end, L"1.#")) {
        for (const wchar_t* word : {L"INF", L"QNAN", L"SNAN", L"IND", L"NAN"}) {
            if (!startsNoCase(at + 3, end, word))
                continue;
            const wchar_t* rest = at + 3 + wcslen(word);
            while (rest < end && isDigit(*rest))
                ++rest;
            // No word in the list begins another, so the first match decides; "1.#INF00" passes
            // and "1.#INFx" does not.
            return rest == end;
        }
        return false;
    }
    for (const wchar_t* word : {L"INFINITY", L"INF", L"NAN"})
        if (startsNoCase(at, end, word) && at + wcslen(word) == end)
            return true;
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "."
    // alone fails.
    int digits = 0;
    for (; at < end && isDigit(*at); ++at)
        ++digits;
    if (at < end && *at == L'.')
        for (++at; at < end && isDigit(*at); ++at)
            ++digits;
    if (digits == 0)
        return false;
    if (at < end && (*at == L'e' || *at == L'E')) {
        ++at;
        if (at < end && (*at == L'+' || *at == L'-'))
            ++at;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (at == end || !isDigit(*at))
            return false;
        while (at < end && isDigit(*at))
            ++at;
    }
    return at == end;
}

// A whole number within [low, high].
bool isIntegerText(const wchar_t* at, const wchar_t* end, long long low, long long high)
{
    bool negative = at < end && *at == L'-';
    if (at < end && (*at == L'+' || *at == L'-'))
        ++at;
    if (at == end)
        return false;
    unsigned long long value = 0;
    // The largest magnitude allowed; subtracting in unsigned arithmetic gives 32768 for a low of
    // -32768 and also works for LLONG_MIN, whose negation would overflow.
    const unsigned long long limit = negative ? 0ull - (unsigned long long)low : (unsigned long long)high;
    for (; at < end; ++at) {
        // Tested before multiplying, so value never passes the limit or wraps. With limit 32767
        // and value 3276, digit 7 gives (32767 - 7) / 10 = 3276 and passes, digit 8 gives 3275 and
        // is refused. The limit must be at least 9.
        if (!isDigit(*at) || value > (limit - (unsigned)(*at - L'0')) / 10)
            return false;
        value = value * 10 + (unsigned)(*at - L'0');
    }
    return true;
}

bool isHandleText(const wchar_t* at, const wchar_t* end)
{
    // Sixteen hexadecimal digits fill a 64-bit handle; leading zeros count towards the length.
    if (at == end || end - at > 16)
        return false;
    for (; at < end; ++at)
        if (!iswxdigit(*at))
            return false;
    return true;
}

// One to three reals separated by commas or blanks (coordinates left out read as 0).
bool isPointText(const wchar_t* at, const wchar_t* end)
{
    int coordinates = 0;
    while (at < end) {
        // A run of separators counts as one, so "1,,3" has two coordinates.
        while (at < end && (*at == L',' || isBlank(*at)))
            ++at;
        if (at == end)
            break;
        const wchar_t* token = at;
        while (at < end && *at != L',' && !isBlank(*at))
            ++at;
        if (!isRealText(token, at) || ++coordinates > 3)
            return false;
    }
    return coordinates >= 1;
}

} // namespace

bool kvdwg::valueFitsGroup(short code, const wchar_t* at, const wchar_t* end)
{
    while (at < end && isBlank(*at))
        ++at;
    while (end > at && isBlank(end[-1]))
        --end;
    // Blank text leaves here as fitting, so the empty-text refusals in the helpers do not apply to
    // it.
    if (at == end)
        return true;
    switch (dxftypebasic(code)) {
    case RTREAL: case RBANGLE: case RTFLOAT: return isRealText(at, end);
    case RTPOINT: case RT3DPOINT: return isPointText(at, end);
    case RTSHORT: return isIntegerText(at, end, SHRT_MIN, SHRT_MAX);
    case RTLONG: return isIntegerText(at, end, INT_MIN, INT_MAX);
    case RTINT64: return isIntegerText(at, end, LLONG_MIN, LLONG_MAX);
    case RTENAME: return isHandleText(at, end);
    default: return true; // texts; binary chunks are checked by the value reader itself
    }
}

bool kvdwg::valueFitsGroup(short code, const CString& text)
{
    return valueFitsGroup(code, text.GetString(), text.GetString() + text.GetLength());
}

// These are the number classes of the switch in valueFitsGroup; a number class added there belongs
// here too.
bool kvdwg::isNumericGroup(short code)
{
    switch (dxftypebasic(code)) {
    case RTREAL: case RBANGLE: case RTFLOAT: case RTPOINT: case RT3DPOINT: case RTSHORT: case RTLONG: case RTINT64:
        return true;
    default:
        return false;
    }
}
