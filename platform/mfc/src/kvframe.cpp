// CFrameWnd: creation from resources, the active view, command routing, layout of bars and view,
// titles, accelerators and closing through the documents' save questions.
#include "kvafx.h"
#include "kvdocres.h"
#include <algorithm>
#include <mutex>
#include <unordered_map>

// Runs a frame window from creation to deletion. LoadFrame builds the class and window from one
// resource id, and during creation OnCreate, OnCreateHelper and OnCreateClient make the view and
// lay it out beside the bars. The active view then steers what follows: commands, focus,
// activation and the document named in the title are taken from it. Closing goes from OnClose,
// through the document's questions, to OnDestroy, which settles who frees the menu, and
// PostNcDestroy, which deletes the object.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
    ON_WM_ACTIVATE()
    ON_MESSAGE(WM_SETMESSAGESTRING, &CFrameWnd::OnSetMessageString)
    ON_WM_MENUSELECT()
    ON_WM_INITMENUPOPUP()
    ON_MESSAGE(WM_IDLEUPDATECMDUI, &CFrameWnd::OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

const RECT CFrameWnd::rectDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

// Registers one window class per icon id and returns its name; id 128 gives KvFrame128. An entry
// is stored only after registration succeeds and is not removed afterwards, so the returned
// pointer stays valid once the lock is released. The icon is settled at the first successful call
// for an id, whatever the resource handle is later.
LPCWSTR kvFrameClassName(UINT nIDIcon)
{
    static std::mutex lock;
    static std::unordered_map<UINT, CString> classes;
    std::lock_guard<std::mutex> guard(lock);
    auto it = classes.find(nIDIcon);
    if (it != classes.end()) return it->second;
    CString name;
    name.Format(L"KvFrame%u", nIDIcon);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = kvFrameworkModule();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    HINSTANCE resources = AfxGetResourceHandle();
    if (nIDIcon && FindResourceW(resources, MAKEINTRESOURCEW(nIDIcon), RT_GROUP_ICON))
        wc.hIcon = LoadIconW(resources, MAKEINTRESOURCEW(nIDIcon));
    // Id 0 and ids without an icon group get the system's application icon.
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    wc.lpszClassName = name;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    return classes.emplace(nIDIcon, name).first->second;
}

// Windows returns the same number for the same string, so sender and receiver agree on the message
// by both calling this.
UINT kvChildChangedMessage()
{
    static const UINT message = RegisterWindowMessageW(L"KvMdiChildChanged");
    return message;
}

CFrameWnd::CFrameWnd()
    : m_nWindow(0), m_hMenuDefault(nullptr), m_hAccelTable(nullptr), m_nIDHelp(0), m_bAutoMenuEnable(TRUE),
      m_nIDTracking(0), m_nIDLastMessage(0), m_pViewActive(nullptr), m_pbDeleted(nullptr)
{
}

// Raises the flag behind m_pbDeleted first, so that whoever set the pointer can tell that the
// frame is gone without touching it.
CFrameWnd::~CFrameWnd()
{
    if (m_pbDeleted) *m_pbDeleted = true;
    // A menu that was destroyed along with a window must not be destroyed again, so a dead handle
    // is dropped first.
    if (m_hMenuDefault && !::IsMenu(m_hMenuDefault)) m_hMenuDefault = nullptr;
    if (m_hMenuDefault) DestroyMenu(m_hMenuDefault);
    CWinThread* thread = AfxGetThread();
    if (thread && thread->m_pMainWnd == this) thread->m_pMainWnd = nullptr;
}

// Loads the menu before the window, so that a missing menu resource fails with nothing to undo.
// Once the window exists the menu belongs to it.
BOOL CFrameWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCWSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext)
{
    HMENU menu = nullptr;
    if (lpszMenuName) {
        menu = LoadMenuW(AfxGetResourceHandle(), lpszMenuName);
        if (!menu) return FALSE;
    }
    m_strTitle = lpszWindowName;
    if (!lpszClassName) lpszClassName = kvFrameClassName(0);
    int cx = rect.right - rect.left, cy = rect.bottom - rect.top;
    // rectDefault holds its marker in left and top and zeros in right and bottom, so the
    // differences are no real size and both extents become the marker. A rectangle of 10, 20, 110,
    // 220 keeps its 100 by 200.
    if (rect.left == CW_USEDEFAULT) cx = cy = CW_USEDEFAULT;
    if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, cx, cy,
                  pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr, menu, pContext)) {
        // If the window was created and then destroyed, its menu went with it; only a menu that
        // still exists is freed here.
        if (menu && !::IsMenu(menu)) menu = nullptr;
        if (menu) DestroyMenu(menu);
        return FALSE;
    }
    return TRUE;
}

