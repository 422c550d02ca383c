/* A small program for the process tests: writes its command line after the program name into the
   file named by the environment variable KV_CHILD_OUT, then exits with code 7. */
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show)
{
    wchar_t path[MAX_PATH];
    if (!GetEnvironmentVariableW(L"KV_CHILD_OUT", path, MAX_PATH))
        return 1;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    char text[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, text, sizeof text, NULL, NULL);
    DWORD written = 0;
    if (n > 1)
        WriteFile(file, text, (DWORD)(n - 1), &written, NULL);
    CloseHandle(file);
    (void)instance;
    (void)previous;
    (void)show;
    return 7;
}
