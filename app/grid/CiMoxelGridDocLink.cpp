// CiMoxelGridDoc: the Data Link command: the agent's own dialog edits the link, table properties and
// columns; what it changed is recorded as the statements that repeat it.
#include "CiMoxelGridDoc.h"

#include "CiMoxelAgent.h"
#include "CiMoxelCug.h"
#include "CiMoxelGridView.h"
#include "CiMoxelPropDesc.h"
#include "MoxelGridPrivate.h"
#include "MoxelGridRecord.h"
#include "MoxelHelperScript.h"

namespace {

// The agent's resources are the ones its dialog is made from; the program's come back however the
// dialog ends.
struct AgentResources {
    explicit AgentResources(HINSTANCE agent) : m_saved(AfxGetResourceHandle())
    {
        if (agent)
            AfxSetResourceHandle(agent);
    }
    ~AgentResources() { AfxSetResourceHandle(m_saved); }
    AgentResources(const AgentResources&) = delete;
    AgentResources& operator=(const AgentResources&) = delete;
    HINSTANCE m_saved;
};


IRb linkItem(IRbl& links, int n)
{
    return links.count() > n ? links.getat(n) : IRb();
}

// The statements that turn the old properties into the new ones on the variable, then the one that
// gives them back to the grid ("Grid.LinkProperties").
void recordChanged(const IRb& now, const IRb& before, const wchar_t* variable, const wchar_t* member,
                   const CiMoxelPropDesc* table)
{
    if (now == before)
        return;
    const bool js = moxelgrid::recordsJScript();
    const CString prefix = js ? L"var " : L"Set ";
    LogProperty(now, before, prefix + variable + L"=Grid." + member, variable, nullptr, table, true, IRb());
    const CString statement = (js ? L"" : L"Set ") + CString(L"Grid.") + member + L"=" + variable;
    moxelgrid::recordStatement(statement);
}

} // namespace

bool CiMoxelGridDoc::DataLinkEnabled()
{
    CiMoxelCug* grid = GetGridCtrl();
    return grid && !grid->m_GI->m_editInProgress && m_pAgent;
}

void CiMoxelGridDoc::OnUpdateDataLink(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(DataLinkEnabled());
}

void CiMoxelGridDoc::OnDataLink()
{
    if (!GetGridCtrl() || !m_pAgent)
        return;
    IRbl columnsBefore;
    columnsBefore.copy(m_columns);
    if (CiMoxelGridView* view = GetGridView())
        view->SetFocus();
    const IRb linkBefore = linkItem(m_links, 0), tableBefore = linkItem(m_links, 1);
    bool changed = false;
    {
        moxelgrid::AgentHoldsLists holding(m_bAgentCalls);
        AgentResources resources(m_pAgent->m_hModule);
        changed = m_pAgent->OnDataLinkProperties(&m_links, &m_rows, &m_columns);
    }
    if (!changed) {
        invalidateCells();
        RedrawGrid(false);
        return;
    }
    const CiMoxelPropDesc* linkTable = nullptr;
    const CiMoxelPropDesc* tableTable = nullptr;
    m_pAgent->GetPropDesc(&linkTable, &tableTable);
    if (!(m_columns == columnsBefore))
        LogPropertyList(m_columns, columnsBefore, colIndex, Moxel::apdColumn);
    recordChanged(linkItem(m_links, 0), linkBefore, L"propLink", L"LinkProperties", linkTable);
    recordChanged(linkItem(m_links, 1), tableBefore, L"propTable", L"TableProperties", tableTable);
    RefreshGrid(true, true, true, true);
}
