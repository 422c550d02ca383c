// Agent loading, the host callbacks and opening files through agents.
#include "CiMoxelApp.h"
#include "CiCompressMirrorFile.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentLoader.h"
#include "CiMoxelAgentPickDlg.h"
#include "CiMoxelDoc.h"
#include "CiMoxelDocManager.h"
#include "CiMoxelFileDialog.h"
#include "CiMoxelState.h"

namespace {

// Connects the loaded agents with the application and opens data files through them.
// LoadAgentModules gives the agent manager its table of Host callbacks and then fills m_agents,
// the list that all lookups here walk. An open finds an agent by name, by extension or by the
// agent's own file filter, and then either the agent or the manager makes the document. In the
// other direction, agents reach the application through the static Host functions. Those that need
// grid documents go through the function table from GridDocuments(), whose entries may be null,
// and then return false or null.
CString agentClassName(CiMoxelAgent* agent)
{
    return CString(agent->GetRuntimeClass()->m_lpszClassName);
}

// The extension of a path, without its dot, upper-cased; empty without one.
CString upperExtension(const CString& path)
{
    int dot = path.ReverseFind(L'.');
    int slash = path.ReverseFind(L'\\');
    // A dot before the last backslash belongs to a folder name: in "C:\a.b\file" the dot is at 4
    // and the backslash at 6, so the file has no extension.
    if (dot < 0 || dot < slash)
        return CString();
    CString ext = path.Mid(dot + 1);
    ext.MakeUpper();
    return ext;
}

void reportUnavailable(const wchar_t* what)
{
    // The five flags are status, box, pane, error and log, in the order HostResults passes them
    // on; no message box appears here.
    CiMoxelApp::PrintStatus(CString(what) + L": grid documents are not available in this build.", true, false, true,
                            true, true);
}

} // namespace

void CiMoxelApp::LoadAgentModules()
{
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    // The callbacks are set before any module is loaded or agent created, so an agent can call the
    // host from its creation on.
    manager->m_pfnResults = HostResults;
    manager->m_pfnCommand = HostCommand;
    manager->m_pfnNewDocumentFile = HostNewDocumentFile;
    manager->m_pfnNewDocumentLink = HostNewDocumentLink;
    manager->m_pfnNewDocumentGrid = HostNewDocumentGrid;
    manager->m_pfnNewTextDocument = HostNewTextDocument;
    manager->m_pfnGetActiveDocument = HostGetActiveDocument;
    manager->m_pfnFindDocument = HostFindDocument;
    manager->m_pfnGetDocumentData = HostGetDocumentData;
    manager->m_pfnSaveData = HostSaveData;
    manager->m_pfnReadData = HostReadData;
    manager->m_pfnGetGridCtrl = HostGetGridCtrl;
    manager->m_pfnReleaseLater = QueueResbufForRelease;
    manager->m_pfnAddToRecentFileList = HostAddToRecentFileList;

    CArray<HINSTANCE, HINSTANCE> modules;
    // The module handles gathered here are what CreateAgents works from, so the two calls must
    // keep this order.
    CiMoxelAgentLoader::LoadModules(manager->GetAgentUlkPath(), modules);
    CiMoxelAgentLoader::CreateAgents(modules, m_agents);
}

CiMoxelAgent* CiMoxelApp::FindAgent(const wchar_t* name, bool bAlsoDisplayName)
{
    if (!name || !*name)
        return nullptr;
    CiMoxelAgent* found = nullptr;
    for (POSITION pos = m_agents.GetHeadPosition(); pos;) {
        auto* agent = static_cast<CiMoxelAgent*>(m_agents.GetNext(pos));
        // Both comparisons are case-sensitive, and display names count only when the caller asks
        // for them.
        if (agentClassName(agent) == name || (bAlsoDisplayName && agent->GetName() == name))
            found = agent; // the last match in list order
    }
    return found;
}

CiMoxelAgent* CiMoxelApp::FindAgentForExtension(const wchar_t* extension)
{
    if (!extension || !*extension)
        return nullptr;
    CStringArray extensions, agentNames;
    BuildFileDialogFilter(false, &extensions, &agentNames, nullptr, extension, nullptr, nullptr);
    // Only the first non-empty name is tried. If no loaded agent bears it, the result is null and
    // later names are not looked at.
    for (INT_PTR i = 0; i < agentNames.GetSize(); i++)
        if (!agentNames[i].IsEmpty())
            return FindAgent(agentNames[i], true);
    return nullptr;
}

