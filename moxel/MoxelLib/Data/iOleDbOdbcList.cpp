/*
 * Asks the ODBC driver manager for the installed drivers or the data sources and copies their
 * names into the caller's string arrays. Both public functions empty their arrays, open a
 * short-lived environment and give listAll a lambda around the matching ODBC call; listAll runs
 * the fetch loop. A failure part-way empties the arrays again, so the caller gets a whole list or
 * none.
 */
#include "iOleDbOdbcList.h"

#include <sql.h>
#include <sqlext.h>

namespace {

// An ODBC 3 environment, freed on every path.
class OdbcEnvironment {
public:
    OdbcEnvironment()
    {
        // On failure the handle is put back to null, so handle() tells the callers and the
        // destructor frees nothing.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env))) {
            m_env = SQL_NULL_HENV;
            return;
        }
        // ODBC wants the version declared before the environment is used for listing.
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    ~OdbcEnvironment()
    {
        if (m_env)
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    OdbcEnvironment(const OdbcEnvironment&) = delete;
    OdbcEnvironment& operator=(const OdbcEnvironment&) = delete;
    SQLHENV handle() const { return m_env; }

private:
    SQLHENV m_env = SQL_NULL_HENV;
};

// Calls list(direction, first buffer, second buffer) from SQL_FETCH_FIRST until SQL_NO_DATA, adding
// the two texts of each entry; false on any other failure.
template <typename List>
bool listAll(CStringArray* first, CStringArray* second, List list)
{
    SQLWCHAR a[1024];
    SQLWCHAR b[1024];
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
        a[0] = b[0] = 0;
        // The size goes in characters, not bytes, as the wide ODBC calls count it: 1024 here.
        SQLRETURN rc = list(direction, a, b, static_cast<SQLSMALLINT>(sizeof a / sizeof a[0]));
        if (rc == SQL_NO_DATA)
            return true;
        // SQL_SUCCESS_WITH_INFO also passes, so a text cut to fit the buffer is still listed.
        if (!SQL_SUCCEEDED(rc))
            return false;
        first->Add(reinterpret_cast<const wchar_t*>(a));
        if (second)
            second->Add(reinterpret_cast<const wchar_t*>(b));
    }
}

} // namespace

bool iOleDbOdbcDrivers(CStringArray* names)
{
    names->RemoveAll();
    OdbcEnvironment env;
    if (!env.handle())
        return false;
    bool listed = listAll(names, nullptr, [&](SQLUSMALLINT direction, SQLWCHAR* name, SQLWCHAR* attributes, SQLSMALLINT n) {
        SQLSMALLINT nameLength = 0, attributesLength = 0;
        return SQLDriversW(env.handle(), direction, name, n, &nameLength, attributes, n, &attributesLength);
    });
    if (!listed)
        names->RemoveAll();
    return listed;
}

bool iOleDbOdbcDataSources(CStringArray* names, CStringArray* drivers)
{
    names->RemoveAll();
    drivers->RemoveAll();
    OdbcEnvironment env;
    if (!env.handle())
        return false;
    bool listed = listAll(names, drivers, [&](SQLUSMALLINT direction, SQLWCHAR* name, SQLWCHAR* driver, SQLSMALLINT n) {
        SQLSMALLINT nameLength = 0, driverLength = 0;
        return SQLDataSourcesW(env.handle(), direction, name, n, &nameLength, driver, n, &driverLength);
    });
    if (!listed) {
        names->RemoveAll();
        drivers->RemoveAll();
    }
    return listed;
}
