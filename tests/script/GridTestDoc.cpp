/*
 * Keeps a whole grid document in memory for the object-model tests, plus the host through which
 * documents find each other. Cell writes and row-count changes are packed into an argument list
 * and sent with SendMsg, to be carried out in RecvMsg, which alters m_rows and records the reverse
 * of row and cell commands for undo. Operations such as Sort, Join or Filter change no data and
 * only append their call text to the log, which a test collects with takeLog. The host has to be
 * alive while plain documents look up their peer grid, because that lookup goes through g_host.
 */
#include "GridTestDoc.h"

#include "CiXArgs.h"
#include "CiXColumns.h"
#include "CiXProperties.h"
#include "CiXRows.h"
#include "CiAutomationTracker.h"
#include "CiMoxelCmdHist.h"
#include "rbutil.h"

#include <algorithm>

namespace {

// An argument as the log shows it: "-" for a left-out one, else its text.
std::wstring argText(const VARIANT& v)
{
    VARIANT t = CiXArgs::Value(v);
    std::wstring text;
    // COM passes a left-out optional argument as VT_ERROR with DISP_E_PARAMNOTFOUND, so this is
    // tested before any conversion to text.
    if (V_VT(&t) == VT_ERROR && V_ERROR(&t) == DISP_E_PARAMNOTFOUND)
        text = L"-";
    else
        text = CiXArgs::ToString(t, L"?").GetString();
    VariantClear(&t);
    return text;
}

// Joins the arguments with bare commas: ExchangeRows with 0 and 2 gives "ExchangeRows(0,2)", and
// an empty list gives "Name()". Nothing is escaped, so a comma inside an argument looks like a
// separator.
std::wstring callText(const wchar_t* name, std::initializer_list<std::wstring> args)
{
    std::wstring s = name;
    s += L"(";
    bool first = true;
    for (const std::wstring& a : args) {
        if (!first)
            s += L",";
        s += a;
        first = false;
    }
    return s + L")";
}

} // namespace

CGridTestDoc::CGridTestDoc(const std::vector<const wchar_t*>& labels, const std::vector<IRb>& rows)
{
    init(&m_pPipe);
    for (size_t i = 0; i < labels.size(); i++)
        m_columns.append(IRb(6, labels[i], 96, static_cast<int>(i), 0));
    for (const IRb& row : rows)
        m_rows.append(row);
    m_properties = IRb(3, L"CiMoxelAgentTest", 60, 60, 0);
    // The link and table getters and setters address these two entries by position, so both are
    // made here and in this order.
    m_links.append(IRb(1, L"link", 0));
    m_links.append(IRb(1, L"table", 0));
}

CGridTestDoc::~CGridTestDoc() = default;

// Returns false for an unknown command or a refused index, leaving the rows, the undo record and
// the log untouched.
bool CGridTestDoc::RecvMsg(int, int command, const IRb& argument, bool)
{
    // A 0-based row index for the row and cell commands, but the wanted number of rows for
    // eResize.
    int first = argument.nth(0);
    switch (command) {
    case CiXRows::eDeleteRow: {
        if (first < 0 || first >= m_rows.count())
            return false;
        IRb removed;
        m_rows.delat(first, &removed);
        // Uses the layout eInsertRow reads, the position and then the cells: deleting row 1
        // holding a and b records (1, a, b).
        IRb undo(5010, first, 0);
        undo += removed;
        cmdSetUndoCmd(CiXRows::eInsertRow, undo);
        log(callText(L"DeleteRow", {std::to_wstring(first)}));
        return true;
    }
    case CiXRows::eInsertRow: {
        IRb values(argument);
        // Drops the leading position from a copy, as the argument is const; what remains is the
        // row itself.
        values.delat(0);
        m_rows.insertat(values, first, true);
        cmdSetUndoCmd(CiXRows::eDeleteRow, IRb(5010, first, 0));
        log(callText(L"InsertRow", {std::to_wstring(first)}));
        return true;
    }
    case CiXRows::eExchangeRows: {
        int second = argument.nth(1);
        if (first < 0 || second < 0 || first >= m_rows.count() || second >= m_rows.count())
            return false;
        // Both rows are fetched before either is written, otherwise the second would get its own
        // content back.
        IRb a = m_rows.getat(first), b = m_rows.getat(second);
        m_rows.setat(first, b);
        m_rows.setat(second, a);
        // Swapping the same pair again restores the order, so the command is its own reverse.
        cmdSetUndoCmd(CiXRows::eExchangeRows, argument);
        log(callText(L"ExchangeRows", {std::to_wstring(first), std::to_wstring(second)}));
        return true;
    }
    case eSetCell: {
        int col = argument.nth(1);
        // The cell is changed in a separate row value that reaches the table only through
        // m_rows.setat, and the old cell must be taken before it is overwritten. The undo argument
        // has the same layout (row, column, value), so eSetCell also reverses itself.
        IRb row = m_rows.getat(first);
        IRb old = row.nth(col);
        row.setat(argument.nth(2), col);
        m_rows.setat(first, row);
        IRb undo(5010, first, 5010, col, 0);
        undo += old;
        cmdSetUndoCmd(eSetCell, undo);
        return true;
    }
    case eResize: {
        // Rows only; what a shrink drops is not kept for undo in this document.
        if (first < 0)
            return false;
        // At most one of the two loops runs. Going from 5 rows to 3 drops index 4, then 3, so the
        // kept rows keep their indexes; growing adds empty rows.
        while (m_rows.count() < first)
            m_rows.append(IRb());
        while (m_rows.count() > first)
            m_rows.delat(m_rows.count() - 1);
        log(callText(L"Resize", {std::to_wstring(first)}));
        return true;
    }
    default:
        return false;
    }
}

