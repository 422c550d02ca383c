#include "GitCentralCheck.h"

#include <windows.h>


#include "GitChanges.h"
#include "GitLoose.h"

namespace {

std::wstring wide(const std::string& text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    return out;
}

// A folder of a git_buf, ending in a separator; the buffer is emptied.
std::wstring folderOf(git_buf& path)
{
    std::wstring folder = wide(path.ptr ? path.ptr : "");
    git_buf_dispose(&path);
    if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

bool isAddress(const std::string& central)
{
    return central.compare(0, 7, "http://") == 0 || central.compare(0, 8, "https://") == 0;
}

} // namespace

int GitCentralCheck::run(const std::string& central, int* damaged, int* restored)
{
    *damaged = *restored = 0;
    if (isAddress(central))
        return 0; // a server keeps its own objects whole
    int rc = git_repository_open_ext(m_central.out(), central.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
    if (rc < 0)
        return rc;
    git_oid main;
    if ((rc = git_reference_name_to_id(&main, m_central.get(), GitRepository::kBranch)) == GIT_ENOTFOUND) {
        git_error_clear(); // nothing shared yet
        return 0;
    }
    git_buf objects = GIT_BUF_INIT;
    if (rc < 0 || (rc = git_repository_odb(m_localOdb.out(), m_repo.get())) < 0 ||
        (rc = git_repository_odb(m_centralOdb.out(), m_central.get())) < 0 ||
        (rc = git_repository_item_path(&objects, m_central.get(), GIT_REPOSITORY_ITEM_OBJECTS)) < 0)
        return rc;
    m_objects = folderOf(objects);
    if ((rc = git_repository_item_path(&objects, m_repo.get(), GIT_REPOSITORY_ITEM_OBJECTS)) < 0)
        return rc;
    m_localObjects = folderOf(objects);
    gitloose::loadChecked(gitloose::checkedRecord(m_repo.get()), &m_checked);
    m_pending.push_back({main, GIT_OBJECT_COMMIT});
    while (!m_pending.empty() && rc >= 0) {
        auto [id, type] = m_pending.back();
        m_pending.pop_back();
        if (m_visited.insert(GitChanges::hex(id)).second)
            rc = visit(id, type);
    }
    if (rc < 0)
        return rc;
    // Only the files of this check are kept: the record holds no more than the central's loose blobs.
    gitloose::Checked seen;
    for (const auto& [hex, facts] : m_checked)
        if (m_visited.count(hex))
            seen[hex] = facts;
    gitloose::saveChecked(gitloose::checkedRecord(m_repo.get()), seen);
    *damaged = m_damaged;
    *restored = m_restored;
    return 0;
}

int GitCentralCheck::visit(const git_oid& id, git_object_t type)
{
    bool whole = false;
    int rc = check(id, type, &whole);
    if (rc == 0 && !whole) {
        m_damaged++;
        if ((rc = restore(id)) < 0)
            return rc;
        if ((rc = check(id, type, &whole)) < 0)
            return rc;
        if (!whole)
            return 0; // what it names stays unknown: the member who has it must send it
        m_restored++;
    }
    return rc < 0 ? rc : follow(id, type);
}

// Whether the central's copy of the object reads back as itself (a blob checked before and unchanged
// since is not read again).
int GitCentralCheck::check(const git_oid& id, git_object_t type, bool* whole)
{
    const std::string hex = GitChanges::hex(id);
    gitloose::FileFacts facts;
    const bool loose = looseFacts(id, &facts);
    auto known = m_checked.find(hex);
    if (type == GIT_OBJECT_BLOB && loose && known != m_checked.end() && known->second == facts) {
        *whole = true;
        return 0;
    }
    if (loose) {
        // Inflated here, bounded, and hashed against its id: a truncated or changed file fails.
        std::string bytes;
        DWORD error = 0;
        *whole = gitloose::readWhole(looseFile(id), bytes, error) && gitloose::looseMatches(bytes, id);
        if (*whole && type == GIT_OBJECT_BLOB)
            m_checked[hex] = facts;
        return 0;
    }
    // Not loose: in a pack of the central's (another git packed it), or missing.
    GitHandle<git_odb_object, git_odb_object_free> object;
    *whole = git_odb_read(object.out(), m_centralOdb.get(), &id) == 0 && git_odb_object_type(object.get()) == type;
    git_error_clear();
    return 0;
}

// Writes the object into the central again from the local repository, when it has the object whole:
// its loose file as it is (checked first), or what its database reads from a pack.
int GitCentralCheck::restore(const git_oid& id)
{
    const std::string hex = GitChanges::hex(id);
    const std::wstring name = wide(hex.substr(0, 2)) + L"\\" + wide(hex.substr(2));
    const std::wstring file = m_objects + name;
    std::string bytes;
    DWORD error = 0;
    const bool loose = gitloose::readWhole(m_localObjects + name, bytes, error);
    if (loose && !gitloose::looseMatches(bytes, id))
        return 0; // damaged here as well
    GitHandle<git_odb_object, git_odb_object_free> object;
    if (!loose && git_odb_read(object.out(), m_localOdb.get(), &id) < 0) {
        git_error_clear();
        return 0;
    }
    // The damaged file goes first: the central's database would take it for the object.
    if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(file.c_str()))
        return 0;
    if (loose) {
        CreateDirectoryW((m_objects + wide(hex.substr(0, 2))).c_str(), nullptr);
        const std::wstring temp = file + L".kvtmp";
        HANDLE out = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD done = 0;
        bool ok = out != INVALID_HANDLE_VALUE &&
                  WriteFile(out, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size() &&
                  FlushFileBuffers(out);
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        if (!ok || !MoveFileExW(temp.c_str(), file.c_str(), 0))
            DeleteFileW(temp.c_str());
        return 0;
    }
    git_oid written;
    if (git_odb_write(&written, m_centralOdb.get(), git_odb_object_data(object.get()), git_odb_object_size(object.get()),
                      git_odb_object_type(object.get())) < 0)
        git_error_clear();
    git_odb_refresh(m_centralOdb.get());
    return 0;
}

int GitCentralCheck::follow(const git_oid& id, git_object_t type)
{
    if (type == GIT_OBJECT_COMMIT) {
        CommitHandle commit;
        int rc = git_commit_lookup(commit.out(), m_central.get(), &id);
        if (rc < 0)
            return rc;
        m_pending.push_back({*git_commit_tree_id(commit.get()), GIT_OBJECT_TREE});
        for (unsigned i = 0, n = git_commit_parentcount(commit.get()); i < n; ++i)
            m_pending.push_back({*git_commit_parent_id(commit.get(), i), GIT_OBJECT_COMMIT});
        return 0;
    }
    if (type != GIT_OBJECT_TREE)
        return 0;
    TreeHandle tree;
    int rc = git_tree_lookup(tree.out(), m_central.get(), &id);
    if (rc < 0)
        return rc;
    for (size_t i = 0, n = git_tree_entrycount(tree.get()); i < n; ++i) {
        const git_tree_entry* entry = git_tree_entry_byindex(tree.get(), i);
        const git_object_t kind = git_tree_entry_type(entry);
        if (kind == GIT_OBJECT_TREE || kind == GIT_OBJECT_BLOB)
            m_pending.push_back({*git_tree_entry_id(entry), kind});
    }
    return 0;
}

std::wstring GitCentralCheck::looseFile(const git_oid& id) const
{
    const std::string hex = GitChanges::hex(id);
    return m_objects + wide(hex.substr(0, 2)) + L"\\" + wide(hex.substr(2));
}

bool GitCentralCheck::looseFacts(const git_oid& id, gitloose::FileFacts* facts) const
{
    return gitloose::factsOf(looseFile(id), facts);
}
