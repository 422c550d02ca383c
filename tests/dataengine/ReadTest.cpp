// Reading tables and queries into row tables, the catalogue of tables and indexes, and SQL run
// through the engine, against SQLite and the test servers: one table of cases per product.
#include <gtest/gtest.h>

#include "CStringStream.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelEngine.h"
#include "CiMoxelOleDbEngine.h"
#include "CiOleDbBindings.h"
#include "CiOleDbColumnInfo.h"
#include "DbServers.h"
#include "OdbcConnection.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"
#include "kvmodal.h"
#include "PrintMessage.h"
#include "RblRows.h"
#include "rb.h"

#include <oledberr.h>

#include <chrono>
#include <string>
#include <vector>
#include "RegisterProvider.h"

namespace {

using kvtest::DbSource;

// The callbacks below are plain functions without a context, so what they collect is kept in these
// two lists. SetUp empties both, and a test empties s_printed again just before the step whose
// output it checks.
std::vector<std::wstring> s_printed;
std::vector<std::wstring> s_commands;

// A null text is kept as an empty string, so the call still counts as a line printed.
void capture(const wchar_t* text, bool, bool, bool, bool, bool) { s_printed.push_back(text ? text : L""); }
bool captureCommand(const wchar_t* line)
{
    s_commands.push_back(line ? line : L"");
    return true;
}

// The part must lie within one captured line. Text that was printed in two pieces is not found.
bool printedContains(const std::wstring& part)
{
    for (const std::wstring& line : s_printed)
        if (line.find(part) != std::wstring::npos) return true;
    return false;
}

std::string narrow(const CString& s) { return std::string(CW2A(s.GetString(), CP_UTF8)); }

// Joins all captured lines into one, for the message of a failed assertion.
std::string printed()
{
    std::wstring all;
    for (const std::wstring& line : s_printed) all += line + L" | ";
    return narrow(all.c_str());
}

// The product's quoted identifier, written here rather than by the engine under test.
std::wstring quoted(const std::string& kind, const std::wstring& name)
{
    // A quote character inside the name is doubled: for SQLite q"uote becomes "q""uote", while
    // MariaDB leaves that quote alone and doubles a backtick instead.
    const wchar_t q = kind == "mariadb" ? L'`' : L'"';
    std::wstring out(1, q);
    for (wchar_t c : name) {
        out += c;
        if (c == q) out += c;
    }
    return out + q;
}

// The column types whose names differ between the products, as they are written in CREATE TABLE.
struct Types {
    const wchar_t* real;
    const wchar_t* longText;
};

Types typesOf(const std::string& kind)
{
    if (kind == "pg") return {L"DOUBLE PRECISION", L"TEXT"};
    if (kind == "mariadb") return {L"DOUBLE", L"LONGTEXT"};
    // Reached by SQLite and by any kind not named above.
    return {L"REAL", L"TEXT"};
}

// The position of a column by its name (code 1), -1 when absent.
int columnIndex(const IRbl& columns, const wchar_t* name)
{
    // The result is a position from 0 that fits cell() and getatk(). The const_cast is there
    // because getatk is not callable on a const table.
    for (int i = 0; i < columns.count(); ++i)
        if (CString(const_cast<IRbl&>(columns).getatk(i).find(1)) == name) return i;
    return -1;
}

// Row and column both count from 0, and the column is taken by position, not by its code.
IRb cell(const IRbl& rows, int row, int column) { return const_cast<IRbl&>(rows).getatk(row).nth(column); }

CString text(const IRb& value) { return static_cast<CString>(value); }

// The parameter is the product's kind, so each TEST_P runs once per product. SetUp opens a new
// data source for every test and TearDown releases it.
class Read : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite()
    {
        // COM has to be up on this thread before the provider is registered and data sources are
        // made.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        kvtest::registerProvider();
    }
    void SetUp() override
    {
        s_printed.clear();
        s_commands.clear();
        // From here on the engine's messages and recorded commands go to the lists above. The
        // manager is shared by the whole process, so TearDown takes the callbacks out again.
        CiMoxelAgent::GetManager()->m_pfnResults = capture;
        CiMoxelAgent::GetManager()->m_pfnCommand = captureCommand;
        KvModal::Install();
        // Errors and provider state kept from the test before are cleared, so that a check on them
        // sees only what this test caused.
        PrintError(0, nullptr);
        iOleDbClearError();
        iOleDbProvider::Clear();
        kind = GetParam();
        auto s = kvtest::dbSource(kind, L"read.db");
        // A fatal failure in SetUp skips the test's body but not TearDown, which is why ds is
        // tested for null there.
        ASSERT_TRUE(s);
        source = *s;
        // CREATE_ALWAYS cuts the file to nothing, so SQLite starts every test with an empty
        // database. Tables on a server outlive the test, and freshTable drops them by name.
        if (kind == "sqlite") {
            HANDLE file = CreateFileW(source.database.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        }
        const std::wstring init = L"Provider=MSDASQL;Extended Properties=\"" + source.connectString() + L"\"";
        ASSERT_TRUE(CiMoxelOleDbEngine::InitDataSource(&ds, init.c_str(), nullptr, CiMoxelOleDbEngine::showNever,
                                                       nullptr, nullptr))
            << narrow(gsiOleDbErrorMessage);
    }
    void TearDown() override
    {
        if (ds) ds->Release();
        // These are static members that single tests change: one lowers the length limit, another
        // points m_pasSql at a local array. Setting them back here also covers a test that stopped
        // halfway.
        CiOleDbBindings::m_nMaxLongLen = INT_MAX / 2;
        CiMoxelOleDbEngine::m_pasSql = nullptr;
        KvModal::Remove();
        CiMoxelAgent::GetManager()->m_pfnResults = nullptr;
        CiMoxelAgent::GetManager()->m_pfnCommand = nullptr;
    }
    // A failed ASSERT leaves only this function, and the test that called it goes on. The message
    // names the statement, so the first failure shows where things went wrong.
    void run(const std::wstring& sql)
    {
        ASSERT_TRUE(CiMoxelOleDbEngine::Execute(ds, sql.c_str(), nullptr, false, false, eUpdateFlag(0)))
            << narrow(sql.c_str()) << ": " << narrow(gsiOleDbErrorMessage);
    }
    // The name is quoted here, but the column list goes into the SQL as it is, so a caller with
    // unusual column names quotes them first.
    void freshTable(const std::wstring& name, const std::wstring& columns)
    {
        run(L"DROP TABLE IF EXISTS " + quoted(kind, name));
        run(L"CREATE TABLE " + quoted(kind, name) + L" (" + columns + L")");
    }
    std::string kind;
    DbSource source;
    IUnknown* ds = nullptr;
};

} // namespace

