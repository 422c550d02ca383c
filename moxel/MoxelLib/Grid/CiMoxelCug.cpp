// The grid window: set-up, clipboard, best fit, editing and keyboard rules, context menu and the
// commands it forwards. Find and replace live in CiMoxelCugFind.cpp.
#include "CiMoxelCug.h"

#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelCellType.h"
#include "CiMoxelCellTypeDtp.h"
#include "CiMoxelCellTypeEllipsis.h"
#include "CiMoxelGrid.h"
#include "CiMoxelGridEdit.h"
#include "CiMoxelMultiSelect.h"
#include "CiMoxelState.h"
#include "irbl.h"
#include "kvappex.h"
#include "strmfc.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNCREATE(CiMoxelCug, CUGCtrl)

CString CiMoxelCug::m_sFindPrevious;
CString CiMoxelCug::m_sReplacePrevious;
UINT32 CiMoxelCug::m_flagsFindPrevious = 3;
short CiMoxelCug::m_rbtFindPrevious = 0;
int CiMoxelCug::m_nReplacements = 0;

namespace {

// The find dialog's registered message, known before the first message arrives.
const UINT s_findMessage = CUGCtrl::GetFindDialogMessage();

// Best fit gives up measuring after this long, so a huge table cannot hang the program.
const DWORD kBestFitMillis = 15000;

// GetKeyState gives the key as it stood when the message being handled was sent, so a key let go
// since still counts. The high bit means down; the low bit is the toggle state and is masked off.
bool cugKeyHeld(int vk)
{
    return (GetKeyState(vk) & 0x8000) != 0;
}

// With overlap on, a text wider than its column shows over an empty neighbour: the whole view
// is redrawn, as the neighbour's cells are painted separately.
void showOverflow(CiMoxelCug& grid, CWnd* edit, int col, long row, LPCWSTR text)
{
    // EditCtrlFinished calls this once the new text is stored and the editor hidden. There is
    // nothing to do when the editor is itself wider than the column, when overlap is off, or when
    // the last column has no neighbour to its right.
    CRect client;
    edit->GetClientRect(&client);
    const int width = grid.GetColWidth(col);
    if (client.Width() > width || !grid.m_GI->m_enableCellOverLap || col >= grid.GetNumberCols() - 1)
        return;
    // A neighbour with text of its own is not drawn over, so the spill cannot show.
    if (*grid.QuickGetText(col + 1, row))
        return;
    CClientDC dc(edit);
    CFont* old = dc.SelectObject(edit->GetFont());
    CRect measure(0, 0, 0, 0);
    // DT_CALCRECT only measures and draws nothing. DT_NOPREFIX counts an ampersand as a character
    // of its own, so the width is that of the raw text.
    dc.DrawText(text, -1, &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(old);
    if (measure.Width() > width)
        grid.RedrawAll();
}

} // namespace

BEGIN_MESSAGE_MAP(CiMoxelCug, CUGCtrl)
    ON_WM_CONTEXTMENU()
    ON_WM_PAINT()
    ON_REGISTERED_MESSAGE(s_findMessage, &CiMoxelCug::ProcessFindDialog)
END_MESSAGE_MAP()

CiMoxelCug::CiMoxelCug()
    : m_bFocusRect(false), m_pEditCtrl(nullptr), m_bFindSelect(false), m_bEditHandled(false), m_pView(nullptr),
      m_pCellType(nullptr), m_nCellType(0), m_pCellTypeEllipsis(nullptr), m_nCellTypeEllipsis(0),
      m_pCellTypeDtp(nullptr), m_nCellTypeDtp(0)
{
    m_flagsFindPrevious = 3;
    SetNewGridClass(new CiMoxelGrid);
    SetNewMultiSelectClass(new CiMoxelMultiSelect);
}

// The window goes first, while the editor and the cell types it may still call exist.
CiMoxelCug::~CiMoxelCug()
{
    // The base destructor would come too late for this: by then the cell types and the editor are
    // deleted, and messages sent during destruction could still reach them.
    if (m_hWnd)
        DestroyWindow();
    // The cell area loses its pointer to this grid before the objects below go. The cell types and
    // the editor exist only once OnSetup has run; before that the pointers are null and the
    // deletes do nothing.
    m_grid->m_ctrl = nullptr;
    delete m_pCellType;
    delete m_pCellTypeDtp;
    delete m_pCellTypeEllipsis;
    delete m_pEditCtrl;
    m_font.DeleteObject();
}

// ---- Set-up and binding ----

void CiMoxelCug::OnSetup()
{
    // The grid owns these three cell types and deletes them in its destructor. The index
    // AddCellType returns is kept for each, as OnCellTypeNotify recognises the ellipsis type by
    // its index.
    m_pCellType = new CiMoxelCellType;
    m_nCellType = AddCellType(m_pCellType);
    m_pCellTypeDtp = new CiMoxelCellTypeDtp;
    m_nCellTypeDtp = AddCellType(m_pCellTypeDtp);
    m_pCellTypeEllipsis = new CiMoxelCellTypeEllipsis;
    m_nCellTypeEllipsis = AddCellType(m_pCellTypeEllipsis);

    EnableJoins(FALSE);
    EnableCellOverLap(FALSE);
    SetMultiSelectMode(TRUE);
    SetVScrollMode(KVG_SCROLL_TRACKING);
    SetHScrollMode(KVG_SCROLL_TRACKING);
    SetUniformRowHeight(TRUE);
    SetDoubleBufferMode(TRUE);

    m_pEditCtrl = new CiMoxelGridEdit;
    m_pEditCtrl->m_ctrl = this;
    // A child of the cell area, so that the cells' painting never covers it. Should the window
    // fail here, the kit makes it at the first edit.
    m_pEditCtrl->Create(WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL, CRect(0, 0, 0, 0), m_grid, eEditCtrlId);
    SetNewEditClass(m_pEditCtrl);
}

// Binds the grid to a data source. The current cell is hidden first when its column is not in the
// new source: with current column 4 and a source of 4 columns (0 to 3), 4 <= 4 holds.
int CiMoxelCug::SetGridUsingDataSource(int index)
{
    CUGDataSource* source = GetDataSource(index);
    const int cols = source ? source->GetNumCols() : 0;
    if (cols <= GetCurrentCol())
        HideCurrentCell();
    if (cols > 0) {
        // Both switches are saved and put back rather than simply turned on, so a caller that had
        // already stopped updates or painting keeps them stopped. The single RedrawAll comes after
        // both are restored.
        const BOOL update = IsUpdateEnabled();
        const BOOL paint = GetPaintMode();
        EnableUpdate(FALSE);
        m_GI->m_paintMode = FALSE;
        const int rc = CUGCtrl::SetGridUsingDataSource(index);
        m_GI->m_paintMode = paint;
        EnableUpdate(update);
        RedrawAll();
        return rc;
    }
    // Without a source, or with one that has no columns, the base binding is not called. The row
    // count still follows the source; with no source rows is -1 and the grid keeps the count it
    // had.
    SetNumberCols(0, FALSE);
    const long rows = source ? source->GetNumRows() : -1;
    if (rows >= 0)
        SetNumberRows(rows, FALSE);
    AdjustComponentSizes();
    return 0;
}

// An explicitly set view wins over the parent window. The result is null when neither leads to a
// view, and callers must allow for that; the dynamic_cast in the sizing handlers turns a null
// document into null again.
CDocument* CiMoxelCug::GetDocument()
{
    if (m_pView)
        return m_pView->GetDocument();
    CWnd* parent = GetParent();
    if (auto* view = dynamic_cast<CView*>(parent))
        return view->GetDocument();
    return nullptr;
}

// ---- Kit notifications ----

void CiMoxelCug::Moved()
{
    // The base class handles the move first, so the current position read below is the new one.
    // The cell type of that cell is then told through OnScrolled; with no current cell (a negative
    // column or row) nobody is told.
    CUGCtrl::Moved();
    CiMoxelState state(CiMoxelState::eStateCellType);
    const int col = GetCurrentCol();
    const long row = GetCurrentRow();
    if (col < 0 || row < 0)
        return;
    CUGCell cell;
    GetCellIndirect(col, row, &cell);
    CUGCtrl::GetCellType(cell.GetCellType())->OnScrolled(col, row, &cell);
}

int CiMoxelCug::GetCellType(CUGCellType* type)
{
    // The state object lasts until the return, so the base lookup runs entirely under
    // eStateCellType.
    CiMoxelState state(CiMoxelState::eStateCellType);
    return CUGCtrl::GetCellType(type);
}

CUGCellType* CiMoxelCug::GetCellType(int col, long row)
{
    CiMoxelState state(CiMoxelState::eStateCellType);
    return CUGCtrl::GetCellType(col, row);
}

CUGCellType* CiMoxelCug::GetCellType(int index)
{
    return CUGCtrl::GetCellType(index);
}

void CiMoxelCug::OnColSized(int col, int* width)
{
    {
        // The inner block ends the sizing state before the document is told, so OnGridColumnSized
        // runs outside eStateColSizing and sees the base class's work finished.
        CiMoxelState sizing(CiMoxelState::eStateColSizing);
        CUGCtrl::OnColSized(col, width);
    }
    if (auto* sizing = dynamic_cast<CiMoxelCugSizing*>(GetDocument()))
        sizing->OnGridColumnSized(col);
}

void CiMoxelCug::OnRowSized(long row, int* height)
{
    CUGCtrl::OnRowSized(row, height);
    if (auto* sizing = dynamic_cast<CiMoxelCugSizing*>(GetDocument()))
        sizing->OnGridRowsSized();
}

// A press (updn set) opens nothing, nor does a release while m_enableMenu is on. The point arrives
// in the cell area's coordinates and is converted to screen coordinates for the menu.
void CiMoxelCug::OnRClicked(int col, long row, int updn, RECT* rect, POINT* point, BOOL processed)
{
    CUGCtrl::OnRClicked(col, row, updn, rect, point, processed);
    // The menu opens as the button comes up, once per click.
    if (updn || m_GI->m_enableMenu || !point)
        return;
    CPoint at(*point);
    m_grid->ClientToScreen(&at);
    OnContextMenu(at);
}

void CiMoxelCug::OnDClicked(int col, long row, RECT*, POINT*, BOOL)
{
    // Editing has first claim on a double click. The document gets eCmdDoubleClick only when
    // StartEdit returns 1; any other result ends the handling here.
    if (StartEdit(col, row, 0) != 1)
        return;
    if (CDocument* doc = GetDocument())
        doc->OnCmdMsg(eCmdDoubleClick, CN_COMMAND, nullptr, nullptr);
}

// Lets the corner cell's type, addressed as column -1 and row -1, act as a button. The corner
// takes the mouse capture on the press, so that the release reaches it even outside its area; a
// release without that capture is ignored because its press was not handled here.
void CiMoxelCug::OnCB_LClicked(int updn, RECT* rect, POINT* point, BOOL)
{
    if (m_GI->m_cornerSizing)
        return;
    if (!updn && ::GetCapture() != m_corner->m_hWnd)
        return;
    CUGCellType* type = GetCellType(-1, -1);
    if (!type || !type->OnLClicked(-1, -1, updn, rect, point))
        return;
    m_corner->Invalidate();
    m_corner->UpdateWindow();
    if (updn)
        m_corner->SetCapture();
    else
        ::ReleaseCapture();
}

void CiMoxelCug::OnCB_RClicked(int updn, RECT* rect, POINT* point, BOOL processed)
{
    CUGCtrl::OnCB_RClicked(updn, rect, point, processed);
}

void CiMoxelCug::OnKeyDown(UINT* vcKey, BOOL processed)
{
    if (processed || !vcKey)
        return;
    const UINT key = *vcKey;
    const bool shift = cugKeyHeld(VK_SHIFT);
    switch (key) {
    case VK_CANCEL:
    case VK_CONTROL:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        // Without Shift, the move position follows the current cell if the data source allows it,
        // and the view is then scrolled to it. With Shift down the move position is left alone.
        if (!shift && GetDataSource(GetDefDataSource())
                          ->OnCanMove(m_GI->m_moveCol, m_GI->m_moveRow, GetCurrentCol(), GetCurrentRow())) {
            m_GI->m_moveCol = GetCurrentCol();
            m_GI->m_moveRow = GetCurrentRow();
            AdjustLeftCol();
            AdjustTopRow();
        }
        break;
    case VK_DELETE:
        // The grid deletes nothing itself: a plain Delete goes to the parent as a command, and
        // SendMessage returns only after the parent has handled it. With Shift, Ctrl or Alt held
        // the key is left to others.
        if (!shift && !cugKeyHeld(VK_CONTROL) && !cugKeyHeld(VK_MENU))
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_COMMAND, eCmdDelete, 0);
        break;
    default: break;
    }
}

