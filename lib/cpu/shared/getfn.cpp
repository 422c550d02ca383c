// Paths and file names.
#include "getfn.h"
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

// The split buffers: process-wide, replaced on every fnsplit and freed by the building functions.
wchar_t* g_folder = nullptr;
wchar_t* g_base = nullptr;
wchar_t* g_ext = nullptr;

const size_t kMaxExt = 256;

// Nulls the pointers after freeing, so a second call does nothing and a part missing from the next
// name reads as NULL, not as the previous name's part.
void freeSplit()
{
    free(g_folder);
    free(g_base);
    free(g_ext);
    g_folder = g_base = g_ext = nullptr;
}

// Returns a malloc copy of the first n characters plus a terminator, or NULL when memory runs out;
// freeSplit releases it.
wchar_t* dupn(const wchar_t* text, size_t n)
{
    wchar_t* copy = static_cast<wchar_t*>(malloc((n + 1) * sizeof(wchar_t)));
    if (copy) {
        wmemcpy(copy, text, n);
        copy[n] = 0;
    }
    return copy;
}

// A colon counts as a separator because "C:" means the current folder of the drive while "C:\" is
// its root, so adding a backslash would change the meaning.
bool endsWithSeparator(const std::wstring& s)
{
    if (s.empty())
        return false;
    wchar_t c = s.back();
    return c == L'\\' || c == L'/' || c == L':';
}

void toBackslashes(std::wstring& s)
{
    for (wchar_t& c : s)
        if (c == L'/')
            c = L'\\';
}

// Copies text into out when it fits (terminator included), else empties out.
wchar_t* store(wchar_t* out, int size, const std::wstring& text)
{
    if (size <= 0)
        return out;
    if (text.size() + 1 > static_cast<size_t>(size)) {
        out[0] = 0;
        return out;
    }
    wmemcpy(out, text.c_str(), text.size() + 1);
    return out;
}

} // namespace

// The old parts are freed before name is read, so name must not point into the result of an
// earlier split. "C:\a\plan.v2.dwg" gives "C:\a\", "plan.v2" and "dwg".
int fnsplit(const wchar_t* name, wchar_t** folder, wchar_t** base, wchar_t** ext)
{
    freeSplit();
    int result = 0;
    if (name) {
        result = 1;
        std::wstring copy(name);
        toBackslashes(copy);
        size_t slash = copy.rfind(L'\\');
        size_t dot = copy.rfind(L'.');
        // Only a dot behind the last backslash starts an extension, so "C:\v1.2\plan" has none.
        // "plan." yields an empty extension, not NULL.
        if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) {
            std::wstring e = copy.substr(dot + 1, kMaxExt);
            g_ext = dupn(e.c_str(), e.size());
            // Leaves folder and base in the copy; slash stays a valid index because the dot lies
            // behind it.
            copy.resize(dot);
        }
        size_t folderEnd = 0;
        if (slash != std::wstring::npos)
            folderEnd = slash + 1;
        else {
            // Without a backslash a drive prefix is the folder: "C:plan" gives "C:" and "plan".
            size_t colon = copy.rfind(L':');
            if (colon != std::wstring::npos)
                folderEnd = colon + 1;
        }
        if (folderEnd)
            g_folder = dupn(copy.c_str(), folderEnd);
        if (copy.size() > folderEnd)
            g_base = dupn(copy.c_str() + folderEnd, copy.size() - folderEnd);
    }
    if (folder)
        *folder = g_folder;
    if (base)
        *base = g_base;
    if (ext)
        *ext = g_ext;
    return result;
}

// Joins the wanted parts from a fresh split. out is emptied before name is read, so the two must
// not be the same buffer.
wchar_t* fngetpbecpy(wchar_t* out, int size, const wchar_t* name, int parts, bool)
{
    if (!out)
        return nullptr;
    if (size > 0)
        out[0] = 0;
    std::wstring result;
    wchar_t *folder, *base, *ext;
    fnsplit(name, &folder, &base, &ext);
    if ((parts & FN_FOLDER) && folder)
        result += folder;
    if ((parts & FN_BASE) && base)
        result += base;
    if ((parts & FN_EXT) && ext) {
        result += L'.';
        result += ext;
    }
    // Freed only here, when result holds its own copy of the parts.
    freeSplit();
    toBackslashes(result);
    return store(out, size, result);
}

