// CMDIFrameWnd and CMDIChildWnd: the MDI client, routing through the active child, menu switching
// between the templates' menus, titles and the window commands.
#include "kvafx.h"
#include "kvdocres.h"

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_COMMAND(ID_WINDOW_CASCADE, &CMDIFrameWnd::OnWindowCascade)
    ON_COMMAND(ID_WINDOW_TILE_HORZ, &CMDIFrameWnd::OnWindowTileHorz)
    ON_COMMAND(ID_WINDOW_TILE_VERT, &CMDIFrameWnd::OnWindowTileVert)
    ON_COMMAND(ID_WINDOW_ARRANGE, &CMDIFrameWnd::OnWindowArrange)
    ON_COMMAND(ID_WINDOW_NEW, &CMDIFrameWnd::OnWindowNew)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_MESSAGE(WM_MDIACTIVATE, &CMDIChildWnd::OnMDIActivateMessage)
END_MESSAGE_MAP()

CMDIFrameWnd::CMDIFrameWnd() : m_hWndMDIClient(nullptr)
{
}

HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU hMenuBar)
{
    if (!hMenuBar) return nullptr;
    int count = GetMenuItemCount(hMenuBar);
    for (int i = count - 1; i >= 0; i--) {
        HMENU popup = GetSubMenu(hMenuBar, i);
        if (!popup) continue;
        int items = GetMenuItemCount(popup);
        for (int j = 0; j < items; j++) {
            UINT id = GetMenuItemID(popup, j);
            if (id >= ID_WINDOW_NEW && id <= ID_WINDOW_TILE_VERT) return popup;
        }
    }
    return nullptr;
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT lpcs, HMENU pWindowMenu)
{
    CLIENTCREATESTRUCT ccs = {};
    ccs.hWindowMenu = pWindowMenu;
    ccs.idFirstChild = AFX_IDM_FIRST_MDICHILD;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_HSCROLL | WS_VSCROLL |
                  MDIS_ALLCHILDSTYLES;
    m_hWndMDIClient = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"MDICLIENT", nullptr, style, 0, 0, 0, 0, m_hWnd,
                                        reinterpret_cast<HMENU>((UINT_PTR)AFX_IDW_PANE_FIRST),
                                        lpcs ? lpcs->hInstance : kvFrameworkModule(), &ccs);
    if (!m_hWndMDIClient) return FALSE;
    ::BringWindowToTop(m_hWndMDIClient);
    return TRUE;
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext*)
{
    return CreateClient(lpcs, GetWindowMenuPopup(::GetMenu(m_hWnd)));
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const
{
    BOOL maximized = FALSE;
    HWND active = m_hWndMDIClient ? reinterpret_cast<HWND>(::SendMessageW(m_hWndMDIClient, WM_MDIGETACTIVE, 0,
                                                                         reinterpret_cast<LPARAM>(&maximized)))
                                  : nullptr;
    if (pbMaximized) *pbMaximized = active ? maximized : FALSE;
    CWnd* wnd = CWnd::FromHandlePermanent(active);
    return wnd && wnd->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? static_cast<CMDIChildWnd*>(wnd) : nullptr;
}

void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate)
{
    if (pWndActivate) ::SendMessageW(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(pWndActivate->GetSafeHwnd()), 0);
}

void CMDIFrameWnd::MDICascade()
{
    ::SendMessageW(m_hWndMDIClient, WM_MDICASCADE, 0, 0);
}

void CMDIFrameWnd::MDITile(int nType)
{
    ::SendMessageW(m_hWndMDIClient, WM_MDITILE, (WPARAM)nType, 0);
}

void CMDIFrameWnd::MDIIconArrange()
{
    ::SendMessageW(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0);
}

void CMDIFrameWnd::MDIMaximize(CWnd* pWnd)
{
    if (pWnd) ::SendMessageW(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(pWnd->GetSafeHwnd()), 0);
}

