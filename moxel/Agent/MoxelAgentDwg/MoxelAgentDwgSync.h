// Sync Central, Publish and Manage Projects: the project file's lines, the account's invitation
// list, workshare addresses and the tracking summary, shared by the three commands and their dialog.
#pragma once

#include "kvafx.h"

class CiMoxelTaskDialog;

// Path and line helpers of the sync sources (paths compare without case, as the file system does).
namespace kvsync {
inline CString firstField(const CString& line)
{
    int semi = line.Find(L';');
    return semi < 0 ? line : line.Left(semi);
}
inline bool endsWith(const CString& text, wchar_t c)
{
    return !text.IsEmpty() && text[text.GetLength() - 1] == c;
}
inline bool beginsNoCase(const CString& text, const CString& start)
{
    return !start.IsEmpty() && text.Left(start.GetLength()).CompareNoCase(start) == 0;
}
inline bool containsNoCase(CString text, CString part)
{
    text.MakeLower();
    part.MakeLower();
    return !part.IsEmpty() && text.Find(part) >= 0;
}
inline bool exists(const CString& path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}
} // namespace kvsync

// The one rule for a project's tracked folder, the same the repository scan applies: a drive or
// network path of at least 8 characters that ends in "\".
bool trackedFolderValid(const CString& folder);

// Validates and normalises the project lines in place (line 0 the header, then entry lines
// "path;tracked[;central]"); newItem, when given, is a folder item ("...\" or "...\*") being added.
bool projectLines(CStringArray* lines, const wchar_t* newItem);

// The header of a project file.
CString projectHeader(const CString& tracked, const CString& central, bool disabled);
// One header value ("tracking=", "central=", "disabled="), up to the next TAB.
CString projectHeaderValue(const CString& header, const wchar_t* key);

// The central with any secret removed ("https://user:secret@host" becomes "https://user@host");
// user, secret and the address without credentials when asked. In folder form a location that is not
// https gets backslashes and a trailing "\".
CString centralUrlParts(const wchar_t* central, CString* user, CString* secret, CString* address,
                        bool folderForm);
// Every "scheme://user:secret@" of a text reduced to "scheme://user@", before the text is shown or logged.
CString withoutSecrets(const CString& text);
// The default project folder name of an address ("plans\" for ".../plans.git").
CString projectNameFromUrl(const wchar_t* url);

// An invitation's project folder made absolute: a relative one below the workspace root, never
// outside it; an absolute one (drive, network, "~") as given, with needsConfirm set so that the user
// confirms the final path. Empty when the folder cannot be used.
CString invitationFolder(const CString& field, const CString& workspaceRoot, bool* needsConfirm);
// True when the folder lies below the root (both full paths; "..", "." resolved first).
bool folderWithin(const CString& folder, const CString& root);

// The account's invitation list as five parallel lists; false after the format message.
bool workshareInvitations(CStringArray* centrals, CStringArray* folders, CStringArray* publishFolders,
                          CStringArray* displays, CStringArray* labels);

// A publish folder as stored for a workshare resolved to its full path with a trailing "\"; empty
// when it is too short.
CString publishFolderPath(const CString& stored, const CString& profile);

// Scans the tracked projects for the Sync Central summary (the caller zeroes the flag and counts).
bool trackingSummary(CStringArray* projects, CStringArray* tracked, bool* conflicts, int* folders,
                     int* files, CString* text, bool conflictsOnly);

// The report after Resolve Now by the outcome of the sync that shared the resolutions: conflicts
// left (7), the sync did not complete (0 or incomplete), or everything resolved and shared (1 to 6),
// with the report's lines (drawings kept as the user's, changes of the user's that were replaced).
CString resolveMessage(int outcome, bool cancelled, const CString& report);

// What a Sync Central ended with, as the exit code of a sync handed over from the command line
// ("/kvshare"): done (everything shared), failed or cancelled, incomplete (files left out), conflicts
// left for review.
enum SyncExit { syncExitDone = 0, syncExitFailed = 1, syncExitIncomplete = 2, syncExitConflicts = 3 };
// By the result of synccentral and the last sync outcome (that of the sync that shared resolutions).
int syncExitOf(int result, int outcome);
// The Sync Central dialog's content: "You are tracking N project folders and M files from K data sources."
CString trackingContent(int folders, int files, int sources);
// The summary line of a Sync Now: what the outcome says, the number of projects (distinct tracked
// folders of the entries after the header) and of files.
CString syncSummary(int outcome, int localUpdates, const CStringArray& tracked, int files);

// Command-link handlers of the two Sync Central task dialogs and the progress callbacks.
HRESULT onSyncNowClick(int id, CiMoxelTaskDialog* dialog);
HRESULT onResolveNowClick(int id, CiMoxelTaskDialog* dialog);
void syncTaskProgress(int percent, const wchar_t* text);
void syncDlgProgress(int percent, const wchar_t* text);

// Module state of the sync commands (one copy per process, user-interface thread only).
struct SyncState {
    static CiMoxelTaskDialog* taskDialog;     // the open Sync Central or Resolve Conflicts dialog
    static class CiMoxelProgressDlg* progress; // the Manage Projects progress dialog
    static int outcome;                       // the last sync outcome
    static int exitCode;                      // SyncExit of the last Sync Central
    static bool keepMine;                     // the task dialog's check box at the click
    static CStringArray tracked;              // tracked entries for the Sync Now handler
    static CString resolveReport;             // what resolve kept or left
    static CStringArray trackedFolders;       // tracked folders seen by Manage Projects
    static bool publishMessageShown;
};
