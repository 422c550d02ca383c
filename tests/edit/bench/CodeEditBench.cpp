// Benchmark of the code edit control on the text of its speed goal (run by hand, not a test): a
// 10 MB VBScript text of 200,000 lines in the code edit control, with the VBScript formatter, inside
// a real frame (which reflects the control's notifications to it, as in the program). Prints, each
// beside its anchor and goal:
// - the time from setting the text (coloured in one pass) to its first paint, against copying the
//   text once;
// - the time per typed character (WM_CHAR with its undo step, recolouring and paint) at the end and
//   in the middle of the text, median and worst, against the 16 ms of one frame at 60 Hz;
// - the memory the control holds per MB of text, against the 2 MB the UTF-16 text itself takes.
#include "QSEditCtrl.h"
#include "QSVBScriptFormater.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::wstring makeScript(size_t lines)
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
size_t privateBytes()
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

void paintNow(HWND wnd) { RedrawWindow(wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

// Times typing `count` characters at pos, each followed by its paint: median and worst.
std::pair<double, double> typeAt(CQSEditCtrl& ctrl, int pos, int count)
{
    ctrl.SetSel(pos, pos);
    paintNow(ctrl);
    std::vector<double> t;
    for (int i = 0; i < count; i++) {
        const auto start = Clock::now();
        ctrl.SendMessage(WM_CHAR, i % 10 == 9 ? L' ' : L'a' + i % 26, 1);
        paintNow(ctrl);
        t.push_back(msSince(start));
    }
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t.back()};
}

} // namespace

int wmain()
{
    const std::wstring text = makeScript(200000);
    const double mb = (double)text.size() / (1024.0 * 1024.0); // one byte per character in the file
    std::printf("text: %zu characters, 200000 lines (%.1f MB as a file)\n", text.size(), mb);

    CFrameWnd* frame = new CFrameWnd;
    frame->Create(nullptr, L"code editor bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 920, 720));
    HWND parent = frame->m_hWnd;
    RECT rc;
    GetClientRect(parent, &rc);
    CQSVBScriptFormater formatter;

    const auto copyStart = Clock::now();
    std::wstring copy = text;
    const double copyMs = msSince(copyStart);
    copy.clear();
    copy.shrink_to_fit();

    const size_t before = privateBytes();
    CQSEditCtrl* ctrl = new CQSEditCtrl;
    ctrl->Create(WS_CHILD | WS_VISIBLE, rc, frame, 1);
    ctrl->InitControl(FALSE);
    // A fixed-pitch face that the test machine has (the default face may be missing there, and a
    // proportional stand-in would measure every character).
    ctrl->SetEditFont(L"DejaVu Sans Mono", -13);
    ctrl->SetFormatter(&formatter);
    ctrl->SetFocus();
    const auto openStart = Clock::now();
    ctrl->SetWindowText(text.c_str());
    paintNow(*ctrl);
    const double openMs = msSince(openStart);
    const size_t held = privateBytes() - before;

    const int length = ctrl->GetTextLength();
    const auto end = typeAt(*ctrl, length, 60);
    const auto middle = typeAt(*ctrl, ctrl->LineIndex(100001) + 20, 60);
    // Line 100000 is one of the longest: each character there widens the text and its scroll range.
    const auto longest = typeAt(*ctrl, ctrl->LineIndex(100000) + 20, 60);
    const auto jump = typeAt(*ctrl, ctrl->LineIndex(30000) + 5, 1); // the first keystroke after a jump
    // The same in the middle without colouring, and without undo steps: what each costs.
    ctrl->SetSyntaxColoring(FALSE);
    const auto plain = typeAt(*ctrl, ctrl->LineIndex(100003) + 20, 60);
    ctrl->SetSyntaxColoring(TRUE);
    ctrl->GetUndoProcessor().SetMaximum(1);
    ctrl->EmptyUndoBuffer();
    const auto noUndo = typeAt(*ctrl, ctrl->LineIndex(100004) + 20, 60);
    std::vector<double> paints;
    for (int i = 0; i < 30; i++) {
        const auto start = Clock::now();
        ctrl->InvalidateRect(nullptr, FALSE);
        paintNow(*ctrl);
        paints.push_back(msSince(start));
    }
    std::sort(paints.begin(), paints.end());
    const double paintMs = paints[paints.size() / 2];

    const double heldPerMb = (double)held / (1024.0 * 1024.0) / mb;
    std::printf("%-44s %9.1f ms   anchor: copying the text %7.1f ms  ratio %6.1f\n", "time to first paint", openMs,
        copyMs, openMs / copyMs);
    std::printf("%-44s %9.3f ms\n", "one paint of the window alone (median)", paintMs);
    std::printf("%-44s %9.3f ms   worst %7.3f ms   goal 16 ms  ratio %5.3f\n", "per typed character, end (median)",
        end.first, end.second, end.first / 16.0);
    std::printf("%-44s %9.3f ms   worst %7.3f ms   goal 16 ms  ratio %5.3f\n", "per typed character, middle (median)",
        middle.first, middle.second, middle.first / 16.0);
    std::printf("%-44s %9.3f ms   worst %7.3f ms   goal 16 ms  ratio %5.3f\n", "... middle, on the longest line (median)",
        longest.first, longest.second, longest.first / 16.0);
    std::printf("%-44s %9.3f ms   worst %7.3f ms\n", "... middle, without colouring (median)", plain.first,
        plain.second);
    std::printf("%-44s %9.3f ms   worst %7.3f ms\n", "... middle, one undo step kept (median)", noUndo.first,
        noUndo.second);
    std::printf("%-44s %9.3f ms   goal 16 ms  ratio %5.3f\n", "first character after a jump of 70,000 lines",
        jump.first, jump.first / 16.0);
    std::printf("%-44s %9.1f MB   anchor: the UTF-16 text 2.0 MB  ratio %5.1f\n", "memory held per MB of text",
        heldPerMb, heldPerMb / 2.0);
    ctrl->DestroyWindow();
    delete ctrl;
    frame->DestroyWindow(); // the frame deletes itself
    return 0;
}
