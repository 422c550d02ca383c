// A run-time extension module for the runtime's tests. It registers RTECHO (local name RTSAY),
// which reads a word and prints it, and -RTSEED; on unload it removes RTECHO only, so that the
// runtime must forget -RTSEED itself. A copy whose file name contains "refuse" refuses to load.
#include <windows.h>
#include <cwchar>
#include "acdb.h"
#include "aced.h"

namespace {

HMODULE thisModule()
{
    static const int inThisModule = 0;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&inThisModule), &module);
    return module;
}

AcEdCommandStack* commands() { return static_cast<AcEdCommandStack*>(acrxSysRegistry()->at(ACRX_COMMAND_DOCK)); }

void echo()
{
    wchar_t word[6];
    int rc = acedGetString(0, L"\nWord: ", word, sizeof word / sizeof word[0]);
    acutPrintf(L"\n[%s] %d %I64X", word, rc, 0x1A2B3C4D5Eull);
}

void seed() { acutPrintf(L"\nseed"); }

bool refuses()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(thisModule(), path, MAX_PATH);
    return wcsstr(path, L"refuse") != nullptr;
}

} // namespace

KV_ACRX_ENTRY AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode msg, void* packet)
{
    if (msg == AcRx::kInitAppMsg) {
        acrxUnlockApplication(packet);
        acrxRegisterAppMDIAware(packet);
        commands()->addCommand(L"RT_TEST", L"RTECHO", L"RTSAY", ACRX_CMD_MODAL, echo);
        commands()->addCommand(L"RT_TEST", L"-RTSEED", L"-RTSEED", ACRX_CMD_MODAL, seed);
        if (refuses()) return AcRx::kRetError;
    } else if (msg == AcRx::kUnloadAppMsg) {
        commands()->removeCmd(L"RT_TEST", L"RTECHO");
    }
    return AcRx::kRetOK;
}
