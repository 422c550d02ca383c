/*
 * Runs the modal error box: the caller sets the message and the disable flags, and a click on
 * Continue, End or Debug closes it with that button's id.
 */
#include "QSEngineErrorDlg.h"

#include "QSScriptIds.h"

IMPLEMENT_DYNAMIC(CQSEngineErrorDlg, CDialog)

CQSEngineErrorDlg::CQSEngineErrorDlg(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent)
{
}

void CQSEngineErrorDlg::SetNoContinue(BOOL bNoContinue)
{
    m_bNoContinue = bNoContinue;
    applyFlags();
}

void CQSEngineErrorDlg::SetNoDebug(BOOL bNoDebug)
{
    m_bNoDebug = bNoDebug;
    applyFlags();
}

void CQSEngineErrorDlg::applyFlags()
{
    // Before the window exists a setter stores its flag without further effect; DoDataExchange
    // applies both flags when the dialog is initialised.
    if (!m_hWnd) return;
    // The syntax error template has neither button.
    if (HWND h = ::GetDlgItem(m_hWnd, IDC_QS_CONTINUE)) ::EnableWindow(h, !m_bNoContinue);
    if (HWND h = ::GetDlgItem(m_hWnd, IDC_QS_DEBUG)) ::EnableWindow(h, !m_bNoDebug);
}

void CQSEngineErrorDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    applyFlags();
    DDX_Text(pDX, IDC_QS_ERRORMESSAGE, m_sMessage);
}

BOOL CQSEngineErrorDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == IDC_QS_CONTINUE || id == IDC_QS_END || id == IDC_QS_DEBUG)) {
        // Ends without a data exchange, since nothing needs reading back.
        EndDialog((int)id);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}
