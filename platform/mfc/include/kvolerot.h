// KvRunningObject: one entry of the running-object table for a server's object, so that clients
// find the running object: RegisterActive under the class (the "!{class id}" item moniker that
// GetActiveObject looks up), RegisterPath under a file path (the file moniker that GetObject with a
// path binds). The entry is weak: the table holds a stand-in, never the object, so the object still
// goes when its clients release it (Wine's RegisterActiveObject keeps the object itself alive, even
// when asked for a weak entry). The owner revokes the entry (Revoke or the destructor) before the
// object goes; clients that ask the stand-in later get CO_E_OBJNOTCONNECTED.
#pragma once

#include "kvmfcdef.h"
#include <objbase.h>

class KVMFC_API KvRunningObject {
public:
    KvRunningObject() = default;
    ~KvRunningObject();
    KvRunningObject(const KvRunningObject&) = delete;
    KvRunningObject& operator=(const KvRunningObject&) = delete;

    // pUnk is not referenced. A new registration replaces the current one.
    HRESULT RegisterActive(IUnknown* pUnk, REFCLSID clsid);
    HRESULT RegisterPath(IUnknown* pUnk, LPCWSTR lpszPathName);
    void Revoke();
    BOOL IsRegistered() const { return m_dwRegister != 0; }

private:
    HRESULT registerMoniker(IUnknown* pUnk, IMoniker* pMoniker);

    IUnknown* m_pStandIn = nullptr;
    DWORD m_dwRegister = 0;
};
