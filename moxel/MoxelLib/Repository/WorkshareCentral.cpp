// The central pass of a sync: every workshared project is brought up to date with its central before
// the user's changes are copied and committed.
#include "Workshare.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "ExportGuard.h"
#include "PendingUpdates.h"
#include "PrintMessage.h"
#include "RemoteFailure.h"
#include "RepoUrl.h"
#include "WorkshareGit.h"
#include "ifu.h"

#include <algorithm>
#include <set>

using workshare::repoArg;
using workshare::utf8;
using workshare::wide;

namespace {

bool isFolderCentral(const CString& central)
{
    return central.Find(L'\\') >= 0;
}

bool exists(const CString& path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

int lastError(KvGit* git, CString* message)
{
    const char* text = nullptr;
    int kind = git->LastError(&text);
    *message = kvurl::redact(wide(text));
    return kind;
}

// "tracked (central)" as the pass's messages name a project.
CString projectText(const CString& tracked, const CString& central)
{
    CString text;
    text.Format(L"%s (%s)", tracked.GetString(), CiMoxelDwgEngine::DisplayUrl(central).GetString());
    return text;
}

bool listed(const CStringArray& list, const CString& value)
{
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i].CompareNoCase(value) == 0)
            return true;
    return false;
}

void addProject(SyncProjects& projects, const CString& repo, const CString& tracked, const CString& central)
{
    projects.repos.Add(repo);
    projects.tracked.Add(tracked);
    projects.centrals.Add(central);
}

// One pass over the projects; the state a question answered once keeps for the rest of the pass.
class CentralPass {
public:
    CentralPass(CStringArray& entries, CStringArray& items, bool single, bool pass, KvGit* git,
                SyncProjects& projects, CString& changes)
        : m_entries(entries), m_items(items), m_single(single), m_pass(pass), m_git(git), m_projects(projects),
          m_changes(changes)
    {
    }
    int run();

private:
    // skipped: the project stays as it is in this pass, the others go on.
    enum Step { next, stop, done, dropped, skipped };
    bool conflictsSettled();
    Step checkStatus(int i, int* flags);
    Step checkCentral(int i);
    Step fetch(int i, int flags);
    Step fetchFailed(int i, int flags);
    CString updateFailure(int i, int kind, const CString& error);
    Step push(int i);
    Step pushFailed(int i);
    Step merge(int i, int flags);
    Step resumeWaiting(int i);
    void applied(int i, bool updated, bool addedOrRemoved, int conflicts);
    bool notCreatedYet(int i, int kind) const;
    void drop(int i);
    bool status(int i, int* flags);
    CString repo(int i) const { return m_projects.repos[i]; }
    CString tracked(int i) const { return m_projects.tracked[i]; }
    CString central(int i) const { return m_projects.centrals[i]; }

    CStringArray& m_entries;
    CStringArray& m_items;
    bool m_single, m_pass;
    KvGit* m_git;
    SyncProjects& m_projects;
    CString& m_changes;
    int m_result = 1;
    bool m_ignoreUnreachable = false;
};

bool CentralPass::status(int i, int* flags)
{
    *flags = 0;
    CString c = central(i);
    return m_git->Status(repoArg(repo(i)), c.IsEmpty() ? nullptr : repoArg(c).GetString(), flags);
}

