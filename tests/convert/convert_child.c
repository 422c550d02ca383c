/* Stands in for AutoCAD, its console or a converter in the conversion tests: copied into a test
   folder under the program name the engine expects, it appends its command line to "args.txt"
   beside itself and then carries out the lines of "do.txt" there, fields separated by tabs:
     sleep<TAB>ms
     write<TAB>path<TAB>text          (the file is made anew; "\n" in text is a line break)
     hold<TAB>path<TAB>ms             (opened with no sharing and kept open that long) */
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

static wchar_t g_folder[MAX_PATH];

static void beside(wchar_t* out, const wchar_t* name)
{
    swprintf(out, MAX_PATH, L"%ls%ls", g_folder, name);
}

static void appendArgs(const wchar_t* commandLine)
{
    wchar_t path[MAX_PATH];
    beside(path, L"args.txt");
    FILE* f = _wfopen(path, L"ab");
    if (!f)
        return;
    char text[8192];
    int n = WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, text, sizeof text, NULL, NULL);
    if (n > 1)
        fwrite(text, 1, (size_t)(n - 1), f);
    fputs("\n", f);
    fclose(f);
}

static void writeText(const wchar_t* path, const wchar_t* text)
{
    FILE* f = _wfopen(path, L"wb");
    if (!f)
        return;
    for (const wchar_t* p = text; *p; ++p) {
        if (p[0] == L'\\' && p[1] == L'n') {
            fputc('\n', f);
            ++p;
        } else {
            char c[8];
            int n = WideCharToMultiByte(CP_UTF8, 0, p, 1, c, sizeof c, NULL, NULL);
            fwrite(c, 1, (size_t)n, f);
        }
    }
    fclose(f);
}

static void hold(const wchar_t* path, int ms)
{
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, "0\r\nEOF\r\n", 8, &written, NULL);
    Sleep((DWORD)ms);
    CloseHandle(h);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show)
{
    (void)instance;
    (void)previous;
    (void)show;
    GetModuleFileNameW(NULL, g_folder, MAX_PATH);
    wchar_t* slash = wcsrchr(g_folder, L'\\');
    if (slash)
        slash[1] = 0;
    appendArgs(GetCommandLineW());
    (void)commandLine;
    wchar_t path[MAX_PATH];
    beside(path, L"do.txt");
    FILE* f = _wfopen(path, L"rt, ccs=UTF-8");
    if (!f)
        return 0;
    wchar_t line[4096];
    while (fgetws(line, 4096, f)) {
        line[wcscspn(line, L"\r\n")] = 0;
        wchar_t* fields[3] = {line, NULL, NULL};
        for (int i = 1; i < 3 && fields[i - 1]; ++i) {
            wchar_t* tab = wcschr(fields[i - 1], L'\t');
            if (tab) {
                *tab = 0;
                fields[i] = tab + 1;
            }
        }
        if (!wcscmp(fields[0], L"sleep") && fields[1])
            Sleep((DWORD)_wtoi(fields[1]));
        else if (!wcscmp(fields[0], L"write") && fields[1])
            writeText(fields[1], fields[2] ? fields[2] : L"");
        else if (!wcscmp(fields[0], L"hold") && fields[1] && fields[2])
            hold(fields[1], _wtoi(fields[2]));
    }
    fclose(f);
    return 0;
}
