// Single properties of data sources, sessions, commands and rowsets.
#include "iOleDbDataSource.h"

#include "imsg.h"

namespace {

// The property interface of an object of kind, or null (a missing one is printed).
IUnknown* propertyInterface(IUnknown* object, IOLEDBPROPTYPE kind)
{
    const IID* iid = nullptr;
    switch (kind) {
    case iptDataSource: iid = &IID_IDBProperties; break;
    case iptRowset: iid = &IID_IRowsetInfo; break;
    case iptSession: iid = &IID_ISessionProperties; break;
    case iptCommand: iid = &IID_ICommandProperties; break;
    default: return nullptr;
    }
    IUnknown* found = nullptr;
    // The pointer found belongs to the interface asked for, though it travels as IUnknown. It
    // carries a reference that the caller has to release.
    if (FAILED(object->QueryInterface(*iid, reinterpret_cast<void**>(&found)))) {
        iprintf(L"\nERROR: Property interface not available");
        return nullptr;
    }
    return found;
}

// The casts are unchecked: face must come from propertyInterface with the same kind, or the call
// goes through the wrong vtable.
HRESULT getProperties(IUnknown* face, IOLEDBPROPTYPE kind, DBPROPIDSET* ids, ULONG* count, DBPROPSET** sets)
{
    switch (kind) {
    case iptDataSource: return static_cast<IDBProperties*>(face)->GetProperties(1, ids, count, sets);
    case iptRowset: return static_cast<IRowsetInfo*>(face)->GetProperties(1, ids, count, sets);
    case iptSession: return static_cast<ISessionProperties*>(face)->GetProperties(1, ids, count, sets);
    case iptCommand: return static_cast<ICommandProperties*>(face)->GetProperties(1, ids, count, sets);
    }
    return E_INVALIDARG;
}

HRESULT setProperties(IUnknown* face, IOLEDBPROPTYPE kind, DBPROPSET* set)
{
    switch (kind) {
    case iptDataSource: return static_cast<IDBProperties*>(face)->SetProperties(1, set);
    case iptSession: return static_cast<ISessionProperties*>(face)->SetProperties(1, set);
    case iptCommand: return static_cast<ICommandProperties*>(face)->SetProperties(1, set);
    default: return E_INVALIDARG; // rowset properties cannot be set
    }
}

// Hands the sets to the caller when it asked for them, else frees them.
void handOver(ULONG count, DBPROPSET* sets, DBPROPSET** out)
{
    if (out)
        *out = sets;
    else
        iOleDbFreeProp(count, &sets);
}

} // namespace

// Asks for one property and copies its value out, so the value outlives the sets. The sets go to
// the caller even when the result is false (a bad status, say), and the caller then frees them
// with iOleDbFreeProp.
bool iOleDbGetProp(IUnknown* object, IOLEDBPROPTYPE kind, const GUID& set, DBPROPID id, VARIANT* value,
                   DBPROPSET** sets, bool acceptEmpty)
{
    if (sets) *sets = nullptr;
    if (!value) return false;
    // The caller must pass an initialised VARIANT, since its old content is released here.
    // Failures before the copy therefore leave it VT_EMPTY.
    VariantClear(value);
    if (!object) return false;
    IUnknown* face = propertyInterface(object, kind);
    if (!face) return false;
    DBPROPID ids[1] = {id};
    DBPROPIDSET idSet{ids, 1, set};
    ULONG count = 0;
    DBPROPSET* got = nullptr;
    const HRESULT hr = getProperties(face, kind, &idSet, &count, &got);
    face->Release();
    // GetProperties can succeed as a whole while the single property failed, so its own status
    // counts too.
    bool ok = SUCCEEDED(hr) && count == 1 && got && got[0].cProperties == 1 &&
              got[0].rgProperties[0].dwStatus == DBPROPSTATUS_OK;
    if (ok) ok = SUCCEEDED(VariantCopy(value, &got[0].rgProperties[0].vValue));
    if (ok && !acceptEmpty && value->vt == VT_EMPTY) ok = false;
    handOver(count, got, sets);
    return ok;
}

// Fills out with a one-property set. Whatever out held before is overwritten, not freed; the new
// array is released by iOleDbFreeProp(out).
bool iOleDbSetProp(const GUID& set, DBPROPID id, const VARIANT& value, DBPROPSET* out)
{
    if (!out) return false;
    DBPROP* prop = static_cast<DBPROP*>(CoTaskMemAlloc(sizeof(DBPROP)));
    if (!prop) return false;
    ZeroMemory(prop, sizeof(DBPROP));
    prop->dwPropertyID = id;
    // Required, so a provider that cannot set the property fails the call instead of passing over
    // it.
    prop->dwOptions = DBPROPOPTIONS_REQUIRED;
    prop->colid.eKind = DBKIND_GUID_PROPID; // no column (DB_NULLID)
    VariantInit(&prop->vValue);
    VariantCopy(&prop->vValue, const_cast<VARIANT*>(&value));
    out->rgProperties = prop;
    out->cProperties = 1;
    out->guidPropertySet = set;
    return true;
}

// With a null object nothing is set: the function only builds the set, hands it over and returns
// true. A rowset gives false, yet the built set is still handed over when asked for.
bool iOleDbSetProp(IUnknown* object, IOLEDBPROPTYPE kind, const GUID& set, DBPROPID id, const VARIANT& value,
                   DBPROPSET** sets)
{
    if (sets) *sets = nullptr;
    DBPROPSET* built = static_cast<DBPROPSET*>(CoTaskMemAlloc(sizeof(DBPROPSET)));
    if (!built || !iOleDbSetProp(set, id, value, built)) {
        // built may be null here, which CoTaskMemFree accepts. The failing overload leaves no
        // property array behind, so the set alone is freed.
        CoTaskMemFree(built);
        return false;
    }
    bool ok = true;
    if (object && kind == iptRowset) {
        ok = false; // rowset properties cannot be set
    } else if (object) {
        IUnknown* face = propertyInterface(object, kind);
        ok = face && SUCCEEDED(setProperties(face, kind, built));
        if (face) face->Release();
    }
    handOver(1, built, sets);
    return ok;
}

// Frees what the set holds but not the set itself, which may be an element of an array. The count
// and pointer are reset, so a second call does nothing.
void iOleDbFreeProp(DBPROPSET* set)
{
    if (!set) return;
    for (ULONG p = 0; p < set->cProperties; p++) VariantClear(&set->rgProperties[p].vValue);
    CoTaskMemFree(set->rgProperties);
    set->rgProperties = nullptr;
    set->cProperties = 0;
}

// For an array made with CoTaskMemAlloc: the contents of each set go first, then the array, and
// the caller's pointer becomes null.
void iOleDbFreeProp(ULONG count, DBPROPSET** sets)
{
    if (!sets || !*sets) return;
    for (ULONG s = 0; s < count; s++) iOleDbFreeProp(&(*sets)[s]);
    CoTaskMemFree(*sets);
    *sets = nullptr;
}
