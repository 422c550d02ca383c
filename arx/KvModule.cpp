// The plug-in's module state.
#include "KvModule.h"

namespace {

HINSTANCE g_module = nullptr;
HANDLE g_value2 = nullptr;
HANDLE g_value3 = nullptr;
HWND g_mainWindow = nullptr;
wchar_t g_modulePath[MAX_PATH] = {};

} // namespace

void SetSharedModule(HINSTANCE module, HANDLE value2, HANDLE value3, HWND mainWindow)
{
    // A null argument keeps the value stored earlier, so a call can replace values but not clear
    // them.
    if (module)
        g_module = module;
    if (value2)
        g_value2 = value2;
    if (value3)
        g_value3 = value3;
    if (mainWindow)
        g_mainWindow = mainWindow;
}

HINSTANCE GetSharedModule()
{
    return g_module;
}

HANDLE GetSharedValue2()
{
    return g_value2;
}

HANDLE GetSharedValue3()
{
    return g_value3;
}

HWND GetSharedMainWindow()
{
    return g_mainWindow;
}

const wchar_t* ifnGetModulePath()
{
    // An empty buffer means no path is held: a failed read is tried again on the next call, and a
    // held path stays even if the module changes.
    if (!g_modulePath[0] && g_module) {
        // With MAX_PATH at 260, a path of 259 characters fits; a longer one returns 260.
        DWORD n = GetModuleFileNameW(g_module, g_modulePath, MAX_PATH);
        // A cut path would name another file: keep none.
        if (n == 0 || n >= MAX_PATH)
            g_modulePath[0] = 0;
    }
    return g_modulePath;
}
