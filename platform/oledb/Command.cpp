/*
 * Runs SQL text over ODBC and returns its result as a rowset. SetCommandText stores the text,
 * SetParameterInfo may name parameter types, and CreateAccessor says where values lie in the
 * client's buffer; Execute joins the three, reading one row of values per parameter set through
 * readParams and running the text once for each. Prepare keeps no statement, only a flag that
 * GetColumnInfo and MapColumnIDs require; they prepare the text again through describe.
 */
#include "Command.h"
#include "ColumnInfo.h"
#include "DataConvert.h"
#include "OdbcStatement.h"
#include "ProviderError.h"
#include "Rowset.h"
#include <oledberr.h>
#include <cstring>

namespace kvoledb {

namespace {

// The SQL type a parameter's OLE DB type name stands for (0: unknown name).
SQLSMALLINT sqlTypeOfName(const std::wstring& name) {
    // Signed and unsigned names share an SQL type, as DBTYPE_I4 and DBTYPE_UI4 both give
    // SQL_INTEGER, so the sign can be told only from the name.
    static const struct { const wchar_t* name; SQLSMALLINT type; } map[] = {
        {L"DBTYPE_I1", SQL_TINYINT},          {L"DBTYPE_I2", SQL_SMALLINT},        {L"DBTYPE_I4", SQL_INTEGER},
        {L"DBTYPE_I8", SQL_BIGINT},           {L"DBTYPE_UI1", SQL_TINYINT},        {L"DBTYPE_UI2", SQL_SMALLINT},
        {L"DBTYPE_UI4", SQL_INTEGER},         {L"DBTYPE_UI8", SQL_BIGINT},         {L"DBTYPE_R4", SQL_REAL},
        {L"DBTYPE_R8", SQL_DOUBLE},           {L"DBTYPE_CY", SQL_DECIMAL},         {L"DBTYPE_NUMERIC", SQL_NUMERIC},
        {L"DBTYPE_DECIMAL", SQL_DECIMAL},     {L"DBTYPE_BOOL", SQL_BIT},           {L"DBTYPE_DATE", SQL_TYPE_TIMESTAMP},
        {L"DBTYPE_DBDATE", SQL_TYPE_DATE},    {L"DBTYPE_DBTIME", SQL_TYPE_TIME},   {L"DBTYPE_DBTIMESTAMP", SQL_TYPE_TIMESTAMP},
        {L"DBTYPE_GUID", SQL_GUID},           {L"DBTYPE_CHAR", SQL_CHAR},          {L"DBTYPE_VARCHAR", SQL_VARCHAR},
        {L"DBTYPE_LONGVARCHAR", SQL_LONGVARCHAR}, {L"DBTYPE_WCHAR", SQL_WCHAR},    {L"DBTYPE_WVARCHAR", SQL_WVARCHAR},
        {L"DBTYPE_WLONGVARCHAR", SQL_WLONGVARCHAR}, {L"DBTYPE_BSTR", SQL_WVARCHAR}, {L"DBTYPE_BINARY", SQL_BINARY},
        {L"DBTYPE_VARBINARY", SQL_VARBINARY}, {L"DBTYPE_LONGVARBINARY", SQL_LONGVARBINARY},
    };
    for (const auto& m : map)
        if (_wcsicmp(m.name, name.c_str()) == 0) return m.type;
    return 0;
}

// The table all of a result's columns come from, or empty.
std::wstring singleBaseTable(const std::vector<ColumnDesc>& columns) {
    std::wstring table;
    for (const auto& c : columns) {
        // One column without a base table is enough to give up. Orders and ORDERS count as one
        // table, and the first column's spelling is returned.
        if (c.baseTable.empty()) return {};
        if (table.empty()) table = c.baseTable;
        else if (_wcsicmp(table.c_str(), c.baseTable.c_str()) != 0) return {};
    }
    return table;
}

} // namespace

// The true makes ComPtr add a reference, so the session lives at least as long as its command.
Command::Command(IUnknown* session, std::shared_ptr<OdbcConnection> connection)
    : m_session(session, true), m_connection(std::move(connection)) {
    defineRowsetProperties(&m_props);
}

STDMETHODIMP Command::QueryInterface(REFIID riid, void** out) {
    return queryInterfaceTable(riid, out, {{&IID_ICommandText, static_cast<ICommandText*>(this)},
                                           {&IID_ICommand, static_cast<ICommand*>(this)},
                                           {&IID_ICommandWithParameters, static_cast<ICommandWithParameters*>(this)},
                                           {&IID_ICommandProperties, static_cast<ICommandProperties*>(this)},
                                           {&IID_ICommandPrepare, static_cast<ICommandPrepare*>(this)},
                                           {&IID_IColumnsInfo, static_cast<IColumnsInfo*>(this)},
                                           {&IID_IAccessor, static_cast<IAccessor*>(this)},
                                           {&IID_IConvertType, static_cast<IConvertType*>(this)},
                                           {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}});
}

STDMETHODIMP Command::Cancel() {
    clearError();
    // m_running is set only around the execute call in Execute; at other times there is nothing to
    // cancel and the call still succeeds. Execute blocks its own thread, so a cancel that is to
    // interrupt it comes from another.
    if (m_running) SQLCancel(m_running);
    return S_OK;
}

// Fills values with one parameter set, counted from 0, by walking the accessor's bindings over the
// client's buffer. Cells are placed by ordinal, not by binding order.
HRESULT Command::readParams(const DBPARAMS& params, size_t set, Row* values) {
    const Accessor* a = m_accessors.find(params.hAccessor);
    if (!a) return setError(DB_E_BADACCESSORHANDLE, IID_ICommand, L"The parameter accessor is not one of this command's.");
    if (!(a->flags & DBACCESSOR_PARAMETERDATA)) return setError(DB_E_BADACCESSORTYPE, IID_ICommand, L"The accessor is not a parameter accessor.");
    // The highest ordinal sizes the row: bindings for ordinals 3 and 1 give three cells, of which
    // the second is not written here.
    size_t count = 0;
    for (const auto& b : a->bindings) count = std::max<size_t>(count, b.iOrdinal);
    values->reset(count);
    // Sets of rows lie one after another, each the size of the accessor's bindings.
    DBLENGTH stride = a->rowSize;
    for (const auto& b : a->bindings) {
        // A row size given by the client wins. Otherwise the stride is the furthest end of any
        // part: a 4-byte value at 0, a length at 8 and a status at 16 end at 4, 16 and 20 in a
        // 64-bit build, so set 2 starts at byte 40.
        if (a->rowSize) break;
        stride = std::max<DBLENGTH>(stride, b.obValue + b.cbMaxLen);
        if (b.dwPart & DBPART_LENGTH) stride = std::max<DBLENGTH>(stride, b.obLength + sizeof(DBLENGTH));
        if (b.dwPart & DBPART_STATUS) stride = std::max<DBLENGTH>(stride, b.obStatus + sizeof(DBSTATUS));
    }
    void* data = static_cast<uint8_t*>(params.pData) + stride * set;
    for (const auto& b : a->bindings) {
        // This has to come before iOrdinal - 1 is used as a cell index, which would wrap for 0.
        if (b.iOrdinal == 0) return setError(DB_E_BADORDINAL, IID_ICommand, L"A parameter binding has ordinal 0.");
        if (b.eParamIO & DBPARAMIO_OUTPUT)
            return setError(DB_E_BADPARAMETERNAME, IID_ICommand, L"Output parameters are not supported.");
        DBSTATUS st = (b.dwPart & DBPART_STATUS) ? *bindingPart<DBSTATUS>(data, b.obStatus) : DBSTATUS(DBSTATUS_S_OK);
        // All bits set marks a length the client did not bind, which keeps it apart from a real
        // length of 0.
        DBLENGTH length = (b.dwPart & DBPART_LENGTH) ? *bindingPart<DBLENGTH>(data, b.obLength) : ~DBLENGTH(0);
        const void* value = (b.dwPart & DBPART_VALUE) ? bindingPart<void>(data, b.obValue) : nullptr;
        if (st == DBSTATUS_S_DEFAULT || st == DBSTATUS_S_IGNORE)
            return setError(DB_E_BADSTATUSVALUE, IID_ICommand, L"Parameter " + std::to_wstring(b.iOrdinal) + L" has no value.");
        DBSTATUS result = clientToCell(b.wType, value, length, st, values, b.iOrdinal - 1);
        if (result != DBSTATUS_S_OK) {
            // The reason goes back into the client's own status field. The loop ends at the first
            // failure, so later fields stay as the client set them.
            if (b.dwPart & DBPART_STATUS) *bindingPart<DBSTATUS>(data, b.obStatus) = result;
            return setError(DB_E_ERRORSOCCURRED, IID_ICommand,
                            L"Parameter " + std::to_wstring(b.iOrdinal) + L" could not be converted.");
        }
    }
    return S_OK;
}

// Runs the text once per parameter set, each on a fresh statement, adds up the affected rows and
// builds a rowset from the last statement only. A failing set ends the call, with the sets before
// it already executed.
STDMETHODIMP Command::Execute(IUnknown* outer, REFIID riid, DBPARAMS* params, DBROWCOUNT* rowsAffected, IUnknown** rowset) {
    clearError();
    if (rowset) *rowset = nullptr;
    if (rowsAffected) *rowsAffected = DB_COUNTUNAVAILABLE;
    if (outer) return DB_E_NOAGGREGATION;
    if (!m_hasText) return setError(DB_E_NOCOMMAND, IID_ICommand, L"No command text was set.");
    std::vector<SQLSMALLINT> types;
    for (const auto& p : m_paramInfo) {
        // types is indexed by ordinal - 1 and 0 fills the gaps: descriptions for ordinals 1 and 3
        // give three entries with 0 in the middle.
        if (types.size() < p.first) types.resize(p.first, 0);
        types[p.first - 1] = sqlTypeOfName(p.second.typeName);
    }
    // Without parameter sets the text still runs once, with an empty row, so statement is never
    // null after the loop.
    size_t sets = params && params->cParamSets ? params->cParamSets : 1;
    if (params && params->cParamSets && (!params->pData || params->hAccessor == DB_NULL_HACCESSOR)) return E_INVALIDARG;
    long timeout = m_props.number(DBPROPSET_ROWSET, DBPROP_COMMANDTIMEOUT, 0);
    DBROWCOUNT total = 0;
    bool counted = false;
    std::unique_ptr<OdbcStatement> statement;
    for (size_t set = 0; set < sets; ++set) {
        Row values;
        if (params && params->cParamSets) {
            HRESULT hr = readParams(*params, set, &values);
            if (FAILED(hr)) return hr;
        }
        // The assignment destroys the statement of the set before, and with it any result that set
        // produced.
        statement = std::make_unique<OdbcStatement>(m_connection->handle());
        m_running = statement->handle();
        HRESULT hr = statement->execute(m_text, values, types, timeout, IID_ICommand);
        // Cleared before the failure check, so that no return leaves Cancel a handle whose
        // statement is gone.
        m_running = SQL_NULL_HSTMT;
        if (FAILED(hr)) return hr;
        SQLLEN n = statement->rowsAffected();
        // A negative count means the driver has none to give. Counts of 2, -1 and 3 add up to 5;
        // if no set has one, the client gets DB_COUNTUNAVAILABLE.
        if (n >= 0) { total += n; counted = true; }
    }
    if (rowsAffected) *rowsAffected = counted ? total : DB_COUNTUNAVAILABLE;
    // A statement without result columns, such as an UPDATE, succeeds with a null rowset.
    if (!rowset || IsEqualIID(riid, IID_NULL) || statement->resultColumns() == 0) return S_OK;
    auto source = std::make_unique<OdbcRowSource>(std::move(statement));
    HRESULT hr = source->describe();
    if (FAILED(hr)) return hr;
    std::unique_ptr<RowWriter> writer;
    std::wstring table = singleBaseTable(source->columns());
    std::wstring tableSql, error;
    // Only a result from a single base table gets a writer. If the tables differ or the name
    // cannot be quoted, writer stays null and the rowset is still returned.
    if (!table.empty() && m_connection->quoteIdentifier(table, &tableSql, &error))
        writer = std::make_unique<RowWriter>(m_connection, table, tableSql, source->columns());
    // The writer has to be built before this line, because source is moved away here. ComPtr takes
    // over the rowset's first reference and drops it on return, while QueryInterface adds the one
    // the client keeps.
    ComPtr<Rowset> r(new Rowset(static_cast<ICommandText*>(this), std::move(source), m_props, std::move(writer)));
    return r->QueryInterface(riid, reinterpret_cast<void**>(rowset));
}

STDMETHODIMP Command::GetDBSession(REFIID riid, IUnknown** session) {
    clearError();
    if (!session) return E_INVALIDARG;
    return m_session->QueryInterface(riid, reinterpret_cast<void**>(session));
}

STDMETHODIMP Command::GetCommandText(GUID* dialect, LPOLESTR* text) {
    clearError();
    if (!text) {
        if (dialect) *dialect = DB_NULLGUID;
        return E_INVALIDARG;
    }
    *text = nullptr;
    if (!m_hasText) {
        if (dialect) *dialect = DB_NULLGUID;
        return DB_E_NOCOMMAND;
    }
    HRESULT hr = S_OK;
    if (dialect) {
        // On input dialect is the one the client wants. The text is returned as SQL in any case,
        // and another dialect only turns the result into a warning.
        if (!IsEqualGUID(*dialect, DBGUID_DEFAULT) && !IsEqualGUID(*dialect, DBGUID_SQL)) hr = DB_S_DIALECTIGNORED;
        *dialect = DBGUID_SQL;
    }
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc((m_text.size() + 1) * sizeof(OLECHAR)));
    if (!*text) return E_OUTOFMEMORY;
    wcscpy(*text, m_text.c_str());
    return hr;
}

