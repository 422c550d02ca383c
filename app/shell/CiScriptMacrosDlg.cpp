// The Macros and New Macro dialogs.
#include "CiScriptMacrosDlg.h"
#include "CiMoxelMacroList.h"
#include "CiScriptMacrosDlgIds.h"

IMPLEMENT_DYNAMIC(CiScriptMacrosDlg, CDialogEx)
IMPLEMENT_DYNAMIC(CiScriptNewMacroDlg, CDialogEx)

CiScriptMacrosDlg::CiScriptMacrosDlg(CWnd* pParent) : CDialogEx(IDD_SCRIPT_MACROS, pParent)
{
}

CiScriptMacrosDlg::~CiScriptMacrosDlg() = default;

BEGIN_MESSAGE_MAP(CiScriptMacrosDlg, CDialogEx)
    ON_CBN_EDITCHANGE(IDC_MACROS_FUNCTION, &CiScriptMacrosDlg::OnComboEdit)
    ON_CBN_SELCHANGE(IDC_MACROS_FUNCTION, &CiScriptMacrosDlg::OnComboSelChange)
    ON_LBN_SELCHANGE(IDC_MACROS_LIST, &CiScriptMacrosDlg::OnListSelChange)
    ON_LBN_DBLCLK(IDC_MACROS_LIST, &CiScriptMacrosDlg::OnListDblClk)
    ON_BN_CLICKED(IDC_MACROS_ADD, &CiScriptMacrosDlg::OnAdd)
    ON_BN_CLICKED(IDC_MACROS_ADDGLOBAL, &CiScriptMacrosDlg::OnAddGlobal)
    ON_BN_CLICKED(IDC_MACROS_DELETE, &CiScriptMacrosDlg::OnDelete)
    ON_BN_CLICKED(IDC_MACROS_RUN, &CiScriptMacrosDlg::OnRun)
    ON_BN_CLICKED(IDC_MACROS_EDIT, &CiScriptMacrosDlg::OnEdit)
    ON_BN_CLICKED(IDHELP, &CiScriptMacrosDlg::OnHelpButton)
END_MESSAGE_MAP()

void CiScriptMacrosDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    // The first exchange attaches both controls to their members, so it must run before
    // OnInitDialog adds any entries.
    DDX_Control(pDX, IDC_MACROS_LIST, m_list);
    DDX_Control(pDX, IDC_MACROS_FUNCTION, m_combo);
    DDX_Text(pDX, IDC_MACROS_FILE, m_strFile);
}

BOOL CiScriptMacrosDlg::OnInitDialog()
{
    // A dialog object shown twice must not hand back the choice of its first run.
    m_strEdit.Empty();
    m_strRun.Empty();
    // Stays false until combo and list are filled, so a notification sent meanwhile makes
    // updateStates return early.
    m_bFilled = false;
    CDialogEx::OnInitDialog();
    if (!m_strFile.IsEmpty()) SetWindowText(L"Macros (" + m_strFile + L")");
    for (INT_PTR i = 0; i < m_aFunctions.GetSize(); i++) m_combo.AddString(m_aFunctions[i]);
    if (m_aFunctions.IsEmpty()) {
        m_combo.EnableWindow(FALSE);
    } else {
        // FindStringExact gives -1 for a procedure that is no longer there; the next line then
        // shows entry 0 instead.
        int shown = m_strFunction.IsEmpty() ? 0 : m_combo.FindStringExact(-1, m_strFunction);
        m_combo.SetCurSel(shown < 0 ? 0 : shown);
    }
    for (INT_PTR i = 0; i < m_aMacros.GetSize(); i++) addEntry(m_aMacros[i]);
    m_bFilled = true;
    updateStates();
    if (!m_strFile.IsEmpty()) m_combo.SetFocus();
    else m_list.SetFocus();
    // FALSE keeps the focus set above; with TRUE Windows would move it to the first control.
    return FALSE;
}

CString CiScriptMacrosDlg::comboName()
{
    CString name;
    m_combo.GetWindowText(name);
    name.Trim();
    return name;
}

// Ignores case: with "Main" in the list, "MAIN" counts as present and can't be added again.
bool CiScriptMacrosDlg::listHas(const CString& entry)
{
    for (int i = 0; i < m_list.GetCount(); i++) {
        CString item;
        m_list.GetText(i, item);
        if (item.CompareNoCase(entry) == 0) return true;
    }
    return false;
}

// Sets the five buttons from the combo's text, the list and its selection. Every handler that
// changes one of these must end here, or the buttons show an old state.
void CiScriptMacrosDlg::updateStates()
{
    if (!m_bFilled) return;
    CString name = comboName();
    CString global = CiMoxelMacroList::MakeGlobalMacroEntry(name, m_strFile);
    GetDlgItem(IDC_MACROS_ADD)->EnableWindow(!name.IsEmpty() && !listHas(name));
    GetDlgItem(IDC_MACROS_ADDGLOBAL)->EnableWindow(!m_strFile.IsEmpty() && !name.IsEmpty() && !listHas(global));
    int sel = m_list.GetCurSel();
    bool runnable = false;
    if (sel != LB_ERR) {
        CString item;
        m_list.GetText(sel, item);
        // An entry that names a file can run whatever script is current; one without a file needs
        // a procedure of that name in m_aFunctions.
        if (!CiMoxelMacroList::MacroEntryFile(item).IsEmpty()) {
            runnable = true;
        } else {
            CString itemName = CiMoxelMacroList::MacroEntryName(item);
            // This comparison heeds case, unlike listHas: an entry "main" doesn't match the
            // procedure "Main".
            for (INT_PTR i = 0; i < m_aFunctions.GetSize() && !runnable; i++) runnable = m_aFunctions[i] == itemName;
        }
    }
    GetDlgItem(IDC_MACROS_EDIT)->EnableWindow(runnable);
    GetDlgItem(IDC_MACROS_RUN)->EnableWindow(runnable);
    GetDlgItem(IDC_MACROS_DELETE)->EnableWindow(sel != LB_ERR);
}

