// Workshare updates that a merge brought into a project repository and that are not in the tracked
// folder yet (".git\project.pending"): written before they are applied, so that a sync ended from
// outside leaves a record, and kept for a file that was in use. Until its update is applied, such a
// tracked file is not the user's change and is never copied into the repository. Each line is an
// entry of the engine's changed-file list ("path<TAB>new id<TAB>base id<TAB>kind").
//
// The record is written whole or not at all: to ".git\project.pending.new", flushed, then renamed over
// the record. That name is also made, empty, before a merge starts: found later, it says that a sync
// ended between a merge and its record, so the record cannot be trusted to list every waiting update.
// Private to the repository sources.
#pragma once

#include "kvafx.h"

#include <set>

namespace kvpending {

CString fileOf(const CString& repository);

// What a project's record says.
enum class Record {
    none,       // no update waits
    readable,   // the lines list the waiting updates
    unreadable, // a sync ended while the record was made, or it was damaged: some updates may be unlisted
};
// The lines of a project's record as they are (none without a record); unreadable also when a merge
// is marked as under way.
Record read(const CString& repository, CStringArray* lines);
// The same without the mark: the apply of a merge that is under way reads the waiting lines so.
Record readLines(const CString& repository, CStringArray* lines);
// Replaces the record by the lines; no lines remove it. False when it could not be written.
bool write(const CString& repository, const CStringArray& lines);
bool exists(const CString& repository);
// Before a merge: marks that its updates are not recorded yet. False when the mark cannot be made.
bool begin(const CString& repository);
// After a merge whose updates were recorded (or that brought none): the mark goes.
void end(const CString& repository);
// A record that cannot be read is rebuilt from the project's history: every tracked file that still
// holds an older version of its repository file (or of a file the history no longer has) waits for
// the repository's version. Says what it did; false, said, when the history cannot be read.
bool settle(const CString& repository, const CString& tracked);
// A copy over a tracked file that a sync ended keeps the file it replaces as its safety copy
// ("<name>.~kv", ifucopyfile): with the target missing the safety copy becomes the target again; with
// the target there (the copy was complete) it goes. heldId, when given, is the blob id the safety copy
// must hold (the version the copy replaced): another file of that name is left alone; without it only a
// missing target is put back. Says what it did.
void settleCopy(const CString& target, const CString& heldId);
// The repository paths (lower case) of the files whose update waits, for every repository given; the
// repositories whose record cannot be read go to *unreadable.
std::set<CString> paths(const CStringArray& repositories, CStringArray* unreadable);

} // namespace kvpending
