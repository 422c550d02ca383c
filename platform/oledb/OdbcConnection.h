// One ODBC connection with what the provider asks of it: facts, quoting, transactions.
#pragma once
#include <windows.h>
#include <sql.h>
#include <sqlext.h>
#include <memory>
#include <string>

namespace kvoledb {

// Text for an ODBC call: the terminator is followed by as many more NULs as the text is long. Between
// Wine's ODBC, the driver manager and a driver, a length in UTF-8 bytes is applied to the wide text
// (a character more per letter beyond ASCII), and would read past a single terminator.
inline std::wstring odbcText(const std::wstring& text) { return text + std::wstring(text.size() + 1, L'\0'); }

class OdbcConnection {
public:
    // How long a SQLite database locked by another connection is waited for.
    static constexpr int kBusyWaitSeconds = 10;

    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;
    ~OdbcConnection();

    // Connects with an ODBC connection string as given, never through a driver's dialog; completed
    // receives the driver's full string. Failures set error info for IID_IDBInitialize, the
    // driver's records after context.
    static HRESULT open(const std::wstring& connectString, long loginTimeout, std::shared_ptr<OdbcConnection>* out,
                        std::wstring* completed, const std::wstring& context);

    SQLHDBC handle() const { return m_dbc; }
    std::wstring infoText(SQLUSMALLINT info) const;
    SQLUINTEGER infoNumber(SQLUSMALLINT info) const;
    SQLUSMALLINT infoShort(SQLUSMALLINT info) const;

    // A name as one quoted identifier (the quote doubled inside). Control characters are refused:
    // false with the reason in *error.
    bool quoteIdentifier(const std::wstring& name, std::wstring* out, std::wstring* error) const;
    const std::wstring& quoteChar() const { return m_quote; }

    // Local transactions: autocommit off while one is open.
    HRESULT begin();
    HRESULT end(bool commit, bool retain);
    bool inTransaction() const { return m_inTransaction; }
    // Makes the rows a query of the open transaction reads wait for other writers and stay locked
    // until it ends: the text to add to the query (empty where the product has no row locks, SQLite
    // locking the whole file instead). A lock held by another is waited for at most a bounded time.
    std::wstring lockRowsClause();

private:
    OdbcConnection() = default;
    // Sizes the product's page cache for tables read whole and then written back (SQLite).
    void sizePageCache();
    // The string with the driver settings the provider relies on where the string does not set them
    // (SQLite's driver: a bounded wait for another connection's lock, rows stepped as fetched;
    // PostgreSQL's: results read through a cursor in blocks).
    static std::wstring withDriverDefaults(const std::wstring& connectString);
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    std::wstring m_quote = L"\"";
    bool m_inTransaction = false;
};

} // namespace kvoledb