void CiMoxelCug::OnCharDown(UINT* vcKey, BOOL processed)
{
    if (processed || !vcKey)
        return;
    const bool ctrl = cugKeyHeld(VK_CONTROL);
    const bool shift = cugKeyHeld(VK_SHIFT);
    if (*vcKey == L' ' && (ctrl || shift)) {
        // Starts editing the cell's own text, the caret at its end (Ctrl) or start (Shift).
        if (StartEdit(0) == KVG_SUCCESS && m_pEditCtrl && m_pEditCtrl->m_hWnd) {
            const int at = ctrl ? m_pEditCtrl->GetWindowTextLength() : 0;
            m_pEditCtrl->SendMessage(EM_SETSEL, static_cast<WPARAM>(at), at);
        }
        return;
    }
    StartEdit(static_cast<int>(*vcKey));
}

int CiMoxelCug::OnCellTypeNotify(long id, int col, long row, long msg, LONG_PTR)
{
    // 100: the ellipsis button was released over itself.
    if (id == m_nCellTypeEllipsis && msg == 100)
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_COMMAND, (col == -1 && row == -1) ? eCmdCornerEllipsis : eCmdCellEllipsis, 0);
    return 1;
}

int CiMoxelCug::OnEditStart(int col, long row, CWnd**)
{
    // The text before the edit is kept for OnEditFinish to compare with. The flag must be cleared
    // for each edit, or one unchanged edit would keep later ones from being stored.
    m_sEditStart = QuickGetText(col, row);
    m_bEditHandled = false;
    return 1;
}

