// The grid script document: its peer grid, running its script and single procedures, plain files.
#include "CiMoxelScriptEditorDoc.h"

#include "Brevanta_ids.h"
#include "CiMoxelGridDocOps.h"
#include "CiMoxelScriptEditorIds.h"
#include "CiMoxelScriptEngine.h"
#include "CiMoxelScriptShell.h"
#include "CiMoxelState.h"
#include "CiXApp.h"
#include "CiXGrid.h"
#include "CiXHost.h"
#include "QSAppServices.h"
#include "QSScriptIds.h"
#include "QSScriptViewBase.h"

#include <new>

namespace {

// The framework's own named items for a program script, until the shell supplies its own.
BOOL addFrameworkNamedItems(CQSEngine* engine, int flags, CDocument* doc)
{
    // A null engine is the one case answered with FALSE. A missing App object or a type library
    // that will not load still ends in TRUE, so the script starts without it.
    if (!engine) return FALSE;
    if (flags & 1) {
        // The pointer is released once the engine has been given the item, so the reference that
        // GetAutomationApp hands over is owned here.
        if (LPDISPATCH app = CQSAppServices::Get()->GetAutomationApp()) {
            engine->AddNamedItem(L"App", app, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE, FALSE, TRUE);
            app->Release();
        }
    }
    CiMoxelScriptEditorDoc::AddDocumentNamedItems(engine, flags, doc);
    if (flags & 1) {
        // Version 3.2 of the library. A failure is reported with its HRESULT and the run goes on.
        const HRESULT hr = engine->AddTypeLib(LIBID_Brevanta, 3, 2);
        if (FAILED(hr)) {
            CString text;
            text.Format(L"Could not add the program's type library to the script engine (0x%08lX).", (unsigned long)hr);
            CQSAppServices::Get()->Output(text, CQSAppServices::outPane | CQSAppServices::outError);
        }
    }
    return TRUE;
}

} // namespace

IMPLEMENT_DYNCREATE(CiMoxelScriptEditorDoc, CQSScriptDoc)

void CiMoxelScriptEditorDoc::AddDocumentNamedItems(CQSEngine* pEngine, int nFlags, CDocument* pDoc)
{
    // An engine of another class makes program null. It is then treated as not JScript, and its
    // host object is named WScript.
    const auto* program = DYNAMIC_DOWNCAST(CiMoxelScriptEngine, pEngine);
    const bool js = program && program->IsJScript();
    // The bits are tested independently, so they can be combined freely: 6 (2 + 4) adds Grid and
    // the host object but not Fso.
    if (nFlags & 2) {
        // DYNAMIC_DOWNCAST answers null for a document that is not a CiMoxelDoc, so the grid
        // object can be built on a null document.
        auto* grid = new CiXGrid(DYNAMIC_DOWNCAST(CiMoxelDoc, pDoc));
        pEngine->AddNamedItem(L"Grid", grid, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE, FALSE, TRUE);
        grid->ExternalRelease(); // the engine's reference keeps it
    }
    if (nFlags & 4) {
        auto* host = new CiXHost(pDoc);
        // Unlike Grid, the host is added without SCRIPTITEM_ISSOURCE, so the script engine is not
        // told to look for event handlers on it.
        pEngine->AddNamedItem(js ? L"WSH" : L"WScript", host, SCRIPTITEM_ISVISIBLE, FALSE, TRUE);
        host->ExternalRelease();
    }
    if (nFlags & 8) {
        // Left out silently when the scripting runtime is not there.
        CLSID clsid;
        IUnknown* unknown = nullptr;
        IDispatch* fso = nullptr;
        // The chain stops at its first failure. OleRun puts the server into the running state
        // before IDispatch is asked for.
        if (SUCCEEDED(CLSIDFromProgID(L"Scripting.FileSystemObject", &clsid)) &&
            SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown))) &&
            SUCCEEDED(OleRun(unknown)) &&
            SUCCEEDED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&fso))))
            pEngine->AddNamedItem(L"Fso", fso, SCRIPTITEM_ISVISIBLE, FALSE, TRUE);
        // Both pointers start as null, so this cleanup fits whichever step failed. After success
        // it gives up the references held here.
        if (fso) fso->Release();
        if (unknown) unknown->Release();
    }
}

