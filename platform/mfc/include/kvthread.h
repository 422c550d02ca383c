// CWinThread: a thread of the framework with its main window and its message loop. AfxGetThread
// gives the object of the calling thread: the application object on the thread that made it.
//
// Run: each message goes through PreTranslateMessage (the window's and its parents' own, up to the
// main window: accelerators, dialog keys) before it is dispatched. When no message waits, OnIdle is
// called with a growing count until it answers false: the first pass updates the main window's
// interface (WM_IDLEUPDATECMDUI to it and its descendants), the next frees temporary objects. A
// message other than a mouse move in place or a paint starts the idle passes again.
#pragma once

#include "kvcmdtarg.h"

class CWnd;

class KVMFC_API CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread() = default;
    ~CWinThread() override;
    virtual BOOL InitInstance();
    // Answers the exit code: WM_QUIT's wParam when the loop ended.
    virtual int ExitInstance();
    // The message loop; ends with WM_QUIT and answers ExitInstance.
    virtual int Run();
    // Gets and dispatches one message; false on WM_QUIT.
    virtual BOOL PumpMessage();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Idle work while no message waits; true while more is wanted.
    virtual BOOL OnIdle(LONG lCount);
    // Whether the message, once handled, calls for new idle passes.
    virtual BOOL IsIdleMessage(MSG* pMsg);
    // The thread's main window, or null.
    virtual CWnd* GetMainWnd();

    CWnd* m_pMainWnd = nullptr;
    DWORD m_nThreadID = 0;
    HANDLE m_hThread = nullptr;
    MSG m_msgCur = {}; // the message being handled by the loop
};

// The framework thread object of the calling thread, or null.
KVMFC_API CWinThread* AFXAPI AfxGetThread();
// The calling thread's main window, or null.
KVMFC_API CWnd* AFXAPI AfxGetMainWnd();
