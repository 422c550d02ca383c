// The application's commands (new and open commands for every document type, data files through
// agents, recent files, packages, reset and quick exit, the editor font, the password policy) and
// the document-creating operations the agents' callbacks use; with the application's message map.
// (OnDDECommand lives in CiMoxelApp.cpp.)
#include "CiMoxelApp.h"
#include "CiMoxelConnectionSecret.h"
#include "CiMoxelMainFrame.h"
#include "CiMoxelMainFrameIds.h"
#include "CiMoxelGridHooks.h"
#include "CiMoxelPackageDlg.h"
#include "CiMoxelDocManager.h"
#include "CiCommandTracker.h"
#include "CiMoxelState.h"
#include "CiAutomationTracker.h"
#include "CiInterfaceTracker.h"
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "CiMoxelDwgEngine.h"
#include "CiDxRepo.h"
#include "CiMoxelPropDesc.h"
#include "iOleDbProvider.h"
#include "CiMoxelOleDbEngine.h"
#include "QSAppServices.h"
#include "CiMoxelDoc.h"
#include "QSEditOptionsDlg.h"
#include "EditDoc.h"
#include "getfn.h"
#include "strmfc.h"
#include "CiMoxelAboutDlg.h"
#include "CiMoxelFileDialog.h"

// Routes the application's menu and ribbon commands to their handlers and holds the operations
// that create documents for them and for the agents. Most handlers that make or open a document
// share one request object: they fill it in, run the new or open call, read the resulting document
// from it and then reset it. That order matters, since the request keeps pointers to callers' data
// and a leftover type would affect the next command. Data commands go through
// OpenDataFileWithAgent, NewDataFile or NewDocumentByAgent, where a loaded agent does the work.
BEGIN_MESSAGE_MAP(CiMoxelApp, CQSScriptApp)
    ON_COMMAND(ID_FILE_NEW, &CiMoxelApp::OnAppFileNew)
    ON_COMMAND(ID_FILE_OPEN, &CiMoxelApp::OnAppFileOpen)
    ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, &CiMoxelApp::OnUpdateReady)
    ON_COMMAND(ID_FILE_NEWGRID, &CiMoxelApp::OnFileNewGrid)
    ON_COMMAND(ID_FILE_NEWGRID_RIBBON, &CiMoxelApp::OnFileNewGridRibbon)
    ON_COMMAND(ID_FILE_NEWGRID_CS, &CiMoxelApp::OnFileNewGridLinked)
    ON_UPDATE_COMMAND_UI(ID_FILE_NEWGRID_CS, &CiMoxelApp::OnUpdateSourcePaneVisible)
    ON_COMMAND(ID_FILE_NEWSQL, &CiMoxelApp::OnFileNewSqlScript)
    ON_COMMAND(ID_FILE_NEWSQL_RIBBON, &CiMoxelApp::OnFileNewSqlScriptRibbon)
    ON_COMMAND(ID_FILE_NEWSQL_CS, &CiMoxelApp::OnFileNewSqlScriptLinked)
    ON_UPDATE_COMMAND_UI(ID_FILE_NEWSQL_CS, &CiMoxelApp::OnUpdateSourcePaneVisible)
    ON_COMMAND_RANGE(ID_FILE_NEWFORMULA, ID_FILE_NEWQVJ, &CiMoxelApp::OnFileNewScript)
    ON_COMMAND(ID_FILE_NEWPATCH, &CiMoxelApp::OnFileNewPatch)
    ON_COMMAND(ID_FILE_NEWPATCH_LINKED, &CiMoxelApp::OnFileNewPatchLinked)
    ON_COMMAND(ID_FILE_OPENPATCH, &CiMoxelApp::OnFileOpenPatch)
    ON_COMMAND(ID_FILE_OPENSQL, &CiMoxelApp::OnFileOpenSqlScript)
    ON_UPDATE_COMMAND_UI(ID_FILE_OPENSQL, &CiMoxelApp::OnUpdateReady)
    ON_COMMAND(ID_DATA_FILE_USE, &CiMoxelApp::OnDataFileUse)
    ON_COMMAND(ID_DATA_FILE_OPENDB, &CiMoxelApp::OnDataOpenDatabaseFile)
    ON_COMMAND(ID_DATA_FILE_USEPROPS, &CiMoxelApp::OnDataUseProperties)
    ON_COMMAND(ID_DATA_FILE_TABLE, &CiMoxelApp::OnDataFileTable)
    ON_COMMAND(ID_DATA_SERVER_TABLE, &CiMoxelApp::OnDataServerTable)
    ON_COMMAND_RANGE(ID_DATA_FILE_USE_FIRST, ID_DATA_FILE_USE_LAST, &CiMoxelApp::OnDataFileUseType)
    ON_UPDATE_COMMAND_UI_RANGE(ID_DATA_FILE_USE_FIRST, ID_DATA_FILE_USE_LAST, &CiMoxelApp::OnUpdateDataFileUseType)
    ON_COMMAND_EX_RANGE(ID_DATA_FILE_NEW_FIRST, ID_DATA_FILE_NEW_LAST, &CiMoxelApp::OnDataFileNew)
    ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CiMoxelApp::OnRecentFile)
    ON_COMMAND(ID_FILE_SAVE_ALL, &CiMoxelApp::OnFileSaveAll)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_ALL, &CiMoxelApp::OnUpdateFileSaveAll)
    ON_COMMAND(ID_PACKAGE_CREATE, &CiMoxelApp::OnCreatePackage)
    ON_UPDATE_COMMAND_UI(ID_PACKAGE_CREATE, &CiMoxelApp::OnUpdateReady)
    ON_COMMAND(ID_PACKAGE_OPEN, &CiMoxelApp::OnOpenPackage)
    ON_UPDATE_COMMAND_UI(ID_PACKAGE_OPEN, &CiMoxelApp::OnUpdateReady)
    ON_COMMAND(ID_APP_QUICKEXIT, &CiMoxelApp::OnQuickExit)
    ON_COMMAND(ID_APP_EXIT, &CiMoxelApp::OnAppExit)
    ON_COMMAND(ID_APP_RESET, &CiMoxelApp::OnAppReset)
    ON_UPDATE_COMMAND_UI(ID_APP_RESET, &CiMoxelApp::OnUpdateAppReset)
    ON_COMMAND(ID_APP_RESTORE, &CiMoxelApp::OnAppRestore)
    ON_COMMAND(ID_APP_TEXTOPTIONS, &CiMoxelApp::OnTextOptions)
    ON_COMMAND(ID_APP_SAVEPASSWORDS, &CiMoxelApp::OnSavePasswords)
    ON_UPDATE_COMMAND_UI(ID_APP_SAVEPASSWORDS, &CiMoxelApp::OnUpdateSavePasswords)
    ON_COMMAND(ID_APP_ABOUT, &CiMoxelApp::OnAppAbout)
    ON_COMMAND(ID_FILE_PRINT_SETUP, &CiMoxelApp::OnFilePrintSetup)
    ON_COMMAND(ID_SED_INVOKEDEBUGGER, &CiMoxelApp::OnInvokeDebugger)
    ON_COMMAND(ID_MACROS, &CiMoxelApp::OnMacros)
    ON_UPDATE_COMMAND_UI(ID_MACROS, &CiMoxelApp::OnUpdateMacros)
    ON_COMMAND(ID_MACROS_EDIT, &CiMoxelApp::OnNewMacro)
    ON_UPDATE_COMMAND_UI(ID_MACROS_EDIT, &CiMoxelApp::OnUpdateNewMacro)
    ON_COMMAND_RANGE(ID_MACRO_FIRST, ID_MACRO_LAST, &CiMoxelApp::OnMacro)
    ON_UPDATE_COMMAND_UI_RANGE(ID_MACRO_FIRST, ID_MACRO_LAST, &CiMoxelApp::OnUpdateMacro)
