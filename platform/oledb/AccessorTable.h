// The accessors of a rowset or command: their bindings, kept until the last release.
#pragma once
#include <windows.h>
#include <oledb.h>
#include <map>
#include <vector>

namespace kvoledb {

// One part (value, length or status) of a binding in a client's buffer.
template <class T> T* bindingPart(void* data, DBBYTEOFFSET offset) {
    return reinterpret_cast<T*>(static_cast<uint8_t*>(data) + offset);
}

struct Accessor {
    DBACCESSORFLAGS flags = 0;
    std::vector<DBBINDING> bindings;
    std::vector<DBOBJECT> objects;  // copies of the bindings' object descriptions
    DBLENGTH rowSize = 0;           // the stride between parameter sets
    ULONG refs = 1;
};

class AccessorTable {
public:
    // columnCount: ordinals above it are refused (0: not checked, as for parameters).
    HRESULT create(DBACCESSORFLAGS flags, DBCOUNTITEM count, const DBBINDING* bindings, DBLENGTH rowSize,
                   HACCESSOR* accessor, DBBINDSTATUS* status, size_t columnCount, bool allowParameters);
    HRESULT addRef(HACCESSOR accessor, DBREFCOUNT* refs);
    HRESULT release(HACCESSOR accessor, DBREFCOUNT* refs);
    HRESULT getBindings(HACCESSOR accessor, DBACCESSORFLAGS* flags, DBCOUNTITEM* count, DBBINDING** bindings) const;
    const Accessor* find(HACCESSOR accessor) const;
    // Whether values convert between the two types (each one the provider binds).
    static bool canConvert(DBTYPE from, DBTYPE to);

private:
    std::map<HACCESSOR, Accessor> m_accessors;
    ULONG_PTR m_next = 1;
};

} // namespace kvoledb
