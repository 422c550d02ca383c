// Module entry of the drawing agent. The agent class registers itself here once it is built; until
// then the host finds no agent class in this module and loads none.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
