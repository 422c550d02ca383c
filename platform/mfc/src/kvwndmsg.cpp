// CWnd's message dispatch: the message map's window entries, commands and notifications, their
// reflection to the control that sent them, and the message loop's PreTranslateMessage walk.
#include "kvafx.h"

namespace {

// A menu or accelerator command's update state, without an interface element to set.
class ProbeCmdUI : public CCmdUI {
public:
    // Starts as TRUE, so a command that has no update handler counts as enabled.
    BOOL enabled = TRUE;
    void Enable(BOOL bOn) override
    {
        enabled = bOn;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetText(LPCWSTR) override {}
};

bool commandEnabled(CCmdTarget* target, UINT nID)
{
    ProbeCmdUI probe;
    probe.m_nID = nID;
    // Runs the command's update handler on the probe. If that calls Enable(FALSE), OnCommand drops
    // the command, which also stops an accelerator for a greyed menu item.
    target->OnCmdMsg(nID, (int)CN_UPDATE_COMMAND_UI, &probe, nullptr);
    return probe.enabled;
}

// The control whose notification the message is, for the messages a control's object may take itself.
HWND notifyingChild(HWND self, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND child = nullptr;
    switch (message) {
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // For a menu item hwndItem holds a menu handle, not a window, so there is no control to
        // reflect to.
        if (dis && dis->CtlType != ODT_MENU) child = dis->hwndItem;
        break;
    }
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // This structure carries no window handle, so the control is found by its ID.
        if (mis && mis->CtlType != ODT_MENU) child = ::GetDlgItem(self, (int)mis->CtlID);
        break;
    }
    case WM_COMPAREITEM: {
        auto* cis = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam);
        if (cis) child = cis->hwndItem;
        break;
    }
    case WM_DELETEITEM: {
        auto* dis = reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
        if (dis) child = dis->hwndItem;
        break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
    case WM_HSCROLL:
    case WM_VSCROLL:
        // Null when the scroll message comes from the window's own scroll bar, and then nothing is
        // reflected.
        child = reinterpret_cast<HWND>(lParam);
        break;
    default:
        break;
    }
    (void)wParam;
    return child == self ? nullptr : child;
}

bool reflectable(UINT message)
{
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMPAREITEM:
    case WM_DELETEITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
    case WM_HSCROLL:
    case WM_VSCROLL:
        return true;
    default:
        return false;
    }
}

BOOL reflectTo(HWND hWndChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Only an attached child can take its notification back; for others the parent handles it as
    // usual.
    CWnd* child = CWnd::FromHandlePermanent(hWndChild);
    LRESULT ignored = 0;
    return child && child->OnChildNotify(message, wParam, lParam, pResult ? pResult : &ignored);
}

// The code a window entry of the message is keyed by: the notification code of reflected ones.
UINT entryCode(UINT message, WPARAM wParam, LPARAM lParam)
{
    // One message number carries many notifications, so the code is part of the key: a reflected
    // EN_CHANGE is looked up under 0x0300.
    if (message == WM_REFLECT_BASE + WM_COMMAND) return HIWORD(wParam);
    if (message == WM_REFLECT_BASE + WM_NOTIFY && lParam) return reinterpret_cast<NMHDR*>(lParam)->code;
    return 0;
}

bool takesMessage(const AFX_MSGMAP_ENTRY* e, UINT message, UINT code)
{
    if (e->nSig == AfxSig_wm) return e->nMessage == message && e->nCode == code;
    // Registered messages get their numbers at run time, in 0xC000 to 0xFFFF. An entry is tried
    // for the whole range, and its thunk may decline by returning false, which lets the search go
    // on.
    return e->nSig == AfxSig_registered && message >= 0xC000 && message <= 0xFFFF;
}

