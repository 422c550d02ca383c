// The server's entry points: its class object and its registration in place of the ODBC provider.
#include "ComObject.h"
#include "DataSource.h"
#include "ProviderIds.h"
#include <windows.h>
#include <olectl.h>
#include <string>

using namespace kvoledb;

namespace {

// Set in DllMain and used by modulePath; while it is null, GetModuleFileNameW would name the host
// executable instead of this library.
HMODULE g_module = nullptr;

// Makes a new DataSource for each CreateInstance. The one static instance serves every class
// object request, so its reference counts are fixed numbers and nothing deletes it.
class ClassFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        return queryInterfaceTable(riid, out, {{&IID_IClassFactory, static_cast<IClassFactory*>(this)}});
    }
    // The factory is static: its lifetime is the module's.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // Whether the call succeeds rests on QueryInterface: a data source without the requested
        // interface yields its error.
        ComPtr<DataSource> ds(new DataSource());
        return ds->QueryInterface(riid, out);
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        // Calls must come in pairs: DllCanUnloadNow reports the module as in use until the count
        // is back at zero.
        if (lock) ++g_lockCount; else --g_lockCount;
        return S_OK;
    }
};

ClassFactory g_factory;

std::wstring clsidText() {
    // A GUID in braces takes 38 characters and a terminator, so 40 units hold it.
    wchar_t b[40] = {};
    StringFromGUID2(CLSID_OdbcProvider, b, 40);
    return b;
}

// Creates the key with any missing parents and writes one string; a null name sets the key's
// default value.
bool setValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    // The size counts bytes and includes the terminator: "Both" is written as (4 + 1) * 2 = 10
    // bytes.
    LONG rc = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

std::wstring modulePath() {
    wchar_t path[MAX_PATH * 2] = {};
    GetModuleFileNameW(g_module, path, MAX_PATH * 2);
    return path;
}

// Windows ships its own provider under this class id: the server stands in for it under Wine only.
bool underWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and that of Windows does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The class is ours when its server is this module.
bool registeredHere() {
    wchar_t value[MAX_PATH * 2] = {};
    // RegQueryValueW takes and returns the size in bytes, not characters.
    LONG size = sizeof value;
    std::wstring key = L"CLSID\\" + clsidText() + L"\\InprocServer32";
    if (RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), value, &size) != ERROR_SUCCESS) return false;
    // Compared without case, as Windows paths are. A missing key has already counted as not ours.
    return _wcsicmp(value, modulePath().c_str()) == 0;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        // DllMain acts on process attach alone, so the calls for starting and ending threads are
        // switched off.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_OdbcProvider)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, out);
}

// The static factory does not show in these counts, so a client that keeps just the factory holds
// the module through LockServer.
extern "C" HRESULT WINAPI DllCanUnloadNow() { return g_objectCount == 0 && g_lockCount == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT WINAPI DllRegisterServer() {
    // Refuses before the first write, so the registry stays untouched outside Wine.
    if (!underWine()) return SELFREG_E_CLASS;
    const std::wstring clsid = clsidText();
    const std::wstring key = L"CLSID\\" + clsid;
    // The class key points to this module and to its ProgIDs, and both ProgIDs point back to the
    // class. The path under InprocServer32 is what registeredHere compares later. The chain stops
    // at the first value that cannot be written.
    bool ok = setValue(key, nullptr, kFriendlyName) && setValue(key + L"\\InprocServer32", nullptr, modulePath()) &&
              setValue(key + L"\\InprocServer32", L"ThreadingModel", L"Both") &&
              setValue(key + L"\\ProgID", nullptr, kVersionedProgId) &&
              setValue(key + L"\\VersionIndependentProgID", nullptr, kProgId) &&
              setValue(key + L"\\OLE DB Provider", nullptr, kFriendlyName) &&
              setValue(kProgId, nullptr, kFriendlyName) && setValue(std::wstring(kProgId) + L"\\CLSID", nullptr, clsid) &&
              setValue(std::wstring(kProgId) + L"\\CurVer", nullptr, kVersionedProgId) &&
              setValue(kVersionedProgId, nullptr, kFriendlyName) &&
              setValue(std::wstring(kVersionedProgId) + L"\\CLSID", nullptr, clsid);
    return ok ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    // Another server's registration (the platform's own provider) is left alone.
    if (!registeredHere()) return S_FALSE;
    // The ownership test has to come before this, since it reads the path stored under the key
    // deleted here.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + clsidText()).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kVersionedProgId);
    return S_OK;
}
