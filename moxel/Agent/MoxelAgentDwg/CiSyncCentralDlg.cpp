/*
 * Sets up the sync or publish of one project folder with an optional central, a LAN folder or an
 * https address, and leaves the choices in members; the sync itself does not run here. Edits,
 * picked projects and accepted invitations end up in projectRefresh, which reads the controls,
 * validates them through updateControls and folderUsable, loads the project file and file list,
 * and writes the result back. m_bRefreshing is set around these exchanges so that the change
 * notifications they raise do not start another refresh.
 */
#include "CiSyncCentralDlg.h"
#include "MoxelAgentDwgSync.h"
#include "MoxelAgentDwgSyncRes.h"
#include "ACCOUNT.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelListDlg.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include <shlobj.h>

IMPLEMENT_DYNAMIC(CiSyncCentralDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CiSyncCentralDlg, CDialogEx)
    ON_EN_CHANGE(IDC_SYNC_PROJECT_FOLDER, &CiSyncCentralDlg::OnProjectChange)
    ON_EN_CHANGE(IDC_SYNC_CENTRAL, &CiSyncCentralDlg::OnCentralChange)
    ON_BN_CLICKED(IDC_SYNC_ALL_FILES, &CiSyncCentralDlg::OnListOptionChange)
    ON_BN_CLICKED(IDC_SYNC_SELECT, &CiSyncCentralDlg::OnListOptionChange)
    ON_BN_CLICKED(IDC_SYNC_DISABLE, &CiSyncCentralDlg::OnProjectChange)
    ON_BN_CLICKED(IDC_SYNC_RESET, &CiSyncCentralDlg::OnProjectChange)
    ON_BN_CLICKED(IDC_SYNC_EXISTING, &CiSyncCentralDlg::OnExistingProjects)
    ON_BN_CLICKED(IDC_SYNC_INVITATIONS, &CiSyncCentralDlg::OnInvitations)
    ON_STN_CLICKED(IDC_SYNC_WARNING, &CiSyncCentralDlg::OnWarningClick)
    ON_BN_CLICKED(IDC_SYNC_SYNC, &CiSyncCentralDlg::OnSync)
    ON_BN_CLICKED(IDC_SYNC_HELP, &CiSyncCentralDlg::OnHelpButton)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {

CString lastName(CString folder)
{
    folder.TrimRight(L'\\');
    return folder.Mid(folder.ReverseFind(L'\\') + 1);
}

// The display name of a project: its folder relative to the cloud root, shortened from the left.
CString projectName(const CString& folder)
{
    CString name;
    if (!CiDxRepo::kvfolder(&name, folder, folder, CiDxRepo::dxRelFolder) || name.IsEmpty())
        name = L"(root)";
    // A name of 70 characters becomes the 5 of the ellipsis text plus its last 58, 63 in all; one
    // of exactly 64 stays whole.
    return name.GetLength() > 64 ? L" ... " + name.Right(58) : name;
}

} // namespace

// The angle brackets cannot occur in a Windows path, so this start value of m_sListedFolder equals
// no real folder and the first usable folder counts as new.
CiSyncCentralDlg::CiSyncCentralDlg(CWnd* parent) : CDialogEx(IDD_SYNC_CENTRAL, parent), m_sListedFolder(L"<none>") {}

// The warning and the note travel both ways as well: a member changed without a following
// UpdateData(FALSE) is overwritten by the next UpdateData(TRUE).
void CiSyncCentralDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SYNC_FILES, m_files);
    DDX_Control(pDX, IDC_SYNC_PROJECT_FOLDER, m_projectBrowse);
    DDX_Control(pDX, IDC_SYNC_CENTRAL, m_centralBrowse);
    DDX_Text(pDX, IDC_SYNC_PROJECT_FOLDER, m_sProjectFolder);
    DDX_Text(pDX, IDC_SYNC_CENTRAL, m_sCentral);
    DDX_Text(pDX, IDC_SYNC_WARNING, m_sWarning);
    DDX_Text(pDX, IDC_SYNC_NOTE, m_sNote);
    DDX_Check(pDX, IDC_SYNC_DISABLE, m_bDisableSync);
    DDX_Check(pDX, IDC_SYNC_SELECT, m_bSelect);
    DDX_Check(pDX, IDC_SYNC_RESET, m_bResetHistory);
    DDX_Check(pDX, IDC_SYNC_ALL_FILES, m_bAllFiles);
}

