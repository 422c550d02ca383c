// A push of "main" to a bare repository in a folder, object by object.
//
// libgit2 pushes to a folder as to a server: it builds a pack with a delta search over every object
// sent and indexes it again on the receiving side, which for drawings of a megabyte or more costs
// far more than the objects themselves. Here the objects that the central lacks are copied into its
// object folder as the loose files they already are in the local repository (their contents checked
// against their ids first), in an order that never leaves an object without those it names, and the
// central's "main" then moves only from the commit this push started from.
#pragma once

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "GitRepository.h"

class GitFolderPush {
public:
    explicit GitFolderPush(GitRepository& repo) : m_repo(repo) {}

    // Pushes "main" to the bare repository at central and points "origin/main" at it. Class 4 when
    // there is no local commit; GIT_ENONFASTFORWARD when the central's "main" is not an ancestor of
    // ours (it moved on, also while this push ran).
    int run(const std::string& central);

private:
    struct OidHash {
        size_t operator()(const git_oid& id) const
        {
            size_t h;
            memcpy(&h, id.id, sizeof h);
            return h;
        }
    };
    struct OidEqual {
        bool operator()(const git_oid& a, const git_oid& b) const { return git_oid_equal(&a, &b) != 0; }
    };
    using OidSet = std::unordered_set<git_oid, OidHash, OidEqual>;

    int checkFastForward(const git_oid& ours, const git_oid& theirs);
    int collect(const git_oid& ours, const git_oid* theirs);
    int markKnown(const git_oid& treeId);
    int addTree(const git_oid& treeId);
    int sendAll();
    int send(const git_oid& id);
    int copyLoose(const git_oid& id, bool& copied);
    int moveMain(const git_oid& ours, const git_oid* theirs);
    void rememberSent() const;

    GitRepository& m_repo;
    RepositoryHandle m_central;
    OdbHandle m_localOdb, m_centralOdb;
    std::wstring m_localObjects, m_centralObjects; // object folders, ending in a separator
    bool m_fsync = false;
    OidSet m_known;  // trees and blobs of the central's "main"
    OidSet m_queued;
    // Sent in this order: blobs, then trees (each after the trees it holds), then commits, oldest first.
    std::vector<git_oid> m_blobs, m_trees, m_commits;
    std::vector<std::pair<std::string, std::wstring>> m_sent; // loose files sent whole: hex id, central path
};