int CiMoxelCug::OnEditFinish(int, long, CWnd*, LPCWSTR text, BOOL cancelFlag)
{
    EditCancel();
    // A cancelled edit, or one that ends with the text it began with, is marked as handled, and
    // EditCtrlFinished then skips the write. A null text counts as empty, so an empty cell left
    // empty is unchanged.
    if (cancelFlag || m_sEditStart == (text ? text : L""))
        m_bEditHandled = true;
    return 1;
}

void CiMoxelCug::OnDrawFocusRect(CDC* dc, RECT* rect)
{
    if (m_bFocusRect)
        CUGCtrl::OnDrawFocusRect(dc, rect);
}

// ---- End of an edit ----

int CiMoxelCug::EditCtrlFinished(LPCWSTR text, BOOL cancelFlag, BOOL continueFlag, int continueCol,
                                 long continueRow)
{
    CUGGridInfo& gi = *m_GI;
    // The edit state is read before the handlers run, since the flag is cleared further down. A
    // call with no edit under way is treated as a cancel: it hides the editor but writes nothing
    // and continues nowhere.
    const BOOL editing = gi.m_editInProgress;
    if (!editing)
        cancelFlag = TRUE;
    const int col = gi.m_editCol;
    const long row = gi.m_editRow;
    CWnd* edit = GetEditClass();
    CUGDataSource* source = GetDataSource(GetDefDataSource());
    // The data source is asked first, and the grid's own handler runs only if the source agrees. A
    // refusal during an edit returns 0 with the editor still shown and the edit state kept; with
    // no edit under way there is nothing to hold open, so 1 is returned.
    if (!source->OnEditFinish(col, row, edit, text, cancelFlag) || !OnEditFinish(col, row, edit, text, cancelFlag))
        return editing ? 0 : 1;

    if (edit && edit->m_hWnd && edit->IsWindowVisible())
        edit->ShowWindow(SW_HIDE);
    // The write comes after both handlers, because OnEditFinish is what sets m_bEditHandled.
    if (editing && !cancelFlag && !m_bEditHandled)
        QuickSetText(col, row, text ? text : L"");
    if (editing && edit && edit->m_hWnd && text)
        showOverflow(*this, edit, col, row, text);

    // Every ending clears the edit state: a hidden editor must never count as an edit under way.
    gi.m_editInProgress = FALSE;
    if (!editing || !continueFlag || gi.m_editParent != m_grid)
        return 1;

    const int cols = gi.m_numberCols;
    const long rows = gi.m_numberRows;
    if (continueCol >= 0 && continueCol < cols && continueRow >= 0 && continueRow < rows) {
        int sc = continueCol, ec = continueCol;
        long sr = continueRow, er = continueRow;
        // Joined cells count as one stop. Editing column 2 of a join over columns 2 to 4 and
        // continuing to 3 gives 3 + (4 - 2) = 5, the first column past it. Continuing from column
        // 2 to 1, inside a join over 0 to 1, goes to its first column, 0. Rows work the same way.
        if (GetJoinRange(&sc, &sr, &ec, &er) == KVG_SUCCESS) {
            if (col != sc)
                continueCol = sc;
            else if (continueCol > col)
                continueCol += ec - sc;
            if (row != sr)
                continueRow = sr;
            else if (continueRow > row)
                continueRow += er - sr;
        }
    }
    // The join step can push the position past the edge, so the range is checked after it. With 5
    // columns, 5 becomes 0 and editing may go on there, while -1 becomes 4 and sets wrapped. For
    // rows it is the reverse: passing the bottom sets wrapped, passing the top does not.
    bool wrapped = false;
    if (continueCol < 0)
        continueCol = cols - 1, wrapped = true;
    else if (continueCol >= cols)
        continueCol = 0;
    if (continueRow < 0)
        continueRow = rows - 1;
    else if (continueRow >= rows)
        continueRow = 0, wrapped = true;

    // The source and then the grid may change the target through the pointers, or stop by their
    // result. They are asked even for a wrapped position.
    if (source->OnEditContinue(GetCurrentCol(), GetCurrentRow(), &continueCol, &continueRow) != 1 ||
        !OnEditContinue(GetCurrentCol(), GetCurrentRow(), &continueCol, &continueRow))
        return 1;
    // A wrapped position starts no new edit.
    if (wrapped)
        return 1;
    StartEdit(continueCol, continueRow, 0);
    return 1;
}

