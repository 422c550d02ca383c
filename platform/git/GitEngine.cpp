/*
 * Carries out each repository operation as a short sequence: begin forgets the old failure, a
 * repository is opened for this call alone, a helper does the work, and finish turns the helper's
 * code into the answer. A failure is kept in m_error, which LastError reads afterwards. Steps that
 * may meet another writer's lock go through whileLocked. The credential callback is kept between
 * calls and has to be set before the operation that needs it.
 */
#include "GitEngine.h"

#include <windows.h>

#include <cstring>

#include "GitCentralCheck.h"
#include "GitChanges.h"
#include "GitCommand.h"
#include "GitCommitter.h"
#include "GitMerge.h"
#include "GitRemote.h"
#include "GitStatus.h"
#include "GitWorkTree.h"

GitEngine::GitEngine()
{
    // The library must be initialised before its options can be set; the destructor holds the
    // matching shutdown.
    git_libgit2_init();
    // The machine's own git configuration must not change how repositories behave (core.autocrlf
    // above all): only each repository's own configuration is read.
    for (int level : {GIT_CONFIG_LEVEL_PROGRAMDATA, GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG,
                      GIT_CONFIG_LEVEL_GLOBAL})
        git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, "");
    // Workshares on network shares belong to another user; libgit2 refuses them otherwise, and this
    // engine runs no hooks or other programs that a foreign repository could name.
    git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
}

GitEngine::~GitEngine()
{
    git_libgit2_shutdown();
}

int GitEngine::RunCommand(int argc, const char* const* argv)
{
    begin();
    int rc = whileLocked([&] { return GitCommand::run(argc, argv); });
    // A positive code counts as success and is answered as 0; a failure keeps its negative code.
    return finish(rc) ? 0 : (rc < 0 ? rc : -1);
}

int GitEngine::LastError(const char** message)
{
    // The text belongs to m_error and lasts only until the next operation calls begin, so a caller
    // that needs it longer must copy it. Reading it does not clear it.
    if (message)
        *message = m_error.message();
    return m_error.errorClass();
}

const char* GitEngine::ProgramName()
{
    return "korvane-git";
}

bool GitEngine::Init(const char* repository, const char* central)
{
    begin();
    // A non-empty central is the folder that gets made, as a bare repository, and repository is
    // then ignored.
    bool bare = central && *central;
    return finish(GitRepository().init(bare ? central : repository, bare));
}

bool GitEngine::Status(const char* repository, const char* central, int* flags)
{
    begin();
    GitRepository repo;
    int found = 0;
    int rc = repo.open(repository);
    // A missing repository is reported twice: as this flag, and as a failure, since rc stays
    // negative until finish.
    if (rc == GIT_ENOTFOUND)
        found = KVGIT_NO_REPOSITORY;
    else if (rc == 0)
        rc = GitStatus(repo).read(central && *central, found);
    // The bits are added to what the caller's variable already holds, so it must be initialised
    // before the call.
    if (flags)
        *flags |= found;
    return finish(rc);
}

bool GitEngine::Log(const char* repository, KvGitCommit** commits, int mode)
{
    begin();
    GitRepository repo;
    int rc = repo.open(repository);
    if (rc == 0)
        rc = m_log.read(repo, mode, commits);
    else if (commits)
        *commits = nullptr;
    return finish(rc);
}

bool GitEngine::StageAll(const char* repository)
{
    begin();
    GitRepository repo;
    int rc = repo.open(repository);
    return finish(rc < 0 ? rc : whileLocked([&] { return GitWorkTree(repo).stageAll(); }));
}

bool GitEngine::Commit(const char* repository, const char* message)
{
    begin();
    GitRepository repo;
    int rc = repo.open(repository);
    return finish(rc < 0 ? rc : whileLocked([&] { return GitCommitter(repo).commit(message); }));
}

void GitEngine::RestoreWorkTree(const char* repository)
{
    begin();
    GitRepository repo;
    int rc = repo.open(repository);
    // Nothing is returned here, so a failure shows only through LastError.
    finish(rc < 0 ? rc : whileLocked([&] { return GitWorkTree(repo).restore(); }));
}

bool GitEngine::WriteBlob(const char* repository, const char* blobId, FILE* file)
{
    begin();
    GitRepository repo;
    int rc = repo.open(repository);
    return finish(rc < 0 ? rc : repo.writeBlob(blobId, file));
}

bool GitEngine::HashFile(unsigned char id[20], const char* file)
{
    begin();
    if (!id || !file || !*file)
        return finish(GitError::fail(GIT_ERROR_INVALID, "no file to hash"));
    git_oid hashed;
    int rc = git_odb_hashfile(&hashed, file, GIT_OBJECT_BLOB);
    // Copies the 20 raw bytes, not hex text; on failure the caller's buffer is left as it was.
    if (rc == 0)
        memcpy(id, hashed.id, GIT_OID_RAWSZ);
    return finish(rc);
}

