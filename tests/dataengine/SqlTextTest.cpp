// The data engine's SQL text: which product a connection is, names and values written as SQL for
// each product, and connection strings shown or stored without their passwords.
#include <gtest/gtest.h>

#include "FakeDataSource.h"
#include "iOleDbProvider.h"
#include "kvmodal.h"

#include <string>

namespace {

using P = iOleDbProvider;

// Lets the assertions compare contents with a wide literal and print both sides when they differ.
std::wstring w(const CString& s)
{
    return std::wstring(s.GetString());
}

// One connection string per product, as the data-link dialogs and the installed drivers write them.
const wchar_t* const kSqlServer = L"Provider=SQLOLEDB.1;Data Source=srv;User ID=sa";
const wchar_t* const kAccess = L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\db\\parts.mdb";
const wchar_t* const kOracle = L"Provider=OraOLEDB.Oracle.1;Data Source=orcl;User ID=scott";
const wchar_t* const kMariaDb = L"DRIVER={MariaDB Unicode};SERVER=127.0.0.1;DATABASE=kv;UID=kv";
const wchar_t* const kPostgre = L"DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=5432;DATABASE=kv;UID=kv";
const wchar_t* const kSqlite = L"DRIVER={SQLite3};DATABASE=C:\\data\\parts.db";
const wchar_t* const kVfp = L"Provider=VFPOLEDB.1;Data Source=C:\\data\\";

// Settings as the test sets them, put back afterwards.
class SqlText : public ::testing::Test {
protected:
    // The provider's settings are static and shared by all tests, so they are saved first and then
    // set to a known start: table quoting off, column quoting on, preferred case off, passwords
    // never saved. Tests that need something else change it after this.
    void SetUp() override
    {
        m_saved = {P::m_bSqlTableIdBracketSettings, P::m_bSqlColumnIdBracketSettings, P::m_bSqlPreferCaseSettings,
                   P::m_bDefaultSchemaOnly, P::m_fSavePasswords};
        settings(false, true, false);
        P::m_bDefaultSchemaOnly = false;
        P::m_fSavePasswords = 0;
        KvModal::Install();
    }
    // Besides the settings, the detection itself is static; Clear drops it so that the next test
    // does not start with this one's product.
    void TearDown() override
    {
        KvModal::Remove();
        settings(m_saved.table, m_saved.column, m_saved.preferCase);
        P::m_bDefaultSchemaOnly = m_saved.schemaOnly;
        P::m_fSavePasswords = m_saved.savePasswords;
        P::Clear();
    }
    // The order is table, column, preferred case. Three bools in a row are easy to swap, and the
    // case tables below list them in the same order.
    static void settings(bool table, bool column, bool preferCase)
    {
        P::m_bSqlTableIdBracketSettings = table;
        P::m_bSqlColumnIdBracketSettings = column;
        P::m_bSqlPreferCaseSettings = preferCase;
    }
    // The texts of the message boxes shown so far.
    static std::wstring boxes()
    {
        // The texts are joined without a separator, which is enough for searching them or for
        // printing them with a failure.
        std::wstring all;
        for (int i = 0; i < KvModal::GetCount(); i++) all += w(KvModal::GetRecord(i).text);
        return all;
    }

private:
    // SetUp fills this by position, so the order of the members must match its braced list: four
    // bools, then the password policy.
    struct {
        bool table, column, preferCase, schemaOnly;
        int savePasswords;
    } m_saved{};
};

// ---- Detection -------------------------------------------------------------------------------------

TEST_F(SqlText, ProductsFromConnectionStrings)
{
    // Exactly one product flag is true in each row, with unknown standing in when no product is
    // recognised; odbc is independent of them. The title comes from the data source: a file path
    // is cut to its last part (C:\db\parts.mdb gives parts.mdb), a folder ending in a backslash
    // stays whole, an ODBC string gives its database or DSN, and an empty string gives ODBC.
    struct {
        const char* what;
        const wchar_t* connect;
        bool odbc, msSql, mySql, postgre, sqlite, oracle, access, vfp, unknown;
        const wchar_t* quote;
        const wchar_t* title;
    } cases[] = {
        {"SQL Server", kSqlServer, false, true, false, false, false, false, false, false, false, L"[", L"srv"},
        {"Access, title is the file", kAccess, false, false, false, false, false, false, true, false, false, L"[", L"parts.mdb"},
        {"Oracle provider", kOracle, false, false, false, false, false, true, false, false, false, L"\"", L"orcl"},
        {"MariaDB under the MySQL dialect", kMariaDb, true, false, true, false, false, false, false, false, false, L"`", L"kv"},
        {"PostgreSQL driver", kPostgre, true, false, false, true, false, false, false, false, false, L"\"", L"kv"},
        {"SQLite 3 driver", kSqlite, true, false, false, false, true, false, false, false, false, L"[", L"parts.db"},
        {"Visual FoxPro", kVfp, false, false, false, false, false, false, false, true, false, L"[", L"C:\\data\\"},
        {"nothing: ODBC of no known product", L"", true, false, false, false, false, false, false, false, true, L"[", L"ODBC"},
        {"an unknown driver", L"DRIVER={Acme};DATABASE=x", true, false, false, false, false, false, false, false, true, L"[", L"x"},
        {"a driver named after other keys", L"DATABASE=C:\\data\\parts.db;DRIVER={SQLite3}", true, false, false, false,
         true, false, false, false, false, L"[", L"parts.db"},
        {"a data source name", L"UID=kv;DSN=warehouse;PWD=pw", true, false, false, false, false, false, false, false, true,
         L"[", L"warehouse"},
    };
    // There is no Clear between the rows, so each Set must also undo what the previous one found;
    // a flag left over from the row before fails here.
    for (const auto& c : cases) {
        P::Set(nullptr, c.connect);
        EXPECT_TRUE(P::IsSet()) << c.what;
        EXPECT_EQ(c.odbc, P::m_bOdbc) << c.what;
        EXPECT_EQ(c.msSql, P::m_bMsSql) << c.what;
        EXPECT_EQ(c.mySql, P::m_bMySql) << c.what;
        EXPECT_EQ(c.postgre, P::m_bPostgre) << c.what;
        EXPECT_EQ(c.sqlite, P::m_bSQLite) << c.what;
        EXPECT_EQ(c.oracle, P::m_bOracle) << c.what;
        EXPECT_EQ(c.access, P::m_bAccess) << c.what;
        EXPECT_EQ(c.vfp, P::m_bVfp) << c.what;
        EXPECT_EQ(c.unknown, P::m_bUnknownDbms) << c.what;
        EXPECT_EQ(std::wstring(c.quote), w(P::m_sQuoteIdOpen)) << c.what;
        EXPECT_EQ(std::wstring(c.title), w(P::m_sTitle)) << c.what;
    }
    // The whole ODBC string is the provider string, closed with ";"; SQLite 3 is never taken for 2.
    P::Set(nullptr, kSqlite);
    // The driver is called SQLite3 and no server has answered yet, so the version can only come
    // from the string.
    EXPECT_EQ(3, P::m_bSQLiteVer);
    EXPECT_EQ(std::wstring(kSqlite) + L";", w(P::m_sPROVIDERSTRING));
    EXPECT_EQ(L"||", w(P::m_sStrcat));
    EXPECT_FALSE(P::IsQueryUpdatable());
    // An ODBC string without a leading DRIVER key is read as one all the same: its password is known.
    P::Set(nullptr, L"UID=kv;DSN=warehouse;PWD=pw");
    // The DSN form names no product, yet its user and password are picked up and the string is
    // passed on whole, with the closing semicolon added.
    EXPECT_TRUE(P::m_bPw);
    EXPECT_EQ(L"kv", w(P::m_sUserid));
    EXPECT_EQ(L"UID=kv;DSN=warehouse;PWD=pw;", w(P::m_sPROVIDERSTRING));
}

TEST_F(SqlText, ConnectionFactsAndClear)
{
    bool root = true;
    // The title is the bare server name: the tcp: prefix and everything from the first dot on are
    // cut, leaving acme.
    P::Set(nullptr, L"Provider=SQLNCLI11;Server=tcp:acme.database.windows.net;Data Source=tcp:acme.database.windows.net");
    EXPECT_TRUE(P::m_bMsSqlNative && P::m_bMsSqlAzure);
    EXPECT_EQ(L"acme", w(P::m_sTitle));
    EXPECT_TRUE(P::IsDatabaseServer(&root));
    EXPECT_TRUE(root);
    P::Clear();
    // Clear resets every product flag checked here, and the opening quote is the bracket again,
    // the same as for an unknown product.
    EXPECT_FALSE(P::m_bMsSqlNative || P::m_bMsSql || P::IsSet());
    EXPECT_EQ(L"[", w(P::m_sQuoteIdOpen));

    // The compact edition works on a file, so it is not a database server. The variable root still
    // holds true from the call above, which means that the false expected here must have been
    // written by this call.
    P::Set(nullptr, L"Provider=Microsoft.SQLSERVER.CE.OLEDB.4.0;Data Source=C:\\x\\parts.sdf");
    EXPECT_TRUE(P::m_bMsSqlCe);
    EXPECT_FALSE(P::IsDatabaseServer(&root));
    EXPECT_FALSE(root);

    // The extended properties are one quoted value with semicolons inside, so they must not be
    // split as items of the outer string. The provider alone would suggest Access; the Excel entry
    // in that value decides otherwise.
    P::Set(nullptr, L"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\x\\book.xlsx;"
                    L"Extended Properties=\"Excel 12.0 Xml;HDR=NO;IMEX=1\"");
    EXPECT_TRUE(P::m_bExcel && P::m_bAllText);
    EXPECT_FALSE(P::m_bAccess || P::m_bNamedColumns);

    // Denying write access in Mode is enough to mark the connection read-only.
    P::Set(nullptr, L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\db\\a.mdb;Mode=Share Deny Write");
    EXPECT_TRUE(P::m_bReadonly);

    // Persist Security Info in both of the forms OLE DB writes.
    struct {
        const wchar_t* connect;
        bool pw;
    } persist[] = {
        {L"Provider=SQLOLEDB;Data Source=s;Password=x", true},
        {L"Provider=SQLOLEDB;Data Source=s;Password=x;Persist Security Info=False", false},
        {L"Provider=SQLOLEDB;Data Source=s;Password=x;Persist Security Info=\"False\"", false},
        {L"Provider=SQLOLEDB;Data Source=s;Password=x;Persist Security Info=True", true},
        {L"DRIVER={PostgreSQL Unicode};SERVER=h;PWD=x", true},
    };
    // A password counts as known unless Persist Security Info is False, bare or in quotes; a
    // missing setting leaves it known. SettingConnectString under policy 1 is stricter and keeps a
    // password only when the setting is True.
    for (const auto& c : persist) {
        P::Set(nullptr, c.connect);
        EXPECT_EQ(c.pw, P::m_bPw) << CStringA(c.connect).GetString();
    }
}

// What a data source reports: the product from its own answers, the version deciding SQLite 3.
TEST_F(SqlText, ProductsFromDataSourceAnswers)
{
    // The driver name may be empty and the version then decides alone: 3.46.0 gives 3, 2.8.17
    // gives 2. With the name cut to "S?" and no version at all, the result is still SQLite 3. Rows
    // that are not SQLite expect 2, the value the field has when no SQLite 3 was found.
    struct {
        const char* what;
        const wchar_t* dbms;
        const wchar_t* version;
        const wchar_t* driver;
        bool mySql, postgre, sqlite;
        int sqliteVer;
    } cases[] = {
        {"SQLite 3 by its version", L"SQLite", L"3.40.1", L"sqlite3odbc.dll", false, false, true, 3},
        {"SQLite 3 by version alone", L"SQLite", L"3.46.0", L"", false, false, true, 3},
        {"SQLite 2", L"SQLite", L"2.8.17", L"sqliteodbc.dll", false, false, true, 2},
        {"a name read through the wrong width", L"S?", L"", L"", false, false, true, 3},
        {"MariaDB", L"MariaDB", L"10.11.6-MariaDB", L"maodbc.dll", true, false, false, 2},
        {"PostgreSQL", L"PostgreSQL", L"15.8", L"PSQLODBC35W.DLL", false, true, false, 2},
    };
    for (const auto& c : cases) {
        // The first argument of text() separates the two property sets: false for what the source
        // reports about itself, true for its initialization properties.
        FakeDataSource source(kClsidMsdasql);
        source.text(false, DBPROP_DBMSNAME, c.dbms);
        source.text(false, DBPROP_DBMSVER, c.version);
        source.text(false, DBPROP_PROVIDERNAME, c.driver);
        source.text(true, DBPROP_INIT_DATASOURCE, L"");
        P::Set(source.unknown(), L"Provider=SQLOLEDB");  // a data source makes the string irrelevant
        // This source answers with a product name and counts as initialised; the one after the
        // loop has only initialization properties and does not.
        EXPECT_TRUE(P::m_bInitialized) << c.what;
        EXPECT_TRUE(P::m_bOdbc) << c.what;
        EXPECT_EQ(c.mySql, P::m_bMySql) << c.what;
        EXPECT_EQ(c.postgre, P::m_bPostgre) << c.what;
        EXPECT_EQ(c.sqlite, P::m_bSQLite) << c.what;
        EXPECT_EQ(c.sqliteVer, P::m_bSQLiteVer) << c.what;
        // The string passed to Set names SQL Server, so a true flag here would mean that it had
        // been read in spite of the source.
        EXPECT_FALSE(P::m_bMsSql) << c.what;
    }
    // Not yet initialised: the driver named in the provider string decides.
    FakeDataSource source(kClsidMsdasql);
    // The path uses forward slashes, and the title is still cut to the file name, kv.db.
    source.text(true, DBPROP_INIT_PROVIDERSTRING, L"DRIVER={SQLite3};DATABASE=/srv/kv.db");
    source.text(true, DBPROP_AUTH_USERID, L"kv");
    P::Set(source.unknown(), nullptr);
    EXPECT_FALSE(P::m_bInitialized);
    EXPECT_TRUE(P::m_bSQLite);
    EXPECT_EQ(3, P::m_bSQLiteVer);
    EXPECT_EQ(L"kv.db", w(P::m_sTitle));
    EXPECT_EQ(L"kv", w(P::m_sUserid));
    // Once a detection has run, its title wins and the string argument has no effect.
    EXPECT_EQ(L"kv.db", w(iOleDbDisplayName(nullptr, L"ignored once a detection has run")));
}

TEST_F(SqlText, InitPropertiesFollowTheOdbcString)
{
    // PostgreSQL: the catalog travels in the ODBC string only, quoted when it could end the item.
    FakeDataSource pg(kClsidMsdasql);
    // The catalog parts;x=1 contains a semicolon. Unbraced, x=1 would be read as an item of its
    // own, so it goes to the front of the string as DATABASE={parts;x=1}, and the separate catalog
    // property is then removed.
    pg.text(true, DBPROP_INIT_PROVIDERSTRING, L"DRIVER={PostgreSQL Unicode};SERVER=h");
    pg.text(true, DBPROP_INIT_CATALOG, L"parts;x=1");
    P::Set(pg.unknown(), nullptr);
    P::TweakInitProperties(pg.unknown());
    VARIANT ps = pg.value(true, DBPROP_INIT_PROVIDERSTRING);
    EXPECT_EQ(L"DATABASE={parts;x=1};DRIVER={PostgreSQL Unicode};SERVER=h;", std::wstring(ps.bstrVal));
    // The variant handed out by value() owns a string that the test must free; the comparison
    // above has already copied it.
    VariantClear(&ps);
    EXPECT_FALSE(pg.has(true, DBPROP_INIT_CATALOG));

    // Password policy: dropped when passwords are never saved, persisted when always.
    FakeDataSource src(kClsidMsdasql);
    // The order of the two policies matters: under 2 the password has to survive the first call,
    // or the second, under 0, would have nothing to remove. The persist flag starts as false, so
    // finding it true shows that policy 2 set it.
    src.text(true, DBPROP_AUTH_PASSWORD, L"secret");
    src.boolean(true, DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO, false);
    P::Set(src.unknown(), nullptr);
    P::m_fSavePasswords = 2;
    P::TweakPwProperties(src.unknown(), true, true);
    EXPECT_TRUE(src.has(true, DBPROP_AUTH_PASSWORD));
    VARIANT persist = src.value(true, DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO);
    EXPECT_EQ(VARIANT_TRUE, persist.boolVal);
    P::m_fSavePasswords = 0;
    P::TweakPwProperties(src.unknown(), true, true);
    EXPECT_FALSE(src.has(true, DBPROP_AUTH_PASSWORD));

    // An initialised source is left alone.
    FakeDataSource done(kClsidMsdasql);
    done.text(false, DBPROP_DBMSNAME, L"PostgreSQL");
    done.text(true, DBPROP_INIT_CATALOG, L"parts");
    P::Set(done.unknown(), nullptr);
    // Taken after Set, so that only writes made by the two tweak calls would change the count.
    const int before = done.writes();
    P::TweakInitProperties(done.unknown());
    P::TweakPwProperties(done.unknown(), true, true);
    EXPECT_EQ(before, done.writes());
}

// ---- Identifiers ------------------------------------------------------------------------------------

TEST_F(SqlText, Identifiers)
{
    // A name is quoted when its setting asks for it or when it is not a plain word, and a closing
    // quote inside it is doubled: a]b becomes [a]]b]. Brackets already in the name are treated as
    // part of it. SQLite uses brackets until the name holds a closing one, then double quotes, so
    // x]" becomes "x]""". Preferred case turns PARTS into "parts" on PostgreSQL but keeps
    // MixedCase, and on Oracle scott.emp is split at the dot and each part raised and quoted.
    struct {
        const char* what;
        const wchar_t* connect;
        bool table, column, preferCase;
        const wchar_t* name;
        bool isTable;
        const wchar_t* expected;
    } cases[] = {
        {"blank quoted", kSqlServer, false, true, false, L"Part No", false, L"[Part No]"},
        {"plain quoted by setting", kSqlServer, false, true, false, L"Qty", false, L"[Qty]"},
        {"plain left by setting", kSqlServer, false, false, false, L"Qty", false, L"Qty"},
        {"blank quoted whatever the setting", kSqlServer, false, false, false, L"Part No", false, L"[Part No]"},
        {"closing bracket doubled", kSqlServer, false, false, false, L"a]b", false, L"[a]]b]"},
        {"a name holding the quote is quoted again", kSqlServer, false, false, false, L"[x]; DROP TABLE t; --", true,
         L"[[x]]; DROP TABLE t; --]"},
        {"non-ASCII quoted", kSqlServer, false, false, false, L"Größe", false, L"[Größe]"},
        {"table setting", kSqlServer, true, false, false, L"Parts", true, L"[Parts]"},
        {"PostgreSQL doubles its quote", kPostgre, false, false, false, L"we\"ird", false, L"\"we\"\"ird\""},
        {"PostgreSQL preferred case", kPostgre, false, true, true, L"PARTS", false, L"\"parts\""},
        {"PostgreSQL keeps a name of mixed case", kPostgre, false, true, true, L"MixedCase", false, L"\"MixedCase\""},
        {"MariaDB backquote doubled", kMariaDb, false, false, false, L"a`b", false, L"`a``b`"},
        {"MariaDB non-ASCII", kMariaDb, false, false, false, L"名前", false, L"`名前`"},
        {"SQLite brackets", kSqlite, false, false, false, L"x y", true, L"[x y]"},
        {"SQLite name with a bracket", kSqlite, false, false, false, L"x]\"", true, L"\"x]\"\"\""},
        {"Oracle schema and table", kOracle, true, false, true, L"scott.emp", true, L"\"SCOTT\".\"EMP\""},
        {"FoxPro plain column stays bare", kVfp, false, true, false, L"Qty", false, L"Qty"},
        {"FoxPro blank quoted", kVfp, false, true, false, L"Part No", false, L"[Part No]"},
    };
    // Both steps must come before the call: the quote characters depend on the detected product,
    // and whether a plain name is quoted depends on the settings.
    for (const auto& c : cases) {
        P::Set(nullptr, c.connect);
        settings(c.table, c.column, c.preferCase);
        CString refusal;
        EXPECT_EQ(std::wstring(c.expected), w(P::sqlIdLiteral(c.name, c.isTable, &refusal))) << c.what;
        EXPECT_TRUE(refusal.IsEmpty()) << c.what;
    }
    P::Set(nullptr, kSqlServer);
    // An empty name and names with control characters, 0x7F included, have no quoted form here.
    // The result is then empty and the reason is in refusal, so callers need to look at one of the
    // two before using the text.
    for (const wchar_t* bad : {L"", L"a\nb", L"tab\there", L"del\x7F"}) {
        CString refusal;
        EXPECT_TRUE(P::sqlIdLiteral(bad, false, &refusal).IsEmpty()) << CStringA(bad).GetString();
        EXPECT_FALSE(refusal.IsEmpty()) << CStringA(bad).GetString();
    }
}

// ---- Literals ---------------------------------------------------------------------------------------

IRb text(const wchar_t* s)
{
    // A text value as the literal writer receives it; the column type is passed separately.
    return IRb(RBWSTR, s, 0);
}

// Text is cut into runs of ordinary characters, each quoted with its quotes doubled, and codes for
// the characters that are not written raw. The parts are joined with + on SQL Server, || on
// PostgreSQL, Oracle and SQLite, and CONCAT on MariaDB. Two codes in a row have no empty string
// between them, but a text starting or ending with a code gets '' on that side, so a lone line
// feed is ''+CHAR(10)+''.
TEST_F(SqlText, TextLiterals)
{
    // A backslash stays raw on SQL Server and Access and is written as a code on the other
    // products tested, so C:\x' on MariaDB becomes 'C:', CHAR(92) and 'x'''. The N prefix appears
    // on SQL Server and Oracle only, for text outside ASCII, which already includes the degree
    // sign. It is set on each run anew, since a prefix before a code would not reach the run after
    // it.
    struct {
        const char* what;
        const wchar_t* connect;
        const wchar_t* value;
        const wchar_t* expected;
    } cases[] = {
        {"quote doubled", kSqlServer, L"O'Brien", L"'O''Brien'"},
        {"line feed", kSqlServer, L"\n", L"''+CHAR(10)+''"},
        {"line feed MariaDB", kMariaDb, L"\n", L"CONCAT('', CHAR(10), '')"},
        {"line feed SQLite", kSqlite, L"\n", L"''||X'0A'||''"},
        {"CR LF joined", kSqlServer, L"a\r\nb", L"'a'+CHAR(13)+CHAR(10)+'b'"},
        {"backslash SQL Server", kSqlServer, L"a\\b", L"'a\\b'"},
        {"backslash Access", kAccess, L"a\\b", L"'a\\b'"},
        {"backslash PostgreSQL", kPostgre, L"a\\b", L"'a'||CHR(92)||'b'"},
        {"backslash Oracle", kOracle, L"a\\b", L"'a'||CHR(92)||'b'"},
        {"backslash MariaDB", kMariaDb, L"C:\\x'", L"CONCAT('C:', CHAR(92), 'x''')"},
        {"backslash SQLite", kSqlite, L"a\\b", L"'a'||X'5C'||'b'"},
        {"national below 0xC5", kSqlServer, L"20°", L"N'20°'"},
        {"national CJK", kSqlServer, L"名前", L"N'名前'"},
        {"national Oracle", kOracle, L"Größe", L"N'Größe'"},
        {"national runs after a code", kSqlServer, L"Ω\nж", L"N'Ω'+CHAR(10)+N'ж'"},
        {"no N on PostgreSQL", kPostgre, L"Größe", L"'Größe'"},
        {"no N on MariaDB", kMariaDb, L"😀", L"'😀'"},
        {"no N on SQLite", kSqlite, L"Größe", L"'Größe'"},
        {"no N on Access", kAccess, L"Größe", L"'Größe'"},
        {"empty text", kPostgre, L"", L"''"},
    };
    for (const auto& c : cases) {
        P::Set(nullptr, c.connect);
        EXPECT_EQ(std::wstring(c.expected), w(P::sqlValLiteral(text(c.value), DBTYPE_WSTR, true))) << c.what;
    }
    // Unquoted only for a bare word, whatever the caller asks.
    P::Set(nullptr, kSqlServer);
    // The last argument set to false only permits bare output. The blank in "a b" and the
    // semicolon in "1;DROP" make both come out quoted all the same.
    EXPECT_EQ(L"abc", w(P::sqlValLiteral(text(L"abc"), DBTYPE_WSTR, false)));
    EXPECT_EQ(L"'a b'", w(P::sqlValLiteral(text(L"a b"), DBTYPE_WSTR, false)));
    EXPECT_EQ(L"'1;DROP'", w(P::sqlValLiteral(text(L"1;DROP"), DBTYPE_WSTR, false)));
}

TEST_F(SqlText, ValueLiteralsByType)
{
    // The first byte is below 0x10, so a lost leading zero would show as 1AB instead of 01AB.
    const unsigned char bytes[] = {0x01, 0xAB};
    const IRb binary(RTBINARY, 2, bytes, 0);
    const IRb nil(RBNIL, 0);
    // The column type decides together with the value. The same RTINT64 is scaled for DBTYPE_CY,
    // where 123456789 gives 12345.6789 and -5 gives -0.0005, and written whole for DBTYPE_I8. The
    // value 9007199254740993 is 2^53 + 1, which a double cannot hold, so any detour through
    // floating point would change its last digit. A boolean is bare for a BOOL column and quoted
    // for a text column.
    struct {
        const char* what;
        const wchar_t* connect;
        IRb value;
        // Kept as an int and cast to DBTYPEENUM at the call. Text for a numeric column is trimmed,
        // and empty text there becomes 0. Text for a date column is rewritten in the product's own
        // form if it can be read as a date, and otherwise written as ordinary quoted text. For
        // Oracle the text chooses the form: with a time of day it gives TIMESTAMP, without one
        // DATE, though the column type is the same.
        int columnType;
        const wchar_t* expected;
    } cases[] = {
        {"nil", kSqlServer, nil, DBTYPE_WSTR, L"NULL"},
        {"nil Oracle timestamp", kOracle, nil, DBTYPE_DBTIMESTAMP, L"NULL"},
        {"binary SQL Server", kSqlServer, binary, DBTYPE_BYTES, L"0x01AB"},
        {"binary SQLite", kSqlite, binary, DBTYPE_BYTES, L"X'01AB'"},
        {"binary Oracle", kOracle, binary, DBTYPE_BYTES, L"'01AB'"},
        {"binary FoxPro", kVfp, binary, DBTYPE_BYTES, L"0h01AB"},
        {"binary MariaDB", kMariaDb, binary, DBTYPE_BYTES, L"X'01AB'"},
        {"binary PostgreSQL", kPostgre, binary, DBTYPE_BYTES, L"decode('01AB', 'hex')"},
        {"currency invariant, four decimals", kSqlServer, IRb(RTINT64, 123456789LL, 0), DBTYPE_CY, L"12345.6789"},
        {"negative currency", kPostgre, IRb(RTINT64, -5LL, 0), DBTYPE_CY, L"-0.0005"},
        {"currency FoxPro", kVfp, IRb(RTINT64, 20000LL, 0), DBTYPE_CY, L"2.0000"},
        {"real", kSqlServer, IRb(RTREAL, 0.1, 0), DBTYPE_R8, L"0.1"},
        {"long", kSqlServer, IRb(RTLONG, -7, 0), DBTYPE_I4, L"-7"},
        {"64-bit", kSqlServer, IRb(RTINT64, 9007199254740993LL, 0), DBTYPE_I8, L"9007199254740993"},
        {"boolean for BOOL", kSqlServer, IRb(RBBOOL, 1, 0), DBTYPE_BOOL, L"1"},
        {"boolean for text is quoted", kSqlServer, IRb(RBBOOL, 1, 0), DBTYPE_WSTR, L"'1'"},
        {"number text", kSqlServer, text(L" -1.5e3 "), DBTYPE_R8, L"-1.5e3"},
        {"empty number text", kSqlServer, text(L""), DBTYPE_I4, L"0"},
        {"MariaDB date read", kMariaDb, text(L"2024-05-01 10:20:00"), DBTYPE_DBDATE, L"'2024-05-01'"},
        {"MariaDB date not read is escaped", kMariaDb, text(L"x'); DROP TABLE t; --"), DBTYPE_DATE,
         L"'x''); DROP TABLE t; --'"},
        {"FoxPro date", kVfp, text(L"2024-05-01"), DBTYPE_DBDATE, L"{^2024-05-01}"},
        {"FoxPro timestamp", kVfp, text(L"2024-05-01 10:20:00"), DBTYPE_DBTIMESTAMP, L"{^2024-05-01 10:20:00}"},
        {"FoxPro timestamp not read", kVfp, text(L"soon'"), DBTYPE_DBTIMESTAMP, L"'soon'''"},
        {"Oracle timestamp", kOracle, text(L"2024-05-01 10:20:00"), DBTYPE_DBTIMESTAMP, L"TIMESTAMP'2024-05-01 10:20:00'"},
        {"Oracle date", kOracle, text(L"2024-05-01"), DBTYPE_DBTIMESTAMP, L"DATE'2024-05-01'"},
    };
    for (const auto& c : cases) {
        P::Set(nullptr, c.connect);
        // Declared inside the loop so that each case starts with an empty refusal and cannot
        // inherit one from the row before.
        CString refusal;
        EXPECT_EQ(std::wstring(c.expected), w(P::sqlValLiteral(c.value, static_cast<DBTYPEENUM>(c.columnType), true, &refusal)))
            << c.what;
        EXPECT_TRUE(refusal.IsEmpty()) << c.what;
    }
}

TEST_F(SqlText, ValuesThatCannotBeWrittenAreRefused)
{
    P::Set(nullptr, kSqlServer);
    // A number is written without quotes, so text for a numeric column must be a complete plain
    // number; unlike a date it has no quoted form to fall back on. With 1,5 the comma would
    // separate two values in a list. The last case overflows to infinity (1e308 * 10), for which
    // there is no numeral.
    struct {
        const char* what;
        IRb value;
        int columnType;
    } cases[] = {
        {"locale decimal comma", text(L"1,5"), DBTYPE_R8},
        {"statement in a number", text(L"1; DROP TABLE t"), DBTYPE_I4},
        {"hexadecimal", text(L"0x10"), DBTYPE_I4},
        {"words", text(L"ten"), DBTYPE_NUMERIC},
        {"sign alone", text(L"-"), DBTYPE_I4},
        {"infinite", IRb(RTREAL, 1e308 * 10, 0), DBTYPE_R8},
    };
    for (const auto& c : cases) {
        // Both signals are checked: no text at all, and a reason given. A partly written literal
        // would fail the first.
        CString refusal;
        EXPECT_TRUE(P::sqlValLiteral(c.value, static_cast<DBTYPEENUM>(c.columnType), true, &refusal).IsEmpty()) << c.what;
        EXPECT_FALSE(refusal.IsEmpty()) << c.what;
    }
}

TEST_F(SqlText, SchemasQueriesAndSeeds)
{
    P::Set(nullptr, kOracle);
    settings(false, false, true);
    CString table;
    // The default schema is the user of the connection string, scott, raised to Oracle's preferred
    // case. A schema written in the table name keeps its own case, so hr stays hr.
    EXPECT_EQ(L"SCOTT", w(P::getDefaultSchema()));
    EXPECT_EQ(L"hr", w(P::getTableSchema(L"hr.emp", &table)));
    EXPECT_EQ(L"emp", w(table));
    // With this on, the name is no longer split at the dot: the default schema is returned and the
    // whole of hr.emp is taken as the table.
    P::m_bDefaultSchemaOnly = true;
    EXPECT_EQ(L"SCOTT", w(P::getTableSchema(L"hr.emp", &table)));
    EXPECT_EQ(L"hr.emp", w(table));

    P::Set(nullptr, kSqlServer);
    // The switch turned on above has not been turned off by this test, so this case runs with it;
    // SQL Server then gives an empty schema.
    EXPECT_EQ(L"", w(P::getTableSchema(L"dbo.t", &table)));
    CString title;
    // Starts as true so that the false expected below shows that the call wrote it.
    bool sharePoint = true;
    EXPECT_EQ(L"SELECT * FROM ", std::wstring(P::sqlDefaultQuery(&title, &sharePoint)));
    EXPECT_EQ(L"Query", w(title));
    EXPECT_FALSE(sharePoint);

    // The sequence starts above the largest value of the auto-increment column.
    P::Set(nullptr, kPostgre);
    // The rows hold 3, 9 and 4 in the second column. The largest is neither first nor last, so the
    // expected start of 10 comes only from comparing them all. The text column before it must be
    // passed over.
    IRbl columns, rows;
    columns.append(IRb(1, L"name", 0));
    columns.append(IRb(1, L"id", 91, 0x04000000 | 0x10, 0));
    for (long id : {3L, 9L, 4L}) rows.append(IRb(RBWSTR, L"x", RTLONG, id, 0));
    // The rows come first and the column descriptions second; both have the same type, so the
    // compiler would not notice a swap.
    P::DataSeeds(rows, columns);
    EXPECT_EQ(L"10", w(P::m_sSequenceStart));
}

// ---- Connection strings -------------------------------------------------------------------------------

TEST_F(SqlText, PasswordsTakenOut)
{
    P::Set(nullptr, kPostgre);
    // A password item goes together with its separator, and the rest of the string stays character
    // for character, including blanks around other keys. Keys match whatever their case and
    // surrounding blanks, but only as keys: the folder named pwd in a path is left alone. A value
    // ends at its real closing mark, so {a;b}}c} is one value in which }} stands for a brace, and
    // "x;y""z" likewise. The ODBC string nested in Extended Properties is searched as well.
    struct {
        const char* what;
        // 0 removes every password, 1 keeps one only where Persist Security Info is True, bare or
        // in quotes, and 2 returns the string as it is. A missing setting under 1 counts as not
        // persisted.
        int policy;
        const wchar_t* connect;
        const wchar_t* expected;
    } cases[] = {
        {"PWD in the middle", 0, L"DRIVER={PostgreSQL Unicode};SERVER=h;PWD=secret;UID=u;",
         L"DRIVER={PostgreSQL Unicode};SERVER=h;UID=u;"},
        {"mixed case key", 0, L"Provider=SQLOLEDB;Password=abc;User ID=u", L"Provider=SQLOLEDB;User ID=u"},
        {"key with blanks", 0, L"Provider=SQLOLEDB; pAsSwOrD =abc", L"Provider=SQLOLEDB"},
        {"braced value holding ; and }}", 0, L"DRIVER={X};PWD={a;b}}c};UID=u", L"DRIVER={X};UID=u"},
        {"quoted value", 0, L"Provider=P;Password=\"x;y\"\"z\";Data Source=d", L"Provider=P;Data Source=d"},
        {"every password key", 0, L"Jet OLEDB:Database Password=j;Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:New Database Password=k",
         L"Provider=Microsoft.Jet.OLEDB.4.0"},
        {"inside the ODBC string", 0, L"Provider=MSDASQL.1;Extended Properties=\"DRIVER={SQLite3};PWD=s;DATABASE=d\"",
         L"Provider=MSDASQL.1;Extended Properties=\"DRIVER={SQLite3};DATABASE=d\""},
        {"no password, unchanged", 0, L"Data Source=C:\\pwd\\a.db; Mode = Read", L"Data Source=C:\\pwd\\a.db; Mode = Read"},
        {"per connection, persisted", 1, L"Provider=P;Password=x;Persist Security Info=True",
         L"Provider=P;Password=x;Persist Security Info=True"},
        {"per connection, quoted persist", 1, L"Provider=P;Password=x;Persist Security Info=\"True\"",
         L"Provider=P;Password=x;Persist Security Info=\"True\""},
        {"per connection, not persisted", 1, L"Provider=P;Password=x;Persist Security Info=False",
         L"Provider=P;Persist Security Info=False"},
        {"per connection, no setting", 1, L"DRIVER={X};PWD=x", L"DRIVER={X}"},
        {"always saved", 2, L"DRIVER={X};PWD=x", L"DRIVER={X};PWD=x"},
    };
    for (const auto& c : cases) {
        P::m_fSavePasswords = c.policy;
        EXPECT_EQ(std::wstring(c.expected), std::wstring(P::SettingConnectString(c.connect))) << c.what;
    }
    // Covers all rows at once: a string that can be parsed must never raise a message box, whether
    // or not it held a password.
    EXPECT_EQ(0, KvModal::GetCount()) << boxes();
}

TEST_F(SqlText, UnreadableConnectionStringsAreRefused)
{
    // The three strings break in different ways: a quote never closed, a brace never closed, and
    // text following a closing quote. In each the end of the password cannot be told, so the whole
    // string is withheld and an empty one returned.
    P::m_fSavePasswords = 0;
    for (const wchar_t* bad : {L"Provider=P;Password=\"abc;Data Source=d", L"DRIVER={SQLite3;PWD=x",
                               L"Provider=P;Password=\"a\"b;Data Source=d"}) {
        // Records pile up across calls, so they are cleared for each string; otherwise the count
        // of 1 would hold for the first one only.
        KvModal::ClearRecords();
        EXPECT_EQ(L"", std::wstring(P::SettingConnectString(bad))) << CStringA(bad).GetString();
        ASSERT_EQ(1, KvModal::GetCount()) << CStringA(bad).GetString();
        const std::wstring box = boxes();
        // The box gives the position of the trouble in place of the text found there, since
        // quoting that text could show part of the password.
        EXPECT_NE(std::wstring::npos, box.find(L"Could not remove password")) << CStringA(bad).GetString();
        EXPECT_NE(std::wstring::npos, box.find(L"position")) << CStringA(bad).GetString();
        EXPECT_EQ(std::wstring::npos, box.find(L"abc")) << "the box must not show the password";
    }
    // Detection reads what it can and leaves the rest empty.
    P::Set(nullptr, L"DRIVER={PostgreSQL Unicode};SERVER=h;PWD={x");
    EXPECT_TRUE(P::m_bPostgre);
}

TEST_F(SqlText, DefaultPropertiesCleaned)
{
    // Items that only repeat a driver default are dropped, and those that identify the connection
    // (driver, server, database) stay in their order. Set comes before each call so that the
    // detected product matches the string being cleaned.
    P::Set(nullptr, kPostgre);
    EXPECT_EQ(L"DRIVER={PostgreSQL Unicode};SERVER=h;DATABASE=kv",
              w(P::CleanConnectString(L"DRIVER={PostgreSQL Unicode};SERVER=h;PORT=5432;DATABASE=kv;SSLmode=disable;ReadOnly=0;XaOpt=1")));
    // An item with an empty value, such as SyncPragma= or Timeout=, is dropped just like one
    // holding 0.
    P::Set(nullptr, kSqlite);
    EXPECT_EQ(L"DRIVER={SQLite3};DATABASE=a.db",
              w(P::CleanConnectString(L"DRIVER={SQLite3};DATABASE=a.db;StepAPI=0;SyncPragma=;NoTXN=0;Timeout=;ShortNames=0;"
                                      L"LongNames=0;NoCreat=0;NoWCHAR=0;FKSupport=0;JournalMode=;LoadExt=")));
    P::Set(nullptr, kMariaDb);
    // The port is kept here, while PORT=5432 is dropped from the PostgreSQL string above: which
    // items go depends on the product, not on the key alone.
    EXPECT_EQ(L"DRIVER={MariaDB Unicode};PORT=3306", w(P::CleanConnectString(L"DRIVER={MariaDB Unicode};PORT=3306")));
}

} // namespace
