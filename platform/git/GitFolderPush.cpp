#include "GitFolderPush.h"

#include <windows.h>

#include <climits>
#include <cstdlib>

#include "GitError.h"
#include "GitLoose.h"

namespace {

// Loose object files that an interrupted copy leaves behind carry git's own temporary prefix, which
// its garbage collection removes and its consistency check passes over.
const wchar_t kTempPrefix[] = L"tmp_obj_";

std::wstring wide(const char* text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    return out;
}

int objectFolder(git_repository* repo, std::wstring& folder)
{
    git_buf path = GIT_BUF_INIT;
    int rc = git_repository_item_path(&path, repo, GIT_REPOSITORY_ITEM_OBJECTS);
    if (rc == 0) {
        folder = wide(path.ptr);
        if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\')
            folder += L'\\';
    }
    git_buf_dispose(&path);
    return rc;
}

std::string utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// What a user can do about a failed write into the central: the usual causes said in words.
std::string reasonOf(DWORD code)
{
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "the disk of the central workshare is full";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
        return "no permission to write into the central workshare (it is read-only for you)";
    default:
        return "Windows error " + std::to_string(code);
    }
}

int osFailure(const char* what, const std::wstring& path, DWORD code)
{
    return GitError::fail(GIT_ERROR_OS, std::string("could not ") + what + " " + utf8(path) + ": " + reasonOf(code));
}

} // namespace

int GitFolderPush::run(const std::string& central)
{
    git_oid ours, theirs;
    int rc = git_reference_name_to_id(&ours, m_repo.get(), GitRepository::kBranch);
    if (rc == GIT_ENOTFOUND)
        return GitError::fail(GIT_ERROR_REFERENCE, "src refspec 'refs/heads/main' does not match any existing object");
    if (rc < 0 ||
        (rc = git_repository_open_ext(m_central.out(), central.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr)) < 0)
        return rc;
    if (!git_repository_is_bare(m_central.get()))
        return GitError::fail(GIT_ERROR_INVALID, "the central workshare is no bare repository: " + central);
    rc = git_reference_name_to_id(&theirs, m_central.get(), GitRepository::kBranch);
    bool hasTheirs = rc == 0;
    if (rc == GIT_ENOTFOUND)
        git_error_clear();
    else if (rc < 0)
        return rc;

    if (!hasTheirs || !git_oid_equal(&ours, &theirs)) {
        ConfigHandle config;
        int fsync = 0;
        if ((rc = git_repository_odb(m_localOdb.out(), m_repo.get())) < 0 ||
            (rc = git_repository_odb(m_centralOdb.out(), m_central.get())) < 0 ||
            (rc = objectFolder(m_repo.get(), m_localObjects)) < 0 ||
            (rc = objectFolder(m_central.get(), m_centralObjects)) < 0 ||
            (rc = git_repository_config_snapshot(config.out(), m_central.get())) < 0)
            return rc;
        // The central's own setting, as its object database applies it to what it writes itself.
        if (git_config_get_bool(&fsync, config.get(), "core.fsyncObjectFiles") < 0)
            git_error_clear();
        m_fsync = fsync != 0;
        if ((hasTheirs && (rc = checkFastForward(ours, theirs)) < 0) ||
            (rc = collect(ours, hasTheirs ? &theirs : nullptr)) < 0 || (rc = sendAll()) < 0 ||
            (rc = moveMain(ours, hasTheirs ? &theirs : nullptr)) < 0)
            return rc;
        rememberSent();
    }
    ReferenceHandle tracking;
    return git_reference_create(tracking.out(), m_repo.get(), GitRepository::kTracking, &ours, 1, "update by push");
}

int GitFolderPush::checkFastForward(const git_oid& ours, const git_oid& theirs)
{
    // A central commit that we never fetched is work of others that a merge must take in first.
    if (!git_odb_exists(m_localOdb.get(), &theirs))
        return GIT_ENONFASTFORWARD;
    int rc = git_graph_descendant_of(m_repo.get(), &ours, &theirs);
    return rc < 0 ? rc : rc == 1 ? 0 : GIT_ENONFASTFORWARD;
}