BOOL CiSyncCentralDlg::OnInitDialog()
{
    m_sCentrals = CiMoxelDwgEngine::sKvCentrals;
    CStringArray items;
    CiDxRepo::kvrepos(nullptr, &items, nullptr, false, 2, false, true);
    for (int i = 0; i < items.GetSize(); i++) {
        CString tracked;
        CiDxRepo::kvfn_repos(items[i], nullptr, &tracked, nullptr);
        SyncState::trackedFolders.Add(tracked);
    }
    if (m_bPublishMode)
        m_sNote = L"Click the Existing projects button [...] to select a workshare with (publish).";
    if (!m_sProjectFolder.IsEmpty() && !cloudFolder(m_sProjectFolder))
        for (int i = 0; i < SyncState::trackedFolders.GetSize(); i++)
            if (kvsync::beginsNoCase(m_sProjectFolder, SyncState::trackedFolders[i]))
                m_sProjectFolder = SyncState::trackedFolders[i];
    // The base call fills the edits, which raises EN_CHANGE; without the flag projectRefresh would
    // run before the dialog is ready.
    m_bRefreshing = true;
    CDialogEx::OnInitDialog();
    m_bRefreshing = false;
    if (m_bPublishMode)
        SetDlgItemText(IDC_SYNC_SYNC, L"Publish");
    m_projectBrowse.EnableFolderBrowseButton(L"Project folder", BIF_NEWDIALOGSTYLE);
    m_centralBrowse.EnableFolderBrowseButton(L"Specify the central workshare location (LAN).", BIF_NEWDIALOGSTYLE);
    // The initial values are taken after the refresh, which may complete the folder and read the
    // central from the project file. Once they are set and a repository exists, enableControls
    // locks the matching edits; the updateControls call at the end applies that.
    if (!m_sProjectFolder.IsEmpty()) {
        centralRefresh(false);
        m_sInitialFolder = m_sProjectFolder;
        m_sInitialCentral = m_sCentral;
        m_sInvitationCentral.Empty();
    }
    // The invitation hint only fills a warning line that the refresh left empty. OnWarningClick
    // and OnCtlColor search for the words "You have", so the second text must keep them.
    if (m_sWarning.IsEmpty()) {
        if (CiMoxelDwgEngine::ACCOUNT.adsk_userid.IsEmpty())
            m_sWarning = L"Workshare invitations (pending sign-in).";
        else if (!CiMoxelDwgEngine::ACCOUNT.workshare.IsEmpty())
            m_sWarning = L"You have workshare invitations.";
    }
    m_bRefreshing = true;
    UpdateData(FALSE);
    m_bRefreshing = false;
    updateControls();
    return TRUE;
}

bool CiSyncCentralDlg::cloudFolder(const CString& folder, CString* root) const
{
    return !folder.IsEmpty() && CiDxRepo::dxisdc(folder, root);
}

// Tests the current m_sProjectFolder, so the answer changes with the edit; the repository path
// must be known and also exist as a folder.
bool CiSyncCentralDlg::repositoryExists() const
{
    CString repo;
    return CiDxRepo::kvfolder(&repo, m_sProjectFolder, m_sProjectFolder, CiDxRepo::dxRepoGit) && ifisdir(repo);
}

