// Extension modules: a module that shares the framework with its host records itself in the
// process's chain of extension modules, so that resource lookups (string tables) find its resources
// after those of the resource module.
#pragma once

#include "kvmfcdef.h"

// The state of one extension module; a zero-initialised static of the module.
struct AFX_EXTENSION_MODULE {
    BOOL bInitialized;
    HMODULE hModule;
    HMODULE hResource;
};

// Records the module's instance (its resources come from it); a second call keeps the first and
// answers TRUE. FALSE for a null module.
KVMFC_API BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule);
// Takes the module's links out of the chain (deleting them) and clears its state.
KVMFC_API void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll = FALSE);

// One link of the chain, made with new by the module after AfxInitExtensionModule; deleted by
// AfxTermExtensionModule or by the module itself.
class KVMFC_API CDynLinkLibrary {
public:
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem = FALSE);
    virtual ~CDynLinkLibrary();
    CDynLinkLibrary(const CDynLinkLibrary&) = delete;
    CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;

    HMODULE m_hModule;
    HMODULE m_hResource;
    BOOL m_bSystem;
    CDynLinkLibrary* m_pNextDLL;
};

// The module holding a resource: the resource module when it has it, else the newest link of the
// chain that has it, else the resource module.
KVMFC_API HINSTANCE AFXAPI AfxFindResourceHandle(LPCWSTR lpszName, LPCWSTR lpszType);

// Loads a module whose run-time classes join the class registry as it starts (the registry lives
// in this library); null with the system's error when it cannot be loaded.
KVMFC_API HINSTANCE AFXAPI AfxLoadLibrary(LPCWSTR lpszModuleName);
