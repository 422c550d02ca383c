// CMDIFrameWndEx and CMDIChildWndEx: document tabs over the MDI client and the main window's
// placement kept in the profile.
#include "kvafx.h"
#include "kvdocres.h"
#include <commctrl.h>
#include <algorithm>

// Adds three things to an MDI frame: a tab strip over the documents, a dialog listing the open
// children, and a window placement that is stored on close and restored after loading.
// m_tabWindows runs parallel to the strip's items, so a tab's index is also the index of its child
// window. Child changes arrive as a registered message and lead to UpdateMDITabs, while a click on
// a tab comes back through OnNotify and activates the child. RecalcLayout then shares the client
// area between strip and documents, after the docked bars have been placed.
IMPLEMENT_DYNCREATE(CMDIFrameWndEx, CMDIFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWndEx, CMDIChildWnd)

BOOL CMDIFrameWndEx::m_bDisableSetRedraw = TRUE;

BEGIN_MESSAGE_MAP(CMDIFrameWndEx, CMDIFrameWnd)
    ON_WM_CLOSE()
    ON_REGISTERED_MESSAGE(kvChildChangedMessage(), &CMDIFrameWndEx::OnChildChanged)
END_MESSAGE_MAP()

CMDIFrameWndEx::CMDIFrameWndEx() : m_bMDITabs(FALSE), m_hWndTabs(nullptr), m_uiWindowsDlgMenuId(0)
{
}

// The application's state is loaded before the placement is applied. Both steps need the frame
// window, so nothing of this happens when the base class fails to load it.
BOOL CMDIFrameWndEx::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    if (!CMDIFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext)) return FALSE;
    if (CWinApp* app = AfxGetApp()) {
        if (auto* ex = DYNAMIC_DOWNCAST(CWinAppEx, app)) ex->PreLoadState();
        app->ReloadWindowPlacement(this);
    }
    return TRUE;
}

void CMDIFrameWndEx::OnClose()
{
    // The placement is kept before the documents are asked: a refusal leaves it stored anyway,
    // which is harmless, and a close that goes on has it.
    WINDOWPLACEMENT wp = {};
    // GetWindowPlacement fails unless the length is set beforehand.
    wp.length = sizeof wp;
    CWinApp* app = AfxGetApp();
    // Only the application's main window stores its placement, so closing another frame of this
    // class does not overwrite it.
    if (app && app->m_pMainWnd == this && ::GetWindowPlacement(m_hWnd, &wp))
        app->StoreWindowPlacement(wp.rcNormalPosition, (int)wp.flags, (int)wp.showCmd);
    CMDIFrameWnd::OnClose();
}

// Packs the separate arguments into a CMDITabInfo and hands over to EnableMDITabbedGroups, which
// does the work. Members not set here keep what the structure's constructor gave them.
void CMDIFrameWndEx::EnableMDITabs(BOOL bEnable, BOOL bIcons, int tabLocation, BOOL bTabCloseButton, int style,
                                   BOOL bTabCustomTooltips, BOOL bActiveTabCloseButton)
{
    CMDITabInfo info;
    info.m_bTabIcons = bIcons;
    info.m_tabLocation = tabLocation;
    info.m_bTabCloseButton = bTabCloseButton;
    info.m_style = style;
    info.m_bTabCustomTooltips = bTabCustomTooltips;
    info.m_bActiveTabCloseButton = bActiveTabCloseButton;
    EnableMDITabbedGroups(bEnable, info);
}

// Creates or destroys the strip to match bEnable, then refreshes tabs and layout. Enabling again
// while a strip exists keeps that window. Before the frame has a window only the settings are
// recorded and no strip is made.
void CMDIFrameWndEx::EnableMDITabbedGroups(BOOL bEnable, const CMDITabInfo& params)
{
    m_mdiTabParams = params;
    m_bMDITabs = bEnable;
    if (bEnable && !m_hWndTabs && m_hWnd) {
        // The tab control's window class has to be registered before CreateWindowExW can find it.
        // The strip starts with zero size because RecalcLayout places it.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TAB_CLASSES};
        InitCommonControlsEx(&icc);
        m_hWndTabs = ::CreateWindowExW(0, WC_TABCONTROLW, nullptr,
                                       WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TCS_FOCUSNEVER |
                                           (params.m_tabLocation == 1 ? TCS_BOTTOM : 0),
                                       0, 0, 0, 0, m_hWnd, reinterpret_cast<HMENU>((UINT_PTR)AFX_IDW_MDI_TABS),
                                       kvFrameworkModule(), nullptr);
        if (m_hWndTabs)
            ::SendMessageW(m_hWndTabs, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    } else if (!bEnable && m_hWndTabs) {
        ::DestroyWindow(m_hWndTabs);
        // The handle and the window list are cleared together, since every index in the list
        // refers to an item of the destroyed strip.
        m_hWndTabs = nullptr;
        m_tabWindows.clear();
    }
    UpdateMDITabs();
    RecalcLayout();
}

// The base class creates the MDI client window, so m_hWndMDIClient is only usable after that call.
BOOL CMDIFrameWndEx::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext)
{
    if (!CMDIFrameWnd::OnCreateClient(lpcs, pContext)) return FALSE;
    // Bound before the program's OnCreate makes its bars, which find the manager by their parent.
    m_dockManager.Create(this);
    m_dockManager.SetClientWindow(m_hWndMDIClient);
    return TRUE;
}