int GitFolderPush::collect(const git_oid& ours, const git_oid* theirs)
{
    int rc = 0;
    if (theirs) {
        CommitHandle commit;
        if ((rc = git_commit_lookup(commit.out(), m_repo.get(), theirs)) < 0 ||
            (rc = markKnown(*git_commit_tree_id(commit.get()))) < 0)
            return rc;
    }
    RevwalkHandle walk;
    if ((rc = git_revwalk_new(walk.out(), m_repo.get())) < 0 ||
        (rc = git_revwalk_sorting(walk.get(), GIT_SORT_TOPOLOGICAL | GIT_SORT_REVERSE)) < 0 ||
        (rc = git_revwalk_push(walk.get(), &ours)) < 0 || (theirs && (rc = git_revwalk_hide(walk.get(), theirs)) < 0))
        return rc;
    git_oid id;
    while ((rc = git_revwalk_next(&id, walk.get())) == 0) {
        CommitHandle commit;
        if ((rc = git_commit_lookup(commit.out(), m_repo.get(), &id)) < 0 ||
            (rc = addTree(*git_commit_tree_id(commit.get()))) < 0)
            return rc;
        m_commits.push_back(id);
    }
    if (rc != GIT_ITEROVER)
        return rc;
    git_error_clear();
    return 0;
}

int GitFolderPush::markKnown(const git_oid& treeId)
{
    if (!m_known.insert(treeId).second)
        return 0;
    TreeHandle tree;
    int rc = git_tree_lookup(tree.out(), m_repo.get(), &treeId);
    for (size_t i = 0, n = rc < 0 ? 0 : git_tree_entrycount(tree.get()); i < n && rc >= 0; ++i) {
        const git_tree_entry* entry = git_tree_entry_byindex(tree.get(), i);
        if (git_tree_entry_type(entry) == GIT_OBJECT_TREE)
            rc = markKnown(*git_tree_entry_id(entry));
        else
            m_known.insert(*git_tree_entry_id(entry));
    }
    return rc;
}

int GitFolderPush::addTree(const git_oid& treeId)
{
    if (m_known.count(treeId) || !m_queued.insert(treeId).second)
        return 0;
    TreeHandle tree;
    int rc = git_tree_lookup(tree.out(), m_repo.get(), &treeId);
    for (size_t i = 0, n = rc < 0 ? 0 : git_tree_entrycount(tree.get()); i < n && rc >= 0; ++i) {
        const git_tree_entry* entry = git_tree_entry_byindex(tree.get(), i);
        const git_oid* id = git_tree_entry_id(entry);
        git_object_t type = git_tree_entry_type(entry);
        if (type == GIT_OBJECT_TREE)
            rc = addTree(*id);
        else if (type == GIT_OBJECT_BLOB && !m_known.count(*id) && m_queued.insert(*id).second)
            m_blobs.push_back(*id);
    }
    if (rc >= 0)
        m_trees.push_back(treeId); // after every tree it holds
    return rc;
}

int GitFolderPush::sendAll()
{
    for (const std::vector<git_oid>* list : {&m_blobs, &m_trees, &m_commits})
        for (const git_oid& id : *list)
            if (int rc = send(id); rc < 0)
                return rc;
    return 0;
}

int GitFolderPush::send(const git_oid& id)
{
    // Already there: sent by an earlier push that stopped before it moved "main", or by another user.
    if (git_odb_exists_ext(m_centralOdb.get(), &id, GIT_ODB_LOOKUP_NO_REFRESH) == 1)
        return 0;
    bool copied = false;
    int rc = copyLoose(id, copied);
    if (rc < 0 || copied)
        return rc;
    // Packed here (fetched, or packed by another git): written again through the central's database.
    GitHandle<git_odb_object, git_odb_object_free> object;
    git_oid written;
    if ((rc = git_odb_read(object.out(), m_localOdb.get(), &id)) < 0)
        return rc;
    return git_odb_write(&written, m_centralOdb.get(), git_odb_object_data(object.get()),
                         git_odb_object_size(object.get()), git_odb_object_type(object.get()));
}