// One id names the string, icon, menu and accelerators; each but the string is looked up first and
// may be absent. The title is the string up to its first newline, so "App\nDoc" gives "App".
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    CString strings = kvFrameworkString(nIDResource);
    int newline = strings.Find(L'\n');
    CString title = newline >= 0 ? strings.Left(newline) : strings;
    HINSTANCE resources = AfxGetResourceHandle();
    bool hasMenu = nIDResource && FindResourceW(resources, MAKEINTRESOURCEW(nIDResource), RT_MENU);
    if (!Create(kvFrameClassName(nIDResource), title, dwDefaultStyle, rectDefault, pParentWnd,
                hasMenu ? MAKEINTRESOURCEW(nIDResource) : nullptr, 0, pContext))
        return FALSE;
    // Remembered as the frame's own menu, because the MDI frame swaps others in and has to find
    // its way back to this one.
    m_hMenuDefault = ::GetMenu(m_hWnd);
    if (nIDResource && FindResourceW(resources, MAKEINTRESOURCEW(nIDResource), RT_ACCELERATOR))
        m_hAccelTable = LoadAcceleratorsW(resources, MAKEINTRESOURCEW(nIDResource));
    // With a creation context the initial update is left to InitialUpdateFrame, after the document
    // and view have been connected.
    if (!pContext) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

// Returning -1 makes Windows abandon the creation. The context arrives as the creation parameter;
// an MDI child gets a different structure there, which is why CMDIChildWnd overrides this and
// keeps its context in a member.
int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    return OnCreateHelper(lpcs, static_cast<CCreateContext*>(lpcs->lpCreateParams)) ? 0 : -1;
}

// The layout comes after the client, since RepositionBars can only place a pane that already
// exists.
BOOL CFrameWnd::OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext)
{
    if (!OnCreateClient(lpcs, pContext)) return FALSE;
    RecalcLayout();
    return TRUE;
}

// Having no view class is not a failure: the frame is then created without a pane.
BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    if (pContext && pContext->m_pNewViewClass) return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

// Makes the view from its runtime class. An object that is not a CWnd is deleted and reported as
// failure. The view starts with an empty rectangle because RecalcLayout sizes it afterwards.
CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    CObject* object = pContext->m_pNewViewClass->CreateObject();
    CWnd* view = object && object->IsKindOf(RUNTIME_CLASS(CWnd)) ? static_cast<CWnd*>(object) : nullptr;
    if (!view) {
        delete object;
        return nullptr;
    }
    // A view that fails deletes itself when its window came and went; one that got none does not.
    RECT zero = {0, 0, 0, 0};
    // Cleared before the attempt, so that a match afterwards can only come from this creation.
    kvLastDeletedView = nullptr;
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, zero, this, nID, pContext)) {
        if (kvLastDeletedView != view) delete view;
        return nullptr;
    }
    return view;
}

// Tells the old view before the new one, each with both views as arguments. Setting the view that
// is already active does nothing, and bNotify FALSE switches silently.
void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* old = m_pViewActive;
    if (pViewNew == old) return;
    m_pViewActive = nullptr; // a notification must not see a half-switched frame
    if (old && bNotify) old->OnActivateView(FALSE, pViewNew, old);
    m_pViewActive = pViewNew;
    if (pViewNew && bNotify) pViewNew->OnActivateView(TRUE, pViewNew, old);
}

// A plain frame is its own active frame; CMDIFrameWnd answers with the active child instead.
CFrameWnd* CFrameWnd::GetActiveFrame()
{
    return this;
}

