// The test server as an in-process server (a DLL): COM loads it for clients of "KvOleTest.Application"
// (the type library's class KvTestApp); DllRegisterServer/DllUnregisterServer write and remove its
// class and type library.
#include "TestServer.h"
#include "LocalServer.h"
#include "KvTestServer_ids.h"

#include <olectl.h>

namespace {

COleObjectFactory g_factory(CLSID_KvTestApp, RUNTIME_CLASS(CKvTestApp), FALSE, kInprocProgID);

HMODULE thisModule()
{
    HMODULE hModule = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&g_factory), &hModule);
    return hModule;
}

} // namespace

extern "C" __declspec(dllexport) HRESULT __stdcall DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    return AfxDllGetClassObject(rclsid, riid, ppv);
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllCanUnloadNow()
{
    return AfxDllCanUnloadNow();
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer()
{
    if (!COleObjectFactory::UpdateRegistryAll(TRUE)) return SELFREG_E_CLASS;
    return AfxOleRegisterTypeLib(thisModule(), LIBID_KvTestLib) ? S_OK : SELFREG_E_TYPELIB;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer()
{
    BOOL ok = COleObjectFactory::UpdateRegistryAll(FALSE);
    if (!AfxOleUnregisterTypeLib(LIBID_KvTestLib, 1, 0)) return SELFREG_E_TYPELIB;
    return ok ? S_OK : SELFREG_E_CLASS;
}
