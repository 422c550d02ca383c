// CUGCtrl: cells, cell types, data sources, selection, clipboard text, joined ranges, in-place
// editing, best fit, and the notifications' base answers.
#include "GridImpl.h"

#include <algorithm>
#include <chrono>

// ---- Notifications: accept everything, do nothing ----

void CUGCtrl::OnSetup() {}
void CUGCtrl::OnSheetSetup(int) {}
int CUGCtrl::OnCanMove(int, long, int, long) { return TRUE; }
void CUGCtrl::OnColChange(int, int) {}
void CUGCtrl::OnRowChange(long, long) {}
void CUGCtrl::OnCellChange(int, int, long, long) {}
void CUGCtrl::OnLeftColChange(int, int) {}
void CUGCtrl::OnTopRowChange(long, long) {}
void CUGCtrl::OnLClicked(int, long, int, RECT*, POINT*, BOOL) {}
void CUGCtrl::OnRClicked(int, long, int, RECT*, POINT*, BOOL) {}
void CUGCtrl::OnDClicked(int, long, RECT*, POINT*, BOOL) {}
void CUGCtrl::OnMouseMove(int, long, POINT*, UINT, BOOL) {}
void CUGCtrl::OnTH_LClicked(int, long, int, RECT*, POINT*, BOOL) {}
void CUGCtrl::OnTH_DClicked(int, long, RECT*, POINT*, BOOL) {}
void CUGCtrl::OnSH_LClicked(int, long, int, RECT*, POINT*, BOOL) {}
void CUGCtrl::OnSH_DClicked(int, long, RECT*, POINT*, BOOL) {}
void CUGCtrl::OnCB_LClicked(int, RECT*, POINT*, BOOL) {}
void CUGCtrl::OnCB_RClicked(int, RECT*, POINT*, BOOL) {}
void CUGCtrl::OnKeyDown(UINT*, BOOL) {}
void CUGCtrl::OnGetCell(int, long, CUGCell*) {}
void CUGCtrl::OnSetCell(int, long, CUGCell*) {}
int CUGCtrl::OnCellTypeNotify(long, int, long, long, LONG_PTR) { return 1; }
int CUGCtrl::OnEditStart(int, long, CWnd**) { return TRUE; }
int CUGCtrl::OnEditVerify(int, long, CWnd*, UINT*) { return TRUE; }
int CUGCtrl::OnEditFinish(int, long, CWnd*, LPCWSTR, BOOL) { return TRUE; }
int CUGCtrl::OnEditContinue(int, long, int*, long*) { return TRUE; }
void CUGCtrl::OnColSized(int, int*) {}
void CUGCtrl::OnRowSized(long, int*) {}
void CUGCtrl::OnSetFocus(int) {}
void CUGCtrl::OnKillFocus(int) {}
void CUGCtrl::OnMenuCommand(int, long, int, int) {}
void CUGCtrl::OnHitBottom(long, long, long) {}

// Typing a character starts editing with it; control characters (Enter, Tab, Escape ...) do not.
void CUGCtrl::OnCharDown(UINT* vcKey, BOOL processed)
{
    if (!processed && *vcKey >= 32 && *vcKey != 127)
        StartEdit(static_cast<int>(*vcKey));
}

// The current cell's frame: two pixels inside the cell, in the text colour.
void CUGCtrl::OnDrawFocusRect(CDC* dc, RECT* rect)
{
    HBRUSH brush = GetSysColorBrush(COLOR_WINDOWTEXT);
    RECT r = *rect;
    FrameRect(dc->m_hDC, &r, brush);
    InflateRect(&r, -1, -1);
    FrameRect(dc->m_hDC, &r, brush);
}

// ---- Cells ----

int CUGCtrl::GetCell(int col, long row, CUGCell* cell)
{
    if (!cell)
        return KVG_ERROR;
    const int rc = GetDataSource(m_defDataSource)->GetCell(col, row, cell);
    OnGetCell(col, row, cell);
    return rc;
}

namespace {

// Column names as spreadsheets give them: A ... Z, AA, AB ...
CString columnLetters(int col)
{
    CString s;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        s.Insert(0, static_cast<wchar_t>(L'A' + (n - 1) % 26));
    return s;
}

} // namespace

