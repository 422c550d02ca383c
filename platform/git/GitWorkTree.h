// The work tree and index of a repository: staging everything, and restoring the last commit.
#pragma once

#include "GitRepository.h"

class GitWorkTree {
public:
    explicit GitWorkTree(GitRepository& repo) : m_repo(repo) {}

    // Stages new, modified and deleted files; ignored files stay out.
    int stageAll();
    // Index and work tree become the last commit (empty when there is none); untracked files go.
    int restore();
    // Whether the index or the work tree differ from the last commit (untracked files included).
    int changed(bool& changed);

private:
    GitRepository& m_repo;
};
