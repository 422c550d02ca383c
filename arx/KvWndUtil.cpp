// Process and window helpers of the plug-in's build.
#include "KvWndUtil.h"
#include <wchar.h>
#include "iwnd.h"

namespace {

// Carries the request into findChild and the result back. It can live on the caller's stack
// because EnumChildWindows returns only when the enumeration is over.
struct ChildSearch {
    const wchar_t* title;
    bool prefix;
    HWND found;
};

BOOL CALLBACK findChild(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<ChildSearch*>(context);
    // TRUE goes on to the next window; FALSE ends the enumeration, so the first match wins.
    if (!iwndtitlematch(window, search->title, search->prefix))
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

bool IsProcessElevated()
{
    HANDLE token = nullptr;
    // GetCurrentProcess gives a pseudo handle that needs no closing; the token does.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        throw GetLastError();
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    // Read before CloseHandle, which may overwrite the thread's last error.
    DWORD error = GetLastError();
    CloseHandle(token);
    if (!ok)
        throw error;
    return elevation.TokenIsElevated != 0;
}

bool InitStartupInfo(STARTUPINFOW* info)
{
    // Clearing comes first, since it would wipe the fields set below.
    ZeroMemory(info, sizeof *info);
    info->cb = sizeof *info;
    // Without this flag wShowWindow is ignored.
    info->dwFlags = STARTF_USESHOWWINDOW;
    info->wShowWindow = SW_SHOWNORMAL;
    return true;
}

HWND iwndfindchild(const wchar_t* title, int mode, HWND parent, bool stop)
{
    if (stop || !title)
        return nullptr;
    // Any mode other than 1 searches for title anywhere in the window's title.
    ChildSearch search = {title, mode == 1, nullptr};
    // The enumeration also descends into children of children; a null parent makes it run over the
    // top-level windows.
    EnumChildWindows(parent, findChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool iwndpost(const wchar_t* title, UINT message, WPARAM w, LPARAM l)
{
    HWND window = iwndfindtitle(title, true);
    // Posting returns before the message is handled, so w and l must not point to memory the
    // caller is about to release.
    return window && PostMessageW(window, message, w, l);
}

bool iwndpostcmd(const wchar_t* title, UINT id)
{
    // The id in the low word with a zero high word and a zero l is the form of a menu choice.
    return iwndpost(title, WM_COMMAND, id, 0);
}

bool iwndsend(const wchar_t* title, UINT message, WPARAM w, LPARAM l)
{
    HWND window = iwndfindtitle(title, true);
    if (!window)
        return false;
    // Waits until the window has handled the message. Its answer is dropped: true means that the
    // window was found.
    SendMessageW(window, message, w, l);
    return true;
}

bool iwndsendcmd(const wchar_t* title, UINT id)
{
    return iwndsend(title, WM_COMMAND, id, 0);
}

LRESULT iwndsendtext(HWND window, const wchar_t* text)
{
    if (!window || !text)
        return 0;
    COPYDATASTRUCT data = {};
    data.dwData = 1;
    // "abc" gives (3 + 1) * 2 = 8 bytes.
    data.cbData = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(text);
    // Sent and not posted, because data and text have to stay valid while the receiver reads them.
    return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

bool iwndshow(const wchar_t* title, int show)
{
    HWND window = iwndfindtitle(title, true);
    if (!window)
        return false;
    // ShowWindow answers whether the window was visible before, which says nothing about success.
    ShowWindow(window, show);
    return true;
}
