// The OLE DB properties of one object: their descriptions, values and the three property calls.
#pragma once
#include <windows.h>
#include <oledb.h>
#include <string>
#include <vector>

namespace kvoledb {

struct PropertyDef {
    const GUID* set;
    DBPROPID id;
    VARTYPE type;
    DBPROPFLAGS flags;        // DBPROPFLAGS_READ, _WRITE and the group flag
    const wchar_t* description;  // also the key of initialisation strings
};

class PropertyStore {
public:
    PropertyStore() = default;
    PropertyStore(const PropertyStore& other);
    PropertyStore& operator=(const PropertyStore&) = delete;
    ~PropertyStore();

    // Adds a property with its value (VT_EMPTY: no value until one is set).
    void define(const PropertyDef& def, const VARIANT& initial);
    void define(const PropertyDef& def, long initial);
    void define(const PropertyDef& def, bool initial);
    void define(const PropertyDef& def, const wchar_t* initial);

    HRESULT getProperties(ULONG setCount, const DBPROPIDSET* sets, ULONG* outCount, DBPROPSET** out) const;
    HRESULT setProperties(ULONG setCount, DBPROPSET* sets);
    HRESULT getPropertyInfo(ULONG setCount, const DBPROPIDSET* sets, ULONG* outCount, DBPROPINFOSET** out,
                            OLECHAR** strings) const;

    // A value set by the provider itself (read-only properties included).
    void assign(const GUID& set, DBPROPID id, const VARIANT& value);
    void assign(const GUID& set, DBPROPID id, const std::wstring& value);
    void assign(const GUID& set, DBPROPID id, long value);

    const VARIANT* value(const GUID& set, DBPROPID id) const;
    std::wstring text(const GUID& set, DBPROPID id) const;
    long number(const GUID& set, DBPROPID id, long fallback) const;
    bool flag(const GUID& set, DBPROPID id, bool fallback) const;

    void clear();

    // Properties that may still change: false once the object is initialised, for DBINIT.
    void setWritable(const GUID& set, bool writable);

private:
    struct Entry {
        PropertyDef def;
        VARIANT value;
        bool writable;
    };
    Entry* find(const GUID& set, DBPROPID id);
    const Entry* find(const GUID& set, DBPROPID id) const;
    std::vector<GUID> setsPresent() const;
    std::vector<DBPROPIDSET> askedSets(ULONG setCount, const DBPROPIDSET* sets) const;
    std::vector<DBPROPID> askedIds(const DBPROPIDSET& set) const;
    std::vector<Entry> m_entries;
};

} // namespace kvoledb
