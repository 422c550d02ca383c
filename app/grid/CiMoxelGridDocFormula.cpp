// CiMoxelGridDoc: formulas. A cell holds a formula as a group-7 element (a reserved name for the
// global, column and cell procedures, any other text an expression), or as a void in a column whose
// Formula type says so. The procedures live in the peer formula script, a script document of the
// grid's name that is found, opened or made here and whose engine computes the cells' texts.
#include "CiMoxelGridDoc.h"

#include "CiLoadingTracker.h"
#include "CiMoxelApp.h"
#include "CiMoxelCug.h"
#include "CiMoxelFormulaTypeDlg.h"
#include "CiMoxelPropDesc.h"
#include "CiMoxelRblUtil.h"
#include "CiMoxelScriptEditDlg.h"
#include "CiMoxelScriptEditShell.h"
#include "CiMoxelScriptEditorDoc.h"
#include "CiMoxelScriptEngine.h"
#include "CiMoxelSedEditCtrl.h"
#include "CiMoxelState.h"
#include "MoxelGridPrivate.h"
#include "QSScriptText.h"
#include "QSScriptViewBase.h"

namespace {

constexpr long kComputedFlag = 0x1000000;    // the cell's text is a formula's result
// The first two colours stand in when the peer has no editor to ask for its own. The two
// backgrounds mark a cell whose formula gave Null or Empty, which would otherwise look like a cell
// without a result.
constexpr COLORREF kNoPeerFormula = RGB(255, 0, 0);
constexpr COLORREF kNoPeerName = RGB(0, 0, 128);
constexpr COLORREF kNullBack = RGB(255, 239, 239);
constexpr COLORREF kEmptyBack = RGB(239, 239, 255);
// Token classes of the script editor's colour table.
enum : int { tokenStrings = 3, tokenFunctions = 7, tokenFormula = 9 };
// The text a new procedure returns and an empty expression starts from: the word Value as a literal.
const wchar_t* const kDefaultValue = L"\"Value\"";

// Null goes in and null comes out, as does a document of another class, so callers pass
// m_pFormulaDoc without testing it first.
CiMoxelScriptEditorDoc* asPeer(CiMoxelDoc* doc)
{
    return dynamic_cast<CiMoxelScriptEditorDoc*>(doc);
}

// Null when there is no peer, when the peer has no engine, or when its engine is of another class.
// Callers treat the three alike: nothing can be evaluated.
CiMoxelScriptEngine* peerEngine(CiMoxelDoc* doc)
{
    CiMoxelScriptEditorDoc* peer = asPeer(doc);
    return peer ? DYNAMIC_DOWNCAST(CiMoxelScriptEngine, peer->GetEngine()) : nullptr;
}

// Engine states 2 (connected) and 3 (disconnected) are a loaded, running script.
bool engineRunning(CiMoxelDoc* doc)
{
    // A missing engine counts as uninitialized, so the answer is false without a separate test.
    CiMoxelScriptEngine* engine = peerEngine(doc);
    const int state = engine ? engine->GetScriptStateValue() : SCRIPTSTATE_UNINITIALIZED;
    return state == SCRIPTSTATE_CONNECTED || state == SCRIPTSTATE_DISCONNECTED;
}

// Asks the peer's open editor, so a formula in the grid has the colour its kind has in the script.
// Without a peer, a view or an edit control the fallback is returned.
COLORREF tokenColor(CiMoxelDoc* doc, int token, COLORREF fallback)
{
    CiMoxelScriptEditorDoc* peer = asPeer(doc);
    CQSScriptViewBase* view = peer ? peer->GetScriptView() : nullptr;
    CiMoxelSedEditCtrl* edit = view ? view->GetEditCtrl() : nullptr;
    if (!edit)
        return fallback;
    // GetColor takes the colour by reference, so it starts as the fallback and keeps that value if
    // the call leaves it alone.
    COLORREF color = fallback;
    BOOL bold = FALSE, italic = FALSE;
    edit->GetColor(token, color, bold, italic);
    return color;
}

bool javaScriptSetting()
{
    CiMoxelApp* app = CiMoxelApp::Get();
    return app ? app->m_bJavaScript : CQSAppServices::Get()->IsJavaScript();
}

bool autoRunSetting()
{
    CiMoxelApp* app = CiMoxelApp::Get();
    return app && app->m_bAutoRunGridScript;
}

// The dot must come after the last separator, or it belongs to a folder. For "C:\a.b\grid" the dot
// is at 4 and the slash at 6, so the path is returned whole; "grid.kvg" has its dot at 4 and no
// slash (-1), which gives "grid". With neither, -1 > -1 is false and nothing is cut.
CString withoutExtension(const CString& path)
{
    const int dot = path.ReverseFind(L'.');
    const int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    return dot > slash ? path.Left(dot) : path;
}

// Trailing blanks and line ends cut, as the editor's procedure body is compared and shown.
CString trimmedBody(CString body)
{
    body.TrimRight();
    return body;
}

} // namespace

// ---- A cell's formula --------------------------------------------------------------------------------

int CiMoxelGridDoc::GetCellFormula(CString* name, bool rawText)
{
    // The answer is about the cell the cache's cursor stands on, not one passed in, so a caller
    // loads its cell with GetCellAt first. With no element under the cursor there is no formula.
    const resbuf* element = m_cache.cursor.current;
    if (!element)
        return Moxel::eFormulaNone;
    const int column = m_cache.cursor.element;
    // Guards the index into both per-column lists, formulaTypes and formulas, though it measures
    // only the first: the two must be kept the same length.
    const bool known = column >= 0 && column < static_cast<int>(m_cache.formulaTypes.size());
    int kind = Moxel::eFormulaNone;
    if (element->type == CiMoxelGridDoc::colFormula) {
        // A caller asking for raw text learns only that the element is a formula; its text is not
        // classified and name is left untouched.
        if (rawText)
            return Moxel::eFormulaUnknown;
        kind = gMoxelFormulaInfoReservedType(element->value.text ? element->value.text : L"");
    } else if (element->type == RBVOID || element->type == RBVOIDRUN) {
        // A void element has no formula of its own and takes the kind its column's definition
        // gives. A column outside the cache gives 0, no formula.
        kind = known ? static_cast<int>(m_cache.formulaTypes[static_cast<size_t>(column)]) : 0;
    }
    // From here on name is filled. It is not touched for a cell without a formula, so a caller
    // must look at the returned kind before using it.
    if (!name || kind == Moxel::eFormulaNone)
        return kind;
    switch (kind) {
    case Moxel::eFormulaGlobal: *name = L"Formula"; break;
    case Moxel::eFormulaColumn:
        *name = known ? m_cache.formulas[static_cast<size_t>(column)] : CString();
        // A column may be of the column kind without naming a procedure. The name is then derived
        // from the column's label, the same one OnFormulaColumn gives to a new procedure.
        if (name->IsEmpty())
            *name = ColumnProcedureName(m_cache.cursor.visibleColumn);
        break;
    case Moxel::eFormulaCell: *name = CellProcedureName(m_cache.cursor.visibleColumn, m_cache.cursor.row); break;
    case Moxel::eFormulaEval: *name = element->type == colFormula ? rbstring(element) : CString(); break;
    default: name->Empty(); break;
    }
    return kind;
}

