/*
 * Gives a code edit control a margin of line marks, popup completion lists with a tip, and a
 * read-only head and tail. The marks live in one unsorted array holding a line and its start
 * position; OnTextChanged carries them through edits, and the margin looks them up as it paints. A
 * typed character goes through OnChar, which may complete a word or open a list before passing the
 * character to HandleChar, then reselects the entry that fits the word. An open list is tied to
 * the text by m_listAnchor, where that word starts. InitControl creates the helper windows and
 * OnDestroy takes them down.
 */
#include "QSEditCtrlEx.h"

#include <algorithm>
#include <cwctype>

IMPLEMENT_DYNAMIC(CQSIndicatorBar, CWnd)
IMPLEMENT_DYNAMIC(CQSEditCtrlEx, CQSEditCtrl)

namespace {

const UINT kMemberListId = 100;
const int kBarWidth = 21;
const int kIndicatorImageWidth = 17;
const int kIndicatorImageHeight = 13;
const COLORREF kIndicatorMask = 0xFF00FF;
const int kMemberImageWidth = 16;
// A COLORREF is laid out as 0x00BBGGRR, so this mask is pure red, not blue.
const COLORREF kMemberMask = 0x0000FF;
const int kListWidth = 250;
const int kListMaxRows = 15;
// Serves twice: the width of the icon column in a list row and the least row height. The
// 16-pixel-wide image is drawn one pixel in, so it ends at 17 and stays inside the column.
const int kIconArea = 18;

// The heap copy of an item that the list box keeps as its item data.
struct ListItem {
    CString text;
    // The top two bits hold the kind, the low 14 the index of the icon: 0x8005 is kind 2 with
    // image 5.
    WORD data;
};

bool isWordChar(wchar_t c)
{
    return std::iswalnum(c) || c == L'_';
}

bool completesWord(UINT ch)
{
    // wcschr also finds the terminating null, so a zero character would count as a match without
    // the second test.
    return wcschr(L"\r\t ().,;+-*/<>=!?'", (wchar_t)ch) != nullptr && ch != 0;
}

int kindOf(WORD data)
{
    // The WORD widens to a non-negative int, so the result is 0 to 3.
    return data >> 14;
}

} // namespace

// CQSIndicatorBar

BEGIN_MESSAGE_MAP(CQSIndicatorBar, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

BOOL CQSIndicatorBar::Create(CQSEditCtrlEx* ctrl)
{
    // Set before the window exists, because the paint and show handlers that run from here on read
    // it.
    m_ctrl = ctrl;
    CWnd* parent = ctrl->GetParent();
    if (!parent) return FALSE;
    if (!m_images.GetSafeHandle() &&
        !m_images.Create(IDB_QSEDIT_INDICATORS, kIndicatorImageWidth, 0, kIndicatorMask))
        return FALSE;
    RECT rc;
    ctrl->GetWindowRect(&rc);
    parent->ScreenToClient(&rc);
    // The margin is a sibling of the editor, not its child, and starts on the editor's top left
    // corner with the editor's height. It is created hidden.
    if (!CreateEx(WS_EX_STATICEDGE, nullptr, nullptr, WS_CHILD, rc.left, rc.top, kBarWidth, rc.bottom - rc.top,
                  parent->GetSafeHwnd(), nullptr))
        return FALSE;
    // Showing it sends WM_SHOWWINDOW, and OnShowWindow then shifts the editor to the right to make
    // room.
    ShowWindow(SW_SHOW);
    return TRUE;
}

// Rows follow the editor's lines: the first visible line's top, then one line height each.
int CQSIndicatorBar::LineFromY(int y) const
{
    const int first = m_ctrl->GetFirstVisibleLine();
    POINT top = m_ctrl->PosFromChar(m_ctrl->LineIndex(first));
    m_ctrl->ClientToScreen(&top);
    ScreenToClient(&top);
    const int h = std::max(1, m_ctrl->GetTextBlock().GetLineHeight());
    if (y < top.y) return first - 1;
    return first + (y - top.y) / h;
}

BOOL CQSIndicatorBar::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area itself, so erasing first would only add flicker.
    return TRUE;
}

void CQSIndicatorBar::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT rc;
    GetClientRect(&rc);
    ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_3DFACE));
    if (m_ctrl && m_ctrl->GetSafeHwnd()) {
        const int h = std::max(1, m_ctrl->GetTextBlock().GetLineHeight());
        const int count = m_ctrl->GetLineCount();
        int line = m_ctrl->GetFirstVisibleLine();
        POINT top = m_ctrl->PosFromChar(m_ctrl->LineIndex(line));
        m_ctrl->ClientToScreen(&top);
        ScreenToClient(&top);
        // Centres the image in the row: a line height of 16 gives (16 - 13) / 2 = 1 pixel above
        // it. The images of one line share the same spot, so a later one is drawn over an earlier
        // one.
        for (int y = top.y + (h - kIndicatorImageHeight) / 2; y < rc.bottom && line < count; y += h, line++) {
            const BYTE flags = m_ctrl->GetLineIndicators(line);
            if (flags & QSLF_BOOKMARK) m_images.Draw(dc, 0, POINT{0, y}, ILD_TRANSPARENT);
            if (flags & QSLF_BREAKPOINT) m_images.Draw(dc, 1, POINT{0, y}, ILD_TRANSPARENT);
            if (flags & QSLF_MARK3) m_images.Draw(dc, 2, POINT{0, y}, ILD_TRANSPARENT);
        }
    }
    ::EndPaint(m_hWnd, &ps);
}

void CQSIndicatorBar::OnLButtonDown(UINT, CPoint point)
{
    // A click below the last line gives a line number past the end; SetLineIndicator ignores it.
    const int line = LineFromY(point.y);
    if (line >= 0 && m_ctrl->AreBreakpointsEnabled()) m_ctrl->SetLineIndicator(line, QSLF_BREAKPOINT, 2);
}

void CQSIndicatorBar::OnRButtonDown(UINT, CPoint point)
{
    const int line = LineFromY(point.y);
    if (line >= 0 && m_ctrl->AreBookmarksEnabled()) m_ctrl->SetLineIndicator(line, QSLF_BOOKMARK, 2);
}

