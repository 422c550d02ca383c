// The data sources of the data engine's tests: the PostgreSQL and MariaDB servers that the ctest
// fixtures "pg" and "mariadb" run (tests/servers/dbserver, declared with kv_db_servers in
// tests/CMakeLists.txt) and SQLite files, with DSN-less ODBC connection strings for each.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kvtest {

struct DbSource {
    std::string kind;       // "sqlite", "pg" or "mariadb"
    std::wstring driver;    // the installed ODBC driver's name
    std::wstring host;      // loopback address (servers only)
    std::wstring port;
    std::wstring database;  // a server's database, or SQLite's host file path
    std::wstring user;
    std::wstring password;

    // "DRIVER={...};SERVER=...;PORT=...;DATABASE=...;UID=...;PWD=..." (SQLite: DRIVER and DATABASE).
    std::wstring connectString() const;
};

// The folder KV_DBSERVERS_DIR names (build\servers\), with a trailing backslash; the running test
// fails when the test was not declared with kv_db_servers.
std::wstring dbServersFolder();

// The running server of a kind ("pg" or "mariadb") from the facts its fixture wrote; when they are
// missing the running test fails and the answer is empty.
std::optional<DbSource> dbServer(const std::string& kind);

// A SQLite 3 file source at a Windows path (the driver is given the host's path of it).
DbSource sqliteSource(const std::wstring& path);

// The source of a kind: "sqlite" (a file of that name under dbServersFolder()\sqlite\, removed first;
// a name per test program, as they run at once), "pg" or "mariadb"; empty (and the test failed) when
// it is not there.
std::optional<DbSource> dbSource(const std::string& kind, const std::wstring& sqliteFile);

// The kinds every data engine test runs its table of cases against.
inline const std::vector<std::string>& dbKinds()
{
    static const std::vector<std::string> kinds{"sqlite", "pg", "mariadb"};
    return kinds;
}

} // namespace kvtest