bool GitEngine::SetRemote(const char* repository, const char* central)
{
    begin();
    GitRepository repo;
    int rc = repo.open(repository);
    return finish(rc < 0 ? rc : whileLocked([&] { return GitRemote(repo, m_credentials, nullptr).set(central); }));
}

bool GitEngine::Push(const char* repository, const char* central)
{
    begin();
    GitRepository repo;
    int rc = repo.open(repository);
    return finish(rc < 0 ? rc : GitRemote(repo, m_credentials, nullptr).push(central));
}

bool GitEngine::Clone(const char* repository, const char* central, KvGitStrings* changed,
                      KvGitProgressCallback progress)
{
    begin();
    // Emptied before anything can fail, so after a failure the caller finds a valid empty list and
    // not stray pointers.
    emptyList(changed);
    std::vector<std::string> entries;
    int rc = fetchChanges(repository, central, progress, entries);
    return finish(rc < 0 ? rc : GitChanges::handOver(entries, changed));
}

bool GitEngine::Merge(const char* repository, KvGitStrings* changed, bool keepOurs)
{
    begin();
    emptyList(changed);
    std::vector<std::string> entries;
    GitRepository repo;
    int rc = repo.open(repository);
    if (rc == 0)
        rc = GitMerge(repo, keepOurs).run(entries);
    return finish(rc < 0 ? rc : GitChanges::handOver(entries, changed));
}

void GitEngine::SetCredentialCallback(KvGitCredentialCallback callback)
{
    m_credentials = callback;
}

bool GitEngine::CheckCentral(const char* repository, const char* central, int* damaged, int* restored)
{
    begin();
    int found = 0, mended = 0;
    GitRepository repo;
    int rc = central && *central ? repo.open(repository) : GitError::fail(GIT_ERROR_INVALID, "no central workshare given");
    // The checker adds up counts and visited ids in its members, so each call needs a new one. It
    // fills both counts only when it finishes, so a failed check reports 0 and 0.
    if (rc == 0)
        rc = GitCentralCheck(repo).run(GitRepository::trimPath(central), &found, &mended);
    if (damaged)
        *damaged = found;
    if (restored)
        *restored = mended;
    return finish(rc);
}

void GitEngine::begin()
{
    m_error.clear();
}

bool GitEngine::finish(int code)
{
    if (code >= 0)
        return true;
    // Must run before another libgit2 call replaces the pending error, from which the message is
    // taken.
    m_error.capture(code);
    return false;
}

void GitEngine::emptyList(KvGitStrings* list)
{
    // Overwrites the pointers without freeing them: a list that still owns texts must go through
    // GitChanges::release first.
    if (list) {
        list->texts = nullptr;
        list->count = 0;
    }
}

int GitEngine::whileLocked(const std::function<int()>& step)
{
    int rc = step();
    // One first try and up to 20 more, each after 100 ms, make 21 runs and about 2 s of waiting.
    // The step starts over each time, so it must be repeatable; the callers' lambdas build their
    // helper anew for that. Other failures return at once.
    for (int tries = 0; rc == GIT_ELOCKED && tries < 20; ++tries) {
        git_error_clear();
        Sleep(100);
        rc = step();
    }
    return rc;
}

int GitEngine::fetchChanges(const char* repository, const char* central, KvGitProgressCallback progress,
                            std::vector<std::string>& changed)
{
    GitRepository repo;
    int rc = repo.open(repository);
    if (rc < 0)
        return rc;
    git_oid before, after;
    // Read ahead of the fetch, since afterwards the old position could no longer be told from the
    // new one. Having none is normal on a first fetch, so that error is cleared.
    bool hadBefore = repo.trackingId(&before) == 0;
    git_error_clear();
    if ((rc = GitRemote(repo, m_credentials, progress).fetch(central)) < 0)
        return rc;
    if (repo.trackingId(&after) < 0) {
        git_error_clear(); // the central has no "main" yet
        return 0;
    }
    TreeHandle from, to;
    // Without an earlier commit treeOf gets null for the old side, as there is nothing to compare
    // with.
    if ((rc = repo.treeOf(hadBefore ? &before : nullptr, from)) < 0 || (rc = repo.treeOf(&after, to)) < 0)
        return rc;
    return GitChanges::list(repo.get(), from.get(), to.get(), changed);
}

// The engine's one export (see KvGit.h); kvgit.def gives it its decorated name.
KvGit* get_kvgit()
{
    // Built on the first call and kept until the process or module ends; all callers share its
    // last error and credential callback.
    static GitEngine engine;
    return &engine;
}