// ---- Added operations ----

void CiMoxelCug::OnPostSetCell(int, long) {}

int CiMoxelCug::StartMenu(int, long, POINT*, int)
{
    return 0;
}

int CiMoxelCug::SelectRange(int startCol, long startRow, int endCol, long endRow)
{
    // A range reaching past the last column or row is refused with 1 and the selection stays as it
    // was; the range is not clipped. The start is not checked here.
    if (endCol >= GetNumberCols() || endRow >= GetNumberRows())
        return 1;
    return CUGCtrl::SelectRange(startCol, startRow, endCol, endRow);
}

int CiMoxelCug::CopySelected(int flag)
{
    CString text;
    CreateSelectedString(text, flag);
    CopyToClipBoard(&text);
    return 0;
}

void CiMoxelCug::OnContextMenu(CPoint screenPoint)
{
    // During start-up no menu opens. The menu manager exists only in an application derived from
    // CWinAppEx; the chosen command goes to the grid's parent, not to the grid.
    if (CiMoxelState::m_fState & CiMoxelState::eStateStartup)
        return;
    auto* app = dynamic_cast<CWinAppEx*>(AfxGetApp());
    CContextMenuManager* menus = app ? app->GetContextMenuManager() : nullptr;
    if (!menus)
        return;
    // A program without the menu resource shows nothing.
    menus->ShowPopupMenu(eContextMenu, screenPoint.x, screenPoint.y, GetParent(), TRUE);
}

