/*
 * Gathers a repository's state into bit flags, from local facts first and then, on request, from a
 * comparison with the fetched "origin/main". Nothing here contacts the central, so the comparison
 * is as old as the last fetch. Flags are only added, never cleared, so the caller must start from
 * a cleared value.
 */
#include "GitStatus.h"

#include "GitWorkTree.h"
#include "KvGit.h"

int GitStatus::read(bool withCentral, int& flags)
{
    if (m_repo.unborn())
        flags |= KVGIT_UNBORN;
    if (git_repository_state(m_repo.get()) != GIT_REPOSITORY_STATE_NONE)
        flags |= KVGIT_MERGING;
    // A bare repository has no work tree, and libgit2's status call fails on one.
    if (!m_repo.bare()) {
        bool changed = false;
        int rc = GitWorkTree(m_repo).changed(changed);
        if (rc < 0)
            return rc;
        if (changed)
            flags |= KVGIT_CHANGED;
    }
    int rc = remoteFlag(flags);
    // Without "origin" there is no central to compare with.
    if (rc < 0 || !withCentral || !(flags & KVGIT_REMOTE))
        return rc;
    return centralFlags(flags);
}

int GitStatus::remoteFlag(int& flags)
{
    RemoteHandle remote;
    int rc = git_remote_lookup(remote.out(), m_repo.get(), "origin");
    if (rc == GIT_ENOTFOUND) {
        // A missing "origin" is a normal answer, so libgit2's recorded error is dropped.
        git_error_clear();
        return 0;
    }
    if (rc == 0)
        flags |= KVGIT_REMOTE;
    return rc;
}

int GitStatus::centralFlags(int& flags)
{
    git_oid theirs, ours;
    int rc = m_repo.trackingId(&theirs);
    bool fetched = rc == 0;
    if (rc == GIT_ENOTFOUND)
        git_error_clear();
    else if (rc < 0)
        return rc;
    // Without a local commit there is nothing to count from, so any fetched "main" is still to be
    // merged.
    if (m_repo.unborn()) {
        if (fetched)
            flags |= KVGIT_TO_MERGE;
        return 0;
    }
    if ((rc = git_reference_name_to_id(&ours, m_repo.get(), "HEAD")) < 0)
        return rc;
    if (!fetched) {
        // The central has no "main" that we know of: everything local is still to be shared.
        flags |= KVGIT_TO_PUSH;
        return 0;
    }
    size_t ahead = 0, behind = 0;
    if ((rc = git_graph_ahead_behind(&ahead, &behind, m_repo.get(), &ours, &theirs)) < 0)
        return rc;
    // Ahead 2 and behind 1 sets only KVGIT_TO_MERGE; after a merge commit, ahead 3 and behind 0
    // sets KVGIT_TO_PUSH.
    if (behind > 0)
        flags |= KVGIT_TO_MERGE;
    // Diverged: the merge comes first, then the merge commit fast-forwards the central.
    if (ahead > 0 && behind == 0)
        flags |= KVGIT_TO_PUSH;
    return 0;
}
