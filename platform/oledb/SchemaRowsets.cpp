/*
 * Answers requests for OLE DB schema rowsets by running ODBC catalogue functions and rearranging
 * their results into the column layout each schema prescribes. schemaRows finds the schema in
 * kSchemas, checks the restrictions against its mask and calls its builder, which fills a column
 * list and a set of rows that end up in a TableRowSource. The builders get their driver rows
 * through CatalogCall, and those that need a table per call go through perTable. They address
 * cells by number on both sides, so the order of each column list and the indexes used below it
 * must change together.
 */
#include "SchemaRowsets.h"
#include "DataConvert.h"
#include "ProviderError.h"
#include <oledberr.h>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace kvoledb {

namespace {

// A type with a fixed size keeps that size whatever is passed. Any other type takes the passed
// size, or 128 when none is given. Every schema column is declared nullable, so a builder may
// leave out what the driver does not report.
ColumnDesc col(const wchar_t* name, DBTYPE type, DBLENGTH size = 0) {
    ColumnDesc d;
    d.name = name;
    d.type = type;
    DBLENGTH fixed = fixedSizeOf(type);
    d.size = fixed ? fixed : (size ? size : 128);
    d.flags = DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_MAYBENULL | (fixed ? DBCOLUMNFLAGS_ISFIXEDLENGTH : 0);
    return d;
}

using Columns = std::vector<ColumnDesc>;
using Optional = std::optional<std::wstring>;

// Only a non-null BSTR counts as a restriction; a missing, empty or differently typed entry means
// no filter. An empty string in a non-null BSTR is still a restriction, distinct from none.
Optional restriction(ULONG count, const VARIANT restrictions[], ULONG index) {
    if (!restrictions || index >= count || restrictions[index].vt != VT_BSTR || !restrictions[index].bstrVal) return {};
    // The length comes from the BSTR itself, so characters after an embedded null are kept.
    return std::wstring(restrictions[index].bstrVal, SysStringLen(restrictions[index].bstrVal));
}

// An absent value and one that does not convert to a 32-bit integer both give no filter. A boolean
// converts too: VARIANT_TRUE arrives as -1, so callers test for nonzero rather than for 1.
std::optional<long> numberRestriction(ULONG count, const VARIANT restrictions[], ULONG index) {
    if (!restrictions || index >= count || restrictions[index].vt == VT_EMPTY || restrictions[index].vt == VT_NULL) return {};
    VARIANT n;
    VariantInit(&n);
    // The converted value is a plain VT_I4 that owns nothing, so it needs no VariantClear.
    if (FAILED(VariantChangeType(&n, const_cast<VARIANT*>(&restrictions[index]), 0, VT_I4))) return {};
    return n.lVal;
}

// A name as a catalogue pattern that matches only itself.
std::wstring literalPattern(const std::wstring& name, const std::wstring& escape) {
    // A driver that reports no escape string gets the name unchanged, as there is no way to mark a
    // wildcard as literal.
    if (escape.empty()) return name;
    std::wstring s;
    for (wchar_t c : name) {
        // The escape character is escaped as well, or it would swallow the character after it.
        // With a backslash as escape, MY_TAB becomes MY\_TAB and A\B becomes A\\B.
        if (c == L'_' || c == L'%' || c == escape[0]) s += escape;
        s += c;
    }
    return s;
}

// Turns an optional name into an ODBC argument, null when there is none. The pointer leads into
// the string held by v, so v must outlive the ODBC call and stay unchanged until then. The text
// may be rewritten in place, which is why callers pass their own copies; lenOf looks only at
// whether a value is present, so it does not matter which of the two is evaluated first.
SQLWCHAR* argOf(Optional& v) {
    if (!v) return nullptr;
    // A string that already ends in a null character is left alone, so a value reused for several
    // calls is not converted again.
    if (v->empty() || v->back() != L'\0') *v = odbcText(*v);
    return reinterpret_cast<SQLWCHAR*>(v->data());
}
// Lengths by terminator: a driver manager that narrows the text would cut a length in characters.
SQLSMALLINT lenOf(const Optional& v) { return v ? SQL_NTS : 0; }

// One catalogue call on a statement of its own. The caller runs the ODBC function on handle() and
// passes its return code to rows(), usually in one expression. An object serves a single call,
// because rows() gives the statement away.
class CatalogCall {
public:
    explicit CatalogCall(OdbcConnection& c) : m_connection(c), m_statement(std::make_unique<OdbcStatement>(c.handle())) {}
    SQLHSTMT handle() const { return m_statement->handle(); }
    // Reads every row of the call's result; false (error info set) when the call failed.
    HRESULT rows(SQLRETURN rc, std::vector<Row>* out) {
        // The diagnostics belong to the statement, so they are read while this object still owns
        // it.
        if (!SQL_SUCCEEDED(rc)) return setOdbcError(E_FAIL, IID_IDBSchemaRowset, SQL_HANDLE_STMT, handle());
        // From here m_statement is null and handle() must not be used again.
        OdbcRowSource source(std::move(m_statement));
        HRESULT hr = source.describe();
        if (FAILED(hr)) return hr;
        // One Row is refilled for each fetch and copied into the result. Any code other than S_OK
        // ends the loop; a success code then means the end of the data, and a failure is returned
        // with the rows read so far left in out.
        Row r;
        while ((hr = source.next(&r)) == S_OK) out->push_back(r);
        return FAILED(hr) ? hr : S_OK;
    }
    OdbcConnection& m_connection;

private:
    std::unique_ptr<OdbcStatement> m_statement;
};

// Reads a number however the driver typed it. Text is parsed up to the first character that does
// not fit, so "10.5" gives 10. Null gives 0, so callers check isNull first where 0 and unknown
// must differ. The column must exist, as it is not checked here.
int64_t intOf(const Row& r, size_t column) {
    const Cell& c = r.cells[column];
    if (c.kind == CellKind::Int) return c.i;
    if (c.kind == CellKind::Text || c.kind == CellKind::Decimal) return _wtoi64(r.text(c));
    return 0;
}

// A column beyond the end of the row counts as null, which lets builders ask for trailing columns
// that a driver leaves out.
bool isNull(const Row& r, size_t column) { return column >= r.cells.size() || r.cells[column].kind == CellKind::Null; }

// Lists tables of every type, since no type argument is passed; callers filter on the type column.
// The names are taken by value because escaping and argOf rewrite them.
HRESULT tableNames(OdbcConnection& c, Optional catalog, Optional schema, Optional table,
                   std::vector<Row>* out) {
    CatalogCall call(c);
    std::wstring escape = c.infoText(SQL_SEARCH_PATTERN_ESCAPE);
    // Schema and table are search patterns to SQLTables. Unescaped, a request for MY_TAB would
    // also find MYXTAB.
    if (schema) schema = literalPattern(*schema, escape);
    if (table) table = literalPattern(*table, escape);
    return call.rows(SQLTablesW(call.handle(), argOf(catalog), lenOf(catalog), argOf(schema), lenOf(schema),
                                argOf(table), lenOf(table), nullptr, 0),
                     out);
}

// Runs a per-table catalogue call for one table, or for every table when none is named.
HRESULT perTable(OdbcConnection& c, Optional catalog, Optional schema, Optional table,
                 const std::function<SQLRETURN(SQLHSTMT, Optional&, Optional&, Optional&)>& run, std::vector<Row>* out) {
    // Catalogue, schema and table of each call to make, as plain names. A run callback that hands
    // them to a pattern argument must escape them itself.
    std::vector<std::array<Optional, 3>> targets;
    if (table) {
        // A named table is used as given, without a look at its type or whether it exists.
        targets.push_back({catalog, schema, table});
    } else {
        std::vector<Row> tables;
        HRESULT hr = tableNames(c, catalog, schema, {}, &tables);
        if (FAILED(hr)) return hr;
        for (const Row& t : tables) {
            std::array<Optional, 3> target;
            // A null catalogue or schema stays absent instead of becoming an empty string, which
            // ODBC would read as "tables without one".
            for (size_t i = 0; i < 3; ++i)
                if (!isNull(t, i)) target[i] = t.textOf(i);
            std::wstring type = isNull(t, 3) ? L"" : t.textOf(3);
            // Matches part of the type, so both TABLE and SYSTEM TABLE are taken while VIEW is
            // passed over.
            if (type.find(L"TABLE") != std::wstring::npos) targets.push_back(target);
        }
    }
    for (auto& target : targets) {
        // Each target needs a new CatalogCall, since rows() consumes its statement. Rows of all
        // targets collect in out, and the first failure ends the run.
        CatalogCall call(c);
        HRESULT hr = call.rows(run(call.handle(), target[0], target[1], target[2]), out);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Restrictions are catalogue, schema, table name and table type. The first three go to the driver
// and the type is applied here.
HRESULT tables(OdbcConnection& c, ULONG n, const VARIANT r[], Columns* columns, std::vector<Row>* rows) {
    *columns = {col(L"TABLE_CATALOG", DBTYPE_WSTR), col(L"TABLE_SCHEMA", DBTYPE_WSTR), col(L"TABLE_NAME", DBTYPE_WSTR),
                col(L"TABLE_TYPE", DBTYPE_WSTR), col(L"TABLE_GUID", DBTYPE_GUID), col(L"DESCRIPTION", DBTYPE_WSTR),
                col(L"TABLE_PROPID", DBTYPE_UI4), col(L"DATE_CREATED", DBTYPE_DATE), col(L"DATE_MODIFIED", DBTYPE_DATE)};
    std::vector<Row> found;
    HRESULT hr = tableNames(c, restriction(n, r, 0), restriction(n, r, 1), restriction(n, r, 2), &found);
    if (FAILED(hr)) return hr;
    Optional type = restriction(n, r, 3);
    for (const Row& f : found) {
        // The whole type is compared without regard to case: "table" matches TABLE but not SYSTEM
        // TABLE. A row without a type fails any type restriction.
        if (type && (isNull(f, 3) || _wcsicmp(f.textOf(3).c_str(), type->c_str()) != 0)) continue;
        Row o;
        o.reset(columns->size());
        for (size_t i = 0; i < 4; ++i) o.copyFrom(f, i, i);
        // The remarks, column 4 of the SQLTables result, go to DESCRIPTION at 5; TABLE_GUID in
        // between has no ODBC counterpart.
        o.copyFrom(f, 4, 5);
        rows->push_back(std::move(o));
    }
    return S_OK;
}

// Restrictions are catalogue, schema, table and column name. The driver applies them all, through
// perTable and the arguments of SQLColumns.
HRESULT columnsSchema(OdbcConnection& c, ULONG n, const VARIANT r[], Columns* columns, std::vector<Row>* rows) {
    *columns = {col(L"TABLE_CATALOG", DBTYPE_WSTR), col(L"TABLE_SCHEMA", DBTYPE_WSTR), col(L"TABLE_NAME", DBTYPE_WSTR),
                col(L"COLUMN_NAME", DBTYPE_WSTR), col(L"COLUMN_GUID", DBTYPE_GUID), col(L"COLUMN_PROPID", DBTYPE_UI4),
                col(L"ORDINAL_POSITION", DBTYPE_UI4), col(L"COLUMN_HASDEFAULT", DBTYPE_BOOL),
                col(L"COLUMN_DEFAULT", DBTYPE_WSTR), col(L"COLUMN_FLAGS", DBTYPE_UI4), col(L"IS_NULLABLE", DBTYPE_BOOL),
                col(L"DATA_TYPE", DBTYPE_UI2), col(L"TYPE_GUID", DBTYPE_GUID),
                col(L"CHARACTER_MAXIMUM_LENGTH", DBTYPE_UI4), col(L"CHARACTER_OCTET_LENGTH", DBTYPE_UI4),
                col(L"NUMERIC_PRECISION", DBTYPE_UI2), col(L"NUMERIC_SCALE", DBTYPE_I2),
                col(L"DATETIME_PRECISION", DBTYPE_UI4), col(L"CHARACTER_SET_CATALOG", DBTYPE_WSTR),
                col(L"CHARACTER_SET_SCHEMA", DBTYPE_WSTR), col(L"CHARACTER_SET_NAME", DBTYPE_WSTR),
                col(L"COLLATION_CATALOG", DBTYPE_WSTR), col(L"COLLATION_SCHEMA", DBTYPE_WSTR),
                col(L"COLLATION_NAME", DBTYPE_WSTR), col(L"DOMAIN_CATALOG", DBTYPE_WSTR),
                col(L"DOMAIN_SCHEMA", DBTYPE_WSTR), col(L"DOMAIN_NAME", DBTYPE_WSTR), col(L"DESCRIPTION", DBTYPE_WSTR)};
    std::wstring escape = c.infoText(SQL_SEARCH_PATTERN_ESCAPE);
    Optional column = restriction(n, r, 3);
    // Escaped once here, as the callback reuses this one value for every table.
    if (column) column = literalPattern(*column, escape);
    std::vector<Row> found;
    Optional table = restriction(n, r, 2);
    HRESULT hr = perTable(
        c, restriction(n, r, 0), restriction(n, r, 1), table,
        [&](SQLHSTMT s, Optional& cat, Optional& sch, Optional& tab) {
            // SQLColumns takes schema and table as patterns but the catalogue as an ordinary name.
            // The escaped copies are locals so that the pointers from argOf stay valid during the
            // call.
            Optional schPattern = sch ? Optional(literalPattern(*sch, escape)) : Optional();
            Optional tabPattern = tab ? Optional(literalPattern(*tab, escape)) : Optional();
            return SQLColumnsW(s, argOf(cat), lenOf(cat), argOf(schPattern), lenOf(schPattern), argOf(tabPattern),
                               lenOf(tabPattern), argOf(column), lenOf(column));
        },
        &found);
    if (FAILED(hr)) return hr;
    for (const Row& f : found) {
        Row o;
        o.reset(columns->size());
        for (size_t i = 0; i < 4; ++i) o.copyFrom(f, i, i);
        SQLSMALLINT sqlType = static_cast<SQLSMALLINT>(intOf(f, 4));
        DBLENGTH size = isNull(f, 6) ? 0 : static_cast<DBLENGTH>(intOf(f, 6));
        DBCOLUMNFLAGS flags = 0;
        // The type mapping also sets flags, such as the one for long data tested below. Signedness
        // is not among the SQLColumns results, so false is passed, and a missing radix is taken as
        // 10.
        DBTYPE type = dbTypeOfSql(sqlType, false, size, &flags, isNull(f, 9) ? 10 : static_cast<int>(intOf(f, 9)));
        // Only a definite "no nulls" makes the column not nullable; when the driver does not know,
        // it is reported as nullable.
        bool nullable = intOf(f, 10) != SQL_NO_NULLS;
        if (nullable) flags |= DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_MAYBENULL;
        flags |= DBCOLUMNFLAGS_WRITEUNKNOWN;
        // The first number is the place in the column list above, the one inside intOf the place
        // in the SQLColumns result: the ordinal is 16 there and 6 here.
        o.putInt(6, intOf(f, 16));
        // A null default text means that the column has no default.
        o.putInt(7, isNull(f, 12) ? 0 : 1);
        o.copyFrom(f, 12, 8);
        o.putInt(9, flags);
        o.putInt(10, nullable ? 1 : 0);
        o.putInt(11, type);
        if (type == DBTYPE_WSTR || type == DBTYPE_BYTES) {
            // Long data has no maximum length here, in characters or in bytes (a driver may report a byte
            // length beyond the column's 32 bits for it).
            const bool isLong = (flags & DBCOLUMNFLAGS_ISLONG) != 0;
            // A text column of 50 characters reports 50; a long one reports 0, whatever size the
            // driver gives.
            o.putInt(13, isLong ? 0 : static_cast<int64_t>(size));
            if (!isNull(f, 15)) o.putInt(14, isLong ? 0 : std::min<int64_t>(intOf(f, 15), 0xFFFFFFFFLL));
        } else if (type == DBTYPE_NUMERIC || (type >= DBTYPE_I2 && type <= DBTYPE_R8) || type == DBTYPE_I8 ||
                   type == DBTYPE_I1 || type == DBTYPE_UI1) {
            if (!isNull(f, 6)) o.putInt(15, intOf(f, 6));
            if (type == DBTYPE_NUMERIC && !isNull(f, 8)) o.putInt(16, intOf(f, 8));
        } else if (type == DBTYPE_DBTIMESTAMP && !isNull(f, 8)) {
            // For timestamps the driver's decimal digits are those of the fractional seconds, so
            // they go to DATETIME_PRECISION and not to NUMERIC_SCALE.
            o.putInt(17, intOf(f, 8));
        }
        o.copyFrom(f, 11, 27);
        rows->push_back(std::move(o));
    }
    return S_OK;
}

// Shared by the primary key schema and by indexes, which needs the key columns to recognise the
// primary index. SQLPrimaryKeys takes ordinary names, not patterns, so nothing is escaped.
HRESULT primaryKeyRows(OdbcConnection& c, Optional catalog, Optional schema, Optional table, std::vector<Row>* found) {
    return perTable(
        c, catalog, schema, table,
        [](SQLHSTMT s, Optional& cat, Optional& sch, Optional& tab) {
            return SQLPrimaryKeysW(s, argOf(cat), lenOf(cat), argOf(sch), lenOf(sch), argOf(tab), lenOf(tab));
        },
        found);
}

// Gives one row per key column; ORDINAL is the column's place in the key, taken from the driver.
HRESULT primaryKeys(OdbcConnection& c, ULONG n, const VARIANT r[], Columns* columns, std::vector<Row>* rows) {
    *columns = {col(L"TABLE_CATALOG", DBTYPE_WSTR), col(L"TABLE_SCHEMA", DBTYPE_WSTR), col(L"TABLE_NAME", DBTYPE_WSTR),
                col(L"COLUMN_NAME", DBTYPE_WSTR), col(L"COLUMN_GUID", DBTYPE_GUID), col(L"COLUMN_PROPID", DBTYPE_UI4),
                col(L"ORDINAL", DBTYPE_UI4), col(L"PK_NAME", DBTYPE_WSTR)};
    std::vector<Row> found;
    HRESULT hr = primaryKeyRows(c, restriction(n, r, 0), restriction(n, r, 1), restriction(n, r, 2), &found);
    if (FAILED(hr)) return hr;
    for (const Row& f : found) {
        Row o;
        o.reset(columns->size());
        for (size_t i = 0; i < 4; ++i) o.copyFrom(f, i, i);
        o.putInt(6, intOf(f, 4));
        o.copyFrom(f, 5, 7);
        rows->push_back(std::move(o));
    }
    return S_OK;
}

// Gives one row per column of an index, so the facts about an index repeat on each of its rows.
// All statistics and keys are read before the first row is built, because isPrimary searches both
// lists.
HRESULT indexes(OdbcConnection& c, ULONG n, const VARIANT r[], Columns* columns, std::vector<Row>* rows) {
    *columns = {col(L"TABLE_CATALOG", DBTYPE_WSTR), col(L"TABLE_SCHEMA", DBTYPE_WSTR), col(L"TABLE_NAME", DBTYPE_WSTR),
                col(L"INDEX_CATALOG", DBTYPE_WSTR), col(L"INDEX_SCHEMA", DBTYPE_WSTR), col(L"INDEX_NAME", DBTYPE_WSTR),
                col(L"PRIMARY_KEY", DBTYPE_BOOL), col(L"UNIQUE", DBTYPE_BOOL), col(L"CLUSTERED", DBTYPE_BOOL),
                col(L"TYPE", DBTYPE_UI2), col(L"FILL_FACTOR", DBTYPE_I4), col(L"INITIAL_SIZE", DBTYPE_I4),
                col(L"NULLS", DBTYPE_I4), col(L"SORT_BOOKMARKS", DBTYPE_BOOL), col(L"AUTO_UPDATE", DBTYPE_BOOL),
                col(L"NULL_COLLATION", DBTYPE_I4), col(L"ORDINAL_POSITION", DBTYPE_UI4), col(L"COLUMN_NAME", DBTYPE_WSTR),
                col(L"COLUMN_GUID", DBTYPE_GUID), col(L"COLUMN_PROPID", DBTYPE_UI4), col(L"COLLATION", DBTYPE_I2),
                col(L"CARDINALITY", DBTYPE_UI8), col(L"PAGES", DBTYPE_I4), col(L"FILTER_CONDITION", DBTYPE_WSTR),
                col(L"INTEGRATED", DBTYPE_BOOL)};
    // The table name is restriction 4 here, not 2 as in the other table schemas; 2 is the index
    // name.
    Optional catalog = restriction(n, r, 0), schema = restriction(n, r, 1), table = restriction(n, r, 4);
    Optional indexName = restriction(n, r, 2);
    std::vector<Row> found, keys;
    HRESULT hr = perTable(
        c, catalog, schema, table,
        [](SQLHSTMT s, Optional& cat, Optional& sch, Optional& tab) {
            return SQLStatisticsW(s, argOf(cat), lenOf(cat), argOf(sch), lenOf(sch), argOf(tab), lenOf(tab), SQL_INDEX_ALL,
                                  SQL_QUICK);
        },
        &found);
    if (SUCCEEDED(hr)) hr = primaryKeyRows(c, catalog, schema, table, &keys);
    if (FAILED(hr)) return hr;
    // An index is the primary key when it is unique over exactly the key's columns.
    auto isPrimary = [&](const Row& f) {
        // Column 3 says "not unique", so 0 stands for a unique index.
        if (intOf(f, 3) != 0) return false;
        std::wstring t = f.textOf(2), i = f.textOf(5);
        std::vector<std::wstring> keyColumns, indexColumns;
        for (const Row& k : keys)
            if (k.textOf(2) == t) keyColumns.push_back(k.textOf(3));
        for (const Row& g : found)
            if (!isNull(g, 5) && g.textOf(2) == t && g.textOf(5) == i) indexColumns.push_back(g.textOf(8));
        // Sorting makes the comparison ignore column order: a unique index over (B, A) matches a
        // key over (A, B), while one over (A, B, C) does not.
        std::sort(keyColumns.begin(), keyColumns.end());
        std::sort(indexColumns.begin(), indexColumns.end());
        // Without this test for an empty list, a table with no key could match an index with no
        // columns.
        return !keyColumns.empty() && keyColumns == indexColumns;
    };
    for (const Row& f : found) {
        // SQLStatistics also returns rows about the table itself, which carry no index name and
        // are not indexes.
        if (intOf(f, 6) == SQL_TABLE_STAT || isNull(f, 5)) continue;
        if (indexName && f.textOf(5) != *indexName) continue;
        Row o;
        o.reset(columns->size());
        for (size_t i = 0; i < 3; ++i) o.copyFrom(f, i, i);
        o.copyFrom(f, 4, 4);
        o.copyFrom(f, 5, 5);
        o.putInt(6, isPrimary(f) ? 1 : 0);
        o.putInt(7, intOf(f, 3) == 0 ? 1 : 0);
        o.putInt(8, intOf(f, 6) == SQL_INDEX_CLUSTERED ? 1 : 0);
        o.putInt(9, intOf(f, 6) == SQL_INDEX_HASHED ? DBPROPVAL_IT_HASH : DBPROPVAL_IT_OTHER);
        o.putInt(12, DBPROPVAL_IN_ALLOWNULL);
        o.putInt(16, intOf(f, 7));
        o.copyFrom(f, 8, 17);
        std::wstring order = isNull(f, 9) ? L"" : f.textOf(9);
        // Anything but A or D, null included, gives 0 for an unknown direction.
        o.putInt(20, order == L"D" ? DB_COLLATION_DESC : order == L"A" ? DB_COLLATION_ASC : 0);
        if (!isNull(f, 10)) o.putInt(21, intOf(f, 10));
        if (!isNull(f, 11)) o.putInt(22, intOf(f, 11));
        o.copyFrom(f, 12, 23);
        rows->push_back(std::move(o));
    }
    return S_OK;
}

// What providerTypes works out for one driver type. The list runs parallel to the driver's rows,
// so the same index must reach both.
struct ListedType {
    DBTYPE type = 0;
    DBCOLUMNFLAGS flags = 0;
    bool best = false;
};

// One best match per OLE DB type: the driver's first of the kind, except that a variable-length
// text or byte type wins over fixed or long ones listed before it (a fixed text pads its values).
void markBestMatches(std::vector<ListedType>* listed) {
    auto plain = [](const ListedType& t) { return !(t.flags & (DBCOLUMNFLAGS_ISFIXEDLENGTH | DBCOLUMNFLAGS_ISLONG)); };
    for (ListedType& t : *listed) {
        auto sameType = [&](const ListedType& o) { return o.type == t.type; };
        auto best = listed->end();
        // With CHAR listed before VARCHAR, both as DBTYPE_WSTR, the search for a plain type picks
        // VARCHAR. If all types of the kind are fixed or long, the next step falls back to the
        // first one.
        if (t.type == DBTYPE_WSTR || t.type == DBTYPE_BYTES)
            best = std::find_if(listed->begin(), listed->end(), [&](const ListedType& o) { return sameType(o) && plain(o); });
        if (best == listed->end()) best = std::find_if(listed->begin(), listed->end(), sameType);
        // Addresses are compared, so exactly one entry per type is marked even when several look
        // alike. The search cannot come back empty, as t itself has the type looked for.
        t.best = &*best == &t;
    }
}

// Works in two passes: the best match depends on the driver's whole list, so every type is mapped
// and marked before restrictions drop any row.
HRESULT providerTypes(OdbcConnection& c, ULONG n, const VARIANT r[], Columns* columns, std::vector<Row>* rows) {
    *columns = {col(L"TYPE_NAME", DBTYPE_WSTR), col(L"DATA_TYPE", DBTYPE_UI2), col(L"COLUMN_SIZE", DBTYPE_UI4),
                col(L"LITERAL_PREFIX", DBTYPE_WSTR), col(L"LITERAL_SUFFIX", DBTYPE_WSTR), col(L"CREATE_PARAMS", DBTYPE_WSTR),
                col(L"IS_NULLABLE", DBTYPE_BOOL), col(L"CASE_SENSITIVE", DBTYPE_BOOL), col(L"SEARCHABLE", DBTYPE_UI4),
                col(L"UNSIGNED_ATTRIBUTE", DBTYPE_BOOL), col(L"FIXED_PREC_SCALE", DBTYPE_BOOL),
                col(L"AUTO_UNIQUE_VALUE", DBTYPE_BOOL), col(L"LOCAL_TYPE_NAME", DBTYPE_WSTR), col(L"MINIMUM_SCALE", DBTYPE_I2),
                col(L"MAXIMUM_SCALE", DBTYPE_I2), col(L"GUID", DBTYPE_GUID), col(L"TYPELIB", DBTYPE_WSTR),
                col(L"VERSION", DBTYPE_WSTR), col(L"IS_LONG", DBTYPE_BOOL), col(L"BEST_MATCH", DBTYPE_BOOL),
                col(L"IS_FIXEDLENGTH", DBTYPE_BOOL)};
    CatalogCall call(c);
    std::vector<Row> found;
    HRESULT hr = call.rows(SQLGetTypeInfoW(call.handle(), SQL_ALL_TYPES), &found);
    if (FAILED(hr)) return hr;
    // Restriction 0 is the OLE DB type number, compared after the mapping and not with the SQL
    // type code; restriction 1 is the best-match flag.
    std::optional<long> wantType = numberRestriction(n, r, 0);
    std::optional<long> wantBest = numberRestriction(n, r, 1);
    std::vector<ListedType> listed;
    for (const Row& f : found) {
        ListedType t;
        DBLENGTH size = isNull(f, 2) ? 0 : static_cast<DBLENGTH>(intOf(f, 2));
        t.type = dbTypeOfSql(static_cast<SQLSMALLINT>(intOf(f, 1)), intOf(f, 9) == SQL_TRUE, size, &t.flags,
                             isNull(f, 17) ? 10 : static_cast<int>(intOf(f, 17)));
        listed.push_back(t);
    }
    markBestMatches(&listed);
    for (size_t i = 0; i < found.size(); ++i) {
        const Row& f = found[i];
        const bool isUnsigned = intOf(f, 9) == SQL_TRUE;
        const DBTYPE type = listed[i].type;
        const DBCOLUMNFLAGS flags = listed[i].flags;
        const bool best = listed[i].best;
        if (wantType && *wantType != type) continue;
        // Any nonzero value asks for best matches only, and 0 asks for the others only.
        if (wantBest && (*wantBest != 0) != best) continue;
        Row o;
        o.reset(columns->size());
        o.copyFrom(f, 0, 0);
        o.putInt(1, type);
        if (!isNull(f, 2)) o.putInt(2, intOf(f, 2));
        for (size_t i = 3; i <= 5; ++i) o.copyFrom(f, i, i);
        o.putInt(6, intOf(f, 6) != SQL_NO_NULLS ? 1 : 0);
        o.putInt(7, intOf(f, 7) ? 1 : 0);
        // A null here reads as 0, which is SQL_PRED_NONE, and so gives DB_UNSEARCHABLE. Values not
        // named in the chain count as fully searchable.
        o.putInt(8, intOf(f, 8) == SQL_PRED_NONE ? DB_UNSEARCHABLE
                  : intOf(f, 8) == SQL_PRED_CHAR ? DB_LIKE_ONLY
                  : intOf(f, 8) == SQL_PRED_BASIC ? DB_ALL_EXCEPT_LIKE : DB_SEARCHABLE);
        // Drivers return null where signedness does not apply, as for text, and that must not turn
        // into "signed".
        if (!isNull(f, 9)) o.putInt(9, isUnsigned ? 1 : 0);
        o.putInt(10, intOf(f, 10) ? 1 : 0);
        if (!isNull(f, 11)) o.putInt(11, intOf(f, 11) ? 1 : 0);
        o.copyFrom(f, 12, 12);
        if (!isNull(f, 13)) o.putInt(13, intOf(f, 13));
        if (!isNull(f, 14)) o.putInt(14, intOf(f, 14));
        o.putInt(18, (flags & DBCOLUMNFLAGS_ISLONG) ? 1 : 0);
        o.putInt(19, best ? 1 : 0);
        o.putInt(20, (flags & DBCOLUMNFLAGS_ISFIXEDLENGTH) ? 1 : 0);
        rows->push_back(std::move(o));
    }
    return S_OK;
}

using Builder = HRESULT (*)(OdbcConnection&, ULONG, const VARIANT[], Columns*, std::vector<Row>*);

// Ties a schema to its builder. Bit i of restrictions says that the restriction at index i is
// accepted: 0x07 admits indexes 0 to 2.
struct Schema {
    const GUID* guid;
    ULONG restrictions;
    Builder build;
};

// A schema added here is both announced by supportedSchemas and answered by schemaRows, so the two
// cannot disagree.
const Schema kSchemas[] = {
    {&DBSCHEMA_TABLES, 0x0F, tables},           {&DBSCHEMA_COLUMNS, 0x0F, columnsSchema},
    {&DBSCHEMA_INDEXES, 0x1F, indexes},         {&DBSCHEMA_PRIMARY_KEYS, 0x07, primaryKeys},
    {&DBSCHEMA_PROVIDER_TYPES, 0x03, providerTypes},
};

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::pair<GUID, ULONG>>& supportedSchemas() {
    static const std::vector<std::pair<GUID, ULONG>> list = [] {
        std::vector<std::pair<GUID, ULONG>> l;
        for (const auto& s : kSchemas) l.push_back({*s.guid, s.restrictions});
        return l;
    }();
    return list;
}

// Sets out only on success; an unknown schema, a refused restriction or a failed builder leaves it
// untouched.
HRESULT schemaRows(OdbcConnection& connection, REFGUID schema, ULONG restrictionCount, const VARIANT restrictions[],
                   std::unique_ptr<RowSource>* out) {
    for (const auto& s : kSchemas) {
        if (!IsEqualGUID(*s.guid, schema)) continue;
        // Refusing beats ignoring, which would return more rows than asked for. With mask 0x07, a
        // value at index 3 tests bit 8, fails and is reported as restriction 4, counted from one.
        // Only VT_EMPTY passes at an unsupported index; VT_NULL is refused there.
        for (ULONG i = 0; i < restrictionCount; ++i)
            if (restrictions && restrictions[i].vt != VT_EMPTY && !(s.restrictions & (1u << i)))
                return setError(DB_E_NOTSUPPORTED, IID_IDBSchemaRowset, L"The schema does not support restriction " +
                                                                            std::to_wstring(i + 1) + L".");
        Columns columns;
        std::vector<Row> rows;
        HRESULT hr = s.build(connection, restrictionCount, restrictions, &columns, &rows);
        // Builders may therefore write 0 or 1 with putInt into a BOOL column; cells of other
        // kinds, such as null, are left as they are.
        if (FAILED(hr)) return hr;
        // Flags are built as numbers; a BOOL column carries them as truth values.
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c].type == DBTYPE_BOOL)
                for (Row& r : rows)
                    if (r.cells[c].kind == CellKind::Int) r.cells[c].kind = CellKind::Bool;
        *out = std::make_unique<TableRowSource>(std::move(columns), std::move(rows));
        return S_OK;
    }
    return setError(E_INVALIDARG, IID_IDBSchemaRowset, L"The schema is not one this provider answers.");
}

} // namespace kvoledb
