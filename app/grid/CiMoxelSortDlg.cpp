// The sort dialog: the remembered options in, the chosen ones back on OK.
#include "CiMoxelSortDlg.h"

#include "GridTableDlgIds.h"
#include "MoxelGridTableSettings.h"
#include "iOleDbTypes.h"

using moxelgrid::TableSettings;

// Members start from the remembered settings, so the boxes first show the last accepted choices.
CiMoxelSortDlg::CiMoxelSortDlg(CWnd* parent)
    : CiMoxelGridTableDlg(IDD_GRID_SORT, parent), m_bCaseSensitive(TableSettings::caseSensitive),
      m_bReverse(TableSettings::reverse), m_bBlankLast(TableSettings::blankLast),
      m_bEntireRow(TableSettings::entireRow), m_bEntireColumn(TableSettings::entireColumn)
{
}

BEGIN_MESSAGE_MAP(CiMoxelSortDlg, CiMoxelGridTableDlg)
END_MESSAGE_MAP()

void CiMoxelSortDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_GRID_CASESENSITIVE, m_bCaseSensitive);
    DDX_Check(pDX, IDC_GRID_REVERSE, m_bReverse);
    DDX_Check(pDX, IDC_GRID_BLANKSLAST, m_bBlankLast);
    DDX_Check(pDX, IDC_GRID_ENTIREROW, m_bEntireRow);
    DDX_Check(pDX, IDC_GRID_ENTIRECOLUMN, m_bEntireColumn);
}

BOOL CiMoxelSortDlg::OnInitDialog()
{
    // The base call runs DoDataExchange through UpdateData(FALSE), which ticks the boxes from the
    // members.
    CDialogEx::OnInitDialog();
    // A numeric column labelled Qty gives " - [Qty] (Numeric)"; any other type stops after the
    // bracket.
    CString suffix = L" - [" + m_sLabel + L"]";
    if (idbuIsNumeric(static_cast<DBTYPEENUM>(m_nColumnType)))
        suffix += L" (Numeric)";
    moxelgrid::AppendToCaption(*this, suffix);
    moxelgrid::MarkHiddenColumns(*this, IDC_GRID_ENTIREROW, m_nHidden);
    return TRUE;
}

void CiMoxelSortDlg::OnOK()
{
    // Copies the boxes into the members; if that fails, the dialog stays open and no setting
    // changes.
    if (!UpdateData(TRUE))
        return;
    // Settings are stored only here, so cancelling keeps the remembered ones.
    StoreSharedSettings(m_bCaseSensitive, m_bEntireRow, m_bEntireColumn);
    TableSettings::reverse = m_bReverse != 0;
    TableSettings::blankLast = m_bBlankLast != 0;
    // Closes the dialog directly, as CDialogEx::OnOK is not called.
    EndDialog(IDOK);
}
