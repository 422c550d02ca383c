// Owns one libgit2 object and frees it with its own free function.
#pragma once

#include <git2.h>

// Ties the life of a C object to a scope. The free function is a template argument, so a handle
// holds nothing but the pointer, and each alias pairs a type with its function at compile time.
// Creating calls write through out(), later calls borrow the pointer with get(), and reset() or
// the destructor frees it.
template <typename T, void (*Free)(T*)>
class GitHandle {
public:
    GitHandle() = default;
    ~GitHandle() { reset(); }
    // A copy would hold the same pointer, and the object would be freed twice.
    GitHandle(const GitHandle&) = delete;
    GitHandle& operator=(const GitHandle&) = delete;

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // The slot for a libgit2 call that creates the object; frees the one held before.
    T** out()
    {
        reset();
        return &m_p;
    }
    void reset()
    {
        if (m_p)
            Free(m_p);
        // Cleared after the free, so that a further reset or the destructor finds nothing left to
        // free.
        m_p = nullptr;
    }

private:
    T* m_p = nullptr;
};

using RepositoryHandle = GitHandle<git_repository, git_repository_free>;
using CommitHandle = GitHandle<git_commit, git_commit_free>;
using TreeHandle = GitHandle<git_tree, git_tree_free>;
using IndexHandle = GitHandle<git_index, git_index_free>;
using ReferenceHandle = GitHandle<git_reference, git_reference_free>;
using RemoteHandle = GitHandle<git_remote, git_remote_free>;
using BlobHandle = GitHandle<git_blob, git_blob_free>;
using ConfigHandle = GitHandle<git_config, git_config_free>;
using SignatureHandle = GitHandle<git_signature, git_signature_free>;
using DiffHandle = GitHandle<git_diff, git_diff_free>;
using RevwalkHandle = GitHandle<git_revwalk, git_revwalk_free>;
using OdbHandle = GitHandle<git_odb, git_odb_free>;
using AnnotatedCommitHandle = GitHandle<git_annotated_commit, git_annotated_commit_free>;
using StatusListHandle = GitHandle<git_status_list, git_status_list_free>;
using ConflictIteratorHandle = GitHandle<git_index_conflict_iterator, git_index_conflict_iterator_free>;
