#include "RowWriter.h"
#include "OdbcStatement.h"
#include "ProviderError.h"
#include <oledberr.h>

namespace kvoledb {

namespace {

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
    Row values;
    values.reset(params.size());
    for (size_t i = 0; i < params.size(); ++i) values.copyFrom(*params[i].first, params[i].second, i);
    // The cells' kinds (and long text) choose the parameters' types, which a prepared form keeps.
    std::wstring key = sql;
    key += L'\0';
    for (const Cell& c : values.cells)
        key += static_cast<wchar_t>(L'A' + static_cast<int>(c.kind) + (c.kind == CellKind::Text && c.length > 8000 ? 32 : 0));
    // Texts that differ only in their values (IS NULL tests) could otherwise pile up without bound.
    if (m_prepared.size() > 64) m_prepared.clear();
    std::unique_ptr<OdbcStatement>& found = m_prepared[key];
    if (!found) {
        auto made = std::make_unique<OdbcStatement>(m_connection->handle());
        HRESULT hr = made->prepare(sql, IID_IRowsetChange);
        if (FAILED(hr)) {
            m_prepared.erase(key);
            return hr;
        }
        found = std::move(made);
    }
    *statement = found.get();
    return found->executePrepared(values, timeout, IID_IRowsetChange);
}

HRESULT RowWriter::columnSql(size_t column, std::wstring* out) const {
    const ColumnDesc& c = m_columns[column];
    std::wstring error;
    if (!m_connection->quoteIdentifier(c.baseColumn.empty() ? c.name : c.baseColumn, out, &error))
        return setError(DB_E_BADCOLUMNID, IID_IRowsetChange, error);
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
    HRESULT hr = run(sql, params, timeout, &affected);
    if (FAILED(hr)) return hr;
    if (affected == 0)
        return setError(DB_E_CONCURRENCYVIOLATION, IID_IRowsetChange,
                        L"The row was changed or deleted by someone else since it was read.");
    return S_OK;
}

HRESULT RowWriter::update(const Row& original, const Row& changed, const std::vector<bool>& set, long timeout) {
    std::wstring sql = L"UPDATE " + m_tableSql + L" SET ";
    std::vector<std::pair<const Row*, size_t>> params;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (!set[c]) continue;
        std::wstring name;
        HRESULT hr = columnSql(c, &name);
        if (FAILED(hr)) return hr;
        if (!params.empty()) sql += L", ";
        sql += name + L" = ?";
        params.push_back({&changed, c});
    }
    if (params.empty()) return S_OK;
    const long setCount = static_cast<long>(params.size());
    HRESULT hr = whereClause(original, &sql, &params);
    if (FAILED(hr)) return hr;
    hr = checkSingle(sql.substr(sql.find(L" WHERE ")),
                     std::vector<std::pair<const Row*, size_t>>(params.begin() + setCount, params.end()), timeout);
    if (FAILED(hr)) return hr;
    return runOnRow(sql, params, timeout);
}

HRESULT RowWriter::insert(const Row& values, const std::vector<bool>& set, long timeout) {
    std::wstring names, marks;
    std::vector<std::pair<const Row*, size_t>> params;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (!set[c]) continue;
        std::wstring name;
        HRESULT hr = columnSql(c, &name);
        if (FAILED(hr)) return hr;
        if (!params.empty()) { names += L", "; marks += L", "; }
        names += name;
        marks += L"?";
        params.push_back({&values, c});
    }
    if (m_mysql < 0) {
        const std::wstring dbms = m_connection->infoText(SQL_DBMS_NAME);
        m_mysql = dbms.find(L"MySQL") != std::wstring::npos || dbms.find(L"MariaDB") != std::wstring::npos;
    }
    const bool mysql = m_mysql > 0;
    std::wstring sql = L"INSERT INTO " + m_tableSql +
                       (params.empty() ? (mysql ? L" () VALUES ()" : L" DEFAULT VALUES")
                                       : L" (" + names + L") VALUES (" + marks + L")");
    return run(sql, params, timeout, nullptr);
}

HRESULT RowWriter::remove(const Row& original, long timeout) {
    std::wstring sql = L"DELETE FROM " + m_tableSql;
    std::vector<std::pair<const Row*, size_t>> params;
    HRESULT hr = whereClause(original, &sql, &params);
    if (FAILED(hr)) return hr;
    hr = checkSingle(sql.substr(sql.find(L" WHERE ")), params, timeout);
    if (FAILED(hr)) return hr;
    return runOnRow(sql, params, timeout);
}

} // namespace kvoledb
