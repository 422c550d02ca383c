// The Settings dialog: programs, product, profile, demand loading, ".dx" cleanup and sync folders.
#include "CiMoxelAgentDwgFoldersDlg.h"

#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelState.h"
#include "MoxelAgentDwgDialogsRes.h"

#ifndef ID_APP_EXIT
#define ID_APP_EXIT 0xE141 // the framework's exit command
#endif

IMPLEMENT_DYNAMIC(CiMoxelAgentDwgFoldersDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CiMoxelAgentDwgFoldersDlg, CDialogEx)
    ON_BN_CLICKED(IDHELP, &CiMoxelAgentDwgFoldersDlg::OnHelpButton)
    ON_EN_CHANGE(IDC_FOLDERS_SCRIPTING, &CiMoxelAgentDwgFoldersDlg::OnProgramChange)
    ON_EN_CHANGE(IDC_FOLDERS_VIEWER, &CiMoxelAgentDwgFoldersDlg::OnProgramChange)
    ON_EN_CHANGE(IDC_FOLDERS_ACAD, &CiMoxelAgentDwgFoldersDlg::OnAcadChange)
    ON_EN_CHANGE(IDC_FOLDERS_LOCAL_REPO, &CiMoxelAgentDwgFoldersDlg::OnFolderChange)
    ON_EN_CHANGE(IDC_FOLDERS_SHARED_ROOTS, &CiMoxelAgentDwgFoldersDlg::OnFolderChange)
    ON_EN_CHANGE(IDC_FOLDERS_HISTORY_DOCS, &CiMoxelAgentDwgFoldersDlg::OnFolderChange)
    ON_EN_CHANGE(IDC_FOLDERS_WORKSPACE, &CiMoxelAgentDwgFoldersDlg::OnFolderChange)
END_MESSAGE_MAP()

const CiMoxelAgentDwgFoldersDlg::Product CiMoxelAgentDwgFoldersDlg::kProducts[] = {
    {L"ACAD", L"AutoCAD"},          {L"ACA", L"AutoCAD Architecture"}, {L"ACADM", L"AutoCAD Mechanical"},
    {L"ACADE", L"AutoCAD Electrical"}, {L"ADVS", L"Advance Steel"},    {L"C3D", L"Civil 3D"},
    {L"MEP", L"AutoCAD MEP"},       {L"MAP", L"Map 3D"},               {L"PLNT3D", L"AutoCAD Plant 3D"},
};
const int CiMoxelAgentDwgFoldersDlg::kProductCount = sizeof(kProducts) / sizeof(kProducts[0]);

// m_sAcDemandload holds one of these texts whole, so changing the wording here changes the stored
// setting. The constructor's default "No change" has to stay one of the entries.
const wchar_t* const CiMoxelAgentDwgFoldersDlg::kDemandload[] = {
    L"0 - Disable demand-loading", L"0 - Disabled (ObjectDBX)", L"1 - Custom object detect",
    L"2 - Command invoke",         L"3 - Enable demand-loading", L"No change",
};
const int CiMoxelAgentDwgFoldersDlg::kDemandloadCount = sizeof(kDemandload) / sizeof(kDemandload[0]);

