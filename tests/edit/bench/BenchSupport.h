// Helpers the editor benchmarks share (private to tests/edit/bench): the clock, the VBScript text of
// the code editor's speed goal, the heap the process holds, and the paint and typing timers.
#pragma once
#include <windows.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times of runs of f, in milliseconds, sorted (median in the middle, worst at the back).
template <class F>
std::vector<double> sortedTimes(int runs, F f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        const auto start = Clock::now();
        f();
        t.push_back(msSince(start));
    }
    std::sort(t.begin(), t.end());
    return t;
}

// Median of runs of f, in milliseconds.
template <class F>
double median(int runs, F f)
{
    const std::vector<double> t = sortedTimes(runs, f);
    return t[t.size() / 2];
}

inline std::wstring makeScript(size_t lines)
{
    const wchar_t* pattern[] = {
        L"Function Area%zu(ByVal w, ByVal h) ' width times height of the frame\r\n",
        L"    Dim total: total = CDbl(w) * h + &HFF& - 1.5e3 ' factor\r\n",
        L"    If total > 100 Then MsgBox \"Large area: \" & total, vbOKOnly, \"Area\"\r\n",
        L"    Area = Round(total, 2) + Len(\"pad\")\r\n",
        L"End Function\r\n",
    };
    std::wstring text;
    text.reserve(lines * 60);
    wchar_t line[160];
    for (size_t i = 0; i < lines; i++) {
        swprintf(line, 160, pattern[i % 5], i);
        text += line;
    }
    return text;
}

// Bytes allocated on the process's heaps (the C run-time's malloc and new take theirs there).
inline size_t privateBytes()
{
    HANDLE heaps[64];
    const DWORD count = std::min<DWORD>(GetProcessHeaps(64, heaps), 64);
    size_t total = 0;
    for (DWORD i = 0; i < count; i++) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

inline void paintNow(HWND wnd) { RedrawWindow(wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

// Times typing `count` characters at pos, each followed by its paint: median and worst.
template <class Ctrl>
std::pair<double, double> typeAt(Ctrl& ctrl, int pos, int count)
{
    ctrl.SetSel(pos, pos);
    paintNow(ctrl);
    int i = 0;
    const std::vector<double> t = sortedTimes(count, [&] {
        ctrl.SendMessage(WM_CHAR, i % 10 == 9 ? L' ' : L'a' + i % 26, 1);
        paintNow(ctrl);
        i++;
    });
    return {t[t.size() / 2], t.back()};
}

// Copying the text once: the anchor of the time to first paint.
inline double copyMs(const std::wstring& text)
{
    const auto start = Clock::now();
    std::wstring copy = text;
    const double ms = msSince(start);
    copy.clear();
    copy.shrink_to_fit();
    return ms;
}

// Typing where the speed goal looks: at the end, in the middle, on line 100000 (one of the longest:
// each character there widens the text and its scroll range), and the first keystroke after a jump.
struct Typing {
    std::pair<double, double> end, middle, longest, jump;
};

template <class Ctrl>
Typing typeWhereTheGoalLooks(Ctrl& ctrl)
{
    Typing t;
    t.end = typeAt(ctrl, ctrl.GetTextLength(), 60);
    t.middle = typeAt(ctrl, ctrl.LineIndex(100001) + 20, 60);
    t.longest = typeAt(ctrl, ctrl.LineIndex(100000) + 20, 60);
    t.jump = typeAt(ctrl, ctrl.LineIndex(30000) + 5, 1);
    return t;
}

// Median time of painting the whole of ctrl, over `runs` paints.
template <class Ctrl>
double medianPaint(Ctrl& ctrl, int runs)
{
    return median(runs, [&] {
        ctrl.InvalidateRect(nullptr, FALSE);
        paintNow(ctrl);
    });
}

inline void printFirstPaint(double openMs, double copyMs, double paintMs)
{
    std::printf("%-44s %9.1f ms   anchor: copying the text %7.1f ms  ratio %6.1f\n", "time to first paint", openMs,
        copyMs, openMs / copyMs);
    std::printf("%-44s %9.3f ms\n", "one paint of the window alone (median)", paintMs);
}

// One typing run, median and worst, against the 16 ms of one frame at 60 Hz.
inline void printPerKey(const char* what, std::pair<double, double> t)
{
    std::printf("%-44s %9.3f ms   worst %7.3f ms   goal 16 ms  ratio %5.3f\n", what, t.first, t.second,
        t.first / 16.0);
}

inline void printJumpAndMemory(std::pair<double, double> jump, double heldPerMb)
{
    std::printf("%-44s %9.3f ms   goal 16 ms  ratio %5.3f\n", "first character after a jump of 70,000 lines",
        jump.first, jump.first / 16.0);
    std::printf("%-44s %9.1f MB   anchor: the UTF-16 text 2.0 MB  ratio %5.1f\n", "memory held per MB of text",
        heldPerMb, heldPerMb / 2.0);
}

} // namespace bench
