// CiXApp: the application automation object, root of the object model: the Application coclass,
// the named item "App" of every script engine and the Application property of documents and of the
// host object. One per process, never deleted on its last release. It raises Exit, Timer and Load.
#pragma once

#include "QSCmdTarget.h"

class CiXHistory;

class CiXApp : public CQSCmdTarget {
    // The run-time class names the Application class to its factory (CiMoxelOleObjectFactory).
    DECLARE_DYNAMIC(CiXApp)
public:
    // Window timers of the main frame and the commands the object posts to it.
    enum {
        eTimerAutomation = 3301, // TimerInterval's timer; the idle work fires Timer after it ticked
        eTimerFlash = 3302,      // the main frame's caption flashing
        eCmdQuickExit = 40979,   // exit without save prompts (modified flags cleared)
        eCmdAppExit = 57665,     // the standard application exit, with save prompts
    };
    // Event ids of IBrevantaAppEvents (positions in the event table).
    enum { eEventExit = 1, eEventTimer = 2, eEventLoad = 3 };

    CiXApp();
    ~CiXApp() override;

    // The application object, made on first use (with no reference of its own); NULL only when
    // create is false and none exists yet.
    static CiXApp* GetApp(bool create = true);
    // The object's IDispatch with a reference for the caller; with lock the object also holds an
    // application lock (once), released on its final release.
    LPDISPATCH GetAppDispatch(bool lock);

    // The events, fired by the shell: the main frame closing (before save prompts), idle time after
    // the automation timer ticked, a start-up script document having run its script.
    void FireExit();
    void FireTimer();
    void FireLoad();

    // Waits up to ms milliseconds for keyboard or mouse-button input, pumping nothing; a call while
    // another such wait (of App.Sleep or Host.Sleep) is under way returns at once.
    static void SleepFor(long ms);
    // The program's version text: "3.2 (Mmm d yyyy)" with the build date.
    static CString GetVersionText();
    // The program's executable name (base name) and its folder with a trailing backslash.
    static CString GetExeName();
    static CString GetExeFolder();

    // The History object gives up its place in the cache when it is finally released.
    void OnHistoryReleased(CiXHistory* history);

    HRESULT GetClassID(LPCLSID pClassID) override;
    void OnFinalRelease() override;

    long m_nTimerInterval = 0;      // TimerInterval, in milliseconds
    int m_nShowCmd = SW_SHOWNORMAL; // show command used when the main window is shown again
    BOOL m_bAppLock = FALSE;        // holds an application lock (GetAppDispatch with lock)
    CiXHistory* m_pHistory = nullptr; // the History object handed out until it is released

protected:
    long GetTimerInterval();
    void SetTimerInterval(long interval);
    BSTR GetVersion();
    BOOL GetVisible();
    void SetVisible(BOOL visible);
    LPDISPATCH GetDocuments();
    LPDISPATCH GetActiveDocument();
    void SetActiveDocument(LPDISPATCH document);
    BSTR GetDefaultFilePath();
    void SetDefaultFilePath(LPCTSTR path);
    BSTR GetFullName();
    BSTR GetPath();
    BSTR GetName();
    BSTR GetStatusBar();
    void SetStatusBar(LPCTSTR text);
    long GetLeft();
    void SetLeft(long left);
    long GetWidth();
    void SetWidth(long width);
    long GetTop();
    void SetTop(long top);
    long GetHeight();
    void SetHeight(long height);
    LPDISPATCH GetHistory();
    LPDISPATCH GetActiveGridDocument();
    BOOL ShowWindow(long nCmdShow);
    void Sleep(long nmsDuration);
    void Quit(const VARIANT& bNoSavePrompts);
    BSTR GetCaption();
    void SetCaption(LPCTSTR caption);
    LPDISPATCH GetUtility();
    void Flash();
    VARIANT Agent(LPCTSTR sAgent, LPCTSTR sVerb, const VARIANT& vParam1, const VARIANT& vParam2);

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
    DECLARE_QSEVENT_MAP()
    DECLARE_OLETYPELIB(CiXApp)
};
