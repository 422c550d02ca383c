// CBasePane and CDockingManager: the bars of a frame and their layout.
#include "kvafx.h"
#include "kvpanedraw.h"
#include <algorithm>
#include <mutex>
#include <unordered_map>

// Lays out the bars around the edges of a frame window and gives what remains to the client
// window. A pane finds its CDockingManager through a table keyed by the parent window's handle, so
// the manager has to be created on the frame before panes register. The manager keeps the panes in
// m_panes, whose order is the order in which the layout cuts space from the frame. Pane and
// manager point at each other without owning each other, and whichever goes first clears the link.
// Docking and showing a pane lead to a new layout, while registering, adding or tabbing one does
// not.
IMPLEMENT_DYNAMIC(CBasePane, CWnd)

namespace {

// Guards only the table of managers below, not the panes or settings of a manager.
std::mutex s_managerLock;
std::unordered_map<HWND, CDockingManager*> s_managers;

// Reduces a style to a single side. With several bits set the first test wins, so a style that
// allows all sides gives the top.
DWORD sideOf(DWORD dwStyle)
{
    if (dwStyle & CBRS_ALIGN_TOP) return CBRS_ALIGN_TOP;
    if (dwStyle & CBRS_ALIGN_BOTTOM) return CBRS_ALIGN_BOTTOM;
    if (dwStyle & CBRS_ALIGN_LEFT) return CBRS_ALIGN_LEFT;
    if (dwStyle & CBRS_ALIGN_RIGHT) return CBRS_ALIGN_RIGHT;
    return 0;
}

// An ID that is no dock bar gives 0, which DockPane takes as a request to choose a side from the
// pane's enabled ones.
DWORD sideOfDockBar(UINT nDockBarID)
{
    switch (nDockBarID) {
    case AFX_IDW_DOCKBAR_TOP: return CBRS_ALIGN_TOP;
    case AFX_IDW_DOCKBAR_LEFT: return CBRS_ALIGN_LEFT;
    case AFX_IDW_DOCKBAR_RIGHT: return CBRS_ALIGN_RIGHT;
    case AFX_IDW_DOCKBAR_BOTTOM: return CBRS_ALIGN_BOTTOM;
    default: return 0;
    }
}

bool horizontal(DWORD side)
{
    return side == CBRS_ALIGN_TOP || side == CBRS_ALIGN_BOTTOM;
}

void place(CWnd* wnd, const RECT& rc)
{
    ::SetWindowPos(wnd->m_hWnd, nullptr, rc.left, rc.top, std::max(0L, rc.right - rc.left),
                   std::max(0L, rc.bottom - rc.top), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Cuts a strip of the given thickness from one side of rc; the strip is returned.
RECT cut(RECT& rc, DWORD side, int thickness)
{
    RECT strip = rc;
    int across = horizontal(side) ? rc.bottom - rc.top : rc.right - rc.left;
    // The strip is limited to what is left, so rc can shrink to nothing but never turn inside out.
    // Cutting 30 from the top of an area 600 high returns 0 to 30 and leaves 30 to 600; asking for
    // 700 would take all 600.
    thickness = std::clamp(thickness, 0, std::max(0, across));
    switch (side) {
    case CBRS_ALIGN_TOP: strip.bottom = rc.top + thickness; rc.top = strip.bottom; break;
    case CBRS_ALIGN_BOTTOM: strip.top = rc.bottom - thickness; rc.bottom = strip.top; break;
    case CBRS_ALIGN_LEFT: strip.right = rc.left + thickness; rc.left = strip.right; break;
    default: strip.left = rc.right - thickness; rc.right = strip.left; break;
    }
    return strip;
}

} // namespace

void kvpane::layOut(CDockingManager* manager)
{
    if (auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, manager->GetDockSiteFrameWnd())) frame->RecalcLayout();
    else manager->AdjustDockingLayout();
}

CBasePane::CBasePane() : m_dwAlignment(0), m_dwEnabledAlignment(0), m_nThickness(0), m_pDockManager(nullptr)
{
}

CBasePane::~CBasePane()
{
    // The window may be gone already (destroyed with its frame); the manager must still forget us.
    if (m_pDockManager) m_pDockManager->RemovePane(this);
}

// Tests the pane's own style bit and not whether it can be seen on screen, so bars of a frame that
// is still hidden take part in the layout.
BOOL CBasePane::IsVisible() const
{
    return m_hWnd && (GetStyle() & WS_VISIBLE);
}

// With bDelay the frame is not laid out again, which lets a caller show or hide several panes and
// do the layout once at the end.
void CBasePane::ShowPane(BOOL bShow, BOOL bDelay, BOOL bActivate)
{
    if (!m_hWnd) return;
    ShowWindow(bShow ? (bActivate ? SW_SHOW : SW_SHOWNOACTIVATE) : SW_HIDE);
    if (bDelay) return;
    if (CDockingManager* manager = CDockingManager::FromFrame(::GetParent(m_hWnd))) kvpane::layOut(manager);
}

void CBasePane::OnUpdateCmdUI(CCmdTarget*, BOOL)
{
}

int CBasePane::CalcThickness(int) const
{
    return m_nThickness;
}

// The window must already exist as a child of the frame, because the manager is looked up by its
// parent. Without a manager only the alignment is recorded.
void CBasePane::RegisterWithFrame(DWORD dwAlignment)
{
    m_dwAlignment = sideOf(dwAlignment);
    if (CDockingManager* manager = CDockingManager::FromFrame(::GetParent(m_hWnd))) manager->AddPane(this);
}

LRESULT CBasePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // RemovePane clears m_pDockManager, so the destructor will not remove the pane a second time.
    if (message == WM_NCDESTROY && m_pDockManager) m_pDockManager->RemovePane(this);
    if (message == WM_IDLEUPDATECMDUI) {
        // The frame's route decides, so that the active view and document get their say.
        if (IsVisible()) OnUpdateCmdUI(CWnd::FromHandle(::GetParent(m_hWnd)), (BOOL)wParam);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

CDockingManager::CDockingManager()
    : m_pFrame(nullptr), m_hWndClient(nullptr), m_dwEnabledDocking(0), m_dwAutoHide(0), m_rectClient{0, 0, 0, 0}
{
}

CDockingManager::~CDockingManager()
{
    // Panes may outlive the manager; without this their destructors would call RemovePane on an
    // object that is gone.
    for (CBasePane* pane : m_panes) pane->m_pDockManager = nullptr;
    std::lock_guard<std::mutex> lock(s_managerLock);
    // Searches by value because Create may have registered this manager under more than one
    // window.
    for (auto it = s_managers.begin(); it != s_managers.end();)
        it = it->second == this ? s_managers.erase(it) : std::next(it);
}

BOOL CDockingManager::Create(CWnd* pParentWnd)
{
    if (!pParentWnd || !pParentWnd->GetSafeHwnd()) return FALSE;
    m_pFrame = pParentWnd;
    std::lock_guard<std::mutex> lock(s_managerLock);
    s_managers[pParentWnd->m_hWnd] = this;
    return TRUE;
}

CDockingManager* PASCAL CDockingManager::FromFrame(HWND hWndFrame)
{
    std::lock_guard<std::mutex> lock(s_managerLock);
    auto it = s_managers.find(hWndFrame);
    return it == s_managers.end() ? nullptr : it->second;
}

// Sides add up over calls and are not taken away again; bits other than the alignment ones are
// ignored.
BOOL CDockingManager::EnableDocking(DWORD dwDockStyle)
{
    m_dwEnabledDocking |= dwDockStyle & CBRS_ALIGN_ANY;
    return TRUE;
}

BOOL CDockingManager::EnableAutoHidePanes(DWORD dwStyle)
{
    m_dwAutoHide |= dwStyle & CBRS_ALIGN_ANY;
    return TRUE;
}

// A pane belongs to one manager at a time, so it is taken out of its former one first. Adding it
// twice returns FALSE and keeps its place in the order.
BOOL CDockingManager::AddPane(CBasePane* pWnd)
{
    if (!pWnd || std::find(m_panes.begin(), m_panes.end(), pWnd) != m_panes.end()) return FALSE;
    if (pWnd->m_pDockManager) pWnd->m_pDockManager->RemovePane(pWnd);
    m_panes.push_back(pWnd);
    pWnd->m_pDockManager = this;
    return TRUE;
}

// Also runs from the pane's destructor, so pWnd is only compared by address in the loop. Erasing
// it from m_panes first matters: the runtime class test then never touches a pane that is being
// destroyed.
void CDockingManager::RemovePane(CBasePane* pWnd)
{
    if (pWnd && pWnd->m_pDockManager == this) pWnd->m_pDockManager = nullptr;
    m_panes.erase(std::remove(m_panes.begin(), m_panes.end(), pWnd), m_panes.end());
    for (CBasePane* other : m_panes) {
        CDockablePane* pane = DYNAMIC_DOWNCAST(CDockablePane, other);
        if (!pane) continue;
        auto& tabs = pane->m_tabs;
        tabs.erase(std::remove(tabs.begin(), tabs.end(), pWnd), tabs.end());
        // If the removed pane was the active tab, the first remaining one takes over.
        if (pane->m_pActiveTab == pWnd) pane->m_pActiveTab = tabs.empty() ? nullptr : tabs.front();
        if (pane->m_pTabHost == pWnd) pane->m_pTabHost = nullptr;
    }
}

BOOL CDockingManager::DockPane(CBasePane* pBar, UINT nDockBarID, LPCRECT lpRect)
{
    if (!pBar || !pBar->m_hWnd) return FALSE;
    DWORD side = nDockBarID ? sideOfDockBar(nDockBarID) : pBar->m_dwAlignment;
    // A pane that has no side yet gets the first one it accepts. If that is still 0, the test
    // below fails and nothing changes.
    if (!side) side = sideOf(pBar->m_dwEnabledAlignment);
    // A side neither the frame nor the pane accepts would put the pane where nobody asked.
    if (!(m_dwEnabledDocking & side) || !(pBar->m_dwEnabledAlignment & side)) return FALSE;
    pBar->m_dwAlignment = side;
    if (lpRect) {
        // Only the size across the side counts: a rectangle 200 wide and 300 high gives a
        // thickness of 200 on the left and 300 at the top. An empty or inverted one keeps the old
        // thickness.
        int across = horizontal(side) ? lpRect->bottom - lpRect->top : lpRect->right - lpRect->left;
        if (across > 0) pBar->m_nThickness = across;
    }
    // Docking again moves the pane to the end of the docking order.
    m_panes.erase(std::remove(m_panes.begin(), m_panes.end(), pBar), m_panes.end());
    m_panes.push_back(pBar);
    kvpane::layOut(this);
    return TRUE;
}

BOOL CDockingManager::AttachToTabWnd(CDockablePane* pTabbed, CDockablePane* pHost)
{
    if (!pTabbed || !pHost || pTabbed == pHost || !pTabbed->m_hWnd || !pHost->m_hWnd) return FALSE;
    // Groups are one level deep. Attaching C to B when B is already a tab of A puts C into A's
    // group.
    if (pHost->m_pTabHost) pHost = pHost->m_pTabHost;
    if (pTabbed->m_pTabHost == pHost) return TRUE;
    // A pane that hosts a group of its own would take its group along; that is not offered.
    if (pTabbed->m_tabs.size() > 1) return FALSE;
    if (pTabbed->m_pTabHost) {
        auto& old = pTabbed->m_pTabHost->m_tabs;
        old.erase(std::remove(old.begin(), old.end(), pTabbed), old.end());
    }
    // The host is the first entry of its own list, so m_tabs covers the whole group. That is why a
    // size of 1 does not count as hosting others in the test above.
    if (pHost->m_tabs.empty()) pHost->m_tabs.push_back(pHost);
    pHost->m_tabs.push_back(pTabbed);
    pTabbed->m_tabs.clear();
    pTabbed->m_pTabHost = pHost;
    // The tab takes over the host's side, so both agree on where the group is docked. The windows
    // do not move until the next layout.
    pTabbed->m_dwAlignment = pHost->m_dwAlignment;
    if (!pHost->m_pActiveTab) pHost->m_pActiveTab = pHost;
    return TRUE;
}

// Works on one rectangle that shrinks with each cut, so the order of the steps decides who gets
// the corners. Bars come first and span the full width, then the sides with docking panes, and the
// client window gets the rest.
void CDockingManager::AdjustDockingLayout()
{
    if (!m_pFrame || !m_pFrame->m_hWnd) return;
    RECT rc;
    ::GetClientRect(m_pFrame->m_hWnd, &rc);
    int width = rc.right - rc.left;
    // Bars across the whole frame first: top ones in order, then bottom ones that do not dock.
    for (CBasePane* bar : m_panes) {
        if (bar->IsKindOf(RUNTIME_CLASS(CDockablePane)) || !bar->IsVisible()) continue;
        // Each bar cuts from what earlier ones left: two top bars 30 and 20 thick end up at 0 to
        // 30 and 30 to 50. Other bars on the left or right are not placed here.
        if (bar->m_dwAlignment == CBRS_ALIGN_TOP || bar->m_dwAlignment == CBRS_ALIGN_BOTTOM)
            place(bar, cut(rc, bar->m_dwAlignment, bar->CalcThickness(width)));
    }
    // Docking panes: one strip per side, in the order the sides were first docked; the groups
    // showing on a side share its strip along its length.
    std::vector<DWORD> sides;
    // Runs parallel to sides: groups[i] holds the panes that share sides[i].
    std::vector<std::vector<CDockablePane*>> groups;
    for (CBasePane* bar : m_panes) {
        CDockablePane* pane = DYNAMIC_DOWNCAST(CDockablePane, bar);
        // Tabs are skipped because their host places them.
        if (!pane || pane->m_pTabHost || !pane->m_dwAlignment) continue;
        bool shown = pane->IsVisible();
        // One visible tab is enough to keep the group's space, even when the host itself is
        // hidden.
        for (CDockablePane* tab : pane->m_tabs) shown = shown || tab->IsVisible();
        if (!shown) continue;
        auto at = std::find(sides.begin(), sides.end(), pane->m_dwAlignment);
        if (at == sides.end()) {
            sides.push_back(pane->m_dwAlignment);
            groups.emplace_back();
            at = sides.end() - 1;
        }
        groups[at - sides.begin()].push_back(pane);
    }
    for (size_t i = 0; i < sides.size(); i++) {
        DWORD side = sides[i];
        // Measured after the earlier sides were cut, so a side docked earlier keeps its full
        // length and a later one fits between.
        int length = horizontal(side) ? rc.right - rc.left : rc.bottom - rc.top;
        int thickness = 0;
        // The thickest group sets the strip for all groups on that side.
        for (CDockablePane* pane : groups[i]) thickness = std::max(thickness, pane->CalcThickness(length));
        RECT strip = cut(rc, side, thickness);
        int n = (int)groups[i].size();
        for (int k = 0; k < n; k++) {
            RECT slot = strip;
            if (horizontal(side)) {
                // Both edges come from the same formula, so neighbours meet without gaps or
                // overlap. A length of 100 for three groups gives 0 to 33, 33 to 66 and 66 to 100.
                slot.left = strip.left + length * k / n;
                slot.right = strip.left + length * (k + 1) / n;
            } else {
                slot.top = strip.top + length * k / n;
                slot.bottom = strip.top + length * (k + 1) / n;
            }
            CDockablePane* host = groups[i][k];
            if (host->m_tabs.empty()) {
                place(host, slot);
                continue;
            }
            // All tabs get the same rectangle, hidden ones included, so a tab shown later is
            // already in place.
            for (CDockablePane* tab : host->m_tabs) place(tab, slot);
        }
    }
    // Recorded even when there is no client window to move.
    m_rectClient = rc;
    if (m_hWndClient && ::IsWindow(m_hWndClient))
        ::SetWindowPos(m_hWndClient, nullptr, rc.left, rc.top, std::max(0L, rc.right - rc.left),
                       std::max(0L, rc.bottom - rc.top), SWP_NOZORDER | SWP_NOACTIVATE);
}
