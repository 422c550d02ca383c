#include "PropertyStore.h"
#include "ComObject.h"
#include <oledberr.h>
#include <algorithm>

namespace kvoledb {

namespace {

template <class T> T* taskAlloc(size_t count) {
    return static_cast<T*>(CoTaskMemAlloc(std::max<size_t>(count, 1) * sizeof(T)));
}

} // namespace

PropertyStore::PropertyStore(const PropertyStore& other) : m_entries(other.m_entries) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        VariantInit(&m_entries[i].value);
        VariantCopy(&m_entries[i].value, const_cast<VARIANT*>(&other.m_entries[i].value));
    }
}

PropertyStore::~PropertyStore() {
    for (auto& e : m_entries) VariantClear(&e.value);
}

void PropertyStore::clear() {
    for (auto& e : m_entries) VariantClear(&e.value);
    m_entries.clear();
}

void PropertyStore::define(const PropertyDef& def, const VARIANT& initial) {
    Entry e{def, {}, (def.flags & DBPROPFLAGS_WRITE) != 0};
    VariantInit(&e.value);
    VariantCopy(&e.value, const_cast<VARIANT*>(&initial));
    m_entries.push_back(e);
}

void PropertyStore::define(const PropertyDef& def, long initial) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = initial;
    VARIANT typed;
    VariantInit(&typed);
    if (def.type != VT_I4 && SUCCEEDED(VariantChangeType(&typed, &v, 0, def.type))) {
        define(def, typed);
        VariantClear(&typed);
        return;
    }
    define(def, v);
}

void PropertyStore::define(const PropertyDef& def, bool initial) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = initial ? VARIANT_TRUE : VARIANT_FALSE;
    define(def, v);
}

void PropertyStore::define(const PropertyDef& def, const wchar_t* initial) {
    VARIANT v;
    VariantInit(&v);
    if (initial) {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(initial);
    }
    define(def, v);
    VariantClear(&v);
}

PropertyStore::Entry* PropertyStore::find(const GUID& set, DBPROPID id) {
    for (auto& e : m_entries)
        if (e.def.id == id && IsEqualGUID(*e.def.set, set)) return &e;
    return nullptr;
}

const PropertyStore::Entry* PropertyStore::find(const GUID& set, DBPROPID id) const {
    return const_cast<PropertyStore*>(this)->find(set, id);
}

std::vector<GUID> PropertyStore::setsPresent() const {
    std::vector<GUID> sets;
    for (const auto& e : m_entries)
        if (std::none_of(sets.begin(), sets.end(), [&](const GUID& g) { return IsEqualGUID(g, *e.def.set); }))
            sets.push_back(*e.def.set);
    return sets;
}

std::vector<DBPROPIDSET> PropertyStore::askedSets(ULONG setCount, const DBPROPIDSET* sets) const {
    std::vector<DBPROPIDSET> asked(sets, sets + setCount);
    // No set named: every set the object has.
    if (setCount == 0)
        for (const auto& g : setsPresent()) asked.push_back(DBPROPIDSET{nullptr, 0, g});
    return asked;
}

std::vector<DBPROPID> PropertyStore::askedIds(const DBPROPIDSET& set) const {
    std::vector<DBPROPID> ids(set.rgPropertyIDs, set.rgPropertyIDs + (set.rgPropertyIDs ? set.cPropertyIDs : 0));
    // No property named: every property of the set.
    if (set.cPropertyIDs == 0)
        for (const auto& e : m_entries)
            if (IsEqualGUID(*e.def.set, set.guidPropertySet)) ids.push_back(e.def.id);
    return ids;
}

