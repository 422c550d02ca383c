// The start of the desktop program: the identity values written into its settings, korvane.exe
// found beside the plug-in (else under the program-files folder) and started through the shell
// without waiting, with the command line of kvlaunch.
#pragma once

#include <windows.h>
#include <string>
#include "KvSettings.h"

// Writes the identity values, puts the user id in front of the arguments when the settings lack
// it, and starts the program. True when the start request succeeded; a missing program or a
// refused start is printed.
bool LaunchDesktopApp(const std::wstring& args);

// True when the file or folder exists (existence only, as the launcher tests it).
bool FileExists(const std::wstring& path);

// korvane.exe beside the plug-in module, else under the program-files folder; empty when neither
// exists. notFound gets the program-files path that was looked for.
std::wstring FindDesktopApp(std::wstring* notFound = nullptr);
