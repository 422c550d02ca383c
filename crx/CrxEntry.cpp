// Entry of the core-console plug-in. Its handle-seed commands are registered here as the module is
// built; until then it loads and unloads cleanly and registers nothing.
#include <windows.h>
#include "acadapi.h"

KV_ACRX_ENTRY AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode msg, void* appPacket)
{
    return AcRx::kRetOK;
}

KV_ACRX_ENTRY int acrxGetApiVersion()
{
    return KV_ACAD_RELEASE;
}
