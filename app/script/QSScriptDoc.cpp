// The script document: its engine, the engine's link to the script view, Run and Stop.
#include "QSScriptDoc.h"

#include "CiMoxelSedEditCtrl.h"
#include "QSDebugApplication.h"
#include "QSScriptApp.h"
#include "QSScriptDocIds.h"
#include "QSScriptEncoding.h"
#include "QSScriptSyntaxView.h"
#include "QSScriptViewBase.h"
#include "QSVBScriptEngine.h"

#include <new>
#include <vector>

// Ties one script engine to the document's script view. OnNewDocument and OnOpenDocument call
// InitEngine before anything is loaded, and DeleteContents resets engine and view and links them
// again through ConnectView. StartScript then copies text and breakpoints from the view into the
// engine and keeps the source context that later SetBreakpoint calls need. Engine and view call
// back through static functions whose context value is the document pointer.
IMPLEMENT_DYNCREATE(CQSScriptDoc, CiMoxelDoc)

BEGIN_MESSAGE_MAP(CQSScriptDoc, CiMoxelDoc)
    ON_COMMAND(ID_QS_SCRIPT_RUN, &CQSScriptDoc::OnScriptRun)
    ON_UPDATE_COMMAND_UI(ID_QS_SCRIPT_RUN, &CQSScriptDoc::OnUpdateScriptRun)
    ON_COMMAND(ID_QS_SCRIPT_STOP, &CQSScriptDoc::OnScriptStop)
    ON_UPDATE_COMMAND_UI(ID_QS_SCRIPT_STOP, &CQSScriptDoc::OnUpdateScriptStop)
END_MESSAGE_MAP()

BEGIN_DISPATCH_MAP(CQSScriptDoc, CiMoxelDoc)
END_DISPATCH_MAP()

CQSScriptDoc::CQSScriptDoc() = default;

CQSScriptDoc::~CQSScriptDoc()
{
    // The engine's callback holds a raw pointer to this document, so it is cleared before
    // DestroyEngine; otherwise a notification sent during the teardown would reach a
    // half-destroyed document.
    if (m_pEngine) {
        m_pEngine->SetNotifyCallback(nullptr, 0);
        m_pEngine->DestroyEngine();
        delete m_pEngine;
        m_pEngine = nullptr;
    }
}

// ---- engine and view ------------------------------------------------------------------------

CQSScriptViewBase* CQSScriptDoc::GetScriptView()
{
    for (POSITION pos = GetFirstViewPosition(); pos;) {
        CView* view = GetNextView(pos);
        if (view && view->IsKindOf(RUNTIME_CLASS(CQSScriptViewBase))) return static_cast<CQSScriptViewBase*>(view);
    }
    return nullptr;
}

CQSDebugApplication* CQSScriptDoc::GetDebugApplication()
{
    return CQSScriptApp::GetRunningDebugApplication();
}

CQSEngine* CQSScriptDoc::CreateEngine()
{
    m_pEngine = new (std::nothrow) CQSVBScriptEngine;
    return m_pEngine;
}

BOOL CQSScriptDoc::InitEngine()
{
    if (m_pEngine) return TRUE;
    if (!CreateEngine() || !m_pEngine) return FALSE;
    if (FAILED(m_pEngine->Create(GetDebugApplication(), m_strTitle, nullptr, TRUE))) return FALSE;
    m_pEngine->SetNotifyCallback(&CQSScriptDoc::EngineNotify, reinterpret_cast<INT_PTR>(this));
    return TRUE;
}

void CQSScriptDoc::AddNamedItems()
{
    if (m_pEngine) m_pEngine->RemoveAllNamedItems();
}

void CQSScriptDoc::AddTypeLibs(const wchar_t* pszText)
{
    if (pszText && m_pEngine) m_pEngine->AddTypeLibsFromText(pszText, m_sTypeLibMarker);
}