// The editor moves beside the margin, or back over its place; its other edges stay.
void CQSIndicatorBar::OnShowWindow(BOOL show, UINT status)
{
    CWnd::OnShowWindow(show, status);
    if (!m_ctrl || !m_ctrl->GetSafeHwnd() || !GetParent()) return;
    RECT bar, ctrl;
    GetWindowRect(&bar);
    m_ctrl->GetWindowRect(&ctrl);
    GetParent()->ScreenToClient(&bar);
    GetParent()->ScreenToClient(&ctrl);
    // With a margin from 10 to 31 the editor's left edge goes to 32 when it shows and back to 10
    // when it hides. The right edge stays, so the editor's width changes and its OnSize sets the
    // margin's height again.
    ctrl.left = show ? bar.right + 1 : bar.left;
    m_ctrl->MoveWindow(&ctrl);
}

// CQSEditCtrlEx

BEGIN_MESSAGE_MAP(CQSEditCtrlEx, CQSEditCtrl)
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
    ON_WM_LBUTTONDOWN()
    ON_WM_KILLFOCUS()
    ON_WM_MOUSEWHEEL()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_DRAWITEM()
    ON_MESSAGE(WM_COMPAREITEM, &CQSEditCtrlEx::OnCompareItem)
    ON_MESSAGE(WM_DELETEITEM, &CQSEditCtrlEx::OnDeleteItem)
    ON_NOTIFY_REFLECT(EN_SELCHANGE, &CQSEditCtrlEx::OnSelChangeEx)
    ON_LBN_SELCHANGE(kMemberListId, &CQSEditCtrlEx::OnListSelChange)
    ON_LBN_DBLCLK(kMemberListId, &CQSEditCtrlEx::OnListDblClk)
    ON_COMMAND(ID_QSEDIT_TOGGLE_BREAKPOINT, &CQSEditCtrlEx::OnToggleBreakpoint)
    ON_COMMAND(ID_QSEDIT_CLEAR_BREAKPOINTS, &CQSEditCtrlEx::OnClearBreakpoints)
    ON_COMMAND(ID_QSEDIT_TOGGLE_BOOKMARK, &CQSEditCtrlEx::OnToggleBookmark)
    ON_COMMAND(ID_QSEDIT_PREV_BOOKMARK, &CQSEditCtrlEx::OnPrevBookmark)
    ON_COMMAND(ID_QSEDIT_NEXT_BOOKMARK, &CQSEditCtrlEx::OnNextBookmark)
    ON_COMMAND(ID_QSEDIT_CLEAR_BOOKMARKS, &CQSEditCtrlEx::OnClearBookmarks)
    ON_COMMAND(ID_QSEDIT_TOOLTIP_INFO, &CQSEditCtrlEx::OnTooltipInfo)
    ON_COMMAND(ID_QSEDIT_LIST_MEMBERS, &CQSEditCtrlEx::OnListMembers)
    ON_COMMAND_RANGE(ID_QSEDIT_LIST_OBJECTS, ID_QSEDIT_LIST_OBJECTS, &CQSEditCtrlEx::OnListCommand)
    ON_COMMAND_RANGE(ID_QSEDIT_LIST_FUNCTIONS, ID_QSEDIT_LIST_FUNCTIONS, &CQSEditCtrlEx::OnListCommand)
    ON_COMMAND_RANGE(ID_QSEDIT_LIST_CONSTANTS, ID_QSEDIT_LIST_SHORTHAND, &CQSEditCtrlEx::OnListCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_QSEDIT_TOGGLE_BREAKPOINT, ID_QSEDIT_CLEAR_BREAKPOINTS, &CQSEditCtrlEx::OnUpdateBreakpoints)
    ON_UPDATE_COMMAND_UI_RANGE(ID_QSEDIT_TOGGLE_BOOKMARK, ID_QSEDIT_CLEAR_BOOKMARKS, &CQSEditCtrlEx::OnUpdateBookmarks)
END_MESSAGE_MAP()

CQSEditCtrlEx::CQSEditCtrlEx() = default;

// The window goes while every part of this object is alive: the list's items are freed through
// this object's handlers.
CQSEditCtrlEx::~CQSEditCtrlEx()
{
    if (m_hWnd) DestroyWindow();
}

// Each part is created only if it does not exist yet, so a call after a failure carries on with
// what is still missing. The popup must come before the list, which is its child.
BOOL CQSEditCtrlEx::InitControl(BOOL readProfile)
{
    if (!CQSEditCtrl::InitControl(readProfile)) return FALSE;
    if (!m_indicatorBar.GetSafeHwnd() && !m_indicatorBar.Create(this)) return FALSE;
    const RECT none = {0, 0, 0, 0};
    if (!m_memberPopup.GetSafeHwnd() && !m_memberPopup.Create(0, none, this)) return FALSE;
    // Owner-drawn without LBS_HASSTRINGS, the list box stores the pointer given to AddString
    // instead of a string. LBS_SORT then has to ask OnCompareItem for the order, and drawing and
    // freeing go through OnDrawItem and OnDeleteItem.
    if (!m_memberList.GetSafeHwnd() &&
        !m_memberList.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT |
                                 LBS_OWNERDRAWFIXED,
                             none, &m_memberPopup, kMemberListId))
        return FALSE;
    if (!m_memberImages.GetSafeHandle() && !m_memberImages.Create(IDB_QSEDIT_MEMBERS, kMemberImageWidth, 0, kMemberMask))
        return FALSE;
    if (!m_tip.GetSafeHwnd() && !m_tip.Create(this)) return FALSE;
    m_firstVisibleLine = GetFirstVisibleLine();
    return TRUE;
}

void CQSEditCtrlEx::SetEditFont(LPCWSTR face, int height)
{
    CQSEditCtrl::SetEditFont(face, height);
    // The line height sets the spacing of the margin's rows, so a new font moves the marks.
    RepaintIndicators();
}

void CQSEditCtrlEx::ResetContent()
{
    CQSEditCtrl::ResetContent();
    // Only the kinds that are switched on are cleared here; QSLF_MARK3 is never in this mask.
    BYTE mask = 0;
    if (AreBreakpointsEnabled()) mask |= QSLF_BREAKPOINT;
    if (AreBookmarksEnabled()) mask |= QSLF_BOOKMARK;
    ClearIndicators(mask);
}

void CQSEditCtrlEx::RepaintIndicators()
{
    if (m_indicatorBar.GetSafeHwnd()) {
        m_indicatorBar.Invalidate(FALSE);
        // Paints at once instead of leaving it to a WM_PAINT that waits until the message queue is
        // empty.
        m_indicatorBar.UpdateWindow();
    }
}

