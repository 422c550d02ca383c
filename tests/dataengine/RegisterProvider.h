// The provider registers itself in the Wine prefix the test runs in (tools/wine-run does the same
// once per prefix; a test run in a fresh prefix must not depend on that).
#pragma once
#include <windows.h>

namespace kvtest {

inline void registerProvider()
{
    if (HMODULE provider = LoadLibraryW(L"korvane-oledb.dll")) {
        using Register = HRESULT(WINAPI*)();
        if (auto reg = reinterpret_cast<Register>(reinterpret_cast<void (*)()>(GetProcAddress(provider, "DllRegisterServer"))))
            reg();
    }
}

} // namespace kvtest
