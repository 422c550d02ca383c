/* A small program for the process tests. Its command line is "<output file in quotes> <text>": it
   writes the text into the file (UTF-8) and exits with code 7. */
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show)
{
    wchar_t path[MAX_PATH];
    const wchar_t* p = commandLine;
    int n = 0;
    (void)instance;
    (void)previous;
    (void)show;
    if (*p != L'"')
        return 1;
    for (++p; *p && *p != L'"' && n < MAX_PATH - 1; ++p)
        path[n++] = *p;
    path[n] = 0;
    if (*p != L'"')
        return 1;
    ++p;
    if (*p == L' ')
        ++p;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    char text[1024];
    int length = WideCharToMultiByte(CP_UTF8, 0, p, -1, text, sizeof text, NULL, NULL);
    DWORD written = 0;
    if (length > 1)
        WriteFile(file, text, (DWORD)(length - 1), &written, NULL);
    CloseHandle(file);
    return 7;
}