HRESULT PropertyStore::getProperties(ULONG setCount, const DBPROPIDSET* sets, ULONG* outCount,
                                     DBPROPSET** out) const {
    if (!outCount || !out) return E_INVALIDARG;
    *outCount = 0;
    *out = nullptr;
    if (setCount && !sets) return E_INVALIDARG;
    std::vector<DBPROPIDSET> asked = askedSets(setCount, sets);
    DBPROPSET* result = taskAlloc<DBPROPSET>(asked.size());
    size_t good = 0, bad = 0;
    for (size_t s = 0; s < asked.size(); ++s) {
        const DBPROPIDSET& a = asked[s];
        std::vector<DBPROPID> ids = askedIds(a);
        DBPROPSET& r = result[s];
        r.guidPropertySet = a.guidPropertySet;
        r.cProperties = static_cast<ULONG>(ids.size());
        r.rgProperties = ids.empty() ? nullptr : taskAlloc<DBPROP>(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            DBPROP& p = r.rgProperties[i];
            p = DBPROP{};
            p.dwPropertyID = ids[i];
            p.colid = DB_NULLID;
            VariantInit(&p.vValue);
            const Entry* e = find(a.guidPropertySet, ids[i]);
            if (!e) {
                p.dwStatus = DBPROPSTATUS_NOTSUPPORTED;
                ++bad;
                continue;
            }
            VariantCopy(&p.vValue, const_cast<VARIANT*>(&e->value));
            p.dwStatus = DBPROPSTATUS_OK;
            ++good;
        }
    }
    *outCount = static_cast<ULONG>(asked.size());
    *out = result;
    return partialResult(good, bad);
}

