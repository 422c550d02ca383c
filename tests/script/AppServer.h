// What the application server program of the tests (kvscript_appserver.exe) and its tests agree on.
#pragma once

#include <windows.h>

inline constexpr wchar_t kAppServerFile[] = L"kvscript_appserver.exe";
inline constexpr wchar_t kAppProgID[] = L"tarnwick.korvane.Application.1";
// The name outside clients use for the running program: the ProgID without its version.
inline constexpr wchar_t kAppIndependentProgID[] = L"tarnwick.korvane.Application";
// The ProgID of the server's grid document template (the GridDoc class).
inline constexpr wchar_t kGridDocProgID[] = L"KvScriptTest.GridDoc";
