// CiMoxelGridDoc: a grid made new or opened from its snapshot file and closed: the statements that
// repeat the action are recorded, and an opened grid may queue its peer formula script to run.
#include "CiMoxelGridDoc.h"

#include "CiInterfaceTracker.h"
#include "CiLoadingTracker.h"
#include "CiMoxelAgent.h"
#include "CiMoxelApp.h"
#include "CiMoxelCug.h"
#include "CiMoxelDocManager.h"
#include "CiMoxelPropDesc.h"
#include "CiMoxelScriptEditorDoc.h"
#include "CiMoxelState.h"
#include "MoxelGridPrivate.h"
#include "MoxelGridRecord.h"
#include "MoxelHelperScript.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace {

// "name args" in VBScript, "name (args)" in JScript.
CString call(const wchar_t* name, const CString& args)
{
    return moxelgrid::recordsJScript() ? CString(name) + L" (" + args + L")" : CString(name) + L" " + args;
}

// Goes in front of a recorded property object assignment: VBScript needs Set to assign an object
// reference, while JScript declares a variable.
CString assignPrefix()
{
    return moxelgrid::recordsJScript() ? L"var " : L"Set ";
}

// A folder of the shell, with its trailing backslash; empty when it has none.
CString knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    CString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path)
        folder = path;
    // The shell asks the caller to free this buffer even when the lookup fails; freeing null does
    // nothing.
    CoTaskMemFree(path);
    return folder;
}

// The added backslash lets a prefix comparison end at a folder boundary. An empty path stays
// empty, so a failed folder lookup cannot turn into a real folder.
CString fullFolder(CString folder)
{
    wchar_t full[MAX_PATH];
    if (!folder.IsEmpty() && GetFullPathNameW(folder, MAX_PATH, full, nullptr))
        folder = full;
    if (!folder.IsEmpty() && folder.Right(1) != L"\\")
        folder += L"\\";
    return folder;
}

} // namespace

// ---- New ---------------------------------------------------------------------------------------------

bool CiMoxelGridDoc::FinishNewDocument(const IRb& requested)
{
    // A grid made while a document is being opened repeats as a Use of the current request; any
    // other repeats as a New built from its properties and links.
    if (CiMoxelState::m_fState & CiMoxelState::eStateOpenDocument)
        recordUse();
    else
        recordNew(requested);
    RefreshGrid(false, true, false, false);
    if (!ValidateGrid(true)) {
        CQSAppServices::Get()->Output(L"Grid document audit failed.", CQSAppServices::outStatus |
                                                                      CQSAppServices::outBox |
                                                                      CQSAppServices::outPane |
                                                                      CQSAppServices::outError);
        return false;
    }
    return true;
}

// Takes its arguments from the application's current request, not from this document; the second
// argument is written only when the request has one.
void CiMoxelGridDoc::recordUse()
{
    const CQSAppServices::NewRequest& request = CQSAppServices::Get()->Request();
    CString args = sScriptLiteralStr(request.strRequest1, true);
    if (!request.strRequest2.IsEmpty())
        args += L", " + sScriptLiteralStr(request.strRequest2, true);
    moxelgrid::recordStatement(call(L"App.Documents.Use", args));
    if (CiMoxelApp* app = CiMoxelApp::Get())
        app->AddToRecentFileList(request.strRequest1, false, &m_properties, &m_links);
}