void CiMoxelCug::OnContextMenu(CWnd*, CPoint)
{
    // The point from the message is not used: the menu opens at the centre of the current cell, so
    // it also has a sensible place when called from the keyboard. Without a rectangle for that
    // cell nothing opens.
    CRect cell;
    if (GetCellRect(GetCurrentCol(), GetCurrentRow(), &cell) != KVG_SUCCESS)
        return;
    CPoint at = cell.CenterPoint();
    m_grid->ClientToScreen(&at);
    OnContextMenu(at);
}

void CiMoxelCug::OnPaint()
{
    CUGCtrl::OnPaint();
}

// ---- Clipboard ----

int CiMoxelCug::CopyToClipBoard(CString* text)
{
    // A null pointer puts an empty string on the clipboard.
    sclipcopy(text ? *text : CString());
    return 0;
}

int CiMoxelCug::CopyFromClipBoard(CString* text)
{
    return sclippaste(text) ? 0 : 1;
}

int CiMoxelCug::Paste()
{
    // A result of 1 means nothing was pasted, either because the clipboard gave no text or because
    // it holds whole rows.
    CString text;
    if (CopyFromClipBoard(&text) != 0)
        return 1;
    // Whole rows end with the end code of their last row and of the list: the document pastes them.
    if (text.Right(10) == L"5000\n5000\n" || text.Right(12) == L"5000\r\n5000\r\n")
        return 1;
    if (text.FindOneOf(L"\t\r\n") < 0 && m_multiSelect->IsSelection()) {
        // One value over a run of cells in one column goes into each of them.
        int col = 0, firstCol = 0;
        long row = 0, firstRow = 0, count = 0;
        bool run = true;
        // A run means each cell lies one row below the one before, in the first cell's column.
        // Cells (2,5), (2,6), (2,7) pass; (2,5), (3,5) do not, and the value then goes only into
        // the current cell.
        for (int rc = EnumFirstSelected(&col, &row); rc == KVG_SUCCESS; rc = EnumNextSelected(&col, &row)) {
            if (count == 0)
                firstCol = col, firstRow = row;
            else if (col != firstCol || row != firstRow + count)
                run = false;
            ++count;
        }
        if (run && count > 0) {
            CString value = text;
            // The value is repeated with row breaks between, so three cells and "x" give
            // "x\rx\rx", which Paste(text) spreads downwards like any copied column.
            for (long i = 1; i < count; ++i)
                text += L"\r" + value;
            // The copies go down from the run's first cell wherever the current cell is in it (a
            // run selected downwards ends on its last row), without moving the view.
            m_GI->m_currentCol = m_GI->m_moveCol = firstCol;
            m_GI->m_currentRow = m_GI->m_moveRow = firstRow;
        }
    }
    Paste(text);
    return 0;
}

