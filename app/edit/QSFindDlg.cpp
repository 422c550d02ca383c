/*
 * Moves the find values between controls and members; both buttons end in CloseWith, which differs
 * only in the id it returns.
 */
#include "QSFindDlg.h"

#include "QSEditDlgIds.h"
#include "QSEditState.h"

BEGIN_MESSAGE_MAP(CQSFindDlg, CDialog)
ON_BN_CLICKED(IDC_QS_FINDNEXT, &CQSFindDlg::OnFindNext)
ON_BN_CLICKED(IDC_QS_MARKALL, &CQSFindDlg::OnMarkAll)
END_MESSAGE_MAP()

CQSFindDlg::CQSFindDlg(CWnd* pParent) : CDialog(IDD_QS_FIND, pParent) {}

void CQSFindDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_CBString(pDX, IDC_QS_FINDTEXT, m_strFind);
    DDX_Check(pDX, IDC_QS_WHOLEWORD, m_bWholeWord);
    DDX_Check(pDX, IDC_QS_MATCHCASE, m_bMatchCase);
    DDX_Check(pDX, IDC_QS_REGEXP, m_bRegExp);
    // The value is the button's position in its radio group, so Up must be the first button of the
    // group and Down the second.
    DDX_Radio(pDX, IDC_QS_UP, m_nDirection);
}

BOOL CQSFindDlg::OnInitDialog()
{
    // The history goes in first: filling the combo's edit field comes after, from the member.
    QSFillHistory(this, IDC_QS_FINDTEXT, QSGetFindHistory());
    return CDialog::OnInitDialog();
}

void CQSFindDlg::CloseWith(int id)
{
    // If the exchange fails the dialog stays open and the history is left as it was.
    if (!UpdateData(TRUE)) return;
    QSAddToHistory(QSGetFindHistory(), m_strFind);
    EndDialog(m_strFind.IsEmpty() ? IDCANCEL : id);
}

void CQSFindDlg::OnFindNext() { CloseWith(IDC_QS_FINDNEXT); }

void CQSFindDlg::OnMarkAll() { CloseWith(IDC_QS_MARKALL); }
