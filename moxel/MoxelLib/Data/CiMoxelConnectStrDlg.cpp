// The "Connection String" dialog.
#include "CiMoxelConnectStrDlg.h"

#include "CiMoxelOleDbEngine.h"
#include "MoxelDataRes.h"
#include "OleDbServices.h"
#include "iOleDbDataSource.h"

// Edits a connection string that DoDataExchange moves between m_sConnectString and the edit box.
// The caller sets the public members before the dialog opens, because OnInitDialog reads them once
// to set up the controls. Both button handlers pull in the typed text, may replace it, and push
// the member back.
IMPLEMENT_DYNAMIC(CiMoxelConnectStrDlg, CDialogEx)

CiMoxelConnectStrDlg::CiMoxelConnectStrDlg(CWnd* pParent)
    : CDialogEx(IDD_MOXEL_CONNECTSTR, pParent), m_bReadOnly(false), m_bNew(false), m_pDataSource(nullptr)
{
}

CiMoxelConnectStrDlg::~CiMoxelConnectStrDlg() = default;

BEGIN_MESSAGE_MAP(CiMoxelConnectStrDlg, CDialogEx)
    ON_BN_CLICKED(IDC_MOXEL_CONNECTSTR_RESET, &CiMoxelConnectStrDlg::OnReset)
    ON_BN_CLICKED(IDC_MOXEL_CONNECTSTR_TEST, &CiMoxelConnectStrDlg::OnTest)
END_MESSAGE_MAP()

void CiMoxelConnectStrDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_MOXEL_CONNECTSTR_EDIT, m_sConnectString);
}

BOOL CiMoxelConnectStrDlg::OnInitDialog()
{
    // The base call runs the first transfer, which fills the edit from m_sConnectString.
    CDialogEx::OnInitDialog();
    GetDlgItem(IDC_MOXEL_CONNECTSTR_RESET)->EnableWindow(!m_bReadOnly && m_pDataSource);
    GetDlgItem(IDC_MOXEL_CONNECTSTR_TEST)->EnableWindow(!m_bReadOnly);
    static_cast<CEdit*>(GetDlgItem(IDC_MOXEL_CONNECTSTR_EDIT))->SetReadOnly(m_bReadOnly);
    if (m_bNew) {
        CString caption;
        GetWindowText(caption);
        SetWindowText(caption + L" (new)");
    }
    GotoDlgCtrl(GetDlgItem(IDOK));
    return FALSE; // the focus was set
}

void CiMoxelConnectStrDlg::OnReset()
{
    // Keeps the typed text: if no string comes back from the data source, the closing transfer
    // writes the same text again.
    UpdateData(TRUE);
    CString full;
    // The edit is shown: the data source's password appears only as the policy allows.
    if (iOleDbGetConnectString(&full, m_pDataSource)) m_sConnectString = oledbsvc::shown(full);
    UpdateData(FALSE);
}

void CiMoxelConnectStrDlg::OnTest()
{
    UpdateData(TRUE);
    // A copy, since the member is also the output argument and may change during the test.
    const CString tested = m_sConnectString;
    CiMoxelOleDbEngine::DlgConnectStringTest(tested, &m_sConnectString, this);
    UpdateData(FALSE);
}
