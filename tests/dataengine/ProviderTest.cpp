// The OLE DB provider over ODBC, reached as the program reaches it: through the data-initialisation
// service by ProgID, one table of cases run against every database product at hand.
#include "DbServers.h"
#include "OleEnvironment.h"
#include "ProviderClient.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <functional>

using namespace kvtest;

namespace {

// One database product and the words in which it differs from the others. The type names are
// pasted as they stand into CREATE TABLE text. The database callback runs in SetUp, so a test asks
// for its source only when it runs.
struct Product {
    const char* name;
    // The ODBC string of a database for the test (empty, with the test failed, when it is not at hand).
    std::function<std::wstring(const TempFolder&)> database;
    const wchar_t* longText;
    const wchar_t* real;
    const wchar_t* blob;
    const wchar_t* sleep;  // a query that takes ten seconds (none for a file database)
    const wchar_t* driver;  // the ODBC driver's name
};

// An absent server turns into an empty string, which SetUp reports as a failed test instead of a
// skipped one.
std::wstring serverString(const char* kind) {
    auto source = dbServer(kind);
    return source ? source->connectString() : std::wstring();
}

// The names do more than label: tests compare them to pick the quote character, the numbering
// column and the extra SQLite table, and they become the suffix of the test names. A renamed
// product would silently take another branch.
const Product kProducts[] = {
    {"SQLite",
     [](const TempFolder& folder) {
         // An empty file is an empty database; the driver is not let to make one.
         writeFileBytes(folder / L"test.db", "");
         return L"DRIVER=SQLite3;Database=" + folder / L"test.db";
     },
     L"TEXT", L"REAL", L"BLOB", nullptr, L"SQLite3"},
    // The test servers the ctest fixtures run (tests/servers/dbserver).
    {"PostgreSQL", [](const TempFolder&) { return serverString("pg"); }, L"TEXT", L"DOUBLE PRECISION", L"BYTEA",
     L"SELECT pg_sleep(10)", L"PostgreSQL Unicode"},
    {"MariaDB", [](const TempFolder&) { return serverString("mariadb"); }, L"LONGTEXT", L"DOUBLE", L"LONGBLOB",
     L"SELECT SLEEP(10)", L"MariaDB Unicode"},
};

// The quotes keep the semicolons of the ODBC string inside one property: DRIVER=SQLite3;Database=x
// would otherwise end at the first of them. Nothing is escaped, so the string must not hold a
// double quote.
std::wstring initStringOf(const std::wstring& odbc) {
    return L"Provider=MSDASQL;Extended Properties=\"" + odbc + L"\"";
}

// A keyed table of names opened for changes sent on Update, with its rows fetched.
struct NamedRows {
    // Both pointers lead to one rowset object: the first takes changes, the second, asked from it,
    // fetches and releases rows.
    Com<IRowsetUpdate> rowset;
    Com<IRowset> reader;
    // Room for four handles; openNamed passes this array on with its count, which must not be
    // above 4.
    HROW rows[4] = {};
    HACCESSOR id = 0, name = 0;
};

// Each test gets a folder and an open connection of its own, for one product. The members are
// destroyed in reverse order, so db lets go of its data source before the folder object goes.
class ProviderTest : public ::testing::TestWithParam<Product> {
protected:
    void SetUp() override {
        odbc = GetParam().database(folder);
        ASSERT_FALSE(odbc.empty()) << GetParam().name << " is not at hand";
        HRESULT hr = db.open(initStringOf(odbc));
        ASSERT_EQ(hr, S_OK) << lastErrorText();
    }
    // Any success code passes, not S_OK alone. A failed ASSERT here returns from run only: the
    // failure is recorded and the calling test carries on.
    void run(const std::wstring& sql, const std::vector<Value>& params = {}) {
        HRESULT hr = db.execute(sql, params);
        ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr << " " << std::string(sql.begin(), sql.end()) << ": "
                                   << std::string(lastErrorText().begin(), lastErrorText().end());
    }
    // Dropped first because a server's database can outlive the test, so a table of that name may
    // remain from an earlier run.
    void freshTable(const std::wstring& name, const std::wstring& columns) {
        run(L"DROP TABLE IF EXISTS " + name);
        run(L"CREATE TABLE " + name + L" (" + columns + L")");
    }
    // The table (id, name) made anew with count rows of values, opened as t.
    void openNamed(const wchar_t* table, const wchar_t* values, DBCOUNTITEM count, NamedRows* t);
    TempFolder folder;
    std::wstring odbc;
    Connection db;
};

// Converts to UTF-8 in two calls, the first measuring and the second writing. The size is passed,
// so no terminator is counted. For an empty string the call returns 0 and the result is empty.
std::string narrow(const std::wstring& s) {
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

TEST_P(ProviderTest, ConnectsByStringAndGivesBackTheSameString) {
    Com<IPersist> persist;
    ASSERT_EQ(db.dataSource.as(&persist), S_OK);
    CLSID clsid{};
    persist->GetClassID(&clsid);
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(clsid, &progId), S_OK);
    // Compares the first 7 characters, so a ProgID with a version suffix, such as MSDASQL.1,
    // passes too.
    EXPECT_EQ(std::wstring(progId).substr(0, 7), L"MSDASQL");
    CoTaskMemFree(progId);
    // The string read back names the provider and the database as the caller wrote it (a Windows
    // path stays one: the host path is the driver's business only).
    std::wstring back = db.initString();
    EXPECT_NE(back.find(L"Provider=MSDASQL"), std::wstring::npos) << narrow(back);
    EXPECT_NE(back.find(odbc), std::wstring::npos) << narrow(back);
    Connection again;
    EXPECT_EQ(again.open(back), S_OK) << narrow(back) << ": " << narrow(lastErrorText());

    // The service's block holds the string with its terminator (Wine's sizes it by the values the
    // data source answers, one character short unless the source leaves room).
    LPOLESTR raw = nullptr;
    // Asked from the service directly: initString copies the text and frees the block, and here
    // the block's own size is the thing measured. A string of 100 characters needs at least 202
    // bytes.
    ASSERT_EQ(db.service->GetInitializationString(db.dataSource.get(), TRUE, &raw), S_OK);
    IMalloc* malloc = nullptr;
    ASSERT_EQ(CoGetMalloc(1, &malloc), S_OK);
    EXPECT_GE(malloc->GetSize(raw), (wcslen(raw) + 1) * sizeof(wchar_t));
    malloc->Release();
    CoTaskMemFree(raw);
}

TEST(ProviderConnect, AWindowsPathReachesTheDriverAsTheSameFile) {
    TempFolder folder;
    const std::wstring file = folder / L"n\u00e4med.db";
    writeFileBytes(file, "");
    Connection db;
    ASSERT_EQ(db.open(initStringOf(L"DRIVER=SQLite3;Database=" + file)), S_OK) << narrow(lastErrorText());
    // The driver has the file the caller named, as the host names it: not a file the host made under
    // the Windows name, nor a name cut short.
    auto rows = db.query(L"PRAGMA database_list");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 3u);
    const std::wstring opened = rows[0][2];
    EXPECT_EQ(opened.find(L'\\'), std::wstring::npos) << narrow(opened);
    // The last 9 characters are the slash and the 8 of the file name, compared exactly, so a cut
    // or wrongly converted name fails.
    EXPECT_EQ(opened.substr(opened.size() - 9), L"/n\u00e4med.db") << narrow(opened);
    EXPECT_EQ(opened.front(), L'/') << narrow(opened);
}

