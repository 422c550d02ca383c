// CQSNoFocusListBox: a list box that never takes the focus or activation: a click selects the item
// under it and tells the parent (LBN_SELCHANGE), while the keyboard stays with the editor.
#pragma once

#include "kvafx.h"

class CQSNoFocusListBox : public CListBox {
    DECLARE_DYNAMIC(CQSNoFocusListBox)
public:
    CQSNoFocusListBox() = default;

    // The owner-draw messages are the editor's: they pass this object by, so that the window that
    // receives them (through the popup) answers them.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    afx_msg int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};