// Indicators

int CQSEditCtrlEx::FindLineRecord(int line) const
{
    // The array is in no particular order, so the search is linear. The other methods keep at most
    // one record per line, which makes the first match the only one.
    for (int i = 0; i < (int)m_lineFlags.GetSize(); i++)
        if (m_lineFlags[i].nLine == line) return i;
    return -1;
}

BYTE CQSEditCtrlEx::GetLineIndicators(int line)
{
    const int i = FindLineRecord(line);
    return i < 0 ? 0 : m_lineFlags[i].nFlags;
}

// For an existing record op 0 clears the mask's bits, 1 sets them and any other value flips them;
// a new record is made only for 1 or 2. Line -1 stands for the caret's line, and a line outside
// the text is ignored. Flipping the breakpoint on a line that also has a bookmark leaves the
// bookmark alone.
void CQSEditCtrlEx::SetLineIndicator(int line, BYTE mask, int op)
{
    if (line == -1) line = LineFromChar(-1);
    if (line < 0 || line >= GetLineCount()) return;
    const int i = FindLineRecord(line);
    if (i >= 0) {
        BYTE& flags = m_lineFlags[i].nFlags;
        flags = op == 0 ? BYTE(flags & ~mask) : op == 1 ? BYTE(flags | mask) : BYTE(flags ^ mask);
        // A record without flags is removed, so the array holds marked lines only.
        if (flags == 0) m_lineFlags.RemoveAt(i);
    } else if ((op == 1 || op == 2) && mask != 0) {
        m_lineFlags.Add(QSLINEFLAGS{line, LineIndex(line), mask});
    }
    RepaintIndicators();
}

void CQSEditCtrlEx::ClearIndicators(BYTE mask)
{
    // Runs from the end so that RemoveAt does not shift a record that is still to be visited.
    for (int i = (int)m_lineFlags.GetSize() - 1; i >= 0; i--) {
        m_lineFlags[i].nFlags = BYTE(m_lineFlags[i].nFlags & ~mask);
        if (m_lineFlags[i].nFlags == 0) m_lineFlags.RemoveAt(i);
    }
    RepaintIndicators();
}

void CQSEditCtrlEx::SetIndicatorsDisabled(BYTE mask, BOOL enable)
{
    // The field holds what is switched off, so enabling clears bits. Marks already set stay in the
    // array and the margin still draws them.
    m_disabledIndicators = enable ? BYTE(m_disabledIndicators & ~mask) : BYTE(m_disabledIndicators | mask);
}

void CQSEditCtrlEx::GetLineFlags(CQSLINEFLAGSArray& flags) const
{
    flags.RemoveAll();
    for (int i = 0; i < (int)m_lineFlags.GetSize(); i++) flags.Add(m_lineFlags[i]);
}

// Empty records are dropped and two records of one line become one. A record of a line the text
// does not have (yet: a document may load its marks before its text) is kept as given.
void CQSEditCtrlEx::SetLineFlags(const CQSLINEFLAGSArray& flags)
{
    // The argument must be another array than m_lineFlags, which is emptied before the argument is
    // read.
    m_lineFlags.RemoveAll();
    for (int i = 0; i < (int)flags.GetSize(); i++) {
        // For a line the text has, the position is worked out afresh and the given nPos is
        // ignored; nPos is used only for a line past the end.
        const QSLINEFLAGS& f = flags[i];
        if (f.nFlags == 0 || f.nLine < 0) continue;
        const int at = FindLineRecord(f.nLine);
        if (at >= 0)
            m_lineFlags[at].nFlags |= f.nFlags;
        else
            m_lineFlags.Add(QSLINEFLAGS{f.nLine, f.nLine < GetLineCount() ? LineIndex(f.nLine) : f.nPos, f.nFlags});
    }
    RepaintIndicators();
}

