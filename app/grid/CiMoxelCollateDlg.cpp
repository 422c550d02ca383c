// The group dialog: Clear and Delete row exclude each other, and deleting needs whole rows.
#include "CiMoxelCollateDlg.h"

#include "GridTableDlgIds.h"
#include "MoxelGridTableSettings.h"

using moxelgrid::TableSettings;

CiMoxelCollateDlg::CiMoxelCollateDlg(CWnd* parent) : CiMoxelCollateDlg(IDD_GRID_COLLATE, parent) {}

// The fields start from the remembered settings, and the command can still change them before the
// dialog opens. A derived dialog passes its own template here.
CiMoxelCollateDlg::CiMoxelCollateDlg(UINT templateId, CWnd* parent)
    : CiMoxelGridTableDlg(templateId, parent), m_bClear(TableSettings::clear), m_bDeleteRow(TableSettings::deleteRow),
      m_bCut(TableSettings::cutToClipboard), m_bCaseSensitive(TableSettings::caseSensitive),
      m_bEntireRow(TableSettings::entireRow), m_bEntireColumn(TableSettings::entireColumn)
{
}

// Cut and case sensitivity need no handler, since CanRun doesn't depend on them; OnOK reads them.
BEGIN_MESSAGE_MAP(CiMoxelCollateDlg, CiMoxelGridTableDlg)
    ON_BN_CLICKED(IDC_GRID_CLEAR, &CiMoxelCollateDlg::OnClear)
    ON_BN_CLICKED(IDC_GRID_DELETEROW, &CiMoxelCollateDlg::OnDeleteRow)
    ON_BN_CLICKED(IDC_GRID_ENTIREROW, &CiMoxelCollateDlg::OnOptionClicked)
    ON_BN_CLICKED(IDC_GRID_ENTIRECOLUMN, &CiMoxelCollateDlg::OnOptionClicked)
END_MESSAGE_MAP()

void CiMoxelCollateDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_GRID_CLEAR, m_bClear);
    DDX_Check(pDX, IDC_GRID_DELETEROW, m_bDeleteRow);
    DDX_Check(pDX, IDC_GRID_CUT, m_bCut);
    DDX_Check(pDX, IDC_GRID_CASESENSITIVE, m_bCaseSensitive);
    DDX_Check(pDX, IDC_GRID_ENTIREROW, m_bEntireRow);
    DDX_Check(pDX, IDC_GRID_ENTIRECOLUMN, m_bEntireColumn);
}

BOOL CiMoxelCollateDlg::OnInitDialog()
{
    // One column without whole rows can only be cleared.
    if (m_nSpanned == 1 && !m_bEntireRow)
        m_bClear = TRUE;
    // Copies the fields into the controls, so m_bClear has to be settled before this call.
    CDialogEx::OnInitDialog();
    moxelgrid::AppendToCaption(*this, L" - [" + m_sLabel + L"]");
    moxelgrid::MarkHiddenColumns(*this, IDC_GRID_ENTIREROW, m_nHidden);
    m_bStarted = true;
    UpdateControls();
    return TRUE;
}

// Judges the fields, not the controls, so UpdateData(TRUE) must come first. Delete row with whole
// rows but not every column gives false.
bool CiMoxelCollateDlg::CanRun()
{
    return !m_bDeleteRow || (m_bEntireRow && m_bEntireColumn);
}

void CiMoxelCollateDlg::UpdateControls()
{
    if (!m_bStarted)
        return;
    UpdateData(TRUE);
    // CanRun is virtual, so a derived dialog's extra conditions also decide whether OK is enabled.
    GetDlgItem(IDOK)->EnableWindow(CanRun());
}

// Gives Delete row the opposite state, so unchecking Clear checks it. CheckDlgButton sends no
// click message, so the two handlers don't call each other and the update is made here.
void CiMoxelCollateDlg::OnClear()
{
    CheckDlgButton(IDC_GRID_DELETEROW, IsDlgButtonChecked(IDC_GRID_CLEAR) ? BST_UNCHECKED : BST_CHECKED);
    UpdateControls();
}

void CiMoxelCollateDlg::OnDeleteRow()
{
    CheckDlgButton(IDC_GRID_CLEAR, IsDlgButtonChecked(IDC_GRID_DELETEROW) ? BST_UNCHECKED : BST_CHECKED);
    UpdateControls();
}

void CiMoxelCollateDlg::OnOptionClicked()
{
    UpdateControls();
}

// Settings are remembered only once the controls are read and the rules hold; otherwise the dialog
// stays open.
void CiMoxelCollateDlg::OnOK()
{
    if (!UpdateData(TRUE) || !CanRun())
        return;
    TableSettings::clear = m_bClear != 0;
    TableSettings::deleteRow = m_bDeleteRow != 0;
    TableSettings::cutToClipboard = m_bCut != 0;
    StoreSharedSettings(m_bCaseSensitive, m_bEntireRow, m_bEntireColumn);
    EndDialog(IDOK);
}
