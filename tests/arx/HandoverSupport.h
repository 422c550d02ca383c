// What the hand-over tests share: the arguments a line splits into, the settings key redirected to
// a key of the test's own, and the recording korvane.exe's record.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KvLaunch.h"

namespace kvhandovertest {

namespace fs = std::filesystem;

// The arguments a program receives from a command line, split as the program's runtime splits them.
inline std::vector<std::wstring> Split(const std::wstring& args)
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW((L"korvane.exe " + args).c_str(), &argc);
    std::vector<std::wstring> out(argv + 1, argv + argc);
    LocalFree(argv);
    return out;
}

inline std::wstring TestFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path().wstring() + L"\\";
}

// The stand-in answers ONLINEUSERID from the environment of the process.
inline void SetUserId(const wchar_t* id)
{
    _wputenv_s(L"KV_STANDIN_ONLINEUSERID", id);
}

// HKEY_CURRENT_USER redirected to a key of this test for this process (and named to the recorder),
// with or without the program's settings key.
class RedirectedSettings {
public:
    explicit RedirectedSettings(bool withKey)
    {
        m_root = L"Software\\KvTest\\handover-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        RegCreateKeyW(HKEY_CURRENT_USER, m_root.c_str(), &m_key);
        if (withKey) {
            HKEY settings = nullptr;
            RegCreateKeyW(m_key, KV_DXSETTINGS_KEY, &settings);
            RegCloseKey(settings);
        }
        m_ok = RegOverridePredefKey(HKEY_CURRENT_USER, m_key) == ERROR_SUCCESS;
        SetEnvironmentVariableW(L"KV_SETTINGS_ROOT", m_root.c_str());
    }
    ~RedirectedSettings()
    {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(m_key);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_root.c_str());
        SetEnvironmentVariableW(L"KV_SETTINGS_ROOT", nullptr);
    }
    bool ok() const { return m_ok; }

private:
    std::wstring m_root;
    HKEY m_key = nullptr;
    bool m_ok = false;
};

// The recorder's lines once it has written them (empty after ten seconds).
inline std::vector<std::wstring> Recorded()
{
    fs::path record = TestFolder() + L"korvane-record.txt";
    for (int i = 0; i < 100 && !fs::exists(record); i++)
        Sleep(100);
    std::ifstream in(record, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::wstring wide(text.size(), L'\0');
    wide.resize(size_t(MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), int(wide.size()))));
    std::vector<std::wstring> lines;
    std::wistringstream split(wide);
    for (std::wstring line; std::getline(split, line);)
        lines.push_back(line);
    return lines;
}

// Only the arguments of the record.
inline std::vector<std::wstring> RecordedArgs()
{
    std::vector<std::wstring> args;
    for (const std::wstring& line : Recorded())
        if (line.rfind(L"arg=", 0) == 0)
            args.push_back(line.substr(4));
    return args;
}

// Writes a value into the (redirected) settings key.
inline void SetSetting(const wchar_t* name, const std::wstring& text)
{
    HKEY key = nullptr;
    RegOpenKeyW(HKEY_CURRENT_USER, KV_DXSETTINGS_KEY, &key);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD((text.size() + 1) * 2));
    RegCloseKey(key);
}

// True while a recorder started from the test folder still runs (it may not have written its record
// yet: a start under load takes a while).
inline bool RecorderRunning()
{
    const std::wstring image = TestFolder() + L"korvane.exe";
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    bool running = false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !running; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"korvane.exe") != 0)
            continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        wchar_t path[MAX_PATH];
        DWORD size = MAX_PATH;
        running = QueryFullProcessImageNameW(process, 0, path, &size) && _wcsicmp(path, image.c_str()) == 0 &&
                  WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return running;
}

// Whether the command just run started the recorder. The launch has created the process by the time
// the command returns, and the recorder writes its record before it ends: so a recorder still running,
// or else a record, means it was started. (In that order: a recorder that ends between the two looks
// has written its record.)
inline bool RecorderStarted()
{
    return RecorderRunning() || fs::exists(TestFolder() + L"korvane-record.txt");
}

inline void ForgetRecord()
{
    fs::remove(TestFolder() + L"korvane-record.txt");
}

} // namespace kvhandovertest