void CGridTestDoc::SetNumRows(long rows)
{
    // RecvMsg reads only the first number here. A negative count is refused there, and the caller
    // is not told.
    SendMsg(eResize, IRb(5010, static_cast<int>(rows), 5010, -1, 0));
}

void CGridTestDoc::SetNumCols(long cols)
{
    // Only logged: m_columns stays as it is, so GetNumCols returns the same count afterwards.
    log(callText(L"SetNumCols", {std::to_wstring(cols)}));
}

BOOL CGridTestDoc::DataRead(const VARIANT& type)
{
    log(callText(L"DataRead", {argText(type)}));
    return TRUE;
}

void CGridTestDoc::DataWrite(const VARIANT& type)
{
    log(callText(L"DataWrite", {argText(type)}));
}

// Text that does not start with a digit is looked up as a label, anything else is taken as a
// 1-based number. With three columns, "2" gives 1, while 0 and 4 give -1. A label meant to be
// found by text must therefore not start with a digit.
int CGridTestDoc::ColumnIndex(const VARIANT& col)
{
    VARIANT v = CiXArgs::Value(col);
    int index = -1;
    if (V_VT(&v) == VT_BSTR && !(V_BSTR(&v) && iswdigit(V_BSTR(&v)[0]))) {
        // The loop runs to the end, so of equal labels the last one counts. The result is the
        // stored index (code 96), not the position in the list.
        for (int i = 0; i < m_columns.count(); i++)
            if (CString(m_columns.getat(i).find(6)) == V_BSTR(&v))
                index = static_cast<int>(m_columns.getat(i).find(96));
    } else {
        int n = CiXArgs::ToInt(v, -1);
        if (n >= 1 && n <= m_columns.count())
            index = n - 1;
    }
    VariantClear(&v);
    return index;
}

// Rows count from 1 here but from 0 in m_rows: with three rows, row 3 reads index 2, and rows 0
// and 4 raise eNoSuchItem. The caller has to clear the returned variant, as GetCellText does.
VARIANT CGridTestDoc::GetCell(const VARIANT& col, long row)
{
    int c = ColumnIndex(col);
    if (c < 0 || row < 1 || row > m_rows.count())
        CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
    return m_rows.getat(row - 1).nth(c);
}

void CGridTestDoc::SetCell(const VARIANT& col, long row, const VARIANT& value)
{
    int c = ColumnIndex(col);
    if (c < 0 || row < 1 || row > m_rows.count())
        CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
    VARIANT v = CiXArgs::Value(value);
    // Packed in the order eSetCell unpacks it: column "2" of row 1 becomes 0, 1 and then the
    // value.
    IRb argument(5010, static_cast<int>(row - 1), 5010, c, 0);
    argument += IRb(v);
    VariantClear(&v);
    // Logs the current automation-call depth instead of the cell, and does so before the command
    // is sent; eSetCell adds no entry of its own.
    log(callText(L"SetCell", {std::to_wstring(CiAutomationTracker::m_nAutomationCalls)}));
    SendMsg(eSetCell, argument);
}

CString CGridTestDoc::GetCellText(const VARIANT& col, long row)
{
    VARIANT v = GetCell(col, row);
    IRb value(v);
    VariantClear(&v);
    return rbstring(value.m_rb);
}

// Answers a cell outside the grid with a null pointer, where GetCell raises an error.
LPDISPATCH CGridTestDoc::GetCellProperties(const VARIANT& col, long row)
{
    int c = ColumnIndex(col);
    if (c < 0 || row < 1 || row > m_rows.count())
        return nullptr;
    IRb cell = m_rows.getat(row - 1).nth(c);
    // FALSE means no extra AddRef, so the reference the new object starts with passes to the
    // caller. The other getters returning new objects work the same way.
    return (new CiXProperties(cell.m_rb))->GetIDispatch(FALSE);
}

