// Manage Projects: after the dialog closed with Sync, the project file is rebuilt, the one project is
// synced and the result reported; or the project's local history is reset.
#include "CiMoxelAgentDwg.h"
#include "CiSyncCentralDlg.h"
#include "MoxelAgentDwgModule.h"
#include "MoxelAgentDwgSync.h"
#include "MoxelAgentDwgSyncRes.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelProgressDlg.h"
#include "CiMoxelState.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "iwnd.h"
#include "strmfc.h"

namespace {

// Turns the choices of the closed dialog into one run over a single project. The folders are
// resolved first, into a ProjectRun that the later steps share; then the run either resets history
// and ends, or builds the project lines, syncs them and saves them. An integer outcome links the
// steps: 0 means failure and blocks the project file, and the other values choose the report text
// and whether files are published. While the sync runs, a scoped progress window is reachable by
// the engine through static pointers, so it has to outlive the sync call.
const int kIddProgress = 513;

bool keyDown(int key)
{
    // The high bit says the key is down; the low bit is the toggle state and must be masked out.
    return (GetKeyState(key) & 0x8000) != 0;
}

// What the run after the dialog works with.
struct ProjectRun {
    CString folder;      // the project folder (for a cloud folder: its shared root)
    CString root;        // the local repository root
    CString repository;  // the project repository
    CString tracked;     // the tracked folder
    CString projectFile; // its ".git\project."
    CString central;
    bool cloud = false;
    bool joinedEmpty = false; // the tracked folder was empty: joining a workshare
    // Not set by prepare: the caller fills it in before buildLines, which reads it.
    bool fileExisted = false;
};

bool prepare(const CiSyncCentralDlg& dlg, ProjectRun* run)
{
    run->folder = dlg.m_sProjectFolder;
    CString cloudRoot;
    run->cloud = CiDxRepo::dxisdc(run->folder, &cloudRoot);
    // The lookups below then work from the shared root, while the dialog's own folder still names
    // what the user picked.
    if (run->cloud)
        run->folder = cloudRoot;
    CString key, git;
    if (!CiDxRepo::kvfolder(&run->root, nullptr, nullptr, CiDxRepo::dxRepoRoot) ||
        !CiDxRepo::kvfolder(&key, run->folder, run->folder, CiDxRepo::dxProjectKey) ||
        !CiDxRepo::kvfolder(&run->tracked, run->folder, run->folder, CiDxRepo::dxTracked) ||
        !CiDxRepo::kvfolder(&git, run->folder, run->folder, CiDxRepo::dxRepoGit))
        return false;
    // The root ends in a backslash, checked below, so "C:\kv\" and key "ab" give "C:\kv\ab\".
    run->repository = run->root + key + L"\\";
    run->projectFile = git + L"project.";
    run->central = dlg.m_sCentral;
    bool empty = false;
    // Must be taken before the sync, which may put files into the folder.
    run->joinedEmpty = ifisdir(run->tracked, &empty) && empty;
    const CString& r = run->root;
    // The root can later be recycled as a whole, so a bare drive such as "C:\" (3 characters) is
    // refused. The length test comes first and keeps r[1] within the string.
    return r.GetLength() >= 4 && r.Right(1) == L"\\" && (r[1] == L':' || r[1] == L'\\');
}

// Moves a folder to the recycle bin when it exists; reports the outcome. The shell is given the
// folder without its trailing backslash, and a folder still there afterwards counts as a failure.
bool recycle(const CString& folder)
{
    CString path = folder;
    path.TrimRight(L'\\');
    return ifurecycle(path, true) && !ifisdir(folder);
}

void recycleFolder(const CString& folder, const CString& projectFolder)
{
    // A folder that does not exist is passed over without a message.
    if (!ifisdir(folder))
        return;
    CString text;
    if (!recycle(folder)) {
        text.Format(L"Cannot remove folder %s (%x)", (LPCWSTR)folder, GetLastError());
        PrintMessage(text, true, true, true);
        return;
    }
    PrintMessage(L"The project folder is no longer being tracked. \n\n" + projectFolder, true, true, true);
}

// Reset history: the project's own repository; the whole local repository root only after a second
// question that names it and the number of projects it holds.
void resetHistory(const ProjectRun& run, const CString& projectFolder, bool wholeRoot)
{
    CString question = L"Are you sure you want to Reset local history? \n\n" + projectFolder + L" (" + run.repository + L")";
    if (!run.central.IsEmpty())
        question += L" \n\nClick Yes to stop worksharing this project.";
    if (AfxMessageBox(question, MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    CStringArray projects;
    // The list just serves the second question, so a plain reset does not gather it.
    if (wholeRoot)
        CiDxRepo::kvrepos(&projects, nullptr, nullptr, false, 0, false, true);
    recycleFolder(run.repository, projectFolder);
    if (!wholeRoot)
        return;
    CString count;
    count.Format(L"%d", static_cast<int>(projects.GetSize()));
    CString widen = L"Do you also want to reset the local history of every project? \n\nThe whole local repository "
                    L"folder " + run.root + L" holds " + count + L" projects; all of it will be moved to the recycle bin.";
    // No is the default button, so pressing Enter keeps the other projects' history.
    if (AfxMessageBox(widen, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES)
        recycleFolder(run.root, run.root);
}

// The project file's lines as the sync reads them: the header, then "item;tracked[;central]".
bool buildLines(const CiSyncCentralDlg& dlg, const ProjectRun& run, CStringArray* lines)
{
    // Items already in the file are carried over for cloud projects; otherwise the list is built
    // from the dialog alone.
    if (run.cloud && run.fileExisted)
        ifureadfile(lines, run.projectFile, true, true);
    CString header = projectHeader(run.tracked, run.central, dlg.m_bDisableSync != 0);
    if (lines->GetSize() == 0)
        lines->Add(header);
    CString suffix = L";" + run.tracked + (run.central.IsEmpty() ? CString() : L";" + run.central);
    lines->SetAt(0, header);
    // Old items keep their first field and take the current folders: "a.dwg;old" becomes
    // "a.dwg;tracked" plus the central, if there is one.
    for (int i = 1; i < lines->GetSize(); i++)
        lines->SetAt(i, kvsync::firstField(lines->GetAt(i)) + suffix);
    if (!dlg.m_bSelect) {
        // Without a file selection the single item is the project folder itself, with "*" appended
        // when all files are wanted. It goes in at index 1, right behind the header.
        CString item = dlg.m_sProjectFolder + (dlg.m_bAllFiles ? L"*" : L"");
        lines->InsertAt(1, item + suffix);
        return projectLines(lines, item);
    }
    // Both sizes bound the loop, so a file without a matching check is left out.
    for (int i = 0; i < dlg.m_asFiles.GetSize() && i < dlg.m_aChecks.GetSize(); i++)
        if (dlg.m_aChecks[i] != 0)
            lines->Add(dlg.m_asFiles[i] + suffix);
    return projectLines(lines, nullptr);
}

// Saves the header whole but just the first field of each item, because buildLines adds the
// folders again on the next run. The array must hold at least the header.
bool writeProjectFile(const ProjectRun& run, const CStringArray& lines)
{
    CStringArray out;
    out.Add(lines[0]);
    for (int i = 1; i < lines.GetSize(); i++)
        out.Add(kvsync::firstField(lines[i]));
    ::mkdir(fngetpbe(run.projectFile, FN_FOLDER), true, run.root, nullptr, false);
    if (ifuwritefile(run.projectFile, out, true))
        return true;
    PrintMessage(L"Could not write the project file " + run.projectFile, true, true, true);
    return false;
}

// The modeless progress window while the desktop program runs interactively.
class SyncProgress {
public:
    explicit SyncProgress(const CString& folder)
    {
        // Without this state bit no window is made, and bar does nothing.
        if (!(CiMoxelState::m_fState & 0x1))
            return;
        m_dialog = new CiMoxelProgressDlg(AfxGetMainWnd());
        if (!m_dialog->Create(kIddProgress, AfxGetMainWnd())) {
            // Resetting the pointer makes bar and the destructor treat a failed creation as no
            // window.
            delete m_dialog;
            m_dialog = nullptr;
            return;
        }
        m_dialog->ShowWindow(SW_SHOW);
        SyncState::progress = m_dialog;
        CiMoxelEngine::m_pcbProgress = syncDlgProgress;
        m_dialog->SetProgressBarPosition(25);
        m_dialog->SetContent(L"Synchronizing " + folder);
    }
    ~SyncProgress()
    {
        // The callback and the shared pointer are cleared before the dialog is destroyed, so
        // nothing can reach a deleted window through them.
        CiMoxelEngine::m_pcbProgress = nullptr;
        SyncState::progress = nullptr;
        if (!m_dialog)
            return;
        m_dialog->SetProgressBarPosition(100);
        // Leaves the full bar visible for a second.
        Sleep(1000);
        m_dialog->DestroyWindow();
        delete m_dialog;
    }
    // A copy would destroy the same dialog twice.
    SyncProgress(const SyncProgress&) = delete;
    SyncProgress& operator=(const SyncProgress&) = delete;
    void bar(int position) const
    {
        if (m_dialog)
            m_dialog->SetProgressBarPosition(position);
    }

private:
    CiMoxelProgressDlg* m_dialog = nullptr;
};

// Lists, asks and syncs; the outcome of the sync (0 when it did not run or failed).
int syncProject(const CiSyncCentralDlg& dlg, const ProjectRun& run, CStringArray& lines, CStringArray* files,
                const SyncProgress& progress)
{
    CStringArray copies;
    // Cancellation is tested before each step, so a cancelled task does not start the next listing
    // or the sync.
    if (CiMoxelEngine::m_bTaskCancelled || !CiMoxelDwgEngine::sync_dc_getfiles(*files, lines))
        return 0;
    progress.bar(33);
    if (CiMoxelEngine::m_bTaskCancelled || !CiMoxelDwgEngine::sync_kv_getfiles(copies, &run.repository, true))
        return 0;
    progress.bar(45);
    if (CiMoxelEngine::m_bTaskCancelled)
        return 0;
    // An empty project is accepted when a central is set, since its files can come from the
    // workshare.
    if (files->GetSize() == 0 && run.central.IsEmpty()) {
        PrintMessage(L"At least one project file must exist to start or manage tracking.\n\n " + run.tracked, true, true,
                     true);
        return 0;
    }
    // 250 files go ahead without a question, 251 ask first.
    if (run.cloud && files->GetSize() > 250) {
        CString question;
        question.Format(L"Preparing to sync %d files.\n\nIf cloud files are not on this device, Autodesk Desktop "
                        L"Connector will download them now which may take some time. Do you want to continue?\n\nFor "
                        L"best performance open File Explore and select \"Always keep on this device\". Then click Yes "
                        L"after files are Synced.",
                        static_cast<int>(files->GetSize()));
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return 0;
    }
    // This is the caller's array, so the project file is later written from the sorted lines.
    sort(&lines, true, true, true);
    bool newRepository = !run.fileExisted && !run.cloud;
    int outcome = CiMoxelDwgEngine::sync(*files, copies, true, false, dlg.m_sTracking, lines, nullptr, nullptr);
    // A failed first sync can leave a repository without a project file. It is recycled so that
    // the next attempt starts fresh; existing and cloud projects are left alone.
    if (outcome != 0)
        progress.bar(85);
    else if (newRepository && ifisdir(run.repository + L".git\\") && !kvsync::exists(run.projectFile))
        recycle(run.repository);
    return outcome;
}

CString report(int outcome, int files, const ProjectRun& run)
{
    CString text;
    if (outcome == 2)
        return L"Project is no longer included in Sync Central. \n\n" + run.tracked;
    if (outcome == 0)
        return L"Could not sync " + run.tracked + L".";
    if (outcome == CiMoxelDwgEngine::syncIncomplete) {
        text.Format(L"Manage Projects sync incomplete (%d files). \n\n", files);
        return text + run.tracked;
    }
    text.Format(L"Manage Projects sync complete (%d files). \n\n", files);
    text += run.tracked;
    if (outcome == 7)
        return L" \nConflicts exist " + text + L" \n\nAccess the latest workshare in History or Sync again to resolve.";
    // The additions can combine: a new project with a central and a non-empty folder is told about
    // both the new workshare and the history.
    if (outcome == 1 && (CiMoxelState::m_fState & 0x1)) {
        if (!run.fileExisted && !run.central.IsEmpty())
            text += L" \n\nYour project was added to a new workshare.";
        if (run.joinedEmpty)
            text += L" \n\nYou have joined the workshare.";
        else if (!run.fileExisted)
            text += L" \n\nYour project was added to history.";
        else if (!run.central.IsEmpty())
            text += L" \n\nYou are worksharing this project folder.";
    }
    return text;
}

} // namespace

int CiMoxelAgentDwg::synccentraldlg(bool publishMode)
{
    if (IsUserElevated(true))
        return manageNoSync;
    bool hasAid = false;
    bool ready = CiMoxelDwgEngine::Teams(true, true, &hasAid);
    // A missing aid ends the command, whereas the returned ready flag is just handed to the
    // dialog.
    if (!hasAid)
        return manageNoSync;
    CiSyncCentralDlg dlg(AfxGetMainWnd());
    if (!CiMoxelEngine::m_sCommandFile.IsEmpty())
        dlg.m_sProjectFolder = fngetpbe(CiMoxelEngine::m_sCommandFile, FN_FOLDER);
    dlg.m_bAccountReady = ready;
    dlg.m_bPublishMode = publishMode;
    INT_PTR answer = 0;
    {
        AgentDwgResources resources;
        answer = dlg.DoModal();
    }
    if (answer != IDC_SYNC_SYNC)
        return manageNoSync;

    // Read right after the dialog closes, because later message boxes process key messages and
    // would change the state.
    bool shift = keyDown(VK_SHIFT), rightShift = keyDown(VK_RSHIFT), ctrl = keyDown(VK_CONTROL);
    ProjectRun run;
    bool rootOk = prepare(dlg, &run);
    CiMoxelDwgEngine::m_sPwNext = dlg.m_sSecret;
    CiMoxelDwgEngine::m_sUrlNext = dlg.m_sCentral;
    if (!rootOk)
        return manageNoSync;
    // Shift with Ctrl acts like the reset choice; if the Shift held is the right one, the question
    // about the whole root follows.
    if (dlg.m_bResetHistory || (shift && ctrl)) {
        resetHistory(run, dlg.m_sProjectFolder, rightShift);
        return manageNoSync;
    }
    if (!ifisdir(run.root) && !::mkdir(run.root, true, nullptr, nullptr, false)) {
        AfxMessageBox(L"Cannot create cache folder " + run.root, MB_OK);
        return manageNoSync;
    }
    // Recorded before the sync and the write below, either of which could create the file and make
    // a new project look old.
    run.fileExisted = kvsync::exists(run.projectFile);
    CStringArray lines, files;
    if (!buildLines(dlg, run, &lines))
        return manageNoSync;
    // With sync disabled the outcome stays 2: nothing is synced, but the project file is still
    // written with its disabled header.
    int outcome = 2;
    if (!dlg.m_bDisableSync) {
        // The inner scope closes the progress window before the result is shown.
        SyncProgress progress(dlg.m_sProjectFolder);
        if (CiMoxelState::m_fState & 0x1)
            Sleep(500);
        outcome = syncProject(dlg, run, lines, &files, progress);
    }
    // A failed write turns the outcome into 0, so the report says so and publishing is skipped.
    if (outcome != 0 && !writeProjectFile(run, lines))
        outcome = 0;
    CString text = report(outcome, static_cast<int>(files.GetSize()), run);
    PrintMessage(text, true, false, true, true);
    bool interactive = (CiMoxelState::m_fState & 0x1) != 0;
    // Conflicts (7) get no box here, and a joined empty folder has its own question below.
    if (interactive && outcome < 7 && !run.joinedEmpty)
        AfxMessageBox(text, MB_OK);
    if (run.joinedEmpty && outcome != 0 &&
        AfxMessageBox(text + L" \n\nDo you want to open the project folder in File explorer?", MB_YESNO | MB_ICONQUESTION) ==
            IDYES)
        iWinExec(L"explorer.exe", L"/select,\"" + run.tracked + L"\"", nullptr, IWE_CREATE);
    // Publishing needs outcome 1, so incomplete, conflicting or disabled runs do not publish.
    if (publishMode && outcome == 1)
        SyncState::published = publish(files, dlg.m_sProjectFolder, dlg.m_sPublishFolder);
    return outcome;
}
