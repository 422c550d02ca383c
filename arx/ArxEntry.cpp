// Entry of the AutoCAD plug-in. The commands are registered here as the plug-in is built; until
// then the module loads and unloads cleanly and registers nothing.
#include <windows.h>
#include "acadapi.h"

KV_ACRX_ENTRY AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode msg, void* appPacket)
{
    return AcRx::kRetOK;
}

// The run-time extension interface version of the release this module was built for.
KV_ACRX_ENTRY int acrxGetApiVersion()
{
    return KV_ACAD_RELEASE;
}
