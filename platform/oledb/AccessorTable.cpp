/*
 * Checks the bindings a client passes in, stores deep copies of them under a handle and hands them
 * out again. create validates and stores, find and getBindings look a handle up, and addRef and
 * release keep the count that decides when an entry is erased. All of them share one map from
 * handle to Accessor, so a handle is good only from create until the release that takes its count
 * to zero.
 */
#include "AccessorTable.h"
#include <oledberr.h>
#include <cstring>

namespace kvoledb {

namespace {

bool convertible(DBTYPE type) {
    // Only the by-reference bit is masked off, so DBTYPE_BYREF | DBTYPE_WSTR passes as
    // DBTYPE_WSTR, while array and vector types keep their modifier bit and reach the default.
    switch (type & ~DBTYPE_BYREF) {
    case DBTYPE_EMPTY: case DBTYPE_NULL: case DBTYPE_I1: case DBTYPE_UI1: case DBTYPE_I2: case DBTYPE_UI2:
    case DBTYPE_I4: case DBTYPE_UI4: case DBTYPE_I8: case DBTYPE_UI8: case DBTYPE_R4: case DBTYPE_R8:
    case DBTYPE_CY: case DBTYPE_NUMERIC: case DBTYPE_DECIMAL: case DBTYPE_BOOL: case DBTYPE_DATE:
    case DBTYPE_DBDATE: case DBTYPE_DBTIME: case DBTYPE_DBTIMESTAMP: case DBTYPE_GUID: case DBTYPE_STR:
    case DBTYPE_WSTR: case DBTYPE_BSTR: case DBTYPE_BYTES: case DBTYPE_VARIANT: case DBTYPE_IUNKNOWN:
    case DBTYPE_ERROR:
        return true;
    default:
        return false;
    }
}

} // namespace

HRESULT AccessorTable::create(DBACCESSORFLAGS flags, DBCOUNTITEM count, const DBBINDING* bindings, DBLENGTH rowSize,
                              HACCESSOR* accessor, DBBINDSTATUS* status, size_t columnCount, bool allowParameters) {
    if (!accessor) return E_INVALIDARG;
    *accessor = DB_NULL_HACCESSOR;
    if (count && !bindings) return E_INVALIDARG;
    if (!(flags & (DBACCESSOR_ROWDATA | DBACCESSOR_PARAMETERDATA))) return DB_E_BADACCESSORFLAGS;
    if ((flags & DBACCESSOR_PARAMETERDATA) && !allowParameters) return DB_E_BADACCESSORFLAGS;
    if (flags & DBACCESSOR_PASSBYREF) return DB_E_BYREFACCESSORNOTSUPPORTED;
    bool bad = false;
    // The loop goes on after a bad binding so that status, when given, covers each one; nothing is
    // stored unless all pass.
    for (DBCOUNTITEM i = 0; i < count; ++i) {
        const DBBINDING& b = bindings[i];
        DBBINDSTATUS s = DBBINDSTATUS_OK;
        if (!(b.dwPart & (DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS))) s = DBBINDSTATUS_BADBINDINFO;
        else if ((flags & DBACCESSOR_ROWDATA) && columnCount && (b.iOrdinal == 0 || b.iOrdinal > columnCount))
            s = DBBINDSTATUS_BADORDINAL;
        else if (!convertible(b.wType)) s = DBBINDSTATUS_UNSUPPORTEDCONVERSION;
        else if ((b.wType & ~DBTYPE_BYREF) == DBTYPE_IUNKNOWN && b.pObject &&
                 !IsEqualIID(b.pObject->iid, IID_ISequentialStream) && !IsEqualIID(b.pObject->iid, IID_IUnknown))
            s = DBBINDSTATUS_NOINTERFACE;
        if (status) status[i] = s;
        bad = bad || s != DBBINDSTATUS_OK;
    }
    if (bad) return DB_E_ERRORSOCCURRED;
    Accessor a;
    a.flags = flags;
    a.rowSize = rowSize;
    a.bindings.assign(bindings, bindings + count);
    // Sized once, before pointers into it are taken: growing it in the loop could move the copies
    // and leave earlier pObject pointers dangling.
    a.objects.resize(count);
    for (DBCOUNTITEM i = 0; i < count; ++i) {
        if (a.bindings[i].pObject) {
            a.objects[i] = *a.bindings[i].pObject;
            a.bindings[i].pObject = &a.objects[i];
        }
        // These two pointers refer to the client's memory and are not copied, so they are cleared
        // rather than kept past the call.
        a.bindings[i].pTypeInfo = nullptr;
        a.bindings[i].pBindExt = nullptr;
    }
    // Handles count up from 1, because 0 would equal DB_NULL_HACCESSOR, and a released number is
    // not handed out again.
    HACCESSOR h = reinterpret_cast<HACCESSOR>(m_next++);
    m_accessors[h] = std::move(a);
    // The map's node keeps its address: re-point the object descriptions at the stored copies.
    Accessor& stored = m_accessors[h];
    for (DBCOUNTITEM i = 0; i < count; ++i)
        if (stored.bindings[i].pObject) stored.bindings[i].pObject = &stored.objects[i];
    *accessor = h;
    return S_OK;
}

HRESULT AccessorTable::addRef(HACCESSOR accessor, DBREFCOUNT* refs) {
    auto it = m_accessors.find(accessor);
    if (it == m_accessors.end()) return DB_E_BADACCESSORHANDLE;
    ++it->second.refs;
    if (refs) *refs = it->second.refs;
    return S_OK;
}

HRESULT AccessorTable::release(HACCESSOR accessor, DBREFCOUNT* refs) {
    auto it = m_accessors.find(accessor);
    if (it == m_accessors.end()) return DB_E_BADACCESSORHANDLE;
    // The count is copied out first, since the erase destroys the Accessor that holds it.
    ULONG left = --it->second.refs;
    if (left == 0) m_accessors.erase(it);
    if (refs) *refs = left;
    return S_OK;
}

HRESULT AccessorTable::getBindings(HACCESSOR accessor, DBACCESSORFLAGS* flags, DBCOUNTITEM* count,
                                   DBBINDING** bindings) const {
    if (!flags || !count || !bindings) return E_INVALIDARG;
    *count = 0;
    *bindings = nullptr;
    const Accessor* a = find(accessor);
    if (!a) return DB_E_BADACCESSORHANDLE;
    *flags = a->flags;
    size_t n = a->bindings.size();
    if (!n) return S_OK;
    auto* out = static_cast<DBBINDING*>(CoTaskMemAlloc(n * sizeof(DBBINDING)));
    if (!out) return E_OUTOFMEMORY;
    // The raw copy also brings over pointers into the table's own objects; the loop replaces each
    // with a separate block, as the client frees what it receives.
    memcpy(out, a->bindings.data(), n * sizeof(DBBINDING));
    for (size_t i = 0; i < n; ++i) {
        if (!a->bindings[i].pObject) continue;
        out[i].pObject = static_cast<DBOBJECT*>(CoTaskMemAlloc(sizeof(DBOBJECT)));
        if (out[i].pObject) *out[i].pObject = *a->bindings[i].pObject;
    }
    *count = n;
    *bindings = out;
    return S_OK;
}

bool AccessorTable::canConvert(DBTYPE from, DBTYPE to) { return convertible(from) && convertible(to); }

// The pointer leads into the map: it survives other accessors being added or released, but not the
// last release of this one.
const Accessor* AccessorTable::find(HACCESSOR accessor) const {
    auto it = m_accessors.find(accessor);
    return it == m_accessors.end() ? nullptr : &it->second;
}

} // namespace kvoledb
