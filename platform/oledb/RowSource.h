// Where a rowset's rows come from: an ODBC result read forward, or a table made by the provider.
#pragma once
#include "OdbcStatement.h"
#include "RowData.h"
#include <memory>
#include <vector>

namespace kvoledb {

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual const std::vector<ColumnDesc>& columns() const = 0;
    // S_OK with the next row, S_FALSE at the end, or a failure with error info set.
    virtual HRESULT next(Row* row) = 0;
    // The same as next for a row the caller does not look at: its values need not be read.
    virtual HRESULT skip() = 0;
    virtual HRESULT restart() = 0;
};

// Rows of an executed statement. Fixed-size columns, and text of a small declared size where the
// product holds values to it, are bound; other text, exact numbers and binary are read with
// SQLGetData in pieces, so long data arrives whole.
class OdbcRowSource final : public RowSource {
public:
    explicit OdbcRowSource(std::unique_ptr<OdbcStatement> statement);
    // Reads the results of a statement its caller keeps (one prepared and run many times).
    explicit OdbcRowSource(OdbcStatement* statement);
    // Reads the result's column descriptions; false (error info set) when there is no result.
    HRESULT describe();
    const std::vector<ColumnDesc>& columns() const override { return m_columns; }
    HRESULT next(Row* row) override;
    HRESULT skip() override;
    HRESULT restart() override;

private:
    // The longest declared size (characters) of a text column read through a bound buffer.
    static constexpr DBLENGTH kBoundText = 2000;
    struct Bound {
        SQLSMALLINT cType = 0;  // 0: read with SQLGetData
        CellKind kind = CellKind::Null;
        SQLLEN indicator = 0;
        union { int64_t i; double r; SQL_DATE_STRUCT date; SQL_TIME_STRUCT time; SQL_TIMESTAMP_STRUCT stamp; GUID guid; } value{};
        std::vector<wchar_t> text;  // a bound text column's buffer (cType SQL_C_WCHAR)
    };
    HRESULT readPieces(SQLUSMALLINT column, SQLSMALLINT cType, CellKind kind, Row* row, size_t index);
    HRESULT bindColumns();
    std::unique_ptr<OdbcStatement> m_owned;
    OdbcStatement* m_statement;
    std::vector<ColumnDesc> m_columns;
    std::vector<Bound> m_bound;
    bool m_readAgain = false;  // the driver reads a bound column again with SQLGetData (SQL_GD_BOUND)
};

// Rows the provider made itself (schema rowsets).
class TableRowSource final : public RowSource {
public:
    TableRowSource(std::vector<ColumnDesc> columns, std::vector<Row> rows)
        : m_columns(std::move(columns)), m_rows(std::move(rows)) {}
    const std::vector<ColumnDesc>& columns() const override { return m_columns; }
    HRESULT next(Row* row) override;
    HRESULT skip() override { return m_next < m_rows.size() ? (++m_next, S_OK) : S_FALSE; }
    HRESULT restart() override { m_next = 0; return S_OK; }

private:
    std::vector<ColumnDesc> m_columns;
    std::vector<Row> m_rows;
    size_t m_next = 0;
};

} // namespace kvoledb
