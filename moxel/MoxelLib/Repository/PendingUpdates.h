// Workshare updates that a merge brought into a project repository and that are not in the tracked
// folder yet (".git\project.pending"): written before they are applied, so that a sync ended from
// outside leaves a record, and kept for a file that was in use. Until its update is applied, such a
// tracked file is not the user's change and is never copied into the repository. Each line is an
// entry of the engine's changed-file list ("path<TAB>new id<TAB>base id<TAB>kind"). Private to the
// repository sources.
#pragma once

#include "kvafx.h"

#include <set>

namespace kvpending {

CString fileOf(const CString& repository);
// The lines of a project's record (none when there is no record).
void read(const CString& repository, CStringArray* lines);
// Replaces the record by the lines; no lines remove it. False when it could not be written.
bool write(const CString& repository, const CStringArray& lines);
bool exists(const CString& repository);
// The repository paths (lower case) of the files whose update waits, for every repository given.
std::set<CString> paths(const CStringArray& repositories);

} // namespace kvpending