// Loading the cell moves the cache's cursor to it, and OnFormulaColumn relies on that: it calls
// GetCellFormula straight afterwards to get the name. A cell that cannot be loaded gives 0.
long CiMoxelGridDoc::GetFormulaAt(int col, int row)
{
    UpdateColumnCache();
    return GetCellAt(col, row, nullptr) ? GetCellFormula(nullptr, false) : 0;
}

// Built from the label the column has now, not from a stored name, so the result changes when the
// label does.
CString CiMoxelGridDoc::ColumnProcedureName(int visibleColumn)
{
    return L"fc" + GetVisibleColumnLabel(visibleColumn, true);
}

// The row is counted from 1 in the name: row 4 of a column labelled Price gives FormulaCellPrice5.
// Evaluation and the cell command both come here, so the procedure that is edited is the one that
// is called.
CString CiMoxelGridDoc::CellProcedureName(int visibleColumn, int row)
{
    CString name;
    name.Format(L"FormulaCell%s%d", GetVisibleColumnLabel(visibleColumn, true).GetString(), row + 1);
    return name;
}

// ---- Evaluation ------------------------------------------------------------------------------------------

bool CiMoxelGridDoc::IsFormulaRunning()
{
    // Both halves are needed: the mode says formulas are wanted, the engine's state says there is
    // a script to answer. An active mode alone does not let a cell be computed.
    return m_nFormulaMode == formulasActive && engineRunning(m_pFormulaDoc);
}

// With column or row -1, name is the text of an expression; otherwise it is a procedure called
// with the cell's position. The result is empty while a cell is being written or without an
// engine, "..." while expressions are disabled, "#" after a failure, and else the value as text.
// vartype is written only on success, so the caller sets it beforehand.
CString CiMoxelGridDoc::EvaluateFormula(CString& out, const CString& name, int column, int row, VARTYPE* vartype)
{
    out.Empty();
    // A value being written into a cell is not the moment to run script.
    if (CiMoxelState::m_fState & CiMoxelState::eStateCellType)
        return out;
    // Passing false keeps a mere reading of a cell from opening or making a script: an open one is
    // found, nothing more.
    CiMoxelScriptEngine* engine = peerEngine(GetFormulaDocument(false));
    if (!engine)
        return out;
    // The flag is set while a script is being called, so finding it set means this call came from
    // inside another evaluation. The script is then not entered again: hr keeps E_FAIL and the
    // call ends in the failure branch below.
    const bool reentry = (CiMoxelState::m_fState & CiMoxelState::eStateFormulas) != 0;
    HRESULT hr = E_FAIL;
    VARIANT result;
    VariantInit(&result);
    if (!reentry) {
        CiMoxelState evaluating(CiMoxelState::eStateFormulas);
        if (column == -1 || row == -1) {
            CiMoxelApp* app = CiMoxelApp::Get();
            // This is not a failure: the mode stays active and vartype keeps what the caller put
            // there. FormatFormulaCell starts it as VT_EMPTY, so such a cell shows "..." on the
            // background of an empty result.
            if (app && !app->m_bFormulaExpression) {
                out = L"...";
                return out;
            }
            hr = engine->Evaluate(name, &result);
        } else {
            // Scripts count columns and rows from 1: the cell (0, 4) is passed as (1, 5). The
            // arguments travel through a variable argument list described by the two VTS_I4 codes,
            // so they must really be longs, hence the casts.
            hr = engine->Invoke(name, VT_VARIANT, &result, reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4),
                                static_cast<long>(column + 1), static_cast<long>(row + 1));
        }
    }
    // A nested evaluation that failed while this one ran has switched formulas off: this one fails
    // with it, and only now, outside the script's call, is the script stopped.
    if (SUCCEEDED(hr) && m_nFormulaMode == formulasActive) {
        // The type and the text are both taken before VariantClear, which resets the variant to
        // VT_EMPTY.
        if (vartype)
            *vartype = V_VT(&result);
        out = VariantToString(&result);
        VariantClear(&result);
        return out;
    }
    VariantClear(&result);
    // A formula that fails would fail again on every repaint: formulas go off until asked for.
    SetFormulaMode(formulasOff);
    // A nested call only reports, because the script is still on the stack. Its caller then finds
    // the mode no longer active, takes this same branch with reentry false, and stops the script
    // there.
    if (reentry) {
        moxelgrid::report(L"Script reentry evaluating: \"" + name + L"\".", true);
    } else if (CiMoxelScriptEditorDoc* peer = asPeer(m_pFormulaDoc)) {
        peer->StopScript();
    }
    out = L"#";
    return out;
}