TEST_P(Read, ATableReadsWithItsTypesKeysIndexesAndNulls)
{
    const Types t = typesOf(kind);
    freshTable(L"kvread_people", std::wstring(L"id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, amount ") + t.real +
                                     L", note " + t.longText);
    run(L"CREATE INDEX kvread_by_name ON kvread_people (name)");
    run(L"INSERT INTO kvread_people VALUES (1, 'Ada', 2.5, NULL), (2, 'Bob', NULL, 'x')");

    IRbl rows, columns;
    // The statements that prepared the table may have printed something. Only the read itself is
    // to be silent.
    s_printed.clear();
    ASSERT_TRUE(CiMoxelOleDbEngine::GetTable(&rows, &columns, ds, L"kvread_people", nullptr, 0)) << printed();
    // A read that works says nothing of the provider's properties or of the catalogue's columns.
    EXPECT_TRUE(s_printed.empty()) << printed();
    const int id = columnIndex(columns, L"id"), name = columnIndex(columns, L"name"),
              amount = columnIndex(columns, L"amount"), note = columnIndex(columns, L"note");
    // ASSERT, because a position of -1 would be used as an index from here on.
    ASSERT_GE(id, 0);
    ASSERT_GE(name, 0);
    ASSERT_GE(amount, 0);
    ASSERT_GE(note, 0);
    ASSERT_EQ(2, rows.count());
    // Types as described: an integer key, a text, a double.
    const IRb idColumn = columns.getatk(id), nameColumn = columns.getatk(name), amountColumn = columns.getatk(amount);
    // Either integer width is accepted, since the products do not all describe an INTEGER key
    // alike.
    EXPECT_TRUE(static_cast<int>(idColumn.find(70)) == DBTYPE_I4 || static_cast<int>(idColumn.find(70)) == DBTYPE_I8);
    EXPECT_EQ(DBTYPE_R8, static_cast<int>(amountColumn.find(70)));
    // Code 90 counts from 1 and leaves out a bookmark column. With id at position 0 and no
    // bookmark the expected value is 0 + 1 = 1; with a bookmark in front id is at position 1 and
    // the value is 1 + 1 - 1 = 1.
    EXPECT_EQ(static_cast<long>(idColumn.find(90)), id + 1 - (columnIndex(columns, L"Bookmark") >= 0 ? 1 : 0));
    // The key comes from the table's schema rowsets: the key column has its position, the others none.
    EXPECT_TRUE(idColumn.bfind(440));
    EXPECT_EQ(1L, static_cast<long>(idColumn.find(440)));
    EXPECT_FALSE(nameColumn.bfind(440));
    bool named = false;
    // A column can hold several values under code 415, one for each index it is in. They are
    // numbered from 1, and the first number missing ends the loop.
    for (int n = 1; nameColumn.bfind(415, n); ++n) named = named || text(nameColumn.find(415, n)) == L"kvread_by_name";
    EXPECT_TRUE(named) << "index of name not described";
    // Values in their element types, NULL as nil.
    EXPECT_EQ(1L, static_cast<long>(cell(rows, 0, id)));
    EXPECT_EQ(CString(L"Ada"), text(cell(rows, 0, name)));
    EXPECT_DOUBLE_EQ(2.5, static_cast<double>(cell(rows, 0, amount)));
    // The two nulls lie in different rows and columns, one in a text and one in a number, so
    // neither type may turn a null into an empty or zero value.
    EXPECT_EQ(RBNIL, cell(rows, 0, note).type());
    EXPECT_EQ(RBNIL, cell(rows, 1, amount).type());
    EXPECT_EQ(CString(L"x"), text(cell(rows, 1, note)));

    // Grid columns from them: labelled by name, the bookmark hidden.
    IRbl grid;
    CiMoxelOleDbEngine::columnsGridFromData(&grid, columns);
    // One grid column for each data column, which is why the position found in the data columns is
    // used for the grid below.
    ASSERT_EQ(columns.count(), grid.count());
    EXPECT_EQ(CString(L"name"), text(grid.getatk(name).find(6)));
    EXPECT_FALSE(grid.getatk(name).bfind(296));
}

