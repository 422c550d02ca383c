// What the local and in-process test servers and their tests agree on.
#pragma once

#include <windows.h>
#include <string>

// The local server's class (its own id, so that creating it never loads the in-process server).
// {3C5F8E21-7A4B-4D0C-B1E2-9F6A5D4C3B21}
inline constexpr CLSID CLSID_KvOleTestLocal = {0x3c5f8e21, 0x7a4b, 0x4d0c, {0xb1, 0xe2, 0x9f, 0x6a, 0x5d, 0x4c, 0x3b, 0x21}};
inline constexpr wchar_t kLocalServerProgID[] = L"KvOleTest.LocalApplication";
inline constexpr wchar_t kLocalServerFile[] = L"kvole_localserver.exe";
// The in-process server (kvole_inproc.dll) serves the type library's own class KvTestApp.
inline constexpr wchar_t kInprocProgID[] = L"KvOleTest.Application";
inline constexpr wchar_t kInprocFile[] = L"kvole_inproc.dll";

// The path under which the running local server's object is in the running-object table (a file
// moniker; no such file exists): the server program's path with ".running" added.
inline std::wstring LocalServerRunningPath(const std::wstring& serverPath)
{
    return serverPath + L".running";
}

inline std::wstring LocalServerRunningPath(HMODULE hServer)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(hServer, path, MAX_PATH);
    return LocalServerRunningPath(std::wstring(path, n));
}
