// ODBC through Wine from the test programs: a connection with its environment and one statement,
// freed on every path; statements run with their diagnostics as the failure text; long text and
// binary columns fetched in pieces.
#pragma once

#include <windows.h>
#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>

namespace kvtest {

inline std::string narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

inline SQLWCHAR* sqlText(const std::wstring& text)
{
    return reinterpret_cast<SQLWCHAR*>(const_cast<wchar_t*>(text.c_str()));
}

// Every diagnostic record of a handle, "STATE: message" per line.
inline std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::string out;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, record, state, &native, message, 1024, &length)))
            return out;
        out += narrow(reinterpret_cast<wchar_t*>(state)) + ": " + narrow(reinterpret_cast<wchar_t*>(message)) + "\n";
    }
}

// An environment and a connection, freed on every path.
class Connection {
public:
    Connection()
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
    }
    ~Connection()
    {
        if (m_stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        if (m_connected)
            SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Empty on success, else the driver's diagnostics.
    std::string open(const std::wstring& connect)
    {
        SQLWCHAR out[1024];
        SQLSMALLINT outLength = 0;
        SQLRETURN rc = SQLDriverConnectW(m_dbc, nullptr, sqlText(connect), SQL_NTS, out, 1024, &outLength,
                                         SQL_DRIVER_NOPROMPT);
        m_connected = SQL_SUCCEEDED(rc);
        return m_connected ? std::string() : "connect failed:\n" + diagnostics(SQL_HANDLE_DBC, m_dbc);
    }

    std::string info(SQLUSMALLINT type)
    {
        SQLWCHAR value[256] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetInfoW(m_dbc, type, value, sizeof value, &length);
        if (SQL_SUCCEEDED(rc))
            return narrow(reinterpret_cast<wchar_t*>(value));
        std::string failed = "(failed) ";
        failed += diagnostics(SQL_HANDLE_DBC, m_dbc);
        return failed;
    }

    // A fresh statement handle (the previous one freed).
    SQLHSTMT statement()
    {
        if (m_stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        m_stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt);
        return m_stmt;
    }

    // Empty on success (or SQL_NO_DATA), else the statement's diagnostics.
    std::string run(const std::wstring& sql)
    {
        SQLHSTMT stmt = statement();
        SQLRETURN rc = SQLExecDirectW(stmt, sqlText(sql), SQL_NTS);
        if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
            return std::string();
        return narrow(sql) + ":\n" + diagnostics(SQL_HANDLE_STMT, stmt);
    }

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    bool m_connected = false;
};

// SQLGetData of a whole text or binary column in pieces; nullopt for NULL, an error text on failure.
template <typename Char>
std::optional<std::basic_string<Char>> fetchPieces(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType,
                                                   std::string& error)
{
    std::basic_string<Char> value;
    Char buffer[4096];
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(stmt, column, cType, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA)
            return value;
        if (!SQL_SUCCEEDED(rc)) {
            error = diagnostics(SQL_HANDLE_STMT, stmt);
            return std::nullopt;
        }
        if (indicator == SQL_NULL_DATA)
            return std::nullopt;
        // A text piece ends in a terminator that is not part of the value.
        size_t room = sizeof buffer / sizeof(Char) - (cType == SQL_C_WCHAR ? 1 : 0);
        size_t got = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) / sizeof(Char) > room
                         ? room
                         : static_cast<size_t>(indicator) / sizeof(Char);
        value.append(buffer, got);
        if (rc == SQL_SUCCESS)
            return value;
    }
}

} // namespace kvtest
