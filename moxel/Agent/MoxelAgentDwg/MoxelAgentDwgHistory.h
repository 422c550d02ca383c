// What the history dialog, its drawing actions and the conflict resolution share inside the module:
// version file names, snapshots of version drawings, the three-way merge of a conflict and the safe
// forms of the commands that hand repository content to other programs. Not exported: the agent's
// tests build the module's sources into themselves.
#pragma once

#include "kvafx.h"
#include "irbl.h"

struct UFILES;
class CiMoxelAgentDwg;

namespace dwghistory {

// The agent's version history dialog, opened on file (none: the dialog's own choice).
void ShowHistory(CiMoxelAgentDwg& agent, const CString& file);

// The five lower-case hex digits that name a version (the first of its object id).
CString VersionId(const unsigned char id[20]);
// History Docs folder + base name + "-" + version id + extension of file.
CString VersionFileName(const CString& file, const CString& versionId);
// The base name and extension of a path.
CString NameExt(const CString& path);

// The true commit time of a history entry as a file time: the history's zone-shifted seconds less the
// zone offset its date text ends with ("... +0100"). A date without an offset keeps the seconds.
FILETIME CommitFileTime(__int64 shiftedSeconds, const CString& date);
// Sets a file's modification time to a file time; false when the file cannot be written.
bool SetModifiedTime(const CString& path, const FILETIME& time);

// The command DWG Compare sends to AutoCAD: "_.-COMPARE \"drawing\" ". False for a path that could
// end the quoted name or the command line (a quotation mark or a line break).
bool CompareCommand(const CString& drawing, CString* command);
// Shows a file selected in its folder, never starting it; false when the path is unsafe for the
// command line or Explorer could not be started.
bool ShowInFolder(const CString& path);

// Reads a drawing's exchange snapshot, exporting the drawing and saving the snapshot first when it
// does not exist yet or refresh is asked; prepare readies it for the patch writer.
bool LoadSnapshot(const CString& drawing, IRbl* rows, IRbl* columns, IRb* properties, bool refresh, bool prepare);

// Where a conflict's file lives in the project's repository, and what a resolution reports.
struct ConflictSource {
    CString repoFolder;           // the project repository folder, ending in "\"
    CString repoFile;             // the file's full path in it
    CString* replaced = nullptr;  // gets a paragraph per drawing whose changes of the user's it replaced
    mutable bool committed = false; // set when the user's version was committed to keep it
};

// Before a resolution replaces the user's file: when its content is in no commit of the project's
// history, it is committed at the repository file's place and the repository file committed back to
// what it held (the workshare's version stays the newest). False, reported, when that failed: the
// user's file must not be replaced then. A missing file needs nothing.
bool KeepInHistory(const ConflictSource& source, const CString& mine, bool interactive);

// Writes the base and the newest version of a conflict's repository file into the History Docs
// folder from the project's history (newest commit first); baseIndex: versions between them.
bool GetConflictVersions(const CArray<UFILES*, UFILES*>& files, const CString& repoFolder, const CString& repoFile,
                         const CString& description, CString* base, CString* theirs, int* baseIndex);
// Resolves a drawing conflict by a three-way merge; mode 0 Resolve..., 1 Merge... or an unattended
// resolve, 2 an unattended resolve that keeps mine. True when the conflict is resolved. The user's
// drawing is replaced only once it is in the history, and every change of the user's that the
// resolution replaces is named (source.replaced, the output pane, and the question when interactive).
bool MergeConflict(CString* mine, const CString& base, const CString& theirs, int mode, bool interactive,
                   int baseIndex, const ConflictSource& source);
// Keep Theirs of one conflict: the workshare file over the user's (code D: the user's file to the
// recycle bin), the user's file kept in the history first. True only when that happened; a failure is
// reported and leaves the user's file.
bool TakeTheirs(const CString& code, const CString& projectFile, const ConflictSource& source, bool interactive);
// Dispatches waiting messages while a progress display runs; true when the work was cancelled.
bool PumpMessages();

// The description's base version id: the text after "(base=" up to ")", or empty.
CString BaseIdOf(const CString& description);

} // namespace dwghistory
