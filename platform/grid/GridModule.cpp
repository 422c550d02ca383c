// Module entry of the grid control kit. The control classes are added to this module as the grid
// layer is built; until then the module carries only its version resource.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
