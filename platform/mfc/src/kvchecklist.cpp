// CCheckListBox: check states kept beside the lines, drawing of the boxes, clicks and the space bar.
#include "kvafx.h"
#include "kvchecklist.h"

// This list box draws its own lines and keeps a check and an enabled state for each in m_lines,
// matched to the control's lines by index. WindowProc mirrors additions, deletions and resets into
// that vector, and SyncLineCount evens out the count where lines came by another way. A click on
// the box or the space bar goes through Toggle, which changes the state by the check style and
// then tells the parent; DrawItem only reads the states.
IMPLEMENT_DYNAMIC(CCheckListBox, CListBox)

CCheckListBox::CCheckListBox() : m_nStyle(BS_AUTOCHECKBOX)
{
}

BOOL CCheckListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Lines must share one height, because SetItemHeight is called for index 0 alone, and the
    // control must keep the strings, because DrawItem fetches them with GetText.
    dwStyle = (dwStyle & ~LBS_OWNERDRAWVARIABLE) | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
    return CListBox::Create(dwStyle, rect, pParentWnd, nID);
}

void CCheckListBox::SetCheckStyle(UINT nStyle)
{
    // This is not a window style: only Toggle consults it, and states already set stay as they
    // are.
    m_nStyle = nStyle;
}

void CCheckListBox::SetCheck(int nIndex, int nCheck)
{
    SyncLineCount();
    if (nIndex < 0 || nIndex >= (int)m_lines.size()) return;
    // Values outside 0 to 2 become unchecked. Unlike Toggle, this sends the parent no notice.
    m_lines[(size_t)nIndex].check = nCheck < 0 || nCheck > 2 ? 0 : nCheck;
    RECT r;
    if (m_hWnd && GetItemRect(nIndex, &r) != LB_ERR) ::InvalidateRect(m_hWnd, &r, FALSE);
}

int CCheckListBox::GetCheck(int nIndex) const
{
    // A line that m_lines does not know yet reads as unchecked; being const, this does not sync
    // first.
    return nIndex >= 0 && nIndex < (int)m_lines.size() ? m_lines[(size_t)nIndex].check : 0;
}

BOOL CCheckListBox::IsEnabled(int nIndex) const
{
    return nIndex >= 0 && nIndex < (int)m_lines.size() ? m_lines[(size_t)nIndex].enabled : TRUE;
}

// Lines added before the object had the window (or through messages it does not watch) start
// unchecked and enabled.
void CCheckListBox::SyncLineCount()
{
    if (!m_hWnd) return;
    int count = GetCount();
    // The count is adjusted at the end of the vector, so the states of the first lines keep their
    // places.
    if (count >= 0) m_lines.resize((size_t)count);
}

int CCheckListBox::CheckBoxWidth() const
{
    // The 4 is two pixels on each side of the box. The click test and the start of the text both
    // use this width, so they stay in step.
    return GetSystemMetrics(SM_CXMENUCHECK) + 4;
}

void CCheckListBox::PreSubclassWindow()
{
    CListBox::PreSubclassWindow();
    SyncLineCount();
    // A template's list box measured its lines before the object came: make room for the box.
    int needed = GetSystemMetrics(SM_CYMENUCHECK) + 2;
    if (GetItemHeight(0) < needed) SetItemHeight(0, (UINT)needed);
}

void CCheckListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    UINT needed = (UINT)GetSystemMetrics(SM_CYMENUCHECK) + 2;
    // The height is only ever raised, so a tall font keeps its own.
    if (lpMeasureItemStruct->itemHeight < needed) lpMeasureItemStruct->itemHeight = needed;
}

