#include "QSCheckButton.h"

IMPLEMENT_DYNAMIC(CQSCheckButton, CButton)

BEGIN_MESSAGE_MAP(CQSCheckButton, CButton)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

void CQSCheckButton::OnLButtonDown(UINT, CPoint)
{
    notifyParent(); // the standard handling is skipped on purpose: no focus, no pressed look
}

void CQSCheckButton::OnLButtonDblClk(UINT, CPoint)
{
    notifyParent();
}

void CQSCheckButton::notifyParent()
{
    HWND hParent = ::GetParent(m_hWnd);
    if (!hParent) return;
    ::SendMessageW(hParent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), (LPARAM)m_hWnd);
}
