#include "RowWriter.h"
#include "OdbcStatement.h"
#include "ProviderError.h"
#include "RowSource.h"
#include <oledberr.h>
#include <cwchar>

namespace kvoledb {

namespace {

// An unused common table expression: see m_led.
const wchar_t kChangeLead[] = L"WITH \"kv_change_lead\"(n) AS (SELECT 1) ";

std::wstring unquoted(const std::wstring& name, const std::wstring& quote) {
    if (quote.size() != 1 || name.size() < 2 || name.front() != quote[0] || name.back() != quote[0]) return name;
    std::wstring s;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
        s += name[i];
        if (name[i] == quote[0] && name[i + 1] == quote[0]) ++i;
    }
    return s;
}

} // namespace

RowWriter::RowWriter(std::shared_ptr<OdbcConnection> connection, std::wstring table, std::wstring tableSql,
                     const std::vector<ColumnDesc>& columns)
    : m_connection(std::move(connection)), m_table(std::move(table)), m_tableSql(std::move(tableSql)), m_columns(columns) {
    m_table = unquoted(m_table, m_connection->quoteChar());
}

RowWriter::~RowWriter() = default;

HRESULT RowWriter::execute(const std::wstring& sql, const std::vector<std::pair<const Row*, size_t>>& params,
                           long timeout, OdbcStatement** statement) {
    // The cells' kinds (and long text) choose the parameters' types, which a prepared form keeps.
    std::wstring& key = m_statementKey;
    key = sql;
    key += L'\0';
    for (const auto& [row, column] : params) {
        const bool present = column < row->cells.size();
        const CellKind kind = present ? row->cells[column].kind : CellKind::Null;
        const bool longText = present && kind == CellKind::Text && row->cells[column].length > 8000;
        key += static_cast<wchar_t>(L'A' + static_cast<int>(kind) + (longText ? 32 : 0));
    }
    OdbcStatement* found = nullptr;
    // Rows of one grid mostly run the statements of the row before (an insert and the read of what
    // it stored): those are found without hashing their text.
    for (Recent& recent : m_recent)
        if (!found && recent.statement && key == recent.key) found = recent.statement;
    if (!found) {
        // Texts that differ only in their values (IS NULL tests) could otherwise pile up without bound.
        if (m_prepared.size() > 64) {
            m_readers.clear();
            m_prepared.clear();
            for (Recent& recent : m_recent) recent.statement = nullptr;
        }
        std::unique_ptr<OdbcStatement>& slot = m_prepared[key];
        if (!slot) {
            auto made = std::make_unique<OdbcStatement>(m_connection->handle());
            HRESULT hr = made->prepare(sql, IID_IRowsetChange);
            if (FAILED(hr)) {
                m_prepared.erase(key);
                return hr;
            }
            slot = std::move(made);
        }
        found = slot.get();
        m_recent[1] = std::move(m_recent[0]);
        m_recent[0] = {key, found};
    }
    // The values go straight into the statement's own parameter row, whose storage it keeps between
    // rows: no copy in between, and the bindings' addresses stand.
    Row& values = found->params();
    values.reset(params.size());
    for (size_t i = 0; i < params.size(); ++i) values.copyFrom(*params[i].first, params[i].second, i);
    *statement = found;
    return found->executePrepared(timeout, IID_IRowsetChange);
}

HRESULT RowWriter::columnSql(size_t column, std::wstring* out) const {
    const ColumnDesc& c = m_columns[column];
    std::wstring error;
    if (!m_connection->quoteIdentifier(c.baseColumn.empty() ? c.name : c.baseColumn, out, &error))
        return setError(DB_E_BADCOLUMNID, IID_IRowsetChange, error);
    return S_OK;
}

HRESULT RowWriter::columnListSql(std::wstring* out) const {
    out->clear();
    for (size_t c = 0; c < m_columns.size(); ++c) {
        std::wstring name;
        HRESULT hr = columnSql(c, &name);
        if (FAILED(hr)) return hr;
        *out += (out->empty() ? L"" : L", ") + name;
    }
    return S_OK;
}

