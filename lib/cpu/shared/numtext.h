// Texts of numbers without the run-time's printf and strtod: the same characters as msvcrt's printf
// gives them and the same values as its strtod reads, with neither a lock nor a locale lookup per
// call. Internal to the shared sources, not exported.
#pragma once

#include <cstddef>

namespace kvnum {

// Room that any of the writers below needs at most (sign, 309 integer digits, point, decimals).
constexpr size_t kRealRoom = 330 + 128;
// The largest count of decimals the writers take; more goes through printf (nothing hot asks for it).
constexpr int kMaxDecimals = 120;

// "%.*f" of a finite value, decimals 0..kMaxDecimals: the exact decimal expansion rounded with ties
// away from zero, as msvcrt has it. Answers the length; out gets a terminating zero.
int fixedText(char* out, double value, int decimals);
// "%.*e" (or "%.*E" with upper) of a finite value: at least three exponent digits, as msvcrt has it.
int expText(char* out, double value, int decimals, bool upper = false);
// The decimals of the shortest text that reads back to the value (finite, nonzero): "12.5" gives 1,
// "1200" gives -2.
int shortestDecimals(double value);

// "%*d" / "%*I64d": right-aligned in width (0: as long as it is).
int intText(char* out, long long value, int width = 0);
// "%I64X": upper-case hexadecimal digits, no prefix.
int hexText(char* out, unsigned long long value);
int hexText(wchar_t* out, unsigned long long value);

// atoi and _atoi64 of the text.
int readInt(const char* text);
long long readInt64(const char* text);
// strtoull(text, nullptr, 16).
unsigned long long readHex(const char* text);

// strtod(text, nullptr) in the C locale: leading white space, a sign, decimal and hexadecimal forms,
// infinities and not-a-number, overflow to infinity; 0 when no number begins the text.
double readReal(const char* text);
// As readReal for len characters of text that need not end in a zero (a field of a longer line).
double readReal(const char* text, size_t len);

} // namespace kvnum
