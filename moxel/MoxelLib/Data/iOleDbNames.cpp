// Names of OLE DB numbers and GUIDs, column id comparison, and property set listings.
#include "iOleDbTypes.h"
#include "iOleDbError.h"
#include "imsg.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>

namespace {

// Turns OLE DB numbers, GUIDs, property sets and column ids into text, and gives column ids an
// order. The name functions search constant tables and return pointers into them, so callers do
// not free the results. The property listing asks an object for its sets through the interface of
// its kind, looks up descriptions at the data source behind it, and formats one line per property.
// Comparing and printing column ids both start from iOleDbDBIDGetParts, which reduces the kinds of
// DBID to optional parts.
struct FlagName {
    DWORD bit;
    const wchar_t* name;
};

// In the order the names are joined.
const FlagName kColumnFlags[] = {
    {0x1, L"ISBOOKMARK"},        {0x2, L"MAYDEFER"},          {0x4, L"WRITE"},
    {0x8, L"WRITEUNKNOWN"},      {0x10, L"ISFIXEDLENGTH"},    {0x20, L"ISNULLABLE"},
    {0x40, L"MAYBENULL"},        {0x80, L"ISLONG"},           {0x100, L"ISROWID"},
    {0x200, L"ISROWVER"},        {0x1000, L"CACHEDEFERRED"},  {0x4000, L"SCALEISNEGATIVE"},
    {0x2000, L"ISCHAPTER"},      {0x10000, L"ISROWURL"},      {0x20000, L"ISDEFAULTSTREAM"},
    {0x40000, L"ISCOLLECTION"},  {0x80000, L"ISSTREAM"},      {0x100000, L"ISROWSET"},
    {0x200000, L"ISROW"},        {0x400000, L"ROWSPECIFICCOLUMN"},
    {0x40000000, L"SS_ISVARIABLESCALE"}, {0x80000000, L"SS_ISCOLUMNSET"},
    {0x20000000, L"ISUNIQUE"},   {0x04000000, L"ISAUTOINCREMENT"},
    {0x02000000, L"KEYCOLUMN"},  {0x10000000, L"ISNULLABLESET"},
};

// Indexed directly by the status value, from 0 to 26, so the order is part of the data: an entry
// inserted or dropped would shift the names after it.
const wchar_t* const kStatusNames[] = {
    L"DBSTATUS_S_OK", L"DBSTATUS_E_BADACCESSOR", L"DBSTATUS_E_CANTCONVERTVALUE", L"DBSTATUS_S_ISNULL",
    L"DBSTATUS_S_TRUNCATED", L"DBSTATUS_E_SIGNMISMATCH", L"DBSTATUS_E_DATAOVERFLOW", L"DBSTATUS_E_CANTCREATE",
    L"DBSTATUS_E_UNAVAILABLE", L"DBSTATUS_E_PERMISSIONDENIED", L"DBSTATUS_E_INTEGRITYVIOLATION",
    L"DBSTATUS_E_SCHEMAVIOLATION", L"DBSTATUS_E_BADSTATUS", L"DBSTATUS_S_DEFAULT", L"MDSTATUS_S_CELLEMPTY",
    L"DBSTATUS_S_IGNORE", L"DBSTATUS_E_DOESNOTEXIST", L"DBSTATUS_E_INVALIDURL", L"DBSTATUS_E_RESOURCELOCKED",
    L"DBSTATUS_E_RESOURCEEXISTS", L"DBSTATUS_E_CANNOTCOMPLETE", L"DBSTATUS_E_VOLUMENOTFOUND",
    L"DBSTATUS_E_OUTOFSPACE", L"DBSTATUS_S_CANNOTDELETESOURCE", L"DBSTATUS_E_READONLY",
    L"DBSTATUS_E_RESOURCEOUTOFSCOPE", L"DBSTATUS_S_ALREADYEXISTS",
};

// Indexed by the bind status value, 0 to 6, like the table above.
const wchar_t* const kBindStatusNames[] = {
    L"DBBINDSTATUS_OK", L"DBBINDSTATUS_BADORDINAL", L"DBBINDSTATUS_UNSUPPORTEDCONVERSION",
    L"DBBINDSTATUS_BADBINDINFO", L"DBBINDSTATUS_BADSTORAGEFLAGS", L"DBBINDSTATUS_NOINTERFACE",
    L"DBBINDSTATUS_MULTIPLESTORAGE",
};

struct PropName {
    int id;
    const wchar_t* name;
};

// Searched from the front by id; where an id occurs twice, the first name is used.
const PropName kPropNames[] = {
#include "dbpropnames.inc"
};

struct GuidName {
    GUID guid;
    const wchar_t* name;
};

// idbuNameOfGuid scans the whole table, so where a GUID occurs twice the last name is used.
const GuidName kGuidNames[] = {
#include "guidnames.inc"
};

const wchar_t kUnknown[] = L"<unknown>";

CString guidText(const GUID& guid)
{
    // A GUID in braces takes 38 characters and a terminator, which fits in 40.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// The property's value as text; a value the platform cannot convert says so.
CString valueText(const VARIANT& value)
{
    // Booleans skip the conversion, so they read "True" or "False" in a fixed spelling.
    if (value.vt == VT_BOOL)
        return value.boolVal ? L"True" : L"False";
    // VariantChangeType needs an initialized target, and VariantClear below frees the converted
    // string on success and does nothing to the empty variant on failure.
    VARIANT converted;
    VariantInit(&converted);
    CString text;
    if (SUCCEEDED(VariantChangeType(&converted, const_cast<VARIANT*>(&value), VARIANT_ALPHABOOL, VT_BSTR)))
        text = converted.bstrVal ? converted.bstrVal : L"";
    else
        text.Format(L"<no text form: VARTYPE %d>", static_cast<int>(value.vt));
    VariantClear(&converted);
    return text;
}

// A name at most 32 characters wide, cut with an ellipsis.
CString shortName(const wchar_t* name)
{
    // Reads at most 63 characters. A name of 40 becomes its first 29 plus "...", exactly the 32
    // columns the listing reserves for it.
    std::wstring text(name, wcsnlen(name, 63));
    if (text.size() > 32)
        text = text.substr(0, 29) + L"...";
    return CString(text.c_str());
}

// The property information of one set, or null (and a warning) when the object has none.
DBPROPINFOSET* propertyInfo(IUnknown* object, const GUID& set, OLECHAR** descriptions)
{
    IDBProperties* properties = nullptr;
    if (FAILED(object->QueryInterface(IID_IDBProperties, reinterpret_cast<void**>(&properties))) || !properties) {
        iprintf(L"%ls", L"\nERROR: IDBPropertiesInfo [mandatory] not supported.");
        return nullptr;
    }
    // A set with no property ids asks for all the properties of that set.
    DBPROPIDSET ids = {nullptr, 0, set};
    ULONG count = 0;
    DBPROPINFOSET* infos = nullptr;
    HRESULT hr = properties->GetPropertyInfo(1, &ids, &count, &infos, descriptions);
    properties->Release();
    // Exactly one set was asked for, so any other count is treated as a failure, and whatever came
    // back is freed here. On success the caller owns the array, its rgPropertyInfos and the
    // description buffer.
    if (FAILED(hr) || count != 1) {
        iprintf(L"%ls", L"\nWARNING: GetPropertyInfo failed.");
        for (ULONG i = 0; infos && i < count; ++i)
            CoTaskMemFree(infos[i].rgPropertyInfos);
        CoTaskMemFree(infos);
        CoTaskMemFree(*descriptions);
        *descriptions = nullptr;
        return nullptr;
    }
    return infos;
}

// The result can point into the description buffer, so it must be used before that buffer is
// freed. A null infos skips the loop and gives the placeholder.
const wchar_t* descriptionOf(const DBPROPINFOSET* infos, DBPROPID id)
{
    for (ULONG i = 0; infos && i < infos->cPropertyInfos; ++i)
        if (infos->rgPropertyInfos[i].dwPropertyID == id && infos->rgPropertyInfos[i].pwszDescription)
            return infos->rgPropertyInfos[i].pwszDescription;
    return L"(no description)";
}

// The property interface of a kind, or null.
IUnknown* propertyInterface(IUnknown* object, IOLEDBPROPTYPE kind)
{
    // Indexed by kind, with slot 0 unused. The order must follow IOLEDBPROPTYPE, and the range
    // check below has to come before the lookup.
    static const IID* const iids[] = {nullptr, &IID_IDBProperties, &IID_IRowsetInfo, &IID_ISessionProperties,
                                      &IID_ICommandProperties};
    if (kind < iptDataSource || kind > iptCommand)
        return nullptr;
    IUnknown* found = nullptr;
    if (FAILED(object->QueryInterface(*iids[kind], reinterpret_cast<void**>(&found))))
        return nullptr;
    return found;
}

// GetProperties of the kind's interface (all have the same shape but IRowsetInfo's lives elsewhere).
HRESULT getProperties(IUnknown* itf, IOLEDBPROPTYPE kind, ULONG idSets, const DBPROPIDSET* ids, ULONG* count,
                      DBPROPSET** sets)
{
    // itf must come from propertyInterface with the same kind: static_cast does not check, and a
    // mismatch would call through the wrong interface.
    switch (kind) {
    case iptDataSource: return static_cast<IDBProperties*>(itf)->GetProperties(idSets, ids, count, sets);
    case iptRowset: return static_cast<IRowsetInfo*>(itf)->GetProperties(idSets, ids, count, sets);
    case iptSession: return static_cast<ISessionProperties*>(itf)->GetProperties(idSets, ids, count, sets);
    case iptCommand: return static_cast<ICommandProperties*>(itf)->GetProperties(idSets, ids, count, sets);
    }
    return E_INVALIDARG;
}

// The data source behind an object, for property descriptions (a new reference, or null).
IUnknown* dataSourceOf(IUnknown* object)
{
    IUnknown* source = nullptr;
    IGetDataSource* getter = nullptr;
    // An object that knows its data source is asked for it; the reference it returns passes to the
    // caller.
    if (SUCCEEDED(object->QueryInterface(IID_IGetDataSource, reinterpret_cast<void**>(&getter))) && getter) {
        if (FAILED(getter->GetDataSource(IID_IUnknown, &source)))
            source = nullptr;
        getter->Release();
        return source;
    }
    IDBInfo* info = nullptr;
    // IDBInfo serves only as a sign that the object is itself a data source, so it is released at
    // once. AddRef then gives the caller a reference to release, as in the other branch.
    if (SUCCEEDED(object->QueryInterface(IID_IDBInfo, reinterpret_cast<void**>(&info))) && info) {
        info->Release();
        object->AddRef();
        return object;
    }
    return nullptr;
}

} // namespace

// Goes through the table, not the bits, so the table order decides: 0x30 gives
// "ISFIXEDLENGTH,ISNULLABLE". Bits without an entry are left out, and 0 gives an empty text.
CString idbuNameOfDbColumnflag(DWORD flags)
{
    CString text;
    for (const FlagName& flag : kColumnFlags)
        if (flags & flag.bit)
            text += CString(flag.name) + L",";
    return text.TrimRight(L',');
}

DWORD idbuPriorityOfDbColumnflag(DWORD flags)
{
    // Keeps ISFIXEDLENGTH, ISNULLABLE, ISLONG, KEYCOLUMN, ISAUTOINCREMENT, ISNULLABLESET and
    // ISUNIQUE. For example, 0x34 becomes 0x30, as WRITE (0x4) is dropped.
    return flags & 0x360000B0;
}

const wchar_t* idbuNameOfDbStatus(DBSTATUSENUM status, bool nullIfUnknown)
{
    // As an unsigned number a negative status becomes very large, so the single upper bound
    // rejects it too.
    const DWORD index = static_cast<DWORD>(status);
    if (index < std::size(kStatusNames))
        return kStatusNames[index];
    return nullIfUnknown ? nullptr : kUnknown;
}

bool idbuSuccessOfDbStatus(DBSTATUSENUM status)
{
    switch (static_cast<int>(status)) {
    // These are the positions in kStatusNames whose names have an S after the prefix; the two
    // lists have to be changed together.
    case 0: case 3: case 4: case 13: case 14: case 15: case 23: case 26:
        return true;
    default:
        return false;
    }
}

const wchar_t* idbuNameOfDbBindStatus(DBBINDSTATUSENUM status, bool nullIfUnknown)
{
    const DWORD index = static_cast<DWORD>(status);
    if (index < std::size(kBindStatusNames))
        return kBindStatusNames[index];
    return nullIfUnknown ? nullptr : kUnknown;
}

const wchar_t* idbuNameOfOleDbDbpropenum(int id, bool)
{
    for (const PropName& prop : kPropNames)
        if (prop.id == id)
            return prop.name;
    return kUnknown;
}

const wchar_t* idbuNameOfGuid(const GUID& guid, bool nullIfUnknown)
{
    const wchar_t* found = nullptr;
    for (const GuidName& entry : kGuidNames)
        if (IsEqualGUID(entry.guid, guid))
            found = entry.name;
    if (found)
        return found;
    return nullIfUnknown ? nullptr : kUnknown;
}

CString idbuSprintProperties(IUnknown* object, const DBPROPSET& set, bool oneLine, bool* anyFailed)
{
    if (anyFailed)
        *anyFailed = false;
    // Asked for with null when unknown, because that null also marks a custom set: its property
    // ids are not looked up and show as "." instead of a name from another set.
    const wchar_t* setName = idbuNameOfGuid(set.guidPropertySet, true);
    CString text;
    if (!oneLine)
        text.Format(L"\n\nProperty Set for %ls %ls: ", setName ? setName : L"<custom>",
                    guidText(set.guidPropertySet).GetString());
    OLECHAR* descriptions = nullptr;
    // Without an object no information is requested; the lines then carry the placeholder
    // description.
    DBPROPINFOSET* infos = object ? propertyInfo(object, set.guidPropertySet, &descriptions) : nullptr;
    for (ULONG i = 0; i < set.cProperties; ++i) {
        const DBPROP& prop = set.rgProperties[i];
        const CString name = shortName(setName ? idbuNameOfOleDbDbpropenum(static_cast<int>(prop.dwPropertyID), false)
                                               : L".");
        const wchar_t* status = GetPropStatusName(prop.dwStatus);
        // Any status other than 0 sets the flag, even one that GetPropStatusName has no text for.
        if (prop.dwStatus != 0 && anyFailed)
            *anyFailed = true;
        CString line;
        if (oneLine)
            line.Format(L" (%ls %ls %ls)", name.GetString(), valueText(prop.vValue).GetString(), status ? status : L"");
        else
            line.Format(L"\n%-32ls(%04x) %-38ls %ls %ls", name.GetString(), static_cast<unsigned>(prop.dwPropertyID),
                        descriptionOf(infos, prop.dwPropertyID), valueText(prop.vValue).GetString(),
                        status ? status : L"");
        text += line;
    }
    // Freed after the loop, since descriptionOf hands out pointers into the description buffer
    // while the lines are formatted.
    if (infos) {
        CoTaskMemFree(infos->rgPropertyInfos);
        CoTaskMemFree(infos);
    }
    CoTaskMemFree(descriptions);
    return text;
}

CString idbuSprintProperties(IUnknown* object, IOLEDBPROPTYPE kind, const GUID& set)
{
    if (!object || kind < iptDataSource || kind > iptCommand)
        return CString();
    IUnknown* itf = propertyInterface(object, kind);
    if (!itf)
        return L"Property interface not available";
    DBPROPIDSET ids = {nullptr, 0, set};
    const bool all = IsEqualGUID(set, GUID_NULL) != 0;
    ULONG count = 0;
    DBPROPSET* sets = nullptr;
    // GUID_NULL stands for all sets, which GetProperties expresses as a count of 0 and a null
    // list; otherwise just the one set is requested.
    const HRESULT hr = getProperties(itf, kind, all ? 0 : 1, all ? nullptr : &ids, &count, &sets);
    itf->Release();
    if (FAILED(hr))
        return CString();
    // Descriptions come from IDBProperties, which belongs to the data source, so that is passed on
    // in place of the object. If none is found, the values are still listed.
    IUnknown* source = dataSourceOf(object);
    CString text;
    for (ULONG i = 0; i < count; ++i) {
        text += idbuSprintProperties(source, sets[i], false, nullptr);
        // The caller of GetProperties owns the result: first the values, then each set's array,
        // then the array of sets.
        for (ULONG p = 0; p < sets[i].cProperties; ++p)
            VariantClear(&sets[i].rgProperties[p].vValue);
        CoTaskMemFree(sets[i].rgProperties);
    }
    CoTaskMemFree(sets);
    if (source)
        source->Release();
    return text;
}

void idbuPrintProperties(IUnknown* object, const DBPROPSET& set)
{
    fputws(idbuSprintProperties(object, set, false, nullptr).GetString(), stdout);
    fflush(stdout);
}

int guidcmp(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1 ? -1 : 1;
    if (a.Data2 != b.Data2)
        return a.Data2 < b.Data2 ? -1 : 1;
    if (a.Data3 != b.Data3)
        return a.Data3 < b.Data3 ? -1 : 1;
    long long da = 0, db = 0;
    // The last eight bytes are compared as one signed number. On little-endian Windows the final
    // byte weighs most, and a final byte of 0x80 or above makes the number negative and sorts
    // first. The order is consistent but does not follow the printed GUID.
    std::memcpy(&da, a.Data4, sizeof da);
    std::memcpy(&db, b.Data4, sizeof db);
    return da == db ? 0 : (da < db ? -1 : 1);
}

// The outputs point into id, so it must outlive them. name is the address of the string pointer: a
// null name means no name part was extracted, while *name may itself be null.
void iOleDbDBIDGetParts(const DBID& id, const GUID*& guid, const ULONG*& propid, const wchar_t* const*& name)
{
    guid = nullptr;
    propid = nullptr;
    name = nullptr;
    switch (id.eKind) {
    case DBKIND_GUID_PROPID:
        guid = &id.uGuid.guid;
        propid = &id.uName.ulPropid;
        break;
    case DBKIND_GUID:
        guid = &id.uGuid.guid;
        break;
    case DBKIND_PGUID_PROPID:
        guid = id.uGuid.pguid;
        propid = &id.uName.ulPropid;
        break;
    case DBKIND_PROPID:
        propid = &id.uName.ulPropid;
        break;
    case DBKIND_GUID_NAME:
    case DBKIND_NAME:
    case DBKIND_PGUID_NAME:
        name = &id.uName.pwszName;
        break;
    default:
        break;
    }
}

int iOleDbDBIDCmp(const DBID& a, const DBID& b)
{
    const GUID *ga, *gb;
    const ULONG *pa, *pb;
    const wchar_t* const* na;
    const wchar_t* const* nb;
    iOleDbDBIDGetParts(a, ga, pa, na);
    iOleDbDBIDGetParts(b, gb, pb, nb);
    // Which parts exist is compared before their values, in the order GUID, property id, name. An
    // id with a property id therefore sorts after one with just a name. After these three tests
    // both sides have the same parts, so the code below checks one side only.
    if (!ga != !gb)
        return ga ? 1 : -1;
    if (!pa != !pb)
        return pa ? 1 : -1;
    if (!na != !nb)
        return na ? 1 : -1;
    if (ga && !IsEqualGUID(*ga, *gb))
        return guidcmp(*ga, *gb) < 0 ? -1 : 1;
    if (pa && *pa != *pb)
        return *pa < *pb ? -1 : 1;
    // A null string counts as empty, so the two compare equal. The result is wcscmp's own, so
    // callers should rely on its sign and not on 1 or -1.
    if (na)
        return std::wcscmp(*na ? *na : L"", *nb ? *nb : L"");
    return 0;
}

CString iOleDbDBIDStr(const DBID& id)
{
    const GUID* guid;
    const ULONG* propid;
    const wchar_t* const* name;
    iOleDbDBIDGetParts(id, guid, propid, name);
    CString text = name && *name ? *name : L"";
    // Puts a comma only between two non-empty parts. A property id of 5 with a GUID gives "5,"
    // followed by the GUID in braces, and a name alone gets no comma.
    auto join = [&text](const CString& part) {
        if (!text.IsEmpty() && !part.IsEmpty())
            text += L",";
        text += part;
    };
    if (propid) {
        CString number;
        number.Format(L"%lu", static_cast<unsigned long>(*propid));
        join(number);
    }
    if (guid)
        join(guidText(*guid));
    return text;
}
