// CiMoxelGridDoc: the menu, ribbon and key commands of a grid document that work on its rows, columns
// and table: their enable rules, the row and column commands over the grid window's current cell and
// selection, the column and grid property dialogs, selection and navigation, go to, the table
// operations' dialogs and the DXF-CSV export. The operations behind them live in the other
// CiMoxelGridDoc*.cpp files.
#include "CiMoxelGridDoc.h"

#include "CiAutomationTracker.h"
#include "CiInterfaceTracker.h"
#include "CiMoxelAgent.h"
#include "CiMoxelApp.h"
#include "CiMoxelCollateDlg.h"
#include "CiMoxelColumnPickDlg.h"
#include "CiMoxelColumnPropertiesDlg.h"
#include "CiMoxelCug.h"
#include "CiMoxelEngine.h"
#include "CiMoxelFilterDlg.h"
#include "CiMoxelGridDocPropertiesDlg.h"
#include "CiMoxelGridView.h"
#include "CiMoxelJoinDlg.h"
#include "CiMoxelRblUtil.h"
#include "CiMoxelSortDlg.h"
#include "CiMoxelState.h"
#include "EditDoc.h"
#include "MoxelDxfCsvExport.h"
#include "MoxelGridPrivate.h"
#include "MoxelGridTableScript.h"
#include "MoxelGridTableSettings.h"
#include "kvgriddef.h"

namespace {

// A column definition's "Key Column (Bool)" flag.
constexpr short kKeyColumnCode = 292;

bool keyDown(int key)
{
    // The high bit tells that the key is down at this very moment, so callers must ask at the
    // point where the user's hold counts, such as right after a dialog closes.
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

// Moves the current cell without the grid's cell-change notifications acting on it.
template <class Fn>
void quietMove(Fn fn)
{
    // The state object has to stay in scope until fn returns; it ends with this function, also
    // when fn throws.
    CiMoxelState moving(CiMoxelState::eStateGotoCell);
    fn();
}

// What the group and filter dialogs are told of the selection before they open.
template <class Selection>
void describeSelection(CiMoxelCollateDlg& dlg, const Selection& s)
{
    // The values come from takeTableSelection, which must have succeeded first: hidden counts the
    // hidden columns, spanned the columns between the selection's outer edges.
    dlg.m_sLabel = s.label;
    dlg.m_nHidden = s.hidden;
    dlg.m_nSpanned = s.spanned;
}

} // namespace

// ---- Enable rules ---------------------------------------------------------------------------------------

CiMoxelCug* CiMoxelGridDoc::commandGrid(CmdRule rule)
{
    // Serves both as the enable test and as the handlers' way to the grid: a null result means
    // that the command may not run now, so a handler needs no second check of the rule.
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid || !grid->GetSafeHwnd())
        return nullptr;
    const bool current = grid->GetCurrentCol() >= 0 && grid->GetCurrentRow() >= 0;
    // Tested ahead of the edit check below, so a command under this rule, such as paste, stays
    // available while a cell is edited in place.
    if (rule == CmdRule::cell)
        return current ? grid : nullptr;
    if (grid->m_GI->m_editInProgress)
        return nullptr;
    const int col = grid->GetCurrentCol();
    const long row = grid->GetCurrentRow();
    switch (rule) {
    case CmdRule::grid:
        return grid;
    case CmdRule::current:
        return current ? grid : nullptr;
    case CmdRule::left:
        return current && col > 0 ? grid : nullptr;
    case CmdRule::right:
        // The comma operator refreshes the column cache before the visible columns are counted.
        // With 5 visible columns, 0 to 3 can move right and 4 cannot.
        return current && (UpdateColumnCache(), col < GetColumnCount(false) - 1) ? grid : nullptr;
    case CmdRule::up:
        return current && row > 0 ? grid : nullptr;
    case CmdRule::down:
        // Rows count from 0: of 10 rows, row 8 can still move down and row 9 cannot.
        return current && row < GetRowCount() - 1 ? grid : nullptr;
    default:
        return nullptr;
    }
}

// A command that is not listed gets the weakest rule, a grid with no cell being edited. The two
// ribbon moves ask just for a current cell, so their buttons stay enabled in the last column or
// row, where the menu items are disabled.
CiMoxelGridDoc::CmdRule CiMoxelGridDoc::ruleOf(UINT id)
{
    switch (id) {
    case idColumnMoveLeft: return CmdRule::left;
    case idColumnMoveRight: return CmdRule::right;
    case idRowMoveUp: return CmdRule::up;
    case idRowMoveDown: return CmdRule::down;
    case idEditPaste: return CmdRule::cell;
    case idRowInsert: case idColumnMoveRightRibbon: case idRowMoveDownRibbon: case idSelectColumn:
    case idSelectInvert: case idSelectRow: case idGotoCell: case idGridSort: case idGridGroup:
    case idGridFilter: case idCopyData: case idCopyDataWithIds: case idPasteData: case idPasteDataNewRows:
    case idEditCell: case idEditFront: case idEditBack: case idEditMemo:
        return CmdRule::current;
    default: return CmdRule::grid;
    }
}

