// Reference counting and interface lookup shared by the provider's COM objects.
#pragma once
#include <windows.h>
#include <oledberr.h>
#include <atomic>
#include <initializer_list>

namespace kvoledb {

// Live objects and server locks; the module may unload when both are zero.
extern std::atomic<long> g_objectCount;
extern std::atomic<long> g_lockCount;

struct InterfaceEntry {
    const IID* iid;
    IUnknown* object;
};

// The result of a call over several items: all good, some good, none good.
inline HRESULT partialResult(size_t good, size_t bad) {
    if (bad == 0) return S_OK;
    return good ? DB_S_ERRORSOCCURRED : DB_E_ERRORSOCCURRED;
}

// Hands out the first entry matching riid (IUnknown matches the first entry), with a reference.
HRESULT queryInterfaceTable(REFIID riid, void** out, std::initializer_list<InterfaceEntry> table);

// Counts one live object for DllCanUnloadNow for as long as it exists.
class ModuleObject {
public:
    ModuleObject() { ++g_objectCount; }
    ModuleObject(const ModuleObject&) = delete;
    ModuleObject& operator=(const ModuleObject&) = delete;
    virtual ~ModuleObject() { --g_objectCount; }
};

// A COM pointer that releases what it holds.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* p, bool addRef = false) : m_p(p) { if (m_p && addRef) m_p->AddRef(); }
    ComPtr(const ComPtr& o) : m_p(o.m_p) { if (m_p) m_p->AddRef(); }
    ComPtr& operator=(const ComPtr& o) { if (o.m_p) o.m_p->AddRef(); reset(); m_p = o.m_p; return *this; }
    ~ComPtr() { reset(); }
    void reset() { if (m_p) { T* p = m_p; m_p = nullptr; p->Release(); } }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T** out() { reset(); return &m_p; }
    T* detach() { T* p = m_p; m_p = nullptr; return p; }
private:
    T* m_p = nullptr;
};

} // namespace kvoledb

// AddRef and Release for the most derived class (every base interface shares them).
#define KV_OLEDB_REFCOUNT                                                              \
public:                                                                                \
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }                        \
    STDMETHODIMP_(ULONG) Release() override {                                          \
        ULONG n = --m_refs;                                                            \
        if (n == 0) delete this;                                                       \
        return n;                                                                      \
    }                                                                                  \
private:                                                                               \
    std::atomic<ULONG> m_refs{1};                                                      \
public:
