// Exact comparison of grid cells and of whole tables, for the archive round trips of the tests and
// the fuzz check: values bit for bit, not within the engine's real tolerance.
#pragma once

#include "irbl.h"
#include "rblist.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace kvtest {

// Whether two cells hold the same value bit for bit. A null text is the empty text, as the text form
// writes it.
inline bool sameCell(const resbuf* a, const resbuf* b)
{
    if (a->type != b->type)
        return false;
    const rbvalue &x = a->value, &y = b->value;
    switch (dxftypebasic(a->type)) {
    case RTREAL:
        return memcmp(&x.real, &y.real, sizeof x.real) == 0;
    case RTPOINT:
        return memcmp(x.point, y.point, 2 * sizeof(double)) == 0;
    case RT3DPOINT:
        return memcmp(x.point, y.point, sizeof x.point) == 0;
    case RTSHORT:
        return x.i16 == y.i16;
    case RTLONG:
        return x.i32 == y.i32;
    case RTINT64: case RTENAME:
        return x.i64 == y.i64;
    case RTFLOAT:
        return memcmp(&x.f32, &y.f32, sizeof x.f32) == 0;
    case RTSTR:
        return wcscmp(x.text ? x.text : L"", y.text ? y.text : L"") == 0;
    case RTBINARY: {
        int lx = x.bin.data ? x.bin.len : 0, ly = y.bin.data ? y.bin.len : 0;
        return lx == ly && (!lx || memcmp(x.bin.data, y.bin.data, static_cast<size_t>(lx)) == 0);
    }
    default:
        return true; // markers and voids: the type says all
    }
}

// The first difference of two tables as "row R cell C: ..."; empty when every cell is the same. Void
// runs of both are expanded first.
inline std::string firstDifference(IRbl& a, IRbl& b)
{
    a.setvoids(false);
    b.setvoids(false);
    if (a.count() != b.count())
        return "row count " + std::to_string(a.count()) + " against " + std::to_string(b.count());
    const rblist* ra = a.getrbl();
    const rblist* rb = b.getrbl();
    for (int row = 0; row < a.count(); ++row, ra = ra->next, rb = rb->next) {
        const resbuf *x = ra->rb, *y = rb->rb;
        for (int cell = 0; x || y; ++cell, x = x->next, y = y->next) {
            std::string where = "row " + std::to_string(row) + " cell " + std::to_string(cell) + ": ";
            if (!x || !y)
                return where + "one row is shorter";
            if (!sameCell(x, y))
                return where + "type " + std::to_string(x->type) + " against " + std::to_string(y->type) +
                       (x->type == y->type ? ", value differs" : "");
        }
    }
    return std::string();
}

} // namespace kvtest
