// The status flags of a repository (KvGitStatusFlag).
#pragma once

#include "GitRepository.h"

class GitStatus {
public:
    explicit GitStatus(GitRepository& repo) : m_repo(repo) {}

    // Sets the flags of the opened repository into flags; compares with the central only when asked.
    int read(bool withCentral, int& flags);

private:
    int remoteFlag(int& flags);
    int centralFlags(int& flags);

    GitRepository& m_repo;
};
