/*
 * Creates objects for COM clients and writes the registry entries through which clients find them.
 * Each COleObjectFactory links itself into a process-wide list when constructed and owns one
 * KvClassFactory, the class object that COM calls. CreateInstance asks OnCreateObject for a target
 * and passes it through handOut to the client. A COleTemplateServer has no class until
 * ConnectTemplate fills in its CLSID, document class and ProgID, so that call has to come before
 * registration. Module-wide functions walk the list and pick factories by the module that holds
 * their runtime class.
 */
#include "kvolefact.h"
#include "kvdoctpl.h"
#include "kvdoc.h"
#include "kvoledisp.h"
#include "kvolepriv.h"

#include <oleauto.h>

// In oleaut32 (its import library has them) but not in the SDK headers here.
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* ptlib, OLECHAR* szFullPath, OLECHAR* szHelpDir);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                                   SYSKIND syskind);

IMPLEMENT_DYNAMIC(COleObjectFactory, CCmdTarget)
IMPLEMENT_DYNAMIC(COleTemplateServer, COleObjectFactory)

namespace {

// Every factory of the process, newest first (factories are static objects: the list is built
// before main and never needs a lock).
COleObjectFactory* g_pFirstFactory = nullptr;
// Chooses the registry branch for classes and type libraries. It is read at each call, so removal
// needs the same setting as registration.
BOOL g_bPerUser = FALSE;

// Finds the module that contains an address, such as that of a static CRuntimeClass. The module's
// reference count isn't raised, so the handle must not be freed.
HMODULE moduleOf(const void* address)
{
    HMODULE hModule = nullptr;
    if (!address) return nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &hModule);
    return hModule;
}

CString modulePath(HMODULE hModule)
{
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(hModule, path, _countof(path));
    // A truncated path makes GetModuleFileNameW return the buffer size, 520. So a length of 519
    // passes, while 520 gives an empty string, which callers treat as failure.
    return n && n < _countof(path) ? CString(path) : CString();
}

CString guidText(REFGUID guid)
{
    wchar_t text[40];
    StringFromGUID2(guid, text, _countof(text));
    return text;
}

// Where the framework's class registrations go.
HKEY classesRoot(bool& close)
{
    close = false;
    if (!g_bPerUser) return HKEY_CLASSES_ROOT;
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                        nullptr) != ERROR_SUCCESS)
        return nullptr;
    close = true;
    return hKey;
}

// Closes the key only if classesRoot opened it, never the predefined HKEY_CLASSES_ROOT. get() is
// null when the per-user branch can't be opened, and the helpers below refuse a null root.
class ClassesRoot {
public:
    ClassesRoot() : m_bClose(false), m_hKey(classesRoot(m_bClose)) {}
    ~ClassesRoot()
    {
        if (m_bClose) RegCloseKey(m_hKey);
    }
    ClassesRoot(const ClassesRoot&) = delete;
    ClassesRoot& operator=(const ClassesRoot&) = delete;
    HKEY get() const { return m_hKey; }

private:
    // Must stay declared before m_hKey. Members are initialised in this order, and classesRoot
    // sets the flag while m_hKey is being initialised; the other way round it would be reset to
    // false.
    bool m_bClose;
    HKEY m_hKey;
};

