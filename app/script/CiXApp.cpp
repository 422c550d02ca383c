// CiXApp: the application automation object.
#include "CiXApp.h"

#include "CiMoxelDoc.h"
#include "CiXArgs.h"
#include "CiXDocuments.h"
#include "CiXHistory.h"
#include "CiXShellSite.h"
#include "CiXUtility.h"
#include "QSAppServices.h"

#include "Brevanta_ids.h"
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "irb.h"

#include <commctrl.h>
#include <stdio.h>

namespace {

// Set by the constructor and cleared by the destructor. It holds no reference, so it stays valid
// however often clients release the object.
CiXApp* g_pApp = nullptr;  // the one application object (the accessor's pointer)
// Shared because SleepFor is static: a wait started through App also turns away one asked for
// through Host.
bool g_bSleeping = false;  // a Sleep of App or Host is waiting

// The main window of the user-interface thread; members that act on it raise without one.
CWnd* requireMainWnd()
{
    // The handle is checked as well as the pointer, since a CWnd can exist without its window.
    // Callers use the result unchecked, so ThrowNotAvailable must not return.
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->GetSafeHwnd()) CiXArgs::ThrowNotAvailable(L"The main window");
    return main;
}

CRect mainRect()
{
    CRect rc;
    requireMainWnd()->GetWindowRect(&rc);
    return rc;
}