STDMETHODIMP Command::SetCommandText(REFGUID dialect, LPCOLESTR text) {
    clearError();
    if (!IsEqualGUID(dialect, DBGUID_DEFAULT) && !IsEqualGUID(dialect, DBGUID_SQL))
        return setError(DB_E_DIALECTNOTSUPPORTED, IID_ICommandText, L"Only SQL commands are supported.");
    // Null and empty text both leave the command without text. The prepared flag falls too, since
    // it vouched for the old text.
    m_text = text ? text : L"";
    m_hasText = text && *text;
    m_prepared = false;
    return S_OK;
}

STDMETHODIMP Command::GetParameterInfo(DB_UPARAMS* count, DBPARAMINFO** info, OLECHAR** names) {
    clearError();
    if (!count || !info) return E_INVALIDARG;
    *count = 0;
    *info = nullptr;
    if (names) *names = nullptr;
    if (!m_hasText) return DB_E_NOCOMMAND;
    if (m_paramInfo.empty()) return DB_E_PARAMUNAVAILABLE;
    // The names are packed into one block, each with its terminator, and the pwszName fields point
    // into it.
    size_t textSize = 1;
    for (const auto& p : m_paramInfo) textSize += p.second.name.size() + 1;
    auto* out = static_cast<DBPARAMINFO*>(CoTaskMemAlloc(m_paramInfo.size() * sizeof(DBPARAMINFO)));
    OLECHAR* text = names ? static_cast<OLECHAR*>(CoTaskMemAlloc(textSize * sizeof(OLECHAR))) : nullptr;
    if (!out || (names && !text)) { CoTaskMemFree(out); CoTaskMemFree(text); return E_OUTOFMEMORY; }
    OLECHAR* next = text;
    for (size_t i = 0; i < m_paramInfo.size(); ++i) {
        const ParamInfo& p = m_paramInfo[i].second;
        DBPARAMINFO& d = out[i];
        d = DBPARAMINFO{};
        // No flags means an input parameter, the only direction readParams accepts.
        d.dwFlags = p.flags ? p.flags : DBPARAMFLAGS(DBPARAMFLAGS_ISINPUT);
        d.iOrdinal = m_paramInfo[i].first;
        d.ulParamSize = p.size;
        d.bPrecision = p.precision;
        d.bScale = p.scale;
        d.wType = DBTYPE_WSTR;
        DBCOLUMNFLAGS ignored = 0;
        // DBTYPE_WSTR stands when no type name was given. The search for _UI brings back the sign
        // that the shared SQL type has lost.
        if (SQLSMALLINT t = sqlTypeOfName(p.typeName)) d.wType = dbTypeOfSql(t, p.typeName.find(L"_UI") != std::wstring::npos, p.size, &ignored);
        if (next && !p.name.empty()) {
            wcscpy(next, p.name.c_str());
            d.pwszName = next;
            next += p.name.size() + 1;
        }
    }
    *count = m_paramInfo.size();
    *info = out;
    if (names) *names = text;
    return S_OK;
}

