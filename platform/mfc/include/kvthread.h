// CWinThread: a thread of the framework with its main window. AfxGetThread gives the object of the
// calling thread: the application object on the thread that made it.
#pragma once

#include "kvcmdtarg.h"

class CWnd;

class KVMFC_API CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread() = default;
    ~CWinThread() override;
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The thread's main window, or null.
    virtual CWnd* GetMainWnd();

    CWnd* m_pMainWnd = nullptr;
    DWORD m_nThreadID = 0;
    HANDLE m_hThread = nullptr;
};

// The framework thread object of the calling thread, or null.
KVMFC_API CWinThread* AFXAPI AfxGetThread();
// The calling thread's main window, or null.
KVMFC_API CWnd* AFXAPI AfxGetMainWnd();