TEST_P(Read, AQueryReadsItsRowsAndAStatementWithoutRowsIsRefused)
{
    freshTable(L"kvread_query", L"id INTEGER PRIMARY KEY, name VARCHAR(20)");
    run(L"INSERT INTO kvread_query VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    IRbl rows, columns;
    // The condition leaves ids 2 and 3. In that order the first row has the name b and the second
    // has tens = 3 * 10 = 30. The computed column is found by its alias.
    ASSERT_TRUE(CiMoxelOleDbEngine::GetQuery(&rows, &columns, ds, L"SELECT name, id * 10 AS tens FROM kvread_query "
                                                                  L"WHERE id > 1 ORDER BY id",
                                             nullptr, 0))
        << printed();
    const int name = columnIndex(columns, L"name"), tens = columnIndex(columns, L"tens");
    ASSERT_GE(name, 0);
    ASSERT_GE(tens, 0);
    ASSERT_EQ(2, rows.count());
    EXPECT_EQ(CString(L"b"), text(cell(rows, 0, name)));
    EXPECT_EQ(30L, static_cast<long>(cell(rows, 1, tens)));

    // A failing query says so, with the statement, and reads nothing.
    s_printed.clear();
    // The tables still hold the two rows of the query before. The count of 0 below shows that a
    // failed query empties them rather than leaving old rows to be taken for its answer.
    EXPECT_FALSE(CiMoxelOleDbEngine::GetQuery(&rows, &columns, ds, L"SELECT nothing FROM kvread_missing", nullptr, 0));
    EXPECT_TRUE(printedContains(L"kvread_missing")) << printed();
    EXPECT_EQ(0, rows.count());
    EXPECT_FALSE(CiMoxelEngine::m_sDelayedErrorMessage.IsEmpty());
}

TEST_P(Read, LongDataReadsWholeAndAValueStillCutIsLeftOutAndTold)
{
    freshTable(L"kvread_long", std::wstring(L"id INTEGER PRIMARY KEY, body ") + typesOf(kind).longText);
    // The text grows past 100,000 characters and mixes Latin and Chinese letters, so its length in
    // bytes differs from its length in characters. It has no single quote, so it can stand in the
    // SQL literal as it is.
    std::wstring body;
    while (body.size() < 100000) body += L"\u00c5ngstr\u00f6m \u6f22\u5b57 line ";
    run(L"INSERT INTO kvread_long VALUES (1, '" + body + L"'), (2, 'short')");

    IRbl rows, columns;
    ASSERT_TRUE(CiMoxelOleDbEngine::GetTable(&rows, &columns, ds, L"kvread_long", nullptr, 0)) << printed();
    const int b = columnIndex(columns, L"body");
    ASSERT_EQ(2, rows.count());
    EXPECT_EQ(CString(body.c_str()), text(cell(rows, 0, b)));

    // A value longer than buffers may grow is read as void (never written back as a part of itself),
    // and the read says so; values that fit are read as ever.
    CiOleDbBindings::m_nMaxLongLen = 4096;
    // The lowered limit is static and holds until TearDown sets it back. The list is emptied so
    // that only the second read's message is searched.
    s_printed.clear();
    ASSERT_TRUE(CiMoxelOleDbEngine::GetTable(&rows, &columns, ds, L"kvread_long", nullptr, 0)) << printed();
    // RBVOID, not RBNIL: a value left out must stay distinct from a real NULL in the database.
    EXPECT_EQ(RBVOID, cell(rows, 0, b).type());
    EXPECT_EQ(CString(L"short"), text(cell(rows, 1, b)));
    EXPECT_TRUE(printedContains(L"never written back")) << printed();
}

int s_progressCalls = 0;

// Cancels (as Escape does) at the 1,000th row.
bool cancelAtThousand(int rows)
{
    // The count shows how often the read asks. The test sets it to 0 first, as it outlives a
    // single product's run.
    ++s_progressCalls;
    return rows >= 1000;
}

TEST_P(Read, ACancelledReadFailsAndSaysItIsIncomplete)
{
    freshTable(L"kvread_many", L"id INTEGER");
    std::wstring values;
    // Builds (1),(2) and so on up to (2500) for one INSERT, with a comma before every group but
    // the first.
    for (int i = 1; i <= 2500; ++i) values += (i > 1 ? L",(" : L"(") + std::to_wstring(i) + L")";
    run(L"INSERT INTO kvread_many VALUES " + values);
    IRbl rows;
    s_progressCalls = 0;
    EXPECT_FALSE(CiMoxelOleDbEngine::GetTable(&rows, nullptr, ds, L"kvread_many", cancelAtThousand, 0));
    // The callback is asked once for each row, and the row at which it cancels is kept: 1,000
    // calls and 1,000 rows.
    EXPECT_EQ(1000, s_progressCalls);
    EXPECT_EQ(1000, rows.count());
    EXPECT_TRUE(printedContains(L"Data was not completely read from table \"kvread_many\".")) << printed();
    // The whole table when nobody cancels.
    ASSERT_TRUE(CiMoxelOleDbEngine::GetTable(&rows, nullptr, ds, L"kvread_many", nullptr, 0)) << printed();
    // 2,500 and not 3,500, so a new read replaces the rows left by the cancelled one.
    EXPECT_EQ(2500, rows.count());
}

TEST_P(Read, NamesAndValuesWithQuotesSemicolonsCommentsAndNonAsciiNeverChangeTheSql)
{
    // Names and value in their raw form, as the engine is given them and must give them back. The
    // test does its own quoting for the statements that prepare the table.
    struct Case {
        const wchar_t* table;
        const wchar_t* column;
        const wchar_t* value;
    };
    // Between them the cases hold what could end a name or a literal early, begin a comment or a
    // second statement, or be lost in a conversion to a narrow character set.
    const Case cases[] = {
        {L"kvread_q\"uote", L"it's", L"O'Brien; DROP TABLE kvread_guard; --"},
        {L"kvread_semi;colon", L"a;b", L"x/* not a comment */y"},
        {L"kvread_dash--comment", L"c-- d", L"line1\nline2 -- tail"},
        {L"kvread_\u00e4\u00f6\u00fc_\u6f22\u5b57", L"n\u00e4me", L"\u05e9\u05dc\u05d5\u05dd \u00c5ngstr\u00f6m"},
        {L"kvread_back`tick", L"x`y", L"`; SELECT 1; `"},
    };
    // The first case's value holds a DROP of this table. The read after the loop succeeds only if
    // the table is still there.
    freshTable(L"kvread_guard", L"id INTEGER");
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.table));
        freshTable(c.table, quoted(kind, c.column) + L" VARCHAR(60)");
        std::wstring literal = L"'";
        // Single quotes are doubled, so O'Brien is written as O''Brien in the statement.
        for (const wchar_t* p = c.value; *p; ++p) literal += *p == L'\'' ? std::wstring(L"''") : std::wstring(1, *p);
        run(L"INSERT INTO " + quoted(kind, c.table) + L" VALUES (" + literal + L"')");
        IRbl rows, columns;
        // The table's name goes in unquoted, since quoting it for the product is the engine's
        // work.
        ASSERT_TRUE(CiMoxelOleDbEngine::GetTable(&rows, &columns, ds, c.table, nullptr, 0)) << printed();
        const int column = columnIndex(columns, c.column);
        ASSERT_GE(column, 0);
        ASSERT_EQ(1, rows.count());
        EXPECT_EQ(CString(c.value), text(cell(rows, 0, column)));
        // The catalogue names the table as it is.
        IRbl tables;
        ASSERT_TRUE(CiMoxelOleDbEngine::GetTables(&tables, ds, false));
        bool listed = false;
        // The comparison is exact, in case as well, so a name the catalogue folded or quoted does
        // not count as listed.
        for (int i = 0; i < tables.count(); ++i) listed = listed || text(tables.getatk(i).find(1)) == c.table;
        EXPECT_TRUE(listed);
    }
    // Nothing the names or values held was run as SQL.
    IRbl rows;
    EXPECT_TRUE(CiMoxelOleDbEngine::GetTable(&rows, nullptr, ds, L"kvread_guard", nullptr, 0)) << printed();
}

