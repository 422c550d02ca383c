// The column list of the columns dialog.
#include "CiMoxelGridColumnListCtrl.h"
#include "GridConnections.h"
#include "MoxelColumnListOwner.h"
#include "MoxelGridRes.h"
#include "rbutil.h"
#include "strmfc.h"

namespace {

// Bits of the ClearHighlights mask; the drop target passes 8 to clear the drop line and keep the
// cut mark.
enum : UINT { highlightCut = 4, highlightDrop = 8 };

bool isDataColumn(const IRb& column)
{
    return (int)column.find(70) != 0;
}

// The line's text: the data name of a data column, else the label; a refreshed line shows the data
// name whenever there is one.
CString lineText(const IRb& column, bool refresh)
{
    CString name(column.find(1)), label(column.find(6));
    // With label Total, data name Qty and a zero 70 value, the line reads Total when inserted and
    // Qty once refreshed.
    if (refresh)
        return name.IsEmpty() ? label : name;
    return isDataColumn(column) ? name : label;
}

// 0 data column, 2 formula column, 1 text column (images of the program's bitmap).
int lineImage(const IRb& column)
{
    if (isDataColumn(column))
        return 0;
    return (int)column.find(77) != 0 ? 2 : 1;
}

// A record read from clipboard text, or empty when the text is not a column record: the whole text
// must be records (an ordinary text would make a column of whatever its lines happen to parse to)
// and name the column by a label or a data name.
IRb columnFromText(const CString& text)
{
    // Undoes ClipboardText: CR LF back to LF, then UTF-8 for the record parser.
    CString unix = text;
    unix.Replace(L"\r\n", L"\n");
    unix.TrimRight();
    CStringA narrow(CW2A(unix, CP_UTF8));
    int read = 0;
    resbuf* chain = sscanrb(narrow, "\n", false, &read);
    IRb column(&chain);
    // Whatever the parser left unread must be blank, or the text is refused as a whole.
    CStringA rest = narrow.Mid(read);
    rest.Trim();
    if (!rest.IsEmpty() || !(column.bfind(6) || column.bfind(1)))
        column.empty();
    return column;
}

void unrecognized(const CString& text)
{
    AfxMessageBox(L"Unrecognized column information:\n\"" + text + L"\"");
}

// Null when the parent does not implement the interface; the list then works without telling
// anyone, so callers test the result.
moxeldlg::ColumnListOwner* ownerOf(const CWnd* list)
{
    return dynamic_cast<moxeldlg::ColumnListOwner*>(list->GetParent());
}

// Ends a label edit keeping what was typed, as Enter does (the dialog then takes the label).
void endLabelEdit(const CListCtrl* list)
{
    // The message is sent, not posted, so OnEndLabelEdit has handed the text to the owner by the
    // time this returns.
    if (HWND edit = list->GetEditControl())
        ::SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
}

// Line n of the list and record n of m_pColumns belong together, so both go in one step. The count
// test covers a line that was inserted without a record.
void deleteRecord(CiMoxelGridColumnListCtrl* list, int index)
{
    list->DeleteItem(index);
    if (list->m_pColumns && index < list->m_pColumns->count())
        list->m_pColumns->delat(index);
}

bool pasteText(CiMoxelGridColumnListCtrl* list, const CString& text, int index, bool keepIds)
{
    IRb column = columnFromText(text);
    if (column.isempty()) {
        unrecognized(text);
        return false;
    }
    // A copy must not carry the 96 and 90 values of the column it came from; a moved column keeps
    // them, because its original is deleted afterwards.
    if (!keepIds) {
        column.del(96);
        column.del(90);
    }
    if (!list->InsertRecord(column, index, false, true)) {
        unrecognized(text);
        return false;
    }
    return true;
}

void moveSelected(CiMoxelGridColumnListCtrl* list, int step)
{
    int sel = list->GetSelectedRecord(), to = sel + step;
    if (sel < 0 || to < 0 || to >= list->GetItemCount() || !list->m_pColumns)
        return;
    // Pending edits have to reach the records before these are read, or the swap would write back
    // old values.
    moxeldlg::commitColumnList(list);
    // The lines stay where they are; their records are exchanged and both lines redrawn from them.
    // Both records are read before either is written.
    IRb a = list->m_pColumns->getatk(sel), b = list->m_pColumns->getatk(to);
    list->m_pColumns->setat(sel, b);
    list->m_pColumns->setat(to, a);
    list->RefreshRecord(sel);
    list->RefreshRecord(to);
    list->SelectRecord(to);
}

// A new column after the selected line (first without one), its label edit started at once.
void newColumn(CiMoxelGridColumnListCtrl* list, const IRb& column)
{
    // The list view needs the focus to open a label edit. An edit still open is ended first, so
    // its text goes to the column it was typed for.
    list->SetFocus();
    endLabelEdit(list);
    int sel = list->GetSelectedRecord();
    int at = sel < 0 ? 0 : sel + 1;
    if (list->InsertRecord(column, at, false, true))
        list->EditLabel(at);
}

} // namespace