void CQSEditCtrlEx::ShowIndicatorBar(BOOL show)
{
    // The change of visibility reaches the margin's OnShowWindow, which moves the editor to match.
    if (m_indicatorBar.GetSafeHwnd()) m_indicatorBar.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

BOOL CQSEditCtrlEx::IsIndicatorBarVisible() const
{
    return m_indicatorBar.GetSafeHwnd() && m_indicatorBar.IsWindowVisible();
}

void CQSEditCtrlEx::MarkLine(int line)
{
    // Op 1 sets the mark, so marking a line twice does not remove it as a toggle would.
    if (AreBookmarksEnabled()) SetLineIndicator(line, QSLF_BOOKMARK, 1);
}

// Each record keeps the position of its line's first character through the edit, then takes the
// line that now holds that position; records that meet on one line are merged.
void CQSEditCtrlEx::OnTextChanged(BOOL deleted, int start, int end)
{
    if (start == end) return;
    // The text has already changed when this runs: start and end bound what was inserted or
    // deleted, while the line lookups below answer for the new text.
    const int length = end - start;
    bool lineChanged = false;
    for (int i = (int)m_lineFlags.GetSize() - 1; i >= 0; i--) {
        QSLINEFLAGS& rec = m_lineFlags[i];
        int p = rec.nPos;
        if (deleted) {
            // A mark goes only if the deletion starts more than one character before its line and
            // runs past the line's start. For a line at 10, deleting 5 to 15 drops the mark;
            // deleting 9 to 15 keeps it and moves it to 9, on the joined line.
            if (start < p - 1 && end > p) {
                m_lineFlags.RemoveAt(i);
                lineChanged = true;
                continue;
            }
            // A position after the deletion moves back by its length, but not before its start:
            // deleting 2 to 6 takes 10 to 6.
            if (p > start) p = std::max(start, p - length);
        } else if (p >= start) {
            // Text inserted right at the line's start pushes the mark along too, so a line break
            // typed in front of a marked line leaves the mark with its text, one line down.
            p += length;
        }
        const int line = LineFromChar(std::min(p, GetTextLength()));
        if (line != rec.nLine) lineChanged = true;
        rec.nLine = line;
        // Goes back to the line's first character: three letters typed at a line start of 10 give
        // p = 13, still on that line, and 10 is stored again.
        rec.nPos = LineIndex(line);
    }
    // If no record changed its line, no two can have met, so the comparison of all pairs is
    // skipped.
    if (lineChanged)
        for (int i = 0; i < (int)m_lineFlags.GetSize(); i++)
            for (int j = (int)m_lineFlags.GetSize() - 1; j > i; j--)
                if (m_lineFlags[j].nLine == m_lineFlags[i].nLine) {
                    m_lineFlags[i].nFlags |= m_lineFlags[j].nFlags;
                    m_lineFlags.RemoveAt(j);
                }
    if (lineChanged || length >= 2) RepaintIndicators();
    // The control's own edits move the marks as well, but they are not the user's changes.
    if (m_bOwnChange) return;
    SetModified(TRUE);
    SetDocumentModified();
}

void CQSEditCtrlEx::GotoNextBookmark()
{
    // A whole-text replacement (SetText) does not move the records: lines past the end are skipped.
    const int caretLine = LineFromChar(-1), lines = GetLineCount();
    int best = -1, first = -1;
    for (int i = 0; i < (int)m_lineFlags.GetSize(); i++) {
        const QSLINEFLAGS& f = m_lineFlags[i];
        if (!(f.nFlags & QSLF_BOOKMARK) || f.nLine == caretLine || f.nLine >= lines) continue;
        if (f.nLine > caretLine && (best < 0 || f.nLine < best)) best = f.nLine;
        if (f.nLine < caretLine && (first < 0 || f.nLine < first)) first = f.nLine;
    }
    const int line = best >= 0 ? best : first;
    if (line >= 0) GoToLine(line, 0);
}

void CQSEditCtrlEx::GotoPrevBookmark()
{
    const int caretLine = LineFromChar(-1), lines = GetLineCount();
    int best = -1, last = -1;
    for (int i = 0; i < (int)m_lineFlags.GetSize(); i++) {
        const QSLINEFLAGS& f = m_lineFlags[i];
        if (!(f.nFlags & QSLF_BOOKMARK) || f.nLine == caretLine || f.nLine >= lines) continue;
        if (f.nLine < caretLine && f.nLine > best) best = f.nLine;
        if (f.nLine > caretLine && f.nLine > last) last = f.nLine;
    }
    const int line = best >= 0 ? best : last;
    if (line >= 0) GoToLine(line, 0);
}

// Read-only head and tail

CHARRANGE CQSEditCtrlEx::GetEditableRange()
{
    // A negative cpMin tells IsProtectedChange and OnEditEvent that there is no read-only part at
    // all.
    if (m_readOnlyHead < 1 && m_readOnlyTail < 1) return CHARRANGE{-1, 0};
    // A text of 100 characters with a head of 10 and a tail of 5 gives 10 to 95.
    return CHARRANGE{m_readOnlyHead, GetTextLength() - m_readOnlyTail};
}

// The console's rule: e - 2 is the last editable position (the range's end lies past the prompt
// line's break), Enter may open a line at either edge.
BOOL CQSEditCtrlEx::IsProtectedChange(ENPROTECTED* change, LRESULT* result)
{
    const CHARRANGE range = GetEditableRange();
    const int s = range.cpMin, e = range.cpMax;
    BOOL refuse = FALSE;
    if (s >= 0 && e >= 0) {
        if (e == 0) {
            refuse = TRUE;
        } else {
            const int a = std::min(change->chrg.cpMin, change->chrg.cpMax);
            const int b = std::max(change->chrg.cpMin, change->chrg.cpMax);
            const bool enter = change->msg == WM_CHAR && change->wParam == VK_RETURN && a == b && (a == e || a == s - 2);
            // With a range of 10 to 95 the last editable position is 93: a change of 20 to 30
            // passes, one of 90 to 95 is refused. The cases below can only loosen this result, not
            // tighten it.
            const BOOL general = !enter && (a < s || b > e - 2);
            const bool isDelete = change->msg == WM_CUT || (change->msg == WM_KEYDOWN && change->wParam == VK_DELETE);
            const bool isBack = change->msg == WM_KEYDOWN && change->wParam == VK_BACK;
            const int lineStart = LineIndex(LineFromChar(a));
            refuse = general;
            if (isDelete) {
                // Cutting and deleting may reach past e - 2 up to e itself, so 90 to 95 passes
                // here although typing over it would not. A range of two characters or fewer gets
                // no such exception.
                if (b <= e && a >= s && (a < e - 2 || a == lineStart) && e - s > 2) refuse = FALSE;
            } else if (isBack && b <= e && a >= s - 1) {
                // Backspace may start one position before s and end as late as e, provided the
                // change starts one past its line's start or the line at its end is empty. In a
                // range of two characters or fewer the general rule stands.
                if (a == lineStart + 1 || LineLength(b) == 0) refuse = e - s > 2 ? FALSE : general;
            }
        }
    }
    if (result) *result = refuse;
    return refuse;
}

void CQSEditCtrlEx::OnEditEvent(int)
{
    const CHARRANGE range = GetEditableRange();
    if (range.cpMin < 0 || range.cpMax < 0) return;
    CHARRANGE sel;
    GetSelRange(sel);
    const int a = std::min(sel.cpMin, sel.cpMax), b = std::max(sel.cpMin, sel.cpMax);
    if (a == b) return;
    // Cuts the selection down to its editable part before the edit: with a range of 10 to 95,
    // selecting 0 to 40 becomes 10 to 40. A selection with nothing editable in it is left as it
    // is.
    const int from = std::max(a, (int)range.cpMin), to = std::min(b, (int)range.cpMax - 2);
    if (from < to && (from != a || to != b)) SetSel(from, to);
}

// Language services

BOOL CQSEditCtrlEx::ParseExpression(LPWSTR text, int pos, QSEXPRINFO& expr)
{
    CQSFormater* formatter = GetFormatter();
    return formatter ? formatter->ParseExpression(text, pos, expr) : FALSE;
}

void CQSEditCtrlEx::FillMemberList(QSEXPRINFO& expr, int kind)
{
    CQSINLINEITEMINFOArray items;
    GetMemberNames(expr, items, kind);
    for (int i = 0; i < (int)items.GetSize(); i++) {
        auto* item = new ListItem{items[i].sText, items[i].nData};
        // The list box owns the item once it is added and OnDeleteItem frees it. A negative result
        // means it was not taken, so it is freed here.
        if (m_memberList.AddString(reinterpret_cast<LPCWSTR>(item)) < 0) delete item;
    }
}

void CQSEditCtrlEx::GetMemberNames(QSEXPRINFO&, CQSINLINEITEMINFOArray& items, int kind)
{
    CQSFormater* formatter = GetFormatter();
    // Names are supplied only for kind 3, which the functions command asks for and OnListMembers
    // falls back on. Any other kind adds nothing here, and OpenList shows no window for an empty
    // list.
    if (kind != 3 || !formatter) return;
    CStringArray names;
    formatter->GetNames(names);
    for (int i = 0; i < (int)names.GetSize(); i++) items.Add(QSMakeInlineItem(names[i], 3));
}

CString CQSEditCtrlEx::GetMemberTip(QSEXPRINFO& expr)
{
    CQSFormater* formatter = GetFormatter();
    return formatter ? formatter->GetNameDescription(expr.sMember, expr.sObject) : CString();
}

BOOL CQSEditCtrlEx::ParseExpressionAt(QSEXPRINFO& expr, BOOL insertDot, int pos, int* lineStart)
{
    // An explicit position is walked left to a word character before parsing: in "foo(" position 3
    // becomes 2, the last letter of the name. The caret's position, chosen by -1, is used as it
    // stands.
    const bool explicitPos = pos != -1;
    if (!explicitPos) {
        CHARRANGE sel;
        GetSelRange(sel);
        pos = std::min(sel.cpMin, sel.cpMax);
    }
    const int line = LineFromChar(pos);
    // Only this one line is parsed, so offsets in expr count from its start. Callers add lineStart
    // to get positions in the text.
    const int start = LineIndex(line);
    if (lineStart) *lineStart = start;
    CString text;
    GetRangeText(text, start, start + LineLength(start));
    std::wstring copy(text.GetString(), (size_t)text.GetLength());
    int at = std::clamp(pos - start, 0, (int)copy.size());
    if (insertDot) {
        // The typed dot is not in the document yet, because OnChar asks before handing the
        // character on. Putting it into the copy lets "obj" with the caret at 3 be parsed as
        // "obj." at 4.
        copy.insert((size_t)at, 1, L'.');
        at++;
    } else if (explicitPos) {
        while (at > 0 && (at >= (int)copy.size() || !isWordChar(copy[(size_t)at]))) at--;
    }
    return ParseExpression(copy.data(), at, expr);
}

// Member lists

CString CQSEditCtrlEx::GetCurrentWord() const
{
    if (m_listAnchor < 0 || m_listAnchor > GetTextLength()) return CString();
    const int lineStart = LineIndex(LineFromChar(m_listAnchor));
    const int lineEnd = lineStart + LineLength(lineStart);
    int end = m_listAnchor;
    const CRchTextBlock& block = GetTextBlock();
    while (end < lineEnd) {
        const wchar_t c = block.GetCharAt(end);
        // Dots belong to the word, so with the anchor on the "a" of "a.len + 1" the word is
        // "a.len". The scan goes to the right from the anchor wherever the caret stands.
        if (!isWordChar(c) && c != L'.') break;
        end++;
    }
    CString word;
    GetRangeText(word, m_listAnchor, end);
    return word;
}

// Finds the first entry, in list order, that begins with the word, ignoring case. An empty word
// gives -1, so no entry is selected until something has been typed.
int CQSEditCtrlEx::FindListItem(LPCWSTR word) const
{
    const size_t length = word ? wcslen(word) : 0;
    if (length == 0 || !m_memberList.GetSafeHwnd()) return -1;
    for (int i = 0; i < m_memberList.GetCount(); i++) {
        const auto* item = static_cast<const ListItem*>(m_memberList.GetItemDataPtr(i));
        if (item && (size_t)item->text.GetLength() >= length && _wcsnicmp(item->text, word, length) == 0) return i;
    }
    return -1;
}

int CQSEditCtrlEx::GetListItemData(int index) const
{
    if (index < 0 || !m_memberList.GetSafeHwnd() || index >= m_memberList.GetCount()) return -1;
    const auto* item = static_cast<const ListItem*>(m_memberList.GetItemDataPtr(index));
    return item ? (int)item->data : -1;
}

void CQSEditCtrlEx::HideLists()
{
    if (m_memberPopup.GetSafeHwnd()) m_memberPopup.ShowWindow(SW_HIDE);
    // Emptying the list frees every ListItem through OnDeleteItem, so no pointer to an item may be
    // used after this call.
    if (m_memberList.GetSafeHwnd()) m_memberList.ResetContent();
    if (m_tip.GetSafeHwnd()) m_tip.ShowWindow(SW_HIDE);
    m_listAnchor = -1;
}

BOOL CQSEditCtrlEx::OpenList(int anchor, LPCWSTR prefix)
{
    const int count = m_memberList.GetSafeHwnd() ? m_memberList.GetCount() : 0;
    // An empty list leaves the anchor and the windows untouched.
    if (count <= 0) return FALSE;
    m_listAnchor = anchor;
    m_memberList.SetFont(&m_font, FALSE);
    const int itemHeight = std::max(GetCharHeight(), kIconArea);
    m_memberList.SetItemHeight(0, (UINT)itemHeight);
    // The two extra pixels are for the list's border. Twenty entries at 18 pixels show 15 rows: 18
    // * 15 + 2 = 272.
    const int height = itemHeight * std::min(count, kListMaxRows) + 2;
    POINT at = PosFromChar(anchor);
    ClientToScreen(&at);
    const int lineBottom = at.y + GetCharHeight() + 1;
    // The list goes below the line if it fits on the screen, else above it, and the tip takes the
    // other side so that they do not cover each other. On a screen 1080 high, a line bottom at 900
    // and a height of 272 make 1172, so the list goes above.
    const bool below = lineBottom + height <= ::GetSystemMetrics(SM_CYSCREEN);
    const int y = below ? lineBottom : at.y - height - 1;
    if (below)
        m_tip.SetPosition(at.x, at.y, TRUE);
    else
        m_tip.SetPosition(at.x, lineBottom, FALSE);
    m_memberList.MoveWindow(0, 0, kListWidth, height, FALSE);
    // SWP_NOACTIVATE leaves the focus in the editor, so typing goes on there while the list is
    // open.
    m_memberPopup.SetWindowPos(&CWnd::wndTop, at.x, y, kListWidth, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    const int item = (prefix && *prefix) ? FindListItem(prefix) : -1;
    // With no match the selection is cleared; CompleteWord then has no text to insert and leaves
    // what was typed.
    m_memberList.SetCurSel(item);
    if (item >= 0)
        OnListSelChange();
    else
        m_tip.ShowWindow(SW_HIDE);
    return TRUE;
}

int CQSEditCtrlEx::ShowMemberList(BOOL insertDot, int kind)
{
    // Clears out the old entries first, since FillMemberList only adds. A result of 0 tells OnChar
    // to go on and insert the character.
    HideLists();
    QSEXPRINFO expr;
    int lineStart = 0;
    if (ParseExpressionAt(expr, insertDot, -1, &lineStart)) {
        FillMemberList(expr, kind);
        OpenList(lineStart + expr.nMemberStart, expr.sMember);
        return 0;
    }
    FillMemberList(expr, kind);
    CHARRANGE sel;
    GetSelRange(sel);
    const BOOL shown = OpenList(std::min(sel.cpMin, sel.cpMax), L"");
    // The list of what may stand here opens, but a typed dot is never taken by it: it was lost
    // where no expression stands before it (in a text, a number, a second dot).
    return insertDot ? 0 : shown;
}

// The anchor of a list: the member at the caret, or the caret itself.
static int anchorOf(const QSEXPRINFO& expr, int lineStart, const CHARRANGE& sel)
{
    return expr.nMemberStart >= 0 ? lineStart + expr.nMemberStart : std::min(sel.cpMin, sel.cpMax);
}

void CQSEditCtrlEx::ShowList(int kind)
{
    HideLists();
    QSEXPRINFO expr;
    int lineStart = 0;
    ParseExpressionAt(expr, FALSE, -1, &lineStart);
    CHARRANGE sel;
    GetSelRange(sel);
    const int anchor = anchorOf(expr, lineStart, sel);
    // The anchor is already worked out, so the entry chosen still replaces the word at the caret,
    // while the list is filled without reference to the object or member found there.
    expr.sObject.Empty();
    expr.sMember.Empty();
    FillMemberList(expr, kind);
    OpenList(anchor, L"");
}

void CQSEditCtrlEx::OnListMembers()
{
    HideLists();
    QSEXPRINFO expr;
    int lineStart = 0;
    const BOOL parsed = ParseExpressionAt(expr, FALSE, -1, &lineStart);
    // Where an expression is found its members are listed, otherwise the names of kind 3.
    FillMemberList(expr, parsed ? 0 : 3);
    CHARRANGE sel;
    GetSelRange(sel);
    OpenList(anchorOf(expr, lineStart, sel), expr.sMember);
}

void CQSEditCtrlEx::OnListCommand(UINT id)
{
    switch (id) {
    case ID_QSEDIT_LIST_OBJECTS: ShowList(0); break;
    case ID_QSEDIT_LIST_FUNCTIONS: ShowList(3); break;
    case ID_QSEDIT_LIST_CONSTANTS: ShowList(4); break;
    case ID_QSEDIT_LIST_KEYWORDS: ShowList(5); break;
    case ID_QSEDIT_LIST_OPERATORS: ShowList(6); break;
    case ID_QSEDIT_LIST_SHORTHAND: ShowList(7); break;
    case ID_QSEDIT_LIST_MEMBERS: OnListMembers(); break;
    default: break;
    }
}

void CQSEditCtrlEx::CompleteWord(BOOL hide)
{
    const int sel = m_memberList.GetSafeHwnd() ? m_memberList.GetCurSel() : -1;
    const auto* item = sel >= 0 ? static_cast<const ListItem*>(m_memberList.GetItemDataPtr(sel)) : nullptr;
    // The text is copied because HideLists frees the item it belongs to.
    const CString text = item ? item->text : CString();
    const int anchor = m_listAnchor;
    if (hide) HideLists();
    // HideLists resets the anchor, but GetCurrentWord and the replacement below still need it.
    m_listAnchor = anchor;
    if (!text.IsEmpty() && anchor >= 0) {
        // The whole word is replaced, also the part to the right of the caret: an anchor of 104
        // and the word "len" select 104 to 107.
        SetSel(anchor, anchor + GetCurrentWord().GetLength());
        ReplaceSel(text, TRUE);
    }
    if (hide) m_listAnchor = -1;
}

void CQSEditCtrlEx::ReplaceCurrentWord(LPCWSTR text)
{
    if (m_listAnchor < 0 || !text) return;
    SetSel(m_listAnchor, m_listAnchor + GetCurrentWord().GetLength());
    ReplaceSel(text, TRUE);
}

void CQSEditCtrlEx::OnListSelChange()
{
    const int sel = m_memberList.GetCurSel();
    const auto* item = sel >= 0 ? static_cast<const ListItem*>(m_memberList.GetItemDataPtr(sel)) : nullptr;
    if (!item) {
        m_tip.ShowWindow(SW_HIDE);
        return;
    }
    QSEXPRINFO expr;
    // Supplies the object the member belongs to; the member itself is then overwritten, so that
    // the tip describes the highlighted entry rather than the letters typed so far.
    ParseExpressionAt(expr, FALSE, -1, nullptr);
    expr.sMember = item->text;
    const CString tip = GetMemberTip(expr);
    if (tip.IsEmpty())
        m_tip.ShowWindow(SW_HIDE);
    else
        m_tip.ShowTip(tip);
}

void CQSEditCtrlEx::OnListDblClk()
{
    CompleteWord(TRUE);
}

// Quick info: the member at the caret, else (asked for, not typing) the enclosing calls leftwards.
void CQSEditCtrlEx::ShowQuickInfo(BOOL typing)
{
    QSEXPRINFO expr;
    int lineStart = 0;
    CString tip;
    BOOL parsed = ParseExpressionAt(expr, FALSE, -1, &lineStart);
    if (parsed) tip = GetMemberTip(expr);
    while (!typing && tip.IsEmpty() && expr.nMemberStart > 0) {
        // Steps to just before the member that had no tip. In "outer(inner(x" with the caret at x
        // this lands on the parenthesis at 11, from which ParseExpressionAt walks back to the last
        // letter of "inner"; failing that, the next round reaches "outer". The search does not
        // leave the line.
        const int pos = lineStart + expr.nMemberStart - 1;
        if (pos <= lineStart) break;
        parsed = ParseExpressionAt(expr, FALSE, pos, &lineStart);
        if (parsed) tip = GetMemberTip(expr);
    }
    if (tip.IsEmpty() || expr.nMemberStart < 0) {
        m_tip.ShowWindow(SW_HIDE);
        return;
    }
    POINT at = PosFromChar(lineStart + expr.nMemberStart);
    ClientToScreen(&at);
    m_tip.SetPosition(at.x, at.y + GetCharHeight() + 1, FALSE);
    m_tip.ShowTip(tip);
}

void CQSEditCtrlEx::OnTooltipInfo()
{
    ShowQuickInfo(FALSE);
    // The next move of the caret closes the tip through OnSelChangeEx.
    m_closeTipOnCaretMove = TRUE;
}

// Typing, keys and mouse with lists

void CQSEditCtrlEx::OnChar(UINT ch, UINT repeat, UINT flags)
{
    OnEditEvent(1);
    CHARRANGE sel;
    GetSelRange(sel);
    // Read before CompleteWord, which resets the anchor. A dot typed right at the anchor opens no
    // new list.
    const bool atAnchor = std::min(sel.cpMin, sel.cpMax) == m_listAnchor;
    bool holdBack = false;
    if (IsListVisible() && completesWord(ch)) {
        CompleteWord(TRUE);
        // An Enter that closes the list is swallowed. Other completing characters are still
        // inserted after the word: "le" with "len" selected and then "(" gives "len(".
        holdBack = ch == L'\r';
    }
    if (ch == L'.') {
        if (!atAnchor && ShowMemberList(TRUE, 0) != 0) holdBack = true;
    } else if (ch == VK_ESCAPE) {
        HideLists();
    } else if (ch == L' ' || ch == L'(') {
        // Asked for before the character goes in, while the caret still stands right behind the
        // name.
        ShowQuickInfo(TRUE);
    }
    if (!holdBack) HandleChar(ch, repeat, flags);
    const BOOL tipWord = ch == L' ' || ch == L'(';
    if (IsListVisible()) {
        if (ch != L'.' && !std::iswalnum((wint_t)ch) && ch != VK_BACK) {
            m_closeTipOnCaretMove = tipWord;
            return;
        }
        // The word has just changed, so the selection moves to the entry that now fits, or to
        // none.
        m_memberList.SetCurSel(FindListItem(GetCurrentWord()));
        OnListSelChange();
    }
    // Set only after HandleChar: its own caret move would otherwise use up the flag and close the
    // tip this character has just opened.
    m_closeTipOnCaretMove = tipWord;
}

void CQSEditCtrlEx::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_DELETE) OnEditEvent(3);
    if (key == VK_BACK) OnEditEvent(4);
    // These keys move through the list and do not reach the editor, whose caret would leave the
    // word and so close the list.
    if (IsListVisible() && (key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN)) {
        const int before = m_memberList.GetCurSel();
        m_memberList.SendMessage(WM_KEYDOWN, key, MAKELPARAM(repeat, flags));
        if (m_memberList.GetCurSel() != before) OnListSelChange();
        return;
    }
    CQSEditCtrl::OnKeyDown(key, repeat, flags);
    // Delete produces no WM_CHAR, so the list is matched to the shortened word here; Backspace
    // does produce one and is handled in OnChar.
    if (key == VK_DELETE && IsListVisible()) {
        m_memberList.SetCurSel(FindListItem(GetCurrentWord()));
        OnListSelChange();
    }
}

