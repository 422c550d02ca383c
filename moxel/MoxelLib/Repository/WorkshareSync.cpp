// The workshare sync: central changes in, the user's changes copied, committed and shared.
#include "Workshare.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "ExportGuard.h"
#include "PendingUpdates.h"
#include "PrintMessage.h"
#include "RepoUrl.h"
#include "WorkshareGit.h"
#include "ifu.h"
#include "iwnd.h"
#include "strmfc.h"

#include <algorithm>
#include <set>

using workshare::repoArg;
using workshare::wide;

namespace {

// Lives as long as the process: the first duplicate reported gets a different PrintMessage
// argument from the later ones, in later syncs too.
bool g_multipleReported = false;

// Builds the "file;tracked folder" text that kvfn_repos takes apart again, with the central as a
// third part when there is one.
CString entryOf(const CString& file, const CString& tracked, const CString& central)
{
    return central.IsEmpty() ? file + L";" + tracked : file + L";" + tracked + L";" + central;
}

void reportTrackedTwice(const CStringArray& entries)
{
    std::set<CString> seen;
    for (int i = 0; i < entries.GetSize(); ++i) {
        CString key = entries[i];
        key.MakeLower();
        if (seen.insert(key).second)
            continue;
        CString text;
        text.Format(L"File tracked in multiple projects: %s\n", entries[i].GetString());
        PrintMessage(text, false, !g_multipleReported, true);
        g_multipleReported = true;
    }
}

// An item ending in a backslash stands for the files of a folder, one ending in "*" also for its
// subfolders, and another item for a single file. "C:\Work\*" is listed as folder "C:\Work\" with
// sub set. The tracked folder and central of the item are carried into each entry.
void addItemFiles(CStringArray& entries, const CString& item)
{
    CString part, tracked, central;
    CiDxRepo::kvfn_repos(item, &part, &tracked, &central);
    if (!part.IsEmpty() && (part.Right(1) == L"\\" || part.Right(1) == L"*")) {
        bool sub = part.Right(1) == L"*";
        CString folder = sub ? part.Left(part.GetLength() - 1) : part;
        CStringArray files;
        CiDxRepo::DcGetFilenames(&files, nullptr, nullptr, nullptr, nullptr, folder, false, tracked, sub, false);
        for (int i = 0; i < files.GetSize(); ++i)
            entries.Add(entryOf(files[i], tracked, central));
        // Looks through all entries gathered so far, so a repeat of an earlier item's entry is
        // found too.
        reportTrackedTwice(entries);
        return;
    }
    // A single file becomes an entry when exactly one name matches; several matches add nothing.
    CStringArray files;
    if (!CiDxRepo::DcGetFilename(&files, part))
        PrintMessage(L"File not found: " + part, true, false, true);
    else if (files.GetSize() == 1)
        entries.Add(entryOf(files[0], tracked, central));
}

// A top-level name that begins with '.' (the repository's own ".git" above all) is no project file.
bool isProjectFile(const CString& path, int folderLength)
{
    // folderLength must include the closing backslash. For "C:\repo\" it is 8, and path[8] of
    // "C:\repo\.git\config" is the dot that excludes the path.
    return path.GetLength() > folderLength && path[folderLength] != L'.';
}

void addRepositoryFiles(CStringArray& files, const CString& folder)
{
    // A project whose repository folder does not exist yet adds no files, which is not an error.
    if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES)
        return;
    UFILES* list = uGetFileNamesDir(folder, L"*", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY, true);
    for (UFILES* f = list; f; f = f->next) {
        CString path = f->name;
        if (!isProjectFile(path, folder.GetLength()))
            continue;
        // Files with this ending are deleted while listing and left out, so the sync does not take
        // them for project files.
        if (path.Right(4).CompareNoCase(L".~kv") == 0)
            DeleteFileW(path);
        else
            files.Add(path);
    }
    uReleaseFileNames(list);
}

// An empty path stays empty instead of becoming a lone backslash.
CString withBackslash(CString path)
{
    if (!path.IsEmpty() && path.Right(1) != L"\\")
        path += L'\\';
    return path;
}

} // namespace

