/*
 * Prepares and inspects the machine state that the engine tests run against: registry entries,
 * files, profile settings and file times. Seeded notes what its methods create, and its destructor
 * takes those things away again. A key must be noted before it is written, because the missing
 * part of its path can be recognised only while it is still missing. The settings changed by
 * freshProfile and useLocalRoot belong to the whole process and are not restored here, so a caller
 * that needs the old root saves it first.
 */
#include "EngineSupport.h"

#include <algorithm>

namespace enginetest {

std::wstring regString(HKEY root, const std::wstring& key, const wchar_t* name, bool* found)
{
    wchar_t value[1024] = {};
    // One character is held back from a zeroed buffer, so the text stays terminated. A longer
    // value makes the call fail and reads as not found.
    DWORD size = sizeof value - sizeof(wchar_t);
    bool ok = RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS;
    if (found)
        *found = ok;
    // A missing value and a stored empty string both give L""; the found flag tells them apart.
    return ok ? value : L"";
}

DWORD regNumber(HKEY root, const std::wstring& key, const wchar_t* name, bool* found)
{
    DWORD value = 0, size = sizeof value;
    bool ok = RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS;
    if (found)
        *found = ok;
    return ok ? value : 0;
}

void regSetString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    // RegSetKeyValueW creates missing keys of the path by itself. The size is in bytes with the
    // terminator: "ABC" gives (3 + 1) * 2 = 8.
    RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(), (DWORD)((value.size() + 1) * sizeof(wchar_t)));
}

void regSetNumber(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value)
{
    RegSetKeyValueW(root, key.c_str(), name, REG_DWORD, &value, sizeof value);
}

bool regKeyExists(HKEY root, const std::wstring& key)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

int regValueCount(HKEY root, const std::wstring& key)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return 0;
    DWORD values = 0;
    RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(h);
    return (int)values;
}

Seeded::Seeded() = default;

Seeded::~Seeded()
{
    // Newest first, since a later entry can lie below a key that an earlier entry covers.
    for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it)
        RegDeleteTreeW(it->first, it->second.c_str()), RegDeleteKeyW(it->first, it->second.c_str());
    for (const auto& f : m_files)
        DeleteFileW(f.c_str());
    // Folders were noted from the outside in and RemoveDirectoryW takes empty ones only, so files
    // go first and then the innermost folder.
    for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it)
        RemoveDirectoryW(it->c_str());
}

namespace {

// Remembers the highest key of the path that did not exist yet, so that removing it removes exactly
// what seeding made.
void remember(std::vector<std::pair<HKEY, std::wstring>>* keys, HKEY root, const std::wstring& path)
{
    std::wstring sofar;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find(L'\\', start);
        // With "SOFTWARE\Autodesk" present and "AutoCAD" missing below it, the third round notes
        // "SOFTWARE\Autodesk\AutoCAD" and stops. On the last part slash is npos and substr yields
        // the whole path.
        sofar = path.substr(0, slash);
        if (!regKeyExists(root, sofar)) {
            keys->push_back({root, sofar});
            return;
        }
        if (slash == std::wstring::npos)
            return;
        start = slash + 1;
    }
}

} // namespace

void Seeded::acad(const wchar_t* release, const wchar_t* product, const std::wstring& location)
{
    std::wstring key = std::wstring(L"SOFTWARE\\Autodesk\\AutoCAD\\") + release + L"\\" + product;
    remember(&m_keys, HKEY_LOCAL_MACHINE, key);
    regSetString(HKEY_LOCAL_MACHINE, key, L"AcadLocation", location);
}

void Seeded::trueview(const wchar_t* release, const wchar_t* product, const std::wstring& location)
{
    std::wstring key = std::wstring(L"SOFTWARE\\Autodesk\\DWG TrueView\\") + release + L"\\" + product;
    remember(&m_keys, HKEY_LOCAL_MACHINE, key);
    regSetString(HKEY_LOCAL_MACHINE, key, L"Location", location);
}

std::wstring Seeded::user(const wchar_t* release, const wchar_t* product)
{
    std::wstring key = std::wstring(L"SOFTWARE\\Autodesk\\AutoCAD\\") + release + L"\\" + product;
    remember(&m_keys, HKEY_CURRENT_USER, key);
    HKEY h = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (h)
        RegCloseKey(h);
    return key;
}

void Seeded::program(const std::wstring& path)
{
    // A file that is already there is neither overwritten nor noted, so the destructor leaves it
    // alone.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return;
    // The search starts after "C:\". CreateDirectoryW fails for an existing folder, so just the
    // folders made here are noted.
    for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1)) {
        std::wstring folder = path.substr(0, slash);
        if (CreateDirectoryW(folder.c_str(), nullptr))
            m_folders.push_back(folder);
    }
    kvtest::writeFileBytes(path, "MZ");
    m_files.push_back(path);
}

void freshProfile()
{
    static CWinApp* app = [] {
        CWinApp* a = new CWinApp(L"engine_test");
        a->SetRegistryKey(L"KorvaneEngineTest");
        return a;
    }();
    // A null entry name deletes the whole section.
    app->WriteProfileString(L"DxSettings", nullptr, nullptr);
}

void useLocalRoot(const kvtest::TempFolder& temp)
{
    CiMoxelDwgEngine::sKvLocalCache = (temp.path() + L"KV\\").c_str();
}

void ageFile(const std::wstring& path, double days)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // FILETIME counts steps of 100 ns, so one day is 86400 * 10,000,000 = 864,000,000,000 steps.
    t.QuadPart -= (unsigned long long)(days * 86400.0 * 1e7);
    FILETIME when = {t.LowPart, t.HighPart};
    // Backup semantics let the call open a folder as well as a file.
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    SetFileTime(h, nullptr, nullptr, &when);
    CloseHandle(h);
}

std::wstring lower(std::wstring s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return (wchar_t)towlower(c); });
    return s;
}

} // namespace enginetest
