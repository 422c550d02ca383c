// Helpers of the tests that start a server and reach it from scripts: the test programs' folder,
// a script expression's value as text, and the running processes of a server program.
#pragma once

#include "OleFactSupport.h"
#include "ScriptHost.h"

#include <tlhelp32.h>

namespace kvtest {

// The folder of the running test program, with its trailing backslash.
inline std::wstring testFolder()
{
    std::wstring self = modulePath(nullptr);
    return self.substr(0, self.find_last_of(L'\\') + 1);
}

// The expression's value as text; "<failed: ...>" or "<no text>" when there is none.
inline std::wstring evalText(ScriptHost& host, const std::wstring& expression)
{
    VARIANT v;
    VariantInit(&v);
    if (FAILED(host.eval(expression, &v))) return L"<failed: " + host.lastError().description + L">";
    if (FAILED(VariantChangeType(&v, &v, VARIANT_ALPHABOOL, VT_BSTR))) {
        VariantClear(&v);
        return L"<no text>";
    }
    std::wstring r(V_BSTR(&v), SysStringLen(V_BSTR(&v)));
    VariantClear(&v);
    return r;
}

// The ids of the processes now running the program of that file name.
inline std::vector<DWORD> serverProcesses(const wchar_t* exeFile)
{
    std::vector<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry))
        if (_wcsicmp(entry.szExeFile, exeFile) == 0) ids.push_back(entry.th32ProcessID);
    CloseHandle(snap);
    return ids;
}

} // namespace kvtest
