// The real components end to end, through Wine's ODBC from a Windows program: the installed drivers
// for SQLite 3, PostgreSQL and MariaDB, the test servers, DSN-less connection strings, values that
// must come back unchanged, the catalogue calls and what the drivers say of themselves. One table of
// cases, run against each product.
#include <gtest/gtest.h>

#include "DbServers.h"
#include "OdbcConnection.h"

#include <windows.h>
#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kvtest;

// The product's own facts and the column types a round trip needs.
struct Product {
    std::string kind;
    std::string dbmsName;       // SQL_DBMS_NAME
    std::string versionPrefix;  // of SQL_DBMS_VER
    std::string driverFile;     // in SQL_DRIVER_NAME
    std::wstring textType, binaryType, doubleType;
    // An expression giving the stored double as exact text, where the driver's own fetch rounds it
    // (SQLite's driver fetches doubles through 15 significant digits).
    std::wstring exactDouble;
};

const std::vector<Product>& products()
{
    static const std::vector<Product> list{
        {"sqlite", "SQLite", "3.", "sqlite3odbc", L"TEXT", L"BLOB", L"DOUBLE", L"printf('%.17g', dbl)"},
        {"pg", "PostgreSQL", "15.", "psqlodbcw", L"TEXT", L"BYTEA", L"DOUBLE PRECISION", L""},
        {"mariadb", "MariaDB", "10.11", "maodbc", L"LONGTEXT", L"LONGBLOB", L"DOUBLE", L""},
    };
    return list;
}

const Product& product(const std::string& kind)
{
    for (const Product& p : products())
        if (p.kind == kind)
            return p;
    throw std::invalid_argument(kind);
}

// A row of the round trip: nullopt is NULL.
struct Row {
    int id;
    std::optional<std::wstring> text;
    std::optional<std::string> binary;
    std::optional<double> number;
};

std::string allBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// Text and bytes longer than one fetch buffer, so that they come back in pieces.
std::wstring longText()
{
    std::wstring text;
    while (text.size() < 70000)
        text += L"\u00e9\u65e5 'x' \\ ";
    return text;
}

std::string longBytes()
{
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += static_cast<char>((i * 7919) & 0xff);
    return bytes;
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> list{
        {1, L"Gr\u00fc\u00dfe \u03a9\u03bc\u03ad\u03b3\u03b1 \u65e5\u672c\u8a9e \U0001F600", allBytes(), 0.1},
        {2, L"O'Brien said \"it's\" '' ''", std::string("\0\0'\\", 4), -2.5e300},
        {3, L"C:\\path\\to\\file \\' \\\\n %_", std::string("\xff\xfe", 2), 1.0 / 3.0},
        {4, std::nullopt, std::nullopt, std::nullopt},
        {5, L"", std::string("x"), 123456789.125},
        {6, longText(), longBytes(), 4.9e-324},
    };
    return list;
}

class OdbcProbe : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        source = kvtest::dbSource(GetParam(), L"odbc_probe.db");
        ASSERT_TRUE(source);
        ASSERT_EQ("", db.open(source->connectString()));
    }

    std::optional<kvtest::DbSource> source;
    Connection db;
};

} // namespace

// What the drivers say of themselves, which the data engine's dialect rules read.
TEST_P(OdbcProbe, DriverAndServerInfo)
{
    const Product& p = product(GetParam());
    std::string name = db.info(SQL_DBMS_NAME);
    std::string version = db.info(SQL_DBMS_VER);
    std::string driver = db.info(SQL_DRIVER_NAME);
    std::printf("%s: SQL_DBMS_NAME \"%s\", SQL_DBMS_VER \"%s\", SQL_DRIVER_NAME \"%s\"\n", p.kind.c_str(),
                name.c_str(), version.c_str(), driver.c_str());
    EXPECT_EQ(p.dbmsName, name);
    EXPECT_EQ(0u, version.find(p.versionPrefix)) << version;
    EXPECT_NE(std::string::npos, driver.find(p.driverFile)) << driver;
}