// To be called before records are read, or lines inserted, moved or deleted. The label edit ends
// first, so that the typed text reaches the owner ahead of showColumn(-1).
void moxeldlg::commitColumnList(CiMoxelGridColumnListCtrl* list)
{
    endLabelEdit(list);
    if (moxeldlg::ColumnListOwner* owner = ownerOf(list))
        owner->showColumn(-1);
}

IMPLEMENT_DYNAMIC(CiMoxelGridColumnListCtrl, CListCtrl)

CiMoxelGridColumnListCtrl::CiMoxelGridColumnListCtrl()
    : m_pColumns(nullptr), m_hAccel(nullptr), m_nDropItem(-1), m_nCutItem(-1), m_bDragging(false)
{
}

CiMoxelGridColumnListCtrl::~CiMoxelGridColumnListCtrl() = default;

BEGIN_MESSAGE_MAP(CiMoxelGridColumnListCtrl, CListCtrl)
    ON_WM_CONTEXTMENU()
    ON_COMMAND(ID_EDIT_COPY, &CiMoxelGridColumnListCtrl::OnEditCopy)
    ON_COMMAND(ID_EDIT_PASTE, &CiMoxelGridColumnListCtrl::OnEditPaste)
    ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CiMoxelGridColumnListCtrl::OnUpdateEditPaste)
    ON_COMMAND(ID_EDIT_CUT, &CiMoxelGridColumnListCtrl::OnEditCut)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CiMoxelGridColumnListCtrl::OnUpdateEditCut)
    ON_COMMAND(ID_EDIT_CLEAR, &CiMoxelGridColumnListCtrl::OnEditDelete)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, &CiMoxelGridColumnListCtrl::OnUpdateEditDelete)
    ON_COMMAND(ID_MOXEL_COLUMN_MOVE_UP, &CiMoxelGridColumnListCtrl::OnMoveUp)
    ON_UPDATE_COMMAND_UI(ID_MOXEL_COLUMN_MOVE_UP, &CiMoxelGridColumnListCtrl::OnUpdateMoveUp)
    ON_COMMAND(ID_MOXEL_COLUMN_MOVE_DOWN, &CiMoxelGridColumnListCtrl::OnMoveDown)
    ON_UPDATE_COMMAND_UI(ID_MOXEL_COLUMN_MOVE_DOWN, &CiMoxelGridColumnListCtrl::OnUpdateMoveDown)
    ON_COMMAND(ID_MOXEL_COLUMN_NEW_TEXT, &CiMoxelGridColumnListCtrl::OnNewTextColumn)
    ON_UPDATE_COMMAND_UI(ID_MOXEL_COLUMN_NEW_TEXT, &CiMoxelGridColumnListCtrl::OnUpdateNewTextColumn)
    ON_COMMAND(ID_MOXEL_COLUMN_NEW_DATA, &CiMoxelGridColumnListCtrl::OnNewDataColumn)
    ON_UPDATE_COMMAND_UI(ID_MOXEL_COLUMN_NEW_DATA, &CiMoxelGridColumnListCtrl::OnUpdateNewDataColumn)
    ON_COMMAND(ID_MOXEL_COLUMN_NEW_FORMULA, &CiMoxelGridColumnListCtrl::OnNewFormulaColumn)
    ON_UPDATE_COMMAND_UI(ID_MOXEL_COLUMN_NEW_FORMULA, &CiMoxelGridColumnListCtrl::OnUpdateNewFormulaColumn)
    ON_NOTIFY_REFLECT(LVN_BEGINDRAG, &CiMoxelGridColumnListCtrl::OnBeginDrag)
    ON_NOTIFY_REFLECT(LVN_BEGINLABELEDITW, &CiMoxelGridColumnListCtrl::OnBeginLabelEdit)
    ON_NOTIFY_REFLECT(LVN_ENDLABELEDITW, &CiMoxelGridColumnListCtrl::OnEndLabelEdit)
    ON_NOTIFY_REFLECT(LVN_ITEMCHANGED, &CiMoxelGridColumnListCtrl::OnItemChanged)
