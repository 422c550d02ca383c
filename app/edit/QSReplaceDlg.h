// CQSReplaceDlg: the code editor's replace dialog. It stays open while its buttons ask the control
// (the parent given at construction) to find and replace through the registered find message
// (CQSEditCtrl::GetFindMessage); the control's answer chooses the default button.
#pragma once

#include "kvafx.h"

class CQSReplaceDlg : public CDialog {
public:
    explicit CQSReplaceDlg(CWnd* pParent = nullptr);

    CString m_strFind;
    CString m_strReplace;
    BOOL m_bWholeWord = FALSE;
    BOOL m_bMatchCase = FALSE;
    BOOL m_bRegExp = FALSE;
    int m_nScope = 0;              // 0 whole file, 1 selection
    BOOL m_bSelectionAvailable = FALSE;

    // Find Next, Replace and Close enabled with id the default; with scope Selection only Replace
    // All (default) and Close.
    void SetDefaultButton(UINT id);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnFindNext();
    void OnReplace();
    void OnReplaceAll();
    void OnFindChange();
    void OnScope();
    DECLARE_MESSAGE_MAP()

private:
    // Exchanges, keeps the texts in the histories, asks the control; its answer.
    BOOL Request(UINT id);
};