CDocument* CFrameWnd::GetActiveDocument()
{
    CView* view = GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

// Offers the remaining rectangle to each visible bar in z-order, and gives what they leave to the
// nIDLeftOver child. In a client area of 800 by 600, a bar that takes 25 off the top leaves the
// pane at 0, 25 with 800 by 575.
void CFrameWnd::RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, LPRECT lpRectClient)
{
    AFX_SIZEPARENTPARAMS layout = {};
    if (lpRectClient) layout.rect = *lpRectClient;
    else ::GetClientRect(m_hWnd, &layout.rect);
    layout.bStretch = TRUE;
    // The 8 is just a starting size; the list grows as needed. The handle may change with each
    // deferred window and becomes null on failure, so the current one is kept in layout.
    layout.hDWP = ::BeginDeferWindowPos(8);
    HWND leftOver = nullptr;
    for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetNextWindow(child, GW_HWNDNEXT)) {
        UINT id = (UINT)::GetDlgCtrlID(child);
        // Tested before the range and visibility, so the pane is not treated as a bar and is
        // placed even while hidden.
        if (id == nIDLeftOver) leftOver = child;
        else if (id >= nIDFirst && id <= nIDLast && ::IsWindowVisible(child))
            ::SendMessageW(child, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
    }
    RECT& r = layout.rect;
    // Bars can take more room than there is; the clamp keeps the pane's size from going negative.
    if (leftOver && layout.hDWP)
        layout.hDWP = ::DeferWindowPos(layout.hDWP, leftOver, nullptr, r.left, r.top, std::max(0L, r.right - r.left),
                                       std::max(0L, r.bottom - r.top), SWP_NOACTIVATE | SWP_NOZORDER);
    // Without a deferred list the pane is positioned directly.
    if (layout.hDWP) ::EndDeferWindowPos(layout.hDWP);
    else if (leftOver)
        ::SetWindowPos(leftOver, nullptr, r.left, r.top, std::max(0L, r.right - r.left), std::max(0L, r.bottom - r.top),
                       SWP_NOACTIVATE | SWP_NOZORDER);
}

void CFrameWnd::RecalcLayout(BOOL)
{
    if (!m_hWnd) return;
    RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, AFX_IDW_PANE_FIRST);
}

// With -1 a hidden frame is shown normally and a minimized one restored, while any other state,
// such as maximized, is left alone. Hidden is tested first, so a frame both hidden and minimized
// is shown normally.
void CFrameWnd::ActivateFrame(int nCmdShow)
{
    if (nCmdShow == -1) {
        if (!::IsWindowVisible(m_hWnd)) nCmdShow = SW_SHOWNORMAL;
        else if (::IsIconic(m_hWnd)) nCmdShow = SW_RESTORE;
    }
    if (nCmdShow != -1) ::ShowWindow(m_hWnd, nCmdShow);
    if (nCmdShow != SW_HIDE) ::BringWindowToTop(m_hWnd);
}

// Finishes a new frame once its document is attached. Without an active view, the first pane is
// adopted if it is a view.
void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    CView* view = GetActiveView();
    if (!view) {
        CWnd* pane = CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST));
        if (pane && pane->IsKindOf(RUNTIME_CLASS(CView))) {
            view = static_cast<CView*>(pane);
            // Silent, because the view is told of its activation further down, after its initial
            // update.
            SetActiveView(view, FALSE);
        }
    }
    if (bMakeVisible) {
        // The views get their initial update before the frame is shown, so they first appear with
        // their content ready.
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
        ActivateFrame(-1);
        if (view) view->OnActivateView(TRUE, view, view);
    }
    if (pDoc) pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

