// CRchArray and CRchMap: the text block library's containers, the framework's CArray and CMap with
// a run-time class of their own (so that a container met through CObject names its library).
#pragma once

#include "kvafx.h"

// The run-time class of one container instance; the name is shared by every instance.
template <class SELF, class BASE>
CRuntimeClass* RchContainerClass(LPCSTR name)
{
    static CRuntimeClass rc = {name, (int)sizeof(SELF), KV_NO_SCHEMA, nullptr, &BASE::GetThisClass,
        nullptr, nullptr};
    return &rc;
}

template <class T>
class CRchArray : public CArray<T, T> {
public:
    static CRuntimeClass* PASCAL GetThisClass() { return RchContainerClass<CRchArray, CObject>("CRchArray"); }
    CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
};

template <class K, class V>
class CRchMap : public CMap<K, K&, V, V&> {
public:
    CRchMap() = default;
    explicit CRchMap(UINT buckets) { this->InitHashTable(buckets); }
    static CRuntimeClass* PASCAL GetThisClass() { return RchContainerClass<CRchMap, CObject>("CRchMap"); }
    CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
};