LPDISPATCH CGridTestDoc::GetColumns()
{
    return (new CiXColumns(this))->GetIDispatch(FALSE);
}

LPDISPATCH CGridTestDoc::GetRows()
{
    return (new CiXRows(this))->GetIDispatch(FALSE);
}

LPDISPATCH CGridTestDoc::GetProperties()
{
    return (new CiXProperties(m_properties))->GetIDispatch(FALSE);
}

LPDISPATCH CGridTestDoc::GetLinkProperties()
{
    return (new CiXProperties(m_links.getat(0)))->GetIDispatch(FALSE);
}

LPDISPATCH CGridTestDoc::GetTableProperties()
{
    return (new CiXProperties(m_links.getat(1)))->GetIDispatch(FALSE);
}

void CGridTestDoc::SetLinkProperties(LPDISPATCH properties)
{
    CiXProperties* p = CiXProperties::FromDispatch(properties);
    // The kind is checked before anything is stored, so a wrong object leaves the old properties
    // and the modified flag alone.
    if (!p)
        CiXArgs::ThrowError(CiXArgs::eWrongKind);
    m_links.setat(0, p->m_rb);
    SetModifiedFlag(TRUE);
    RefreshGrid(false, false, false, false);
}

void CGridTestDoc::SetTableProperties(LPDISPATCH properties)
{
    CiXProperties* p = CiXProperties::FromDispatch(properties);
    if (!p)
        CiXArgs::ThrowError(CiXArgs::eWrongKind);
    m_links.setat(1, p->m_rb);
    SetModifiedFlag(TRUE);
    RefreshGrid(false, false, false, false);
}

void CGridTestDoc::SetProperties(LPDISPATCH properties)
{
    CiXProperties* p = CiXProperties::FromDispatch(properties);
    if (!p)
        CiXArgs::ThrowError(CiXArgs::eWrongKind);
    // Unlike the link and table setters, this one causes no RefreshGrid entry in the log.
    m_properties = p->m_rb;
    SetModifiedFlag(TRUE);
}

void CGridTestDoc::RefreshGrid(bool, bool renumber, bool, bool)
{
    // Only the renumber flag shows in the log; calls differing in the other three look alike.
    log(renumber ? L"RefreshGrid(renumber)" : L"RefreshGrid()");
}

void CGridTestDoc::Sort(const VARIANT& col, const VARIANT& reverse, const VARIANT& caseSensitive,
                        const VARIANT& blankLast)
{
    // With the column given as Name and the rest left out, the entry reads "Sort(Name,-,-,-)".
    log(callText(L"Sort", {argText(col), argText(reverse), argText(caseSensitive), argText(blankLast)}));
}

void CGridTestDoc::Collate(const VARIANT& col, const VARIANT& caseSensitive, const VARIANT& checkClipboard)
{
    log(callText(L"Collate", {argText(col), argText(caseSensitive), argText(checkClipboard)}));
}

void CGridTestDoc::Join(const wchar_t* gridJoin, const VARIANT& unionRows, const VARIANT& inner,
                        const VARIANT& outer, const VARIANT& addCol, const VARIANT& col, const VARIANT& colKey,
                        const VARIANT& caseSensitive, const VARIANT& ignoreBlanks)
{
    // gridJoin becomes a std::wstring directly, so it must not be null; the same holds for gridNew
    // in Copy and filter in Filter.
    log(callText(L"Join", {gridJoin, argText(unionRows), argText(inner), argText(outer), argText(addCol),
                           argText(col), argText(colKey), argText(caseSensitive), argText(ignoreBlanks)}));
}

void CGridTestDoc::Copy(const wchar_t* gridNew, const VARIANT& col1, const VARIANT& col2, const VARIANT& col3,
                        const VARIANT& col4, const VARIANT& col5, const VARIANT& col6)
{
    log(callText(L"Copy", {gridNew, argText(col1), argText(col2), argText(col3), argText(col4), argText(col5),
                           argText(col6)}));
}

void CGridTestDoc::Filter(const VARIANT& col, const wchar_t* filter, const VARIANT& caseSensitive,
                          const VARIANT& matchEntireCell, const VARIANT& checkClipboard)
{
    log(callText(L"Filter",
                 {argText(col), filter, argText(caseSensitive), argText(matchEntireCell), argText(checkClipboard)}));
}

void CGridTestDoc::SetColumns(IRbl& columns)
{
    m_columns.copy(columns);
    // Taken during the call, because the counter may have changed by the time a test looks.
    m_nAutomationDepthAtSetColumns = CiAutomationTracker::m_nAutomationCalls;
    log(L"SetColumns()");
}

