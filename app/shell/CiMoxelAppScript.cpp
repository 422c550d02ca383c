// CiMoxelApp: the application's script services (named items, the command console's engine,
// recording, stopping, the debugger), the automation Application object and its locks, and the
// two document-making commands New Linked Grid and New SQL Script.
#include "CiMoxelApp.h"

#include "PrintMessage.h"

#include "Brevanta_ids.h"
#include "CiAutomationTracker.h"
#include "CiInterfaceTracker.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAppServices.h"
#include "CiMoxelCommandPane.h"
#include "shelludoc.h"
#include "CiMoxelConnectionSecret.h"
#include "CiMoxelDoc.h"
#include "CiMoxelScriptEditorDoc.h"
#include "CiMoxelScriptEngine.h"
#include "CiMoxelState.h"
#include "CiXApp.h"
#include "EditDoc.h"
#include "imsg.h"
#include "iOleDbProvider.h"


namespace {

const wchar_t* const kOleDbAgent = L"CiMoxelAgentOleDb";
// Set before the attempt is made, so the debug application is tried at most once per process.
bool s_bDebuggingInitialized = false;

} // namespace

// Bit 1 of nFlags governs both the App object and the type library, while the document items are
// added whatever the flags are. FALSE means only that there was no engine; a type library that
// fails to load is reported, yet TRUE is returned.
BOOL CiMoxelApp::AddScriptNamedItems(CQSEngine* pEngine, int nFlags, CDocument* pDoc)
{
    if (!pEngine) return FALSE;
    if (nFlags & 1) {
        CiXApp* app = GetAutomationApp(false);
        if (!app) app = CiXApp::GetApp(true);
        // GetIDispatch(TRUE) takes a reference for this block, and the Release after AddNamedItem
        // gives it back.
        if (LPDISPATCH disp = app->GetIDispatch(TRUE)) {
            pEngine->AddNamedItem(L"App", disp, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE, FALSE, TRUE);
            disp->Release();
        }
    }
    CiMoxelScriptEditorDoc::AddDocumentNamedItems(pEngine, nFlags, pDoc);
    if (nFlags & 1) {
        const HRESULT hr = pEngine->AddTypeLib(LIBID_Brevanta, 3, 2);
        // An engine without type-library support (E_NOTIMPL) still has every named item.
        if (FAILED(hr) && hr != E_NOTIMPL) iprintsyserr((DWORD)hr);
    }
    return TRUE;
}

bool CiMoxelApp::RunCommandScript(const wchar_t* line, int* pErrorColumn, int nNamedItemFlags)
{
    // The focus window sits in a member while the line runs, and the guard below refers to that
    // member, not to a copy. If m_hFocusWnd is changed meanwhile, the focus goes to the new window
    // or, when it is null, stays where it is.
    m_hFocusWnd = ::GetFocus();
    if (pErrorColumn) *pErrorColumn = 0;
    struct FocusBack {
        HWND& wnd;
        ~FocusBack()
        {
            // The script may have closed the window, hence the IsWindow test. Being in a
            // destructor, this runs on each return below.
            if (wnd && ::IsWindow(wnd)) ::SetFocus(wnd);
            wnd = nullptr;
        }
    } focusBack{m_hFocusWnd};

    // The engine object is made on first use and kept for later lines. m_bJavaScript is read only
    // here, so changing it later does not switch the language of an existing object.
    if (!m_pScriptEngine) m_pScriptEngine = new CiMoxelScriptEngine(TRUE, nullptr, m_bJavaScript);
    CiMoxelScriptEngine* engine = m_pScriptEngine;
    // Creation is checked on every call because CloseAppScriptEngine destroys the engine but
    // leaves the object in place. Named items are added only when the engine is created, so
    // nNamedItemFlags has no effect on other calls.
    if (!engine->IsCreated()) {
        const HRESULT hr = engine->Create(CQSScriptApp::GetRunningDebugApplication(), m_pszAppName, m_pszAppName,
                                          m_cmdInfo.m_bDebugger);
        if (FAILED(hr)) {
            CString text;
            text.Format(L"\nERROR: Could not create script engine (%d).", (int)hr);
            PrintError(text);
            return false;
        }
        AddScriptNamedItems(engine, nNamedItemFlags, nullptr);
    }
    // This state is met after creation and also after StopAllScripts, which sets the engine back
    // to it; either way the engine is run and disconnected again before the next line.
    if (engine->GetScriptStateValue() == SCRIPTSTATE_INITIALIZED) {
        // The console's engine runs connected once, then stays disconnected so that every later
        // line executes as soon as it is added.
        engine->AddScriptText(engine->GetLineCommentMarker() + L"Korvane Command Script", nullptr, nullptr, TRUE);
        engine->Run(TRUE);
        engine->SetScriptState(SCRIPTSTATE_DISCONNECTED);
    }
    // An empty line just prepares the engine and counts as success.
    if (!line || !*line) return true;

    // An error left by an earlier line would otherwise make the test below fail this one, since a
    // non-empty description counts as failure even when AddScriptText succeeds.
    engine->ClearLastError();
    const HRESULT hr = engine->AddScriptText(line, nullptr, nullptr, TRUE);
    if (FAILED(hr) || !engine->m_sLastErrorDescription.IsEmpty()) {
        CString error = engine->m_sLastErrorDescription;
        // Without a description the code itself is shown, so E_FAIL reads 0x80004005.
        if (error.IsEmpty()) error.Format(L"0x%08lX", (unsigned long)hr);
        AfxMessageBox(CiMoxelConnectionSecret::Mask(CString(L"Command: ") + line + L"\nError: " + error), MB_ICONEXCLAMATION);
        if (pErrorColumn) *pErrorColumn = engine->m_nLastErrorColumn;
        return false;
    }
    return true;
}