// With m_strTitle "App", document "Report" and m_nWindow 2, the caption is "Report:2 - App" under
// FWS_PREFIXTITLE and "App - Report:2" otherwise. A null or empty name gives "App" alone.
void CFrameWnd::UpdateFrameTitleForDocument(LPCWSTR lpszDocName)
{
    CString title;
    if (lpszDocName && *lpszDocName) {
        CString doc = lpszDocName;
        if (m_nWindow > 0) doc.AppendFormat(L":%d", m_nWindow);
        if (GetStyle() & FWS_PREFIXTITLE) title = m_strTitle.IsEmpty() ? doc : doc + L" - " + m_strTitle;
        else title = m_strTitle.IsEmpty() ? doc : m_strTitle + L" - " + doc;
    } else {
        title = m_strTitle;
    }
    CString current;
    GetWindowText(current);
    if (current != title) SetWindowText(title);
}

// A frame without FWS_ADDTOTITLE keeps whatever caption it has.
void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (!m_hWnd || !(GetStyle() & FWS_ADDTOTITLE)) return;
    CDocument* doc = GetActiveDocument();
    UpdateFrameTitleForDocument(bAddToTitle && doc ? doc->GetTitle().GetString() : nullptr);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The active view first (it passes on to its document and template), then the frame itself;
    // a top-level frame ends with the application, a child frame leaves that to its main frame.
    CView* view = GetActiveView();
    if (view && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // The FALSE lets CMDIFrameWnd::OnCmdMsg go on to itself and the application, which is thus not
    // asked twice.
    if (GetStyle() & WS_CHILD) return FALSE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hAccelTable) {
        // The accelerator's WM_COMMAND goes to the top-level frame, whose routing reaches the view.
        HWND target = (GetStyle() & WS_CHILD) ? ::GetAncestor(m_hWnd, GA_ROOT) : m_hWnd;
        // The command has already been carried out when this returns, and TRUE keeps the key from
        // being dispatched as well.
        if (::TranslateAcceleratorW(target, m_hAccelTable, pMsg)) return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

// Asks before closing: a refusal from SaveAllModified or CanCloseFrame returns with nothing
// closed. A frame that is not the main window closes its document only when no other frame shows
// it; otherwise the frame alone is destroyed.
void CFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        // Closing the main window closes every document, each asked first.
        if (!app->SaveAllModified()) return;
        app->CloseAllDocuments(FALSE);
        if (!m_hWnd) return;
    } else {
        CDocument* doc = GetActiveDocument();
        if (doc && !doc->CanCloseFrame(this)) return;
        if (doc && doc->m_bAutoDelete) {
            // The last frame of a document closes the document (and with it this frame).
            bool last = true;
            POSITION pos = doc->GetFirstViewPosition();
            while (pos) {
                CView* other = doc->GetNextView(pos);
                // Views without a window do not count. Two views inside this frame leave last
                // true, while one more in a second frame makes it false and keeps the document
                // open.
                if (other->GetSafeHwnd() && other->GetParentFrame() != this) last = false;
            }
            if (last) {
                doc->PreCloseFrame(this);
                doc->OnCloseDocument();
                return;
            }
        }
    }
    DestroyWindow();
}