namespace {

// Display text for the list. DoDataExchange strips it before and after exchanging the product, so
// it does not stay in m_sAcProd.
const wchar_t kInstalled[] = L" (installed)";

void withBackslash(CString* folder)
{
    // An empty folder stays empty; adding the backslash would turn it into the root of the current
    // drive.
    if (!folder->IsEmpty() && folder->Right(1) != L"\\")
        *folder += L"\\";
}

bool isFile(const CString& path)
{
    const DWORD a = GetFileAttributesW(path);
    return !path.IsEmpty() && a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isFolder(const CString& path)
{
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so without the comparison
    // below a missing path would pass as a folder.
    const DWORD a = GetFileAttributesW(path);
    return !path.IsEmpty() && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

CString folderOf(const CString& path)
{
    // Keeps the trailing backslash: "C:\A\acad.exe" gives "C:\A\". Without a backslash ReverseFind
    // returns -1 and the result is empty.
    return path.Left(path.ReverseFind(L'\\') + 1);
}

bool containsNoCase(const CString& text, const CString& part)
{
    CString a = text, b = part;
    a.MakeUpper();
    b.MakeUpper();
    return a.Find(b) >= 0;
}

// Each name of the list: "\name\" with no blank and none of \\ : / ? * |.
bool sharedRootsWellFormed(const CString& roots)
{
    int start = 0;
    // For "\a\;\b\" the first pass checks "\a\" and moves start to 4; the second finds no more ";"
    // and checks "\b\". An empty list or a trailing ";" yields an empty name, which fails the
    // length test. That test also stops a lone "\", which would pass as both first and last
    // character.
    for (;;) {
        const int end = roots.Find(L';', start);
        const CString name = end < 0 ? roots.Mid(start) : roots.Mid(start, end - start);
        if (name.GetLength() < 2 || name.Left(1) != L"\\" || name.Right(1) != L"\\" ||
            name.FindOneOf(L" :/?*|") >= 0 || name.Find(L"\\\\") >= 0)
            return false;
        if (end < 0)
            return true;
        start = end + 1;
    }
}

} // namespace

CiMoxelAgentDwgFoldersDlg::CiMoxelAgentDwgFoldersDlg(CWnd* parent)
    : CDialogEx(IDD_DWG_FOLDERS, parent), m_sAcDemandload(L"No change"), m_nKvDotDxDays(14), m_bShowing(false)
{
}

void CiMoxelAgentDwgFoldersDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FOLDERS_ACAD, m_acad);
    DDX_Control(pDX, IDC_FOLDERS_SCRIPTING, m_scripting);
    DDX_Control(pDX, IDC_FOLDERS_VIEWER, m_viewer);
    DDX_Control(pDX, IDC_FOLDERS_LOCAL_REPO, m_localRepo);
    DDX_Control(pDX, IDC_FOLDERS_HISTORY_DOCS, m_historyDocs);
    DDX_Control(pDX, IDC_FOLDERS_WORKSPACE, m_workspace);
    DDX_Control(pDX, IDC_FOLDERS_PRODUCT, m_products);
    DDX_Control(pDX, IDC_FOLDERS_DEMANDLOAD, m_demandload);
    DDX_Text(pDX, IDC_FOLDERS_ACAD, m_sAcExe);
    DDX_Text(pDX, IDC_FOLDERS_SCRIPTING, m_sAcCoreExe);
    DDX_Text(pDX, IDC_FOLDERS_VIEWER, m_sAcViewExe);
    m_sAcProd.Replace(kInstalled, L"");
    DDX_CBString(pDX, IDC_FOLDERS_PRODUCT, m_sAcProd);
    m_sAcProd.Replace(kInstalled, L"");
    DDX_Text(pDX, IDC_FOLDERS_PROFILE, m_sAcProfile);
    DDX_CBString(pDX, IDC_FOLDERS_DEMANDLOAD, m_sAcDemandload);
    DDX_Text(pDX, IDC_FOLDERS_CLEANUP_DAYS, m_nKvDotDxDays);
    DDX_Text(pDX, IDC_FOLDERS_LOCAL_REPO, m_sKvLocalCache);
    DDX_Text(pDX, IDC_FOLDERS_HISTORY_DOCS, m_sKvHistoryDocs);
    DDX_Text(pDX, IDC_FOLDERS_WORKSPACE, m_sKvWorkshareDocs);
    DDX_Text(pDX, IDC_FOLDERS_SHARED_ROOTS, m_sKvCentrals);
}

BOOL CiMoxelAgentDwgFoldersDlg::OnInitDialog()
{
    // Filling the controls raises EN_CHANGE. While m_bShowing is set the change handlers return at
    // once, so they cannot read half-filled controls back into the members.
    m_bShowing = true;
    CDialogEx::OnInitDialog();
    for (CMFCEditBrowseCtrl* program : {&m_acad, &m_scripting, &m_viewer})
        program->EnableFileBrowseButton(L".exe", L"Programs (*.exe)|*.exe|All (*.*)|*.*||");
    for (CMFCEditBrowseCtrl* folder : {&m_localRepo, &m_historyDocs, &m_workspace})
        folder->EnableFolderBrowseButton();
    for (int i = 0; i < kDemandloadCount; ++i)
        m_demandload.AddString(kDemandload[i]);
    // The base class has already exchanged the data once, but with an empty demand-load list. The
    // second exchange lets DDX_CBString select the entry that has just been added.
    UpdateData(FALSE);
    fillProducts();
    m_bShowing = false;
    validateShown();
    return TRUE;
}