TEST_P(Read, TheCatalogueListsTablesViewsAndIndexColumns)
{
    freshTable(L"kvread_pair", L"a INTEGER NOT NULL, b INTEGER NOT NULL, c VARCHAR(10), PRIMARY KEY (a, b)");
    run(L"CREATE UNIQUE INDEX kvread_by_c ON kvread_pair (c)");
    run(L"DROP VIEW IF EXISTS kvread_view");
    run(L"CREATE VIEW kvread_view AS SELECT a, c FROM kvread_pair");
    IRbl tables;
    ASSERT_TRUE(CiMoxelOleDbEngine::GetTables(&tables, ds, false)) << printed();
    CString typeOfTable, typeOfView;
    for (int i = 0; i < tables.count(); ++i) {
        const IRb row = tables.getatk(i);
        if (text(row.find(1)) == L"kvread_pair") typeOfTable = text(row.find(2));
        if (text(row.find(1)) == L"kvread_view") typeOfView = text(row.find(2));
        // INFORMATION_SCHEMA has 18 characters, so this refuses each name that begins with it and
        // not only the name alone.
        EXPECT_NE(CString(L"INFORMATION_SCHEMA"), text(row.find(1)).Left(18));
    }
    EXPECT_EQ(CString(L"TABLE"), typeOfTable);
    EXPECT_EQ(CString(L"VIEW"), typeOfView);

    IRbl indexes;
    ASSERT_TRUE(CiMoxelOleDbEngine::GetIndexes(&indexes, ds, L"kvread_pair")) << printed();
    CString primaryName;
    std::vector<std::pair<CString, long>> primary;
    bool uniqueC = false;
    for (int i = 0; i < indexes.count(); ++i) {
        const IRb row = indexes.getatk(i);
        // Only indexes of the table asked for may come back. Upper and lower case are treated
        // alike here.
        EXPECT_EQ(0, text(row.find(430)).CompareNoCase(L"kvread_pair"));
        // Rows marked by code 451 belong to the primary key. The code may be absent, so it is
        // looked for before it is read.
        if (row.bfind(451) && static_cast<long>(row.find(451))) {
            primary.emplace_back(text(row.find(431)), static_cast<long>(row.find(450)));
            // The name differs from product to product, so the first one met is remembered and
            // every later key row must carry the same.
            if (primaryName.IsEmpty()) primaryName = text(row.find(415));
            EXPECT_EQ(primaryName, text(row.find(415)));
        }
        // The index counts only if it is on column c and also marked unique by code 452.
        if (text(row.find(415)) == L"kvread_by_c")
            uniqueC = text(row.find(431)) == L"c" && row.bfind(452) && static_cast<long>(row.find(452)) == 1;
    }
    ASSERT_EQ(2u, primary.size()) << "the two-column key as two rows of one index";
    // The pairs are kept in the order the catalogue gave them, so this checks that a comes before
    // b as well as the positions 1 and 2 themselves.
    EXPECT_EQ(CString(L"a"), primary[0].first);
    EXPECT_EQ(1L, primary[0].second);
    EXPECT_EQ(CString(L"b"), primary[1].first);
    EXPECT_EQ(2L, primary[1].second);
    EXPECT_TRUE(uniqueC);
}

