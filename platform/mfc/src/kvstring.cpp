// Out-of-line parts of the string classes: the printf dialect, code-page conversions, case
// mapping and string resources.
#include "kvafx.h"
#include <stdio.h>

// msvcrt's own printf family: MinGW's C99 printf would read %s in a wide format as narrow.
extern "C" {
_CRTIMP int __cdecl _vsnwprintf(wchar_t*, size_t, const wchar_t*, va_list);
_CRTIMP int __cdecl _vscwprintf(const wchar_t*, va_list);
_CRTIMP int __cdecl _vsnprintf(char*, size_t, const char*, va_list);
_CRTIMP int __cdecl _vscprintf(const char*, va_list);
}

int kvFormatLength(const wchar_t* format, va_list args) { return _vscwprintf(format, args); }
int kvFormatLength(const char* format, va_list args) { return _vscprintf(format, args); }

int kvFormatInto(wchar_t* buffer, int count, const wchar_t* format, va_list args)
{
    int n = _vsnwprintf(buffer, (size_t)count, format, args);
    if (count > 0) buffer[count - 1] = 0;
    return n;
}

int kvFormatInto(char* buffer, int count, const char* format, va_list args)
{
    int n = _vsnprintf(buffer, (size_t)count, format, args);
    if (count > 0) buffer[count - 1] = 0;
    return n;
}

int kvConvert(wchar_t* target, int targetCount, const char* source, int sourceLength, UINT codePage)
{
    if (sourceLength <= 0) return 0;
    return MultiByteToWideChar(codePage, 0, source, sourceLength, target, target ? targetCount : 0);
}

int kvConvert(char* target, int targetCount, const wchar_t* source, int sourceLength, UINT codePage)
{
    if (sourceLength <= 0) return 0;
    return WideCharToMultiByte(codePage, 0, source, sourceLength, target, target ? targetCount : 0, nullptr, nullptr);
}

const wchar_t* kvLoadStringResource(UINT id, int* length)
{
    const wchar_t* p = nullptr;
    // A string table holds its strings in blocks of 16, block n + 1 holding ids 16n to 16n + 15.
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW((id >> 4) + 1), RT_STRING);
    int n = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&p), 0);
    if (n <= 0 || !p) {
        *length = 0;
        return nullptr;
    }
    *length = n;
    return p;
}

static HINSTANCE s_hResource = nullptr;

HINSTANCE AFXAPI AfxGetResourceHandle() { return s_hResource ? s_hResource : GetModuleHandleW(nullptr); }
void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource) { s_hResource = hInstResource; }
HINSTANCE AFXAPI AfxGetInstanceHandle() { return GetModuleHandleW(nullptr); }

void* kvStringAlloc(size_t bytes) { return malloc(bytes); }
// Out of line: inlined into a CString release beside other sources (a unity build), GCC 12 warns of a
// free of the shared empty buffer on a path that the release's capacity check rules out.
[[gnu::noinline]] void kvStringFree(void* p) { free(p); }
