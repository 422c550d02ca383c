// CiMoxelGridDoc: what the automation objects (Grid, Columns, Rows, Properties) reach; the commands they
// send are CiMoxelGridDocCommands.cpp's. Members whose Parts come with the grid view, the
// agent reads and writes or the table operations say so to the script.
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

void CiMoxelGridDoc::SetNumRows(long)
{
    CiXArgs::ThrowNotAvailable(L"Resizing a grid");
}

void CiMoxelGridDoc::SetNumCols(long)
{
    CiXArgs::ThrowNotAvailable(L"Resizing a grid");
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

void CiMoxelGridDoc::Sort(const VARIANT&, const VARIANT&, const VARIANT&, const VARIANT&)
{
    CiXArgs::ThrowNotAvailable(L"Sorting a grid");
}

void CiMoxelGridDoc::Collate(const VARIANT&, const VARIANT&, const VARIANT&)
{
    CiXArgs::ThrowNotAvailable(L"Grouping a grid");
}

void CiMoxelGridDoc::Join(const wchar_t*, const VARIANT&, const VARIANT&, const VARIANT&, const VARIANT&,
                          const VARIANT&, const VARIANT&, const VARIANT&, const VARIANT&)
{
    CiXArgs::ThrowNotAvailable(L"Joining grids");
}

void CiMoxelGridDoc::Copy(const wchar_t*, const VARIANT&, const VARIANT&, const VARIANT&, const VARIANT&,
                          const VARIANT&, const VARIANT&)
{
    CiXArgs::ThrowNotAvailable(L"Copying a grid");
}

void CiMoxelGridDoc::Filter(const VARIANT&, const wchar_t*, const VARIANT&, const VARIANT&, const VARIANT&)
{
    CiXArgs::ThrowNotAvailable(L"Filtering a grid");
}
