// The application services the document manager and the macro list use.
#include "CiMoxelDocHost.h"
#include "CiMoxelAgent.h"
#include "CiXShellSite.h"
#include "QSAppServices.h"

CiMoxelAgent* CiMoxelDocHost::FindAgentByClass(const CString& name)
{
    CiXShellSite* site = CiXShellSite::Get();
    CiMoxelAgent* agent = site ? site->FindAgent(name) : nullptr;
    return agent && CString(agent->GetRuntimeClass()->m_lpszClassName) == name ? agent : nullptr;
}

CiMoxelAgent* CiMoxelDocHost::FindAgentByDisplayName(const CString& name)
{
    CiXShellSite* site = CiXShellSite::Get();
    CiMoxelAgent* agent = site ? site->FindAgent(name) : nullptr;
    return agent && agent->GetName() == name ? agent : nullptr;
}

CiMoxelAgent* CiMoxelDocHost::PickAgentForFile(const CString&)
{
    TRACE("no agent list yet\n");
    return nullptr;
}

void CiMoxelDocHost::GetAgents(CPtrArray& agents)
{
    agents.RemoveAll();
}

void CiMoxelDocHost::PrintStatus(const CString& text, bool status, bool box, bool history, bool error)
{
    int flags = (status ? CQSAppServices::outStatus : 0) | (box ? CQSAppServices::outBox : 0) |
                (history ? CQSAppServices::outPane : 0) | (error ? CQSAppServices::outError : 0);
    CQSAppServices::Get()->Output(text, flags);
}

void CiMoxelDocHost::SetRunDocument(CDocument*)
{
    TRACE("no run document yet\n");
}

void CiMoxelDocHost::SetPendingProcedure(const CString&)
{
    TRACE("no pending procedure yet\n");
}