BEGIN_MESSAGE_MAP(CiMoxelScriptEditorDoc, CQSScriptDoc)
    ON_COMMAND(ID_QS_SCRIPT_RUN, &CiMoxelScriptEditorDoc::OnScriptRun)
    ON_UPDATE_COMMAND_UI(ID_QS_SCRIPT_RUN, &CiMoxelScriptEditorDoc::OnUpdateScriptRun)
    ON_COMMAND(ID_KV_SCRIPT_RUNHIDDEN, &CiMoxelScriptEditorDoc::OnScriptRunHidden)
    ON_UPDATE_COMMAND_UI(ID_KV_SCRIPT_RUNHIDDEN, &CiMoxelScriptEditorDoc::OnUpdateScriptRunHidden)
    ON_COMMAND(ID_QS_SCRIPT_PAUSE, &CiMoxelScriptEditorDoc::OnScriptPause)
    ON_UPDATE_COMMAND_UI(ID_QS_SCRIPT_PAUSE, &CiMoxelScriptEditorDoc::OnUpdateScriptPause)
    ON_COMMAND(ID_QS_SCRIPT_STOP, &CiMoxelScriptEditorDoc::OnScriptStop)
    ON_UPDATE_COMMAND_UI(ID_QS_SCRIPT_STOP, &CiMoxelScriptEditorDoc::OnUpdateScriptStop)
    ON_COMMAND(ID_KV_SCRIPT_EDITFORMULA, &CiMoxelScriptEditorDoc::OnEditFormula)
    ON_UPDATE_COMMAND_UI(ID_KV_SCRIPT_EDITFORMULA, &CiMoxelScriptEditorDoc::OnUpdateEditFormula)
    ON_COMMAND(ID_KV_SCRIPT_RUNFUNCTION, &CiMoxelScriptEditorDoc::OnRunFunction)
    ON_UPDATE_COMMAND_UI(ID_KV_SCRIPT_RUNFUNCTION, &CiMoxelScriptEditorDoc::OnUpdateRunFunction)
END_MESSAGE_MAP()

BEGIN_DISPATCH_MAP(CiMoxelScriptEditorDoc, CQSScriptDoc)
END_DISPATCH_MAP()

CiMoxelScriptEditorDoc::CiMoxelScriptEditorDoc()
{
    if (CiMoxelScriptShell::m_pfnInitScriptDebugging) CiMoxelScriptShell::m_pfnInitScriptDebugging();
}

CiMoxelScriptEditorDoc::~CiMoxelScriptEditorDoc() = default;

CQSEngine* CiMoxelScriptEditorDoc::CreateEngine()
{
    // The engine's language is fixed at this point from m_nLanguage, so the language must be set
    // before the engine is created. A later change of the member does not reach this engine.
    m_pEngine = new (std::nothrow) CiMoxelScriptEngine(FALSE, this, m_nLanguage == eJScript);
    return m_pEngine;
}

void CiMoxelScriptEditorDoc::AddNamedItems()
{
    if (CiMoxelState::m_fState & CiMoxelState::eStateMainFrameClosing) return;
    CQSScriptDoc::AddNamedItems();
    // 15 is 1 + 2 + 4 + 8, all four groups of items. A hook replaces the fallback completely, so
    // it has to supply Grid, the host object and Fso as well as App.
    if (CiMoxelScriptShell::m_pfnAddScriptNamedItems) CiMoxelScriptShell::m_pfnAddScriptNamedItems(m_pEngine, 15, this);
    else addFrameworkNamedItems(m_pEngine, 15, this);
}

// ---- the peer grid --------------------------------------------------------------------------

CiMoxelDoc* CiMoxelScriptEditorDoc::GetPeerGridDoc()
{
    // A link that is already set is answered without a search. It has to be cleared when the grid
    // goes away, because nothing here tests whether the pointer is still good.
    if (m_pPeerGridDoc) return m_pPeerGridDoc;
    const bool byPath = !m_strPathName.IsEmpty();
    CString key = byPath ? m_strPathName : GetDocName(TRUE);
    // A dot counts as the start of an extension only after the last path separator.
    // "C:\x\Sales.qvb" becomes "C:\x\Sales.KVG", while "C:\a.b\Sales" keeps its folder name whole
    // and becomes "C:\a.b\Sales.KVG".
    const int dot = key.ReverseFind(L'.');
    if (dot > key.ReverseFind(L'\\') && dot > key.ReverseFind(L'/')) key = key.Left(dot);
    key += L".KVG";
    CiMoxelDoc* found = CQSAppServices::Get()->FindOpenDocument(key, byPath ? 1 : 2);
    // Called for its side effect: the grid links itself and calls SetPeerGridDoc on this document.
    // The member is answered rather than found, so a grid that does not link counts as no peer.
    if (auto* grid = dynamic_cast<CiMoxelGridDocOps*>(found)) grid->GetFormulaDocument(false);
    return m_pPeerGridDoc;
}