TEST_P(Read, ExecuteRunsRecordsPreviewsAndReportsFailures)
{
    freshTable(L"kvread_exec", L"id INTEGER");
    // Recorded statements: one data source line, then one line per statement.
    ASSERT_TRUE(CiMoxelOleDbEngine::Execute(ds, L"INSERT INTO kvread_exec VALUES (1)", nullptr, true, false, eUpdateFlag(0)));
    ASSERT_TRUE(CiMoxelOleDbEngine::Execute(ds, L"INSERT INTO kvread_exec VALUES (2)", nullptr, true, false, eUpdateFlag(0)));
    int sourceLines = 0, executeLines = 0;
    for (const std::wstring& line : s_commands) {
        // rfind from position 0 matches only at the start of the line. Each comparison adds 1 when
        // true and 0 when false.
        sourceLines += line.rfind(L"sDs = ", 0) == 0;
        executeLines += line.find(L"App.Agent \"OleDb\", \"Execute\", sDs, ") == 0;
    }
    // The second statement runs on the same data source, so the line that names it must not be
    // recorded again.
    EXPECT_LE(sourceLines, 1);
    EXPECT_EQ(2, executeLines);
    // The recorded lines keep no password (the console's script is stored as text).
    for (const std::wstring& line : s_commands) {
        // An empty password is left out, because an empty string is found in every line.
        if (!source.password.empty()) {
            EXPECT_EQ(std::wstring::npos, line.find(source.password));
        }
    }

    // Preview and script modes only collect.
    CStringArray script;
    // With m_pasSql set, the preview puts its statement into this array. The script mode call runs
    // after the pointer is taken away, so the array still holds one statement.
    CiMoxelOleDbEngine::m_pasSql = &script;
    EXPECT_TRUE(CiMoxelOleDbEngine::Execute(ds, L"DELETE FROM kvread_exec", nullptr, false, false, ufPreview));
    CiMoxelOleDbEngine::m_pasSql = nullptr;
    EXPECT_TRUE(CiMoxelOleDbEngine::Execute(ds, L"DELETE FROM kvread_exec", nullptr, false, false, ufScript));
    ASSERT_EQ(1, script.GetSize());
    EXPECT_EQ(CString(L"DELETE FROM kvread_exec"), script[0]);
    IRbl rows;
    ASSERT_TRUE(CiMoxelOleDbEngine::GetTable(&rows, nullptr, ds, L"kvread_exec", nullptr, 0));
    // The two recorded inserts did run and neither DELETE did, so both rows are there.
    EXPECT_EQ(2, rows.count());

    // A quiet failure prints nothing and leaves the delayed text, but records the error.
    CiMoxelEngine::m_sDelayedErrorMessage = L"before";
    // Both the messages and the error record are emptied first, so the checks below see only the
    // quiet failure. The fifth argument of Execute is what makes it quiet.
    s_printed.clear();
    iOleDbClearError();
    EXPECT_FALSE(CiMoxelOleDbEngine::Execute(ds, L"INSERT INTO kvread_nowhere VALUES (1)", nullptr, false, true, eUpdateFlag(0)));
    EXPECT_TRUE(FAILED(ghriOleDbError));
    EXPECT_EQ(CString(L"before"), CiMoxelEngine::m_sDelayedErrorMessage);
    EXPECT_FALSE(printedContains(L"kvread_nowhere")) << printed();
    // A loud one names the statement.
    EXPECT_FALSE(CiMoxelOleDbEngine::Execute(ds, L"INSERT INTO kvread_nowhere VALUES (1)", nullptr, false, false, eUpdateFlag(0)));
    EXPECT_TRUE(printedContains(L"SQL - \"INSERT INTO kvread_nowhere VALUES (1)\".")) << printed();

    // With an output asked for on a provider without output streams the statement still runs.
    CString output = L"untouched";
    // Only the success and the new row are checked. What becomes of the output text is left open.
    EXPECT_TRUE(CiMoxelOleDbEngine::Execute(ds, L"INSERT INTO kvread_exec VALUES (3)", &output, false, false, eUpdateFlag(0)));
    ASSERT_TRUE(CiMoxelOleDbEngine::GetTable(&rows, nullptr, ds, L"kvread_exec", nullptr, 0));
    EXPECT_EQ(3, rows.count());
}