CiMoxelAgent* CiMoxelApp::PickAgentForFile(const wchar_t* path)
{
    // Matches the file's extension against each agent's own filter text. Null means no extension,
    // no match or a cancelled choice, and callers treat these alike.
    CString ext = upperExtension(path ? path : L"");
    if (ext.IsEmpty())
        return nullptr;
    CObArray candidates;
    for (POSITION pos = m_agents.GetHeadPosition(); pos;) {
        auto* agent = static_cast<CiMoxelAgent*>(m_agents.GetNext(pos));
        CString filter = agent->GetFileFilter(nullptr, nullptr, nullptr);
        bool matches = false;
        int start = 0;
        // The test is <= so that an empty last piece is still visited; start then becomes the
        // length plus one, which ends the loop. With "Text|*.txt;*.csv" (16 characters) the pieces
        // are "Text", which has no extension, and "*.txt;*.csv", which gives TXT and CSV.
        while (start <= filter.GetLength() && !matches) {
            int end = filter.Find(L'|', start);
            if (end < 0)
                end = filter.GetLength();
            // One piece of the filter: a description or patterns ("*.a;*.b"). An empty piece (the
            // end of a pair list, or a gap) says nothing: the pieces after it still count.
            CString piece = filter.Mid(start, end - start);
            int from = 0;
            while (from <= piece.GetLength() && !matches) {
                int semi = piece.Find(L';', from);
                if (semi < 0)
                    semi = piece.GetLength();
                CString pattern = piece.Mid(from, semi - from);
                pattern.Trim();
                // A description such as "Text (*.txt)" yields "TXT)" and so does not match by
                // accident. "*.*" yields "*", so a catch-all pattern does not make an agent a
                // candidate for ordinary files.
                if (!pattern.IsEmpty() && upperExtension(pattern) == ext)
                    matches = true;
                from = semi + 1;
            }
            start = end + 1;
        }
        if (matches)
            candidates.Add(agent);
    }
    if (candidates.GetSize() == 0)
        return nullptr;
    if (candidates.GetSize() == 1)
        return static_cast<CiMoxelAgent*>(candidates[0]);
    // With several candidates the user decides; the dialog gets its own array of the same agent
    // pointers.
    CiMoxelAgentPickDlg dlg(m_pMainWnd);
    dlg.m_candidates.Append(candidates);
    if (dlg.DoModal() != IDOK)
        return nullptr;
    return dlg.m_pAgent;
}

CDocument* CiMoxelApp::OpenDocumentFile(LPCWSTR lpszFileName)
{
    CiMoxelDocManager* manager = CiMoxelDocManager::Get();
    // An agent named in the request wins. Next comes the requested file pattern, then the file's
    // own extension, and without any agent the base class opens the file as an ordinary document.
    CiMoxelAgent* agent = manager ? manager->GetRequestedAgent() : nullptr;
    CString ext;
    if (!agent) {
        if (manager && !manager->m_strRequest3.IsEmpty()) {
            ext = manager->m_strRequest3.Mid(2); // "*.dwg" gives "DWG"
            ext.MakeUpper();
            agent = FindAgentForExtension(ext);
        }
        if (!agent)
            agent = PickAgentForFile(lpszFileName);
        if (!agent)
            return CQSScriptApp::OpenDocumentFile(lpszFileName);
    }
    // Set only once an agent is found, so the base class path above runs without this state.
    CiMoxelState opening(CiMoxelState::eStateOpenDocument);
    OpenDataFileWithAgent(false, ext, lpszFileName, agent);
    // Null is returned even when the agent opened the file, because the document is not handed
    // back on this path. A caller cannot read it as a failure.
    return nullptr;
}