void CMDIFrameWnd::MDINext()
{
    ::SendMessageW(m_hWndMDIClient, WM_MDINEXT, 0, 0);
}

HMENU CMDIFrameWnd::MDISetMenu(HMENU hMenu, HMENU hWindowMenu)
{
    HMENU old = reinterpret_cast<HMENU>(
        ::SendMessageW(m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(hMenu), reinterpret_cast<LPARAM>(hWindowMenu)));
    ::DrawMenuBar(m_hWnd);
    return old;
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : nullptr;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The active child first (its view, the view's document, the child itself), then this frame
    // and the application.
    CMDIChildWnd* child = MDIGetActive();
    if (child && child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        // The active child's accelerators (its template's) come before the frame's own.
        CMDIChildWnd* child = MDIGetActive();
        if (child && child->m_hAccelTable && ::TranslateAcceleratorW(m_hWnd, child->m_hAccelTable, pMsg)) return TRUE;
        if (m_hWndMDIClient && ::TranslateMDISysAccel(m_hWndMDIClient, pMsg)) return TRUE;
    }
    return CFrameWnd::PreTranslateMessage(pMsg);
}

LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefFrameProcW(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (!m_hWnd || !(GetStyle() & FWS_ADDTOTITLE)) return;
    BOOL maximized = FALSE;
    CMDIChildWnd* child = MDIGetActive(&maximized);
    CDocument* doc = child ? child->GetActiveDocument() : nullptr;
    // A maximized child's name is added to the caption by the MDI client itself.
    if (bAddToTitle && doc && !maximized) {
        int window = m_nWindow;
        m_nWindow = child->m_nWindow;
        UpdateFrameTitleForDocument(doc->GetTitle());
        m_nWindow = window;
    } else {
        // With a child maximized the MDI client shows "title - [child]"; setting the plain title
        // again at each idle pass would only redraw the caption.
        CString current, name;
        GetWindowText(current);
        if (child && maximized) child->GetWindowText(name);
        if (!(child && maximized && current == m_strTitle + L" - [" + name + L"]")) UpdateFrameTitleForDocument(nullptr);
    }
}

void CMDIFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt)
{
    HMENU menu = hMenuAlt ? hMenuAlt : m_hMenuDefault;
    // Every activation asks for its template's menu; the menu bar is redrawn (the whole frame's
    // non-client area) only when it changes.
    if (menu && m_hWndMDIClient && ::GetMenu(m_hWnd) != menu) MDISetMenu(menu, GetWindowMenuPopup(menu));
}

