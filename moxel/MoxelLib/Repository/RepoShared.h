// Helpers shared by the repository sources. Private to them.
#pragma once

#include "kvafx.h"

#include <string>

namespace kvrepo {

// A file or folder at the path; a null or empty path names none.
inline bool exists(const wchar_t* path)
{
    return path && *path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// A text as UTF-8, the git engine's text form.
inline std::string utf8(const CString& text)
{
    return std::string(CW2A(text, CP_UTF8));
}

} // namespace kvrepo
