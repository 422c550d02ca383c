/*
 * Reads the rows of an executed ODBC statement, or of a list held in memory, into Row objects one
 * at a time. For a statement, describe comes first: it fills m_columns from the driver's metadata
 * and lets bindColumns decide which columns the driver writes into m_bound during SQLFetch. After
 * that, next fetches a row and builds its cells from the bound buffers, reading the remaining
 * columns with SQLGetData, through readPieces where the length varies. S_FALSE marks the end of
 * the rows, and failures are published as error objects.
 */
#include "RowSource.h"
#include "DataConvert.h"
#include "ProviderError.h"
#include <oledberr.h>

namespace kvoledb {

namespace {

// A failure gives an empty string, which in a column's base table means a computed column.
std::wstring columnText(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field) {
    SQLWCHAR buffer[512] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(stmt, column, field, buffer, sizeof buffer, &length, nullptr))) return {};
    return reinterpret_cast<wchar_t*>(buffer);
}

// A failure gives 0, which describe takes as signed for SQL_DESC_UNSIGNED and as read-only for
// SQL_DESC_UPDATABLE.
SQLLEN columnNumber(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field) {
    SQLLEN n = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(stmt, column, field, nullptr, 0, nullptr, &n))) return 0;
    return n;
}

} // namespace

// m_statement is taken from m_owned, so m_owned has to be declared before it in the class: members
// are initialised in order of declaration.
OdbcRowSource::OdbcRowSource(std::unique_ptr<OdbcStatement> statement)
    : m_owned(std::move(statement)), m_statement(m_owned.get()) {}

// Borrows the statement: m_owned stays empty, and the caller must keep the statement alive as long
// as this source is used.
OdbcRowSource::OdbcRowSource(OdbcStatement* statement) : m_statement(statement) {}

HRESULT OdbcRowSource::describe() {
    SQLHSTMT stmt = m_statement->handle();
    SQLSMALLINT count = m_statement->resultColumns();
    m_columns.clear();
    // ODBC numbers columns from 1, so column c ends up in m_columns[c - 1].
    for (SQLUSMALLINT c = 1; c <= count; ++c) {
        SQLWCHAR name[512] = {};
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(stmt, c, name, 512, &nameLength, &sqlType, &size, &digits, &nullable)))
            return setOdbcError(E_FAIL, IID_IColumnsInfo, SQL_HANDLE_STMT, stmt);
        ColumnDesc d;
        d.name = reinterpret_cast<wchar_t*>(name);
        d.sqlType = sqlType;
        bool isUnsigned = columnNumber(stmt, c, SQL_DESC_UNSIGNED) == SQL_TRUE;
        d.type = dbTypeOfSql(sqlType, isUnsigned, size, &d.flags);
        DBLENGTH fixed = fixedSizeOf(d.type);
        // A fixed type reports its own size, a long column the largest value there is for
        // unbounded, and the rest the declared size, such as 40 for a VARCHAR(40).
        d.size = fixed ? fixed : ((d.flags & DBCOLUMNFLAGS_ISLONG) ? ~DBLENGTH(0) : size);
        // 38 digits are the most a DBTYPE_NUMERIC holds, so a larger declared precision is cut to
        // that.
        if (d.type == DBTYPE_NUMERIC) { d.precision = static_cast<BYTE>(std::min<SQLULEN>(size, 38)); d.scale = static_cast<BYTE>(digits); }
        // A driver that cannot tell whether the column takes nulls counts as one that does.
        if (nullable != SQL_NO_NULLS) d.flags |= DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_MAYBENULL;
        if (columnNumber(stmt, c, SQL_DESC_UPDATABLE) != SQL_ATTR_READONLY) d.flags |= DBCOLUMNFLAGS_WRITEUNKNOWN;
        d.baseTable = columnText(stmt, c, SQL_DESC_BASE_TABLE_NAME);
        d.baseColumn = columnText(stmt, c, SQL_DESC_BASE_COLUMN_NAME);
        m_columns.push_back(std::move(d));
    }
    return bindColumns();
}

