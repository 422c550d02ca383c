/*
 * Joins the fetched commit with the local branch and reports what changed. run picks the case from
 * the commit graph, then compares the trees of HEAD before and after, so both ways of merging
 * share one listing. In a real merge, conflicts are settled in the index and written to the work
 * tree before the commit, and a failure in either step goes through undo. settleConflicts also
 * fills m_settledBase, from which run patches the listing.
 */
#include "GitMerge.h"

#include "GitChanges.h"
#include "GitCommitter.h"
#include "GitError.h"

namespace {

// One conflicted file and the version it keeps (none: the file goes).
struct Settlement {
    std::string path;
    bool keep = false;
    git_index_entry entry{};
};

} // namespace

int GitMerge::run(std::vector<std::string>& changed)
{
    if (git_repository_state(m_repo.get()) != GIT_REPOSITORY_STATE_NONE)
        return GitError::fail(GIT_ERROR_MERGE, "an unfinished merge is in the repository; it must be reset first");
    git_oid theirs, ours;
    int rc = m_repo.trackingId(&theirs);
    if (rc == GIT_ENOTFOUND) {
        git_error_clear(); // nothing fetched: nothing to merge
        return 0;
    }
    // Without a local commit ours stays unset, so its uses below are guarded by born.
    bool born = !m_repo.unborn();
    if (rc < 0 || (born && (rc = git_reference_name_to_id(&ours, m_repo.get(), "HEAD")) < 0))
        return rc;
    // A commit does not count as its own descendant, so equality needs its own test.
    if (born && (git_oid_equal(&ours, &theirs) || git_graph_descendant_of(m_repo.get(), &ours, &theirs) == 1))
        return 0;
    if (!born || git_graph_descendant_of(m_repo.get(), &theirs, &ours) == 1)
        rc = fastForward(theirs);
    else
        rc = mergeCommit(theirs);
    git_oid now;
    TreeHandle before, after;
    if (rc < 0 || (rc = git_reference_name_to_id(&now, m_repo.get(), "HEAD")) < 0 ||
        (rc = m_repo.treeOf(born ? &ours : nullptr, before)) < 0 || (rc = m_repo.treeOf(&now, after)) < 0)
        return rc;
    std::vector<std::string> entries;
    if ((rc = GitChanges::list(m_repo.get(), before.get(), after.get(), entries)) < 0)
        return rc;
    for (std::string& entry : entries) {
        // "path<TAB>new<TAB>base<TAB>kind": the base of a settled file is the merge base's version.
        const size_t first = entry.find('\t'), second = entry.find('\t', first + 1), third = entry.find('\t', second + 1);
        // Take "p|aa|bb|k" with a tab at each bar: the tabs are at 1, 4 and 7, so the two
        // characters from 5 on, the base "bb", are replaced.
        auto settled = m_settledBase.find(entry.substr(0, first));
        if (settled != m_settledBase.end() && third != std::string::npos)
            entry.replace(second + 1, third - second - 1, settled->second);
        changed.push_back(entry);
    }
    return 0;
}

int GitMerge::fastForward(const git_oid& theirs)
{
    TreeHandle tree;
    int rc = m_repo.treeOf(&theirs, tree);
    git_checkout_options checkout = GIT_CHECKOUT_OPTIONS_INIT;
    checkout.checkout_strategy = GIT_CHECKOUT_SAFE;
    // The files go first: a safe checkout refuses to overwrite local edits, and the branch has
    // then not moved.
    if (rc < 0 || (rc = git_checkout_tree(m_repo.get(), reinterpret_cast<git_object*>(tree.get()), &checkout)) < 0)
        return rc;
    const char* log = "merge origin/main: fast-forward";
    ReferenceHandle head, moved;
    // Without a commit there is no reference to move, so the branch is created; the 0 (no force)
    // makes that fail if it already exists.
    if (m_repo.unborn()) {
        rc = git_reference_create(moved.out(), m_repo.get(), GitRepository::kBranch, &theirs, 0, log);
        return rc < 0 ? rc : git_repository_set_head(m_repo.get(), GitRepository::kBranch);
    }
    rc = git_repository_head(head.out(), m_repo.get());
    return rc < 0 ? rc : git_reference_set_target(moved.out(), head.get(), &theirs, log);
}

