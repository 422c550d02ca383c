// Entry of the AutoCAD plug-in: the application messages, the command table registered in the
// group WK_KORVANE and the LISP functions defined in every open drawing.
#include <windows.h>
#include "KvCommands.h"
#include "KvEntry.h"
#include "KvModule.h"
#include "acadapi.h"
#include "acdb.h"
#include "aced.h"
#include "kvafx.h"

namespace {

struct CommandRow {
    const wchar_t* group;
    const wchar_t* globalName;
    const wchar_t* localName;
    int flags;
    AcRxFunctionPtr function;
    // The topic of the online help; none: the local name.
    const wchar_t* helpTopic = nullptr;
};

#define KV_GROUP L"WK_KORVANE"

// The fixed order of the table; the release-20 build leaves DXCUSTOM out (its handler stays).
constexpr CommandRow kCommands[] = {
    {KV_GROUP, L"WK_DXEDIT", L"DXEDIT", ACRX_CMD_MODAL, cmdDXEDIT},
    {KV_GROUP, L"WK_CSVCOUT", L"CSVOUT", ACRX_CMD_MODAL, cmdCSVOUT},
    {KV_GROUP, L"-WK_DXEDIT", L"-DXEDIT", ACRX_CMD_MODAL, cmdDXEDITPrompt},
    {KV_GROUP, L"WK_DXCOMPARE", L"DXCOMPARE", ACRX_CMD_MODAL, cmdDXCOMPARE},
    {KV_GROUP, L"WK_DXSESSION", L"DXSESSION", ACRX_CMD_MODAL, cmdDXSESSION},
    {KV_GROUP, L"WK_DXPATCH", L"DXPATCH", ACRX_CMD_MODAL, cmdDXPATCH},
    {KV_GROUP, L"-WK_DXPATCH", L"-DXPATCH", ACRX_CMD_MODAL, cmdDXPATCHPrompt},
    // CSVIN's help is DXIMPORT's: it imports a patch, whatever its name suggests.
    {KV_GROUP, L"WK_DXCSVIN", L"CSVIN", ACRX_CMD_MODAL, cmdCSVIN, L"DXIMPORT"},
    {KV_GROUP, L"WK_DXIMPORT", L"DXIMPORT", ACRX_CMD_MODAL, cmdDXIMPORT},
    {KV_GROUP, L"WK_KVMERGE", L"KVMERGE", ACRX_CMD_MODAL, cmdKVMERGE},
    {KV_GROUP, L"-WK_KVMERGE", L"-KVMERGE", ACRX_CMD_MODAL, cmdKVMERGEPrompt},
    {KV_GROUP, L"WK_KVMERGEAPP", L"KVMERGEAPP", ACRX_CMD_MODAL, cmdKVMERGEAPP},
#if KV_ACAD_RELEASE != 20
    {KV_GROUP, L"WK_DXCUSTOM", L"DXCUSTOM", ACRX_CMD_MODAL, cmdDXCUSTOM},
#endif
    {KV_GROUP, L"WK_KVSHARE", L"KVSHARE", ACRX_CMD_MODAL, cmdKVSHARE},
    {KV_GROUP, L"WK_KVHISTORY", L"KVHISTORY", ACRX_CMD_MODAL, cmdKVHISTORY},
    {KV_GROUP, L"WK_KVPUBLISH", L"KVPUBLISH", ACRX_CMD_MODAL, cmdKVPUBLISH},
    {KV_GROUP, L"WK_KVAPP", L"KVAPP", ACRX_CMD_MODAL, cmdKVAPP},
    {KV_GROUP, L"WK_KVSETTINGS", L"KVSETTINGS", ACRX_CMD_MODAL, cmdKVSETTINGS},
    {KV_GROUP, L"WK_DXRIBBON", L"DXRIBBON", ACRX_CMD_MODAL, cmdKVRIBBON},
    {KV_GROUP, L"WK_KVRIBBON", L"KVRIBBON", ACRX_CMD_MODAL, cmdKVRIBBON},
    {KV_GROUP, L"WK_DXRIBBONUNLOAD", L"DXRIBBONUNLOAD", ACRX_CMD_MODAL, cmdKVRIBBONUNLOAD},
    {KV_GROUP, L"WK_KVRIBBONUNLOAD", L"KVRIBBONUNLOAD", ACRX_CMD_MODAL, cmdKVRIBBONUNLOAD},
    {KV_GROUP, L"WK_DXABOUT", L"DXABOUT", ACRX_CMD_MODAL, cmdKVABOUT},
    {KV_GROUP, L"WK_KVABOUT", L"KVABOUT", ACRX_CMD_MODAL, cmdKVABOUT},
    {KV_GROUP, L"WK_KVBASE", L"KVBASE", ACRX_CMD_MODAL, cmdKVBASE},
    {KV_GROUP, L"WK_KVHANDSEED", L"-HANDSEED", ACRX_CMD_MODAL, cmdHANDSEEDPrompt},
    {KV_GROUP, L"WK_DBCLOSE", L"DBCLOSE", ACRX_CMD_MODAL, cmdDBCLOSE},
    {KV_GROUP, L"-WK_DBCLOSE", L"-DBCLOSE", ACRX_CMD_MODAL, cmdDBCLOSEPrompt},
};

// The product's online command help.
constexpr const wchar_t* kHelpFile = L"https://korvane.tarnwick.com/help/commands.html";

HMODULE g_module = nullptr;
HWND g_acadWindow = nullptr;
AFX_EXTENSION_MODULE g_extensionModule{};
HINSTANCE g_previousResource = nullptr;
HINSTANCE g_moduleResource = nullptr;

AcEdCommandStack* commandStack()
{
    AcRxDictionary* registry = acrxSysRegistry();
    return registry ? dynamic_cast<AcEdCommandStack*>(registry->at(ACRX_COMMAND_DOCK)) : nullptr;
}

void attachExtensionModule()
{
    if (g_extensionModule.bInitialized || !AfxInitExtensionModule(g_extensionModule, g_module)) return;
    g_previousResource = AfxGetResourceHandle();
    g_moduleResource = g_module;
    new CDynLinkLibrary(g_extensionModule);
}

void detachExtensionModule()
{
    if (!g_extensionModule.bInitialized) return;
    AfxTermExtensionModule(g_extensionModule, FALSE);
    g_previousResource = nullptr;
    g_moduleResource = nullptr;
}

// Registration results are ignored: a command AutoCAD refuses is simply absent.
void registerCommands()
{
    AcEdCommandStack* stack = commandStack();
    for (const CommandRow& row : kCommands) {
        if (stack) stack->addCommand(row.group, row.globalName, row.localName, row.flags, row.function);
        acedSetFunHelp(row.localName, kHelpFile, row.helpTopic ? row.helpTopic : row.localName, 0);
    }
}

void removeCommands()
{
    if (AcEdCommandStack* stack = commandStack())
        for (const CommandRow& row : kCommands)
            stack->removeCmd(row.group, row.globalName);
}

void onInit(void* appPacket)
{
    attachExtensionModule();
    // The shared helpers' module state (ifnGetModulePath); the stand-in has no main window to give.
    SetSharedModule(g_module, nullptr, nullptr, nullptr);
    acrxUnlockApplication(appPacket);
    acrxRegisterAppMDIAware(appPacket);
    g_acadWindow = adsw_acadMainWnd();
    registerCommands();
}

// A LISP function runs with the plug-in's resources current.
void onInvoke()
{
    HINSTANCE saved = AfxGetResourceHandle();
    if (g_moduleResource) AfxSetResourceHandle(g_moduleResource);
    DispatchLispFunction();
    AfxSetResourceHandle(saved);
}

} // namespace

HMODULE kvModule()
{
    return g_module;
}

HWND kvAcadWindow()
{
    return g_acadWindow;
}

// Fetched once: the host installs its services before it loads any module.
AcDbHostApplicationServices* GetHostServices()
{
    static AcDbHostApplicationServices* const services = acdbHostApplicationServices();
    return services;
}

AcDbDatabase* workingDatabase()
{
    AcDbHostApplicationServices* services = GetHostServices();
    return services ? services->workingDatabase() : nullptr;
}

KV_ACRX_ENTRY AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode msg, void* appPacket)
{
    switch (msg) {
    case AcRx::kInitAppMsg: onInit(appPacket); break;
    case AcRx::kUnloadAppMsg:
        removeCommands();
        detachExtensionModule();
        break;
    case AcRx::kLoadDwgMsg: DefineLispFunctions(); break;
    case AcRx::kUnloadDwgMsg: UndefineLispFunctions(); break;
    case AcRx::kInvkSubrMsg: onInvoke(); break;
    default: break;
    }
    return AcRx::kRetOK;
}

// The run-time extension interface version of the release this module was built for.
KV_ACRX_ENTRY int acrxGetApiVersion()
{
    return KV_ACAD_RELEASE;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    g_module = instance;
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