// Sets a value of the key below the root (the default value when lpszName is null).
bool setValue(HKEY hRoot, const CString& key, LPCWSTR lpszName, const CString& value)
{
    HKEY hKey = nullptr;
    if (!hRoot || RegCreateKeyExW(hRoot, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminator: "Apartment" has 9 characters, so (9 + 1) *
    // 2 = 20.
    LONG r = RegSetValueExW(hKey, lpszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()),
                            (DWORD)((value.GetLength() + 1) * sizeof(wchar_t)));
    RegCloseKey(hKey);
    return r == ERROR_SUCCESS;
}

CString readDefault(HKEY hRoot, const CString& key)
{
    wchar_t text[256];
    DWORD size = sizeof(text);
    if (!hRoot || RegGetValueW(hRoot, key, nullptr, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return CString();
    return text;
}

// Deletes the key with everything below it; a key that is not there counts as deleted.
bool deleteTree(HKEY hRoot, const CString& key)
{
    if (!hRoot) return false;
    // The key must not be empty, as that would name the root itself; UpdateRegistry skips empty
    // names. RegDeleteKeyW then removes the key if it is still there.
    LONG r = RegDeleteTreeW(hRoot, key);
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return false;
    r = RegDeleteKeyW(hRoot, key);
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

// The ProgID without its version ("Vendor.Class" of "Vendor.Class.1"); empty when the ProgID ends in
// no version number.
CString versionIndependent(const CString& progID)
{
    // For "Vendor.Class.1" the last dot is at 12 of 14 characters and only "1" follows, so the
    // first 12 are returned. A leading or trailing dot, or a non-digit after the dot, gives an
    // empty string.
    const int dot = progID.ReverseFind(L'.');
    if (dot <= 0 || dot + 1 >= progID.GetLength()) return CString();
    for (int i = dot + 1; i < progID.GetLength(); i++)
        if (progID[i] < L'0' || progID[i] > L'9') return CString();
    return progID.Left(dot);
}

// Hands the interface of a new object (or of one the factory gave another reference) to the client:
// the reference the object came with goes into the interface, or, when it has no such interface,
// is dropped (which ends a new object).
HRESULT handOut(CCmdTarget* pTarget, IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    // The outer unknown is set before the query, so it is in place when the first interface is
    // handed out. A new target's count then goes from 1 to 2 and back to 1; if the query fails it
    // goes from 1 to 0.
    if (pUnkOuter) pTarget->m_pOuterUnknown = pUnkOuter;
    HRESULT hr = (HRESULT)pTarget->InternalQueryInterface(&riid, ppv);
    pTarget->InternalRelease();
    return hr;
}

} // namespace

// The class object of a factory: lives as long as the factory (a static object), so its reference
// count only guards against misuse; LockServer keeps the application alive.
struct KvClassFactory final : IClassFactory {
    explicit KvClassFactory(COleObjectFactory* pFactory) : m_pFactory(pFactory) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_nRef); }
    STDMETHODIMP_(ULONG) Release() override { return (ULONG)InterlockedDecrement(&m_nRef); }

    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
    // The factory of the class among those whose class lives in the module.
    static COleObjectFactory* find(REFCLSID clsid, HMODULE hModule)
    {
        // The module is compared as well, so a CLSID served by a factory of another module isn't
        // found.
        for (COleObjectFactory* p = g_pFirstFactory; p; p = p->m_pNextFactory)
            if (IsEqualCLSID(p->m_clsid, clsid) && moduleOf(p->m_pRuntimeClass) == hModule) return p;
        return nullptr;
    }
    // The template server connected to the template.
    static COleObjectFactory* forTemplate(const CDocTemplate* pTemplate)
    {
        for (COleObjectFactory* p = g_pFirstFactory; p; p = p->m_pNextFactory)
            if (p->IsKindOf(RUNTIME_CLASS(COleTemplateServer)) &&
                static_cast<COleTemplateServer*>(p)->m_pDocTemplate == pTemplate)
                return p;
        return nullptr;
    }
    STDMETHODIMP LockServer(BOOL fLock) override;

    COleObjectFactory* m_pFactory;
    LONG m_nRef = 1;
};

STDMETHODIMP KvClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // COM lets an outer object ask only for IUnknown at creation, as it needs the inner object's
    // own one to control it.
    if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    CCmdTarget* pTarget = nullptr;
    // An MFC exception must not leave a COM method, so it becomes an HRESULT. It was thrown as a
    // pointer and has to be deleted here.
    try {
        pTarget = m_pFactory->OnCreateObject();
    } catch (CException* e) {
        SCODE sc = COleException::Process(e);
        e->Delete();
        return sc;
    }
    if (!pTarget) return E_OUTOFMEMORY;
    return handOut(pTarget, pUnkOuter, riid, ppv);
}

STDMETHODIMP KvClassFactory::LockServer(BOOL fLock)
{
    if (fLock) AfxOleLockApp();
    else AfxOleUnlockApp();
    return S_OK;
}

