// Sync Central: the workshare sync of every tracked project, its two task dialogs (Sync Central and
// Resolve Conflicts), the tracking summary and the progress callbacks the sync commands share.
#include "CiMoxelAgentDwg.h"
#include "CiMoxelAgentDwgHistoryDlg.h"
#include "MoxelAgentDwgHistory.h"
#include "MoxelAgentDwgSync.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelProgressDlg.h"
#include "CiMoxelState.h"
#include "CiMoxelTaskDialog.h"
#include "PrintMessage.h"
#include "ifu.h"
#include "iwnd.h"
#include "strmfc.h"

#include <set>

// Runs a workshare sync from the menu command through to an exit code. onsynccentral checks
// elevation and tracked projects, then goes to Manage Projects, to publishing or to synccentral,
// which shows Sync Central or, when conflicts are already recorded, goes straight to Resolve
// Conflicts. The click handlers do the work while their dialog is still open and leave results in
// the static SyncState fields, since they receive just the clicked id and the dialog. Input for a
// handler must therefore be stored before DoModal, and its outcome read afterwards. Small
// functions then turn the outcome number into messages and exit codes.
CiMoxelTaskDialog* SyncState::taskDialog = nullptr;
CiMoxelProgressDlg* SyncState::progress = nullptr;
// Result of the last sync: 0 means it did not run or failed, 2 that the repository files could not
// be listed, 7 that conflicts remain. CiMoxelDwgEngine::syncIncomplete is tested separately
// wherever it matters.
int SyncState::outcome = 0;
int SyncState::exitCode = syncExitDone;
bool SyncState::published = false;
bool SyncState::keepMine = false;
CStringArray SyncState::tracked;
CString SyncState::resolveReport;
CStringArray SyncState::trackedFolders;
bool SyncState::publishMessageShown = false;

namespace {

const int kSyncNow = 101;   // also "Resolve Now"
const int kSecondLink = 102; // "Add a project", "Review Conflicts"

// The bar through the callbacks stays below 100: only the handlers finish it.
int callbackPosition(int percent)
{
    // Maps 0..100 onto 33..99 with integer division: 0 gives 33, 50 gives 33 + 100 / 3 = 66, 100
    // gives 33 + 66 = 99. The start at 33 keeps the bar from falling back behind the 25 set by
    // startWork.
    return 33 + (2 * percent) / 3;
}

// A progress report into the open dialog; reports while none is open, or after a cancel, change nothing.
template <class Dialog> void showProgress(Dialog* dialog, int percent, const wchar_t* text)
{
    if (!dialog || CiMoxelEngine::m_bTaskCancelled)
        return;
    // A negative percent leaves the bar where it is and a null text leaves the content, so a
    // caller can update one without the other.
    if (percent >= 0)
        dialog->SetProgressBarPosition(callbackPosition(percent));
    if (text)
        dialog->SetContent(text);
}

// The handlers end alike: bar full, dialog released, a second for the user to see it, then close.
HRESULT finish(CiMoxelTaskDialog* dialog, int position)
{
    if (position >= 0)
        dialog->SetProgressBarPosition(position);
    // Released before the wait, so that a progress report arriving from here on finds no dialog
    // and is dropped by showProgress.
    SyncState::taskDialog = nullptr;
    Sleep(1000);
    return S_OK;
}

// Moves the dialog from waiting to working. The second link is disabled so that it cannot be
// chosen during the sync, and the bar goes from the 10 set by configure to 25.
void startWork(CiMoxelTaskDialog* dialog)
{
    dialog->SetProgressBarState(PBST_NORMAL);
    dialog->SetCommandControlOptions(kSecondLink, FALSE);
    dialog->SetProgressBarPosition(25);
}

// Lists the changed files of the tracked entries and the repositories' temporary copies.
bool listFiles(CStringArray* files, CStringArray* copies, const CStringArray& tracked)
{
    // The && stops at the first failure, so copies stays unfilled when the tracked files cannot be
    // listed. Callers must not sync on false, as either list may be missing entries.
    return CiMoxelDwgEngine::sync_dc_getfiles(*files, tracked) && CiMoxelDwgEngine::sync_kv_getfiles(*copies, nullptr, false);
}

HWND activeWindow()
{
    // GetActiveWindow sees windows of the calling thread alone and can return null, hence the
    // fallback to the main window, and to no owner at all when there is no main window either.
    CWnd* main = AfxGetMainWnd();
    HWND active = GetActiveWindow();
    return active ? active : (main ? main->GetSafeHwnd() : nullptr);
}

// Shared set-up of both dialogs. They use the same two link ids, so the click handler and the
// DoModal answer give an id its meaning. The icon id is looked up in the executable's own module.
void configure(CiMoxelTaskDialog* dialog, const wchar_t* first, const wchar_t* second, const CString& details,
               LPCWSTR icon, int barState)
{
    dialog->AddCommandControl(kSyncNow, first);
    dialog->AddCommandControl(kSecondLink, second);
    dialog->SetDefaultCommandControl(kSyncNow);
    dialog->SetMainIcon(LoadIconW(GetModuleHandleW(nullptr), icon));
    dialog->SetExpansionArea(details);
    dialog->SetProgressBarRange(0, 100);
    dialog->SetProgressBarState(barState);
    dialog->SetProgressBarPosition(10);
}

const int kTaskOptions = TDF_ENABLE_HYPERLINKS | TDF_USE_COMMAND_LINKS | TDF_EXPAND_FOOTER_AREA;

void loggingOff()
{
    CiMoxelEngine::m_bLoggingMessages = false;
}

// The report after Resolve Now: a message box, or only the log for a success while messages are logged.
void reportResolve(int outcome)
{
    CString text = resolveMessage(outcome, CiMoxelEngine::m_bTaskCancelled, SyncState::resolveReport);
    bool logOnly = outcome >= 1 && outcome < 7 && CiMoxelEngine::m_bLoggingMessages;
    PrintMessage(text, true, !logOnly, true, logOnly);
}

} // namespace

