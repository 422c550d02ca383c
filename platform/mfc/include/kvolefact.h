// Class factories of automation servers. A COleObjectFactory makes objects of one CCmdTarget class
// for COM clients: as a class object registered with COM while a local server runs (Register,
// RegisterAll), or through DllGetClassObject in an in-process server (AfxDllGetClassObject). Its
// registry entries (UpdateRegistry) describe the module that holds the class: an executable is
// written as a local server, a DLL as an in-process server. COleTemplateServer is the factory of a
// document template: each object it makes is a new document of that template.
// DECLARE_OLECREATE/IMPLEMENT_OLECREATE give a class its own static factory.
#pragma once

#include "kvcmdtarg.h"
#include "kvstring.h"

class CDocTemplate;

// The module (program or DLL) of the code that calls it: each module has its own copy of the mark.
// Used as the default argument that ties the "all factories" calls to their caller's factories.
inline HMODULE KvCallerModule()
{
    static const char mark = 0;
    HMODULE hModule = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&mark), &hModule);
    return hModule;
}

// The in-process server's exports DllGetClassObject and DllCanUnloadNow answer with these (the
// factories of the calling DLL's classes).
KVMFC_API HRESULT AFXAPI AfxDllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv,
                                              HMODULE hModule = KvCallerModule());
KVMFC_API HRESULT AFXAPI AfxDllCanUnloadNow();

class KVMFC_API COleObjectFactory : public CCmdTarget {
    DECLARE_DYNAMIC(COleObjectFactory)
public:
    // bMultiInstance: each client gets a server process of its own (the class object is registered
    // for single use); otherwise one running server serves every client (multiple use).
    COleObjectFactory(REFCLSID clsid, CRuntimeClass* pRuntimeClass, BOOL bMultiInstance, LPCWSTR lpszProgID);
    ~COleObjectFactory() override;

    REFCLSID GetClassID() const { return m_clsid; }
    LPCWSTR GetProgID() const { return m_lpszProgID; }

    // Registers the class object with COM for a local server's clients; true when it is (or was)
    // registered. Revoke ends it. IsRegistered: the registration cookie is non-zero.
    virtual BOOL Register();
    void Revoke();
    virtual BOOL IsRegistered() const;
    // Every factory whose class lives in the calling module.
    static BOOL PASCAL RegisterAll(HMODULE hModule = KvCallerModule());
    static void PASCAL RevokeAll(); // every registered factory of the process

    // Writes (bRegister) or removes the class's registry entries: CLSID\{id} with ProgID and
    // LocalServer32 (an executable, started with /Automation) or InprocServer32 (a DLL), and the
    // ProgID's key with its CLSID. Removal leaves a ProgID that names another class alone.
    virtual BOOL UpdateRegistry(BOOL bRegister);
    static BOOL PASCAL UpdateRegistryAll(BOOL bRegister = TRUE, HMODULE hModule = KvCallerModule());
    // Removes the registry entries (UpdateRegistry(FALSE)).
    BOOL Unregister();

    // The class object handed to COM (a reference is added).
    IClassFactory* GetClassFactory();

    // Makes the object for a client: by default a new object of the runtime class. The factory
    // takes the object's first reference into the client's interface.
    virtual CCmdTarget* OnCreateObject();

protected:
    CLSID m_clsid;
    CRuntimeClass* m_pRuntimeClass;
    BOOL m_bMultiInstance;
    LPCWSTR m_lpszProgID;
    DWORD m_dwRegister = 0;

private:
    friend struct KvClassFactory;
    IClassFactory* m_pClassFactory;
    COleObjectFactory* m_pNextFactory = nullptr;
};

// The factory of a document template: OnCreateObject makes a new, invisible document.
class KVMFC_API COleTemplateServer : public COleObjectFactory {
    DECLARE_DYNAMIC(COleTemplateServer)
public:
    COleTemplateServer();

    void ConnectTemplate(REFCLSID clsid, CDocTemplate* pDocTemplate, BOOL bMultiInstance);
    CCmdTarget* OnCreateObject() override;

    CDocTemplate* m_pDocTemplate = nullptr;

private:
    CString m_strProgID;
};

// Registry writes of the framework go to the per-user classes (HKEY_CURRENT_USER\Software\Classes)
// instead of HKEY_CLASSES_ROOT. Note: Wine's COM reads only the machine's classes, so per-user
// entries are not found when a client creates an object by ProgID there.
KVMFC_API void AFXAPI AfxSetPerUserRegistration(BOOL bEnable);

// Registers the module's type library (resource TYPELIB 1 of hInstance, or pszFileName when given)
// with the interfaces it describes; checks that it is the library tlid.
KVMFC_API BOOL AFXAPI AfxOleRegisterTypeLib(HINSTANCE hInstance, REFGUID tlid, LPCWSTR pszFileName = nullptr,
                                            LPCWSTR pszHelpDir = nullptr);
// Removes the registration of the library tlid (of that version; 0.0 the newest registered).
KVMFC_API BOOL AFXAPI AfxOleUnregisterTypeLib(REFGUID tlid, WORD wVerMajor = 0, WORD wVerMinor = 0, LCID lcid = 0);

#define DECLARE_OLECREATE(class_name)   \
public:                                 \
    static COleObjectFactory factory;   \
    static const GUID guid;

// The factory of a class that one running server offers to every client.
#define IMPLEMENT_OLECREATE(class_name, external_name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    const GUID class_name::guid = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};                  \
    COleObjectFactory class_name::factory(class_name::guid, RUNTIME_CLASS(class_name), FALSE, external_name);