// Moves or sizes the main window without changing its Z order or activating it.
void placeMain(int x, int y, int cx, int cy, UINT flags)
{
    // A null insert-after window is ignored because of SWP_NOZORDER. Callers add SWP_NOSIZE or
    // SWP_NOMOVE, which makes the zeros they pass for the other pair meaningless.
    requireMainWnd()->SetWindowPos(nullptr, x, y, cx, cy, flags | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// IMPLEMENT_DYNAMIC, unlike IMPLEMENT_DYNCREATE, gives the run-time class no way to make an
// object; GetApp makes it with new.
IMPLEMENT_DYNAMIC(CiXApp, CQSCmdTarget)
IMPLEMENT_OLETYPELIB(CiXApp, LIBID_Brevanta, 3, 2)

BEGIN_DISPATCH_MAP(CiXApp, CQSCmdTarget)
    DISP_PROPERTY_EX_ID(CiXApp, "TimerInterval", 1, GetTimerInterval, SetTimerInterval, VT_I4)
    DISP_PROPERTY_EX_ID(CiXApp, "Version", 2, GetVersion, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXApp, "Visible", 3, GetVisible, SetVisible, VT_BOOL)
    DISP_PROPERTY_EX_ID(CiXApp, "Documents", 4, GetDocuments, SetNotSupported, VT_DISPATCH)
    DISP_PROPERTY_EX_ID(CiXApp, "ActiveDocument", 5, GetActiveDocument, SetActiveDocument, VT_DISPATCH)
    DISP_PROPERTY_EX_ID(CiXApp, "DefaultFilePath", 6, GetDefaultFilePath, SetDefaultFilePath, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXApp, "FullName", 7, GetFullName, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXApp, "Path", 8, GetPath, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXApp, "Name", 9, GetName, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXApp, "StatusBar", 10, GetStatusBar, SetStatusBar, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXApp, "Left", 11, GetLeft, SetLeft, VT_I4)
    DISP_PROPERTY_EX_ID(CiXApp, "Width", 12, GetWidth, SetWidth, VT_I4)
    DISP_PROPERTY_EX_ID(CiXApp, "Top", 13, GetTop, SetTop, VT_I4)
    DISP_PROPERTY_EX_ID(CiXApp, "Height", 14, GetHeight, SetHeight, VT_I4)
    DISP_PROPERTY_EX_ID(CiXApp, "History", 15, GetHistory, SetNotSupported, VT_DISPATCH)
    DISP_PROPERTY_EX_ID(CiXApp, "ActiveGridDocument", 16, GetActiveGridDocument, SetNotSupported, VT_DISPATCH)
    DISP_FUNCTION_ID(CiXApp, "ShowWindow", 17, ShowWindow, VT_BOOL, VTS_I4)
    DISP_FUNCTION_ID(CiXApp, "Sleep", 18, Sleep, VT_EMPTY, VTS_I4)
    DISP_FUNCTION_ID(CiXApp, "Quit", 19, Quit, VT_EMPTY, VTS_VARIANT)
    DISP_PROPERTY_EX_ID(CiXApp, "Caption", 20, GetCaption, SetCaption, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXApp, "Utility", 21, GetUtility, SetNotSupported, VT_DISPATCH)
    DISP_FUNCTION_ID(CiXApp, "Flash", 22, Flash, VT_EMPTY, VTS_NONE)
    DISP_FUNCTION_ID(CiXApp, "Agent", 23, Agent, VT_VARIANT, VTS_BSTR VTS_BSTR VTS_VARIANT VTS_VARIANT)
    DISP_DEFVALUE_ID(CiXApp, 9)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CiXApp, CQSCmdTarget)
    INTERFACE_PART(CiXApp, DIID_IBrevantaApp, Dispatch)
END_INTERFACE_MAP()

// IBrevantaAppEvents: ids by position (Exit 1, Timer 2, Load 3), no arguments.
BEGIN_QSEVENT_MAP(CiXApp, CQSCmdTarget)
    QSEVENT(L"Exit")
    QSEVENT(L"Timer")
    QSEVENT(L"Load")
END_QSEVENT_MAP()

CiXApp::CiXApp()
{
    g_pApp = this;
    // MFC starts the count at 1 for the creator. Here nobody owns that reference, so the count
    // starts at 0 and the first GetIDispatch(TRUE) takes it to 1.
    m_dwRef = 0; // handed out by the accessor; never deleted on its last release
    SetInterfaces(&DIID_IBrevantaApp, &DIID_IBrevantaAppEvents);
}

CiXApp::~CiXApp()
{
    // The pointer is cleared only by the object it names, so destroying another instance leaves
    // the registered one reachable.
    if (g_pApp == this) g_pApp = nullptr;
}

CiXApp* CiXApp::GetApp(bool create)
{
    if (!g_pApp && create) new CiXApp; // registers itself
    return g_pApp;
}

LPDISPATCH CiXApp::GetAppDispatch(bool lock)
{
    // The flag limits the object to one application lock, because OnFinalRelease gives back just
    // one. Three calls with lock set make one AfxOleLockApp, matched by one AfxOleUnlockApp.
    if (lock && !m_bAppLock) {
        AfxOleLockApp();
        m_bAppLock = TRUE;
    }
    return GetIDispatch(TRUE);
}

HRESULT CiXApp::GetClassID(LPCLSID pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_Application;
    return S_OK;
}

// Replaces the MFC default, which deletes the object. The count is back at 0 here and the object
// can be handed out again; a later GetAppDispatch with lock then takes a new lock.
void CiXApp::OnFinalRelease()
{
    // The process keeps the object; only the lock taken for a client goes.
    if (m_bAppLock) {
        m_bAppLock = FALSE;
        AfxOleUnlockApp();
    }
}

void CiXApp::FireExit()
{
    FireEvent(eEventExit, VTS_NONE);
}

void CiXApp::FireTimer()
{
    FireEvent(eEventTimer, VTS_NONE);
}

void CiXApp::FireLoad()
{
    FireEvent(eEventLoad, VTS_NONE);
}

void CiXApp::OnHistoryReleased(CiXHistory* history)
{
    // The cached pointer is not counted, so it must go before the History object does, or
    // GetHistory would use a dead one. The comparison keeps a newer cached object in place.
    if (m_pHistory == history) m_pHistory = nullptr;
}

void CiXApp::SleepFor(long ms)
{
    // The test for ms also keeps negative values from the cast below: -1 would become 0xFFFFFFFF,
    // which is INFINITE. Mouse movement is not in the wake mask and does not end the wait.
    if (g_bSleeping || ms <= 0) return;
    g_bSleeping = true;
    // Input that arrives ends the wait; window messages queue up meanwhile.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(ms), QS_KEY | QS_MOUSEBUTTON);
    g_bSleeping = false;
}

CString CiXApp::GetVersionText()
{
    // __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day.
    char month[4] = {};
    int day = 0, year = 0;
    // %3s fills month with three letters and the terminator, exactly its four characters. %d skips
    // the padding blank, so a day written as " 7" reads as 7. The date is that of this file's last
    // compilation, not of the last link.
    sscanf(__DATE__, "%3s %d %d", month, &day, &year);
    CString text;
    // In a wide format string %S takes a narrow string, which month is.
    text.Format(L"3.2 (%S %d %d)", month, day, year);
    return text;
}

CString CiXApp::GetExeName()
{
    CWinApp* app = AfxGetApp();
    return app && app->m_pszExeName ? CString(app->m_pszExeName) : fngetpbe(ifnGetAppPath(), 2);
}

CString CiXApp::GetExeFolder()
{
    return fngetpbe(ifnGetAppPath(), 1);
}

// ---- IBrevantaApp ------------------------------------------------------------------------------

long CiXApp::GetTimerInterval()
{
    return m_nTimerInterval;
}

void CiXApp::SetTimerInterval(long interval)
{
    // Stored before the window check, so the property reads back what was set even when no timer
    // can be started yet.
    m_nTimerInterval = interval;
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->GetSafeHwnd()) return; // kept for the main window to come
    // The timer has a fixed id and no callback: setting 1000 and then 250 leaves one timer, whose
    // WM_TIMER reaches the main window every 250 ms. Zero stops it.
    if (interval)
        main->SetTimer(eTimerAutomation, static_cast<UINT>(interval), nullptr); // restarts a running one
    else
        main->KillTimer(eTimerAutomation);
}

