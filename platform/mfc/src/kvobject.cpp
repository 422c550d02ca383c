// CObject, CRuntimeClass and the process-wide registry of run-time classes. The registry lives in
// this DLL, so a class registered by any module of the process is found by every other module.
#include "kvafx.h"
#include <vector>
#include <mutex>
#include <stdio.h>
#include <stdlib.h>

namespace {

// The list that lookups by name walk, guarded by lock. AFX_CLASSINIT objects fill and empty it:
// the constructor adds a class and the destructor takes it out. The mutex is not recursive, so
// FromName must not be called while it is held.
struct Registry {
    std::mutex lock;
    std::vector<CRuntimeClass*> classes; // in registration order
};

Registry& registry()
{
    static Registry* r = new Registry; // never destroyed: modules unregister during shutdown
    return *r;
}

} // namespace

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass) : m_pClass(pNewClass)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.classes.push_back(pNewClass);
}

AFX_CLASSINIT::~AFX_CLASSINIT()
{
    // The class's module is being unloaded: its class must no longer be found.
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto it = r.classes.begin(); it != r.classes.end(); ++it) {
        if (*it == m_pClass) {
            r.classes.erase(it);
            break;
        }
    }
}

// Turns a failed creation into null: a class without a create function, an MFC exception and a
// lack of memory all end that way. Other exceptions pass through to the caller.
CObject* CRuntimeClass::CreateObject()
{
    if (!m_pfnCreateObject) return nullptr;
    try {
        return m_pfnCreateObject();
    } catch (CException* e) {
        // MFC exceptions are caught by pointer and must be released by the one who handles them.
        e->Delete();
    } catch (std::bad_alloc&) {
    }
    return nullptr;
}

// Walks from this class up through its bases until the chain ends, so a class counts as derived
// from itself.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    for (const CRuntimeClass* c = this; c; c = c->GetBaseClass())
        if (c == pBaseClass) return TRUE;
    return FALSE;
}

// Compares names exactly, including case. If two modules register the same name, the one
// registered first is found.
CRuntimeClass* PASCAL CRuntimeClass::FromName(LPCSTR lpszClassName)
{
    if (!lpszClassName) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    for (CRuntimeClass* c : r.classes)
        if (strcmp(c->m_lpszClassName, lpszClassName) == 0) return c;
    return nullptr;
}

CRuntimeClass* PASCAL CRuntimeClass::FromName(LPCWSTR lpszClassName)
{
    if (!lpszClassName) return nullptr;
    // Class names are ASCII; a name too long for the buffer names no class.
    char name[256];
    // The length of -1 makes the conversion include the terminator, so at most 255 bytes of name
    // fit. The call returns 0 if they do not.
    if (!WideCharToMultiByte(CP_ACP, 0, lpszClassName, -1, name, (int)sizeof(name), nullptr, nullptr)) return nullptr;
    return FromName(name);
}

CObject* PASCAL CRuntimeClass::CreateObject(LPCSTR lpszClassName)
{
    CRuntimeClass* c = FromName(lpszClassName);
    return c ? c->CreateObject() : nullptr;
}

CObject* PASCAL CRuntimeClass::CreateObject(LPCWSTR lpszClassName)
{
    CRuntimeClass* c = FromName(lpszClassName);
    return c ? c->CreateObject() : nullptr;
}

// Writes the schema, the name's length and then the name without a terminator. For a class named
// "CObject" the length is 7 and 7 bytes follow. Load reads the fields in the same order, so the
// two must change together.
void CRuntimeClass::Store(CArchive& ar) const
{
    WORD nLen = (WORD)strlen(m_lpszClassName);
    ar << (WORD)m_wSchema << nLen;
    ar.Write(m_lpszClassName, nLen);
}

CRuntimeClass* PASCAL CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum)
{
    WORD wTemp = 0, nLen = 0;
    ar >> wTemp;
    *pwSchemaNum = wTemp;
    ar >> nLen;
    char szClassName[64];
    // The buffer needs one byte for the terminator, so 63 characters is the longest name accepted.
    // The check comes before the read, which would otherwise run past the buffer.
    if (nLen >= sizeof(szClassName)) return nullptr;
    if (ar.Read(szClassName, nLen) != nLen) AfxThrowArchiveException(CArchiveException::endOfFile);
    szClassName[nLen] = 0;
    // Gives null if no loaded module has registered the class. The caller already has the schema
    // number by then.
    return FromName(szClassName);
}

// The root of every class chain: it has no base, which ends the walk in IsDerivedFrom, and no
// create function, so CreateObject returns null for it. Its schema 0xFFFF is the mark that
// IsSerializable tests for.
CRuntimeClass CObject::classCObject = {"CObject", (int)sizeof(CObject), 0xFFFF, nullptr, nullptr, nullptr, nullptr};
static const AFX_CLASSINIT _kv_init_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetRuntimeClass() const { return &CObject::classCObject; }
CObject::~CObject() = default;
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

// Reports to the debugger and to stderr, then ends the process, so it does not return. stderr is
// flushed first because abort need not write out buffered text.
void AFXAPI AfxAssertFailedLine(LPCSTR lpszFileName, int nLine)
{
    char text[512];
    // With _TRUNCATE a long path is cut to fit the buffer instead of being treated as an error.
    _snprintf_s(text, sizeof(text), _TRUNCATE, "Assertion failed: %s(%d)\n", lpszFileName ? lpszFileName : "?", nLine);
    OutputDebugStringA(text);
    fputs(text, stderr);
    fflush(stderr);
    abort();
}

void AFXAPI AfxAssertValidObject(const CObject* pOb, LPCSTR lpszFileName, int nLine)
{
    if (!pOb) AfxAssertFailedLine(lpszFileName, nLine);
    pOb->AssertValid();
}

// Calls fn for each registered class, in registration order, with the module that holds it. The
// module is passed as null for classes of the program itself.
void PASCAL CRuntimeClass::ForEachClass(void (*fn)(CRuntimeClass*, HMODULE, void*), void* context)
{
    if (!fn) return;
    // A copy, so that the callback may look classes up (or a module may load) without the lock.
    Registry& r = registry();
    r.lock.lock();
    std::vector<CRuntimeClass*> classes(r.classes);
    r.lock.unlock();
    HMODULE program = GetModuleHandleW(nullptr);
    for (size_t i = 0; i < classes.size(); ++i) {
        HMODULE module = nullptr;
        // Finds the module from the address of the class object. The reference count is left
        // alone, so there is no handle to free afterwards, and nothing here keeps the module
        // loaded.
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(classes[i]), &module);
        fn(classes[i], module == program ? nullptr : module, context);
    }
}
