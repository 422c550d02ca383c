// Numbers in text.
#include "imath.h"
#include "numtext.h"
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <limits>
#include <string>

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Compares only as many characters as prefix has, so text may go on after the match. Only text is
// raised to upper case, so prefix must be given in capitals. A text shorter than prefix fails at
// its terminating zero, and nothing past it is read.
template <typename C>
bool startsNoCase(const C* text, const char* prefix)
{
    for (; *prefix; ++prefix, ++text) {
        C c = *text;
        if (c >= 'a' && c <= 'z')
            c = static_cast<C>(c - 'a' + 'A');
        if (c != static_cast<C>(*prefix))
            return false;
    }
    return true;
}

// A real from a narrow text that ends in a zero (see atofinf).
double readNarrow(const char* text)
{
    const char* t = text;
    while (*t == ' ' || *t == '\t')
        ++t;
    // The special spellings all hold a '#', so an ordinary number skips these comparisons.
    if (strchr(t, '#')) {
        if (startsNoCase(t, "1.#INF"))
            return kInf;
        if (startsNoCase(t, "-1.#INF"))
            return -kInf;
        // The run-time writes not-a-number as "1.#QNAN", "-1.#IND" and the like; reading them as the
        // number before the '#' would turn a NaN into 1.
        const char* n = *t == '-' || *t == '+' ? t + 1 : t;
        if (startsNoCase(n, "1.#QNAN") || startsNoCase(n, "1.#SNAN") || startsNoCase(n, "1.#IND") ||
            startsNoCase(n, "1.#NAN"))
            return std::numeric_limits<double>::quiet_NaN();
    }
    return kvnum::readReal(t);
}

// len characters of text as a real: characters outside ASCII read as '?', which no number holds.
template <typename C>
double readReal(const C* text, size_t len)
{
    // Short texts avoid a heap allocation. 127 characters still fit here with the terminator, 128
    // go to the heap string.
    char stack[128];
    std::string heap;
    char* narrow = stack;
    if (len >= sizeof stack) {
        heap.resize(len);
        narrow = heap.data();
    }
    // The sign test matters for narrow text, where bytes above 127 are negative if char is signed.
    for (size_t i = 0; i < len; ++i)
        narrow[i] = (text[i] > 0 && text[i] < 128) ? static_cast<char>(text[i]) : '?';
    narrow[len] = 0;
    return readNarrow(narrow);
}

template <typename C>
size_t lengthOf(const C* text)
{
    const C* p = text;
    while (*p)
        ++p;
    return static_cast<size_t>(p - text);
}

template <typename C>
bool isDelimiter(C c)
{
    return c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Reads up to three tokens as reals; answers the number of tokens present.
template <typename C>
int readTokens(double point[3], const C* text)
{
    point[0] = point[1] = point[2] = 0;
    int n = 0;
    const C* p = text;
    while (p && n < 3) {
        while (*p && isDelimiter(*p))
            ++p;
        if (!*p)
            break;
        const C* token = p;
        while (*p && !isDelimiter(*p))
            ++p;
        point[n++] = readReal(token, static_cast<size_t>(p - token));
    }
    return n;
}

template <typename C>
long readLong(const C* text, long byDefault, int bits)
{
    if (!text)
        return byDefault;
    std::string narrow;
    for (const C* p = text; *p; ++p)
        narrow += (*p > 0 && *p < 128) ? static_cast<char>(*p) : '?';
    long value = strtol(narrow.c_str(), nullptr, 10);
    if (bits == 8)
        value &= 0xFF;
    else if (bits == 16)
        value = static_cast<short>(value);
    // Tells a written zero from unreadable text by the first character alone: "0" and "0abc" give
    // 0, while "abc", the empty text and " 0" give the default.
    if (value == 0 && text[0] != '0')
        return byDefault;
    return value;
}

#if defined(KV_SHARED_ARX)
// The plug-in's build lets realeps change the tolerance (its numeric helpers share it).
double g_realTolerance = KV_REAL_TOLERANCE;
#else
const double g_realTolerance = KV_REAL_TOLERANCE;
#endif

} // namespace

#if defined(KV_SHARED_ARX)
// Handing back the previous value lets a caller restore it afterwards.
double realeps(double tolerance)
{
    double previous = g_realTolerance;
    g_realTolerance = tolerance;
    return previous;
}

double realtolerance()
{
    return g_realTolerance;
}
#endif

double atofinf(const char* text)
{
    if (!text)
        return 0;
    // Stops at the terminator or at the first byte that is negative as a char. Only in the second
    // case is the text copied, with the length counted on from there.
    const char* p = text;
    while (*p > 0)
        ++p;
    // Plain ASCII is read in place.
    return *p ? readReal(text, p - text + strlen(p)) : readNarrow(text);
}

double wtofinf(const wchar_t* text)
{
    return text ? readReal(text, lengthOf(text)) : 0;
}

int realeq(double a, double b)
{
    // Also settles equal infinities, whose difference would be not-a-number and fail the tests
    // below.
    if (a == b)
        return 1;
    if (fabs(a - b) < g_realTolerance)
        return 1;
    // For large values the absolute test is too strict: neighbouring doubles near 1e20 lie 16384
    // apart, yet their mantissas differ by only about 1.1e-16, so they count as equal under the
    // default tolerance.
    int ea = 0, eb = 0;
    double ma = frexp(a, &ea);
    double mb = frexp(b, &eb);
    if (ea == eb && fabs(ma - mb) < g_realTolerance)
        return 1;
    // Close values on either side of a power of two have different exponents. 1024 is 0.5 * 2^11
    // and the double just below it is almost 1 * 2^10, so doubling the first mantissa brings both
    // to the same scale.
    if (ea == eb + 1 && fabs(2 * ma - mb) < g_realTolerance)
        return 1;
    if (eb == ea + 1 && fabs(2 * mb - ma) < g_realTolerance)
        return 1;
    return 0;
}

// Tolerant equality does not carry along a chain: a may equal b and b equal c while a is still
// smaller than c.
int realcmp(double a, double b)
{
    if (realeq(a, b))
        return 0;
    return a < b ? -1 : 1;
}

int atopoint(double point[3], const char* text, int* dimension)
{
    int n = readTokens(point, text);
    if (dimension)
        *dimension = n == 3 ? 3 : 2;
    return n >= 2 ? 1 : 0;
}

int wtopoint(double point[3], const wchar_t* text, int* dimension)
{
    int n = readTokens(point, text);
    if (dimension && n > 0)
        *dimension = n;
    if (n >= 2)
        return 1;
    // A lone x counts as success only for a caller that can learn from dimension that y is
    // missing.
    return n == 1 && dimension ? 1 : 0;
}

long atol(const char* text, long byDefault)
{
    return readLong(text, byDefault, 32);
}

long atol(const wchar_t* text, long byDefault)
{
    return readLong(text, byDefault, 32);
}

short atos(const char* text, short byDefault)
{
    return static_cast<short>(readLong(text, byDefault, 16));
}

short atos(const wchar_t* text, short byDefault)
{
    return static_cast<short>(readLong(text, byDefault, 16));
}

unsigned char atob(const wchar_t* text, unsigned char byDefault)
{
    return static_cast<unsigned char>(readLong(text, byDefault, 8));
}
