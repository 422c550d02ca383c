// Numbers in the value model's text: reals with infinity and not-a-number, tolerant equality, points.
#include "rbprivate.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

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

static bool startsNoCase(const char* text, const char* prefix)
{
    return _strnicmp(text, prefix, strlen(prefix)) == 0;
}

double atofinf(const char* text)
{
    if (!text)
        return 0;
    if (!strchr(text, '#'))
        return atof(text);
    const char* t = text;
    while (*t == ' ' || *t == '\t')
        ++t;
    if (startsNoCase(t, "1.#INF"))
        return std::numeric_limits<double>::infinity();
    if (startsNoCase(t, "-1.#INF"))
        return -std::numeric_limits<double>::infinity();
    // The run-time writes not-a-number as "1.#QNAN", "-1.#IND" and the like; reading them as the
    // number before the '#' would turn a NaN into 1.
    const char* n = *t == '-' || *t == '+' ? t + 1 : t;
    if (startsNoCase(n, "1.#QNAN") || startsNoCase(n, "1.#SNAN") || startsNoCase(n, "1.#IND") ||
        startsNoCase(n, "1.#NAN"))
        return std::numeric_limits<double>::quiet_NaN();
    return atof(text);
}

double wtofinf(const wchar_t* text)
{
    if (!text)
        return 0;
    char narrow[128];
    size_t i = 0;
    for (; text[i] && i < sizeof narrow - 1; ++i)
        narrow[i] = text[i] < 128 ? static_cast<char>(text[i]) : '?';
    narrow[i] = 0;
    return atofinf(narrow);
}

bool realeq(double a, double b)
{
    const double tol = 8.881784197001252e-16; // 2^-50
    if (a == b)
        return true;
    if (std::fabs(a - b) < tol)
        return true;
    int ea, eb;
    double ma = std::frexp(a, &ea), mb = std::frexp(b, &eb);
    if (ea == eb && std::fabs(ma - mb) < tol)
        return true;
    if (ea == eb + 1 && std::fabs(2 * ma - mb) < tol)
        return true;
    if (eb == ea + 1 && std::fabs(2 * mb - ma) < tol)
        return true;
    return false;
}

static bool isPointDelim(int c)
{
    return c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Reads up to three coordinates separated by runs of ", \n\r\t"; answers how many were present.
template <typename Ch>
static int readCoords(double* point, const Ch* text)
{
    point[0] = point[1] = point[2] = 0;
    int found = 0;
    const Ch* p = text;
    while (p && found < 3) {
        while (*p && isPointDelim(*p))
            ++p;
        if (!*p)
            break;
        char token[128];
        size_t n = 0;
        while (*p && !isPointDelim(*p)) {
            if (n < sizeof token - 1)
                token[n++] = *p < 128 ? static_cast<char>(*p) : '?';
            ++p;
        }
        token[n] = 0;
        point[found++] = atofinf(token);
    }
    return found;
}

int atopoint(double* point, const char* text, int* dims)
{
    int found = readCoords(point, text);
    if (dims)
        *dims = found == 3 ? 3 : 2;
    return found >= 2 ? 1 : 0;
}

int wtopoint(double* point, const wchar_t* text, int* dims)
{
    int found = readCoords(point, text);
    if (dims && found > 0)
        *dims = found;
    if (found >= 2)
        return 1;
    return found == 1 && dims ? 1 : 0;
}

} // namespace kvrbnum
