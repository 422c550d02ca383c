// CComboBox: a CWnd over a combo box control with its item operations.
#pragma once

#include "kvwnd.h"

class KVMFC_API CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    CComboBox() = default;

    using CWnd::Create;
    // A "COMBOBOX" child window of pParentWnd.
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    // The index of the new item, CB_ERR or CB_ERRSPACE.
    int AddString(LPCWSTR lpszString);
    int InsertString(int nIndex, LPCWSTR lpszString);
    int DeleteString(UINT nIndex);
    void ResetContent();
    // The item's text; empty for a bad index.
    void GetLBText(int nIndex, CString& rString) const;
    int GetLBTextLen(int nIndex) const;
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    // The first item after nIndexStart whose text equals lpszFind ignoring case, or CB_ERR.
    int FindStringExact(int nIndexStart, LPCWSTR lpszFind) const;
    // The rectangle of the dropped-down list box, in screen coordinates.
    void GetDroppedControlRect(LPRECT lprect) const;
};