CiMoxelGridDocOps* CiMoxelScriptEditorDoc::GetPeerGridOps()
{
    // The operations are a separate interface of the grid document, hence dynamic_cast. It answers
    // null for a null document too, so callers need just one test.
    return dynamic_cast<CiMoxelGridDocOps*>(GetPeerGridDoc());
}

void CiMoxelScriptEditorDoc::EnableFormulas()
{
    if (CiMoxelGridDocOps* grid = GetPeerGridOps()) grid->SetFormulaMode(1);
}

void CiMoxelScriptEditorDoc::DropPeerLink()
{
    // Uses the member directly, not GetPeerGridOps, so that dropping the link cannot search for a
    // grid and set up a new one.
    if (auto* grid = dynamic_cast<CiMoxelGridDocOps*>(m_pPeerGridDoc)) grid->DetachFormulaDocument();
    m_pPeerGridDoc = nullptr;
}

BOOL CiMoxelScriptEditorDoc::IsReservedName(LPCWSTR pszName)
{
    static const wchar_t* const reserved[] = {QS_GENERAL_OBJECT, QS_DECLARATIONS_PROCEDURE, L"Main", L"Formula"};
    for (const wchar_t* name : reserved)
        if (pszName && _wcsicmp(pszName, name) == 0) return TRUE;
    return FALSE;
}

// ---- running --------------------------------------------------------------------------------

BOOL CiMoxelScriptEditorDoc::RunScript(BOOL bReload, BOOL bRunMain, BOOL bKeepPaused, BOOL bRedrawGrid)
{
    // This object lives until the function returns, so the state covers the load, Main and the
    // redraw on every way out.
    CiMoxelState running(CiMoxelState::eStateRunScript);
    CQSScriptViewBase* view = GetScriptView();
    auto* engine = DYNAMIC_DOWNCAST(CiMoxelScriptEngine, m_pEngine);
    if (!view || !engine) return FALSE;

    const CString text = view->GetScriptText();
    // The comparison is exact: a single changed space or letter case means a reload. The old
    // script is stopped before the engine state is read below.
    const bool reload = bReload || text != m_sLastRunText;
    if (reload) StopScript();

    bool loaded = false;
    const int state = engine->GetScriptStateValue();
    // With unchanged text, a started script is resumed, and so is a paused one
    // (SCRIPTSTATE_DISCONNECTED) unless bKeepPaused is set. A connected script is left as it is.
    // An engine that is merely initialized or uninitialized has nothing to resume and takes the
    // load branch, even though the text is the same.
    if (!reload && state != SCRIPTSTATE_INITIALIZED && state != SCRIPTSTATE_UNINITIALIZED) {
        if (state == SCRIPTSTATE_STARTED || (state == SCRIPTSTATE_DISCONNECTED && !bKeepPaused)) engine->Resume();
    } else {
        CiMoxelGridDocOps* grid = GetPeerGridOps();
        if (grid) grid->SetFormulaMode(0);
        // A fresh engine instance with cleared error fields: the old code does not stay beside the new.
        engine->Reset();
        StartScript();
        // Recorded before the result is checked, so a text that failed to load also counts as the
        // last one. Running it again reloads it if bReload is set or the engine state calls for
        // it.
        m_sLastRunText = text;
        // Failure is recognised by the dialog result that the engine recorded, since StartScript's
        // own outcome is not looked at.
        if (engine->m_nLastDialogResult == IDC_QS_END) {
            if (grid) {
                grid->SetFormulaMode(3);
                grid->RedrawGrid(false);
            }
            CString format, message;
            CString hidden;
            if (!view->GetSafeHwnd() || !view->IsWindowVisible()) hidden.LoadString(IDS_KV_WINDOWHIDDEN);
            format.LoadString(IDS_KV_SCRIPTLOADERROR);
            message.Format(format, engine->m_sLastErrorDescription.GetString(), GetDocName(TRUE).GetString(),
                           hidden.GetString(), engine->m_nLastErrorLine + 1);
            CQSAppServices::Get()->Output(message, CQSAppServices::outStatus | CQSAppServices::outPane);
            return FALSE;
        }
        loaded = true;
    }

    // A fresh load runs Main even when bRunMain is FALSE. The result is not looked at, so a script
    // without a Main still counts as loaded.
    if (bRunMain || loaded) engine->Invoke(L"Main", VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(""));
    if (CiMoxelState::m_fState & CiMoxelState::eStateStartup) CiXApp::GetApp()->FireLoad();

    // The grid is looked up again because script code has run since the first lookup and may have
    // changed which documents are open.
    if (CiMoxelGridDocOps* grid = GetPeerGridOps()) {
        if (bRedrawGrid) grid->RedrawGrid(false);
        if (grid->GetFormulaMode() == 2) grid->SetFormulaMode(0);
    }
    return TRUE;
}