BSTR CiXApp::GetVersion()
{
    return GetVersionText().AllocSysString();
}

// Without a main window this answers FALSE, whereas SetVisible raises an error.
BOOL CiXApp::GetVisible()
{
    CWnd* main = AfxGetMainWnd();
    return main && main->GetSafeHwnd() && main->IsWindowVisible();
}

void CiXApp::SetVisible(BOOL visible)
{
    CWnd* main = requireMainWnd();
    if (!visible) {
        main->ShowWindow(SW_HIDE);
        return;
    }
    // m_nShowCmd can also be SW_HIDE because a script passed that to ShowWindow. Any other
    // remembered command is repeated: after ShowWindow(SW_SHOWMAXIMIZED), hiding and showing again
    // brings the window back maximized.
    if (m_nShowCmd == SW_HIDE) {
        // A program started hidden (by an automation client) has SW_HIDE as its start-up command,
        // which would leave the window hidden: show it normally then.
        CWinApp* app = AfxGetApp();
        m_nShowCmd = app && app->m_nCmdShow != SW_HIDE ? app->m_nCmdShow : SW_SHOWNORMAL;
    }
    main->ShowWindow(m_nShowCmd);
}

LPDISPATCH CiXApp::GetDocuments()
{
    // A new collection object is made for each call, and the caller's release ends it; nothing is
    // cached here, unlike GetHistory.
    auto* documents = new CiXDocuments;
    return documents->GetIDispatch(FALSE); // the new object's first reference
}

LPDISPATCH CiXApp::GetActiveDocument()
{
    CiMoxelDoc* doc = CQSAppServices::Get()->GetActiveDocument();
    // The document already exists and has other owners, so the caller gets an added reference.
    // With no active document the script receives a null object, not an error.
    return doc ? doc->GetIDispatch(TRUE) : nullptr;
}

void CiXApp::SetActiveDocument(LPDISPATCH document)
{
    CQSAutomationCall call;
    // FromIDispatch recognises only objects using MFC's own dispatch implementation, so a foreign
    // object gives null, as does one of another class through the downcast. Both raise the same
    // error.
    auto* doc = DYNAMIC_DOWNCAST(CiMoxelDoc, CCmdTarget::FromIDispatch(document));
    if (!doc) CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
    CQSAppServices::Get()->ActivateDocument(doc, false);
}

