/*
 * Writes the index as a tree, gathers the parents and creates the commit through HEAD. Conflicts,
 * identity and parents are dealt with before HEAD or the branch is touched, and the merge state is
 * cleared last.
 */
#include "GitCommitter.h"

#include "GitError.h"

namespace {

int addMergeHead(const git_oid* id, void* payload)
{
    static_cast<std::vector<git_oid>*>(payload)->push_back(*id);
    return 0;
}

} // namespace

int GitCommitter::commit(const char* message)
{
    IndexHandle index;
    int rc = git_repository_index(index.out(), m_repo.get());
    if (rc < 0)
        return rc;
    if (git_index_has_conflicts(index.get()))
        return GitError::fail(GIT_ERROR_INDEX, "the index holds unresolved merge conflicts");
    git_oid treeId, commitId;
    TreeHandle tree;
    SignatureHandle signature;
    std::vector<CommitHandle> parentCommits;
    // HEAD is repointed last, so a missing identity or an unreadable parent leaves it where it
    // was.
    if ((rc = git_index_write_tree(&treeId, index.get())) < 0 ||
        (rc = git_tree_lookup(tree.out(), m_repo.get(), &treeId)) < 0 ||
        (rc = git_signature_default(signature.out(), m_repo.get())) < 0 || (rc = parents(parentCommits)) < 0 ||
        (rc = pointHeadAtMain()) < 0)
        return rc;
    std::vector<const git_commit*> list;
    for (const CommitHandle& parent : parentCommits)
        list.push_back(parent.get());
    rc = git_commit_create(&commitId, m_repo.get(), "HEAD", signature.get(), signature.get(), nullptr,
                           message ? message : "", tree.get(), list.size(), list.data());
    // Cleaned up only after success: a failed commit keeps the merge heads, so a retry finds the
    // same parents.
    return rc < 0 ? rc : git_repository_state_cleanup(m_repo.get());
}

int GitCommitter::parents(std::vector<CommitHandle>& parents)
{
    std::vector<git_oid> ids;
    CommitHandle head;
    int rc = m_repo.headCommit(head);
    // The last commit goes first because git_commit_create wants the tip of the updated ref as
    // first parent. An unborn branch adds none, so a first commit outside a merge has no parents.
    if (rc == 0)
        ids.push_back(*git_commit_id(head.get()));
    else if (rc != GIT_EUNBORNBRANCH)
        return rc;
    rc = git_repository_mergehead_foreach(m_repo.get(), addMergeHead, &ids);
    if (rc == GIT_ENOTFOUND)
        git_error_clear(); // no merge under way
    else if (rc < 0)
        return rc;
    parents = std::vector<CommitHandle>(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        if ((rc = git_commit_lookup(parents[i].out(), m_repo.get(), &ids[i])) < 0)
            return rc;
    return 0;
}

int GitCommitter::pointHeadAtMain()
{
    // A first commit goes to "main" even when the repository was made with another initial branch.
    if (!m_repo.unborn())
        return 0;
    return git_repository_set_head(m_repo.get(), GitRepository::kBranch);
}