bool CentralPass::conflictsSettled()
{
    for (int i = 0; i < m_projects.repos.GetSize(); ++i) {
        CString file = repo(i) + L".git\\project.conflicts";
        if (!exists(file))
            continue;
        // A resolution that an ended sync or program left half copied gets the user's file back first.
        CStringArray targets;
        if (CiDxRepo::kvconflicts(repo(i), nullptr, nullptr, nullptr, &targets, nullptr, nullptr, false))
            for (int t = 0; t < targets.GetSize(); ++t)
                kvpending::settleCopy(targets[t], CString());
        CString question;
        question.Format(L"Workshare conflicts have not been resolved in History. \n\n%s \n\nSync anyway? Click Yes "
                        L"to \"Keep mine\" for all file conflicts.",
                        tracked(i).GetString());
        // No is the default: an unattended sync leaves the conflicts for review and resolves none.
        if (AfxMessageBox(question, MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES) {
            PrintMessage(L"Sync stopped: the workshare conflicts of " + tracked(i) + L" wait for review in History.",
                         true, false, true);
            return false;
        }
        DeleteFileW(file);
    }
    return true;
}

CentralPass::Step CentralPass::checkStatus(int i, int* flags)
{
    CString message;
    if (!status(i, flags)) {
        if (m_single && (*flags & KVGIT_NO_REPOSITORY)) {
            CString c = central(i);
            if (isFolderCentral(c) && !m_entries.IsEmpty() && exists(c) &&
                exists((c.Right(1) == L"\\" ? c : c + L"\\") + L"config")) {
                message.Format(L"The central workshare already exists.\n\n%s\n\nYour project folder must be empty "
                               L"to join an existing workshare.",
                               c.GetString());
                PrintMessage(message, false, true, true);
                return stop;
            }
            return done;
        }
        CiMoxelDwgEngine::PrintGitError(m_git);
        message.Format(L"Cannot open repository (status=%X). \n\n%s (%s)", *flags, tracked(i).GetString(),
                       repo(i).GetString());
        if (*flags & KVGIT_NO_REPOSITORY)
            message += L" \n\nThe project's first sync has not run, so it has no local repository yet. In Manage "
                       L"Projects, select the project and sync it once.";
        PrintMessage(message, false, true, true);
        return stop;
    }
    if (*flags & KVGIT_MERGING) {
        message.Format(L"The local repository is in a merge state and must be reset. \n\n%s (%s)",
                       tracked(i).GetString(), repo(i).GetString());
        PrintMessage(message, false, true, true);
        return stop;
    }
    if (*flags & KVGIT_CHANGED) {
        m_git->RestoreWorkTree(repoArg(repo(i)));
        if (status(i, flags) && (*flags & KVGIT_CHANGED)) {
            message.Format(L"Unexpected file modification. A reset is required. \n\nYou can reset history in Manage "
                           L"Projects for: \n%s\n\nFiles in the local repository should not be modified directly: "
                           L"\n%s",
                           tracked(i).GetString(), repo(i).GetString());
            PrintMessage(message, false, true, true);
            return stop;
        }
    }
    const int unbornWithRemote = KVGIT_UNBORN | KVGIT_REMOTE;
    if (m_pass && (*flags & unbornWithRemote) != unbornWithRemote) {
        message.Format(L"Cannot clone. Repository must be unborn and configured for remote (status=%X). \n\n%s (%s)",
                       *flags, tracked(i).GetString(), repo(i).GetString());
        PrintMessage(message, false, true, true);
        return stop;
    }
    return next;
}

// Whether the repository ever fetched from or pushed to its central: the engine keeps the central's
// branch as "refs/remotes/origin/main" from the first time on.
bool reachedBefore(const CString& repo)
{
    if (exists(repo + L".git\\refs\\remotes\\origin\\main"))
        return true;
    CStringArray lines;
    ifureadfile(&lines, repo + L".git\\packed-refs", false, true);
    for (int i = 0; i < lines.GetSize(); ++i)
        if (lines[i].Right(25) == L" refs/remotes/origin/main")
            return true;
    return false;
}

// A folder central that a first sync could not create (a read-only share, a full disk) and that this
// repository never reached: the share step of a single-project sync creates it, so the pass leaves the
// project alone instead of stopping every later sync. A central that was reached before and is gone
// now was removed: that still stops.
bool CentralPass::notCreatedYet(int i, int kind) const
{
    CString c = central(i);
    c.TrimRight(L'\\');
    return m_single && kind == KVGIT_ERROR_NET && isFolderCentral(c) && !exists(c + L"\\config") &&
           !reachedBefore(repo(i));
}

// Why a folder central could not be reached: the folder, or the folder above it, is gone.
CString folderFailure(CString central)
{
    central.TrimRight(L'\\');
    const int cut = central.ReverseFind(L'\\');
    const CString parent = cut > 0 ? central.Left(cut) : CString();
    if (exists(central + L"\\config"))
        return L"Cannot access LAN workshare (ERROR_NET): " + central;
    if (exists(central))
        return L"The folder holds no central workshare: " + central;
    if (!parent.IsEmpty() && exists(parent))
        return L"The central workshare folder is missing: " + central + L" \n\nThe folder " + parent +
               L" is there, but not the workshare in it: it was renamed, moved or deleted.";
    return L"The central workshare folder is missing: " + central + L" \n\nIts location " +
           (parent.IsEmpty() ? central : parent) + L" cannot be reached either: connect the drive or network share.";
}

// Why the central could not be reached, as the user is told: a remote central's reason is found out
// (RemoteFailure.h); the engine's own text is printed where it says more than the class.
CString CentralPass::updateFailure(int i, int kind, const CString& error)
{
    CString reason = isFolderCentral(central(i)) ? CString() : kvremote::failureReason(kind, central(i));
    if (kind != 2 && kind != 12 && kind != 34 && reason.IsEmpty())
        CiMoxelDwgEngine::PrintGitError(m_git);
    CString text;
    text.Format(L"Cannot update from a central workshare. \n\n%s", projectText(tracked(i), central(i)).GetString());
    if (!reason.IsEmpty())
        text += L" \n\n" + reason;
    else if (kind == 12 && isFolderCentral(central(i)))
        text += L" \n\n" + folderFailure(central(i));
    else if (kind == 12)
        text += L" \n\nCannot access LAN workshare (ERROR_NET).";
    else if (kind == 2 && !error.IsEmpty())
        text += L" \n\n" + error;
    if (kind == 34) {
        if (error.Find(L"status code: 401") >= 0)
            text = L"Anthentication required (status code: 401). \n\nYour access token may have expired.";
        else if (error.Find(L"status code: 404") >= 0)
            text += m_pass ? L" \n\nThe central workshare may have been removed."
                           : L" \n\nThe central workshare may have been removed. \n\nYou can Reset History in Manage "
                             L"Projects to stop tracking.";
        else
            text += L"\n\n" + error;
    }
    return text;
}

CentralPass::Step CentralPass::fetchFailed(int i, int flags)
{
    CString error;
    int kind = lastError(m_git, &error);
    if (!m_pass && notCreatedYet(i, kind)) {
        PrintMessage(L"The central workshare is not created yet; this sync creates it: " + central(i), true, false,
                     true);
        return skipped;
    }
    if (m_pass && kind == 12 && (flags & KVGIT_UNBORN))
        return done;
    CString text = updateFailure(i, kind, error);
    bool next = false;
    if (CiMoxelDwgEngine::IsWorkshareMember(central(i), &next) && !next && error.Find(L"status code: 404") < 0)
        text += L" \n\nAn invitation is pending for this workshare which may have updated credentials. \n\nYou can "
                L"update (accepted) invitations in Manage Projects.";
    if (m_single || m_projects.repos.GetSize() <= 1) {
        PrintMessage(text, false, true, true);
        return stop;
    }
    text += L" \n\nIgnore and continue to sync other workshares? You can temporarily disable sync for this workshare "
            L"in Manage Projects.";
    if (!m_ignoreUnreachable) {
        if (AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
            return stop;
        m_ignoreUnreachable = true;
    } else {
        PrintMessage(text, false, false, true);
    }
    drop(i);
    m_result = std::max(m_result, 6);
    return dropped;
}

// An unreachable workshare leaves this sync: its items, its file entries and its per-project slots.
void CentralPass::drop(int i)
{
    CString folder = tracked(i);
    for (int k = static_cast<int>(m_items.GetSize()) - 1; k >= 1; --k) {
        CString first, second;
        CiDxRepo::kvfn_repos(m_items[k], &first, &second, nullptr);
        if (second.CompareNoCase(folder) == 0) {
            PrintMessage(first + L" (offline)", true, false, true);
            m_items.RemoveAt(k);
        }
    }
    for (int k = static_cast<int>(m_entries.GetSize()) - 1; k >= 0; --k) {
        CString second;
        CiDxRepo::kvfn_repos(m_entries[k], nullptr, &second, nullptr);
        if (second.CompareNoCase(folder) == 0)
            m_entries.RemoveAt(k);
    }
    m_projects.repos.RemoveAt(i);
    m_projects.tracked.RemoveAt(i);
    m_projects.centrals.RemoveAt(i);
}

// A folder central whose objects are damaged or missing fails every member who lacks them: found here
// and mended from this member's repository when it holds them.
CentralPass::Step CentralPass::checkCentral(int i)
{
    CString c = central(i);
    c.TrimRight(L'\\');
    if (!isFolderCentral(c) || !exists(c + L"\\config"))
        return next;
    int damaged = 0, restored = 0;
    // A central that cannot even be opened is the fetch's to report.
    if (!m_git->CheckCentral(repoArg(repo(i)), repoArg(c), &damaged, &restored) || !damaged)
        return next;
    CString text;
    if (restored == damaged) {
        text.Format(L"The central workshare was damaged: %d of its files were missing or could not be read. Your sync "
                    L"wrote them again from your local repository. \n\n%s",
                    damaged, projectText(tracked(i), central(i)).GetString());
        PrintMessage(text, true, false, true, true);
        return next;
    }
    text.Format(L"The central workshare is damaged: %d of its files are missing or cannot be read, and your local "
                L"repository holds %d of them. \n\n%s \n\nThe workshare cannot be updated until they are written "
                L"again: ask the other members to sync (the sync of a member who has them mends the workshare), or "
                L"restore the central folder from a backup.",
                damaged, restored, projectText(tracked(i), central(i)).GetString());
    PrintMessage(text, false, true, true, true);
    return stop;
}

CentralPass::Step CentralPass::fetch(int i, int flags)
{
    workshare::OwnedStrings changed;
    if (!m_git->Clone(repoArg(repo(i)), repoArg(central(i)), &changed.list, CiMoxelDwgEngine::GitProgressCallback))
        return fetchFailed(i, flags);
    if (changed.list.count > 0)
        PrintMessage(CiMoxelDwgEngine::DisplayUrl(central(i)) + L" (remote) (changes)", false, false, true);
    else if (m_pass && (flags & KVGIT_UNBORN))
        return done;
    return next;
}

CentralPass::Step CentralPass::pushFailed(int i)
{
    CString error;
    int kind = lastError(m_git, &error);
    CString text = L"Cannot push changes (local) to the central workshare. \n\n" + projectText(tracked(i), central(i));
    CString hint = L" \n\nTo continue to sync other workshares, in Manage Projects, select this project and Disable "
                   L"Sync.";
    if (error.Find(L"status code: 401") >= 0)
        text += L" \n\nThe workshare may be read-only (401).";
    else if (error.Find(L"status code: 403") >= 0)
        text += L" \n\nYou may have read-only credentials (403).";
    else
        CiMoxelDwgEngine::PrintGitError(m_git);
    bool next = false;
    if (CiMoxelDwgEngine::IsWorkshareMember(central(i), &next)) {
        text += next ? L" \n\nA recently accepted invitation did not resolve the issue."
                     : L" \n\nAn invitation is pending for this workshare which may have updated credentials.";
        hint = next ? L" \n\nYou can Reset History in Manage Projects to stop tracking."
                    : L" \n\nYou can accept invitations in Manage Projects.";
    }
    PrintMessage(text + hint, false, true, true);
    if (!m_single && kind == KVGIT_ERROR_CALLBACK) {
        m_result = 1;
        return done;
    }
    return stop;
}

CentralPass::Step CentralPass::push(int i)
{
    int flags = 0;
    status(i, &flags);
    if (!(flags & KVGIT_TO_PUSH))
        return next;
    if (!m_git->Push(repoArg(repo(i)), repoArg(central(i)))) {
        // Others shared first just now: the merge below takes theirs in, and the share step sends ours.
        if (m_git->LastError(nullptr) == KVGIT_ERROR_REFERENCE)
            return next;
        return pushFailed(i);
    }
    status(i, &flags);
    if (flags & KVGIT_TO_PUSH) {
        PrintMessage(L"Push (with no errors) did not fast-forward origin/main.\n\n" +
                         projectText(tracked(i), central(i)),
                     false, true, true);
        return stop;
    }
    return next;
}

CentralPass::Step CentralPass::merge(int i, int flags)
{
    if (!(flags & (KVGIT_TO_MERGE | KVGIT_MERGING)))
        return next;
    workshare::OwnedStrings changed;
    // Marked before the merge: a sync ended between the merge and the record of its updates leaves the mark.
    if (!kvpending::begin(repo(i))) {
        PrintMessage(L"Could not write into the local repository: " + kvpending::fileOf(repo(i)), false, true, true);
        return stop;
    }
    if (!m_git->Merge(repoArg(repo(i)), &changed.list, false)) {
        kvpending::end(repo(i));
        CiMoxelDwgEngine::PrintGitError(m_git);
        PrintMessage(L"The local repository cannot sync with the Central workshare: " + repo(i), false, true, true);
        return stop;
    }
    if (changed.list.count > 0) {
        bool updated = false, addedOrRemoved = false;
        int conflicts = 0;
        ApplyProjectFile(repo(i), tracked(i), changed.list, &updated, &addedOrRemoved, &conflicts);
        m_result = std::max(m_result, 3);
        applied(i, updated, addedOrRemoved, conflicts);
    } else {
        m_result = std::max(m_result, 3);
        PrintMessage(projectText(tracked(i), central(i)) + L" merge (no local changes)", false, false, true);
    }
    kvpending::end(repo(i));
    int after = 0;
    status(i, &after);
    if (after & KVGIT_UNBORN)
        PrintMessage(projectText(tracked(i), central(i)) + L" project and workshare are empty.", false, m_pass, true);
    return next;
}

void CentralPass::applied(int i, bool updated, bool addedOrRemoved, int conflicts)
{
    if (addedOrRemoved || updated)
        m_result = std::max(m_result, addedOrRemoved ? 5 : 4);
    m_changes += L"\n" + tracked(i);
    if (conflicts) {
        CString count;
        count.Format(L" (%d files)", conflicts);
        m_changes += count;
        m_result = 7;
    }
}

// Updates that an earlier sync merged but could not bring into the tracked folder (a file in use, a
// sync ended from outside) are applied before anything else; their conflicts wait for review.
CentralPass::Step CentralPass::resumeWaiting(int i)
{
    if (!kvpending::settle(repo(i), tracked(i)))
        return stop;
    if (!kvpending::exists(repo(i)))
        return next;
    bool updated = false, addedOrRemoved = false;
    int conflicts = 0;
    KvGitStrings none{};
    ApplyProjectFile(repo(i), tracked(i), none, &updated, &addedOrRemoved, &conflicts);
    if (!updated && !addedOrRemoved && !conflicts)
        return next;
    applied(i, updated, addedOrRemoved, conflicts);
    return conflicts ? skipped : next;
}

int CentralPass::run()
{
    CString root;
    if (!CiDxRepo::kvfolder(&root, L"", nullptr, CiDxRepo::dxRepoRoot))
        return 0;
    if (!exists(root)) {
        PrintMessage(L"Cannot access local repository root: " + root, false, true, true);
        return 0;
    }
    if (!CollectSyncProjects(m_entries, m_items, m_projects) || !conflictsSettled())
        return 0;
    for (int i = 0; i < m_projects.repos.GetSize();) {
        int flags = 0;
        Step step = checkStatus(i, &flags);
        // A project with conflicts from its waiting updates is not merged again: a merge's conflicts
        // file would replace the one the user has not seen yet.
        if (step == next && !m_pass)
            step = resumeWaiting(i);
        if (step == next && (!(flags & KVGIT_REMOTE) || central(i).IsEmpty())) {
            ++i;
            continue;
        }
        if (step == next)
            step = checkCentral(i);
        if (step == next)
            step = fetch(i, flags);
        if (step == dropped)
            continue;
        if (step == next)
            step = push(i);
        if (step == next) {
            status(i, &flags);
            step = merge(i, flags);
        }
        if (step == stop)
            return 0;
        if (step == skipped) {
            ++i;
            continue;
        }
        if (step == done)
            return m_result;
        ++i;
    }
    return m_result;
}

} // namespace

bool CollectSyncProjects(const CStringArray& entries, const CStringArray& items, SyncProjects& projects)
{
    // Outside a cloud folder a file's repository is its tracked folder's: looked up once per folder
    // (the lookup hashes the folder name and reads a project file).
    std::set<CString> trackedSeen;
    for (int i = 0; i < entries.GetSize(); ++i) {
        CString file, tracked, central, repo, lower;
        CiDxRepo::kvfn_repos(entries[i], &file, &tracked, &central);
        lower = tracked;
        lower.MakeLower();
        if (!CiDxRepo::dxisdc(file, nullptr) && !trackedSeen.insert(lower).second)
            continue;
        if (!CiDxRepo::kvfolder(&repo, file, tracked, CiDxRepo::dxRepo) || listed(projects.repos, repo))
            continue;
        addProject(projects, repo, tracked, central);
    }
    for (int i = 1; i < items.GetSize(); ++i) {
        CString first, tracked, central, repo, name;
        CiDxRepo::kvfn_repos(items[i], &first, &tracked, &central);
        bool known = CiDxRepo::kvfolder(&repo, first, tracked, CiDxRepo::dxRepo);
        const bool named = CiDxRepo::kvfolder(&name, first, tracked, CiDxRepo::dxProject);
        if (known && listed(projects.repos, repo))
            continue;
        if (!exists(tracked)) {
            PrintMessage(L"Cannot access local project folder: " + tracked, false, true, true);
            return false;
        }
        if (!known || !named || repo.IsEmpty() || name.IsEmpty()) {
            PrintMessage(L"Unknown local repository for project item: " + first, false, true, true);
            return false;
        }
        addProject(projects, repo, tracked, central);
    }
    return true;
}

int SyncCentral(CStringArray& entries, CStringArray& items, bool single, bool pass, KvGit** git,
                SyncProjects& projects, CString& changes)
{
    return kvguard::guarded(L"SyncCentral", 0, [&]() -> int {
        if (!git || !CiMoxelDwgEngine::LoadGitEngine(git))
            return 0;
        return CentralPass(entries, items, single, pass, *git, projects, changes).run();
    });
}
