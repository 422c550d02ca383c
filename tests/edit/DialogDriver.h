// Drives a modal dialog of the code editor's tests from inside its modal loop: a timer runs a
// script once the dialog shows, and the script types and clicks with posted messages.
#pragma once

#include "WindowCapture.h"

#include <windows.h>
#include <functional>
#include <string>
#include <utility>

namespace dlgtest {

inline std::function<void(HWND)>& pendingScript()
{
    static std::function<void(HWND)> script;
    return script;
}

// The first visible dialog window of this thread, or null.
inline HWND shownDialog()
{
    HWND box = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND wnd, LPARAM found) -> BOOL {
            wchar_t cls[16] = L"";
            ::GetClassNameW(wnd, cls, 16);
            if (wcscmp(cls, L"#32770") != 0 || !::IsWindowVisible(wnd)) return TRUE;
            *reinterpret_cast<HWND*>(found) = wnd;
            return FALSE;
        },
        (LPARAM)&box);
    return box;
}

inline void CALLBACK scriptTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND box = shownDialog();
    if (!box) return;
    ::KillTimer(nullptr, id);
    kvtest::pumpMessages(30);
    auto script = std::move(pendingScript());
    pendingScript() = nullptr;
    if (script) script(box);
}

// Runs script on the next dialog that shows (call before the dialog's DoModal).
inline void whenDialogShows(std::function<void(HWND)> script)
{
    pendingScript() = std::move(script);
    ::SetTimer(nullptr, 0, 40, scriptTimer);
}

inline void click(HWND box, int id)
{
    ::PostMessageW(::GetDlgItem(box, id), BM_CLICK, 0, 0);
    kvtest::pumpMessages(20);
}

// Types into a combo box's edit field, replacing what it held.
inline void typeInto(HWND box, int comboId, const std::wstring& text)
{
    HWND edit = ::GetWindow(::GetDlgItem(box, comboId), GW_CHILD);
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    ::PostMessageW(edit, WM_KEYDOWN, VK_DELETE, 1);
    for (wchar_t c : text) ::PostMessageW(edit, WM_CHAR, c, 1);
    kvtest::pumpMessages(20);
}

inline bool enabled(HWND box, int id) { return ::IsWindowEnabled(::GetDlgItem(box, id)) != FALSE; }

inline bool isDefault(HWND box, int id)
{
    return (::GetWindowLongW(::GetDlgItem(box, id), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
}

inline std::wstring itemText(HWND box, int id)
{
    wchar_t text[256] = L"";
    ::GetDlgItemTextW(box, id, text, 256);
    return text;
}

} // namespace dlgtest
