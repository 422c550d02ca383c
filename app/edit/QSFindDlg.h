// CQSFindDlg: the code editor's find dialog. Find Next and Mark All close it with their own id when
// the find text is not empty (IDCANCEL otherwise), after moving the text to the front of the find
// history; the caller then searches with the dialog's values.
#pragma once

#include "kvafx.h"

class CQSFindDlg : public CDialog {
public:
    explicit CQSFindDlg(CWnd* pParent = nullptr);

    CString m_strFind;
    BOOL m_bWholeWord = FALSE;
    BOOL m_bMatchCase = FALSE;
    BOOL m_bRegExp = FALSE;
    int m_nDirection = 1; // 0 up, 1 down

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnFindNext();
    void OnMarkAll();
    DECLARE_MESSAGE_MAP()

private:
    void CloseWith(int id);
};
