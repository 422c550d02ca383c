// Dialog data exchange: DoDataExchange calls the DDX_ functions to move a member to its control
// (m_bSaveAndValidate FALSE) or back (TRUE), and after a DDX_ the DDV_ functions to check what was
// read. A value that cannot be read or fails its check shows its message (through AfxMessageBox, so
// the modal seam sees it), puts the focus on the control and ends the exchange (UpdateData answers
// FALSE). A value that cannot be read leaves its member alone; a DDV_ check runs on the member
// its DDX_ has just set.
#pragma once

#include "kvwnd.h"

class CComboBox;

class KVMFC_API CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

    // The control of nID (remembered for Fail); a missing control fails the exchange.
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Focus (and selection, for an edit) to the last prepared control; ends the exchange.
    [[noreturn]] void Fail();

    int m_idLastControl;
    BOOL m_bEditLastControl;
};

KVMFC_API void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
KVMFC_API void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, int& value);
KVMFC_API void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, double& value);
// A check box: 0 unchecked, 1 checked, 2 indeterminate.
KVMFC_API void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// A group of radio buttons starting at nIDC (its first button, WS_GROUP) up to the next WS_GROUP:
// the index of the checked one, -1 for none.
KVMFC_API void AFXAPI DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
// Combo boxes: the edit text (a drop-down list: the selected item's text; filling selects the first
// item that begins with the value), or the selected index.
KVMFC_API void AFXAPI DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
KVMFC_API void AFXAPI DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
// List boxes: the selected item's text.
KVMFC_API void AFXAPI DDX_LBString(CDataExchange* pDX, int nIDC, CString& value);
// Binds the control object to the dialog's control nIDC the first time (subclassing it).
KVMFC_API void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

KVMFC_API void AFXAPI DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
KVMFC_API void AFXAPI DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
