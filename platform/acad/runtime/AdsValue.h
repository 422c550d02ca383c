// The runtime's own declaration of AutoCAD's value record (modules may declare it themselves with
// the same layout), and its type codes.
#pragma once

#include <cstddef>

namespace kvrt {
constexpr short kRtReal = 5001;
constexpr short kRtShort = 5003;
constexpr short kRtStr = 5005;
constexpr short kRt3dPoint = 5009;
constexpr short kRtLong = 5010;
} // namespace kvrt

union ads_resval {
    double rreal;
    double rpoint[3];
    short rint;
    wchar_t* rstring;
    long long rlname[2];
    int rlong;
    long long mnLong;
    struct {
        short clen;
        char* buf;
    } rbinary;
};

struct resbuf {
    resbuf* rbnext;
    short restype;
    ads_resval resval;
};

static_assert(offsetof(resbuf, restype) == 8 && offsetof(resbuf, resval) == 16 && sizeof(resbuf) == 40,
              "resbuf layout");