void CiMoxelGridDoc::OnUpdateRule(CCmdUI* pCmdUI)
{
    // Handlers that call commandGrid with the same rule agree with what is shown here; a changed
    // rule has to be changed in both places.
    pCmdUI->Enable(commandGrid(ruleOf(pCmdUI->m_nID)) != nullptr);
}

// ---- Column commands ------------------------------------------------------------------------------------

void CiMoxelGridDoc::OnColumnAdd()
{
    CiMoxelCug* grid = commandGrid(CmdRule::grid);
    // The count is read after the column was added: if 5 columns are visible then, the cursor goes
    // to index 4.
    if (grid && AddColumn())
        quietMove([&] { grid->GotoCol(GetColumnCount(false) - 1); });
}

void CiMoxelGridDoc::OnColumnRemove()
{
    CiMoxelCug* grid = commandGrid(CmdRule::grid);
    if (!grid)
        return;
    // Read before the removal, which may disturb the current cell, and put back afterwards.
    const long row = grid->GetCurrentRow();
    if (RemoveColumn())
        quietMove([&] {
            // With no visible column left the count less one would be -1, so the target is held at
            // 0.
            grid->GotoCol(std::max(GetColumnCount(false) - 1, 0));
            if (row >= 0)
                grid->GotoRow(row);
        });
}

void CiMoxelGridDoc::OnColumnInsert()
{
    CiMoxelCug* grid = commandGrid(CmdRule::grid);
    if (!grid)
        return;
    // Without a current column there is no place to insert at, so the command appends instead.
    if (grid->GetCurrentCol() < 0) {
        OnColumnAdd();
        return;
    }
    // An inserted column starts empty: no data defaults from the agent.
    const int defaults = m_nDataDefaults;
    m_nDataDefaults = 0;
    InsertColumnAt(grid->GetCurrentCol());
    m_nDataDefaults = defaults;
}

void CiMoxelGridDoc::OnColumnDelete()
{
    // The cast gives both branches the type void, since OnColumnRemove returns nothing. Without a
    // current column the command acts as Remove.
    if (CiMoxelCug* grid = commandGrid(CmdRule::grid))
        grid->GetCurrentCol() < 0 ? OnColumnRemove() : (void)DeleteColumnAt(grid->GetCurrentCol());
}

void CiMoxelGridDoc::OnColumnDeleteEmpty()
{
    if (commandGrid(CmdRule::grid))
        DeleteEmptyColumns();
}

void CiMoxelGridDoc::moveCurrentColumn(CmdRule rule, int delta)
{
    CiMoxelCug* grid = commandGrid(rule);
    // The rule has already made sure that there is a neighbour on that side. The cursor follows
    // the moved column: from 2 with a delta of 1 it goes to 3, and it stays put when MoveColumn
    // reports failure.
    if (grid && MoveColumn(grid->GetCurrentCol(), delta)) {
        const int to = grid->GetCurrentCol() + delta;
        quietMove([&] { grid->GotoCol(to); });
    }
}

void CiMoxelGridDoc::OnColumnMoveRight()
{
    moveCurrentColumn(CmdRule::right, 1);
}

void CiMoxelGridDoc::OnColumnMoveLeft()
{
    moveCurrentColumn(CmdRule::left, -1);
}

void CiMoxelGridDoc::OnColumnMoveRightRibbon()
{
    // The ribbon button and the menu item share the menu item's handler.
    if (CiMoxelGridView* view = GetGridView())
        view->PostMessage(WM_COMMAND, idColumnMoveRight, 0);
}

void CiMoxelGridDoc::OnColumnProperties()
{
    CiMoxelCug* grid = commandGrid(CmdRule::grid);
    if (!grid)
        return;
    // Comes before the columns are copied for the dialog, because SetColumns later puts that whole
    // copy in place of the present list.
    StoreColumnWidths();
    IRbl types;
    if (m_pAgent)
        m_pAgent->GetLinkInfo(m_links, nullptr, nullptr, &types);
    // The dialog is given the address of the local types list, so the list is declared first and
    // outlives it. Without an agent it gets null rather than an empty list.
    CiMoxelColumnPropertiesDlg dlg(GetGridView(), m_pAgent, false, false, false, m_pAgent ? &types : nullptr);
    dlg.m_props = m_properties;
    // The dialog edits a copy, which leaves the document's columns untouched on Cancel and allows
    // the comparison below. The links, in contrast, are passed as the document's own list.
    dlg.m_columns.copy(m_columns);
    dlg.m_pLinks = &m_links;
    if (grid->GetCurrentCol() >= 0) {
        UpdateColumnCache();
        // The grid counts visible columns, the dialog's list holds hidden ones too. With column 1
        // hidden, visible column 1 is column 2 of the list.
        dlg.m_nSelect = GetColumnFromVisible(grid->GetCurrentCol());
    }
    ::SetFocus(nullptr);
    // OK without a change sets nothing and skips the full refresh; the repaint below happens in
    // every case, Cancel included.
    if (dlg.DoModal() == IDOK && !(dlg.m_columns == m_columns)) {
        SetColumns(dlg.m_columns);
        RefreshGrid(true, true, true, true);
    }
    invalidateCells();
    RedrawGrid(false);
}