STDMETHODIMP Command::MapParameterNames(DB_UPARAMS count, LPCWSTR names[], DB_LPARAMS ordinals[]) {
    clearError();
    if (count && (!names || !ordinals)) return E_INVALIDARG;
    size_t bad = 0;
    for (DB_UPARAMS i = 0; i < count; ++i) {
        ordinals[i] = 0;
        // Case is ignored. A name that is null or not found keeps 0, which is no valid parameter
        // ordinal and so marks the miss.
        for (const auto& p : m_paramInfo)
            if (names[i] && _wcsicmp(p.second.name.c_str(), names[i]) == 0) ordinals[i] = static_cast<DB_LPARAMS>(p.first);
        if (!ordinals[i]) ++bad;
    }
    if (!bad) return S_OK;
    return bad < count ? DB_S_ERRORSOCCURRED : DB_E_ERRORSOCCURRED;
}

// Adds, replaces or removes descriptions by ordinal: a count of 0 drops all of them, and a null
// info drops the listed ones.
STDMETHODIMP Command::SetParameterInfo(DB_UPARAMS count, const DB_UPARAMS ordinals[], const DBPARAMBINDINFO info[]) {
    clearError();
    if (count && !ordinals) return E_INVALIDARG;
    if (count == 0) {
        m_paramInfo.clear();
        return S_OK;
    }
    HRESULT result = S_OK;
    for (DB_UPARAMS i = 0; i < count; ++i) {
        if (ordinals[i] == 0) return DB_E_BADORDINAL;
        auto it = std::find_if(m_paramInfo.begin(), m_paramInfo.end(), [&](const auto& p) { return p.first == ordinals[i]; });
        if (!info) {
            if (it != m_paramInfo.end()) m_paramInfo.erase(it);
            continue;
        }
        ParamInfo p;
        p.typeName = info[i].pwszDataSourceType ? info[i].pwszDataSourceType : L"";
        // An empty type name is allowed and leaves the type open, so Execute passes 0 for it; a
        // name that is given must be in the map.
        if (!p.typeName.empty() && !sqlTypeOfName(p.typeName))
            return setError(DB_E_BADTYPENAME, IID_ICommandWithParameters, L"Unknown parameter type \"" + p.typeName + L"\".");
        p.name = info[i].pwszName ? info[i].pwszName : L"";
        p.size = info[i].ulParamSize;
        p.flags = info[i].dwFlags;
        p.precision = info[i].bPrecision;
        p.scale = info[i].bScale;
        if (it != m_paramInfo.end()) { it->second = p; result = DB_S_TYPEINFOOVERRIDDEN; }
        else m_paramInfo.push_back({ordinals[i], p});
    }
    // GetParameterInfo hands the entries out in this order, whatever order the client described
    // them in.
    std::sort(m_paramInfo.begin(), m_paramInfo.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return result;
}

STDMETHODIMP Command::GetProperties(const ULONG setCount, const DBPROPIDSET sets[], ULONG* outCount, DBPROPSET** out) {
    clearError();
    return m_props.getProperties(setCount, sets, outCount, out);
}

STDMETHODIMP Command::SetProperties(ULONG setCount, DBPROPSET sets[]) {
    clearError();
    return m_props.setProperties(setCount, sets);
}

// Learns the result's columns by preparing the text on a temporary statement that ends with this
// call. columns is written only on success.
HRESULT Command::describe(std::vector<ColumnDesc>* columns) {
    auto statement = std::make_unique<OdbcStatement>(m_connection->handle());
    std::wstring text = odbcText(m_text);
    // The error is read from the statement handle, so it must be collected while the statement
    // still lives.
    if (!SQL_SUCCEEDED(SQLPrepareW(statement->handle(), reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS)))
        return setOdbcError(DB_E_ERRORSINCOMMAND, IID_ICommandPrepare, SQL_HANDLE_STMT, statement->handle());
    OdbcRowSource source(std::move(statement));
    HRESULT hr = source.describe();
    if (SUCCEEDED(hr)) *columns = source.columns();
    return hr;
}

STDMETHODIMP Command::Prepare(ULONG) {
    clearError();
    if (!m_hasText) return setError(DB_E_NOCOMMAND, IID_ICommandPrepare, L"No command text was set.");
    std::vector<ColumnDesc> columns;
    HRESULT hr = describe(&columns);
    // The columns are dropped; only the outcome is kept, and a failure also clears the flag of an
    // earlier success.
    m_prepared = SUCCEEDED(hr);
    return hr;
}

STDMETHODIMP Command::Unprepare() {
    clearError();
    m_prepared = false;
    return S_OK;
}

STDMETHODIMP Command::GetColumnInfo(DBORDINAL* count, DBCOLUMNINFO** info, OLECHAR** strings) {
    clearError();
    if (!m_hasText) return DB_E_NOCOMMAND;
    if (!m_prepared) return DB_E_NOTPREPARED;
    std::vector<ColumnDesc> columns;
    HRESULT hr = describe(&columns);
    if (FAILED(hr)) return hr;
    return columnInfo(columns, count, info, strings);
}

STDMETHODIMP Command::MapColumnIDs(DBORDINAL count, const DBID ids[], DBORDINAL ordinals[]) {
    clearError();
    // No check for text is needed: SetCommandText clears m_prepared, and Prepare sets it only when
    // there is text.
    if (!m_prepared) return DB_E_NOTPREPARED;
    std::vector<ColumnDesc> columns;
    HRESULT hr = describe(&columns);
    if (FAILED(hr)) return hr;
    return mapColumnIds(columns, count, ids, ordinals);
}

STDMETHODIMP Command::AddRefAccessor(HACCESSOR accessor, DBREFCOUNT* refs) {
    clearError();
    return m_accessors.addRef(accessor, refs);
}

STDMETHODIMP Command::CreateAccessor(DBACCESSORFLAGS flags, DBCOUNTITEM count, const DBBINDING bindings[], DBLENGTH rowSize,
                                     HACCESSOR* accessor, DBBINDSTATUS status[]) {
    clearError();
    // The 0 turns the ordinal check off, so a parameter binding with ordinal 0 is refused only
    // later, in readParams.
    HRESULT hr = m_accessors.create(flags, count, bindings, rowSize, accessor, status, 0, true);
    if (FAILED(hr)) return setError(hr, IID_IAccessor, L"The accessor's bindings are not valid.");
    return hr;
}

STDMETHODIMP Command::GetBindings(HACCESSOR accessor, DBACCESSORFLAGS* flags, DBCOUNTITEM* count, DBBINDING** bindings) {
    clearError();
    return m_accessors.getBindings(accessor, flags, count, bindings);
}

STDMETHODIMP Command::ReleaseAccessor(HACCESSOR accessor, DBREFCOUNT* refs) {
    clearError();
    return m_accessors.release(accessor, refs);
}

STDMETHODIMP Command::CanConvert(DBTYPE from, DBTYPE to, DBCONVERTFLAGS flags) {
    clearError();
    // Flags outside this set are an error, while a type that cannot be converted gets the plain
    // answer S_FALSE.
    if (flags & ~(DBCONVERTFLAGS_COLUMN | DBCONVERTFLAGS_PARAMETER | DBCONVERTFLAGS_ISLONG | DBCONVERTFLAGS_ISFIXEDLENGTH |
                  DBCONVERTFLAGS_FROMVARIANT))
        return DB_E_BADCONVERTFLAG;
    return AccessorTable::canConvert(from, to) ? S_OK : S_FALSE;
}

} // namespace kvoledb
