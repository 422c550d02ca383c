// A small run-time extension module for the host tests: "-HANDSEED" shows the working drawing's
// handle seed in its prompt and raises it by a positive offset, as the product's plug-in does.
#include <windows.h>
#include <cwchar>
#include "acadapi.h"
#include "acdb.h"
#include "aced.h"

namespace {

void handseed()
{
    AcDbHostApplicationServices* services = acdbHostApplicationServices();
    AcDbDatabase* database = services ? services->workingDatabase() : nullptr;
    if (!database) {
        acutPrintf(L"\nNo drawing.");
        return;
    }
    Adesk::UInt64 seed = database->handseed();
    wchar_t prompt[128];
    swprintf(prompt, 128, L"\n%llX. Enter a positive decimal offset or zero for none <0>: ", seed);
    wchar_t answer[16];
    if (acedGetString(0, prompt, answer, 16) != RTNORM)
        return;
    long long offset = _wtoi64(answer);
    if (offset > 0)
        database->setHandseed(AcDbHandle(seed + static_cast<Adesk::UInt64>(offset)));
}

AcEdCommandStack* commands()
{
    return static_cast<AcEdCommandStack*>(acrxSysRegistry()->at(ACRX_COMMAND_DOCK));
}

} // namespace

KV_ACRX_ENTRY AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode msg, void* appPacket)
{
    if (msg == AcRx::kInitAppMsg) {
        acrxUnlockApplication(appPacket);
        commands()->addCommand(L"KVT_GROUP", L"KVT_HANDSEED", L"-HANDSEED", ACRX_CMD_MODAL, handseed);
    } else if (msg == AcRx::kUnloadAppMsg)
        commands()->removeCmd(L"KVT_GROUP", L"KVT_HANDSEED");
    return AcRx::kRetOK;
}