// Most refusals return false without a text and merely grey the controls; error is set just where
// the user needs a reason. The caller's trackFolder may be filled even when the result is false.
bool CiSyncCentralDlg::folderUsable(CString* trackFolder, CString* error)
{
    const CString& folder = m_sProjectFolder;
    if (m_sCentrals.IsEmpty() || folder.GetLength() < 4 || !kvsync::endsWith(folder, L'\\') ||
        folder.CompareNoCase(CiMoxelDwgEngine::sKvWorkshareDocs) == 0 ||
        kvsync::containsNoCase(folder, CiMoxelDwgEngine::sKvHistoryDocs) || kvsync::containsNoCase(folder, CiMoxelDwgEngine::sKvLocalCache) ||
        folder.Find(L"\\\\", 1) >= 0)
        return false;
    if (!ifisdir(folder)) {
        *error = L"Project folder does not exist.";
        return false;
    }
    CString root;
    if (cloudFolder(folder, &root)) {
        if (!m_sCentral.IsEmpty())
            return false;
        *trackFolder = root;
    } else {
        *trackFolder = folder;
        // trackFolder is already set here, so a central that fails below still leaves its edit
        // enabled for correction.
        bool https = kvsync::beginsNoCase(m_sCentral, L"https://");
        bool centralOk = m_sCentral.IsEmpty() || https ||
                         (kvsync::endsWith(m_sCentral, L'\\') && ifisdir(fngetpbe(m_sCentral.Left(m_sCentral.GetLength() - 1), FN_FOLDER)));
        if (!centralOk && !m_bDisableSync)
            return false;
        for (int i = 0; i < SyncState::trackedFolders.GetSize(); i++) {
            const CString& tracked = SyncState::trackedFolders[i];
            // Only folders strictly below a tracked one are refused; the tracked folder itself
            // passes, so an existing project can be opened again.
            if (kvsync::beginsNoCase(folder, tracked) && folder.CompareNoCase(tracked) != 0) {
                *error = L"Already tracking parent folder.";
                return false;
            }
        }
    }
    // Publishing needs an invitation for the same central that names a publish folder. Addresses
    // are compared without regard to case, an empty address matches nothing, and the loop goes on
    // past a match whose publish folder is empty.
    if (m_bPublishMode) {
        CStringArray centrals, folders, publishFolders, displays, labels;
        workshareInvitations(&centrals, &folders, &publishFolders, &displays, &labels);
        CString address;
        centralUrlParts(m_sCentral, nullptr, nullptr, &address, false);
        m_sPublishFolder.Empty();
        for (int i = 0; i < centrals.GetSize() && m_sPublishFolder.IsEmpty(); i++) {
            CString other;
            centralUrlParts(centrals[i], nullptr, nullptr, &other, false);
            if (!address.IsEmpty() && other.CompareNoCase(address) == 0)
                m_sPublishFolder = publishFolders[i];
        }
        if (m_sPublishFolder.IsEmpty())
            return false;
    }
    // Builds the entry as folder;tracked folder;central, leaving out an empty central, and has it
    // checked by the same parser that splits the stored entries in OnExistingProjects.
    CString line = folder + L";" + *trackFolder + (m_sCentral.IsEmpty() ? CString() : L";" + m_sCentral);
    if (!CiDxRepo::kvfn_repos(line, nullptr, nullptr, nullptr))
        return false;
    if (m_asFiles.GetSize() > 4096) {
        *error = L"Too many files.";
        return false;
    }
    return true;
}

void CiSyncCentralDlg::enableControls(bool usable, const CString& trackFolder)
{
    if (!GetSafeHwnd())
        return;
    bool repo = repositoryExists(), publish = m_bPublishMode != 0, disabled = m_bDisableSync != 0;
    bool cloud = cloudFolder(m_sProjectFolder);
    auto enable = [this](int id, bool on) {
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
    };
    // The folder edit locks once a repository exists and an initial folder is set, so an
    // established project is not moved to another folder by typing.
    enable(IDC_SYNC_PROJECT_FOLDER, !publish && !disabled && !(repo && !m_sInitialFolder.IsEmpty()));
    // A secret from an invitation also locks the central, because it belongs to that address.
    enable(IDC_SYNC_CENTRAL, !trackFolder.IsEmpty() && m_sSecret.IsEmpty() && !(repo && !m_sInitialCentral.IsEmpty()) &&
                                 !cloud && !publish && !disabled);
    enable(IDC_SYNC_EXISTING, SyncState::trackedFolders.GetSize() > 0);
    enable(IDC_SYNC_INVITATIONS,
           !CiMoxelDwgEngine::ACCOUNT.workshare.IsEmpty() && m_bAccountReady && !publish && !disabled);
    enable(IDC_SYNC_FILES, usable && !publish && !disabled);
    enable(IDC_SYNC_ALL_FILES, usable && !m_sProjectFolder.IsEmpty() && !publish && !disabled);
    // This box does not depend on usable: folderUsable tolerates an unreachable central while it
    // is ticked, so it must stay within reach when the central fails.
    enable(IDC_SYNC_DISABLE, !cloud && !publish && repo);
    enable(IDC_SYNC_RESET, usable && repo && !publish && !disabled);
    enable(IDC_SYNC_SELECT, false);
    enable(IDC_SYNC_SYNC, usable);
}