// The first item must be a header that begins with "; ", and the items proper start at index 1. On
// a false return for a missing header the entries have already been emptied.
bool CiMoxelDwgEngine::sync_dc_getfiles(CStringArray& entries, const CStringArray& items)
{
    entries.RemoveAll();
    if (items.IsEmpty() || items[0].Left(2) != L"; ")
        return false;
    return kvguard::guarded(L"sync_dc_getfiles", false, [&]() -> bool {
        for (int i = 1; i < items.GetSize(); ++i)
            addItemFiles(entries, items[i]);
        sort(&entries, true, true, true);
        return true;
    });
}

// With a repository given, that one folder is listed; without one, the folders that kvrepos
// returns. Asking for a project without naming its repository fails. The output is emptied first,
// so callers that gather several projects must append from a list of their own.
bool CiMoxelDwgEngine::sync_kv_getfiles(CStringArray& files, const CString* repository, bool projectOnly)
{
    files.RemoveAll();
    return kvguard::guarded(L"sync_kv_getfiles", false, [&]() -> bool {
        CStringArray folders;
        if (repository)
            folders.Add(*repository);
        else if (projectOnly)
            return false;
        else
            CiDxRepo::kvrepos(&folders, nullptr, nullptr, false, 0, false, false);
        for (int i = 0; i < folders.GetSize(); ++i)
            addRepositoryFiles(files, withBackslash(folders[i]));
        return true;
    });
}

namespace {

// A push that the central refused because it moved on is tried this often, each time after a merge.
const int kShareAttempts = 3;

// One sync call.
class SyncRun {
public:
    // The entry, repository file and item lists are references to the caller's arrays, so lists
    // rebuilt during the sync are what the caller sees afterwards. m_startEntries keeps the number
    // of entries from before the central pass.
    SyncRun(CStringArray& entries, CStringArray& repoFiles, bool single, const wchar_t* comment,
            CStringArray& items, void (*progress)(int, const wchar_t*), KvGit* git)
        : m_entries(entries), m_repoFiles(repoFiles), m_single(single), m_comment(comment ? comment : L""),
          m_items(items), m_progress(progress), m_git(git), m_startEntries(static_cast<int>(entries.GetSize()))
    {
    }
    int run(int* changed);

private:
    int afterPass(int result, int* changed);
    int conflicted();
    bool catchUp(int i);
    void findFoldersWithoutDrawings();
    int rebuildLists();
    bool decideCopy(int result, bool* copy, int* passResult);
    bool prepareSingle(bool* created);
    bool commitAll(bool copied);
    int incomplete(int result);
    bool commitProject(int i, bool copied);
    bool shareAll();
    bool shareProject(int i);
    void say(int percent)
    {
        if (m_progress)
            m_progress(percent, nullptr);
    }
    // The common way out of a failed step: prints m_message if there is one and answers 0. A step
    // that has already reported its failure leaves m_message empty to avoid a second message.
    int failed()
    {
        if (!m_message.IsEmpty())
            PrintMessage(m_message, false, true, true);
        return 0;
    }
    CString repo(int i) const { return m_projects.repos[i]; }
    CString tracked(int i) const { return m_projects.tracked[i]; }
    CString central(int i) const { return m_projects.centrals[i]; }
    // The counts share their index with m_projects and are valid once afterPass has sized them.
    bool hasChanges(int i) const { return m_added[i] || m_updated[i] || m_removed[i]; }