void CiMoxelAgentDwgFoldersDlg::fillProducts()
{
    // ResetContent also clears the edit part of the combo box, so the text is saved first and put
    // back afterwards.
    CString text;
    m_products.GetWindowText(text);
    text.Replace(kInstalled, L"");
    m_products.ResetContent();
    m_products.SetWindowText(text);
    CString release;
    // The release comes from the scripting program's path, so m_sAcCoreExe must be up to date
    // before this call. With no registry key for it the list stays empty, but the product text
    // remains.
    if (CiMoxelDwgEngine::GetAcadHKLM(m_sAcCoreExe, &release).IsEmpty())
        return;
    for (int i = 0; i < kProductCount; ++i) {
        CString entry;
        entry.Format(L"%s - %s", kProducts[i].code, kProducts[i].name);
        const bool installed = CiMoxelDwgEngine::IsAcadProdInstalled(release, kProducts[i].code);
        m_products.AddString(installed ? entry + kInstalled : entry);
        // Expands a bare code for display: "C3D" becomes "C3D - Civil 3D". Text that is not a bare
        // code stays as it was restored above.
        if (m_sAcProd.CompareNoCase(kProducts[i].code) == 0)
            m_products.SetWindowText(entry);
    }
}

bool CiMoxelAgentDwgFoldersDlg::Validate(CString* error)
{
    error->Empty();
    // The backslashes come first because the rules below count on them, both in the search for
    // "\KV\" and in cutting off the last three characters.
    withBackslash(&m_sKvLocalCache);
    withBackslash(&m_sKvHistoryDocs);
    withBackslash(&m_sKvWorkshareDocs);

    CString local = m_sKvLocalCache;
    local.MakeUpper();
    bool ok = true;
    if (local.Find(L"\\KV\\") < 0) {
        *error = L"Sync Repository must end in \\KV\\: " + m_sKvLocalCache;
        ok = false;
    } else if (!isFolder(m_sKvLocalCache.Left(m_sKvLocalCache.GetLength() - 3))) {
        *error = L"Sync Repository parent folder does not exist: " + m_sKvLocalCache.Left(m_sKvLocalCache.GetLength() - 3);
        ok = false;
    }
    // The search starts at 1 so that the leading double backslash of a network path is accepted,
    // while a doubled one further on is refused.
    const int unc = m_sKvLocalCache.Find(L"\\\\", 1);
    // The rules from here to the program files clear ok without setting an error text, so OK is
    // disabled while the error line can be empty.
    ok = ok && unc < 0 && m_sKvLocalCache.GetLength() > 5;
    ok = ok && m_sKvHistoryDocs.GetLength() > 4 && m_sKvWorkshareDocs.GetLength() > 4;
    // Neither document folder may lie inside the repository: with the repository "C:\KV\", a
    // history folder "C:\KV\Docs\" is refused.
    ok = ok && !containsNoCase(m_sKvHistoryDocs, m_sKvLocalCache) && !containsNoCase(m_sKvWorkshareDocs, m_sKvLocalCache);
    ok = ok && isFile(m_sAcExe) && isFile(m_sAcCoreExe) && isFile(m_sAcViewExe);
    if (m_sKvCentrals == L";")
        return false;
    // Tested when the other rules hold, so that its message does not replace an earlier one.
    if (ok && !sharedRootsWellFormed(m_sKvCentrals)) {
        *error = L"Shared Roots unexpected format.";
        ok = false;
    }
    return ok;
}

void CiMoxelAgentDwgFoldersDlg::validateShown()
{
    CString error;
    const bool ok = Validate(&error);
    // Validate may have added backslashes to the members. A folder is written back if its text
    // differs, since setting the text of an edit control moves the caret, and the flag keeps the
    // resulting EN_CHANGE from calling this method again.
    m_bShowing = true;
    for (auto [id, text] : {std::pair<int, CString*>{IDC_FOLDERS_LOCAL_REPO, &m_sKvLocalCache},
                            {IDC_FOLDERS_HISTORY_DOCS, &m_sKvHistoryDocs},
                            {IDC_FOLDERS_WORKSPACE, &m_sKvWorkshareDocs}}) {
        CString shown;
        GetDlgItemText(id, shown);
        if (shown != *text)
            SetDlgItemText(id, *text);
    }
    SetDlgItemText(IDC_FOLDERS_ERROR, error);
    m_bShowing = false;
    if (CWnd* okButton = GetDlgItem(IDOK))
        okButton->EnableWindow(ok);
}

void CiMoxelAgentDwgFoldersDlg::OnProgramChange()
{
    if (m_bShowing)
        return;
    UpdateData(TRUE);
    fillProducts();
    validateShown();
}

