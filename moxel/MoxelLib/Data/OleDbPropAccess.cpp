// Single data-source properties through IDBProperties.
#include "OleDbPropAccess.h"
#include "iOleDbDataSource.h"

// The property-set ids OLE DB publishes; the import libraries carry none (selectany: any other
// module of the library may define them too).
__declspec(selectany) extern const GUID DBPROPSET_DBINIT = {
    0xc8b522bc, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
__declspec(selectany) extern const GUID DBPROPSET_DATASOURCEINFO = {
    0xc8b522bb, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};

namespace oledbprop {

bool get(IUnknown* source, const GUID& set, DBPROPID id, VARIANT* value)
{
    // Initialised before the read, so that callers can clear the variant whatever the outcome.
    VariantInit(value);
    return iOleDbGetProp(source, iptDataSource, set, id, value, nullptr, true);
}

CString text(IUnknown* source, const GUID& set, DBPROPID id)
{
    VARIANT v;
    CString result;
    // Nothing is converted here: a numeric property gives an empty text, not its digits.
    if (get(source, set, id, &v) && v.vt == VT_BSTR && v.bstrVal) result = v.bstrVal;
    VariantClear(&v);
    return result;
}

namespace {

bool converted(IUnknown* source, const GUID& set, DBPROPID id, VARTYPE type, VARIANT* out)
{
    VARIANT v;
    VariantInit(out);
    // VT_EMPTY has to be turned away first, because VariantChangeType would turn it into 0 or
    // false and an unset property would look like a real value.
    const bool ok = get(source, set, id, &v) && v.vt != VT_EMPTY && v.vt != VT_NULL &&
                    SUCCEEDED(VariantChangeType(out, &v, 0, type));
    VariantClear(&v);
    return ok;
}

} // namespace

bool integer(IUnknown* source, const GUID& set, DBPROPID id, long* value)
{
    VARIANT v;
    // A VT_I4 variant owns no memory, so v needs no VariantClear; the same holds for VT_BOOL in
    // boolean().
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
    // A null source counts as a refusal, so putText() and putEmpty() need no check of their own.
    return source && iOleDbSetProp(source, iptDataSource, set, id, value, nullptr);
}

bool putText(IUnknown* source, const GUID& set, DBPROPID id, const CString& value)
{
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(value);
    // SysAllocString gives null when memory runs out, and then nothing is written. An empty text
    // still allocates a string, so it is written as an empty value, unlike putEmpty(), which
    // passes VT_EMPTY.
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
    // The class id's own routine names a source without IPersist "<unknown>"; here that is no text.
    IPersist* persist = nullptr;
    if (!source || FAILED(source->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))))
        return CString();
    // The interface was only asked for to learn whether it exists, so its reference is given back
    // at once.
    persist->Release();
    return iOleDbGetClassId(source);
}

} // namespace oledbprop