// Values bound as parameters come back unchanged, long ones fetched in pieces; the table is then
// listed by the catalogue call.
TEST_P(OdbcProbe, ValuesRoundTripAndTableIsListed)
{
    const Product& p = product(GetParam());
    ASSERT_EQ("", db.run(L"DROP TABLE IF EXISTS kv_probe"));
    ASSERT_EQ("", db.run(L"CREATE TABLE kv_probe (id INTEGER PRIMARY KEY, txt " + p.textType + L", bin " +
                         p.binaryType + L", dbl " + p.doubleType + L")"));

    SQLHSTMT insert = db.statement();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepareW(insert, sqlText(L"INSERT INTO kv_probe (id, txt, bin, dbl) VALUES (?, ?, ?, ?)"), SQL_NTS)))
        << diagnostics(SQL_HANDLE_STMT, insert);
    for (const Row& row : rows()) {
        SQLINTEGER id = row.id;
        std::wstring text = row.text.value_or(L"");
        std::string binary = row.binary.value_or("");
        double number = row.number.value_or(0);
        SQLLEN idLen = 0;
        SQLLEN textLen = row.text ? static_cast<SQLLEN>(text.size() * sizeof(wchar_t)) : SQL_NULL_DATA;
        SQLLEN binLen = row.binary ? static_cast<SQLLEN>(binary.size()) : SQL_NULL_DATA;
        SQLLEN numLen = row.number ? 0 : SQL_NULL_DATA;
        SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idLen);
        SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR,
                         std::max<SQLULEN>(text.size(), 1), 0, text.data(), 0, &textLen);
        SQLBindParameter(insert, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY,
                         std::max<SQLULEN>(binary.size(), 1), 0, binary.data(), 0, &binLen);
        SQLBindParameter(insert, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &number, 0, &numLen);
        SQLRETURN rc = SQLExecute(insert);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << "row " << row.id << ": " << diagnostics(SQL_HANDLE_STMT, insert);
    }

    SQLHSTMT select = db.statement();
    std::wstring exact = p.exactDouble.empty() ? std::wstring(L"NULL") : p.exactDouble;
    std::wstring query = L"SELECT id, txt, bin, dbl, " + exact + L" FROM kv_probe ORDER BY id";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirectW(select, sqlText(query), SQL_NTS)))
        << diagnostics(SQL_HANDLE_STMT, select);
    size_t count = 0;
    while (SQL_SUCCEEDED(SQLFetch(select))) {
        ASSERT_LT(count, rows().size());
        const Row& want = rows()[count++];
        SCOPED_TRACE("row " + std::to_string(want.id));
        SQLINTEGER id = 0;
        SQLLEN ind = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(select, 1, SQL_C_SLONG, &id, 0, &ind)));
        EXPECT_EQ(want.id, id);
        std::string error;
        auto text = fetchPieces<wchar_t>(select, 2, SQL_C_WCHAR, error);
        ASSERT_EQ("", error);
        EXPECT_EQ(want.text.has_value(), text.has_value());
        if (want.text && text) {
            EXPECT_TRUE(*want.text == *text) << "length " << text->size() << " of " << want.text->size() << ": "
                                             << narrow(text->substr(0, 80));
        }
        auto binary = fetchPieces<char>(select, 3, SQL_C_BINARY, error);
        ASSERT_EQ("", error);
        EXPECT_EQ(want.binary, binary);
        double number = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(select, 4, SQL_C_DOUBLE, &number, 0, &ind))) << diagnostics(SQL_HANDLE_STMT, select);
        EXPECT_EQ(want.number.has_value(), ind != SQL_NULL_DATA);
        if (!want.number || ind == SQL_NULL_DATA)
            continue;
        if (!p.exactDouble.empty()) {
            EXPECT_NEAR(*want.number, number, std::fabs(*want.number) * 1e-14);
            char stored[64] = {};
            ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(select, 5, SQL_C_CHAR, stored, sizeof stored, &ind)));
            number = std::strtod(stored, nullptr);
        }
        // Bit for bit.
        EXPECT_EQ(0, std::memcmp(&*want.number, &number, sizeof number))
            << "sent " << *want.number << ", fetched " << number;
    }
    EXPECT_EQ(rows().size(), count);

    SQLHSTMT tables = db.statement();
    std::wstring name = L"kv_probe", type = L"TABLE";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTablesW(tables, nullptr, 0, nullptr, 0, sqlText(name), SQL_NTS, sqlText(type), SQL_NTS)))
        << diagnostics(SQL_HANDLE_STMT, tables);
    std::vector<std::string> found;
    while (SQL_SUCCEEDED(SQLFetch(tables))) {
        SQLWCHAR value[256] = {};
        SQLLEN ind = 0;
        SQLGetData(tables, 3, SQL_C_WCHAR, value, sizeof value, &ind);
        found.push_back(narrow(reinterpret_cast<wchar_t*>(value)));
    }
    EXPECT_EQ(std::vector<std::string>{"kv_probe"}, found);
}

INSTANTIATE_TEST_SUITE_P(Products, OdbcProbe, ::testing::ValuesIn(kvtest::dbKinds()),
                         [](const auto& info) { return info.param; });

// The servers check the password: a wrong one is refused with the driver's diagnostics (PostgreSQL's
// driver reports it as a failed connection).
TEST(OdbcProbeServers, WrongPasswordIsRefused)
{
    for (auto [kind, state] : {std::pair{"pg", "08001"}, std::pair{"mariadb", "28000"}}) {
        SCOPED_TRACE(kind);
        auto source = kvtest::dbServer(kind);
        ASSERT_TRUE(source);
        source->password += L"x";
        Connection db;
        std::string error = db.open(source->connectString());
        EXPECT_NE(std::string::npos, error.find(state)) << error;
        EXPECT_NE(std::string::npos, error.find("kvtest")) << error;
    }
}
