// CMFCTabCtrl: pages under a strip of tabs drawn by the control.
#include "kvafx.h"
#include "kvpanedraw.h"
#include <algorithm>

// Hosts page windows as children and draws the strip of tabs itself, at the top or the bottom.
// m_tabs holds the pages with their tab rectangles, which layoutTabs fills in and both painting
// and hit testing read; m_iActive is -1 until the first tab comes. Adding or choosing a tab and
// resizing all go through RecalcLayout, which places the tabs but sizes only the active page. A
// hidden page therefore gets its size when SetActiveTab chooses it.
IMPLEMENT_DYNAMIC(CMFCTabCtrl, CWnd)

namespace {

const int kStripHeight = 22;
const int kTabPadding = 16;
const int kActiveBar = 3;

} // namespace

CMFCTabCtrl::CMFCTabCtrl() : m_iActive(-1), m_location(LOCATION_BOTTOM)
{
}

CMFCTabCtrl::~CMFCTabCtrl() = default;

BOOL CMFCTabCtrl::Create(Style, const RECT& rect, CWnd* pParentWnd, UINT nID, Location location, BOOL)
{
    if (!pParentWnd || !pParentWnd->GetSafeHwnd()) return FALSE;
    m_location = location;
    // WS_CLIPCHILDREN keeps the background fill in paint from drawing over the page.
    return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, pParentWnd, nID);
}

void CMFCTabCtrl::AddTab(CWnd* pTabWnd, LPCWSTR lpszTabLabel, UINT uiImageId, BOOL)
{
    if (!pTabWnd || !pTabWnd->GetSafeHwnd()) return;
    // A page must live in the control so that it moves and hides with it.
    if (::GetParent(pTabWnd->m_hWnd) != m_hWnd) ::SetParent(pTabWnd->m_hWnd, m_hWnd);
    m_tabs.push_back(Tab{pTabWnd, lpszTabLabel ? lpszTabLabel : L"", uiImageId, RECT{0, 0, 0, 0}});
    // The first page becomes active; later ones are added hidden and leave the active page as it
    // is.
    if (m_iActive < 0) SetActiveTab(0);
    else pTabWnd->ShowWindow(SW_HIDE);
    RecalcLayout();
}

CWnd* CMFCTabCtrl::GetTabWnd(int iTab) const
{
    return iTab >= 0 && iTab < GetTabsNum() ? m_tabs[iTab].pWnd : nullptr;
}

BOOL CMFCTabCtrl::GetTabLabel(int iTab, CString& strLabel) const
{
    if (iTab < 0 || iTab >= GetTabsNum()) return FALSE;
    strLabel = m_tabs[iTab].label;
    return TRUE;
}

BOOL CMFCTabCtrl::SetActiveTab(int iTab)
{
    if (iTab < 0 || iTab >= GetTabsNum()) return FALSE;
    m_iActive = iTab;
    // The layout comes first, so that the page has its place and size before it is shown.
    RecalcLayout();
    for (int i = 0; i < GetTabsNum(); i++)
        if (m_tabs[i].pWnd->GetSafeHwnd()) m_tabs[i].pWnd->ShowWindow(i == iTab ? SW_SHOW : SW_HIDE);
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return TRUE;
}

int CMFCTabCtrl::GetTabFromPoint(POINT pt) const
{
    // PtInRect leaves out the right and bottom edges, so adjoining tabs never both match.
    for (int i = 0; i < GetTabsNum(); i++)
        if (PtInRect(&m_tabs[i].rect, pt)) return i;
    return -1;
}

void CMFCTabCtrl::layoutTabs()
{
    RECT rc;
    GetClientRect(&rc);
    // In a client area 100 high, a bottom strip starts at 100 - 22 = 78; below 22 it starts at 0
    // and the tabs shrink to the client height.
    int top = m_location == LOCATION_TOP ? 0 : std::max(0L, rc.bottom - kStripHeight);
    int x = 2;
    for (Tab& tab : m_tabs) {
        // A label 40 wide makes a tab of 56, so the first tab spans 2 to 58 and the next starts at
        // 58.
        int w = kvpane::textSize(tab.label).cx + kTabPadding;
        tab.rect = {x, top, x + w, top + std::min<long>(kStripHeight, rc.bottom)};
        x += w;
    }
}

void CMFCTabCtrl::RecalcLayout()
{
    if (!m_hWnd) return;
    layoutTabs();
    CWnd* page = GetTabWnd(m_iActive);
    if (!page || !page->GetSafeHwnd()) return;
    RECT rc;
    GetClientRect(&rc);
    // The limits keep the page's height from going negative when the control is lower than the
    // strip.
    if (m_location == LOCATION_TOP) rc.top = std::min(rc.bottom, rc.top + kStripHeight);
    else rc.bottom = std::max(rc.top, rc.bottom - kStripHeight);
    page->SetWindowPos(nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMFCTabCtrl::paint(HDC hdc)
{
    RECT rc;
    GetClientRect(&rc);
    kvpane::fill(hdc, rc, GetSysColor(COLOR_BTNFACE));
    for (int i = 0; i < GetTabsNum(); i++) {
        const Tab& tab = m_tabs[i];
        kvpane::frame(hdc, tab.rect, GetSysColor(COLOR_BTNSHADOW));
        if (i == m_iActive) {
            // Window and face colours are nearly the same in some themes: the active tab also
            // gets a bar in the selection colour on its outer edge.
            RECT inner = tab.rect;
            // One pixel in, so that the frame just drawn stays visible.
            InflateRect(&inner, -1, -1);
            kvpane::fill(hdc, inner, GetSysColor(COLOR_WINDOW));
            RECT bar = inner;
            if (m_location == LOCATION_TOP) bar.bottom = std::min(bar.bottom, bar.top + kActiveBar);
            else bar.top = std::max(bar.top, bar.bottom - kActiveBar);
            kvpane::fill(hdc, bar, GetSysColor(COLOR_HIGHLIGHT));
        }
        kvpane::text(hdc, tab.label, tab.rect, GetSysColor(COLOR_BTNTEXT), DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
}

LRESULT CMFCTabCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        RecalcLayout();
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        break;
    case WM_ERASEBKGND:
        // paint fills the whole client area, so erasing first would only add flicker.
        return TRUE;
    case WM_PAINT:
        kvpane::onPaint(m_hWnd, [this](HDC hdc, const RECT&) { paint(hdc); });
        return 0;
    case WM_LBUTTONDOWN: {
        // The casts keep the sign: without them a coordinate of -1 would arrive as 65535.
        int i = GetTabFromPoint(POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)});
        if (i >= 0) SetActiveTab(i);
        return 0;
    }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
