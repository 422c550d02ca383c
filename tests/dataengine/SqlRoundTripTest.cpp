// Names and values written by the SQL text rules, run against the real products through ODBC and
// read back: every name and value must come back unchanged.
#include <gtest/gtest.h>

#include "DbServers.h"
#include "OdbcConnection.h"
#include "iOleDbProvider.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using P = iOleDbProvider;

// One table row. An absent optional stands for SQL NULL and is kept apart from an empty string, so
// the test can tell the two when they come back.
struct Value {
    std::optional<std::wstring> text;
    std::optional<std::string> bytes;
    __int64 currency; // raw, scaled by 10000
};

// Starts with a zero byte and includes the quote (0x27) and the backslash (0x5C), so its length
// has to travel with it; a zero-terminated copy would be empty.
std::string allBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

const std::vector<Value>& values()
{
    // Currency is raw, so 123456789 stands for 12345.6789 and -5 for -0.0005. Strings holding a
    // zero byte are built with an explicit length, because the plain constructor would stop at it.
    static const std::vector<Value> list{
        {L"Gr\u00fc\u00dfe \u03a9\u03bc\u03ad\u03b3\u03b1 \u65e5\u672c\u8a9e \U0001F600 20\u00b0", allBytes(), 123456789},
        {L"O'Brien said \"it's\" '' `x` [y]", std::string("\0'\\", 3), -5},
        {L"C:\\path\\to\\file \\' \\\\n %_", std::string(), 0},
        {L"line\r\nfeed\ttab\x01 end\\", std::string("\xff", 1), 99990000},
        {L"", std::nullopt, 1},
        {std::nullopt, std::nullopt, -922337203685477LL},
    };
    return list;
}

// Only an absent text becomes nil. An empty one stays a text value and is written as '' rather
// than NULL.
IRb textValue(const std::optional<std::wstring>& text)
{
    return text ? IRb(RBWSTR, text->c_str(), 0) : IRb(RBNIL, 0);
}

// The size is passed explicitly, since the bytes may contain zeros.
IRb binaryValue(const std::optional<std::string>& bytes)
{
    return bytes ? IRb(RTBINARY, static_cast<int>(bytes->size()), bytes->data(), 0) : IRb(RBNIL, 0);
}

// A refusal is recorded as a failure but does not stop the caller, which goes on to build its
// statement from whatever text came back.
std::wstring literal(const IRb& value, DBTYPEENUM type)
{
    CString refusal;
    const CString text = P::sqlValLiteral(value, type, true, &refusal);
    EXPECT_TRUE(refusal.IsEmpty()) << CStringA(refusal).GetString();
    return std::wstring(text.GetString());
}

// Quoting follows the product detected last, so this is only meaningful after SetUp has called
// Set.
std::wstring id(const wchar_t* name, bool isTable)
{
    return std::wstring(P::sqlIdLiteral(name, isTable).GetString());
}

class SqlRoundTrip : public ::testing::TestWithParam<std::string> {
protected:
    // The settings are saved before the first assertion because TearDown runs even when SetUp
    // fails, and it would otherwise write back values never saved.
    void SetUp() override
    {
        m_saved[0] = P::m_bSqlTableIdBracketSettings;
        m_saved[1] = P::m_bSqlColumnIdBracketSettings;
        m_saved[2] = P::m_bSqlPreferCaseSettings;
        P::m_bSqlTableIdBracketSettings = P::m_bSqlColumnIdBracketSettings = false;
        P::m_bSqlPreferCaseSettings = false;
        source = kvtest::dbSource(GetParam(), L"sqltext_roundtrip.db");
        ASSERT_TRUE(source);
        ASSERT_EQ("", db.open(source->connectString()));
        // The literals must be written for the same product that the open connection talks to,
        // hence the same string for both.
        P::Set(nullptr, source->connectString().c_str());
    }
    void TearDown() override
    {
        P::m_bSqlTableIdBracketSettings = m_saved[0];
        P::m_bSqlColumnIdBracketSettings = m_saved[1];
        P::m_bSqlPreferCaseSettings = m_saved[2];
        P::Clear();
    }

    // Runs a statement on a fresh handle; empty on success, else the diagnostics.
    std::string exec(const std::wstring& sql, SQLHSTMT* kept = nullptr)
    {
        // The handle is passed out before execution, so a caller can fetch rows from it
        // afterwards. SQL_NO_DATA counts as success: ODBC returns it for a statement that ran but
        // touched no rows.
        SQLHSTMT stmt = db.statement();
        if (kept) *kept = stmt;
        const SQLRETURN rc = SQLExecDirectW(stmt, kvtest::sqlText(sql), SQL_NTS);
        return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA ? std::string()
                                                      : kvtest::narrow(sql) + ":\n" + kvtest::diagnostics(SQL_HANDLE_STMT, stmt);
    }

    std::optional<kvtest::DbSource> source;
    kvtest::Connection db;

private:
    bool m_saved[3] = {};
};

} // namespace

TEST_P(SqlRoundTrip, DetectedFromTheConnectionString)
{
    // The version is checked only for SQLite, as it says nothing about the other products.
    const std::string kind = GetParam();
    EXPECT_EQ(kind == "sqlite", P::m_bSQLite);
    EXPECT_EQ(kind == "pg", P::m_bPostgre);
    EXPECT_EQ(kind == "mariadb", P::m_bMySql);
    if (kind == "sqlite") {
        EXPECT_EQ(3, P::m_bSQLiteVer);
    }
}

