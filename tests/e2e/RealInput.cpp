/*
 * Turns keys, text and clicks into SendInput events, and looks up another process's windows by
 * polling. Input passes through one helper that pauses after each batch, because SendInput returns
 * before the target has handled anything. The pause is only a short allowance, so a caller that
 * depends on a result still has to wait for it with waitFor. The lookups keep no state between
 * calls: each one enumerates the windows afresh, and a handle it returns can go stale as soon as
 * the target closes that window.
 */
#include "RealInput.h"

namespace e2e {

namespace {

// A virtual key goes in wVk with ch 0; a typed character needs wVk 0 and KEYEVENTF_UNICODE, and
// then travels in wScan, independent of the keyboard layout.
INPUT keyInput(WORD vk, wchar_t ch, DWORD flags)
{
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = ch;
    in.ki.dwFlags = flags;
    return in;
}

void send(std::vector<INPUT> inputs)
{
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
    // The target is another process: let it take the input before the next step reads its state.
    Sleep(30);
}

} // namespace

void chord(std::initializer_list<WORD> keys)
{
    std::vector<INPUT> inputs;
    for (WORD vk : keys)
        inputs.push_back(keyInput(vk, 0, 0));
    // The iterator is decremented before it is read, so {VK_CONTROL, 'S'} becomes Ctrl down, S
    // down, S up, Ctrl up. One SendInput call carries them all, so no other input can fall in
    // between.
    for (auto it = keys.end(); it != keys.begin();)
        inputs.push_back(keyInput(*--it, 0, KEYEVENTF_KEYUP));
    send(inputs);
}

void type(const std::wstring& text)
{
    // Each character is a batch of its own with its own pause, so a path of 40 characters takes at
    // least 1.2 seconds.
    for (wchar_t c : text) {
        if (c == L'\r')
            chord({VK_RETURN});
        else
            send({keyInput(0, c, KEYEVENTF_UNICODE), keyInput(0, c, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP)});
    }
}

void click(POINT screen)
{
    // Absolute coordinates run from 0 to 65535 over the primary screen.
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    INPUT move{};
    move.type = INPUT_MOUSE;
    // Half the divisor is added for rounding, and cx - 1 makes the last pixel reach the end of the
    // range: on a screen 1920 wide, x = 0 gives 0 and x = 1919 gives 65535.
    move.mi.dx = LONG((screen.x * 65535LL + cx / 2) / (cx - 1));
    move.mi.dy = LONG((screen.y * 65535LL + cy / 2) / (cy - 1));
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    INPUT down = move, up = move;
    down.mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
    up.mi.dwFlags |= MOUSEEVENTF_LEFTUP;
    // The move goes ahead by itself, so the target has a pause to react to the pointer before the
    // button goes down.
    send({move});
    send({down, up});
}

void clickWindow(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void clickClientRect(HWND window, const RECT& client)
{
    POINT p{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
    ClientToScreen(window, &p);
    click(p);
}

bool hasFocus(HWND window)
{
    // GetFocus sees only the calling thread's queue, so the focus of the other program's thread is
    // asked for here.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) || !info.hwndFocus)
        return false;
    return info.hwndFocus == window || IsChild(window, info.hwndFocus);
}

bool waitFor(const std::function<bool()>& ready, DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (ready())
            return true;
        // The condition is tested before the time, so it runs at least once even with ms 0. The
        // unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        if (GetTickCount() - start > ms)
            return false;
        Sleep(50);
    }
}

std::vector<HWND> topWindows(DWORD pid)
{
    struct Ctx {
        DWORD pid;
        std::vector<HWND> found;
    } ctx{pid, {}};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(h, &owner);
            if (owner == c->pid && IsWindowVisible(h))
                c->found.push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

size_t menusShown(DWORD pid)
{
    size_t n = 0;
    for (HWND h : topWindows(pid)) {
        wchar_t cls[16];
        GetClassNameW(h, cls, 16);
        // The system's class for popup menus; the comparison adds 0 or 1.
        n += wcscmp(cls, L"#32768") == 0;
    }
    return n;
}

namespace {

bool classIs(HWND h, const wchar_t* cls)
{
    wchar_t name[64];
    GetClassNameW(h, name, 64);
    return !cls || _wcsicmp(name, cls) == 0;
}

} // namespace

HWND waitTopWindow(DWORD pid, const wchar_t* cls, const std::wstring& title, DWORD ms)
{
    HWND found = nullptr;
    waitFor(
        [&] {
            for (HWND h : topWindows(pid))
                if (classIs(h, cls) && windowText(h).find(title) != std::wstring::npos) {
                    found = h;
                    return true;
                }
            return false;
        },
        ms);
    return found;
}

HWND findChild(HWND parent, const wchar_t* cls, const std::wstring& text)
{
    struct Ctx {
        const wchar_t* cls;
        const std::wstring& text;
        HWND found;
    } ctx{cls, text, nullptr};
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM p) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(p);
            // The whole text must match, access-key ampersand included: "&Yes" is found, "Yes" is
            // not. Hidden children count too, unlike in findChildById.
            if (classIs(h, c->cls) && windowText(h) == c->text) {
                c->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

HWND findChildById(HWND parent, int id)
{
    struct Ctx {
        int id;
        HWND found;
    } ctx{id, nullptr};
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM p) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(p);
            if (GetDlgCtrlID(h) == c->id && IsWindowVisible(h)) {
                c->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

std::wstring windowText(HWND window)
{
    wchar_t text[1024];
    // Leaves an empty string if the window is gone and nothing is copied. Longer texts are cut to
    // 1023 characters.
    text[0] = 0;
    GetWindowTextW(window, text, 1024);
    return text;
}

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? char(c) : '?';
    return out;
}

} // namespace e2e