int CUGCtrl::GetCellIndirect(int col, long row, CUGCell* cell)
{
    if (!cell)
        return KVG_ERROR;
    cell->ClearAll();
    GetCell(col, row, cell);
    const bool heading = col < 0 || row < 0;
    if (heading && !cell->IsPropertySet(KVG_CELL_TEXT)) {
        if (row == -1 && col >= 0)
            cell->SetText(columnLetters(col));
        else if (col == -1 && row >= 0) {
            CString n;
            n.Format(L"%ld", row + 1);
            cell->SetText(n);
        }
    }
    if (!heading && static_cast<size_t>(col) < m_GI->m_colDefaults.size())
        cell->AddDefaultsFrom(&m_GI->m_colDefaults[static_cast<size_t>(col)]);
    cell->AddDefaultsFrom(heading ? &m_GI->m_headingDefault : &m_GI->m_gridDefault);
    int sc = col, ec = col;
    long sr = row, er = row;
    if (!heading && GetJoinRange(&sc, &sr, &ec, &er) == KVG_SUCCESS)
        cell->SetPropertyFlags(cell->GetPropertyFlags() | KVG_CELL_JOINED);
    return KVG_SUCCESS;
}

int CUGCtrl::SetCell(int col, long row, CUGCell* cell)
{
    if (!cell)
        return KVG_ERROR;
    OnSetCell(col, row, cell);
    return GetDataSource(m_defDataSource)->SetCell(col, row, cell);
}

int CUGCtrl::DeleteCell(int col, long row)
{
    return GetDataSource(m_defDataSource)->DeleteCell(col, row);
}

LPCWSTR CUGCtrl::QuickGetText(int col, long row)
{
    QuickGetText(col, row, &m_quickText);
    return m_quickText;
}

int CUGCtrl::QuickGetText(int col, long row, CString* text)
{
    if (!text)
        return KVG_ERROR;
    CUGCell cell;
    const int rc = GetCell(col, row, &cell);
    *text = cell.GetText();
    return rc;
}

int CUGCtrl::QuickSetText(int col, long row, LPCWSTR text)
{
    CUGCell cell;
    cell.SetText(text);
    return SetCell(col, row, &cell);
}

int CUGCtrl::QuickSetCellType(int col, long row, long index)
{
    CUGCell cell;
    cell.SetCellType(static_cast<int>(index));
    return SetCell(col, row, &cell);
}

int CUGCtrl::QuickSetReadOnly(int col, long row, BOOL state)
{
    CUGCell cell;
    cell.SetReadOnly(state);
    return SetCell(col, row, &cell);
}

// ---- Cell types ----

int CUGCtrl::AddCellType(CUGCellType* type)
{
    if (!type)
        return -1;
    const int existing = GetCellType(type);
    if (existing >= 0)
        return existing;
    type->m_ctrl = this;
    type->m_ID = static_cast<int>(m_impl->cellTypes.size());
    m_impl->cellTypes.push_back(type);
    return type->m_ID;
}

int CUGCtrl::RemoveCellType(int index)
{
    // The standard types stay: cells without a type of their own draw with them.
    if (index <= KVG_CT_CHECKBOX || index >= static_cast<int>(m_impl->cellTypes.size()))
        return KVG_ERROR;
    m_impl->cellTypes[static_cast<size_t>(index)] = nullptr;
    return KVG_SUCCESS;
}

int CUGCtrl::GetCellType(CUGCellType* type)
{
    const auto& types = m_impl->cellTypes;
    auto it = std::find(types.begin(), types.end(), type);
    return type && it != types.end() ? static_cast<int>(it - types.begin()) : -1;
}

CUGCellType* CUGCtrl::GetCellType(int col, long row)
{
    CUGCell cell;
    GetCellIndirect(col, row, &cell);
    return GetCellType(cell.GetCellType());
}

CUGCellType* CUGCtrl::GetCellType(int index)
{
    const auto& types = m_impl->cellTypes;
    if (index < 0 || index >= static_cast<int>(types.size()) || !types[static_cast<size_t>(index)])
        return types[0];
    return types[static_cast<size_t>(index)];
}

// ---- Data sources ----

int CUGCtrl::AddDataSource(CUGDataSource* source)
{
    if (!source)
        return -1;
    auto& sources = m_impl->sources;
    auto it = std::find(sources.begin(), sources.end(), source);
    if (it != sources.end())
        return static_cast<int>(it - sources.begin());
    source->m_ctrl = this;
    source->SetID(static_cast<int>(sources.size()));
    sources.push_back(source);
    return source->GetID();
}

