// CiMoxelDataSource: cells read from the document's scratch cell, edits and deletions sent as
// set-cell commands.
#include "CiMoxelDataSource.h"

#include "CiCommandTracker.h"
#include "CiMoxelGridDoc.h"

CiMoxelDataSource::CiMoxelDataSource(CiMoxelGridDoc* doc) : m_pDoc(doc) {}

CiMoxelDataSource::~CiMoxelDataSource() = default;

long CiMoxelDataSource::GetNumRows()
{
    return m_pDoc->GetRowCount();
}

int CiMoxelDataSource::GetNumCols()
{
    return m_pDoc->GetColumnCount(false);
}

int CiMoxelDataSource::GetCell(int col, long row, CUGCell* cell)
{
    CiMoxelGridCell* scratch = m_pDoc->GetCellAt(col, static_cast<int>(row), nullptr);
    if (!scratch)
        return KVG_ERROR;
    cell->AddInfoFrom(scratch);
    return KVG_SUCCESS;
}

int CiMoxelDataSource::sendIfChanged(const IRb& value, int col, long row)
{
    IRb current;
    m_pDoc->GetCellValue(current, col, static_cast<int>(row), false, nullptr, nullptr);
    if (current == value)
        return KVG_SUCCESS; // the same value again: no command, no undo step, no script line
    return m_pDoc->SendSetCell(value, col, static_cast<int>(row)) ? KVG_SUCCESS : KVG_ERROR;
}

int CiMoxelDataSource::FindNext(CString* text, int* col, long* row, int flags)
{
    return FindNext(text, col, row, flags, 0);
}

int CiMoxelDataSource::FindNext(CString* text, int* col, long* row, int flags, short type)
{
    return text && col && row && m_pDoc->FindText(*text, col, row, flags, type) ? 0 : 1;
}

int CiMoxelDataSource::SetCell(int col, long row, CUGCell* cell)
{
    // A cell the document does not have keeps nothing of the edit: the kit must hear that.
    CiMoxelGridCell* stored = m_pDoc->GetCellAt(col, static_cast<int>(row), nullptr);
    if (!stored || !cell)
        return KVG_ERROR;
    const CiMoxelGridCell before = *stored;
    short type = 0;
    const long formula = m_pDoc->GetFormulaAt(col, static_cast<int>(row));
    if (formula) {
        const bool expressionEditable =
            formula == eFormulaExpression && m_pDoc->GetFormulaMode() == CiMoxelGridDoc::formulasOff;
        if (!expressionEditable)
            return KVG_ERROR;
        const LPCWSTR text = cell->GetText();
        if (text && *text)
            type = CiMoxelGridDoc::colFormula; // the text becomes the cell's new expression
    }
    CiMoxelGridCell typed = before;
    typed.SetText(cell->GetText() ? cell->GetText() : L"");
    IRb value;
    if (!m_pDoc->CellTextToValue(value, typed, type, before))
        return KVG_ERROR;
    return sendIfChanged(value, col, row);
}

int CiMoxelDataSource::DeleteCell(int col, long row)
{
    IRb value;
    if (CiCommandTracker::m_nCmdID == eCmdDelete)
        value = IRb(L"");
    else
        value.m_rb = iads_newrb(CiCommandTracker::m_nCmdID == eCmdNull ? RBNIL : RBVOID);
    if (!m_pDoc->GetCellAt(col, static_cast<int>(row), nullptr))
        return KVG_ERROR;
    return sendIfChanged(value, col, row);
}

int CiMoxelDataSource::OnEditStart(int col, long row, CWnd**)
{
    if (col < 0 || row < 0)
        return FALSE;
    if (!m_pDoc->GetCellAt(col, static_cast<int>(row), nullptr) || !m_pDoc->GetFormulaAt(col, static_cast<int>(row)))
        return TRUE;
    // A computed cell is not typed over while formulas run.
    const int mode = m_pDoc->GetFormulaMode();
    return mode == CiMoxelGridDoc::formulasOff || mode == CiMoxelGridDoc::formulasWaiting;
}