// Sends three rows through bound parameters and reads them back as text, so the values pass
// through the provider's conversions in both directions. The blob is expected as upper-case hex
// digits, and currency as its raw number divided by 10000: 12345678 gives 1234.5678 and -5 gives
// -0.0005.
TEST_P(ProviderTest, ParametersRoundTripEveryKindOfValue) {
    const Product& p = GetParam();
    freshTable(L"kv_values", std::wstring(L"id INTEGER PRIMARY KEY, t ") + p.longText + L", r " + p.real + L", b " + p.blob +
                                 L", c DECIMAL(19,4)");
    struct Case { const char* what; Value text; Value blob; Value currency; std::vector<std::wstring> expected; };
    const Case cases[] = {
        {"non-ASCII text", Value::str(L"\u00c5ngstr\u00f6m \u6f22\u5b57 \u05e9\u05dc\u05d5\u05dd"), Value::blob(std::string("\0\x01\xff", 3)),
         Value::currency(12345678), {L"\u00c5ngstr\u00f6m \u6f22\u5b57 \u05e9\u05dc\u05d5\u05dd", L"0001FF", L"1234.5678"}},
        {"quotes and backslashes", Value::str(L"it's \"quoted\" \\ back\\slash"), Value::blob("'\\\""),
         Value::currency(-5), {L"it's \"quoted\" \\ back\\slash", L"275C22", L"-0.0005"}},
        {"null", Value::null(), Value::null(), Value::null(), {L"<null>", L"<null>", L"<null>"}},
    };
    long long id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        run(L"INSERT INTO kv_values (id, t, r, b, c) VALUES (?, ?, ?, ?, ?)",
            {Value::integer(id), c.text, Value::real(0.1), c.blob, c.currency});
        auto rows = db.query(L"SELECT t, b, c, r FROM kv_values WHERE id = ?", {Value::integer(id)});
        ASSERT_EQ(rows.size(), 1u) << narrow(rows.empty() ? L"" : rows[0][0]);
        EXPECT_EQ(rows[0][0], c.expected[0]);
        EXPECT_EQ(rows[0][1], c.expected[1]);
        // Exact numbers come back with the database's own scale.
        EXPECT_EQ(rows[0][2].substr(0, c.expected[2].size()), c.expected[2]);
        // The same 0.1 goes into all three rows, the one of nulls included, so nulls bound beside
        // it must not disturb it.
        EXPECT_EQ(rows[0][3], L"0.1");
    }
    DBROWCOUNT affected = 0;
    // Of the ids 1 to 3 the parameter lets two through, so the count shows that the bound value
    // reached the WHERE clause.
    ASSERT_EQ(db.execute(L"UPDATE kv_values SET r = 2 WHERE id <= ?", {Value::integer(2)}, &affected), S_OK);
    EXPECT_EQ(affected, 2);
}

// Reads column 1 of the first row of a query through one binding.
HRESULT readFirst(Connection& db, const std::wstring& sql, DBBINDING binding, std::vector<uint8_t>* buffer) {
    // The caller's buffer must reach past the last part that the binding names. What the binding
    // fetches belongs to the caller, a stream pointer included.
    Com<IRowset> rowset;
    HRESULT hr = db.execute(sql, {}, nullptr, rowset.out());
    if (FAILED(hr)) return hr;
    Com<IAccessor> accessor;
    rowset.as(&accessor);
    HACCESSOR h = DB_NULL_HACCESSOR;
    hr = accessor->CreateAccessor(DBACCESSOR_ROWDATA, 1, &binding, 0, &h, nullptr);
    if (FAILED(hr)) return hr;
    HROW row;
    HROW* rows = &row;
    DBCOUNTITEM got = 0;
    hr = rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 1, &got, &rows);
    if (hr != S_OK || got != 1) return E_FAIL;
    // The result of GetData is what the caller gets back, since a truncated value shows as a
    // success code other than S_OK.
    hr = rowset->GetData(row, h, buffer->data());
    rowset->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
    accessor->ReleaseAccessor(h, nullptr);
    return hr;
}

