// The Create Package dialog: see CiMoxelPackageDlg.h.
#include "CiMoxelPackageDlg.h"

#include "CiMoxelPackage.h"
#include "CiMoxelPackageDlgIds.h"

#include <korvane.h>
#include <vector>

// The path and key edits, the key check box and the list selection share OnControlChange, which
// re-reads the controls and re-enables them together.
IMPLEMENT_DYNAMIC(CiMoxelPackageDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CiMoxelPackageDlg, CDialogEx)
    ON_BN_CLICKED(IDC_PACKAGE_ADD, &CiMoxelPackageDlg::OnAddFile)
    ON_BN_CLICKED(IDC_PACKAGE_SET_STARTUP, &CiMoxelPackageDlg::OnSetStartup)
    ON_BN_CLICKED(IDC_PACKAGE_REMOVE, &CiMoxelPackageDlg::OnRemove)
    ON_BN_CLICKED(IDC_PACKAGE_BROWSE, &CiMoxelPackageDlg::OnBrowse)
    ON_BN_CLICKED(IDC_PACKAGE_CREATE, &CiMoxelPackageDlg::OnCreatePackage)
    ON_BN_CLICKED(IDC_PACKAGE_KEY_CHECK, &CiMoxelPackageDlg::OnControlChange)
    ON_EN_CHANGE(IDC_PACKAGE_PATH, &CiMoxelPackageDlg::OnControlChange)
    ON_EN_CHANGE(IDC_PACKAGE_KEY, &CiMoxelPackageDlg::OnControlChange)
    ON_LBN_SELCHANGE(IDC_PACKAGE_LIST, &CiMoxelPackageDlg::OnControlChange)
END_MESSAGE_MAP()

namespace {

CString withPackageExtension(const CString& path)
{
    // fnsetpbe edits the string through its pointer, so it gets a copy and the caller's path stays
    // as it was.
    CString result = path;
    fnsetpbe(&result, nullptr, nullptr, L".qvz", true, true);
    return result;
}

void enable(CWnd* dlg, int id, bool on)
{
    if (HWND h = ::GetDlgItem(dlg->m_hWnd, id))
        ::EnableWindow(h, on ? TRUE : FALSE);
}

} // namespace

CiMoxelPackageDlg::CiMoxelPackageDlg(CWnd* pParent) : CDialogEx(IDD_PACKAGE_CREATE, pParent)
{
    // The stamp is fixed here, so the header and the checksum get the same text however long the
    // dialog stays open. Zero padding keeps it 19 characters wide: month 3 becomes 03.
    SYSTEMTIME now;
    GetLocalTime(&now);
    m_strStamp.Format(L"%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                      now.wSecond);
}

void CiMoxelPackageDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PACKAGE_LIST, m_list);
    DDX_Text(pDX, IDC_PACKAGE_PATH, m_strPackage);
    DDX_Text(pDX, IDC_PACKAGE_STARTUP, m_strStartup);
    DDX_Text(pDX, IDC_PACKAGE_KEY, m_strKey);
    DDX_Check(pDX, IDC_PACKAGE_KEY_CHECK, m_bKey);
}

BOOL CiMoxelPackageDlg::OnInitDialog()
{
    m_bSetting = true; // the edits' change notices must not read the controls back while they are filled
    CDialogEx::OnInitDialog();
    // The list can be filled only now, because the base call's first data exchange is what
    // attaches m_list to its control.
    for (INT_PTR i = 0; i < m_aFiles.GetSize(); ++i)
        m_list.AddString(m_aFiles[i]);
    // A path set by the caller wins; otherwise the first member's path supplies the proposal.
    if (m_strPackage.IsEmpty() && !m_aFiles.IsEmpty())
        m_strPackage = withPackageExtension(m_aFiles[0]);
    UpdateData(FALSE);
    m_bSetting = false;
    UpdateStates();
    return TRUE;
}