// Validates the members as they stand and sets the controls to match; both outputs are optional,
// so callers that only need the controls brought up to date pass nothing.
bool CiSyncCentralDlg::updateControls(CString* trackFolder, CString* error)
{
    CString track, reason;
    bool usable = folderUsable(&track, &reason);
    enableControls(usable, track);
    if (trackFolder)
        *trackFolder = track;
    if (error)
        *error = reason;
    return usable;
}

void CiSyncCentralDlg::readProjectFile(bool listedBefore)
{
    CString git;
    m_asProjectLines.RemoveAll();
    if (CiDxRepo::kvfolder(&git, m_sListedFolder, m_sListedFolder, CiDxRepo::dxRepoGit) && kvsync::exists(git + L"project."))
        ifureadfile(&m_asProjectLines, git + L"project.", true, true);
    // On the first listing, or after OnListOptionChange, the All files box keeps its present
    // value; only a move from one listed folder to another takes it from the project file.
    if (listedBefore)
        m_bAllFiles = 0;
    m_bSelect = 0;
    if (m_asProjectLines.GetSize() == 0)
        return;
    const CString& header = m_asProjectLines[0];
    // A file with just the header line gets its second line from the tracking= value, so the code
    // below can rely on index 1.
    if (m_asProjectLines.GetSize() == 1)
        m_asProjectLines.Add(projectHeaderValue(header, L"tracking="));
    if (listedBefore) {
        CString item = m_asProjectLines[1];
        if (kvsync::endsWith(item, L'*'))
            m_bAllFiles = 1;
        else if (!kvsync::endsWith(item, L'\\'))
            m_bSelect = 1;
    }
    // A cloud folder must have no central, as folderUsable refuses the pair, so the header's value
    // is not taken over for one.
    if (!cloudFolder(m_sListedFolder))
        m_sCentral = projectHeaderValue(header, L"central=");
    m_bDisableSync = projectHeaderValue(header, L"disabled=").CompareNoCase(L"true") == 0;
}

void CiSyncCentralDlg::listFolder(CString* error)
{
    m_files.ResetContent();
    m_asFiles.RemoveAll();
    CStringArray names;
    int notOnDevice = 0, size = 0;
    FILETIME newest{};
    if (!CiDxRepo::DcGetFilenames(&m_asFiles, &names, &notOnDevice, &size, &newest, m_sListedFolder, true, CString(),
                                  true, true)) {
        *error = L"Cannot access project folder or too many files.";
        // An empty folder fails the length test in folderUsable, so the updateControls call that
        // ends projectRefresh disables the Sync button.
        m_sProjectFolder.Empty();
        return;
    }
    // The check goes to the index AddString returns, which stays right if the list sorts its rows.
    // State 2, indeterminate, marks files that are included without being picked one by one.
    for (int i = 0; i < m_asFiles.GetSize(); i++)
        m_files.SetCheck(m_files.AddString(m_asFiles[i]), m_bSelect ? 1 : 2);
    m_sNote.Format(L"Files: %d. Size: %s. Latest: %s", static_cast<int>(m_asFiles.GetSize()),
                   (LPCWSTR)uFileSizeStr(static_cast<unsigned>(size)), (LPCWSTR)uFileDateStr(newest));
    if (notOnDevice > 0)
        m_sWarning.Format(L"%d files not on device", notOnDevice);
    if (m_asFiles.GetSize() == 0)
        m_bSelect = 0;
}

// An error replaces the file statistics in the note. In publish mode the button keeps the Publish
// label from OnInitDialog.
void CiSyncCentralDlg::showNote(const CString& error)
{
    if (!error.IsEmpty())
        m_sNote = error;
    m_bRefreshing = true;
    UpdateData(FALSE);
    m_bRefreshing = false;
    if (!m_bPublishMode)
        SetDlgItemText(IDC_SYNC_SYNC, m_bDisableSync ? L"Save" : L"Sync");
}