void CQSEditCtrlEx::OnLButtonDown(UINT flags, CPoint point)
{
    OnEditEvent(5);
    CQSEditCtrl::OnLButtonDown(flags, point);
}

// Cut and paste reach the base's handling here, before any message map.
LRESULT CQSEditCtrlEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CUT) OnEditEvent(5);
    if (message == WM_PASTE) OnEditEvent(1);
    return CQSEditCtrl::WindowProc(message, wParam, lParam);
}

void CQSEditCtrlEx::OnKillFocus(CWnd* next)
{
    CQSEditCtrl::OnKillFocus(next);
    const HWND to = next ? next->GetSafeHwnd() : nullptr;
    // Clicking an entry gives the list the focus. Hiding it then would free the entries before a
    // double click could complete the word.
    if (to != m_hWnd && to != m_memberList.GetSafeHwnd() && to != m_memberPopup.GetSafeHwnd()) HideLists();
}

BOOL CQSEditCtrlEx::OnMouseWheel(UINT, short delta, CPoint)
{
    UINT perNotch = 3;
    if (!::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0)) perNotch = 3;
    // Counts whole notches: a delta of -240 at 3 lines a notch gives -6, hence six steps down.
    // Less than a notch gives 0 and scrolls nothing.
    const int n = (int)perNotch * (delta / WHEEL_DELTA);
    if (n == 0) return TRUE;
    UINT code;
    // The page setting, WHEEL_PAGESCROLL, is UINT_MAX and turns into -1 as an int, so the loop
    // below scrolls one page a notch. The sign of n is then reversed, which is why the direction
    // is taken from delta.
    if (perNotch > 1000)
        code = delta > 0 ? SB_PAGEUP : SB_PAGEDOWN;
    else
        code = delta > 0 ? SB_LINEUP : SB_LINEDOWN;
    CWnd& target = IsListVisible() ? static_cast<CWnd&>(m_memberList) : static_cast<CWnd&>(*this);
    for (int i = 0; i < std::abs(n); i++) target.SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0), 0);
    return TRUE;
}

