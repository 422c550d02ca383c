// The column pick dialog.
#include "CiMoxelColumnPickDlg.h"
#include "MoxelGridRes.h"
#include "PrintMessage.h"

namespace {

// The column's label (group code 6).
CString columnLabel(const IRbl& columns, int n)
{
    return CString(columns.getatk(n).find(6));
}

// The comparison is exact, so labels that differ only in case count as different.
bool contains(const CStringArray& labels, const CString& label)
{
    for (INT_PTR i = 0; i < labels.GetSize(); i++)
        if (labels[i] == label)
            return true;
    return false;
}

} // namespace

IMPLEMENT_DYNAMIC(CiMoxelColumnPickDlg, CDialogEx)

CiMoxelColumnPickDlg::CiMoxelColumnPickDlg(const IRbl& columns, CWnd* pParent)
    : CDialogEx(IDD_MOXEL_COLUMN_PICK, pParent), m_columns(columns)
{
}

CiMoxelColumnPickDlg::~CiMoxelColumnPickDlg() = default;

BEGIN_MESSAGE_MAP(CiMoxelColumnPickDlg, CDialogEx)
    ON_LBN_SELCHANGE(IDC_MOXEL_COLUMN_LIST, &CiMoxelColumnPickDlg::OnLbnSelchangeListColumns)
    // A tick given with the space bar changes no selection: it is answered the same way.
    ON_CONTROL(CLBN_CHKCHANGE, IDC_MOXEL_COLUMN_LIST, &CiMoxelColumnPickDlg::OnLbnSelchangeListColumns)
    ON_LBN_DBLCLK(IDC_MOXEL_COLUMN_LIST, &CiMoxelColumnPickDlg::OnLbnDblclkListColumns)
    ON_BN_CLICKED(IDHELP, &CiMoxelColumnPickDlg::OnHelpButton)
END_MESSAGE_MAP()

void CiMoxelColumnPickDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MOXEL_COLUMN_LIST, m_list);
    DDX_Text(pDX, IDC_MOXEL_GRID_NAME, m_sGrid);
}

BOOL CiMoxelColumnPickDlg::OnInitDialog()
{
    // The base call runs the first data exchange, which attaches m_list; the list cannot be filled
    // before it.
    CDialogEx::OnInitDialog();
    m_asChecked.RemoveAll();
    for (int i = 0, n = m_columns.count(); i < n; i++) {
        CString label = columnLabel(m_columns, i);
        // Columns are matched by label alone when OK is pressed, so two with the same label could
        // not be kept or dropped separately. Until the list is filled, m_asChecked serves as the
        // set of labels seen so far.
        if (contains(m_asChecked, label)) {
            PrintMessage(L"Cannot select columns. Column " + label + L" is not a unique name.", false, true, true, false);
            EndDialog(-1);
            return TRUE;
        }
        m_asChecked.Add(label);
    }
    for (INT_PTR i = 0; i < m_asChecked.GetSize(); i++) {
        if (i == 0) {
            LRESULT height = m_list.SendMessage(LB_GETITEMHEIGHT, 0, 0);
            m_list.SendMessage(LB_SETITEMHEIGHT, 0, height);
        }
        // The tick goes to the position AddString returns, which need not be the label's index if
        // the list box sorts.
        int line = m_list.AddString(m_asChecked[i]);
        m_list.SetCheck(line, 1);
    }
    // With no columns at all nothing is ticked, and OK starts disabled.
    enable();
    return TRUE;
}

bool CiMoxelColumnPickDlg::getcolumns()
{
    m_asChecked.RemoveAll();
    for (int i = 0, n = m_list.GetCount(); i < n; i++)
        if (m_list.GetCheck(i) == 1) {
            CString label;
            m_list.GetText(i, label);
            m_asChecked.Add(label);
        }
    return m_asChecked.GetSize() > 0;
}

void CiMoxelColumnPickDlg::enable()
{
    // This also refreshes m_asChecked, so the member follows the ticks after each change.
    bool any = getcolumns();
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(any);
}

void CiMoxelColumnPickDlg::OnLbnSelchangeListColumns()
{
    enable();
}

void CiMoxelColumnPickDlg::OnLbnDblclkListColumns()
{
    // A double click does not pass through the OK button, so its disabled state is no guard here;
    // OnOK tests the ticks itself.
    OnOK();
}

void CiMoxelColumnPickDlg::OnHelpButton()
{
    OnHelp();
}

void CiMoxelColumnPickDlg::OnOK()
{
    // The exchange comes first, so that a dialog kept open keeps every column.
    if (!getcolumns() || !UpdateData(TRUE))
        return;
    // Last first, so that the positions still to visit do not move.
    for (int i = m_columns.count() - 1; i >= 0; i--)
        if (!contains(m_asChecked, columnLabel(m_columns, i)))
            m_columns.delat(i);
    // The dialog is ended directly because the base OnOK would run the data exchange a second
    // time.
    EndDialog(IDOK);
}
