// Private helpers of the worksharing sources: the git engine slot and the small conversions between
// the engine's UTF-8 texts and the library's wide ones.
#pragma once

#include "kvafx.h"
#include "KvGit.h"

namespace workshare {

// The loaded engine (CiMoxelDwgEngine::m_pgit), loading it on first use; null after a reported failure.
KvGit* gitEngine();
// The engine when it is already loaded, else null (operations that must not load it).
KvGit* gitLoaded();

inline CStringA utf8(const wchar_t* text)
{
    return CStringA(CW2A(text ? text : L"", CP_UTF8));
}

inline CString wide(const char* text)
{
    return CString(CA2W(text ? text : "", CP_UTF8));
}

// A folder path without its one trailing backslash, as the engine takes repositories and centrals.
inline CStringA repoArg(const wchar_t* folder)
{
    CString path = folder ? folder : L"";
    if (!path.IsEmpty() && path[path.GetLength() - 1] == L'\\')
        path.Truncate(path.GetLength() - 1);
    return utf8(path);
}

// A changed-file list handed over by the engine, freed with the C run-time as the engine asks.
struct OwnedStrings {
    KvGitStrings list{};
    OwnedStrings() = default;
    OwnedStrings(const OwnedStrings&) = delete;
    OwnedStrings& operator=(const OwnedStrings&) = delete;
    ~OwnedStrings() { release(); }
    void release()
    {
        for (int i = 0; i < list.count; ++i)
            free(list.texts[i]);
        free(list.texts);
        list = KvGitStrings{};
    }
};

} // namespace workshare
