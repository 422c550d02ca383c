// The sort dialog: the remembered options in, the chosen ones back on OK.
#include "CiMoxelSortDlg.h"

#include "GridTableDlgIds.h"
#include "MoxelGridTableSettings.h"
#include "iOleDbTypes.h"

using moxelgrid::TableSettings;

CiMoxelSortDlg::CiMoxelSortDlg(CWnd* parent)
    : CDialogEx(IDD_GRID_SORT, parent), m_bCaseSensitive(TableSettings::caseSensitive),
      m_bReverse(TableSettings::reverse), m_bBlankLast(TableSettings::blankLast),
      m_bEntireRow(TableSettings::entireRow), m_bEntireColumn(TableSettings::entireColumn)
{
}

BEGIN_MESSAGE_MAP(CiMoxelSortDlg, CDialogEx)
    ON_BN_CLICKED(IDHELP, &CiMoxelSortDlg::OnHelpButton)
    ON_WM_DESTROY()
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
    CDialogEx::OnInitDialog();
    CString suffix = L" - [" + m_sLabel + L"]";
    if (idbuIsNumeric(static_cast<DBTYPEENUM>(m_nColumnType)))
        suffix += L" (Numeric)";
    moxelgrid::AppendToCaption(*this, suffix);
    moxelgrid::MarkHiddenColumns(*this, IDC_GRID_ENTIREROW, m_nHidden);
    return TRUE;
}

void CiMoxelSortDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    TableSettings::caseSensitive = m_bCaseSensitive != 0;
    TableSettings::reverse = m_bReverse != 0;
    TableSettings::blankLast = m_bBlankLast != 0;
    TableSettings::entireRow = m_bEntireRow != 0;
    TableSettings::entireColumn = m_bEntireColumn != 0;
    EndDialog(IDOK);
}

void CiMoxelSortDlg::OnHelpButton()
{
    OnHelp();
}

void CiMoxelSortDlg::OnDestroy()
{
    if (CWnd* parent = GetParent())
        parent->SetFocus();
    CDialogEx::OnDestroy();
}
