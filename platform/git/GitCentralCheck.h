// The check of a folder central's objects: every object that its "main" reaches must read back as
// itself. One that is missing or damaged there (a truncated file, say) is written again from the local
// repository when that holds it.
//
// The objects of a central only grow, so what was checked once is checked again only when its file
// changed: the local repository keeps the loose files found whole (".git\kv-central-checked": id,
// size and time of each), and a later check reads only the commits and trees (small) and the files that
// are new or changed since.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "GitLoose.h"
#include "GitRepository.h"

class GitCentralCheck {
public:
    explicit GitCentralCheck(GitRepository& repo) : m_repo(repo) {}

    // Checks the central at the folder; *damaged counts the objects it could not read, *restored those
    // of them written again from the local repository. A failure of the check itself answers < 0.
    int run(const std::string& central, int* damaged, int* restored);

private:
    int visit(const git_oid& id, git_object_t type);
    int check(const git_oid& id, git_object_t type, bool* whole);
    int restore(const git_oid& id);
    int follow(const git_oid& id, git_object_t type);
    std::wstring looseFile(const git_oid& id) const;
    bool looseFacts(const git_oid& id, gitloose::FileFacts* facts) const;

    GitRepository& m_repo;
    RepositoryHandle m_central;
    OdbHandle m_localOdb, m_centralOdb;
    std::wstring m_objects, m_localObjects; // the object folders, ending in a separator
    gitloose::Checked m_checked; // loose files found whole, by hex id
    std::unordered_set<std::string> m_visited;
    std::vector<std::pair<git_oid, git_object_t>> m_pending;
    int m_damaged = 0, m_restored = 0;
};