// With replace, "C:\a\plan.v2.dwg" and the extension "bak" become "C:\a\plan.bak", or
// "C:\a\plan.v2.bak" with keepDots. The new parts must not come from an earlier fnsplit, because
// splitting the buffer frees those strings.
wchar_t* fnsetpbecpy(wchar_t* buffer, const wchar_t* newFolder, const wchar_t* newBase, const wchar_t* newExt,
                     bool replace, bool keepDots, int size)
{
    if (!buffer)
        return nullptr;
    wchar_t *folder, *base, *ext;
    fnsplit(buffer, &folder, &base, &ext);
    std::wstring result;
    // An empty newFolder with replace removes the folder; no backslash is added then.
    if (newFolder && (!folder || replace)) {
        result = newFolder;
        if (!result.empty() && !endsWithSeparator(result))
            result += L'\\';
    } else if (folder)
        result = folder;

    std::wstring name;
    if (base && *base && (!newBase || !replace))
        name = base;
    else if (newBase)
        name = newBase;
    // The cut applies to a base name passed in as well as to a kept one.
    if (!keepDots) {
        size_t dot = name.find(L'.');
        if (dot != std::wstring::npos)
            name.resize(dot);
    }
    result += name;

    if (newExt && (!ext || replace)) {
        if (*newExt != L'.')
            result += L'.';
        result += newExt;
    } else if (ext) {
        result += L'.';
        result += ext;
    }
    toBackslashes(result);
    freeSplit();
    return store(buffer, size, result);
}

wchar_t* fnslashadd(wchar_t* buffer, int size)
{
    if (!buffer || !*buffer)
        return buffer;
    size_t len = wcslen(buffer);
    wchar_t c = buffer[len - 1];
    if (c == L'\\' || c == L'/' || c == L':')
        return buffer;
    // Room is needed for the backslash and the terminator: with size 260, a text of 258 characters
    // still fits and one of 259 stays unchanged.
    if (len + 2 > static_cast<size_t>(size))
        return buffer;
    buffer[len] = L'\\';
    buffer[len + 1] = 0;
    return buffer;
}

wchar_t* fnbackslashes(wchar_t* buffer)
{
    if (buffer)
        for (wchar_t* p = buffer; *p; ++p)
            if (*p == L'/')
                *p = L'\\';
    return buffer;
}

CString fngetpbe(const wchar_t* name, int parts, bool, bool)
{
    if (!name || !*name)
        return CString();
    // The selected parts together are never longer than the name itself, so this size cannot make
    // the result come back empty.
    std::wstring buffer(wcslen(name) + 2, L'\0');
    fngetpbecpy(buffer.data(), static_cast<int>(buffer.size()), name, parts);
    return CString(buffer.c_str());
}

void fnsetpbe(CString* name, const wchar_t* folder, const wchar_t* base, const wchar_t* ext, bool replace,
              bool keepDots)
{
    if (!name)
        return;
    // The old name and all new parts might end up in the result; the extra 4 covers an added
    // backslash, an added dot and the terminator.
    size_t size = name->GetLength() + (folder ? wcslen(folder) : 0) + (base ? wcslen(base) : 0) +
                  (ext ? wcslen(ext) : 0) + 4;
    if (size < KV_MAX_PATH)
        size = KV_MAX_PATH;
    std::wstring buffer(size, L'\0');
    wcscpy(buffer.data(), name->GetString());
    fnsetpbecpy(buffer.data(), folder, base, ext, replace, keepDots, static_cast<int>(size));
    *name = buffer.c_str();
}

CString fnpathset(const wchar_t* path, bool trailing, wchar_t)
{
    if (!path || !*path)
        return CString();
    std::wstring p(path, wcsnlen(path, KV_MAX_PATH));
    toBackslashes(p);
    // Slashes were converted first, so a final '/' is recognised here too.
    if (trailing) {
        if (!endsWithSeparator(p))
            p += L'\\';
    } else if (!p.empty() && p.back() == L'\\')
        p.pop_back();
    return CString(p.c_str());
}

CString fnsc(const CString& path, bool toForward)
{
    CString result(path);
    if (toForward)
        result.Replace(L'\\', L'/');
    else
        result.Replace(L'/', L'\\');
    return result;
}
