// The agent pick dialog.
#include "CiMoxelAgentPickDlg.h"
#include "CiMoxelAgentPickDlgIds.h"
#include "CiMoxelApp.h"
#include "CiMoxelAgent.h"

// Lets the user choose one agent from the caller's candidates or from all loaded ones.
// OnInitDialog fills the list and ties each line to its agent pointer, and OnOK reads that pointer
// back into m_pAgent, so the choice does not depend on line numbers. A double-click takes the same
// path as OK. The agents stay owned elsewhere; the dialog only passes pointers.
IMPLEMENT_DYNAMIC(CiMoxelAgentPickDlg, CDialogEx)

CiMoxelAgentPickDlg::CiMoxelAgentPickDlg(CWnd* pParent)
    : CDialogEx(IDD_AGENT_PICK, pParent), m_pAgent(nullptr), m_bHideNote(false), m_pOwnerWnd(pParent)
{
}

CiMoxelAgentPickDlg::~CiMoxelAgentPickDlg() = default;

BEGIN_MESSAGE_MAP(CiMoxelAgentPickDlg, CDialogEx)
    ON_LBN_DBLCLK(IDC_AGENTPICK_LIST, &CiMoxelAgentPickDlg::OnListDblClk)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CiMoxelAgentPickDlg::GetLoadedAgents(CObArray& agents)
{
    agents.RemoveAll();
    CiMoxelApp* app = CiMoxelApp::Get();
    if (!app)
        return;
    for (POSITION pos = app->m_agents.GetHeadPosition(); pos;)
        agents.Add(app->m_agents.GetNext(pos));
}

void CiMoxelAgentPickDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_AGENTPICK_LIST, m_list);
}

BOOL CiMoxelAgentPickDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // Must be decided before the fill below, which makes m_candidates non-empty.
    m_bAllAgents = m_candidates.GetSize() == 0;
    if (m_bAllAgents)
        GetLoadedAgents(m_candidates);

    int select = -1;
    for (INT_PTR i = 0; i < m_candidates.GetSize(); i++) {
        auto* agent = static_cast<CiMoxelAgent*>(m_candidates[i]);
        int line = m_list.AddString(agent->GetName() + L" - " + agent->GetDescription());
        m_list.SetItemDataPtr(line, agent);
        if (agent == m_pAgent && select < 0)
            select = line;
    }
    if (m_bAllAgents) {
        int line = m_list.AddString(L"<No Connector>");
        m_list.SetItemDataPtr(line, nullptr);
        // With all agents listed, a null or unlisted m_pAgent preselects "<No Connector>"; with
        // the caller's own candidates the first line is taken instead.
        if (select < 0)
            select = line;
    }
    if (select < 0 && m_list.GetCount() > 0)
        select = 0;
    m_list.SetCurSel(select);
    if (m_bHideNote) {
        if (CWnd* note = GetDlgItem(IDC_AGENTPICK_NOTE))
            note->ShowWindow(SW_HIDE);
    }
    return TRUE;
}

void CiMoxelAgentPickDlg::OnOK()
{
    int line = m_list.GetCurSel();
    if (line < 0)
        return; // nothing chosen yet: the dialog stays
    m_pAgent = static_cast<CiMoxelAgent*>(m_list.GetItemDataPtr(line));
    CDialogEx::OnOK();
}

void CiMoxelAgentPickDlg::OnListDblClk()
{
    OnOK();
}

void CiMoxelAgentPickDlg::OnDestroy()
{
    CDialogEx::OnDestroy();
    // The dialog may have been opened over a window that lost the focus to it: give it back.
    CWnd* parent = m_pOwnerWnd ? m_pOwnerWnd : GetParent();
    // The window may already be gone by now, so its handle is checked before it gets the focus.
    if (parent && ::IsWindow(parent->GetSafeHwnd()))
        parent->SetFocus();
}
