// The recognised providers and drivers: which of them an installed set holds, the version texts of
// the installed families and the kinds of data source they serve.
#include "iOleDbDriverTable.h"
#include "CiMoxelOleDbEngine.h"
#include "iOleDbProvider.h"

namespace {

// The names Debian's driver packages register ("MariaDB Unicode", "SQLite3") are rows of their
// products too: MariaDB's driver serves the MySQL kind.
iOleDbDriver s_drivers[] = {
    {false, L"Access (*.accdb)", L"Microsoft.ACE.OLEDB.16.0", L"", L"Access", false, L"16"},
    {false, L"Access (*.accdb)", L"Microsoft.ACE.OLEDB.12.0", L"", L"Access", false, L"12"},
    {false, L"Access (*.mdb)", L"Microsoft.Jet.OLEDB.4.0", L"", L"Access", false, L"4"},
    {false, L"Access (*.mdb, *.accdb)", L"Microsoft Access Driver (*.mdb, *.accdb)", L"", L"Access", true, nullptr},
    {false, L"dBASE (*.dbf, *.ndx, *.mdx)", L"Microsoft Access dBASE Driver (*.dbf, *.ndx, *.mdx)", L"", L"dBase", true,
     L"2.5"},
    {false, L"Excel (*.xlsx, *.xlsm, *.xlsb)", L"Microsoft.ACE.OLEDB.16.0", L"Extended Properties=Excel 12.0 Xml",
     L"Excel", false, L"16"},
    {false, L"Excel (*.xlsx, *.xlsm, *.xlsb)", L"Microsoft.ACE.OLEDB.12.0", L"Extended Properties=Excel 12.0 Xml",
     L"Excel", false, L"12"},
    {false, L"Excel (*.xls, *.xlsx, *.xlsm, *.xlsb)", L"Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)", L"",
     L"Excel", true, nullptr},
    {false, L"MySQL", L"MySQL ODBC 8.0 Unicode Driver", L"", L"MySQL", true, L"8.0 Unicode"},
    {false, L"MySQL", L"MySQL ODBC 8.0 ANSI Driver", L"", L"MySQL", true, L"8.0 ANSI"},
    {false, L"MySQL", L"MariaDB Unicode", L"", L"MySQL", true, nullptr},
    {false, L"MySQL", L"MySQL ODBC 5.3 Unicode Driver", L"", L"MySQL", true, L"5.3 Unicode"},
    {false, L"MySQL", L"MySQL ODBC 5.3 ANSI Driver", L"", L"MySQL", true, L"5.3 ANSI"},
    {false, L"PostgreSQL", L"PostgreSQL Unicode", L"", L"Postgre", true, nullptr},
    {false, L"SQL Server", L"SQLNCLI11.1", L"", L"SQL Server", false, L"11.1"},
    {false, L"SQL Server", L"SQL Server Native Client 11.0", L"", L"SQL Server", true, L"11.0"},
    {false, L"SQL Server Compact (*.sdf)", L"Microsoft.SQLSERVER.CE.OLEDB.4.0", L"", L"SQL Server", false, L"4.0"},
    {false, L"SQL Server Compact (*.sdf)", L"Microsoft.SQLSERVER.CE.OLEDB.3.5", L"", L"SQL Server", false, L"3.5"},
    {false, L"SQLite", L"SQLite3 ODBC Driver", L"", L"SQLite", true, nullptr},
    {false, L"SQLite", L"SQLite3", L"", L"SQLite", true, nullptr},
    {false, nullptr, nullptr, nullptr, nullptr, false, nullptr},
};

bool same(const wchar_t* a, const wchar_t* b)
{
    // A null never matches, not even another null, so rows without a text and a null argument from
    // outside simply find nothing.
    return a && b && _wcsicmp(a, b) == 0;
}

// Case-blind: the Native Client's driver name writes "Native".
bool holds(const wchar_t* text, const wchar_t* part)
{
    if (!text)
        return false;
    // Only the text is raised to upper case, so part must be written in capitals; one with small
    // letters would never be found.
    CString upper(text);
    upper.MakeUpper();
    return upper.Find(part) >= 0;
}

void setVersions()
{
    CString* texts[] = {&iOleDbProvider::m_sVerSqlServerCE, &iOleDbProvider::m_sVerSqlServerNativeODBC,
                        &iOleDbProvider::m_sVerSqlServerNativeOLEDB, &iOleDbProvider::m_sVerMySql,
                        &iOleDbProvider::m_sVerOracleODBC, &iOleDbProvider::m_sVerOracleOLEDB,
                        &iOleDbProvider::m_sVerVfp, &iOleDbProvider::m_sVerAccess, &iOleDbProvider::m_sVerExcel};
    // Emptied first, so that a family no longer installed does not keep the text of an earlier
    // probe.
    for (CString* text : texts)
        text->Empty();
    int last = 0;
    while (s_drivers[last].sDBMS)
        last++;
    // From the last row up, so that the first installed row of a family wins.
    for (int i = last - 1; i >= 0; i--) {
        const iOleDbDriver& row = s_drivers[i];
        // Rows without a version are passed over and do not clear the text: with MariaDB Unicode
        // and MySQL ODBC 5.3 ANSI Driver installed, the MySQL text is "5.3 ANSI".
        if (!row.bInstalled || !row.sVersion)
            continue;
        CString* text = nullptr;
        // The title has to be tested before the product: the Compact rows also carry the product
        // "SQL Server" and would otherwise write their version into the native OLE DB text.
        if (same(row.sTitle, L"SQL Server Compact (*.sdf)")) text = &iOleDbProvider::m_sVerSqlServerCE;
        else if (same(row.sDBMS, L"SQL Server")) text = row.bOdbc ? &iOleDbProvider::m_sVerSqlServerNativeODBC : &iOleDbProvider::m_sVerSqlServerNativeOLEDB;
        else if (same(row.sDBMS, L"MySQL")) text = &iOleDbProvider::m_sVerMySql;
        else if (same(row.sDBMS, L"Oracle")) text = row.bOdbc ? &iOleDbProvider::m_sVerOracleODBC : &iOleDbProvider::m_sVerOracleOLEDB;
        else if (same(row.sDBMS, L"dBASE")) text = &iOleDbProvider::m_sVerVfp;
        else if (same(row.sDBMS, L"Access")) text = &iOleDbProvider::m_sVerAccess;
        else if (same(row.sDBMS, L"Excel")) text = &iOleDbProvider::m_sVerExcel;
        // A later turn of the loop overwrites an earlier one. With the Jet row and both ACE rows
        // for Access installed, m_sVerAccess becomes "4", then "12", then "16".
        if (text)
            *text = row.sVersion;
    }
}

// The families found among the installed rows.
struct Served {
    bool aceOleDb, jetOleDb, accessOdbc;
    bool dbaseOleDb, dbaseOdbc, excelOleDb, excelOdbc;
    bool oracleOleDb, oracleOdbc, mysqlOdbc, postgreOdbc, sqliteOdbc;
    bool sqlServerCe, sqlServerOleDb, sqlServerOdbc, nativeClientOdbc;
};

Served classify()
{
    Served served{};
    for (const iOleDbDriver* row = s_drivers; row->sDBMS; row++) {
        if (!row->bInstalled)
            continue;
        const wchar_t* p = row->sDBMS;
        if (!row->bOdbc) {
            // The Access OLE DB rows share one product, so the name tells the engines apart:
            // Microsoft.Jet.OLEDB.4.0 holds "OLEDB.4.0", while Microsoft.ACE.OLEDB.12.0 does not
            // and counts as ACE. The SQL Server test below separates Compact in the same way.
            if (same(p, L"ACCESS")) (holds(row->sName, L"OLEDB.4.0") ? served.jetOleDb : served.aceOleDb) = true;
            else if (same(p, L"DBASE")) served.dbaseOleDb = true;
            else if (same(p, L"EXCEL")) served.excelOleDb = true;
            else if (same(p, L"ORACLE")) served.oracleOleDb = true;
            else if (same(p, L"SQL SERVER")) (holds(row->sName, L"SQLSERVER.CE.OLEDB") ? served.sqlServerCe : served.sqlServerOleDb) = true;
            // An OLE DB row must not reach the ODBC tests below, where the same product names
            // would set the ODBC flags too.
            continue;
        }
        if (same(p, L"ACCESS")) served.accessOdbc = true;
        else if (same(p, L"DBASE")) served.dbaseOdbc = true;
        else if (same(p, L"EXCEL")) served.excelOdbc = true;
        else if (same(p, L"MYSQL")) served.mysqlOdbc = true;
        else if (same(p, L"ORACLE")) served.oracleOdbc = true;
        else if (same(p, L"POSTGRE")) served.postgreOdbc = true;
        else if (same(p, L"SQLITE")) served.sqliteOdbc = true;
        else if (same(p, L"SQL SERVER")) {
            served.sqlServerOdbc = true;
            // A Native Client driver sets both flags: it serves the general _MSSQL kind and, by
            // this second flag, _AZURE, which accepts no other.
            if (holds(row->sName, L"NATIVE")) served.nativeClientOdbc = true;
        }
    }
    return served;
}

int bit(bool on, int value)
{
    return on ? value : 0;
}

} // namespace

