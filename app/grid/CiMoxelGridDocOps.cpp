// CiMoxelGridDoc: what the automation objects (Grid, Columns, Rows, Properties) reach; the commands they
// send are CiMoxelGridDocCommands.cpp's, the table operations CiMoxelGridDocTable.cpp's. Members that
// need the agent's reads and writes say so to the script.
#include "CiMoxelGridDoc.h"

#include "CiMoxelCmdPipe.h"
#include "CiMoxelCug.h"
#include "CiMoxelScriptEditorDoc.h"
#include "CiXArgs.h"
#include "CiXColumns.h"
#include "CiXProperties.h"
#include "CiXRows.h"
#include "QSAppServices.h"

namespace {

// The channel is replaying an undo or redo: a script may not change cells meanwhile.
enum : WORD { kChannelBusy = 65184 };

// A chain of one record, taken over.
IRb owned(resbuf* rb)
{
    return IRb(&rb);
}

IRb voidValue()
{
    return owned(iads_newrb(RBVOID));
}

} // namespace

// ---- Sizes and data ------------------------------------------------------------------------------------

long CiMoxelGridDoc::GetNumRows()
{
    return GetRowCount();
}

long CiMoxelGridDoc::GetNumCols()
{
    return GetColumnCount(false);
}

// Sizes go through the command channel's resize (-1 leaves a dimension); a negative size is no size.
void CiMoxelGridDoc::SetNumRows(long rows)
{
    resizeFromScript(rows, -1);
}

void CiMoxelGridDoc::SetNumCols(long columns)
{
    resizeFromScript(-1, columns);
}

void CiMoxelGridDoc::resizeFromScript(long rows, long columns)
{
    if (rows < -1 || columns < -1)
        CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
    if (m_pPipe && (cmdIsUndo() || cmdIsRedo()))
        CiXArgs::ThrowError(kChannelBusy);
    GetColumnCount(false); // the column cache up to date
    CQSAutomationCall scope;
    SendMsg(cmdResize, IRb(RTLONG, static_cast<int>(rows), RTLONG, static_cast<int>(columns), 0));
}

// ---- Cells ------------------------------------------------------------------------------------------------

int CiMoxelGridDoc::cellColumn(const VARIANT& col, long row)
{
    const int column = ColumnFromVariant(col);
    if (column < 1 || row < 1)
        CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
    return column - 1;
}

VARIANT CiMoxelGridDoc::GetCell(const VARIANT& col, long row)
{
    const int visible = cellColumn(col, row);
    CellState state;
    const bool nested = m_cache.cursor.busy;
    if (nested)
        SaveCellState(state);
    short type = RTNONE;
    IRb value;
    if (GetCellAt(visible, static_cast<int>(row - 1), &type) && m_cache.cursor.current) {
        // Group-code values read as the text the grid shows; typed values as themselves.
        if ((type > 0 && type < 5000) || type == RBVOID || type == RBVOIDRUN) {
            const CString text = m_cache.cell.GetText() ? m_cache.cell.GetText() : L"";
            if (type != RBVOIDRUN && type != RBVOID)
                value = IRb(static_cast<const wchar_t*>(text));
            else
                value = voidValue();
        } else {
            value = owned(rbdup1(m_cache.cursor.current, true));
        }
    }
    const bool found = m_cache.cursor.current != nullptr;
    if (nested)
        RestoreCellState(state);
    if (!found)
        CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
    return static_cast<VARIANT>(value);
}