    CStringArray& m_entries;
    CStringArray& m_repoFiles;
    bool m_single;
    CString m_comment;
    CStringArray& m_items;
    void (*m_progress)(int, const wchar_t*);
    KvGit* m_git;
    int m_startEntries;
    SyncProjects m_projects;
    CString m_changes, m_message;
    CArray<int, int> m_added, m_updated, m_removed;
    // m_failed counts copies that failed and were passed over at the user's choice; it makes
    // incomplete() change the sync's answer.
    int m_unchanged = 0, m_failed = 0;
    int m_unshared = 0;     // projects whose changes a refused push left unshared
    int m_withoutDrawings = 0; // project folders of DXF drawings only, which share nothing
    int m_lateResult = 0;   // what the merges after a refused push brought (as the central pass counts)
    int m_lateConflicts = 0;
    // Both are set by decideCopy before the second central pass: m_afterClone keeps that pass from
    // starting another, m_cloned adds a word to the summary.
    bool m_cloned = false, m_afterClone = false;
};

// A project folder shares its DWG drawings (*.dwg): one that holds DXF drawings and no DWG shares
// nothing, which the user is told instead of a sync that looks done.
void SyncRun::findFoldersWithoutDrawings()
{
    // Index 0 is the header that sync_dc_getfiles checks for, not an item.
    for (int i = 1; i < m_items.GetSize(); ++i) {
        CString part, folder;
        CiDxRepo::kvfn_repos(m_items[i], &part, &folder, nullptr);
        // Single-file items are passed over, as the notice concerns folders.
        if (part.IsEmpty() || (part.Right(1) != L"\\" && part.Right(1) != L"*"))
            continue;
        // Files the entries list, or the repository holds (the workshare brought them), are shared.
        bool listed = false;
        // One entry with the same tracked folder is enough to settle the item.
        for (int k = 0; k < m_entries.GetSize() && !listed; ++k) {
            CString tracked;
            CiDxRepo::kvfn_repos(m_entries[k], nullptr, &tracked, nullptr);
            listed = tracked.CompareNoCase(folder) == 0;
        }
        CString repo;
        if (!listed && CiDxRepo::kvfolder(&repo, part, folder, CiDxRepo::dxRepo))
            for (int k = 0; k < m_repoFiles.GetSize() && !listed; ++k)
                listed = FindNoCase(m_repoFiles[k], repo) == 0;
        const bool sub = part.Right(1) == L"*";
        const CString scanned = sub ? part.Left(part.GetLength() - 1) : part;
        // The disk is not scanned for a folder already known to share something, and subfolders
        // are searched only if the item itself covers them.
        UFILES* dxf = listed ? nullptr : uGetFileNamesDir(scanned, L"*.dxf", FILE_ATTRIBUTE_HIDDEN, sub);
        if (!dxf)
            continue;
        int count = 0;
        // A directory can match *.dxf as well, for example one named "old.dxf", and must not be
        // counted as a drawing.
        for (const UFILES* f = dxf; f; f = f->next)
            count += (f->attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
        uReleaseFileNames(dxf);
        if (!count)
            continue;
        CString text;
        text.Format(L"No drawing was found in %s: a project folder shares its DWG drawings (*.dwg), and its %d DXF "
                    L"files are not tracked. Track a DXF drawing as a single file, or save the drawings as DWG.",
                    scanned.GetString(), count);
        PrintMessage(text, true, true, true, true);
        // The sync still runs, but incomplete() then reports it as not complete.
        m_withoutDrawings++;
    }
}

// The folder check uses the lists as the caller passed them, before the central pass can bring
// files in. SyncCentral gets the address of a local copy of the engine pointer, so m_git stays as
// it is. Result 0 ends the sync here.
int SyncRun::run(int* changed)
{
    findFoldersWithoutDrawings();
    KvGit* slot = m_git;
    int result = SyncCentral(m_entries, m_items, m_single, false, &slot, m_projects, m_changes);
    if (!result)
        return 0;
    return afterPass(result, changed);
}

// Answers 7, the same code a central pass uses for conflicts. afterPass also comes here at its end
// for conflicts that catchUp met, when the sharing is already done.
int SyncRun::conflicted()
{
    CString changes = m_changes;
    if (!CiMoxelDwgEngine::sKvWorkshareDocs.IsEmpty())
        changes.Replace(CiMoxelDwgEngine::sKvWorkshareDocs, L"");
    CString text;
    text.Format(L"A workshared file was changed by you and others. \n%s \n\nView their changes in History, or "
                L"sync again to resolve.",
                changes.GetString());
    PrintMessage(text, true, !CiMoxelEngine::m_bLoggingMessages, true);
    return 7;
}

// Carries the sync from a central pass to its answer: conflicts end it, changed lists are rebuilt,
// then the user's files are copied, committed and shared in that order. It calls itself at most
// once, after decideCopy has run a second central pass; m_afterClone rules out a third.
int SyncRun::afterPass(int result, int* changed)
{
    if (result == 7)
        return conflicted();
    // After these results the lists no longer match the disk; catchUp uses 5 for files added or
    // removed. Copying with the old lists would compare entries and repository files from before
    // the central's changes.
    if (result == 5 || result == 6) {
        int stop = rebuildLists();
        if (stop >= 0)
            return stop;
    }
    int count = static_cast<int>(m_projects.repos.GetSize());
    // Emptied before sizing, because SetSize alone keeps the values of existing elements.
    m_added.RemoveAll();
    m_updated.RemoveAll();
    m_removed.RemoveAll();
    m_added.SetSize(count);
    m_updated.SetSize(count);
    m_removed.SetSize(count);
    bool copy = false;
    int passResult = 0;
    if (!decideCopy(result, &copy, &passResult))
        return failed();
    // A second central pass has replaced m_projects, so everything above is done again with its
    // result.
    if (passResult)
        return afterPass(passResult, changed);
    // The first false makes copyEntry use mode 2 of ifucopyfile, the second makes the first failed
    // copy ask the user whether to go on.
    if (copy && !CopyProjectFiles(m_entries, m_repoFiles, m_message, false, false, m_unchanged, m_projects.repos,
                                  m_projects.tracked, m_added, m_updated, m_removed, nullptr, &m_failed))
        return failed();
    say(60);
    // All projects are committed before the first is shared, so a failed push leaves the user's
    // changes in the local history, where a later sync finds them to push.
    if (!commitAll(copy))
        return failed();
    say(70);
    if (copy && !shareAll())
        return failed();
    say(100);
    // Counted over the entries that were copied (rebuilt when the central brought files).
    if (changed)
        *changed = std::max(0, static_cast<int>(m_entries.GetSize()) - m_unchanged);
    // The pause lets a progress display show its end; nobody watches without one.
    if (m_progress)
        Sleep(1000);
    if (!m_message.IsEmpty())
        PrintMessage(m_message, true, false, true);
    // Others' changes that a second merge brought in conflicted with the user's.
    if (m_lateConflicts)
        return conflicted();
    // The higher code wins: a first pass with 3 and a late merge with 5 answer 5.
    return incomplete(std::max(result, m_lateResult));
}

// A sync that left files out (copies that failed, workshare updates waiting for files in use) did
// not complete, whatever else it shared: it says so and answers syncIncomplete.
int SyncRun::incomplete(int result)
{
    // Counts projects with a pending record, including records left by earlier syncs.
    int waiting = 0;
    for (int i = 0; i < m_projects.repos.GetSize(); ++i)
        waiting += kvpending::exists(repo(i)) ? 1 : 0;
    if (!m_failed && !waiting && !m_unshared && !m_withoutDrawings)
        return result;
    CString text = L"The sync is incomplete:", part;
    if (m_failed) {
        part.Format(L" %d files could not be copied into the local repository.", m_failed);
        text += part;
    }
    if (m_withoutDrawings) {
        part.Format(L" %d project folders hold no DWG drawing to share.", m_withoutDrawings);
        text += part;
    }
    if (m_unshared) {
        part.Format(L" The local changes of %d projects were not shared: the central workshare was updated by others "
                    L"each time they were sent.",
                    m_unshared);
        text += part;
    }
    if (waiting) {
        part.Format(L" Workshare updates of %d projects wait for files in use.", waiting);
        text += part;
    }
    PrintMessage(text + L" Close the files and sync again.", true, false, true, true);
    return CiMoxelDwgEngine::syncIncomplete;
}

// -1 when the lists were rebuilt, else the sync's result (0 or 2).
int SyncRun::rebuildLists()
{
    // Entries come first and then repository files, both read afresh from disk; a failure answers
    // 0 for the former and 2 for the latter.
    if (!CiMoxelDwgEngine::sync_dc_getfiles(m_entries, m_items))
        return 0;
    m_repoFiles.RemoveAll();
    for (int i = 0; i < m_projects.repos.GetSize(); ++i) {
        CStringArray files;
        CString folder = repo(i);
        if (!CiMoxelDwgEngine::sync_kv_getfiles(files, &folder, m_single))
            return 2;
        // Appended from a local list, because sync_kv_getfiles empties its output and would
        // otherwise leave the last project's files alone.
        m_repoFiles.Append(files);
    }
    return -1;
}

// A single-project sync may meet a project without a repository: it is created and given its remote;
// a workshared one is then filled from its central by a second pass.
bool SyncRun::decideCopy(int result, bool* copy, int* passResult)
{
    *copy = !m_single || !m_afterClone || result < 3;
    // The rest applies to the first pass of a single-project sync. After the clone pass the copy
    // is left out when the result is 3 or more, so the user's files are not laid over what the
    // central just brought.
    if (!m_single || m_afterClone || m_projects.repos.IsEmpty())
        return true;
    bool created = false;
    if (!prepareSingle(&created))
        return false;
    // A project without a central, or one whose repository already existed, needs no second pass.
    if (central(0).IsEmpty() || !created)
        return true;
    // Set before the second pass, so that the afterPass call that follows does not come here
    // again.
    m_cloned = m_afterClone = true;
    m_projects.clear();
    m_changes.Empty();
    KvGit* slot = m_git;
    *passResult = SyncCentral(m_entries, m_items, m_single, true, &slot, m_projects, m_changes);
    // Zero must become a failure here, since afterPass reads a zero passResult as "no second pass"
    // and would go on copying.
    if (!*passResult)
        return false;
    return true;
}

// Works on project 0, the one project of a single sync. Creates the repository if the status call
// finds none, then sets its remote in either case.
bool SyncRun::prepareSingle(bool* created)
{
    int flags = 0;
    CStringA repository = repoArg(repo(0));
    if (!m_git->Status(repository, nullptr, &flags)) {
        // A missing repository is the expected case and is created below. Another error that
        // PrintGitError reported ends the sync, with m_message left empty because it has been
        // shown.
        bool printed = !(flags & KVGIT_NO_REPOSITORY) && CiMoxelDwgEngine::PrintGitError(m_git);
        if (printed)
            return false;
        if (!CiMoxelDwgEngine::InitRepository(m_git, repo(0), tracked(0), m_message, nullptr))
            return false;
        *created = true;
    }
    CStringA remote = repoArg(central(0));
    if (m_git->SetRemote(repository, central(0).IsEmpty() ? nullptr : remote.GetString()))
        return true;
    const char* text = nullptr;
    // The error kind is read before PrintGitError runs, as it decides below whether the advice
    // about Reset History is added.
    int kind = m_git->LastError(&text);
    CiMoxelDwgEngine::PrintGitError(m_git);
    m_message.Format(L"Could not set remote. \n\n%s (%s)", tracked(0).GetString(),
                     CiMoxelDwgEngine::DisplayUrl(central(0)).GetString());
    if (kind == KVGIT_ERROR_INVALID)
        m_message += L" \n\nTo change a central workshare for an existing project, first Reset History for the project.";
    return false;
}

// Stops at the first failure; projects before it keep their commits.
bool SyncRun::commitAll(bool copied)
{
    for (int i = 0; i < m_projects.repos.GetSize(); ++i)
        if (!commitProject(i, copied))
            return false;
    return true;
}

bool SyncRun::commitProject(int i, bool copied)
{
    CString summary = tracked(i) + L" (local)", part;
    const std::pair<int, const wchar_t*> counts[] = {
        {m_added[i], L" (%d added)"}, {m_updated[i], L" (%d updated)"}, {m_removed[i], L" (%d removed)"}};
    for (const auto& [count, format] : counts)
        if (count) {
            part.Format(format, count);
            summary += part;
        }
    bool changes = hasChanges(i);
    if (!changes)
        summary += L" (no changes)";
    if (!central(i).IsEmpty())
        summary += L" (workshared)";
    if (m_cloned)
        summary += L" (cloned)";
    // A project with neither changes nor a central is passed over silently.
    if (changes || !central(i).IsEmpty())
        PrintMessage(summary, true, false, true, changes);
    // Uses the count from before the central pass, because m_entries may since have been rebuilt
    // with the files of the workshare just joined.
    if (!copied && m_startEntries > 0)
        PrintMessage(L"You joined an existing workshare with a non-empty project. \n\nDrawings in your project that "
                     L"are not in the workshare will be added the next time you sync.",
                     false, true, true);
    // Leaves before staging, so a sync without changes adds no empty commit.
    if (!changes)
        return true;
    CStringA repository = repoArg(repo(i));
    if (!m_git->StageAll(repository)) {
        CiMoxelDwgEngine::PrintGitError(m_git);
        m_message = L"Could not stage: " + repo(i);
        return false;
    }
    CString message;
    // The counts lead the commit message and the user's comment follows, for example "KV:add=2
    // update=0 delete=1 new layout".
    message.Format(L"KV:add=%d update=%d delete=%d %s", m_added[i], m_updated[i], m_removed[i], m_comment.GetString());
    if (!m_git->Commit(repository, workshare::utf8(message))) {
        CiMoxelDwgEngine::PrintGitError(m_git);
        m_message = L"Could not commit: " + repo(i);
        return false;
    }
    return true;
}

// Shares the projects that have a central one after the other. A false from shareProject ends the
// sync, while a project that merely could not be shared returns true so that the others still get
// their turn.
bool SyncRun::shareAll()
{
    int count = static_cast<int>(m_projects.repos.GetSize());
    for (int i = 0; i < count; ++i) {
        if (!central(i).IsEmpty() && !shareProject(i))
            return false;
        // Spreads the projects over the range from 70 to 100: three of them report 80, 90 and 100.
        say(70 + 30 * (i + 1) / count);
        if (iwndusercanceled()) {
            CiMoxelEngine::Cancel();
            PrintMessage(L"Sync cancelled (Esc)", true, true, true);
            // The cancellation has just been printed, so failed() must find no message. Commits
            // and projects already pushed stay.
            m_message.Empty();
            return false;
        }
    }
    return true;
}

bool SyncRun::shareProject(int i)
{
    CString c = central(i);
    // A backslash marks the central as a folder path rather than a URL. A bare git repository
    // keeps its config file at its root, so a missing one means that the folder central still has
    // to be created.
    bool folderCentral = c.Find(L'\\') >= 0;
    CString config = withBackslash(c) + L"config";
    if (m_single && folderCentral && GetFileAttributesW(config) == INVALID_FILE_ATTRIBUTES) {
        CString reason;
        if (!CiMoxelDwgEngine::InitRepository(m_git, repo(i), tracked(i), reason, c) && !reason.IsEmpty())
            CiMoxelDwgEngine::PrintGitError(m_git);
        // Without its central nothing of the project is shared: that is no sync to report as done.
        if (GetFileAttributesW(config) == INVALID_FILE_ATTRIBUTES) {
            m_message = L"Could not initialize Central repository: " + CiMoxelDwgEngine::DisplayUrl(c) +
                        (reason.IsEmpty() ? CString() : L" \n\n" + reason);
            return false;
        }
        // The central exists here although its creation gave a reason: the user is told and the
        // sharing continues.
        if (!reason.IsEmpty())
            PrintMessage(L"Could not initialize Central repository: " + CiMoxelDwgEngine::DisplayUrl(c) + L" \n\n" +
                             reason,
                         false, true, true);
    }
    CStringA repository = repoArg(repo(i)), remote = repoArg(c);
    // A project with a new commit is first merged with what the central pass fetched, so that the
    // push builds on it.
    if (hasChanges(i)) {
        workshare::OwnedStrings merged;
        if (!m_git->Merge(repository, &merged.list, true)) {
            CiMoxelDwgEngine::PrintGitError(m_git);
            // Nothing of this project is pushed after a failed merge; the next sync starts from it.
            m_message = L"Could not merge: " + repo(i) + L" \n\nLocal changes of " + tracked(i) +
                        L" were not shared.";
            if (m_single && folderCentral)
                return false;
            // Printed and cleared here because the sync goes on with the next project; a message
            // left in m_message would be shown again at the end.
            PrintMessage(m_message, false, true, true);
            m_message.Empty();
            return true;
        }
    }
    int flags = 0;
    m_git->Status(repository, remote, &flags);
    if (flags & KVGIT_MERGING) {
        m_message.Format(L"Could not share local changes. Automatic merge failed and left the repository in a merge "
                         L"state. \n\n%s (%s) \n\nThe merge must be completed manually or reset.",
                         tracked(i).GetString(), repo(i).GetString());
        return false;
    }
    // Commits that an earlier sync could not push still show in the status flags, so they are sent
    // even when this sync changed nothing.
    if (!(flags & KVGIT_TO_PUSH) && !hasChanges(i))
        return true;
    // The central moving on between the fetch and the push refuses it: the others' changes are merged in
    // and the push is tried again, a few times.
    for (int attempt = 1;; ++attempt) {
        if (m_git->Push(repository, remote))
            break;
        const char* text = nullptr;
        int kind = m_git->LastError(&text);
        CString display = CiMoxelDwgEngine::DisplayUrl(c);
        // Of the push errors, this kind alone is tried again; another one ends the sync.
        if (kind != KVGIT_ERROR_REFERENCE) {
            m_message.Format(L"Could not push workshare changes (%s).\n\n%s (%s).",
                             kvurl::redact(wide(text)).GetString(), tracked(i).GetString(), display.GetString());
            return false;
        }
        // With three attempts there are at most three pushes and two merges between them: on the
        // third refusal the left side is true and catchUp is not called.
        if (attempt == kShareAttempts || !catchUp(i)) {
            CString notice;
            notice.Format(L"The central workshare was updated by others just now. Your local changes were not shared. "
                          L"\n\n%s (%s) \n\nPlease sync again to get the latest workshare and update your local "
                          L"changes.",
                          tracked(i).GetString(), display.GetString());
            PrintMessage(notice, false, true, true);
            // The project's commits stay in the local repository. Returning true lets the other
            // projects be shared, and the count makes incomplete() report this one.
            m_unshared++;
            m_message.Empty();
            return true;
        }
    }
    m_git->Status(repository, remote, nullptr);
    return true;
}

// Fetches what others shared meanwhile, merges it (a file both changed keeps the user's in the tracked
// folder and becomes a conflict) and brings it into the tracked folder. False when that failed.
bool SyncRun::catchUp(int i)
{
    CStringA repository = repoArg(repo(i)), remote = repoArg(central(i));
    workshare::OwnedStrings fetched, merged;
    if (!m_git->Clone(repository, remote, &fetched.list, CiMoxelDwgEngine::GitProgressCallback))
        return false;
    // The pending record is opened before the merge and closed after the merged files reach the
    // tracked folder, or at once if the merge fails. The copy step reads these records to tell a
    // waiting workshare update from a change of the user's.
    if (!kvpending::begin(repo(i)))
        return false;
    if (!m_git->Merge(repository, &merged.list, false)) {
        kvpending::end(repo(i));
        CiMoxelDwgEngine::PrintGitError(m_git);
        return false;
    }
    bool updated = false, addedOrRemoved = false;
    int conflicts = 0;
    // Must run before the next push attempt returns to the user: the merge changed the repository,
    // and the tracked folder has to receive the same files.
    ApplyProjectFile(repo(i), tracked(i), merged.list, &updated, &addedOrRemoved, &conflicts);
    kvpending::end(repo(i));
    if (merged.list.count > 0) {
        // Added or removed files give 5, updates alone 4, and a merge that did neither 3. The
        // maximum keeps the strongest result over all projects and attempts.
        m_lateResult = std::max(m_lateResult, addedOrRemoved ? 5 : updated ? 4 : 3);
        m_changes += L"\n" + tracked(i);
    }
    if (conflicts) {
        CString count;
        count.Format(L" (%d files)", conflicts);
        m_changes += count;
        // Does not stop the push; afterPass answers 7 once all projects have been handled.
        m_lateConflicts += conflicts;
    }
    if (m_progress)
        m_progress(-1, L"The central workshare was updated by others just now: their changes were merged, yours are "
                       L"sent again");
    return true;
}

} // namespace

// Answers 0 when the sync stopped, 7 for conflicts, syncIncomplete when something was left out,
// and otherwise the code of the central pass or of a later merge. The unnamed bool is ignored.
int CiMoxelDwgEngine::sync(CStringArray& entries, CStringArray& repoFiles, bool single, bool, const wchar_t* comment,
                           CStringArray& items, void (*progress)(int, const wchar_t*), int* changed)
{
    return kvguard::guarded(L"sync", 0, [&]() -> int {
        if (!LoadGitEngine(&m_pgit))
            return 0;
        // Set before the run starts, because the central pass at its beginning may already need to
        // sign in to a remote.
        m_pgit->SetCredentialCallback(RemoteCredentialCallback);
        return SyncRun(entries, repoFiles, single, comment, items, progress, m_pgit).run(changed);
    });
}
