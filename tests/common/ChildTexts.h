// The texts of a window's children, one a line: what a failed check shows of another program's box.
#pragma once

#include <windows.h>
#include <string>

namespace kvtest {

inline std::wstring childTexts(HWND parent)
{
    std::wstring all;
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM p) -> BOOL {
            wchar_t text[1024];
            text[0] = 0;
            GetWindowTextW(h, text, 1024);
            *reinterpret_cast<std::wstring*>(p) += std::wstring(text) + L"\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

} // namespace kvtest
