// CiScriptMacrosDlg: the Macros dialog (389). The caller fills m_aMacros (the list's entries),
// m_aFunctions (the current script's procedures, "Main" last), m_strFile (its path, or empty) and
// m_strFunction (preselected). IDOK: m_aMacros holds the list as the user left it, and m_strEdit
// or m_strRun the entry "&Edit" or "&Run" chose. CiScriptNewMacroDlg: the New Macro dialog (393)
// asking for a procedure name (m_strName), OK only for a name a macro may have.
#pragma once

#include "kvafx.h"

class CiScriptMacrosDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiScriptMacrosDlg)
public:
    explicit CiScriptMacrosDlg(CWnd* pParent = nullptr);
    ~CiScriptMacrosDlg() override;

    CStringArray m_aMacros;
    CStringArray m_aFunctions;
    CString m_strFile;
    CString m_strEdit;
    CString m_strRun;
    CString m_strFunction;
    CListBox m_list;
    CComboBox m_combo;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    afx_msg void OnComboEdit();
    afx_msg void OnComboSelChange();
    afx_msg void OnListSelChange();
    afx_msg void OnListDblClk();
    afx_msg void OnAdd();
    afx_msg void OnAddGlobal();
    afx_msg void OnDelete();
    afx_msg void OnRun();
    afx_msg void OnEdit();
    afx_msg void OnHelpButton();

    DECLARE_MESSAGE_MAP()

private:
    void updateStates();
    CString comboName();
    bool listHas(const CString& entry);
    int addEntry(const CString& entry);
    void appendAndSelect(const CString& entry);
    bool m_bFilled = false;
};

class CiScriptNewMacroDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiScriptNewMacroDlg)
public:
    explicit CiScriptNewMacroDlg(CWnd* pParent = nullptr);
    ~CiScriptNewMacroDlg() override;

    CString m_strName; // "Macro" at first

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnNameChange();
    DECLARE_MESSAGE_MAP()
};
