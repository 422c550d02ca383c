// The start of the desktop program: the identity values written into its settings, korvane.exe
// found beside the plug-in (else under the program-files folder) and started through the shell
// without waiting, with the command line of kvlaunch.
#pragma once

#include <windows.h>
#include <string>
#include "KvSettings.h"

// The desktop program's settings key under HKEY_CURRENT_USER; the plug-in never creates it.
extern const wchar_t* const kKvSettingsKey;

// Writes the identity values, puts the user id in front of the arguments when the settings lack
// it, and starts the program. True when the start request succeeded; a missing program or a
// refused start is printed.
bool LaunchDesktopApp(const std::wstring& args);

// A REG_SZ value of the settings key, at most maxChars characters; empty when missing (*present
// false) or empty.
std::wstring ReadSettingText(const wchar_t* name, size_t maxChars, bool* present = nullptr);

// True when the file or folder exists (existence only, as the launcher tests it).
bool FileExists(const std::wstring& path);

// korvane.exe beside the plug-in module, else under the program-files folder; empty when neither
// exists. notFound gets the program-files path that was looked for.
std::wstring FindDesktopApp(std::wstring* notFound = nullptr);