// Picks a C type and a cell kind for every column, then binds those that have a C type. A cType of
// 0 marks a column that next reads with SQLGetData.
HRESULT OdbcRowSource::bindColumns() {
    SQLHSTMT stmt = m_statement->handle();
    SQLHDBC dbc = m_statement->connection();
    SQLUINTEGER ext = 0;
    if (dbc) SQLGetInfoW(dbc, SQL_GETDATA_EXTENSIONS, &ext, sizeof ext, nullptr);
    // Bound columns and SQLGetData may mix only where the driver allows any column in any order;
    // elsewhere the columns are bound only when all of them can be.
    bool mix = (ext & SQL_GD_ANY_COLUMN) && (ext & SQL_GD_ANY_ORDER);
    // A text column of a small declared size is bound too, on a product that holds its values to that
    // size, or where the driver lets a longer value, cut in the bound buffer, be read again whole
    // with SQLGetData (SQLite takes any length whatever the declaration).
    SQLWCHAR dbms[64] = {};
    if (dbc) SQLGetInfoW(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, nullptr);
    const bool sizesHold = std::wstring(reinterpret_cast<wchar_t*>(dbms)).find(L"SQLite") == std::wstring::npos;
    // Whether SQLGetData may be called on a column that is already bound; next uses it to fetch a
    // value its buffer was too small for.
    m_readAgain = (ext & SQL_GD_BOUND) != 0;
    auto boundedText = [&](const ColumnDesc& d) {
        const bool character = d.sqlType == SQL_CHAR || d.sqlType == SQL_VARCHAR || d.sqlType == SQL_WCHAR ||
                               d.sqlType == SQL_WVARCHAR;
        return (sizesHold || m_readAgain) && character && !(d.flags & DBCOLUMNFLAGS_ISLONG) && d.size > 0 &&
               d.size <= kBoundText;
    };
    // The driver gets addresses inside these elements and writes to them on each fetch, so m_bound
    // must not be resized or reassigned while the columns are bound.
    m_bound.assign(m_columns.size(), Bound());
    bool all = true;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        Bound& b = m_bound[i];
        switch (m_columns[i].type) {
        case DBTYPE_BOOL: b.cType = SQL_C_SBIGINT; b.kind = CellKind::Bool; break;
        case DBTYPE_I1: case DBTYPE_UI1: case DBTYPE_I2: case DBTYPE_UI2: case DBTYPE_I4:
        case DBTYPE_UI4: case DBTYPE_I8:
            b.cType = SQL_C_SBIGINT; b.kind = CellKind::Int; break;
        case DBTYPE_R4: case DBTYPE_R8: b.cType = SQL_C_DOUBLE; b.kind = CellKind::Real; break;
        case DBTYPE_DBDATE: b.cType = SQL_C_TYPE_DATE; b.kind = CellKind::Date; break;
        case DBTYPE_DBTIME: b.cType = SQL_C_TYPE_TIME; b.kind = CellKind::Time; break;
        case DBTYPE_DBTIMESTAMP: b.cType = SQL_C_TYPE_TIMESTAMP; b.kind = CellKind::Timestamp; break;
        case DBTYPE_GUID: b.cType = SQL_C_GUID; b.kind = CellKind::Guid; break;
        case DBTYPE_BYTES: b.kind = CellKind::Bytes; break;
        // Read as text, since a double would lose digits of a NUMERIC and a signed 64-bit integer
        // cannot hold the upper half of UI8.
        case DBTYPE_NUMERIC: case DBTYPE_UI8: b.kind = CellKind::Decimal; break;
        default: b.kind = CellKind::Text; break;
        }
        if (b.kind == CellKind::Text && boundedText(m_columns[i])) b.cType = SQL_C_WCHAR;
        all = all && b.cType;
    }
    for (size_t i = 0; i < m_columns.size(); ++i) {
        Bound& b = m_bound[i];
        if (!b.cType) continue;
        // One column that cannot be bound, such as a long text, sends all of them to SQLGetData on
        // a driver without free mixing.
        if (!mix && !all) {
            b.cType = 0;
            continue;
        }
        SQLRETURN rc;
        if (b.cType == SQL_C_WCHAR) {
            // Room for the declared characters twice over (a character beyond the first plane takes two
            // units) and the terminator.
            b.text.assign(static_cast<size_t>(m_columns[i].size) * 2 + 1, L'\0');
            // The buffer length is in bytes: a declared size of 10 gives 21 units, passed as 42.
            rc = SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_C_WCHAR, b.text.data(),
                            static_cast<SQLLEN>(b.text.size() * sizeof(wchar_t)), &b.indicator);
        } else {
            rc = SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), b.cType, &b.value, sizeof b.value, &b.indicator);
        }
        if (!SQL_SUCCEEDED(rc)) {
            // Read with SQLGetData instead, which cannot follow bound columns where the driver forbids it.
            if (!mix) {
                // The columns bound so far are released too, so that every column can be read with
                // SQLGetData in ascending order.
                SQLFreeStmt(stmt, SQL_UNBIND);
                for (Bound& other : m_bound) other.cType = 0;
                return S_OK;
            }
            b.cType = 0;
        }
    }
    return S_OK;
}

