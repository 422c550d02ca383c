/*
 * Starts the desktop program after storing three CRC-32 sums in the settings: one of the online
 * user id, one of the machine id and one of both joined. The ids become ANSI bytes first, because
 * the sums run over bytes. The user sum is then read back, and on a mismatch the id itself goes in
 * front of the arguments. The program beside this module wins over the installed one.
 */
#include "KvLaunch.h"

#include <shlobj.h>
#include <io.h>
#include <vector>

#include "KvDrawingState.h"
#include "KvLaunchLine.h"
#include "aced.h"
#include "iwnd.h"

namespace {

std::string ToAnsi(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // in n or written to the result.
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The machine's id, read from the 64-bit view as every process of the machine sees it.
std::wstring MachineGuid()
{
    wchar_t value[64] = {};
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size) != ERROR_SUCCESS)
        return std::wstring();
    return value;
}

// An object of this module: its address names the module (the plug-in, or a test linking it).
const int g_moduleAnchor = 0;

std::wstring ModuleFolder()
{
    // Looked up by address, so the module's file name need not be known; the reference count stays
    // unchanged and nothing has to be released.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&g_moduleAnchor), &self);
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(self, path.data(), DWORD(path.size()));
        if (n == 0)
            return std::wstring();
        // A return equal to the buffer size means the path was cut: the buffer doubles (260, 520,
        // 1040) until it fits.
        if (n < path.size())
            break;
        path.resize(path.size() * 2);
    }
    std::wstring full = path.data();
    // The closing separator stays, so a file name can be appended directly. Without a separator,
    // npos + 1 wraps to 0 and the result is empty.
    return full.substr(0, full.find_last_of(L"\\/") + 1);
}

} // namespace

bool FileExists(const std::wstring& path)
{
    return !path.empty() && _waccess(path.c_str(), 0) == 0;
}

std::wstring FindDesktopApp(std::wstring* notFound)
{
    std::wstring beside = ModuleFolder() + L"korvane.exe";
    if (FileExists(beside))
        return beside;
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, folder);
    std::wstring installed = std::wstring(folder) + L"\\Tarnwick\\Korvane\\korvane.exe";
    // Set even when the installed program exists, but left untouched when the one beside the
    // module was found.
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