// The property is the process's current folder and has no member of its own, so anything that
// changes that folder changes the value.
BSTR CiXApp::GetDefaultFilePath()
{
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD n = GetCurrentDirectoryW(MAX_PATH, folder);
    // When the buffer is too small the function returns the size it needs, which exceeds MAX_PATH,
    // and the buffer holds no usable path. The result is then an empty string, as it is when the
    // call fails with 0.
    if (n > MAX_PATH) n = 0;
    return SysAllocStringLen(folder, n);
}

void CiXApp::SetDefaultFilePath(LPCTSTR path)
{
    if (!SetCurrentDirectoryW(path)) {
        CString text;
        text.Format(L"The current folder cannot be changed to \"%s\".", path);
        PrintError(HRESULT_FROM_WIN32(GetLastError()), text);
    }
}

// Returns the executable's base name without its folder, which GetPath supplies.
BSTR CiXApp::GetFullName()
{
    return GetExeName().AllocSysString();
}

BSTR CiXApp::GetPath()
{
    return GetExeFolder().AllocSysString();
}

// Also the object's default value (dispatch id 9), so a script using the object as a plain value
// gets this name.
BSTR CiXApp::GetName()
{
    CWinApp* app = AfxGetApp();
    return CString(app && app->m_pszAppName ? app->m_pszAppName : L"").AllocSysString();
}

BSTR CiXApp::GetStatusBar()
{
    CWnd* main = requireMainWnd();
    HWND bar = ::GetDlgItem(main->GetSafeHwnd(), AFX_IDW_STATUS_BAR);
    CString text;
    if (bar) {
        // The low word is the length of the first pane's text; the high word holds its drawing
        // style and must be dropped. The buffer needs one character more for the terminator.
        int n = LOWORD(::SendMessageW(bar, SB_GETTEXTLENGTHW, 0, 0));
        ::SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.GetBuffer(n + 1)));
        text.ReleaseBuffer(n);
    }
    return text.AllocSysString();
}

void CiXApp::SetStatusBar(LPCTSTR text)
{
    CQSAppServices::Get()->Output(text, CQSAppServices::outStatus);
}

long CiXApp::GetLeft()
{
    return mainRect().left;
}

void CiXApp::SetLeft(long left)
{
    // SetWindowPos takes both coordinates, so the present top is passed back: a window at (100,
    // 50) set to left 300 goes to (300, 50). Both calls use screen coordinates for a top-level
    // window.
    placeMain(left, mainRect().top, 0, 0, SWP_NOSIZE);
}

long CiXApp::GetWidth()
{
    return mainRect().Width();
}

void CiXApp::SetWidth(long width)
{
    // The present height is passed along, as SetWindowPos sets both sizes: 800 x 600 with width
    // 1000 becomes 1000 x 600.
    placeMain(0, 0, width, mainRect().Height(), SWP_NOMOVE);
}

long CiXApp::GetTop()
{
    return mainRect().top;
}

void CiXApp::SetTop(long top)
{
    placeMain(mainRect().left, top, 0, 0, SWP_NOSIZE);
}

long CiXApp::GetHeight()
{
    return mainRect().Height();
}

void CiXApp::SetHeight(long height)
{
    placeMain(0, 0, mainRect().Width(), height, SWP_NOMOVE);
}

LPDISPATCH CiXApp::GetHistory()
{
    // While a script still holds the History object, each caller shares it and gets an added
    // reference. Once it is released, OnHistoryReleased empties the cache and the next call builds
    // another.
    if (m_pHistory) return m_pHistory->GetIDispatch(TRUE);
    CWnd* pane = CiXShellSite::Require(L"The output window")->GetHistoryPane();
    if (!pane) CiXArgs::ThrowNotAvailable(L"The output window");
    m_pHistory = new CiXHistory(pane);
    return m_pHistory->GetIDispatch(FALSE); // the new object's first reference
}