void CiMoxelGridDoc::FormatFormulaCell()
{
    CString name;
    // The cell being formatted is the one under the cache's cursor. It ends with one of three
    // texts: the computed value, "#" in the failed mode, or the formula's own name or expression
    // when formulas are not running.
    const int kind = GetCellFormula(&name, false);
    if (kind <= Moxel::eFormulaNone)
        return;
    CiMoxelGridCell& cell = m_cache.cell;
    const int column = m_cache.cursor.visibleColumn, row = m_cache.cursor.row;
    cell.m_strLabel.Empty();
    if (IsFormulaRunning()) {
        VARTYPE type = VT_EMPTY;
        CString text;
        const bool expression = kind == Moxel::eFormulaEval;
        // An expression goes without a position, and the -1 pair is what makes EvaluateFormula
        // evaluate the text instead of calling a procedure by that name.
        EvaluateFormula(text, name, expression ? -1 : column, expression ? -1 : row, &type);
        // The mode is tested again because a failure inside EvaluateFormula switches it off. Only
        // a result obtained with formulas still active is shown as computed; otherwise the cell is
        // noted as the failing one and falls through to show its formula.
        if (m_nFormulaMode == formulasActive) {
            cell.SetText(text);
            // The flag is added to those already there, so the cell's other properties survive.
            cell.SetPropertyFlags(cell.GetPropertyFlags() | kComputedFlag);
            cell.SetTextColor(tokenColor(m_pFormulaDoc, tokenFormula, kNoPeerFormula));
            if (type == VT_NULL || type == VT_EMPTY)
                cell.SetBackColor(type == VT_NULL ? kNullBack : kEmptyBack);
            return;
        }
        CString message;
        message.Format(L"Error while evaluating cell (%d, %d).", column + 1, row + 1);
        moxelgrid::report(message, true);
        // Remembered so that the formula of this cell is drawn in red on later repaints too, until
        // RunFormulaDocument resets the pair.
        m_nFormulaErrorColumn = column;
        m_nFormulaErrorRow = row;
        // Only the window: the cursor stays on this cell for whoever loaded it.
        if (CiMoxelCug* grid = GetGridCtrl())
            grid->m_grid->Invalidate(FALSE);
    }
    if (m_nFormulaMode == formulasFailed) {
        cell.SetText(L"#");
        cell.SetPropertyFlags(cell.GetPropertyFlags() | kComputedFlag);
        return;
    }
    cell.SetText(name);
    // Three colours for an uncomputed formula: red for the cell that failed, the editor's string
    // colour for an expression, and its function colour for a procedure's name.
    const bool errorCell = column == m_nFormulaErrorColumn && row == m_nFormulaErrorRow;
    cell.SetTextColor(errorCell ? RGB(255, 0, 0)
                      : kind == Moxel::eFormulaEval ? tokenColor(m_pFormulaDoc, tokenStrings, kNoPeerName)
                                                    : tokenColor(m_pFormulaDoc, tokenFunctions, kNoPeerName));
}

// Takes a column of the definition list, not a visible one, and does nothing if it has no visible
// index. The texts are keyed by each row's record, not its number, so they can still be found
// after the rows change order, as long as the records themselves live.
void CiMoxelGridDoc::CollectFormulaKeyTexts(int column, std::unordered_map<const resbuf*, CString>& texts)
{
    if (!IsFormulaRunning())
        return;
    UpdateColumnCache();
    const int visible = GetVisibleColumnIndex(column);
    if (visible < 0)
        return;
    for (int row = 0; row < m_rows.count(); ++row) {
        CiMoxelGridCell* cell = GetCellAt(visible, row, nullptr);
        if (cell && GetCellFormula(nullptr, false) > 0)
            texts[rblat(m_rows.m_rbl, row)->rb] = cell->GetText();
    }
}

// ---- Recalculation -----------------------------------------------------------------------------------------

namespace {

// The grid window neither updates nor paints while every cell is read.
class QuietGrid {
public:
    // The destructor turns updating back on, so each way out of the sweep restores the window. A
    // document without a grid window passes null and both steps are skipped.
    explicit QuietGrid(CiMoxelCug* grid) : m_grid(grid)
    {
        if (m_grid)
            m_grid->EnableUpdate(FALSE);
    }
    ~QuietGrid()
    {
        if (m_grid)
            m_grid->EnableUpdate(TRUE);
    }
    QuietGrid(const QuietGrid&) = delete;
    QuietGrid& operator=(const QuietGrid&) = delete;

private:
    CiMoxelCug* m_grid;
};

} // namespace

// The common sweep behind recalculation and freezing, row by row over the visible columns. It
// answers whether a visit returned true, and does nothing unless formulas are running at the
// start.
bool CiMoxelGridDoc::eachVisibleCell(const std::function<bool(int, int)>& visit)
{
    if (!IsFormulaRunning())
        return false;
    QuietGrid quiet(GetGridCtrl());
    // The row and visible column counts that bound the loops come from the cache, so it is brought
    // up to date first.
    UpdateColumnCache();
    bool any = false;
    for (int row = 0; row < m_cache.rows; ++row)
        for (int visible = 0; visible < m_cache.visible; ++visible) {
            // A cell already held by the cache would be returned as it is. Dropping it before the
            // visit makes GetCellAt load it, and so compute it, again.
            invalidateCells();
            // The visit stands on the left of the || on purpose: the other way round, the first
            // true would keep the remaining cells from being visited.
            any = visit(visible, row) || any;
        }
    invalidateCells();
    return any;
}

bool CiMoxelGridDoc::RecalcAllCells()
{
    // Loading a formula cell evaluates it.
    return eachVisibleCell([&](int visible, int row) {
        // GetCellAt does the work here. The second test only reports whether the cell had a
        // formula, which becomes the sweep's answer.
        return GetCellAt(visible, row, nullptr) && GetCellFormula(nullptr, false) > 0;
    });
}