void CiSyncCentralDlg::projectRefresh()
{
    m_bRefreshing = true;
    UpdateData(TRUE);
    // The backslash that folderUsable demands is added only once the text names an existing
    // folder: D:\Jobs becomes D:\Jobs\.
    if (m_sProjectFolder.GetLength() > 4 && !kvsync::endsWith(m_sProjectFolder, L'\\') && ifisdir(m_sProjectFolder))
        m_sProjectFolder += L"\\";
    if (m_sProjectFolder != m_sLastProjectText || cloudFolder(m_sProjectFolder)) {
        // The central belongs to the previous project, so a changed folder clears it; with no
        // previous text, a central given by the opener survives.
        if (m_sProjectFolder != m_sLastProjectText && !m_sLastProjectText.IsEmpty())
            m_sCentral.Empty();
        m_sNote.Empty();
    }
    m_sLastProjectText = m_sProjectFolder;
    m_bRefreshing = false;
    CString track, error;
    bool usable = updateControls(&track, &error);
    // The project file is read only when the folder differs from the listed one, so later
    // refreshes do not undo the user's boxes or central. The file list, in contrast, is rebuilt on
    // each usable refresh.
    if (usable && m_sProjectFolder.CompareNoCase(m_sListedFolder) != 0) {
        bool listedBefore = m_sListedFolder != L"<none>";
        m_files.ResetContent();
        m_files.SetCheckStyle(m_bSelect ? BS_AUTOCHECKBOX : BS_AUTO3STATE);
        m_sListedFolder = m_sProjectFolder;
        // Cleared before readProjectFile, which sets the disabled state again from the new
        // project's header.
        m_bResetHistory = m_bDisableSync = 0;
        m_sWarning.Empty();
        readProjectFile(listedBefore);
    }
    if (cloudFolder(m_sProjectFolder))
        m_sWarning = L"Already tracking: " + projectName(m_sProjectFolder);
    if (m_sListedFolder != L"<none>" && usable)
        listFolder(&error);
    showNote(error);
    // Runs a second time because the steps above can change the central, the file count and even
    // the folder.
    updateControls();
}

void CiSyncCentralDlg::centralRefresh(bool fromBrowse)
{
    m_bRefreshing = true;
    UpdateData(TRUE);
    if (m_sCentral.GetLength() >= 5 && !kvsync::endsWith(m_sCentral, L'\\') && ifisdir(m_sCentral))
        m_sCentral += L"\\";
    if (fromBrowse && ifisdir(m_sCentral) && !kvsync::exists(m_sCentral + L"config")) {
        CString name = lastName(m_sProjectFolder);
        if (!name.IsEmpty() && !ifisdir(m_sCentral + name))
            m_sCentral += name + L"\\";
    }
    // projectRefresh begins by reading the controls, so the completed path must be in the edit
    // first or it would be lost.
    UpdateData(FALSE);
    // Makes the project text count as unchanged, so that projectRefresh does not clear the central
    // just entered.
    m_sLastProjectText = m_sProjectFolder;
    m_bRefreshing = false;
    projectRefresh();
}

void CiSyncCentralDlg::OnProjectChange()
{
    if (!m_bRefreshing)
        projectRefresh();
}

void CiSyncCentralDlg::OnCentralChange()
{
    // The browse control sends its change notice while m_bBrowsing is set, so only a browsed
    // folder gets the project name added, not a typed one.
    if (!m_bRefreshing)
        centralRefresh(m_centralBrowse.m_bBrowsing);
}

void CiSyncCentralDlg::OnListOptionChange()
{
    if (m_bRefreshing)
        return;
    // Forgetting the listed folder forces a full reload, and readProjectFile then leaves the All
    // files box as the user has just set it.
    m_sListedFolder = L"<none>";
    projectRefresh();
}