END_MESSAGE_MAP()

void CiMoxelGridColumnListCtrl::PreSubclassWindow()
{
    CListCtrl::PreSubclassWindow();
    // A null table merely switches the shortcuts off; PreTranslateMessage tests for it.
    m_hAccel = ::LoadAcceleratorsW(AfxFindResourceHandle(MAKEINTRESOURCEW(IDR_MOXEL_COLUMN_ACCEL), RT_ACCELERATOR),
                                   MAKEINTRESOURCEW(IDR_MOXEL_COLUMN_ACCEL));
    // Without OLE on this thread the list takes no drops; everything else works.
    m_dropTarget.Register(this);
}

BOOL CiMoxelGridColumnListCtrl::PreTranslateMessage(MSG* pMsg)
{
    // While a label is edited its keys belong to the edit control, so that a shortcut does not act
    // on the column instead of the text.
    if (m_hAccel && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && !GetEditControl() &&
        ::TranslateAcceleratorW(m_hWnd, m_hAccel, pMsg))
        return TRUE;
    return CListCtrl::PreTranslateMessage(pMsg);
}

// ---- Lines and records -----------------------------------------------------------------------


bool CiMoxelGridColumnListCtrl::InsertRecord(const IRb& column, int index, bool listOnly, bool select)
{
    // Done before the new line shifts the indexes of those below it.
    if (select)
        moxeldlg::commitColumnList(this);
    int at = index < 0 ? GetItemCount() : index;
    // A negative index means the end. When the insert fails no record is added either, which keeps
    // lines and records in step.
    int line = InsertItem(at, lineText(column, false), lineImage(column));
    if (line < 0)
        return false;
    // listOnly adds a line for a record that m_pColumns does not receive here. Otherwise, with 5
    // records, index 2 inserts before record 2, while -1 or 5 appends.
    if (!listOnly && m_pColumns) {
        if (index < 0 || index >= m_pColumns->count())
            m_pColumns->append(column);
        else
            m_pColumns->insertat(column, line, true);
    }
    // Comes last, so that the owner is asked to show a line whose record is already in place.
    if (select)
        SelectRecord(line);
    return true;
}

void CiMoxelGridColumnListCtrl::RefreshRecord(int index)
{
    if (!m_pColumns || index < 0 || index >= m_pColumns->count())
        return;
    IRb column = m_pColumns->getatk(index);
    LVITEMW item{};
    // State is not in the mask, so the selection and the cut mark survive a refresh.
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    CString text = lineText(column, true);
    item.pszText = const_cast<LPWSTR>(text.GetString());
    item.iImage = lineImage(column);
    SetItem(&item);
}

