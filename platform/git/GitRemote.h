// The remote "origin" of a local repository: setting it to a central, fetching and pushing "main".
#pragma once

#include <string>

#include "GitRepository.h"
#include "KvGit.h"

class GitRemote {
public:
    GitRemote(GitRepository& repo, KvGitCredentialCallback credentials, KvGitProgressCallback progress)
        : m_repo(repo), m_credentials(credentials), m_progress(progress)
    {
    }

    // Sets "origin" to the central (none for an empty central); class 3 when another remote is set.
    int set(const char* central);
    // Fetches the central's branches into "origin/..."; "origin" becomes the central when none is set.
    int fetch(const char* central);
    // Pushes "main" to the central; "origin" becomes the central when none is set. Class 4 when the
    // central refuses it (moved on) or there is no local commit. A folder central is written directly
    // (GitFolderPush), an address through libgit2's protocol.
    int push(const char* central);

    // Whether two spellings name the same central (trailing separators ignored; folders ignore case).
    static bool sameCentral(const std::string& a, const std::string& b);

private:
    int connectTo(const char* central);
    static int movedOn();
    static int reachable(const std::string& central);
    void callbacks(git_remote_callbacks& callbacks);
    static int credentialsCallback(git_credential** out, const char* url, const char* userFromUrl,
                                   unsigned int allowed, void* payload);
    static int progressCallback(const char* text, int length, void* payload);
    static int pushReferenceCallback(const char* reference, const char* status, void* payload);

    GitRepository& m_repo;
    KvGitCredentialCallback m_credentials;
    KvGitProgressCallback m_progress;
    RemoteHandle m_remote;
    std::string m_url;      // the address the credential attempts count for
    int m_attempt = 0;
    std::string m_refused;  // the central's reason for refusing a pushed reference
};
