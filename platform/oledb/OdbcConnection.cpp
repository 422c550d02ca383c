#include "OdbcConnection.h"
#include "ConnectString.h"
#include "OdbcStatement.h"
#include "ProviderError.h"
#include <oledb.h>
#include <oledberr.h>

namespace kvoledb {

OdbcConnection::~OdbcConnection() {
    if (m_dbc) {
        if (m_inTransaction) SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    }
    if (m_env) SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

std::wstring OdbcConnection::withDriverDefaults(const std::wstring& connectString) {
    std::vector<OdbcAttribute> attributes;
    std::wstring error;
    if (!parseOdbcString(connectString, &attributes, &error)) return connectString;
    std::wstring driver = attributeValue(attributes, L"DRIVER");
    for (wchar_t& ch : driver) ch = towupper(ch);
    if (driver.find(L"POSTGRE") != std::wstring::npos) {
        // A result is read through a cursor in blocks instead of being copied into the driver whole
        // first: a grid's read of a large table holds its rows once, and sooner.
        if (attributeValue(attributes, L"UseDeclareFetch").empty()) {
            attributes.push_back({L"UseDeclareFetch", L"1"});
            if (attributeValue(attributes, L"Fetch").empty()) attributes.push_back({L"Fetch", L"10000"});
        }
        return buildOdbcString(attributes);
    }
    if (driver.find(L"SQLITE") == std::wstring::npos) return connectString;
    // Another connection's lock of the whole database is waited for, but not for the driver's own
    // 100 s: the program's write is refused after this bound and says so.
    if (attributeValue(attributes, L"Timeout").empty())
        attributes.push_back({L"Timeout", std::to_wstring(kBusyWaitSeconds * 1000)});
    // Rows are stepped through as they are fetched instead of the whole result being copied into
    // the driver first: a grid's read of a large table then holds its rows once, not twice.
    if (attributeValue(attributes, L"StepAPI").empty()) attributes.push_back({L"StepAPI", L"1"});
    return buildOdbcString(attributes);
}

HRESULT OdbcConnection::open(const std::wstring& connectString, long loginTimeout, std::shared_ptr<OdbcConnection>* out,
                             std::wstring* completed, const std::wstring& context) {
    std::shared_ptr<OdbcConnection> c(new OdbcConnection());
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &c->m_env)))
        return setError(E_FAIL, IID_IDBInitialize, L"The ODBC driver manager could not be loaded.");
    SQLSetEnvAttr(c->m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, c->m_env, &c->m_dbc)))
        return setOdbcError(E_FAIL, IID_IDBInitialize, SQL_HANDLE_ENV, c->m_env);
    if (loginTimeout > 0)
        SQLSetConnectAttrW(c->m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout)), 0);
    std::wstring in = odbcText(withDriverDefaults(connectString));
    SQLWCHAR full[4096] = {};
    SQLSMALLINT fullLength = 0;
    // The length in UTF-8 bytes: on the way to the driver the text is narrowed to UTF-8 and cut at the
    // given length (a length in characters loses a byte per letter beyond ASCII, SQL_NTS gains one).
    const std::wstring given = in.substr(0, in.find(L'\0'));
    int utf8Length = WideCharToMultiByte(CP_UTF8, 0, given.data(), static_cast<int>(given.size()), nullptr, 0, nullptr,
                                         nullptr);
    SQLRETURN rc = SQLDriverConnectW(c->m_dbc, nullptr, reinterpret_cast<SQLWCHAR*>(in.data()),
                                     static_cast<SQLSMALLINT>(utf8Length), full, 4096, &fullLength, SQL_DRIVER_NOPROMPT);
    if (rc == SQL_NO_DATA) return setError(DB_E_CANCELED, IID_IDBInitialize, L"The connection was cancelled.");
    if (!SQL_SUCCEEDED(rc)) {
        HRESULT hr = setOdbcError(E_FAIL, IID_IDBInitialize, SQL_HANDLE_DBC, c->m_dbc, context);
        // Authorisation failures keep their own result; others are a failed initialisation.
        return hr == DB_SEC_E_AUTH_FAILED ? hr : E_FAIL;
    }
    if (completed) *completed = reinterpret_cast<wchar_t*>(full);
    std::wstring q = c->infoText(SQL_IDENTIFIER_QUOTE_CHAR);
    c->m_quote = q == L" " ? L"" : q;  // a blank: the driver has no quoting
    c->sizePageCache();
    *out = std::move(c);
    return S_OK;
}

