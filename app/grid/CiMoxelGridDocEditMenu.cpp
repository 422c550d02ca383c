// CiMoxelGridDoc: the clipboard and cell editing commands of a grid document: the plain cell text
// through the grid window (or its in-place editor), the rows form, clearing cells to empty text, void
// or nil, and editing a cell in place or in the memo dialog.
#include "CiMoxelGridDoc.h"

#include "CiCommandTracker.h"
#include "CiMoxelCug.h"
#include "CiMoxelGridEdit.h"
#include "CiMoxelMemoEditDlg.h"
#include "CiMoxelState.h"

namespace {

// The in-place editor while a cell is edited; null otherwise.
CWnd* activeEditor(CiMoxelCug* grid)
{
    CWnd* editor = grid ? grid->GetEditClass() : nullptr;
    return grid && grid->m_GI->m_editInProgress && editor && editor->GetSafeHwnd() ? editor : nullptr;
}

// Texts this long are written in place: an undo step would hold a second copy.
constexpr int kMaxUndoTextLength = 65535;
// The result type of binary cells (escaped binary text in the memo dialog).
constexpr short kBinaryType = 5091;

} // namespace

long CiMoxelGridDoc::selectedCellCount()
{
    std::vector<CPoint> cells;
    return GetSelectedCells(cells, nullptr, false);
}

void CiMoxelGridDoc::OnEditCopy()
{
    CiMoxelCug* grid = GetGridCtrl();
    if (CWnd* editor = activeEditor(grid))
        editor->SendMessage(WM_COPY);
    else if (grid && grid->GetSafeHwnd())
        grid->CopySelected(FALSE);
}

void CiMoxelGridDoc::OnEditCut()
{
    CiMoxelCug* grid = GetGridCtrl();
    if (CWnd* editor = activeEditor(grid)) {
        editor->SendMessage(WM_CUT);
        return;
    }
    if (!grid || !grid->GetSafeHwnd())
        return;
    {
        CiMoxelState editing(CiMoxelState::eStateRowColEdit);
        grid->CopySelected(TRUE);
    }
    invalidateCells();
    RedrawGrid(false);
}

void CiMoxelGridDoc::OnEditPaste()
{
    CiMoxelCug* grid = commandGrid(CmdRule::cell);
    if (!grid)
        return;
    if (CWnd* editor = activeEditor(grid)) {
        editor->SendMessage(WM_PASTE);
        return;
    }
    LargeEditGuard guard(*this, selectedCellCount());
    CiMoxelState editing(CiMoxelState::eStateRowColEdit);
    grid->Paste();
}

BOOL CiMoxelGridDoc::OnCopyData(UINT id)
{
    if (commandGrid(CmdRule::current)) {
        std::vector<int> rows;
        GetSelectedRows(rows);
        CopyRows(rows, id == idCopyDataWithIds, (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0);
    }
    return TRUE;
}

void CiMoxelGridDoc::OnPasteData()
{
    if (CiMoxelCug* grid = commandGrid(CmdRule::current))
        PasteRows(static_cast<int>(grid->GetCurrentRow()));
}

void CiMoxelGridDoc::OnPasteDataNewRows()
{
    if (CiMoxelCug* grid = commandGrid(CmdRule::current))
        PasteRowsNew(static_cast<int>(grid->GetCurrentRow()));
}

BOOL CiMoxelGridDoc::OnClearCells(UINT id)
{
    CiMoxelCug* grid = commandGrid(CmdRule::grid);
    if (!grid)
        return TRUE;
    // The data source writes an empty text, a void or a nil by the command's id.
    CiCommandTracker command(id);
    LargeEditGuard guard(*this, selectedCellCount());
    grid->DeleteSelection();
    return TRUE;
}

BOOL CiMoxelGridDoc::OnEditCell(UINT id)
{
    CiMoxelCug* grid = commandGrid(CmdRule::current);
    if (!grid)
        return TRUE;
    grid->StartEdit();
    auto* editor = dynamic_cast<CiMoxelGridEdit*>(activeEditor(grid));
    if (!editor || id == idEditCell)
        return TRUE;
    const int at = id == idEditFront ? 0 : editor->GetWindowTextLength();
    editor->SendMessage(EM_SETSEL, at, at);
    editor->SendMessage(EM_SCROLLCARET);
    return TRUE;
}

BOOL CiMoxelGridDoc::OnEditMemo(UINT)
{
    CiMoxelCug* grid = commandGrid(CmdRule::current);
    if (!grid)
        return TRUE;
    const int col = grid->GetCurrentCol(), row = static_cast<int>(grid->GetCurrentRow());
    short type = RTNONE;
    CiMoxelGridCell* cell = GetCellAt(col, row, &type);
    if (!cell)
        return TRUE;
    const CiMoxelGridCell stored = *cell;
    CiMoxelGridCell edited = *cell;
    CString text = cell->GetText();
    const CString original = text;
    for (;;) {
        CiMoxelMemoEditDlg dlg(CWnd::GetFocus());
        dlg.m_strText = text;
        dlg.m_bBinary = type == kBinaryType;
        if (dlg.DoModal() != IDOK || dlg.m_strText == original)
            return TRUE;
        text = dlg.m_strText;
        edited.SetText(text);
        IRb value;
        // A text that does not convert has been reported: the dialog opens again with it.
        if (CellTextToValue(value, edited, 0, stored)) {
            PutCellValue(value, col, row, text.GetLength() < kMaxUndoTextLength, true);
            return TRUE;
        }
    }
}
