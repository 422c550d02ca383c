// Worksharing operations of the sync: moving files between tracked folders and project repositories,
// the conflicts file, and the central pass that brings projects up to date with their workshares.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

struct KvGit;
struct KvGitStrings;

// Progress of a sync: percent and a text (may be null).
typedef void (*PFNSYNCPROGRESS)(int percent, const wchar_t* text);

// Brings the user's changes into the project repositories: files listed in entries
// ("file;tracked folder;central") are copied over their repository files (mode: overwrite, else
// compare first), and so are repository files that no entry names while their tracked file exists;
// repository files whose tracked file is gone are recycled after the user agreed (the default answer
// stops). A file whose workshare update waits (PendingUpdates.h) is left alone. The per-project
// counts (parallel to repos and tracked) grow; unchanged counts the equal files, *failed the copies
// that failed while errors were ignored. False, with message set or printed, when the sync must stop
// (also on a full disk).
[[nodiscard]] KVLIB_API bool CopyProjectFiles(const CStringArray& entries, const CStringArray& repoFiles, CString& message,
                                bool mode, bool ignoreErrors, int& unchanged, const CStringArray& repos,
                                const CStringArray& tracked, CArray<int, int>& added, CArray<int, int>& updated,
                                CArray<int, int>& removed, PFNSYNCPROGRESS progress, int* failed = nullptr);

// Brings the files that a merge changed in a project repository into its tracked folder, with the
// updates that an earlier sync left waiting (PendingUpdates.h). A file the user changed too stays as
// the user has it and becomes a line of the conflicts file; a file in use (asked about a few times)
// keeps its update waiting for the next sync. A path of the list that would leave the tracked folder is
// refused with a message. Always true.
KVLIB_API bool ApplyProjectFile(const wchar_t* repository, const wchar_t* tracked, const KvGitStrings& changed,
                                bool* updated, bool* addedOrRemoved, int* conflicts);

// The projects a sync works on, in parallel and first-seen order: project repository folder, tracked
// folder and central (empty for a local-only project).
struct SyncProjects {
    CStringArray repos;
    CStringArray tracked;
    CStringArray centrals;
    void clear()
    {
        repos.RemoveAll();
        tracked.RemoveAll();
        centrals.RemoveAll();
    }
};

// Adds the projects of the file entries, then those of the project items (after the header) that no
// entry named. False after a message when a project's folder is missing or has no repository.
[[nodiscard]] KVLIB_API bool CollectSyncProjects(const CStringArray& entries, const CStringArray& items, SyncProjects& projects);

// Brings every workshared project up to date with its central: refuses broken repositories, fetches,
// pushes unshared commits, merges and applies the central's changes to the tracked folders. pass 1
// fills a repository that was just given its remote. An unreachable workshare is dropped from the
// items, entries and projects when the user agrees. Result: 0 stop (after a message), 1 nothing from
// the central, 3 merged, 4 files updated, 5 files added or removed, 6 a workshare dropped, 7 conflicts
// recorded. changes gets a line per project whose merge brought files.
[[nodiscard]] KVLIB_API int SyncCentral(CStringArray& entries, CStringArray& items, bool single, bool pass, KvGit** git,
                          SyncProjects& projects, CString& changes);
