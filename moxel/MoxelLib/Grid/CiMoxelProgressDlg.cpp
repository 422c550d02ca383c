// The modeless progress window.
#include "CiMoxelProgressDlg.h"
#include "MoxelGridRes.h"
#include "MoxelGridModule.h"

IMPLEMENT_DYNAMIC(CiMoxelProgressDlg, CDialogEx)

CiMoxelProgressDlg::CiMoxelProgressDlg() : CiMoxelProgressDlg(nullptr) {}

CiMoxelProgressDlg::CiMoxelProgressDlg(CWnd* pParent) : CDialogEx(IDD_MOXEL_PROGRESS, pParent) {}

CiMoxelProgressDlg::~CiMoxelProgressDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

BEGIN_MESSAGE_MAP(CiMoxelProgressDlg, CDialogEx)
END_MESSAGE_MAP()

void CiMoxelProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_MOXEL_PROMPT, m_sContent);
    DDX_Control(pDX, IDC_MOXEL_PROGRESS_BAR, m_progress);
    DDX_Control(pDX, IDC_MOXEL_ICON, m_icon);
}

BOOL CiMoxelProgressDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    moxeldlg::centerOverOwner(m_hWnd);
    // A shared icon of this module: the system frees it with the module.
    HICON icon = static_cast<HICON>(::LoadImageW(moxeldlg::coreModule(), MAKEINTRESOURCEW(IDI_MOXEL_PROGRESS), IMAGE_ICON, 0,
                                                 0, LR_DEFAULTSIZE | LR_SHARED));
    if (icon)
        m_icon.SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    return TRUE;
}

// The Cancel button stays disabled and a disabled button's command (a click sent to it, Escape) is
// not a cancel: the caller's own flag decides, and only the caller closes the window.
void CiMoxelProgressDlg::OnCancel()
{
    if (CWnd* cancel = GetDlgItem(IDCANCEL); cancel && cancel->IsWindowEnabled())
        CDialogEx::OnCancel();
}

void CiMoxelProgressDlg::SetContent(const CString& text)
{
    m_sContent = text;
    if (m_hWnd)
        UpdateData(FALSE);
}

void CiMoxelProgressDlg::SetProgressBarPosition(int pos)
{
    if (m_progress.m_hWnd)
        m_progress.SendMessage(PBM_SETPOS, pos, 0);
}