int CiMoxelCug::Paste(const CString& text)
{
    // Tabs step to the next column, and line breaks go down a row and back to the starting column.
    // Pasting "a\tb\r\nc" at column 1, row 4 puts a in (1,4), b in (2,4) and c in (1,5), then
    // selects columns 1 to 2 and rows 4 to 5.
    const int c0 = GetCurrentCol();
    const long r0 = GetCurrentRow();
    if (c0 < 0 || r0 < 0)
        return 0;
    int end = text.GetLength();
    // A final line break ends the last row; it starts no further one.
    if (end > 0 && text[end - 1] == L'\n') --end;
    if (end > 0 && text[end - 1] == L'\r') --end;

    int col = c0, maxCol = c0;
    long row = r0, maxRow = r0;
    CUGCell cell;
    // The loop also runs with i equal to end, so that an empty last field is seen. For "a\t" end
    // is 2: the second pass starts at 2, finds no text and empties the cell right of the first.
    for (int i = 0; i <= end;) {
        int j = i;
        while (j < end && text[j] != L'\t' && text[j] != L'\n' && text[j] != L'\r')
            ++j;
        // Empty text, or a single line break, leaves end at 0 and must not clear the current cell.
        if (end > 0) {
            bool writable = false;
            if (col < GetNumberCols() && row < GetNumberRows()) {
                // Read-only may come from the defaults under the cell, so it is read as drawn.
                cell.ClearAll();
                GetCellIndirect(col, row, &cell);
                writable = !cell.GetReadOnly();
            }
            if (j > i) {
                if (writable) {
                    // The cell is read again with GetCell, without the defaults that
                    // GetCellIndirect merges in; storing that merged cell would fix the defaults
                    // into it as its own properties.
                    cell.ClearAll();
                    GetCell(col, row, &cell);
                    cell.SetText(text.Mid(i, j - i));
                    SetCell(col, row, &cell);
                }
                maxCol = std::max(maxCol, col);
                maxRow = std::max(maxRow, row);
            } else if (writable) {
                DeleteCell(col, row);
            }
        }
        if (j >= end)
            break;
        if (text[j] == L'\t') {
            ++col;
        } else {
            // A carriage return with a line feed is one break; taken separately, the pair would
            // skip a row.
            if (text[j] == L'\r' && j + 1 < end && text[j + 1] == L'\n')
                ++j;
            col = c0;
            ++row;
        }
        i = j + 1;
    }
    // The old selection is cleared first so that only the pasted block stays selected.
    ClearSelections();
    SelectRange(c0, r0, maxCol, maxRow);
    RedrawAll();
    return 0;
}