void CiSyncCentralDlg::OnExistingProjects()
{
    CStringArray enabled, all, centrals, folders, publishFolders, displays, labels;
    workshareInvitations(&centrals, &folders, &publishFolders, &displays, &labels);
    CiDxRepo::kvrepos(nullptr, &enabled, nullptr, false, 2, true, true);
    if (!CiDxRepo::kvrepos(nullptr, &all, nullptr, false, 1, true, true)) {
        PrintMessage(L"No existing projects.", true, false, true);
        return;
    }
    CiMoxelListDlg list(this);
    // Runs parallel to the list's items. Publish mode skips projects without a central, so a row
    // number does not fit the array all.
    CStringArray trackedOf;
    bool withPublish = false;
    for (int i = 0; i < all.GetSize(); i++) {
        CString path, tracked, central;
        CiDxRepo::kvfn_repos(all[i], &path, &tracked, &central);
        if (m_bPublishMode && central.IsEmpty())
            continue;
        bool isEnabled = false;
        for (int k = 0; k < enabled.GetSize(); k++)
            isEnabled = isEnabled || enabled[k] == all[i];
        CString line = tracked + (central.IsEmpty() ? L"" : L" (workshare)") + (isEnabled ? L"" : L" (disabled)");
        CString address;
        centralUrlParts(central, nullptr, nullptr, &address, false);
        for (int k = 0; k < centrals.GetSize(); k++) {
            CString other;
            centralUrlParts(centrals[k], nullptr, nullptr, &other, false);
            if (!address.IsEmpty() && other.CompareNoCase(address) == 0 && !publishFolders[k].IsEmpty()) {
                line += L" (publish)";
                withPublish = true;
                break;
            }
        }
        list.m_asItems.Add(withoutSecrets(line));
        trackedOf.Add(tracked);
    }
    if (m_bPublishMode && !withPublish && !SyncState::publishMessageShown) {
        SyncState::publishMessageShown = true;
        PrintMessage(L"No existing workshare invitations have been accepted that include a Publish Folder.", true, true,
                     true);
    }
    list.m_sPrompt = L"Existing projects:";
    if (list.DoModal() != IDOK || list.m_nSelected < 0)
        return;
    // The chosen folder goes into the edit first because projectRefresh reads it from there; the
    // flag stops the change notice from starting that refresh early.
    m_bRefreshing = true;
    m_sProjectFolder = trackedOf[list.m_nSelected];
    UpdateData(FALSE);
    m_bRefreshing = false;
    projectRefresh();
    m_sInvitationCentral.Empty();
    // Taken after the refresh, which reads the central from the chosen project's file.
    m_sInitialFolder = m_sProjectFolder;
    m_sInitialCentral = m_sCentral;
    updateControls();
}

