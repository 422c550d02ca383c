// The recognised providers and drivers, which are installed and which kinds of data source they
// serve: a table of installed sets marked on the test's own build of the driver table, then this
// machine's real drivers as ODBC lists them through the library.
#include <gtest/gtest.h>

#include "CiMoxelOleDbEngine.h"
#include "iOleDbDriverTable.h"
#include "iOleDbOdbcList.h"
#include "iOleDbProvider.h"

#include <set>
#include <string>
#include <vector>

namespace {

// The installed set of a case: provider ProgIDs and driver names (a name stands for every row
// that carries it, as the ACE provider serves both Access and Excel).
std::set<std::wstring> s_installed;

bool fakeProbe(const iOleDbDriver& row)
{
    return s_installed.count(row.sName) > 0;
}

class Drivers : public ::testing::Test {
protected:
    void install(std::set<std::wstring> names)
    {
        s_installed = std::move(names);
        iOleDbDriverMarkInstalled(fakeProbe);
    }
};

std::wstring name(const iOleDbDriver* row)
{
    return row ? std::wstring(row->sName) : std::wstring(L"(null)");
}

} // namespace

TEST_F(Drivers, ProductLookupPrefersFirstInstalledRowElseLastRow)
{
    install({L"MySQL ODBC 8.0 Unicode Driver", L"MySQL ODBC 5.3 Unicode Driver", L"MySQL ODBC 5.3 ANSI Driver"});
    const iOleDbDriver* mysql = iOleDbDriverOfProduct(L"mysql");
    EXPECT_EQ(L"MySQL ODBC 8.0 Unicode Driver", name(mysql));
    EXPECT_TRUE(mysql && mysql->bInstalled);
    EXPECT_EQ(L"8.0 Unicode", std::wstring(iOleDbProvider::m_sVerMySql));

    install({});
    mysql = iOleDbDriverOfProduct(L"MySQL");
    EXPECT_EQ(L"MySQL ODBC 5.3 ANSI Driver", name(mysql));
    EXPECT_TRUE(mysql && !mysql->bInstalled);
    EXPECT_TRUE(iOleDbProvider::m_sVerMySql.IsEmpty());
    EXPECT_EQ(nullptr, iOleDbDriverOfProduct(L"Oracle"));

    // The whole table, ended by the null-product row.
    const iOleDbDriver* table = iOleDbDriverRows();
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(L"Microsoft.ACE.OLEDB.16.0", name(table));
    int rows = 0;
    while (table[rows].sDBMS)
        rows++;
    EXPECT_EQ(L"SQLite3", name(&table[rows - 1]));
}

// Each installed set against the kinds it serves.
TEST_F(Drivers, ServedKinds)
{
    struct Case {
        const char* what;
        std::set<std::wstring> installed;
        std::vector<std::pair<const wchar_t*, int>> kinds;
    };
    const std::vector<Case> cases{
        {"nothing", {}, {{L"ACCESS", 0}, {L"SQLITE", 0}, {L"UDL", 16}, {L"_udl", 16}, {L"_ODBC", 1}, {L"TXT", 0},
                         {L"BIN", 0}, {L"HTM", 0}, {L"NOSUCH", 0}, {nullptr, 0}}},
        {"Jet only", {L"Microsoft.Jet.OLEDB.4.0"}, {{L"ACCESS", 10}, {L"_SP", 0}}},
        {"every Access row",
         {L"Microsoft.ACE.OLEDB.16.0", L"Microsoft.Jet.OLEDB.4.0", L"Microsoft Access Driver (*.mdb, *.accdb)"},
         {{L"access", 15}, {L"_SP", 6}, {L"EXCEL", 6}}},
        {"Native Client ODBC", {L"SQL Server Native Client 11.0"}, {{L"_AZURE", 0x21}, {L"_MSSQL", 1}, {L"SDF", 0}}},
        {"SQL Server OLE DB and Compact", {L"SQLNCLI11.1", L"Microsoft.SQLSERVER.CE.OLEDB.3.5"},
         {{L"_MSSQL", 2}, {L"SDF", 2}, {L"_AZURE", 0}}},
        {"this machine's names", {L"SQLite3", L"PostgreSQL Unicode", L"MariaDB Unicode"},
         {{L"SQLITE", 1}, {L"_POSTGRE", 1}, {L"_MYSQL", 1}, {L"_MSSQL", 0}, {L"DBASE", 0}}},
    };
    for (const Case& c : cases) {
        install(c.installed);
        for (auto [kind, value] : c.kinds) {
            SCOPED_TRACE(std::string(c.what) + ": " + (kind ? std::string(CStringA(kind)) : "(null)"));
            EXPECT_EQ(value, iOleDbDriverServedKinds(kind));
        }
    }
}

TEST(DriverKinds, CommandIds)
{
    EXPECT_EQ(nullptr, CiMoxelOleDbEngine::driverKnownType(41109));
    EXPECT_EQ(nullptr, CiMoxelOleDbEngine::driverKnownType(41127));
    EXPECT_STREQ(L"ACCESS", CiMoxelOleDbEngine::driverKnownType(41110));
    EXPECT_STREQ(L"SQLITE", CiMoxelOleDbEngine::driverKnownType(41114));
    EXPECT_STREQ(L"_POSTGRE", CiMoxelOleDbEngine::driverKnownType(41121));
    EXPECT_STREQ(L"_UDL", CiMoxelOleDbEngine::driverKnownType(41126));
}

// The drivers installed here are found through ODBC (Wine's registry holds no ODBC keys).
TEST(InstalledDrivers, FoundThroughOdbc)
{
    CStringArray names;
    ASSERT_TRUE(iOleDbOdbcDrivers(&names));
    std::set<std::wstring> listed;
    for (INT_PTR i = 0; i < names.GetSize(); i++)
        listed.insert(names[i].GetString());
    for (const wchar_t* driver : {L"SQLite3", L"PostgreSQL Unicode", L"MariaDB Unicode"})
        EXPECT_EQ(1u, listed.count(driver)) << CStringA(driver).GetString();
    CStringArray sources, sourceDrivers;
    EXPECT_TRUE(iOleDbOdbcDataSources(&sources, &sourceDrivers));
    EXPECT_EQ(sources.GetSize(), sourceDrivers.GetSize());

    EXPECT_EQ(L"SQLite3", name(iOleDbProvider::GetDrivers(L"SQLite")));
    EXPECT_EQ(L"MariaDB Unicode", name(iOleDbProvider::GetDrivers(L"MySQL")));
    EXPECT_TRUE(iOleDbProvider::GetDrivers(L"Postgre")->bInstalled);
    EXPECT_EQ(1, static_cast<int>(CiMoxelOleDbEngine::driverInstalled(L"SQLITE")));
    EXPECT_EQ(1, static_cast<int>(CiMoxelOleDbEngine::driverInstalled(L"_MYSQL")));
    EXPECT_EQ(1, static_cast<int>(CiMoxelOleDbEngine::driverInstalled(L"_POSTGRE")));
    EXPECT_EQ(0, static_cast<int>(CiMoxelOleDbEngine::driverInstalled(L"_MSSQL")));
}
