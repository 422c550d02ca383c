// The application services the document manager and the macro list use: the application object's
// when the program runs, else the script framework's seams (the shell site's agents, the services'
// output), which a test program installs.
#include "CiMoxelDocHost.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelApp.h"
#include "CiXShellSite.h"
#include "QSAppServices.h"

CiMoxelAgent* CiMoxelDocHost::FindAgentByClass(const CString& name)
{
    if (CiMoxelApp* app = CiMoxelApp::Get()) return app->FindAgent(name, false);
    CiXShellSite* site = CiXShellSite::Get();
    CiMoxelAgent* agent = site ? site->FindAgent(name) : nullptr;
    return agent && CString(agent->GetRuntimeClass()->m_lpszClassName) == name ? agent : nullptr;
}

CiMoxelAgent* CiMoxelDocHost::FindAgentByDisplayName(const CString& name)
{
    CiMoxelAgent* agent = nullptr;
    if (CiMoxelApp* app = CiMoxelApp::Get()) {
        agent = app->FindAgent(name, true);
    } else if (CiXShellSite* site = CiXShellSite::Get()) {
        agent = site->FindAgent(name);
    }
    return agent && agent->GetName() == name ? agent : nullptr;
}

CiMoxelAgent* CiMoxelDocHost::PickAgentForFile(const CString& path)
{
    // Without the application object no agent is loaded.
    CiMoxelApp* app = CiMoxelApp::Get();
    return app ? app->PickAgentForFile(path) : nullptr;
}

void CiMoxelDocHost::GetAgents(CPtrArray& agents)
{
    agents.RemoveAll();
    CiMoxelApp* app = CiMoxelApp::Get();
    if (!app) return;
    // The list holds the last loaded agent at its head.
    for (POSITION pos = app->m_agents.GetTailPosition(); pos;) agents.Add(app->m_agents.GetPrev(pos));
}

void CiMoxelDocHost::PrintStatus(const CString& text, bool status, bool box, bool history, bool error)
{
    // The program's results callback is the application's output; a test installs its own.
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    if (manager && manager->m_pfnResults) {
        manager->Results(text, status, box, history, error, false);
        return;
    }
    if (CiMoxelApp::Get()) {
        CiMoxelApp::PrintStatus(text, status, box, history, error, false);
        return;
    }
    int flags = (status ? CQSAppServices::outStatus : 0) | (box ? CQSAppServices::outBox : 0) |
                (history ? CQSAppServices::outPane : 0) | (error ? CQSAppServices::outError : 0);
    CQSAppServices::Get()->Output(text, flags);
}

bool CiMoxelDocHost::SetRunDocument(CDocument* pDoc)
{
    CiMoxelApp* app = CiMoxelApp::Get();
    if (!app) return false;
    app->m_pOpenedDoc = pDoc;
    return true;
}

bool CiMoxelDocHost::SetPendingProcedure(const CString& name)
{
    CiMoxelApp* app = CiMoxelApp::Get();
    if (!app) return false;
    app->m_strRunProcedure = name;
    return true;
}

bool CiMoxelDocHost::IsOpenAsDocument(const wchar_t* path)
{
    CiMoxelApp* app = CiMoxelApp::Get();
    return app && path && app->FindOpenDocument(path, 1, nullptr) != nullptr;
}

bool CiMoxelDocHost::SetOpenPath(const wchar_t* path)
{
    CiMoxelApp* app = CiMoxelApp::Get();
    if (!app || !path) return false;
    app->m_strOpenPath = path;
    return true;
}
