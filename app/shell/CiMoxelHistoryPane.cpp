/*
 * Builds the docking pane's three message lists inside a bottom tab control and keeps that control
 * as large as the client area. OnCreate makes the tab control first, because the lists are created
 * as its children, and fetches each list through GetPage. One page number serves as list box id,
 * label index and tab index, so the page enumeration, the labels and the order of AddTab must stay
 * in step. When the pages exist, the shell site is installed unless there is one already.
 */
#include "CiMoxelHistoryPane.h"
#include "CiMoxelShellSite.h"
#include "PaneLookup.h"

IMPLEMENT_DYNAMIC(CiMoxelHistoryPane, CDockablePane)

BEGIN_MESSAGE_MAP(CiMoxelHistoryPane, CDockablePane)
    ON_WM_CREATE()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CiMoxelHistoryPane::CiMoxelHistoryPane() = default;
CiMoxelHistoryPane::~CiMoxelHistoryPane() = default;

CiMoxelHistoryCtrl* CiMoxelHistoryPane::GetPage(int nPage)
{
    switch (nPage) {
    case pageResults: return &m_wndResults;
    case pageDebug: return &m_wndDebug;
    case pageLog: return &m_wndLog;
    default: return nullptr;
    }
}

void CiMoxelHistoryPane::ActivatePage(int nPage)
{
    if (m_wndTabs.GetSafeHwnd() && nPage >= 0 && nPage < pageCount) m_wndTabs.SetActiveTab(nPage);
}

int CiMoxelHistoryPane::PageFromSitePage(int nSitePage)
{
    // The two enumerations are matched by name, so neither depends on the other's numbering. An
    // unknown page gives -1, for which GetPage returns null and ActivatePage does nothing.
    switch (nSitePage) {
    case CiXShellSite::ePageResults: return pageResults;
    case CiXShellSite::ePageLog: return pageLog;
    case CiXShellSite::ePageDebug: return pageDebug;
    default: return -1;
    }
}

int CiMoxelHistoryPane::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CDockablePane::OnCreate(lpCreateStruct) == -1) return -1;
    CRect client;
    GetClientRect(&client);
    if (!m_wndTabs.Create(CMFCTabCtrl::STYLE_3D, client, this, 1, CMFCTabCtrl::LOCATION_BOTTOM, FALSE)) return -1;
    // Tab stops: the engine lays columns out with tabs (counts, patch records), shown as boxes without.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY |
                        LBS_USETABSTOPS;
    static const wchar_t* const labels[pageCount] = {L"Results", L"Debug", L"Log"};
    const WPARAM font = reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT));
    for (int page = 0; page < pageCount; page++) {
        CiMoxelHistoryCtrl* list = GetPage(page);
        if (!list->Create(style, CRect(0, 0, 0, 0), &m_wndTabs, (UINT)page)) return -1;
        list->SendMessage(WM_SETFONT, font, FALSE);
        m_wndTabs.AddTab(list, labels[page], (UINT)(page + 2), TRUE);
    }
    // The script objects reach these pages through the program's shell site.
    if (!CiXShellSite::Get()) CiXShellSite::Install(&CiMoxelShellSite::Instance());
    return 0;
}

void CiMoxelHistoryPane::OnSize(UINT nType, int cx, int cy)
{
    CDockablePane::OnSize(nType, cx, cy);
    // A size message can arrive while the pane is still being created, before the tab control has
    // a window.
    if (m_wndTabs.GetSafeHwnd()) m_wndTabs.SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOACTIVATE | SWP_NOZORDER);
}

CiMoxelHistoryPane* CiMoxelHistoryPane::FindIn(CWnd* pFrame) { return KvFindDescendant<CiMoxelHistoryPane>(pFrame); }
