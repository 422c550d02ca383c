// Row changes of a table rowset as SQL: by the table's key, or by every value where it has none.
#pragma once
#include "OdbcConnection.h"
#include "RowData.h"
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kvoledb {

class OdbcStatement;
class OdbcRowSource;

class RowWriter {
public:
    // table: the table's name as the catalogue knows it; tableSql: as it is written in SQL.
    RowWriter(std::shared_ptr<OdbcConnection> connection, std::wstring table, std::wstring tableSql,
              const std::vector<ColumnDesc>& columns);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Each writes one row; set marks the columns that carry a value. Failures set error info.
    HRESULT update(const Row& original, const Row& changed, const std::vector<bool>& set, long timeout);
    // stored, where given, receives the row as the table stored it (defaults, generated values);
    // only where canReturn().
    HRESULT insert(const Row& values, const std::vector<bool>& set, long timeout, Row* stored = nullptr);
    // Whether an insert can hand back the row the table stored: by RETURNING, or on SQLite by the
    // row read by the number the insert gave it.
    bool canReturn();
    // Whether changes are led by an unused common table expression (SQLite's driver, see m_led).
    bool ledChanges();
    HRESULT remove(const Row& original, long timeout);

private:
    HRESULT findKey();
    HRESULT whereClause(const Row& original, std::wstring* sql, std::vector<std::pair<const Row*, size_t>>* params);
    HRESULT checkSingle(const std::wstring& where, const std::vector<std::pair<const Row*, size_t>>& params, long timeout);
    // Runs a change that must reach its row: none reached is a concurrency violation.
    HRESULT runOnRow(const std::wstring& sql, const std::vector<std::pair<const Row*, size_t>>& params, long timeout);
    HRESULT run(const std::wstring& sql, const std::vector<std::pair<const Row*, size_t>>& params, long timeout,
                SQLLEN* affected);
    // run for a led change ending in RETURNING: affected counts the rows it handed back.
    HRESULT runLed(const std::wstring& sql, const std::vector<std::pair<const Row*, size_t>>& params, long timeout,
                   SQLLEN* affected);
    HRESULT columnSql(size_t column, std::wstring* out) const;
    // Every column of the table, quoted and separated by commas.
    HRESULT columnListSql(std::wstring* out) const;
    HRESULT insertSql(const std::vector<bool>& set, bool returning, std::wstring* sql);
    // The query of the row the last insert made, by its row number.
    HRESULT insertedRowSql(std::wstring* sql) const;
    // The one row a statement returned, read into row; its cursor is closed after.
    HRESULT readReturned(OdbcStatement* statement, Row* row);
    // Runs sql with the cells of params through a statement prepared once per text and parameter
    // types, so that a change sent for many rows is parsed once; statement receives the one used.
    HRESULT execute(const std::wstring& sql, const std::vector<std::pair<const Row*, size_t>>& params, long timeout,
                    OdbcStatement** statement);

    std::unordered_map<std::wstring, std::unique_ptr<OdbcStatement>> m_prepared;
    // The two statements prepared or looked up last, with their keys in m_prepared.
    struct Recent {
        std::wstring key;
        OdbcStatement* statement = nullptr;
    };
    Recent m_recent[2];
    // Readers of the prepared statements that return rows, which they outlive never.
    std::unordered_map<const OdbcStatement*, std::unique_ptr<OdbcRowSource>> m_readers;
    // The last insert's text, for the columns it set: rows of one grid mostly set the same ones.
    std::vector<bool> m_insertSet;
    bool m_insertReturning = false;
    std::wstring m_insertText;
    // The last keyed update's text, for the columns it set, and the parameters of the row being sent.
    std::vector<bool> m_updateSet;
    std::wstring m_updateText;
    std::vector<std::pair<const Row*, size_t>> m_updateParams;

    std::shared_ptr<OdbcConnection> m_connection;
    std::wstring m_table;
    std::wstring m_tableSql;
    std::vector<ColumnDesc> m_columns;
    std::vector<size_t> m_key;  // columns of the key; empty: every comparable column
    std::wstring m_statementKey;
    bool m_keyKnown = false;
    int m_mysql = -1;  // whether the product is MySQL or MariaDB, once asked
    int m_returning = -1;  // whether an insert can hand its row back, once asked
    std::wstring m_readInserted;  // the query that reads it after the insert; empty: RETURNING
    // SQLite's driver parses an INSERT, UPDATE or DELETE anew at every run and drops the rows of its
    // RETURNING, but keeps a statement it takes for a query (one led by WITH) prepared and hands back
    // its rows: there a change led by an unused WITH is parsed once (and hands back what RETURNING
    // names, by which an update or delete counts the rows it reached).
    // -1 until asked.
    int m_led = -1;
};

} // namespace kvoledb
