// The operation table of the git engine (korvane-git.dll). The DLL's one export, get_kvgit (decorated
// name "?get_kvgit@@YAPEAUKvGit@@XZ"), returns its one static instance; the caller keeps the DLL loaded
// for the life of the process and never deletes the object.
//
// Every text is UTF-8. A repository is the folder of a work tree (with its ".git" inside) or of a bare
// repository; it is never searched for in parent folders. A central is the folder of a bare repository
// or a remote address ("https://..."); it is kept as the remote "origin" of a local repository, whose
// branch is "main". Arguments marked "or NULL" may also be empty. A bool result is true on success;
// after a failure LastError gives the failure's class and message. Every operation except LastError
// and ProgramName forgets the previous failure when it starts. Steps that write to a local repository
// wait up to two seconds while another writer holds its lock. Only each repository's own configuration
// is read: the machine's git configuration (core.autocrlf above all) does not apply.
#pragma once

#include <cstdint>
#include <cstdio>

// Status flags; Status sets them into the caller's flags (the caller clears them first).
enum KvGitStatusFlag : int {
    KVGIT_NO_REPOSITORY = 0x01, // no repository at the path (Status answers false)
    KVGIT_TO_MERGE = 0x04,      // the central has commits that the local branch lacks
    KVGIT_CHANGED = 0x08,       // index or work tree differ from the last commit, or files are untracked
    KVGIT_UNBORN = 0x10,        // no commit yet
    KVGIT_MERGING = 0x20,       // a merge (or another multi-step operation) was left unfinished
    KVGIT_REMOTE = 0x100,       // the remote "origin" is configured
    KVGIT_TO_PUSH = 0x400,      // local commits the central lacks, and a push would fast-forward it
};

// Failure classes of LastError (libgit2's numbers); those the callers tell apart:
enum KvGitErrorClass : int {
    KVGIT_ERROR_NONE = 0,
    KVGIT_ERROR_OS = 2,
    KVGIT_ERROR_INVALID = 3,   // bad argument, unsupported command, another remote already set
    KVGIT_ERROR_REFERENCE = 4, // push rejected: the central moved on, or nothing to push
    KVGIT_ERROR_NET = 12,      // the central cannot be reached (also a folder that holds no repository)
    KVGIT_ERROR_CALLBACK = 26, // a callback cancelled the operation
    KVGIT_ERROR_HTTP = 34,     // HTTP failure; the message holds "status code: NNN"
};

// Texts handed over by the engine: the caller frees each text and the array with the C run-time free.
// Changed-file entries (Clone, Merge) are "path<TAB>new id<TAB>base id<TAB>kind": the path relative to
// the repository with "/" between folders, the blob ids as 40 lower-case hex digits (40 zeros when the
// file is missing on that side), and the kind 1 added, 2 deleted, 3 modified.
struct KvGitStrings {
    char** texts;
    int count;
};

// A file of a commit's tree.
struct KvGitFile {
    unsigned char id[20]; // blob id
    const char* path;     // relative to the repository, "/" between folders
    uint32_t size;        // content size in bytes (low 32 bits)
    KvGitFile* next;
};

// A commit of the history; the engine owns the list until the next Log call.
struct KvGitCommit {
    int64_t time;          // committer time, seconds since 1970 UTC
    int32_t offset;        // the committer's time zone, minutes east of UTC
    KvGitCommit* next;     // the next older commit of the list
    const char* message;   // first text: the commit message without trailing line ends
    const char* author;    // second text: the author's name
    KvGitFile* files;      // every file of the commit's tree, in tree order; null for an empty tree
    unsigned char id[20];  // commit id
};

// Asked when a remote wants credentials. attempt counts from 1 for one address within one operation;
// userFromUrl is the user name written in the address, or NULL. Answer 0 with *user and *password set
// to new C run-time strings (the engine frees them), 1 when no credentials are given, -1 when the user
// cancelled (the operation then fails with class 26).
typedef int (*KvGitCredentialCallback)(int attempt, const char* url, const char* userFromUrl, char** user,
                                       char** password);

