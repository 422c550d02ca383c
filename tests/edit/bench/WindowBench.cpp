// Benchmark of the editor window on the text of the code editor's speed goal (run by hand, not a
// test): a 10 MB VBScript text of 200,000 lines in the rich-edit-compatible control (the base of
// the code editor) in a real window. Prints, each beside its anchor and goal:
// - the time from setting the text to its first paint, against copying the text once;
// - the time per typed character (WM_CHAR and the paint it causes) at the end and in the middle of
//   the text, median and worst, against the 16 ms of one frame at 60 Hz;
// - the memory the control holds per MB of text, against the 2 MB the UTF-16 text itself takes.
#include "RchRichEditCtrl.h"
#include "BenchSupport.h"

using namespace bench;

int wmain()
{
    const std::wstring text = makeScript(200000);
    const double mb = (double)text.size() / (1024.0 * 1024.0); // one byte per character in the file
    std::printf("text: %zu characters, 200000 lines (%.1f MB as a file)\n", text.size(), mb);

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KvEditBench";
    RegisterClassW(&wc);
    HWND parent = CreateWindowW(L"KvEditBench", L"editor bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 900, 700,
        nullptr, nullptr, wc.hInstance, nullptr);
    RECT rc;
    GetClientRect(parent, &rc);

    const double copied = copyMs(text);

    const size_t before = privateBytes();
    CRchRichEditCtrl* ctrl = new CRchRichEditCtrl;
    ctrl->Create(WS_CHILD | WS_VISIBLE, rc, CWnd::FromHandle(parent), 1);
    ctrl->SetFocus();
    const auto openStart = Clock::now();
    ctrl->SetWindowText(text.c_str());
    paintNow(*ctrl);
    const double openMs = msSince(openStart);
    const size_t held = privateBytes() - before;

    const Typing typing = typeWhereTheGoalLooks(*ctrl);
    const double paintMs = medianPaint(*ctrl, 30);

    const double heldPerMb = (double)held / (1024.0 * 1024.0) / mb;
    printFirstPaint(openMs, copied, paintMs);
    printPerKey("per typed character, end (median)", typing.end);
    printPerKey("per typed character, middle (median)", typing.middle);
    printPerKey("... middle, on the longest line (median)", typing.longest);
    printJumpAndMemory(typing.jump, heldPerMb);
    ctrl->DestroyWindow();
    delete ctrl;
    DestroyWindow(parent);
    return 0;
}
