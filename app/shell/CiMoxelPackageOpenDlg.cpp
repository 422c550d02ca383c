// The Open Package dialog: see CiMoxelPackageOpenDlg.h.
#include "CiMoxelPackageOpenDlg.h"

#include "CiMoxelPackage.h"
#include "CiMoxelPackageDlgIds.h"

#include <korvane.h>
#include <shlobj.h>

IMPLEMENT_DYNAMIC(CiMoxelPackageOpenDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CiMoxelPackageOpenDlg, CDialogEx)
    ON_LBN_SELCHANGE(IDC_PACKAGE_LIST, &CiMoxelPackageOpenDlg::OnSelectMember)
    ON_BN_CLICKED(IDC_PACKAGE_BROWSE, &CiMoxelPackageOpenDlg::OnBrowse)
    ON_BN_CLICKED(IDC_PACKAGE_OPEN_CHECK, &CiMoxelPackageOpenDlg::OnControlChange)
    ON_EN_CHANGE(IDC_PACKAGE_PATH, &CiMoxelPackageOpenDlg::OnControlChange)
    ON_EN_CHANGE(IDC_PACKAGE_KEY, &CiMoxelPackageOpenDlg::OnControlChange)
END_MESSAGE_MAP()

CString CiMoxelPackageOpenDlg::s_strOutputFolder;

namespace {

// Adds a backslash only where the folder doesn't already end in a separator: "D:\Out" and "a.kvg"
// give "D:\Out\a.kvg". An empty folder gives the name alone.
CString inFolder(const CString& folder, const CString& name)
{
    CString path = folder;
    if (!path.IsEmpty() && path.Right(1) != L"\\" && path.Right(1) != L"/" && path.Right(1) != L":")
        path += L"\\";
    return path + name;
}

void enableItem(CWnd* dlg, int id, bool on)
{
    if (HWND h = ::GetDlgItem(dlg->m_hWnd, id))
        ::EnableWindow(h, on ? TRUE : FALSE);
}

CString documentsFolder()
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path)))
        return CString();
    return path;
}

// Makes the folder and its missing parents; true when it exists afterwards.
bool makeFolder(const CString& folder)
{
    // Something that already has this name settles the answer: a folder is accepted, a file is
    // not.
    DWORD attributes = GetFileAttributesW(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // SHCreateDirectoryExW needs a fully qualified path, so a relative one is resolved against the
    // current folder first.
    wchar_t full[MAX_PATH] = {};
    if (!GetFullPathNameW(folder, MAX_PATH, full, nullptr))
        return false;
    int result = SHCreateDirectoryExW(nullptr, full, nullptr);
    return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS;
}

} // namespace

// The host callbacks are copied; m_strPackage must be set before DoModal, since OnInitDialog reads
// the package from it.
CiMoxelPackageOpenDlg::CiMoxelPackageOpenDlg(const Host& host, CWnd* pParent)
    : CDialogEx(IDD_PACKAGE_OPEN, pParent), m_host(host)
{
}

CString CiMoxelPackageOpenDlg::ExistingFilesQuestion(const CStringArray& existing)
{
    CString text = L"Existing files:\n\n";
    // With 35 existing files the first 32 are named and "... and 3 more" follows; with exactly 32
    // that line is left out. The limit keeps the message box to a usable height.
    INT_PTR shown = existing.GetSize() < kListedExisting ? existing.GetSize() : kListedExisting;
    for (INT_PTR i = 0; i < shown; ++i)
        text += existing[i] + L"\n";
    if (existing.GetSize() > shown) {
        CString more;
        more.Format(L"... and %d more\n", static_cast<int>(existing.GetSize() - shown));
        text += more;
    }
    return text + L"\nOverwrite?";
}

void CiMoxelPackageOpenDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PACKAGE_LIST, m_list);
    DDX_Text(pDX, IDC_PACKAGE_STARTUP, m_strStartup);
    DDX_Check(pDX, IDC_PACKAGE_OPEN_CHECK, m_bOpen);
    DDX_Check(pDX, IDC_PACKAGE_KEY_CHECK, m_bKey);
    DDX_Text(pDX, IDC_PACKAGE_KEY, m_strKey);
    // The edit is bound straight to the static folder, so each change stored by OnControlChange
    // outlives this dialog, even when it is cancelled.
    DDX_Text(pDX, IDC_PACKAGE_PATH, s_strOutputFolder);
}

BOOL CiMoxelPackageOpenDlg::OnInitDialog()
{
    m_bSetting = true;
    CDialogEx::OnInitDialog();
    CString startup;
    // On failure nothing can be shown, so the dialog ends as cancelled; ReadPackage has printed
    // the reason, if there is one.
    if (!ReadPackage(m_strPackage, m_aFiles, startup, m_strPackageKey, m_strSecond, m_strStamp, m_nChecksum, m_nTotal)) {
        m_bSetting = false;
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // Recomputed from the header in the order CiMoxelPackageDlg::OnCreatePackage used: names, key,
    // second text, stamp, total. Changing the order on one side makes each new package fail the
    // comparison below.
    CiMoxelPackageChecksum checksum;
    CString snapshot;
    for (INT_PTR i = 0; i < m_aFiles.GetSize(); ++i) {
        checksum.AddText(m_aFiles[i].GetString());
        m_list.AddString(m_aFiles[i]);
        // Keeps the first .kvg member, in any case, as the proposed startup file: "a.txt",
        // "b.KVG", "c.kvg" gives "b.KVG". A startup file named by the package overrides it and
        // can't be changed in the dialog.
        if (snapshot.IsEmpty() && fngetpbe(m_aFiles[i], 4).CompareNoCase(L".kvg") == 0)
            snapshot = m_aFiles[i];
    }
    m_bStartupFixed = !startup.IsEmpty();
    m_strStartup = m_bStartupFixed ? startup : snapshot;
    if (!m_strStartup.IsEmpty())
        m_list.SetCurSel(m_list.FindStringExact(-1, m_strStartup));
    // Only the first dialog of a run gets the default; later ones start with the folder used last.
    if (s_strOutputFolder.IsEmpty())
        s_strOutputFolder = documentsFolder() + L"\\Korvane";
    m_bKey = !m_strPackageKey.IsEmpty();
    m_bOpen = !m_strStartup.IsEmpty();

    checksum.AddText(m_strPackageKey);
    checksum.AddText(m_strSecond);
    checksum.AddText(m_strStamp);
    checksum.AddTotal(m_nTotal);
    // This covers header values only; the members' contents are checked against their digests when
    // UnpackPackage runs.
    if (checksum.Value() != m_nChecksum) {
        m_bSetting = false;
        AfxMessageBox(L"Cannot open Package: the package file is corrupt (checksum).",
                      MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    UpdateData(FALSE);
    m_bSetting = false;
    UpdateStates();
    // The focus is set by hand, on the key when one is needed, so the function returns FALSE; TRUE
    // would let the dialog manager move it to the first control.
    GotoDlgCtrl(GetDlgItem(m_bKey ? IDC_PACKAGE_KEY : IDC_PACKAGE_PATH));
    return FALSE;
}

// Works from the member variables, so UpdateData(TRUE) must have run. A package with a key keeps
// OK disabled until some key text is typed; whether it matches is tested in OnOK.
void CiMoxelPackageOpenDlg::UpdateStates()
{
    if (!m_hWnd)
        return;
    bool canOpen = (!m_bKey || !m_strKey.IsEmpty()) && !s_strOutputFolder.IsEmpty();
    enableItem(this, IDOK, canOpen);
    enableItem(this, IDC_PACKAGE_KEY, m_bKey != FALSE);
    enableItem(this, IDC_PACKAGE_STARTUP, !m_bStartupFixed);
    enableItem(this, IDC_PACKAGE_OPEN_CHECK, !m_strStartup.IsEmpty() && !m_bStartupFixed);
}

void CiMoxelPackageOpenDlg::OnControlChange()
{
    if (m_bSetting)
        return;
    UpdateData(TRUE);
    UpdateStates();
}

void CiMoxelPackageOpenDlg::OnSelectMember()
{
    if (m_bSetting)
        return;
    UpdateData(TRUE);
    // A selected member becomes the startup file unless the package fixed one; then the selection
    // changes nothing.
    if (!m_bStartupFixed && m_list.GetCurSel() >= 0) {
        m_list.GetText(m_list.GetCurSel(), m_strStartup);
        m_bSetting = true;
        UpdateData(FALSE);
        m_bSetting = false;
    }
    UpdateStates();
}

void CiMoxelPackageOpenDlg::OnBrowse()
{
    UpdateData(TRUE);
    // The first member's name is appended so that the file dialog starts inside the current output
    // folder. OFN_NOVALIDATE lets the user enter a name that doesn't exist there.
    CString initial = inFolder(s_strOutputFolder, m_aFiles.IsEmpty() ? CString() : m_aFiles[0]);
    CFileDialog dlg(TRUE, nullptr, initial, OFN_PATHMUSTEXIST | OFN_NOVALIDATE | OFN_HIDEREADONLY,
                    L"All files (*.*)|*.*||", this);
    if (dlg.DoModal() != IDOK)
        return;
    CString chosen = dlg.GetPathName();
    if (chosen.IsEmpty())
        return;
    // A name without an extension is taken for a folder.
    CString folder = fngetpbe(chosen, 4).IsEmpty() ? chosen : fngetpbe(chosen, 1);
    folder.TrimRight(L"\\/");
    s_strOutputFolder = folder;
    m_bSetting = true;
    UpdateData(FALSE);
    m_bSetting = false;
    UpdateStates();
}

void CiMoxelPackageOpenDlg::OnOK()
{
    UpdateData(TRUE);
    if ((m_bKey && m_strKey.IsEmpty()) || s_strOutputFolder.IsEmpty())
        return; // the button is disabled; Enter in an edit still comes here
    // The typed key is converted to the ANSI code page, the form the package's key was written
    // from, and compared without regard to case.
    if (m_bKey && CStringA(CW2A(m_strKey.GetString())).CompareNoCase(m_strPackageKey) != 0) {
        AfxMessageBox(L"Key does not match.", MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL);
        GotoDlgCtrl(GetDlgItem(IDC_PACKAGE_KEY));
        return;
    }
    CString folder = s_strOutputFolder;
    if (!makeFolder(folder)) {
        CString text = L"Could not create folder: " + folder + L".";
        PrintMessage(text, true, false, true);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Tested before any member is unpacked: without this callback the loop below couldn't tell
    // whether a destination is open as a document.
    if (!m_host.findOpenDocument) {
        AfxMessageBox(L"Cannot unpack the package: the program gives no way to find its open documents.",
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CStringArray existing;
    // Looks at all destinations before asking, so the user gets one question for the whole set.
    // The first one open as a document ends the attempt, with the dialog left open for another
    // folder.
    for (INT_PTR i = 0; i < m_aFiles.GetSize(); ++i) {
        CString destination = inFolder(folder, m_aFiles[i]);
        if (GetFileAttributesW(destination) != INVALID_FILE_ATTRIBUTES)
            existing.Add(destination);
        if (m_host.findOpenDocument(destination)) {
            AfxMessageBox(destination + L" is already open.  Please choose another output directory.",
                          MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    if (!existing.IsEmpty() && AfxMessageBox(ExistingFilesQuestion(existing), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    {
        CWaitCursor wait;
        if (!UnpackPackage(m_strPackage, folder))
            return;
    }
    // The members are already in place here, so a missing callback is only reported and the dialog
    // still ends with IDOK.
    if (m_bOpen && !m_strStartup.IsEmpty()) {
        if (!m_host.queueStartupFile)
            AfxMessageBox(L"The package is unpacked, but its startup file cannot be opened: the program gives no way "
                          L"to queue it.",
                          MB_OK | MB_ICONEXCLAMATION);
        else
            m_host.queueStartupFile(inFolder(folder, m_strStartup));
    }
    EndDialog(IDOK);
}
