// The grid script document's view: the general procedures of a grid script, its editor's language,
// and the add-and-remove-functions command.
#include "CiMoxelScriptEditorView.h"

#include "CiMoxelScriptEditShell.h"
#include "CiMoxelScriptEditorDoc.h"
#include "CiMoxelScriptEditorIds.h"
#include "CiMoxelScriptShell.h"
#include "QSAppServices.h"

IMPLEMENT_DYNCREATE(CiMoxelScriptEditorView, CQSScriptView)

BEGIN_MESSAGE_MAP(CiMoxelScriptEditorView, CQSScriptView)
    ON_COMMAND(ID_KV_SCRIPT_FUNCTIONS, &CiMoxelScriptEditorView::OnScriptFunctions)
END_MESSAGE_MAP()

namespace {

// The parameters every formula function takes.
const wchar_t kDefaultParams[] = L"nCol, nRow";

// Accepts named procedures of the general object. The opening parenthesis rules out
// "(Declarations)", which has no header or footer of its own: "Main" passes, "(Declarations)" and
// an empty name do not.
bool isPlainGeneral(LPCWSTR object, LPCWSTR event)
{
    return object && _wcsicmp(object, QS_GENERAL_OBJECT) == 0 && event && *event && *event != L'(';
}

} // namespace

CiMoxelScriptEditorView::CiMoxelScriptEditorView() = default;

CiMoxelScriptEditorView::~CiMoxelScriptEditorView() = default;

CiMoxelScriptEditorDoc* CiMoxelScriptEditorView::GetScriptDocument() const
{
    return DYNAMIC_DOWNCAST(CiMoxelScriptEditorDoc, m_pDocument);
}

BOOL CiMoxelScriptEditorView::IsJScript() const
{
    CiMoxelScriptEditorDoc* doc = GetScriptDocument();
    // Without a document of this class the answer is FALSE, so the view falls back to VBScript.
    return doc && doc->m_nLanguage == CiMoxelScriptEditorDoc::eJScript;
}

void CiMoxelScriptEditorView::ClearObjects(LPCWSTR general, LPCWSTR declarations)
{
    // The base runs first and the general object is added after it. Null arguments fall back to
    // the standard names.
    CQSScriptView::ClearObjects(general, declarations);
    CStringArray events;
    events.Add(declarations ? declarations : QS_DECLARATIONS_PROCEDURE);
    events.Add(L"Main");
    events.Add(L"Formula");
    AddObject(general ? general : QS_GENERAL_OBJECT, &events);
    SetDefaultEvent(L"Formula");
}

void CiMoxelScriptEditorView::Initialize()
{
    if (CiMoxelScriptShell::m_pfnInitScriptDebugging) CiMoxelScriptShell::m_pfnInitScriptDebugging();
    CQSScriptView::Initialize();
}

void CiMoxelScriptEditorView::CreateEditCtrl()
{
    // The control takes the language setting when it is made: the document's, for the time being.
    const bool setting = CiMoxelScriptEditShell::m_bJavaScript;
    // The setting is shared by all edit controls, so it is put back after the control is made.
    // Otherwise controls made later would take this document's language.
    CiMoxelScriptEditShell::m_bJavaScript = IsJScript() != FALSE;
    CQSScriptView::CreateEditCtrl();
    CiMoxelScriptEditShell::m_bJavaScript = setting;
}

CString CiMoxelScriptEditorView::FunctionHeader(LPCWSTR pszName, LPCWSTR pszParams) const
{
    // Functions, not Subs: formulas and the functions the dialog makes return their value.
    CString header;
    // "Total" with "nCol, nRow" gives "function Total(nCol, nRow) {" in JScript. There is no line
    // break at the end; OnScriptFunctions adds its own.
    if (IsJScript()) header.Format(L"function %s(%s) {", pszName, pszParams);
    else header.Format(L"Function %s(%s)", pszName, pszParams);
    return header;
}

CString CiMoxelScriptEditorView::FunctionFooter() const
{
    return IsJScript() ? CString(L"}") : CString(L"End Function");
}

void CiMoxelScriptEditorView::GetProcedureHeader(CString& out, LPCWSTR object, LPCWSTR event)
{
    // The base's text stands for declarations and for the handlers of other objects. It is
    // replaced below for named general procedures.
    CQSScriptView::GetProcedureHeader(out, object, event);
    if (!isPlainGeneral(object, event)) return;
    // Main is called without arguments and returns nothing, so in VBScript it is a Sub. "Formula"
    // and other names become functions that take the column and row.
    if (_wcsicmp(event, L"Main") == 0) out = IsJScript() ? CString(L"function Main() {") : CString(L"Sub Main");
    else out = FunctionHeader(event, kDefaultParams);
}

void CiMoxelScriptEditorView::GetProcedureFooter(CString& out, LPCWSTR object, LPCWSTR event)
{
    CQSScriptView::GetProcedureFooter(out, object, event);
    if (!isPlainGeneral(object, event)) return;
    // Has to branch exactly as GetProcedureHeader does, or a VBScript "Sub Main" would be closed
    // by "End Function".
    if (_wcsicmp(event, L"Main") == 0) out = IsJScript() ? CString(L"}") : CString(L"End Sub");
    else out = FunctionFooter();
}

