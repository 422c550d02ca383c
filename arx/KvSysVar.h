// AutoCAD system variables read and set through acedGetVar and acedSetVar.
#pragma once

#include <stddef.h>

// The value of a short variable, zero-extended; 0 when it cannot be read.
unsigned short GetSysVarShort(const wchar_t* name);
// The three coordinates of a point variable; false (point untouched) when it cannot be read.
bool GetSysVarPoint(const wchar_t* name, double point[3]);
// A heap copy (free with ifree) of a string variable; null when the value is not a string.
wchar_t* GetSysVarString(const wchar_t* name);
// A string variable in buffer (size in characters, terminator included). Empty when the value is
// not a string; null, with the buffer empty, when the value does not fit.
wchar_t* GetSysVarStringBuf(const wchar_t* name, wchar_t* buffer, size_t size);
// acedSetVar of a real, a point or a string; its status.
int SetSysVarReal(const wchar_t* name, double value);
int SetSysVarPoint(const wchar_t* name, const double point[3]);
int SetSysVarString(const wchar_t* name, const wchar_t* value);
// Writes a short variable when it differs from the current value; the previous value (0 when it
// could not be read).
short SetSysVarShort(const wchar_t* name, short value);