void CiMoxelApp::RecordScriptLine(const wchar_t* line, bool bAppendTerminator)
{
    CString text = line;
    if (bAppendTerminator && m_bJavaScript) text += L";";
    if (!m_bRecordScript || CiInterfaceTracker::m_nInterfaceCalls > 0 || CQSAppServices::s_bFactoryCreating ||
        CQSAppServices::s_bTemplateServerCreating)
        return;
    // Any one of these bits is enough to drop the line, as m_fState is tested against the whole
    // mask.
    const unsigned quiet = CiMoxelState::eStateInitInstance | CiMoxelState::eStateShellCommand |
                           CiMoxelState::eStateUndoRedo | CiMoxelState::eStateRowColEdit;
    if (CiMoxelState::m_fState & quiet) return;
    // The console shows what it records: a connection's password stays out of it.
    text = CiMoxelConnectionSecret::Mask(text);
    CiMoxelCommandPane::AppendRecorded(text);
}

void CiMoxelApp::StopAllScripts()
{
    // Going back to SCRIPTSTATE_INITIALIZED stops the console's engine without discarding it;
    // RunCommandScript recognises that state and starts it again.
    if (m_pScriptEngine && m_pScriptEngine->IsCreated()) m_pScriptEngine->SetScriptState(SCRIPTSTATE_INITIALIZED);
    CObList docs;
    ExAfxGetDocumentList(&docs, nullptr, true);
    for (POSITION pos = docs.GetHeadPosition(); pos;)
        if (auto* doc = downcastNext<CiMoxelScriptEditorDoc>(docs, pos)) doc->StopScript();
}

BOOL CiMoxelApp::CloseAppScriptEngine()
{
    if (m_pScriptEngine) {
        // The named items are removed while the engine still exists. The object stays in
        // m_pScriptEngine, so a later RunCommandScript can create the engine anew.
        m_pScriptEngine->RemoveAllNamedItems();
        m_pScriptEngine->DestroyEngine();
    }
    return TRUE;
}

HRESULT CiMoxelApp::InitScriptDebugging()
{
    if (s_bDebuggingInitialized) return S_OK;
    s_bDebuggingInitialized = true;
    if (!m_cmdInfo.m_bDebugger) return E_FAIL;
    CWaitCursor wait;
    if (m_debugApp.IsAvailable()) return S_OK;
    return m_debugApp.Create(m_pszAppName);
}

// ---- the automation Application object ---------------------------------------------------------

CiXApp* CiMoxelApp::GetAutomationApp(bool bAddRef)
{
    // The pointer is fetched once and kept. Without bAddRef the result can be null, which is why
    // AddScriptNamedItems falls back to CiXApp::GetApp(true).
    if (!m_pAutomationApp) m_pAutomationApp = CiXApp::GetApp(bAddRef);
    if (!m_pAutomationApp) return nullptr;
    if (bAddRef) m_pAutomationApp->GetAppDispatch(true); // a reference, and the lock the first time
    return m_pAutomationApp;
}

void CiMoxelApp::ReleaseAutomationApp()
{
    // The object itself stays for the life of the process (the object model hands it out again);
    // only a reference taken through GetAutomationApp goes, and with the last one its lock.
    if (m_pAutomationApp && m_pAutomationApp->m_dwRef > 0) m_pAutomationApp->ExternalRelease();
}

