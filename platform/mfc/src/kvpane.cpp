// CDockablePane: caption and tab strip in the non-client area, showing, hiding and tab groups.
#include "kvafx.h"
#include "kvpanedraw.h"
#include <algorithm>

// Puts a dockable pane's caption, close box and tab strip into the window's non-client area, and
// runs groups of panes that share one place as tabs. WM_NCCALCSIZE cuts the room for these parts
// out of the client area, and ncParts() gives hit testing and painting the same rectangles. A
// press located by WM_NCHITTEST comes back as WM_NCLBUTTONDOWN and, on the close box or a tab,
// ends in ShowPane(). The group's state, m_tabs and m_pActiveTab, is kept in the host pane, which
// members reach through m_pTabHost.
IMPLEMENT_DYNAMIC(CDockablePane, CBasePane)

namespace {

const int kTabHeight = 22;

int captionHeight()
{
    return kvpane::lineHeight() + 8;
}

// Window rectangle parts, in coordinates relative to the window's top-left corner.
struct NcParts {
    RECT caption;
    RECT close;
    RECT tabs;
};

// Works from the current window size. The results suit GetWindowDC() as they stand, but
// WM_NCHITTEST has to take the window's origin off the mouse position first. A part the pane lacks
// is an empty rectangle, which PtInRect() does not hit.
NcParts ncParts(HWND hWnd, bool closable, bool tabbed)
{
    RECT wr;
    GetWindowRect(hWnd, &wr);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    NcParts parts;
    parts.caption = {0, 0, w, std::min(h, captionHeight())};
    // The close box is a square inside the caption: with a line height of 16 the caption is 24
    // high and the side 18, so in a window 200 wide the box runs from x 178 to 196 and from y 3 to
    // 21.
    int side = parts.caption.bottom - 6;
    parts.close = closable ? RECT{w - side - 4, 3, w - 4, 3 + side} : RECT{0, 0, 0, 0};
    // In a window 40 high with a caption of 24, h - kTabHeight is 18; the strip then starts at 24
    // so that it does not cover the caption.
    parts.tabs = tabbed ? RECT{0, std::max<LONG>(parts.caption.bottom, h - kTabHeight), w, h} : RECT{0, 0, 0, 0};
    return parts;
}

} // namespace

CDockablePane::CDockablePane()
    : m_hIconSmall(nullptr), m_hIconBig(nullptr), m_dwControlBarStyle(0), m_bShown(FALSE), m_pTabHost(nullptr),
      m_pActiveTab(nullptr)
{
}

CDockablePane::~CDockablePane()
{
    // The group goes on without this pane: the next member hosts it.
    if (m_pTabHost) {
        auto& tabs = m_pTabHost->m_tabs;
        tabs.erase(std::remove(tabs.begin(), tabs.end(), this), tabs.end());
        if (m_pTabHost->m_pActiveTab == this) m_pTabHost->m_pActiveTab = m_pTabHost;
    }
    for (CDockablePane* tab : m_tabs)
        if (tab != this) tab->m_pTabHost = nullptr;
}

BOOL CDockablePane::Create(LPCWSTR lpszCaption, CWnd* pParentWnd, const RECT& rect, BOOL, UINT nID, DWORD dwStyle,
                           DWORD, DWORD dwControlBarStyle)
{
    if (!pParentWnd || !pParentWnd->GetSafeHwnd()) return FALSE;
    m_dwControlBarStyle = dwControlBarStyle;
    DWORD side = dwStyle & CBRS_ALIGN_ANY;
    bool across = side & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    m_nThickness = across ? rect.bottom - rect.top : rect.right - rect.left;
    DWORD wndStyle = (dwStyle & (WS_VISIBLE | WS_DISABLED)) | WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (!CreateEx(0, nullptr, lpszCaption, wndStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd->m_hWnd, reinterpret_cast<HMENU>((UINT_PTR)nID)))
        return FALSE;
    m_bShown = (wndStyle & WS_VISIBLE) != 0;
    // The non-client parts are measured again now that our procedure sees the window.
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RegisterWithFrame(side);
    return TRUE;
}

// Tells whether the pane is meant to be shown, not whether its window is up: a tab hidden behind
// the active one still counts as visible.
BOOL CDockablePane::IsVisible() const
{
    return m_hWnd && m_bShown;
}