void CiMoxelGridColumnListCtrl::SelectRecord(int index)
{
    endLabelEdit(this);
    SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(index, FALSE);
    // Called directly as well as through OnItemChanged: a line that is already selected sends no
    // change, yet the owner may have been told showColumn(-1) just before.
    if (moxeldlg::ColumnListOwner* owner = ownerOf(this))
        owner->showColumn(index);
}

int CiMoxelGridColumnListCtrl::GetSelectedRecord() const
{
    // -1 when no line is selected.
    return GetNextItem(-1, LVNI_SELECTED);
}

void CiMoxelGridColumnListCtrl::ClearHighlights(UINT mask)
{
    // The index is reset along with the mark, so a caller that still needs m_nDropItem or
    // m_nCutItem must read it first.
    if ((mask & highlightDrop) && m_nDropItem >= 0) {
        SetItemState(m_nDropItem, 0, LVIS_DROPHILITED);
        m_nDropItem = -1;
    }
    if ((mask & highlightCut) && m_nCutItem >= 0) {
        SetItemState(m_nCutItem, 0, LVIS_CUT);
        m_nCutItem = -1;
    }
}


// ---- Clipboard ---------------------------------------------------------------------------------

CString CiMoxelGridColumnListCtrl::ClipboardText(const IRb& column)
{
    CString text(CA2W(sprintrb(column, 3, -1, nullptr), CP_UTF8));
    text.Replace(L"\n", L"\r\n");
    return text;
}

bool CiMoxelGridColumnListCtrl::PasteData(COleDataObject* pDataObject, int index, bool keepIds)
{
    CString text;
    // The caller owns the block that GetGlobalData returns, hence the GlobalFree below.
    if (HGLOBAL block = pDataObject->GetGlobalData(CF_UNICODETEXT)) {
        if (const wchar_t* p = static_cast<const wchar_t*>(::GlobalLock(block))) {
            // The length is bounded by the block, as the text may come from another program
            // without a terminator: a block of 20 bytes gives at most 10 characters.
            text = CString(p, (int)wcsnlen(p, ::GlobalSize(block) / sizeof(wchar_t)));
            ::GlobalUnlock(block);
        }
        ::GlobalFree(block);
    }
    return pasteText(this, text, index, keepIds);
}

void CiMoxelGridColumnListCtrl::OnEditCopy()
{
    // Drops an earlier cut, so that the next paste is a plain copy and deletes nothing.
    ClearHighlights(highlightCut | highlightDrop);
    int sel = GetSelectedRecord();
    if (sel < 0 || !m_pColumns)
        return;
    moxeldlg::commitColumnList(this);
    sclipcopy(ClipboardText(m_pColumns->getatk(sel)));
}

void CiMoxelGridColumnListCtrl::OnEditCut()
{
    // The copy clears the old cut mark, so the new one is set after it. The line itself stays
    // until OnEditPaste deletes it.
    OnEditCopy();
    int sel = GetSelectedRecord();
    if (sel < 0)
        return;
    m_nCutItem = sel;
    SetItemState(sel, LVIS_CUT, LVIS_CUT);
}

void CiMoxelGridColumnListCtrl::OnEditPaste()
{
    // During a label edit the paste goes into the text being typed.
    if (HWND edit = GetEditControl()) {
        ::SendMessageW(edit, WM_PASTE, 0, 0);
        return;
    }
    int sel = GetSelectedRecord();
    if (sel < 0)
        return;
    // Pasting a cut line onto itself takes the cut back.
    if (sel == m_nCutItem) {
        ClearHighlights(highlightCut | highlightDrop);
        return;
    }
    CString text;
    if (!sclippaste(&text))
        return;
    int cut = m_nCutItem;
    // A pending cut makes this a move that keeps the ids. After a plain copy, or when the text is
    // refused, no line is deleted.
    if (!pasteText(this, text, sel, cut >= 0) || cut < 0)
        return;
    // The paste went before the selected line: a cut line at or after it moved down by one.
    if (cut >= sel)
        cut++;
    // Reset before the line goes, or the index would point at the line that takes its place.
    m_nCutItem = -1;
    // The dialog shows the pasted line: it commits before the lines move under it.
    moxeldlg::commitColumnList(this);
    deleteRecord(this, cut);
    SelectRecord(cut < sel ? sel - 1 : sel);
}

