// The desktop program's settings that the plug-in reads and writes directly: values of the key
// SOFTWARE\tarnwick\korvane\3.2\DxSettings under HKEY_CURRENT_USER. The key belongs to the desktop
// program: the plug-in opens it and never creates it, so that without the program nothing is written.
#pragma once

#include <windows.h>
#include "kvafx.h"

#define KV_DXSETTINGS_KEY L"SOFTWARE\\tarnwick\\korvane\\3.2\\DxSettings"

// Writes a REG_DWORD value; false when the key cannot be opened or the write fails.
bool WriteSettingDword(const wchar_t* name, DWORD value);
// A REG_DWORD value; byDefault when the key or the value is missing or not a 32-bit number.
DWORD ReadSettingDword(const wchar_t* name, DWORD byDefault = 0);
// A string value of at most maximum characters into *value; false (value empty) when the key or the
// value is missing, not a string, or longer (a cut text would say something else).
bool ReadSettingString(const wchar_t* name, CString* value, int maximum = MAX_PATH - 1);