void CiMoxelCug::DeleteSelection()
{
    int col = 0;
    long row = 0;
    bool later = false;
    // Collected first: deleting may change what the enumeration walks.
    std::vector<std::pair<int, long>> cells;
    for (int rc = EnumFirstSelected(&col, &row); rc == KVG_SUCCESS; rc = EnumNextSelected(&col, &row))
        if (col >= 0 && row >= 0)
            cells.emplace_back(col, row);
    for (const auto& [c, r] : cells) {
        // The first cell is deleted without the state and the following ones under
        // eStateRowColEdit, so code that tests the state can tell the start of a group from its
        // continuation.
        if (later) {
            CiMoxelState rest(CiMoxelState::eStateRowColEdit);
            DeleteCell(c, r);
        } else {
            DeleteCell(c, r);
            later = true;
        }
    }
    RedrawAll();
}

// ---- Best fit ----

int CiMoxelCug::BestFit(int startCol, int endCol, int calcRange, int flags)
{
    CUGGridInfo& gi = *m_GI;
    if (startCol < -gi.m_numSideHdgCols)
        return 1;
    if (endCol >= gi.m_numberCols)
        return 2;
    if (startCol > endCol)
        return 3;

    // Which grid columns are measured: each visible column definition is the next grid column;
    // binary columns keep their width. Columns without a definition (side headings, or more grid
    // columns than definitions) are measured; definitions past the grid's columns are ignored.
    std::vector<bool> measured(static_cast<size_t>(std::max(gi.m_numberCols, 0)), true);
    IRbl* columns = nullptr;
    if (CDocument* doc = GetDocument())
        CiMoxelAgent::GetManager()->GetDocumentData(doc, nullptr, nullptr, &columns, nullptr);
    if (columns) {
        // The index next moves only on visible definitions, so it stays in step with the grid:
        // with visible, hidden, visible the third definition describes grid column 1.
        size_t next = 0;
        for (int i = 0; i < columns->count() && next < measured.size(); ++i) {
            IRb column = columns->getatk(i);
            if (static_cast<bool>(column.find(296)))
                continue;
            measured[next++] = static_cast<int>(column.find(70)) != 128;
        }
    }
    auto isMeasured = [&](int col) { return col < 0 || measured[static_cast<size_t>(col)]; };

    const int count = endCol - startCol + 1;
    // Each width starts 2 below the default because 2 is added back at the end; a column whose
    // cells all measure smaller thus ends at the default width, unless the limit is lower.
    std::vector<int> widths(static_cast<size_t>(count), gi.m_defColWidth - 2);
    {
        // With no cell window yet, a null window gives a screen context, so text can still be
        // measured.
        CClientDC dc(m_grid->m_hWnd ? m_grid : nullptr);
        CFont* font = GetDefFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        CUGCell cell;
        const DWORD started = GetTickCount();
        // Past the locked rows the walk goes on at the first row shown.
        auto skipHidden = [&gi](long row) {
            // With 2 locked rows and row 40 at the top of the view, the rows measured are 0, 1,
            // 40, 41 and on. This spends calcRange on the rows the user sees.
            return row == gi.m_numLockRows && gi.m_topRow > row ? gi.m_topRow : row;
        };
        long row = skipHidden((flags & 1) ? -gi.m_numTopHdgRows : 0);
        long done = 0;
        while (row < gi.m_numberRows) {
            for (int col = startCol; col <= endCol; ++col) {
                if (!isMeasured(col))
                    continue;
                cell.ClearAll();
                GetCellIndirect(col, row, &cell);
                // A joined cell may spread over several columns, so its text says nothing about
                // the width of one.
                if (cell.IsPropertySet(KVG_CELL_JOINED))
                    continue;
                CSize size(0, 0);
                CUGCtrl::GetCellType(cell.GetCellType())->GetBestSize(&dc, &size, &cell);
                int& width = widths[static_cast<size_t>(col - startCol)];
                width = std::max<int>(width, size.cx);
            }
            ++done;
            // Heading rows count towards calcRange too. The unsigned subtraction stays right when
            // the tick counter wraps to 0.
            if ((calcRange > 0 && done >= calcRange) || GetTickCount() - started > kBestFitMillis)
                break;
            row = skipHidden(row + 1);
        }
        if (old)
            dc.SelectObject(old);
    }

    CRect client(0, 0, 0, 0);
    if (m_grid->m_hWnd)
        m_grid->GetClientRect(&client);
    // No column may outgrow the space beside the side headings, or 300 when the window has no
    // width yet.
    int limit = client.Width() > 0 ? client.Width() - gi.m_sideHdgWidth : 300;
    const bool shift = cugKeyHeld(VK_SHIFT);
    if (!shift && count >= 11)
        limit = std::min(limit, 1024);
    // When several columns are fitted and one is too wide, the limit is halved for all, so that it
    // cannot fill the view alone: a client width of 900 with headings of 50 gives 850, then 425.
    // Holding Shift turns off both this and the 1024 cap.
    if (!shift && count >= 2 && std::any_of(widths.begin(), widths.end(), [&](int w) { return w > limit; }))
        limit /= 2;

    int sideWidth = 0;
    for (int col = startCol; col <= endCol; ++col) {
        const int width = widths[static_cast<size_t>(col - startCol)];
        const int fitted = width > limit ? limit : width + 2;
        if (col < 0) {
            // Side heading columns are set through one total, so their widths are summed here and
            // applied once after the loop.
            if (fitted > 0)
                sideWidth += fitted;
        } else {
            SetColWidth(col, fitted);
        }
    }
    if (sideWidth > 0)
        SetSH_Width(sideWidth);
    // The column and heading widths have changed, so the grid's parts are laid out again at the
    // end, once for all of them.
    AdjustComponentSizes();
    return 0;
}