void CiMoxelApp::SetAutomationApp(CiXApp* pApp)
{
    // Only the pointer is stored: no reference is taken on the new object and none released on the
    // old one.
    m_pAutomationApp = pApp;
}

void CiMoxelApp::LockAutomationApp()
{
    // Each lock counts once here and takes one reference, which the matching unlock gives back.
    s_nUserLocks++;
    GetAutomationApp(true);
}

void CiMoxelApp::UnlockAutomationApp()
{
    // An unlock without a lock is ignored, so it cannot release a reference someone else took
    // through GetAutomationApp. After two locks, a third unlock stops here.
    if (s_nUserLocks <= 0) return;
    s_nUserLocks--;
    ReleaseAutomationApp();
}

// ---- New Linked Grid and New SQL Script ---------------------------------------------------------

void CiMoxelApp::NewLinkedGrid(bool bShowProperties, bool bLinkNow)
{
    if (!CQSAppServices::FindTemplateByType(L"KVG")) {
        PrintError(L"ERROR: Grid documents are not available in this version of the program.");
        return;
    }
    IRb properties(3, kOleDbAgent, 90, 10, 91, 10, 0);
    if (bShowProperties) {
        const CiMoxelGridConnection& grids = GridDocuments();
        if (!grids.newGridProperties) {
            PrintError(L"ERROR: The grid properties dialog is not available in this version of the program.");
            return;
        }
        IRb copy(properties);
        if (!grids.newGridProperties(&copy)) return;
        properties = copy;
        IRb connector = properties.find(4);
        // A value the dialog leaves under 4 is set under 3, where the default list names
        // kOleDbAgent, and is then deleted from 4.
        if (!connector.isempty()) {
            properties.set(connector, 3, 1);
            properties.del(4, 1);
        }
    }

    CDocument* doc = nullptr;
    {
        // The state object lives only for this block. PrintStatus returns at once while
        // eStateSerialize is set, so messages sent through it do not appear during creation.
        CiMoxelState creating(CiMoxelState::eStateSerialize);
        CQSAppServices* services = CQSAppServices::Get();
        services->ResetNewRequest();
        services->Request().strType = L"KVG";
        services->Request().pConnectorProperties = &properties;
        doc = services->RunFileNew();
        // The request is shared and holds a pointer to the local properties, so it must be cleared
        // before this function returns. The reset before filling it keeps values of an earlier
        // request out.
        services->ResetNewRequest();
    }
    if (!doc || !bLinkNow) return;

    CiMoxelAgent* agent = FindAgent(kOleDbAgent, true);
    if (!agent) return;
    IRbl* links = GridDocuments().linkList ? GridDocuments().linkList(doc) : nullptr;
    if (!links) {
        PrintError(L"ERROR: The new grid has no data link to fill.");
        return;
    }
    {
        CiMoxelState filling(CiMoxelState::eStateAgentDocuments);
        links->empty();
        agent->NewDocument(nullptr, links, nullptr, nullptr, nullptr, nullptr);
        IRb first = links->getat(0);
        // Only the connection under 5 survives from what the agent filled in. It is read before
        // the list is emptied, and the list is rebuilt as two rows: the first with just that
        // connection, the second empty.
        IRb connection = first.find(5);
        links->empty();
        IRb row0;
        if (!connection.isempty()) row0.set(connection, 5, 1);
        links->append(row0);
        links->append(IRb());
    }
    // Automation callers never get the dialog. For users it appears until the check box stores 0
    // under NewGridLinkOnly; a value not yet stored reads as 1.
    if (CiAutomationTracker::m_nAutomationCalls > 0 || GetProfileInt(L"Confirmation", L"NewGridLinkOnly", 1) == 0)
        return;
    CTaskDialog dlg(L"To write data, specify a data link and add data columns.",
                    L"New Brevanta document created with no data", L"New Grid Linked", TDCBF_CLOSE_BUTTON);
    dlg.SetMainIcon(TD_INFORMATION_ICON);
    dlg.SetVerificationCheckboxText(L"Do not show this message again.");
    dlg.SetVerificationCheckbox(FALSE);
    dlg.DoModal();
    if (dlg.GetVerificationCheckboxState()) WriteProfileInt(L"Confirmation", L"NewGridLinkOnly", 0);
}

