// Drives modal windows from inside their own message loop: a thread timer runs the steps in order,
// each step repeated until it answers true. A run that does not finish in time closes the windows of
// its thread, again every second until it is gone (so that no test waits on a person, also when no
// window of it is active), and says so.
#pragma once

#include <windows.h>
#include <functional>
#include <string>
#include <vector>

namespace kvtest {

class Driver {
public:
    using Step = std::function<bool()>;

    explicit Driver(std::vector<Step> steps, int timeoutMs = 15000) : m_steps(std::move(steps)), m_ticksLeft(timeoutMs / 40)
    {
        s_current = this;
        m_timer = SetTimer(nullptr, 0, 40, &Driver::tick);
    }
    ~Driver()
    {
        KillTimer(nullptr, m_timer);
        s_current = nullptr;
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    bool finished() const { return m_next == m_steps.size(); }
    bool timedOut() const { return m_timedOut; }
    // The step that was running when the time ran out.
    size_t stepReached() const { return m_next; }

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
    {
        Driver* d = s_current;
        if (!d || d->m_busy) return;
        d->m_busy = true; // a step may run a nested loop (a message box)
        if (d->m_next < d->m_steps.size()) {
            if (d->m_steps[d->m_next]()) ++d->m_next;
            else if (--d->m_ticksLeft <= 0) {
                d->m_timedOut = true;
                d->m_next = d->m_steps.size();
            }
        }
        if (d->m_timedOut && d->m_closeTicks-- <= 0) {
            d->m_closeTicks = 25;
            closeThreadWindows();
        }
        d->m_busy = false;
    }

    static void closeThreadWindows()
    {
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM) {
                if (IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
                return TRUE;
            },
            0);
    }

    static inline Driver* s_current = nullptr;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_ticksLeft;
    bool m_timedOut = false;
    int m_closeTicks = 0;
    bool m_busy = false;
    UINT_PTR m_timer = 0;
};

// Input as the user gives it, posted to the window's queue.
inline void postClick(HWND button)
{
    PostMessageW(button, BM_CLICK, 0, 0);
}

inline void postTyping(HWND edit, const std::wstring& text)
{
    PostMessageW(edit, EM_SETSEL, 0, -1);
    PostMessageW(edit, WM_CHAR, VK_BACK, 0);
    for (wchar_t c : text) PostMessageW(edit, WM_CHAR, c, 0);
}

inline std::wstring windowText(HWND hWnd)
{
    wchar_t buffer[512] = {};
    GetWindowTextW(hWnd, buffer, 512);
    return buffer;
}

// A visible top-level dialog window of this thread whose title is the given one, or null.
inline HWND findDialog(const std::wstring& title)
{
    struct Search {
        std::wstring title;
        HWND found;
    } search{title, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lParam);
            if (IsWindowVisible(hWnd) && windowText(hWnd) == s->title) {
                s->found = hWnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace kvtest