BOOL CiMoxelApp::OpenDataFileWithAgent(bool bForceNewFile, const wchar_t* type, const wchar_t* path,
                                       CiMoxelAgent* pAgent)
{
    // A given agent is reduced to its class name and looked up again below, so that all sources of
    // a name (argument, dialog, filter) share one path.
    CString connector = pAgent ? agentClassName(pAgent) : CString();
    CString strType(type ? type : L"");
    CString strPath(path ? path : L"");
    if (strPath.IsEmpty()) {
        // A type that begins with an underscore is withheld from the dialog, which then starts
        // without a type. It stays in strType unless the user's choice replaces it.
        CString chosenType = strType.Left(1) == L"_" ? CString() : strType;
        CString agentName = connector;
        if (!CiMoxelAgentFileDialog::AgentOpenFileDialog(&strPath, &chosenType, &agentName,
                                                         strType.Left(1) == L"_" ? L"" : strType.GetString(), nullptr))
            return FALSE;
        if (!chosenType.IsEmpty())
            strType = chosenType;
        // The dialog's agent counts only if the caller gave none.
        if (connector.IsEmpty())
            connector = agentName;
    }
    if (connector.IsEmpty() && !strType.IsEmpty()) {
        CStringArray extensions, agentNames;
        BuildFileDialogFilter(false, &extensions, &agentNames, nullptr, strType, nullptr, nullptr);
        for (INT_PTR i = 0; i < agentNames.GetSize() && connector.IsEmpty(); i++)
            connector = agentNames[i];
    }
    // The lookups go from the most to the least specific: name, type, then path. The last one may
    // ask the user.
    CiMoxelAgent* agent = FindAgent(connector, true);
    if (!agent)
        agent = FindAgentForExtension(strType);
    if (!agent)
        agent = PickAgentForFile(strPath);

    if (agent) {
        // An agent with a data window makes its own document unless a new file is forced or the
        // type is DBASE (in any case); those go through the manager.
        if (agent->m_hDataWindow && !bForceNewFile && strType.CompareNoCase(L"DBASE") != 0) {
            // The agent's data window makes the document itself.
            IRb properties(3, agentClassName(agent).GetString(), 0);
            NewDocumentByAgent(properties, nullptr, nullptr, strPath, strType);
        } else {
            CiMoxelAgent::GetManager()->NewDocumentFile(agent, strPath, nullptr, strType);
        }
        // TRUE says that an agent was found and called, not that a document came of it.
        return TRUE;
    }
    CDocTemplate::Confidence confidence = CDocTemplate::noAttempt;
    CiMoxelDocManager* manager = CiMoxelDocManager::Get();
    // The template search only selects the message: a file that some document template recognises
    // is reported as not being a data file.
    if (manager && manager->FindBestTemplate(strPath, confidence) && confidence > CDocTemplate::noAttempt) {
        PrintStatus(L"Not a Data file.  Use Open to open an Korvane file.", true, true, true, true, true);
    } else {
        CString text;
        text.Format(L"Could not identify an Agent to read %s.", strPath.GetString());
        PrintStatus(text, true, true, true, true, true);
    }
    return FALSE;
}

// ---- Host callbacks --------------------------------------------------------------------------

void CiMoxelApp::HostResults(const wchar_t* text, bool status, bool box, bool pane, bool error, bool log)
{
    PrintStatus(text, status, box, pane, error, log);
}

bool CiMoxelApp::HostCommand(const wchar_t* line)
{
    CiMoxelApp* app = Get();
    if (!app)
        return false;
    // A null line records nothing and makes the call a plain query. The result is the script
    // language setting (true for JavaScript), not whether the line was recorded.
    if (line)
        app->RecordScriptLine(line, false);
    return app->m_bJavaScript;
}

CDocument* CiMoxelApp::HostNewDocumentFile(CiMoxelAgent* agent, const wchar_t* a, const wchar_t* b, const wchar_t* c)
{
    CiMoxelApp* app = Get();
    if (!app || !agent)
        return nullptr;
    // The request holds only the address of this local. That works because NewGridDocument runs
    // and resets the request before it returns.
    IRb properties(3, agentClassName(agent).GetString(), 0);
    return app->NewGridDocument(&properties, a, b, c);
}

CDocument* CiMoxelApp::HostNewDocumentLink(CiMoxelAgent* agent, const IRb& link, const wchar_t* path,
                                           const wchar_t* title)
{
    CiMoxelDocManager* manager = CiMoxelDocManager::Get();
    if (!manager || !agent)
        return nullptr;
    IRb connector(3, agentClassName(agent).GetString(), 0);
    // The first reset clears what an earlier request left behind. The second drops the pointers to
    // link and connector before they go out of scope, and the new document must be read before it.
    manager->ResetNewRequest();
    manager->m_strRequest1 = path ? path : L"";
    manager->m_strRequest3 = title ? title : L"";
    manager->m_strNewType = L"KVG";
    manager->m_pLinkProperties = &link;
    manager->m_pConnectorProperties = &connector;
    manager->OnFileNew();
    CDocument* doc = manager->m_pNewDocument;
    manager->ResetNewRequest();
    return doc;
}