int CUGCtrl::RemoveDataSource(int index)
{
    auto& sources = m_impl->sources;
    if (index <= 0 || index >= static_cast<int>(sources.size()) || !sources[static_cast<size_t>(index)])
        return KVG_ERROR;
    sources[static_cast<size_t>(index)] = nullptr;
    if (m_defDataSource == index)
        SetDefDataSource(0);
    return KVG_SUCCESS;
}

int CUGCtrl::SetDefDataSource(int index)
{
    const auto& sources = m_impl->sources;
    if (index < 0 || index >= static_cast<int>(sources.size()) || !sources[static_cast<size_t>(index)])
        return KVG_ERROR;
    m_defDataSource = index;
    return KVG_SUCCESS;
}

CUGDataSource* CUGCtrl::GetDataSource(int index)
{
    const auto& sources = m_impl->sources;
    if (index < 0 || index >= static_cast<int>(sources.size()) || !sources[static_cast<size_t>(index)])
        return sources[0];
    return sources[static_cast<size_t>(index)];
}

int CUGCtrl::SetGridUsingDataSource(int index)
{
    if (SetDefDataSource(index) != KVG_SUCCESS)
        return KVG_ERROR;
    CUGDataSource* ds = GetDataSource(index);
    m_multiSelect->ClearAll();
    SetNumberCols(ds->GetNumCols(), FALSE);
    SetNumberRows(ds->GetNumRows(), FALSE);
    AdjustComponentSizes();
    return KVG_SUCCESS;
}

// ---- Selection ----

int CUGCtrl::ClearSelections()
{
    m_multiSelect->ClearAll();
    RedrawAll();
    return KVG_SUCCESS;
}

int CUGCtrl::Select(int col, long row)
{
    if (col < 0 || row < 0 || col >= m_GI->m_numberCols || row >= m_GI->m_numberRows)
        return KVG_ERROR;
    if (m_multiSelect->IsSelected(col, row))
        return KVG_SUCCESS;
    const int rc = m_multiSelect->ToggleCell(col, row);
    RedrawCell(col, row);
    return rc;
}

int CUGCtrl::SelectRange(int startCol, long startRow, int endCol, long endRow)
{
    const int cols = m_GI->m_numberCols;
    const long rows = m_GI->m_numberRows;
    auto inside = [&](int c, long r) { return c >= 0 && r >= 0 && c < cols && r < rows; };
    if (!inside(startCol, startRow) || !inside(endCol, endRow))
        return KVG_ERROR;
    const int rc = m_multiSelect->AddBlock(startCol, startRow, endCol, endRow);
    RedrawAll();
    return rc;
}

BOOL CUGCtrl::IsSelected(int col, long row, int* block)
{
    return m_multiSelect->IsSelected(col, row, block);
}

int CUGCtrl::EnumFirstSelected(int* col, long* row) { return m_multiSelect->EnumFirstSelected(col, row); }
int CUGCtrl::EnumNextSelected(int* col, long* row) { return m_multiSelect->EnumNextSelected(col, row); }

int CUGCtrl::EnumFirstBlock(int* startCol, long* startRow, int* endCol, long* endRow)
{
    return m_multiSelect->EnumFirstBlock(startCol, startRow, endCol, endRow);
}

int CUGCtrl::EnumNextBlock(int* startCol, long* startRow, int* endCol, long* endRow)
{
    return m_multiSelect->EnumNextBlock(startCol, startRow, endCol, endRow);
}

int CUGCtrl::CreateSelectedString(CString& text, int flag)
{
    text.Empty();
    int sc = m_GI->m_currentCol, ec = sc;
    long sr = m_GI->m_currentRow, er = sr;
    const bool selection = m_multiSelect->GetSelectMode() && m_multiSelect->IsSelection();
    if (selection)
        m_multiSelect->GetTotalRange(&sc, &sr, &ec, &er);
    if (sc < 0 || sr < 0)
        return KVG_ERROR;
    CString field;
    for (long r = sr; r <= er; ++r) {
        for (int c = sc; c <= ec; ++c) {
            if (c > sc)
                text += L'\t';
            if (selection && !m_multiSelect->IsSelected(c, r))
                continue;
            QuickGetText(c, r, &field);
            text += field;
            if (flag == 1)
                DeleteCell(c, r);
        }
        text += L"\r\n";
    }
    if (flag == 1)
        RedrawAll();
    return KVG_SUCCESS;
}

int CUGCtrl::CopySelected()
{
    CString text;
    if (CreateSelectedString(text, 0) != KVG_SUCCESS)
        return KVG_ERROR;
    return kvg::putClipboardText(m_hWnd, text) ? KVG_SUCCESS : KVG_ERROR;
}

