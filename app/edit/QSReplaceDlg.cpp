/*
 * Runs the replace dialog, which does no searching itself: each action button copies the controls
 * into the members, records the history and sends the parent window a message with the button's id
 * and this dialog. The answer then picks the default button, so that repeated presses of Enter
 * step through the matches. With the selection as scope, Replace All is the one action left
 * enabled.
 */
#include "QSReplaceDlg.h"

#include "QSEditCtrl.h"
#include "QSEditDlgIds.h"
#include "QSEditState.h"

namespace {


void setButton(CWnd* dialog, UINT id, bool enabled, bool isDefault)
{
    CWnd* button = dialog->GetDlgItem(id);
    if (!button) return;
    button->EnableWindow(enabled);
    // The style only draws the default border; which button Enter presses is set separately by
    // SetDefID.
    button->SendMessage(BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

} // namespace

BEGIN_MESSAGE_MAP(CQSReplaceDlg, CDialog)
ON_BN_CLICKED(IDC_QS_FINDNEXT, &CQSReplaceDlg::OnFindNext)
ON_BN_CLICKED(IDC_QS_REPLACE, &CQSReplaceDlg::OnReplace)
ON_BN_CLICKED(IDC_QS_REPLACEALL, &CQSReplaceDlg::OnReplaceAll)
ON_CBN_EDITCHANGE(IDC_QS_FINDTEXT, &CQSReplaceDlg::OnFindChange)
ON_CBN_SELCHANGE(IDC_QS_FINDTEXT, &CQSReplaceDlg::OnFindChange)
ON_BN_CLICKED(IDC_QS_WHOLEFILE, &CQSReplaceDlg::OnScope)
ON_BN_CLICKED(IDC_QS_SELECTION, &CQSReplaceDlg::OnScope)
END_MESSAGE_MAP()

CQSReplaceDlg::CQSReplaceDlg(CWnd* pParent) : CDialog(IDD_QS_REPLACE, pParent) {}

void CQSReplaceDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_CBString(pDX, IDC_QS_FINDTEXT, m_strFind);
    DDX_CBString(pDX, IDC_QS_REPLACETEXT, m_strReplace);
    DDX_Check(pDX, IDC_QS_WHOLEWORD, m_bWholeWord);
    DDX_Check(pDX, IDC_QS_MATCHCASE, m_bMatchCase);
    DDX_Check(pDX, IDC_QS_REGEXP, m_bRegExp);
    DDX_Radio(pDX, IDC_QS_WHOLEFILE, m_nScope);
}

BOOL CQSReplaceDlg::OnInitDialog()
{
    // Must come before the base call, which copies m_nScope to the radio buttons; later it would
    // not reach them.
    if (!m_bSelectionAvailable) m_nScope = 0;
    QSFillHistory(this, IDC_QS_FINDTEXT, QSGetFindHistory());
    QSFillHistory(this, IDC_QS_REPLACETEXT, QSGetReplaceHistory());
    BOOL focus = CDialog::OnInitDialog();
    CComboBox* replace = static_cast<CComboBox*>(GetDlgItem(IDC_QS_REPLACETEXT));
    // After the base call, so the first history entry replaces the text that the exchange put in
    // the box.
    if (replace && replace->GetCount() > 0) replace->SetCurSel(0);
    if (CWnd* selection = GetDlgItem(IDC_QS_SELECTION)) selection->EnableWindow(m_bSelectionAvailable);
    SetDefaultButton(IDC_QS_FINDNEXT);
    return focus;
}

void CQSReplaceDlg::SetDefaultButton(UINT id)
{
    // A checked selection scope overrides the id passed in, even IDCANCEL after a Replace All.
    const bool selection = IsDlgButtonChecked(IDC_QS_SELECTION) == BST_CHECKED;
    if (selection) {
        setButton(this, IDC_QS_FINDNEXT, false, false);
        setButton(this, IDC_QS_REPLACE, false, false);
        setButton(this, IDC_QS_REPLACEALL, true, true);
        setButton(this, IDCANCEL, true, false);
        SetDefID(IDC_QS_REPLACEALL);
        return;
    }
    setButton(this, IDC_QS_FINDNEXT, true, id == IDC_QS_FINDNEXT);
    setButton(this, IDC_QS_REPLACE, true, id == IDC_QS_REPLACE);
    setButton(this, IDC_QS_REPLACEALL, true, false);
    setButton(this, IDCANCEL, true, id == IDCANCEL);
    SetDefID(id);
}

BOOL CQSReplaceDlg::Request(UINT id)
{
    // The receiver gets a pointer to this dialog, so the members must be current before the
    // message goes out. A failed exchange ends the request with FALSE.
    if (!UpdateData(TRUE)) return FALSE;
    QSAddToHistory(QSGetFindHistory(), m_strFind);
    QSAddToHistory(QSGetReplaceHistory(), m_strReplace, true);
    if (!m_pParentWnd || !m_pParentWnd->GetSafeHwnd()) return FALSE;
    return (BOOL)m_pParentWnd->SendMessage(CQSEditCtrl::GetFindMessage(), id, (LPARAM)this);
}

// A zero answer, or a request that could not be sent, makes Cancel the default.
void CQSReplaceDlg::OnFindNext() { SetDefaultButton(Request(IDC_QS_FINDNEXT) ? IDC_QS_REPLACE : IDCANCEL); }

void CQSReplaceDlg::OnReplace() { SetDefaultButton(Request(IDC_QS_REPLACE) ? IDC_QS_REPLACE : IDCANCEL); }

void CQSReplaceDlg::OnReplaceAll()
{
    Request(IDC_QS_REPLACEALL);
    SetDefaultButton(IDCANCEL);
}

// A new search text starts over: the default returns from Replace or Cancel to Find Next.
void CQSReplaceDlg::OnFindChange() { SetDefaultButton(IDC_QS_FINDNEXT); }

void CQSReplaceDlg::OnScope() { SetDefaultButton(IDC_QS_FINDNEXT); }