CDocument* CiMoxelApp::HostNewDocumentGrid(CiMoxelAgent* agent, IRbl* rows, IRbl* columns, const IRb& properties,
                                           const wchar_t* title)
{
    CiMoxelApp* app = Get();
    return app ? app->NewGridFromRows(agent, rows, columns, properties, title) : nullptr;
}

CDocument* CiMoxelApp::HostNewTextDocument(const wchar_t* type, const CStringArray* lines, const wchar_t* title)
{
    CiMoxelApp* app = Get();
    return app ? app->NewTextDocument(type, lines, title) : nullptr;
}

CDocument* CiMoxelApp::HostGetActiveDocument()
{
    auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
    CView* view = child ? child->GetActiveView() : nullptr;
    // Null when no child window is active, when it has no view, or when its document is not a
    // CiMoxelDoc.
    return view ? dynamic_cast<CiMoxelDoc*>(view->GetDocument()) : nullptr;
}

CDocument* CiMoxelApp::HostFindDocument(const CString& name, int mode)
{
    CiMoxelApp* app = Get();
    return app ? app->FindOpenDocument(name, mode, nullptr) : nullptr;
}

bool CiMoxelApp::HostGetDocumentData(CDocument* doc, CiMoxelAgent** agent, IRbl** links, IRbl** columns, IRbl** rows)
{
    // The lists are cleared first, so a false result leaves the caller with null pointers rather
    // than old ones. Each output may be null if the caller does not want it.
    if (links)
        *links = nullptr;
    if (columns)
        *columns = nullptr;
    if (rows)
        *rows = nullptr;
    const CiMoxelGridConnection& grids = GridDocuments();
    if (!doc || !grids.documentData)
        return false; // no grid documents: no document is one
    return grids.documentData(doc, agent, links, columns, rows);
}

bool CiMoxelApp::HostSaveData(const wchar_t* path, const IRb& properties, const IRbl& links, IRbl* rows,
                              IRbl* columns)
{
    const CiMoxelGridConnection& grids = GridDocuments();
    if (!grids.writeSnapshot) {
        reportUnavailable(CString(L"Cannot save ") + (path ? path : L""));
        return false;
    }
    // The snapshot goes to a mirror that replaces the old file only once it is complete: a failed
    // save leaves the old file as it was and says so.
    IRb word = properties.find(60);
    // Property 60 sets the factor, with 60 as the default. The product has to fit 16 bits: 60
    // gives 61440, and 63, the largest factor that fits, gives 64512.
    unsigned compression = word.isempty() ? 60u : (unsigned)(long)word;
    CiCompressMirrorFile file(static_cast<uint16_t>(compression * 1024u));
    CFileException error;
    if (!file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &error)) {
        PrintStatus(CString(L"Cannot save ") + path + L".", true, false, true, true, true);
        return false;
    }
    bool saved = false;
    try {
        // A false result and an MFC exception both lead to the Abort below, so the file is closed
        // normally only after a complete write.
        saved = grids.writeSnapshot(file, properties, links, rows, columns);
        if (saved) {
            if (file.m_bSaving)
                file.Flush();
            file.Close();
        }
    } catch (CException* e) {
        // MFC exceptions caught by pointer must be deleted by the handler.
        e->Delete();
        saved = false;
    }
    if (!saved) {
        file.Abort();
        PrintStatus(CString(L"Cannot save ") + path + L".", true, false, true, true, true);
    }
    return saved;
}

bool CiMoxelApp::HostReadData(const wchar_t* path, IRbl* links, IRbl* rows, IRbl* columns, IRb* properties)
{
    const CiMoxelGridConnection& grids = GridDocuments();
    if (!grids.readSnapshot) {
        reportUnavailable(CString(L"Cannot read ") + (path ? path : L""));
        return false;
    }
    // Only the missing reader is reported here; a failed read just comes back as false, and
    // telling the user is left to the caller.
    return grids.readSnapshot(path, links, rows, columns, properties);
}

CiMoxelCug* CiMoxelApp::HostGetGridCtrl(CDocument* doc)
{
    // A null document stands for the active one.
    if (!doc)
        doc = HostGetActiveDocument();
    const CiMoxelGridConnection& grids = GridDocuments();
    if (!doc || !grids.gridCtrl)
        return nullptr;
    return grids.gridCtrl(doc);
}

void CiMoxelApp::HostAddToRecentFileList(const wchar_t* path, bool flag, const IRb* grid, const IRbl* agent)
{
    if (CiMoxelApp* app = Get())
        app->AddToRecentFileList(path, flag, grid, agent);
}
