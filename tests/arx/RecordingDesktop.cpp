// A korvane.exe that only records how it was started: its arguments as the program's splitter
// reads them and the identity values in the settings key, into "korvane-record.txt" beside itself
// (written whole, then renamed, so a reader never sees half of it). KV_SETTINGS_ROOT names the key
// under HKEY_CURRENT_USER that stands for HKEY_CURRENT_USER when a test redirected it.
#include <windows.h>
#include <shellapi.h>
#include <string>

namespace {

std::wstring SettingValue(const std::wstring& root, const wchar_t* name)
{
    std::wstring path = root + L"SOFTWARE\\tarnwick\\korvane\\3.2\\DxSettings";
    DWORD value = 0, size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return L"absent";
    wchar_t text[16];
    wsprintfW(text, L"%08X", value);
    return text;
}

std::string Utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

int wmain()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring record;
    for (int i = 1; i < argc; i++)
        record += L"arg=" + std::wstring(argv[i]) + L"\n";
    LocalFree(argv);

    wchar_t root[512] = {};
    GetEnvironmentVariableW(L"KV_SETTINGS_ROOT", root, 511);
    for (const wchar_t* name : {L"KvProfileUser", L"KvProfileDevice", L"KvProfileSession"})
        record += std::wstring(name) + L"=" + SettingValue(root, name) + L"\n";

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder = self;
    folder.resize(folder.find_last_of(L'\\') + 1);
    std::wstring part = folder + L"korvane-record.part", done = folder + L"korvane-record.txt";
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    std::string bytes = Utf8(record);
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok && MoveFileExW(part.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
