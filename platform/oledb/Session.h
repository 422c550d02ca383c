// The session: rowsets of tables, commands, schema rowsets, table and index definition, transactions.
#pragma once
#include "ComObject.h"
#include "OdbcConnection.h"
#include "PropertyStore.h"
#include <oledb.h>
#include <transact.h>
#include <memory>

namespace kvoledb {

// A forward declaration is enough here because the header only stores and passes pointers to
// DataSource; code that calls through m_dataSource needs the full type.
class DataSource;

// Each interface base brings its own IUnknown, so a plain cast of this to IUnknown* is ambiguous.
// QueryInterface has to go through one chosen base, and the same one each time, because COM
// clients compare IUnknown pointers to tell whether two interfaces belong to one object.
class Session final : public IOpenRowset, public IDBCreateCommand, public ISessionProperties, public IGetDataSource,
                      public ITransactionLocal, public IDBSchemaRowset, public ITableDefinition,
                      public IIndexDefinition, public ISupportErrorInfo, private ModuleObject {
    KV_OLEDB_REFCOUNT
public:
    Session(DataSource* dataSource, std::shared_ptr<OdbcConnection> connection);
    ~Session() override;
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;

    // IOpenRowset
    STDMETHODIMP OpenRowset(IUnknown* outer, DBID* table, DBID* index, REFIID riid, ULONG setCount,
                            DBPROPSET sets[], IUnknown** rowset) override;
    // IDBCreateCommand
    STDMETHODIMP CreateCommand(IUnknown* outer, REFIID riid, IUnknown** command) override;
    // ISessionProperties
    STDMETHODIMP GetProperties(ULONG setCount, const DBPROPIDSET sets[], ULONG* outCount, DBPROPSET** out) override;
    STDMETHODIMP SetProperties(ULONG setCount, DBPROPSET sets[]) override;
    // IGetDataSource
    STDMETHODIMP GetDataSource(REFIID riid, IUnknown** dataSource) override;
    // ITransactionLocal
    STDMETHODIMP Commit(BOOL retaining, DWORD tc, DWORD rm) override;
    // Abort, like Commit and GetTransactionInfo, is declared by ITransaction, the base of
    // ITransactionLocal, so a client may hold the session by either interface.
    STDMETHODIMP Abort(BOID* reason, BOOL retaining, BOOL async) override;
    STDMETHODIMP GetTransactionInfo(XACTTRANSINFO* info) override;
    STDMETHODIMP GetOptionsObject(ITransactionOptions** options) override;
    STDMETHODIMP StartTransaction(ISOLEVEL level, ULONG flags, ITransactionOptions* options, ULONG* transactionLevel) override;
    // IDBSchemaRowset
    STDMETHODIMP GetRowset(IUnknown* outer, REFGUID schema, ULONG restrictionCount, const VARIANT restrictions[],
                           REFIID riid, ULONG setCount, DBPROPSET sets[], IUnknown** rowset) override;
    // By the OLE DB contract both arrays come from the COM task allocator and the caller frees
    // them, so they cannot point at static tables.
    STDMETHODIMP GetSchemas(ULONG* count, GUID** schemas, ULONG** restrictions) override;
    // ITableDefinition
    STDMETHODIMP CreateTable(IUnknown* outer, DBID* table, DBORDINAL columnCount, const DBCOLUMNDESC columns[], REFIID riid,
                             ULONG setCount, DBPROPSET sets[], DBID** tableId, IUnknown** rowset) override;
    STDMETHODIMP DropTable(DBID* table) override;
    STDMETHODIMP AddColumn(DBID* table, DBCOLUMNDESC* column, DBID** columnId) override;
    STDMETHODIMP DropColumn(DBID* table, DBID* column) override;
    // IIndexDefinition
    STDMETHODIMP CreateIndex(DBID* table, DBID* index, DBORDINAL columnCount, const DBINDEXCOLUMNDESC columns[],
                             ULONG setCount, DBPROPSET sets[], DBID** indexId) override;
    STDMETHODIMP DropIndex(DBID* table, DBID* index) override;
    // ISupportErrorInfo
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

private:
    HRESULT tableSql(const DBID* table, REFIID iid, std::wstring* plain, std::wstring* sql) const;
    HRESULT columnSql(const DBCOLUMNDESC& column, std::wstring* sql, bool* primaryKey);
    HRESULT typeName(const DBCOLUMNDESC& column, std::wstring* out);
    HRESULT run(const std::wstring& sql, REFIID iid);
    // The bool leaves no room for an error: a caller cannot tell a failed lookup from a definite
    // answer.
    bool tableExists(const std::wstring& plain);

    // A raw pointer does not release itself, so the reference has to be given back by hand, and
    // copying the pointer takes no new one.
    DataSource* m_dataSource;  // one reference held
    // Members go in reverse order after the destructor body has run, so this share of the
    // connection is still held while the body works.
    std::shared_ptr<OdbcConnection> m_connection;
    PropertyStore m_props;
};

} // namespace kvoledb
