// The anchor of the data engine's benchmarks: the rows of "SELECT i, t, r FROM bench" fetched
// through ODBC directly, the three columns bound (64-bit integer, wide text, double).
#pragma once

#include <windows.h>
#include <sql.h>
#include <sqlext.h>
#include <string>

namespace kvbench {

// An ODBC string as the host's driver takes it: the Windows path of a file source (Database=) made
// the host's path (the provider makes the same translation for its clients).
inline std::wstring hostConnect(const std::wstring& connect)
{
    const std::wstring key = L"Database=";
    const size_t at = connect.find(key);
    if (at == std::wstring::npos || connect.size() < at + key.size() + 2 || connect[at + key.size() + 1] != L':')
        return connect;
    using ToUnix = char*(CDECL*)(LPCWSTR);
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const size_t end = connect.find(L';', at);
    const std::wstring path = connect.substr(at + key.size(), end == std::wstring::npos ? end : end - at - key.size());
    char* unix = toUnix ? toUnix(path.c_str()) : nullptr;
    if (!unix) return connect;
    std::wstring host;
    for (const char* p = unix; *p; ++p) host += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    HeapFree(GetProcessHeap(), 0, unix);
    return connect.substr(0, at + key.size()) + host + (end == std::wstring::npos ? L"" : connect.substr(end));
}

// The number of rows fetched over a host-side connection string; -1 when the query did not run.
inline long long odbcBoundFetch(const std::wstring& connect)
{
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    long long rows = -1;
    std::wstring text = connect;
    if (SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT)) &&
        SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)) &&
        SQL_SUCCEEDED(SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(const_cast<wchar_t*>(L"SELECT i, t, r FROM bench")),
                                     SQL_NTS))) {
        SQLBIGINT i = 0;
        SQLWCHAR t[32];
        double r = 0;
        SQLLEN li = 0, lt = 0, lr = 0;
        SQLBindCol(stmt, 1, SQL_C_SBIGINT, &i, 0, &li);
        SQLBindCol(stmt, 2, SQL_C_WCHAR, t, sizeof t, &lt);
        SQLBindCol(stmt, 3, SQL_C_DOUBLE, &r, 0, &lr);
        rows = 0;
        while (SQL_SUCCEEDED(SQLFetch(stmt))) ++rows;
    }
    if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rows;
}

} // namespace kvbench
