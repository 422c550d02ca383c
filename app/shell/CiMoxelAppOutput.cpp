// Message output: status bar (or the engine's progress callback), Results page, the engine's log
// and message boxes, with one beep and one status text per idle tick for errors.
#include "CiMoxelApp.h"
#include "CiInterfaceTracker.h"
#include "CiMoxelEngine.h"
#include "CiMoxelHistoryPane.h"
#include "CiMoxelState.h"
#include "QSAppServices.h"
#include "kvmodal.h"

namespace {
// Longer texts are cut to this many characters, the last three replaced by "...".
constexpr int kMaxMessage = 4096;
// The error mark: the idle tick of the last error and whether an error was shown during it.
int s_nErrorTick = -1;
bool s_bErrorShown = false;

// A run that nobody watches also writes its messages (Results page, status bar, boxes) to the
// standard output, where the caller that started it can read them (a program started without one
// has no handle, and nothing is written).
void writeTranscript(const CString& line)
{
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (!out || out == INVALID_HANDLE_VALUE) return;
    CStringA bytes(CW2A(line + L"\n", CP_UTF8));
    DWORD written = 0;
    ::WriteFile(out, bytes.GetString(), static_cast<DWORD>(bytes.GetLength()), &written, nullptr);
}

const wchar_t* answerName(int answer)
{
    switch (answer) {
    case IDOK: return L"OK";
    case IDCANCEL: return L"Cancel";
    case IDYES: return L"Yes";
    case IDNO: return L"No";
    default: return nullptr;
    }
}

// The questions the caller of an unattended run answered Yes in advance: the beginnings of their
// texts in KV_UNATTENDED_YES, separated by "|". Only Yes/No questions take them.
bool callerSaidYes(const KvModalRecord& asked)
{
    const UINT type = asked.flags & MB_TYPEMASK;
    if (asked.kind != KvModal::kindMessageBox || (type != MB_YESNO && type != MB_YESNOCANCEL)) return false;
    wchar_t list[2048] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"KV_UNATTENDED_YES", list, _countof(list));
    if (n == 0 || n >= _countof(list)) return false;
    CString all(list);
    int at = 0;
    for (CString start = all.Tokenize(L"|", at); at >= 0; start = all.Tokenize(L"|", at))
        if (!start.IsEmpty() && asked.text.Left(start.GetLength()) == start) return true;
    return false;
}

// Answers a box of an unattended run: its default button, or Yes where the caller said so; the
// Results page says what was asked and answered.
int answerUnattended(const KvModalRecord& asked)
{
    const bool yes = callerSaidYes(asked);
    const int answer = yes ? IDYES : asked.answer;
    CString text = asked.text;
    text.Replace(L"\r", L"");
    text.Replace(L"\n", L" ");
    text.Trim();
    CString name;
    if (const wchar_t* known = answerName(answer)) name = known;
    else name.Format(L"command %d", answer);
    CiMoxelApp::PrintStatus(L"Answered " + name + (yes ? L" (unattended, as the caller said): " : L" (unattended): ") + text,
                            false, false, true, false, false);
    return answer;
}
} // namespace

void CiMoxelApp::UseBatchAnswers()
{
    // Hidden and batch runs have no one to answer a box: each takes its default button (or the
    // caller's Yes given in advance), and the Results page says what was asked.
    if (!m_cmdInfo.m_bHidden && !m_cmdInfo.m_bBatch) return;
    KvModal::SetBatch(true);
    KvModal::SetBatchAnswerer(answerUnattended);
}

void CiMoxelApp::PrintStatus(const wchar_t* text, bool status, bool box, bool history, bool error, bool log)
{
    if (CiMoxelState::m_fState & CiMoxelState::eStateSerialize) return;
    CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    if (!main || !main->GetSafeHwnd()) return;

    CString message = text ? text : L"";
    if (message.GetLength() > kMaxMessage) message = message.Left(kMaxMessage - 3) + L"...";

    CiMoxelApp* self = Get();
    const int tick = self ? self->m_nIdleTicks : 0;
    if (tick != s_nErrorTick) s_bErrorShown = false;

    if (status && !s_bErrorShown) {
        MSG pending;
        while (::PeekMessageW(&pending, main->GetSafeHwnd(), WM_SETMESSAGESTRING, WM_SETMESSAGESTRING, PM_REMOVE)) {
        }
        if (CiMoxelEngine::m_pcbProgress) {
            // The installer of the callback sets the time (a tick count); quiet for 5 s after it.
            if ((::GetTickCount() - CiMoxelEngine::m_tProgressTime) / 1000 >= 5)
                CiMoxelEngine::m_pcbProgress(-1, message);
        } else if (auto* bar = dynamic_cast<CStatusBar*>(
                       CWnd::FromHandlePermanent(::GetDlgItem(main->GetSafeHwnd(), AFX_IDW_STATUS_BAR)))) {
            bar->SetPaneText(0, message);
            if (CWnd* parent = bar->GetParent()) parent->UpdateWindow();
        }
    }
    if (history)
        if (CiMoxelHistoryPane* pane = CiMoxelHistoryPane::FindIn(main)) pane->GetResults().AddLine(message);
    if (self && (self->m_cmdInfo.m_bHidden || self->m_cmdInfo.m_bBatch) && (history || status || box)) writeTranscript(message);
    if (log && CiMoxelEngine::m_bLoggingMessages) CiMoxelEngine::m_asLog.Add(message);
    if (box && CiInterfaceTracker::m_nInterfaceCalls <= 0 && !CQSAppServices::s_bFactoryCreating &&
        !CQSAppServices::s_bTemplateServerCreating)
        AfxMessageBox(message, MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
    if (error) {
        if (!s_bErrorShown) ::MessageBeep(MB_ICONEXCLAMATION);
        s_nErrorTick = tick;
        s_bErrorShown = true;
    }
}
