// Loose object files: read whole, and checked against their id with a bounded inflate of our own
// (libgit2 is not trusted with a truncated file: it must not be asked to read one).
#pragma once

#include <windows.h>

#include <string>

#include <git2.h>

namespace gitloose {

// The bytes of a file; false with the Windows error.
bool readWhole(const std::wstring& path, std::string& bytes, DWORD& error);
// Whether the bytes of a loose object file inflate to the object that id names.
bool looseMatches(const std::string& bytes, const git_oid& id);

} // namespace gitloose