// Appends one value of any length to the row's storage and points the cell at it. With a declared
// text size of 10 the first piece is 10 * 4 + 16 = 56 bytes; for a value of 100 bytes the driver
// fills these and reports 100, the next piece becomes 100 - 56 + 2 = 46, and the 44 bytes left end
// the loop with used at 100.
HRESULT OdbcRowSource::readPieces(SQLUSMALLINT column, SQLSMALLINT cType, CellKind kind, Row* row, size_t index) {
    SQLHSTMT stmt = m_statement->handle();
    // Wide text gets two bytes more than the piece, because the driver ends each part with a
    // terminator; binary data has none.
    const size_t unit = cType == SQL_C_WCHAR ? 2 : 0;
    const size_t start = row->storage.size();
    // The first piece as large as the declared size asks for (twice over for characters beyond the
    // first plane), within bounds: every byte of it is cleared for every value read.
    const DBLENGTH declared = m_columns[index].size;
    size_t piece = declared > 0 && declared < 2048 ? static_cast<size_t>(declared) * (unit ? 4 : 1) + 16 : 4096;
    size_t used = 0;
    for (;;) {
        // Growing the storage may move it, which is why cells keep offsets and the target address
        // is worked out anew for each piece.
        row->storage.resize(start + used + piece + 2);
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(stmt, column, cType, row->storage.data() + start + used,
                                  static_cast<SQLLEN>(piece + unit), &indicator);
        // Nothing is left after the last piece, so what has been gathered is the whole value.
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) {
            // Cut back to where this value began, so the storage holds just the values of the
            // earlier columns.
            row->storage.resize(start);
            return setOdbcError(E_FAIL, IID_IRowset, SQL_HANDLE_STMT, stmt, L"A column value could not be read.");
        }
        if (indicator == SQL_NULL_DATA) {
            row->storage.resize(start);
            row->cells[index] = Cell();
            return S_OK;
        }
        // A piece that did not fit: the driver filled the buffer (less the terminator) and has more.
        bool more = rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > piece);
        if (!more) { used += static_cast<size_t>(indicator); break; }
        // Moves on by the piece without its terminator, which the next piece then overwrites.
        used += piece;
        // The indicator counts what was left before this call, so the rest is known and one more
        // call should do. Without a total the piece doubles instead, as from 4096 to 8192.
        if (indicator != SQL_NO_TOTAL) piece = static_cast<size_t>(indicator) - piece + unit;
        else piece *= 2;
    }
    row->storage.resize(start + used);
    row->storage.push_back(0);
    row->storage.push_back(0);
    Cell& c = row->cells[index];
    c.kind = kind;
    c.offset = static_cast<uint32_t>(start);
    c.length = static_cast<uint32_t>(used);
    return S_OK;
}

