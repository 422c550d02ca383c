// Detecting the database product of a data source or connection string, and the SQL dialect that
// follows from it. The product is taken from what the source itself answers (DBMS name, version,
// driver), the connection string and, where they are registered, the ODBC registry entries.
#include "iOleDbProvider.h"

#include "COXRegistryItem.h"
#include "OleDbConnectText.h"
#include "OleDbPropAccess.h"
#include "OleDbServices.h"
#include "OleDbTypeArrays.h"

#include <algorithm>
#include <cwchar>

// These statics describe one data source at a time for the whole process. Set rewrites them, and
// the initial values here agree with the ones Clear puts back, so a change to a default has to be
// made in both places.
bool iOleDbProvider::m_bset = false;
bool iOleDbProvider::m_bInitialized = false;
bool iOleDbProvider::m_bAccess = false;
bool iOleDbProvider::m_bACE = false;
bool iOleDbProvider::m_bExcel = false;
bool iOleDbProvider::m_bSharePoint = false;
bool iOleDbProvider::m_bVfp = false;
bool iOleDbProvider::m_bVfpDbc = false;
bool iOleDbProvider::m_bMsSql = false;
bool iOleDbProvider::m_bMsSqlCe = false;
bool iOleDbProvider::m_bMsSqlNative = false;
bool iOleDbProvider::m_bMsSqlAzure = false;
bool iOleDbProvider::m_bMySql = false;
bool iOleDbProvider::m_bPostgre = false;
bool iOleDbProvider::m_bSQLite = false;
// A number in spite of its prefix: 2 or 3, of use only while m_bSQLite is true.
int iOleDbProvider::m_bSQLiteVer = 2;
bool iOleDbProvider::m_bOracle = false;
bool iOleDbProvider::m_bOracleDriver = false;
bool iOleDbProvider::m_bOdbc = false;
bool iOleDbProvider::m_bOsp = false;
bool iOleDbProvider::m_bUnknownDbms = false;
bool iOleDbProvider::m_bSearch = false;

CString iOleDbProvider::m_sDBMS;
CString iOleDbProvider::m_sDBMSDisplay;
CString iOleDbProvider::m_sTitle;
CString iOleDbProvider::m_sDRIVER;
CString iOleDbProvider::m_sSERVER;
CString iOleDbProvider::m_sDATABASE;
CString iOleDbProvider::m_sDATASOURCE;
CString iOleDbProvider::m_sPROVIDERSTRING;
CString iOleDbProvider::m_sUserid;
bool iOleDbProvider::m_bPw = false;
bool iOleDbProvider::m_bReadonly = false;
bool iOleDbProvider::m_bNamedColumns = true;
bool iOleDbProvider::m_bAllText = false;

// The starting dialect. dialect() changes only what differs for the detected product, so a product
// without a rule of its own keeps these values.
CString iOleDbProvider::m_sQuoteIdOpen = L"[";
CString iOleDbProvider::m_sQuoteIdClose = L"]";
CString iOleDbProvider::m_sStrcat = L"+";
CString iOleDbProvider::m_sStrcatfunc;
CString iOleDbProvider::m_sChar = L"CHAR";
bool iOleDbProvider::m_bSlashEscape = true;
bool iOleDbProvider::m_bSqlColumnIdBracketProvider = true;
CString iOleDbProvider::m_sRecno = L"ROWNUM";
CString iOleDbProvider::m_sSequence = L"DEFAULT";
CString iOleDbProvider::m_sSequenceStart = L"1";
CString iOleDbProvider::m_sSequenceUsedCol;
CString iOleDbProvider::m_sDefaultString;
CString iOleDbProvider::m_sDefaultCurrentDate;
CString iOleDbProvider::m_sDefaultCurrentTime;
CString iOleDbProvider::m_sDefaultCurrentTimestamp;
CString iOleDbProvider::m_sDefaultCurrentTimeStampOffset;
bool iOleDbProvider::m_bAppendNull = false;
bool iOleDbProvider::m_bSimpleProvider = false;