void CiMoxelGridDoc::OnColumnAutoResize()
{
    CiMoxelCug* grid = commandGrid(CmdRule::grid);
    if (!grid)
        return;
    // Neither updates nor paints while every column is measured: the grid is redrawn once at the end.
    const BOOL update = grid->IsUpdateEnabled();
    // Both settings are remembered, not simply switched on afterwards, so a caller that had
    // already turned them off finds them as they were.
    const BOOL paint = grid->GetPaintMode();
    grid->EnableUpdate(FALSE);
    grid->SetPaintMode(FALSE);
    // The cap bounds the work on long grids: 100 rows give 101, 5000 rows give 2049.
    const long sampled = std::min<long>(GetRowCount(), 2048) + 1;
    // Holding Shift while the command starts passes 2 as the last argument instead of 3.
    grid->BestFit(0, grid->GetNumberCols() - 1, static_cast<int>(sampled), keyDown(VK_SHIFT) ? 2 : 3);
    StoreColumnWidths();
    grid->EnableUpdate(update);
    grid->SetPaintMode(paint);
    RefreshGrid(true, true, false, false);
}

void CiMoxelGridDoc::OnGridColumnSized(int column)
{
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid)
        return;
    CiMoxelState editing(CiMoxelState::eStateRowColEdit);
    // The grid already has its new width; it is read back and stored in the document, with the
    // edit state held until SetColumnWidth is done.
    SetColumnWidth(column, grid->GetColWidth(column));
}

void CiMoxelGridDoc::OnGridRowsSized()
{
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid)
        return;
    CiMoxelState editing(CiMoxelState::eStateRowColEdit);
    // The document is given one height, that of row 0, and no row number.
    SetRowHeight(grid->GetRowHeight(0));
}

void CiMoxelGridDoc::OnFormatGrid()
{
    CiMoxelCug* grid = commandGrid(CmdRule::grid);
    if (!grid)
        return;
    // Runs before the properties are copied into the dialog, so the dialog starts from what it
    // leaves behind.
    NormalizeGrid(false);
    CiMoxelGridDocPropertiesDlg dlg(grid);
    dlg.m_properties = m_properties;
    dlg.m_bCompression = m_wCompression != 0;
    if (dlg.DoModal() != IDOK)
        return;
    // The dialog knows just on and off, so on is written as 60. This is set apart from the
    // properties: it takes effect even when ApplyFormatGrid finds them equal and returns early.
    m_wCompression = dlg.m_bCompression ? 60 : 0;
    ApplyFormatGrid(dlg.m_properties);
}

bool CiMoxelGridDoc::ApplyFormatGrid(const IRb& properties)
{
    // False tells the caller that nothing differed; then there is no resize, no refresh and no new
    // title.
    if (properties == m_properties)
        return false;
    // The title may show what changed; the application redoes the frame titles when it is idle.
    if (CiMoxelApp* app = CiMoxelApp::Get())
        app->m_bRefreshTitle = true;
    // The visible column count compared below relies on a current cache.
    UpdateColumnCache();
    const int columns = moxelgrid::propInt(properties, propNumCols, 10);
    const int rows = moxelgrid::propInt(properties, propNumRows, 10);
    CiMoxelCug* grid = GetGridCtrl();
    if (grid && !grid->m_GI->m_editInProgress) {
        // The dialog's sizes are no statements of their own: nothing recorded for them.
        CiAutomationTracker automation;
        CiInterfaceTracker call;
        // One message goes out for each dimension that differs, with -1 in the place of the other.
        // Going from 10 to 25 rows with the columns unchanged sends just the second message, with
        // 25 and -1.
        if (columns >= 0 && columns != GetColumnCount(false))
            SendMsg(cmdResize, IRb(RTLONG, -1, RTLONG, columns, 0));
        if (rows >= 0 && rows != GetRowCount())
            SendMsg(cmdResize, IRb(RTLONG, rows, RTLONG, -1, 0));
    }
    // Assigned after the resizing, so the values passed in are the ones that remain, whatever the
    // resize messages did to the properties.
    m_properties = properties;
    RefreshGrid(true, true, true, true);
    return true;
}