TEST_P(ProviderTest, LongDataArrivesWholeInPiecesOrTruncatedWithItsLength) {
    const Product& p = GetParam();
    freshTable(L"kv_long", std::wstring(L"id INTEGER, t ") + p.longText + L", b " + p.blob);
    std::wstring text(1 << 20, L'x');
    // Every thousandth character becomes a letter that depends on its position (1000 gives m, as
    // 1000 % 26 is 12), so pieces joined in the wrong order are likely to differ.
    for (size_t i = 0; i < text.size(); i += 1000) text[i] = static_cast<wchar_t>(L'a' + i % 26);
    text.back() = L'\u00e9';
    std::string bytes(1 << 20, '\0');
    // Multiplying by 7, an odd number, runs through all 256 byte values before repeating, zero
    // bytes included.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    run(L"INSERT INTO kv_long VALUES (1, ?, ?)", {Value::str(text), Value::blob(bytes)});

    auto rows = db.query(L"SELECT t FROM kv_long");
    ASSERT_EQ(rows.size(), 1u);
    // Compared outside EXPECT_EQ, which would print a million characters on a mismatch; the length
    // is enough to tell a cut text.
    EXPECT_TRUE(rows[0][0] == text) << "text of " << rows[0][0].size() << " characters";

    // A stream gives the bytes whole, read in pieces of any size.
    DBOBJECT object{STGM_READ, IID_ISequentialStream};
    DBBINDING stream{};
    stream.iOrdinal = 1;
    stream.obValue = 0;
    stream.obLength = 8;
    stream.obStatus = 16;
    stream.pObject = &object;
    stream.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
    stream.wType = DBTYPE_IUNKNOWN;
    stream.cbMaxLen = sizeof(IUnknown*);
    std::vector<uint8_t> buffer(64);
    ASSERT_EQ(readFirst(db, L"SELECT b FROM kv_long", stream, &buffer), S_OK) << narrow(lastErrorText());
    ISequentialStream* s = nullptr;
    memcpy(&s, buffer.data(), sizeof s);
    ASSERT_NE(s, nullptr);
    std::string read;
    // The size does not divide 1048576, so the data cannot end on a full piece: 134 full ones
    // leave 6458 bytes.
    char piece[7777];
    ULONG n = 0;
    while (SUCCEEDED(s->Read(piece, sizeof piece, &n)) && n) read.append(piece, n);
    s->Release();
    EXPECT_TRUE(read == bytes) << "read " << read.size() << " bytes";

    // A buffer too small says so, with the whole length, so that the caller can grow it.
    DBBINDING small = stream;
    small.pObject = nullptr;
    small.wType = DBTYPE_WSTR;
    // 64 bytes hold 31 characters and a terminator, against a text of 1048576; length and status
    // follow directly at 64 and 72.
    small.cbMaxLen = 64;
    small.obLength = 64;
    small.obStatus = 72;
    buffer.assign(96, 0);
    EXPECT_EQ(readFirst(db, L"SELECT t FROM kv_long", small, &buffer), DB_S_ERRORSOCCURRED);
    DBLENGTH length = 0;
    DBSTATUS status = 0;
    memcpy(&length, buffer.data() + 64, sizeof length);
    memcpy(&status, buffer.data() + 72, sizeof status);
    EXPECT_EQ(status, static_cast<DBSTATUS>(DBSTATUS_S_TRUNCATED));
    // The full 2097152 bytes are reported, not the part that fitted, and without a terminator.
    EXPECT_EQ(length, text.size() * 2);
}

// Picks the cells under one column name, one for each row. An unknown name leaves c at the end of
// names, past the cells of a row, so the entries become a marker text that shows up in the
// comparison. No rows give an empty vector.
std::vector<std::wstring> column(const std::vector<std::vector<std::wstring>>& rows, const std::vector<std::wstring>& names,
                                 const wchar_t* name) {
    std::vector<std::wstring> out;
    size_t c = 0;
    while (c < names.size() && names[c] != name) ++c;
    for (const auto& r : rows) out.push_back(c < r.size() ? r[c] : L"<missing column>");
    return out;
}

// Describes one small table through five schema rowsets. Restrictions are given by position, so
// the table name is third for tables, columns and primary keys but fifth for indexes; the empty
// strings before it leave catalogue and schema open.
TEST_P(ProviderTest, SchemaRowsetsListTablesColumnsIndexesKeysAndTypes) {
    freshTable(L"kv_schema", L"id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), score INTEGER");
    run(L"CREATE UNIQUE INDEX kv_schema_name ON kv_schema (name)");
    std::vector<std::vector<std::wstring>> rows;
    std::vector<std::wstring> names;

    ASSERT_EQ(db.schema(DBSCHEMA_TABLES, {L"", L"", L"kv_schema"}, &rows, &names), S_OK) << narrow(lastErrorText());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(column(rows, names, L"TABLE_NAME")[0], L"kv_schema");
    EXPECT_EQ(column(rows, names, L"TABLE_TYPE")[0], L"TABLE");

    // readAll appends, so both vectors are emptied before each further rowset; a name left from
    // the last one would be found first and give the wrong position.
    rows.clear(); names.clear();
    ASSERT_EQ(db.schema(DBSCHEMA_COLUMNS, {L"", L"", L"kv_schema"}, &rows, &names), S_OK) << narrow(lastErrorText());
    EXPECT_EQ(column(rows, names, L"COLUMN_NAME"), (std::vector<std::wstring>{L"id", L"name", L"score"}));
    EXPECT_EQ(column(rows, names, L"ORDINAL_POSITION"), (std::vector<std::wstring>{L"1", L"2", L"3"}));
    EXPECT_EQ(column(rows, names, L"DATA_TYPE")[1], std::to_wstring(DBTYPE_WSTR));
    EXPECT_EQ(column(rows, names, L"CHARACTER_MAXIMUM_LENGTH")[1], L"40");
    EXPECT_EQ(column(rows, names, L"IS_NULLABLE")[0], L"False");

    rows.clear(); names.clear();
    ASSERT_EQ(db.schema(DBSCHEMA_INDEXES, {L"", L"", L"", L"", L"kv_schema"}, &rows, &names), S_OK) << narrow(lastErrorText());
    auto indexNames = column(rows, names, L"INDEX_NAME");
    auto unique = column(rows, names, L"UNIQUE");
    // The primary key may be listed as an index as well, so the row is looked up by name and its
    // position reused for the other columns.
    auto it = std::find(indexNames.begin(), indexNames.end(), L"kv_schema_name");
    ASSERT_NE(it, indexNames.end());
    EXPECT_EQ(unique[static_cast<size_t>(it - indexNames.begin())], L"True");
    EXPECT_EQ(column(rows, names, L"COLUMN_NAME")[static_cast<size_t>(it - indexNames.begin())], L"name");

    rows.clear(); names.clear();
    ASSERT_EQ(db.schema(DBSCHEMA_PRIMARY_KEYS, {L"", L"", L"kv_schema"}, &rows, &names), S_OK) << narrow(lastErrorText());
    EXPECT_EQ(column(rows, names, L"COLUMN_NAME"), std::vector<std::wstring>{L"id"});

    rows.clear(); names.clear();
    ASSERT_EQ(db.schema(DBSCHEMA_PROVIDER_TYPES, {}, &rows, &names), S_OK) << narrow(lastErrorText());
    auto types = column(rows, names, L"DATA_TYPE");
    auto best = column(rows, names, L"BEST_MATCH");
    bool bestText = false;
    for (size_t i = 0; i < types.size(); ++i) bestText |= types[i] == std::to_wstring(DBTYPE_WSTR) && best[i] == L"True";
    EXPECT_TRUE(bestText) << rows.size() << " types";
}

