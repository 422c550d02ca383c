// Changed-file lists: the files in which two trees differ, as the texts that Clone and Merge hand over.
#pragma once

#include <string>
#include <vector>

#include "GitHandle.h"
#include "KvGit.h"

class GitChanges {
public:
    // Appends an entry "path<TAB>new id<TAB>base id<TAB>kind" for every file in which after differs
    // from before (either tree may be null: no files).
    static int list(git_repository* repo, git_tree* before, git_tree* after, std::vector<std::string>& entries);
    // Hands entries over as C run-time texts into an empty list; out may be null.
    static int handOver(const std::vector<std::string>& entries, KvGitStrings* out);
    // Frees a list's texts and empties it.
    static void release(KvGitStrings* list);
    static std::string hex(const git_oid& id);
};
