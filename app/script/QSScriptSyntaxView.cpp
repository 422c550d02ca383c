// The script view that checks one procedure's syntax at a time with a private engine.
#include "QSScriptSyntaxView.h"

#include "CiMoxelSedEditCtrl.h"
#include "QSEngine.h"
#include "QSScriptViewBaseIds.h"

// Feeds one procedure at a time to a private engine to find syntax errors. SetEngineClass replaces
// that engine and lends its formatter and parser to the view. CheckSyntax loads a procedure's
// text, and the error's position arrives during that load through EngineNotify and OnSyntaxError,
// so it is ready when the caret is placed. The list handlers and OnShowScriptView go on only when
// the check passes.
IMPLEMENT_DYNCREATE(CQSScriptSyntaxView, CQSScriptView)

BEGIN_MESSAGE_MAP(CQSScriptSyntaxView, CQSScriptView)
    ON_CBN_SELENDOK(IDC_QSVIEW_OBJECTLIST, &CQSScriptSyntaxView::OnObjectListChosen)
    ON_CBN_SELENDOK(IDC_QSVIEW_EVENTLIST, &CQSScriptSyntaxView::OnEventListChosen)
END_MESSAGE_MAP()

CQSScriptSyntaxView::CQSScriptSyntaxView() = default;

CQSScriptSyntaxView::~CQSScriptSyntaxView()
{
    // A null class only takes back the borrowed formatter and parser and deletes the engine.
    SetEngineClass(nullptr);
}

int CQSScriptSyntaxView::EngineNotify(int nCode, INT_PTR pContext, INT_PTR pData)
{
    auto* view = reinterpret_cast<CQSScriptSyntaxView*>(pContext);
    if (nCode == QSEN_ENDSCRIPT && view && pData) view->OnSyntaxError(*reinterpret_cast<const QSERRORINFO*>(pData));
    // 0 everywhere: the engine's own dialog reports the error.
    return 0;
}

void CQSScriptSyntaxView::OnSyntaxError(const QSERRORINFO& info)
{
    m_nErrorLine = (int)info.nLine;
    m_nErrorColumn = (int)info.nColumn;
}

BOOL CQSScriptSyntaxView::AttachEngine(CQSEngine* pDocumentEngine)
{
    // Only the class is taken from the document's engine, so checks do not load code into the
    // engine that runs the script.
    return SetEngineClass(pDocumentEngine ? pDocumentEngine->GetRuntimeClass() : nullptr);
}

BOOL CQSScriptSyntaxView::SetEngineClass(CRuntimeClass* pEngineClass)
{
    if (m_pSyntaxEngine) {
        // The formatter and parser the view borrowed go with the engine that owns them.
        if (GetFormatter() && GetFormatter() == m_pSyntaxEngine->GetFormatter()) SetFormatter(nullptr);
        if (GetTextParser() && GetTextParser() == m_pSyntaxEngine->GetTextParser()) SetTextParser(nullptr);
        delete m_pSyntaxEngine;
        m_pSyntaxEngine = nullptr;
    }
    if (!pEngineClass) return TRUE;
    if (!pEngineClass->IsDerivedFrom(RUNTIME_CLASS(CQSEngine))) return FALSE;
    CObject* made = pEngineClass->CreateObject();
    auto* engine = dynamic_cast<CQSEngine*>(made);
    if (!engine) {
        delete made;
        return FALSE;
    }
    // Without a debug application or a name, unlike the document's engine, since this one only
    // checks code.
    if (FAILED(engine->Create(nullptr, nullptr, nullptr, TRUE))) {
        delete engine;
        return FALSE;
    }
    // Stored only after Create succeeded, so a failed attempt leaves the member null.
    m_pSyntaxEngine = engine;
    engine->SetNotifyCallback(&CQSScriptSyntaxView::EngineNotify, reinterpret_cast<INT_PTR>(this));
    SetFormatter(engine->GetFormatter());
    SetTextParser(engine->GetTextParser());
    return TRUE;
}