void OdbcConnection::sizePageCache() {
    if (infoText(SQL_DBMS_NAME).find(L"SQLite") == std::wstring::npos) return;
    // A grid reads a whole table and later writes some of its rows back, reading those again first.
    // SQLite's own page cache (2 MB) evicts a larger table's pages in the order such a pass needs
    // them next, so both passes read every page from the file once more. 64 MB holds the tables a
    // grid holds; the memory is taken only as pages are read. A driver that refuses keeps its own.
    OdbcStatement statement(m_dbc);
    if (FAILED(statement.execute(L"PRAGMA cache_size = -65536", Row(), {}, 0, IID_IDBInitialize))) clearError();
}

std::wstring OdbcConnection::infoText(SQLUSMALLINT info) const {
    SQLWCHAR buffer[1024] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(m_dbc, info, buffer, sizeof buffer, &length))) return {};
    return reinterpret_cast<wchar_t*>(buffer);
}

SQLUINTEGER OdbcConnection::infoNumber(SQLUSMALLINT info) const {
    SQLUINTEGER n = 0;
    SQLGetInfoW(m_dbc, info, &n, sizeof n, nullptr);
    return n;
}

SQLUSMALLINT OdbcConnection::infoShort(SQLUSMALLINT info) const {
    SQLUSMALLINT n = 0;
    SQLGetInfoW(m_dbc, info, &n, sizeof n, nullptr);
    return n;
}

bool OdbcConnection::quoteIdentifier(const std::wstring& name, std::wstring* out, std::wstring* error) const {
    for (wchar_t ch : name) {
        if (ch < 0x20 || ch == 0x7F) {
            *error = L"The name \"" + name + L"\" holds a control character.";
            return false;
        }
    }
    if (name.empty()) {
        *error = L"An empty name cannot be used.";
        return false;
    }
    const std::wstring& q = m_quote.empty() ? std::wstring(L"\"") : m_quote;
    std::wstring s = q;
    for (wchar_t ch : name) {
        s += ch;
        if (q.size() == 1 && ch == q[0]) s += ch;
    }
    *out = s + q;
    return true;
}

HRESULT OdbcConnection::begin() {
    if (m_inTransaction) return XACT_E_XTIONEXISTS;
    SQLRETURN rc = SQLSetConnectAttrW(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    if (!SQL_SUCCEEDED(rc)) return setOdbcError(XACT_E_NOTSUPPORTED, IID_ITransactionLocal, SQL_HANDLE_DBC, m_dbc);
    m_inTransaction = true;
    return S_OK;
}

HRESULT OdbcConnection::end(bool commit, bool retain) {
    if (!m_inTransaction) return XACT_E_NOTRANSACTION;
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    if (!SQL_SUCCEEDED(rc))
        return setOdbcError(commit ? XACT_E_COMMITFAILED : E_FAIL, IID_ITransactionLocal, SQL_HANDLE_DBC, m_dbc);
    if (!retain) {
        SQLSetConnectAttrW(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        m_inTransaction = false;
    }
    return S_OK;
}

std::wstring OdbcConnection::lockRowsClause() {
    if (!m_inTransaction) return {};
    const std::wstring dbms = infoText(SQL_DBMS_NAME);
    if (dbms.find(L"PostgreSQL") != std::wstring::npos) {
        // PostgreSQL waits for a row lock without end unless told: a bound as MariaDB's own.
        OdbcStatement bound(m_dbc);
        if (FAILED(bound.execute(L"SET LOCAL lock_timeout = '50s'", Row(), {}, 0, IID_IOpenRowset))) clearError();
        return L" FOR UPDATE";
    }
    if (dbms.find(L"MySQL") != std::wstring::npos || dbms.find(L"MariaDB") != std::wstring::npos) return L" FOR UPDATE";
    return {};
}

} // namespace kvoledb