// Puts letters beyond ASCII in the table name, the column name, the literal of the INSERT and the
// literal of the WHERE clause. Finding the one row needs the two literals to agree, and the names
// read back show that the identifiers survived too.
TEST_P(ProviderTest, StatementTextAndNamesBeyondAsciiReachEveryDriverUnchanged) {
    // SQLite's too: through the provider, text beyond ASCII is not narrowed on its way to the driver.
    const std::wstring q = std::string(GetParam().name) == "MariaDB" ? L"`" : L"\"";
    const std::wstring table = L"kv_\u00e4\u03a9\u65e5", name = L"n\u00fc\u03bc";
    const std::wstring text = L"Gr\u00fc\u00dfe \u03a9\u03bc\u03ad\u03b3\u03b1 \u65e5\u672c\u8a9e";
    freshTable(q + table + q, L"id INTEGER, " + q + name + q + L" VARCHAR(40)");
    run(L"INSERT INTO " + q + table + q + L" VALUES (1, '" + text + L"')");

    IRowset* rowset = nullptr;
    // Run through execute and readAll rather than query, because query drops the column names that
    // are checked below.
    ASSERT_EQ(db.execute(L"SELECT " + q + name + q + L" FROM " + q + table + q + L" WHERE " + q + name + q +
                             L" = '" + text + L"'",
                         {}, nullptr, &rowset),
              S_OK)
        << narrow(lastErrorText());
    std::vector<std::vector<std::wstring>> rows;
    std::vector<std::wstring> names;
    ASSERT_EQ(readAll(rowset, &rows, &names), S_OK);
    rowset->Release();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], text);
    EXPECT_EQ(names, std::vector<std::wstring>{name});

    rows.clear(); names.clear();
    ASSERT_EQ(db.schema(DBSCHEMA_COLUMNS, {L"", L"", table}, &rows, &names), S_OK) << narrow(lastErrorText());
    EXPECT_EQ(column(rows, names, L"COLUMN_NAME"), (std::vector<std::wstring>{L"id", name}));
}

// Commands made from the same session take part in the transaction opened on it, which is why run
// and query need no handle to it. Row 1 is aborted and row 2 committed, so the table must end with
// 2 alone.
TEST_P(ProviderTest, TransactionsCommitAndRollBack) {
    freshTable(L"kv_tx", L"id INTEGER");
    Com<ITransactionLocal> tx;
    ASSERT_EQ(db.session.as(&tx), S_OK);
    ASSERT_EQ(tx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr), S_OK) << narrow(lastErrorText());
    run(L"INSERT INTO kv_tx VALUES (1)");
    ASSERT_EQ(tx->Abort(nullptr, FALSE, FALSE), S_OK) << narrow(lastErrorText());
    EXPECT_EQ(db.query(L"SELECT COUNT(*) FROM kv_tx"), (std::vector<std::vector<std::wstring>>{{L"0"}}));
    ASSERT_EQ(tx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr), S_OK);
    run(L"INSERT INTO kv_tx VALUES (2)");
    ASSERT_EQ(tx->Commit(FALSE, XACTTC_SYNC, 0), S_OK) << narrow(lastErrorText());
    EXPECT_EQ(db.query(L"SELECT id FROM kv_tx"), (std::vector<std::vector<std::wstring>>{{L"2"}}));
    // The Commit above did not ask to retain the transaction, so no new one follows it and a
    // further Commit has nothing to end.
    EXPECT_EQ(tx->Commit(FALSE, XACTTC_SYNC, 0), XACT_E_NOTRANSACTION);
}

TEST_P(ProviderTest, FailuresCarryTheDriversDiagnostics) {
    EXPECT_TRUE(FAILED(db.execute(L"SELEKT nothing")));
    std::wstring state;
    // Read before the next call, since another OLE DB call may replace the thread's error object;
    // state is filled only because it starts empty.
    std::wstring text = lastErrorText(&state);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(state.size(), 5u) << narrow(text);

    Com<IOpenRowset> open;
    ASSERT_EQ(db.session.as(&open), S_OK);
    DBID table{};
    table.eKind = DBKIND_NAME;
    table.uName.pwszName = const_cast<wchar_t*>(L"kv_no_such_table");
    Com<IUnknown> rowset;
    EXPECT_EQ(open->OpenRowset(nullptr, &table, nullptr, IID_IRowset, 0, nullptr, rowset.out()), DB_E_NOTABLE);
    EXPECT_NE(lastErrorText().find(L"kv_no_such_table"), std::wstring::npos);
}

TEST_P(ProviderTest, AQueryThatHangsEndsAtTheCommandTimeOut) {
    if (!GetParam().sleep) return;  // a file database has no server to wait for
    // The command is built by hand because execute makes one of its own and offers no place for
    // properties.
    Com<IDBCreateCommand> create;
    ASSERT_EQ(db.session.as(&create), S_OK);
    Com<ICommandText> command;
    ASSERT_EQ(create->CreateCommand(nullptr, IID_ICommandText, reinterpret_cast<IUnknown**>(command.out())), S_OK);
    Com<ICommandProperties> props;
    ASSERT_EQ(command->QueryInterface(IID_ICommandProperties, reinterpret_cast<void**>(props.out())), S_OK);
    DBPROP timeout{};
    timeout.dwPropertyID = DBPROP_COMMANDTIMEOUT;
    timeout.vValue.vt = VT_I4;
    timeout.vValue.lVal = 1;
    DBPROPSET set{&timeout, 1, DBPROPSET_ROWSET};
    ASSERT_EQ(props->SetProperties(1, &set), S_OK);
    ASSERT_EQ(command->SetCommandText(DBGUID_DEFAULT, GetParam().sleep), S_OK);
    DWORD start = GetTickCount();
    Com<IUnknown> rowset;
    HRESULT hr = command->Execute(nullptr, IID_IRowset, nullptr, nullptr, rowset.out());
    DWORD took = GetTickCount() - start;
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_FALSE(lastErrorText().empty());
    // The bound lies between the limit of 1 second and the 10 of the query: a slow machine has
    // room, while a query that runs to its end fails.
    EXPECT_LT(took, 6000u);
}

// A rowset property of a flag or a number.
DBPROP flagProp(DBPROPID id) {
    // Zeroed options mean DBPROPOPTIONS_REQUIRED, so a rowset that cannot have the property should
    // be refused rather than opened without it.
    DBPROP p{};
    p.dwPropertyID = id;
    p.vValue.vt = VT_BOOL;
    p.vValue.boolVal = VARIANT_TRUE;
    return p;
}

