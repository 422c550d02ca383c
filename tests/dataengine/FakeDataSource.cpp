// The test's data source object.
#include "FakeDataSource.h"

// The three identifiers differ only in the last byte of the first field (cb, bc, bb), so they are
// easily swapped by mistake.
const CLSID kClsidMsdasql = {0xc8b522cb, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
const GUID kDbInit = {0xc8b522bc, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
const GUID kDataSourceInfo = {0xc8b522bb, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};

FakeDataSource::FakeDataSource(const CLSID& clsid) : m_clsid(clsid) {}

FakeDataSource::~FakeDataSource()
{
    // The map holds plain VARIANT structures, which free nothing themselves, so strings copied in
    // by put must be cleared here.
    for (auto& entry : m_props) VariantClear(&entry.second);
}

void FakeDataSource::put(bool init, DBPROPID id, const VARIANT& v)
{
    // A missing key gets a zeroed VARIANT, which is VT_EMPTY, so clearing a new slot frees
    // nothing. An existing value is released before it is replaced.
    VARIANT& slot = m_props[Key(init, id)];
    VariantClear(&slot);
    VariantCopy(&slot, const_cast<VARIANT*>(&v));
}

void FakeDataSource::text(bool init, DBPROPID id, const wchar_t* value)
{
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(value);
    put(init, id, v);
    // put stored its own copy of the string, so the temporary one is freed here. The integer and
    // boolean forms own no memory and need no such step.
    VariantClear(&v);
}

void FakeDataSource::integer(bool init, DBPROPID id, long value)
{
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    put(init, id, v);
}

void FakeDataSource::boolean(bool init, DBPROPID id, bool value)
{
    VARIANT v;
    v.vt = VT_BOOL;
    // Automation's true is -1, not 1, so the C++ bool is translated rather than assigned.
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    put(init, id, v);
}

// Returns a deep copy, which the caller must clear. An absent key leaves it VT_EMPTY.
VARIANT FakeDataSource::value(bool init, DBPROPID id) const
{
    VARIANT v;
    VariantInit(&v);
    auto it = m_props.find(Key(init, id));
    if (it != m_props.end()) VariantCopy(&v, const_cast<VARIANT*>(&it->second));
    return v;
}

bool FakeDataSource::has(bool init, DBPROPID id) const
{
    auto it = m_props.find(Key(init, id));
    // A property overwritten with VT_EMPTY keeps its key in the map but counts as absent.
    return it != m_props.end() && it->second.vt != VT_EMPTY;
}

STDMETHODIMP FakeDataSource::QueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IUnknown || riid == IID_IDBProperties) {
        *ppv = static_cast<IDBProperties*>(this);
    } else if (riid == IID_IPersist) {
        *ppv = static_cast<IPersist*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// The set array, the property arrays and the values in them belong to the caller, even when the
// result is DB_E_ERRORSOCCURRED, since the statuses tell which property failed.
STDMETHODIMP FakeDataSource::GetProperties(ULONG cSets, const DBPROPIDSET rgSets[], ULONG* pcSets, DBPROPSET** prgSets)
{
    *pcSets = cSets;
    *prgSets = static_cast<DBPROPSET*>(CoTaskMemAlloc(sizeof(DBPROPSET) * cSets));
    ULONG found = 0, asked = 0;
    for (ULONG s = 0; s < cSets; s++) {
        const bool init = rgSets[s].guidPropertySet == kDbInit;
        DBPROPSET& out = (*prgSets)[s];
        out.guidPropertySet = rgSets[s].guidPropertySet;
        out.cProperties = rgSets[s].cPropertyIDs;
        out.rgProperties = static_cast<DBPROP*>(CoTaskMemAlloc(sizeof(DBPROP) * out.cProperties));
        for (ULONG p = 0; p < out.cProperties; p++) {
            DBPROP& prop = out.rgProperties[p];
            // CoTaskMemAlloc leaves the memory uninitialised, so the whole entry is zeroed before
            // single fields are set.
            prop = DBPROP{};
            prop.dwPropertyID = rgSets[s].rgPropertyIDs[p];
            VariantInit(&prop.vValue);
            asked++;
            // The key only tells init from not init. Without the check of the set, a property of
            // an unrelated set would be answered from the DATASOURCEINFO values.
            const bool known = (init || rgSets[s].guidPropertySet == kDataSourceInfo) && has(init, prop.dwPropertyID);
            if (known) {
                prop.vValue = value(init, prop.dwPropertyID);
                found++;
            }
            prop.dwStatus = known ? DBPROPSTATUS_OK : DBPROPSTATUS_NOTSUPPORTED;
        }
    }
    // Three asked and two found gives DB_S_ERRORSOCCURRED, none of three gives
    // DB_E_ERRORSOCCURRED. Asking for nothing gives S_OK, as 0 equals 0.
    return found == asked ? S_OK : found ? DB_S_ERRORSOCCURRED : DB_E_ERRORSOCCURRED;
}

STDMETHODIMP FakeDataSource::GetPropertyInfo(ULONG, const DBPROPIDSET[], ULONG*, DBPROPINFOSET**, OLECHAR**)
{
    return E_NOTIMPL;
}

STDMETHODIMP FakeDataSource::SetProperties(ULONG cSets, DBPROPSET rgSets[])
{
    for (ULONG s = 0; s < cSets; s++) {
        const bool init = rgSets[s].guidPropertySet == kDbInit;
        for (ULONG p = 0; p < rgSets[s].cProperties; p++) {
            put(init, rgSets[s].rgProperties[p].dwPropertyID, rgSets[s].rgProperties[p].vValue);
            // Counts properties, not calls: two sets with two and one properties add 3. Values
            // filled in through text, integer or boolean are not counted.
            m_writes++;
        }
    }
    return S_OK;
}

STDMETHODIMP FakeDataSource::GetClassID(CLSID* pClassID)
{
    *pClassID = m_clsid;
    return S_OK;
}
