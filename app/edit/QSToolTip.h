// CQSToolTip: a word-wrapping tip on a popup that follows its owner. It stands below a reference
// point, or above it when asked or when it would leave the screen, and never passes the owner's
// right edge.
#pragma once

#include "QSPopupWnd.h"

class CQSToolTip : public CQSPopupWnd {
    DECLARE_DYNAMIC(CQSToolTip)
public:
    CQSToolTip() = default;

    using CQSPopupWnd::Create;
    virtual BOOL Create(CWnd* owner);
    // The reference point (screen) and whether the tip goes above it; lays the tip out again.
    void SetPosition(int x, int y, BOOL above);
    // Sets the text, lays out, repaints and shows the tip without activating it; an empty text hides it.
    void ShowTip(LPCWSTR text);
    void OnOwnerMoved(int dx, int dy) override;

    BOOL IsAbove() const { return m_above; }
    POINT GetReference() const { return m_ref; }

protected:
    BOOL m_above = FALSE;
    POINT m_ref = {0, 0};
    CString m_text;

    void Layout();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};