LPDISPATCH CiXApp::GetActiveGridDocument()
{
    CiMoxelDoc* doc = CQSAppServices::Get()->GetActiveDocument();
    CiXShellSite* site = CiXShellSite::Get();
    // The result is null in three cases: no active document, no shell, or an active document that
    // is not a grid.
    return doc && site && site->IsGridDocument(doc) ? doc->GetIDispatch(TRUE) : nullptr;
}

BOOL CiXApp::ShowWindow(long nCmdShow)
{
    CWnd* main = requireMainWnd();
    // Remembered so that SetVisible(TRUE) can repeat it later.
    m_nShowCmd = static_cast<int>(nCmdShow);
    BOOL wasVisible = main->IsWindowVisible();
    main->ShowWindow(m_nShowCmd);
    return wasVisible;
}

void CiXApp::Sleep(long nmsDuration)
{
    SleepFor(nmsDuration);
}

void CiXApp::Quit(const VARIANT& bNoSavePrompts)
{
    CQSAutomationCall call;
    bool quick = CiXArgs::ToBool(bNoSavePrompts, false);
    // Posted, not sent, so the call returns to the script before the main window handles the exit.
    // A missing argument counts as false and keeps the save prompts.
    requireMainWnd()->PostMessage(WM_COMMAND, quick ? eCmdQuickExit : eCmdAppExit, 0);
}

BSTR CiXApp::GetCaption()
{
    CString text;
    requireMainWnd()->GetWindowText(text);
    return text.AllocSysString();
}

void CiXApp::SetCaption(LPCTSTR caption)
{
    requireMainWnd()->SetWindowText(caption);
}

LPDISPATCH CiXApp::GetUtility()
{
    auto* utility = new CiXUtility;
    return utility->GetIDispatch(FALSE);
}

void CiXApp::Flash()
{
    CQSAutomationCall call;
    CiXShellSite* site = CiXShellSite::Require(L"Flashing the main window");
    CWnd* main = requireMainWnd();
    UINT blink = GetCaretBlinkTime();
    if (blink == INFINITE) blink = 500; // the caret does not blink: the usual period
    // A flash already under way keeps its timer and period; a repeated call neither restarts nor
    // prolongs it. With the usual 500 ms the timer interval is 1500 ms.
    if (!site->IsFlashing()) {
        CQSAppServices::Get()->FlashStarting();
        main->SetTimer(eTimerFlash, 3 * blink, nullptr);
    }
}

VARIANT CiXApp::Agent(LPCTSTR sAgent, LPCTSTR sVerb, const VARIANT& vParam1, const VARIANT& vParam2)
{
    CQSAutomationCall call;
    CiXShellSite* site = CiXShellSite::Get();
    CiMoxelAgent* agent = site ? site->FindAgent(sAgent) : nullptr; // no shell: no agents loaded
    if (!agent) CiXArgs::ThrowError(CiXArgs::eWrongKind);
    IRb a = CiXArgs::IsMissing(vParam1) ? IRb() : IRb(vParam1);
    IRb b = CiXArgs::IsMissing(vParam2) ? IRb() : IRb(vParam2);
    // The text is shared by the whole engine, so what an earlier failure left must go first, or a
    // verb that properly answers false would be taken for a failed one.
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    IRb result = agent->Automation(sVerb, a, b);
    // A verb that failed answers false and leaves why as the delayed error text: the script's error.
    const resbuf* answer = result.m_rb;
    // Only a single false value together with an error text counts as failure. A list, or false
    // without text, goes back to the script as an ordinary result.
    if (answer && !answer->next && answer->type == RBBOOL && answer->value.i16 == 0 &&
        !CiMoxelEngine::m_sDelayedErrorMessage.IsEmpty()) {
        // Copied first because the shared text is emptied before the throw, which leaves nothing
        // behind for the next caller.
        const CString why = CiMoxelEngine::m_sDelayedErrorMessage;
        CiMoxelEngine::m_sDelayedErrorMessage.Empty();
        AfxThrowOleDispatchException(0, why);
    }
    return static_cast<VARIANT>(result);
}
