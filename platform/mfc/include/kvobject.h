// CObject and CRuntimeClass: run-time class information, dynamic creation (also by class name,
// across every module of the process) and the hooks of serialization.
#pragma once

#include "kvstring.h"

class CArchive;
class CObject;

#ifndef PASCAL
#define PASCAL __stdcall
#endif

// Schema value of a class that cannot be serialized.
#define KV_NO_SCHEMA 0xFFFF
// Or'ed into a schema: objects of older schemas load too.
#define VERSIONABLE_SCHEMA (0x80000000)

struct KVMFC_API CRuntimeClass {
    LPCSTR m_lpszClassName;                       // the class's name, as stored in archives
    int m_nObjectSize;                            // sizeof the class
    UINT m_wSchema;                               // schema number, 0xFFFF when not serializable
    CObject*(PASCAL* m_pfnCreateObject)();        // null for classes that cannot be created
    CRuntimeClass*(PASCAL* m_pfnGetBaseClass)();  // null for CObject
    CRuntimeClass* m_pNextClass;                  // unused; the registry keeps its own list
    const void* m_pClassInit;                     // unused

    // A new object of the class; null when the class cannot be created or memory runs out.
    CObject* CreateObject();
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    CRuntimeClass* GetBaseClass() const { return m_pfnGetBaseClass ? m_pfnGetBaseClass() : nullptr; }

    // The registered class of that name (exact case) in any loaded module, or null.
    static CRuntimeClass* PASCAL FromName(LPCSTR lpszClassName);
    static CRuntimeClass* PASCAL FromName(LPCWSTR lpszClassName);
    // A new object of the registered class of that name; null when unknown or not creatable.
    static CObject* PASCAL CreateObject(LPCSTR lpszClassName);
    static CObject* PASCAL CreateObject(LPCWSTR lpszClassName);

    // Every registered class in registration order, with the module whose image holds its record
    // (null for the process's executable); taken under the registry's lock, called outside it.
    static void PASCAL ForEachClass(void (*fn)(CRuntimeClass* pClass, HMODULE hModule, void* context), void* context);

    // Archive form of a class reference: WORD schema, WORD name length, the name's bytes.
    void Store(CArchive& ar) const;
    // Reads that form; the registered class, or null when the name is unknown or too long.
    static CRuntimeClass* PASCAL Load(CArchive& ar, UINT* pwSchemaNum);
};

// Registers a run-time class for the life of its module (made by IMPLEMENT_DYNAMIC and kin).
struct KVMFC_API AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
    ~AFX_CLASSINIT();
    CRuntimeClass* m_pClass;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

// GetThisClass is inline: a module emits it only where RUNTIME_CLASS or a derived class's record
// names it, and the exported record is all it reads.
#define DECLARE_DYNAMIC(class_name)                                                          \
public:                                                                                      \
    static CRuntimeClass class##class_name;                                                  \
    static CRuntimeClass* PASCAL GetThisClass() { return &class_name::class##class_name; } \
    virtual CRuntimeClass* GetRuntimeClass() const;

#define DECLARE_DYNCREATE(class_name)                        \
    DECLARE_DYNAMIC(class_name)                              \
    static CObject* PASCAL CreateObject();

#define DECLARE_SERIAL(class_name)                           \
    DECLARE_DYNCREATE(class_name)                            \
    friend CArchive& AFXAPI operator>>(CArchive& ar, class_name*& pOb);

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                  \
    CRuntimeClass class_name::class##class_name = {#class_name, (int)sizeof(class class_name), \
        (UINT)(wSchema), pfnNew, &base_class_name::GetThisClass, nullptr, nullptr};            \
    static const AFX_CLASSINIT _kv_init_##class_name(&class_name::class##class_name);         \
    CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                     \
    CObject* PASCAL class_name::CreateObject() { return new class_name; }   \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                  \
    CObject* PASCAL class_name::CreateObject() { return new class_name; }                     \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject)     \
    [[maybe_unused]] CArchive& AFXAPI operator>>(CArchive& ar, class_name*& pOb)              \
    {                                                                                           \
        pOb = (class_name*)ar.ReadObject(RUNTIME_CLASS(class_name));                           \
        return ar;                                                                              \
    }

class KVMFC_API CObject {
public:
    // Virtual operations in this order: run-time class, destructor, serialization, diagnostics.
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject();
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;

    BOOL IsSerializable() const;
    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    static CRuntimeClass classCObject;
    static CRuntimeClass* PASCAL GetThisClass() { return &CObject::classCObject; }

protected:
    CObject() = default;

private:
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

#ifndef DYNAMIC_DOWNCAST
// The object expression is evaluated once: callers pass calls such as GetNextView(pos).
template <class T, class U>
inline T* KvDynamicDowncast(const CRuntimeClass* pClass, U* pObject)
{
    return pObject && pObject->IsKindOf(pClass) ? (T*)pObject : nullptr;
}
#define DYNAMIC_DOWNCAST(class_name, object) KvDynamicDowncast<class_name>(RUNTIME_CLASS(class_name), (object))
#define STATIC_DOWNCAST(class_name, object) ((class_name*)(object))
#endif