void CMDIFrameWnd::OnSize(UINT nType, int, int)
{
    // Not the MDI default, which would stretch the client over the bars.
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CMDIFrameWnd::OnDestroy()
{
    // The documents' frames go before the client that holds them.
    if (m_hWndMDIClient && m_hMenuDefault && ::GetMenu(m_hWnd) != m_hMenuDefault) OnUpdateFrameMenu(nullptr);
    CFrameWnd::OnDestroy();
}

void CMDIFrameWnd::OnWindowCascade()
{
    MDICascade();
}

void CMDIFrameWnd::OnWindowTileHorz()
{
    MDITile(MDITILE_HORIZONTAL);
}

void CMDIFrameWnd::OnWindowTileVert()
{
    MDITile(MDITILE_VERTICAL);
}

void CMDIFrameWnd::OnWindowArrange()
{
    MDIIconArrange();
}

void CMDIFrameWnd::OnWindowNew()
{
    // Another frame on the active document.
    CMDIChildWnd* child = MDIGetActive();
    CDocument* doc = child ? child->GetActiveDocument() : nullptr;
    CDocTemplate* tmpl = doc ? doc->GetDocTemplate() : nullptr;
    if (!tmpl) return;
    CFrameWnd* frame = tmpl->CreateNewFrame(doc, child);
    if (!frame) {
        kvPromptBox(AFX_IDP_FAILED_TO_CREATE_DOC, nullptr, MB_OK);
        return;
    }
    tmpl->InitialUpdateFrame(frame, doc);
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(MDIGetActive() != nullptr);
}

CMDIChildWnd::CMDIChildWnd() : m_hMenuShared(nullptr), m_pPendingContext(nullptr)
{
}

namespace {

CMDIFrameWnd* kvMainMDIFrame(CWnd* pParentWnd)
{
    CWnd* wnd = pParentWnd ? pParentWnd : AfxGetMainWnd();
    return wnd && wnd->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(wnd) : nullptr;
}

// Posted, so that the frame reacts once the child's own messages are done (and once per burst).
void kvNotifyChildChanged(CMDIFrameWnd* frame)
{
    if (frame && frame->GetSafeHwnd()) ::PostMessageW(frame->GetSafeHwnd(), kvChildChangedMessage(), 0, 0);
}

} // namespace

BOOL CMDIChildWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          CWnd* pParentWnd, LPCWSTR, DWORD dwExStyle, CCreateContext* pContext)
{
    CMDIFrameWnd* main = kvMainMDIFrame(pParentWnd);
    if (!main || !main->m_hWndMDIClient) return FALSE;
    m_strTitle = lpszWindowName;
    if (!lpszClassName) lpszClassName = kvFrameClassName(0);
    int cx = rect.right - rect.left, cy = rect.bottom - rect.top;
    if (rect.left == CW_USEDEFAULT) cx = cy = CW_USEDEFAULT;
    // A new child is maximized like the active one.
    BOOL maximized = FALSE;
    main->MDIGetActive(&maximized);
    if (maximized) dwStyle |= WS_MAXIMIZE;
    m_pPendingContext = pContext;
    BOOL ok = CreateEx(dwExStyle | WS_EX_MDICHILD, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left,
                       rect.top, cx, cy, main->m_hWndMDIClient, nullptr, pContext);
    if (ok) m_pPendingContext = nullptr;
    return ok;
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    // The template's menu and accelerators serve every child of its documents.
    if (pContext && pContext->m_pNewDocTemplate &&
        pContext->m_pNewDocTemplate->IsKindOf(RUNTIME_CLASS(CMultiDocTemplate))) {
        CMultiDocTemplate* tmpl = static_cast<CMultiDocTemplate*>(pContext->m_pNewDocTemplate);
        m_hMenuShared = tmpl->m_hMenuShared;
        m_hAccelTable = tmpl->m_hAccelTable;
    }
    CString strings = kvFrameworkString(nIDResource);
    int newline = strings.Find(L'\n');
    CString title = newline >= 0 ? strings.Left(newline) : strings;
    // Made hidden: InitialUpdateFrame shows it once the view is ready.
    return Create(kvFrameClassName(nIDResource), title, dwDefaultStyle & ~WS_VISIBLE, rectDefault, pParentWnd,
                  nullptr, 0, pContext);
}

int CMDIChildWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    CCreateContext* context = m_pPendingContext;
    m_pPendingContext = nullptr;
    if (!OnCreateHelper(lpcs, context)) return -1;
    kvNotifyChildChanged(GetMDIFrame());
    return 0;
}

