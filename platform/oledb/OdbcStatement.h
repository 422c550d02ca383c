// One ODBC statement: text with parameters bound from cells, run with the query time-out.
#pragma once
#include "RowData.h"
#include <string>
#include <vector>

namespace kvoledb {

class OdbcStatement {
public:
    explicit OdbcStatement(SQLHDBC connection);
    OdbcStatement(const OdbcStatement&) = delete;
    OdbcStatement& operator=(const OdbcStatement&) = delete;
    ~OdbcStatement();

    // Runs text with params (one cell per "?"; sqlTypes may give each parameter's SQL type, 0 for
    // the cell's own). Failures set error info for iid and return the OLE DB result.
    HRESULT execute(const std::wstring& text, const Row& params, const std::vector<SQLSMALLINT>& sqlTypes,
                    long timeoutSeconds, REFIID iid);
    // Runs the same text again with the parameters of the last call (a rowset's restart).
    HRESULT reexecute(REFIID iid);

    SQLHSTMT handle() const { return m_stmt; }
    SQLHDBC connection() const { return m_dbc; }
    SQLLEN rowsAffected() const;
    SQLSMALLINT resultColumns() const;
    // Ends the open result, if any.
    void closeCursor();

private:
    HRESULT bindParams(REFIID iid);
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    std::wstring m_text;
    Row m_params;
    std::vector<SQLSMALLINT> m_sqlTypes;
    std::vector<SQLLEN> m_indicators;
    long m_timeout = 0;
};

} // namespace kvoledb
