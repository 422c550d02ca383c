// The column flag dialog: one check box per flag bit.
#include "CiOledbColFlagsDlg.h"
#include "MoxelDataRes.h"
#include "iOleDbTypes.h"

namespace {

// The bits listed without Shift: the column's main properties.
bool listed(DWORD bit, bool showAll)
{
    return showAll || idbuPriorityOfDbColumnflag(bit) != 0;
}

} // namespace

IMPLEMENT_DYNAMIC(CiOledbColFlagsDlg, CDialogEx)

CiOledbColFlagsDlg::CiOledbColFlagsDlg(CWnd* pParent)
    : CDialogEx(IDD_MOXEL_COLFLAGS, pParent), m_dwFlags(0), m_bShowAll(false)
{
}

CiOledbColFlagsDlg::~CiOledbColFlagsDlg() = default;

BEGIN_MESSAGE_MAP(CiOledbColFlagsDlg, CDialogEx)
    ON_BN_CLICKED(IDHELP, &CiOledbColFlagsDlg::OnBnClickedHelp)
END_MESSAGE_MAP()

void CiOledbColFlagsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MOXEL_LIST_COLFLAGS, m_listFlags);
}

BOOL CiOledbColFlagsDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches m_listFlags to its control; the list
    // cannot be filled before that.
    CDialogEx::OnInitDialog();
    // GetKeyState returns a negative value while the key is down, so Shift counts only if held as
    // the dialog opens.
    m_bShowAll = GetKeyState(VK_SHIFT) < 0;
    for (int shift = 0; shift < 32; ++shift) {
        const DWORD bit = 1u << shift;
        if (!listed(bit, m_bShowAll))
            continue;
        const CString name = idbuNameOfDbColumnflag(bit);
        const int item = m_listFlags.AddString(L" " + (name.IsEmpty() ? CString(L"(reserved)") : name));
        // The bit travels with the item, so OnOK does not depend on the order of the list.
        m_listFlags.SetItemData(item, bit);
        m_listFlags.SetCheck(item, (m_dwFlags & bit) ? 1 : 0);
    }
    return TRUE;
}

// Only listed bits change; the hidden ones keep their values. With flags 0x30 and only 0x10
// listed, clearing that box leaves 0x20. Cancelling leaves m_dwFlags untouched.
void CiOledbColFlagsDlg::OnOK()
{
    for (int item = 0; item < m_listFlags.GetCount(); ++item) {
        const DWORD bit = static_cast<DWORD>(m_listFlags.GetItemData(item));
        if (m_listFlags.GetCheck(item) == 1)
            m_dwFlags |= bit;
        else
            m_dwFlags &= ~bit;
    }
    CDialogEx::OnOK();
}

void CiOledbColFlagsDlg::OnBnClickedHelp()
{
    CWnd::OnHelpInfo(nullptr);
}
