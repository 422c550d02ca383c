// CiXHistory: the History automation object.
#include "CiXHistory.h"

#include "CiXApp.h"
#include "CiXArgs.h"
#include "CiXLog.h"
#include "CiXShellSite.h"

#include "Brevanta_ids.h"

IMPLEMENT_OLETYPELIB(CiXHistory, LIBID_Brevanta, 3, 2)

BEGIN_DISPATCH_MAP(CiXHistory, CQSCmdTarget)
    DISP_PROPERTY_EX_ID(CiXHistory, "Results", 1, GetResults, SetNotSupported, VT_DISPATCH)
    DISP_PROPERTY_EX_ID(CiXHistory, "Log", 2, GetLog, SetNotSupported, VT_DISPATCH)
    DISP_PROPERTY_EX_ID(CiXHistory, "Debug", 3, GetDebug, SetNotSupported, VT_DISPATCH)
    DISP_PROPERTY_EX_ID(CiXHistory, "Visible", 4, GetVisible, SetVisible, VT_BOOL)
    DISP_DEFVALUE_ID(CiXHistory, 1)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CiXHistory, CQSCmdTarget)
    INTERFACE_PART(CiXHistory, DIID_IBrevantaHistory, Dispatch)
END_INTERFACE_MAP()

CiXHistory::CiXHistory(CWnd* pane) : m_pPane(pane)
{
    SetInterfaces(&DIID_IBrevantaHistory, &GUID_NULL);
    // Counts this object among those that keep the application running; the unlock in the
    // destructor must match it one for one.
    AfxOleLockApp();
}

CiXHistory::~CiXHistory()
{
    AfxOleUnlockApp();
}

HRESULT CiXHistory::GetClassID(LPCLSID pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_History;
    return S_OK;
}

void CiXHistory::OnFinalRelease()
{
    // The application object is told before the delete, so that its cached pointer does not
    // outlive this object. GetApp(false) may give null, and then there is nobody to tell.
    if (CiXApp* app = CiXApp::GetApp(false)) app->OnHistoryReleased(this);
    delete this;
}

namespace {

// Every call makes a new Log object, so colours or a log file set through one reference do not
// show in the next one a script fetches.
LPDISPATCH newLog(int page)
{
    auto* log = new CiXLog;
    log->m_nPage = page;
    return log->GetIDispatch(FALSE); // the new object's first reference
}

} // namespace

LPDISPATCH CiXHistory::GetResults()
{
    return newLog(CiXShellSite::ePageResults);
}

LPDISPATCH CiXHistory::GetLog()
{
    return newLog(CiXShellSite::ePageLog);
}

LPDISPATCH CiXHistory::GetDebug()
{
    return newLog(CiXShellSite::ePageDebug);
}

BOOL CiXHistory::GetVisible()
{
    // GetSafeHwnd accepts a null CWnd, so a missing pane, or one without a window, reads as
    // hidden.
    return m_pPane->GetSafeHwnd() && m_pPane->IsWindowVisible();
}

void CiXHistory::SetVisible(BOOL visible)
{
    // The command toggles, so it is posted only when the state must change. The negations compare
    // truth values: -1 and 1 count as equal.
    if (!visible == !GetVisible()) return;
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->GetSafeHwnd()) CiXArgs::ThrowNotAvailable(L"The main window");
    main->PostMessage(WM_COMMAND, eCmdToggleOutputPane, 0);
}
