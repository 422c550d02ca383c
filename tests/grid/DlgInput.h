// Input helpers of the grid dialog tests, shared by the other dialog tests, beyond those of the
// framework's dialog tests: clicks on a list box line and keys, posted as the user gives them, and the
// lines a list box shows.
// Include it after the framework's headers.
#pragma once

#include "Driver.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace griddlgtest {

inline HWND item(HWND dlg, int id)
{
    return ::GetDlgItem(dlg, id);
}

// A left click at x pixels into the line (its middle when x is -1).
inline void postClickLine(HWND list, int line, int x = -1)
{
    RECT r{};
    SendMessageW(list, LB_GETITEMRECT, line, (LPARAM)&r);
    LPARAM at = MAKELPARAM(x < 0 ? (r.left + r.right) / 2 : r.left + x, (r.top + r.bottom) / 2);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
}

inline void postKey(HWND hWnd, UINT vk)
{
    PostMessageW(hWnd, WM_KEYDOWN, vk, 1);
    PostMessageW(hWnd, WM_KEYUP, vk, 0xC0000001);
}

inline bool enabled(HWND dlg, int id)
{
    return IsWindowEnabled(item(dlg, id)) != FALSE;
}

inline std::wstring text(HWND dlg, int id)
{
    return kvtest::windowText(item(dlg, id));
}

// The lines of a list box, top to bottom.
inline std::vector<std::wstring> listLines(HWND list)
{
    std::vector<std::wstring> lines;
    const int n = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        std::wstring line((size_t)(std::max)(0, (int)SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        line.resize((size_t)(std::max)(0, (int)SendMessageW(list, LB_GETTEXT, i, (LPARAM)line.data())));
        lines.push_back(line);
    }
    return lines;
}

// The dialog is up and painted.
inline bool shown(const CWnd& dlg)
{
    return dlg.m_hWnd && IsWindowVisible(dlg.m_hWnd);
}

inline void setKeys(bool control, bool alt)
{
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_CONTROL] = control ? 0x80 : 0;
    state[VK_MENU] = alt ? 0x80 : 0;
    SetKeyboardState(state);
}

// A key as the user gives it with Ctrl or Alt held (the thread's key state says so while it is
// read); the accelerator table turns it into the list's command.
inline void postChord(HWND list, UINT vk, bool control, bool alt)
{
    setKeys(control, alt);
    UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN, up = alt ? WM_SYSKEYUP : WM_KEYUP;
    LPARAM context = alt ? 0x20000000 : 0;
    PostMessageW(list, down, vk, 1 | context);
    PostMessageW(list, up, vk, 0xC0000001 | context);
}

inline void postClickItem(const CListCtrl& list, int line)
{
    RECT r{};
    list.GetItemRect(line, &r, LVIR_LABEL);
    LPARAM at = MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2);
    PostMessageW(list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(list.m_hWnd, WM_LBUTTONUP, 0, at);
}

// Saves the window's picture under build\captures\ and checks that something was drawn.
inline void expectCaptured(HWND hWnd, const wchar_t* name)
{
    kvtest::WindowCapture picture = kvtest::captureWindow(hWnd, name);
    EXPECT_FALSE(picture.blank) << CW2A(picture.path.c_str()).operator LPSTR();
}

} // namespace griddlgtest