// Serves two rules: OnAddFile skips a path already listed, and UpdateStates keeps Create disabled
// while the package path equals a member, which would otherwise be overwritten by its own package.
bool CiMoxelPackageDlg::IsListed(const CString& path) const
{
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (ListedPath(i) == path)
            return true;
    return false;
}

CString CiMoxelPackageDlg::ListedPath(int index) const
{
    CString text;
    m_list.GetText(index, text);
    return text;
}

// Decides from the member variables and the list, not from the edits, so callers run UpdateData
// first. Example: one listed file, a path, the key box ticked and no key text leaves Create
// disabled but the key edit enabled; the first typed character enables Create.
void CiMoxelPackageDlg::UpdateStates()
{
    if (!m_hWnd)
        return;
    bool selected = m_list.GetCurSel() >= 0;
    bool listed = m_list.GetCount() > 0;
    bool path = !m_strPackage.IsEmpty();
    bool startup = !m_strStartup.IsEmpty();
    enable(this, IDC_PACKAGE_CREATE, path && listed && (!m_bKey || !m_strKey.IsEmpty()) && !IsListed(m_strPackage));
    ::SetDlgItemTextW(m_hWnd, IDC_PACKAGE_SET_STARTUP, startup ? L"Clear" : L"Startup");
    // The button has two jobs: it clears a startup file that is set, without needing a selection,
    // or takes the selected member as one.
    enable(this, IDC_PACKAGE_SET_STARTUP, selected || startup);
    enable(this, IDC_PACKAGE_STARTUP_LABEL, selected || startup);
    enable(this, IDC_PACKAGE_STARTUP, selected || startup);
    enable(this, IDC_PACKAGE_REMOVE, selected);
    enable(this, IDC_PACKAGE_PATH_LABEL, listed);
    enable(this, IDC_PACKAGE_PATH, listed);
    enable(this, IDC_PACKAGE_BROWSE, listed);
    enable(this, IDC_PACKAGE_KEY_CHECK, path);
    enable(this, IDC_PACKAGE_OUTPUT_GROUP, path);
    enable(this, IDC_PACKAGE_KEY, path && m_bKey);
}

void CiMoxelPackageDlg::OnControlChange()
{
    if (m_bSetting)
        return;
    UpdateData(TRUE);
    UpdateStates();
}

void CiMoxelPackageDlg::OnAddFile()
{
    // Reads what was typed so far; the UpdateData(FALSE) further down would otherwise put older
    // values back into the edits.
    UpdateData(TRUE);
    std::vector<wchar_t> names(32767, L'\0');
    CFileDialog dlg(TRUE, nullptr, nullptr,
                    OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER,
                    L"All Files (*.*)|*.*||", this);
    // The dialog's own buffer holds a single path, too little for a multiple selection.
    // GetNextPathName walks this same buffer, so the vector must outlive the loop below. nMaxFile
    // counts characters, not bytes.
    dlg.m_ofn.lpstrFile = names.data();
    dlg.m_ofn.nMaxFile = static_cast<DWORD>(names.size());
    if (dlg.DoModal() != IDOK)
        return;
    for (POSITION pos = dlg.GetStartPosition(); pos;) {
        CString path = dlg.GetNextPathName(pos);
        if (!path.IsEmpty() && !IsListed(path))
            m_list.AddString(path);
    }
    if (m_strPackage.IsEmpty() && m_list.GetCount() > 0) {
        m_list.SetCurSel(0);
        // Reached only while no package path is set, so adding more files later leaves the user's
        // path alone.
        m_strPackage = withPackageExtension(ListedPath(0));
    }
    m_bSetting = true;
    UpdateData(FALSE);
    m_bSetting = false;
    UpdateStates();
}

void CiMoxelPackageDlg::OnSetStartup()
{
    UpdateData(TRUE);
    if (!m_strStartup.IsEmpty())
        m_strStartup.Empty();
    else if (m_list.GetCurSel() >= 0)
        m_strStartup = ListedPath(m_list.GetCurSel());
    m_bSetting = true;
    UpdateData(FALSE);
    m_bSetting = false;
    UpdateStates();
}

