// Result buffers and the system variables, as far as the hand-over commands read them (ONLINEUSERID,
// DWGPREFIX, DWGNAME as strings; DWGTITLED, ISAVEBAK, CMDDIA, DBMOD as shorts): the smallest form,
// kept apart so that it folds into the full one.
#pragma once

#include "acadapi.h"

constexpr short RTSHORT = 5003;
constexpr short RTSTR = 5005;

union ads_u_val {
    double rreal;
    double rpoint[3];
    short rint;
    wchar_t* rstring;
    int rlong;
};

// AutoCAD's layout: the next buffer, the type, the value.
struct resbuf {
    resbuf* rbnext;
    short restype;
    ads_u_val resval;
};

// A string variable comes back as RTSTR with a copy the caller frees with acutDelString, a short as
// RTSHORT. RTNORM, or RTERROR for an unknown name or a null result.
KV_ACAPI int acedGetVar(const wchar_t* name, resbuf* result);
// Sets a variable of its own type; RTNORM, or RTERROR for an unknown name or another type.
KV_ACAPI int acedSetVar(const wchar_t* name, const resbuf* value);
KV_ACAPI void acutDelString(wchar_t*& text);