// The margin follows a scroll when the editor paints; while an edit is pending it waits for the
// paint after it.
void CQSEditCtrlEx::OnPaint()
{
    const int first = GetFirstVisibleLine();
    const int scroll = GetScrollPos().y;
    // Both values are compared because a scroll by a few pixels can leave the first visible line
    // the same.
    if ((first != m_firstVisibleLine || scroll != m_scrollSeen) && m_indicatorBar.GetSafeHwnd()) {
        m_firstVisibleLine = first;
        m_scrollSeen = scroll;
        m_indicatorBar.Invalidate(FALSE);
        // When this is skipped the margin stays invalid and is painted by a later WM_PAINT.
        if (!m_bChangePending && !m_bColoring && !m_bSuppressColoring) m_indicatorBar.UpdateWindow();
    }
    CRchRichEditCtrl::OnPaint();
}

void CQSEditCtrlEx::OnSize(UINT type, int cx, int cy)
{
    CQSEditCtrl::OnSize(type, cx, cy);
    if (!m_indicatorBar.GetSafeHwnd()) return;
    RECT client, bar;
    GetClientRect(&client);
    m_indicatorBar.GetWindowRect(&bar);
    // The margin keeps its place and width; only its height follows the editor.
    m_indicatorBar.SetWindowPos(nullptr, 0, 0, bar.right - bar.left, client.bottom - client.top + 2,
                                SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The list's items are freed while this object can still answer WM_DELETEITEM.
void CQSEditCtrlEx::OnDestroy()
{
    HideLists();
    m_memberList.DestroyWindow();
    m_memberPopup.DestroyWindow();
    m_tip.DestroyWindow();
    // The margin is a child of the editor's parent, so it would not go away with this window by
    // itself.
    m_indicatorBar.DestroyWindow();
    CQSEditCtrl::OnDestroy();
}

void CQSEditCtrlEx::OnSelChangeEx(NMHDR* notify, LRESULT* result)
{
    CQSEditCtrl::OnSelChange(notify, result);
    if (m_bColoring || m_bMarkerUpdate) return;
    if (IsListVisible()) {
        CHARRANGE sel;
        GetSelRange(sel);
        const int a = std::min(sel.cpMin, sel.cpMax), b = std::max(sel.cpMin, sel.cpMax);
        // The selection must stay within the word: with the anchor at 104 and the word "len", 104
        // to 107 keeps the list open, while 103 or 108 closes it.
        if (a < m_listAnchor || b > m_listAnchor + GetCurrentWord().GetLength()) HideLists();
    }
    if (m_closeTipOnCaretMove) {
        m_tip.ShowWindow(SW_HIDE);
        m_closeTipOnCaretMove = FALSE;
    }
}

// List items

void CQSEditCtrlEx::OnDrawItem(int id, LPDRAWITEMSTRUCT dis)
{
    if (id != (int)kMemberListId || dis->itemID == (UINT)-1) return;
    const auto* item = reinterpret_cast<const ListItem*>(dis->itemData);
    if (!item) return;
    HDC dc = dis->hDC;
    const RECT& rc = dis->rcItem;
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    const int kind = kindOf(item->data);
    // Kind 0 takes the system's text colour; kinds 1 to 3 take entries 0 to 2 of m_itemColors.
    COLORREF text = kind ? m_itemColors[kind - 1] : ::GetSysColor(COLOR_WINDOWTEXT);
    COLORREF back = ::GetSysColor(COLOR_WINDOW);
    if (selected) {
        text = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
        back = ::GetSysColor(COLOR_HIGHLIGHT);
    }
    HGDIOBJ oldFont = ::SelectObject(dc, m_font.GetSafeHandle() ? (HGDIOBJ)m_font.GetSafeHandle() : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetTextColor(dc, text);
    ::SetBkColor(dc, back);
    // The highlight covers the text column only; the icon column is filled with the window colour
    // below, even in a selected row.
    RECT textRect = {rc.left + kIconArea, rc.top, rc.right, rc.bottom};
    ::ExtTextOutW(dc, textRect.left + 2, rc.top, ETO_OPAQUE | ETO_CLIPPED, &textRect, item->text, item->text.GetLength(),
                  nullptr);
    if (dis->itemState & ODS_FOCUS) ::DrawFocusRect(dc, &textRect);
    RECT icon = {rc.left, rc.top, rc.left + kIconArea, rc.bottom};
    ::FillRect(dc, &icon, ::GetSysColorBrush(COLOR_WINDOW));
    m_memberImages.Draw(dc, item->data & 0x3FFF, POINT{rc.left + 1, rc.top + 1}, ILD_TRANSPARENT);
    ::SelectObject(dc, oldFont);
}

LRESULT CQSEditCtrlEx::OnCompareItem(WPARAM id, LPARAM lParam)
{
    if (id != kMemberListId) return Default();
    const auto* cis = reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam);
    const auto* a = reinterpret_cast<const ListItem*>(cis->itemData1);
    const auto* b = reinterpret_cast<const ListItem*>(cis->itemData2);
    if (!a || !b) return 0;
    // The list box compares only as items are added, so a change of m_sortByKind shows the next
    // time the list is filled.
    if (m_sortByKind && kindOf(a->data) != kindOf(b->data)) return kindOf(a->data) < kindOf(b->data) ? -1 : 1;
    const int order = _wcsicmp(a->text, b->text);
    // WM_COMPAREITEM expects exactly -1, 0 or 1, while _wcsicmp promises only the sign.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

LRESULT CQSEditCtrlEx::OnDeleteItem(WPARAM id, LPARAM lParam)
{
    if (id != kMemberListId) return Default();
    // The counterpart of the new in FillMemberList; it runs for each item when the list is emptied
    // or destroyed.
    delete reinterpret_cast<ListItem*>(reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->itemData);
    return TRUE;
}

void CQSEditCtrlEx::SetListItemColor(int kind, COLORREF colour)
{
    // This kind is an index from 0 to 2, one less than the kind stored in an item: index 0 colours
    // items of kind 1. Other values are ignored.
    if (kind >= 0 && kind < 3) m_itemColors[kind] = colour;
}

COLORREF CQSEditCtrlEx::GetListItemColor(int kind) const
{
    return kind >= 0 && kind < 3 ? m_itemColors[kind] : 0;
}

// Commands

void CQSEditCtrlEx::OnToggleBreakpoint()
{
    // The -1 picks the caret's line and op 2 flips the mark, the same as a left click in the
    // margin.
    if (AreBreakpointsEnabled()) SetLineIndicator(-1, QSLF_BREAKPOINT, 2);
}

void CQSEditCtrlEx::OnClearBreakpoints()
{
    if (AreBreakpointsEnabled()) ClearIndicators(QSLF_BREAKPOINT);
}

void CQSEditCtrlEx::OnToggleBookmark()
{
    if (AreBookmarksEnabled()) SetLineIndicator(-1, QSLF_BOOKMARK, 2);
}

void CQSEditCtrlEx::OnPrevBookmark()
{
    GotoPrevBookmark();
}

void CQSEditCtrlEx::OnNextBookmark()
{
    GotoNextBookmark();
}

void CQSEditCtrlEx::OnClearBookmarks()
{
    if (AreBookmarksEnabled()) ClearIndicators(QSLF_BOOKMARK);
}

void CQSEditCtrlEx::OnUpdateBreakpoints(CCmdUI* ui)
{
    ui->Enable(AreBreakpointsEnabled());
}

void CQSEditCtrlEx::OnUpdateBookmarks(CCmdUI* ui)
{
    // The message map routes a range of IDs here, so the commands from toggle to clear are enabled
    // or greyed together.
    ui->Enable(AreBookmarksEnabled());
}
