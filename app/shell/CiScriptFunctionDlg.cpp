// The script functions dialog.
#include "CiScriptFunctionDlg.h"
#include "CiScriptFunctionDlgIds.h"
#include <cwctype>

IMPLEMENT_DYNAMIC(CiScriptFunctionDlg, CDialogEx)

CiScriptFunctionDlg::CiScriptFunctionDlg(CWnd* pParent)
    : CDialogEx(IDD_SCRIPT_FUNCTIONS, pParent), m_strParams(L"nCol, nRow")
{
}

CiScriptFunctionDlg::~CiScriptFunctionDlg() = default;

BEGIN_MESSAGE_MAP(CiScriptFunctionDlg, CDialogEx)
    ON_EN_CHANGE(IDC_SCRIPTFN_NAME, &CiScriptFunctionDlg::OnFieldChange)
    ON_EN_CHANGE(IDC_SCRIPTFN_PARAMS, &CiScriptFunctionDlg::OnFieldChange)
    ON_LBN_SELCHANGE(IDC_SCRIPTFN_LIST, &CiScriptFunctionDlg::OnListSelChange)
    ON_LBN_DBLCLK(IDC_SCRIPTFN_LIST, &CiScriptFunctionDlg::OnListDblClk)
    ON_BN_CLICKED(IDC_SCRIPTFN_ADD, &CiScriptFunctionDlg::OnAdd)
    ON_BN_CLICKED(IDC_SCRIPTFN_DELETE, &CiScriptFunctionDlg::OnDelete)
    ON_BN_CLICKED(IDC_SCRIPTFN_EDIT, &CiScriptFunctionDlg::OnEdit)
    ON_BN_CLICKED(IDHELP, &CiScriptFunctionDlg::OnHelpButton)
END_MESSAGE_MAP()

bool CiScriptFunctionDlg::EntryMatches(const CString& entry, const CString& name)
{
    int open = entry.Find(L'(');
    CString entryName = open < 0 ? entry : entry.Left(open);
    return entryName.CompareNoCase(name) == 0;
}

bool CiScriptFunctionDlg::IsValidName(const CString& name)
{
    if (name.IsEmpty() || name.CompareNoCase(L"Formula") == 0 || name.CompareNoCase(L"Main") == 0)
        return false;
    for (int i = 0; i < name.GetLength(); i++)
        if (std::iswspace(name[i]))
            return false;
    return true;
}

bool CiScriptFunctionDlg::AreValidParams(const CString& params)
{
    return params.FindOneOf(L"()") < 0;
}

void CiScriptFunctionDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SCRIPTFN_LIST, m_list);
    DDX_Text(pDX, IDC_SCRIPTFN_NAME, m_strName);
    DDX_Text(pDX, IDC_SCRIPTFN_PARAMS, m_strParams);
}

BOOL CiScriptFunctionDlg::OnInitDialog()
{
    m_strChosen.Empty();
    m_bFilled = false;
    CDialogEx::OnInitDialog();
    m_bFilled = true;
    fill();
    return TRUE;
}

void CiScriptFunctionDlg::readFields()
{
    GetDlgItemText(IDC_SCRIPTFN_NAME, m_strName);
    GetDlgItemText(IDC_SCRIPTFN_PARAMS, m_strParams);
}

bool CiScriptFunctionDlg::anyMatch() const
{
    for (INT_PTR i = 0; i < m_aFunctions.GetSize(); i++)
        if (EntryMatches(m_aFunctions[i], m_strName))
            return true;
    return false;
}

void CiScriptFunctionDlg::fill()
{
    m_list.ResetContent();
    for (INT_PTR i = 0; i < m_aFunctions.GetSize(); i++)
        m_list.AddString(m_aFunctions[i]);
    readFields();
    // The list box's own prefix search; it sends no selection change, so the name stays as typed.
    if (!m_strName.IsEmpty())
        m_list.SelectString(-1, m_strName);
    updateStates();
}

void CiScriptFunctionDlg::updateStates()
{
    // Filling the name field already reports a change: reading the fields then would take the
    // parameter field's text before it was filled.
    if (!m_bFilled)
        return;
    readFields();
    bool valid = IsValidName(m_strName) && AreValidParams(m_strParams);
    bool match = anyMatch();
    GetDlgItem(IDOK)->EnableWindow(valid);
    GetDlgItem(IDC_SCRIPTFN_ADD)->EnableWindow(valid && !match);
    GetDlgItem(IDC_SCRIPTFN_EDIT)->EnableWindow(match);
    GetDlgItem(IDC_SCRIPTFN_DELETE)->EnableWindow(match);
}

void CiScriptFunctionDlg::OnFieldChange()
{
    updateStates();
}

void CiScriptFunctionDlg::OnListSelChange()
{
    int sel = m_list.GetCurSel();
    if (sel < 0)
        return;
    CString text;
    m_list.GetText(sel, text);
    SetDlgItemText(IDC_SCRIPTFN_NAME, text);
    updateStates();
}

void CiScriptFunctionDlg::OnAdd()
{
    readFields();
    // A command that reaches a disabled button (posted, or from a key) must not add a bad entry.
    if (!IsValidName(m_strName) || !AreValidParams(m_strParams) || anyMatch())
        return;
    m_aFunctions.Add(m_strName + L"(" + m_strParams + L")");
    fill();
}

void CiScriptFunctionDlg::OnDelete()
{
    readFields();
    for (INT_PTR i = m_aFunctions.GetSize() - 1; i >= 0; i--)
        if (EntryMatches(m_aFunctions[i], m_strName))
            m_aFunctions.RemoveAt(i);
    fill();
}

void CiScriptFunctionDlg::OnListDblClk()
{
    // Only a double-click on an item: the list box reports one below the last item too.
    DWORD at = ::GetMessagePos();
    POINT pt{(short)LOWORD(at), (short)HIWORD(at)};
    ::ScreenToClient(m_list.m_hWnd, &pt);
    BOOL outside = TRUE;
    m_list.ItemFromPoint(pt, outside);
    if (!outside)
        OnEdit();
}

void CiScriptFunctionDlg::OnEdit()
{
    if (!UpdateData(TRUE))
        return;
    m_strChosen = m_strName;
    EndDialog(IDOK);
}

void CiScriptFunctionDlg::OnOK()
{
    // Enter or a posted command must not close the dialog while OK is disabled.
    CWnd* ok = GetDlgItem(IDOK);
    if (ok && !ok->IsWindowEnabled())
        return;
    CDialogEx::OnOK();
}

void CiScriptFunctionDlg::OnHelpButton()
{
    OnHelp();
}
