// CQSCheckButton: a push button that reports a click on mouse-down (and again on a double-click),
// without taking the focus or showing a pressed state; the script view's mode buttons.
#pragma once

#include "kvafx.h"

class CQSCheckButton : public CButton {
    DECLARE_DYNAMIC(CQSCheckButton)
public:
    CQSCheckButton() = default;

protected:
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void notifyParent();
};
