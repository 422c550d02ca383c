// CQSEngineErrorDlg: the modal dialog in which the script host reports a script error and asks
// whether to continue, end or debug. Its result is the id of the button that closed it (or the
// platform's OK or cancel id for Enter and Escape, which the host treats like Continue).
#pragma once

#include "kvafx.h"

class CQSEngineErrorDlg : public CDialog {
    DECLARE_DYNAMIC(CQSEngineErrorDlg)
public:
    // nIDTemplate: IDD_QS_RUNTIMEERROR or IDD_QS_SYNTAXERROR.
    CQSEngineErrorDlg(UINT nIDTemplate, CWnd* pParent = nullptr);

    // Disable (TRUE) or enable Continue and Debug; applied at once when the window exists.
    void SetNoContinue(BOOL bNoContinue);
    void SetNoDebug(BOOL bNoDebug);

    CString m_sMessage; // the error text shown
    BOOL m_bNoContinue = FALSE;
    BOOL m_bNoDebug = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void applyFlags();
};