BOOL CMDIChildWnd::DestroyWindow()
{
    HWND client = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    CMDIFrameWnd* main = GetMDIFrame();
    if (!client || !main) return CFrameWnd::DestroyWindow();
    // The client destroys its children and activates the next one.
    ::SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
    if (!main->MDIGetActive()) main->OnUpdateFrameMenu(nullptr);
    main->OnUpdateFrameTitle(TRUE);
    kvNotifyChildChanged(main);
    return TRUE;
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const
{
    HWND client = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    CWnd* wnd = client ? CWnd::FromHandlePermanent(::GetParent(client)) : nullptr;
    return wnd && wnd->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(wnd) : nullptr;
}

void CMDIChildWnd::MDIActivate()
{
    CMDIFrameWnd* main = GetMDIFrame();
    if (main) main->MDIActivate(this);
}

void CMDIChildWnd::MDIMaximize()
{
    CMDIFrameWnd* main = GetMDIFrame();
    if (main) main->MDIMaximize(this);
}

void CMDIChildWnd::ActivateFrame(int nCmdShow)
{
    CMDIFrameWnd* main = GetMDIFrame();
    if (!main) return CFrameWnd::ActivateFrame(nCmdShow);
    if (nCmdShow == SW_HIDE) {
        // A hidden child first gives the activation to another visible one (the MDI client would
        // show a hidden child again when it switches away from it maximized).
        if (main->MDIGetActive() == this) {
            for (HWND h = ::GetWindow(::GetParent(m_hWnd), GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
                if (h != m_hWnd && ::IsWindowVisible(h) && !::GetWindow(h, GW_OWNER)) {
                    ::SendMessageW(::GetParent(m_hWnd), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(h), 0);
                    break;
                }
            }
        }
        ::ShowWindow(m_hWnd, SW_HIDE);
        kvNotifyChildChanged(main);
        return;
    }
    BOOL maximized = FALSE;
    CMDIChildWnd* active = main->MDIGetActive(&maximized);
    if (nCmdShow == -1) {
        if (::IsIconic(m_hWnd)) nCmdShow = SW_RESTORE;
        else if (!::IsWindowVisible(m_hWnd)) nCmdShow = (active && active != this && maximized) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    }
    if (nCmdShow != -1) ::ShowWindow(m_hWnd, nCmdShow);
    main->MDIActivate(this);
    kvNotifyChildChanged(main);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (!m_hWnd) return;
    CDocument* doc = GetActiveDocument();
    bool retitled = false;
    if ((GetStyle() & FWS_ADDTOTITLE) && bAddToTitle && doc) {
        CString title = doc->GetTitle();
        if (m_nWindow > 0) title.AppendFormat(L":%d", m_nWindow);
        CString current;
        GetWindowText(current);
        if (current != title) {
            SetWindowText(title);
            retitled = true;
        }
    }
    // Only a new title is news for the main frame and the tabs: this runs for every child at every
    // idle pass (the main frame updates its own title then too), and a report posted each time
    // would start the idle passes again without end.
    CMDIFrameWnd* main = GetMDIFrame();
    if (main && retitled) {
        main->OnUpdateFrameTitle(TRUE);
        kvNotifyChildChanged(main);
    }
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG* pMsg)
{
    // The main frame translates the accelerators (the child's first, see there).
    return CWnd::PreTranslateMessage(pMsg);
}

LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefMDIChildProcW(m_hWnd, message, wParam, lParam);
}

BOOL CMDIChildWnd::CanShowOnMDITabs()
{
    return m_hWnd && ::IsWindowVisible(m_hWnd);
}

LRESULT CMDIChildWnd::OnMDIActivateMessage(WPARAM wParam, LPARAM lParam)
{
    LRESULT result = Default();
    CMDIFrameWnd* main = GetMDIFrame();
    bool activating = reinterpret_cast<HWND>(lParam) == m_hWnd;
    CView* view = GetActiveView();
    if (main) {
        if (activating) main->OnUpdateFrameMenu(m_hMenuShared);
        else if (!lParam) main->OnUpdateFrameMenu(nullptr); // the last child went
    }
    if (view) view->OnActivateView(activating, activating ? view : nullptr, activating ? nullptr : view);
    (void)wParam;
    if (main) {
        main->OnUpdateFrameTitle(TRUE);
        kvNotifyChildChanged(main);
    }
    return result;
}

void CMDIChildWnd::OnSize(UINT nType, int cx, int cy)
{
    // The MDI default keeps the maximized state and the caption in order; then the layout.
    Default();
    if (nType != SIZE_MINIMIZED) RecalcLayout();
    (void)cx;
    (void)cy;
}