// Replaces each formula in a typed column with its computed text, and appends to out what stood
// there before. Each record holds the old element, the column and the row, in the order
// RestoreCellValues reads them.
bool CiMoxelGridDoc::FreezeFormulaCells(IRbl& out)
{
    return eachVisibleCell([&](int visible, int row) {
        const int column = GetColumnFromVisible(visible);
        // The cell is read as it is stored: formulas briefly off.
        m_nFormulaMode = formulasOff;
        const bool formula = GetCellAt(visible, row, nullptr) && GetCellFormula(nullptr, false) > 0;
        m_nFormulaMode = formulasActive;
        // Only a typed column has a value to keep the computed text as.
        if (!formula || GetColumnResultType(column) == 0)
            return false;
        const resbuf* old = m_cache.cursor.current;
        IRb record;
        // The old element is duplicated before PutCellValue replaces it in the cell. A void is
        // recorded as RBNIL, which RestoreCellValues turns back into an empty value.
        record.m_rb = old->type == RBVOID || old->type == RBVOIDRUN ? iads_newrb(RBNIL) : rbdup1(old);
        // The column is stored as its index in the definition list, not as a visible one, so the
        // record still points at the right column if others are hidden or shown before it is
        // restored.
        record += IRb(RTLONG, column, RTLONG, row, 0);
        out.append(record);
        // The cached cell was read with formulas off and holds the formula, not its result. It is
        // dropped so that the next read computes it.
        invalidateCells();
        const CString text = GetCellAt(visible, row, nullptr) ? CString(m_cache.cell.GetText()) : CString();
        // Set only after the text has been read: EvaluateFormula returns nothing while this state
        // is on, and the cell would be frozen empty.
        CiMoxelState writing(CiMoxelState::eStateCellType);
        PutCellValue(IRb(text), visible, row, false, false);
        return true;
    });
}

void CiMoxelGridDoc::RestoreCellValues(IRbl& list)
{
    // Held for the whole loop, so that no formula is evaluated while the cells are half restored.
    CiMoxelState writing(CiMoxelState::eStateCellType);
    UpdateColumnCache();
    for (int i = 0; i < list.count(); ++i) {
        const IRb record = list.getat(i);
        const int column = static_cast<int>(record.nth(1)), row = static_cast<int>(record.nth(2));
        IRb value = record.nth(0, true);
        // RBNIL marks a cell that was void before the freeze. An empty value is written for it, so
        // that the cell has no content of its own again.
        if (!value.m_rb || value.m_rb->type == RBNIL)
            value = IRb();
        PutCellValue(value, GetVisibleColumnIndex(column), row, false, false);
    }
    CiMoxelRblUtil::IdleDelete(&list);
    RedrawGrid(false);
}

// ---- The peer formula script ----------------------------------------------------------------------------