BOOL CQSScriptSyntaxView::CheckSyntax(LPCWSTR object, LPCWSTR event)
{
    // Without an engine the answer is TRUE, so that moving between procedures is not blocked. The
    // same answer ends a check that starts while another is running.
    if (!m_pSyntaxEngine || !m_pSyntaxEngine->IsCreated() || m_bChecking) return TRUE;
    m_bChecking = TRUE;
    m_nErrorLine = 0;
    m_nErrorColumn = 0;

    CString text;
    QSOBJECTCODEINFO* record = nullptr;
    QSEVENTCODEINFO* procedure = nullptr;
    if (object && *object && event && *event) {
        m_code.FindProcedure(object, event, FALSE, IsCaseSensitive(), &record, &procedure);
        const int offset = procedure ? ShownOffsetOf(record, procedure) : -1;
        // A changed procedure that is on show is read from the edit control; otherwise the stored
        // header, body and footer are joined. An offset of -1 means that it is not shown.
        if (procedure && procedure->bChanged && offset >= 0 && m_pEdit)
            text = m_pEdit->GetCharRangeText({offset, offset + procedure->GetLength()});
        else if (procedure)
            text = procedure->sHeader + procedure->sBody + procedure->sFooter;
    }

    BOOL accepted = TRUE;
    // No procedure, or an empty one, counts as accepted.
    if (!text.IsEmpty()) {
        accepted = SUCCEEDED(m_pSyntaxEngine->AddScriptText(text, nullptr, nullptr, TRUE));
        // A clean engine for the next check: no procedure may see another's code.
        m_pSyntaxEngine->ResetEngine();
    }
    if (!accepted) {
        const BOOL readOnly = m_bReadOnly;
        m_bReadOnly = TRUE; // going back must not create a procedure
        const BOOL shown = GotoProcedure(object, event, TRUE);
        m_bReadOnly = readOnly;
        record = nullptr;
        procedure = nullptr;
        // The record and offset are looked up again, because GotoProcedure may have changed what
        // is shown and where.
        if (shown) m_code.FindProcedure(object, event, FALSE, IsCaseSensitive(), &record, &procedure);
        const int offset = procedure ? ShownOffsetOf(record, procedure) : -1;
        if (offset >= 0) {
            CiMoxelSedEditCtrl* edit = GetEditCtrl();
            edit->GoToLine(edit->LineFromChar(offset) + m_nErrorLine, m_nErrorColumn);
            edit->SetFocus();
        }
    }
    m_bChecking = FALSE;
    return accepted;
}

BOOL CQSScriptSyntaxView::CheckCurrentSyntax()
{
    return CheckSyntax(GetSelectedObject(), GetSelectedEvent());
}

BOOL CQSScriptSyntaxView::GetTextAttributes(LPCWSTR code, int count, WORD* attributes)
{
    if (m_pSyntaxEngine && m_pSyntaxEngine->IsCreated())
        return m_pSyntaxEngine->GetTextAttributes(code, count, attributes);
    return CQSScriptView::GetTextAttributes(code, count, attributes);
}

BOOL CQSScriptSyntaxView::OnShowScriptView(BOOL show)
{
    // Checked whether the view is being shown or hidden; FALSE refuses the change.
    if (!CheckCurrentSyntax()) return FALSE;
    return CQSScriptView::OnShowScriptView(show);
}

void CQSScriptSyntaxView::OnObjectListChosen()
{
    // Checks the procedure that had the focus, not the new choice in the list. On an error
    // CheckSyntax has already gone back to it, and the choice is dropped.
    if (CheckSyntax(m_sFocusObject, m_sFocusEvent)) OnObjectChosen();
}

void CQSScriptSyntaxView::OnEventListChosen()
{
    if (CheckSyntax(m_sFocusObject, m_sFocusEvent)) OnEventChosen();
}
