// CComboBox: combo box messages.
#include "kvafx.h"

// Wraps the platform's combo box. Apart from Create, the methods turn a call into CB_ messages to
// the control and cast the reply, so the list lives in the control and no copy is kept here.
// Failures come back as the control's own negative codes, such as CB_ERR.
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"COMBOBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CComboBox::GetCount() const
{
    return (int)SendMessage(CB_GETCOUNT);
}

int CComboBox::GetCurSel() const
{
    return (int)SendMessage(CB_GETCURSEL);
}

int CComboBox::SetCurSel(int nSelect)
{
    return (int)SendMessage(CB_SETCURSEL, (WPARAM)nSelect);
}

int CComboBox::AddString(LPCWSTR lpszString)
{
    return (int)SendMessage(CB_ADDSTRING, 0, (LPARAM)lpszString);
}

int CComboBox::InsertString(int nIndex, LPCWSTR lpszString)
{
    return (int)SendMessage(CB_INSERTSTRING, (WPARAM)nIndex, (LPARAM)lpszString);
}

int CComboBox::DeleteString(UINT nIndex)
{
    return (int)SendMessage(CB_DELETESTRING, nIndex);
}

void CComboBox::ResetContent()
{
    SendMessage(CB_RESETCONTENT);
}

int CComboBox::GetLBTextLen(int nIndex) const
{
    return (int)SendMessage(CB_GETLBTEXTLEN, (WPARAM)nIndex);
}

// Asks for the length first, because CB_GETLBTEXT is not told how large the buffer is. For an item
// of 5 characters n is 5 and room for 6 is requested, the last one for the terminator.
void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    int n = GetLBTextLen(nIndex);
    if (n == CB_ERR) {
        rString.Empty();
        return;
    }
    int got = (int)SendMessage(CB_GETLBTEXT, (WPARAM)nIndex, (LPARAM)rString.GetBuffer(n + 1));
    // A fetch that fails after the length was read leaves an empty string, not whatever the buffer
    // held.
    rString.ReleaseBuffer(got == CB_ERR ? 0 : got);
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const
{
    return (DWORD_PTR)SendMessage(CB_GETITEMDATA, (WPARAM)nIndex);
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    return (int)SendMessage(CB_SETITEMDATA, (WPARAM)nIndex, (LPARAM)dwItemData);
}

int CComboBox::FindStringExact(int nIndexStart, LPCWSTR lpszFind) const
{
    return (int)SendMessage(CB_FINDSTRINGEXACT, (WPARAM)nIndexStart, (LPARAM)lpszFind);
}

void CComboBox::GetDroppedControlRect(LPRECT lprect) const
{
    SendMessage(CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)lprect);
}