void CCheckListBox::Toggle(int nIndex)
{
    SyncLineCount();
    if (nIndex < 0 || nIndex >= (int)m_lines.size() || !m_lines[(size_t)nIndex].enabled) return;
    LineState& line = m_lines[(size_t)nIndex];
    // Automatic styles change the box; the others only tell the parent, which decides.
    if (m_nStyle == BS_AUTOCHECKBOX) line.check = line.check ? 0 : 1;
    else if (m_nStyle == BS_AUTO3STATE) line.check = (line.check + 1) % 3;
    RECT r;
    if (GetItemRect(nIndex, &r) != LB_ERR) ::InvalidateRect(m_hWnd, &r, FALSE);
    HWND parent = ::GetParent(m_hWnd);
    if (parent)
        ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CLBN_CHKCHANGE), reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CCheckListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        // The control goes first because it picks the index, which in a sorted list depends on the
        // text.
        LRESULT index = CListBox::WindowProc(message, wParam, lParam);
        // An index equal to the size appends. An error or an index beyond the vector only has the
        // count evened out.
        if (index >= 0 && (size_t)index <= m_lines.size()) m_lines.insert(m_lines.begin() + index, LineState{});
        else SyncLineCount();
        return index;
    }
    case LB_DELETESTRING: {
        LRESULT left = CListBox::WindowProc(message, wParam, lParam);
        if (left != LB_ERR && wParam < m_lines.size()) m_lines.erase(m_lines.begin() + (ptrdiff_t)wParam);
        return left;
    }
    case LB_RESETCONTENT:
        m_lines.clear();
        return CListBox::WindowProc(message, wParam, lParam);
    case WM_LBUTTONDOWN:
    // A quick second click arrives as a double click in place of a button-down, so without this
    // case it would not toggle.
    case WM_LBUTTONDBLCLK: {
        POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        BOOL outside = TRUE;
        UINT index = ItemFromPoint(pt, outside);
        RECT r;
        bool onBox = !outside && GetItemRect((int)index, &r) != LB_ERR && pt.x < r.left + CheckBoxWidth();
        // The line is selected first, so that the parent's change handler sees it as the caret.
        LRESULT result = CListBox::WindowProc(message, wParam, lParam);
        // The base call can notify the parent, whose handler may destroy the window, hence the
        // second look at m_hWnd.
        if (onBox && m_hWnd) Toggle((int)index);
        return result;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            int caret = GetCaretIndex();
            if (caret >= 0) Toggle(caret);
            // The base class does not see the space bar, so it cannot change the selection as
            // well.
            return 0;
        }
        break;
    default:
        break;
    }
    return CListBox::WindowProc(message, wParam, lParam);
}

void CCheckListBox::DrawItem(LPDRAWITEMSTRUCT dis)
{
    HDC dc = dis->hDC;
    RECT item = dis->rcItem;
    // An empty list is drawn with the item -1, where at most the focus rectangle is needed.
    if ((int)dis->itemID < 0) {
        if (dis->itemState & ODS_FOCUS) ::DrawFocusRect(dc, &item);
        return;
    }
    int index = (int)dis->itemID;
    int check = GetCheck(index);
    BOOL enabled = IsEnabled(index) && IsWindowEnabled();

    int boxSize = GetSystemMetrics(SM_CXMENUCHECK);
    RECT box = {item.left + 2, item.top + (item.bottom - item.top - boxSize) / 2, 0, 0};
    box.right = box.left + boxSize;
    box.bottom = box.top + boxSize;
    ::FillRect(dc, &item, ::GetSysColorBrush(COLOR_WINDOW));
    // The third state is drawn as a checked box with the three-state look, so 2 sets both flags.
    UINT state = DFCS_BUTTONCHECK | (check ? DFCS_CHECKED : 0) | (check == 2 ? DFCS_BUTTON3STATE : 0) |
                 (enabled ? 0 : DFCS_INACTIVE);
    ::DrawFrameControl(dc, &box, DFC_BUTTON, state);

    RECT text = item;
    // The highlight and the focus rectangle start to the right of the box, which keeps its window
    // background.
    text.left += CheckBoxWidth();
    bool selected = (dis->itemState & ODS_SELECTED) != 0;
    ::FillRect(dc, &text, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    CString line;
    GetText(index, line);
    RECT textArea = text;
    textArea.left += 2;
    ::DrawTextW(dc, line, line.GetLength(), &textArea, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (dis->itemState & ODS_FOCUS) ::DrawFocusRect(dc, &text);
}