bool CiSyncCentralDlg::acceptInvitation(int index)
{
    CStringArray centrals, folders, publishFolders, displays, labels;
    // The invitations are read again here, so the index is checked against the fresh list and not
    // the one the user saw.
    if (!workshareInvitations(&centrals, &folders, &publishFolders, &displays, &labels) || index < 0 ||
        index >= centrals.GetSize())
        return false;
    CString root = CiMoxelDwgEngine::sKvWorkshareDocs, folder = folders[index], address = centrals[index];
    if (folder.IsEmpty()) {
        PrintMessage(L"The invitation's project folder lies outside the workspace folder: " + root, true, true, true);
        return false;
    }
    // A folder outside the workspace and the user's profile is used only when the user confirms it.
    if (!folderWithin(folder, root) && !folderWithin(folder, ifnGetProfile()) &&
        AfxMessageBox(L"The invitation places the project folder outside your workspace: \n\n" + folder +
                          L" \n\nDo you want to use this folder?",
                      MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    ::mkdir(root, true, nullptr, nullptr, false);
    ::mkdir(folder, true, folderWithin(folder, root) ? root : folder.Left(3), nullptr, false);
    // An https address is split: the secret goes to m_sSecret and the rest to the visible central.
    // A LAN address carries no secret, and a HEAD file in its folder shows that a repository is
    // already there.
    bool https = kvsync::beginsNoCase(address, L"https://"), networkWorkshare = false;
    if (!https) {
        m_sCentral = centralUrlParts(address, nullptr, nullptr, nullptr, true);
        networkWorkshare = ifisdir(m_sCentral) && kvsync::exists(m_sCentral + L"HEAD");
        m_sSecret.Empty();
    } else {
        m_sCentral = centralUrlParts(address, nullptr, &m_sSecret, nullptr, false);
    }
    m_sProjectFolder = folder;
    m_sInitialFolder = m_sProjectFolder;
    // m_sInvitationCentral remembers which address the secret belongs to; OnSync compares it with
    // the final central.
    m_sInitialCentral = m_sInvitationCentral = m_sCentral;
    m_bRefreshing = true;
    UpdateData(FALSE);
    m_sLastProjectText = m_sProjectFolder;
    m_bRefreshing = false;
    centralRefresh(false);
    bool empty = true;
    // The conflict hint appears only if the folder holds something and there is a central to
    // conflict with; an https central is assumed to exist.
    if (ifisdir(folder, &empty) && !empty && (https || networkWorkshare)) {
        CString text = L"The project folder exists and is not empty: " + folder +
                       L" \n\nIf a drawing in your project exists and is different, you can resolve conflicts with Keep "
                       L"Mine or Keep Theirs after you sync.";
        PrintMessage(text, true, true, false);
    }
    updateControls();
    return true;
}

void CiSyncCentralDlg::OnInvitations()
{
    CStringArray centrals, folders, publishFolders, displays, labels;
    if (!workshareInvitations(&centrals, &folders, &publishFolders, &displays, &labels))
        return;
    CiMoxelListDlg list(this);
    list.m_asItems.Copy(displays);
    list.m_sPrompt = L"Workshare invitations.";
    if (list.DoModal() == IDOK && list.m_nSelected >= 0)
        acceptInvitation(list.m_nSelected);
}

void CiSyncCentralDlg::OnWarningClick()
{
    // The pending sign-in text lacks these words, so clicking it does nothing.
    if (m_sWarning.Find(L"You have") >= 0)
        OnInvitations();
}

// Gathers the results and closes the dialog; DoModal then returns IDC_SYNC_SYNC instead of IDOK.
void CiSyncCentralDlg::OnSync()
{
    m_bRefreshing = true;
    UpdateData(TRUE);
    m_bRefreshing = false;
    // The check states are copied row by row because the list window is gone once the dialog has
    // closed.
    m_aChecks.RemoveAll();
    for (int i = 0; i < m_files.GetCount(); i++)
        m_aChecks.Add(static_cast<DWORD>(m_files.GetCheck(i)));
    // Drawings of a whole folder give "tracking drawings. project=D:\Jobs\Tower\"; a central
    // replaces this text with the workshare wording below.
    m_sTracking.Format(L"tracking%s%s%s. project=%s", m_bSelect ? L" selected" : L"", m_bAllFiles ? L" files" : L" drawings",
                       L"", (LPCWSTR)m_sListedFolder);
    if (!m_sCentral.IsEmpty()) {
        m_sTracking = m_asFiles.GetSize() > 0 ? L"manage workshare" : L"join workshare";
        if (!ifisdir(m_sProjectFolder))
            ::mkdir(m_sProjectFolder, true, CiMoxelDwgEngine::sKvWorkshareDocs, nullptr, false);
    }
    // Drops the secret when the central is no longer the invitation's, so that it is not kept for
    // a different address.
    if (!m_sInvitationCentral.IsEmpty() && m_sInvitationCentral != m_sCentral)
        m_sSecret.Empty();
    EndDialog(IDC_SYNC_SYNC);
}

void CiSyncCentralDlg::OnHelpButton()
{
    OnHelpInfo(nullptr);
}

HBRUSH CiSyncCentralDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    HBRUSH brush = CDialogEx::OnCtlColor(pDC, pWnd, nCtlColor);
    int id = pWnd ? pWnd->GetDlgCtrlID() : 0;
    if (id == IDC_SYNC_WARNING && m_sWarning.Find(L"You have") >= 0)
        pDC->SetTextColor(RGB(0, 192, 0));
    // The colour depends on words in the note: "Project folder does not exist." turns red through
    // " not ", while "Too many files." keeps the default colour. Rewording a message can change
    // its colour.
    if (id == IDC_SYNC_NOTE && (m_sNote.Find(L"Cannot") >= 0 || m_sNote.Find(L"Already") >= 0 || m_sNote.Find(L" not ") >= 0))
        pDC->SetTextColor(RGB(192, 0, 0));
    return brush;
}
