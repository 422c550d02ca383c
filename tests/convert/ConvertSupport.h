// Helpers of the conversion tests: the engine's protected operations, the settings put back after
// a test, an AutoCAD registration of a release no other test program uses, and the stand-in program.
#pragma once

#include "TestSupport.h"
#include "korvane.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "CiDxRepo.h"
#include "getfn.h"
#include "ifu.h"

#include <algorithm>
#include <ostream>
#include <string>

inline void PrintTo(const CString& s, std::ostream* os)
{
    *os << '"' << CStringA(s).GetString() << '"';
}

namespace convtest {

struct Engine : CiMoxelDwgEngine {
    using CiMoxelDwgEngine::accore;
    using CiMoxelDwgEngine::acuser;
    using CiMoxelDwgEngine::dbxLoad;
    using CiMoxelDwgEngine::dxfin_dbx;
    using CiMoxelDwgEngine::dxfout_dbx;
    using CiMoxelDwgEngine::logwrangler;
};

// The engine settings and flags a conversion reads, put back when the object goes.
class SavedSettings {
public:
    SavedSettings()
        : m_core(CiMoxelDwgEngine::sAcCoreExe), m_exe(CiMoxelDwgEngine::sAcExe), m_view(CiMoxelDwgEngine::sAcViewExe),
          m_prod(CiMoxelDwgEngine::sAcProd), m_profile(CiMoxelDwgEngine::sAcProfile),
          m_demand(CiMoxelDwgEngine::sAcDemandload), m_cache(CiMoxelDwgEngine::sKvLocalCache),
          m_dbx(CiMoxelDwgEngine::bDbx), m_dev(CiMoxelDwgEngine::fKvDev), m_r12(CiMoxelDwgEngine::m_bR12),
          m_audit(CiMoxelDwgEngine::bAcDxAudit)
    {
    }
    ~SavedSettings()
    {
        CiMoxelDwgEngine::sAcCoreExe = m_core;
        CiMoxelDwgEngine::sAcExe = m_exe;
        CiMoxelDwgEngine::sAcViewExe = m_view;
        CiMoxelDwgEngine::sAcProd = m_prod;
        CiMoxelDwgEngine::sAcProfile = m_profile;
        CiMoxelDwgEngine::sAcDemandload = m_demand;
        CiMoxelDwgEngine::sKvLocalCache = m_cache;
        CiMoxelDwgEngine::bDbx = m_dbx;
        CiMoxelDwgEngine::fKvDev = m_dev;
        CiMoxelDwgEngine::m_bR12 = m_r12;
        CiMoxelDwgEngine::bAcDxAudit = m_audit;
        CiMoxelEngine::m_bCancelled = false;
        CiDxRepo::clear(true);
    }
    SavedSettings(const SavedSettings&) = delete;
    SavedSettings& operator=(const SavedSettings&) = delete;

private:
    CString m_core, m_exe, m_view, m_prod, m_profile, m_demand, m_cache;
    int m_dbx, m_dev;
    bool m_r12, m_audit;
};

// AutoCAD 2018 (R22.0) registered in a folder; only these tests use that release, and only its own
// product key is removed again.
class Release22 {
public:
    explicit Release22(const std::wstring& folder)
    {
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey, L"AcadLocation", REG_SZ, folder.c_str(),
                        (DWORD)((folder.size() + 1) * sizeof(wchar_t)));
    }
    ~Release22()
    {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Autodesk\\AutoCAD\\R22.0");
    }
    Release22(const Release22&) = delete;
    Release22& operator=(const Release22&) = delete;

private:
    static constexpr const wchar_t* kKey = L"SOFTWARE\\Autodesk\\AutoCAD\\R22.0\\ACAD-1001:409";
};

// The folder of the running test program (where the engine looks for its libraries).
inline std::wstring programFolder()
{
    return std::wstring(fngetpbe(ifnGetAppPath(), FN_FOLDER));
}

// The stand-in program copied into a folder under the name the engine expects.
class FakeProgram {
public:
    FakeProgram(const std::wstring& folder, const wchar_t* name) : m_folder(folder)
    {
        CreateDirectoryW(folder.c_str(), nullptr);
        m_path = folder + name;
        CopyFileW((programFolder() + L"convert\\convert_child.exe").c_str(), m_path.c_str(), FALSE);
    }
    const std::wstring& path() const { return m_path; }
    // Its actions (lines of "do.txt", fields separated by tabs).
    void actions(const std::wstring& lines) const
    {
        kvtest::writeFileBytes(m_folder + L"do.txt", std::string(CW2A(lines.c_str(), CP_UTF8)));
    }
    // The command lines it was started with, one a line; waits up to 10 s for count of them.
    std::string args(int count = 1) const
    {
        std::string text;
        for (int i = 0; i < 200; i++) {
            text = kvtest::readFileBytes(m_folder + L"args.txt");
            if (std::count(text.begin(), text.end(), '\n') >= count)
                break;
            Sleep(50);
        }
        return text;
    }

private:
    std::wstring m_folder;
    std::wstring m_path;
};

inline std::wstring lower(std::wstring s)
{
    CharLowerBuffW(s.data(), (DWORD)s.size());
    return s;
}

inline std::string utf8(const CString& s)
{
    return std::string(CW2A(s, CP_UTF8));
}

// A text file the engine wrote (UTF-8 with its mark, CR LF) as plain UTF-8 with LF.
inline std::string textOf(const std::wstring& path)
{
    std::string bytes = kvtest::readFileBytes(path);
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        bytes.erase(0, 3);
    std::string out;
    for (char c : bytes)
        if (c != '\r')
            out += c;
    return out;
}

} // namespace convtest