BOOL CiMoxelScriptEditorDoc::RunMacro(LPCWSTR pszName)
{
    const CString name = pszName;
    // The special names are matched in any case. Any other name, such as "Total", first goes
    // through RunScript with all flags off: if the text has changed it is loaded and Main runs,
    // and then Total is invoked.
    if (name.CompareNoCase(L"Main") == 0) return RunScript(FALSE, TRUE, FALSE, FALSE);
    if (name.CompareNoCase(QS_DECLARATIONS_PROCEDURE) == 0) return RunScript(TRUE, FALSE, FALSE, FALSE);
    if (!RunScript(FALSE, FALSE, FALSE, FALSE)) return FALSE;
    auto* engine = DYNAMIC_DOWNCAST(CiMoxelScriptEngine, m_pEngine);
    return engine && SUCCEEDED(engine->Invoke(name, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>("")));
}

// ---- commands -------------------------------------------------------------------------------

void CiMoxelScriptEditorDoc::OnScriptRun()
{
    RunScript(FALSE, TRUE, FALSE, TRUE);
}

void CiMoxelScriptEditorDoc::OnUpdateScriptRun(CCmdUI* pCmdUI)
{
    CQSScriptDoc::OnUpdateScriptRun(pCmdUI);
}

void CiMoxelScriptEditorDoc::OnScriptRunHidden()
{
    // The frame is hidden before the run, and RunScript checks the view's visibility when it words
    // a load error.
    if (CFrameWnd* frame = GetFirstFrame()) CQSAppServices::Get()->HideDocumentFrame(frame);
    RunScript(FALSE, TRUE, FALSE, TRUE);
}

void CiMoxelScriptEditorDoc::OnUpdateScriptRunHidden(CCmdUI* pCmdUI)
{
    CQSScriptViewBase* view = GetScriptView();
    pCmdUI->Enable(view && view->GetSafeHwnd() && view->IsWindowVisible());
}

void CiMoxelScriptEditorDoc::OnScriptPause()
{
    if (m_pEngine) m_pEngine->Pause();
}

void CiMoxelScriptEditorDoc::OnUpdateScriptPause(CCmdUI* pCmdUI)
{
    // Without an engine the state counts as uninitialized, which leaves Pause unchecked and, in
    // OnUpdateScriptStop, Stop checked.
    const int state = m_pEngine ? m_pEngine->GetScriptStateValue() : SCRIPTSTATE_UNINITIALIZED;
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(state == SCRIPTSTATE_DISCONNECTED);
}

void CiMoxelScriptEditorDoc::OnScriptStop()
{
    StopScript();
    if (CiMoxelGridDocOps* grid = GetPeerGridOps()) grid->RedrawGrid(false);
}

void CiMoxelScriptEditorDoc::OnUpdateScriptStop(CCmdUI* pCmdUI)
{
    const int state = m_pEngine ? m_pEngine->GetScriptStateValue() : SCRIPTSTATE_UNINITIALIZED;
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(state == SCRIPTSTATE_INITIALIZED || state == SCRIPTSTATE_UNINITIALIZED ||
                     state == SCRIPTSTATE_STARTED);
}