void CiMoxelGridDoc::SetCell(const VARIANT& col, long row, const VARIANT& value)
{
    if (m_pPipe && (cmdIsUndo() || cmdIsRedo()))
        CiXArgs::ThrowError(kChannelBusy);
    const int column = cellColumn(col, row) + 1;
    CQSAutomationCall scope;
    if (!GetCellAt(column - 1, static_cast<int>(row - 1), nullptr) || !m_cache.cursor.current)
        CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
    VARIANT v = CiXArgs::Value(value);
    // A cell's text ends at its first NUL: a text holding one would be cut without a word.
    if (V_VT(&v) == VT_BSTR && V_BSTR(&v) && wcslen(V_BSTR(&v)) < SysStringLen(V_BSTR(&v))) {
        CString text;
        text.Format(L"The text holds a NUL character (Chr(0)) after %d characters, which a cell cannot hold: the "
                    L"cell was not changed.",
                    static_cast<int>(wcslen(V_BSTR(&v))));
        VariantClear(&v);
        AfxThrowOleDispatchException(0, text);
    }
    IRb stored;
    bool ok = true;
    if (V_VT(&v) == VT_DISPATCH || V_VT(&v) == VT_EMPTY || V_VT(&v) == VT_NULL || (V_VT(&v) & VT_ARRAY)) {
        CiXProperties* properties = V_VT(&v) == VT_DISPATCH ? CiXProperties::FromDispatch(V_DISPATCH(&v)) : nullptr;
        if (V_VT(&v) == VT_DISPATCH && !properties)
            ok = false;
        else if (properties)
            stored = properties->m_rb.isempty() ? voidValue() : owned(rbdup1(properties->m_rb.m_rb));
        else
            stored = V_VT(&v) == VT_EMPTY ? voidValue() : IRb(v);
    } else {
        // Text goes the way typed text goes: converted to the column's type.
        CiMoxelGridCell typed = m_cache.cell;
        typed.SetText(CiXArgs::ToString(v));
        ok = CellTextToValue(stored, typed, 0, m_cache.cell);
    }
    VariantClear(&v);
    if (!ok || !SendSetCell(stored, column - 1, static_cast<int>(row - 1)))
        CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
}

bool CiMoxelGridDoc::SendSetCell(const IRb& value, int column, int row)
{
    if (!value.m_rb)
        return false;
    IRb argument = owned(rbdup1(value.m_rb));
    argument += IRb(RTLONG, column, RTLONG, row, 0);
    if (!SendMsg(cmdSetCell, argument))
        return false;
    if (CiMoxelCug* grid = GetGridCtrl())
        grid->OnPostSetCell(column, row);
    return true;
}

CString CiMoxelGridDoc::GetCellText(const VARIANT& col, long row)
{
    const int column = ColumnFromVariant(col);
    if (column < 1 || row < 1)
        return CString();
    CellState state;
    const bool nested = m_cache.cursor.busy;
    if (nested)
        SaveCellState(state);
    CString text;
    if (CiMoxelGridCell* cell = GetCellAt(column - 1, static_cast<int>(row - 1), nullptr))
        text = cell->GetText();
    if (nested)
        RestoreCellState(state);
    return text;
}

LPDISPATCH CiMoxelGridDoc::GetCellProperties(const VARIANT& col, long row)
{
    const int column = ColumnFromVariant(col);
    if (column < 1 || row < 1 || !GetCellAt(column - 1, static_cast<int>(row - 1), nullptr) || !m_cache.cursor.current)
        return nullptr;
    return (new CiXProperties(m_cache.cursor.current))->GetIDispatch(FALSE);
}

// ---- Objects and properties ----------------------------------------------------------------------------

LPDISPATCH CiMoxelGridDoc::GetColumns()
{
    return (new CiXColumns(this))->GetIDispatch(FALSE);
}

LPDISPATCH CiMoxelGridDoc::GetRows()
{
    return (new CiXRows(this))->GetIDispatch(FALSE);
}

LPDISPATCH CiMoxelGridDoc::GetProperties()
{
    return (new CiXProperties(m_properties))->GetIDispatch(FALSE);
}

LPDISPATCH CiMoxelGridDoc::GetLinkProperties()
{
    return (new CiXProperties(m_links.count() > 0 ? m_links.getat(0) : IRb()))->GetIDispatch(FALSE);
}