namespace {

// A found script may serve this grid only when both are saved files or both unsaved.
bool peerMatches(CiMoxelGridDoc& grid, CiMoxelScriptEditorDoc* script, const wchar_t* ext)
{
    if (grid.GetPathName().IsEmpty() == script->GetPathName().IsEmpty())
        return true;
    // The flag is shared by all grids, so the message is not repeated while it stays set. The
    // script is refused each time all the same.
    if (!CiMoxelGridDoc::s_bFormulaMismatchShown) {
        CiMoxelGridDoc::s_bFormulaMismatchShown = true;
        CString upper(ext);
        upper.MakeUpper();
        moxelgrid::report(L"Cannot activate formulas. The KVG and " + upper +
                              L" documents have a matching name, but only one is saved to a folder. Both must be "
                              L"in-memory, or both must be saved to a file.",
                          true);
    }
    return false;
}

// The program's template of script documents with the extension (".qvj" or ".qvb"), or null.
CDocTemplate* scriptTemplate(const wchar_t* ext)
{
    CWinApp* app = AfxGetApp();
    for (POSITION pos = app ? app->GetFirstDocTemplatePosition() : nullptr; pos;) {
        CDocTemplate* tpl = app->GetNextDocTemplate(pos);
        CString filter;
        // A template's filter may list several extensions separated by semicolons; only the first
        // is compared. ".qvj;.txt" matches ".qvj" and not ".txt".
        if (tpl->GetDocString(filter, CDocTemplate::filterExt) && filter.SpanExcluding(L";").CompareNoCase(ext) == 0)
            return tpl;
    }
    return nullptr;
}

// Opens the script file beside the grid, or makes a new script of the JavaScript setting's kind.
CiMoxelScriptEditorDoc* openOrMakePeer(const CString& stem, bool saved, bool js)
{
    CiMoxelApp* app = CiMoxelApp::Get();
    const wchar_t* first = js ? L".qvj" : L".qvb";
    if (saved) {
        // The setting decides only which kind is tried first. With JavaScript off, .qvb is looked
        // for before .qvj, and a script of either kind beside the grid is preferred to a new one.
        for (const wchar_t* ext : {first, js ? L".qvb" : L".qvj"}) {
            const CString path = stem + ext;
            CDocTemplate* tpl = scriptTemplate(ext);
            if (!tpl || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
                continue;
            // A script file runs code: the same consent as a grid's script run on open.
            CString question, refusal;
            question.Format(L"The grid's formula script %s runs when formulas are used.\n\nScripts can change "
                            L"files and run programs. Run it?",
                            path.GetString());
            refusal.Format(L"Not run: the formula script %s was never allowed to run.", path.GetString());
            // A refusal ends the search: neither the other extension is tried nor a new script
            // made in place of the refused one.
            if (app && !app->ConfirmScriptOnce(path, question, refusal))
                return nullptr;
            if (auto* opened = asPeer(dynamic_cast<CiMoxelDoc*>(tpl->OpenDocumentFile(path, TRUE))))
                return opened;
        }
    }
    CDocTemplate* tpl = scriptTemplate(first);
    auto* made = tpl ? asPeer(dynamic_cast<CiMoxelDoc*>(tpl->OpenDocumentFile(nullptr, TRUE))) : nullptr;
    if (!made)
        return nullptr;
    // The new script takes the grid's stem as its path or its title, the name under which
    // GetFormulaDocument looks for a peer. A saved grid gets a script with a path and an unsaved
    // one a script without, as peerMatches requires.
    if (saved)
        made->SetPathName(stem + first, FALSE);
    else
        made->SetTitle(stem + first);
    made->RunScript(FALSE, FALSE, FALSE, FALSE);
    return made;
}

} // namespace

// Works in three steps: the peer already linked, then an open script of the grid's name, then,
// only if create is true, one opened from disk or newly made. Null is an ordinary answer that
// callers must expect.
CiMoxelDoc* CiMoxelGridDoc::GetFormulaDocument(bool create)
{
    if (m_pFormulaDoc)
        return m_pFormulaDoc;
    const bool saved = !GetPathName().IsEmpty();
    const CString stem = withoutExtension(saved ? GetPathName() : GetDocName(TRUE));
    const bool js = javaScriptSetting();
    for (const wchar_t* ext : {js ? L".qvj" : L".qvb", js ? L".qvb" : L".qvj"}) {
        CiMoxelScriptEditorDoc* script = asPeer(CQSAppServices::Get()->FindOpenDocument(stem + ext, saved ? 1 : 2));
        if (!script)
            continue;
        if (!peerMatches(*this, script, ext))
            return nullptr;
        // A script serves one grid at a time. One already linked to another grid is refused, since
        // taking it over would leave that grid pointing at a peer that no longer points back.
        if (script->m_pPeerGridDoc && script->m_pPeerGridDoc != this) {
            CString message;
            message.Format(L"Error: %s is already assigned as formula document.", script->GetTitle().GetString());
            moxelgrid::report(message, true);
            return nullptr;
        }
        // The link is kept on both sides, and the two are set together here as
        // DetachFormulaDocument clears them together.
        script->SetPeerGridDoc(this);
        m_pFormulaDoc = script;
        return m_pFormulaDoc;
    }
    CiMoxelApp* app = CiMoxelApp::Get();
    // Even with create true, no script is opened or made while documents are loading, closing or
    // still queued to open. The pointer stays null, so a later call tries again.
    if (!create || CiLoadingTracker::m_nLoadingCalls > 0 || (CiMoxelState::m_fState & CiMoxelState::eStateChildClosing) ||
        (app && app->m_astrOpenQueue.GetSize() > 0))
        return nullptr;
    CiMoxelScriptEditorDoc* peer = nullptr;
    {
        CiMoxelState making(CiMoxelState::eStateSerialize);
        peer = openOrMakePeer(stem, saved, js);
    }
    if (peer) {
        peer->SetPeerGridDoc(this);
        m_pFormulaDoc = peer;
    }
    return m_pFormulaDoc;
}

void CiMoxelGridDoc::DetachFormulaDocument()
{
    if (!m_pFormulaDoc)
        return;
    // The script's side of the link is cleared first, while the pointer to it is still there, and
    // formulas go off last, when the grid has no peer left.
    if (CiMoxelScriptEditorDoc* script = asPeer(m_pFormulaDoc))
        script->ClearPeerGridDoc();
    m_pFormulaDoc = nullptr;
    SetFormulaMode(formulasOff);
}

// visible also decides whether a missing peer may be opened or made: with false only one already
// linked or open is used. Without a peer the result is still true; false means that a script was
// started and failed.
bool CiMoxelGridDoc::RunFormulaDocument(bool visible)
{
    bool result = true;
    if (CiMoxelScriptEditorDoc* peer = asPeer(GetFormulaDocument(visible))) {
        if (m_nFormulaMode != formulasActive && autoRunSetting())
            SetModifiedFlag(TRUE);
        m_nFormulaMode = formulasActive;
        // ApplyGridProperties reads an absent formula state as formulasActive, so removing the
        // property is how the active mode is stored.
        m_properties.del(propFormulaState);
        // No cell has the position -2, so no formula is drawn as the failing one until the next
        // failure.
        m_nFormulaErrorColumn = m_nFormulaErrorRow = -2;
        result = peer->RunScript(FALSE, visible, FALSE, FALSE) != FALSE;
    }
    invalidateCells();
    if (GetGridCtrl())
        RedrawGrid(false);
    return result;
}

void CiMoxelGridDoc::SaveFormulaDocument(bool newName)
{
    CiMoxelScriptEditorDoc* peer = asPeer(m_pFormulaDoc);
    if (!peer)
        return;
    CString path = peer->GetPathName();
    if (newName) {
        // Derived from the grid's own path, so the grid must already have its new one:
        // "C:\a\plan.kvg" gives "C:\a\plan.qvb", or .qvj with JavaScript on.
        path = withoutExtension(GetPathName()) + (javaScriptSetting() ? L".qvj" : L".qvb");
        // The question is asked only about someone else's file; when the path is the peer's own,
        // saving over it is the ordinary case. Answering no leaves that file alone and unlinks the
        // script, which would otherwise be a peer without the grid's name.
        if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES && path.CompareNoCase(peer->GetPathName()) != 0 &&
            AfxMessageBox(L"Overwrite existing formula file (" + path + L")?", MB_YESNO | MB_ICONQUESTION) != IDYES) {
            DetachFormulaDocument();
            return;
        }
    }
    // Saved as the grid's formulas: the script stays the grid's peer under its new name.
    CiMoxelState saving(CiMoxelState::eStateSaveWithFormulas);
    // A script that has no path yet is not written here. The peer takes the new path only once the
    // save has succeeded, so a failed save leaves it under its old name.
    if (!path.IsEmpty() && peer->DoSave(path, TRUE))
        peer->SetPathName(path, FALSE);
}

// ---- Editing a procedure ------------------------------------------------------------------------------------

bool CiMoxelGridDoc::EditFormulaFunction(const CString& name, const CString& defaultValue, bool showDialog, bool* option)
{
    CiMoxelScriptEditorDoc* peer = asPeer(GetFormulaDocument(true));
    CQSScriptViewBase* view = peer ? peer->GetScriptView() : nullptr;
    if (!view)
        return false;
    // Taken before the code is changed, so that the script is started again at the end only if it
    // was running before the edit.
    const bool running = engineRunning(peer);
    const bool js = peer->m_nLanguage == CiMoxelScriptEditorDoc::eJScript;
    CString body;
    view->GetProcedureCode(QS_GENERAL_OBJECT, name, body);
    body = trimmedBody(body);
    // A missing or blank procedure starts with a body that returns the default. JScript returns a
    // value with return, VBScript by assigning to the function's name: for fcPrice the body is
    // fcPrice = "Value".
    if (body.IsEmpty())
        body = js ? L"\treturn " + defaultValue + L";" : L"\t" + name + L" = " + defaultValue;
    if (showDialog) {
        CiMoxelScriptEditDlg dlg(GetGridCtrl());
        view->GetProcedureHeader(dlg.m_sPrefix, QS_GENERAL_OBJECT, name);
        view->GetProcedureFooter(dlg.m_sSuffix, QS_GENERAL_OBJECT, name);
        dlg.m_sText = body;
        // option carries the user's choice in and out of the dialog. Callers without such a choice
        // pass null, and nothing is read or written through it.
        dlg.m_nShowDefault = option ? 1 : 0;
        dlg.m_bDefault = option && *option;
        // The editor is made in the peer's language, whatever the program's setting.
        const bool saved = CiMoxelScriptEditShell::m_bJavaScript;
        // The setting is shared by the whole program, so it is changed only for as long as the
        // dialog is open and put back before the answer is looked at.
        CiMoxelScriptEditShell::m_bJavaScript = js;
        const INT_PTR answer = dlg.DoModal();
        CiMoxelScriptEditShell::m_bJavaScript = saved;
        // Cancelling leaves no trace: the procedure is written to the script only after this
        // point, and option still has the caller's value.
        if (answer != IDOK) {
            RedrawGrid(false);
            return false;
        }
        body = dlg.m_sText;
        if (option)
            *option = dlg.m_bDefault != FALSE;
    }
    peer->SetModifiedFlag(TRUE);
    view->SetProcedureCode(QS_GENERAL_OBJECT, name, body);
    if (running)
        peer->RunScript(FALSE, FALSE, FALSE, FALSE);
    return true;
}