DBPROP numberProp(DBPROPID id, LONG value) {
    DBPROP p{};
    p.dwPropertyID = id;
    p.vValue.vt = VT_I4;
    p.vValue.lVal = value;
    return p;
}

// Opens a table as a rowset of the given properties.
HRESULT openTable(Connection& db, const wchar_t* name, REFIID iid, DBPROP* props, ULONG count, IUnknown** out) {
    // The properties go in one set of the rowset group, and their array must live until OpenRowset
    // returns. The caller owns what out receives.
    Com<IOpenRowset> open;
    HRESULT hr = db.session.as(&open);
    if (FAILED(hr)) return hr;
    DBPROPSET set{props, count, DBPROPSET_ROWSET};
    DBID table{};
    table.eKind = DBKIND_NAME;
    table.uName.pwszName = const_cast<wchar_t*>(name);
    return open->OpenRowset(nullptr, &table, nullptr, iid, 1, &set, out);
}

// Opens a table for changes sent together by Update.
HRESULT openForUpdate(Connection& db, const wchar_t* name, Com<IRowsetUpdate>* out) {
    // The three updatability bits allow changes, deletes and inserts; asking for IRowsetUpdate is
    // what holds them back until Update is called.
    DBPROP props[2] = {flagProp(DBPROP_IRowsetUpdate),
                       numberProp(DBPROP_UPDATABILITY, DBPROPVAL_UP_CHANGE | DBPROPVAL_UP_DELETE | DBPROPVAL_UP_INSERT)};
    return openTable(db, name, IID_IRowsetUpdate, props, 2, reinterpret_cast<IUnknown**>(out->out()));
}

// The memory that textAccessor's binding describes, used both to read a cell and to send one. A
// value has at most 63 characters, with its terminator behind it.
struct TextRow {
    wchar_t value[64];
    DBLENGTH length;
    DBSTATUS status;
};

// Binds one column as text whatever its type, so the provider converts numbers both ways, as when
// the text 4 is sent to an integer column. The handle belongs to the rowset object, not to the
// interface pointer released on return, and is good while the caller holds that rowset.
HACCESSOR textAccessor(IUnknown* rowset, DBORDINAL ordinal) {
    Com<IAccessor> accessor;
    rowset->QueryInterface(IID_IAccessor, reinterpret_cast<void**>(accessor.out()));
    DBBINDING b{};
    b.iOrdinal = ordinal;
    b.obValue = offsetof(TextRow, value);
    b.obLength = offsetof(TextRow, length);
    b.obStatus = offsetof(TextRow, status);
    b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
    b.wType = DBTYPE_WSTR;
    b.cbMaxLen = sizeof(TextRow::value);
    HACCESSOR h = DB_NULL_HACCESSOR;
    accessor->CreateAccessor(DBACCESSOR_ROWDATA, 1, &b, sizeof(TextRow), &h, nullptr);
    return h;
}

// Makes a value ready to send. The length is in bytes without the terminator, so TWO gives 6. The
// text may have 63 characters at most.
TextRow textOf(const wchar_t* s) {
    TextRow r{};
    wcscpy(r.value, s);
    r.length = wcslen(s) * 2;
    r.status = DBSTATUS_S_OK;
    return r;
}

// A table opened for changes sent on Update, with its first count rows fetched into rows.
void openFetched(Connection& db, const wchar_t* table, DBCOUNTITEM count, Com<IRowsetUpdate>* rowset,
                 Com<IRowset>* reader, HROW* rows) {
    ASSERT_EQ(openForUpdate(db, table, rowset), S_OK) << narrow(lastErrorText());
    ASSERT_EQ(rowset->as(reader), S_OK);
    DBCOUNTITEM got = 0;
    // rows is not null, so the provider writes the handles into the caller's array, which must
    // have room for count of them. They stay held until ReleaseRows.
    ASSERT_EQ((*reader)->GetNextRows(DB_NULL_HCHAPTER, 0, count, &got, &rows), S_OK);
    ASSERT_EQ(got, count);
}

// Fills the table before opening it, then hands over the held rows and an accessor for each
// column. The caller releases the rows, whose handles sit in t->rows in the order they were
// fetched.
void ProviderTest::openNamed(const wchar_t* table, const wchar_t* values, DBCOUNTITEM count, NamedRows* t) {
    freshTable(table, L"id INTEGER PRIMARY KEY, name VARCHAR(20)");
    run(std::wstring(L"INSERT INTO ") + table + L" VALUES " + values);
    // An ASSERT in a helper returns only from that helper, so this macro checks for it and keeps
    // accessors from being made on a rowset that did not open.
    ASSERT_NO_FATAL_FAILURE(openFetched(db, table, count, &t->rowset, &t->reader, t->rows));
    t->name = textAccessor(t->rowset.get(), 2);
    t->id = textAccessor(t->rowset.get(), 1);
}