int GitFolderPush::copyLoose(const git_oid& id, bool& copied)
{
    char hex[GIT_OID_HEXSZ + 1];
    git_oid_tostr(hex, sizeof hex, &id);
    std::wstring name = wide(hex);
    std::wstring folder = name.substr(0, 2), file = name.substr(2);
    std::string bytes;
    DWORD error = 0;
    if (!gitloose::readWhole(m_localObjects + folder + L"\\" + file, bytes, error)) {
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return 0;
        return osFailure("read", m_localObjects + folder + L"\\" + file, error);
    }
    // A damaged local file must not reach the central, where every user would fetch it.
    if (!gitloose::looseMatches(bytes, id))
        return GitError::fail(GIT_ERROR_ODB, std::string("the local object ") + hex + " is damaged");

    std::wstring target = m_centralObjects + folder;
    if (!CreateDirectoryW(target.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return osFailure("create", target, GetLastError());
    static LONG counter = 0;
    std::wstring temp = target + L"\\" + kTempPrefix + std::to_wstring(GetCurrentProcessId()) + L"_" +
                        std::to_wstring(InterlockedIncrement(&counter)) + L"_" + file.substr(0, 8);
    HANDLE out = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return osFailure("create", temp, GetLastError());
    DWORD done = 0;
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size(); at += done)
        ok = WriteFile(out, bytes.data() + at, DWORD(bytes.size() - at), &done, nullptr) != 0;
    if (ok && m_fsync)
        ok = FlushFileBuffers(out) != 0;
    error = ok ? 0 : GetLastError();
    CloseHandle(out);
    // The object appears under its name only whole; the same object put there meanwhile is as good.
    if (ok && !MoveFileExW(temp.c_str(), (target + L"\\" + file).c_str(), 0)) {
        error = GetLastError();
        ok = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    }
    if (error)
        DeleteFileW(temp.c_str());
    if (!ok)
        return osFailure("write", target + L"\\" + file, error);
    copied = true;
    m_sent.push_back({std::string(hex), target + L"\\" + file});
    return 0;
}

// The files this push sent were checked against their ids before: the central check need not read
// them again (GitCentralCheck).
void GitFolderPush::rememberSent() const
{
    if (m_sent.empty())
        return;
    const std::wstring record = gitloose::checkedRecord(m_repo.get());
    gitloose::Checked checked;
    gitloose::loadChecked(record, &checked);
    for (const auto& [hex, path] : m_sent) {
        gitloose::FileFacts facts;
        if (gitloose::factsOf(path, &facts))
            checked[hex] = facts;
    }
    gitloose::saveChecked(record, checked);
}

int GitFolderPush::moveMain(const git_oid& ours, const git_oid* theirs)
{
    // Compared and set under the central's reference lock: a push of another user in between wins.
    // Another user's push holds the lock for a moment: waited for up to two seconds, as local writes
    // wait; a lock still there after that was left by a sync that was ended (its text says so).
    int rc = GIT_ELOCKED;
    for (int tries = 0; rc == GIT_ELOCKED && tries <= 20; ++tries) {
        if (tries) {
            git_error_clear();
            Sleep(100);
        }
        ReferenceHandle main;
        rc = theirs ? git_reference_create_matching(main.out(), m_central.get(), GitRepository::kBranch, &ours, 1,
                                                    theirs, nullptr)
                    : git_reference_create(main.out(), m_central.get(), GitRepository::kBranch, &ours, 0, nullptr);
    }
    if (rc == GIT_EMODIFIED || rc == GIT_EEXISTS) {
        git_error_clear();
        return GIT_ENONFASTFORWARD;
    }
    return rc;
}