TEST_P(SqlRoundTrip, NamesAndValuesComeBackUnchanged)
{
    const std::string kind = GetParam();
    // Statements sent here straight through Wine's ODBC reach SQLite's driver narrowed to one byte
    // per UTF-16 unit (measured: "\u03a9" arrives as 0xA9), so on SQLite only names and values in
    // 7-bit ASCII can come back; the servers' drivers take all of them. The engine's own road, through
    // its provider, carries such text to SQLite whole (the provider's and the write-back's tests).
    const bool ascii = kind == "sqlite";
    // The name holds a blank, a double quote, a backquote and a closing bracket. Whichever quote
    // the product uses, its closing character is therefore inside the name and has to be escaped.
    const wchar_t* const tableName = ascii ? L"kv \"T`ab]le\" Gross" : L"kv \"T`ab]le\" Gr\u00f6\u00dfe";
    const wchar_t* const textName = ascii ? L"Wert \"x` ]u" : L"Wert \"x` ]\u00fc";
    const std::wstring table = id(tableName, true);
    const std::wstring textType = kind == "mariadb" ? L"LONGTEXT" : L"TEXT";
    const std::wstring binaryType = kind == "pg" ? L"BYTEA" : kind == "mariadb" ? L"LONGBLOB" : L"BLOB";
    // Removes a table left by an interrupted run, on which the CREATE below would fail.
    ASSERT_EQ("", exec(L"DROP TABLE IF EXISTS " + table));
    ASSERT_EQ("", exec(L"CREATE TABLE " + table + L" (id INTEGER, " + id(textName, false) + L" " + textType + L", " +
                         id(L"bin data", false) + L" " + binaryType + L", cur DECIMAL(19,4))"));
    // On SQLite the first row drops out for its text, and its 256 bytes with it; rows with NULL or
    // empty text stay. The index in this filtered list becomes the id column, so ORDER BY id
    // returns the rows in list order.
    std::vector<Value> list;
    for (const Value& v : values())
        if (!ascii || !v.text || std::all_of(v.text->begin(), v.text->end(), [](wchar_t c) { return c < 0x80; }))
            list.push_back(v);
    for (size_t i = 0; i < list.size(); i++) {
        const std::wstring sql = L"INSERT INTO " + table + L" VALUES (" + literal(IRb(RTLONG, static_cast<long>(i), 0), DBTYPE_I4) +
                                 L", " + literal(textValue(list[i].text), DBTYPE_WSTR) + L", " +
                                 literal(binaryValue(list[i].bytes), DBTYPE_BYTES) + L", " +
                                 literal(IRb(RTINT64, list[i].currency, 0), DBTYPE_CY) + L")";
        ASSERT_EQ("", exec(sql)) << kind;
    }

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    const std::wstring select = L"SELECT " + id(textName, false) + L", " + id(L"bin data", false) + L", cur FROM " + table +
                                L" ORDER BY id";
    ASSERT_EQ("", exec(select, &stmt));
    SQLWCHAR name[128] = {};
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // The column name reported for the result must equal the raw name, without quotes or doubled
    // characters.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDescribeColW(stmt, 1, name, 128, &nameLength, &sqlType, &size, &digits, &nullable)));
    EXPECT_EQ(std::wstring(textName), std::wstring(reinterpret_cast<wchar_t*>(name)));
    for (size_t i = 0; i < list.size(); i++) {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt))) << i;
        std::string error;
        const auto text = kvtest::fetchPieces<wchar_t>(stmt, 1, SQL_C_WCHAR, error);
        EXPECT_EQ("", error) << i;
        EXPECT_EQ(list[i].text.has_value(), text.has_value()) << kind << " row " << i;
        // The presence check above does not end the test, so both sides are tested before they are
        // dereferenced. Columns are read in the order 1, 2, 3 because many ODBC drivers allow
        // SQLGetData only in ascending order.
        if (text && list[i].text) {
            EXPECT_TRUE(*text == *list[i].text) << kind << " text of row " << i;
        }
        const auto bytes = kvtest::fetchPieces<char>(stmt, 2, SQL_C_BINARY, error);
        EXPECT_EQ("", error) << i;
        EXPECT_EQ(list[i].bytes.has_value(), bytes.has_value()) << kind << " row " << i;
        if (bytes && list[i].bytes) {
            EXPECT_EQ(*list[i].bytes, *bytes) << kind << " bytes of row " << i;
        }
        SQLWCHAR cur[64] = {};
        SQLLEN indicator = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 3, SQL_C_WCHAR, cur, sizeof cur, &indicator)));
        // The amount with its four decimals, whatever zeros the product drops.
        const double amount = _wtof(reinterpret_cast<wchar_t*>(cur));
        // The tolerance grows with the amount: for 0.0001 it is about 1e-9, for 9999 about 1e-5,
        // both well below the fourth decimal.
        EXPECT_NEAR(static_cast<double>(list[i].currency) / 10000, amount, 1e-9 * (1 + std::abs(amount))) << kind << " row " << i;
    }
    // An open cursor can keep the table in use and block the DROP.
    SQLCloseCursor(stmt);
    EXPECT_EQ("", exec(L"DROP TABLE " + table));
}

// Each kind becomes the suffix of a test name, so it must be unique and consist of letters, digits
// and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Products, SqlRoundTrip, ::testing::ValuesIn(kvtest::dbKinds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