// ---- Deleting, moving, new columns ---------------------------------------------------------------

void CiMoxelGridColumnListCtrl::OnEditDelete()
{
    int sel = GetSelectedRecord();
    if (sel < 0)
        return;
    moxeldlg::commitColumnList(this);
    // The marks are held by index, so they are cleared before the lines below move up.
    ClearHighlights(highlightCut | highlightDrop);
    deleteRecord(this, sel);
    int count = GetItemCount();
    if (count > 0)
        SelectRecord(sel < count ? sel : count - 1);
}

void CiMoxelGridColumnListCtrl::OnMoveUp()
{
    moveSelected(this, -1);
}

void CiMoxelGridColumnListCtrl::OnMoveDown()
{
    moveSelected(this, 1);
}

void CiMoxelGridColumnListCtrl::OnNewTextColumn()
{
    newColumn(this, IRb(6, L"New Column", 0));
}

void CiMoxelGridColumnListCtrl::OnNewFormulaColumn()
{
    // The nonzero 77 value is what gives the line its formula image in lineImage.
    newColumn(this, IRb(6, L"New Formula", 77, (short)2, 0));
}

void CiMoxelGridColumnListCtrl::OnNewDataColumn()
{
    CString name;
    // With 4 lines the name is NewData5; it serves as both label and data name.
    name.Format(L"NewData%d", GetItemCount() + 1);
    IRb column(6, name.GetString(), 1, name.GetString(), 0);
    // The defaults go in before the insert, because the line's text and image are taken from the
    // record at that moment.
    kvgrid::dataEngine().setColumnDefaults(&column, false);
    newColumn(this, column);
}

// ---- Update handlers: the dialog's read-only and data-only flags ---------------------------------

namespace {

// Without an owner the answer is false and the commands stay enabled. MFC also asks the update
// handlers before it runs a menu or shortcut command, so a disabled one does not run from the
// keyboard either.
bool readOnly(const CWnd* list)
{
    moxeldlg::ColumnListOwner* owner = ownerOf(list);
    return owner && owner->columnsReadOnly();
}

bool dataOnly(const CWnd* list)
{
    moxeldlg::ColumnListOwner* owner = ownerOf(list);
    return owner && owner->columnsDataOnly();
}

} // namespace

void CiMoxelGridColumnListCtrl::OnUpdateEditCut(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!readOnly(this));
}

void CiMoxelGridColumnListCtrl::OnUpdateEditDelete(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!readOnly(this));
}

void CiMoxelGridColumnListCtrl::OnUpdateNewDataColumn(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!readOnly(this));
}

void CiMoxelGridColumnListCtrl::OnUpdateNewTextColumn(CCmdUI* pCmdUI)
{
    // Text and formula columns are no data columns, so a data-only owner rules them out too.
    pCmdUI->Enable(!readOnly(this) && !dataOnly(this));
}

void CiMoxelGridColumnListCtrl::OnUpdateNewFormulaColumn(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!readOnly(this) && !dataOnly(this));
}

void CiMoxelGridColumnListCtrl::OnUpdateEditPaste(CCmdUI* pCmdUI)
{
    // Tests just for the presence of text; whether it is a column record is decided by
    // columnFromText when it is pasted.
    pCmdUI->Enable(!readOnly(this) && ::IsClipboardFormatAvailable(CF_UNICODETEXT));
}

void CiMoxelGridColumnListCtrl::OnUpdateMoveUp(CCmdUI* pCmdUI)
{
    int sel = GetSelectedRecord();
    pCmdUI->Enable(!readOnly(this) && sel > 0);
}

