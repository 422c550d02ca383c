/*
 * Wraps one libgit2 repository handle and answers the basic questions about it. open or init fills
 * the handle, and every other method except trimPath works through it, so one of them must have
 * succeeded first. Results are libgit2 codes, 0 or negative, and the checks made here report
 * through GitError::fail in the same form. Looked-up objects go into handles that the caller
 * supplies.
 */
#include "GitRepository.h"

#include <algorithm>
#include <cstring>

#include "GitError.h"

int GitRepository::open(const char* path)
{
    std::string folder = trimPath(path);
    if (folder.empty())
        return GitError::fail(GIT_ERROR_INVALID, "no repository path given");
    return git_repository_open_ext(m_repo.out(), folder.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
}

int GitRepository::init(const char* path, bool bare)
{
    std::string folder = trimPath(path);
    if (folder.empty())
        return GitError::fail(GIT_ERROR_INVALID, "no repository path given");
    // libgit2 makes the missing parent folders only along '/' separators ("C:\\a\\b" is one name to it).
    std::replace(folder.begin(), folder.end(), '\\', '/');
    // Backslashes are already slashes here, so MKPATH can create each missing parent folder.
    git_repository_init_options options = GIT_REPOSITORY_INIT_OPTIONS_INIT;
    options.flags = GIT_REPOSITORY_INIT_MKPATH | (bare ? GIT_REPOSITORY_INIT_BARE : 0);
    options.initial_head = "main";
    return git_repository_init_ext(m_repo.out(), folder.c_str(), &options);
}

bool GitRepository::unborn() const
{
    // A negative error code also answers false, so false does not prove that a commit exists.
    return git_repository_head_unborn(m_repo.get()) == 1;
}

bool GitRepository::bare() const
{
    return git_repository_is_bare(m_repo.get()) == 1;
}

int GitRepository::headCommit(CommitHandle& commit) const
{
    git_oid id;
    int rc = git_reference_name_to_id(&id, m_repo.get(), "HEAD");
    // HEAD exists but names a branch without a commit; the separate code lets GitWorkTree::restore
    // tell this from a real failure.
    if (rc == GIT_ENOTFOUND)
        return GIT_EUNBORNBRANCH;
    return rc < 0 ? rc : git_commit_lookup(commit.out(), m_repo.get(), &id);
}

int GitRepository::trackingId(git_oid* id) const
{
    return git_reference_name_to_id(id, m_repo.get(), kTracking);
}

int GitRepository::treeOf(const git_oid* commitId, TreeHandle& tree) const
{
    // Reset first, so a null id yields an empty handle even if the caller's held a tree before.
    tree.reset();
    if (!commitId)
        return 0;
    CommitHandle commit;
    int rc = git_commit_lookup(commit.out(), m_repo.get(), commitId);
    return rc < 0 ? rc : git_commit_tree(tree.out(), commit.get());
}

int GitRepository::setConfig(const char* key, const char* value)
{
    ConfigHandle config, local;
    int rc = git_repository_config(config.out(), m_repo.get());
    // Writing through the local level keeps the value out of any wider configuration file.
    if (rc == 0)
        rc = git_config_open_level(local.out(), config.get(), GIT_CONFIG_LEVEL_LOCAL);
    return rc < 0 ? rc : git_config_set_string(local.get(), key, value);
}

int GitRepository::writeBlob(const char* hexId, FILE* file) const
{
    git_oid id;
    // The length is checked first because git_oid_fromstr reads 40 characters without looking for
    // the end of the text.
    if (!hexId || strlen(hexId) != GIT_OID_HEXSZ || git_oid_fromstr(&id, hexId) < 0)
        return GitError::fail(GIT_ERROR_INVALID, std::string("invalid blob id: ") + (hexId ? hexId : "(null)"));
    if (!file)
        return GitError::fail(GIT_ERROR_INVALID, "no output file given");
    BlobHandle blob;
    int rc = git_blob_lookup(blob.out(), m_repo.get(), &id);
    if (rc < 0)
        return rc;
    size_t size = size_t(git_blob_rawsize(blob.get()));
    // fwrite may only fill the stream's buffer; the flush brings out a full disk while it can
    // still be reported.
    if (fwrite(git_blob_rawcontent(blob.get()), 1, size, file) != size || fflush(file) != 0)
        return GitError::fail(GIT_ERROR_OS, std::string("could not write blob ") + hexId + ": " + strerror(errno));
    return 0;
}

std::string GitRepository::trimPath(const char* path)
{
    std::string folder = path ? path : "";
    // "C:\repo\\" loses both separators, "C:\" stops at size 3 and "/" at size 1.
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') &&
           !(folder.size() == 3 && folder[1] == ':'))
        folder.pop_back();
    return folder;
}