void CiMoxelAgentDwgFoldersDlg::OnAcadChange()
{
    if (m_bShowing)
        return;
    // The old folders must be compared before UpdateData overwrites m_sAcExe. Programs that stood
    // beside AutoCAD follow it: when "C:\A1\acad.exe" becomes "C:\A2\acad.exe", a console
    // "C:\A1\con.exe" becomes "C:\A2\con.exe". The viewer is set to the AutoCAD program itself.
    // Programs in other folders keep their paths.
    const CString oldFolder = folderOf(m_sAcExe);
    const bool scriptingBeside = folderOf(m_sAcCoreExe).CompareNoCase(oldFolder) == 0;
    const bool viewerBeside = folderOf(m_sAcViewExe).CompareNoCase(oldFolder) == 0;
    UpdateData(TRUE);
    if (scriptingBeside)
        m_sAcCoreExe = folderOf(m_sAcExe) + m_sAcCoreExe.Mid(m_sAcCoreExe.ReverseFind(L'\\') + 1);
    if (viewerBeside)
        m_sAcViewExe = m_sAcExe;
    fillProducts();
    // Shows the derived paths without setting off OnProgramChange for the two other program
    // fields.
    m_bShowing = true;
    UpdateData(FALSE);
    m_bShowing = false;
    validateShown();
}

void CiMoxelAgentDwgFoldersDlg::OnFolderChange()
{
    if (m_bShowing)
        return;
    UpdateData(TRUE);
    validateShown();
}

bool CiMoxelAgentDwgFoldersDlg::confirmRestart(bool acadChanged, bool foldersChanged, bool* restart)
{
    using E = CiMoxelDwgEngine;
    CString what;
    // The engine still holds the old settings here. A folder change counts if the old repository
    // exists on disk, so a first set-up asks for no restart; an AutoCAD change counts if m_pdx is
    // set.
    if (foldersChanged && isFolder(E::sKvLocalCache))
        what = L"Sync Folders modified";
    else if (E::m_pdx && acadChanged)
        what = L"AutoCAD settings";
    *restart = !what.IsEmpty();
    // With the state bit set the question is skipped, but *restart stays true and OnOK still posts
    // the exit command.
    if (!*restart || (CiMoxelState::m_fState & 0x1000))
        return true;
    what += L"\n\nA restart is required for this change. Do you want to apply changes and exit now?";
    return AfxMessageBox(what, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CiMoxelAgentDwgFoldersDlg::OnOK()
{
    using E = CiMoxelDwgEngine;
    // Fails, for instance, when the cleanup days are not a number. The framework has then told the
    // user, and the dialog stays open.
    if (!UpdateData(TRUE))
        return;
    // The folders need the same form as the stored ones, or a missing backslash would count as a
    // change below.
    withBackslash(&m_sKvLocalCache);
    withBackslash(&m_sKvHistoryDocs);
    withBackslash(&m_sKvWorkshareDocs);
    m_bShowing = true;
    UpdateData(FALSE);
    m_bShowing = false;

    // Product, profile, viewer and cleanup days are left out: changing them alone asks for neither
    // a restart nor a cache cleanup.
    const bool acadChanged = m_sAcCoreExe != E::sAcCoreExe || m_sAcExe != E::sAcExe || m_sAcDemandload != E::sAcDemandload;
    const bool foldersChanged = m_sKvLocalCache != E::sKvLocalCache || m_sKvHistoryDocs != E::sKvHistoryDocs ||
                                m_sKvWorkshareDocs != E::sKvWorkshareDocs || m_sKvCentrals != E::sKvCentrals;
    bool restart = false;
    if (!confirmRestart(acadChanged, foldersChanged, &restart))
        return;
    // EndDialog does not leave this handler. The rest still runs before the caller gets IDOK and
    // copies the members, so the engine has its old settings during the cleanup.
    EndDialog(IDOK);

    if (acadChanged && CiDxRepo::dxcache() &&
        AfxMessageBox(L"Do you want to clean up the .dx cache now?\n\nAutoCAD settings affect KVP drawing snapshot and "
                      L"DWP drawing patch content. Click Yes to clear cache folders now.",
                      MB_YESNO | MB_ICONQUESTION) == IDYES)
        (void)E::DotDxCleanup(true, true);
    CStringArray folders;
    (void)CiDxRepo::kvrepos(&folders, nullptr, nullptr, true, 1, false, false);
    if (restart) {
        CiDxRepo::m_bRebootPending = true;
        // Posted rather than sent, so that this handler can finish before the program starts to
        // close.
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_COMMAND, ID_APP_EXIT);
    }
}
