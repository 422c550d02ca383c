/*
 * Reports a function's name to standard error and the debugger, flushing at once.
 */
#include "ShellPending.h"

#include <windows.h>
#include <cstdio>
#include <string>

void ShellPending(const char* name)
{
    std::string text = std::string("not built: ") + (name ? name : "?") + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    OutputDebugStringA(text.c_str());
}
