// The sign-in dialog.
#include "CiMoxelAuthDlg.h"
#include "MoxelRepoRes.h"
#include "RepoUrl.h"

namespace {

CiMoxelAuthDlg::Presenter g_presenter = nullptr;

} // namespace

IMPLEMENT_DYNAMIC(CiMoxelAuthDlg, CDialogEx)

CiMoxelAuthDlg::CiMoxelAuthDlg() : CiMoxelAuthDlg(nullptr) {}

CiMoxelAuthDlg::CiMoxelAuthDlg(CWnd* pParent)
    : CDialogEx(IDD_MOXEL_AUTH, pParent), m_bRemember(FALSE), m_bUserNameFixed(FALSE)
{
}

CiMoxelAuthDlg::~CiMoxelAuthDlg() = default;

BEGIN_MESSAGE_MAP(CiMoxelAuthDlg, CDialogEx)
END_MESSAGE_MAP()

void CiMoxelAuthDlg::SetPresenter(Presenter presenter)
{
    g_presenter = presenter;
}

INT_PTR CiMoxelAuthDlg::DoModal()
{
    if (g_presenter)
        return g_presenter(*this) == IDOK ? IDOK : IDCANCEL;
    return CDialogEx::DoModal();
}

// The workshare field is not exchanged: it shows the address without the user part an address may
// carry (a password must not be shown), and m_sWorkshare, which the caller keys its remembered
// credentials by, stays exactly as given.
void CiMoxelAuthDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_MOXEL_PASSWORD, m_sPassword);
    DDX_Text(pDX, IDC_MOXEL_USER, m_sUserName);
    DDX_Check(pDX, IDC_MOXEL_REMEMBER, m_bRemember);
}

BOOL CiMoxelAuthDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    SetDlgItemText(IDC_MOXEL_WORKSHARE, kvurl::withoutUser(m_sWorkshare));
    if (CWnd* user = GetDlgItem(IDC_MOXEL_USER))
        user->EnableWindow(!m_bUserNameFixed);
    if (CWnd* remember = GetDlgItem(IDC_MOXEL_REMEMBER))
        remember->EnableWindow(TRUE);
    return TRUE;
}
