#include "KvLaunch.h"

#include <shlobj.h>
#include <io.h>
#include <vector>

#include "KvDrawingState.h"
#include "KvLaunchLine.h"
#include "aced.h"
#include "iwnd.h"

const wchar_t* const kKvSettingsKey = L"SOFTWARE\\tarnwick\\korvane\\3.2\\DxSettings";

namespace {

std::string ToAnsi(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// A REG_SZ value of at most maxChars characters; empty when the key or the value is missing, which
// *present tells apart from an empty value.
std::wstring RegText(HKEY root, const wchar_t* path, const wchar_t* name, REGSAM view, size_t maxChars,
                     bool* present = nullptr)
{
    if (present)
        *present = false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return std::wstring();
    std::wstring value(maxChars + 1, L'\0');
    DWORD size = DWORD(maxChars * sizeof(wchar_t)), type = 0;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ)
        return std::wstring();
    if (present)
        *present = true;
    return value.c_str();
}

std::wstring MachineGuid()
{
    return RegText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid", KEY_WOW64_64KEY, 63);
}

// An object of this module: its address names the module (the plug-in, or a test linking it).
const int g_moduleAnchor = 0;

std::wstring ModuleFolder()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&g_moduleAnchor), &self);
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(self, path.data(), DWORD(path.size()));
        if (n == 0)
            return std::wstring();
        if (n < path.size())
            break;
        path.resize(path.size() * 2);
    }
    std::wstring full = path.data();
    return full.substr(0, full.find_last_of(L"\\/") + 1);
}

} // namespace

bool FileExists(const std::wstring& path)
{
    return !path.empty() && _waccess(path.c_str(), 0) == 0;
}

std::wstring ReadSettingText(const wchar_t* name, size_t maxChars, bool* present)
{
    return RegText(HKEY_CURRENT_USER, kKvSettingsKey, name, 0, maxChars, present);
}

std::wstring FindDesktopApp(std::wstring* notFound)
{
    std::wstring beside = ModuleFolder() + L"korvane.exe";
    if (FileExists(beside))
        return beside;
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, folder);
    std::wstring installed = std::wstring(folder) + L"\\Tarnwick\\Korvane\\korvane.exe";
    if (notFound)
        *notFound = installed;
    return FileExists(installed) ? installed : std::wstring();
}

bool LaunchDesktopApp(const std::wstring& args)
{
    std::wstring userId;
    GetSysVarString(L"ONLINEUSERID", userId);
    std::string user = ToAnsi(userId), machine = ToAnsi(MachineGuid());
    DWORD userSum = kvlaunch::Crc32(user);
    WriteSettingDword(L"KvProfileUser", userSum);
    WriteSettingDword(L"KvProfileDevice", kvlaunch::Crc32(machine));
    WriteSettingDword(L"KvProfileSession", kvlaunch::Crc32(user + machine));

    std::wstring line = args;
    if (ReadSettingDword(L"KvProfileUser") != userSum)
        line = kvlaunch::UserIdPrefix(userId) + args;

    std::wstring installed;
    std::wstring program = FindDesktopApp(&installed);
    if (program.empty()) {
        acutPrintf(L"\nDesktop app not found: \"%s\"", installed.c_str());
        return false;
    }
    // Start mode 1: the shell's default open in a normal window, not waited for.
    if (!iWinExec(program.c_str(), line.c_str(), nullptr, 1)) {
        acutPrintf(L"\nCould not execute from AutoCAD shell: %s", program.c_str());
        return false;
    }
    return true;
}