void CiScriptMacrosDlg::OnComboEdit()
{
    updateStates();
}

void CiScriptMacrosDlg::OnComboSelChange()
{
    int sel = m_combo.GetCurSel();
    if (sel != CB_ERR) {
        CString text;
        m_combo.GetLBText(sel, text);
        // The selection change is reported before the edit field shows the new item, so the text
        // is written here for comboName to read.
        m_combo.SetWindowText(text);
    }
    updateStates();
}

void CiScriptMacrosDlg::OnListSelChange()
{
    updateStates();
}

// An entry of the list, which scrolls sideways to show the widest one whole (a script file's path).
int CiScriptMacrosDlg::addEntry(const CString& entry)
{
    const int index = m_list.AddString(entry);
    CClientDC dc(&m_list);
    // The text must be measured in the list's own font; a new device context starts with the
    // system font.
    CFont* old = dc.SelectObject(m_list.GetFont());
    const int width = dc.GetTextExtent(entry).cx + 2 * GetSystemMetrics(SM_CXEDGE);
    dc.SelectObject(old);
    // The extent only grows: deleting the widest entry leaves the scroll range as it was.
    if (width > m_list.GetHorizontalExtent()) m_list.SetHorizontalExtent(width);
    return index;
}

void CiScriptMacrosDlg::appendAndSelect(const CString& entry)
{
    int index = addEntry(entry);
    // AddString gives a negative code on failure, and the selection then stays where it was.
    if (index >= 0) m_list.SetCurSel(index);
    updateStates();
}

void CiScriptMacrosDlg::OnAdd()
{
    CString name = comboName();
    // Repeats the test that enables the button, so a command that arrives while it is disabled
    // adds no blank or duplicate entry.
    if (!name.IsEmpty() && !listHas(name)) appendAndSelect(name);
}

void CiScriptMacrosDlg::OnAddGlobal()
{
    CString name = comboName();
    CString global = CiMoxelMacroList::MakeGlobalMacroEntry(name, m_strFile);
    if (!name.IsEmpty() && !m_strFile.IsEmpty() && !listHas(global)) appendAndSelect(global);
}

void CiScriptMacrosDlg::OnDelete()
{
    int sel = m_list.GetCurSel();
    if (sel == LB_ERR) return;
    m_list.DeleteString(sel);
    // Deleting the selected entry leaves nothing selected, so Edit, Run and Delete are disabled
    // here.
    updateStates();
}

void CiScriptMacrosDlg::OnRun()
{
    int sel = m_list.GetCurSel();
    // A double-click comes here without passing through the button, so the button's state decides
    // whether the entry can run.
    if (sel == LB_ERR || !GetDlgItem(IDC_MACROS_RUN)->IsWindowEnabled()) return;
    CString item;
    m_list.GetText(sel, item);
    OnOK();
    m_strRun = item;
}

void CiScriptMacrosDlg::OnListDblClk()
{
    OnRun();
}

void CiScriptMacrosDlg::OnEdit()
{
    int sel = m_list.GetCurSel();
    if (sel == LB_ERR || !GetDlgItem(IDC_MACROS_EDIT)->IsWindowEnabled()) return;
    CString item;
    m_list.GetText(sel, item);
    // Must come before m_strEdit is set, since OnOK empties it.
    OnOK();
    m_strEdit = item;
}

// The list box holds the working copy and m_aMacros is rebuilt from it only here, so Cancel leaves
// the caller's array untouched. OnRun and OnEdit also end the dialog through this method, which
// keeps the user's additions and deletions.
void CiScriptMacrosDlg::OnOK()
{
    m_aMacros.RemoveAll();
    for (int i = 0; i < m_list.GetCount(); i++) {
        CString item;
        m_list.GetText(i, item);
        m_aMacros.Add(item);
    }
    m_strEdit.Empty();
    CDialogEx::OnOK();
}

void CiScriptMacrosDlg::OnHelpButton()
{
    OnHelp();
}

// ---------------------------------------------------------------------------------------------

CiScriptNewMacroDlg::CiScriptNewMacroDlg(CWnd* pParent) : CDialogEx(IDD_SCRIPT_NEWMACRO, pParent), m_strName(L"Macro")
{
}

CiScriptNewMacroDlg::~CiScriptNewMacroDlg() = default;

BEGIN_MESSAGE_MAP(CiScriptNewMacroDlg, CDialogEx)
    ON_EN_CHANGE(IDC_NEWMACRO_NAME, &CiScriptNewMacroDlg::OnNameChange)
END_MESSAGE_MAP()

void CiScriptNewMacroDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NEWMACRO_NAME, m_strName);
}

BOOL CiScriptNewMacroDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // Gives OK its right state for the initial name, before the user types anything.
    OnNameChange();
    return TRUE;
}

void CiScriptNewMacroDlg::OnNameChange()
{
    CString name;
    GetDlgItemText(IDC_NEWMACRO_NAME, name);
    // Judges the text in the control, because m_strName takes it over only when the dialog ends
    // with OK.
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(CiMoxelMacroList::IsValidNewMacroName(name));
}
