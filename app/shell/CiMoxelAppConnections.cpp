// CiMoxelApp: the connections the program's roads take from the layers around the shell (the grid
// documents', the agents' host calls, the script framework's, the template server's request), and
// the start-up check that says on the Results page which of them the program did not make.
#include "CiMoxelApp.h"

#include "CiMoxelAgent.h"
#include "CiMoxelAgentGridHooks.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelAppServices.h"
#include "CiMoxelDocManager.h"
#include "CiMoxelGridHooks.h"
#include "CiMoxelMultiDocTemplate.h"
#include "CiMoxelOleTemplateServer.h"
#include "CiMoxelScriptEditShell.h"
#include "CiMoxelScriptShell.h"

// Callers always get a usable reference, even while no application object exists; what they test
// is the member they want, as AddDocumentTemplates does with addTemplates.
const CiMoxelGridConnection& CiMoxelApp::GridDocuments()
{
    // Static because a reference to it is returned; an ordinary local would be gone by the time
    // the caller read it.
    static const CiMoxelGridConnection none;
    CiMoxelApp* app = Get();
    return app ? app->m_grids : none;
}

// Begin and end of one request come through the same function: a nonzero bBegin marks the document
// manager hidden, zero hands over to ResetNewRequest. Each begin therefore needs its matching end.
// Without a document manager both calls do nothing.
void CiMoxelApp::TemplateServerRequest(BOOL bBegin, LPARAM)
{
    CiMoxelDocManager* manager = CiMoxelDocManager::Get();
    if (!manager)
        return;
    if (bBegin)
        manager->m_bHidden = TRUE;
    else
        manager->ResetNewRequest();
}

namespace {

// One row of the check. The flag is worked out when the row is built, so it holds the state at
// that moment and does not follow the pointer afterwards.
struct Connection {
    const wchar_t* name; // what is missing, in the words of the road that needs it
    bool made;
};

} // namespace

// Fills the caller's array and returns that same array, so the result can be used directly in an
// expression. An empty array means that every row of the table was made.
CStringArray& CiMoxelApp::CheckConnections(CStringArray& missing)
{
    // Emptied first, so that a second call with the same array does not list the gaps twice.
    missing.RemoveAll();
    const CiMoxelAgentManager* agents = CiMoxelAgent::GetManager();
    // Built anew on each call; a static table would freeze the answers of the first one. Whatever
    // is connected after this point still counts as missing until the next call, so the check
    // belongs after all the connecting. The automation row differs from the rest: with no template
    // server, !m_pTemplateServer is already true, the row counts as made and HasRequestHook is not
    // called. Only a server without its hook is reported. A new connection needs its own row here,
    // or its absence goes unnoticed.
    const Connection connections[] = {
        {L"grid documents: go to a cell (is grid)", m_grids.isGridDoc != nullptr},
        {L"grid documents: go to a cell (visible column)", m_grids.visibleColumnIndex != nullptr},
        {L"grid documents: go to a cell", m_grids.gotoCell != nullptr},
        {L"grid documents: current cell", m_grids.currentCell != nullptr},
        {L"grid documents: templates", CiMoxelGridHooks::pfnAddTemplates != nullptr},
        {L"grid documents: grid views", CiMoxelGridHooks::pfnIsGridView != nullptr},
        {L"grid documents: status bar cell", CiMoxelGridHooks::pfnCurrentCell != nullptr},
        {L"grid documents: formula mode", CiMoxelGridHooks::pfnPeerFormulaModeOff != nullptr},
        {L"grid documents: package files", CiMoxelGridHooks::pfnPackageFiles != nullptr},
        {L"grid documents: grids of rows", CiMoxelGridHooks::pfnNewGridFromRows != nullptr},
        {L"grid documents: new grid request", CiMoxelMultiDocTemplate::s_pfnInitNewFromRequest != nullptr},
        {L"grid documents: new grid properties", CiMoxelAppServices::s_pfnGridPropertiesDialog != nullptr},
        {L"grid documents: link list", CiMoxelAppServices::s_pfnGridLinkList != nullptr},
        {L"grid documents: agents' document data", CiMoxelAgentGridHooks::m_pfnGetDocumentData != nullptr},
        {L"grid documents: agents' grid window", CiMoxelAgentGridHooks::m_pfnGetGridCtrl != nullptr},
        {L"grid documents: snapshot write", CiMoxelAgentGridHooks::m_pfnWriteSnapshot != nullptr},
        {L"grid documents: snapshot read", CiMoxelAgentGridHooks::m_pfnReadSnapshot != nullptr},
        {L"script editor: application engine", CiMoxelScriptEditShell::m_pfnGetAppEngine != nullptr},
        {L"script editor: file dialog filter", CiMoxelScriptEditShell::m_pfnFileDialogFilter != nullptr},
        {L"script editor: current cell", CiMoxelScriptEditShell::m_pfnGetCurrentCell != nullptr},
        {L"scripts: named items", CiMoxelScriptShell::m_pfnAddScriptNamedItems != nullptr},
        {L"scripts: debugging", CiMoxelScriptShell::m_pfnInitScriptDebugging != nullptr},
        {L"scripts: functions dialog", CiMoxelScriptShell::m_pfnScriptFunctionsDialog != nullptr},
        {L"scripts: error boxes", CiMoxelScriptShell::m_pfnSuppressNextBox != nullptr},
        {L"automation: hidden documents for clients",
         !m_pTemplateServer || m_pTemplateServer->HasRequestHook()},
        {L"agents: results", agents->m_pfnResults != nullptr},
        {L"agents: commands", agents->m_pfnCommand != nullptr},
        {L"agents: new file documents", agents->m_pfnNewDocumentFile != nullptr},
        {L"agents: new linked documents", agents->m_pfnNewDocumentLink != nullptr},
        {L"agents: new grids", agents->m_pfnNewDocumentGrid != nullptr},
        {L"agents: new text documents", agents->m_pfnNewTextDocument != nullptr},
        {L"agents: document data", agents->m_pfnGetDocumentData != nullptr},
        {L"agents: snapshot save", agents->m_pfnSaveData != nullptr},
        {L"agents: snapshot read", agents->m_pfnReadData != nullptr},
        {L"agents: active document", agents->m_pfnGetActiveDocument != nullptr},
        {L"agents: document lookup", agents->m_pfnFindDocument != nullptr},
        {L"agents: grid window", agents->m_pfnGetGridCtrl != nullptr},
        {L"agents: idle release", agents->m_pfnReleaseLater != nullptr},
        {L"agents: recent files", agents->m_pfnAddToRecentFileList != nullptr},
    };
    // Table order is also the order of the array and of the printed lines.
    for (const Connection& c : connections) {
        if (c.made)
            continue;
        // The array gets the bare name, the status line the whole sentence. With
        // agents->m_pfnCommand null, the array holds "agents: commands" and the line starts "Not
        // connected: agents: commands."
        missing.Add(c.name);
        // The CString around the first literal is needed: two plain wide-character pointers cannot
        // be joined with +.
        PrintStatus(CString(L"Not connected: ") + c.name + L". The commands that need it cannot work in this build.",
                    false, false, true, true, true);
    }
    return missing;
}