// The property objects are logged before the New statement, because that statement refers to them
// by the names propGrid, propLink and propTable. Each LogProperty result decides whether its name
// appears there.
void CiMoxelGridDoc::recordNew(const IRb& requested)
{
    const CString prefix = assignPrefix();
    const bool grid = LogProperty(requested, IRb(), prefix + L"propGrid=App.Utility.Properties", L"propGrid", nullptr,
                                  Moxel::apdGrid, false, IRb());
    const CiMoxelPropDesc* linkDesc = nullptr;
    const CiMoxelPropDesc* tableDesc = nullptr;
    if (m_pAgent)
        m_pAgent->GetPropDesc(&linkDesc, &tableDesc);
    // The link sits at index 0 and the table at index 1; a missing entry becomes an empty value,
    // which the tests below treat as absent.
    const IRb link = m_links.count() > 0 ? m_links.getat(0) : IRb();
    const IRb table = m_links.count() > 1 ? m_links.getat(1) : IRb();
    CString linkArg;
    if (!link.isempty() && m_pAgent) {
        if (!requested.isempty()) {
            if (LogProperty(link, IRb(), prefix + L"propLink=App.Utility.Properties", L"propLink", nullptr, linkDesc,
                            false, IRb()))
                linkArg = L"propLink";
        } else {
            // With nothing requested, the agent's quoted name stands in for a link property
            // object.
            linkArg = L"\"" + m_pAgent->GetName() + L"\"";
        }
    }
    const bool tableArg = !table.isempty() && m_pAgent &&
                          LogProperty(table, IRb(), prefix + L"propTable=App.Utility.Properties", L"propTable",
                                      nullptr, tableDesc, false, IRb());
    moxelgrid::recordStatement(NewDocumentStatement(moxelgrid::recordsJScript(), GetDocName(true), grid, linkArg, tableArg));
}

// The arguments are positional, so a gap is filled only when a later argument follows it. In
// VBScript, a grid named Sales with only a table gives: App.Documents.New "Grid", "Sales",
// Nothing, Nothing, propTable. With no property objects at all, the statement ends after the name.
CString CiMoxelGridDoc::NewDocumentStatement(bool js, const CString& name, bool grid, const CString& linkArg, bool table)
{
    // A skipped property object: JScript has no Nothing, its absent object is null.
    const CString skipped = js ? L", null" : L", Nothing";
    CString args = L"\"Grid\", \"" + name + L"\"";
    if (grid)
        args += L", propGrid";
    else if (!linkArg.IsEmpty() || table)
        args += skipped;
    if (!linkArg.IsEmpty())
        args += L", " + linkArg;
    else if (table)
        args += skipped;
    if (table)
        args += L", propTable";
    return js ? L"App.Documents.New (" + args + L")" : L"App.Documents.New " + args;
}

// ---- Open --------------------------------------------------------------------------------------------

BOOL CiMoxelGridDoc::OnOpenDocument(LPCWSTR lpszPathName)
{
    // A snapshot read for an agent (no template) is only loaded: nothing is recorded or run.
    if (!GetDocTemplate())
        return CiMoxelDoc::OnOpenDocument(lpszPathName);
    CiMoxelApp* app = CiMoxelApp::Get();
    // A matching DDE start is turned down before the base class loads anything, so it leaves no
    // recorded statement.
    if (app && app->m_nDDECmdShow >= 1 && app->m_nDDECmdShow <= 11 && app->m_pCmdInfo &&
        app->m_pCmdInfo->m_nShellCommand == CCommandLineInfo::FileDDE)
        return FALSE;
    if (!CiMoxelDoc::OnOpenDocument(lpszPathName))
        return FALSE;
    const CString path = lpszPathName;
    // The audit comes before recording and queuing, so a grid that fails it leaves no Open
    // statement and starts no script.
    if (!ValidateGrid(true)) {
        CString text;
        text.Format(L"ERROR: Audit for %s failed.", path.GetString());
        moxelgrid::report(text, true);
        return FALSE;
    }
    const DWORD attributes = GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has every bit set and would pass the read-only test by itself, hence
    // the first condition.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        m_bReadOnly = TRUE;
    moxelgrid::recordStatement(call(L"App.Documents.Open", sScriptLiteralStr(path, true)));
    NormalizeGrid(false);
    // Must be set before autoRunWanted, which compares it; a grid without the property counts as
    // formulasActive.
    m_nFormulaMode = moxelgrid::propInt(m_properties, propFormulaState, formulasActive);
    if (autoRunWanted())
        queuePeerScript(path);
    return TRUE;
}

// A nonzero run mode in the document manager decides alone, bypassing the application's setting
// and the formula mode. Otherwise every condition below must hold, including that no interface
// call is in progress and a load is under way.
bool CiMoxelGridDoc::autoRunWanted()
{
    CiMoxelDocManager* manager = CiMoxelDocManager::Get();
    if (manager && manager->m_nRunMode)
        return true;
    CiMoxelApp* app = CiMoxelApp::Get();
    return app && app->m_bAutoRunGridScript && CiInterfaceTracker::m_nInterfaceCalls == 0 &&
           m_nFormulaMode == formulasActive && CiLoadingTracker::m_nLoadingCalls >= 1 &&
           !(CiMoxelState::m_fState & CiMoxelState::eStateMainFrameClosing);
}

