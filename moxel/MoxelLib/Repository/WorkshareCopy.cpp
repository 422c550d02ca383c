// The user's changes from the tracked folders into the project repositories before a sync commits.
#include "Workshare.h"
#include "CiDxRepo.h"
#include "CiMoxelEngine.h"
#include "ExportGuard.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "imsg.h"
#include "iwnd.h"
#include "strmfc.h"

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

// Step 1: repository files that no entry names any more, counted per project and recycled once the
// user agreed. False when the sync must stop.
bool removeUntracked(const CStringArray& entries, const CStringArray& repoFiles, const CString& root,
                     const CStringArray& repos, CArray<int, int>& removed)
{
    if (repoFiles.IsEmpty())
        return true;
    std::set<CString> tracked;
    for (int i = 0; i < entries.GetSize(); ++i) {
        CString file, folder, repoPath;
        if (CiDxRepo::kvfn_repos(entries[i], &file, &folder, nullptr) &&
            CiDxRepo::kvfile(&repoPath, nullptr, file, folder))
            tracked.insert(lowered(repoPath));
    }
    CStringArray gone;
    CString listed;
    int rootTail = root.GetLength() - 1;
    for (int i = 0; i < repoFiles.GetSize(); ++i) {
        if (tracked.count(lowered(repoFiles[i])))
            continue;
        int project = projectOfRepoFile(repoFiles[i], repos);
        if (project < 0) {
            PrintMessage(L"File not in scope: " + repoFiles[i], false, true, true);
            return false;
        }
        bump(removed, project);
        gone.Add(repoFiles[i]);
        if (gone.GetSize() <= kListedRemoved)
            listed += L"\n" + repoFiles[i].Mid(rootTail);
        else if (gone.GetSize() == kListedRemoved + 1)
            listed += L"\n...";
    }
    if (gone.IsEmpty())
        return true;
    CString question;
    question.Format(L"Project files were removed. Stop tracking %d files? \n%s \n\nClick No to cancel. Click Yes "
                    L"to continue sync.",
                    static_cast<int>(gone.GetSize()), listed.GetString());
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    for (int i = 0; i < gone.GetSize(); ++i)
        ifurecycle(gone[i]);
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
    if (*ignoreErrors)
        return CopyOutcome::failed;
    if (AfxMessageBox(text + L"\n\nIgnore errors and Continue?", MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES) {
        *ignoreErrors = true;
        return CopyOutcome::failed;
    }
    message = L"Sync cancelled.";
    return CopyOutcome::stop;
}

bool copyWork(const CStringArray& entries, const CStringArray& repoFiles, CString& message, bool mode,
              bool ignoreErrors, int& unchanged, const CStringArray& repos, const CStringArray& trackedFolders,
              CArray<int, int>& added, CArray<int, int>& updated, CArray<int, int>& removed,
              PFNSYNCPROGRESS progress)
{
    CString root;
    if (!CiDxRepo::kvfolder(&root, L"", nullptr, CiDxRepo::dxRepoRoot) || root.IsEmpty())
        return false;
    if (!removeUntracked(entries, repoFiles, root, repos, removed))
        return false;
    for (int i = 0; i < entries.GetSize(); ++i) {
        CString tracked;
        switch (copyEntry(entries[i], root, mode, &ignoreErrors, message, &tracked)) {
        case CopyOutcome::stop:
            return false;
        case CopyOutcome::unchanged:
            unchanged++;
            break;
        case CopyOutcome::added:
            bump(added, projectOfTracked(tracked, trackedFolders));
            break;
        case CopyOutcome::updated:
            bump(updated, projectOfTracked(tracked, trackedFolders));
            break;
        case CopyOutcome::failed:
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
                      PFNSYNCPROGRESS progress)
{
    return kvguard::guarded(L"CopyProjectFiles", false, [&]() -> bool {
        return copyWork(entries, repoFiles, message, mode, ignoreErrors, unchanged, repos, tracked, added, updated,
                        removed, progress);
    });
}
