#include "iOleDbOdbcList.h"

#include <sql.h>
#include <sqlext.h>

namespace {

// An ODBC 3 environment, freed on every path.
class OdbcEnvironment {
public:
    OdbcEnvironment()
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env))) {
            m_env = SQL_NULL_HENV;
            return;
        }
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

// SQLDrivers and SQLDataSources share one form: two texts per entry, from SQL_FETCH_FIRST until
// SQL_NO_DATA.
using ListCall = SQLRETURN(SQL_API*)(SQLHENV, SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLWCHAR*,
                                     SQLSMALLINT, SQLSMALLINT*);

// Both lists emptied, then filled; on a failure they are left empty and the answer is false.
bool listAll(ListCall call, CStringArray* first, CStringArray* second)
{
    first->RemoveAll();
    if (second)
        second->RemoveAll();
    OdbcEnvironment env;
    if (!env.handle())
        return false;
    SQLWCHAR a[1024];
    SQLWCHAR b[1024];
    const SQLSMALLINT n = static_cast<SQLSMALLINT>(sizeof a / sizeof a[0]);
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
        SQLSMALLINT aLength = 0, bLength = 0;
        a[0] = b[0] = 0;
        SQLRETURN rc = call(env.handle(), direction, a, n, &aLength, b, n, &bLength);
        if (rc == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(rc)) {
            first->RemoveAll();
            if (second)
                second->RemoveAll();
            return false;
        }
        first->Add(reinterpret_cast<const wchar_t*>(a));
        if (second)
            second->Add(reinterpret_cast<const wchar_t*>(b));
    }
}

} // namespace

bool iOleDbOdbcDrivers(CStringArray* names)
{
    return listAll(SQLDriversW, names, nullptr);
}

bool iOleDbOdbcDataSources(CStringArray* names, CStringArray* drivers)
{
    return listAll(SQLDataSourcesW, names, drivers);
}
