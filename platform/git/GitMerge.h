// Brings "origin/main" into "main": nothing, a fast-forward, or a merge commit whose conflicts are settled
// file by file with one side's version.
#pragma once

#include <string>
#include <vector>

#include "GitRepository.h"

class GitMerge {
public:
    GitMerge(GitRepository& repo, bool keepOurs) : m_repo(repo), m_keepOurs(keepOurs) {}

    // Merges and appends the files in which the new last commit differs from the one before.
    int run(std::vector<std::string>& changed);

private:
    int fastForward(const git_oid& theirs);
    int mergeCommit(const git_oid& theirs);
    int settleConflicts();
    int undo(int failure);

    GitRepository& m_repo;
    bool m_keepOurs;
};