// m_pNextFactory takes the old head before the body puts this factory in its place. Only the
// pointer to the ProgID text is kept, so the text must outlive the factory.
COleObjectFactory::COleObjectFactory(REFCLSID clsid, CRuntimeClass* pRuntimeClass, BOOL bMultiInstance,
                                     LPCWSTR lpszProgID)
    : m_clsid(clsid), m_pRuntimeClass(pRuntimeClass), m_bMultiInstance(bMultiInstance), m_lpszProgID(lpszProgID),
      m_pClassFactory(new KvClassFactory(this)), m_pNextFactory(g_pFirstFactory)
{
    g_pFirstFactory = this;
}

COleObjectFactory::~COleObjectFactory()
{
    Revoke();
    // Walking the links rather than the factories means the head needs no special case. To take B
    // out of A, B, C, pp ends at A's m_pNextFactory, which then gets C.
    for (COleObjectFactory** pp = &g_pFirstFactory; *pp; pp = &(*pp)->m_pNextFactory) {
        if (*pp == this) {
            *pp = m_pNextFactory;
            break;
        }
    }
    // IClassFactory has no virtual destructor, so the delete has to go through the real type.
    delete static_cast<KvClassFactory*>(m_pClassFactory);
}

IClassFactory* COleObjectFactory::GetClassFactory()
{
    m_pClassFactory->AddRef();
    return m_pClassFactory;
}

CCmdTarget* COleObjectFactory::OnCreateObject()
{
    if (!m_pRuntimeClass || !m_pRuntimeClass->IsDerivedFrom(RUNTIME_CLASS(CCmdTarget))) return nullptr;
    return static_cast<CCmdTarget*>(m_pRuntimeClass->CreateObject());
}

BOOL COleObjectFactory::Register()
{
    // A second call succeeds without registering again. Zero means not registered, so it is
    // restored on failure for Revoke and IsRegistered to rely on.
    if (m_dwRegister) return TRUE;
    DWORD flags = m_bMultiInstance ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE;
    HRESULT hr = CoRegisterClassObject(m_clsid, m_pClassFactory, CLSCTX_LOCAL_SERVER, flags, &m_dwRegister);
    if (FAILED(hr)) m_dwRegister = 0;
    return SUCCEEDED(hr);
}

void COleObjectFactory::Revoke()
{
    if (!m_dwRegister) return;
    CoRevokeClassObject(m_dwRegister);
    m_dwRegister = 0;
}

BOOL COleObjectFactory::IsRegistered() const
{
    return m_dwRegister != 0;
}

BOOL PASCAL COleObjectFactory::RegisterAll(HMODULE hModule)
{
    BOOL ok = TRUE;
    for (COleObjectFactory* p = g_pFirstFactory; p; p = p->m_pNextFactory)
        if (moduleOf(p->m_pRuntimeClass) == hModule && !p->Register()) ok = FALSE;
    return ok;
}

void PASCAL COleObjectFactory::RevokeAll()
{
    for (COleObjectFactory* p = g_pFirstFactory; p; p = p->m_pNextFactory) p->Revoke();
}