void CiMoxelPackageDlg::OnRemove()
{
    UpdateData(TRUE);
    int sel = m_list.GetCurSel();
    if (sel < 0)
        return;
    // The startup file must stay one of the listed paths, so it goes with its member. The
    // comparison comes before DeleteString, after which the index would mean another entry.
    if (ListedPath(sel).CompareNoCase(m_strStartup) == 0)
        m_strStartup.Empty();
    m_list.DeleteString(static_cast<UINT>(sel));
    m_bSetting = true;
    UpdateData(FALSE);
    m_bSetting = false;
    UpdateStates();
}

void CiMoxelPackageDlg::OnBrowse()
{
    UpdateData(TRUE);
    CFileDialog dlg(FALSE, L"qvz", m_strPackage, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    L"Brevanta Package (*.qvz )|*.qvz||", this);
    if (dlg.DoModal() != IDOK)
        return;
    m_strPackage = dlg.GetPathName();
    m_bSetting = true;
    UpdateData(FALSE);
    m_bSetting = false;
    UpdateStates();
}

void CiMoxelPackageDlg::OnCreatePackage()
{
    UpdateData(TRUE);
    if (m_strPackage.IsEmpty() || (m_bKey && m_strKey.IsEmpty()))
        return;
    // Remembered before writing, because afterwards the file exists either way; the closing
    // message is shown only for a new package.
    bool existed = GetFileAttributesW(m_strPackage) != INVALID_FILE_ATTRIBUTES;
    if (existed && AfxMessageBox(L"Overwrite " + m_strPackage + L"?", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    // The order of feeding is part of the format: names in member order, key, second text, stamp,
    // total. A CRC depends on order, and CiMoxelPackageOpenDlg::OnInitDialog repeats the same
    // sequence from the header.
    CiMoxelPackageChecksum checksum;
    CStringArray members;
    uint32_t total = 0;
    for (int i = 0; i < m_list.GetCount(); ++i) {
        CString path = ListedPath(i);
        checksum.AddText(fngetpbe(path, 6).GetString());
        CFileStatus status;
        bool readable = CFile::GetStatus(path, status) && !(status.m_attribute & FILE_ATTRIBUTE_DIRECTORY);
        if (readable) {
            CFile probe;
            // GetStatus doesn't open the file, so the probe finds one that is locked or denied
            // before any output is written. It closes at the end of this block.
            readable = probe.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary) != FALSE;
        }
        // Sizes are 32-bit in the format: a file of 2 GB or more does not read as positive.
        if (!readable || status.m_size == 0 || status.m_size >= 0x80000000ull) {
            AfxMessageBox(L"Cannot create package. A file is empty or cannot be read: " + path + L".",
                          MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // Sizes here run from 1 to 0x7FFFFFFF, so the cast loses nothing.
        total += static_cast<uint32_t>(status.m_size);
        members.Add(path);
    }
    // Text left in the edit with the box unticked is ignored. The Open dialog takes an empty key
    // to mean that the package has none.
    CStringA key = m_bKey ? CStringA(CW2A(m_strKey.GetString())) : CStringA();
    CStringA second;
    CStringA stamp(CW2A(m_strStamp.GetString()));
    checksum.AddText(key);
    checksum.AddText(second);
    checksum.AddText(stamp);
    checksum.AddTotal(total);

    {
        CWaitCursor wait;
        // WritePackage has already told the user why it failed; returning keeps the dialog open
        // with its entries for another try.
        if (!WritePackage(m_strPackage, members, m_strStartup, key, second, stamp, checksum.Value()))
            return;
    }
    if (!existed)
        AfxMessageBox(m_strPackage + L" created.", MB_OK | MB_ICONINFORMATION);
    EndDialog(IDOK);
}
