// A small OLE DB client for the provider's tests: connect through the data-initialisation service,
// run commands with parameters, read rowsets as text, and read the thread's error info.
#pragma once
#include <windows.h>
#include <oledb.h>
#include <oledberr.h>
#include <msdasc.h>
#include <string>
#include <vector>

namespace kvtest {

// The interface id of each interface the tests ask for.
template <class T> const IID& iidOf();
#define KV_TEST_IID(I) template <> inline const IID& iidOf<I>() { return IID_##I; }
KV_TEST_IID(IDBInitialize)
KV_TEST_IID(IDBCreateSession)
KV_TEST_IID(IDBCreateCommand)
KV_TEST_IID(IDBProperties)
KV_TEST_IID(IDBSchemaRowset)
KV_TEST_IID(IOpenRowset)
KV_TEST_IID(ITableDefinition)
KV_TEST_IID(IIndexDefinition)
KV_TEST_IID(ITransactionLocal)
KV_TEST_IID(IAccessor)
KV_TEST_IID(IRowset)
KV_TEST_IID(IRowsetUpdate)
KV_TEST_IID(IColumnsInfo)
KV_TEST_IID(IErrorRecords)
KV_TEST_IID(ISQLErrorInfo)
KV_TEST_IID(IPersist)
#undef KV_TEST_IID

template <class T> class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() { reset(); }
    void reset() { if (p) { p->Release(); p = nullptr; } }
    T** out() { reset(); return &p; }
    T* operator->() const { return p; }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    template <class U> HRESULT as(Com<U>* other) const {
        return p ? p->QueryInterface(iidOf<U>(), reinterpret_cast<void**>(other->out())) : E_POINTER;
    }
    T* p = nullptr;
};

// One parameter or cell value: null, integer, real, text or bytes.
struct Value {
    enum Kind { Null, Int, Real, Text, Bytes, Currency } kind = Null;
    long long i = 0;
    double r = 0;
    std::wstring text;
    std::string bytes;
    static Value null() { return {}; }
    static Value integer(long long v) { Value x; x.kind = Int; x.i = v; return x; }
    static Value real(double v) { Value x; x.kind = Real; x.r = v; return x; }
    static Value str(std::wstring v) { Value x; x.kind = Text; x.text = std::move(v); return x; }
    static Value blob(std::string v) { Value x; x.kind = Bytes; x.bytes = std::move(v); return x; }
    // Currency as its raw scaled integer (value × 10000).
    static Value currency(long long raw) { Value x; x.kind = Currency; x.i = raw; return x; }
};

// The text of the thread's error info (every record), and the first record's SQL state.
std::wstring lastErrorText(std::wstring* sqlState = nullptr);

class Connection {
public:
    // Creates and initialises a data source from an initialisation string; false with the result.
    HRESULT open(const std::wstring& initString);
    // The same with DBPROP_INIT_PROMPT set to prompt (a DBPROMPT_ value) over the desktop window, as
    // the data engine sets it.
    HRESULT open(const std::wstring& initString, short prompt);
    // The data source's initialisation string through the service (password included).
    std::wstring initString() const;
    std::wstring property(const GUID& set, DBPROPID id) const;
    HRESULT execute(const std::wstring& sql, const std::vector<Value>& params = {}, DBROWCOUNT* affected = nullptr,
                    IRowset** rowset = nullptr);
    // Every row of a query as text cells ("<null>" for NULL).
    std::vector<std::vector<std::wstring>> query(const std::wstring& sql, const std::vector<Value>& params = {});
    HRESULT schema(const GUID& schema, const std::vector<std::wstring>& restrictions,
                   std::vector<std::vector<std::wstring>>* rows, std::vector<std::wstring>* names = nullptr);

    Com<IDataInitialize> service;
    Com<IUnknown> dataSource;
    Com<IUnknown> session;
};

// Reads every row of a rowset as text cells; names receive the column names when given.
HRESULT readAll(IRowset* rowset, std::vector<std::vector<std::wstring>>* rows, std::vector<std::wstring>* names = nullptr);

} // namespace kvtest
