/*
 * Shows the program's messages as a list box and lets the user jump from a message to the place it
 * names. AddLine splits incoming text into list lines; a double click or the go-to command takes
 * the selected line to GotoLine, which parses the mark in parentheses and moves the active
 * document there. A grid document needs a row and a column, a text document a line number. The
 * list has its own accelerators and context menu, whose commands come back to it through the
 * message map. Grid access goes through the hooks the application holds.
 */
#include "CiMoxelHistoryCtrl.h"
#include "CiMoxelHistoryCtrlIds.h"
#include "CiMoxelGridDocOps.h"
#include "EditDoc.h"
#include "PrintMessage.h"
#include "CiMoxelApp.h"
#include "strmfc.h"

IMPLEMENT_DYNAMIC(CiMoxelHistoryCtrl, CListBox)

BEGIN_MESSAGE_MAP(CiMoxelHistoryCtrl, CListBox)
    ON_COMMAND(ID_EDIT_COPY, &CiMoxelHistoryCtrl::OnEditCopy)
    ON_COMMAND(ID_EDIT_CLEAR, &CiMoxelHistoryCtrl::OnEditClear)
    ON_COMMAND(ID_HISTORY_GOTO, &CiMoxelHistoryCtrl::OnGoto)
    ON_UPDATE_COMMAND_UI(ID_HISTORY_GOTO, &CiMoxelHistoryCtrl::OnUpdateGoto)
    ON_COMMAND(ID_HISTORY_HIDE, &CiMoxelHistoryCtrl::OnHide)
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONUP()
    ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

CiMoxelHistoryCtrl::CiMoxelHistoryCtrl() = default;

CiMoxelHistoryCtrl::~CiMoxelHistoryCtrl()
{
    if (m_hAccel) ::DestroyAcceleratorTable(m_hAccel);
}

void CiMoxelHistoryCtrl::PreSubclassWindow()
{
    // This runs both when the control is created and when it is attached to an existing window, so
    // the accelerators are loaded either way. The test on m_hAccel keeps a second attachment from
    // loading them again.
    CListBox::PreSubclassWindow();
    if (!m_hAccel) {
        HINSTANCE res = AfxFindResourceHandle(MAKEINTRESOURCEW(IDR_HISTORY_ACCEL), RT_ACCELERATOR);
        m_hAccel = ::LoadAcceleratorsW(res, MAKEINTRESOURCEW(IDR_HISTORY_ACCEL));
    }
}

BOOL CiMoxelHistoryCtrl::PreTranslateMessage(MSG* pMsg)
{
    // Only keyboard messages are offered to the table. A match sends its command to this window,
    // and TRUE then keeps the key from being dispatched a second time.
    if (m_hAccel && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
        ::TranslateAcceleratorW(m_hWnd, m_hAccel, pMsg))
        return TRUE;
    return CListBox::PreTranslateMessage(pMsg);
}

int CiMoxelHistoryCtrl::AddLine(CString text, BOOL)
{
    // The limit applies to the whole text before it is split, not to each list line.
    if (text.GetLength() > kMaxLine) text.Truncate(kMaxLine);
    // A list line shows a line break as a box: a text of several lines takes one list line each,
    // without the blank lines before and after it.
    text.Replace(L"\r\n", L"\n");
    // This must follow the replacement of "\r\n"; in the other order one line break would become
    // two. "a\r\n\r\nb\r\n" ends up as the lines "a", "" and "b": blank lines inside the text are
    // kept.
    text.Replace(L'\r', L'\n');
    text.Trim(L"\n");
    int index = -1;
    for (int start = 0;;) {
        const int end = text.Find(L'\n', start);
        // An empty text still adds one blank line, because the loop adds before it tests for the
        // end.
        index = AddString(end < 0 ? text.Mid(start) : text.Mid(start, end - start));
        // A negative index means the list box refused the line. The rest is dropped, lines already
        // added stay, and the caller gets the negative value.
        if (end < 0 || index < 0) break;
        start = end + 1;
    }
    // The newest message is the one to read: bring it into sight.
    if (index >= 0) SetTopIndex(index);
    return index;
}