// The text goes to the clipboard before any cell is cleared, so a failed copy loses nothing.
int CUGCtrl::CutSelected()
{
    CString text;
    if (CreateSelectedString(text, 0) != KVG_SUCCESS || !kvg::putClipboardText(m_hWnd, text))
        return KVG_ERROR;
    return CreateSelectedString(text, 1);
}

int CUGCtrl::Paste()
{
    CString text;
    if (!kvg::getClipboardText(m_hWnd, &text))
        return KVG_ERROR;
    return Paste(text);
}

int CUGCtrl::Paste(const CString& text)
{
    const int c0 = m_GI->m_currentCol;
    const long r0 = m_GI->m_currentRow;
    if (c0 < 0 || r0 < 0)
        return KVG_ERROR;
    int col = c0, maxCol = c0;
    long row = r0, maxRow = r0;
    const int n = text.GetLength();
    // A final line break ends the last row; it starts no further one.
    int end = n;
    if (end > 0 && text[end - 1] == L'\n') --end;
    if (end > 0 && text[end - 1] == L'\r') --end;
    CUGCell cell;
    for (int i = 0; i <= end;) {
        int j = i;
        while (j < end && text[j] != L'\t' && text[j] != L'\n' && text[j] != L'\r')
            ++j;
        const bool inside = col < m_GI->m_numberCols && row < m_GI->m_numberRows;
        if (inside) {
            cell.ClearAll();
            GetCellIndirect(col, row, &cell);
            if (!cell.GetReadOnly()) {
                if (j > i)
                    QuickSetText(col, row, text.Mid(i, j - i));
                else
                    DeleteCell(col, row);
            }
            maxCol = std::max(maxCol, col);
            maxRow = std::max(maxRow, row);
        }
        if (j >= end)
            break;
        if (text[j] == L'\t') {
            ++col;
        } else {
            if (text[j] == L'\r' && j + 1 < end && text[j + 1] == L'\n') ++j;
            col = c0;
            ++row;
        }
        i = j + 1;
    }
    m_multiSelect->ClearAll();
    SelectRange(c0, r0, maxCol, maxRow);
    RedrawAll();
    return KVG_SUCCESS;
}

// ---- Joined cells ----

int CUGCtrl::JoinCells(int startCol, long startRow, int endCol, long endRow)
{
    if (startCol > endCol) std::swap(startCol, endCol);
    if (startRow > endRow) std::swap(startRow, endRow);
    if (startCol < 0 || startRow < 0 || endCol >= m_GI->m_numberCols || endRow >= m_GI->m_numberRows ||
        (startCol == endCol && startRow == endRow))
        return KVG_ERROR;
    for (const Impl::Join& j : m_impl->joins)
        if (startCol <= j.endCol && endCol >= j.startCol && startRow <= j.endRow && endRow >= j.startRow)
            return KVG_ERROR; // ranges may not overlap
    m_impl->joins.push_back({startCol, startRow, endCol, endRow});
    RedrawAll();
    return KVG_SUCCESS;
}

int CUGCtrl::UnJoinCells(int col, long row)
{
    auto& joins = m_impl->joins;
    for (auto it = joins.begin(); it != joins.end(); ++it) {
        if (col >= it->startCol && col <= it->endCol && row >= it->startRow && row <= it->endRow) {
            joins.erase(it);
            RedrawAll();
            return KVG_SUCCESS;
        }
    }
    return KVG_ERROR;
}

int CUGCtrl::GetJoinRange(int* col, long* row, int* endCol, long* endRow) const
{
    if (!col || !row || !endCol || !endRow || !m_GI->m_enableJoins)
        return KVG_ERROR;
    for (const Impl::Join& j : m_impl->joins) {
        if (*col >= j.startCol && *col <= j.endCol && *row >= j.startRow && *row <= j.endRow) {
            *col = j.startCol, *row = j.startRow, *endCol = j.endCol, *endRow = j.endRow;
            return KVG_SUCCESS;
        }
    }
    return KVG_ERROR;
}

int CUGCtrl::GetJoinStartCell(int* col, long* row) const
{
    int ec = 0;
    long er = 0;
    return GetJoinRange(col, row, &ec, &er);
}

// ---- Editing ----

namespace kvg {

CString editorText(CUGCtrl& ctrl)
{
    CString text;
    if (CWnd* edit = ctrl.GetEditClass(); edit && edit->m_hWnd)
        edit->GetWindowText(text);
    return text;
}

} // namespace kvg