void CGridTestDoc::GetRowData(IRb& out, int row)
{
    // The row is 0-based here, unlike in GetCell and SetCell.
    out = m_rows.getat(row);
}

void CGridTestDoc::SetFormulaMode(int mode)
{
    m_nFormulaMode = mode;
    log(L"SetFormulaMode(" + std::to_wstring(mode) + L")");
}

CiMoxelDoc* CGridTestDoc::GetFormulaDocument(bool create)
{
    // Once linked, the same script is returned without another search until DetachFormulaDocument
    // clears it.
    if (m_pFormulaDoc) return m_pFormulaDoc;
    const CString base = GetDocName(FALSE);
    const bool js = CQSAppServices::Get()->IsJavaScript();
    // For the base name Sales with JavaScript on, Sales.qvj is tried first and then Sales.qvb;
    // otherwise the other way round.
    for (const wchar_t* ext : {js ? L".qvj" : L".qvb", js ? L".qvb" : L".qvj"}) {
        // Without a link function the search is skipped, so the call to it below needs no check of
        // its own.
        CiMoxelDoc* script = s_pfnLinkScript ? CQSAppServices::Get()->FindOpenDocument(base + ext, 2) : nullptr;
        if (!script) continue;
        m_pFormulaDoc = script;
        s_pfnLinkScript(script, this);
        break;
    }
    if (!m_pFormulaDoc && create) log(L"GetFormulaDocument(create): no script made");
    return m_pFormulaDoc;
}

void CGridTestDoc::DetachFormulaDocument()
{
    // The script is unlinked while its pointer is still held. The mode is then set directly, so
    // the log shows no SetFormulaMode entry.
    if (m_pFormulaDoc && s_pfnLinkScript) s_pfnLinkScript(m_pFormulaDoc, nullptr);
    m_pFormulaDoc = nullptr;
    m_nFormulaMode = 1;
    log(L"DetachFormulaDocument()");
}

std::wstring CGridTestDoc::labels()
{
    std::wstring s;
    for (int i = 0; i < m_columns.count(); i++) {
        if (i)
            s += L",";
        s += CString(m_columns.getat(i).find(6)).GetString();
    }
    return s;
}

std::wstring CGridTestDoc::rowText(int row)
{
    IRb values = m_rows.getat(row);
    std::wstring s;
    for (int i = 0; i < values.length(); i++) {
        if (i)
            s += L"|";
        s += rbstring(values.nth(i).m_rb).GetString();
    }
    return s;
}

std::wstring CGridTestDoc::takeLog()
{
    std::wstring s;
    s.swap(m_log);
    return s;
}

namespace {
// Lets the static PeerOf reach the living host; null while there is none.
CGridTestHost* g_host = nullptr;
}

// m_pPrevious is declared last, so the lists already exist when Install makes this host reachable.
// The services it replaces are kept for the destructor to put back, so nested hosts must end in
// reverse order.
CGridTestHost::CGridTestHost() : m_pPrevious(Install(this))
{
    g_host = this;
}

CGridTestHost::~CGridTestHost()
{
    g_host = nullptr;
    Install(m_pPrevious);
}

CiMoxelDoc* CPlainTestDoc::PeerGridDocument()
{
    return CGridTestHost::PeerOf(this);
}

CiMoxelDoc* CGridTestHost::PeerOf(CiMoxelDoc* doc)
{
    if (!g_host)
        return nullptr;
    // Uses find because operator[] would add an empty entry for each unknown document.
    auto it = g_host->m_peers.find(doc);
    return it == g_host->m_peers.end() ? nullptr : it->second;
}

// Keeps a bare pointer, so a document must be removed before it is destroyed if the host is still
// used.
void CGridTestHost::add(CiMoxelDoc* doc, const wchar_t* name)
{
    doc->SetTitle(name);
    m_docs.push_back(doc);
}

void CGridTestHost::remove(CiMoxelDoc* doc)
{
    m_docs.erase(std::remove(m_docs.begin(), m_docs.end(), doc), m_docs.end());
    if (m_pActive == doc)
        m_pActive = nullptr;
    // Drops pairs naming the document on either side, as script or as grid; erase returns the next
    // valid iterator, so the loop must not advance again.
    for (auto it = m_peers.begin(); it != m_peers.end();)
        it = it->second == doc || it->first == doc ? m_peers.erase(it) : std::next(it);
}

void CGridTestHost::GetOpenDocuments(CObList* pList)
{
    pList->RemoveAll();
    for (CiMoxelDoc* doc : m_docs)
        pList->AddTail(doc);
}