CString CiMoxelHistoryCtrl::GetAllText() const
{
    CString all, line;
    const int count = GetCount();
    for (int i = 0; i < count; i++) {
        GetText(i, line);
        all += line;
        // The last line gets a line break too; an empty list gives an empty text.
        all += L"\r\n";
    }
    return all;
}

CString CiMoxelHistoryCtrl::GetSelectedLine() const
{
    CString line;
    const int sel = GetCurSel();
    // Without a selection GetCurSel is negative and the result stays empty, which GotoLine turns
    // down.
    if (sel >= 0) GetText(sel, line);
    return line;
}

// "(row,column" with both numbers at least 1; the text between the marks must be a number.
bool CiMoxelHistoryCtrl::ParseCellRef(const CString& line, long& nRow, int& nColumn, bool& bSearchFound)
{
    // Only the first "(" is tried, and the comma and ")" must follow it in that order. "(12,3)
    // search found" gives row 12, column 3 and bSearchFound true.
    const int open = line.Find(L'(');
    if (open < 0) return false;
    const int comma = line.Find(L',', open + 1);
    if (comma < 0) return false;
    const int close = line.Find(L')', comma + 1);
    if (close < 0) return false;
    const CString rowText = line.Mid(open + 1, comma - open - 1).Trim();
    const CString colText = line.Mid(comma + 1, close - comma - 1).Trim();
    // Nine digits at most keep the value within a 32-bit integer. SpanIncluding returns the
    // leading digits, so it differs from the text as soon as a sign, a space or a letter is in it.
    if (rowText.IsEmpty() || colText.IsEmpty() || rowText.SpanIncluding(L"0123456789") != rowText ||
        colText.SpanIncluding(L"0123456789") != colText || rowText.GetLength() > 9 || colText.GetLength() > 9)
        return false;
    // The outputs are written before the range test, so callers may use them only when the result
    // is true.
    nRow = _wtol(rowText);
    nColumn = _wtoi(colText);
    if (nRow < 1 || nColumn < 1) return false;
    bSearchFound = line.Find(L"search found") >= 0;
    return true;
}

bool CiMoxelHistoryCtrl::ParseLineRef(const CString& line, int& nLine)
{
    const int open = line.Find(L'(');
    if (open < 0) return false;
    const int close = line.Find(L')', open + 1);
    if (close < 0) return false;
    const CString number = line.Mid(open + 1, close - open - 1).Trim();
    if (number.IsEmpty() || number.GetLength() > 9 || number.SpanIncluding(L"0123456789") != number) return false;
    nLine = _wtoi(number);
    return nLine >= 1;
}

static CDocument* activeDocument()
{
    CWnd* main = AfxGetMainWnd();
    auto* frame = main ? DYNAMIC_DOWNCAST(CFrameWnd, main) : nullptr;
    if (!frame) return nullptr;
    // With MDI windows this is the active child frame; when there is none, it is the main frame
    // itself.
    CFrameWnd* active = frame->GetActiveFrame();
    return active ? active->GetActiveDocument() : nullptr;
}