namespace {

const wchar_t kAzureSuffix[] = L".database.windows.net";

// The COM identity of the data source the current facts were detected from (compared only, never
// called, so no reference is held); null after a detection from a connection string or a Clear.
IUnknown* g_detectedFrom = nullptr;

// COM promises the same IUnknown pointer for an object whichever interface is asked, so two
// results can be compared to tell whether they mean one object. The reference is given back at
// once; the pointer must not be called through.
IUnknown* sourceIdentity(IUnknown* dataSource)
{
    IUnknown* identity = nullptr;
    if (!dataSource || FAILED(dataSource->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
        return nullptr;
    identity->Release();
    return identity;
}

bool has(const CString& text, const wchar_t* part)
{
    return oledbconn::containsNoCase(text, part);
}

bool startsWith(const CString& text, const wchar_t* prefix)
{
    const int n = static_cast<int>(wcslen(prefix));
    return text.GetLength() >= n && text.Left(n).CompareNoCase(prefix) == 0;
}

// Returns a reference to one of its arguments, so it must not outlive them. Nested calls give a
// chain of fallbacks, the leftmost non-empty text winning.
const CString& firstOf(const CString& a, const CString& b)
{
    return a.IsEmpty() ? b : a;
}

// Accepts both separators. In "C:\db/x.mdb" they stand at 2 and 5, so Mid(6) gives "x.mdb". With
// no separator both searches give -1 and the whole text comes back; a path ending in a separator
// gives an empty text.
CString fileNamePart(const CString& path)
{
    const int cut = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    return path.Mid(cut + 1);
}

// Drops the found or not found answer, so a missing key and an empty value look alike to callers.
// isOdbcString needs that answer and calls oledbconn::value itself.
CString keyValue(const CString& text, const wchar_t* key)
{
    CString value;
    oledbconn::value(text, key, &value);
    return value;
}

// What Set gathers before it applies its rules.
struct Facts {
    CString provider;        // provider identifier (ProgID or class id)
    CString providerString;
    CString user, password, dataSource, catalog, server, database, driver;
    CString dbmsName, dbmsVersion, driverFile; // as the source reports them
    long mode = 0;
    bool persist = false;
    bool readonly = false;
};

// Collects the facts from a live data source through its properties. What the source does not
// report stays empty, and later steps fill the gaps from the provider string or the registry.
void fromDataSource(IUnknown* source, Facts* f)
{
    f->provider = oledbprop::classId(source);
    f->providerString = oledbprop::text(source, DBPROPSET_DBINIT, DBPROP_INIT_PROVIDERSTRING);
    f->user = oledbprop::text(source, DBPROPSET_DATASOURCEINFO, DBPROP_USERNAME);
    if (f->user.IsEmpty()) f->user = oledbprop::text(source, DBPROPSET_DBINIT, DBPROP_AUTH_USERID);
    f->password = oledbprop::text(source, DBPROPSET_DBINIT, DBPROP_AUTH_PASSWORD);
    oledbprop::integer(source, DBPROPSET_DBINIT, DBPROP_INIT_MODE, &f->mode);
    f->dataSource = oledbprop::text(source, DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE);
    f->catalog = oledbprop::text(source, DBPROPSET_DBINIT, DBPROP_INIT_CATALOG);
    oledbprop::boolean(source, DBPROPSET_DBINIT, DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO, &f->persist);
    VARIANT name;
    // Reading the DBMS name serves as the test for an initialised source, because the data source
    // information properties are generally answered only after initialisation. The value is
    // dropped here and read again as text below.
    iOleDbProvider::m_bInitialized = oledbprop::get(source, DBPROPSET_DATASOURCEINFO, DBPROP_DBMSNAME, &name);
    VariantClear(&name);
    if (iOleDbProvider::m_bInitialized) {
        f->dbmsName = oledbprop::text(source, DBPROPSET_DATASOURCEINFO, DBPROP_DBMSNAME);
        f->dbmsVersion = oledbprop::text(source, DBPROPSET_DATASOURCEINFO, DBPROP_DBMSVER);
        f->driverFile = oledbprop::text(source, DBPROPSET_DATASOURCEINFO, DBPROP_PROVIDERNAME);
        oledbprop::boolean(source, DBPROPSET_DATASOURCEINFO, DBPROP_DATASOURCEREADONLY, &f->readonly);
    }
    // An ODBC source may name its DSN only inside the provider string. odbcRules needs it as the
    // key for its registry lookups.
    if (f->dataSource.IsEmpty()) f->dataSource = keyValue(f->providerString, L"DSN");
}

// Whether a string names an ODBC driver or data source by its own keys.
bool isOdbcString(const CString& text)
{
    CString unused;
    return oledbconn::value(text, L"DRIVER", &unused) || oledbconn::value(text, L"DSN", &unused) ||
           oledbconn::value(text, L"FILEDSN", &unused);
}

void fromConnectString(const CString& text, Facts* f)
{
    f->provider = keyValue(text, L"PROVIDER");
    // MSDASQL is the OLE DB provider for ODBC, so a string that names no provider is treated as
    // ODBC: providerRules raises m_bOdbc for it.
    if (f->provider.IsEmpty()) f->provider = L"MSDASQL";
    f->dataSource = keyValue(text, L"DATA SOURCE");
    if (f->dataSource.IsEmpty()) f->dataSource = keyValue(text, L"DSN");
    f->server = keyValue(text, L"SERVER");
    f->password = keyValue(text, L"PASSWORD");
    f->user = keyValue(text, L"UID");
    if (f->user.IsEmpty()) f->user = keyValue(text, L"User ID");
    const CString mode = keyValue(text, L"MODE");
    // The numbers are DB_MODE_READ (1) and DB_MODE_SHARE_DENY_WRITE (8), which Set tests for
    // read-only. "Share Deny Write" contains "DENY W" and gives 8; "ReadWrite" matches neither
    // test and gives 0.
    f->mode = mode.CompareNoCase(L"READ") == 0 ? 1 : has(mode, L"DENY W") ? 8 : 0;
    f->providerString = keyValue(text, L"EXTENDED PROPERTIES");
    // A plain ODBC string (no provider named) is its own provider string: it names a driver or a data
    // source by DRIVER, DSN or FILEDSN, in any place, not only by a DRIVER key first.
    const bool plainOdbc = keyValue(text, L"PROVIDER").IsEmpty() && isOdbcString(text);
    if (f->providerString.IsEmpty() && (startsWith(text, L"DRIVER") || plainOdbc)) f->providerString = text;
    // Either form ("False" or "\"False\""): OLE DB writes it both ways.
    f->persist = !oledbconn::isNo(keyValue(text, L"PERSIST SECURITY INFO"));
}

// Runs after either way of gathering facts. A user or password already found is kept and only a
// missing one is taken from here, while driver, server and database are read from this string.
void fromProviderString(Facts* f)
{
    const CString& ps = f->providerString;
    if (ps.IsEmpty()) return;
    f->driver = keyValue(ps, L"DRIVER");
    // ODBC strings put driver names in braces. "{SQL Server}" becomes "SQL Server", the form under
    // which the registry lists the driver.
    f->driver.Remove(L'{');
    f->driver.Remove(L'}');
    f->server = keyValue(ps, L"SERVER");
    f->database = keyValue(ps, L"DATABASE");
    // Drivers for file databases name their file with DBQ instead of DATABASE.
    if (f->database.IsEmpty()) f->database = keyValue(ps, L"DBQ");
    if (f->password.IsEmpty()) {
        f->password = keyValue(ps, L"PWD");
        // A password written in the string itself counts as kept, so m_bPw becomes true for it in
        // texts().
        if (!f->password.IsEmpty()) f->persist = true;
    }
    if (f->user.IsEmpty()) f->user = keyValue(ps, L"UID");
    const CString readonly = keyValue(ps, L"READONLY");
    if (has(readonly, L"F") || has(readonly, L"0")) f->readonly = false;
}

// Raises the flags that follow from the provider's name and returns a label. The rules run in
// order and a later label replaces an earlier one, so the order matters: ACE with "Excel 12.0" in
// its provider string is first "Access", then "Excel". Comparing by prefix lets
// "Microsoft.ACE.OLEDB.12.0" match whatever its version. An unknown provider gives an empty label,
// and texts() falls back to the provider's name.
CString providerRules(const Facts& f)
{
    CString label;
    const CString& p = f.provider;
    const CString& ps = f.providerString;
    if (startsWith(p, L"MICROSOFT.ACE")) {
        iOleDbProvider::m_bACE = iOleDbProvider::m_bAccess = true;
        label = L"Access";
    }
    if (startsWith(p, L"MICROSOFT.JET") && !iOleDbProvider::m_bACE) {
        iOleDbProvider::m_bAccess = true;
        label = L"Access";
    }
    if (iOleDbProvider::m_bACE && has(ps, L"WSS;")) label = L"Sharepoint";
    if (iOleDbProvider::m_bACE && has(ps, L"EXCEL")) label = L"Excel";
    if (startsWith(p, L"VFPOLEDB")) {
        iOleDbProvider::m_bVfp = true;
        iOleDbProvider::m_bAccess = false;
        label = L"dBase";
    }
    const bool ce = startsWith(p, L"MICROSOFT.SQLSERVER.CE");
    // The compact edition raises m_bMsSql as well, so code that means a real server has to test
    // m_bMsSqlCe too, as IsDatabaseServer does. Its label ends up as "SQL Server (CE)".
    if (startsWith(p, L"SQLOLEDB") || startsWith(p, L"SQLNCLI") || ce) {
        iOleDbProvider::m_bMsSql = true;
        label = L"SQL Server";
    }
    if (ce) {
        iOleDbProvider::m_bMsSqlCe = true;
        label += L" (CE)";
    }
    if (startsWith(p, L"SQLNCLI")) {
        iOleDbProvider::m_bMsSql = iOleDbProvider::m_bMsSqlNative = true;
        label = L"SQL Server";
    }
    if (startsWith(p, L"MSDAOSP")) {
        iOleDbProvider::m_bOsp = true;
        label = L"Simple Provider";
    }
    if (startsWith(p, L"ORAOLEDB")) iOleDbProvider::m_bOracleDriver = true;
    // m_bOracle is raised for both Oracle providers; m_bOracleDriver tells ORAOLEDB from MSDAORA.
    if (startsWith(p, L"MSDAORA") || iOleDbProvider::m_bOracleDriver) {
        iOleDbProvider::m_bOracle = true;
        label = L"Oracle";
    }
    if (startsWith(p, L"MSDASQL")) {
        iOleDbProvider::m_bOdbc = true;
        label = L"ODBC";
    }
    if (startsWith(p, L"{F9AE8980-7E52-11D0-8964-00C04FD611D7}")) iOleDbProvider::m_bSearch = true;
    return label;
}

// Needs the flags of providerRules: a workbook is opened through the Access providers, so
// m_bAccess is true at first and is exchanged for m_bExcel here. Without the exchange dialect()
// would choose the Access functions. m_bACE stays as it was.
void excelRules(const Facts& f)
{
    iOleDbProvider::m_bExcel = false;
    if (!iOleDbProvider::m_bAccess || !has(f.providerString, L"Excel ")) return;
    iOleDbProvider::m_bExcel = true;
    iOleDbProvider::m_bAccess = false;
    COXRegistryItem item(L"\\LocalMachine\\SOFTWARE\\Microsoft\\Office\\16.0\\Access Connectivity Engine\\Engines\\Excel\\");
    // One of two ways to m_bAllText; crossFacts raises it for IMEX=1 as well.
    if (item.GetNumberValue(L"TypeGuessRows", 8) == 1) iOleDbProvider::m_bAllText = true;
}

// The ODBC registration of a data source name or driver, as far as the registry holds one.
struct OdbcRegistration {
    CString hitName, description, server, database, driverPath;
};

// Looks name up under one ODBC key. With "LocalMachine", "ODBCINST.INI\\" and a driver called "X",
// the values come from \LocalMachine\SOFTWARE\ODBC\ODBCINST.INI\X\. It counts as a hit only if the
// list key has an entry for the name as well.
bool odbcLookup(const wchar_t* hive, const wchar_t* subKey, const wchar_t* list, const CString& name,
                OdbcRegistration* r, bool descriptionIsName)
{
    if (name.IsEmpty()) return false;
    const CString base = CString(L"\\") + hive + L"\\SOFTWARE\\ODBC\\" + subKey;
    COXRegistryItem listKey(base + list);
    const CString mark = listKey.GetStringValue(name);
    COXRegistryItem key(base + name + L"\\");
    r->server = key.GetStringValue(L"Server");
    r->database = key.GetStringValue(L"Database");
    r->driverPath = key.GetStringValue(L"Driver");
    // The three values above are stored even on a miss; a later lookup with a non-empty name
    // overwrites them.
    if (mark.IsEmpty()) return false;
    r->hitName = name;
    // The data source list holds each source's driver name, which describes the product. The
    // driver list holds only an installed mark, so there the name itself is the description.
    r->description = descriptionIsName ? name : mark;
    return true;
}

// The product the registration (or, with none, the driver's own name) points to.
CString registryGuess(const OdbcRegistration& r, const Facts& f)
{
    // The file path, the registered name, the driver of the string and the driver file reported by
    // the source are searched together, so one telling name is enough. The results are not labels
    // but texts for classifyDbms, which finds them in kDbmsRules.
    const CString names[] = {r.driverPath, r.hitName, f.driver, f.driverFile};
    auto any = [&](const wchar_t* part) {
        for (const CString& n : names)
            if (has(n, part)) return true;
        return false;
    };
    // Has to come before the next test, since "SQLITE3" contains "SQLITE". The digit matters
    // later: isSQLite3 finds it in this text and chooses version 3.
    if (any(L"SQLITE3")) return L"SQLITE3";
    if (any(L"SQLITE")) return L"SQLITE";
    // Description tests come before the driver file test: a registration with this description and
    // an ACEODBC path is DBASE, not ACCESS.
    if (has(r.description, L"Microsoft Access dBASE Driver")) return L"DBASE";
    if (has(r.description, L"Microsoft Excel Driver")) return L"EXCEL";
    if (has(r.driverPath, L"ACEODBC") || has(r.hitName, L"Microsoft Access Driver")) return L"ACCESS";
    if (has(r.driverPath, L"MYODBC") || any(L"MySQL") || any(L"MARIADB") || any(L"MAODBC")) return L"MYSQL";
    if (any(L"PSQLODBC") || any(L"PostgreSQL")) return L"POSTGRE";
    if (has(r.driverPath, L"SQLSRV") || has(r.driverPath, L"SQLNCLI")) return L"MICROSOFT SQL SERVER";
    if (has(r.driverPath, L"SQORA") || has(r.description, L"Oracle")) {
        iOleDbProvider::m_bOracleDriver = true;
        return L"ORACLE";
    }
    // No guess: odbcRules then goes by the DBMS name the source reported.
    return CString();
}

// SQLite 3 whenever the version or the driver says so: its syntax differs from SQLite 2's.
bool isSQLite3(const CString& dbmsText, const Facts& f)
{
    // _wtoi reads the leading number only: "3.39.2" gives 3 and an empty version gives 0, so
    // without a version the names decide.
    return has(dbmsText, L"SQLITE3") || has(f.driver, L"SQLITE3") || has(f.driverFile, L"SQLITE3") ||
           _wtoi(f.dbmsVersion) >= 3;
}

// The DBMS texts the ODBC rules recognise, first match wins: flags raised and the label.
struct DbmsRule {
    const wchar_t* part;   // contained in the DBMS text, ignoring case
    bool exact;            // the whole text instead
    bool* flag;
    bool* flag2;           // or null
    const wchar_t* label;
};

// Each entry points at the static flags, so a match writes straight into iOleDbProvider. Order
// decides where texts overlap: "SQL Server Native Client" must meet the native rule before the
// general one. The general rule wants the whole text, so a longer name that merely contains
// "Microsoft SQL Server" is not taken for it.
const DbmsRule kDbmsRules[] = {
    {L"SQLNCLI", false, &iOleDbProvider::m_bMsSqlNative, &iOleDbProvider::m_bMsSql, L"SQL Server"},
    {L"SQL SERVER NATIVE", false, &iOleDbProvider::m_bMsSqlNative, &iOleDbProvider::m_bMsSql, L"SQL Server"},
    {L"MICROSOFT SQL SERVER", true, &iOleDbProvider::m_bMsSql, nullptr, L"SQL Server"},
    {L"MYSQL", false, &iOleDbProvider::m_bMySql, nullptr, L"MySQL"},
    {L"MARIADB", false, &iOleDbProvider::m_bMySql, nullptr, L"MariaDB"},
    {L"EXCEL", false, &iOleDbProvider::m_bExcel, nullptr, L"Excel"},
    {L"POSTGRE", false, &iOleDbProvider::m_bPostgre, nullptr, L"PostgreSQL"},
    {L"SQLITE", false, &iOleDbProvider::m_bSQLite, nullptr, L"SQLite"},
    {L"ORACLE", false, &iOleDbProvider::m_bOracle, &iOleDbProvider::m_bOracleDriver, L"Oracle"},
    {L"DBASE", false, &iOleDbProvider::m_bVfp, nullptr, L"dBase"},
    {L"ACCESS", false, &iOleDbProvider::m_bAccess, nullptr, L"Access"},
};

CString classifyDbms(const CString& text, const Facts& f)
{
    for (const DbmsRule& rule : kDbmsRules) {
        if (rule.exact ? text.CompareNoCase(rule.part) != 0 : !has(text, rule.part)) continue;
        *rule.flag = true;
        if (rule.flag2) *rule.flag2 = true;
        // The version is settled here because both the matched text and the gathered facts are at
        // hand.
        if (iOleDbProvider::m_bSQLite) iOleDbProvider::m_bSQLiteVer = isSQLite3(text, f) ? 3 : 2;
        return rule.label;
    }
    // No rule matched: the source is still usable as plain ODBC, with the default dialect and
    // m_bUnknownDbms raised.
    iOleDbProvider::m_bUnknownDbms = true;
    return L"ODBC";
}

// ODBC: the product from the source's answers, the registry and the driver; returns the label.
CString odbcRules(Facts* f, CString* guess)
{
    OdbcRegistration r;
    // The registry is read only while the name, server or database is still open. Otherwise r
    // stays empty and the guess rests on the driver names in f.
    if (f->dbmsName.IsEmpty() || f->server.IsEmpty() || f->database.IsEmpty()) {
        // The user's data sources go before the machine's, as in ODBC itself. The driver list is
        // tried last, by driver name, for strings without a registered data source.
        if (!odbcLookup(L"CurrentUser", L"ODBC.INI\\", L"ODBC DATA SOURCES\\", f->dataSource, &r, false) &&
            !odbcLookup(L"LocalMachine", L"ODBC.INI\\", L"ODBC DATA SOURCES\\", f->dataSource, &r, false))
            odbcLookup(L"LocalMachine", L"ODBCINST.INI\\", L"ODBC DRIVERS\\", f->driver, &r, true);
    }
    *guess = registryGuess(r, *f);
    if (f->server.IsEmpty()) f->server = r.server;
    if (f->database.IsEmpty()) f->database = r.database;
    const CString driverFile = fileNamePart(r.driverPath);
    // The registered driver file replaces the reported one, cut from its full path to the file
    // name.
    if (!driverFile.IsEmpty()) f->driverFile = driverFile;
    // The guess outranks the reported name for flags and label, whereas texts() prefers the
    // reported name for m_sDBMS. With the guess "MYSQL" and the reported name "MariaDB", the label
    // is "MySQL" and m_sDBMS is "MariaDB".
    CString dbms = firstOf(*guess, f->dbmsName);
    // A DBMS name read as ANSI through a wide call: "S\0Q\0L..." shows as "S?".
    if (dbms.GetLength() >= 2 && dbms[0] == L'S' && dbms[1] == L'?') dbms = L"SQLITE3";
    const CString label = classifyDbms(dbms, *f);
    if (has(f->driverFile, L"ACE")) iOleDbProvider::m_bACE = true;
    return label;
}

// Rules that combine a product flag with the gathered texts. They have to run after providerRules
// and odbcRules or excelRules, when the product flags are settled.
void crossFacts(const Facts& f)
{
    using P = iOleDbProvider;
    if (P::m_bMsSql && (has(f.dataSource, kAzureSuffix) || has(f.server, kAzureSuffix))) P::m_bMsSqlAzure = true;
    if (P::m_bExcel) {
        if (has(f.providerString, L"HDR=NO")) P::m_bNamedColumns = false;
        if (has(f.providerString, L"IMEX=1")) P::m_bAllText = true;
    }
    if (P::m_bACE && has(f.providerString, L"WSS;")) P::m_bSharePoint = true;
}

// Fills the public texts, mostly from the first non-empty candidate. Runs after the rules, since
// odbcRules may still complete server, database and driver file.
void texts(const Facts& f, const CString& guess, const CString& label)
{
    using P = iOleDbProvider;
    P::m_sDBMS = firstOf(firstOf(f.dbmsName, guess), firstOf(label, f.provider));
    P::m_sDBMSDisplay = P::m_sDBMS;
    P::m_sDRIVER = firstOf(f.driverFile, f.provider);
    P::m_sSERVER = firstOf(f.server, f.dataSource);
    P::m_sDATABASE = firstOf(f.catalog, f.database);
    P::m_sDATASOURCE = f.dataSource;
    P::m_sPROVIDERSTRING = f.providerString;
    // The closing semicolon lets a further key be appended directly.
    if (!P::m_sPROVIDERSTRING.IsEmpty() && P::m_sPROVIDERSTRING.Right(1) != L";") P::m_sPROVIDERSTRING += L";";
    P::m_sUserid = f.user;
    // True only if there is a password and it may be kept; one that may not be kept counts as
    // none.
    P::m_bPw = !f.password.IsEmpty() && f.persist;

    // The title is worked out on copies, so m_sDATABASE keeps "master" for IsDatabaseServer.
    // "master" tells the user nothing, so the server is shown instead:
    // "tcp:shop.database.windows.net" becomes "shop". A database "C:\data\stock.mdb" becomes
    // "stock.mdb" in the last step, and a title ending in a separator stays whole.
    CString database = P::m_sDATABASE;
    if (P::m_bMsSql && database.CompareNoCase(L"master") == 0) database.Empty();
    CString server = P::m_sSERVER;
    server.Replace(L"tcp:", L"");
    server.Replace(kAzureSuffix, L"");
    P::m_sTitle = firstOf(firstOf(database, server), firstOf(label, P::m_sDBMSDisplay));
    const CString file = fileNamePart(P::m_sTitle);
    if (!file.IsEmpty()) P::m_sTitle = file;
}

// Sets the SQL pieces for the detected product. It relies on Clear for the starting values and on
// settled flags; the blocks run in sequence, so where two flags are true the later block wins.
void dialect()
{
    using P = iOleDbProvider;
    P::m_sDefaultString = L"'Value'";
    P::m_sDefaultCurrentDate = L"CURRENT_DATE";
    P::m_sDefaultCurrentTime = L"CURRENT_TIME";
    P::m_sDefaultCurrentTimestamp = L"CURRENT_TIMESTAMP";
    P::m_sDefaultCurrentTimeStampOffset = L"CURRENT_TIMESTAMPOFFSET";
    if (P::m_bAccess) {
        P::m_sDefaultCurrentDate = L"DATE()";
        P::m_sDefaultCurrentTime = L"TIME()";
        P::m_sDefaultCurrentTimestamp = L"NOW()";
        P::m_sChar = L"CHR";
    }
    if (P::m_bVfp) {
        P::m_sDefaultCurrentDate = L"DATE()";
        P::m_sDefaultCurrentTimestamp = L"DATETIME()";
        P::m_sChar = L"CHR";
        P::m_bSqlColumnIdBracketProvider = false;
        P::m_sRecno = L"RECNO()";
    }
    if (P::m_bMsSql) {
        P::m_sDefaultCurrentDate = L"GETDATE()";
        P::m_sDefaultCurrentTime = L"CURRENT_TIMESTAMP";
        P::m_sDefaultCurrentTimeStampOffset = L"SYSDATETIMEOFFSET()";
    }
    if (P::m_bMySql) {
        P::m_sDefaultCurrentDate = L"CURDATE()";
        P::m_sDefaultCurrentTime = L"CURTIME()";
        P::m_sDefaultCurrentTimestamp = L"NOW()";
    }
    if (P::m_bPostgre) {
        // Standard SQL quoting with double quotes in place of brackets, and || for joining texts.
        P::m_sQuoteIdOpen = P::m_sQuoteIdClose = L"\"";
        P::m_sStrcat = L"||";
        P::m_sChar = L"CHR";
    }
    if (P::m_bMySql) {
        P::m_sQuoteIdOpen = P::m_sQuoteIdClose = L"`";
        // MySQL joins texts with a function, not an operator: CONCAT goes in front and the
        // separator becomes a comma, as in CONCAT(a, b).
        P::m_sStrcat = L", ";
        P::m_sStrcatfunc = L"CONCAT";
    }
    if (P::m_bMsSql || P::m_bAccess || P::m_bVfp) P::m_bSlashEscape = false;
    if (P::m_bOracle) {
        P::m_sQuoteIdOpen = P::m_sQuoteIdClose = L"\"";
        P::m_sChar = L"CHR";
        P::m_sStrcat = L"||";
    }
    if (P::m_bSQLite) {
        P::m_sRecno = L"rowid";
        P::m_sStrcat = L"||";
    }
}

} // namespace

// Detects the product anew and replaces all earlier facts. The connection string is read only when
// dataSource is null, and a null string counts as empty. The steps build on each other: facts,
// provider rules, ODBC or Excel rules, then texts and dialect.
void iOleDbProvider::Set(IUnknown* dataSource, const wchar_t* connectString)
{
    // The rules mostly raise flags and seldom lower them, so flags left from the previous source
    // would mix two products.
    Clear();
    Facts f;
    if (dataSource) {
        fromDataSource(dataSource, &f);
    } else {
        fromConnectString(connectString ? connectString : L"", &f);
    }
    fromProviderString(&f);
    CString label = providerRules(f);
    CString guess;
    if (m_bOdbc) {
        label = odbcRules(&f, &guess);
    } else {
        // Only for the Access providers. Over ODBC, Excel is recognised by kDbmsRules instead.
        excelRules(f);
    }
    crossFacts(f);
    texts(f, guess, label);
    dialect();
    oledbtypes::installProviderTypes();
    m_bSimpleProvider = m_bOsp;
    // Read-only by the open mode or by the source's own report, whichever says so.
    m_bReadonly = f.mode == DB_MODE_READ || f.mode == DB_MODE_SHARE_DENY_WRITE || f.readonly;
    m_bAppendNull = m_bAccess || m_bVfp;
    m_bset = true;
    // Stays null after a detection from a string, so speakDialectOf detects again from the first
    // real source it is given.
    g_detectedFrom = sourceIdentity(dataSource);
}

void iOleDbProvider::Clear()
{
    m_bset = m_bInitialized = false;
    m_bAccess = m_bACE = m_bExcel = m_bSharePoint = m_bVfp = m_bVfpDbc = false;
    m_bMsSql = m_bMsSqlCe = m_bMsSqlNative = m_bMsSqlAzure = false;
    m_bMySql = m_bPostgre = m_bSQLite = m_bOracle = m_bOracleDriver = false;
    m_bOdbc = m_bOsp = m_bUnknownDbms = m_bSearch = false;
    m_bSQLiteVer = 2;
    m_sDBMS.Empty();
    m_sTitle.Empty();
    m_sSERVER.Empty();
    m_sDATABASE.Empty();
    m_sDATASOURCE.Empty();
    m_sPROVIDERSTRING.Empty();
    m_sUserid.Empty();
    m_bPw = m_bReadonly = m_bAllText = false;
    m_bNamedColumns = true;
    m_sQuoteIdOpen = L"[";
    m_sQuoteIdClose = L"]";
    m_sStrcat = L"+";
    m_sStrcatfunc.Empty();
    m_sChar = L"CHAR";
    m_bSlashEscape = true;
    m_bSqlColumnIdBracketProvider = true;
    m_sRecno = L"ROWNUM";
    m_sSequence = L"DEFAULT";
    m_sSequenceStart = L"1";
    m_sSequenceUsedCol.Empty();
    m_sDefaultString.Empty();
    m_sDefaultCurrentDate.Empty();
    m_sDefaultCurrentTime.Empty();
    m_sDefaultCurrentTimestamp.Empty();
    m_bAppendNull = m_bSimpleProvider = false;
    // Only the pointer is dropped; nothing is freed here.
    m_pProviderTypes = nullptr;
    m_sProviderTypesBestMatch.Empty();
    g_detectedFrom = nullptr;
}

bool iOleDbProvider::IsSet()
{
    return m_bset;
}

// True for server products, false for file databases and SQL Server CE. atServerRoot may be null;
// otherwise it is always written, and becomes true when no database is chosen or only the
// product's default one, such as "postgres" or "master".
bool iOleDbProvider::IsDatabaseServer(bool* atServerRoot)
{
    if (atServerRoot) *atServerRoot = false;
    if (m_bMsSqlCe || !(m_bMsSql || m_bMySql || m_bOracle || m_bPostgre)) return false;
    if (atServerRoot) {
        const CString& db = m_sDATABASE;
        *atServerRoot = db.IsEmpty() || (m_bPostgre && db.CompareNoCase(L"postgres") == 0) ||
                        (m_bMsSql && db.CompareNoCase(L"master") == 0) ||
                        (m_bMySql && db.CompareNoCase(L"root") == 0);
    }
    return true;
}

bool iOleDbProvider::IsQueryUpdatable()
{
    return !m_bMsSqlCe && !m_bSQLite;
}

// Detects only if nothing is set yet. Otherwise both arguments are ignored and the title is that
// of the source detected before.
CString iOleDbDisplayName(IUnknown* dataSource, const wchar_t* connectString)
{
    if (!iOleDbProvider::IsSet()) iOleDbProvider::Set(dataSource, connectString);
    return iOleDbProvider::m_sTitle;
}

// Makes the static facts match dataSource before SQL is written for it. Unlike iOleDbDisplayName
// it detects again when the source is another one; for the same source it returns without reading
// any properties, and for null it keeps the present facts.
void oledbsvc::speakDialectOf(IUnknown* dataSource)
{
    if (dataSource && (!iOleDbProvider::IsSet() || sourceIdentity(dataSource) != g_detectedFrom))
        iOleDbProvider::Set(dataSource, nullptr);
}