TEST_P(Read, AConnectionLostBeforeAReadFailsWithAMessageInBoundedTime)
{
    if (kind == "sqlite") GTEST_SKIP() << "a file database has no server to lose";
    freshTable(L"kvread_lost", L"id INTEGER");
    IRbl rows;
    // Asks the server for the number of the session that ds is using. A second connection needs it
    // to end that session.
    ASSERT_TRUE(CiMoxelOleDbEngine::GetQuery(&rows, nullptr, ds,
                                             kind == "pg" ? L"SELECT pg_backend_pid()" : L"SELECT CONNECTION_ID()",
                                             nullptr, 0));
    ASSERT_EQ(1, rows.count());
    const long id = static_cast<long>(cell(rows, 0, 0));
    kvtest::Connection admin;
    ASSERT_EQ("", admin.open(source.connectString()));
    // For id 42 this gives SELECT pg_terminate_backend(42) on PostgreSQL and KILL 42 on MariaDB.
    ASSERT_EQ("", admin.run((kind == "pg" ? L"SELECT pg_terminate_backend(" : L"KILL ") + std::to_wstring(id) +
                            (kind == "pg" ? L")" : L"")));
    // Emptied after the session is ended, so a text found below can only come from the read that
    // follows.
    s_printed.clear();
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(CiMoxelOleDbEngine::GetTable(&rows, nullptr, ds, L"kvread_lost", nullptr, 0));
    // The bound is wide because the point is that the read comes back at all rather than hanging
    // on a dead connection.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    // The caller has the provider's text to show (printed, or kept as the delayed error).
    EXPECT_FALSE(s_printed.empty() && CiMoxelEngine::m_sDelayedErrorMessage.IsEmpty())
        << narrow(CiMoxelEngine::m_sDelayedErrorMessage);
}

// The kind becomes the last part of the test's name, so a failure shows its product. GoogleTest
// takes only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Products, Read, ::testing::ValuesIn(kvtest::dbKinds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(StringStream, OwnsWhatItCollectsAndRefusesReads)
{
    CStringStream* stream = new CStringStream;
    ULONG written = 7;
    // Writing nothing is a success that sets the count to 0. The 7 put there before shows that the
    // count is really written.
    EXPECT_EQ(S_OK, stream->Write("", 0, &written));
    EXPECT_EQ(0u, written);
    // The length comes from the argument and not from a terminator, so the zero character in the
    // middle is kept as text.
    EXPECT_EQ(S_OK, stream->Write("a\0b", 3, &written));
    EXPECT_EQ(3u, written);
    EXPECT_EQ(E_INVALIDARG, stream->Write(nullptr, 1, nullptr));
    char buffer[4];
    EXPECT_EQ(E_UNEXPECTED, stream->Read(buffer, 4, nullptr));
    ISequentialStream* kept = nullptr;
    ASSERT_EQ(S_OK, stream->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&kept)));
    IStream* other = nullptr;
    EXPECT_EQ(E_NOINTERFACE, stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&other)));
    // The successful QueryInterface added a reference and the refused one did not, so one is left
    // after this release.
    EXPECT_EQ(1u, stream->Release());
    // A holder that outlives the caller's part still writes into the stream's own text.
    EXPECT_EQ(S_OK, kept->Write("c", 1, nullptr));
    // Three characters from the first write, the zero among them, and one from the last: 3 + 1 =
    // 4.
    EXPECT_EQ(4, static_cast<CStringStream*>(kept)->Text().GetLength());
    EXPECT_EQ(0u, kept->Release());
}