// The first window entry of the class's map, then of its bases', whose handler takes the message.
BOOL dispatchWindowEntry(CCmdTarget* target, const AFX_MSGMAP* map, UINT message, WPARAM wParam, LPARAM lParam,
                         LRESULT* pResult)
{
    UINT code = entryCode(message, wParam, lParam);
    AFX_MSGCALL call = {message, wParam, lParam, 0, 0, nullptr, 0};
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; e++)
            if (takesMessage(e, message, code) && e->pfnThunk(target, call)) {
                *pResult = call.lResult;
                return TRUE;
            }
    return FALSE;
}

} // namespace

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT result = 0;
    BOOL handled;
    if (message == WM_COMMAND) {
        handled = OnCommand(wParam, lParam);
    } else if (message == WM_NOTIFY) {
        handled = lParam && OnNotify(wParam, lParam, &result);
    } else {
        // A control's object is asked before this window's map. Reflected messages come through
        // here again on the child with WM_REFLECT_BASE added; notifyingChild does not know those
        // numbers, so they go straight to the map.
        HWND child = notifyingChild(m_hWnd, message, wParam, lParam);
        handled = (child && reflectTo(child, message, wParam, lParam, &result)) ||
                  dispatchWindowEntry(this, GetMessageMap(), message, wParam, lParam, &result);
    }
    // The caller's result is left untouched when nothing handled the message.
    if (handled && pResult) *pResult = result;
    return handled;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT nID = LOWORD(wParam);
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    // Without a control handle the command comes from a menu or an accelerator, and its enabled
    // state is checked first.
    if (hWndCtrl && hWndCtrl != m_hWnd) {
        if (reflectTo(hWndCtrl, WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
    } else {
        nCode = CN_COMMAND; // 1 from an accelerator, 0 from a menu: the same command
        // TRUE marks a disabled command as dealt with, so it does not travel on to the default
        // procedure.
        if (!commandEnabled(this, nID)) return TRUE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    LRESULT ignored = 0;
    if (!pResult) pResult = &ignored;
    HWND hWndCtrl = pNMHDR->hwndFrom;
    if (hWndCtrl && hWndCtrl != m_hWnd && reflectTo(hWndCtrl, WM_NOTIFY, 0, lParam, pResult)) return TRUE;
    AFX_NOTIFY notify = {pResult, pNMHDR};
    // The low word holds the notification code and the high word WM_NOTIFY, which keeps these
    // apart from WM_COMMAND codes: NM_CLICK, -2, becomes 0x004EFFFE.
    return OnCmdMsg((UINT)pNMHDR->idFrom, (int)MAKELONG(pNMHDR->code, WM_NOTIFY), &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // A control class can override this to see its reflected messages before its message map does.
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (!reflectable(message)) return FALSE;
    // The added base keeps a reflected WM_HSCROLL from matching the control's handler for its own
    // WM_HSCROLL.
    return OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
}

LRESULT CWnd::Default()
{
    // Passes on the message as it arrived, so changes a handler makes to its arguments have no
    // effect here. It has to be called while that message is being handled.
    const MSG* msg = GetCurrentMessage();
    return DefWindowProc(msg->message, msg->wParam, msg->lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

BOOL PASCAL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
        CWnd* wnd = FromHandlePermanent(hWnd);
        if (wnd && wnd->PreTranslateMessage(pMsg)) return TRUE;
        // Tested after the call, so the stop window is asked too. Windows without an attached
        // object are skipped on the way up.
        if (hWnd == hWndStop) break;
    }
    return FALSE;
}

// The window's own behaviour for each handler a derived class may call on.
int CWnd::OnCreate(LPCREATESTRUCT) { return (int)Default(); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO* pHelpInfo)
{
    // Real help data goes to the default procedure, which passes WM_HELP up to the parent; without
    // it the context is looked up in OnHelp.
    if (pHelpInfo) return (BOOL)Default();
    OnHelp();
    return TRUE;
}

void CWnd::OnHelp()
{
    DWORD_PTR id = 0;
    // Climbs from this window until a dialog or frame has a nonzero help ID, so the nearest one
    // wins. Resource 128 gives the context HID_BASE_RESOURCE + 128; with none found the help
    // finder opens.
    for (HWND h = m_hWnd; h && !id; h = ::GetParent(h)) {
        CWnd* wnd = FromHandlePermanent(h);
        UINT resource = 0;
        if (auto* dialog = DYNAMIC_DOWNCAST(CDialog, wnd)) resource = dialog->m_nIDHelp;
        else if (auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, wnd)) resource = frame->m_nIDHelp;
        if (resource) id = HID_BASE_RESOURCE + resource;
    }
    CWinApp* app = AfxGetApp();
    if (!app) return;
    if (id) app->WinHelpInternal(id, HELP_CONTEXT);
    else app->WinHelpInternal(0, HELP_FINDER);
}

void CWnd::WinHelpInternal(DWORD_PTR dwData, UINT nCmd)
{
    CWinApp* app = AfxGetApp();
    LPCWSTR file = app ? app->m_pszHelpFilePath : nullptr;
    // Without a help file there is nothing to show; saying so beats a silent click.
    if (!file || !*file || !::WinHelpW(m_hWnd, file, nCmd, dwData))
        AfxMessageBox(L"No help is available for this program.", MB_OK | MB_ICONINFORMATION);
}
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
void CWnd::OnEndSession(BOOL) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return (BOOL)Default(); }
// The default asks the parent window first, and TRUE from it ends the search for a cursor.
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return (BOOL)Default(); }
