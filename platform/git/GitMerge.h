// Brings "origin/main" into "main": nothing, a fast-forward, or a merge commit whose conflicts are settled
// file by file with one side's version.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "GitRepository.h"

class GitMerge {
public:
    GitMerge(GitRepository& repo, bool keepOurs) : m_repo(repo), m_keepOurs(keepOurs) {}

    // Merges and appends the files in which the new last commit differs from the one before. A file
    // changed on both sides and settled with the central's version is listed with the version of the
    // merge base as its base (not our own commit's), so that a caller that compares a copy of ours
    // with the base sees that ours was changed too.
    int run(std::vector<std::string>& changed);

private:
    int fastForward(const git_oid& theirs);
    int mergeCommit(const git_oid& theirs);
    int settleConflicts();
    int undo(int failure);

    GitRepository& m_repo;
    bool m_keepOurs;
    std::map<std::string, std::string> m_settledBase; // path -> the merge base's blob id (hex; zeros: none)
};