LPDISPATCH CiMoxelGridDoc::GetTableProperties()
{
    return (new CiXProperties(m_links.count() > 1 ? m_links.getat(1) : IRb()))->GetIDispatch(FALSE);
}

namespace {

// Link item n becomes the Properties object's list; the list grows to hold it.
bool setLinkItem(IRbl& links, int n, LPDISPATCH properties)
{
    if (!properties)
        return false;
    CiXProperties* p = CiXProperties::FromDispatch(properties);
    if (!p)
        CiXArgs::ThrowError(CiXArgs::eWrongKind);
    while (links.count() <= n)
        links.append(IRb());
    links.setat(n, p->m_rb);
    return true;
}

} // namespace

void CiMoxelGridDoc::SetLinkProperties(LPDISPATCH properties)
{
    if (setLinkItem(m_links, 0, properties))
        RefreshGrid(true, true, true, true);
}

void CiMoxelGridDoc::SetTableProperties(LPDISPATCH properties)
{
    if (setLinkItem(m_links, 1, properties))
        RefreshGrid(true, true, true, true);
}

void CiMoxelGridDoc::GetRowData(IRb& out, int row)
{
    out = row >= 0 && row < m_rows.count() ? IRb(rblat(m_rows.m_rbl, row)->rb) : IRb();
}

// ---- The grid window ---------------------------------------------------------------------------------

void CiMoxelGridDoc::Refresh()
{
    invalidateCells();
    RedrawGrid(true);
}

// The grid window when a member may use it: one exists and no cell is being edited.
CiMoxelCug* CiMoxelGridDoc::idleGridCtrl()
{
    CiMoxelCug* grid = GetGridCtrl();
    return grid && grid->GetSafeHwnd() && !grid->m_GI->m_editInProgress ? grid : nullptr;
}

BSTR CiMoxelGridDoc::DispCellText(const VARIANT& col, long row)
{
    return GetCellText(col, row).AllocSysString();
}

// ---- Table operations --------------------------------------------------------------------------------

namespace {

enum : WORD { kInvalidColumn = 392 };

// A table operation's column argument as a column index: a label or a 1-based visible column that
// the grid shows.
int tableColumn(CiMoxelGridDoc& doc, const VARIANT& col)
{
    const int visible = doc.ColumnFromVariant(col);
    const int column = visible > 0 && visible <= doc.GetColumnCount(false) ? doc.GetColumnFromVisible(visible - 1) : -1;
    if (column < 0)
        CiXArgs::ThrowError(kInvalidColumn);
    return column;
}

// The selection a member hands the operation: one cell of row 0 standing for the whole table.
CArray<CPoint>& wholeTable(CArray<CPoint>& cells, int column)
{
    cells.RemoveAll();
    cells.Add(CPoint(column, 0));
    return cells;
}

// A key or matching column argument that says "none": missing, or the -1 a recorded join writes.
bool noColumn(const VARIANT& col)
{
    if (CiXArgs::IsMissing(col))
        return true;
    VARIANT v = CiXArgs::Value(col);
    const bool none = V_VT(&v) != VT_BSTR && CiXArgs::ToInt(v, 0) == -1;
    VariantClear(&v);
    return none;
}

} // namespace

void CiMoxelGridDoc::Sort(const VARIANT& col, const VARIANT& reverse, const VARIANT& caseSensitive,
                          const VARIANT& blankLast)
{
    if (!idleGridCtrl())
        return;
    const int column = tableColumn(*this, col);
    CQSAutomationCall scope;
    CArray<CPoint> cells;
    SortRows(column, wholeTable(cells, column), true, true, CiXArgs::ToBool(reverse, false),
             CiXArgs::ToBool(caseSensitive, false), CiXArgs::ToBool(blankLast, true));
}

