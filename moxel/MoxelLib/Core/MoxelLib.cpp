// Module entry of the core library.
#include "kvafx.h"

namespace {

// The library joins the framework's chain of extension modules, so that its own dialog templates
// and strings are found after the program's.
AFX_EXTENSION_MODULE g_extensionModule = {};

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        if (AfxInitExtensionModule(g_extensionModule, instance))
            new CDynLinkLibrary(g_extensionModule);
    } else if (reason == DLL_PROCESS_DETACH) {
        AfxTermExtensionModule(g_extensionModule);
    }
    return TRUE;
}
