#include "OdbcStatement.h"
#include "CancelWatch.h"
#include "ProviderError.h"
#include <oledberr.h>
#include <algorithm>

namespace kvoledb {

OdbcStatement::OdbcStatement(SQLHDBC connection) : m_dbc(connection) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &m_stmt))) m_stmt = SQL_NULL_HSTMT;
}

OdbcStatement::~OdbcStatement() {
    if (m_stmt) SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
}

SQLLEN OdbcStatement::rowsAffected() const {
    SQLLEN n = -1;
    if (m_stmt) SQLRowCount(m_stmt, &n);
    return n;
}

SQLSMALLINT OdbcStatement::resultColumns() const {
    SQLSMALLINT n = 0;
    if (m_stmt) SQLNumResultCols(m_stmt, &n);
    return n;
}

void OdbcStatement::closeCursor() {
    if (m_stmt) SQLFreeStmt(m_stmt, SQL_CLOSE);
}

HRESULT OdbcStatement::bindParams(bool reset, REFIID iid) {
    if (reset) {
        SQLFreeStmt(m_stmt, SQL_RESET_PARAMS);
        m_bindings.clear();
    }
    m_indicators.assign(m_params.cells.size(), 0);
    for (size_t i = 0; i < m_params.cells.size(); ++i) {
        Cell& c = m_params.cells[i];
        SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR, digits = 0;
        SQLULEN size = 1;
        void* data = nullptr;
        SQLLEN& ind = m_indicators[i];
        switch (c.kind) {
        case CellKind::Null: ind = SQL_NULL_DATA; break;
        case CellKind::Int: cType = SQL_C_SBIGINT; sqlType = SQL_BIGINT; size = 19; data = &c.i; break;
        case CellKind::Bool: cType = SQL_C_BIT; sqlType = SQL_BIT; size = 1; data = &c.i; break;
        case CellKind::Real: cType = SQL_C_DOUBLE; sqlType = SQL_DOUBLE; size = 15; data = &c.r; break;
        case CellKind::Text:
            size = std::max<SQLULEN>(c.length / 2, 1);
            sqlType = size > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            data = m_params.storage.data() + c.offset;
            ind = c.length;
            break;
        case CellKind::Decimal: {
            std::wstring t = m_params.textOf(i);
            size_t dot = t.find(L'.');
            sqlType = SQL_DECIMAL;
            size = std::max<SQLULEN>(t.size(), 1);
            digits = static_cast<SQLSMALLINT>(dot == std::wstring::npos ? 0 : t.size() - dot - 1);
            data = m_params.storage.data() + c.offset;
            ind = c.length;
            break;
        }
        case CellKind::Bytes:
            cType = SQL_C_BINARY;
            size = std::max<SQLULEN>(c.length, 1);
            sqlType = size > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
            data = m_params.storage.data() + c.offset;
            ind = c.length;
            break;
        case CellKind::Date: cType = SQL_C_TYPE_DATE; sqlType = SQL_TYPE_DATE; size = 10; data = &c.date; break;
        case CellKind::Time: cType = SQL_C_TYPE_TIME; sqlType = SQL_TYPE_TIME; size = 8; data = &c.time; break;
        case CellKind::Timestamp:
            cType = SQL_C_TYPE_TIMESTAMP; sqlType = SQL_TYPE_TIMESTAMP; size = 29; digits = 9; data = &c.stamp;
            break;
        case CellKind::Guid: cType = SQL_C_GUID; sqlType = SQL_GUID; size = 36; data = &c.guid; break;
        }
        if (i < m_sqlTypes.size() && m_sqlTypes[i]) sqlType = m_sqlTypes[i];
        // A statement run once per row mostly binds what it bound for the last row: the driver reads
        // the value and its length through the same addresses, so the binding stands.
        const Binding binding{cType, sqlType, digits, size, data, ind > 0 ? ind : 0, &ind};
        if (i < m_bindings.size() && m_bindings[i] == binding) continue;
        SQLRETURN rc = SQLBindParameter(m_stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType, sqlType, size,
                                        digits, data, binding.bufferLength, &ind);
        if (!SQL_SUCCEEDED(rc)) {
            m_bindings.clear();
            return setOdbcError(DB_E_BADBINDINFO, iid, SQL_HANDLE_STMT, m_stmt,
                                L"Parameter " + std::to_wstring(i + 1) + L" could not be bound.");
        }
        if (m_bindings.size() <= i) m_bindings.resize(i + 1);
        m_bindings[i] = binding;
    }
    return S_OK;
}

HRESULT OdbcStatement::execute(const std::wstring& text, const Row& params, const std::vector<SQLSMALLINT>& sqlTypes,
                               long timeoutSeconds, REFIID iid) {
    if (!m_stmt) return setError(E_OUTOFMEMORY, iid, L"No ODBC statement could be made on the connection.");
    m_text = odbcText(text);
    m_params = params;
    m_sqlTypes = sqlTypes;
    m_timeout = timeoutSeconds;
    return reexecute(iid);
}

HRESULT OdbcStatement::reexecute(REFIID iid) { return run(false, iid); }

HRESULT OdbcStatement::prepare(const std::wstring& text, REFIID iid) {
    if (!m_stmt) return setError(E_OUTOFMEMORY, iid, L"No ODBC statement could be made on the connection.");
    m_text = odbcText(text);
    if (SQL_SUCCEEDED(SQLPrepareW(m_stmt, reinterpret_cast<SQLWCHAR*>(m_text.data()), SQL_NTS))) return S_OK;
    return setOdbcError(DB_E_ERRORSINCOMMAND, iid, SQL_HANDLE_STMT, m_stmt);
}

HRESULT OdbcStatement::executePrepared(long timeoutSeconds, REFIID iid) {
    m_sqlTypes.clear();
    m_timeout = timeoutSeconds;
    return run(true, iid);
}

HRESULT OdbcStatement::run(bool prepared, REFIID iid) {
    // A prepared statement runs once per row: it keeps its parameter count, and its users close
    // what it returns, so only what changed is told to the driver.
    if (!prepared) closeCursor();
    // A driver that hangs (a server gone mid-query) is bounded by the time-out.
    if (!prepared || m_appliedTimeout != m_timeout)
        SQLSetStmtAttrW(m_stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_timeout)), 0);
    m_appliedTimeout = m_timeout;
    HRESULT hr = bindParams(!prepared, iid);
    if (FAILED(hr)) return hr;
    auto once = [&] {
        return prepared ? SQLExecute(m_stmt) : SQLExecDirectW(m_stmt, reinterpret_cast<SQLWCHAR*>(m_text.data()), SQL_NTS);
    };
    SQLRETURN rc;
    bool timedOut = false;
    if (m_timeout > 0) {
        CancelWatch watch(m_stmt, m_timeout);
        rc = once();
        timedOut = watch.fired();
    } else {
        rc = once();
    }
    // A cancelled statement may still answer (MariaDB ends an interrupted SLEEP with a result).
    if (timedOut) {
        closeCursor();
        return setError(DB_E_ABORTLIMITREACHED, iid,
                        L"The command did not finish within its time-out of " + std::to_wstring(m_timeout) + L" s.");
    }
    if (rc == SQL_NO_DATA || SQL_SUCCEEDED(rc)) return S_OK;
    return setOdbcError(DB_E_ERRORSINCOMMAND, iid, SQL_HANDLE_STMT, m_stmt);
}

} // namespace kvoledb