int CUGCtrl::StartEdit()
{
    return StartEdit(m_GI->m_currentCol, m_GI->m_currentRow, 0);
}

int CUGCtrl::StartEdit(int key)
{
    return StartEdit(m_GI->m_currentCol, m_GI->m_currentRow, key);
}

int CUGCtrl::StartEdit(int col, long row, int key)
{
    CUGGridInfo& gi = *m_GI;
    GetJoinStartCell(&col, &row);
    if (col < 0 || row < 0 || col >= gi.m_numberCols || row >= gi.m_numberRows || !m_grid->m_hWnd)
        return KVG_ERROR;
    if (gi.m_editInProgress)
        EditCtrlFinished(kvg::editorText(*this), FALSE, FALSE, -1, -1);
    if (gi.m_currentCol != col || gi.m_currentRow != row) {
        GotoCell(col, row);
        GetJoinStartCell(&col, &row);
        if (gi.m_currentCol < 0)
            return KVG_ERROR;
    }
    CUGCell cell;
    GetCellIndirect(col, row, &cell);
    CUGCellType* type = GetCellType(cell.GetCellType());
    if (cell.GetReadOnly() || !type->CanTextEdit())
        return KVG_ERROR;
    if (!m_editCtrl) {
        m_defEdit = new CUGEdit;
        m_editCtrl = m_defEdit;
    }
    CWnd* edit = m_editCtrl;
    if (!GetDataSource(m_defDataSource)->OnEditStart(col, row, &edit) || !OnEditStart(col, row, &edit) || !edit)
        return KVG_ERROR;
    auto* base = dynamic_cast<CUGEditBase*>(edit);
    if (base)
        base->m_ctrl = this;
    if (!edit->m_hWnd && !(base && base->Create(WS_CHILD | ES_AUTOHSCROLL, CRect(0, 0, 0, 0), m_grid, 133)))
        return KVG_ERROR;
    // The editor covers the cell (or the joined range), less what the cell type keeps for itself.
    gi.m_moveCol = col, gi.m_moveRow = row;
    AdjustLeftCol();
    AdjustTopRow();
    CRect rect;
    int ec = col, sc = col;
    long er = row, sr = row;
    GetCellRect(col, row, &rect);
    if (GetJoinRange(&sc, &sr, &ec, &er) == KVG_SUCCESS) {
        CRect last;
        GetCellRect(ec, er, &last);
        rect.right = last.right, rect.bottom = last.bottom;
    }
    rect.right -= 1, rect.bottom -= 1; // the grid lines stay visible
    type->GetEditArea(&rect);
    ::MapWindowPoints(m_grid->m_hWnd, ::GetParent(edit->m_hWnd), reinterpret_cast<POINT*>(&rect), 2);
    gi.m_editInProgress = TRUE;
    gi.m_editCol = col, gi.m_editRow = row;
    gi.m_editParent = m_grid;
    edit->SetFont(cell.GetFont() ? cell.GetFont() : GetDefFont(), FALSE);
    if (key > 0) {
        const wchar_t typed[2] = {static_cast<wchar_t>(key), 0};
        edit->SetWindowText(typed);
    } else {
        edit->SetWindowText(cell.GetText());
    }
    edit->SetWindowPos(&CWnd::wndTop, rect.left, rect.top, rect.Width(), rect.Height(), SWP_SHOWWINDOW);
    edit->SetFocus();
    const int length = edit->GetWindowTextLength();
    edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(length), length);
    return KVG_SUCCESS;
}

int CUGCtrl::EditCancel()
{
    CUGGridInfo& gi = *m_GI;
    if (!gi.m_editInProgress)
        return KVG_ERROR;
    gi.m_editInProgress = FALSE;
    if (m_editCtrl && m_editCtrl->m_hWnd) {
        const bool hadFocus = ::GetFocus() == m_editCtrl->m_hWnd;
        m_editCtrl->ShowWindow(SW_HIDE);
        if (hadFocus && m_grid->m_hWnd)
            m_grid->SetFocus();
    }
    RedrawCell(gi.m_editCol, gi.m_editRow);
    return KVG_SUCCESS;
}

