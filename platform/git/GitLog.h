// The commit list of Log, owned by the engine until the next Log call.
#pragma once

#include <deque>
#include <string>
#include <unordered_map>

#include "GitRepository.h"
#include "KvGit.h"

class GitLog {
public:
    // Lists the commits newest first in the mode's order (KvGit::Log) and answers the first.
    int read(GitRepository& repo, int mode, KvGitCommit** first);

private:
    void clear();
    int walk(GitRepository& repo, int mode, git_revwalk* walker);
    int addCommit(git_repository* repo, const git_oid& id);
    int addFiles(git_repository* repo, git_tree* tree, KvGitCommit& commit);
    int sizeOf(const git_oid& id, uint32_t& size);
    const char* keep(std::string text);
    static int treeEntry(const char* root, const git_tree_entry* entry, void* payload);

    std::deque<KvGitCommit> m_commits; // a deque: the records stay where they are while the list grows
    std::deque<KvGitFile> m_files;
    std::deque<std::string> m_texts;
    std::unordered_map<std::string, uint32_t> m_sizes; // blob sizes by raw id; blobs never change
    OdbHandle m_odb;
    KvGitFile** m_tail = nullptr;
};
