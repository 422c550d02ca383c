// One opened repository, and the facts about it that every operation asks for.
#pragma once

#include <cstdio>
#include <string>

#include "GitHandle.h"

class GitRepository {
public:
    static constexpr const char* kBranch = "refs/heads/main";
    static constexpr const char* kTracking = "refs/remotes/origin/main";

    // Opens the repository whose work tree or git folder is path, never searching parent folders;
    // GIT_ENOTFOUND when there is none.
    int open(const char* path);
    // Creates (or re-opens) a repository at path, making the folders; its HEAD names "main".
    int init(const char* path, bool bare);

    git_repository* get() const { return m_repo.get(); }
    bool unborn() const;
    bool bare() const;
    // The commit that HEAD names; GIT_EUNBORNBRANCH when there is none yet.
    int headCommit(CommitHandle& commit) const;
    // What "origin/main" names; GIT_ENOTFOUND when nothing was fetched.
    int trackingId(git_oid* id) const;
    // The tree of a commit id, or an empty handle for a null id.
    int treeOf(const git_oid* commitId, TreeHandle& tree) const;
    // Sets a value in the repository's own configuration.
    int setConfig(const char* key, const char* value);
    // Writes the bytes of a blob (40 hex digits) to an open file.
    int writeBlob(const char* hexId, FILE* file) const;

    // The path without a trailing separator (a drive root keeps its own).
    static std::string trimPath(const char* path);

private:
    RepositoryHandle m_repo;
};