BOOL CiMoxelScriptEditorView::GetMacroNames(CStringArray& names)
{
    // The array is emptied first, so names left by the caller do not make the answer TRUE.
    names.RemoveAll();
    QSOBJECTCODEINFO general;
    if (GetObjectCode(QS_GENERAL_OBJECT, general)) {
        for (INT_PTR i = 0; i < general.aProcedures.GetSize(); i++) {
            const CString& name = general.aProcedures[i].sName;
            if (name.CompareNoCase(QS_DECLARATIONS_PROCEDURE) != 0 && name.CompareNoCase(L"Main") != 0 &&
                name.CompareNoCase(L"Formula") != 0)
                names.Add(name);
        }
    }
    return names.GetSize() > 0;
}

void CiMoxelScriptEditorView::OnScriptFunctions()
{
    if (!CiMoxelScriptShell::m_pfnScriptFunctionsDialog) {
        CString text;
        text.LoadString(IDS_KV_NOFUNCTIONSDIALOG);
        CQSAppServices::Get()->Output(text, CQSAppServices::outStatus | CQSAppServices::outPane);
        return;
    }
    CQSScriptText code;
    // All edits are made to this copy and reach the view through LoadCode at the end. Cancelling
    // the dialog leaves the script untouched.
    GetCode(code);
    QSOBJECTCODEINFO* general = nullptr;
    // Called for its last argument, the general object's entry within code, which stays null if
    // there is none. Removals below go through this pointer and are finished before AddProcedure
    // changes code.
    code.FindProcedure(QS_GENERAL_OBJECT, QS_DECLARATIONS_PROCEDURE, FALSE, FALSE, &general);

    CStringArray listed;
    if (general) {
        // Reserved procedures are kept out of the dialog, so they cannot be deselected there.
        for (INT_PTR i = 0; i < general->aProcedures.GetSize(); i++)
            if (!CiMoxelScriptEditorDoc::IsReservedName(general->aProcedures[i].sName))
                listed.Add(general->aProcedures[i].sName);
    }
    CStringArray result;
    if (CiMoxelScriptShell::m_pfnScriptFunctionsDialog(this, listed, result) != IDOK) return;

    // Each entry: its name, and its parameters when it ends with "(...)".
    CStringArray names, params;
    for (INT_PTR i = 0; i < result.GetSize(); i++) {
        CString entry = result[i];
        entry.Trim();
        const int open = entry.Find(L'(');
        CString name = open >= 0 ? entry.Left(open) : entry;
        name.Trim();
        if (name.IsEmpty()) continue;
        CString list = kDefaultParams;
        // For "Total(a, b)" the parenthesis is at 5 and the length is 11, so Mid(6, 4) gives "a,
        // b". "Total()" gives an empty list, while "Total" and the unclosed "Total(a" keep the
        // default parameters.
        if (open >= 0 && entry.Right(1) == L")") list = entry.Mid(open + 1, entry.GetLength() - open - 2).Trim();
        names.Add(name);
        params.Add(list);
    }
    auto inResult = [&names](const CString& name) {
        for (INT_PTR i = 0; i < names.GetSize(); i++)
            if (names[i].CompareNoCase(name) == 0) return true;
        return false;
    };

    // Functions no longer listed go with their code.
    if (general) {
        // Runs backwards because RemoveAt moves the later entries down; going forwards would skip
        // the one after a removed entry.
        for (INT_PTR i = general->aProcedures.GetSize() - 1; i >= 0; i--) {
            const QSEVENTCODEINFO& procedure = general->aProcedures[i];
            CString name = procedure.sName;
            const int open = name.Find(L'(');
            if (open >= 0) name = name.Left(open);
            if (CiMoxelScriptEditorDoc::IsReservedName(procedure.sName) || inResult(name)) continue;
            // The totals are reduced before RemoveAt, since procedure is a reference to the
            // element being removed.
            general->nBodyTotal -= procedure.nBodyLen;
            general->nHeaderFooterTotal -= procedure.nHeaderLen + procedure.nFooterLen;
            general->aProcedures.RemoveAt(i);
        }
    }
    // New entries become functions that answer a placeholder value.
    const BOOL js = IsJScript();
    for (INT_PTR i = 0; i < names.GetSize(); i++) {
        // A function that already exists keeps its code and its parameters, even if the dialog
        // answered a different list for it.
        if (code.FindProcedure(QS_GENERAL_OBJECT, names[i], FALSE, FALSE)) continue;
        CString body;
        // VBScript returns a value by assigning to the function's own name, so the body for
        // "Total" is Total = "Value". JScript uses return.
        if (js) body = L"\treturn \"Value\";\r\n";
        else body.Format(L"\t%s = \"Value\"\r\n", names[i].GetString());
        code.AddProcedure(QS_GENERAL_OBJECT, names[i], FunctionHeader(names[i], params[i]) + L"\r\n", body,
                          FunctionFooter() + L"\r\n");
    }
    LoadCode(code);
    // The document is marked as modified after any confirmed dialog, even when the list came back
    // unchanged.
    if (CDocument* doc = GetDocument()) doc->SetModifiedFlag();
}