// ---- Setting formulas into cells ----------------------------------------------------------------------------

namespace {

// While a selection is written cell by cell, only the first cell's statement is recorded.
class FirstStatementOnly {
public:
    // Notes the recording setting as it was, written() turns recording off after a cell, and the
    // destructor puts the noted value back. With three cells and recording on, the first is
    // recorded and the other two are not.
    FirstStatementOnly() : m_app(CiMoxelApp::Get()), m_recording(m_app && m_app->m_bRecordScript) {}
    ~FirstStatementOnly()
    {
        if (m_app)
            m_app->m_bRecordScript = m_recording;
    }
    FirstStatementOnly(const FirstStatementOnly&) = delete;
    FirstStatementOnly& operator=(const FirstStatementOnly&) = delete;
    void written()
    {
        if (m_app)
            m_app->m_bRecordScript = false;
    }

private:
    CiMoxelApp* m_app;
    bool m_recording;
};

} // namespace

bool CiMoxelGridDoc::PutFormulaCells(const std::vector<CPoint>& cells, const CString& text)
{
    return putCells(cells, [&](const CPoint&) { return IRb(colFormula, static_cast<const wchar_t*>(text), 0); });
}

// valueFor is called for each cell just before that cell is written, so each gets a value of its
// own. The result is true only if there was at least one cell and each was accepted.
bool CiMoxelGridDoc::putCells(const std::vector<CPoint>& cells, const std::function<IRb(const CPoint&)>& valueFor)
{
    FirstStatementOnly recording;
    bool all = !cells.empty();
    for (const CPoint& cell : cells) {
        // The call comes before the &&, so a cell that is refused does not keep the following ones
        // from being written.
        all = SendSetCell(valueFor(cell), cell.x, cell.y) && all;
        recording.written();
    }
    RedrawGrid(false);
    return all;
}

bool CiMoxelGridDoc::ApplyFormulaType(const std::vector<CPoint>& cells, int choice, const CString& expression)
{
    LargeEditGuard guard(*this, static_cast<long>(cells.size()));
    switch (choice) {
    case CiMoxelFormulaTypeDlg::kColumnDefault:
        // A void leaves the cell without a formula of its own, which is what makes GetCellFormula
        // look to the column's type.
        return putCells(cells, [](const CPoint&) {
            IRb value;
            value.m_rb = iads_newrb(RBVOID);
            return value;
        });
    case Moxel::eFormulaNone:
        // The shown values, computed ones included, become plain texts.
        return putCells(cells, [&](const CPoint& cell) {
            CiMoxelGridCell* shown = GetCellAt(cell.x, cell.y, nullptr);
            return IRb(shown && shown->GetText() ? shown->GetText() : L"");
        });
    case Moxel::eFormulaGlobal:
    case Moxel::eFormulaColumn:
    // The reserved word for the chosen kind is stored, not a procedure's name. The name is worked
    // out from the cell's column and row when it is evaluated.
    case Moxel::eFormulaCell: return PutFormulaCells(cells, gMoxelFormulaInfoReservedType(choice));
    case Moxel::eFormulaEval: return PutFormulaCells(cells, expression.IsEmpty() ? CString(kDefaultValue) : expression);
    default: return false;
    }
}

bool CiMoxelGridDoc::SetColumnFormula(const std::vector<CPoint>& cells, int visibleColumn, const CString& name,
                                      bool toColumn)
{
    // The cells are written first, and a failure there leaves the column's definition as it was.
    if (!PutFormulaCells(cells, CiMoxelFormulaInfo::skReservedColumn))
        return false;
    if (!toColumn)
        return true;
    UpdateColumnCache();
    const int column = GetColumnFromVisible(visibleColumn);
    if (column < 0 || column >= m_columns.count())
        return false;
    // The procedure goes to Formula (7), where the column cache and the evaluation read it.
    IRb definition = m_columns.getat(column);
    // The type and the name belong together: GetCellFormula takes the kind of a void cell from the
    // one and the procedure to call from the other.
    definition.set(IRb(colFormulaType, static_cast<int>(Moxel::eFormulaColumn), 0));
    definition.set(IRb(colFormula, static_cast<const wchar_t*>(name), 0));
    // The column list road records the statements that repeat the change.
    return SendMsg(cmdSetColumn, definition);
}

// ---- Commands ------------------------------------------------------------------------------------------------

