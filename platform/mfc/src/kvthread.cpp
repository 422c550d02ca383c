// CWinThread and the calling thread's framework object.
#include "kvafx.h"
#include "kvthreadstate.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

namespace {
thread_local CWinThread* t_current = nullptr;
} // namespace

void kvSetCurrentThread(CWinThread* thread)
{
    t_current = thread;
}

CWinThread* kvCurrentThread()
{
    return t_current;
}

CWinThread::~CWinThread()
{
    if (t_current == this) t_current = nullptr;
}

BOOL CWinThread::InitInstance()
{
    return FALSE;
}

int CWinThread::ExitInstance()
{
    return m_msgCur.message == WM_QUIT ? (int)m_msgCur.wParam : 0;
}

int CWinThread::Run()
{
    bool idle = true;
    LONG count = 0;
    for (;;) {
        while (idle && !::PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE))
            if (!OnIdle(count++)) idle = false;
        do {
            if (!PumpMessage()) return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                idle = true;
                count = 0;
            }
        } while (::PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PumpMessage()
{
    BOOL got = ::GetMessageW(&m_msgCur, nullptr, 0, 0);
    if (got == 0) return FALSE; // WM_QUIT
    if (got == -1) {
        // A broken queue would spin the loop; end it as a quit with a failure code.
        m_msgCur.message = WM_QUIT;
        m_msgCur.wParam = (WPARAM)-1;
        return FALSE;
    }
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageW(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    if (!pMsg->hwnd) return FALSE; // a thread message: nothing here takes those
    CWnd* main = GetMainWnd();
    HWND hWndMain = main ? main->GetSafeHwnd() : nullptr;
    if (CWnd::WalkPreTranslateTree(hWndMain, pMsg)) return TRUE;
    // A message of a window outside the main window (a floating pane, a modeless dialog) still
    // gets the main window's accelerators.
    if (hWndMain && ::GetAncestor(pMsg->hwnd, GA_ROOT) != hWndMain && main->PreTranslateMessage(pMsg)) return TRUE;
    return FALSE;
}

BOOL CWinThread::OnIdle(LONG lCount)
{
    if (lCount <= 0) {
        CWnd* main = GetMainWnd();
        if (main && main->GetSafeHwnd() && main->IsWindowVisible() && !main->IsIconic()) {
            main->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
            main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
        return TRUE;
    }
    // Temporary objects handed out while handling messages are not kept past idle time.
    CWnd::DeleteTempMap();
    CMenu::DeleteTempMap();
    CGdiObject::DeleteTempMap();
    return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg)
{
    // A mouse that did not move, a paint and the caret's blink change nothing worth an update.
    static thread_local POINT lastMouse = {-1, -1};
    static thread_local UINT lastMouseMessage = 0;
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        bool same = pMsg->message == lastMouseMessage && pMsg->pt.x == lastMouse.x && pMsg->pt.y == lastMouse.y;
        lastMouse = pMsg->pt;
        lastMouseMessage = pMsg->message;
        return !same;
    }
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118; // 0x0118: the caret's system timer
}

CWnd* CWinThread::GetMainWnd()
{
    return m_pMainWnd;
}

CWinThread* AFXAPI AfxGetThread()
{
    if (t_current) return t_current;
    // A process without an application object of its own: the default one belongs to the thread
    // that first asked for it.
    CWinApp* app = AfxGetApp();
    return app && app->m_nThreadID == GetCurrentThreadId() ? app : nullptr;
}

CWnd* AFXAPI AfxGetMainWnd()
{
    CWinThread* thread = AfxGetThread();
    return thread ? thread->GetMainWnd() : nullptr;
}