CString resolveMessage(int outcome, bool cancelled, const CString& report)
{
    // Tested first because the cancelled flag changes the text for this outcome alone. The caller
    // presets 7 before resolving, so a cancel that stops the resolving ends up here.
    if (outcome == 7) {
        CString text = L"Not all workshare conflicts could be resolved without review.\n" + report;
        return cancelled ? L"Cancelled \n\n" + text : text;
    }
    // The resolutions are committed locally, but the workshare has not received them (all of them).
    // 2: the repository files could not be listed, so the sync shared nothing.
    if (outcome <= 0 || outcome == 2 || outcome == CiMoxelDwgEngine::syncIncomplete)
        return L"Workshare conflicts were resolved, but the sync did not complete. \n\nSync again to share the "
               L"resolved drawings." +
               (report.IsEmpty() ? CString() : L"\n" + report);
    CString text = L"\n\nAll workshare conflicts were resolved and synchronized.";
    // Relies on the exact marker text in the report lines; if the wording of the report changes,
    // this search has to change with it.
    if (report.Find(L" (keep mine)") >= 0)
        text += L" \n\nDrawings were resolved with Keep Mine. You can view the previous workshare version in History.";
    // Every change of the user's that a resolution replaced is named.
    if (!report.IsEmpty())
        text += L" \n" + report;
    return text;
}

void syncTaskProgress(int percent, const wchar_t* text)
{
    showProgress(SyncState::taskDialog, percent, text);
}

void syncDlgProgress(int percent, const wchar_t* text)
{
    showProgress(SyncState::progress, percent, text);
}

