// Narrow texts of numbers: msvcrt's printf dialect, and the same texts and values without it.
#include "rbprivate.h"
#include "numtext.h"
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string>

namespace kvrbnum {

// msvcrt's printf dialect: MinGW's C99 printf gives "%I64X" and infinities another meaning.
int fmt(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = _vsnprintf(buffer, size, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        buffer[size - 1] = 0;
        n = static_cast<int>(strlen(buffer));
    }
    return n;
}

} // namespace kvrbnum

namespace kvnum {

namespace {

// The value as mantissa * 2^exponent with an odd mantissa (finite, nonzero values).
struct Binary {
    uint64_t mantissa;
    int exponent;
};

Binary binaryOf(double value)
{
    int e = 0;
    double m = std::frexp(std::fabs(value), &e);
    auto bits = static_cast<uint64_t>(std::ldexp(m, 53)); // exact: 53 bits at most
    int zeros = std::countr_zero(bits);
    return {bits >> zeros, e - 53 + zeros};
}

// Whether the value is a whole multiple of 10^place, that is whether its decimal expansion ends at
// or before that place.
bool endsBy(double value, int place)
{
    if (value == 0)
        return true;
    Binary b = binaryOf(value);
    if (place > b.exponent)
        return false; // fewer factors of two than 10^place needs
    if (place <= 0)
        return true;
    if (place > 22)
        return false; // 5^23 exceeds any mantissa
    uint64_t five = 1;
    for (int i = 0; i < place; ++i)
        five *= 5;
    return b.mantissa % five == 0;
}

// Adds one unit in the last digit of a decimal text ("-9.95" -> "-9.96", "9.9" -> "10.0"); the text
// has room for one more character. Answers the new length.
int bumpLast(char* t, int len)
{
    int i = len - 1;
    for (; i >= 0; --i) {
        if (t[i] == '.')
            continue;
        if (t[i] < '0' || t[i] > '9')
            break; // the sign
        if (t[i] != '9') {
            ++t[i];
            return len;
        }
        t[i] = '0';
    }
    // Every digit was a nine: a one goes before them.
    memmove(t + i + 2, t + i + 1, static_cast<size_t>(len - i - 1));
    t[i + 1] = '1';
    t[len + 1] = 0;
    return len + 1;
}

int written(char* out, std::to_chars_result r)
{
    *r.ptr = 0;
    return static_cast<int>(r.ptr - out);
}

// The exponent of a to_chars scientific text ("1.5e+20" -> 20); *mark gets the position of the 'e'.
int exponentOf(const char* t, int len, int* mark)
{
    const char* e = static_cast<const char*>(memchr(t, 'e', static_cast<size_t>(len)));
    *mark = static_cast<int>(e - t);
    int x = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), t + len, x);
    return x;
}

// A to_chars scientific text to msvcrt's form: at least three exponent digits, optional upper case.
int msvcrtExponent(char* t, int mark, int exponent, bool upper)
{
    char* p = t + mark;
    *p++ = upper ? 'E' : 'e';
    *p++ = exponent < 0 ? '-' : '+';
    unsigned x = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    char digits[8];
    int n = written(digits, std::to_chars(digits, digits + sizeof digits - 1, x));
    for (int i = n; i < 3; ++i)
        *p++ = '0';
    memcpy(p, digits, static_cast<size_t>(n));
    p += n;
    *p = 0;
    return static_cast<int>(p - t);
}

} // namespace

int fixedText(char* out, double value, int decimals)
{
    char* end = out + kRealRoom - 1;
    int len = written(out, std::to_chars(out, end, value, std::chars_format::fixed, decimals));
    // to_chars rounds a tie to even, msvcrt away from zero. A tie at this many decimals is a value
    // whose expansion ends with a 5 one place further.
    if (value == 0 || binaryOf(value).exponent != -(decimals + 1))
        return len;
    len = written(out, std::to_chars(out, end, value, std::chars_format::fixed, decimals + 1));
    out[--len] = 0; // the 5
    if (decimals == 0)
        out[--len] = 0; // the point
    return bumpLast(out, len);
}