// The row loops' progress: the status line and the Escape poll go to the window system, so a loop
// sampled every 25 rows asks it at most every 100 ms; the last row always reports, and an Escape
// waiting in the queue cancels at the first sample.
TEST(ReadProgress, AsksTheWindowSystemAtMostEvery100msAndAlwaysAtTheLastRow)
{
    s_printed.clear();
    CiMoxelAgent::GetManager()->m_pfnResults = capture;
    MSG msg;
    // Empties the thread's queue, as a key press left in it could cancel the loop below.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ;
    using E = CiMoxelOleDbEngine;
    const int savedSample = E::nUserbrkSample;
    E::nUserbrkSample = 25;
    E::nUserbrkMsg = L"Reading %d rows (%d).";
    // The loop stops one short of this total, because the last row reports whatever the time and
    // is checked separately.
    E::nUserbrkTotal = 100000;
    Sleep(120); // past any poll made before
    const auto start = std::chrono::steady_clock::now();
    for (int n = 1; n < E::nUserbrkTotal; ++n)
        EXPECT_FALSE(E::Userbrk(n));
    // Whole tenths of a second the loop took. A run of 250 ms gives 2, so up to 4 reports are
    // allowed.
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() / 100;
    // The first sample and one each tenth of a second after it (the clock's tick allowed for), where
    // 4,000 samples were taken.
    EXPECT_GE(s_printed.size(), 1u);
    EXPECT_LE(s_printed.size(), static_cast<size_t>(tenths + 2));
    s_printed.clear();
    // The loop has only just ended, so the 100 ms may not be over. Exactly one report here shows
    // that the last row does not wait for them.
    EXPECT_FALSE(E::Userbrk(E::nUserbrkTotal));
    ASSERT_EQ(1u, s_printed.size());
    EXPECT_EQ(L"Reading 100000 rows (100000).", s_printed[0]);

    // Lets the 100 ms pass, so that the next sampled row does look at the queue.
    Sleep(120);
    PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    // 24 is no multiple of the sample size 25, so the waiting Escape is not seen yet. Row 25 is
    // the first one that looks.
    EXPECT_FALSE(E::Userbrk(24));
    EXPECT_TRUE(E::Userbrk(25));
    EXPECT_TRUE(CiMoxelEngine::m_bCancelled);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ;
    CiMoxelEngine::Clear(false, false, true);
    // The sample size, total and message are static, so they are put back for the tests that run
    // after this one.
    E::nUserbrkSample = savedSample;
    E::nUserbrkTotal = 0;
    E::nUserbrkMsg.Empty();
    CiMoxelAgent::GetManager()->m_pfnResults = nullptr;
}

// A currency column (a DECIMAL column bound as currency) takes amounts, and refuses a value that is
// no amount with the column and the value named, never writing 0 for it.
TEST_P(Read, ACurrencyColumnRefusesAValueThatIsNoAmount)
{
    freshTable(L"kv_money", L"id INTEGER PRIMARY KEY, price DECIMAL(12,4)");
    run(L"INSERT INTO " + quoted(kind, L"kv_money") + L" VALUES (1, 2.5)");
    IUnknown* session = nullptr;
    // The rowset is opened directly through OLE DB, not by GetTable, because the test has to
    // change the column's description before the bindings are made from it.
    ASSERT_TRUE(CiMoxelOleDbEngine::CreateSession(ds, &session, false));
    IOpenRowset* open = nullptr;
    ASSERT_TRUE(SUCCEEDED(session->QueryInterface(IID_IOpenRowset, reinterpret_cast<void**>(&open))));
    DBID table{};
    table.eKind = DBKIND_NAME;
    table.uName.pwszName = const_cast<wchar_t*>(L"kv_money");
    IUnknown* rowset = nullptr;
    ASSERT_TRUE(SUCCEEDED(open->OpenRowset(nullptr, &table, nullptr, IID_IUnknown, 0, nullptr, &rowset)));
    {
        // The inner block ends the bindings and the column info before the rowset they were made
        // from is released.
        CiOleDbColumnInfo info;
        ASSERT_TRUE(info.Get(rowset));
        ASSERT_EQ(2, info.m_nColumns);
        // Column 1 is price, counting from 0. It is set to currency by hand, so the test does not
        // depend on how each provider describes a DECIMAL. This must come before the bindings are
        // built.
        info[1].wType = DBTYPE_CY;
        CiOleDbBindings bindings(info);
        ASSERT_TRUE(bindings.Bind(rowset));
        // An amount is taken as text and as a number alike.
        EXPECT_TRUE(bindings.SetColumn(IRb(L"12.5"), 1));
        EXPECT_TRUE(bindings.SetColumn(IRb(3.25), 1));
        EXPECT_FALSE(bindings.SetColumn(IRb(L"twelve"), 1));
        EXPECT_EQ(DB_E_CANTCONVERTVALUE, bindings.m_hrError);
        EXPECT_EQ(L"Column \"price\": \"twelve\" is no amount of money (currency), so the row was not written.",
                  std::wstring(bindings.m_sMessage.GetString()));
    }
    rowset->Release();
    open->Release();
    session->Release();
}

