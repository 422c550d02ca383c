/*
 * Ties the repository to one central through the remote "origin" and moves commits to and from it.
 * fetch and push both begin with connectTo, which checks or creates origin, loads it into m_remote
 * and tests that a folder central opens. A push to a folder is then handed to GitFolderPush, while
 * an address goes through libgit2's transport. The static callbacks get the object back as their
 * payload, and through it they reach the login count and the refusal text.
 */
#include "GitRemote.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "GitError.h"
#include "GitFolderPush.h"

namespace {

bool isAddress(const std::string& central)
{
    // Anything without "://", such as C:/work/central, is taken as a folder.
    return central.find("://") != std::string::npos;
}

void freeSecret(char* text)
{
    // SecureZeroMemory is not optimised away, as a memset just before free may be.
    if (text)
        SecureZeroMemory(text, strlen(text));
    free(text);
}

} // namespace

int GitRemote::set(const char* central)
{
    std::string wanted = GitRepository::trimPath(central);
    int rc = git_remote_lookup(m_remote.out(), m_repo.get(), "origin");
    if (rc == GIT_ENOTFOUND) {
        git_error_clear();
        // With no origin an empty path is accepted; with one it matches nothing and ends in the
        // error below.
        if (wanted.empty())
            return 0;
        return git_remote_create(m_remote.out(), m_repo.get(), "origin", wanted.c_str());
    }
    if (rc < 0)
        return rc;
    const char* url = git_remote_url(m_remote.get());
    if (!wanted.empty() && sameCentral(url ? url : "", wanted))
        return 0;
    return GitError::fail(GIT_ERROR_INVALID, std::string("another remote is set: origin is ") + (url ? url : ""));
}

int GitRemote::fetch(const char* central)
{
    int rc = connectTo(central);
    if (rc < 0)
        return rc;
    git_fetch_options options = GIT_FETCH_OPTIONS_INIT;
    callbacks(options.callbacks);
    return git_remote_fetch(m_remote.get(), nullptr, &options, "fetch from central");
}

int GitRemote::push(const char* central)
{
    int rc = connectTo(central);
    if (rc < 0)
        return rc;
    std::string wanted = GitRepository::trimPath(central);
    if (!isAddress(wanted)) {
        rc = GitFolderPush(m_repo).run(wanted);
        return rc == GIT_ENONFASTFORWARD ? movedOn() : rc;
    }
    git_push_options options = GIT_PUSH_OPTIONS_INIT;
    // The delta search of the pack on every processor (libgit2 uses one unless told otherwise).
    options.pb_parallelism = 0;
    callbacks(options.callbacks);
    // There is no leading plus, so the update is not forced.
    char spec[] = "refs/heads/main:refs/heads/main";
    char* specs[] = {spec};
    git_strarray refspecs = {specs, 1};
    rc = git_remote_push(m_remote.get(), &refspecs, &options);
    if (rc == GIT_ENONFASTFORWARD)
        return movedOn();
    // libgit2 returns 0 even when the server turned the reference down; the refusal arrives only
    // through pushReferenceCallback.
    if (rc == 0 && !m_refused.empty())
        return GitError::fail(GIT_ERROR_REFERENCE, "the central workshare refused refs/heads/main: " + m_refused);
    return rc;
}

int GitRemote::movedOn()
{
    return GitError::fail(GIT_ERROR_REFERENCE, "the central workshare moved on: cannot push non-fastforwardable reference");
}

bool GitRemote::sameCentral(const std::string& a, const std::string& b)
{
    std::string x = GitRepository::trimPath(a.c_str()), y = GitRepository::trimPath(b.c_str());
    // Addresses must match exactly, case included; folder paths match without case, so C:/Central
    // equals c:/central.
    if (isAddress(x) || isAddress(y))
        return x == y;
    return _stricmp(x.c_str(), y.c_str()) == 0;
}

int GitRemote::connectTo(const char* central)
{
    std::string wanted = GitRepository::trimPath(central);
    if (wanted.empty())
        return GitError::fail(GIT_ERROR_INVALID, "no central workshare given");
    int rc = set(wanted.c_str());
    return rc < 0 ? rc : reachable(wanted);
}

int GitRemote::reachable(const std::string& central)
{
    // A folder central must hold a repository; libgit2 would report a missing one in several ways.
    if (isAddress(central))
        return 0;
    RepositoryHandle repo;
    // NO_SEARCH keeps a plain folder inside some other repository from opening that one.
    if (git_repository_open_ext(repo.out(), central.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) == 0)
        return 0;
    return GitError::fail(GIT_ERROR_NET, "cannot access the central workshare: " + central);
}

void GitRemote::callbacks(git_remote_callbacks& callbacks)
{
    callbacks.credentials = credentialsCallback;
    callbacks.sideband_progress = progressCallback;
    callbacks.push_update_reference = pushReferenceCallback;
    callbacks.payload = this;
}

int GitRemote::credentialsCallback(git_credential** out, const char* url, const char* userFromUrl,
                                   unsigned int allowed, void* payload)
{
    GitRemote* self = static_cast<GitRemote*>(payload);
    // GIT_PASSTHROUGH makes libgit2 go on as if no callback were set.
    if (!self->m_credentials || !(allowed & GIT_CREDENTIAL_USERPASS_PLAINTEXT))
        return GIT_PASSTHROUGH;
    // libgit2 asks again after a rejected login: the count passed on runs 1, 2, 3 for one address
    // and starts at 1 again for another.
    if (self->m_url != (url ? url : "")) {
        self->m_url = url ? url : "";
        self->m_attempt = 0;
    }
    char* user = nullptr;
    char* password = nullptr;
    int answer = self->m_credentials(++self->m_attempt, url, userFromUrl, &user, &password);
    int rc = GIT_PASSTHROUGH;
    // An answer of 0 with both strings logs in and a negative one cancels; the rest, such as 0
    // without a password, passes through.
    if (answer == 0 && user && password)
        rc = git_credential_userpass_plaintext_new(out, user, password);
    else if (answer < 0) {
        GitError::fail(GIT_ERROR_CALLBACK, "authentication cancelled");
        rc = GIT_EUSER;
    }
    // Both strings must come from malloc, since they are released with free; the credential holds
    // its own copies.
    free(user);
    freeSecret(password);
    return rc;
}

int GitRemote::progressCallback(const char* text, int length, void* payload)
{
    GitRemote* self = static_cast<GitRemote*>(payload);
    if (!self->m_progress || self->m_progress(text, length) == 0)
        return 0;
    GitError::fail(GIT_ERROR_CALLBACK, "cancelled by the progress callback");
    return GIT_EUSER;
}

int GitRemote::pushReferenceCallback(const char* reference, const char* status, void* payload)
{
    // A null status means accepted. Returning 0 lets the push finish, and push then turns the
    // stored text into its error.
    if (status)
        static_cast<GitRemote*>(payload)->m_refused = std::string(status) + " (" + reference + ")";
    return 0;
}
