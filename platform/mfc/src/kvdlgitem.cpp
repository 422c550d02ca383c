// CWnd's helpers over the controls of a dialog-like window.
#include "kvafx.h"

CWnd* CWnd::GetDlgItem(int nID) const
{
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

void CWnd::SetDlgItemText(int nID, LPCWSTR lpszString)
{
    ::SetDlgItemTextW(m_hWnd, nID, lpszString);
}

// Sizes the buffer from the control's text and returns the count of characters copied. A missing
// control gives an empty string and 0, the same as a control without text.
int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    HWND item = ::GetDlgItem(m_hWnd, nID);
    if (!item) {
        rString.Empty();
        return 0;
    }
    int n = ::GetWindowTextLengthW(item);
    int got = ::GetWindowTextW(item, rString.GetBuffer(n + 1), n + 1);
    rString.ReleaseBuffer(got);
    return got;
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck)
{
    ::CheckDlgButton(m_hWnd, nIDButton, nCheck);
}

// The answer can be BST_INDETERMINATE (2) as well as 0 or 1, so compare it with BST_CHECKED rather
// than test for nonzero.
UINT CWnd::IsDlgButtonChecked(int nIDButton) const
{
    return ::IsDlgButtonChecked(m_hWnd, nIDButton);
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendDlgItemMessageW(m_hWnd, nID, message, wParam, lParam);
}
