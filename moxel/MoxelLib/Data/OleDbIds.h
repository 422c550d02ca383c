// The OLE DB GUIDs the data engine's readers use (schemas, property sets, the command dialect, the
// column metadata ids). The import libraries carry none of them, and the headers define them only in
// one translation unit of a program: these are the engine's own, private to it.
#pragma once

#include <oledb.h>

namespace oledbid {

// Every OLE DB GUID below shares the same tail; only the first word differs.
constexpr GUID of(unsigned long first)
{
    return {first, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
}

constexpr GUID kDialectDefault = of(0xc8b521fb);
constexpr GUID kPropsetRowset = of(0xc8b522be);
constexpr GUID kPropsetStream = of(0xc8b522fd);
constexpr GUID kSchemaColumns = of(0xc8b52214);
constexpr GUID kSchemaConstraintColumnUsage = of(0xc8b52216);
constexpr GUID kSchemaKeyColumnUsage = of(0xc8b52218);
constexpr GUID kSchemaIndexes = of(0xc8b5221e);
constexpr GUID kSchemaSchemata = of(0xc8b52225);
constexpr GUID kSchemaTables = of(0xc8b52229);
constexpr GUID kSchemaPrimaryKeys = of(0xc8b522c5);
// The column metadata ids of IColumnsRowset (kind DBKIND_GUID_PROPID).
constexpr GUID kColumnMetadata = {0x0c733a81, 0x2a1c, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
// The initialisation property of the provider over ODBC (platform/oledb) that lets it make a
// missing database file (VT_BOOL); other providers do not know it.
constexpr GUID kPropsetProviderInit = {0x95a79951, 0x4237, 0x4b99, {0xac, 0x2a, 0x3c, 0x8f, 0x40, 0x9b, 0x89, 0x7d}};
constexpr DBPROPID kPropCreateMissingFile = 1;
// Its rowset property that opens a table with only the rows of a condition (VT_BSTR, the SQL after
// WHERE, an ORDER BY included); a provider that does not know it refuses the open when required.
constexpr GUID kPropsetProviderRowset = {0x95a79952, 0x4237, 0x4b99, {0xac, 0x2a, 0x3c, 0x8f, 0x40, 0x9b, 0x89, 0x7d}};
constexpr DBPROPID kPropRowFilter = 1;

// An interface pointer released at the end of its scope.
template <class T> struct Ref {
    T* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }
    void reset()
    {
        if (p) p->Release();
        p = nullptr;
    }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    void** out()
    {
        reset();
        return reinterpret_cast<void**>(&p);
    }
    IUnknown** unk()
    {
        reset();
        return reinterpret_cast<IUnknown**>(&p);
    }
};

} // namespace oledbid
