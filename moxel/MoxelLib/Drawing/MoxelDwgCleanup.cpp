// Working-folder cleanup: moves working folders that have not been written to for a number of days to
// the recycle bin, one folder per idle call, or all at once.
#include "CiMoxelDwgEngine.h"
#include "CiDxRepo.h"
#include "PrintMessage.h"
#include "ifu.h"

#include <vector>

namespace {

const wchar_t* const kSection = L"DxSettings";
const wchar_t* const kList = L"KvDotDxList";

// Index into the cleanup list; lives for the process.
int g_cursor = 0;

bool isHex(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

bool isMd5Name(const wchar_t* name)
{
    if (wcslen(name) != 5)
        return false;
    for (int i = 0; i < 5; i++)
        if (!isHex(name[i]))
            return false;
    return true;
}

std::vector<CString> split(const CString& text)
{
    std::vector<CString> fields;
    if (text.IsEmpty())
        return fields;
    int start = 0;
    for (;;) {
        int semi = text.Find(L';', start);
        if (semi < 0) {
            fields.push_back(text.Mid(start));
            return fields;
        }
        fields.push_back(text.Mid(start, semi - start));
        start = semi + 1;
    }
}

CString join(const std::vector<CString>& fields)
{
    CString text;
    for (size_t i = 0; i < fields.size(); i++) {
        if (i)
            text += L';';
        text += fields[i];
    }
    return text;
}

bool exists(const CString& path)
{
    return !path.IsEmpty() && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

CString withoutBackslash(CString folder)
{
    while (folder.GetLength() > 3 && folder[folder.GetLength() - 1] == L'\\')
        folder.Truncate(folder.GetLength() - 1);
    return folder;
}

// A working folder ("...\.dx\") or an MD5-named folder ("...\0a1b2\").
bool isCleanupFolder(const CString& entry)
{
    CString lower = entry;
    lower.MakeLower();
    CString dx = CString(L"\\") + CiDxRepo::dxdir + L"\\";
    if (lower.GetLength() >= dx.GetLength() && lower.Right(dx.GetLength()) == dx)
        return true;
    int n = entry.GetLength();
    return n >= 7 && entry[n - 7] == L'\\' && entry[n - 1] == L'\\' && isMd5Name(entry.Mid(n - 6, 5));
}

// Newest last-write time of every file below the folder; 0 when it holds no files.
unsigned __int64 newestWrite(const CString& folder)
{
    unsigned __int64 newest = 0;
    UFILES* list = uGetFileNamesDir(folder, L"*", FILE_ATTRIBUTE_DIRECTORY, true, nullptr);
    for (UFILES* f = list; f; f = f->next) {
        if (f->attributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        unsigned __int64 t = ((unsigned __int64)f->lastWriteTime.dwHighDateTime << 32) | f->lastWriteTime.dwLowDateTime;
        if (t > newest)
            newest = t;
    }
    uReleaseFileNames(list);
    return newest;
}

} // namespace

bool CiMoxelDwgEngine::DotDxCleanup(bool all, bool ask)
{
    if (nKvDotDxDays <= 0)
        return false;
    CWinApp* app = AfxGetApp();
    std::vector<CString> profile = split(app->GetProfileString(kSection, kList, L""));
    std::vector<CString> entries = profile;
    CString root = CiDxRepo::dxroot();
    if (!root.IsEmpty()) {
        UFILES* list = uGetFileNamesDir(root, L"*", 0, false, nullptr);
        for (UFILES* f = list; f; f = f->next) {
            const wchar_t* base = wcsrchr(f->name, L'\\');
            base = base ? base + 1 : f->name;
            if (isMd5Name(base))
                entries.push_back(CString(f->name) + L"\\");
        }
        uReleaseFileNames(list);
    }
    if (entries.empty())
        return false;

    if (all) {
        for (const CString& entry : entries) {
            while (exists(entry)) {
                int code = 0;
                if (ifurecycle(withoutBackslash(entry), true, &code))
                    break;
                if (!ask || AfxMessageBox(L"Could not recycle cache folder:\n\n" + entry +
                                              L"\n\nDo you want to try again?\n\nClose any open files then click Yes "
                                              L"to try again. Click No to ignore this folder.",
                                          MB_YESNO | MB_ICONQUESTION) != IDYES)
                    break;
            }
        }
        app->WriteProfileString(kSection, kList, L"");
        return false;
    }

    // Missing entries leave the list. Only listed entries are written back: the MD5-named folders
    // are found by the scan on every call, and writing them too would list them twice.
    std::vector<CString> present;
    for (const CString& entry : profile)
        if (exists(entry))
            present.push_back(entry);
    bool dropped = present.size() != profile.size();
    for (size_t i = profile.size(); i < entries.size(); i++)
        dropped = dropped || !exists(entries[i]);
    if (dropped) {
        app->WriteProfileString(kSection, kList, join(present));
        return true;
    }
    if (g_cursor >= (int)entries.size())
        return false;

    const CString entry = entries[g_cursor];
    if (!isCleanupFolder(entry)) {
        // An entry that is no working folder is passed over; it must not stop the cleanup for good.
        g_cursor++;
        return true;
    }
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    unsigned __int64 current = ((unsigned __int64)now.dwHighDateTime << 32) | now.dwLowDateTime;
    unsigned __int64 age = (unsigned __int64)nKvDotDxDays * 86400ULL * 10000000ULL;
    if (newestWrite(entry) + age >= current) {
        g_cursor++;
        return true;
    }
    int code = 0;
    if (!ifurecycle(withoutBackslash(entry), true, &code)) {
        PrintfMessage(L"Cleanup .dx move to recycle bin failed (code = %d): %s", code, entry.GetString());
        PrintMessage(L"Cache cleanup is paused. In File Explorer, you can delete or move this folder to another "
                     L"location to restart.");
        return false;
    }
    PrintMessage(L"Cleanup .dx moved to recycle bin: " + entry);
    if (g_cursor < (int)profile.size()) {
        profile.erase(profile.begin() + g_cursor);
        app->WriteProfileString(kSection, kList, join(profile));
    }
    return true;
}
