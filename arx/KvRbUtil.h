// The value-chain helpers that only the plug-in's build carries. The search functions remember the
// chain they searched and the element before the one found (rbfoundprev), so that the caller can
// unlink it.
#pragma once

#include "kvafx.h"
#include "rb.h"
#include "rblist.h"

// Result-type codes: 5000 to 5021, 5031 and 5050 to 6002.
bool dxfisrt(short code);
// The extended result types, 5050 to 6002.
bool dxfisxrt(short code);

// Writes the text form of one element into an archive (options as sprintrb1); false when there is
// no element or its text cannot be formed.
bool arprintrb1(CArchive& ar, const resbuf* rb, int dims = 3, int precision = -1, const char* delim = nullptr,
                bool valueOnly = false);

// The number of rows of a row ring (stops at the head or a null link); 0 for none.
int rblcount(const rblist* ring);

// Append a new element of type code to the end of *head (created when empty); the new element, or
// null when out of memory.
resbuf* rbaddreal(resbuf** head, double value, short code);
resbuf* rbaddpoint(resbuf** head, const double point[3], short code);
resbuf* rbaddstr(resbuf** head, const wchar_t* text, short code);
// A new element holding a copy of text (null: an empty text).
resbuf* rbnewstr(const wchar_t* text, short code);
// Appends *source to *head and takes it over (*source cleared). Remembers the chain and its new last
// element, so that the next append to the same chain starts there instead of walking it. Returns the
// appended chain.
resbuf* rbaddfast(resbuf** head, resbuf** source);
// Where a new element attaches: the last element's next pointer, or head itself for an empty chain.
resbuf** rbendlink(resbuf** head);
// The last element; remembers the one before it.
resbuf* rblastp(const resbuf* chain);
// The first element of type code whose text equals text (case-sensitive); remembers its predecessor.
resbuf* rbfindstr(const resbuf* chain, const wchar_t* text, short code);
// The first element equal to element (same type code, equal value); remembers its predecessor.
resbuf* rbfindrb(const resbuf* chain, const resbuf* element);
// The element before the one the last search found (null when it was the first or none was found),
// and the chain that search walked.
resbuf* rbfoundprev(const resbuf** head = nullptr);
// Removes and frees the first element; *head becomes the second.
void rbdelfirst(resbuf** head);
// Sort the text values of a chain's text elements in place (exact order): over a table of the values,
// or by exchange passes.
void rbsortstr(resbuf* chain);
void rbsortstrx(resbuf* chain);

// Frees a block of the shared allocator and clears the pointer.
template <class T>
void ifreep(T** pointer)
{
    if (pointer) {
        ifree(*pointer);
        *pointer = nullptr;
    }
}