// Windows destroys the menu attached to a window together with it, so the frame's own menu is put
// back before that happens.
void CFrameWnd::OnDestroy()
{
    // Only the frame's own menu goes with the window; a shared menu shown meanwhile stays alive.
    if (m_hMenuDefault && ::GetMenu(m_hWnd) != m_hMenuDefault && !(GetStyle() & WS_CHILD))
        ::SetMenu(m_hWnd, m_hMenuDefault);
    // The window now takes this menu down, so the pointer is cleared to keep the destructor off
    // it. A menu that is not attached stays in the member for the destructor to free.
    if (m_hMenuDefault && ::GetMenu(m_hWnd) == m_hMenuDefault) m_hMenuDefault = nullptr;
    if (m_pViewActive) SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

// The frame owns itself from here, so it must be allocated with new, and nothing may touch it
// after its window is gone.
void CFrameWnd::PostNcDestroy()
{
    delete this;
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // A minimized frame has no room to share out, so the last layout is kept.
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

// Passes the keyboard on to the active view; the frame keeps the focus only when there is none
// with a window.
void CFrameWnd::OnSetFocus(CWnd* pOldWnd)
{
    CView* view = GetActiveView();
    if (view && view->GetSafeHwnd()) ::SetFocus(view->GetSafeHwnd());
    else CWnd::OnSetFocus(pOldWnd);
}

// GetActiveFrame is virtual, so in an MDI main frame the view of the active child is told.
void CFrameWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CWnd::OnActivate(nState, pWndOther, bMinimized);
    CFrameWnd* active = GetActiveFrame();
    CView* view = active ? active->GetActiveView() : nullptr;
    if (view) view->OnActivateFrame(nState, active);
}

// Only the part before the newline is the prompt: "Open a file\nOpen" gives "Open a file".
void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const
{
    CString text = kvFrameworkString(nID);
    int newline = text.Find(L'\n');
    rMessage = newline >= 0 ? text.Left(newline) : text;
}

// A text in lParam takes precedence over the string id in wParam, and m_nIDLastMessage is then 0.
// With both zero the status bar is emptied.
LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    HWND statusBar = ::GetDlgItem(m_hWnd, AFX_IDW_STATUS_BAR);
    if (!statusBar) {
        // A child frame hands the text to its main frame, which has the status bar.
        HWND root = ::GetAncestor(m_hWnd, GA_ROOT);
        // A root frame without a status bar stops here; sending to itself would recurse without
        // end.
        return root != m_hWnd ? ::SendMessageW(root, WM_SETMESSAGESTRING, wParam, lParam) : 0;
    }
    m_nIDLastMessage = lParam ? 0 : (UINT)wParam;
    CString text;
    if (lParam) text = reinterpret_cast<LPCWSTR>(lParam);
    else if (wParam) GetMessageString((UINT)wParam, text);
    ::SendMessageW(statusBar, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.GetString()));
    return 0;
}

void CFrameWnd::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu)
{
    UINT id = nItemID;
    // This test must come first, as 0xFFFF also has the popup and separator bits set.
    if (nFlags == 0xFFFF && !hSysMenu) id = AFX_IDS_IDLEMESSAGE; // the menu closed
    else if (nFlags & (MF_POPUP | MF_SEPARATOR)) id = 0;
    m_nIDTracking = id;
    // Popups and separators have no command id, so they send nothing and the previous prompt
    // stays.
    if (id) ::SendMessageW(m_hWnd, WM_SETMESSAGESTRING, id, 0);
    Default();
}

namespace {

// The frame's route for menu updates, except the MDI client's window list, which needs none.
class KvMenuUpdateRoute : public CCmdTarget {
public:
    explicit KvMenuUpdateRoute(CFrameWnd* frame) : m_frame(frame) {}
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override
    {
        // Enabled as they are: answered for the update and for the handler lookup, never carried out
        // here (the MDI client activates the child itself).
        if (nID >= AFX_IDM_FIRST_MDICHILD) return nCode == (int)CN_UPDATE_COMMAND_UI || pHandlerInfo != nullptr;
        return m_frame->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    }

private:
    // Borrowed: the route is a local of OnInitMenuPopup and does not own the frame.
    CFrameWnd* m_frame;
};

} // namespace

// System menu popups are left as they are. The others are updated through the route, so window
// list entries do not reach the command handlers.
void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu)
{
    CWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
    if (bSysMenu) return;
    KvMenuUpdateRoute route(this);
    KvUpdateMenuPopup(pPopupMenu, &route, m_bAutoMenuEnable);
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    // A title that a rename or a modified flag left behind catches up at idle time (it is set only
    // when it differs).
    if (IsWindowVisible()) OnUpdateFrameTitle(TRUE);
    return 0;
}

// Starts at the parent, so a frame is not its own result: an MDI child yields the main frame.
// Windows without a permanent object, such as the MDI client, are passed over. For an owned popup
// GetParent gives the owner, and the search continues from there.
CFrameWnd* AFXAPI AfxGetParentFrame(const CWnd* pWnd)
{
    if (!pWnd || !pWnd->GetSafeHwnd()) return nullptr;
    for (HWND parent = ::GetParent(pWnd->GetSafeHwnd()); parent; parent = ::GetParent(parent)) {
        CWnd* wnd = CWnd::FromHandlePermanent(parent);
        if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(wnd);
    }
    return nullptr;
}
