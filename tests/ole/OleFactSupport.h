// Registry and COM helpers of the factory, registration and local-server tests.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <string>
#include <vector>

namespace kvtest {

inline std::wstring guidText(REFGUID guid)
{
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

inline std::wstring modulePath(HMODULE hModule)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(hModule, path, MAX_PATH);
    return std::wstring(path, n);
}

inline bool regKeyExists(HKEY hRoot, const std::wstring& key)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hRoot, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    RegCloseKey(hKey);
    return true;
}

// The default value of the key, "<missing>" when there is none.
inline std::wstring regDefault(HKEY hRoot, const std::wstring& key)
{
    wchar_t text[512];
    DWORD size = sizeof(text);
    if (RegGetValueW(hRoot, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return text;
}

inline bool regSetDefault(HKEY hRoot, const std::wstring& key, const std::wstring& value)
{
    return RegSetKeyValueW(hRoot, key.c_str(), nullptr, REG_SZ, value.c_str(),
                           (DWORD)((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

inline void regDeleteTree(HKEY hRoot, const std::wstring& key)
{
    RegDeleteTreeW(hRoot, key.c_str());
    RegDeleteKeyW(hRoot, key.c_str());
}

// The library's id and the ids of the interfaces it describes (read from the file, not the registry).
struct TypeLibIds {
    GUID libid = GUID_NULL;
    WORD major = 0, minor = 0;
    std::vector<GUID> interfaces;
};

inline TypeLibIds typeLibIds(const std::wstring& path)
{
    TypeLibIds ids;
    ITypeLib* pLib = nullptr;
    if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &pLib))) return ids;
    TLIBATTR* pLibAttr = nullptr;
    if (SUCCEEDED(pLib->GetLibAttr(&pLibAttr))) {
        ids.libid = pLibAttr->guid;
        ids.major = pLibAttr->wMajorVerNum;
        ids.minor = pLibAttr->wMinorVerNum;
        pLib->ReleaseTLibAttr(pLibAttr);
    }
    for (UINT i = 0; i < pLib->GetTypeInfoCount(); ++i) {
        TYPEKIND kind;
        if (FAILED(pLib->GetTypeInfoType(i, &kind)) || (kind != TKIND_DISPATCH && kind != TKIND_INTERFACE)) continue;
        ITypeInfo* pInfo = nullptr;
        if (FAILED(pLib->GetTypeInfo(i, &pInfo))) continue;
        TYPEATTR* pAttr = nullptr;
        if (SUCCEEDED(pInfo->GetTypeAttr(&pAttr))) {
            ids.interfaces.push_back(pAttr->guid);
            pInfo->ReleaseTypeAttr(pAttr);
        }
        pInfo->Release();
    }
    pLib->Release();
    return ids;
}

// Every registry key of the classes (machine and user) that names one of the ids or names.
inline std::vector<std::wstring> registryTraces(const std::vector<GUID>& clsids, const std::vector<std::wstring>& progIDs,
                                                const TypeLibIds& lib)
{
    std::vector<std::wstring> keys;
    for (const GUID& id : clsids) keys.push_back(L"CLSID\\" + guidText(id));
    for (const std::wstring& name : progIDs) keys.push_back(name);
    if (lib.libid != GUID_NULL) keys.push_back(L"TypeLib\\" + guidText(lib.libid));
    for (const GUID& id : lib.interfaces) keys.push_back(L"Interface\\" + guidText(id));
    std::vector<std::wstring> found;
    for (const std::wstring& key : keys) {
        if (regKeyExists(HKEY_CLASSES_ROOT, key)) found.push_back(L"HKCR\\" + key);
        if (regKeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\" + key)) found.push_back(L"HKCU\\Software\\Classes\\" + key);
    }
    return found;
}

// The object in the running-object table whose display name is the path (any case), bound to
// IDispatch: how a client finds a running object by name.
inline IDispatch* boundByDisplayName(const std::wstring& path)
{
    IBindCtx* pBind = nullptr;
    IRunningObjectTable* pTable = nullptr;
    IEnumMoniker* pEnum = nullptr;
    IDispatch* pFound = nullptr;
    if (FAILED(CreateBindCtx(0, &pBind))) return nullptr;
    if (SUCCEEDED(GetRunningObjectTable(0, &pTable)) && SUCCEEDED(pTable->EnumRunning(&pEnum))) {
        IMoniker* pMoniker = nullptr;
        while (!pFound && pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
            LPOLESTR name = nullptr;
            if (SUCCEEDED(pMoniker->GetDisplayName(pBind, nullptr, &name)) && _wcsicmp(name, path.c_str()) == 0)
                pMoniker->BindToObject(pBind, nullptr, IID_IDispatch, reinterpret_cast<void**>(&pFound));
            CoTaskMemFree(name);
            pMoniker->Release();
        }
        pEnum->Release();
    }
    if (pTable) pTable->Release();
    pBind->Release();
    return pFound;
}

} // namespace kvtest
