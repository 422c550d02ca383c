// The user's changes from the tracked folders into the project repositories before a sync commits.
#include "Workshare.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "ExportGuard.h"
#include "PendingUpdates.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "imsg.h"
#include "iwnd.h"
#include "strmfc.h"
#include "uni.h"

#include <map>
#include <set>

namespace {

const int kListedRemoved = 11;

CString lowered(CString s)
{
    s.MakeLower();
    return s;
}

// Index of the last project whose repository folder begins the path, or -1.
int projectOfRepoFile(const CString& path, const CStringArray& repos)
{
    int found = -1;
    for (int i = 0; i < repos.GetSize(); ++i)
        if (!repos[i].IsEmpty() && FindNoCase(path, repos[i]) == 0)
            found = i;
    return found;
}

int projectOfTracked(const CString& tracked, const CStringArray& trackedFolders)
{
    for (int i = 0; i < trackedFolders.GetSize(); ++i)
        if (trackedFolders[i].CompareNoCase(tracked) == 0)
            return i;
    return -1;
}

void bump(CArray<int, int>& counts, int project)
{
    if (project < 0)
        return;
    if (counts.GetSize() <= project)
        counts.SetSize(project + 1);
    counts[project]++;
}

bool cancelledByUser()
{
    if (!iwndusercanceled())
        return false;
    CiMoxelEngine::Cancel();
    PrintMessage(L"Sync cancelled (Esc)", true, true, true);
    return true;
}

// A repository file that no entry names: the project's tracked folder may still hold the file (the
// workshare brought it in, or the folder's pattern does not list it) and then it is tracked; only a
// file gone from the tracked folder was removed.
struct Untracked {
    CStringArray entries; // "file;tracked folder" of files still on disk
    CStringArray gone;    // repository files whose tracked file is gone
};

// False after a message when a repository file belongs to no project.
bool findUntracked(const CStringArray& entries, const CStringArray& repoFiles, const CStringArray& repos,
                   const CStringArray& trackedFolders, const std::set<CString>& pending, Untracked& out)
{
    std::set<CString> tracked;
    for (int i = 0; i < entries.GetSize(); ++i) {
        CString file, folder, repoPath;
        if (CiDxRepo::kvfn_repos(entries[i], &file, &folder, nullptr) &&
            CiDxRepo::kvfile(&repoPath, nullptr, file, folder))
            tracked.insert(lowered(repoPath));
    }
    for (int i = 0; i < repoFiles.GetSize(); ++i) {
        CString key = lowered(repoFiles[i]);
        if (tracked.count(key) || pending.count(key))
            continue;
        int project = projectOfRepoFile(repoFiles[i], repos);
        if (project < 0) {
            PrintMessage(L"File not in scope: " + repoFiles[i], false, true, true);
            return false;
        }
        CString working;
        if (project < trackedFolders.GetSize())
            working = trackedFolders[project] + repoFiles[i].Mid(repos[project].GetLength());
        if (!working.IsEmpty() && GetFileAttributesW(working) != INVALID_FILE_ATTRIBUTES)
            out.entries.Add(working + L";" + trackedFolders[project]);
        else
            out.gone.Add(repoFiles[i]);
    }
    return true;
}

// A repository file's place in the user's folder.
CString trackedPath(const CString& repoFile, const CStringArray& repos, const CStringArray& trackedFolders)
{
    int project = projectOfRepoFile(repoFile, repos);
    if (project < 0 || project >= trackedFolders.GetSize())
        return repoFile;
    return trackedFolders[project] + repoFile.Mid(repos[project].GetLength());
}

CString blobOf(const CString& path)
{
    unsigned char id[20];
    return CiMoxelDwgEngine::hashfile(id, path) ? id_str(id, 0, 40) : CString();
}

// A drawing renamed or moved in its project: its repository file is gone from the tracked folder and a
// new file of the same project holds the same drawing. It is shared as a rename (the old file removed,
// the new one added), without the question about removed files.
void takeRenames(CStringArray& gone, const CStringArray& entries, const CStringArray& repos,
                 const CStringArray& trackedFolders, CArray<int, int>& removed)
{
    if (gone.IsEmpty())
        return;
    std::map<CString, CString> added; // blob id -> the new file, for the files the repository lacks
    for (int i = 0; i < entries.GetSize(); ++i) {
        CString file, folder, repoPath;
        if (!CiDxRepo::kvfn_repos(entries[i], &file, &folder, nullptr) ||
            !CiDxRepo::kvfile(&repoPath, nullptr, file, folder) ||
            GetFileAttributesW(repoPath) != INVALID_FILE_ATTRIBUTES)
            continue;
        CString id = blobOf(file);
        if (!id.IsEmpty())
            added.emplace(id, file);
    }
    for (int i = static_cast<int>(gone.GetSize()) - 1; i >= 0 && !added.empty(); --i) {
        auto same = added.find(blobOf(gone[i]));
        int project = projectOfRepoFile(gone[i], repos);
        if (same == added.end() || project < 0 || FindNoCase(same->second, trackedFolders[project]) != 0)
            continue;
        PrintMessage(L"Renamed: " + trackedPath(gone[i], repos, trackedFolders) + L" -> " + same->second, true,
                     false, true, true);
        DeleteFileW(gone[i]);
        bump(removed, project);
        added.erase(same);
        gone.RemoveAt(i);
    }
}

// Repository files whose tracked file is gone, counted per project and recycled once the user agreed.
// The question's default is No: an unattended sync never deletes drawings from the workshare. False
// when the sync must stop.
bool removeGone(const CStringArray& gone, const CStringArray& repos, const CStringArray& trackedFolders,
                CArray<int, int>& removed, CString& message)
{
    if (gone.IsEmpty())
        return true;
    CString listed;
    for (int i = 0; i < gone.GetSize(); ++i) {
        if (i < kListedRemoved)
            listed += L"\n" + trackedPath(gone[i], repos, trackedFolders);
        else if (i == kListedRemoved)
            listed += L"\n...";
    }
    CString question;
    question.Format(L"Project files were removed. Stop tracking %d files? \n%s \n\nClick No to cancel. Click Yes "
                    L"to continue sync.",
                    static_cast<int>(gone.GetSize()), listed.GetString());
    if (AfxMessageBox(question, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES) {
        message = L"Sync cancelled.";
        return false;
    }
    for (int i = 0; i < gone.GetSize(); ++i) {
        ifurecycle(gone[i]);
        bump(removed, projectOfRepoFile(gone[i], repos));
    }
    return true;
}

enum class CopyOutcome { failed, unchanged, added, updated, stop };

// Copies one entry's file over its repository file.
CopyOutcome copyEntry(const CString& entry, const CString& root, bool overwrite, bool* ignoreErrors,
                      CString& message, CString* trackedFolder)
{
    CString file, repoPath;
    if (!CiDxRepo::kvfn_repos(entry, &file, trackedFolder, nullptr) ||
        !CiDxRepo::kvfile(&repoPath, nullptr, file, *trackedFolder))
        return CopyOutcome::stop;
    if (!mkdir(fngetpbe(repoPath, FN_FOLDER), true, root)) {
        message.Format(L"Could not create folder: %s", repoPath.GetString());
        PrintMessage(message, true, false, true);
        return CopyOutcome::stop;
    }
    bool existed = GetFileAttributesW(repoPath) != INVALID_FILE_ATTRIBUTES;
    DWORD error = 0;
    int result = ifucopyfile(file, repoPath, overwrite ? 1 : 2, &error, true);
    if (result == IFU_COPY_EQUAL || result == IFU_COPY_SAME_TIME)
        return CopyOutcome::unchanged;
    if (result != IFU_COPY_FAILED) {
        if (!CiMoxelEngine::m_bLoggingMessages)
            PrintMessage((existed ? L"Update: " : L"Add: ") + file, true, false, true);
        return existed ? CopyOutcome::updated : CopyOutcome::added;
    }
    CString text;
    text.Format(L"Could not copy %s to %s. \n\n%s", file.GetString(), repoPath.GetString(),
                sComErrorMsg(static_cast<HRESULT>(error)).GetString());
    PrintMessage(text, true, false, true);
    // A full disk fails every copy after this one: the sync stops, whatever an earlier answer said.
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        message = text + L" \n\nSync stopped: free space on the disk, then sync again.";
        return CopyOutcome::stop;
    }
    if (*ignoreErrors)
        return CopyOutcome::failed;
    if (AfxMessageBox(text + L"\n\nIgnore errors and Continue?", MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES) {
        *ignoreErrors = true;
        return CopyOutcome::failed;
    }
    message = L"Sync cancelled.";
    return CopyOutcome::stop;
}

// Whether an entry's repository file waits for a workshare update: the tracked file is then not the
// user's change.
bool waitsForUpdate(const CString& entry, const std::set<CString>& pending)
{
    CString file, folder, repoPath;
    if (pending.empty() || !CiDxRepo::kvfn_repos(entry, &file, &folder, nullptr) ||
        !CiDxRepo::kvfile(&repoPath, nullptr, file, folder) || !pending.count(lowered(repoPath)))
        return false;
    PrintMessage(L"Not synced, a workshare update for it waits: " + file, true, false, true, true);
    return true;
}

bool copyWork(const CStringArray& entries, const CStringArray& repoFiles, CString& message, bool mode,
              bool ignoreErrors, int& unchanged, const CStringArray& repos, const CStringArray& trackedFolders,
              CArray<int, int>& added, CArray<int, int>& updated, CArray<int, int>& removed,
              PFNSYNCPROGRESS progress, int* failed)
{
    CString root;
    if (!CiDxRepo::kvfolder(&root, L"", nullptr, CiDxRepo::dxRepoRoot) || root.IsEmpty())
        return false;
    CStringArray unreadable;
    std::set<CString> pending = kvpending::paths(repos, &unreadable);
    // Without a trustworthy record an old file could be taken for the user's change: nothing is copied.
    if (!unreadable.IsEmpty()) {
        message = L"The record of workshare updates not yet applied cannot be read: " +
                  kvpending::fileOf(unreadable[0]) + L" \n\nSync again: the next sync rebuilds it from the history.";
        return false;
    }
    Untracked untracked;
    if (!findUntracked(entries, repoFiles, repos, trackedFolders, pending, untracked))
        return false;
    CStringArray all;
    all.Copy(entries);
    all.Append(untracked.entries);
    takeRenames(untracked.gone, all, repos, trackedFolders, removed);
    if (!removeGone(untracked.gone, repos, trackedFolders, removed, message))
        return false;
    for (int i = 0; i < all.GetSize(); ++i) {
        if (waitsForUpdate(all[i], pending))
            continue;
        CString tracked;
        switch (copyEntry(all[i], root, mode, &ignoreErrors, message, &tracked)) {
        case CopyOutcome::stop:
            return false;
        case CopyOutcome::unchanged:
            // counted among the caller's entries only, of which it reports the changed ones
            unchanged += i < entries.GetSize() ? 1 : 0;
            break;
        case CopyOutcome::added:
            bump(added, projectOfTracked(tracked, trackedFolders));
            break;
        case CopyOutcome::updated:
            bump(updated, projectOfTracked(tracked, trackedFolders));
            break;
        case CopyOutcome::failed:
            if (failed)
                ++*failed;
            break;
        }
        if (progress)
            progress(0, nullptr);
        if (cancelledByUser())
            return false;
    }
    return true;
}

} // namespace

bool CopyProjectFiles(const CStringArray& entries, const CStringArray& repoFiles, CString& message, bool mode,
                      bool ignoreErrors, int& unchanged, const CStringArray& repos, const CStringArray& tracked,
                      CArray<int, int>& added, CArray<int, int>& updated, CArray<int, int>& removed,
                      PFNSYNCPROGRESS progress, int* failed)
{
    return kvguard::guarded(L"CopyProjectFiles", false, [&]() -> bool {
        return copyWork(entries, repoFiles, message, mode, ignoreErrors, unchanged, repos, tracked, added, updated,
                        removed, progress, failed);
    });
}
