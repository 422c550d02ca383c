// Path and file-search helpers of the plug-in's build.
#include "KvFileUtil.h"
#include <algorithm>
#include <string>
#include <vector>
#include <wchar.h>
#include "aced.h"
#include "acutil.h"
#include "rb.h"

namespace {

// Room for any path AutoCAD may answer, so that its length can be checked.
const size_t kLongPath = 32768;

// A dot counts only after the last separator. In C:\v1.2\plan the dot is at 5 and the last slash
// at 7, so the name has no extension.
bool hasExtension(const std::wstring& name)
{
    size_t dot = name.rfind(L'.');
    size_t slash = name.find_last_of(L"\\/");
    return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
}

// Accepts the extension with or without its dot: plan with dwg or .dwg gives plan.dwg. A null or
// empty extension leaves the name alone.
std::wstring withExtension(const wchar_t* name, const wchar_t* extension)
{
    std::wstring full(name);
    if (!hasExtension(full) && extension && *extension) {
        if (*extension != L'.')
            full += L'.';
        full += extension;
    }
    return full;
}

bool copyPath(wchar_t* buffer, size_t size, const std::wstring& path)
{
    // Equality is refused too, since the terminator needs a place: a size of 260 takes at most 259
    // characters.
    if (path.size() >= size) {
        buffer[0] = 0;
        return false;
    }
    wmemcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

// The first file of that name in the folders of a search path, or empty.
std::wstring firstHit(const std::wstring& searchPath, const std::wstring& fileName)
{
    UFILES* list = uGetFileNamesPath(searchPath.c_str(), fileName.c_str(), FILE_ATTRIBUTE_DIRECTORY);
    // Copied into a string before the list is released, as the name belongs to the list.
    std::wstring hit = list && list->name ? list->name : L"";
    uReleaseFileNames(list);
    return hit;
}

} // namespace

bool fnquote(wchar_t* path, size_t size)
{
    if (!path)
        return false;
    // The bounded length keeps an unterminated buffer from being read past its end; it yields
    // size, which the next test refuses.
    size_t length = wcsnlen(path, size);
    // Three extra places are two quotes and the terminator, so 260 characters hold a path of up to
    // 257.
    if (length + 3 > size)
        return false;
    // Source and target overlap, which wmemmove allows and wmemcpy does not.
    wmemmove(path + 1, path, length);
    path[0] = L'"';
    path[length + 1] = L'"';
    path[length + 2] = 0;
    return true;
}

wchar_t* fnslashdel(wchar_t* path)
{
    if (path && *path) {
        // The test for an empty path above keeps this subtraction from wrapping below zero.
        size_t last = wcslen(path) - 1;
        if (path[last] == L'\\' || path[last] == L'/')
            path[last] = 0;
    }
    return path;
}

int ifnFindFile(const wchar_t* name, wchar_t* buffer)
{
    if (!buffer)
        return RTERROR;
    buffer[0] = 0;
    std::vector<wchar_t> found(kLongPath);
    if (!name || acedFindFile(name, found.data(), found.size()) != RTNORM)
        return RTERROR;
    return copyPath(buffer, KV_MAX_PATH, found.data()) ? RTNORM : RTINPUTTRUNCATED;
}

bool ifnFindFileExt(wchar_t* buffer, const wchar_t* name, const wchar_t* extension)
{
    if (!buffer || !name)
        return false;
    // A null extension means .dwg, while an empty one adds nothing.
    std::wstring full = withExtension(name, extension ? extension : L".dwg");
    if (ifnFindFile(full.c_str(), buffer) == RTNORM)
        return true;
    // Also reached when a file was found but its path was too long; ifnFindFile has emptied the
    // buffer by then.
    copyPath(buffer, KV_MAX_PATH, full);
    return false;
}

int uFindFileInPath(wchar_t* buffer, const wchar_t* searchPath, const wchar_t* name, const wchar_t* extension,
                    int length)
{
    if (!buffer || !name || !*name)
        return 0;
    buffer[0] = 0;
    size_t size = length < 0 || length > KV_MAX_PATH ? KV_MAX_PATH : static_cast<size_t>(length);
    std::wstring full = withExtension(name, extension);
    size_t slash = full.find_last_of(L"\\/");
    std::wstring fileName = slash == std::wstring::npos ? full : full.substr(slash + 1);
    std::wstring hit;
    if (slash != std::wstring::npos)
        hit = firstHit(full.substr(0, slash + 1), fileName);
    if (hit.empty() && searchPath)
        hit = firstHit(searchPath, fileName);
    if (hit.empty() || !copyPath(buffer, size, hit))
        return 0;
    return static_cast<int>(hit.size());
}

int uFindFileAcad(wchar_t* buffer, const wchar_t* name, const wchar_t* extension, int length)
{
    resbuf support{};
    // The value is a union, so after a failure or for another type its text pointer is cleared;
    // otherwise the free below could receive something that is not a string.
    if (acedGetVar(L"ACADPREFIX", &support) != RTNORM || support.type != RTSTR)
        support.value.text = nullptr;
    int found = uFindFileInPath(buffer, support.value.text ? support.value.text : L"", name, extension, length);
    free(support.value.text); // AutoCAD's copy
    return found;
}

UFILES* uFileNameAt(UFILES* list, int n)
{
    for (; list && n > 0; --n)
        list = list->next;
    // If the list ends first, n is still above 0 and the answer is null; a negative n skips the
    // loop and also gives null.
    return n == 0 ? list : nullptr;
}

UFILES* uLastFileName(UFILES* list)
{
    while (list && list->next)
        list = list->next;
    return list;
}

int uCountFileNames(const UFILES* list)
{
    int n = 0;
    for (; list; list = list->next)
        ++n;
    return n;
}

void uSortFileNames(UFILES* list)
{
    // Whole entries move with their paths (times, sizes and ids stay with their files); the links
    // stay, so the caller's head still heads the whole list.
    std::vector<UFILES> entries;
    for (UFILES* entry = list; entry; entry = entry->next)
        entries.push_back(*entry);
    // Entries with equal paths keep their order, and a null name sorts as an empty one, ahead of
    // real paths.
    std::stable_sort(entries.begin(), entries.end(), [](const UFILES& a, const UFILES& b) {
        return wcscmp(a.name ? a.name : L"", b.name ? b.name : L"") < 0;
    });
    size_t i = 0;
    for (UFILES* entry = list; entry; entry = entry->next) {
        // Saved first because the assignment overwrites the link with that of the copied entry;
        // without restoring it the chain would follow the old order and could loop.
        UFILES* next = entry->next;
        *entry = entries[i++];
        entry->next = next;
    }
}
