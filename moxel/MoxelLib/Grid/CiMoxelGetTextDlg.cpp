// The one-line text prompt.
#include "CiMoxelGetTextDlg.h"
#include "MoxelGridRes.h"

IMPLEMENT_DYNAMIC(CiMoxelGetTextDlg, CDialogEx)

CiMoxelGetTextDlg::CiMoxelGetTextDlg() : CiMoxelGetTextDlg(nullptr) {}

CiMoxelGetTextDlg::CiMoxelGetTextDlg(CWnd* pParent) : CDialogEx(IDD_MOXEL_GETTEXT, pParent) {}

CiMoxelGetTextDlg::~CiMoxelGetTextDlg() = default;

BEGIN_MESSAGE_MAP(CiMoxelGetTextDlg, CDialogEx)
END_MESSAGE_MAP()

void CiMoxelGetTextDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    // The base OnInitDialog runs this exchange to fill the controls, and OnOK runs it again to
    // bring the typed text back into m_sText, so both strings must be set before DoModal.
    DDX_Text(pDX, IDC_MOXEL_TEXT, m_sText);
    DDX_Text(pDX, IDC_MOXEL_PROMPT, m_sPrompt);
}

BOOL CiMoxelGetTextDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    if (!m_sTitle.IsEmpty())
        SetWindowText(m_sTitle);
    return TRUE;
}
