// Single data-source properties through IDBProperties.
#include "OleDbPropAccess.h"

// The property-set ids OLE DB publishes; the import libraries carry none (selectany: any other
// module of the library may define them too).
__declspec(selectany) extern const GUID DBPROPSET_DBINIT = {
    0xc8b522bc, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
__declspec(selectany) extern const GUID DBPROPSET_DATASOURCEINFO = {
    0xc8b522bb, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};

namespace oledbprop {

bool get(IUnknown* source, const GUID& set, DBPROPID id, VARIANT* value)
{
    VariantInit(value);
    IDBProperties* props = nullptr;
    if (!source || FAILED(source->QueryInterface(IID_IDBProperties, reinterpret_cast<void**>(&props))))
        return false;
    DBPROPID ids[1] = {id};
    DBPROPIDSET idSet{ids, 1, set};
    ULONG count = 0;
    DBPROPSET* sets = nullptr;
    const HRESULT hr = props->GetProperties(1, &idSet, &count, &sets);
    props->Release();
    bool ok = false;
    for (ULONG s = 0; s < count; s++) {
        for (ULONG p = 0; p < sets[s].cProperties; p++) {
            DBPROP& prop = sets[s].rgProperties[p];
            if (!ok && SUCCEEDED(hr) && prop.dwStatus == DBPROPSTATUS_OK && prop.dwPropertyID == id) {
                ok = SUCCEEDED(VariantCopy(value, &prop.vValue));
            }
            VariantClear(&prop.vValue);
        }
        CoTaskMemFree(sets[s].rgProperties);
    }
    CoTaskMemFree(sets);
    return ok;
}

CString text(IUnknown* source, const GUID& set, DBPROPID id)
{
    VARIANT v;
    CString result;
    if (get(source, set, id, &v) && v.vt == VT_BSTR && v.bstrVal) result = v.bstrVal;
    VariantClear(&v);
    return result;
}

namespace {

bool converted(IUnknown* source, const GUID& set, DBPROPID id, VARTYPE type, VARIANT* out)
{
    VARIANT v;
    VariantInit(out);
    const bool ok = get(source, set, id, &v) && v.vt != VT_EMPTY && v.vt != VT_NULL &&
                    SUCCEEDED(VariantChangeType(out, &v, 0, type));
    VariantClear(&v);
    return ok;
}

} // namespace

bool integer(IUnknown* source, const GUID& set, DBPROPID id, long* value)
{
    VARIANT v;
    if (!converted(source, set, id, VT_I4, &v)) return false;
    *value = v.lVal;
    return true;
}

bool boolean(IUnknown* source, const GUID& set, DBPROPID id, bool* value)
{
    VARIANT v;
    if (!converted(source, set, id, VT_BOOL, &v)) return false;
    *value = v.boolVal != VARIANT_FALSE;
    return true;
}

bool put(IUnknown* source, const GUID& set, DBPROPID id, const VARIANT& value)
{
    IDBProperties* props = nullptr;
    if (!source || FAILED(source->QueryInterface(IID_IDBProperties, reinterpret_cast<void**>(&props))))
        return false;
    DBPROP prop{};
    prop.dwPropertyID = id;
    prop.dwOptions = DBPROPOPTIONS_REQUIRED;
    prop.colid.eKind = DBKIND_GUID_PROPID; // no column
    VariantInit(&prop.vValue);
    VariantCopy(&prop.vValue, const_cast<VARIANT*>(&value));
    DBPROPSET propSet{&prop, 1, set};
    const HRESULT hr = props->SetProperties(1, &propSet);
    VariantClear(&prop.vValue);
    props->Release();
    return hr == S_OK;
}

bool putText(IUnknown* source, const GUID& set, DBPROPID id, const CString& value)
{
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(value);
    const bool ok = v.bstrVal && put(source, set, id, v);
    VariantClear(&v);
    return ok;
}

bool putEmpty(IUnknown* source, const GUID& set, DBPROPID id)
{
    VARIANT v;
    VariantInit(&v);
    return put(source, set, id, v);
}

CString classId(IUnknown* source)
{
    IPersist* persist = nullptr;
    if (!source || FAILED(source->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))))
        return CString();
    CLSID clsid{};
    const HRESULT hr = persist->GetClassID(&clsid);
    persist->Release();
    if (FAILED(hr)) return CString();
    CString result;
    wchar_t* progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId) {
        result = progId;
        CoTaskMemFree(progId);
        return result;
    }
    wchar_t text[40] = {};
    if (StringFromGUID2(clsid, text, 40)) result = text;
    return result;
}

} // namespace oledbprop
