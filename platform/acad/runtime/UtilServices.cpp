// The support-path file search and the user-break poll of the command line.
#include <cstdlib>
#include <cwchar>
#include "AdsValue.h"
#include "Runtime.h"
#include "acutil.h"

namespace kvutilrt {

bool isFile(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring fullPath(const std::wstring& path)
{
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    // A path that cannot be resolved is returned as given, and the file test then decides.
    if (!n) return path;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(n);
    return full;
}

// The support path (ACADPREFIX), as the session's variable holds it.
std::wstring supportPath()
{
    resbuf rb{};
    if (acedGetVar(L"ACADPREFIX", &rb) != RTNORM || rb.restype != kvrt::kRtStr) return {};
    std::wstring path = rb.resval.rstring ? rb.resval.rstring : L"";
    // acedGetVar hands over its own copy, which is released once the text has been taken.
    free(rb.resval.rstring);
    return path;
}

// The folders a bare or relative name is looked for in, after the current folder.
std::vector<std::wstring> searchFolders()
{
    std::vector<std::wstring> folders;
    std::wstring path = supportPath();
    // Splits at semicolons and skips empty parts: A;;B gives A at 0, nothing at 2 and B at 3, then
    // start becomes 5, past the size of 4, and the loop ends.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        if (end > start) folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    // Added last, so folders on the support path win over it.
    folders.push_back(kvrt::programFolder());
    return folders;
}

bool absolute(const std::wstring& name)
{
    // A drive colon or two leading backslashes count as absolute; a single leading backslash does
    // not, so such a name is also tried in the search folders.
    return name.size() > 1 && (name[1] == L':' || (name[0] == L'\\' && name[1] == L'\\'));
}

volatile LONG g_userBreak = 0;

} // namespace kvutilrt

int acedFindFile(const wchar_t* name, wchar_t* result, size_t length)
{
    if (!name || !*name || !result || !length) return RTERROR;
    result[0] = L'\0';
    std::wstring given(name);
    // Resolving the name as given covers the current folder, which therefore comes first.
    std::vector<std::wstring> candidates{kvutilrt::fullPath(given)};
    if (!kvutilrt::absolute(given))
        for (const std::wstring& folder : kvutilrt::searchFolders())
            candidates.push_back(kvutilrt::fullPath(folder + L"\\" + given));
    for (const std::wstring& candidate : candidates) {
        if (!kvutilrt::isFile(candidate)) continue;
        // A found file that does not fit ends the search with an empty result. Equal length is too
        // long as well, because the terminator needs a place.
        if (candidate.size() >= length) return RTERROR;
        wmemcpy(result, candidate.c_str(), candidate.size() + 1);
        return RTNORM;
    }
    return RTERROR;
}

int acedUsrBrk()
{
    // Reads and clears the flag in one atomic step, so a break is reported once; several breaks
    // set before a poll count as one.
    return InterlockedExchange(&kvutilrt::g_userBreak, 0) ? 1 : 0;
}

void kvstandin::setUserBreak()
{
    InterlockedExchange(&kvutilrt::g_userBreak, 1);
}
