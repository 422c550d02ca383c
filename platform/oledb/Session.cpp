/*
 * An OLE DB session on top of one ODBC connection: it opens tables and schema rowsets, makes
 * commands, runs transactions and turns table and index definitions into SQL text. Names arrive as
 * DBIDs, are checked and quoted, and only then joined into a statement, which runs on the shared
 * connection. Opened rows pass from an OdbcStatement through a row source into a Rowset, which the
 * caller gets by QueryInterface. Definition calls build one statement and hand it to run().
 * Commands and row writers receive the same connection, so a transaction begun here covers what
 * they do on it.
 */
#include "Session.h"
#include "Command.h"
#include "DataSource.h"
#include "OdbcStatement.h"
#include "ProviderIds.h"
#include "ProviderError.h"
#include "Rowset.h"
#include "SchemaRowsets.h"
#include <oledberr.h>
#include <cstring>
#include <utility>

namespace kvoledb {

namespace {

// Accepts the three DBID kinds that carry a name; the GUID part of the two mixed kinds is ignored.
// A null id, another kind, or a null or empty name gives false and leaves out untouched, so
// callers can pass optional pointers straight in.
bool nameOf(const DBID* id, std::wstring* out) {
    if (!id) return false;
    if ((id->eKind == DBKIND_NAME || id->eKind == DBKIND_GUID_NAME || id->eKind == DBKIND_PGUID_NAME) && id->uName.pwszName &&
        *id->uName.pwszName) {
        *out = id->uName.pwszName;
        return true;
    }
    return false;
}

// Both the DBID and its name come from CoTaskMemAlloc because they are handed out through COM, and
// the receiver frees the two separately.
DBID* newNameId(const std::wstring& name) {
    auto* id = static_cast<DBID*>(CoTaskMemAlloc(sizeof(DBID)));
    if (!id) return nullptr;
    *id = DBID{};
    id->eKind = DBKIND_NAME;
    // The extra character is for the terminator that wcscpy writes: "Orders" takes 7 OLECHARs.
    id->uName.pwszName = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (id->uName.pwszName) wcscpy(id->uName.pwszName, name.c_str());
    return id;
}

// Picks the ODBC type to look for in the driver's list; isLong matters only for bytes and for the
// default, which covers text and whatever has no case of its own.
SQLSMALLINT sqlTypeOf(DBTYPE type, bool isLong) {
    // The by-reference flag says how a value is passed, not what it is, so DBTYPE_BYTES with the
    // flag still maps as bytes.
    switch (type & ~DBTYPE_BYREF) {
    case DBTYPE_I1: case DBTYPE_UI1: return SQL_TINYINT;
    case DBTYPE_I2: case DBTYPE_UI2: return SQL_SMALLINT;
    case DBTYPE_I4: case DBTYPE_UI4: return SQL_INTEGER;
    case DBTYPE_I8: case DBTYPE_UI8: return SQL_BIGINT;
    case DBTYPE_R4: return SQL_REAL;
    case DBTYPE_R8: return SQL_DOUBLE;
    case DBTYPE_CY: case DBTYPE_NUMERIC: case DBTYPE_DECIMAL: return SQL_DECIMAL;
    case DBTYPE_BOOL: return SQL_BIT;
    case DBTYPE_DATE: case DBTYPE_DBTIMESTAMP: return SQL_TYPE_TIMESTAMP;
    case DBTYPE_DBDATE: return SQL_TYPE_DATE;
    case DBTYPE_DBTIME: return SQL_TYPE_TIME;
    case DBTYPE_GUID: return SQL_GUID;
    case DBTYPE_BYTES: return isLong ? SQL_LONGVARBINARY : SQL_VARBINARY;
    default: return isLong ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
    }
}

} // namespace

// The session holds a reference on its data source and also reports itself as open. The destructor
// undoes both, so the two must stay paired.
Session::Session(DataSource* dataSource, std::shared_ptr<OdbcConnection> connection)
    : m_dataSource(dataSource), m_connection(std::move(connection)) {
    m_dataSource->AddRef();
    m_dataSource->sessionOpened();
    m_props.define(PropertyDef{&DBPROPSET_SESSION, DBPROP_SESS_AUTOCOMMITISOLEVELS, VT_I4,
                               DBPROPFLAGS_SESSION | DBPROPFLAGS_READ | DBPROPFLAGS_WRITE, L"Autocommit Isolation Levels"},
                   static_cast<long>(DBPROPVAL_TI_READCOMMITTED));
}

Session::~Session() {
    // The closing is reported before Release, because Release may drop the last reference and
    // destroy the data source.
    m_dataSource->sessionClosed();
    m_dataSource->Release();
}

STDMETHODIMP Session::QueryInterface(REFIID riid, void** out) {
    // Each interface is a separate base with its own pointer, so every entry needs its explicit
    // cast; casting this directly to void* would hand out the wrong vtable.
    return queryInterfaceTable(riid, out, {{&IID_IOpenRowset, static_cast<IOpenRowset*>(this)},
                                           {&IID_IDBCreateCommand, static_cast<IDBCreateCommand*>(this)},
                                           {&IID_ISessionProperties, static_cast<ISessionProperties*>(this)},
                                           {&IID_IGetDataSource, static_cast<IGetDataSource*>(this)},
                                           {&IID_ITransactionLocal, static_cast<ITransactionLocal*>(this)},
                                           {&IID_ITransaction, static_cast<ITransaction*>(this)},
                                           {&IID_IDBSchemaRowset, static_cast<IDBSchemaRowset*>(this)},
                                           {&IID_ITableDefinition, static_cast<ITableDefinition*>(this)},
                                           {&IID_IIndexDefinition, static_cast<IIndexDefinition*>(this)},
                                           {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}});
}

// Yields the name in two forms: plain for catalogue lookups and messages, sql for statement text.
// With a double quote as the quote character, both Orders and "Orders" give the plain form Orders,
// and the second keeps its quotes as its sql form. Anything nameOf refuses, or that cannot be
// quoted, fails with DB_E_BADTABLEID before SQL is built.
HRESULT Session::tableSql(const DBID* table, REFIID iid, std::wstring* plain, std::wstring* sql) const {
    std::wstring name;
    if (!nameOf(table, &name)) return setError(DB_E_BADTABLEID, iid, L"The table is not given by name.");
    // An empty quote character rules out the quoted case, and the length test keeps a name that is
    // one lone quote from matching as both its own opening and closing.
    const std::wstring& q = m_connection->quoteChar();
    // A name already in quotes is taken as written; any other is one identifier, quoted.
    if (!q.empty() && name.size() >= 2 && name.front() == q[0] && name.back() == q[0]) {
        *plain = name.substr(1, name.size() - 2);
        *sql = name;
        return S_OK;
    }
    std::wstring error;
    if (!m_connection->quoteIdentifier(name, sql, &error)) return setError(DB_E_BADTABLEID, iid, error);
    *plain = name;
    return S_OK;
}

// Asks the catalogue for a table of this name. Catalogue, schema and table type are left open, so
// a view or a table in another schema also counts. The callers use it only after a statement has
// failed, to tell a missing table from other errors.
bool Session::tableExists(const std::wstring& plain) {
    OdbcStatement statement(m_connection->handle());
    std::wstring name = plain;
    std::wstring escape = m_connection->infoText(SQL_SEARCH_PATTERN_ESCAPE);
    std::wstring pattern;
    for (wchar_t c : name) {
        // SQLTables reads the name as a search pattern, where _ and % are wildcards. With a
        // backslash as the driver's escape, order_items becomes order\_items; unescaped it would
        // also match orderXitems.
        if (!escape.empty() && (c == L'_' || c == L'%')) pattern += escape;
        pattern += c;
    }
    pattern = odbcText(pattern);
    if (!SQL_SUCCEEDED(SQLTablesW(statement.handle(), nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(pattern.data()),
                                  SQL_NTS, nullptr, 0)))
        return true;  // cannot tell: let the driver's own error stand
    // One row is enough to prove the table is there; an empty result ends in SQL_NO_DATA, which
    // does not count as success.
    return SQL_SUCCEEDED(SQLFetch(statement.handle()));
}

// Runs a statement without parameters whose rows nobody reads: the statement object is local and
// goes away on return. The iid names the interface that errors are reported under.
HRESULT Session::run(const std::wstring& sql, REFIID iid) {
    OdbcStatement statement(m_connection->handle());
    return statement.execute(sql, Row(), {}, 0, iid);
}

// Opens a whole table, or the part a filter property selects, as a rowset. Properties are checked
// before any SQL runs; the result of setting them is kept and returned at the end, so a partial
// success there still reaches the caller.
STDMETHODIMP Session::OpenRowset(IUnknown* outer, DBID* table, DBID* index, REFIID riid, ULONG setCount,
                                 DBPROPSET sets[], IUnknown** rowset) {
    clearError();
    if (rowset) *rowset = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    if (!table && !index) return E_INVALIDARG;
    // Tested before the table name, so a request that gives an index gets this answer whatever its
    // table is. Past this point table is not null.
    if (index) return setError(DB_E_NOINDEX, IID_IOpenRowset, L"Rowsets over an index are not supported.");
    std::wstring plain, sql;
    HRESULT hr = tableSql(table, IID_IOpenRowset, &plain, &sql);
    if (FAILED(hr)) return hr;
    PropertyStore props;
    defineRowsetProperties(&props);
    HRESULT propResult = props.setProperties(setCount, sets);
    if (propResult == DB_E_ERRORSOCCURRED) return propResult;
    // A filter is the client's own SQL, as a command's text would be.
    const std::wstring filter = props.text(PROPSET_ProviderRowset, kPropRowFilter);
    auto statement = std::make_unique<OdbcStatement>(m_connection->handle());
    std::wstring select = L"SELECT * FROM " + sql + (filter.empty() ? L"" : L" WHERE " + filter);
    // The locking clause has to end the statement, so it is added after any WHERE, and only when
    // the client asks for single-row locks.
    if (props.number(DBPROPSET_ROWSET, DBPROP_LOCKMODE, DBPROPVAL_LM_NONE) == DBPROPVAL_LM_SINGLEROW)
        select += m_connection->lockRowsClause();
    hr = statement->execute(select, Row(), {}, props.number(DBPROPSET_ROWSET, DBPROP_COMMANDTIMEOUT, 0),
                            IID_IOpenRowset);
    if (FAILED(hr)) {
        // A database locked by another connection would keep the catalogue waiting as long again.
        if (hr != DB_E_ABORTLIMITREACHED && !tableExists(plain))
            return setError(DB_E_NOTABLE, IID_IOpenRowset, L"The table \"" + plain + L"\" does not exist.");
        return hr;
    }
    // The row source takes over the statement, and the rowset later takes over the row source, so
    // each has one owner at a time.
    auto source = std::make_unique<OdbcRowSource>(std::move(statement));
    hr = source->describe();
    if (FAILED(hr)) return hr;
    // A caller that passes no rowset pointer still has the query executed and described, so it
    // learns of errors without a rowset being built.
    if (!rowset) return propResult;
    // Built before the next line moves source away, because it needs the columns that describe()
    // found. It gets both name forms.
    auto writer = std::make_unique<RowWriter>(m_connection, plain, sql, source->columns());
    ComPtr<Rowset> r(new Rowset(static_cast<IOpenRowset*>(this), std::move(source), props, std::move(writer)));
    // The reference that QueryInterface takes is the one the caller owns. The local pointer gives
    // up its own on return, so if the interface is refused the rowset does not outlive this call.
    hr = r->QueryInterface(riid, reinterpret_cast<void**>(rowset));
    return FAILED(hr) ? hr : propResult;
}

STDMETHODIMP Session::CreateCommand(IUnknown* outer, REFIID riid, IUnknown** command) {
    clearError();
    if (!command) return E_INVALIDARG;
    *command = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    // The command gets this session's connection rather than a new one, which places its work in
    // the transaction started here.
    ComPtr<Command> c(new Command(static_cast<IDBCreateCommand*>(this), m_connection));
    return c->QueryInterface(riid, reinterpret_cast<void**>(command));
}

STDMETHODIMP Session::GetProperties(ULONG setCount, const DBPROPIDSET sets[], ULONG* outCount, DBPROPSET** out) {
    clearError();
    return m_props.getProperties(setCount, sets, outCount, out);
}

STDMETHODIMP Session::SetProperties(ULONG setCount, DBPROPSET sets[]) {
    clearError();
    return m_props.setProperties(setCount, sets);
}

STDMETHODIMP Session::GetDataSource(REFIID riid, IUnknown** dataSource) {
    clearError();
    if (!dataSource) return E_INVALIDARG;
    return m_dataSource->QueryInterface(riid, reinterpret_cast<void**>(dataSource));
}

// Transactions

STDMETHODIMP Session::StartTransaction(ISOLEVEL level, ULONG flags, ITransactionOptions*, ULONG* transactionLevel) {
    clearError();
    // Flags must be zero; anything else is refused before the connection is touched.
    if (flags) return XACT_E_NOISORETAIN;
    // Zero stands for no wish: ISOLATIONLEVEL_UNSPECIFIED leaves it so, and the connection's
    // current level stays in force.
    SQLULEN odbcLevel = 0;
    switch (static_cast<ISOLATIONLEVEL>(level)) {
    case ISOLATIONLEVEL_READUNCOMMITTED: odbcLevel = SQL_TXN_READ_UNCOMMITTED; break;
    case ISOLATIONLEVEL_READCOMMITTED: odbcLevel = SQL_TXN_READ_COMMITTED; break;
    case ISOLATIONLEVEL_REPEATABLEREAD: odbcLevel = SQL_TXN_REPEATABLE_READ; break;
    case ISOLATIONLEVEL_SERIALIZABLE: odbcLevel = SQL_TXN_SERIALIZABLE; break;
    case ISOLATIONLEVEL_UNSPECIFIED: break;
    default: return XACT_E_ISOLATIONLEVEL;
    }
    // Transactions do not nest. The test also has to come before the level is set, since ODBC does
    // not let the isolation level change while a transaction is open.
    if (m_connection->inTransaction()) return XACT_E_XTIONEXISTS;
    // A driver that offers only its own level keeps it.
    if (odbcLevel && (m_connection->infoNumber(SQL_TXN_ISOLATION_OPTION) & odbcLevel))
        SQLSetConnectAttrW(m_connection->handle(), SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(odbcLevel), 0);
    // The level must already be set when the transaction begins. If serializable (8) is asked of a
    // driver that offers only read committed (2), 2 & 8 is 0, the attribute is left alone and the
    // transaction still starts.
    HRESULT hr = m_connection->begin();
    // The level reported is always 1 because there is never a transaction inside another.
    if (SUCCEEDED(hr) && transactionLevel) *transactionLevel = 1;
    return hr;
}

STDMETHODIMP Session::Commit(BOOL retaining, DWORD tc, DWORD rm) {
    clearError();
    if (rm) return XACT_E_NOTSUPPORTED;
    // Zero and the synchronous kinds are accepted; an asynchronous commit is refused, since the
    // work is finished by the time the call returns.
    if (tc && tc != XACTTC_SYNC && tc != XACTTC_SYNC_PHASETWO && tc != XACTTC_SYNC_PHASEONE) return XACT_E_NOTSUPPORTED;
    return m_connection->end(true, retaining != FALSE);
}

STDMETHODIMP Session::Abort(BOID*, BOOL retaining, BOOL async) {
    clearError();
    if (async) return XACT_E_NOTSUPPORTED;
    // The same call as in Commit with false for its first argument, which makes it roll back. The
    // comparison turns any nonzero BOOL into true.
    return m_connection->end(false, retaining != FALSE);
}

STDMETHODIMP Session::GetTransactionInfo(XACTTRANSINFO* info) {
    clearError();
    if (!info) return E_INVALIDARG;
    if (!m_connection->inTransaction()) return XACT_E_NOTRANSACTION;
    *info = XACTTRANSINFO{};
    info->isoLevel = ISOLATIONLEVEL_READCOMMITTED;
    info->grfTCSupported = XACTTC_SYNC;
    return S_OK;
}

STDMETHODIMP Session::GetOptionsObject(ITransactionOptions** options) {
    if (options) *options = nullptr;
    return setError(E_NOTIMPL, IID_ITransactionLocal, L"Transaction options are not supported.");
}

// Schema rowsets

STDMETHODIMP Session::GetRowset(IUnknown* outer, REFGUID schema, ULONG restrictionCount, const VARIANT restrictions[],
                                REFIID riid, ULONG setCount, DBPROPSET sets[], IUnknown** rowset) {
    clearError();
    if (!rowset) return E_INVALIDARG;
    *rowset = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    // A count without an array would make schemaRows read through a null pointer.
    if (restrictionCount && !restrictions) return E_INVALIDARG;
    PropertyStore props;
    defineRowsetProperties(&props);
    HRESULT propResult = props.setProperties(setCount, sets);
    if (propResult == DB_E_ERRORSOCCURRED) return propResult;
    std::unique_ptr<RowSource> source;
    HRESULT hr = schemaRows(*m_connection, schema, restrictionCount, restrictions, &source);
    if (FAILED(hr)) return hr;
    // Unlike a table's rowset this one gets no row writer, since its rows describe the catalogue
    // and are not a table's own.
    ComPtr<Rowset> r(new Rowset(static_cast<IDBSchemaRowset*>(this), std::move(source), props, nullptr));
    hr = r->QueryInterface(riid, reinterpret_cast<void**>(rowset));
    return FAILED(hr) ? hr : propResult;
}

// Fills two parallel arrays, which the caller frees with CoTaskMemFree: entry i of restrictions is
// the bit mask for schema i. A mask of 5, for example, means that restrictions 1 and 3 are
// supported.
STDMETHODIMP Session::GetSchemas(ULONG* count, GUID** schemas, ULONG** restrictions) {
    clearError();
    if (!count || !schemas || !restrictions) return E_INVALIDARG;
    const auto& list = supportedSchemas();
    *count = static_cast<ULONG>(list.size());
    *schemas = static_cast<GUID*>(CoTaskMemAlloc(list.size() * sizeof(GUID)));
    *restrictions = static_cast<ULONG*>(CoTaskMemAlloc(list.size() * sizeof(ULONG)));
    if (!*schemas || !*restrictions) return E_OUTOFMEMORY;
    for (size_t i = 0; i < list.size(); ++i) {
        (*schemas)[i] = list[i].first;
        (*restrictions)[i] = list[i].second;
    }
    return S_OK;
}

// Table and index definition

HRESULT Session::typeName(const DBCOLUMNDESC& column, std::wstring* out) {
    // A type name from the caller wins over wType and the size. It is used as written, so
    // decimal(10, 2) passes whole, while a name with a semicolon or a quote is refused.
    if (column.pwszTypeName && *column.pwszTypeName) {
        // A type name is the caller's SQL; only the characters a type is written with pass.
        for (const wchar_t* p = column.pwszTypeName; *p; ++p)
            if (!(iswalnum(*p) || wcschr(L" (),_", *p)))
                return setError(DB_E_BADTYPE, IID_ITableDefinition,
                                std::wstring(L"The type name \"") + column.pwszTypeName + L"\" is not a plain type name.");
        *out = column.pwszTypeName;
        return S_OK;
    }
    // A size of 0, the all-ones value or more than 8000 makes the column long: text of size 50
    // looks for SQL_WVARCHAR, of size 9000 for SQL_WLONGVARCHAR.
    bool isLong = column.ulColumnSize == 0 || column.ulColumnSize == ~DBLENGTH(0) || column.ulColumnSize > 8000;
    SQLSMALLINT sqlType = sqlTypeOf(column.wType, isLong);
    // The driver's first type of the kind is its best; a narrow or older kind stands in for a missing one.
    std::vector<SQLSMALLINT> wanted{sqlType};
    switch (sqlType) {
    case SQL_WVARCHAR: wanted.push_back(SQL_VARCHAR); break;
    case SQL_WLONGVARCHAR: wanted.insert(wanted.end(), {SQL_LONGVARCHAR, SQL_WVARCHAR, SQL_VARCHAR}); break;
    case SQL_LONGVARBINARY: wanted.push_back(SQL_VARBINARY); break;
    case SQL_TYPE_TIMESTAMP: wanted.push_back(SQL_TIMESTAMP); break;
    case SQL_TYPE_DATE: wanted.push_back(SQL_DATE); break;
    case SQL_TYPE_TIME: wanted.push_back(SQL_TIME); break;
    case SQL_DOUBLE: wanted.push_back(SQL_FLOAT); break;
    case SQL_DECIMAL: wanted.push_back(SQL_NUMERIC); break;
    case SQL_TINYINT: wanted.push_back(SQL_SMALLINT); break;
    case SQL_BIT: wanted.push_back(SQL_SMALLINT); break;
    case SQL_GUID: wanted.insert(wanted.end(), {SQL_WCHAR, SQL_CHAR}); break;
    default: break;
    }
    struct Candidate { SQLSMALLINT type; std::wstring name, params; };
    std::vector<Candidate> types;
    OdbcStatement statement(m_connection->handle());
    SQLHSTMT s = statement.handle();
    if (!SQL_SUCCEEDED(SQLGetTypeInfoW(s, SQL_ALL_TYPES)))
        return setOdbcError(DB_E_BADTYPE, IID_ITableDefinition, SQL_HANDLE_STMT, s, L"The data source's types could not be listed.");
    while (SQL_SUCCEEDED(SQLFetch(s))) {
        SQLWCHAR name[128] = {}, params[128] = {};
        SQLLEN nameLength = 0, paramsLength = 0, typeLength = 0;
        SQLSMALLINT type = 0;
        // Columns are read in rising order (1, 2, 6), as many drivers require of SQLGetData. A
        // null or empty name has a length of 0 or less, and such a row is skipped.
        if (!SQL_SUCCEEDED(SQLGetData(s, 1, SQL_C_WCHAR, name, sizeof name, &nameLength)) || nameLength <= 0) continue;
        SQLGetData(s, 2, SQL_C_SSHORT, &type, 0, &typeLength);
        // Missing parameters are normal for a type such as an integer; the empty text then means
        // that no length is added below.
        if (!SQL_SUCCEEDED(SQLGetData(s, 6, SQL_C_WCHAR, params, sizeof params, &paramsLength)) || paramsLength <= 0)
            params[0] = 0;
        Candidate candidate;
        candidate.type = type;
        candidate.name = reinterpret_cast<wchar_t*>(name); // copied: the buffers are this row's
        candidate.params = reinterpret_cast<wchar_t*>(params);
        types.push_back(std::move(candidate));
    }
    const Candidate* chosen = nullptr;
    for (SQLSMALLINT w : wanted)
        for (const auto& t : types)
            if (!chosen && t.type == w) chosen = &t;
    if (!chosen) return setError(DB_E_BADTYPE, IID_ITableDefinition, L"The data source has no type for the column's data.");
    *out = chosen->name;
    std::wstring createParams = chosen->params;
    // Parameters that mention precision give, for precision 10 and scale 2, a name such as
    // decimal(10,2). Other parameters take the column size, as in varchar(50), and a long column
    // gets no length.
    if (createParams.find(L"precision") != std::wstring::npos && column.bPrecision)
        *out += L"(" + std::to_wstring(column.bPrecision) + L"," + std::to_wstring(column.bScale) + L")";
    else if (!createParams.empty() && !isLong && column.ulColumnSize)
        *out += L"(" + std::to_wstring(column.ulColumnSize) + L")";
    return S_OK;
}

// Writes one column's definition: quoted name, type, then clauses in the order the caller's
// properties come. A primary key adds no text here but is reported through primaryKey, because a
// key of several columns can only be written as one clause for the table.
HRESULT Session::columnSql(const DBCOLUMNDESC& column, std::wstring* sql, bool* primaryKey) {
    std::wstring name, error;
    if (!nameOf(&column.dbcid, &name)) return setError(DB_E_BADCOLUMNID, IID_ITableDefinition, L"A column is not given by name.");
    if (!m_connection->quoteIdentifier(name, sql, &error)) return setError(DB_E_BADCOLUMNID, IID_ITableDefinition, error);
    std::wstring type;
    HRESULT hr = typeName(column, &type);
    if (FAILED(hr)) return hr;
    *sql += L" " + type;
    *primaryKey = false;
    for (ULONG s = 0; s < column.cPropertySets; ++s) {
        const DBPROPSET& set = column.rgPropertySets[s];
        for (ULONG i = 0; i < set.cProperties; ++i) {
            DBPROP& p = set.rgProperties[i];
            // Each status is written back into the caller's own property array, even though column
            // is const; it starts as OK and is lowered where a case fails.
            p.dwStatus = DBPROPSTATUS_OK;
            bool on = p.vValue.vt == VT_BOOL && p.vValue.boolVal != VARIANT_FALSE;
            if (!IsEqualGUID(set.guidPropertySet, DBPROPSET_COLUMN)) { p.dwStatus = DBPROPSTATUS_NOTSUPPORTED; continue; }
            switch (p.dwPropertyID) {
            // Only an explicit false adds NOT NULL; a value that is not a boolean leaves the
            // choice to the database.
            case DBPROP_COL_NULLABLE: if (p.vValue.vt == VT_BOOL && !on) *sql += L" NOT NULL"; break;
            case DBPROP_COL_UNIQUE: if (on) *sql += L" UNIQUE"; break;
            case DBPROP_COL_PRIMARYKEY: *primaryKey = on; break;
            case DBPROP_COL_DESCRIPTION: break;
            case DBPROP_COL_DEFAULT: {
                VARIANT text;
                VariantInit(&text);
                // An empty or null value means no DEFAULT clause at all.
                if (p.vValue.vt == VT_EMPTY || p.vValue.vt == VT_NULL) break;
                // Taken from the original value, because after the conversion below everything is
                // a string and numbers could no longer be told from text.
                bool isText = p.vValue.vt == VT_BSTR;
                // The invariant locale keeps a decimal point in numbers; a user's locale could
                // write 1,5 and break the SQL.
                if (FAILED(VariantChangeTypeEx(&text, &p.vValue, LOCALE_INVARIANT, 0, VT_BSTR))) {
                    p.dwStatus = DBPROPSTATUS_BADVALUE;
                    break;
                }
                // Copied first, because VariantClear frees the string.
                std::wstring literal = text.bstrVal;
                VariantClear(&text);
                if (isText) {
                    std::wstring quoted = L"'";
                    // Doubles each quote inside the text: O'Brien becomes 'O''Brien', while the
                    // number 5 stays a bare 5.
                    for (wchar_t c : literal) { quoted += c; if (c == L'\'') quoted += c; }
                    literal = quoted + L"'";
                }
                *sql += L" DEFAULT " + literal;
                break;
            }
            // An unknown property that is optional is marked as not set and passed over; a
            // required one stops the whole definition before any SQL runs.
            default:
                p.dwStatus = p.dwOptions == DBPROPOPTIONS_OPTIONAL ? DBPROPSTATUS_NOTSET : DBPROPSTATUS_NOTSUPPORTED;
                if (p.dwOptions != DBPROPOPTIONS_OPTIONAL)
                    return setError(DB_E_ERRORSOCCURRED, IID_ITableDefinition,
                                    L"A required column property is not supported (" + std::to_wstring(p.dwPropertyID) + L").");
            }
        }
    }
    return S_OK;
}

// Builds and runs one statement, for example CREATE TABLE "T" ("Id" integer NOT NULL, "Name"
// varchar(50), PRIMARY KEY ("Id")). The first pass over the columns writes the definitions, the
// second gathers the key, which has to follow them.
STDMETHODIMP Session::CreateTable(IUnknown* outer, DBID* table, DBORDINAL columnCount, const DBCOLUMNDESC columns[],
                                  REFIID riid, ULONG, DBPROPSET[], DBID** tableId, IUnknown** rowset) {
    clearError();
    if (tableId) *tableId = nullptr;
    if (rowset) *rowset = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    if (!table) return setError(E_INVALIDARG, IID_ITableDefinition, L"A table is made only under a name of the caller's.");
    if (columnCount == 0 || !columns) return setError(DB_E_BADCOLUMNID, IID_ITableDefinition, L"A table needs at least one column.");
    std::wstring plain, sql;
    HRESULT hr = tableSql(table, IID_ITableDefinition, &plain, &sql);
    if (FAILED(hr)) return hr;
    std::wstring text = L"CREATE TABLE " + sql + L" (";
    std::wstring keys;
    for (DBORDINAL i = 0; i < columnCount; ++i) {
        std::wstring column;
        bool key = false;
        hr = columnSql(columns[i], &column, &key);
        (void)key;
        if (FAILED(hr)) return hr;
        if (i) text += L", ";
        text += column;
    }
    // The key's columns by their quoted names.
    for (DBORDINAL i = 0; i < columnCount; ++i) {
        bool key = false;
        for (ULONG s = 0; s < columns[i].cPropertySets; ++s)
            for (ULONG p = 0; p < columns[i].rgPropertySets[s].cProperties; ++p) {
                const DBPROP& prop = columns[i].rgPropertySets[s].rgProperties[p];
                if (prop.dwPropertyID == DBPROP_COL_PRIMARYKEY && prop.vValue.vt == VT_BOOL && prop.vValue.boolVal)
                    key = true;
            }
        if (!key) continue;
        std::wstring name, quoted, error;
        // The results need no check: columnSql has already taken and quoted the same name in the
        // first pass, or the method would have returned.
        nameOf(&columns[i].dbcid, &name);
        m_connection->quoteIdentifier(name, &quoted, &error);
        keys += (keys.empty() ? L"" : L", ") + quoted;
    }
    if (!keys.empty()) text += L", PRIMARY KEY (" + keys + L")";
    text += L")";
    hr = run(text, IID_ITableDefinition);
    if (FAILED(hr)) return hr;
    // The caller gets the name without its quotes, and owns the new DBID.
    if (tableId) *tableId = newNameId(plain);
    if (rowset) return OpenRowset(nullptr, table, nullptr, riid, 0, nullptr, rowset);
    return S_OK;
}

STDMETHODIMP Session::DropTable(DBID* table) {
    clearError();
    std::wstring plain, sql;
    HRESULT hr = tableSql(table, IID_ITableDefinition, &plain, &sql);
    if (FAILED(hr)) return hr;
    hr = run(L"DROP TABLE " + sql, IID_ITableDefinition);
    // The catalogue is asked only after a failed drop. If the table does exist, the driver's own
    // error is kept, for instance when something else depends on the table.
    if (FAILED(hr) && !tableExists(plain))
        return setError(DB_E_NOTABLE, IID_ITableDefinition, L"The table \"" + plain + L"\" does not exist.");
    return hr;
}

STDMETHODIMP Session::AddColumn(DBID* table, DBCOLUMNDESC* column, DBID** columnId) {
    clearError();
    if (columnId) *columnId = nullptr;
    if (!column) return E_INVALIDARG;
    std::wstring plain, sql, definition;
    HRESULT hr = tableSql(table, IID_ITableDefinition, &plain, &sql);
    if (FAILED(hr)) return hr;
    bool key = false;
    hr = columnSql(*column, &definition, &key);
    if (FAILED(hr)) return hr;
    hr = run(L"ALTER TABLE " + sql + L" ADD COLUMN " + definition, IID_ITableDefinition);
    // The id is made only once the column exists; on failure columnId stays null as set at the
    // top.
    if (SUCCEEDED(hr) && columnId) {
        std::wstring name;
        nameOf(&column->dbcid, &name);
        *columnId = newNameId(name);
    }
    return hr;
}

STDMETHODIMP Session::DropColumn(DBID* table, DBID* column) {
    clearError();
    std::wstring plain, sql, name, quoted, error;
    HRESULT hr = tableSql(table, IID_ITableDefinition, &plain, &sql);
    if (FAILED(hr)) return hr;
    // If the name is missing, quoting is never tried and error stays empty, which is how the next
    // line picks between the two messages. A null column ends up here too.
    if (!nameOf(column, &name) || !m_connection->quoteIdentifier(name, &quoted, &error))
        return setError(DB_E_BADCOLUMNID, IID_ITableDefinition, error.empty() ? L"The column is not given by name." : error);
    return run(L"ALTER TABLE " + sql + L" DROP COLUMN " + quoted, IID_ITableDefinition);
}

// Makes either a plain or unique index or, when the primary key property is on, a key constraint
// of that name on the table. Property statuses are written back into the caller's sets.
STDMETHODIMP Session::CreateIndex(DBID* table, DBID* index, DBORDINAL columnCount, const DBINDEXCOLUMNDESC columns[],
                                  ULONG setCount, DBPROPSET sets[], DBID** indexId) {
    clearError();
    if (indexId) *indexId = nullptr;
    if (columnCount == 0 || !columns) return setError(E_INVALIDARG, IID_IIndexDefinition, L"An index needs at least one column.");
    std::wstring plain, sql, name, indexSql, error;
    HRESULT hr = tableSql(table, IID_IIndexDefinition, &plain, &sql);
    if (FAILED(hr)) return hr;
    if (!nameOf(index, &name)) return setError(DB_E_BADINDEXID, IID_IIndexDefinition, L"An index is made only under a name of the caller's.");
    if (!m_connection->quoteIdentifier(name, &indexSql, &error)) return setError(DB_E_BADINDEXID, IID_IIndexDefinition, error);
    bool unique = false, primary = false;
    for (ULONG s = 0; s < setCount; ++s) {
        for (ULONG i = 0; i < sets[s].cProperties; ++i) {
            DBPROP& p = sets[s].rgProperties[i];
            bool on = p.vValue.vt == VT_BOOL && p.vValue.boolVal != VARIANT_FALSE;
            p.dwStatus = DBPROPSTATUS_OK;
            if (!IsEqualGUID(sets[s].guidPropertySet, DBPROPSET_INDEX)) p.dwStatus = DBPROPSTATUS_NOTSUPPORTED;
            else if (p.dwPropertyID == DBPROP_INDEX_UNIQUE) unique = on;
            else if (p.dwPropertyID == DBPROP_INDEX_PRIMARYKEY) primary = on;
            else p.dwStatus = p.dwOptions == DBPROPOPTIONS_OPTIONAL ? DBPROPSTATUS_NOTSET : DBPROPSTATUS_NOTSUPPORTED;
            // A required property that cannot be met ends the call before any SQL runs; an
            // optional one leaves only its status behind.
            if (p.dwStatus == DBPROPSTATUS_NOTSUPPORTED && p.dwOptions != DBPROPOPTIONS_OPTIONAL)
                return setError(DB_E_ERRORSOCCURRED, IID_IIndexDefinition, L"A required index property is not supported.");
        }
    }
    std::wstring list;
    for (DBORDINAL i = 0; i < columnCount; ++i) {
        std::wstring column, quoted;
        if (!nameOf(columns[i].pColumnID, &column) || !m_connection->quoteIdentifier(column, &quoted, &error))
            return setError(DB_E_BADCOLUMNID, IID_IIndexDefinition, error.empty() ? L"An index column is not given by name." : error);
        // Only descending order is written out; any other value leaves the database's default.
        // Columns a and b, the second descending, give "a", "b" DESC.
        list += (i ? L", " : L"") + quoted + (columns[i].eIndexColOrder == DBINDEX_COL_ORDER_DESC ? L" DESC" : L"");
    }
    // Primary is tested first, so with both properties on the unique flag has no effect.
    std::wstring text = primary ? L"ALTER TABLE " + sql + L" ADD CONSTRAINT " + indexSql + L" PRIMARY KEY (" + list + L")"
                                : std::wstring(L"CREATE ") + (unique ? L"UNIQUE " : L"") + L"INDEX " + indexSql + L" ON " +
                                      sql + L" (" + list + L")";
    hr = run(text, IID_IIndexDefinition);
    if (SUCCEEDED(hr) && indexId) *indexId = newNameId(name);
    return hr;
}

STDMETHODIMP Session::DropIndex(DBID* table, DBID* index) {
    clearError();
    std::wstring plain, sql, name, indexSql, error;
    // The table must have a usable name even where the final statement leaves it out.
    HRESULT hr = tableSql(table, IID_IIndexDefinition, &plain, &sql);
    if (FAILED(hr)) return hr;
    if (!nameOf(index, &name) || !m_connection->quoteIdentifier(name, &indexSql, &error))
        return setError(DB_E_BADINDEXID, IID_IIndexDefinition, error.empty() ? L"The index is not given by name." : error);
    // The dialect is told from the name the driver reports, by a case-sensitive search for part of
    // it. A match gives DROP INDEX ix ON t, any other database DROP INDEX ix, with both names
    // quoted.
    std::wstring dbms = m_connection->infoText(SQL_DBMS_NAME);
    // MySQL's dialect names the table of the index.
    bool onTable = dbms.find(L"MySQL") != std::wstring::npos || dbms.find(L"MariaDB") != std::wstring::npos;
    return run(L"DROP INDEX " + indexSql + (onTable ? L" ON " + sql : L""), IID_IIndexDefinition);
}

} // namespace kvoledb