namespace {

struct CurrentCell {
    int column = -1, row = -1;
    bool valid() const { return column >= 0 && row >= 0; }
};

// Without a grid window the answer is (-1, -1), which valid() rejects, so the commands need no
// test of the window themselves.
CurrentCell currentCell(CiMoxelGridDoc& doc)
{
    CiMoxelCug* grid = doc.GetGridCtrl();
    if (!grid)
        return {};
    return {grid->GetCurrentCol(), static_cast<int>(grid->GetCurrentRow())};
}

// The selection, or the current cell alone when nothing is selected.
std::vector<CPoint> selectedCells(CiMoxelGridDoc& doc, const CurrentCell& current)
{
    // The fallback uses the current cell as given, so callers must have checked that it is valid.
    std::vector<CPoint> cells;
    if (doc.GetSelectedCells(cells, nullptr, false) == 0)
        cells.emplace_back(current.column, current.row);
    return cells;
}

// The current cell of a formula command with the peer found or made; invalid without either.
CurrentCell formulaCell(CiMoxelGridDoc& doc)
{
    // Looking for the peer may open or make a script, so it is attempted only once there is a cell
    // to work on.
    const CurrentCell at = currentCell(doc);
    return at.valid() && doc.GetFormulaDocument(true) ? at : CurrentCell{};
}

// After a formula command the peer runs again, which recomputes the cells, unless formulas are off.
void rerun(CiMoxelGridDoc& doc)
{
    // Any mode except off leads to a run, including the waiting one, and RunFormulaDocument then
    // makes the mode active.
    if (doc.GetFormulaMode() != CiMoxelGridDoc::formulasOff)
        doc.RunFormulaDocument(false);
}

} // namespace

void CiMoxelGridDoc::OnFormulaColumn()
{
    const CurrentCell at = formulaCell(*this);
    if (!at.valid())
        return;
    CString name;
    // GetFormulaAt leaves the cursor on the cell, and the GetCellFormula call below reads the name
    // from there; nothing may load another cell in between.
    const bool columnKind = GetFormulaAt(at.column, at.row) == Moxel::eFormulaColumn;
    if (columnKind)
        GetCellFormula(&name, false);
    const bool madeNew = !columnKind || name.IsEmpty();
    if (madeNew)
        name = ColumnProcedureName(at.column);
    UpdateColumnCache();
    const int column = GetColumnFromVisible(at.column);
    // The dialog's choice starts as set when the column is already of the column kind.
    bool toColumn = column >= 0 && column < static_cast<int>(m_cache.formulaTypes.size()) &&
                    m_cache.formulaTypes[static_cast<size_t>(column)] == Moxel::eFormulaColumn;
    if (!EditFormulaFunction(name, kDefaultValue, true, &toColumn))
        return;
    // The column's definition is rewritten only for a newly named procedure. Editing an existing
    // one changes the script and the cells but not the column.
    SetColumnFormula(selectedCells(*this, at), at.column, name, madeNew && toColumn);
    rerun(*this);
}

void CiMoxelGridDoc::OnFormulaCell()
{
    const CurrentCell at = formulaCell(*this);
    if (!at.valid() || !EditFormulaFunction(CellProcedureName(at.column, at.row), kDefaultValue, true, nullptr))
        return;
    PutFormulaCells(selectedCells(*this, at), CiMoxelFormulaInfo::skReservedCell);
    rerun(*this);
}

void CiMoxelGridDoc::OnFormulaGlobal()
{
    const CurrentCell at = formulaCell(*this);
    if (!at.valid() || !EditFormulaFunction(L"Formula", kDefaultValue, true, nullptr))
        return;
    const std::vector<CPoint> cells = selectedCells(*this, at);
    {
        LargeEditGuard guard(*this, static_cast<long>(cells.size()));
        PutFormulaCells(cells, CiMoxelFormulaInfo::skReservedGlobal);
    }
    rerun(*this);
}

void CiMoxelGridDoc::OnFormulaExpression()
{
    const CurrentCell at = formulaCell(*this);
    CiMoxelScriptEditorDoc* peer = at.valid() ? asPeer(GetFormulaDocument(false)) : nullptr;
    if (!peer)
        return;
    CString text;
    if (GetCellAt(at.column, at.row, nullptr) && m_cache.cursor.current && m_cache.cursor.current->type == colFormula)
        text = rbstring(m_cache.cursor.current);
    // The words standing for the global and the column procedure are not expressions to edit, so
    // the editor starts from the default literal instead.
    if (text.IsEmpty() || text == CiMoxelFormulaInfo::skReservedGlobal || text == CiMoxelFormulaInfo::skReservedColumn)
        text = kDefaultValue;
    CiMoxelScriptEditDlg dlg(GetGridCtrl());
    dlg.m_sText = text;
    const bool saved = CiMoxelScriptEditShell::m_bJavaScript;
    CiMoxelScriptEditShell::m_bJavaScript = peer->m_nLanguage == CiMoxelScriptEditorDoc::eJScript;
    const INT_PTR answer = dlg.DoModal();
    CiMoxelScriptEditShell::m_bJavaScript = saved;
    if (answer != IDOK)
        return;
    CiMoxelApp* app = CiMoxelApp::Get();
    // While expressions are disabled EvaluateFormula shows "..." for them. Entering one switches
    // them on, so that the user sees its result.
    if (app && !app->m_bFormulaExpression) {
        app->m_bFormulaExpression = true;
        moxelgrid::report(L"Expressions Enabled.", false);
    }
    PutFormulaCells(selectedCells(*this, at), trimmedBody(dlg.m_sText));
    SetModifiedFlag(TRUE);
    rerun(*this);
}

void CiMoxelGridDoc::OnFormulaType()
{
    const CurrentCell at = currentCell(*this);
    if (!at.valid() || !GetCellAt(at.column, at.row, nullptr) || !m_cache.cursor.current)
        return;
    // Everything taken from this element is read before the dialog opens. Afterwards the cache's
    // cursor may stand elsewhere, so only the collected values are used.
    const resbuf* element = m_cache.cursor.current;
    const int column = GetColumnFromVisible(at.column);
    CiMoxelFormulaTypeDlg dlg(GetGridCtrl());
    dlg.m_nColumnType = column >= 0 && column < static_cast<int>(m_cache.formulaTypes.size())
                            ? static_cast<int>(m_cache.formulaTypes[static_cast<size_t>(column)])
                            : 0;
    dlg.m_nChosen = element->type == RBVOID || element->type == RBVOIDRUN ? CiMoxelFormulaTypeDlg::kColumnDefault
                    : element->type == colFormula                          ? GetCellFormula(nullptr, false)
                                                                           : 0;
    // An expression starts from the cell's own: its expression, else what it shows.
    CString expression = element->type == colFormula ? rbstring(element) : CString(m_cache.cell.GetText());
    if (element->type == colFormula && gMoxelFormulaInfoReservedType(expression) != Moxel::eFormulaEval)
        expression.Empty();
    const INT_PTR answer = dlg.DoModal();
    // The edit button accepts the choice as OK does, and then opens the editor as well.
    if (answer != IDOK && answer != CiMoxelFormulaTypeDlg::kEdit)
        return;
    ApplyFormulaType(selectedCells(*this, at), dlg.m_nChosen, expression);
    rerun(*this);
    // Called after the cells are written, since OnFormulaEdit reads the kind from the cell again
    // and must find the new one.
    if (answer == CiMoxelFormulaTypeDlg::kEdit)
        OnFormulaEdit();
}