int expText(char* out, double value, int decimals, bool upper)
{
    char* end = out + kRealRoom - 1;
    int len = written(out, std::to_chars(out, end, value, std::chars_format::scientific, decimals));
    int mark = 0;
    int x = exponentOf(out, len, &mark);
    // A tie (see fixedText): the expansion ends with a 5 one place after the last digit kept.
    if (value != 0 && endsBy(value, x - decimals - 1)) {
        char more[kRealRoom];
        int n = written(more, std::to_chars(more, more + sizeof more - 1, value, std::chars_format::scientific,
                                            decimals + 1));
        int moreMark = 0;
        int moreX = exponentOf(more, n, &moreMark);
        if (more[moreMark - 1] == '5' && endsBy(value, moreX - decimals - 1)) {
            int digits = moreMark - 1; // without the 5
            if (decimals == 0)
                --digits; // nor the point
            memcpy(out, more, static_cast<size_t>(digits));
            mark = bumpLast(out, digits);
            x = moreX;
            char* point = strchr(out, '.');
            int lead = out[0] == '-' ? 1 : 0;
            if ((point ? point - out : mark) - lead > 1) {
                // 9.99 became 10.00: one digit fewer before the point, one more in the exponent.
                if (point) {
                    point[0] = point[-1];
                    point[-1] = '.';
                }
                --mark;
                ++x;
            }
        }
    }
    return msvcrtExponent(out, mark, x, upper);
}

int shortestDecimals(double value)
{
    char t[64];
    int len = written(t, std::to_chars(t, t + sizeof t - 1, value, std::chars_format::scientific));
    int mark = 0;
    int x = exponentOf(t, len, &mark);
    int digits = mark - (t[0] == '-' ? 1 : 0);
    if (memchr(t, '.', static_cast<size_t>(mark)))
        --digits;
    return digits - 1 - x;
}

int intText(char* out, long long value, int width)
{
    // Unpadded, the digits go straight to out: the copy through the run-time's memcpy and memset
    // was most of the cost of a number.
    if (width <= 1)
        return written(out, std::to_chars(out, out + 23, value));
    char digits[24];
    int n = written(digits, std::to_chars(digits, digits + sizeof digits - 1, value));
    int pad = width > n ? width - n : 0;
    memset(out, ' ', static_cast<size_t>(pad));
    memcpy(out + pad, digits, static_cast<size_t>(n) + 1);
    return pad + n;
}

int hexText(char* out, unsigned long long value)
{
    int n = written(out, std::to_chars(out, out + 17, value, 16));
    for (int i = 0; i < n; ++i)
        if (out[i] >= 'a')
            out[i] = static_cast<char>(out[i] - 'a' + 'A');
    return n;
}

int hexText(wchar_t* out, unsigned long long value)
{
    char t[20];
    int n = hexText(t, value);
    for (int i = 0; i <= n; ++i)
        out[i] = static_cast<unsigned char>(t[i]);
    return n;
}

namespace {

bool isSpaceC(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The plain decimal forms through from_chars; false for what strtod itself must read (hexadecimal,
// infinities, not-a-number, no digits, out of range).
bool plainReal(const char* p, const char* end, double* out)
{
    while (p < end && isSpaceC(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (p == end || !(isDigit(*p) || (*p == '.' && p + 1 < end && isDigit(p[1]))))
        return false;
    if (p[0] == '0' && p + 1 < end && (p[1] == 'x' || p[1] == 'X'))
        return false;
    double v = 0;
    if (std::from_chars(p, end, v, std::chars_format::general).ec != std::errc())
        return false;
    *out = negative ? -v : v;
    return true;
}

} // namespace

namespace {

// A sign and one to max digits at the very start; false for anything else.
bool plainInt(const char* s, int max, long long* out)
{
    bool negative = *s == '-';
    if (negative)
        ++s;
    long long v = 0;
    int n = 0;
    for (; isDigit(*s); ++s, ++n) {
        if (n == max)
            return false;
        v = v * 10 + (*s - '0');
    }
    if (!n)
        return false;
    *out = negative ? -v : v;
    return true;
}

} // namespace

int readInt(const char* text)
{
    long long v = 0;
    return plainInt(text, 9, &v) ? static_cast<int>(v) : atoi(text);
}

long long readInt64(const char* text)
{
    long long v = 0;
    return plainInt(text, 18, &v) ? v : _atoi64(text);
}

unsigned long long readHex(const char* text)
{
    unsigned long long v = 0;
    int n = 0;
    for (;; ++n) {
        char c = text[n];
        int d = isDigit(c) ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            break;
        v = v * 16 + static_cast<unsigned>(d);
    }
    bool prefix = n == 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return n > 0 && n <= 16 && !prefix ? v : strtoull(text, nullptr, 16);
}

double readReal(const char* text)
{
    double v = 0;
    if (plainReal(text, text + strlen(text), &v))
        return v;
    return strtod(text, nullptr);
}

double readReal(const char* text, size_t len)
{
    double v = 0;
    if (plainReal(text, text + len, &v))
        return v;
    return strtod(std::string(text, len).c_str(), nullptr);
}

} // namespace kvnum