void CMDIFrameWndEx::RecalcLayout(BOOL bNotify)
{
    // The strip's height is taken off the client's current rectangle further down, so this relies
    // on the normal layout having first given the client its full area again.
    CMDIFrameWnd::RecalcLayout(bNotify);
    if (m_dockManager.GetDockSiteFrameWnd()) m_dockManager.AdjustDockingLayout();
    if (!m_hWndTabs || !m_hWndMDIClient) return;
    // The tab strip takes the documents' top (or bottom) edge.
    RECT area;
    ::GetWindowRect(m_hWndMDIClient, &area);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(&area), 2);
    // Asks the tab control how much room its labels need: an empty display rectangle is grown to a
    // window rectangle, and its top goes negative by the height of the tabs. A top of -26 gives a
    // strip 28 high, and a top of -15 gives the minimum of 22.
    RECT probe = {0, 0, 100, 0};
    TabCtrl_AdjustRect(m_hWndTabs, TRUE, &probe);
    int height = std::max(22, (int)(-probe.top) + 2);
    // In a very small frame the strip takes the whole area at most, so the client's height never
    // goes below zero.
    height = std::min(height, (int)(area.bottom - area.top));
    bool bottom = m_mdiTabParams.m_tabLocation == 1;
    // For an area from 100 to 500 and a height of 28, a top strip sits at 100 with the documents
    // from 128 to 500. A bottom strip sits at 472 with the documents from 100 to 472.
    int tabTop = bottom ? area.bottom - height : area.top;
    ::SetWindowPos(m_hWndTabs, HWND_TOP, area.left, tabTop, area.right - area.left, height, SWP_NOACTIVATE);
    ::SetWindowPos(m_hWndMDIClient, nullptr, area.left, bottom ? area.top : area.top + height, area.right - area.left,
                   area.bottom - area.top - height, SWP_NOACTIVATE | SWP_NOZORDER);
}

namespace {

CString windowText(HWND hWnd)
{
    CString text;
    int n = ::GetWindowTextLengthW(hWnd);
    ::GetWindowTextW(hWnd, text.GetBuffer(n + 1), n + 1);
    text.ReleaseBuffer();
    return text;
}

// Returns the label the strip now holds, or an empty string if there is none. The control may
// point pszText at its own text instead of filling the buffer, so the result is read through the
// item and not from the local array.
CString tabText(HWND tabs, int index)
{
    wchar_t text[260] = L"";
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 260;
    TabCtrl_GetItem(tabs, index, &item);
    return item.pszText ? CString(item.pszText) : CString();
}

} // namespace

