// The names a folder holds, for tests that check what a run left behind. Header-only, so that
// programs with their own entry (the fuzz check) can use it too.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kvtest {

// The names in a folder (path with a trailing backslash), sorted; never "." or "..", and
// sub-folders only when withFolders is set.
inline std::vector<std::wstring> namesInFolder(const std::wstring& folder, bool withFolders)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((folder + L"*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L"..") && (withFolders || !isFolder))
            names.push_back(data.cFileName);
    } while (FindNextFileW(h, &data));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kvtest