// ---- Row commands ----------------------------------------------------------------------------------------

void CiMoxelGridDoc::OnRowAppend()
{
    CiMoxelCug* grid = commandGrid(CmdRule::grid);
    if (!grid)
        return;
    // Has to be read before AppendRow, after which the count no longer tells.
    const bool wasEmpty = GetRowCount() == 0;
    if (!AppendRow())
        return;
    // The first row gives an empty grid its first cells, so Moved is called openly here, while the
    // move to the bottom below is quiet.
    if (wasEmpty)
        grid->Moved();
    quietMove([&] { grid->MoveCurrentRow(KVG_BOTTOM); });
}

void CiMoxelGridDoc::OnRowTruncate()
{
    CiMoxelCug* grid = commandGrid(CmdRule::grid);
    // The cursor goes to the new last row, and only if a row was really taken away.
    if (grid && TruncateRow())
        quietMove([&] { grid->MoveCurrentRow(KVG_BOTTOM); });
}

void CiMoxelGridDoc::OnRowInsert()
{
    CiMoxelCug* grid = commandGrid(CmdRule::grid);
    if (!grid)
        return;
    const long row = grid->GetCurrentRow();
    // Insertion needs both a current row and a current column; if either is missing, the row is
    // appended.
    if (row < 0 || grid->GetCurrentCol() < 0) {
        OnRowAppend();
        return;
    }
    // The index saved above is used again, whatever the insertion did to the cursor.
    if (InsertRowAt(static_cast<int>(row)))
        quietMove([&] { grid->GotoRow(row); });
}

void CiMoxelGridDoc::OnRowDelete()
{
    CiMoxelCug* grid = commandGrid(CmdRule::grid);
    if (!grid)
        return;
    // Without a complete current cell there is no selection to go by, and the command takes the
    // last row through Truncate.
    if (grid->GetCurrentRow() < 0 || grid->GetCurrentCol() < 0) {
        OnRowTruncate();
        return;
    }
    std::vector<int> rows;
    GetSelectedRows(rows);
    std::vector<CPoint> cells;
    // Rows and cell count are both gathered before the deletion, while the positions still hold.
    // Just the count is passed on; the cells themselves are not used.
    const long selected = GetSelectedCells(cells, nullptr, false);
    // The wait cursor appears above 1000 rows; the pointer is empty otherwise, and the cursor is
    // restored when it goes out of scope.
    std::unique_ptr<CWaitCursor> wait(rows.size() > 1000 ? new CWaitCursor : nullptr);
    grid->EnableUpdate(FALSE);
    DeleteRows(rows, selected);
    grid->EnableUpdate(TRUE);
}

void CiMoxelGridDoc::moveCurrentRow(CmdRule rule, int delta)
{
    CiMoxelCug* grid = commandGrid(rule);
    // Works as moveCurrentColumn does, for rows: row 4 moved by -1 leaves the cursor on row 3.
    if (grid && MoveRow(static_cast<int>(grid->GetCurrentRow()), delta)) {
        const long to = grid->GetCurrentRow() + delta;
        quietMove([&] { grid->GotoRow(to); });
    }
}

void CiMoxelGridDoc::OnRowMoveUp()
{
    moveCurrentRow(CmdRule::up, -1);
}

void CiMoxelGridDoc::OnRowMoveDown()
{
    moveCurrentRow(CmdRule::down, 1);
}

void CiMoxelGridDoc::OnRowMoveDownRibbon()
{
    // Asks for a current cell and nothing more, so on the last row the request reaches MoveRow,
    // whose result decides whether the cursor moves.
    moveCurrentRow(CmdRule::current, 1);
}

void CiMoxelGridDoc::OnUndoEnabled()
{
    if (commandGrid(CmdRule::grid))
        ToggleUndoEnabled();
}

void CiMoxelGridDoc::OnUpdateUndoEnabled(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(commandGrid(CmdRule::grid) != nullptr);
    // The check mark is set even while the item is disabled, so it still shows the state during an
    // edit in place.
    pCmdUI->SetCheck(IsUndoEnabled());
}

// ---- Selection and navigation ------------------------------------------------------------------------------

void CiMoxelGridDoc::selectRange(int left, long top, int right, long bottom)
{
    // The grid is not tested here: callers must have made sure that it exists. Both ends of the
    // range are included, and the earlier selection is dropped first, so the range replaces it.
    CiMoxelCug* grid = GetGridCtrl();
    grid->ClearSelections();
    grid->SelectRange(left, top, right, bottom);
    invalidateCells();
    RedrawGrid(false);
}

