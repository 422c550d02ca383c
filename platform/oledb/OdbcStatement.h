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
    // Prepares text once for runs by executePrepared (a row change sent for many rows).
    HRESULT prepare(const std::wstring& text, REFIID iid);
    // The parameters of the next executePrepared, filled in place by the caller: their storage is
    // kept between runs, so that a row costs no allocation and its bindings stand.
    Row& params() { return m_params; }
    HRESULT executePrepared(long timeoutSeconds, REFIID iid);

    SQLHSTMT handle() const { return m_stmt; }
    SQLHDBC connection() const { return m_dbc; }
    SQLLEN rowsAffected() const;
    SQLSMALLINT resultColumns() const;
    // Ends the open result, if any.
    void closeCursor();

private:
    // reset: drop the bindings of an earlier text first.
    HRESULT bindParams(bool reset, REFIID iid);
    // Runs the statement (its prepared form, or its text directly) bounded by the time-out.
    HRESULT run(bool prepared, REFIID iid);
    // One parameter's binding as last told to the driver.
    struct Binding {
        SQLSMALLINT cType, sqlType, digits;
        SQLULEN size;
        void* data;
        SQLLEN bufferLength;
        SQLLEN* indicator;
        bool operator==(const Binding&) const = default;
    };
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    std::wstring m_text;
    Row m_params;
    std::vector<SQLSMALLINT> m_sqlTypes;
    std::vector<SQLLEN> m_indicators;
    std::vector<Binding> m_bindings;
    long m_timeout = 0;
    long m_appliedTimeout = -1;  // the time-out the driver has, -1 before the first run
};

} // namespace kvoledb
