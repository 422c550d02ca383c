// OLE Automation support beside CCmdTarget's dispatch maps (kvcmdtarg.h): the type library of a
// class (DECLARE_OLETYPELIB/IMPLEMENT_OLETYPELIB with its cache), the application lock that keeps a
// server running while clients hold its objects, and the user-control state.
#pragma once

#include "kvcmdtarg.h"

// The type library of a class and its type information, loaded once per locale and kept.
class KVMFC_API CTypeLibCache {
public:
    CTypeLibCache() = default;
    ~CTypeLibCache();

    // Keeps the library of a locale (one reference taken); Lookup gives it with a reference added.
    void Cache(LCID lcid, LPTYPELIB pTypeLib);
    BOOL Lookup(LCID lcid, LPTYPELIB* ppTypeLib);
    // The type information of guid from the cached library (a reference added).
    BOOL LookupTypeInfo(LCID lcid, REFGUID guid, LPTYPEINFO* ppTypeInfo);
    void CacheTypeInfo(LCID lcid, REFGUID guid, LPTYPEINFO pTypeInfo);
    // Objects that use the cache (EnableTypeLib); the last Unlock drops what is kept, so that no
    // library outlives the objects (and OLE) that need it.
    void Lock();
    void Unlock();

private:
    CTypeLibCache(const CTypeLibCache&) = delete;
    CTypeLibCache& operator=(const CTypeLibCache&) = delete;
    void clear();
    LONG m_nLocks = 0;
    LCID m_lcid = 0;
    LPTYPELIB m_pTypeLib = nullptr;
    GUID m_guidInfo = {};
    LPTYPEINFO m_pTypeInfo = nullptr;
};

// The type library of the library id tlid, version wVerMajor.wVerMinor: the registered one, or,
// when it is not registered, the TYPELIB resource 1 of the module that holds the class.
KVMFC_API HRESULT AFXAPI AfxLoadTypeLibOfModule(REFGUID tlid, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                                 HMODULE hModule, LPTYPELIB* ppTypeLib);

#define DECLARE_OLETYPELIB(class_name)                                  \
public:                                                                 \
    CTypeLibCache* GetTypeLibCache() override;                          \
    HRESULT GetTypeLib(LCID lcid, LPTYPELIB* ppTypeLib) override;

#define IMPLEMENT_OLETYPELIB(class_name, tlid, wVerMajor, wVerMinor)                                \
    CTypeLibCache* class_name::GetTypeLibCache()                                                    \
    {                                                                                               \
        static CTypeLibCache cache;                                                                 \
        return &cache;                                                                              \
    }                                                                                               \
    HRESULT class_name::GetTypeLib(LCID lcid, LPTYPELIB* ppTypeLib)                                \
    {                                                                                               \
        static const char kvModuleMark = 0; /* an address inside the class's module */              \
        HMODULE hModule = nullptr;                                                                  \
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, \
                           reinterpret_cast<LPCWSTR>(&kvModuleMark), &hModule);                      \
        return AfxLoadTypeLibOfModule(tlid, wVerMajor, wVerMinor, lcid, hModule, ppTypeLib);        \
    }

// The application lock: a server stays while objects handed to clients live. When the last lock
// goes and the user does not control the application, the application ends: its main window is
// closed, or, without one, WM_QUIT is posted to the calling thread.
KVMFC_API void AFXAPI AfxOleLockApp();
KVMFC_API void AFXAPI AfxOleUnlockApp();
// True when no lock is held (a DLL server may unload, a local server may end).
KVMFC_API BOOL AFXAPI AfxOleCanExitApp();
// The user-control state: true when the user started the application or took it over (then the
// release of the last object does not end it).
KVMFC_API BOOL AFXAPI AfxOleGetUserCtrl();
KVMFC_API void AFXAPI AfxOleSetUserCtrl(BOOL bUserCtrl);

// A dispatch exception whose description is the string resource nDescriptionID (empty when there is
// no such string) and whose help context is nHelpID ((UINT)-1: the same as nDescriptionID).
[[noreturn]] KVMFC_API void AFXAPI AfxThrowOleDispatchException(WORD wCode, UINT nDescriptionID, UINT nHelpID = (UINT)-1);