// A text longer than its column's declared size (SQLite takes any length) is read whole, however the
// provider fetches the column.
TEST_P(Read, ATextLongerThanItsDeclaredSizeIsReadWhole)
{
    if (kind != "sqlite") GTEST_SKIP() << "the servers hold values to their declared sizes";
    freshTable(L"kv_short", L"id INTEGER PRIMARY KEY, name VARCHAR(5)");
    // Row 1 is a little over the declared 5 characters and row 2 far over it at 5,000. Row 3 fits,
    // and shows that a long value does not spoil the row after it.
    const std::wstring longer(5000, L'x');
    run(L"INSERT INTO kv_short VALUES (1, 'abcdefghij'), (2, '" + longer + L"'), (3, 'ab')");
    IRbl rows, columns;
    ASSERT_TRUE(CiMoxelOleDbEngine::GetTable(&rows, &columns, ds, L"kv_short", nullptr, 0)) << printed();
    ASSERT_EQ(3, rows.count());
    EXPECT_EQ(L"abcdefghij", std::wstring(CString(rows.getatk(0).nth(1)).GetString()));
    EXPECT_EQ(longer, std::wstring(CString(rows.getatk(1).nth(1)).GetString()));
    EXPECT_EQ(L"ab", std::wstring(CString(rows.getatk(2).nth(1)).GetString()));
}

// A write on a connection the server dropped after the grid was read (another session ended it) is
// no success that did nothing: it fails with its reason kept for the grid and the script, and the
// table stays as it was, or (a driver that connects again) it writes. (The read: the test above.)
TEST_P(Read, AWriteOnADroppedConnectionFailsWithItsReason)
{
    if (kind == "sqlite") GTEST_SKIP() << "a file has no connection to drop";
    freshTable(L"kv_dropped", L"id INTEGER PRIMARY KEY, name VARCHAR(20)");
    run(L"INSERT INTO kv_dropped VALUES (1, 'Ada')");
    IRbl rows, columns;
    ASSERT_TRUE(CiMoxelOleDbEngine::GetTable(&rows, &columns, ds, L"kv_dropped", nullptr, 0)) << printed();
    ASSERT_EQ(1, rows.count());
    IRbl idRows;
    // Read into a table of its own, as rows must keep the grid's data for the write below.
    ASSERT_TRUE(CiMoxelOleDbEngine::GetQuery(&idRows, nullptr, ds,
                                             kind == "pg" ? L"SELECT pg_backend_pid()" : L"SELECT CONNECTION_ID()",
                                             nullptr, 0));
    ASSERT_EQ(1, idRows.count());
    const long id = static_cast<long>(cell(idRows, 0, 0));
    kvtest::Connection admin;
    ASSERT_EQ("", admin.open(source.connectString()));
    ASSERT_EQ("", admin.run((kind == "pg" ? L"SELECT pg_terminate_backend(" : L"KILL ") + std::to_wstring(id) +
                            (kind == "pg" ? L")" : L"")));

    const IRb renamed(L"Ann");
    // Changes the name in the first row from Ada to Ann, as an edit in the grid would, without
    // touching the database.
    ASSERT_TRUE(kvrbl::setCell(kvrbl::nodesOf(rows)[0]->rb, 1, renamed.m_rb));
    s_printed.clear();
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    const bool written =
        CiMoxelOleDbEngine::UpdateTable(&rows, columns, ds, L"kv_dropped", eUpdateFlag(ufWrite), nullptr);
    // The reason is copied before the delayed message is emptied, so it can still be checked
    // further down.
    const std::wstring reason = CiMoxelEngine::m_sDelayedErrorMessage.GetString();
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    // The table is read over the second connection and by plain ODBC, so the answer depends
    // neither on the dropped connection nor on the engine under test.
    SQLHSTMT stmt = admin.statement();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirectW(stmt, kvtest::sqlText(L"SELECT name FROM kv_dropped"), SQL_NTS)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
    wchar_t name[32] = {};
    SQLLEN length = 0;
    // The buffer's size is given in bytes, as ODBC expects for wide text too, and not in
    // characters.
    SQLGetData(stmt, 1, SQL_C_WCHAR, name, sizeof name, &length);
    // Both outcomes are allowed, but the answer must agree with the table: Ann after a success,
    // Ada after a failure.
    if (written) {
        EXPECT_EQ(std::wstring(L"Ann"), name) << "a write that answers success wrote";
    } else {
        EXPECT_EQ(std::wstring(L"Ada"), name);
        EXPECT_FALSE(reason.empty()) << "a failed write keeps its reason: " << printed();
        EXPECT_EQ(L"Ann", std::wstring(text(cell(rows, 0, 1)).GetString())) << "the grid keeps its edit";
    }
}