void CiMoxelGridDoc::OnSelectAll()
{
    // Goes past commandGrid on purpose of its rules: neither a current cell nor the end of an edit
    // in place is required.
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid || !grid->GetSafeHwnd())
        return;
    // Gives the grid a current cell if it has none, since the row and column commands look for
    // one.
    if (grid->GetCurrentCol() < 0 || grid->GetCurrentRow() < 0)
        quietMove([&] { grid->GotoCell(0, 0); });
    UpdateColumnCache();
    // The last indexes are the counts less one: 3 visible columns and 10 rows are selected from 0,
    // 0 to 2, 9.
    selectRange(0, 0, GetColumnCount(false) - 1, GetRowCount() - 1);
}

void CiMoxelGridDoc::OnSelectColumn()
{
    if (CiMoxelCug* grid = commandGrid(CmdRule::current))
        selectRange(grid->GetCurrentCol(), 0, grid->GetCurrentCol(), GetRowCount() - 1);
}

void CiMoxelGridDoc::OnSelectRow()
{
    if (CiMoxelCug* grid = commandGrid(CmdRule::current)) {
        // The right edge is the last visible column, so the cache is refreshed before the count.
        UpdateColumnCache();
        selectRange(0, grid->GetCurrentRow(), GetColumnCount(false) - 1, grid->GetCurrentRow());
    }
}

void CiMoxelGridDoc::OnSelectInvert()
{
    CiMoxelCug* grid = commandGrid(CmdRule::current);
    if (!grid)
        return;
    const int col = grid->GetCurrentCol();
    const long row = grid->GetCurrentRow();
    std::vector<int> selected;
    // The selected rows and the current cell are taken down before ClearAndDeselect wipes them.
    GetSelectedRows(selected);
    grid->EnableUpdate(FALSE);
    ClearAndDeselect();
    // A row is selected through a single cell, the one in the current column. Of 5 rows with 1 and
    // 3 selected, rows 0, 2 and 4 end up selected; if every row was selected, none is.
    for (long r = 0, n = GetRowCount(); r < n; ++r)
        if (std::find(selected.begin(), selected.end(), static_cast<int>(r)) == selected.end())
            grid->Select(col, r);
    // Brings the cursor back to where it was, after the selecting is done.
    GotoCell(col, row, false, true);
    grid->EnableUpdate(TRUE);
    invalidateCells();
    RedrawGrid(false);
}

BOOL CiMoxelGridDoc::OnGoCommand(UINT id)
{
    CiMoxelCug* grid = GetGridCtrl();
    // TRUE tells the framework that the command was dealt with, so it is not routed further, even
    // when there is no grid to move in.
    if (!grid || !grid->GetSafeHwnd())
        return TRUE;
    UpdateColumnCache();
    quietMove([&] {
        switch (id) {
        case idGoTop: grid->MoveCurrentRow(KVG_TOP); break;
        case idGoBottom: grid->MoveCurrentRow(KVG_BOTTOM); break;
        case idGoLeft: grid->GotoCol(0); break;
        case idGoRight: grid->GotoCol(GetColumnCount(false) - 1); break;
        case idGoFirst: grid->GotoCell(0, 0); break;
        // Any other id sent here goes to the last visible cell.
        default: grid->GotoCell(GetColumnCount(false) - 1, GetRowCount() - 1); break;
        }
    });
    return TRUE;
}

void CiMoxelGridDoc::OnGotoCell()
{
    CiMoxelCug* grid = commandGrid(CmdRule::current);
    if (!grid)
        return;
    CiMoxelGotoDlg dlg(grid);
    // The dialog counts from 1: row 4, column 2 is shown as 5 and 3, and the same 1 is taken off
    // again below. In the first row the dialog keeps the values it starts with.
    if (grid->GetCurrentRow() > 0) {
        dlg.m_nRow = static_cast<int>(grid->GetCurrentRow()) + 1;
        dlg.m_nColumn = grid->GetCurrentCol() + 1;
    }
    if (dlg.DoModal() != IDOK)
        return;
    // Read after the dialog has closed, so what counts are the keys held at that moment, not those
    // held when the command was chosen.
    const bool shift = keyDown(VK_SHIFT), control = keyDown(VK_CONTROL);
    GotoCellWithKeys(dlg.m_nColumn - 1, dlg.m_nRow - 1, shift, control);
}

void CiMoxelGridDoc::GotoCellWithKeys(int column, long row, bool shift, bool control)
{
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid)
        return;
    const int flags = MK_LBUTTON | (shift ? MK_SHIFT : 0) | (control ? MK_CONTROL : 0);
    // With Shift or Control the move is presented to the grid as a left click with those keys
    // held. The fields must be set before GotoCell, which runs without quietMove, so the
    // cell-change notifications act on it.
    if (shift || control) {
        grid->m_GI->m_moveType = KVG_MOVE_LCLICK;
        grid->m_GI->m_moveFlags = flags;
    }
    grid->GotoCell(column, row);
    // Put back at once, so that the next move is not taken for a click with the keys still down.
    grid->m_GI->m_moveType = KVG_MOVE_KEY;
    grid->m_GI->m_moveFlags = 0;
}

