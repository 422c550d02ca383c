// Makes commits on the local branch "main" from the index.
#pragma once

#include <vector>

#include "GitRepository.h"

class GitCommitter {
public:
    explicit GitCommitter(GitRepository& repo) : m_repo(repo) {}

    // Commits the index with the configured identity. The parents are the last commit and the commits
    // of an unfinished merge; afterwards the merge state is gone.
    int commit(const char* message);

private:
    int parents(std::vector<CommitHandle>& parents);
    int pointHeadAtMain();

    GitRepository& m_repo;
};
