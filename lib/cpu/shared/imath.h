// Numbers in text: reals that may be written as infinity ("1.#INF"), the tolerant comparison of reals
// used system-wide, points from text and integers with a default.
#pragma once

#include "kvshared.h"

// The tolerance of realeq: 2^-50, absolute and on the binary mantissas.
#define KV_REAL_TOLERANCE 8.881784197001252e-16

// A real from text; "1.#INF" and "-1.#INF" (any case) are the infinities, "1.#QNAN", "-1.#IND" and
// their kin not-a-number; 0 for NULL.
KVSHARED_API double atofinf(const char* text);
KVSHARED_API double wtofinf(const wchar_t* text);
// 1 when a and b are equal within the tolerance, else 0.
KVSHARED_API int realeq(double a, double b);
// 0 when realeq holds, else -1 when a is smaller, 1 when larger.
KVSHARED_API int realcmp(double a, double b);
#if defined(KV_SHARED_ARX)
// The plug-in's build: sets the tolerance of realeq and the numeric helpers (arx/imathx.h); the
// previous one.
double realeps(double tolerance);
double realtolerance();
#endif
// Reads x, y and z from text separated by runs of ", \n\r\t"; missing coordinates are 0. Returns 1
// when x and y were read; *dimension: 3 when z was there, else 2.
KVSHARED_API int atopoint(double point[3], const char* text, int* dimension = nullptr);
// As atopoint; *dimension receives the number of coordinates found (untouched when none). Also 1 when
// only x was found and a dimension was asked for.
KVSHARED_API int wtopoint(double point[3], const wchar_t* text, int* dimension = nullptr);
// Integers with a default: the default when the text is NULL or reads as 0 without beginning with '0'.
KVSHARED_API long atol(const char* text, long byDefault);
KVSHARED_API long atol(const wchar_t* text, long byDefault);
KVSHARED_API short atos(const char* text, short byDefault);
KVSHARED_API short atos(const wchar_t* text, short byDefault);
// As atol, cut to 8 bits before the test ("256" gives the default).
KVSHARED_API unsigned char atob(const wchar_t* text, unsigned char byDefault);