// ---- DXF-CSV export ----------------------------------------------------------------------------------------

void CiMoxelGridDoc::OnUpdateDataExport(CCmdUI* pCmdUI)
{
    // The item needs an agent with exactly this name; after that the agent itself decides whether
    // it is enabled.
    if (!commandGrid(CmdRule::grid) || !m_pAgent || m_pAgent->GetName() != L"Drawing") {
        pCmdUI->Enable(FALSE);
        return;
    }
    m_pAgent->OnUpdateDataWrite(pCmdUI, CiMoxelAgent::eUpdate);
}

void CiMoxelGridDoc::ExportGridDxfCsv()
{
    ExportGridDxfCsvTo(CiMoxelApp::CommandFileExport(), CiMoxelApp::StartedByAutoCAD() != 0);
}

void CiMoxelGridDoc::ExportGridDxfCsvTo(const CString& csvFile, bool startedByAutoCAD)
{
    if (!GetGridCtrl())
        return;
    DxfCsvExportOptions options;
    options.path = csvFile;
    options.startedByAutoCAD = startedByAutoCAD;
    // A file name means an unattended run: no dialog, no keys read, and the options keep their
    // defaults. An empty name makes the export interactive.
    const bool batch = !options.path.IsEmpty();
    if (!batch) {
        options.interactive = true;
        // The keys are read before the file dialog opens, as they were held when the command was
        // started.
        options.ctrl = keyDown(VK_CONTROL);
        options.eKey = keyDown('E');
        options.shift = keyDown(VK_SHIFT);
        if (!askCsvPath(&options.path))
            return;
    }
    const bool written = ExportDxfCsv(m_rows, m_columns, m_links, options);
    // An unattended run has nobody to tell, so a failure is handed on as the program's exit code;
    // an interactive failure leaves the code alone.
    if (batch && !written)
        if (CiMoxelApp* app = CiMoxelApp::Get())
            app->m_nExitCode = 1;
    RefreshGrid(false, false, false, false);
}

bool CiMoxelGridDoc::askCsvPath(CString* path)
{
    CString proposed = GetPathName().IsEmpty() ? GetTitle() : GetPathName();
    const int dot = proposed.ReverseFind(L'.');
    // The dot must lie behind the last backslash to be an extension. In C:\a.b\grid it belongs to
    // the folder, so nothing is cut; a name with neither gives -1 twice and stays whole too.
    if (dot > proposed.ReverseFind(L'\\'))
        proposed = proposed.Left(dot);
    CFileDialog dialog(FALSE, nullptr, proposed + L".csv", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                       L"Comma separated values (*.csv)|*.csv||", GetGridView(), 0, TRUE);
    // On Cancel the caller's path is left as it was and the export stops.
    if (dialog.DoModal() != IDOK)
        return false;
    *path = dialog.GetPathName();
    return true;
}

// ---- Table operations ----------------------------------------------------------------------------------------

bool CiMoxelGridDoc::takeTableSelection(TableSelection& s)
{
    // Collects what the sort, group, filter and join commands share, before a dialog opens. False
    // means that there is no usable current column and the command must end.
    CiMoxelCug* grid = commandGrid(CmdRule::current);
    if (!grid)
        return false;
    UpdateColumnCache();
    s.grid = grid;
    s.visible = grid->GetCurrentCol();
    // Both numbers are kept: the operations take the column counted with the hidden ones, the
    // sort, group and filter statements the visible one.
    s.column = GetColumnFromVisible(s.visible);
    std::vector<CPoint> cells;
    RECT bounds{};
    GetSelectedCells(cells, &bounds, true);
    s.cells.RemoveAll();
    for (const CPoint& cell : cells)
        s.cells.Add(cell);
    // The bounds include both edges, so 2 to 4 spans 3 columns. With no cells selected, the
    // current column alone counts as 1.
    s.spanned = cells.empty() ? 1 : static_cast<int>(bounds.right - bounds.left + 1);
    s.hidden = GetColumnCount(true) - GetColumnCount(false);
    s.label = GetColumnLabel(s.column);
    return s.column >= 0;
}

