/*
 * Handles the click itself, without activation or focus, and does by hand what the standard list
 * box would have done: select and notify.
 */
#include "QSNoFocusListBox.h"

IMPLEMENT_DYNAMIC(CQSNoFocusListBox, CListBox)

BEGIN_MESSAGE_MAP(CQSNoFocusListBox, CListBox)
    ON_WM_MOUSEACTIVATE()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

BOOL CQSNoFocusListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

int CQSNoFocusListBox::OnMouseActivate(CWnd*, UINT, UINT)
{
    return MA_NOACTIVATE;
}

// No default processing: the list box's own would take the focus from the editor.
void CQSNoFocusListBox::OnLButtonDown(UINT, CPoint point)
{
    BOOL outside = TRUE;
    const UINT item = ItemFromPoint(point, outside);
    if (outside) return;
    // SetCurSel sends no LBN_SELCHANGE, so the parent learns of the click only through the message
    // sent below.
    SetCurSel((int)item);
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), LBN_SELCHANGE), (LPARAM)m_hWnd);
}