HRESULT OdbcRowSource::next(Row* row) {
    SQLHSTMT stmt = m_statement->handle();
    SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) return S_FALSE;
    if (!SQL_SUCCEEDED(rc)) return setOdbcError(E_FAIL, IID_IRowset, SQL_HANDLE_STMT, stmt, L"The next row could not be fetched.");
    row->reset(m_columns.size());
    // Ascending order matters for the columns read with SQLGetData: a driver without
    // SQL_GD_ANY_ORDER refuses to go back to an earlier one.
    for (size_t i = 0; i < m_columns.size(); ++i) {
        Bound& b = m_bound[i];
        Cell& c = row->cells[i];
        if (b.cType) {
            // The reset above made the cell Null already, and the buffer may still hold the value
            // of an earlier row.
            if (b.indicator == SQL_NULL_DATA) continue;
            if (b.cType == SQL_C_WCHAR) {
                // A value beyond its column's declared size is never taken cut: read again whole where the
                // driver allows it, refused where not.
                const size_t room = (b.text.size() - 1) * sizeof(wchar_t);
                // The indicator is the value's full length in bytes without terminator. A declared
                // size of 10 leaves room for 40 bytes, so an indicator of 44 means the buffer
                // holds a cut value.
                if (b.indicator == SQL_NO_TOTAL || b.indicator < 0 || static_cast<size_t>(b.indicator) > room) {
                    if (!m_readAgain)
                        return setError(DB_E_DATAOVERFLOW, IID_IRowset,
                                        L"A value of column \"" + m_columns[i].name +
                                            L"\" is longer than the column's declared size.");
                    HRESULT hr = readPieces(static_cast<SQLUSMALLINT>(i + 1), SQL_C_WCHAR, CellKind::Text, row, i);
                    if (FAILED(hr)) return hr;
                    continue;
                }
                row->put(i, CellKind::Text, b.text.data(), static_cast<size_t>(b.indicator));
                continue;
            }
            c.kind = b.kind;
            // Copies the whole value whatever its kind, so the bound value must not be larger than
            // the cell's union and has to lay out its members alike.
            memcpy(&c.i, &b.value, sizeof b.value);
            continue;
        }
        if (b.kind == CellKind::Text || b.kind == CellKind::Decimal || b.kind == CellKind::Bytes) {
            HRESULT hr = readPieces(static_cast<SQLUSMALLINT>(i + 1), b.kind == CellKind::Bytes ? SQL_C_BINARY : SQL_C_WCHAR,
                                    b.kind, row, i);
            if (FAILED(hr)) return hr;
            continue;
        }
        SQLSMALLINT cType = b.kind == CellKind::Int || b.kind == CellKind::Bool ? SQL_C_SBIGINT : b.kind == CellKind::Real ? SQL_C_DOUBLE
                          : b.kind == CellKind::Date ? SQL_C_TYPE_DATE : b.kind == CellKind::Time ? SQL_C_TYPE_TIME
                          : b.kind == CellKind::Timestamp ? SQL_C_TYPE_TIMESTAMP : SQL_C_GUID;
        SQLLEN indicator = 0;
        // The driver writes straight into the cell's union. For these fixed-size C types it goes
        // by the type, not by the buffer length.
        rc = SQLGetData(stmt, static_cast<SQLUSMALLINT>(i + 1), cType, &c.i, sizeof c.stamp, &indicator);
        if (!SQL_SUCCEEDED(rc)) return setOdbcError(E_FAIL, IID_IRowset, SQL_HANDLE_STMT, stmt, L"A column value could not be read.");
        // Set after the read, so an SQL NULL leaves the cell with the Null kind from the reset.
        if (indicator != SQL_NULL_DATA) c.kind = b.kind;
    }
    return S_OK;
}

// Moves past a row without building cells. Bound columns are still filled by the fetch, but values
// left to SQLGetData are not read, which spares long texts and binaries.
HRESULT OdbcRowSource::skip() {
    SQLHSTMT stmt = m_statement->handle();
    SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) return S_FALSE;
    if (!SQL_SUCCEEDED(rc)) return setOdbcError(E_FAIL, IID_IRowset, SQL_HANDLE_STMT, stmt, L"The next row could not be fetched.");
    return S_OK;
}

// Keeps m_columns and m_bound as they are, so the statement has to return the same columns when
// run again.
HRESULT OdbcRowSource::restart() { return m_statement->reexecute(IID_IRowset); }

// Hands out a copy, so the caller may change its row without touching the stored one; at the end
// m_next stays put and further calls give S_FALSE again.
HRESULT TableRowSource::next(Row* row) {
    if (m_next >= m_rows.size()) return S_FALSE;
    *row = m_rows[m_next++];
    return S_OK;
}

} // namespace kvoledb