void CiMoxelGridDoc::OnGridSort()
{
    TableSelection s;
    if (!takeTableSelection(s))
        return;
    CiMoxelSortDlg dlg(s.grid);
    dlg.m_sLabel = s.label;
    dlg.m_nHidden = s.hidden;
    // A definition without a type gives 0.
    dlg.m_nColumnType = static_cast<int>(rbint(rbfind(rblat(m_columns.m_rbl, s.column)->rb, colType), 0));
    if (dlg.DoModal() != IDOK)
        return;
    SortRows(s.column, s.cells, dlg.m_bEntireRow, dlg.m_bEntireColumn, dlg.m_bReverse, dlg.m_bCaseSensitive,
             dlg.m_bBlankLast);
    // Scripts count visible columns from 1. With the first column hidden, the leftmost visible one
    // is column 1 for SortRows and also 1 in the statement, being visible column 0 plus 1.
    recordStatement(moxelgrid::SortScript(s.visible + 1, dlg.m_bEntireRow, dlg.m_bEntireColumn, dlg.m_bReverse,
                                          dlg.m_bCaseSensitive, dlg.m_bBlankLast));
}

void CiMoxelGridDoc::OnGridGroup()
{
    TableSelection s;
    if (!takeTableSelection(s))
        return;
    CiMoxelCollateDlg dlg(s.grid);
    describeSelection(dlg, s);
    if (dlg.DoModal() != IDOK)
        return;
    CollateRows(s.column, s.cells, dlg.m_bEntireRow, dlg.m_bEntireColumn, dlg.m_bCaseSensitive, dlg.m_bCut,
                dlg.m_bClear, dlg.m_bDeleteRow);
    recordStatement(moxelgrid::GroupScript(s.visible + 1, dlg.m_bCaseSensitive, dlg.m_bCut));
}

CString CiMoxelGridDoc::filterStartText(CiMoxelCug* grid)
{
    // The command runs only while no cell is edited in place: no editor selection to start from.
    if (!moxelgrid::TableSettings::filterText.IsEmpty())
        return moxelgrid::TableSettings::filterText;
    IRb value;
    // The first choice is the remembered filter text; the current cell's value serves only while
    // that is empty.
    GetCellValue(value, grid->GetCurrentCol(), static_cast<int>(grid->GetCurrentRow()), true, nullptr, nullptr);
    return rbstring(value.m_rb);
}

void CiMoxelGridDoc::OnGridFilter()
{
    TableSelection s;
    if (!takeTableSelection(s))
        return;
    CiMoxelFilterDlg dlg(s.grid);
    describeSelection(dlg, s);
    dlg.m_sText = filterStartText(s.grid);
    if (dlg.DoModal() != IDOK)
        return;
    // The dialog asks for whole-cell matches, while FilterRows takes the opposite sense, hence the
    // negation. FilterScript below gets the dialog's flag unchanged.
    FilterRows(s.column, dlg.m_sText, s.cells, dlg.m_bEntireRow, dlg.m_bEntireColumn, dlg.m_bCaseSensitive,
               !dlg.m_bMatchEntireCell, dlg.m_bCut, dlg.m_bClear, dlg.m_bDeleteRow);
    recordStatement(moxelgrid::FilterScript(s.visible + 1, dlg.m_sText, dlg.m_bCaseSensitive, dlg.m_bMatchEntireCell,
                                            dlg.m_bCut));
}

std::vector<CiMoxelGridDoc*> CiMoxelGridDoc::otherGridDocuments()
{
    std::vector<CiMoxelGridDoc*> found;
    CWinApp* app = AfxGetApp();
    // Without an application object the loop starts at null and the result is empty.
    for (POSITION tp = app ? app->GetFirstDocTemplatePosition() : nullptr; tp;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(tp);
        for (POSITION dp = tmpl->GetFirstDocPosition(); dp;) {
            auto* grid = dynamic_cast<CiMoxelGridDoc*>(tmpl->GetNextDoc(dp));
            CiMoxelGridView* view = grid ? grid->GetGridView() : nullptr;
            // Documents without a visible window do not count, and the search of the list keeps a
            // document from being entered twice.
            if (grid && grid != this && view && view->IsWindowVisible()
                && std::find(found.begin(), found.end(), grid) == found.end())
                found.push_back(grid);
        }
    }
    return found;
}

void CiMoxelGridDoc::OnUpdateGridJoin(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(commandGrid(CmdRule::grid) && !otherGridDocuments().empty());
}

