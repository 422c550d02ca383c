// Helpers of the engine tests: registry seeding of installed programs (removed again), the test's own
// profile, and access to the engine's protected operations.
#pragma once

#include "TestSupport.h"
#include "korvane.h"
#include "CiMoxelDwgEngine.h"
#include "CiDxRepo.h"
#include "ACCOUNT.h"

#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for framework strings.
inline void PrintTo(const CString& s, std::ostream* os)
{
    *os << '"' << CStringA(s).GetString() << '"';
}

namespace enginetest {

// The engine's protected profile operations, reachable from the tests.
struct Engine : CiMoxelDwgEngine {
    using CiMoxelDwgEngine::GetDxProfileKey;
    using CiMoxelDwgEngine::GetProfileCurrent;
    using CiMoxelDwgEngine::GetProfileCurrent_key;
    using CiMoxelDwgEngine::GetProfileKey;
    using CiMoxelDwgEngine::isacc;
    using CiMoxelDwgEngine::SetDemandload;
    using CiMoxelDwgEngine::SetFiledia;
    using CiMoxelDwgEngine::SetLogFileMode;
    using CiMoxelDwgEngine::SetProfile;
};

// Raw registry access, independent of the code under test. Paths below the root, no leading '\'.
std::wstring regString(HKEY root, const std::wstring& key, const wchar_t* name, bool* found = nullptr);
DWORD regNumber(HKEY root, const std::wstring& key, const wchar_t* name, bool* found = nullptr);
void regSetString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value);
void regSetNumber(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value);
bool regKeyExists(HKEY root, const std::wstring& key);
int regValueCount(HKEY root, const std::wstring& key);

// Seeds the registry entries of installed programs and removes every key it made when destroyed.
class Seeded {
public:
    Seeded();
    ~Seeded();
    // "SOFTWARE\Autodesk\AutoCAD\<release>\<product>" with "AcadLocation".
    void acad(const wchar_t* release, const wchar_t* product, const std::wstring& location);
    // "SOFTWARE\Autodesk\DWG TrueView\<release>\<product>" with "Location".
    void trueview(const wchar_t* release, const wchar_t* product, const std::wstring& location);
    // Per-user key of a release and product ("SOFTWARE\Autodesk\AutoCAD\<release>\<product>"), removed
    // again.
    std::wstring user(const wchar_t* release, const wchar_t* product);
    // A file at a fixed path of the machine (ODA File Converter, CMS IntelliCAD), removed again
    // with the folders made for it.
    void program(const std::wstring& path);

private:
    std::vector<std::pair<HKEY, std::wstring>> m_keys;
    std::vector<std::wstring> m_files;
    std::vector<std::wstring> m_folders;
};

// Makes the test's own application profile current and empties its "DxSettings" section.
void freshProfile();
// The local repository root used by layout tests: <temp>\KV\ (set into sKvLocalCache).
void useLocalRoot(const kvtest::TempFolder& temp);

// Sets a file's last-write time to now minus the given number of days.
void ageFile(const std::wstring& path, double days);

std::wstring lower(std::wstring s);

} // namespace enginetest