HRESULT RowWriter::findKey() {
    if (m_keyKnown) return S_OK;
    OdbcStatement statement(m_connection->handle());
    SQLHSTMT stmt = statement.handle();
    std::wstring table = odbcText(m_table);
    if (stmt && SQL_SUCCEEDED(SQLPrimaryKeysW(stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(table.data()),
                                              SQL_NTS))) {
        SQLWCHAR name[256];
        SQLLEN length = 0;
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            if (!SQL_SUCCEEDED(SQLGetData(stmt, 4, SQL_C_WCHAR, name, sizeof name, &length)) || length < 0) continue;
            for (size_t c = 0; c < m_columns.size(); ++c) {
                const std::wstring& n = m_columns[c].baseColumn.empty() ? m_columns[c].name : m_columns[c].baseColumn;
                if (_wcsicmp(n.c_str(), reinterpret_cast<wchar_t*>(name)) == 0) m_key.push_back(c);
            }
        }
    }
    m_keyKnown = true;
    return S_OK;
}

HRESULT RowWriter::whereClause(const Row& original, std::wstring* sql,
                               std::vector<std::pair<const Row*, size_t>>* params) {
    findKey();
    std::vector<size_t> columns = m_key;
    if (columns.empty())
        for (size_t c = 0; c < m_columns.size(); ++c)
            if (!(m_columns[c].flags & DBCOLUMNFLAGS_ISLONG)) columns.push_back(c);
    if (columns.empty())
        return setError(DB_E_NOTSUPPORTED, IID_IRowsetChange, L"The row has no column by which it could be found again.");
    *sql += L" WHERE ";
    for (size_t i = 0; i < columns.size(); ++i) {
        std::wstring name;
        HRESULT hr = columnSql(columns[i], &name);
        if (FAILED(hr)) return hr;
        if (i) *sql += L" AND ";
        if (original.cells[columns[i]].kind == CellKind::Null) {
            *sql += name + L" IS NULL";
        } else {
            *sql += name + L" = ?";
            params->push_back({&original, columns[i]});
        }
    }
    return S_OK;
}

HRESULT RowWriter::run(const std::wstring& sql, const std::vector<std::pair<const Row*, size_t>>& params, long timeout,
                       SQLLEN* affected) {
    OdbcStatement* statement = nullptr;
    HRESULT hr = execute(sql, params, timeout, &statement);
    if (FAILED(hr)) return hr;
    if (affected) *affected = statement->rowsAffected();
    return S_OK;
}

HRESULT RowWriter::runLed(const std::wstring& sql, const std::vector<std::pair<const Row*, size_t>>& params,
                          long timeout, SQLLEN* affected) {
    OdbcStatement* statement = nullptr;
    HRESULT hr = execute(sql, params, timeout, &statement);
    if (FAILED(hr)) return hr;
    // To the driver it is a query, which has no row count: a row its RETURNING hands back is. A
    // change by key, or by values checked to single the row out, reaches one row at most.
    const SQLRETURN rc = SQLFetch(statement->handle());
    *affected = SQL_SUCCEEDED(rc) ? 1 : 0;
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        hr = setOdbcError(DB_E_ERRORSINCOMMAND, IID_IRowsetChange, SQL_HANDLE_STMT, statement->handle());
    statement->closeCursor();
    return hr;
}

HRESULT RowWriter::checkSingle(const std::wstring& where, const std::vector<std::pair<const Row*, size_t>>& params,
                               long timeout) {
    if (!m_key.empty()) return S_OK;
    // Without a key the values must single the row out, or the change would reach its twins.
    OdbcStatement* statement = nullptr;
    HRESULT hr = execute(L"SELECT COUNT(*) FROM " + m_tableSql + where, params, timeout, &statement);
    if (FAILED(hr)) return hr;
    SQLBIGINT n = 0;
    SQLLEN ind = 0;
    if (SQL_SUCCEEDED(SQLFetch(statement->handle()))) SQLGetData(statement->handle(), 1, SQL_C_SBIGINT, &n, 0, &ind);
    statement->closeCursor();
    if (n > 1)
        return setError(DB_E_CONCURRENCYVIOLATION, IID_IRowsetChange,
                        L"The table has no key and " + std::to_wstring(n) +
                            L" rows hold the same values: nothing was changed, so that no other row changes with it.");
    return S_OK;
}

HRESULT RowWriter::runOnRow(const std::wstring& sql, const std::vector<std::pair<const Row*, size_t>>& params,
                            long timeout) {
    SQLLEN affected = 0;
    HRESULT hr = m_led > 0 ? runLed(sql, params, timeout, &affected) : run(sql, params, timeout, &affected);
    if (FAILED(hr)) return hr;
    if (affected == 0)
        return setError(DB_E_CONCURRENCYVIOLATION, IID_IRowsetChange,
                        L"The row was changed or deleted by someone else since it was read.");
    return S_OK;
}