void CiMoxelGridDoc::OnGridJoin()
{
    TableSelection s;
    if (!takeTableSelection(s))
        return;
    CiMoxelJoinDlg dlg(s.grid);
    dlg.m_sName = GetTitle();
    dlg.m_sKeyLabel = s.label;
    // Hidden columns are offered as well. If several columns carry the key flag, the last one is
    // preselected.
    for (int c = 0, n = GetColumnCount(true); c < n; ++c) {
        dlg.m_asLabels.Add(GetColumnLabel(c));
        const resbuf* definition = rblat(m_columns.m_rbl, c)->rb;
        if (rbint(rbfind(definition, kKeyColumnCode), 0))
            dlg.m_sPreselectKey = GetColumnLabel(c);
    }
    std::vector<int> selected;
    GetSelectedColumns(selected, true);
    // Puts the labels in column order, whatever order the selection was reported in.
    std::sort(selected.begin(), selected.end());
    for (int c : selected)
        dlg.m_asSelectedLabels.Add(GetColumnLabel(c));
    const std::vector<CiMoxelGridDoc*> others = otherGridDocuments();
    // Sized once at the start, because the dialog holds pointers to the elements: growing the
    // vector later would move them. It must also live until DoModal has returned.
    std::vector<CStringArray> otherLabels(others.size());
    for (size_t i = 0; i < others.size(); ++i) {
        dlg.m_asOthers.Add(others[i]->GetTitle());
        // Columns without a label are left out, so a position in this list is no column number;
        // the chosen match is found again by its label.
        for (int c = 0, n = others[i]->GetColumnCount(true); c < n; ++c)
            if (!others[i]->GetColumnLabel(c).IsEmpty())
                otherLabels[i].Add(others[i]->GetColumnLabel(c));
        dlg.m_apOtherLabels.push_back(&otherLabels[i]);
    }
    if (dlg.DoModal() != IDOK)
        return;
    // The choice comes back as a name and is looked up afresh. If it leads to no open grid
    // document, nothing is joined or recorded.
    auto* other = dynamic_cast<CiMoxelGridDoc*>(CQSAppServices::Get()->FindOpenDocument(dlg.m_sOther, 0));
    if (!other)
        return;
    const bool relation = dlg.m_nType == CiMoxelJoinDlg::typeRelation;
    // Only a relation pairs rows by key; the other types pass -1 for both columns, which
    // addKeyColumn takes as nothing to add.
    const int key = relation ? FindColumnByLabel(dlg.m_sKeyLabel) : -1;
    const int match = relation ? other->FindColumnByLabel(dlg.m_sMatchLabel) : -1;
    const bool unionRows = dlg.m_nType == CiMoxelJoinDlg::typeUnion;
    if (!dlg.m_bEntireRow)
        addKeyColumn(s.cells, key);
    JoinRows(key, s.cells, other, match, dlg.m_bEntireRow, dlg.m_bEntireColumn, dlg.m_bCaseSensitive,
             dlg.m_bIgnoreBlanks, unionRows, dlg.m_bUpdate, dlg.m_bOuter, dlg.m_bAddColumns);
    // The statement names the columns as the script sees them: hidden columns do not count.
    recordStatement(moxelgrid::JoinScript(other->GetTitle(), unionRows, dlg.m_bUpdate, dlg.m_bOuter,
                                          dlg.m_bAddColumns, GetVisibleColumnIndex(key, nullptr),
                                          other->GetVisibleColumnIndex(match, nullptr), dlg.m_bCaseSensitive,
                                          dlg.m_bIgnoreBlanks));
    s.grid->Moved();
}

void CiMoxelGridDoc::addKeyColumn(CArray<CPoint>& cells, int key)
{
    if (key < 0 || cells.IsEmpty())
        return;
    // One cell in the key column is enough to leave the selection as it is.
    for (INT_PTR i = 0; i < cells.GetSize(); ++i)
        if (cells[i].x == key)
            return;
    // Rows pair by the key: its cells join the selection in every selected row.
    cells.Add(CPoint(key, cells[0].y));
    // Just one key cell was added, in the first selected cell's row; this call spreads it over the
    // others.
    CiMoxelRblUtil::SelectExtendColumns(&cells, -1);
}

void CiMoxelGridDoc::OnGridCopy()
{
    CiMoxelCug* grid = commandGrid(CmdRule::grid);
    if (!grid)
        return;
    CiMoxelColumnPickDlg dlg(m_columns, grid);
    CString base = GetPathName().IsEmpty() ? GetTitle() : GetPathName();
    // Without a backslash the search gives -1, so Mid starts at 0 and keeps the whole name.
    base = base.Mid(base.ReverseFind(L'\\') + 1);
    const int dot = base.ReverseFind(L'.');
    // C:\x\plan.kvg proposes planCopy. A dot in first place is not taken as the start of an
    // extension, which would leave nothing of the name.
    dlg.m_sGrid = (dot > 0 ? base.Left(dot) : base) + L"Copy";
    if (dlg.DoModal() != IDOK)
        return;
    // Nothing checked and everything checked both mean the whole grid, and the statement is then
    // written without a column list.
    const bool all = dlg.m_asChecked.IsEmpty() || dlg.m_asChecked.GetSize() == m_columns.count();
    if (!CopyToNewDocument(dlg.m_sGrid, dlg.m_asChecked))
        return;
    CStringArray none;
    recordStatement(moxelgrid::CopyScript(dlg.m_sGrid, all ? none : dlg.m_asChecked));
}