// Brings the strip in line with the MDI children: drops tabs of vanished children, appends new
// ones, corrects changed titles and selects the active child. Does nothing without a strip or a
// client window.
void CMDIFrameWndEx::UpdateMDITabs()
{
    if (!m_hWndTabs || !m_hWndMDIClient) return;
    // Children that may show, oldest first, keeping the order they got their tabs in.
    std::vector<HWND> shown;
    // GetWindow walks the children from the top of the z-order down. Windows without a permanent
    // CMDIChildWnd object are skipped.
    for (HWND child = ::GetWindow(m_hWndMDIClient, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        CWnd* wnd = CWnd::FromHandlePermanent(child);
        CMDIChildWnd* frame = wnd && wnd->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? static_cast<CMDIChildWnd*>(wnd) : nullptr;
        if (frame && frame->CanShowOnMDITabs()) shown.push_back(child);
    }
    // Surviving tabs keep their places and newcomers follow. The newcomers are taken from the
    // bottom of the z-order up, because a newly created child normally lies on top.
    std::vector<HWND> ordered;
    for (HWND h : m_tabWindows)
        if (std::find(shown.begin(), shown.end(), h) != shown.end()) ordered.push_back(h);
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (std::find(ordered.begin(), ordered.end(), *it) == ordered.end()) ordered.push_back(*it);
    // Only what changed is told to the tab strip: each item it is given measures and redraws the
    // whole strip, so rebuilding it would cost every open document at every change.
    for (size_t i = m_tabWindows.size(); i-- > 0;)
        if (std::find(ordered.begin(), ordered.end(), m_tabWindows[i]) == ordered.end())
            TabCtrl_DeleteItem(m_hWndTabs, (int)i);
    // Items below this count already exist in the strip and match the start of ordered, and the
    // rest must be inserted. With tabs A, B, C where B closed and D opened, item 1 is deleted,
    // kept is 2, and D is inserted at index 2. The deletion loop runs from the highest index down
    // so that the remaining indices stay valid.
    size_t kept = (size_t)TabCtrl_GetItemCount(m_hWndTabs);
    m_tabWindows = ordered;
    CMDIChildWnd* active = MDIGetActive();
    int selected = -1;
    for (size_t i = 0; i < m_tabWindows.size(); i++) {
        CString title = windowText(m_tabWindows[i]);
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(title.GetString());
        if (i >= kept) TabCtrl_InsertItem(m_hWndTabs, (int)i, &item);
        else if (tabText(m_hWndTabs, (int)i) != title) TabCtrl_SetItem(m_hWndTabs, (int)i, &item);
        if (active && active->GetSafeHwnd() == m_tabWindows[i]) selected = (int)i;
    }
    // Selecting by message does not send TCN_SELCHANGE, so this does not loop back through
    // OnNotify. With no active child among the tabs, selected is -1 and the selection is removed.
    if (TabCtrl_GetCurSel(m_hWndTabs) != selected) TabCtrl_SetCurSel(m_hWndTabs, selected);
    // Tabbed documents fill the document area.
    BOOL maximized = FALSE;
    MDIGetActive(&maximized);
    if (active && !maximized && std::find(m_tabWindows.begin(), m_tabWindows.end(), active->GetSafeHwnd()) != m_tabWindows.end())
        MDIMaximize(active);
}

// Takes the remaining messages of the same kind out of the queue before updating, so ten queued
// reports cost one pass over the tabs.
LRESULT CMDIFrameWndEx::OnChildChanged(WPARAM, LPARAM)
{
    // One update for a burst of reports.
    MSG more;
    while (::PeekMessageW(&more, m_hWnd, kvChildChangedMessage(), kvChildChangedMessage(), PM_REMOVE)) {
    }
    if (m_bMDITabs) UpdateMDITabs();
    return 0;
}

BOOL CMDIFrameWndEx::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // The test of m_hWndTabs itself keeps a notification with a null sender from matching while
    // there is no strip.
    if (hdr && hdr->hwndFrom == m_hWndTabs && m_hWndTabs && hdr->code == TCN_SELCHANGE) {
        int index = TabCtrl_GetCurSel(m_hWndTabs);
        // The control has already moved its selection, so the current index names the clicked tab.
        // Activation goes through the MDI client, as for any other change of document.
        if (index >= 0 && (size_t)index < m_tabWindows.size())
            ::SendMessageW(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_tabWindows[(size_t)index]), 0);
        *pResult = 0;
        return TRUE;
    }
    return CMDIFrameWnd::OnNotify(wParam, lParam, pResult);
}

CMDIChildWndEx::CMDIChildWndEx() = default;

BOOL CMDIChildWndEx::CanShowOnWindowsMenu()
{
    return CanShowOnMDITabs();
}

BOOL CMDIChildWndEx::CanShowOnTaskBarTabs()
{
    return CanShowOnMDITabs();
}

// Keeps only the command ID that opens the dialog, and the other arguments have no effect. An ID
// of 0 leaves the dialog switched off, as OnCmdMsg tests for it.
void CMDIFrameWndEx::EnableWindowsDialog(UINT uiMenuId, LPCWSTR, BOOL, BOOL)
{
    m_uiWindowsDlgMenuId = uiMenuId;
}

BOOL CMDIFrameWndEx::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The program's own handlers of the command come first; the dialog is what is left.
    if (CMDIFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // A non-null pHandlerInfo means the caller only asks who would handle the command, so nothing
    // may be run for it.
    if (!m_uiWindowsDlgMenuId || nID != m_uiWindowsDlgMenuId || pHandlerInfo) return FALSE;
    if (nCode == CN_COMMAND) ShowWindowsDialog();
    else if (nCode == (int)CN_UPDATE_COMMAND_UI) static_cast<CCmdUI*>(pExtra)->Enable(MDIGetActive() != nullptr);
    return TRUE;
}

