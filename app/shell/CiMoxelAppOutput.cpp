// Message output: status bar (or the engine's progress callback), Results page, the engine's log
// and message boxes, with one beep and one status text per idle tick for errors.
#include "CiMoxelApp.h"
#include "CiInterfaceTracker.h"
#include "CiMoxelEngine.h"
#include "CiMoxelHistoryPane.h"
#include "CiMoxelState.h"
#include "QSAppServices.h"

namespace {
// Longer texts are cut to this many characters, the last three replaced by "...".
constexpr int kMaxMessage = 4096;
// The error mark: the idle tick of the last error and whether an error was shown during it.
int s_nErrorTick = -1;
bool s_bErrorShown = false;
} // namespace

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