HRESULT RowWriter::update(const Row& original, const Row& changed, const std::vector<bool>& set, long timeout) {
    findKey();
    // Keyed rows of one grid mostly set the same columns: their text is made once, and a row costs
    // only its values. A key cell that is NULL needs IS NULL in the text, so such a row makes its own.
    bool keyNull = false;
    for (size_t c : m_key) keyNull = keyNull || original.cells[c].kind == CellKind::Null;
    const bool reuse = !m_key.empty() && !keyNull && !m_updateText.empty() && set == m_updateSet;
    std::vector<std::pair<const Row*, size_t>>& params = m_updateParams;
    params.clear();
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (set[c]) params.push_back({&changed, c});
    if (params.empty()) return S_OK;
    if (reuse) {
        for (size_t c : m_key) params.push_back({&original, c});
        return runOnRow(m_updateText, params, timeout);
    }
    std::wstring sql = L"UPDATE " + m_tableSql + L" SET ";
    for (size_t i = 0; i < params.size(); ++i) {
        std::wstring name;
        HRESULT hr = columnSql(params[i].second, &name);
        if (FAILED(hr)) return hr;
        if (i) sql += L", ";
        sql += name + L" = ?";
    }
    const long setCount = static_cast<long>(params.size());
    HRESULT hr = whereClause(original, &sql, &params);
    if (FAILED(hr)) return hr;
    if (m_key.empty()) {
        hr = checkSingle(sql.substr(sql.find(L" WHERE ")),
                         std::vector<std::pair<const Row*, size_t>>(params.begin() + setCount, params.end()), timeout);
        if (FAILED(hr)) return hr;
    }
    if (ledChanges()) sql = kChangeLead + sql + L" RETURNING 1";
    if (!m_key.empty() && !keyNull) {
        m_updateSet = set;
        m_updateText = sql;
    }
    return runOnRow(sql, params, timeout);
}

bool RowWriter::ledChanges() {
    if (m_led >= 0) return m_led > 0;
    m_led = 0;
    if (m_connection->infoText(SQL_DBMS_NAME).find(L"SQLite") == std::wstring::npos) return false;
    // Prepared only: the driver prepares what it takes for a query at once, so that a product
    // without RETURNING (before 3.35) fails here, and a driver that runs it as a change gives no
    // result columns.
    std::wstring all;
    if (FAILED(columnListSql(&all))) return false;
    OdbcStatement probe(m_connection->handle());
    m_led = SUCCEEDED(probe.prepare(kChangeLead + (L"INSERT INTO " + m_tableSql) + L" DEFAULT VALUES RETURNING " + all,
                                    IID_IRowsetChange)) &&
            probe.resultColumns() == static_cast<SQLSMALLINT>(m_columns.size());
    clearError();
    return m_led > 0;
}

bool RowWriter::canReturn() {
    if (m_returning >= 0) return m_returning > 0;
    const std::wstring dbms = m_connection->infoText(SQL_DBMS_NAME);
    const std::wstring version = m_connection->infoText(SQL_DBMS_VER);
    int major = 0, minor = 0;
    swscanf(version.c_str(), L"%d.%d", &major, &minor);
    // MariaDB names itself in the version text where its driver reports the name MySQL.
    const bool mariadb = dbms.find(L"MariaDB") != std::wstring::npos || version.find(L"MariaDB") != std::wstring::npos;
    m_returning = dbms.find(L"PostgreSQL") != std::wstring::npos || (mariadb && major * 1000 + minor >= 10005);
    // On SQLite the row is read by the number the insert gave it: RETURNING costs the product a
    // table of its own at each run, more than that query. A table without row numbers has only
    // RETURNING, where the driver hands back its rows.
    if (!m_returning && dbms.find(L"SQLite") != std::wstring::npos) {
        std::wstring select;
        if (SUCCEEDED(insertedRowSql(&select))) {
            OdbcStatement probe(m_connection->handle());
            if (SUCCEEDED(probe.prepare(select, IID_IRowsetChange))) {
                m_readInserted = select;
                m_returning = 1;
            }
        }
        clearError();
        m_returning = m_returning || ledChanges();
    }
    return m_returning > 0;
}