// Queues a change, a delete and an insert on a keyed table and sends them together, then tries a
// table without a key, where two rows share the same value.
TEST_P(ProviderTest, RowChangesGoByKeyAndRefuseToTouchTwins) {
    NamedRows t;
    ASSERT_NO_FATAL_FAILURE(openNamed(L"kv_rows", L"(1, 'one'), (2, 'two'), (3, 'three')", 3, &t));
    TextRow changed = textOf(L"TWO");
    ASSERT_EQ(t.rowset->SetData(t.rows[1], t.name, &changed), S_OK) << narrow(lastErrorText());
    ASSERT_EQ(t.rowset->DeleteRows(DB_NULL_HCHAPTER, 1, &t.rows[0], nullptr), S_OK);
    TextRow newId = textOf(L"4"), newName = textOf(L"four");
    HROW inserted = DB_NULL_HROW;
    // The new row starts with its id alone and gets its name by SetData while still pending, so
    // both columns are in place when Update sends it.
    ASSERT_EQ(t.rowset->InsertRow(DB_NULL_HCHAPTER, t.id, &newId, &inserted), S_OK) << narrow(lastErrorText());
    ASSERT_EQ(t.rowset->SetData(inserted, t.name, &newName), S_OK);
    // Nothing reaches the table before Update.
    EXPECT_EQ(db.query(L"SELECT COUNT(*) FROM kv_rows WHERE name = 'TWO'"), (std::vector<std::vector<std::wstring>>{{L"0"}}));
    // A count of 0 with no handles sends the pending changes of all rows.
    ASSERT_EQ(t.rowset->Update(DB_NULL_HCHAPTER, 0, nullptr, nullptr, nullptr, nullptr), S_OK) << narrow(lastErrorText());
    t.reader->ReleaseRows(3, t.rows, nullptr, nullptr, nullptr);
    t.reader->ReleaseRows(1, &inserted, nullptr, nullptr, nullptr);
    t.reader.reset();
    EXPECT_EQ(db.query(L"SELECT id, name FROM kv_rows ORDER BY id"),
              (std::vector<std::vector<std::wstring>>{{L"2", L"TWO"}, {L"3", L"three"}, {L"4", L"four"}}));
    t.rowset.reset();

    // Without a key, a row whose values recur elsewhere is not changed: the change would reach both.
    freshTable(L"kv_twins", L"name VARCHAR(20)");
    run(L"INSERT INTO kv_twins VALUES ('same'), ('same'), ('other')");
    ASSERT_NO_FATAL_FAILURE(openFetched(db, L"kv_twins", 3, &t.rowset, &t.reader, t.rows));
    t.name = textAccessor(t.rowset.get(), 1);
    TextRow renamed = textOf(L"renamed");
    ASSERT_EQ(t.rowset->SetData(t.rows[0], t.name, &renamed), S_OK);
    // The third row's value occurs once, so its change should pass although the first one's is
    // refused.
    ASSERT_EQ(t.rowset->SetData(t.rows[2], t.name, &renamed), S_OK);
    EXPECT_EQ(t.rowset->Update(DB_NULL_HCHAPTER, 0, nullptr, nullptr, nullptr, nullptr), DB_S_ERRORSOCCURRED);
    t.reader->ReleaseRows(3, t.rows, nullptr, nullptr, nullptr);
    EXPECT_EQ(db.query(L"SELECT name FROM kv_twins ORDER BY name"),
              (std::vector<std::vector<std::wstring>>{{L"renamed"}, {L"same"}, {L"same"}}));
}

// A change the product refuses (a key taken) fails with the product's reason, and a change or
// delete whose row is gone since the read reaches nothing and is refused as a concurrency violation:
// each fails alone, and the change beside them goes through.
TEST_P(ProviderTest, ChangesRefusedOrToRowsGoneFailAloneAndTheRestGoThrough) {
    NamedRows t;
    ASSERT_NO_FATAL_FAILURE(openNamed(L"kv_gone", L"(1, 'one'), (2, 'two'), (3, 'three'), (4, 'four')", 4, &t));
    // The rows were fetched already, so the rowset still holds 2 and 3 while the table has lost
    // them.
    run(L"DELETE FROM kv_gone WHERE id IN (2, 3)");
    TextRow taken = textOf(L"4"), renamed = textOf(L"TWO"), kept = textOf(L"FOUR");
    ASSERT_EQ(t.rowset->SetData(t.rows[0], t.id, &taken), S_OK);
    ASSERT_EQ(t.rowset->SetData(t.rows[1], t.name, &renamed), S_OK);
    ASSERT_EQ(t.rowset->DeleteRows(DB_NULL_HCHAPTER, 1, &t.rows[2], nullptr), S_OK);
    ASSERT_EQ(t.rowset->SetData(t.rows[3], t.name, &kept), S_OK);
    DBCOUNTITEM sent = 0;
    DBROWSTATUS* status = nullptr;
    EXPECT_EQ(t.rowset->Update(DB_NULL_HCHAPTER, 0, nullptr, &sent, nullptr, &status), DB_S_ERRORSOCCURRED);
    // Taken at once, before the query below can put another error in its place or clear it.
    const std::wstring reason = lastErrorText();
    ASSERT_EQ(sent, 4u);
    // The statuses stand in the order in which the rows were changed: duplicate key, changed row
    // gone, deleted row gone, and the one that worked. The check on sent comes first, as four
    // entries are read.
    EXPECT_EQ(std::vector<DBROWSTATUS>(status, status + 4),
              (std::vector<DBROWSTATUS>{DBROWSTATUS_E_FAIL, DBROWSTATUS_E_CONCURRENCYVIOLATION,
                                        DBROWSTATUS_E_CONCURRENCYVIOLATION, DBROWSTATUS_S_OK}));
    CoTaskMemFree(status);
    // The products word it differently: SQLite speaks of a UNIQUE constraint, PostgreSQL of a
    // unique constraint, MariaDB of a Duplicate entry.
    EXPECT_TRUE(reason.find(L"UNIQUE") != std::wstring::npos || reason.find(L"unique") != std::wstring::npos ||
                reason.find(L"Duplicate") != std::wstring::npos)
        << narrow(reason);
    t.reader->ReleaseRows(4, t.rows, nullptr, nullptr, nullptr);
    EXPECT_EQ(db.query(L"SELECT id, name FROM kv_gone ORDER BY id"),
              (std::vector<std::vector<std::wstring>>{{L"1", L"one"}, {L"4", L"FOUR"}}));
}

// Rows skipped unread on the way and one change sent for many rows with values of other kinds and
// lengths (a null, a long text), or to other columns (the key itself) between them, each reach their
// own row.
TEST_P(ProviderTest, SkippedRowsAndRepeatedChangesReachTheirRows) {
    freshTable(L"kv_many", L"id INTEGER PRIMARY KEY, name VARCHAR(40)");
    run(L"INSERT INTO kv_many VALUES (1, 'n1'), (2, 'n2'), (3, 'n3'), (4, 'n4'), (5, 'n5'), (6, 'n6')");
    Com<IRowsetUpdate> rowset;
    ASSERT_EQ(openForUpdate(db, L"kv_many", &rowset), S_OK) << narrow(lastErrorText());
    HACCESSOR name = textAccessor(rowset.get(), 2);
    HACCESSOR id = textAccessor(rowset.get(), 1);
    Com<IRowset> reader;
    ASSERT_EQ(rowset.as(&reader), S_OK);
    TextRow nothing = textOf(L"");
    // A null status makes the value and length beside it irrelevant.
    nothing.status = DBSTATUS_S_ISNULL;
    // The offsets make the steps land on ids 2, 3, 5 and 6: skip 1 and take 2, take 3, skip 4 and
    // take 5, take 6.
    const struct {
        DBROWOFFSET skip;
        HACCESSOR column;
        TextRow value;
    } steps[] = {{1, name, textOf(L"a")},
                 {0, id, textOf(L"30")},
                 {1, name, nothing},
                 {0, name, textOf(L"a much longer text than the others")}};
    std::vector<HROW> held;
    for (const auto& step : steps) {
        HROW row = DB_NULL_HROW;
        HROW* p = &row;
        DBCOUNTITEM got = 0;
        ASSERT_EQ(reader->GetNextRows(DB_NULL_HCHAPTER, step.skip, 1, &got, &p), S_OK);
        TextRow value = step.value;
        ASSERT_EQ(rowset->SetData(row, step.column, &value), S_OK) << narrow(lastErrorText());
        held.push_back(row);
    }
    ASSERT_EQ(rowset->Update(DB_NULL_HCHAPTER, 0, nullptr, nullptr, nullptr, nullptr), S_OK) << narrow(lastErrorText());
    reader->ReleaseRows(held.size(), held.data(), nullptr, nullptr, nullptr);
    // COALESCE shows the null name as a dash. Row 3 now has id 30 and sorts last, and the skipped
    // rows 1 and 4 keep their names.
    EXPECT_EQ(db.query(L"SELECT id, COALESCE(name, '-') FROM kv_many ORDER BY id"),
              (std::vector<std::vector<std::wstring>>{{L"1", L"n1"},
                                                      {L"2", L"a"},
                                                      {L"4", L"n4"},
                                                      {L"5", L"-"},
                                                      {L"6", L"a much longer text than the others"},
                                                      {L"30", L"n3"}}));
}