void CiMoxelGridDoc::Collate(const VARIANT& col, const VARIANT& caseSensitive, const VARIANT& checkClipboard)
{
    if (!idleGridCtrl())
        return;
    const int column = tableColumn(*this, col);
    CQSAutomationCall scope;
    CArray<CPoint> cells;
    CollateRows(column, wholeTable(cells, column), true, true, CiXArgs::ToBool(caseSensitive, false),
                CiXArgs::ToBool(checkClipboard, false), false, true);
}

void CiMoxelGridDoc::Filter(const VARIANT& col, const wchar_t* filter, const VARIANT& caseSensitive,
                            const VARIANT& matchEntireCell, const VARIANT& checkClipboard)
{
    if (!idleGridCtrl())
        return;
    const int column = tableColumn(*this, col);
    CQSAutomationCall scope;
    CArray<CPoint> cells;
    FilterRows(column, filter ? filter : L"", wholeTable(cells, column), true, true,
               CiXArgs::ToBool(caseSensitive, false), !CiXArgs::ToBool(matchEntireCell, true),
               CiXArgs::ToBool(checkClipboard, false), false, true);
}

void CiMoxelGridDoc::Join(const wchar_t* gridJoin, const VARIANT& unionRows, const VARIANT& inner,
                          const VARIANT& outer, const VARIANT& addCol, const VARIANT& col, const VARIANT& colKey,
                          const VARIANT& caseSensitive, const VARIANT& ignoreBlanks)
{
    if (!idleGridCtrl())
        return;
    const bool hasKey = !noColumn(col);
    const int key = hasKey ? tableColumn(*this, col) : -1;
    auto* other = dynamic_cast<CiMoxelGridDoc*>(CQSAppServices::Get()->FindOpenDocument(gridJoin ? gridJoin : L"", 0));
    const bool all = CiXArgs::ToBool(unionRows, true);
    const bool update = CiXArgs::ToBool(inner, false), append = CiXArgs::ToBool(outer, false);
    // Without the union a join must update or append; both together is the dialog's outer update.
    if (!other || other == this || (!all && !update && !append))
        CiXArgs::ThrowError(CiXArgs::eWrongKind);
    int match = -1;
    if (hasKey) {
        // The matching column defaults to the key's label in the other grid.
        VARIANT label;
        VariantInit(&label);
        V_VT(&label) = VT_BSTR;
        V_BSTR(&label) = GetColumnLabel(key).AllocSysString();
        match = tableColumn(*other, noColumn(colKey) ? label : colKey);
        VariantClear(&label);
    }
    if (all)
        match = -1;
    CQSAutomationCall scope;
    CArray<CPoint> cells;
    JoinRows(all ? -1 : key, wholeTable(cells, key >= 0 ? key : 0), other, match, true, true,
             CiXArgs::ToBool(caseSensitive, false), CiXArgs::ToBool(ignoreBlanks, true), all, update, append,
             CiXArgs::ToBool(addCol, false));
}

void CiMoxelGridDoc::Copy(const wchar_t* gridNew, const VARIANT& col1, const VARIANT& col2, const VARIANT& col3,
                          const VARIANT& col4, const VARIANT& col5, const VARIANT& col6)
{
    CStringArray labels;
    for (const VARIANT* col : {&col1, &col2, &col3, &col4, &col5, &col6}) {
        const CString label = CiXArgs::ToString(*col);
        if (label.IsEmpty())
            continue;
        // Each label names one column, once: a copy without it would lose the column silently.
        for (INT_PTR i = 0; i < labels.GetSize(); ++i)
            if (labels[i] == label)
                CiXArgs::ThrowError(kInvalidColumn);
        if (FindColumnByLabel(label) < 0)
            CiXArgs::ThrowError(kInvalidColumn);
        labels.Add(label);
    }
    CQSAutomationCall scope;
    if (!CopyToNewDocument(gridNew ? gridNew : L"", labels))
        CiXArgs::ThrowError(CiXArgs::eCannotCreate);
}