// Progress text of a remote (length bytes, not zero-terminated). Answer 0 to go on; anything else stops
// the operation with class 26.
typedef int (*KvGitProgressCallback)(const char* text, int length);

struct KvGit {
    // Runs a git command line; argv[0] is ProgramName. Supported: "--git-dir=<repository> config <key>
    // <value>" (sets the value in the repository's own configuration). Answers 0 on success.
    virtual int RunCommand(int argc, const char* const* argv) = 0;
    // The class of the last failure (0 none) and, when message is not NULL, its text, valid until the
    // next operation.
    virtual int LastError(const char** message) = 0;
    // The text to pass as argv[0] of RunCommand.
    virtual const char* ProgramName() = 0;
    // Without a central: creates (or re-opens) the local repository with its branch "main". With a
    // central: creates the central as a bare repository (the repository argument is not used).
    virtual bool Init(const char* repository, const char* central) = 0;
    // Sets KvGitStatusFlag values into *flags (may be NULL). KVGIT_TO_MERGE and KVGIT_TO_PUSH compare
    // with what the last Clone fetched and are reported only when central is given.
    virtual bool Status(const char* repository, const char* central, int* flags) = 0;
    // The commits newest first, each before its parents whatever their dates say (dates order only the
    // commits that the parent links leave in any order); *commits null when there is none. mode 1: the first-parent line of
    // the local branch; 0: every commit reachable from the local branch; -1: as 0, plus the commits
    // fetched from the central and not merged yet.
    virtual bool Log(const char* repository, KvGitCommit** commits, int mode) = 0;
    // Stages every change of the work tree: new, modified and deleted files (ignored files excepted).
    virtual bool StageAll(const char* repository) = 0;
    // Commits the index on "main" with the identity of the repository's configuration.
    virtual bool Commit(const char* repository, const char* message) = 0;
    // Makes index and work tree equal to the last commit again: changes are undone and untracked files
    // removed (ignored files stay). A failure is only recorded for LastError.
    virtual void RestoreWorkTree(const char* repository) = 0;
    // Writes the bytes of the blob (40 hex digits) to the file, which the caller opened with "wb".
    virtual bool WriteBlob(const char* repository, const char* blobId, FILE* file) = 0;
    // The git blob id of a file's bytes; id is left unchanged when the file cannot be read.
    virtual bool HashFile(unsigned char id[20], const char* file) = 0;
    // Sets the remote "origin" to the central. Fails with class 3 when another remote is set already
    // (also when central is NULL and a remote is set).
    virtual bool SetRemote(const char* repository, const char* central) = 0;
    // Pushes "main" to the central (which becomes "origin" when none is set). Class 4 when the central
    // moved on or the local branch has no commit.
    virtual bool Push(const char* repository, const char* central) = 0;
    // Fetches the central's "main" into "origin/main" ("origin" becomes the central when none is set;
    // class 3 when another is set, class 12 for a folder that holds no repository). The work tree is
    // left alone: Merge brings the changes in, also into a repository without a commit. *changed lists
    // the files in which the fetched "main" differs from the one fetched before (all its files the
    // first time). progress may be NULL.
    virtual bool Clone(const char* repository, const char* central, KvGitStrings* changed,
                       KvGitProgressCallback progress) = 0;
    // Merges "origin/main" into "main": nothing, a fast-forward, or a merge commit. Files changed on both
    // sides take the central's version, or the local one when keepOurs is set. *changed lists the files
    // in which the new local commit differs from the one before.
    virtual bool Merge(const char* repository, KvGitStrings* changed, bool keepOurs) = 0;
    // Installs the credential callback for remotes (NULL: none).
    virtual void SetCredentialCallback(KvGitCredentialCallback callback) = 0;
    // Reads every object that the "main" of a folder central reaches (an address: nothing to do). Each
    // one missing or damaged there is written again from the repository when it holds it whole.
    // *damaged counts the objects found missing or damaged, *restored those written again; false only
    // when the check itself failed (the central cannot be opened). Added after the table's first
    // operations, which keep their places.
    virtual bool CheckCentral(const char* repository, const char* central, int* damaged, int* restored) = 0;

protected:
    ~KvGit() = default;
};