int GitMerge::mergeCommit(const git_oid& theirs)
{
    AnnotatedCommitHandle commit;
    int rc = git_annotated_commit_lookup(commit.out(), m_repo.get(), &theirs);
    if (rc < 0)
        return rc;
    git_merge_options merge = GIT_MERGE_OPTIONS_INIT;
    merge.flags = 0; // no rename detection: each drawing keeps its own path
    git_checkout_options checkout = GIT_CHECKOUT_OPTIONS_INIT;
    checkout.checkout_strategy = GIT_CHECKOUT_SAFE | GIT_CHECKOUT_ALLOW_CONFLICTS;
    const git_annotated_commit* heads[] = {commit.get()};
    if ((rc = git_merge(m_repo.get(), heads, 1, &merge, &checkout)) < 0)
        return rc;
    // Settling comes first, since an index with conflict entries cannot be written as a tree.
    if ((rc = settleConflicts()) < 0 || (rc = GitCommitter(m_repo).commit("KV:merge central workshare")) < 0)
        return undo(rc);
    return 0;
}

int GitMerge::undo(int failure)
{
    // Back to the last commit, so that a failed merge leaves no merge state behind; the failure that
    // caused it is what the caller hears about.
    const git_error* e = git_error_last();
    // Copied now, because the calls below can replace libgit2's last error and its text.
    int errorClass = e ? e->klass : 0;
    std::string message = e && e->message ? e->message : "";
    CommitHandle head;
    git_checkout_options checkout = GIT_CHECKOUT_OPTIONS_INIT;
    checkout.checkout_strategy = GIT_CHECKOUT_FORCE;
    if (m_repo.headCommit(head) == 0)
        git_reset(m_repo.get(), reinterpret_cast<git_object*>(head.get()), GIT_RESET_HARD, &checkout);
    if (errorClass)
        git_error_set_str(errorClass, message.c_str());
    else
        git_error_clear();
    return failure;
}

int GitMerge::settleConflicts()
{
    IndexHandle index;
    ConflictIteratorHandle conflicts;
    int rc = git_repository_index(index.out(), m_repo.get());
    if (rc < 0 || !git_index_has_conflicts(index.get()))
        return rc;
    if ((rc = git_index_conflict_iterator_new(conflicts.out(), index.get())) < 0)
        return rc;
    std::vector<Settlement> settlements;
    const git_index_entry *ancestor, *ours, *theirs;
    while ((rc = git_index_conflict_next(&ancestor, &ours, &theirs, conflicts.get())) == 0) {
        // Null when the kept side deleted the file; the file is then left out of the index.
        const git_index_entry* kept = m_keepOurs ? ours : theirs;
        Settlement s;
        // A side that deleted the file has no entry, so the path comes from the first one present.
        s.path = (ours ? ours : theirs ? theirs : ancestor)->path;
        s.keep = kept != nullptr;
        if (kept)
            s.entry = *kept;
        settlements.push_back(s);
        m_settledBase[s.path] = ancestor ? GitChanges::hex(ancestor->id) : std::string(GIT_OID_HEXSZ, '0');
    }
    if (rc != GIT_ITEROVER)
        return rc;
    // The iterator walks the index's entries, so it is freed before they are removed.
    conflicts.reset();
    std::vector<char*> paths;
    for (Settlement& s : settlements) {
        if ((rc = git_index_conflict_remove(index.get(), s.path.c_str())) < 0)
            return rc;
        // Set only now that the vector no longer grows: moving a settlement could move the
        // characters of its path and leave this pointer dangling.
        s.entry.path = s.path.c_str();
        // The stage, 2 for ours or 3 for theirs, becomes 0, the mark of an entry without conflict.
        s.entry.flags &= ~GIT_INDEX_ENTRY_STAGEMASK;
        if (s.keep && (rc = git_index_add(index.get(), &s.entry)) < 0)
            return rc;
        paths.push_back(s.path.data());
    }
    if ((rc = git_index_write(index.get())) < 0)
        return rc;
    // The work tree still holds the merge's attempt at each file: replace it with the kept version.
    git_checkout_options checkout = GIT_CHECKOUT_OPTIONS_INIT;
    // Paths are taken literally, so a star or bracket in a name matches no other file. A file that
    // the kept side deleted is no longer in the index, so it counts as untracked and is removed.
    checkout.checkout_strategy =
        GIT_CHECKOUT_FORCE | GIT_CHECKOUT_REMOVE_UNTRACKED | GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
    checkout.paths = {paths.data(), paths.size()};
    return git_checkout_index(m_repo.get(), index.get(), &checkout);
}