void CiMoxelScriptEditorDoc::OnEditFormula()
{
    if (CiMoxelDoc* grid = GetPeerGridDoc()) CQSAppServices::Get()->ActivateDocument(grid, false);
}

void CiMoxelScriptEditorDoc::OnUpdateEditFormula(CCmdUI* pCmdUI)
{
    // The lookup can also set up the link, so a grid opened after the script is picked up when
    // this command's state is refreshed.
    pCmdUI->Enable(GetPeerGridDoc() != nullptr);
}

void CiMoxelScriptEditorDoc::OnRunFunction()
{
    CQSScriptViewBase* view = GetScriptView();
    if (!view || view->GetSelectedObject().CompareNoCase(QS_GENERAL_OBJECT) != 0) return;
    const CString procedure = view->GetSelectedEvent();
    if (!procedure.IsEmpty()) RunMacro(procedure);
}

void CiMoxelScriptEditorDoc::OnUpdateRunFunction(CCmdUI* pCmdUI)
{
    CQSScriptViewBase* view = GetScriptView();
    const CString object = view ? view->GetSelectedObject() : CString();
    const CString procedure = view ? view->GetSelectedEvent() : CString();
    if (object.CompareNoCase(QS_GENERAL_OBJECT) != 0 || procedure.IsEmpty()) {
        pCmdUI->Enable(FALSE);
        return;
    }
    // Without a menu, as for a toolbar button, there is no item text to replace, so the command is
    // enabled at once.
    if (!pCmdUI->m_pMenu) {
        pCmdUI->Enable(TRUE);
        return;
    }
    CString format, text;
    format.LoadString(IDS_KV_RUNFUNCTION_MENU);
    text.Format(format, procedure.GetString());
    pCmdUI->SetText(text);
    // IsReservedName also covers Main, (Declarations) and Formula, so these are let through first.
    // Among the reserved names that leaves "(General)" disabled.
    const bool runnable = procedure.CompareNoCase(L"Main") == 0 ||
                          procedure.CompareNoCase(QS_DECLARATIONS_PROCEDURE) == 0 ||
                          procedure.CompareNoCase(L"Formula") == 0 || !IsReservedName(procedure);
    pCmdUI->Enable(runnable);
}

// ---- document -------------------------------------------------------------------------------

BOOL CiMoxelScriptEditorDoc::DoSave(LPCWSTR lpszPathName, BOOL bReplace)
{
    // While a grid is being saved with its formulas, the save runs under the row and column edit
    // state and the peer link stays.
    if (CiMoxelState::m_fState & CiMoxelState::eStateSaveWithFormulas) {
        CiMoxelState rowEdit(CiMoxelState::eStateRowColEdit);
        return CQSScriptDoc::DoSave(lpszPathName, bReplace);
    }
    const BOOL saved = CQSScriptDoc::DoSave(lpszPathName, bReplace);
    // Under another name the script is no longer the grid's.
    if (saved && m_bRecordSaveAs) DropPeerLink();
    return saved;
}

void CiMoxelScriptEditorDoc::OnCloseDocument()
{
    // Must come before the base call, which in MFC normally deletes the document. The grid would
    // otherwise keep a pointer to a deleted object.
    DropPeerLink();
    CQSScriptDoc::OnCloseDocument();
}

void CiMoxelScriptEditorDoc::Serialize(CArchive& ar)
{
    const CString type = CQSAppServices::Get()->Request().strType;
    // The test ignores case. An empty type, "qvb" or "QVJ" is read as a script document; "vbs" or
    // "js" is read as plain text.
    const bool plain = !type.IsEmpty() && type.CompareNoCase(L"qvb") != 0 && type.CompareNoCase(L"qvj") != 0;
    if (!plain) {
        CQSScriptDoc::Serialize(ar);
        return;
    }
    // The destructor clears the flag even when the base throws an archive or file exception, so
    // plain mode does not leak into the next save or load.
    struct PlainScope {
        BOOL& flag;
        explicit PlainScope(BOOL& f) : flag(f) { flag = TRUE; }
        ~PlainScope() { flag = FALSE; }
    } scope(m_bPlainText);
    CQSScriptDoc::Serialize(ar);
}