namespace {

// Shared between ShowWindowsDialog and the dialog procedure. It lives on the caller's stack, which
// is enough because the dialog is modal.
struct WindowsDlgState {
    std::vector<HWND> windows;
    HWND chosen = nullptr;
};

// Rebuilds the list from the windows that still exist. Each row carries its window handle as item
// data, so finding the chosen window does not depend on the order of the rows.
void kvFillWindowsList(HWND hDlg, const WindowsDlgState& state)
{
    HWND list = GetDlgItem(hDlg, AFX_IDC_LISTBOX);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (HWND h : state.windows) {
        if (!IsWindow(h)) continue;
        wchar_t title[256] = L"";
        GetWindowTextW(h, title, 256);
        LRESULT index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title));
        SendMessageW(list, LB_SETITEMDATA, (WPARAM)index, reinterpret_cast<LPARAM>(h));
    }
    SendMessageW(list, LB_SETCURSEL, 0, 0);
}

// Returns null when no row is selected, which is also the case for an empty list.
HWND kvSelectedWindow(HWND hDlg)
{
    HWND list = GetDlgItem(hDlg, AFX_IDC_LISTBOX);
    LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
    return sel == LB_ERR ? nullptr : reinterpret_cast<HWND>(SendMessageW(list, LB_GETITEMDATA, (WPARAM)sel, 0));
}

INT_PTR CALLBACK kvWindowsDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowsDlgState* state = reinterpret_cast<WindowsDlgState*>(GetWindowLongPtrW(hDlg, DWLP_USER));
    if (message == WM_INITDIALOG) {
        // The state pointer arrives only with WM_INITDIALOG and is kept in the dialog's own
        // storage. For messages sent before that, state is null, so only the command handling
        // below uses it.
        SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
        kvFillWindowsList(hDlg, *reinterpret_cast<WindowsDlgState*>(lParam));
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK:
        state->chosen = kvSelectedWindow(hDlg);
        EndDialog(hDlg, IDOK);
        return TRUE;
    case IDCANCEL:
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
    case IDABORT: // Close Window
        if (HWND h = kvSelectedWindow(hDlg)) {
            // SendMessageW returns after the child has dealt with the close. The child may refuse,
            // so only handles that are no longer windows are removed before the list is filled
            // again.
            SendMessageW(h, WM_CLOSE, 0, 0);
            std::erase_if(state->windows, [](HWND w) { return !IsWindow(w); });
            kvFillWindowsList(hDlg, *state);
        }
        return TRUE;
    default: return FALSE;
    }
}

} // namespace

// Collects the children that may be listed, lets KvModal answer in place of the dialog if it wants
// to, and activates the chosen child. The titles are joined one per line as the text that KvModal
// sees.
void CMDIFrameWndEx::ShowWindowsDialog()
{
    WindowsDlgState state;
    CString list;
    for (HWND child = ::GetWindow(m_hWndMDIClient, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        CWnd* wnd = CWnd::FromHandlePermanent(child);
        if (!wnd || !wnd->IsKindOf(RUNTIME_CLASS(CMDIChildWndEx))) continue;
        if (!static_cast<CMDIChildWndEx*>(wnd)->CanShowOnWindowsMenu()) continue;
        state.windows.push_back(child);
        wchar_t title[256] = L"";
        ::GetWindowTextW(child, title, 256);
        list += CString(title) + L"\n";
    }
    int answer = IDCANCEL;
    if (KvModal::Intercept(KvModal::kindDialog, list, L"Windows", AFX_IDD_WINDOWSDLG, IDOK, &answer)) {
        // IDOK picks the first row, like the dialog's initial selection. Other answers count from
        // KV_WINDOWS_ITEM(0), so that value plus 2 picks the third window. An index outside the
        // list chooses nothing.
        int item = answer == IDOK ? 0 : answer - KV_WINDOWS_ITEM(0);
        if (answer != IDCANCEL && item >= 0 && item < (int)state.windows.size()) state.chosen = state.windows[(size_t)item];
    } else if (DialogBoxParamW(kvFrameworkModule(), MAKEINTRESOURCEW(AFX_IDD_WINDOWSDLG), m_hWnd, kvWindowsDlgProc,
                               reinterpret_cast<LPARAM>(&state)) != IDOK) {
        state.chosen = nullptr;
    }
    // A window can be destroyed while the dialog is up, so the handle is checked again before it
    // is used.
    if (!state.chosen || !::IsWindow(state.chosen)) return;
    CWnd* wnd = CWnd::FromHandlePermanent(state.chosen);
    if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CMDIChildWnd))) static_cast<CMDIChildWnd*>(wnd)->ActivateFrame(-1);
}
