// The system variables, as far as the hand-over commands read them (ONLINEUSERID, DWGPREFIX,
// DWGNAME as strings; DWGTITLED, ISAVEBAK, CMDDIA, DBMOD as shorts): the smallest form, kept apart
// so that it folds into the full one. The value record is AutoCAD's resbuf (see aced.h).
#pragma once

#include "acadapi.h"

struct resbuf;

// A string variable comes back as RTSTR (5005) with a copy the caller frees with acutDelString, a
// short as RTSHORT (5003). RTNORM, or RTERROR for an unknown name or a null result.
KV_ACAPI int acedGetVar(const wchar_t* name, resbuf* result);
// Sets a variable of its own type; RTNORM, or RTERROR for an unknown name or another type.
KV_ACAPI int acedSetVar(const wchar_t* name, const resbuf* value);
KV_ACAPI void acutDelString(wchar_t*& text);
