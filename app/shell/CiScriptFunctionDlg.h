// CiScriptFunctionDlg: edits the list of a script's procedures (dialog 385, "Functions"). The
// caller fills m_aFunctions with the script's procedure names and calls DoModal. IDOK: the list as
// the user left it, existing names as given and new procedures as "name(params)"; m_strChosen is
// the name field's text when "&Edit" or a double-click ended the dialog, else empty. IDCANCEL: the
// user cancelled (the list may already be changed: ignore it). -1: the template is missing.
#pragma once

#include "kvafx.h"

class CiScriptFunctionDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiScriptFunctionDlg)
public:
    explicit CiScriptFunctionDlg(CWnd* pParent = nullptr);
    ~CiScriptFunctionDlg() override;

    CStringArray m_aFunctions; // the entries
    CString m_strChosen;       // the procedure to show after "&Edit"
    CListBox m_list;           // the entries as shown
    CString m_strName;         // name field, initially empty
    CString m_strParams;       // parameter field, initially "nCol, nRow"

    // True when the entry's name (the text before its first "(") is the name, ignoring case.
    static bool EntryMatches(const CString& entry, const CString& name);
    // A name that may be added: not empty, no blank, not one of the reserved "Formula" and "Main".
    static bool IsValidName(const CString& name);
    // A parameter list that may be added: no parentheses.
    static bool AreValidParams(const CString& params);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    afx_msg void OnFieldChange();
    afx_msg void OnListSelChange();
    afx_msg void OnAdd();
    afx_msg void OnDelete();
    afx_msg void OnListDblClk();
    afx_msg void OnEdit();
    afx_msg void OnHelpButton();

    DECLARE_MESSAGE_MAP()

private:
    void fill();
    void updateStates();
    bool anyMatch() const;
    void readFields();

    bool m_bFilled = false; // the controls have been filled from the members
};
