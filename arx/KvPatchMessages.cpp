// The engine's message output in the plug-in's build: every message goes to the command line.
#include <cstdarg>
#include "PrintMessage.h"
#include "aced.h"

void PrintMessage(const wchar_t* text, bool, bool, bool, bool)
{
    // A null or empty text prints nothing, not even a blank line.
    if (!text || !*text) return;
    // One leading newline is dropped because the format supplies its own, so "\nDone" and "Done"
    // print alike.
    acutPrintf(L"\n%s", text[0] == L'\n' ? text + 1 : text);
}

void PrintMessage(const CStringArray& lines, bool status, bool oneBox, bool pane, int last)
{
    INT_PTR end = last < 0 ? lines.GetSize() : std::min<INT_PTR>(lines.GetSize(), last + 1);
    for (INT_PTR i = 0; i < end; ++i) PrintMessage(lines[i], status, oneBox, pane, false);
}

void PrintError(HRESULT, const wchar_t* text) { PrintMessage(text); }

void PrintError(const wchar_t* text) { PrintMessage(text); }

void PrintfMessage(const wchar_t* format, ...)
{
    wchar_t text[2048];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, 2047, format, args);
    va_end(args);
    // _vsnwprintf leaves out the terminator when the text fills all 2047 characters.
    text[2047] = 0;
    PrintMessage(text);
}

bool Userbrk(int, int, const wchar_t*, int, bool) { return false; }