void CiMoxelGridDoc::OnFormulaEdit()
{
    const CurrentCell at = currentCell(*this);
    if (!at.valid())
        return;
    // The kind is taken from the cell as it is now, with a void cell answering for its column, and
    // each kind goes to the command that also creates it.
    switch (GetFormulaAt(at.column, at.row)) {
    case Moxel::eFormulaGlobal: OnFormulaGlobal(); break;
    case Moxel::eFormulaColumn: OnFormulaColumn(); break;
    case Moxel::eFormulaCell: OnFormulaCell(); break;
    case Moxel::eFormulaEval: OnFormulaExpression(); break;
    default: break;
    }
}

void CiMoxelGridDoc::OnFormulaEditCurrent()
{
    OnFormulaEdit();
}

void CiMoxelGridDoc::OnFormulaRunning()
{
    if (!GetFormulaDocument(true))
        return;
    // Turning formulas off here changes only the mode; the script is left loaded, unlike in
    // OnFormulaActivate, which stops it.
    if (m_nFormulaMode != formulasActive)
        RunFormulaDocument(false);
    else
        SetFormulaMode(formulasOff);
    RefreshGrid(true, true, false, true);
    SetModifiedFlag(TRUE);
}

void CiMoxelGridDoc::OnFormulaActivate()
{
    // Stops only when the mode is active and the script really runs. An active mode with a stopped
    // script starts it again instead.
    if (m_nFormulaMode == formulasActive && engineRunning(m_pFormulaDoc)) {
        SetFormulaMode(formulasOff);
        asPeer(m_pFormulaDoc)->StopScript();
        RedrawGrid(false);
        return;
    }
    RunFormulaDocument(true);
    RedrawGrid(false);
}

void CiMoxelGridDoc::OnFormulaEnable()
{
    if (m_nFormulaMode != formulasActive) {
        // The mode is not active here, so this call takes its starting branch. RunFormulaDocument
        // sets the mode only if it has a peer, hence the explicit setting that follows.
        OnFormulaActivate();
        SetFormulaMode(formulasActive);
        return;
    }
    SetFormulaMode(formulasOff);
    if (CiMoxelScriptEditorDoc* peer = asPeer(GetFormulaDocument(true)))
        peer->StopScript();
    RedrawGrid(true);
}

void CiMoxelGridDoc::OnFormulaRefresh()
{
    RunFormulaDocument(false);
}

void CiMoxelGridDoc::OnFormulaRecalc()
{
    RunFormulaDocument(false);
    // A negative value means that Shift is down: the computed texts then replace the formulas. The
    // list of old values is dropped, not passed to RestoreCellValues, so the texts stay.
    if (GetKeyState(VK_SHIFT) < 0) {
        IRbl frozen;
        FreezeFormulaCells(frozen);
        CiMoxelRblUtil::IdleDelete(&frozen);
    } else {
        RecalcAllCells();
    }
    RedrawGrid(false);
}

void CiMoxelGridDoc::OnFormulaPeerScript()
{
    CiMoxelDoc* peer = GetFormulaDocument(true);
    if (!peer)
        return;
    CiMoxelCug* grid = GetGridCtrl();
    if (grid)
        grid->EnableUpdate(FALSE);
    CQSAppServices::Get()->ActivateDocument(peer, true);
    if (grid)
        grid->EnableUpdate(TRUE);
}

// F0 to F4: a current cell (also while editing), and the cell's kind none or the command's own.
void CiMoxelGridDoc::OnUpdateFormulaKind(CCmdUI* pCmdUI)
{
    const CurrentCell at = currentCell(*this);
    int own = 0;
    switch (pCmdUI->m_nID) {
    case idFormulaGlobal: own = Moxel::eFormulaGlobal; break;
    case idFormulaColumn: own = Moxel::eFormulaColumn; break;
    case idFormulaCell: own = Moxel::eFormulaCell; break;
    case idFormulaExpression: own = Moxel::eFormulaEval; break;
    default: break;
    }
    // -1 stands for no current cell and disables every command. On a plain cell (0) all of them
    // are enabled; on a column formula only the column command is, as its own kind matches.
    const long kind = at.valid() ? GetFormulaAt(at.column, at.row) : -1;
    pCmdUI->Enable(kind == 0 || (own != 0 && kind == own));
}

void CiMoxelGridDoc::OnUpdateFormulaRunning(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    // The three check marks differ: this one needs a linked peer and the active mode, the activate
    // command also needs a running engine, and the enable command looks at the mode alone.
    pCmdUI->SetCheck(m_pFormulaDoc && m_nFormulaMode == formulasActive);
}

void CiMoxelGridDoc::OnUpdateFormulaActivate(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(IsFormulaRunning());
}

void CiMoxelGridDoc::OnUpdateFormulaEnable(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_nFormulaMode == formulasActive);
}

void CiMoxelGridDoc::OnUpdateFormulaAlways(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
}

void CiMoxelGridDoc::OnUpdateFormulaPeerScript(CCmdUI* pCmdUI)
{
    CiMoxelCug* grid = GetGridCtrl();
    pCmdUI->Enable(grid && !grid->m_GI->m_editInProgress);
}

// A grid window not editing a cell, with a current cell.
void CiMoxelGridDoc::OnUpdateFormulaCurrent(CCmdUI* pCmdUI)
{
    CiMoxelCug* grid = GetGridCtrl();
    pCmdUI->Enable(grid && !grid->m_GI->m_editInProgress && currentCell(*this).valid());
}
