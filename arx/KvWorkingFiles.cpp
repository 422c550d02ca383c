/*
 * Turns a drawing's path into the folder and file names used for the hand-over, makes that folder
 * on disk, and tells whether a path runs through a cloud or central folder. WorkingFileName goes
 * through PrepareWorkingFolder first, so a name is answered only once its folder exists; both take
 * the folder from DxfFolder. The cloud test stands apart and reads its markers anew on each call.
 */
#include "KvWorkingFiles.h"

#include <windows.h>
#include <cwctype>

#include "KvSettings.h"

namespace {

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = wchar_t(std::towlower(c));
    return text;
}

std::wstring FolderOf(const std::wstring& path)
{
    // The closing separator stays on the result. A bare file name gives an empty folder, which
    // PrepareWorkingFolder turns into false.
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring DxfFolder(const std::wstring& drawing)
{
    std::wstring folder = FolderOf(drawing);
    if (folder.empty())
        return std::wstring();
    size_t at = Lower(folder).find(L"\\.dx\\");
    std::wstring work = at == std::wstring::npos ? folder + L".dx\\" : folder.substr(0, at + 5);
    return work + L"dxf\\";
}

bool MakeFolder(const std::wstring& folder)
{
    // CreateDirectoryW makes one level at a time, so parents come first. Starting at 3 skips the
    // root of C:\, and the closing backslash is what gets the last folder made.
    for (size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1)) {
        std::wstring part = folder.substr(0, at);
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

std::wstring CentralMarkers()
{
    CString value;
    // A stored text of more than 1023 characters also falls back to the default list.
    std::wstring markers = ReadSettingString(L"KvCentrals", &value, 1023)
                               ? std::wstring(value.GetString())
                               : L"\\DC\\ACCDocs\\;\\DC\\ADrive\\;\\DC\\Fusion\\;\\OneDrive\\";
    for (wchar_t& c : markers)
        if (c == L'/')
            c = L'\\';
    return markers;
}

} // namespace

bool PrepareWorkingFolder(const std::wstring& drawing)
{
    std::wstring folder = DxfFolder(drawing);
    return !folder.empty() && MakeFolder(folder);
}

std::wstring WorkingFileName(const std::wstring& drawing, const wchar_t* suffix, const wchar_t* extension,
                             bool setAside)
{
    if (!PrepareWorkingFolder(drawing))
        return std::wstring();
    std::wstring name = drawing.substr(FolderOf(drawing).size());
    // Searched in the name alone, so a dot in a folder name does not count; "a.b.dwg" becomes
    // "a.b".
    size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name.resize(dot);
    std::wstring full = DxfFolder(drawing) + name + suffix + extension;
    // An earlier ".old" file is replaced. If the move fails, no name is given, so the existing
    // file is not overwritten.
    if (setAside && GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES &&
        !MoveFileExW(full.c_str(), (full + L".old").c_str(), MOVEFILE_REPLACE_EXISTING))
        return std::wstring();
    return full;
}

bool IsCloudOrCentral(const std::wstring& path)
{
    std::wstring lower = Lower(path), markers = CentralMarkers();
    // Start reaches size + 1 only after the last field, which needs no semicolon behind it.
    for (size_t start = 0; start <= markers.size();) {
        size_t semi = markers.find(L';', start);
        std::wstring field = markers.substr(start, semi == std::wstring::npos ? std::wstring::npos : semi - start);
        start = semi == std::wstring::npos ? markers.size() + 1 : semi + 1;
        // Left in, an empty field would become a lone backslash and match nearly any path.
        if (field.empty())
            continue;
        // The closing backslash makes the marker end at a whole folder name: "\Work" does not
        // match "\Workshop\".
        if (field.back() != L'\\')
            field += L'\\';
        if (lower.find(Lower(field)) != std::wstring::npos)
            return true;
    }
    return false;
}