CString CiMoxelGridDoc::PeerScriptPath(const CString& gridPath, bool javaScriptFirst)
{
    const int dot = gridPath.ReverseFind(L'.');
    const int slash = gridPath.ReverseFind(L'\\');
    // Only a dot after the last backslash starts an extension. In C:\a.b\grid the dot is at 4 and
    // the backslash at 6, so the whole path is the stem; C:\a.b\grid.x is cut at 11.
    const CString stem = dot > slash ? gridPath.Left(dot) : gridPath;
    const wchar_t* order[] = {javaScriptFirst ? L".qvj" : L".qvb", javaScriptFirst ? L".qvb" : L".qvj"};
    // When both scripts exist, the preferred language wins and the other is ignored.
    for (const wchar_t* ext : order)
        if (GetFileAttributesW(stem + ext) != INVALID_FILE_ATTRIBUTES)
            return stem + ext;
    return CString();
}

// Returns the first listed folder that holds the script at any depth, for use in the report, or an
// empty string when none does. A folder whose lookup failed stays empty and is skipped.
CString CiMoxelGridDoc::UnsafeScriptFolder(const CString& scriptPath)
{
    wchar_t buffer[MAX_PATH + 1] = {};
    CString folders[3];
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_INTERNET_CACHE, nullptr, 0, buffer)))
        folders[0] = buffer;
    if (GetTempPathW(MAX_PATH + 1, buffer))
        folders[1] = buffer;
    folders[2] = knownFolder(FOLDERID_Downloads);
    const CString full = fullFolder(scriptPath);
    for (const CString& folder : folders) {
        const CString under = fullFolder(folder);
        if (!under.IsEmpty() && full.GetLength() > under.GetLength() && full.Left(under.GetLength()).CompareNoCase(under) == 0)
            return folder;
    }
    return CString();
}

// Only queues the script; nothing is run here. The folder test precedes the question, so a script
// in a listed folder is reported without the user being asked.
void CiMoxelGridDoc::queuePeerScript(const CString& gridPath)
{
    CiMoxelApp* app = CiMoxelApp::Get();
    // A grid that already has its formula document gets no second one from the queue.
    if (!app || GetFormulaDocument(false))
        return;
    const CString script = PeerScriptPath(gridPath, app->m_bJavaScript);
    if (script.IsEmpty())
        return;
    const CString unsafe = UnsafeScriptFolder(script);
    if (!unsafe.IsEmpty()) {
        moxelgrid::report(L"Ignoring Peer script in unsafe folder (" + unsafe + L").", true);
        return;
    }
    CString question, refusal;
    question.Format(L"The grid %s has a formula script, %s, that runs when the grid opens.\n\nScripts can change "
                    L"files and run programs. Run it?",
                    gridPath.GetString(), script.GetString());
    refusal.Format(L"Not run: the formula script %s was never allowed to run.", script.GetString());
    if (app->ConfirmScriptOnce(script, question, refusal))
        app->m_astrOpenQueue.Add(script);
}

// ---- Close -------------------------------------------------------------------------------------------

void CiMoxelGridDoc::OnCloseDocument()
{
    if (CiMoxelCug* grid = GetGridCtrl())
        grid->EnableUpdate(FALSE);
    m_pFirstView = nullptr;
    if (auto* peer = dynamic_cast<CiMoxelScriptEditorDoc*>(m_pFormulaDoc)) {
        // Both directions of the link are cut before the peer may close, so neither document keeps
        // a pointer to the other.
        peer->ClearPeerGridDoc();
        m_pFormulaDoc = nullptr;
        POSITION pos = peer->GetFirstViewPosition();
        CView* view = pos ? peer->GetNextView(pos) : nullptr;
        // A peer nobody sees and that holds no changes goes with its grid.
        if (CiInterfaceTracker::m_nInterfaceCalls == 0 && !peer->IsModified() && view && !view->IsWindowVisible())
            peer->OnCloseDocument();
    }
    // Comes last because closing a document in MFC normally deletes it, after which no member may
    // be touched.
    CiMoxelDoc::OnCloseDocument();
}
