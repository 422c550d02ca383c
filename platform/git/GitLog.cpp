/*
 * Builds the commit list as linked records. A revision walk yields ids, each commit becomes one
 * record, and a walk over its whole tree hangs a chain of files on it, with blob sizes read from
 * object headers. Records, files and texts live in deques, whose elements keep their addresses as
 * they grow, so the raw pointers between them hold until the next read clears the lists.
 */
#include "GitLog.h"

#include <cstring>

int GitLog::read(GitRepository& repo, int mode, KvGitCommit** first)
{
    clear();
    if (first)
        *first = nullptr;
    RevwalkHandle walker;
    int rc = git_repository_odb(m_odb.out(), repo.get());
    if (rc == 0)
        rc = git_revwalk_new(walker.out(), repo.get());
    if (rc == 0)
        rc = walk(repo, mode, walker.get());
    m_odb.reset();
    if (rc < 0) {
        // A failure part way leaves no half list behind, and first stays null.
        clear();
        return rc;
    }
    // Adding on the left avoids size() - 1, which would wrap for an empty list; with three commits
    // the loop links 0 to 1 and 1 to 2.
    for (size_t i = 0; i + 1 < m_commits.size(); ++i)
        m_commits[i].next = &m_commits[i + 1];
    if (first && !m_commits.empty())
        *first = &m_commits.front();
    return 0;
}

void GitLog::clear()
{
    // m_sizes is not cleared, so a later read finds the sizes of blobs it has met before.
    m_commits.clear();
    m_files.clear();
    m_texts.clear();
}

int GitLog::walk(GitRepository& repo, int mode, git_revwalk* walker)
{
    // The order of the parent links, a child before its parents: a member's clock that runs behind
    // must not put a newer commit under older ones. Dates only order commits that the links leave free.
    int rc = git_revwalk_sorting(walker, GIT_SORT_TOPOLOGICAL | GIT_SORT_TIME);
    // Above 0 the walk follows only first parents from HEAD; at 0 it follows all parents, and
    // below 0 it also starts from the origin branches.
    if (rc == 0 && mode > 0)
        rc = git_revwalk_simplify_first_parent(walker);
    if (rc == 0 && !repo.unborn())
        rc = git_revwalk_push_head(walker);
    if (rc == 0 && mode < 0)
        rc = git_revwalk_push_glob(walker, "refs/remotes/origin/*");
    git_oid id;
    while (rc == 0 && (rc = git_revwalk_next(&id, walker)) == 0)
        rc = addCommit(repo.get(), id);
    return rc == GIT_ITEROVER ? 0 : rc;
}

int GitLog::addCommit(git_repository* repo, const git_oid& id)
{
    CommitHandle commit;
    TreeHandle tree;
    int rc = git_commit_lookup(commit.out(), repo, &id);
    if (rc == 0)
        rc = git_commit_tree(tree.out(), commit.get());
    if (rc < 0)
        return rc;
    KvGitCommit& record = m_commits.emplace_back();
    record.time = git_commit_time(commit.get());
    record.offset = git_commit_time_offset(commit.get());
    std::string message = git_commit_message(commit.get()) ? git_commit_message(commit.get()) : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    record.message = keep(message);
    const git_signature* author = git_commit_author(commit.get());
    record.author = keep(author && author->name ? author->name : "");
    memcpy(record.id, id.id, sizeof record.id);
    return addFiles(repo, tree.get(), record);
}

int GitLog::addFiles(git_repository* repo, git_tree* tree, KvGitCommit& commit)
{
    // m_tail points at the link to fill next: first the commit's own, then that of the file added
    // last, so the files keep the tree's order.
    m_tail = &commit.files;
    return git_tree_walk(tree, GIT_TREEWALK_PRE, treeEntry, this);
}

int GitLog::treeEntry(const char* root, const git_tree_entry* entry, void* payload)
{
    // Returning 0 for a folder lets the walk go down into it; a positive value would skip it.
    if (git_tree_entry_type(entry) != GIT_OBJECT_BLOB)
        return 0;
    GitLog* self = static_cast<GitLog*>(payload);
    KvGitFile& file = self->m_files.emplace_back();
    memcpy(file.id, git_tree_entry_id(entry)->id, sizeof file.id);
    file.path = self->keep(std::string(root) + git_tree_entry_name(entry));
    *self->m_tail = &file;
    self->m_tail = &file.next;
    return self->sizeOf(*git_tree_entry_id(entry), file.size);
}

int GitLog::sizeOf(const git_oid& id, uint32_t& size)
{
    std::string key(reinterpret_cast<const char*>(id.id), GIT_OID_RAWSZ);
    auto known = m_sizes.find(key);
    if (known != m_sizes.end()) {
        size = known->second;
        return 0;
    }
    size_t length = 0;
    git_object_t type;
    int rc = git_odb_read_header(&length, &type, m_odb.get(), &id);
    if (rc == 0)
        m_sizes[key] = size = uint32_t(length);
    return rc;
}

const char* GitLog::keep(std::string text)
{
    return m_texts.emplace_back(std::move(text)).c_str();
}