// Records the wish in m_bShown, then lets the group settle which member's window is up. With tabs
// A, B and C, all shown and B active, hiding B brings up A, the first shown one in m_tabs. When no
// member is shown, m_pActiveTab becomes null and the loop hides all their windows.
void CDockablePane::ShowPane(BOOL bShow, BOOL bDelay, BOOL bActivate)
{
    if (!m_hWnd) return;
    m_bShown = bShow;
    CDockablePane* host = m_pTabHost ? m_pTabHost : (m_tabs.empty() ? nullptr : this);
    if (!host) {
        CBasePane::ShowPane(bShow, bDelay, bActivate);
        return;
    }
    // In a group only the active shown member has its window up.
    if (bShow) host->m_pActiveTab = this;
    if (!host->m_pActiveTab || !host->m_pActiveTab->m_bShown) {
        host->m_pActiveTab = nullptr;
        for (CDockablePane* tab : host->m_tabs)
            if (tab->m_bShown) {
                host->m_pActiveTab = tab;
                break;
            }
    }
    for (CDockablePane* tab : host->m_tabs) {
        bool up = tab == host->m_pActiveTab;
        ::ShowWindow(tab->m_hWnd, up ? (bActivate && tab == this ? SW_SHOW : SW_SHOWNOACTIVATE) : SW_HIDE);
        // The frame change has Windows send WM_NCCALCSIZE again: the group may have gained its tab
        // strip while this window was hidden, and the client area must make room for it.
        if (up) ::SetWindowPos(tab->m_hWnd, nullptr, 0, 0, 0, 0,
                               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    if (!bDelay)
        if (CDockingManager* manager = CDockingManager::FromFrame(::GetParent(m_hWnd))) kvpane::layOut(manager);
}

void CDockablePane::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    (bBigIcon ? m_hIconBig : m_hIconSmall) = hIcon;
    if (m_hWnd) ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

CDockablePane* CDockablePane::AttachToTabWnd(CDockablePane* pTabControlBarAttachTo, AFX_DOCK_METHOD, BOOL bSetActive,
                                             CDockablePane** ppTabbedControlBar)
{
    if (!m_hWnd || !pTabControlBarAttachTo || !pTabControlBarAttachTo->m_hWnd) return nullptr;
    CDockingManager* manager = CDockingManager::FromFrame(::GetParent(m_hWnd));
    if (!manager || !manager->AttachToTabWnd(this, pTabControlBarAttachTo)) return nullptr;
    // The lines below rely on the manager's successful attach having set m_pTabHost.
    CDockablePane* host = m_pTabHost;
    if (ppTabbedControlBar) *ppTabbedControlBar = host;
    // Set here directly, because the ShowPane() call below may go to another member, which would
    // leave this pane marked as hidden.
    m_bShown = TRUE;
    if (bSetActive) host->m_pActiveTab = this;
    (host->m_pActiveTab ? host->m_pActiveTab : host)->ShowPane(TRUE, FALSE, FALSE);
    return host;
}

int CDockablePane::CalcThickness(int nLength) const
{
    return CBasePane::CalcThickness(nLength);
}

LRESULT CDockablePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CDockablePane* host = m_pTabHost ? m_pTabHost : this;
    bool tabbed = host->m_tabs.size() > 1;
    bool closable = (m_dwControlBarStyle & AFX_CBRS_CLOSE) != 0;
    switch (message) {
    // With wParam set, lParam holds NCCALCSIZE_PARAMS, whose first rectangle is the new window;
    // otherwise it is a plain RECT. Either is shrunk in place to the client area. The min and max
    // keep top from passing bottom in a window lower than its parts.
    case WM_NCCALCSIZE: {
        RECT* rc = &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
        if (!wParam) rc = reinterpret_cast<RECT*>(lParam);
        rc->top = std::min(rc->bottom, rc->top + captionHeight());
        if (tabbed) rc->bottom = std::max(rc->top, rc->bottom - kTabHeight);
        return 0;
    }
    case WM_NCHITTEST: {
        RECT wr;
        GetWindowRect(&wr);
        // Screen coordinates are signed: on a monitor left of the primary one x is negative, hence
        // the casts to short.
        POINT pt = {(short)LOWORD(lParam) - wr.left, (short)HIWORD(lParam) - wr.top};
        NcParts parts = ncParts(m_hWnd, closable, tabbed);
        if (PtInRect(&parts.close, pt)) return HTCLOSE;
        if (PtInRect(&parts.caption, pt)) return HTCAPTION;
        // HTBORDER serves as the code for the tab strip; WM_NCLBUTTONDOWN reads it that way.
        if (PtInRect(&parts.tabs, pt)) return HTBORDER;
        return HTCLIENT;
    }
    case WM_NCLBUTTONDOWN: {
        // Handled here: the default would move the window or close (destroy) it.
        if (wParam == HTCLOSE) {
            ShowPane(FALSE, FALSE, FALSE);
        } else if (wParam == HTBORDER && tabbed) {
            RECT wr;
            GetWindowRect(&wr);
            int x = (short)LOWORD(lParam) - wr.left;
            int n = (int)host->m_tabs.size();
            // Three tabs in a width of 300: x = 250 gives 250 * 3 / 300 = 2, the third tab. The
            // clamp takes care of positions at or past the edges, the max of a zero width.
            int i = std::clamp<int>(x * n / std::max(1, (int)(wr.right - wr.left)), 0, n - 1);
            host->m_tabs[i]->ShowPane(TRUE, FALSE, TRUE);
        } else if (wParam == HTCAPTION) {
            ::SetFocus(m_hWnd);
        }
        return 0;
    }
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
        return 0;
    case WM_SETTEXT: {
        LRESULT r = CBasePane::WindowProc(message, wParam, lParam);
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return r;
    }
    // The default procedure would draw a standard frame over ours on activation.
    case WM_NCACTIVATE:
        return TRUE;
    case WM_NCPAINT: {
        HDC hdc = ::GetWindowDC(m_hWnd);
        NcParts parts = ncParts(m_hWnd, closable, tabbed);
        bool active = ::GetFocus() && (::GetFocus() == m_hWnd || ::IsChild(m_hWnd, ::GetFocus()));
        kvpane::fill(hdc, parts.caption, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        RECT text = parts.caption;
        text.left += 4;
        if (HICON icon = m_hIconSmall ? m_hIconSmall : m_hIconBig) {
            int side = 16;
            DrawIconEx(hdc, text.left, (text.bottom - side) / 2, icon, side, side, 0, nullptr, DI_NORMAL);
            text.left += side + 4;
        }
        if (closable) text.right = parts.close.left - 2;
        CString title;
        GetWindowText(title);
        COLORREF ink = GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
        kvpane::text(hdc, title, text, ink, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        if (closable) kvpane::text(hdc, L"x", parts.close, ink, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        if (tabbed) {
            kvpane::fill(hdc, parts.tabs, GetSysColor(COLOR_BTNFACE));
            int n = (int)host->m_tabs.size();
            int w = parts.tabs.right - parts.tabs.left;
            for (int i = 0; i < n; i++) {
                CDockablePane* tab = host->m_tabs[i];
                // Neighbours share an edge, so rounding leaves no gap: 100 split in three gives
                // 0-33, 33-66 and 66-100.
                RECT rc = {parts.tabs.left + w * i / n, parts.tabs.top, parts.tabs.left + w * (i + 1) / n,
                           parts.tabs.bottom};
                if (tab == host->m_pActiveTab) kvpane::fill(hdc, rc, GetSysColor(COLOR_WINDOW));
                kvpane::frame(hdc, rc, GetSysColor(COLOR_BTNSHADOW));
                CString label;
                tab->GetWindowText(label);
                kvpane::text(hdc, label, rc, GetSysColor(COLOR_BTNTEXT),
                             DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS);
            }
        }
        ::ReleaseDC(m_hWnd, hdc);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        LRESULT r = CBasePane::WindowProc(message, wParam, lParam);
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return r;
    }
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(&rc);
        kvpane::fill(reinterpret_cast<HDC>(wParam), rc, GetSysColor(COLOR_WINDOW));
        return TRUE;
    }
    default:
        return CBasePane::WindowProc(message, wParam, lParam);
    }
}
