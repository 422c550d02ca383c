// The git engine: the one KvGit object of the process, over libgit2.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "GitError.h"
#include "GitLog.h"
#include "KvGit.h"

class GitEngine final : public KvGit {
public:
    GitEngine();
    ~GitEngine();
    GitEngine(const GitEngine&) = delete;
    GitEngine& operator=(const GitEngine&) = delete;

    int RunCommand(int argc, const char* const* argv) override;
    int LastError(const char** message) override;
    const char* ProgramName() override;
    bool Init(const char* repository, const char* central) override;
    bool Status(const char* repository, const char* central, int* flags) override;
    bool Log(const char* repository, KvGitCommit** commits, int mode) override;
    bool StageAll(const char* repository) override;
    bool Commit(const char* repository, const char* message) override;
    void RestoreWorkTree(const char* repository) override;
    bool WriteBlob(const char* repository, const char* blobId, FILE* file) override;
    bool HashFile(unsigned char id[20], const char* file) override;
    bool SetRemote(const char* repository, const char* central) override;
    bool Push(const char* repository, const char* central) override;
    bool Clone(const char* repository, const char* central, KvGitStrings* changed,
               KvGitProgressCallback progress) override;
    bool Merge(const char* repository, KvGitStrings* changed, bool keepOurs) override;
    void SetCredentialCallback(KvGitCredentialCallback callback) override;
    bool CheckCentral(const char* repository, const char* central, int* damaged, int* restored) override;

private:
    // Starts an operation: the previous failure is forgotten.
    void begin();
    // Ends an operation with a libgit2-style code; a failure is recorded for LastError.
    bool finish(int code);
    static void emptyList(KvGitStrings* list);
    // Runs a step that writes to a repository again while another writer holds its lock (up to 2 s).
    static int whileLocked(const std::function<int()>& step);
    int fetchChanges(const char* repository, const char* central, KvGitProgressCallback progress,
                     std::vector<std::string>& changed);

    GitError m_error;
    GitLog m_log;
    KvGitCredentialCallback m_credentials = nullptr;
};
