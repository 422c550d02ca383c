// Narrow texts of numbers in msvcrt's printf dialect.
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

} // namespace kvrbnum