bool CiMoxelHistoryCtrl::GotoLine(const CString& line, const CiMoxelGridConnection& grids)
{
    // The jump goes to whichever document is active now; nothing in the line ties it to the
    // document that caused the message.
    CDocument* doc = activeDocument();
    if (!doc || line.IsEmpty()) return false;
    // Without the grid documents' answer a document that carries the grid operations is a grid.
    const bool grid = grids.isGridDoc ? grids.isGridDoc(doc) : dynamic_cast<CiMoxelGridDocOps*>(doc) != nullptr;
    if (grid) {
        long row = 0;
        int column = 0;
        bool searchFound = false;
        if (!ParseCellRef(line, row, column, searchFound)) return false;
        // A "search found" line needs only gotoCell, because its column is used as a grid position
        // directly. Other lines name a document column, which visibleColumnIndex has to translate
        // first.
        if (!grids.gotoCell || (!searchFound && !grids.visibleColumnIndex)) {
            CiMoxelApp::PrintStatus(L"Cannot go to a grid cell: the grid documents are not available.", true, false,
                                    true, true, false);
            return false;
        }
        // Marks count from 1 and gotoCell from 0: "(12,3) search found" goes to position 2, row
        // 11.
        int position = column - 1;
        bool hidden = false;
        if (!searchFound) position = grids.visibleColumnIndex(doc, column, &hidden);
        grids.gotoCell(doc, position, row - 1);
        // A hidden column does not stop the jump; the notice comes after the move and names the
        // column as the message gave it.
        if (hidden) {
            CString notice;
            notice.Format(L"Column index %d is hidden.", column);
            CiMoxelApp::PrintStatus(notice, true, false, false, false, false);
        }
        return true;
    }
    if (auto* text = DYNAMIC_DOWNCAST(CiMoxelEditDoc, doc)) {
        int number = 0;
        if (!ParseLineRef(line, number)) return false;
        text->GotoLine(number);
        POSITION pos = text->GetFirstViewPosition();
        // The focus goes to the document's first view, so the user can type there at once.
        if (CView* view = pos ? text->GetNextView(pos) : nullptr) view->SetFocus();
        return true;
    }
    return false;
}

// Copies the whole list, whatever line is selected.
void CiMoxelHistoryCtrl::OnEditCopy() { sclipcopy(GetAllText()); }

void CiMoxelHistoryCtrl::OnEditClear()
{
    // The core library forgets its last error, so that the same error is reported again.
    PrintError(nullptr);
    ResetContent();
}

void CiMoxelHistoryCtrl::OnGoto() { GotoLine(GetSelectedLine(), CiMoxelApp::GridDocuments()); }

// The command needs "(" as the line's first character. A double click skips this test, and
// GotoLine accepts a mark further along the line.
void CiMoxelHistoryCtrl::OnUpdateGoto(CCmdUI* pCmdUI) { pCmdUI->Enable(GetSelectedLine().Left(1) == L"("); }

void CiMoxelHistoryCtrl::OnHide()
{
    // The list does not hide itself but passes the same command on to the main window.
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_HISTORY_HIDE);
}

void CiMoxelHistoryCtrl::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    CListBox::OnLButtonDblClk(nFlags, point);
    OnGoto();
}

void CiMoxelHistoryCtrl::ShowContextMenu(CPoint screen)
{
    SetFocus();
    auto* appEx = DYNAMIC_DOWNCAST(CWinAppEx, AfxGetApp());
    CContextMenuManager* manager = appEx ? appEx->GetContextMenuManager() : nullptr;
    if (manager) {
        manager->ShowPopupMenu(IDR_HISTORY_MENU, screen.x, screen.y, this, TRUE);
        return;
    }
    // Without the extended application's menu manager the menu is loaded directly. Its first
    // submenu is the popup to show, and its commands go to this window.
    HINSTANCE res = AfxFindResourceHandle(MAKEINTRESOURCEW(IDR_HISTORY_MENU), RT_MENU);
    HMENU menu = ::LoadMenuW(res, MAKEINTRESOURCEW(IDR_HISTORY_MENU));
    if (!menu) return;
    ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

void CiMoxelHistoryCtrl::OnRButtonUp(UINT, CPoint point)
{
    // The button message carries client coordinates, while the menu needs screen coordinates. The
    // base class is not called, so its default handling does not raise a context menu message that
    // would open the menu again.
    ClientToScreen(&point);
    ShowContextMenu(point);
}

void CiMoxelHistoryCtrl::OnContextMenu(CWnd*, CPoint point)
{
    // Both coordinates are -1 when the menu was asked for from the keyboard; it then opens at the
    // list's top left corner.
    if (point.x == -1 && point.y == -1) {
        CRect rc;
        GetWindowRect(&rc);
        point = rc.TopLeft();
    }
    ShowContextMenu(point);
}
