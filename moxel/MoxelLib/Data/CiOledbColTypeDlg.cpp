// The column type dialog: the type table's rows as "name - description".
#include "CiOledbColTypeDlg.h"
#include "MoxelDataRes.h"
#include "iOleDbTypes.h"

IMPLEMENT_DYNAMIC(CiOledbColTypeDlg, CDialogEx)

CiOledbColTypeDlg::CiOledbColTypeDlg(CWnd* pParent)
    : CDialogEx(IDD_MOXEL_COLTYPE, pParent), m_wType(static_cast<DBTYPEENUM>(0))
{
}

CiOledbColTypeDlg::~CiOledbColTypeDlg() = default;

BEGIN_MESSAGE_MAP(CiOledbColTypeDlg, CDialogEx)
    ON_BN_CLICKED(IDHELP, &CiOledbColTypeDlg::OnBnClickedHelp)
    ON_LBN_DBLCLK(IDC_MOXEL_LIST_COLTYPE, &CiOledbColTypeDlg::OnLbnDblclkListColtype)
END_MESSAGE_MAP()

void CiOledbColTypeDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MOXEL_LIST_COLTYPE, m_listType);
}

// Hidden table rows are skipped, so a list line and its table row can differ in number. Each line
// therefore carries its table index as item data, and OnOK reads the type back through it.
BOOL CiOledbColTypeDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    int chosen = 0;
    for (int row = 0; siOleDbInfo[row].name; ++row) {
        const IOLEDBINFO& info = siOleDbInfo[row];
        if (info.typeFlags & itfHidden)
            continue;
        CString text = CString(info.name) + L" - " + info.description;
        text.Replace(L"DBTYPE_", L"");
        const int item = m_listType.AddString(text);
        m_listType.SetItemData(item, static_cast<DWORD_PTR>(row));
        if (info.type == m_wType)
            chosen = item;
    }
    m_listType.SetSel(chosen, TRUE);
    m_listType.SetCaretIndex(chosen, TRUE);
    // Far down the list the chosen line would sit on the bottom edge: show one more above it.
    if (chosen >= 11)
        m_listType.SetTopIndex(m_listType.GetTopIndex() + 1);
    return TRUE;
}

// The caret line must also be selected. Otherwise, as with an empty list, the method returns
// early: the dialog stays open and m_wType keeps its value.
void CiOledbColTypeDlg::OnOK()
{
    const int item = m_listType.GetCaretIndex();
    if (item < 0 || item >= m_listType.GetCount() || m_listType.GetSel(item) <= 0)
        return;
    m_wType = siOleDbInfo[m_listType.GetItemData(item)].type;
    CDialogEx::OnOK();
}

void CiOledbColTypeDlg::OnBnClickedHelp()
{
    CWnd::OnHelpInfo(nullptr);
}

void CiOledbColTypeDlg::OnLbnDblclkListColtype()
{
    // A double click passes the same selection check as the OK button.
    OnOK();
}