HRESULT RowWriter::insertedRowSql(std::wstring* sql) const {
    std::wstring all;
    HRESULT hr = columnListSql(&all);
    if (FAILED(hr)) return hr;
    // A column of the table may take one of the row number's names.
    for (const wchar_t* number : {L"rowid", L"_rowid_", L"oid"}) {
        bool taken = false;
        for (const ColumnDesc& c : m_columns)
            taken = taken || _wcsicmp((c.baseColumn.empty() ? c.name : c.baseColumn).c_str(), number) == 0;
        if (taken) continue;
        *sql = L"SELECT " + all + L" FROM " + m_tableSql + L" WHERE " + number + L" = last_insert_rowid()";
        return S_OK;
    }
    return E_FAIL;
}

HRESULT RowWriter::insertSql(const std::vector<bool>& set, bool returning, std::wstring* sql) {
    if (!m_insertText.empty() && set == m_insertSet && returning == m_insertReturning) {
        *sql = m_insertText;
        return S_OK;
    }
    std::wstring names, marks, all;
    HRESULT hr = columnListSql(&all);
    if (FAILED(hr)) return hr;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (!set[c]) continue;
        std::wstring name;
        hr = columnSql(c, &name);
        if (FAILED(hr)) return hr;
        if (!names.empty()) { names += L", "; marks += L", "; }
        names += name;
        marks += L"?";
    }
    if (m_mysql < 0) {
        const std::wstring dbms = m_connection->infoText(SQL_DBMS_NAME);
        m_mysql = dbms.find(L"MySQL") != std::wstring::npos || dbms.find(L"MariaDB") != std::wstring::npos;
    }
    *sql = (ledChanges() ? kChangeLead : L"") + (L"INSERT INTO " + m_tableSql) +
           (names.empty() ? (m_mysql > 0 ? L" () VALUES ()" : L" DEFAULT VALUES")
                          : L" (" + names + L") VALUES (" + marks + L")");
    if (returning) *sql += L" RETURNING " + all;
    m_insertSet = set;
    m_insertReturning = returning;
    m_insertText = *sql;
    return S_OK;
}

HRESULT RowWriter::readReturned(OdbcStatement* statement, Row* row) {
    std::unique_ptr<OdbcRowSource>& reader = m_readers[statement];
    HRESULT hr = S_OK;
    if (!reader) {
        reader = std::make_unique<OdbcRowSource>(statement);
        hr = reader->describe();
        const size_t got = reader->columns().size();
        if (FAILED(hr) || got != m_columns.size()) {
            reader.reset();
            statement->closeCursor();
            return FAILED(hr) ? hr : setError(E_FAIL, IID_IRowsetChange, L"The inserted row came back in another shape.");
        }
    }
    hr = reader->next(row);
    statement->closeCursor();
    if (hr == S_FALSE)
        return setError(DB_E_CONCURRENCYVIOLATION, IID_IRowsetChange, L"The inserted row was not handed back.");
    return hr;
}

HRESULT RowWriter::insert(const Row& values, const std::vector<bool>& set, long timeout, Row* stored) {
    const bool returning = stored && canReturn();
    std::wstring sql;
    HRESULT hr = insertSql(set, returning && m_readInserted.empty(), &sql);
    if (FAILED(hr)) return hr;
    std::vector<std::pair<const Row*, size_t>> params;
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (set[c]) params.push_back({&values, c});
    OdbcStatement* statement = nullptr;
    if (!returning || !m_readInserted.empty()) {
        hr = execute(sql, params, timeout, &statement);
        // A led insert is a query to the driver: its empty result is closed before the next run.
        if (SUCCEEDED(hr) && m_led > 0) statement->closeCursor();
        if (FAILED(hr) || !returning) return hr;
        sql = m_readInserted;
        params.clear();
    }
    hr = execute(sql, params, timeout, &statement);
    if (FAILED(hr)) return hr;
    return readReturned(statement, stored);
}

HRESULT RowWriter::remove(const Row& original, long timeout) {
    std::wstring sql = L"DELETE FROM " + m_tableSql;
    std::vector<std::pair<const Row*, size_t>> params;
    HRESULT hr = whereClause(original, &sql, &params);
    if (FAILED(hr)) return hr;
    hr = checkSingle(sql.substr(sql.find(L" WHERE ")), params, timeout);
    if (FAILED(hr)) return hr;
    if (ledChanges()) sql = kChangeLead + sql + L" RETURNING 1";
    return runOnRow(sql, params, timeout);
}

} // namespace kvoledb
