// Column ids built from column descriptions, and the child rowsets of chapter columns.
#include "CiMoxelOleDbEngine.h"
#include "iOleDbError.h"

namespace {

const int kIdName = 5, kName = 1, kIdProp = 95, kIdGuid = 105, kType = 70, kOrdinal = 90, kChild = 500;
const int kChapterType = 136;

// The GUID of code 105; false when absent or unreadable (an unreadable one is no GUID part).
bool guidOf(const IRb& column, GUID* guid)
{
    if (!column.bfind(kIdGuid))
        return false;
    CString text = column.find(kIdGuid);
    return SUCCEEDED(CLSIDFromString(text.GetString(), guid));
}

} // namespace

// The most specific parts win: the name of code 5 (with the GUID when readable), GUID with
// property id, GUID, property id, and last the plain name of code 1. With none of them the id
// stays zeroed. Names are BSTRs, so the id must be released through iOleDbFreeDBID.
void iOleDbRbToDBID(DBID* id, const IRb& column)
{
    *id = DBID();
    GUID guid = GUID_NULL;
    const bool hasGuid = guidOf(column, &guid);
    const bool hasProp = column.bfind(kIdProp);
    // Names stay UTF-16 all the way: a code page would lose what it cannot hold.
    auto setName = [&](int code) { id->uName.pwszName = SysAllocString(CString(column.find(code)).GetString()); };
    if (column.bfind(kIdName)) {
        id->eKind = hasGuid ? DBKIND_GUID_NAME : DBKIND_NAME;
        if (hasGuid)
            id->uGuid.guid = guid;
        setName(kIdName);
    } else if (hasGuid && hasProp) {
        id->eKind = DBKIND_GUID_PROPID;
        id->uGuid.guid = guid;
        id->uName.ulPropid = static_cast<ULONG>(static_cast<long>(column.find(kIdProp)));
    } else if (hasGuid) {
        id->eKind = DBKIND_GUID;
        id->uGuid.guid = guid;
    } else if (hasProp) {
        id->eKind = DBKIND_PROPID;
        id->uName.ulPropid = static_cast<ULONG>(static_cast<long>(column.find(kIdProp)));
    } else if (column.bfind(kName)) {
        id->eKind = DBKIND_NAME;
        setName(kName);
    }
}

void iOleDbFreeDBID(DBID* id)
{
    // The name shares a union with the property id, so the kind must be tested first: freeing a
    // property id would treat a number as a pointer. The reset afterwards makes a second call
    // harmless.
    if (id->eKind == DBKIND_NAME || id->eKind == DBKIND_GUID_NAME)
        SysFreeString(id->uName.pwszName);
    *id = DBID();
}

// One failing chapter column does not stop the others: they still get their child rowsets, and the
// result is false. Without chapter columns the result is true.
bool iOleDbGetReferencedRowsets(IUnknown* rowset, IRbl* columns)
{
    IRowsetInfo* info = nullptr;
    if (!rowset || FAILED(rowset->QueryInterface(IID_IRowsetInfo, reinterpret_cast<void**>(&info))) || !info)
        return false;
    bool all = true;
    for (int i = 0; i < columns->count(); ++i) {
        IRb column = columns->getatk(i);
        if (!column.bfind(kType) || static_cast<int>(column.find(kType)) != kChapterType)
            continue;
        IUnknown* child = nullptr;
        const HRESULT hr = info->GetReferencedRowset(static_cast<DBORDINAL>(static_cast<long>(column.find(kOrdinal))),
                                                     IID_IUnknown, &child);
        if (FAILED(hr) || !child) {
            // A call that succeeds but gives no rowset is recorded as E_FAIL, since its own code
            // would read as success.
            iOleDbSetError(FAILED(hr) ? hr : E_FAIL, L"IRowsetInfo: ");
            all = false;
            continue;
        }
        column.set(IRb(child), kChild);
        // Gives up the reference the call returned; from here the child lives by what the stored
        // value holds.
        child->Release();
        columns->setat(i, column);
    }
    info->Release();
    return all;
}
