// A desktop test program's application object: its profile lives under a registry key of its own,
// removed when the program ends, so that no run sees the settings of the one before.
#pragma once

#include "kvafx.h"

namespace kvtest {

class ProfileTestApp : public CWinApp {
public:
    explicit ProfileTestApp(const wchar_t* name) : CWinApp(name)
    {
        SetRegistryKey(CString(L"tarnwick-") + name);
    }
    ~ProfileTestApp() override
    {
        HKEY key = GetAppRegistryKey();
        if (key) {
            RegDeleteTreeW(key, nullptr);
            RegCloseKey(key);
        }
    }
};

} // namespace kvtest
