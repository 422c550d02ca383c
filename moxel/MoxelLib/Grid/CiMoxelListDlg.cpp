// The list picker.
#include "CiMoxelListDlg.h"
#include "MoxelGridRes.h"

// Loads the caller's strings into a list box, ties the OK button to its selection and, on OK,
// copies the choice into members that outlive the window.
IMPLEMENT_DYNAMIC(CiMoxelListDlg, CDialogEx)

CiMoxelListDlg::CiMoxelListDlg() : CiMoxelListDlg(nullptr) {}

CiMoxelListDlg::CiMoxelListDlg(CWnd* pParent) : CDialogEx(IDD_MOXEL_LIST, pParent), m_nSelected(-1) {}

CiMoxelListDlg::~CiMoxelListDlg() = default;

BEGIN_MESSAGE_MAP(CiMoxelListDlg, CDialogEx)
    ON_LBN_SELCHANGE(IDC_MOXEL_LIST, &CiMoxelListDlg::OnLbnSelchangeList)
END_MESSAGE_MAP()

void CiMoxelListDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_MOXEL_PROMPT, m_sPrompt);
    DDX_Control(pDX, IDC_MOXEL_LIST, m_list);
}

BOOL CiMoxelListDlg::OnInitDialog()
{
    // Must come first: the base call runs DoDataExchange, which attaches m_list, and AddString
    // needs that window.
    CDialogEx::OnInitDialog();
    for (INT_PTR i = 0; i < m_asItems.GetSize(); i++)
        m_list.AddString(m_asItems[i]);
    enable();
    return TRUE;
}

void CiMoxelListDlg::OnLbnSelchangeList()
{
    enable();
}

void CiMoxelListDlg::enable()
{
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(m_list.GetCurSel() >= 0);
}

void CiMoxelListDlg::OnOK()
{
    int sel = m_list.GetCurSel();
    // The default button answers Enter even while disabled: without a line there is nothing to pick.
    if (sel < 0)
        return;
    // Taken before the base OnOK ends the dialog, since the list box is gone once DoModal returns.
    m_nSelected = sel;
    m_list.GetText(sel, m_sSelected);
    CDialogEx::OnOK();
}
