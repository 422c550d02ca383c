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
    return 0;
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
