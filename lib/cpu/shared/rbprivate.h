// Internal functions of the value model: shared by its sources, not exported.
#pragma once

#include "kvafx.h"
#include "rb.h"
#include "rblist.h"
#include "imath.h"
#include "copytext.h"
#include <vector>

// Value class table of type codes without the exact-type adjustments.
short dxftypegc(short code);

// Moves src's value into dst (and its type code when withType); src is left a zero void.
resbuf* rbmoveval(resbuf* dst, resbuf* src, bool withType);
// The n-th record (from 1) with that type code; null for n = 0. *prev (when given) receives the
// record before it (null when it is the first); it is left alone when nothing is found.
resbuf* rbfindn(const resbuf* chain, short type, unsigned n, resbuf** prev = nullptr);
// rbfindnth that also gives the record before the one found, as rbfindn does.
resbuf* rbfindnth(const resbuf* chain, unsigned position, bool countRuns, resbuf** prev);
// Sets the n-th record (from 1; every one for n = -1) whose type code is value's; returns how many.
int rbsetn(resbuf* chain, const resbuf* value, unsigned n);
// Frees the last record; returns the chain.
resbuf* rbdellast(resbuf** chain);
// Positions one record covers.
int rbspan(const resbuf* rb, bool countRuns);

// Comparison and conversion.
bool rbeq(const resbuf* a, const resbuf* b, bool exact, bool sameType, bool compareNoValueTypes,
          bool unused = false, short compareType = RTNONE);
bool rbeqall(const resbuf* a, const resbuf* b, bool exact, bool sameType, bool compareNoValueTypes,
             bool unused = false);
bool rbtoint(int* out, const resbuf* rb, bool reals, bool markers, bool text);
bool rbtoreal(double* out, const resbuf* rb, bool integers, bool markers, bool text, bool points);
bool rbstrconv(char** out, const resbuf* rb);
bool rbvariant(VARIANT* out, const resbuf* rb);
void* rbvalptr(resbuf* rb);
int rbvalsize(const resbuf* rb);

// Element formatter: characters written, 0 when it does not fit size (or buffer is null).
int rbfmt1(char* buffer, unsigned size, const resbuf* rb, int dims, int precision, const char* delim,
           bool aligned, bool valueOnly);

// LISP-style print of the chain (or its first element) as text, and to the message output.
void rbprinctext(const resbuf* chain, bool firstOnly, wchar_t** out);
void rbprinc(const resbuf* chain, int firstOnly);
void rbprint(const resbuf* chain);
// Diagnostic text output of the print functions.
void rbmsgout(const wchar_t* text);

namespace kvrbnum {
// msvcrt's printf dialect into a narrow buffer ("%I64X", "1.#INF").
int fmt(char* buffer, size_t size, const char* format, ...);
} // namespace kvrbnum

// The row chain equal to key by compare (false), searching an index of the ring's rows that is
// built (sorted, de-duplicated) on the first call and kept by the caller.
const resbuf* rblbsearch(const resbuf* key, const rblist* ring, rblcompare compare, CArray<const resbuf*>* index);

// Archive form: writes a chain and its closing "5000" line (null delimiter: "\n"); always true. A text
// holding a line break is written in the escaped form (see rbarchive.cpp), which arscanrb reads back.
// With span, *span receives the chain's positions (void runs by their length).
bool arprintrb(CArchive& ar, const resbuf* chain, int dims, int precision, const char* delim, bool compressVoids,
               long long* span = nullptr);
// Reads one chain; null for the empty chain. Throws CArchiveException: endOfFile when the data ends
// before the chain's closing line, genericException for a malformed or over-long element. A caller
// reading many chains passes a line buffer of its own (kept unless a long value grew it past 1 MB).
// With span, *span receives the chain's positions (void runs by their length).
resbuf* arscanrb(CArchive& ar, const char* delim, unsigned maximum, bool fields,
                 std::vector<char>* lineBuffer = nullptr, long long* span = nullptr);