HRESULT PropertyStore::setProperties(ULONG setCount, DBPROPSET* sets) {
    if (setCount && !sets) return E_INVALIDARG;
    size_t good = 0, bad = 0;
    for (ULONG s = 0; s < setCount; ++s) {
        if (sets[s].cProperties && !sets[s].rgProperties) return E_INVALIDARG;
        for (ULONG i = 0; i < sets[s].cProperties; ++i) {
            DBPROP& p = sets[s].rgProperties[i];
            Entry* e = find(sets[s].guidPropertySet, p.dwPropertyID);
            VARIANT typed;
            VariantInit(&typed);
            if (!e) {
                p.dwStatus = DBPROPSTATUS_NOTSUPPORTED;
            } else if (!e->writable) {
                // Setting a read-only property to the value it has is no error.
                bool same = VarCmp(&p.vValue, &e->value, LOCALE_INVARIANT, 0) == static_cast<HRESULT>(VARCMP_EQ);
                p.dwStatus = same ? DBPROPSTATUS_OK : DBPROPSTATUS_NOTSETTABLE;
            } else if (p.vValue.vt == VT_EMPTY) {
                VariantClear(&e->value);
                p.dwStatus = DBPROPSTATUS_OK;
            } else if (p.vValue.vt != e->def.type &&
                       FAILED(VariantChangeTypeEx(&typed, &p.vValue, LOCALE_INVARIANT, 0, e->def.type))) {
                p.dwStatus = DBPROPSTATUS_BADVALUE;
            } else {
                VariantClear(&e->value);
                VariantCopy(&e->value, typed.vt == VT_EMPTY ? &p.vValue : &typed);
                p.dwStatus = DBPROPSTATUS_OK;
            }
            VariantClear(&typed);
            // An optional property that could not be set is only a warning.
            if (p.dwStatus == DBPROPSTATUS_OK) ++good;
            else if (p.dwOptions == DBPROPOPTIONS_OPTIONAL) { p.dwStatus = DBPROPSTATUS_NOTSET; ++bad; }
            else ++bad;
        }
    }
    if (bad == 0) return S_OK;
    bool anyRequiredFailed = false;
    for (ULONG s = 0; s < setCount; ++s)
        for (ULONG i = 0; i < sets[s].cProperties; ++i)
            if (sets[s].rgProperties[i].dwStatus != DBPROPSTATUS_OK &&
                sets[s].rgProperties[i].dwStatus != DBPROPSTATUS_NOTSET)
                anyRequiredFailed = true;
    return good == 0 && anyRequiredFailed ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

HRESULT PropertyStore::getPropertyInfo(ULONG setCount, const DBPROPIDSET* sets, ULONG* outCount,
                                       DBPROPINFOSET** out, OLECHAR** strings) const {
    if (!outCount || !out) return E_INVALIDARG;
    *outCount = 0;
    *out = nullptr;
    if (strings) *strings = nullptr;
    if (setCount && !sets) return E_INVALIDARG;
    std::vector<DBPROPIDSET> asked = askedSets(setCount, sets);
    size_t textSize = 0;
    for (const auto& e : m_entries) textSize += wcslen(e.def.description) + 1;
    OLECHAR* text = strings ? taskAlloc<OLECHAR>(textSize) : nullptr;
    OLECHAR* next = text;
    DBPROPINFOSET* result = taskAlloc<DBPROPINFOSET>(asked.size());
    size_t good = 0, bad = 0;
    for (size_t s = 0; s < asked.size(); ++s) {
        const DBPROPIDSET& a = asked[s];
        std::vector<DBPROPID> ids = askedIds(a);
        DBPROPINFOSET& r = result[s];
        r.guidPropertySet = a.guidPropertySet;
        r.cPropertyInfos = static_cast<ULONG>(ids.size());
        r.rgPropertyInfos = ids.empty() ? nullptr : taskAlloc<DBPROPINFO>(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            DBPROPINFO& p = r.rgPropertyInfos[i];
            p = DBPROPINFO{};
            p.dwPropertyID = ids[i];
            VariantInit(&p.vValues);
            const Entry* e = find(a.guidPropertySet, ids[i]);
            if (!e) {
                p.dwFlags = DBPROPFLAGS_NOTSUPPORTED;
                ++bad;
                continue;
            }
            p.dwFlags = e->def.flags;
            p.vtType = e->def.type;
            if (next) {
                wcscpy(next, e->def.description);
                p.pwszDescription = next;
                next += wcslen(next) + 1;
            }
            ++good;
        }
    }
    *outCount = static_cast<ULONG>(asked.size());
    *out = result;
    if (strings) *strings = text;
    return partialResult(good, bad);
}

void PropertyStore::assign(const GUID& set, DBPROPID id, const VARIANT& value) {
    if (Entry* e = find(set, id)) {
        VariantClear(&e->value);
        VariantCopy(&e->value, const_cast<VARIANT*>(&value));
    }
}

void PropertyStore::assign(const GUID& set, DBPROPID id, const std::wstring& value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    assign(set, id, v);
    VariantClear(&v);
}

void PropertyStore::assign(const GUID& set, DBPROPID id, long value) {
    const Entry* e = find(set, id);
    if (!e) return;
    VARIANT v, typed;
    VariantInit(&v);
    VariantInit(&typed);
    v.vt = VT_I4;
    v.lVal = value;
    if (SUCCEEDED(VariantChangeType(&typed, &v, 0, e->def.type))) assign(set, id, typed);
    VariantClear(&typed);
}

const VARIANT* PropertyStore::value(const GUID& set, DBPROPID id) const {
    const Entry* e = find(set, id);
    return e ? &e->value : nullptr;
}

std::wstring PropertyStore::text(const GUID& set, DBPROPID id) const {
    const VARIANT* v = value(set, id);
    if (!v || v->vt != VT_BSTR || !v->bstrVal) return {};
    return std::wstring(v->bstrVal, SysStringLen(v->bstrVal));
}

long PropertyStore::number(const GUID& set, DBPROPID id, long fallback) const {
    const VARIANT* v = value(set, id);
    if (!v || v->vt == VT_EMPTY) return fallback;
    VARIANT n;
    VariantInit(&n);
    if (FAILED(VariantChangeType(&n, const_cast<VARIANT*>(v), 0, VT_I4))) return fallback;
    return n.lVal;
}

bool PropertyStore::flag(const GUID& set, DBPROPID id, bool fallback) const {
    const VARIANT* v = value(set, id);
    if (!v || v->vt != VT_BOOL) return fallback;
    return v->boolVal != VARIANT_FALSE;
}

void PropertyStore::setWritable(const GUID& set, bool writable) {
    for (auto& e : m_entries)
        if (IsEqualGUID(*e.def.set, set) && (e.def.flags & DBPROPFLAGS_WRITE)) e.writable = writable;
}

} // namespace kvoledb
