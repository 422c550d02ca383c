/*
 * Moves content between work tree and index, and compares both with the last commit. It works on a
 * GitRepository that must already be open and outlive it. Index edits happen in memory and reach
 * the disk only through git_index_write, so a failed step before that leaves the index file as it
 * was.
 */
#include "GitWorkTree.h"

int GitWorkTree::stageAll()
{
    IndexHandle index;
    int rc = git_repository_index(index.out(), m_repo.get());
    if (rc == 0)
        rc = git_index_add_all(index.get(), nullptr, GIT_INDEX_ADD_DEFAULT, nullptr, nullptr);
    // Refreshes the tracked entries and drops those whose files are gone.
    if (rc == 0)
        rc = git_index_update_all(index.get(), nullptr, nullptr, nullptr);
    return rc < 0 ? rc : git_index_write(index.get());
}

int GitWorkTree::restore()
{
    git_checkout_options checkout = GIT_CHECKOUT_OPTIONS_INIT;
    // Ignored files survive, since GIT_CHECKOUT_REMOVE_IGNORED is not set.
    checkout.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_REMOVE_UNTRACKED;
    CommitHandle head;
    int rc = m_repo.headCommit(head);
    if (rc == 0) {
        // A hard reset checks out with its own strategy, which keeps untracked files.
        rc = git_reset(m_repo.get(), reinterpret_cast<git_object*>(head.get()), GIT_RESET_HARD, &checkout);
        return rc < 0 ? rc : git_checkout_head(m_repo.get(), &checkout);
    }
    if (rc != GIT_EUNBORNBRANCH)
        return rc;
    // Nothing committed yet: the last commit is an empty tree.
    IndexHandle index;
    rc = git_repository_index(index.out(), m_repo.get());
    if (rc == 0)
        rc = git_index_clear(index.get());
    // Once the index is empty, formerly staged files count as untracked, so the checkout below
    // removes them too.
    if (rc == 0)
        rc = git_index_write(index.get());
    return rc < 0 ? rc : git_checkout_index(m_repo.get(), index.get(), &checkout);
}

int GitWorkTree::changed(bool& changed)
{
    changed = false;
    git_status_options options = GIT_STATUS_OPTIONS_INIT;
    options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    // Ignored files are not asked for, so they never count as a change.
    options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                    GIT_STATUS_OPT_EXCLUDE_SUBMODULES;
    StatusListHandle list;
    int rc = git_status_list_new(list.out(), m_repo.get(), &options);
    if (rc == 0)
        changed = git_status_list_entrycount(list.get()) > 0;
    return rc;
}