// Fills the two lists afresh, but adds to *folders, *files and *text and only ever turns
// *conflicts on, so the caller must pass zeros, false and an empty text. Returns false, after a
// message, when the scan fails.
bool trackingSummary(CStringArray* projects, CStringArray* tracked, bool* conflicts, int* folders, int* files,
                     CString* text, bool conflictsOnly)
{
    // The scan appends: lists of an earlier run would count twice.
    projects->RemoveAll();
    tracked->RemoveAll();
    if (!CiDxRepo::kvrepos(projects, tracked, nullptr, false, 2, false, false)) {
        PrintMessage(L"Sync Central did not complete.", true, false, true);
        return false;
    }
    CString cloudPrefix = ifnGetProfile();
    cloudPrefix.TrimRight(L'\\');
    cloudPrefix += L"\\DC\\";
    // Starts at 1: entry 0 is not counted as a project here, nor in syncSummary. Keep the two
    // loops alike, or the counts shown before and after a sync will differ.
    for (int i = 1; i < tracked->GetSize(); i++) {
        CString path, folder, central, repo;
        CiDxRepo::kvfn_repos(tracked->GetAt(i), &path, &folder, &central);
        bool cloud = CiDxRepo::dxisdc(path);
        // The repository folder must be found before it can be asked for conflicts; an entry
        // without one counts as having none.
        bool conflicted = CiDxRepo::kvfolder(&repo, path, folder, CiDxRepo::dxRepo) &&
                          CiDxRepo::kvconflicts(repo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
        *conflicts = *conflicts || conflicted;
        // A folder entry ends with * or a backslash. Anything else is a single file, which is just
        // counted for the closing line.
        if (path.Right(1) != L"*" && path.Right(1) != L"\\") {
            (*files)++;
            continue;
        }
        (*folders)++;
        // Leaves out the line but not the count: *folders includes the folders without conflicts
        // in this mode too.
        if (conflictsOnly && !conflicted)
            continue;
        CString line = path.Left(cloudPrefix.GetLength()).CompareNoCase(cloudPrefix) == 0
                           ? path.Mid(cloudPrefix.GetLength())
                           : path;
        if (!central.IsEmpty())
            line += L" (workshared)";
        if (cloud)
            line += L" (shared)";
        if (conflicted)
            line += L" (conflicts)";
        *text += withoutSecrets(line) + L"\n";
    }
    if (*files > 0) {
        CString also;
        also.Format(L"Also tracking %d selected files", *files);
        *text += also;
    }
    return true;
}

// Combines what synccentral returned with the sync's outcome. A result of -2 means conflicts
// whatever the outcome; otherwise the outcome counts only with result 1. So (1, 5) is done, (1, 2)
// is failed, and (0, 5) is failed because the user cancelled.
int syncExitOf(int result, int outcome)
{
    if (result == -2 || (result == 1 && outcome == 7))
        return syncExitConflicts;
    if (result == 1 && outcome == CiMoxelDwgEngine::syncIncomplete)
        return syncExitIncomplete;
    // 2: the repository files could not be listed, so nothing was copied or shared.
    if (result == 1 && outcome >= 1 && outcome <= 6 && outcome != 2)
        return syncExitDone;
    return syncExitFailed;
}

// Parts with a zero count are dropped, and so is a single data source. Folders 2, files 3 and
// sources 2 give "You are tracking 2 project folders and 3 files from 2 data sources."; folders 0,
// files 3 and sources 1 give "You are tracking 3 files."
CString trackingContent(int folders, int files, int sources)
{
    CString partFolders, partFiles, partSources, content;
    if (folders)
        partFolders.Format(L" %d project folders", folders);
    // " and" joins the files to folders only.
    if (files)
        partFiles.Format(folders ? L" and %d files" : L" %d files", files);
    if (sources > 1)
        partSources.Format(L" from %d data sources", sources);
    content.Format(L"You are tracking%s%s%s.", (LPCWSTR)partFolders, (LPCWSTR)partFiles, (LPCWSTR)partSources);
    return content;
}

CString syncSummary(int outcome, int localUpdates, const CStringArray& tracked, int files)
{
    // Several tracked entries can lie in one project folder. The set of lower-cased folders counts
    // each folder once, even when its entries differ in letter case.
    std::set<CString> projects;
    for (int i = 1; i < tracked.GetSize(); i++) {
        CString folder;
        CiDxRepo::kvfn_repos(tracked[i], nullptr, &folder, nullptr);
        folder.MakeLower();
        projects.insert(folder);
    }
    CString updates, summary;
    if (localUpdates > 0)
        updates.Format(L" (%d local updates)", localUpdates);
    const bool completed = outcome >= 1 && outcome <= 7 && outcome != 2;
    // Outcomes 4 to 6 are labelled as workshare updates; 3 gets no label here, although
    // publishExitOf treats it as an update too. Outcome 5 with 2 local updates, one project and 8
    // files reads "Sync complete (workshare updates) (2 local updates) (1 projects) (8 files)."
    const wchar_t* kind = outcome == 7 ? L" (conflicts)" : completed && outcome >= 4 ? L" (workshare updates)" : L"";
    // The three formats must keep the same placeholders in the same order, since they share one
    // argument list.
    summary.Format(completed                                      ? L"Sync complete%s%s (%d projects) (%d files)."
                   : outcome == CiMoxelDwgEngine::syncIncomplete ? L"Sync incomplete%s%s (%d projects) (%d files)."
                                                                  : L"Sync stopped%s%s (%d projects) (%d files).",
                   kind, (LPCWSTR)updates, static_cast<int>(projects.size()), files);
    return summary;
}

// Turns the outcome of a publish into an exit code and a reason. *why is emptied first and stays
// empty for success alone, which is how the caller knows whether there is something to print.
// Outcomes not named, such as 0 and 2, fall through to the last reason.
int publishExitOf(int outcome, bool copied, CString* why)
{
    why->Empty();
    if (outcome == 1 && copied)
        return syncExitDone;
    // Only a sync that brought nothing in leads to the copy, so that nothing unseen is published.
    if (outcome == manageNoSync) {
        *why = L"Publish not done: Manage Projects ended without a sync.";
        return syncExitFailed;
    }
    if (outcome == 7) {
        *why = L"Publish not done: the sync left conflicts; resolve all conflicts before publishing.";
        return syncExitConflicts;
    }
    if (outcome == CiMoxelDwgEngine::syncIncomplete) {
        *why = L"Publish not done: the sync is incomplete (files were left out).";
        return syncExitIncomplete;
    }
    if (outcome >= 3 && outcome <= 6) {
        *why = L"Publish not done: the sync brought workshare updates; publish again to copy them.";
        return syncExitIncomplete;
    }
    if (outcome == 1) {
        *why = L"Publish not done: the project's files were not copied into the publish folder.";
        return syncExitFailed;
    }
    *why = L"Publish not done: the project's sync did not complete.";
    return syncExitFailed;
}

// Runs the sync inside the dialog's click, on the list that synccentral stored in
// SyncState::tracked. A link other than Sync Now just fills the bar and closes, leaving the choice
// to the DoModal answer.
HRESULT onSyncNowClick(int id, CiMoxelTaskDialog* dialog)
{
    SyncState::taskDialog = dialog;
    if (id != kSyncNow)
        return finish(dialog, 100);
    SyncState::keepMine = dialog->GetVerificationCheckboxState() != FALSE;
    startWork(dialog);
    CStringArray files, copies;
    // SyncState::outcome is not touched on this path. It still holds the 0 set by onsynccentral,
    // which syncExitOf reports as failed.
    if (!listFiles(&files, &copies, SyncState::tracked)) {
        SyncState::taskDialog = nullptr;
        return 2;
    }
    int localUpdates = 0;
    sort(&SyncState::tracked, true, true, true);
    SyncState::outcome = CiMoxelDwgEngine::sync(files, copies, false, SyncState::keepMine, nullptr, SyncState::tracked,
                                                syncTaskProgress, &localUpdates);
    CString summary = syncSummary(SyncState::outcome, localUpdates, SyncState::tracked, static_cast<int>(files.GetSize()));
    if (SyncState::outcome == 0) {
        // The sync said why; the summary only closes its lines.
        PrintMessage(summary, true, false, true, CiMoxelEngine::m_bLoggingMessages);
        SyncState::taskDialog = nullptr;
        return E_ABORT;
    }
    bool logging = CiMoxelEngine::m_bLoggingMessages;
    // Blank lines set the summary apart from messages already in the log; with an empty log there
    // is nothing to separate.
    if (logging && CiMoxelEngine::m_asLog.GetSize() > 0)
        summary = L"\n\n" + summary;
    PrintMessage(summary, true, false, true, logging);
    finish(dialog, 100);
    return S_OK;
}

HRESULT onResolveNowClick(int id, CiMoxelTaskDialog* dialog)
{
    SyncState::taskDialog = dialog;
    if (id == kSyncNow) {
        SyncState::keepMine = dialog->GetVerificationCheckboxState() != FALSE;
        // The choice is kept in the engine as well, where resolveConflicts reads it to preset the
        // checkbox the next time the dialog opens.
        CiMoxelDwgEngine::fSyncFlag = SyncState::keepMine ? 1 : 0;
        startWork(dialog);
        // Preset to "conflicts remain", so that having no agent, or a resolve that returns false,
        // is reported as unresolved without further code.
        SyncState::outcome = 7;
        CiMoxelEngine::m_pcbProgress = syncTaskProgress;
        CiMoxelEngine::m_tProgressTime = GetTickCount();
        CiMoxelAgentDwg* agent = CiMoxelAgentDwg::current();
        SyncState::resolveReport.Empty();
        if (agent && agent->resolve(SyncState::keepMine, syncTaskProgress, &SyncState::resolveReport)) {
            CiMoxelEngine::m_tProgressTime = 0;
            // The bar is set directly to 96 because the sync below gets no progress callback; it
            // stays there until the 100 after the sync. A cancelled task gets no new text.
            if (SyncState::taskDialog && !CiMoxelEngine::m_bTaskCancelled) {
                dialog->SetProgressBarPosition(96);
                dialog->SetContent(L"Sharing resolved conflicts");
            }
            // Everything is listed anew: SyncState::tracked is filled just when the Sync Central
            // dialog was shown, and not when recorded conflicts led straight here.
            CStringArray projects, tracked, files, copies;
            // A listing that fails leaves nothing shared: the outcome says so (not a completed sync).
            SyncState::outcome = 0;
            if (CiDxRepo::kvrepos(&projects, &tracked, nullptr, false, 2, false, false) &&
                listFiles(&files, &copies, tracked)) {
                sort(&tracked, true, true, true);
                // Keep Mine is passed as false, unlike in onSyncNowClick: the user's choice was
                // already handed to resolve, and this sync is there to share the result.
                SyncState::outcome = CiMoxelDwgEngine::sync(files, copies, false, false, nullptr, tracked, nullptr, nullptr);
            }
            dialog->SetProgressBarPosition(100);
        }
    }
    // Cleared on every path through the handler, so that the engine does not go on reporting to a
    // dialog that is about to close.
    CiMoxelEngine::m_pcbProgress = nullptr;
    // The -1 leaves the bar alone: at 100 after a successful resolve, otherwise where the work
    // stopped.
    return finish(dialog, -1);
}

namespace {

// The conflict text of every workshared project with conflicts; *total and *first (the first
// conflicting file) as the Resolve Conflicts dialog needs them.
CString conflictDetails(int* total, CString* first)
{
    CStringArray repos, trackedFolders, centrals;
    // The lists are read in parallel: repos[i] belongs to trackedFolders[i].
    CiDxRepo::kvreposws(&repos, &trackedFolders, &centrals);
    CString text;
    for (int i = 0; i < repos.GetSize(); i++) {
        CStringArray drawings;
        if (!CiDxRepo::kvconflicts(repos[i], nullptr, nullptr, nullptr, &drawings, nullptr, nullptr, false))
            continue;
        if (!text.IsEmpty())
            text += L"\n";
        CString head;
        head.Format(L"%s (%d files)", (LPCWSTR)trackedFolders[i], static_cast<int>(drawings.GetSize()));
        text += head;
        for (int k = 0; k < drawings.GetSize(); k++) {
            CString path = drawings[k];
            // Shortens a path to the part below its tracked folder, compared without regard to
            // case; a path outside that folder is shown whole.
            if (path.Left(trackedFolders[i].GetLength()).CompareNoCase(trackedFolders[i]) == 0)
                path = path.Mid(trackedFolders[i].GetLength());
            text += L"\n" + path;
        }
        // Keeps the first hit over all projects, so *first must come in empty. *total is added to
        // and must start at 0.
        if (first->IsEmpty() && drawings.GetSize() > 0)
            *first = drawings[0];
        *total += static_cast<int>(drawings.GetSize());
    }
    return text;
}

// The Resolve Conflicts dialog: 1 resolved (or reported), -2 review in the history (on *first, the
// first conflicting file), 0 cancelled.
int resolveConflicts(bool recorded, CString* first)
{
    int total = 0;
    CString details = conflictDetails(&total, first);
    CString content;
    // recorded tells whether the conflicts were there before this run or came out of the sync just
    // done; each has its own wording.
    content.Format(recorded ? L"Existing files (%d)" : L"Workshare files (%d) were modified by you and others", total);
    CiMoxelTaskDialog dialog(content, L"Resolve Conflicts", L"Korvane", TDCBF_CANCEL_BUTTON, kTaskOptions);
    configure(&dialog, L"Resolve Now\nResolve all conflicts without review.",
              L"Review Conflicts\nReview and resolve individual conflicts in History.", details, MAKEINTRESOURCEW(427),
              PBST_ERROR);
    dialog.SetVerificationCheckboxText(L"Keep Mine if a merge resolution is not possible.");
    dialog.SetVerificationCheckbox(CiMoxelDwgEngine::fSyncFlag != 0);
    dialog.m_pfnCommandControlClick = onResolveNowClick;
    INT_PTR answer = dialog.DoModal(activeWindow());
    // Cleared here as well, because closing the dialog without a handler run would otherwise leave
    // a pointer to a local object.
    SyncState::taskDialog = nullptr;
    if (answer == kSecondLink)
        return -2;
    if (answer != kSyncNow)
        return 0;
    reportResolve(SyncState::outcome);
    return 1;
}

} // namespace

// Returns 1 when a sync or resolve ran, whatever its outcome, 0 when cancelled or when the scan
// failed, -1 for "Add a project" and -2 for review in the history. With -2, *firstConflict names
// the file to open.
int CiMoxelAgentDwg::synccentral(CString* firstConflict)
{
    CStringArray projects, tracked;
    bool conflicts = false;
    int folders = 0, files = 0;
    CString details;
    if (!trackingSummary(&projects, &tracked, &conflicts, &folders, &files, &details, false))
        return 0;
    bool recorded = conflicts;
    if (!recorded) {
        const CString content = trackingContent(folders, files, static_cast<int>(projects.GetSize()));
        CiMoxelTaskDialog dialog(content, L"Sync Central", L"Korvane", TDCBF_CANCEL_BUTTON, kTaskOptions);
        configure(&dialog, L"Sync Now\nUpdate the local repository and version history.",
                  L"Add a project\nManage projects or sync one project.", details, MAKEINTRESOURCEW(1), PBST_PAUSED);
        // The handler has no other way to the list, so it must be stored before DoModal.
        SyncState::tracked.Copy(tracked);
        dialog.m_pfnCommandControlClick = onSyncNowClick;
        INT_PTR answer = dialog.DoModal(activeWindow());
        SyncState::taskDialog = nullptr;
        if (answer == kSecondLink)
            return -1;
        if (answer != kSyncNow)
            return 0;
        // Only recorded conflicts lead to the Resolve Conflicts dialog; an incomplete or failed sync does not.
        if (SyncState::outcome != 7)
            return 1;
    }
    return resolveConflicts(recorded, firstConflict);
}

void CiMoxelAgentDwg::onsynccentral(bool publishMode)
{
    // Nothing done is never reported as done: every road below sets what it came to.
    SyncState::exitCode = syncExitFailed;
    if (IsUserElevated(true)) {
        PrintMessage(publishMode ? L"Publish not done: the program runs elevated and the warning was declined."
                                 : L"Sync Central did not run: the program runs elevated and the warning was declined.",
                     true, false, true);
        return;
    }
    bool startup = (CiMoxelState::m_fState & 0x1000) != 0;
    if (startup)
        CiMoxelEngine::m_bLoggingMessages = true;
    int result = 0;
    // Cleared so that syncExitOf cannot read the outcome of an earlier run when the user cancels
    // or the file listing fails.
    SyncState::outcome = 0;
    // Manage Projects in place of Sync Central: its one project's sync is the result, if one ran.
    auto manageProjects = [this](const wchar_t* whyNot) {
        const int outcome = synccentraldlg(false);
        SyncState::exitCode = outcome == manageNoSync ? syncExitFailed : syncExitOf(1, outcome);
        if (outcome == manageNoSync)
            PrintMessage(whyNot, true, false, true);
    };
    CStringArray tracked;
    if (!CiDxRepo::kvrepos(nullptr, &tracked, nullptr, true, 2, true, false)) {
        loggingOff();
        if (publishMode)
            PrintMessage(L"Nothing to publish yet. No projects are workshared.", true, true, true);
        else
            manageProjects(L"Sync Central did not sync: nothing is tracked yet and Manage Projects ended without a sync.");
        // Not zero, so that a startup run still shows its collected messages at the end.
        result = -1;
    } else if (publishMode) {
        CStringArray projects, entries;
        bool conflicts = false;
        int folders = 0, files = 0;
        CString text;
        trackingSummary(&projects, &entries, &conflicts, &folders, &files, &text, true);
        if (conflicts) {
            PrintMessage(L"Conflicts exist \n\nResolve all conflicts before publishing.", true, true, true);
            SyncState::exitCode = syncExitConflicts;
        } else {
            loggingOff();
            // Reset before the dialog runs, as publishExitOf takes it as proof that this publish
            // copied the files.
            SyncState::published = false;
            const int outcome = synccentraldlg(true);
            CString why;
            SyncState::exitCode = publishExitOf(outcome, SyncState::published, &why);
            if (!why.IsEmpty())
                PrintMessage(why, true, false, true);
        }
    } else {
        CString firstConflict;
        result = synccentral(&firstConflict);
        // For -1 this is provisional: manageProjects below replaces the code with the result of
        // its own sync.
        SyncState::exitCode = syncExitOf(result, SyncState::outcome);
        if (result == -1) {
            loggingOff();
            manageProjects(L"Sync Central did not sync: Manage Projects ended without a sync.");
        } else if (result == -2) {
            if (CiMoxelEngine::m_sCommandSwitch == L"KVSHARE") {
                // The desktop program opens the history itself instead of ending, through its history
                // command, which takes the file from the engine's hand-over fields.
                CiMoxelEngine::m_sCommandSwitch = L"KVHIST";
                CiMoxelEngine::m_sCommandFile = firstConflict;
                loggingOff();
                // Leaves before the startup block below, so the collected log is neither shown nor
                // cleared here; logging itself is already off.
                return;
            }
            dwghistory::ShowHistory(*this, firstConflict);
        }
    }
    // A cancelled Sync Central has result 0 and shows no log. A publish that finds tracked
    // projects also keeps 0, having printed its own reason.
    if (startup && result != 0) {
        PrintMessage(CiMoxelEngine::m_asLog, true, true, true);
        CiMoxelEngine::Clear(false, false, true);
    }
    if (startup)
        loggingOff();
}

void CiMoxelAgentDwg::OnSyncCentral()
{
    onsynccentral(false);
}

void CiMoxelAgentDwg::OnSyncPublish()
{
    onsynccentral(true);
}

void CiMoxelAgentDwg::OnSyncManage()
{
    synccentraldlg(false);
}

// The sync commands wait while the history dialog shows: its lists would go stale under a sync.
void CiMoxelAgentDwg::OnUpdateSyncCentral(CCmdUI* cmd)
{
    const CiMoxelAgentDwgHistoryDlg* history = m_pHistoryDlg;
    // The handle is checked before IsWindowVisible, which needs an existing window: the dialog
    // object can outlive its window. A hidden history dialog does not block the commands.
    cmd->Enable(!(history && history->GetSafeHwnd() && history->IsWindowVisible()));
}
