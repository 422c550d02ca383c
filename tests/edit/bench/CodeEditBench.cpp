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
#include "BenchSupport.h"

using namespace bench;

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

    const double copied = copyMs(text);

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

    const Typing typing = typeWhereTheGoalLooks(*ctrl);
    // The same in the middle without colouring, and without undo steps: what each costs.
    ctrl->SetSyntaxColoring(FALSE);
    const auto plain = typeAt(*ctrl, ctrl->LineIndex(100003) + 20, 60);
    ctrl->SetSyntaxColoring(TRUE);
    ctrl->GetUndoProcessor().SetMaximum(1);
    ctrl->EmptyUndoBuffer();
    const auto noUndo = typeAt(*ctrl, ctrl->LineIndex(100004) + 20, 60);
    const double paintMs = medianPaint(*ctrl, 30);

    const double heldPerMb = (double)held / (1024.0 * 1024.0) / mb;
    printFirstPaint(openMs, copied, paintMs);
    printPerKey("per typed character, end (median)", typing.end);
    printPerKey("per typed character, middle (median)", typing.middle);
    printPerKey("... middle, on the longest line (median)", typing.longest);
    std::printf("%-44s %9.3f ms   worst %7.3f ms\n", "... middle, without colouring (median)", plain.first,
        plain.second);
    std::printf("%-44s %9.3f ms   worst %7.3f ms\n", "... middle, one undo step kept (median)", noUndo.first,
        noUndo.second);
    printJumpAndMemory(typing.jump, heldPerMb);
    ctrl->DestroyWindow();
    delete ctrl;
    frame->DestroyWindow(); // the frame deletes itself
    return 0;
}
