// The filter dialog: the group dialog's rules plus the text.
#include "CiMoxelFilterDlg.h"

#include "GridTableDlgIds.h"
#include "MoxelGridTableSettings.h"

using moxelgrid::TableSettings;

CiMoxelFilterDlg::CiMoxelFilterDlg(CWnd* parent)
    : CiMoxelCollateDlg(IDD_GRID_FILTER, parent), m_sText(TableSettings::filterText),
      m_bMatchEntireCell(TableSettings::matchEntireCell)
{
}

// Setting the text during the start exchange also sends a change message; UpdateControls ignores
// it until m_bStarted is set.
BEGIN_MESSAGE_MAP(CiMoxelFilterDlg, CiMoxelCollateDlg)
    ON_BN_CLICKED(IDC_GRID_MATCHENTIRE, &CiMoxelFilterDlg::OnOptionClicked)
    ON_EN_CHANGE(IDC_GRID_FILTERTEXT, &CiMoxelFilterDlg::OnOptionClicked)
END_MESSAGE_MAP()

void CiMoxelFilterDlg::DoDataExchange(CDataExchange* pDX)
{
    CiMoxelCollateDlg::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_GRID_FILTERTEXT, m_sText);
    DDX_Check(pDX, IDC_GRID_MATCHENTIRE, m_bMatchEntireCell);
}

// An empty text is enough when whole cells are matched, as it then finds empty cells.
bool CiMoxelFilterDlg::CanRun()
{
    return CiMoxelCollateDlg::CanRun() && (!m_sText.IsEmpty() || m_bMatchEntireCell);
}

// Checks before storing its own two settings; the base then checks again, stores the shared ones
// and closes the dialog.
void CiMoxelFilterDlg::OnOK()
{
    if (!UpdateData(TRUE) || !CanRun())
        return;
    TableSettings::filterText = m_sText;
    TableSettings::matchEntireCell = m_bMatchEntireCell != 0;
    CiMoxelCollateDlg::OnOK();
}