iOleDbDriver* iOleDbDriverRows()
{
    return s_drivers;
}

void iOleDbDriverMarkInstalled(iOleDbDriverProbe probe)
{
    // The probe is called once for each row and must not be null. The ACE providers stand in the
    // table for Access and again for Excel, so it is asked about the same name twice.
    for (iOleDbDriver* row = s_drivers; row->sDBMS; row++)
        row->bInstalled = probe(*row);
    // The versions come from the flags just set, so this call must stay after the loop.
    setVersions();
}

iOleDbDriver* iOleDbDriverOfProduct(const wchar_t* product)
{
    iOleDbDriver* last = nullptr;
    for (iOleDbDriver* row = s_drivers; row->sDBMS; row++) {
        if (!same(row->sDBMS, product))
            continue;
        if (row->bInstalled)
            return row;
        // Remembered in case nothing of the product is installed. For "MySQL" without a driver
        // that is the MySQL ODBC 5.3 ANSI Driver row, so a non-null result does not mean
        // installed; bInstalled tells.
        last = row;
    }
    return last;
}

int iOleDbDriverServedKinds(const wchar_t* kind)
{
    if (!kind)
        return CiMoxelOleDbEngine::dsNone;
    // Worked out anew on each call, so the answer follows the latest probe. Before the first one
    // the flags are false, and only the kinds that need no row can give bits.
    const Served s = classify();
    int value = 0;
    // The masks are joined by "or", so bits that two providers share count once: the Access ODBC
    // driver (5) and ACE (6) together give 7, and Jet (10) on top gives 15.
    if (same(kind, L"ACCESS")) value = bit(s.accessOdbc, 5) | bit(s.aceOleDb, 6) | bit(s.jetOleDb, 10);
    else if (same(kind, L"EXCEL")) value = bit(s.excelOleDb, 6) | bit(s.excelOdbc, 5);
    else if (same(kind, L"DBASE")) value = bit(s.dbaseOdbc, 5) | bit(s.dbaseOleDb, 2);
    else if (same(kind, L"SDF")) value = bit(s.sqlServerCe, 2);
    else if (same(kind, L"UDL") || same(kind, L"_UDL")) value = CiMoxelOleDbEngine::dsDataLink;
    else if (same(kind, L"SQLITE")) value = bit(s.sqliteOdbc, 1);
    else if (same(kind, L"_MSSQL")) value = bit(s.sqlServerOdbc, 1) | bit(s.sqlServerOleDb, 2);
    else if (same(kind, L"_AZURE")) value = bit(s.nativeClientOdbc, 0x21);
    else if (same(kind, L"_SP")) value = bit(s.aceOleDb, 6);
    else if (same(kind, L"_MYSQL")) value = bit(s.mysqlOdbc, 1);
    else if (same(kind, L"_POSTGRE")) value = bit(s.postgreOdbc, 1);
    else if (same(kind, L"_ORACLE")) value = bit(s.oracleOdbc, 1) | bit(s.oracleOleDb, 2);
    else if (same(kind, L"_ODBC")) value = CiMoxelOleDbEngine::dsOdbc;
    else if (same(kind, L"TXT") || same(kind, L"BIN") || same(kind, L"HTM"))
        value = bit(CRuntimeClass::FromName(L"CiMoxelAgentDesktop") != nullptr, CiMoxelOleDbEngine::dsDesktopAgent);
    return value;
}