namespace {

const wchar_t kNoConnection[] = L"<Enter connection string or UDL Load>";

// A name between the provider's identifier quotes, the closing quote doubled inside, so that a table
// name from a link cannot end the identifier early.
CString quotedName(const CString& name)
{
    CString open = iOleDbProvider::m_sQuoteIdOpen, close = iOleDbProvider::m_sQuoteIdClose;
    // The two quotes are used only as a pair; if either is missing, both become a double quote.
    if (open.IsEmpty() || close.IsEmpty()) open = close = L"\"";
    CString inner = name;
    // Only the closing quote needs doubling: with brackets, a]b becomes [a]]b], and with double
    // quotes, a"b becomes "a""b".
    inner.Replace(close, close + close);
    return open + inner + close;
}

// The connection as a script may hold it: the password only where the policy keeps passwords. A
// password left out goes to the protected store so that running the script can add it back.
CString scriptConnection(const CString& linked)
{
    // A connection that comes back unchanged has nothing to hide and is used whole; one that comes
    // back empty leaves only the placeholder.
    const CString kept = iOleDbProvider::SettingConnectString(linked);
    if (kept == linked) return linked;
    if (kept.IsEmpty()) return kNoConnection;
    const CString stored = CiMoxelConnectionSecret::Protect(linked);
    // The store's form only when the policy finds no password left in it either.
    return CString(iOleDbProvider::SettingConnectString(stored)) == stored ? stored : kept;
}

} // namespace

void CiMoxelApp::NewSqlScript(bool /*bIgnored*/, bool bLinkNow)
{
    CQSAppServices* services = CQSAppServices::Get();
    services->ResetNewRequest();
    services->Request().strType = L"scr";
    CDocument* doc = services->RunFileNew();
    auto* text = DYNAMIC_DOWNCAST(CiMoxelEditDoc, doc);
    if (!text) {
        services->ResetNewRequest();
        // The cast gives null both for no document and for one of another class; only the second
        // is reported, as the first may simply mean that none was made.
        if (doc) PrintError(L"ERROR: The new SQL script is not a text document.");
        return;
    }

    CString connection = kNoConnection;
    CString body = L"-- Run SQL Script to create a KVG document for each SELECT statement";
    if (bLinkNow) {
        // The last agent that answers to the name, as the list may hold a replaced one before it.
        CiMoxelAgent* agent = nullptr;
        for (POSITION pos = m_agents.GetHeadPosition(); pos;) {
            auto* one = downcastNext<CiMoxelAgent>(m_agents, pos);
            if (!one) continue;
            // Run-time class names are narrow strings and agent names wide ones, hence the two
            // comparisons; both ignore case.
            if (_stricmp(one->GetRuntimeClass()->m_lpszClassName, "CiMoxelAgentOleDb") == 0 ||
                one->GetName().CompareNoCase(kOleDbAgent) == 0)
                agent = one;
        }
        if (agent) {
            IRbl links;
            {
                CiMoxelState filling(CiMoxelState::eStateAgentDocuments);
                agent->NewDocument(nullptr, &links, nullptr, nullptr, nullptr, nullptr);
            }
            IRb row0 = links.getat(0);
            IRb row1 = links.getat(1);
            const CString linked = (CString)row0.find(5);
            if (!linked.IsEmpty()) {
                // The provider is set before any quotedName call below, which takes its quote
                // characters from there, as the Oracle test takes its flag. One already set is
                // left as it is.
                if (!iOleDbProvider::IsSet()) iOleDbProvider::Set(nullptr, linked);
                connection = scriptConnection(linked);
            }
            // A statement under 3 in the second row is used as it stands; otherwise a table name
            // under 1 becomes a SELECT, so Orders gives SELECT * FROM "Orders" with double quotes.
            // With neither, the lines added are commented-out samples.
            if (row1.bfind(3)) {
                body += L"\n" + (CString)row1.find(3);
            } else if (row1.bfind(1)) {
                body += L"\nSELECT * FROM " + quotedName(row1.find(1));
            } else {
                body += L"\n-- SELECT 'hello, world' AS " + quotedName(L"Msg");
                // Oracle has traditionally required a FROM clause in every SELECT, and DUAL is its
                // one-row table for that.
                if (iOleDbProvider::m_bOracle) body += L" FROM DUAL";
                body += L"\n-- SELECT * FROM " + quotedName(L"tablename");
            }
        }
    }
    // Without a link the header shows the placeholder and the body only its "--" hint, so the new
    // script contains no statement to run.
    CString script = L"/****************************************************************************\nSQL Script "
                     L"\n\nConnection: " +
                     connection + L"\n****************************************************************************/\n\n" +
                     body + L"\n";
    text->SetValue(script);
    services->ResetNewRequest();
}