// Opens a table for inserts sent at once, each handing back the row as the table stored it.
HRESULT openForStoredInserts(Connection& db, const wchar_t* name, Com<IRowsetChange>* out) {
    // IRowsetChange without IRowsetUpdate means that InsertRow sends its row immediately, so a
    // refusal shows in that call's own result. DBPROP_SERVERDATAONINSERT asks for the stored
    // values, so GetData can show numbers and defaults the client did not send.
    DBPROP props[3] = {flagProp(DBPROP_IRowsetChange), numberProp(DBPROP_UPDATABILITY, DBPROPVAL_UP_INSERT),
                       flagProp(DBPROP_SERVERDATAONINSERT)};
    return openTable(db, name, IID_IRowsetChange, props, 3, reinterpret_cast<IUnknown**>(out->out()));
}

// Many inserts through one statement: each row comes back with what the table gave it (its number
// or a default), and a refused row (a duplicate key) fails alone with the product's reason, leaving
// the next insert to go through. SQLite also with a table without row numbers.
TEST_P(ProviderTest, InsertedRowsComeBackAsStoredAndARefusedOneLeavesTheNextWorking) {
    const std::string product = GetParam().name;
    const std::wstring numbered = product == "SQLite"       ? L"INTEGER PRIMARY KEY"
                                  : product == "PostgreSQL" ? L"SERIAL PRIMARY KEY"
                                                            : L"INTEGER AUTO_INCREMENT PRIMARY KEY";
    const std::wstring size = std::wstring(L"size ") + GetParam().real + L" DEFAULT 7.5";
    struct Shape {
        std::wstring columns;  // id, name, size in this order
        bool numbers;          // the table numbers the rows in id, else id takes its default 0
    };
    // UNIQUE on name is what refuses the second one, while the primary key is left to the table's
    // numbering.
    std::vector<Shape> shapes{{L"(id " + numbered + L", name VARCHAR(20) UNIQUE, " + size + L")", true}};
    // Here name is the primary key and id an ordinary column, so a stored row must be found
    // without any row number.
    if (product == "SQLite")
        shapes.push_back({L"(id INTEGER DEFAULT 0, name VARCHAR(20) PRIMARY KEY, " + size + L") WITHOUT ROWID", false});
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(narrow(shape.columns));
        run(L"DROP TABLE IF EXISTS kv_stored");
        // The shape text brings its own parentheses, because WITHOUT ROWID stands after the
        // closing one; freshTable would add a second pair.
        run(L"CREATE TABLE kv_stored " + shape.columns);
        Com<IRowsetChange> rowset;
        ASSERT_EQ(openForStoredInserts(db, L"kv_stored", &rowset), S_OK) << narrow(lastErrorText());
        const HACCESSOR id = textAccessor(rowset.get(), 1), name = textAccessor(rowset.get(), 2),
                        size = textAccessor(rowset.get(), 3);
        Com<IRowset> reader;
        ASSERT_EQ(rowset.as(&reader), S_OK);
        // The row three has no expected number: the refused insert before it uses one up in some
        // products and not in others.
        const struct {
            const wchar_t* name;
            bool refused;
            const wchar_t* id;  // the number the table gave it
        } steps[] = {{L"one", false, L"1"}, {L"two", false, L"2"}, {L"one", true, nullptr}, {L"three", false, nullptr}};
        for (const auto& step : steps) {
            SCOPED_TRACE(narrow(step.name));
            TextRow value = textOf(step.name);
            HROW row = DB_NULL_HROW;
            // Sends the name alone, so id and size are filled in by the table.
            const HRESULT hr = rowset->InsertRow(DB_NULL_HCHAPTER, name, &value, &row);
            if (step.refused) {
                EXPECT_TRUE(FAILED(hr));
                EXPECT_FALSE(lastErrorText().empty());
                continue;
            }
            ASSERT_EQ(hr, S_OK) << narrow(lastErrorText());
            TextRow back{};
            ASSERT_EQ(reader->GetData(row, id, &back), S_OK);
            if (step.id) {
                EXPECT_EQ(std::wstring(back.value), shape.numbers ? step.id : L"0");
            }
            ASSERT_EQ(reader->GetData(row, size, &back), S_OK);
            EXPECT_EQ(std::wstring(back.value).substr(0, 3), L"7.5") << "the default the table gave it";
            ASSERT_EQ(reader->GetData(row, name, &back), S_OK);
            EXPECT_EQ(std::wstring(back.value), step.name);
            reader->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
        }
        EXPECT_EQ(db.query(L"SELECT name FROM kv_stored ORDER BY name"),
                  (std::vector<std::vector<std::wstring>>{{L"one"}, {L"three"}, {L"two"}}));
    }
}