void CiMoxelGridColumnListCtrl::OnUpdateMoveDown(CCmdUI* pCmdUI)
{
    int sel = GetSelectedRecord();
    // Same bounds as in moveSelected: of 3 lines, 0 and 1 can move down, 2 cannot.
    pCmdUI->Enable(!readOnly(this) && sel >= 0 && sel < GetItemCount() - 1);
}

// ---- Notifications ---------------------------------------------------------------------------------

void CiMoxelGridColumnListCtrl::OnContextMenu(CWnd*, CPoint point)
{
    if (GetSelectedRecord() < 0)
        return;
    // The menu needs the context menu manager of a CWinAppEx program; without one no menu appears.
    CWinAppEx* app = dynamic_cast<CWinAppEx*>(AfxGetApp());
    if (CContextMenuManager* menus = app ? app->GetContextMenuManager() : nullptr)
        menus->ShowPopupMenu(IDR_MOXEL_COLUMN_MENU, point.x, point.y, this, TRUE);
}

void CiMoxelGridColumnListCtrl::OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(pNMHDR);
    // The edit gets the line's text through GetItemText, and OnEndLabelEdit reads it back from the
    // edit control at its full length.
    if (HWND edit = GetEditControl())
        ::SetWindowTextW(edit, GetItemText(info->item.iItem, 0));
    *pResult = FALSE;
}

void CiMoxelGridColumnListCtrl::OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(pNMHDR);
    *pResult = 0; // the dialog stores the label, the list shows what the dialog made of it
    // A null text means the edit was cancelled, so the label stays as it was.
    if (!info->item.pszText)
        return;
    CString text;
    if (HWND edit = GetEditControl()) {
        // The length excludes the terminator: 12 characters need a buffer of 13.
        int n = ::GetWindowTextLengthW(edit);
        ::GetWindowTextW(edit, text.GetBuffer(n + 1), n + 1);
        text.ReleaseBuffer(n);
    } else {
        text = info->item.pszText;
    }
    if (moxeldlg::ColumnListOwner* owner = ownerOf(this))
        owner->renameSelected(text);
}

void CiMoxelGridColumnListCtrl::OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* info = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
    *pResult = 0;
    if ((info->uChanged & LVIF_STATE) && (info->uNewState & LVIS_SELECTED) && !(info->uOldState & LVIS_SELECTED))
        if (moxeldlg::ColumnListOwner* owner = ownerOf(this))
            owner->showColumn(info->iItem);
}

void CiMoxelGridColumnListCtrl::OnBeginDrag(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    int sel = GetSelectedRecord();
    if (sel < 0 || !m_pColumns)
        return;
    moxeldlg::commitColumnList(this);
    ClearHighlights(highlightCut | highlightDrop);
    // Marked before the drag starts, because a drop on this same list shifts m_nCutItem when it
    // inserts above the dragged line.
    m_nCutItem = sel;
    SetItemState(sel, LVIS_CUT, LVIS_CUT);
    CString text = ClipboardText(m_pColumns->getatk(sel));
    // Includes the terminator: 9 characters take 20 bytes.
    size_t bytes = (text.GetLength() + 1) * sizeof(wchar_t);
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block)
        return;
    memcpy(::GlobalLock(block), text.GetString(), bytes);
    ::GlobalUnlock(block);
    COleDataSource source;
    // The data source takes over the block, so it is not freed here.
    source.CacheGlobalData(CF_UNICODETEXT, block);
    m_bDragging = true;
    // Returns after the drop is over; if it fell on this list, OnDrop has already inserted the new
    // line and selected it.
    DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
    m_bDragging = false;
    if (effect == DROPEFFECT_MOVE && m_nCutItem >= 0) {
        int cut = m_nCutItem, selected = GetSelectedRecord();
        m_nCutItem = -1;
        moxeldlg::commitColumnList(this);
        deleteRecord(this, cut);
        if (selected > cut)
            selected--;
        if (selected >= 0)
            SelectRecord(selected);
    }
    // After a copy or a cancelled drag the line stays and loses its cut mark.
    ClearHighlights(highlightCut | highlightDrop);
}
