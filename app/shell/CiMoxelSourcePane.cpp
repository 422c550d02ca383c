/*
 * Fills a docking pane with one agent's window. Creating the pane collects the application's
 * agents and offers them in list order to AddAgentWindow, which keeps the first window that has a
 * live handle in m_pWndAgent. Size and focus changes are then passed on to that window. The
 * pointer stays null when no agent gives one, and the pane then stands empty.
 */
#include "CiMoxelSourcePane.h"
#include "CiMoxelAgent.h"
#include "CiMoxelApp.h"
#include "CiMoxelCommandPane.h"

IMPLEMENT_DYNAMIC(CiMoxelSourcePane, CDockablePane)

BEGIN_MESSAGE_MAP(CiMoxelSourcePane, CDockablePane)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CiMoxelSourcePane::CiMoxelSourcePane() = default;

CiMoxelSourcePane::~CiMoxelSourcePane() { m_pWndAgent = nullptr; }

CiMoxelAgent* CiMoxelSourcePane::AddAgentWindow(CiMoxelAgent* const* ppAgents, int nAgents)
{
    CiMoxelAgent* owner = nullptr;
    for (int i = 0; i < nAgents && !owner; i++) {
        CiMoxelAgent* agent = ppAgents[i];
        if (!agent) continue;
        CWnd* wnd = agent->CreateDataWindow(this, 1);
        // An agent without a live window is passed over, so the next one gets its turn.
        if (!wnd || !wnd->GetSafeHwnd()) continue;
        m_pWndAgent = wnd;
        agent->m_hDataWindow = wnd->GetSafeHwnd();
        owner = agent;
    }
    TRACE(L"\n%d agent windows added to m_wndAgentWindows.", 0);
    if (owner) CiMoxelCommandPane::LayoutChild(this, m_pWndAgent);
    return owner;
}

int CiMoxelSourcePane::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CDockablePane::OnCreate(lpCreateStruct) == -1) return -1;
    // The pane is made even when no agent offers a window.
    CiMoxelApp* app = CiMoxelApp::Get();
    // Returning -1 here would destroy the pane, so a missing application only leaves it empty.
    if (!app) return 0;
    CArray<CiMoxelAgent*, CiMoxelAgent*> agents;
    for (POSITION pos = app->m_agents.GetHeadPosition(); pos;)
        if (auto* agent = dynamic_cast<CiMoxelAgent*>(app->m_agents.GetNext(pos))) agents.Add(agent);
    AddAgentWindow(agents.GetData(), (int)agents.GetSize());
    return 0;
}

void CiMoxelSourcePane::OnSize(UINT nType, int cx, int cy)
{
    CDockablePane::OnSize(nType, cx, cy);
    CiMoxelCommandPane::LayoutChild(this, m_pWndAgent);
}

void CiMoxelSourcePane::OnSetFocus(CWnd* pOldWnd)
{
    CDockablePane::OnSetFocus(pOldWnd);
    // Posted: the hosted window takes the focus itself once this focus change is over.
    if (m_pWndAgent && m_pWndAgent->GetSafeHwnd()) m_pWndAgent->PostMessage(WM_SETFOCUS, 0, 0);
}

// TRUE reports the background as already erased, so resizing doesn't flash it behind the hosted
// window.
BOOL CiMoxelSourcePane::OnEraseBkgnd(CDC*) { return TRUE; }
