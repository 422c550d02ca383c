/*
 * Answers QueryInterface from a table of interface pointers.
 */
#include "ComObject.h"

namespace kvoledb {

std::atomic<long> g_objectCount{0};
std::atomic<long> g_lockCount{0};

HRESULT queryInterfaceTable(REFIID riid, void** out, std::initializer_list<InterfaceEntry> table) {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const auto& e : table) {
        // IUnknown resolves to the first entry each time, because COM compares that pointer to
        // tell objects apart.
        if (IsEqualIID(riid, *e.iid) || (IsEqualIID(riid, IID_IUnknown) && &e == table.begin())) {
            e.object->AddRef();
            *out = e.object;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

} // namespace kvoledb