int CUGCtrl::EditCtrlFinished(LPCWSTR text, BOOL cancelFlag, BOOL continueFlag, int continueCol, long continueRow)
{
    CUGGridInfo& gi = *m_GI;
    const BOOL editing = gi.m_editInProgress;
    if (!editing)
        cancelFlag = TRUE;
    const int col = gi.m_editCol;
    const long row = gi.m_editRow;
    if (!GetDataSource(m_defDataSource)->OnEditFinish(col, row, m_editCtrl, text, cancelFlag) ||
        !OnEditFinish(col, row, m_editCtrl, text, cancelFlag))
        return editing ? 0 : 1;
    if (!editing)
        return 1;
    EditCancel();
    if (!cancelFlag) {
        QuickSetText(col, row, text);
        RedrawCell(col, row);
    }
    if (!continueFlag)
        return 1;
    // Continue past a joined range we are leaving, into the first cell of one we enter.
    int sc = col, ec = col;
    long sr = row, er = row;
    if (GetJoinRange(&sc, &sr, &ec, &er) == KVG_SUCCESS) {
        if (continueCol > col && continueCol <= ec) continueCol = ec + 1;
        if (continueRow > row && continueRow <= er) continueRow = er + 1;
    }
    // Past the last column the edit goes on in the next row; past the last row it ends.
    if (continueCol >= gi.m_numberCols) continueCol = 0, ++continueRow;
    if (continueCol < 0) continueCol = gi.m_numberCols - 1, --continueRow;
    if (continueRow < 0 || continueRow >= gi.m_numberRows)
        return 1;
    GetJoinStartCell(&continueCol, &continueRow);
    if (!GetDataSource(m_defDataSource)->OnEditContinue(col, row, &continueCol, &continueRow) ||
        !OnEditContinue(col, row, &continueCol, &continueRow))
        return 1;
    StartEdit(continueCol, continueRow, 0);
    return 1;
}

// ---- Best fit ----

int CUGCtrl::BestFit(int startCol, int endCol, int calcRange, int flags)
{
    CUGGridInfo& gi = *m_GI;
    if (startCol < -gi.m_numSideHdgCols || endCol >= gi.m_numberCols || startCol > endCol || !m_grid->m_hWnd)
        return KVG_ERROR;
    CClientDC dc(m_grid);
    const long firstRow = (flags & 1) ? -gi.m_numTopHdgRows : 0;
    const long lastRow = calcRange > 0 ? std::min<long>(gi.m_numberRows - 1, firstRow + calcRange - 1)
                                       : gi.m_numberRows - 1;
    CUGCell cell;
    for (int col = startCol; col <= endCol; ++col) {
        int width = 0;
        for (long row = firstRow; row <= lastRow; ++row) {
            GetCellIndirect(col, row, &cell);
            if (cell.IsPropertySet(KVG_CELL_JOINED))
                continue;
            CSize size(0, 0);
            GetCellType(cell.GetCellType())->GetBestSize(&dc, &size, &cell);
            width = std::max<int>(width, size.cx);
        }
        if (col < 0) {
            gi.m_sideHdgWidths[static_cast<size_t>(-col - 1)] = std::max(width, 1);
            m_impl->sideWidthGiven = true;
        } else {
            gi.m_colWidths[static_cast<size_t>(col)] = std::max(width, 1);
        }
    }
    AdjustComponentSizes();
    return KVG_SUCCESS;
}

// ---- Printing ----

int CUGCtrl::PrintInit(CDC* dc, CPrintDialog* dialog, int startCol, long startRow, int endCol, long endRow)
{
    return m_print->PrintInit(dc, dialog, startCol, startRow, endCol, endRow);
}

int CUGCtrl::PrintPage(CDC* dc, int pageNum) { return m_print->PrintPage(dc, pageNum); }
int CUGCtrl::PrintSetOption(int option, long param) { return m_print->PrintSetOption(option, param); }
int CUGCtrl::PrintGetOption(int option, long* param) { return m_print->PrintGetOption(option, param); }

// ---- Find dialog support ----

UINT CUGCtrl::GetFindDialogMessage()
{
    return CFindReplaceDialog::GetFindReplaceMsg();
}

int CUGCtrl::ModifyDlgItemText(HWND dialog, LPCWSTR from, LPCWSTR to)
{
    if (!dialog || !from || !to)
        return 0;
    struct Rename {
        LPCWSTR from, to;
        int count;
    } rename = {from, to, 0};
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM param) -> BOOL {
            auto* r = reinterpret_cast<Rename*>(param);
            wchar_t text[256];
            ::GetWindowTextW(child, text, 256);
            if (wcscmp(text, r->from) == 0) {
                ::SetWindowTextW(child, r->to);
                ++r->count;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&rename));
    return rename.count;
}