void CQSScriptDoc::ConnectView()
{
    // Rebuilds the links from the engine's present state, so it has to run again whenever the
    // engine's named items change, as DeleteContents does.
    CQSScriptViewBase* view = GetScriptView();
    if (!view) return;
    view->SetNotifyCallback(&CQSScriptDoc::BreakpointNotify, reinterpret_cast<INT_PTR>(this));
    // A syntax view takes only the engine's class and makes its own engine, formatter and parser.
    // Any other view borrows those of the document's engine, or gets null when there is none.
    if (auto* syntax = DYNAMIC_DOWNCAST(CQSScriptSyntaxView, view)) {
        syntax->AttachEngine(m_pEngine);
    } else {
        view->SetFormatter(m_pEngine ? m_pEngine->GetFormatter() : nullptr);
        view->SetTextParser(m_pEngine ? m_pEngine->GetTextParser() : nullptr);
    }
    CQSNAMEDITEMINFOArray items;
    if (m_pEngine) m_pEngine->GetNamedItems(items);
    view->ClearObjects(nullptr, nullptr);
    for (INT_PTR i = 0; i < items.GetSize(); i++) {
        const QSNAMEDITEMINFO& item = items[i];
        // Items without an object, or whose object has no IDispatch, stay known to the engine but
        // are not listed in the view.
        if (!item.pUnknown) continue;
        IDispatch* dispatch = nullptr;
        if (FAILED(item.pUnknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
            continue;
        // Bit 1 marks global members and bit 32 an item that is not an event source. An item with
        // only SCRIPTITEM_GLOBALMEMBERS gives 33, one with both flags gives 1, one with only
        // SCRIPTITEM_ISSOURCE gives 0.
        DWORD flags = 0;
        if (item.dwFlags & SCRIPTITEM_GLOBALMEMBERS) flags |= 1;
        if (!(item.dwFlags & SCRIPTITEM_ISSOURCE)) flags |= 32;
        view->AddObjectDispatch(item.sName, dispatch, flags);
        // Balances the reference that QueryInterface added.
        dispatch->Release();
    }
}

void CQSScriptDoc::ShowErrorPosition(const QSERRORINFO* pError)
{
    CQSScriptViewBase* view = GetScriptView();
    if (!view || !pError) return;
    // StartScript loads the whole module as one block, so the error's line counts from the
    // module's start and fits only the full-module view.
    if (view->GetViewMode() != 2) view->SetViewMode(2);
    view->GetEditCtrl()->GoToLine((int)pError->nLine, (int)pError->nColumn);
}

void CQSScriptDoc::SetBreakpoint(LPCWSTR, LPCWSTR, int, int nChar, int nProcStart, BOOL bSet)
{
    // The engine wants an offset into the whole block: character 15 of a procedure that starts at
    // 120 becomes 135.
    if (m_pEngine) m_pEngine->SetBreakpoint((ULONG)(nChar + nProcStart), bSet, m_dwSourceContext);
}

int CQSScriptDoc::EngineNotify(int nCode, INT_PTR pContext, INT_PTR pData)
{
    if (nCode == QSEN_ENDSCRIPT && pContext && pData)
        reinterpret_cast<CQSScriptDoc*>(pContext)->ShowErrorPosition(reinterpret_cast<const QSERRORINFO*>(pData));
    return 0;
}

void CQSScriptDoc::BreakpointNotify(INT_PTR pContext, LPCWSTR pszObject, LPCWSTR pszEvent, int nLine, int nChar,
                                    int nProcStart, BOOL bSet)
{
    if (pContext)
        reinterpret_cast<CQSScriptDoc*>(pContext)->SetBreakpoint(pszObject, pszEvent, nLine, nChar, nProcStart, bSet);
}

// ---- running --------------------------------------------------------------------------------

void CQSScriptDoc::StartScript()
{
    CQSScriptViewBase* view = GetScriptView();
    if (!view || !m_pEngine) return;
    // Text and breakpoint offsets are taken together, because the offsets index into exactly this
    // text.
    const CString text = view->GetScriptText();
    CDWordArray offsets;
    view->GetBreakpointOffsets(offsets);
    // The type libraries go in before the code, so that the engine has them when it takes the
    // text.
    AddTypeLibs(text);
    DWORDLONG context = 0;
    // When the text is refused, nothing runs and m_dwSourceContext keeps its earlier value.
    if (FAILED(m_pEngine->AddScriptText(text, nullptr, &context, TRUE))) return;
    m_dwSourceContext = (DWORD)context;
    // Breakpoints are set before Run, so that code executed while connecting can already stop at
    // them.
    m_pEngine->SetBreakpoints(offsets.GetData(), (int)offsets.GetSize(), TRUE, m_dwSourceContext);
    m_pEngine->Run(FALSE);
}

void CQSScriptDoc::StopScript()
{
    if (m_pEngine) m_pEngine->Stop();
}

void CQSScriptDoc::OnScriptRun()
{
    StartScript();
}

void CQSScriptDoc::OnUpdateScriptRun(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_pEngine && m_pEngine->GetScriptStateValue() == SCRIPTSTATE_CONNECTED);
}

void CQSScriptDoc::OnScriptStop()
{
    StopScript();
}

void CQSScriptDoc::OnUpdateScriptStop(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    // The opposite of the Run command's test, with a missing engine counted as stopped, so exactly
    // one of the two commands is checked.
    pCmdUI->SetCheck(!m_pEngine || m_pEngine->GetScriptStateValue() != SCRIPTSTATE_CONNECTED);
}

// ---- document -------------------------------------------------------------------------------

void CQSScriptDoc::Serialize(CArchive& ar)
{
    CQSScriptViewBase* view = GetScriptView();
    if (!m_bPlainText) {
        if (view) view->Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        const CString text = view ? view->GetStoredScriptText() : CString();
        ar.Write(text.GetString(), (UINT)text.GetLength() * sizeof(wchar_t));
        return;
    }
    // A plain .vbs or .js file may be in any of the usual encodings: decoded by its bytes, not
    // assumed to be what the program writes.
    std::vector<BYTE> bytes;
    // Reads until Read returns 0, so the length need not be known: 40000 bytes arrive as 16384,
    // 16384 and 7232.
    BYTE chunk[16384];
    for (UINT n; (n = ar.Read(chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    const CString text = QSScriptBytesToText(bytes.data(), bytes.size());
    if (view) view->SetScriptText(text, m_pEngine ? m_pEngine->GetTextParser() : nullptr);
}

void CQSScriptDoc::SetTitle(LPCWSTR lpszTitle)
{
    CDocument::SetTitle(lpszTitle);
    // The base call comes first because it stores the m_strTitle that is passed on here.
    if (m_pEngine) m_pEngine->SetDocumentName(m_strTitle);
}

void CQSScriptDoc::DeleteContents()
{
    if (m_pEngine) {
        // The engine is reset and its named items are added again before ConnectView, which copies
        // those items into the view.
        m_pEngine->ResetEngine();
        AddNamedItems();
    }
    if (CQSScriptViewBase* view = GetScriptView()) view->ResetContents();
    ConnectView();
    COleDocument::DeleteContents();
}

BOOL CQSScriptDoc::OnNewDocument()
{
    if (!InitEngine()) return FALSE;
    if (CQSScriptViewBase* view = GetScriptView()) view->Initialize();
    if (!CiMoxelDoc::OnNewDocument()) return FALSE;
    if (CQSScriptViewBase* view = GetScriptView()) view->GotoProcedure(nullptr, nullptr, FALSE);
    return TRUE;
}

BOOL CQSScriptDoc::OnOpenDocument(LPCWSTR lpszPathName)
{
    if (!InitEngine()) return FALSE;
    if (CQSScriptViewBase* view = GetScriptView()) view->Initialize();
    // MFC's open calls DeleteContents and then Serialize on this document, so engine and view must
    // be ready by now. The call names COleLinkingDoc, so an override in CiMoxelDoc would not run.
    if (!COleLinkingDoc::OnOpenDocument(lpszPathName)) return FALSE;
    if (CQSScriptViewBase* view = GetScriptView()) view->GotoProcedure(nullptr, nullptr, FALSE);
    return TRUE;
}

void CQSScriptDoc::OnCloseDocument()
{
    // Stops the script while its views still exist. The base call may delete the document, so
    // nothing may follow it.
    if (m_pEngine) m_pEngine->Stop();
    CiMoxelDoc::OnCloseDocument();
}
