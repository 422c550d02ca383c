// Loose object files: read whole, and checked against their id with a bounded inflate of our own
// (libgit2 is not trusted with a truncated file: it must not be asked to read one).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include <git2.h>

namespace gitloose {

// The bytes of a file; false with the Windows error.
bool readWhole(const std::wstring& path, std::string& bytes, DWORD& error);
// Whether the bytes of a loose object file inflate to the object that id names.
bool looseMatches(const std::string& bytes, const git_oid& id);

// The size and time of a file.
struct FileFacts {
    uint64_t size = 0, time = 0;
    bool operator==(const FileFacts& other) const { return size == other.size && time == other.time; }
};
bool factsOf(const std::wstring& path, FileFacts* facts);

// The loose files of a folder central known whole (checked, or sent whole by this repository's push),
// by hex id with their size and time when they were: a record in the local repository's git folder
// (".git\kv-central-checked"), so that a file is read again only when it changed.
using Checked = std::unordered_map<std::string, FileFacts>;
std::wstring checkedRecord(git_repository* local);
void loadChecked(const std::wstring& record, Checked* checked);
void saveChecked(const std::wstring& record, const Checked& checked);

} // namespace gitloose