END_MESSAGE_MAP()

namespace {

CQSAppServices::NewRequest& request()
{
    // A reference to the one shared request: what a handler writes here is what RunFileNew and
    // OpenDocumentFile work from.
    return CQSAppServices::Get()->Request();
}

bool automationBusy()
{
    // True while a program rather than the user drives the application; NewDataFile then shows no
    // message box.
    return CiInterfaceTracker::m_nInterfaceCalls > 0 || CiAutomationTracker::m_nAutomationCalls > 0 ||
           CQSAppServices::Get()->IsCreatingForClient();
}

// The loaded agent whose run-time class name or display name is name (any case).
CiMoxelAgent* loadedAgentNamed(const CObList& agents, const CString& name)
{
    // Returns the first match and ignores case, unlike CiMoxelApp::FindAgent, which is
    // case-sensitive and returns the last. List entries of another class are skipped.
    for (POSITION pos = agents.GetHeadPosition(); pos;) {
        auto* agent = dynamic_cast<CiMoxelAgent*>(agents.GetNext(pos));
        if (agent && (name.CompareNoCase(CString(agent->GetRuntimeClass()->m_lpszClassName)) == 0 ||
                      name.CompareNoCase(agent->GetName()) == 0))
            return agent;
    }
    return nullptr;
}

void resetRequest()
{
    // requestType also loads the request into the document manager, so both sides are cleared
    // together; otherwise the manager would keep the old type.
    CQSAppServices::Get()->ResetNewRequest();
    if (CiMoxelDocManager* manager = CiMoxelDocManager::Get()) manager->ResetNewRequest();
}

// The open dialog lists the requested type first: the document manager must see the type before
// it builds the dialog, not only when the chosen file is opened.
void requestType(const wchar_t* type)
{
    request().strType = type;
    if (CiMoxelDocManager* manager = CiMoxelDocManager::Get()) manager->LoadRequest(request());
}

bool sourcePaneVisible()
{
    auto* frame = dynamic_cast<CiMoxelMainFrame*>(AfxGetMainWnd());
    return frame && frame->IsSourcePaneVisible();
}

bool shiftHeld()
{
    // The high bit of GetKeyState means the key is down, as of the message now being handled.
    return (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

// Every document of every template, hidden ones included.
template <typename F>
void forEachDocument(F f)
{
    CWinApp* app = AfxGetApp();
    for (POSITION tp = app->GetFirstDocTemplatePosition(); tp;) {
        CDocTemplate* tpl = app->GetNextDocTemplate(tp);
        // dp has already moved on when f runs, so the walk does not depend on the document f has
        // just been given.
        for (POSITION dp = tpl->GetFirstDocPosition(); dp;) f(tpl->GetNextDoc(dp));
    }
}

bool hasVisibleDocument()
{
    bool any = false;
    forEachDocument([&](CDocument* doc) {
        // Only the first view of a document is tested; a document without a view or with a hidden
        // window does not count.
        POSITION vp = doc->GetFirstViewPosition();
        CView* view = vp ? doc->GetNextView(vp) : nullptr;
        if (view && view->GetSafeHwnd() && view->IsWindowVisible()) any = true;
    });
    return any;
}

} // namespace

void CiMoxelApp::OnAppFileNew()
{
    CWinApp::OnFileNew();
    // Clears the request so that its type and pointers do not carry over into the next new or open
    // command.
    resetRequest();
}

void CiMoxelApp::OnAppFileOpen()
{
    CWinApp::OnFileOpen();
    resetRequest();
}

void CiMoxelApp::OnFileNewGrid()
{
    NewLinkedGrid(shiftHeld(), false);
}

void CiMoxelApp::OnFileNewGridRibbon()
{
    // With the source pane shown, the ribbon button does what the linked command does but still
    // honours Shift; without the pane it is the plain new grid command.
    if (sourcePaneVisible()) NewLinkedGrid(shiftHeld(), true);
    else OnFileNewGrid();
}

void CiMoxelApp::OnFileNewGridLinked()
{
    NewLinkedGrid(false, true);
}

void CiMoxelApp::OnFileNewSqlScript()
{
    NewSqlScript(false, false);
}

void CiMoxelApp::OnFileNewSqlScriptRibbon()
{
    NewSqlScript(false, sourcePaneVisible());
}

void CiMoxelApp::OnFileNewSqlScriptLinked()
{
    NewSqlScript(false, true);
}

void CiMoxelApp::OnFileNewScript(UINT nID)
{
    static const wchar_t* const types[] = {nullptr, L"QVB", L"VBS", L"JS", L"QVJ"};
    // The table is indexed by the distance from ID_FILE_NEWFORMULA, so the command IDs must stay
    // consecutive and in this order, five at most. Slot 0 is null because the formula command
    // takes its type from the current script language instead.
    const wchar_t* type = nID == ID_FILE_NEWFORMULA ? (m_bJavaScript ? L"qvj" : L"qvb") : types[nID - ID_FILE_NEWFORMULA];
    request().strType = type;
    CQSAppServices::Get()->RunFileNew();
    CiMoxelState newDocument(CiMoxelState::eStateNewDocument);
    resetRequest();
}

void CiMoxelApp::OnFileNewPatch()
{
    CiCommandTracker tracker(ID_FILE_NEWPATCH);
    request().strType = L"dwp";
    CQSAppServices::Get()->RunFileNew();
    resetRequest();
}

void CiMoxelApp::OnFileNewPatchLinked()
{
    CiCommandTracker tracker(ID_FILE_NEWPATCH_LINKED);
    // The agent is checked before the request is touched, so this early return has nothing to
    // reset.
    CiMoxelAgent* agent = loadedAgentNamed(m_agents, L"CiMoxelAgentDwg");
    if (!agent) {
        PrintStatus(L"New Sample Patch needs the drawing agent, which is not loaded.", true, false, true, false, false);
        return;
    }
    request().strType = L"dwp";
    CFileDialog dialog(TRUE, L"dwp", L"new.dwp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       L"Drawing patch file (*.dwp)|*.dwp||", m_pMainWnd);
    if (dialog.DoModal() != IDOK) {
        resetRequest();
        return;
    }
    const CString path = dialog.GetPathName();
    const CString templ = agent->GetSupportPath() + L"template.dwp";
    // FALSE lets the copy replace an existing file. The new patch is a copy of the agent's
    // template, opened afterwards like any other file.
    if (!::CopyFileW(templ, path, FALSE)) {
        // The request keeps its type until the idle loop resets it.
        CString text;
        text.Format(L"Could not copy %s to %s.", templ.GetString(), path.GetString());
        PrintStatus(text, true, false, true, true, false);
        return;
    }
    DWORD attributes = ::GetFileAttributesW(path);
    // CopyFile carries the attributes over, so a read-only template would give a read-only patch.
    // The failure value has all bits set and would pass the read-only test, so it is ruled out
    // first.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!CQSAppServices::Get()->OpenDocumentFile(path)) {
        CString text;
        text.Format(L"Could not access %s to create %s.", static_cast<LPCWSTR>(templ), static_cast<LPCWSTR>(path));
        CQSAppServices::Get()->Output(text, CQSAppServices::outBox);
    }
    resetRequest();
}

void CiMoxelApp::OnFileOpenPatch()
{
    requestType(L"dwp");
    CWinApp::OnFileOpen();
    resetRequest();
}

void CiMoxelApp::OnFileOpenSqlScript()
{
    requestType(L"scr");
    CWinApp::OnFileOpen();
    resetRequest();
}

void CiMoxelApp::OnDataFileUse()
{
    CiCommandTracker tracker(ID_DATA_FILE_USE);
    CiMoxelState opening(CiMoxelState::eStateOpenDocument);
    // With neither type, path nor agent given, OpenDataFileWithAgent asks for all of them in its
    // dialog.
    OpenDataFileWithAgent(false, nullptr, nullptr, nullptr);
}

void CiMoxelApp::OnDataOpenDatabaseFile()
{
    CiMoxelState opening(CiMoxelState::eStateOpenDocument);
    OpenDataFileWithAgent(false, nullptr, nullptr, nullptr);
}

void CiMoxelApp::OnDataUseProperties()
{
    // The leading true forces a new file: even an agent with a data window is then served through
    // the manager's NewDocumentFile.
    OpenDataFileWithAgent(true, nullptr, nullptr, nullptr);
}

void CiMoxelApp::OnDataFileTable()
{
    CiMoxelState opening(CiMoxelState::eStateOpenDocument);
    OpenDataFileWithAgent(true, nullptr, nullptr, nullptr);
}

void CiMoxelApp::OnDataServerTable()
{
    CiCommandTracker tracker(ID_DATA_SERVER_TABLE);
    CiMoxelState opening(CiMoxelState::eStateOpenDocument);
    // The server type is looked up under the last ID of the data file range, so moving the end of
    // that range changes what this command opens.
    OpenDataFileWithAgent(true, CiMoxelOleDbEngine::driverKnownType(ID_DATA_FILE_USE_LAST), nullptr, nullptr);
}

// Shift asks for a new file of the kind; otherwise an existing one is opened.
void CiMoxelApp::OnDataFileUseType(UINT nID)
{
    CiCommandTracker tracker(nID);
    const wchar_t* kind = CiMoxelOleDbEngine::driverKnownType(nID);
    // A negative value is the high bit again, so this is the same test as shiftHeld. The forced
    // new file returns before the open-document state is set.
    if (GetKeyState(VK_SHIFT) < 0) {
        OpenDataFileWithAgent(true, kind, nullptr, nullptr);
        return;
    }
    CiMoxelState opening(CiMoxelState::eStateOpenDocument);
    OpenDataFileWithAgent(false, kind, nullptr, nullptr);
}

void CiMoxelApp::OnUpdateDataFileUseType(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(DataKindServed(pCmdUI->m_nID));
}

bool CiMoxelApp::DataKindServed(UINT nID)
{
    // With m_bConfirmDrivers set, every kind is enabled and no driver is looked up; otherwise a
    // kind needs an installed driver.
    return CiMoxelOleDbEngine::m_bConfirmDrivers ||
           CiMoxelOleDbEngine::driverInstalled(CiMoxelOleDbEngine::driverKnownType(nID)) != CiMoxelOleDbEngine::dsNone;
}

void CiMoxelApp::OnFileSaveAll()
{
    CiMoxelState saveAll(CiMoxelState::eStateSaveAll);
    SaveAllModified();
}

void CiMoxelApp::OnUpdateFileSaveAll(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(hasVisibleDocument());
}

void CiMoxelApp::OnCreatePackage()
{
    bool modified = false;
    forEachDocument([&](CDocument* doc) {
        POSITION vp = doc->GetFirstViewPosition();
        CView* view = vp ? doc->GetNextView(vp) : nullptr;
        // Only documents whose first view is visible count, so a changed but hidden document does
        // not raise the question.
        if (view && view->GetSafeHwnd() && view->IsWindowVisible() && doc->IsModified()) modified = true;
    });
    if (modified && AfxMessageBox(L"Not all documents are saved.\nModifications made since the last save will not be "
                                  L"included.\n\nContinue?",
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    CiMoxelPackageDlg dialog(m_pMainWnd);
    CiMoxelDoc* active = GetActiveDocument();
    // The active document starts the file list only if it has been saved under a path. The hook,
    // when present, can then set the package name and add further files.
    if (active && !active->GetPathName().IsEmpty()) {
        dialog.m_aFiles.Add(active->GetPathName());
        if (CiMoxelGridHooks::pfnPackageFiles) CiMoxelGridHooks::pfnPackageFiles(active, &dialog.m_strPackage, &dialog.m_aFiles);
    }
    dialog.DoModal();
}

void CiMoxelApp::OnQuickExit()
{
    // MFC asks to save only documents marked as modified, so clearing the marks closes the
    // application without questions, and unsaved changes are lost. OnAppExit keeps the marks and
    // so still asks.
    forEachDocument([](CDocument* doc) { doc->SetModifiedFlag(FALSE); });
    if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CiMoxelApp::OnAppExit()
{
    if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CiMoxelApp::OnAppReset()
{
    CString question = L"Do you want to reset defaults and exit the program? \n\nReset does not remove project "
                       L"folders. To stop all worksharing delete the local repository: ";
    question += CiMoxelDwgEngine::sKvLocalCache;
    // The user may still say No: the drawing-exchange cache is cleared only once the reset is on.
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    if (CiDxRepo::dxcache()) {
        PrintStatus(L"Clearing .dx cache files.", true, false, true, false, false);
        CiMoxelDwgEngine::DotDxCleanup(true, true);
    }
    // Must be set before OnQuickExit: SendMessage handles the close before it returns, so a later
    // assignment would come after the shutdown had begun.
    m_bResetOnExit = true;
    OnQuickExit();
}

void CiMoxelApp::OnUpdateAppReset(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_bResetOnExit);
}

void CiMoxelApp::OnAppRestore()
{
    if (!m_pMainWnd) return;
    m_pMainWnd->ShowWindow(SW_RESTORE);
    m_pMainWnd->SetFocus();
}

void CiMoxelApp::OnTextOptions()
{
    const CString font = gMoxelFontFH();
    // The font is stored as "name,height": "Consolas,-13" has its comma at 8 and gives the face
    // "Consolas" and the height -13. Text without a comma cannot be split, and no dialog opens.
    const int comma = font.Find(L',');
    if (comma < 0) return;
    CQSEditOptionsDlg dialog(m_pMainWnd);
    dialog.m_bFullOptions = FALSE;
    // lfFaceName has a fixed size; _TRUNCATE shortens a longer name instead of raising an error.
    wcsncpy_s(dialog.m_lf.lfFaceName, font.Left(comma), _TRUNCATE);
    dialog.m_lf.lfHeight = _wtoi(font.Mid(comma + 1));
    dialog.m_lf.lfWeight = FW_NORMAL;
    if (dialog.DoModal() != IDOK) return;
    CString value;
    // Written in the same "name,height" form that is split above; the two must stay in step.
    value.Format(L"%s,%d", dialog.m_lf.lfFaceName, static_cast<int>(dialog.m_lf.lfHeight));
    WriteProfileString(L"ScriptEditor", L"Font", value);
}

void CiMoxelApp::OnSavePasswords()
{
    // A reference to the shared setting, so the assignment at the end takes effect at once.
    int& policy = iOleDbProvider::m_fSavePasswords;
    // The dialog has buttons for 0 to 2 only; with another value no button could be preselected,
    // so it is not shown.
    if (policy < 0 || policy > 2) return;
    CTaskDialog dialog(L"Specify the way Korvane saves data connection passwords.", L"Save Passwords",
                       L"Password Settings", TDCBF_CANCEL_BUTTON,
                       TDF_ENABLE_HYPERLINKS | TDF_USE_COMMAND_LINKS);
    dialog.AddCommandControl(100, L"Never save\nPasswords are always removed from data connections.");
    dialog.AddCommandControl(101, L"Connection specific\nYou can specify whether passwords are saved in each data "
                                  L"connection.");
    dialog.AddCommandControl(102, L"Always save\nData connections save passwords by default.");
    // Button IDs are 100 plus the policy: 0 selects "Never save" (100) and 2 selects "Always save"
    // (102).
    dialog.SetDefaultCommandControl(100 + policy);
    dialog.SetExpansionArea(
        L"Data connections are saved as connection strings. Passwords can be included or excluded from connection "
        L"strings.\n\nConnection strings are saved within KVG files as clear-text. Connection strings are also saved "
        L"in the user profile (HKEY_CURRENT_USER\\Software\\tarnwick\\korvane\\3.2\\Recent File List Agent) which "
        L"supports opening database servers as recent documents.\n\nChanging password settings does not modify "
        L"existing connection strings. To remove passwords from existing KVG files, you can modify the data link and "
        L"edit the connection string. To remove existing passwords from the user profile, you can Reset Settings "
        L"which disables servers as recent documents.");
    const INT_PTR answer = dialog.DoModal(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr);
    // Cancel returns IDCANCEL, which is 2 and lies outside 100 to 102, so the policy stays as it
    // was.
    if (answer >= 100 && answer <= 102) policy = static_cast<int>(answer - 100);
}

void CiMoxelApp::OnUpdateSavePasswords(CCmdUI* pCmdUI)
{
    // Checked for both 1 and 2, that is whenever passwords may be saved at all.
    pCmdUI->SetCheck(iOleDbProvider::m_fSavePasswords > 0);
}

void CiMoxelApp::OnFilePrintSetup()
{
    CPrintDialog dialog(TRUE);
    dialog.DoModal();
}

void CiMoxelApp::OnInvokeDebugger()
{
    OnDebugOpen();
}

void CiMoxelApp::OnUpdateReady(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!IsStartupPending(false));
}

void CiMoxelApp::OnUpdateSourcePaneVisible(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(sourcePaneVisible());
}

BOOL CiMoxelApp::OnRecentFile(UINT nID)
{
    CiCommandTracker tracker(nID);
    const int index = static_cast<int>(nID - ID_FILE_MRU_FILE1);
    // The first recent file has index 0. A command ID beyond the end of the list raises an MFC
    // exception instead of reading past it.
    if (!m_pRecentFileList || index >= m_pRecentFileList->GetSize()) AfxThrowInvalidArgException();
    const CString path = (*m_pRecentFileList)[index];

    // These outlive the open call on purpose: the request stores only their addresses until
    // resetRequest.
    IRb connector, link, table;
    IRbl agentRows;
    // Both profile sections use the file's path as the key. The grid entry holds the connector;
    // the agent entry holds rows, with the link at 0 and the table at 1.
    const CString grid = GetProfileString(L"Recent File List Grid", path);
    if (!grid.IsEmpty()) sserialize(&connector, CStringA(CW2A(grid)));
    const CString agentText = GetProfileString(L"Recent File List Agent", path);
    if (!agentText.IsEmpty() && sserialize(&agentRows, CStringA(CW2A(agentText)))) {
        // The stored sides hold no password: the protected store gives it back for connecting.
        CiMoxelConnectionSecret::RestoreRows(&agentRows);
        link = agentRows.getat(0);
        table = agentRows.getat(1);
    }
    CiMoxelConnectionSecret::RestoreChain(&connector);
    const bool hasTable = !table.isempty();
    const CString agentName = connector.find(3);
    CiMoxelAgent* agent = agentName.IsEmpty() ? nullptr : loadedAgentNamed(m_agents, agentName);
    // The agent makes the document only if it is loaded, has a data window, and the entry has
    // agent text but no table. In every other case the path is opened the normal way, with the
    // stored properties in the request.
    if (hasTable || agentText.IsEmpty() || !agent || !agent->m_hDataWindow) {
        CQSAppServices::NewRequest& r = request();
        // Empty properties are passed as null, so the receiver sees "none given" rather than an
        // empty chain.
        r.pConnectorProperties = connector.isempty() ? nullptr : &connector;
        r.pLinkProperties = link.isempty() ? nullptr : &link;
        r.pTableProperties = hasTable ? &table : nullptr;
        CQSAppServices::Get()->OpenDocumentFile(path);
        resetRequest();
    } else {
        IRbl rows;
        rows.append(link);
        NewDocumentByAgent(connector, &rows, path, nullptr, nullptr);
    }
    return TRUE;
}

BOOL CiMoxelApp::NewDocumentByAgent(const IRb& connector, IRbl* rows, const wchar_t* title, const wchar_t* text1,
                                    const wchar_t* text2)
{
    // Key 3 of the connector holds the agent's class name, as the callers build it; a display name
    // is also found.
    const CString name = connector.find(3);
    CiMoxelAgent* agent = name.IsEmpty() ? nullptr : loadedAgentNamed(m_agents, name);
    if (!agent) return FALSE;
    // Rows and texts exclude each other: when there are rows, the agent gets only those and title,
    // text1 and text2 are not used. Without rows the list is empty and null texts become empty
    // strings.
    if (rows && !rows->isempty()) {
        IRbl links(*rows);
        agent->NewDocument(nullptr, &links, nullptr, nullptr, nullptr, nullptr);
    } else {
        IRbl links;
        CString t(title), a(text1), b(text2);
        agent->NewDocument(nullptr, &links, nullptr, &t, &a, &b);
    }
    // FALSE is returned on every path, so it says nothing about success; the callers here ignore
    // it.
    return FALSE;
}

CDocument* CiMoxelApp::NewGridDocument(const IRb* connector, const wchar_t* request1, const wchar_t* request2,
                                       const wchar_t* request3)
{
    CQSAppServices::NewRequest& r = request();
    r.strType = L"KVG";
    r.pConnectorProperties = connector;
    r.strRequest1 = request1;
    r.strRequest2 = request2;
    r.strRequest3 = request3;
    CQSAppServices::Get()->RunFileNew();
    // The document has to be read before the reset. The connector is stored by address only and so
    // must live until this function returns.
    CDocument* doc = r.pNewDocument;
    resetRequest();
    return doc;
}

CDocument* CiMoxelApp::NewGridFromRows(CiMoxelAgent* pAgent, IRbl* rows, IRbl* columns, const IRb& link,
                                       const wchar_t* title)
{
    // Without the hook no grid can be made; the user gets a status message and the caller null.
    if (!CiMoxelGridHooks::pfnNewGridFromRows) {
        PrintStatus(L"Grid documents are not part of this build: no grid can be made from rows.", true, false, true,
                    true, false);
        return nullptr;
    }
    return CiMoxelGridHooks::pfnNewGridFromRows(pAgent, rows, columns, link, title);
}

CDocument* CiMoxelApp::NewTextDocument(const wchar_t* type, const CStringArray* lines, const wchar_t* title)
{
    CQSAppServices::NewRequest& r = request();
    r.strType = type ? type : L"QVT";
    // The request names the document as it will be named, with its type's extension: the bare title
    // would find the grid it was made from ("plan" is "plan.kvg") open and make nothing.
    CString name = title ? title : L"";
    CString extension = L"." + r.strType;
    extension.MakeLower();
    // With type QVT, "plan" becomes "plan.qvt", "plan.qvt" stays as it is and "plan.kvg" becomes
    // "plan.kvg.qvt". An empty title stays empty.
    if (!name.IsEmpty() && fngetpbe(name, FN_EXT).CompareNoCase(extension) != 0)
        name += extension;
    r.strTitle = name;
    {
        CiMoxelState newDocument(CiMoxelState::eStateNewDocument);
        CQSAppServices::Get()->RunFileNew();
    }
    CDocument* doc = r.pNewDocument;
    resetRequest();
    // A null document, or one of another class, is returned without text. Every line gets a line
    // end, the last one too: "a" and "b" give "a\r\nb\r\n".
    if (auto* text = dynamic_cast<CiMoxelEditDoc*>(doc); text && lines) {
        CString all;
        for (INT_PTR i = 0; i < lines->GetSize(); ++i) all += lines->GetAt(i) + L"\r\n";
        text->SetValue(all);
    }
    return doc;
}

void CiMoxelApp::OnOpenPackage()
{
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                       L"Brevanta Package (*.qvz )|*.qvz||", m_pMainWnd);
    if (dialog.DoModal() != IDOK) return;
    // OpenPackage belongs to CiMoxelDocManager; with another document manager the chosen file is
    // not opened.
    if (auto* manager = dynamic_cast<CiMoxelDocManager*>(m_pDocManager)) manager->OpenPackage(dialog.GetPathName());
}

void CiMoxelApp::OnAppAbout()
{
    CiMoxelAboutDlg dialog(m_pMainWnd);
    dialog.DoModal();
}

BOOL CiMoxelApp::OnDataFileNew(UINT nID)
{
    // Indexed by the distance from ID_DATA_FILE_NEW_FIRST, so the order must follow the command
    // IDs, and the range may cover at most these eleven entries.
    static const wchar_t* const types[] = {L"ACCESS", L"EXCEL", L"UDL", nullptr, L"DBASE", L"SQLITE",
                                           L"SDF",    L"TXT",   L"DXF", L"DWP",   L"BIN"};
    const wchar_t* type = types[nID - ID_DATA_FILE_NEW_FIRST];
    if (!type) return FALSE; // not a command of this application: it passes on
    CiCommandTracker tracker(nID);
    CiMoxelState opening(CiMoxelState::eStateOpenDocument);
    CString path;
    NewDataFile(type, &path);
    // The command counts as handled even if no file was made, because NewDataFile gives its own
    // message.
    return TRUE;
}

BOOL CiMoxelApp::NewDataFile(const wchar_t* type, CString* pPath)
{
    const CString typeWord(type);
    CString path, pattern, agentName;
    const bool udl = typeWord.CompareNoCase(L"UDL") == 0;
    if (!udl) {
        // Cancelling the dialog ends the command without a message. UDL skips the dialog, so its
        // path is still empty when DataCreate is called.
        if (!CiMoxelAgentFileDialog::AgentNewFileDialog(&path, &pattern, &agentName, typeWord)) return FALSE;
    } else {
        pattern = L"*." + typeWord;
    }
    // Brings the pattern into the form "*.ext": "mdb" becomes "*.mdb". The Mid(2) below relies on
    // this to get "mdb" back.
    if (!pattern.IsEmpty() && pattern.Left(2) != L"*.") pattern = L"*." + pattern;
    CiMoxelAgent* agent = agentName.IsEmpty() ? nullptr : loadedAgentNamed(m_agents, agentName);
    // The agent chosen in the dialog comes first; if it is not loaded or none was chosen, the
    // extension decides.
    if (!agent) agent = FindAgentForExtension(udl ? typeWord : pattern.Mid(2));
    if (agent && agent->DataCreate(path, pattern)) {
        if (pPath) *pPath = path;
        IRb connector(3, CString(agent->GetRuntimeClass()->m_lpszClassName).GetString(), 0);
        NewDocumentByAgent(connector, nullptr, path, nullptr, pattern);
        // An agent with a data window has been called on to make its document just above; for the
        // others the new file is opened like an existing one, with the same agent.
        if (!agent->m_hDataWindow) OpenDataFileWithAgent(false, typeWord, path, agent);
        return TRUE;
    }
    CString text;
    if (path.IsEmpty()) text = L"Cannot create new " + typeWord + L" data file.";
    else text.Format(L"Cannot create %s.", static_cast<LPCWSTR>(path));
    // Nothing is reported while the serialize state is set, or when the text is longer than 4096
    // characters. The box flag is off during automation, so that a client's call does not wait for
    // someone to press OK.
    if (!(CiMoxelState::m_fState & CiMoxelState::eStateSerialize) && text.GetLength() <= 4096)
        PrintStatus(text, false, !automationBusy(), true, false, false);
    return FALSE;
}