TEST_P(ProviderTest, TablesAndIndexesAreDefinedUnderQuotedNames) {
    Com<ITableDefinition> tables;
    Com<IIndexDefinition> indexes;
    ASSERT_EQ(db.session.as(&tables), S_OK);
    ASSERT_EQ(db.session.as(&indexes), S_OK);
    // A name from a grid may hold blanks, quotes and letters of any script.
    const wchar_t* odd = L"Kv \"odd\" t\u00e4ble";
    DBID table{};
    table.eKind = DBKIND_NAME;
    table.uName.pwszName = const_cast<wchar_t*>(odd);
    // The result is not looked at: the table is there only when an earlier run left it behind.
    tables->DropTable(&table);
    DBCOLUMNDESC columns[2] = {};
    columns[0].dbcid.eKind = DBKIND_NAME;
    columns[0].dbcid.uName.pwszName = const_cast<wchar_t*>(L"id");
    columns[0].wType = DBTYPE_I4;
    columns[1].dbcid.eKind = DBKIND_NAME;
    columns[1].dbcid.uName.pwszName = const_cast<wchar_t*>(L"n\u00e4me \"x\"");
    columns[1].wType = DBTYPE_WSTR;
    columns[1].ulColumnSize = 30;
    ASSERT_EQ(tables->CreateTable(nullptr, &table, 2, columns, IID_NULL, 0, nullptr, nullptr, nullptr), S_OK)
        << narrow(lastErrorText());
    // The index names its column by pointing at the same DBID as the table definition, so the odd
    // name must be quoted alike in both statements.
    DBINDEXCOLUMNDESC indexColumn{&columns[1].dbcid, DBINDEX_COL_ORDER_ASC};
    DBID index{};
    index.eKind = DBKIND_NAME;
    index.uName.pwszName = const_cast<wchar_t*>(L"kv odd \"index\"");
    ASSERT_EQ(indexes->CreateIndex(&table, &index, 1, &indexColumn, 0, nullptr, nullptr), S_OK) << narrow(lastErrorText());
    std::vector<std::vector<std::wstring>> rows;
    std::vector<std::wstring> names;
    ASSERT_EQ(db.schema(DBSCHEMA_COLUMNS, {L"", L"", odd}, &rows, &names), S_OK);
    EXPECT_EQ(column(rows, names, L"COLUMN_NAME"), (std::vector<std::wstring>{L"id", L"n\u00e4me \"x\""}));
    EXPECT_EQ(indexes->DropIndex(&table, &index), S_OK) << narrow(lastErrorText());
    EXPECT_EQ(tables->DropTable(&table), S_OK) << narrow(lastErrorText());
    // Dropping again must find nothing, which shows that the first drop reached the table under
    // its quoted name.
    EXPECT_EQ(tables->DropTable(&table), DB_E_NOTABLE);

    // A control character in a name is refused before any SQL is made of it.
    table.uName.pwszName = const_cast<wchar_t*>(L"kv\nbad");
    EXPECT_EQ(tables->CreateTable(nullptr, &table, 2, columns, IID_NULL, 0, nullptr, nullptr, nullptr), DB_E_BADTABLEID);
}

// The drivers here have no connection dialog: a prompt asked for is refused with the reason, where
// the driver would connect from the string without showing anything; a completion connects from a
// complete string, and an incomplete one fails with the driver's reason and why nothing was asked.
TEST_P(ProviderTest, APromptThatNoDialogCanShowIsRefusedAndACompleteStringConnects) {
    const std::wstring noDialog = L"No connection dialog exists for the ODBC driver \"" +
                                  std::wstring(GetParam().driver) + L"\"";
    // Everything from PWD= onwards is cut off, so whatever follows the password goes too. A string
    // without one leaves incomplete empty, which skips that case below.
    const size_t password = odbc.find(L"PWD=");
    const std::wstring incomplete = password == std::wstring::npos ? std::wstring() : odbc.substr(0, password);
    struct Case { const char* what; std::wstring odbc; short prompt; bool connects; const wchar_t* says; };
    const Case cases[] = {
        {"no prompt", odbc, DBPROMPT_NOPROMPT, true, nullptr},
        {"complete if needed", odbc, DBPROMPT_COMPLETE, true, nullptr},
        {"complete what is required", odbc, DBPROMPT_COMPLETEREQUIRED, true, nullptr},
        {"prompt always", odbc, DBPROMPT_PROMPT, false, L"cannot be prompted for"},
        {"complete a string without its password", incomplete, DBPROMPT_COMPLETE, false, L"to complete"},
    };
    for (const Case& c : cases) {
        if (c.odbc.empty()) continue;  // a file database needs no password
        SCOPED_TRACE(c.what);
        Connection other;
        const HRESULT hr = other.open(initStringOf(c.odbc), c.prompt);
        const std::wstring text = lastErrorText();
        EXPECT_EQ(SUCCEEDED(hr), c.connects) << std::hex << hr << " " << narrow(text);
        if (c.connects) {
            EXPECT_EQ(other.query(L"SELECT 1"), (std::vector<std::vector<std::wstring>>{{L"1"}}));
            continue;
        }
        EXPECT_NE(text.find(noDialog), std::wstring::npos) << narrow(text);
        EXPECT_NE(text.find(c.says), std::wstring::npos) << narrow(text);
        // A data source offers IDBCreateSession only once it is initialised, so a refused
        // interface shows that the failed open did not connect. The data source itself is there to
        // ask, as open stores it before calling Initialize.
        Com<IDBCreateSession> session;
        EXPECT_TRUE(FAILED(other.dataSource.as(&session))) << "the data source stays uninitialised";
    }
}

// The lambda turns product names into test name suffixes, for which GoogleTest takes letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Products, ProviderTest, ::testing::ValuesIn(kProducts),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(info.param.name); });

// Connections that must fail clearly and leave nothing behind.
TEST(ProviderConnect, BadSourcesFailClearlyAndCreateNothing) {
    TempFolder folder;
    const std::wstring missing = folder / L"missing.db";
    struct Case { const char* what; std::wstring init; const wchar_t* expected; };
    const Case cases[] = {
        {"a database file that does not exist", initStringOf(L"DRIVER=SQLite3;Database=" + missing), L"does not exist"},
        {"a brace never closed", initStringOf(L"DRIVER={SQLite3;Database=" + missing), L"brace"},
        {"a quote never closed", L"Provider=MSDASQL;Extended Properties=\"DRIVER=SQLite3;Database=" + missing, L""},
        {"no driver and no data source", initStringOf(L"Database=" + missing), L"driver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connection db;
        HRESULT hr = db.open(c.init);
        EXPECT_TRUE(FAILED(hr));
        if (*c.expected) {
            EXPECT_NE(lastErrorText().find(c.expected), std::wstring::npos) << narrow(lastErrorText());
        }
        // SQLite by default makes a database file that is missing, so a refusal that came too late
        // would leave one here.
        EXPECT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

} // namespace