BOOL COleObjectFactory::UpdateRegistry(BOOL bRegister)
{
    ClassesRoot root;
    const CString clsidKey = L"CLSID\\" + guidText(m_clsid);
    const CString progID = m_lpszProgID ? m_lpszProgID : L"";
    const CString independent = versionIndependent(progID);
    if (!bRegister) {
        // Here and in the loop below the deletion runs whatever ok holds, so one failure doesn't
        // keep the later keys from being removed.
        bool ok = deleteTree(root.get(), clsidKey);
        // A ProgID now taken by another class stays.
        for (const CString& name : {progID, independent})
            if (!name.IsEmpty() && readDefault(root.get(), name + L"\\CLSID").CompareNoCase(guidText(m_clsid)) == 0)
                ok = deleteTree(root.get(), name) && ok;
        return ok;
    }
    HMODULE hModule = m_pRuntimeClass ? moduleOf(m_pRuntimeClass) : GetModuleHandleW(nullptr);
    const CString path = modulePath(hModule);
    if (path.IsEmpty()) return FALSE;
    // A class that lives outside the program's own module sits in a DLL and is registered for
    // loading into the client; otherwise the program is registered as a server to start.
    const bool inProcess = hModule != GetModuleHandleW(nullptr);
    bool ok = setValue(root.get(), clsidKey, nullptr, progID.IsEmpty() ? CString(m_pRuntimeClass->m_lpszClassName) : progID);
    if (inProcess) {
        ok = ok && setValue(root.get(), clsidKey + L"\\InprocServer32", nullptr, path) &&
             setValue(root.get(), clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    } else {
        // The quotes keep a path with spaces in one piece, apart from the /Automation argument.
        ok = ok && setValue(root.get(), clsidKey + L"\\LocalServer32", nullptr, L"\"" + path + L"\" /Automation");
    }
    if (!progID.IsEmpty()) {
        ok = ok && setValue(root.get(), clsidKey + L"\\ProgID", nullptr, progID) &&
             setValue(root.get(), progID, nullptr, progID) &&
             setValue(root.get(), progID + L"\\CLSID", nullptr, guidText(m_clsid));
    }
    // Clients name the class without its version too (the current version is the one registered).
    if (!independent.IsEmpty()) {
        // For "Vendor.Class.1" the key "Vendor.Class" gets the same CLSID, and its CurVer names
        // "Vendor.Class.1".
        ok = ok && setValue(root.get(), clsidKey + L"\\VersionIndependentProgID", nullptr, independent) &&
             setValue(root.get(), independent, nullptr, progID) &&
             setValue(root.get(), independent + L"\\CLSID", nullptr, guidText(m_clsid)) &&
             setValue(root.get(), independent + L"\\CurVer", nullptr, progID);
    }
    return ok;
}

BOOL PASCAL COleObjectFactory::UpdateRegistryAll(BOOL bRegister, HMODULE hModule)
{
    BOOL ok = TRUE;
    for (COleObjectFactory* p = g_pFirstFactory; p; p = p->m_pNextFactory)
        if (moduleOf(p->m_pRuntimeClass) == hModule && !p->UpdateRegistry(bRegister)) ok = FALSE;
    return ok;
}

BOOL COleObjectFactory::Unregister()
{
    return UpdateRegistry(FALSE);
}

// Without a runtime class the module is null, so the module-wide functions pass over an
// unconnected server when given a real module handle.
COleTemplateServer::COleTemplateServer() : COleObjectFactory(CLSID_NULL, nullptr, FALSE, nullptr) {}

void COleTemplateServer::ConnectTemplate(REFCLSID clsid, CDocTemplate* pDocTemplate, BOOL bMultiInstance)
{
    m_clsid = clsid;
    m_pDocTemplate = pDocTemplate;
    m_pRuntimeClass = pDocTemplate ? pDocTemplate->m_pDocClass : nullptr;
    m_bMultiInstance = bMultiInstance;
    m_strProgID.Empty();
    if (pDocTemplate) pDocTemplate->GetDocString(m_strProgID, CDocTemplate::regFileTypeId);
    // Points into the buffer of m_strProgID, so that string must not change while the pointer is
    // in use. An empty ProgID becomes null, and UpdateRegistry then writes no ProgID keys.
    m_lpszProgID = m_strProgID.IsEmpty() ? nullptr : m_strProgID.GetString();
}

bool kvTemplateClassID(const CDocTemplate* pTemplate, CLSID* pClassID)
{
    COleObjectFactory* p = pTemplate ? KvClassFactory::forTemplate(pTemplate) : nullptr;
    if (!p) return false;
    *pClassID = p->GetClassID();
    return true;
}

CCmdTarget* COleTemplateServer::OnCreateObject()
{
    if (!m_pDocTemplate) return nullptr;
    // A document for a client is not shown; the client's reference is the one it starts with.
    return m_pDocTemplate->OpenDocumentFile(nullptr, FALSE);
}

void AFXAPI AfxSetPerUserRegistration(BOOL bEnable)
{
    g_bPerUser = bEnable;
}

namespace {

// The library's path: the module itself (its TYPELIB resource 1), or a file beside it.
CString typeLibPath(HINSTANCE hInstance, LPCWSTR pszFileName)
{
    CString path = modulePath(hInstance ? hInstance : GetModuleHandleW(nullptr));
    if (!pszFileName || !*pszFileName || path.IsEmpty()) return path;
    // A leading backslash or a drive letter means the name is used as it stands. Otherwise "x.tlb"
    // for the module "C:\App\x.dll" keeps the path up to its last backslash and gives
    // "C:\App\x.tlb".
    if (pszFileName[0] == L'\\' || (pszFileName[0] && pszFileName[1] == L':')) return pszFileName;
    int slash = path.ReverseFind(L'\\');
    return path.Left(slash + 1) + pszFileName;
}

// The newest registered version of the library (versions are hexadecimal "major.minor" keys).
bool newestVersion(REFGUID tlid, WORD& wMajor, WORD& wMinor)
{
    ClassesRoot root;
    const CString key = L"TypeLib\\" + guidText(tlid);
    HKEY hKey = nullptr;
    // If the chosen root can't be opened or doesn't have the library, HKEY_CLASSES_ROOT is tried,
    // so a per-user run also finds a library registered for the machine.
    if ((!root.get() || RegOpenKeyExW(root.get(), key, 0, KEY_READ, &hKey) != ERROR_SUCCESS) &&
        RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    bool found = false;
    wchar_t name[64];
    for (DWORD i = 0;; ++i) {
        DWORD len = _countof(name);
        if (RegEnumKeyExW(hKey, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        wchar_t* dot = nullptr;
        unsigned long major = wcstoul(name, &dot, 16);
        if (!dot || *dot != L'.') continue;
        unsigned long minor = wcstoul(dot + 1, nullptr, 16);
        // Numbers are compared, not text: "1.a" is minor 10 and beats "1.9". The first valid key
        // is taken whatever the arguments held.
        if (!found || major > wMajor || (major == wMajor && minor > wMinor)) {
            wMajor = (WORD)major;
            wMinor = (WORD)minor;
            found = true;
        }
    }
    RegCloseKey(hKey);
    return found;
}

} // namespace

BOOL AFXAPI AfxOleRegisterTypeLib(HINSTANCE hInstance, REFGUID tlid, LPCWSTR pszFileName, LPCWSTR pszHelpDir)
{
    CString path = typeLibPath(hInstance, pszFileName);
    ITypeLib* pTypeLib = nullptr;
    // REGKIND_NONE loads the library without registering it, so its GUID can be checked against
    // tlid before the registry is touched.
    if (path.IsEmpty() || FAILED(LoadTypeLibEx(path, REGKIND_NONE, &pTypeLib))) return FALSE;
    TLIBATTR* pAttr = nullptr;
    HRESULT hr = pTypeLib->GetLibAttr(&pAttr);
    if (SUCCEEDED(hr)) {
        hr = IsEqualGUID(pAttr->guid, tlid) ? S_OK : TYPE_E_LIBNOTREGISTERED;
        pTypeLib->ReleaseTLibAttr(pAttr);
    }
    LPOLESTR helpDir = const_cast<LPOLESTR>(pszHelpDir);
    if (SUCCEEDED(hr)) {
        hr = g_bPerUser ? RegisterTypeLibForUser(pTypeLib, path.GetBuffer(), helpDir)
                        : RegisterTypeLib(pTypeLib, path.GetBuffer(), helpDir);
        path.ReleaseBuffer();
    }
    pTypeLib->Release();
    return SUCCEEDED(hr);
}

BOOL AFXAPI AfxOleUnregisterTypeLib(REFGUID tlid, WORD wVerMajor, WORD wVerMinor, LCID lcid)
{
    // Version 0.0 asks for the newest registered version, and only that one is removed.
    if (wVerMajor == 0 && wVerMinor == 0 && !newestVersion(tlid, wVerMajor, wVerMinor)) return FALSE;
    HRESULT hr = g_bPerUser ? UnRegisterTypeLibForUser(tlid, wVerMajor, wVerMinor, lcid, SYS_WIN64)
                            : UnRegisterTypeLib(tlid, wVerMajor, wVerMinor, lcid, SYS_WIN64);
    return SUCCEEDED(hr);
}

HRESULT AFXAPI AfxDllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv, HMODULE hModule)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    COleObjectFactory* p = KvClassFactory::find(rclsid, hModule);
    if (!p) return CLASS_E_CLASSNOTAVAILABLE;
    IClassFactory* pFactory = p->GetClassFactory();
    // The client gets its own reference from QueryInterface; the one from GetClassFactory is given
    // back either way.
    HRESULT hr = pFactory->QueryInterface(riid, ppv);
    pFactory->Release();
    return hr;
}

HRESULT AFXAPI AfxDllCanUnloadNow()
{
    return AfxOleCanExitApp() ? S_OK : S_FALSE;
}
