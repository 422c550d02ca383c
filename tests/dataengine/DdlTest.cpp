// Tables, columns and indexes made from column descriptions: the definition text per dialect and the
// checks on what grids and files bring (type names, defaults, names), then the same table of cases
// against SQLite, PostgreSQL and MariaDB: create, replace, add, alter, rename and drop columns, indexes.
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelEngine.h"
#include "CiMoxelOleDbEngine.h"
#include "DbServers.h"
#include "OleEnvironment.h"
#include "ProviderClient.h"
#include "TestSupport.h"
#include "iOleDbColumnSql.h"
#include "iOleDbError.h"
#include "iOleDbIndex.h"
#include "iOleDbProvider.h"
#include "MoxelHelperScript.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>
#include <string>

using namespace kvtest;

namespace {

using P = iOleDbProvider;
using E = CiMoxelOleDbEngine;

constexpr long kNullable = 0x20, kFixed = 0x10;

std::string narrow(const CString& s) { return std::string(CStringA(s)); }
std::string narrow(const std::wstring& s) { return narrow(CString(s.c_str())); }
std::string narrow(const wchar_t* s) { return narrow(CString(s)); }
std::wstring w(const CString& s) { return std::wstring(s.GetString()); }

eUpdateFlag flags(int bits) { return static_cast<eUpdateFlag>(bits); }

// A column description: name (also its column-id name), type, ordinal and any further items.
IRb column(const wchar_t* name, int type, long ordinal, long size = 0)
{
    IRb col(1, name, 5, name, 70, static_cast<short>(type), 90, ordinal, 0);
    if (size) col.append(93, size, 0);
    return col;
}
IRb& with(IRb& col, int code, const wchar_t* text)
{
    col.set(IRb(text), code);
    return col;
}
IRb& flagged(IRb& col, int code)
{
    col.set(IRb(static_cast<short>(1)), code);
    return col;
}
IRb& notNull(IRb& col)
{
    col.set(IRb(0L), 91);
    return flagged(col, 293);
}

// Gives the listed columns (each with its collation: 1 ascending, 2 descending) the index; an empty
// list takes the index away.
void addIndex(IRbl* columns, const wchar_t* name, std::initializer_list<std::pair<const wchar_t*, int>> parts,
              bool primary, bool unique)
{
    CStringArray names;
    CWordArray collations;
    for (const auto& part : parts) {
        names.Add(part.first);
        collations.Add(static_cast<WORD>(part.second));
    }
    iOleDbAddIndex(columns, name, names, collations, primary, unique, L"");
}

struct TypeList {
    CArray<DBTYPEENUM> types;
    CStringArray names, params;
    CArray<DBCOLUMNFLAGSENUM> flags;
    CDWordArray sizes;
    void add(int type, const wchar_t* name, unsigned size, const wchar_t* param)
    {
        types.Add(static_cast<DBTYPEENUM>(type));
        names.Add(name);
        flags.Add(static_cast<DBCOLUMNFLAGSENUM>(0));
        sizes.Add(size);
        params.Add(param);
    }
    CString sql(const IRb& col, CStringArray* list = nullptr, CString* refusal = nullptr, bool alter = false,
                const IRb* old = nullptr) const
    {
        return iOleDbRbToColumnSql(col, old, &types, &names, &flags, &sizes, &params, nullptr, nullptr, alter, list,
                                   refusal);
    }
};

// A list of four types, one with a blank in its name.
struct SmallList : TypeList {
    SmallList()
    {
        add(DBTYPE_I4, L"integer", 10, L"");
        add(DBTYPE_WSTR, L"varchar", 255, L"max length");
        add(DBTYPE_NUMERIC, L"numeric", 38, L"precision,scale");
        add(DBTYPE_R8, L"double precision", 15, L"");
    }
};

const wchar_t kSQLite[] = L"DRIVER={SQLite3};Database=C:\\kv\\none.db";
const wchar_t kPostgre[] = L"Provider=MSDASQL;Extended Properties=\"DRIVER={PostgreSQL Unicode};SERVER=h\"";
const wchar_t kMySql[] = L"Provider=MSDASQL;Extended Properties=\"DRIVER={MariaDB Unicode};SERVER=h\"";
const wchar_t kMsSql[] = L"Provider=SQLOLEDB;Data Source=h";
const wchar_t kOracle[] = L"Provider=OraOLEDB.Oracle;Data Source=h";

// ---- Definition text --------------------------------------------------------------------------------

// Type names travel in grids and files: only the provider's own names, with a "(n[,m])" of numbers,
// reach the statement; anything else is refused with the column named.
TEST(ColumnSql, TypeNamesComeOnlyFromTheProvidersList)
{
    P::Set(nullptr, kPostgre);
    const SmallList list;
    struct Case {
        const wchar_t* typeName;
        const wchar_t* expected; // empty: refused
    };
    const Case cases[] = {
        {L"varchar(40)", L"c varchar(40)"},
        {L"VARCHAR ( 40 )", L"c VARCHAR(40)"},
        {L"numeric(10, 2)", L"c numeric(10,2)"},
        {L"double precision", L"c double precision"},
        {L"integer -- the count", L"c integer"},
        {L"integer identity(1,1)", L""},
        {L"int; DROP TABLE t", L""},
        {L"varchar(40) NOT NULL", L""},
        {L"varchar(4;0)", L""},
        {L"varchar(40)) --", L""},
        {L"text", L""},
    };
    for (const Case& c : cases) {
        IRb col = column(L"c", DBTYPE_WSTR, 1, 40);
        with(col, 432, c.typeName);
        CString refusal;
        EXPECT_EQ(w(list.sql(col, nullptr, &refusal)), c.expected) << narrow(c.typeName);
        if (!*c.expected) {
            EXPECT_NE(refusal.Find(L"\"c\""), -1) << narrow(refusal);
        }
    }
    P::Clear();
}

// Defaults are numbers, literals the dialect re-quotes, or the allowed expressions; nothing else.
TEST(ColumnSql, DefaultsAreLiteralsOrAllowedExpressions)
{
    const SmallList list;
    struct Case {
        const wchar_t* product;
        const wchar_t* value;
        const wchar_t* expected; // empty: refused
    };
    const Case cases[] = {
        {kPostgre, L"0", L"c varchar(40) DEFAULT 0"},
        {kPostgre, L"-1.5e3", L"c varchar(40) DEFAULT -1.5e3"},
        {kPostgre, L"'it''s'", L"c varchar(40) DEFAULT 'it''s'"},
        {kMySql, L"'a\\'", L"c varchar(40) DEFAULT CONCAT('a', CHAR(92), '')"},
        {kPostgre, L"current_timestamp", L"c varchar(40) DEFAULT current_timestamp"},
        {kPostgre, L"(NOW())", L"c varchar(40) DEFAULT (NOW())"},
        {kPostgre, L"abc", L""},
        {kPostgre, L"0); DROP TABLE t; --", L""},
        {kPostgre, L"'a' || (SELECT 1)", L""},
        {kPostgre, L"'a''", L""},
    };
    for (const Case& c : cases) {
        P::Set(nullptr, c.product);
        IRb col = column(L"c", DBTYPE_WSTR, 1, 40);
        with(col, 410, c.value);
        CString refusal;
        EXPECT_EQ(w(list.sql(col, nullptr, &refusal)), c.expected) << narrow(c.value);
        EXPECT_EQ(refusal.IsEmpty(), *c.expected != 0) << narrow(c.value);
    }
    P::Clear();
}

// Key columns gather in one constraint entry; names carrying placeholder characters stay as written,
// and constraint names are made of plain characters only.
TEST(ColumnSql, ConstraintsKeepNamesAsWritten)
{
    const SmallList list;
    P::Set(nullptr, kMsSql);
    CStringArray constraints;
    IRb a = column(L"a%u", DBTYPE_I4, 1), b = column(L"b%c", DBTYPE_I4, 2);
    flagged(a, 292);
    flagged(b, 292);
    EXPECT_EQ(w(list.sql(a, &constraints)), L"[a%u] integer");
    EXPECT_EQ(w(list.sql(b, &constraints)), L"[b%c] integer");
    CString clauses;
    CStringArray statements;
    E::constraintsSql(constraints, L"T x", L"[T x]", &clauses, &statements);
    EXPECT_EQ(w(clauses), L", PRIMARY KEY ([a%u],[b%c])");
    // Without a list each key is written inline.
    EXPECT_EQ(w(list.sql(a)), L"[a%u] integer PRIMARY KEY");

    // A changed default when altering: drop the old constraint, add the new, both named plainly.
    constraints.RemoveAll();
    statements.RemoveAll();
    IRb d = column(L"d;--", DBTYPE_I4, 3), old = column(L"d;--", DBTYPE_I4, 3);
    with(d, 410, L"5");
    with(old, 410, L"4");
    list.sql(d, &constraints, nullptr, true, &old);
    E::constraintsSql(constraints, L"T'x", L"[T'x]", nullptr, &statements);
    ASSERT_EQ(statements.GetSize(), 2);
    EXPECT_EQ(w(statements[0]), L"ALTER TABLE [T'x] DROP CONSTRAINT DF_T_x_d___");
    EXPECT_EQ(w(statements[1]), L"ALTER TABLE [T'x] ADD CONSTRAINT DF_T_x_d___ DEFAULT 5 FOR [d;--]");

    // Oracle's unique constraint: table and column names reduced to plain characters inside quotes.
    P::Set(nullptr, kOracle);
    constraints.RemoveAll();
    clauses.Empty();
    IRb u = column(L"c\"d", DBTYPE_WSTR, 1, 10);
    flagged(u, 291);
    list.sql(u, &constraints);
    E::constraintsSql(constraints, L"T\" x", L"\"T\"\" x\"", &clauses, nullptr);
    EXPECT_EQ(w(clauses), L", CONSTRAINT \"T__xc_d_UK\" UNIQUE (\"C\"\"D\")");
    P::Clear();
}

TEST(ColumnSql, AutoIncrementPerDialect)
{
    const SmallList list;
    struct Case {
        const wchar_t* product;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {kSQLite, L"id integer PRIMARY KEY AUTOINCREMENT"},
        {kPostgre, L"id SERIAL"},
        {kMySql, L"id integer AUTO_INCREMENT PRIMARY KEY"},
        {kMsSql, L"id integer IDENTITY"},
    };
    for (const Case& c : cases) {
        P::Set(nullptr, c.product);
        IRb id = column(L"id", DBTYPE_I4, 1);
        flagged(id, 290);
        CStringArray constraints;
        EXPECT_EQ(w(list.sql(id, P::m_bMsSql ? &constraints : nullptr)), c.expected) << narrow(c.product);
    }
    P::Clear();
}

// MySQL renames by RENAME COLUMN from 8.0 and MariaDB from 10.5; before them only CHANGE renames.
TEST(ColumnSql, MySqlRenameFollowsTheServerVersion)
{
    P::Set(nullptr, kMySql);
    struct Case {
        int version;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {1011, L"ALTER TABLE `t` RENAME COLUMN `a b` TO c"},
        {1005, L"ALTER TABLE `t` RENAME COLUMN `a b` TO c"},
        {800, L"ALTER TABLE `t` RENAME COLUMN `a b` TO c"},
        {1004, L"ALTER TABLE `t` CHANGE `a b` `c` int NOT NULL"},
        {507, L"ALTER TABLE `t` CHANGE `a b` `c` int NOT NULL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w(iOleDbRenameColumnSql(L"`t`", L"a b", L"c", L"`c` int NOT NULL", c.version)), c.expected) << c.version;
    P::Clear();
}

// ---- Index entries -----------------------------------------------------------------------------------

IRbl indexedColumns()
{
    IRbl columns;
    columns.append(column(L"a", DBTYPE_I4, 1));
    columns.append(column(L"b", DBTYPE_I4, 2));
    columns.append(column(L"c", DBTYPE_I4, 3));
    return columns;
}

TEST(IndexEntries, ValidationFindsBrokenIndexes)
{
    P::Clear();
    struct Case {
        const char* what;
        std::function<void(IRbl*)> make;
        const wchar_t* message; // null: valid
    };
    // An entry of index name at ordinal in the column of row.
    auto entry = [](IRbl* c, int row, const wchar_t* name, int ordinal, bool primary) {
        IRb col = c->getatk(row);
        iOleDbAddIndex(&col, name, ordinal, 1, primary, primary, L"");
        c->setat(row, col);
    };
    const Case cases[] = {
        {"one index over two columns",
         [&](IRbl* c) { entry(c, 0, L"ix", 1, false), entry(c, 1, L"ix", 2, false); }, nullptr},
        {"ordinals 1 and 3", [&](IRbl* c) { entry(c, 0, L"ix", 1, false), entry(c, 1, L"ix", 3, false); },
         L"Invalid Index: ix"},
        {"two columns at ordinal 1", [&](IRbl* c) { entry(c, 0, L"ix", 1, false), entry(c, 1, L"ix", 1, false); },
         L"Invalid Index: ix"},
        {"two primary keys", [&](IRbl* c) { entry(c, 0, L"pk1", 1, true), entry(c, 1, L"pk2", 1, true); },
         L"More than one Primary Key."},
        {"an entry without its collation",
         [&](IRbl* c) {
             entry(c, 0, L"i1", 1, false);
             entry(c, 0, L"i2", 1, false);
             IRb a = c->getatk(0);
             a.del(453, 2);
             c->setat(0, a);
         },
         L"Missing Index Item (453) in a"},
    };
    for (const Case& c : cases) {
        IRbl columns = indexedColumns();
        c.make(&columns);
        CString message;
        EXPECT_EQ(iOleDbIndexValidate(columns, &message, false, nullptr), c.message == nullptr) << c.what;
        EXPECT_EQ(w(message), c.message ? c.message : L"") << c.what;
    }
}

TEST(IndexEntries, EntriesAddReadDeleteAndConvert)
{
    IRbl columns = indexedColumns();
    addIndex(&columns, L"ix", {{L"c", 2}, {L"a", 1}}, false, true);
    addIndex(&columns, L"other", {}, false, false);
    CUIntArray rows;
    bool unique = false;
    ASSERT_TRUE(iOleDbIndexInfo(&rows, nullptr, &unique, nullptr, L"ix", columns));
    ASSERT_EQ(rows.GetSize(), 2);
    EXPECT_EQ(rows[0], 2u);
    EXPECT_EQ(rows[1], 0u);
    EXPECT_TRUE(unique);

    DBID id{};
    ULONG_PTR count = 0;
    DBINDEXCOLUMNDESC* descs = nullptr;
    DBPROPSET props{};
    ASSERT_TRUE(iOleDbRblToIndex(&id, &count, &descs, &props, L"ix", columns));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(std::wstring(descs[0].pColumnID->uName.pwszName), L"c");
    EXPECT_EQ(descs[0].eIndexColOrder, DBINDEX_COL_ORDER_DESC);
    EXPECT_EQ(descs[1].eIndexColOrder, DBINDEX_COL_ORDER_ASC);
    ASSERT_EQ(props.cProperties, 1u);
    EXPECT_EQ(props.rgProperties[0].dwPropertyID, static_cast<DBPROPID>(DBPROP_INDEX_UNIQUE));
    iOleDbFreeIndex(&id, &count, &descs, &props);
    EXPECT_EQ(descs, nullptr);

    // An index whose ordinals have a gap has no OLE DB form; deleting by name leaves the others.
    IRb a = columns.getatk(0);
    iOleDbAddIndex(&a, L"gap", 2, 1, false, false, L"");
    columns.setat(0, a);
    EXPECT_FALSE(iOleDbRblToIndex(&id, &count, &descs, &props, L"gap", columns));
    iOleDbDeleteIndex(&columns, L"ix");
    EXPECT_FALSE(iOleDbIndexInfo(nullptr, nullptr, nullptr, nullptr, L"ix", columns));
    CStringArray left;
    iOleDbIndexNames(&left, columns);
    ASSERT_EQ(left.GetSize(), 1);
    EXPECT_EQ(w(left[0]), L"gap");
    IRb c = columns.getatk(0);
    iOleDbDeleteIndex(&c, CString());
    EXPECT_FALSE(c.bfind(415));
}

TEST(IndexEntries, MySqlPrimaryKeyMustBeNamedPrimary)
{
    P::Set(nullptr, kMySql);
    IRbl columns = indexedColumns();
    IRb a = columns.getatk(0);
    iOleDbAddIndex(&a, L"PK_T", 1, 1, true, true, L"");
    columns.setat(0, a);
    IRbl fixed;
    CString message;
    EXPECT_FALSE(iOleDbIndexValidate(columns, &message, true, &fixed));
    EXPECT_EQ(w(message), L"Primary key must be named PRIMARY for MySql.");
    bool primary = false;
    EXPECT_TRUE(iOleDbIndexInfo(nullptr, &primary, nullptr, nullptr, L"PRIMARY", fixed));
    EXPECT_TRUE(primary);
    // Without a list to mend, the indexes are refused.
    EXPECT_FALSE(iOleDbIndexValidate(columns, nullptr, true, nullptr));
    P::Clear();
}

// ---- Against each product -----------------------------------------------------------------------------

struct Product {
    const char* name;
    const char* kind;
    // The type texts CreateTable chooses for the standard columns.
    std::vector<std::wstring> typeTexts;
    // The CREATE TABLE of the standard columns as a script line.
    const wchar_t* script;
};

const Product kProducts[] = {
    {"SQLite", "sqlite",
     {L"integer PRIMARY KEY AUTOINCREMENT", L"varchar(40) NOT NULL", L"varchar(100) DEFAULT 0", L"varchar(100)"},
     L"CREATE TABLE kv_ddl (id integer PRIMARY KEY AUTOINCREMENT, name varchar(40) NOT NULL, qty varchar(100) "
     L"DEFAULT 0, note varchar(100))\n"},
    {"PostgreSQL", "pg",
     {L"SERIAL PRIMARY KEY", L"varchar(40) NOT NULL", L"numeric(10, 2) DEFAULT 0", L"varchar(100)"},
     L"CREATE TABLE kv_ddl (id SERIAL PRIMARY KEY, name varchar(40) NOT NULL, qty numeric(10, 2) DEFAULT 0, note "
     L"varchar(100))\n"
     L"COMMENT ON COLUMN kv_ddl.note IS 'a note''s 100%t text'\n"},
    {"MariaDB", "mariadb",
     {L"INTEGER AUTO_INCREMENT PRIMARY KEY", L"VARCHAR(40) NOT NULL", L"NUMERIC(10, 2) DEFAULT 0",
      L"VARCHAR(100) COMMENT 'a note''s 100%t text'"},
     L"CREATE TABLE kv_ddl (id INTEGER AUTO_INCREMENT PRIMARY KEY, name VARCHAR(40) NOT NULL, qty NUMERIC(10, 2) "
     L"DEFAULT 0, note VARCHAR(100) COMMENT 'a note''s 100%t text')\n"},
};

// id (auto-increment key), name (40 characters, not null), qty (numeric(10,2), default 0), note
// (text with a description).
IRbl standardColumns()
{
    IRbl columns;
    IRb id = column(L"id", DBTYPE_I4, 1);
    flagged(id, 290);
    flagged(id, 292);
    IRb name = column(L"name", DBTYPE_WSTR, 2, 40);
    notNull(name);
    IRb qty = column(L"qty", DBTYPE_NUMERIC, 3);
    qty.append(280, static_cast<short>(10), 281, static_cast<short>(2), 0);
    with(qty, 410, L"0");
    IRb note = column(L"note", DBTYPE_WSTR, 4, 100);
    with(note, 412, L"a note's 100%t text");
    for (IRb* c : {&id, &name, &qty, &note}) columns.append(*c);
    return columns;
}

// The setting that prefers the provider's table and index interfaces, on for one scope.
struct PreferInterfaces {
    PreferInterfaces() { E::m_bPreferOledbInterfaces = true; }
    ~PreferInterfaces() { E::m_bPreferOledbInterfaces = false; }
};

// The console lines the engine records while a test runs.
std::vector<std::wstring> s_commands;
bool captureCommand(const wchar_t* line)
{
    s_commands.push_back(line ? line : L"");
    return true;
}

class Ddl : public ::testing::TestWithParam<Product> {
protected:
    void SetUp() override
    {
        auto source = dbSource(GetParam().kind, L"ddl.db");
        ASSERT_TRUE(source) << GetParam().name << " is not at hand";
        if (source->kind == "sqlite") writeFileBytes(dbServersFolder() + L"sqlite\\ddl.db", "");
        const HRESULT hr = db.open(L"Provider=MSDASQL;Extended Properties=\"" + source->connectString() + L"\"");
        ASSERT_EQ(hr, S_OK) << narrow(lastErrorText());
        P::Set(ds(), nullptr);
        E::m_rblGhostCols.empty();
        s_commands.clear();
        CiMoxelAgent::GetManager()->m_pfnCommand = captureCommand;
        for (const wchar_t* t : {L"kv_ddl", L"kv_ddl_kvnew", L"kv_ddl_kvold", L"kv_sentinel", L"kv_ix"})
            db.execute(std::wstring(L"DROP TABLE IF EXISTS ") + t);
        run(L"CREATE TABLE kv_sentinel (x INTEGER)");
    }
    void TearDown() override
    {
        CiMoxelAgent::GetManager()->m_pfnCommand = nullptr;
        E::m_rblGhostCols.empty();
        E::m_pasSql = nullptr;
        P::Clear();
    }
    IUnknown* ds() const { return db.dataSource.get(); }
    void run(const std::wstring& sql)
    {
        ASSERT_TRUE(SUCCEEDED(db.execute(sql))) << narrow(sql) << ": " << narrow(lastErrorText());
    }
    std::wstring quoted(const wchar_t* name) const { return std::wstring(P::sqlIdLiteral(name, true)); }
    std::vector<std::wstring> columnNames(const std::wstring& table)
    {
        Com<IRowset> rowset;
        std::vector<std::vector<std::wstring>> rows;
        std::vector<std::wstring> names;
        if (SUCCEEDED(db.execute(L"SELECT * FROM " + table, {}, nullptr, rowset.out())) && rowset)
            readAll(rowset.get(), &rows, &names);
        return names;
    }
    // The statements recorded as console lines, in order.
    std::vector<std::wstring> recorded() const
    {
        const std::wstring prefix = L"App.Agent \"OleDb\", \"Execute\", sDs, ";
        std::vector<std::wstring> statements;
        for (const std::wstring& line : s_commands)
            if (line.rfind(prefix, 0) == 0) statements.push_back(line.substr(prefix.size()));
        return statements;
    }
    bool tableThere(const std::wstring& table) { return SUCCEEDED(db.execute(L"SELECT * FROM " + table + L" WHERE 1=0")); }
    Connection db;
};

TEST_P(Ddl, CreatesATableFromGridColumns)
{
    eUpdateFlag mode = flags(0);
    CStringArray typeNames;
    ASSERT_TRUE(E::CreateTable(ds(), L"kv_ddl", standardColumns(), &mode, false, &typeNames)) << narrow(gsiOleDbErrorMessage);
    EXPECT_TRUE(mode & ufNewTable);
    std::vector<std::wstring> texts;
    for (int i = 0; i < typeNames.GetSize(); ++i) texts.push_back(w(typeNames[i]));
    EXPECT_EQ(texts, GetParam().typeTexts);
    // The auto-increment key and the default fill themselves in.
    run(L"INSERT INTO kv_ddl (name) VALUES ('first')");
    run(L"INSERT INTO kv_ddl (name) VALUES ('second')");
    auto rows = db.query(L"SELECT id, name, qty FROM kv_ddl ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], L"1");
    EXPECT_EQ(rows[1][0], L"2");
    EXPECT_EQ(std::stod(rows[0][2]), 0.0);
    // name is NOT NULL.
    EXPECT_FALSE(SUCCEEDED(db.execute(L"INSERT INTO kv_ddl (name) VALUES (NULL)")));
    // The ghost columns are the created ones, in order, without index entries.
    ASSERT_EQ(E::m_rblGhostCols.count(), 4);
    EXPECT_EQ(w(CString(E::m_rblGhostCols.getatk(3).find(1))), L"note");

    // An existing table is left alone without ufNewTable.
    mode = flags(0);
    ASSERT_TRUE(E::CreateTable(ds(), L"kv_ddl", standardColumns(), &mode, false, nullptr));
    EXPECT_FALSE(mode & ufNewTable);
    EXPECT_EQ(db.query(L"SELECT COUNT(*) FROM kv_ddl")[0][0], L"2");
}

TEST_P(Ddl, ScriptModeRecordsWithoutRunning)
{
    CStringArray script;
    E::m_pasSql = &script;
    eUpdateFlag mode = ufScript;
    ASSERT_TRUE(E::CreateTable(ds(), L"kv_ddl", standardColumns(), &mode, false, nullptr));
    E::m_pasSql = nullptr;
    EXPECT_FALSE(tableThere(L"kv_ddl"));
    CString all;
    for (int i = 0; i < script.GetSize(); ++i) all += script[i] + L"\n";
    EXPECT_EQ(w(all), GetParam().script);
}

// Replacing a table: the new one in place of the old, and a failure at any step leaves the old one
// with its rows.
TEST_P(Ddl, ReplacingATableKeepsTheOldOneOnFailure)
{
    run(L"CREATE TABLE kv_ddl (old_col INTEGER)");
    run(L"INSERT INTO kv_ddl VALUES (7)");
    IRbl broken = standardColumns();
    IRb twin = column(L"name", DBTYPE_WSTR, 5, 10); // the same name twice: the CREATE fails
    broken.append(twin);
    eUpdateFlag mode = ufNewTable;
    EXPECT_FALSE(E::CreateTable(ds(), L"kv_ddl", broken, &mode, false, nullptr));
    EXPECT_EQ(db.query(L"SELECT old_col FROM kv_ddl"), (std::vector<std::vector<std::wstring>>{{L"7"}}));

    mode = ufNewTable;
    ASSERT_TRUE(E::CreateTable(ds(), L"kv_ddl", standardColumns(), &mode, false, nullptr)) << narrow(gsiOleDbErrorMessage);
    EXPECT_EQ(columnNames(L"kv_ddl"), (std::vector<std::wstring>{L"id", L"name", L"qty", L"note"}));
    EXPECT_EQ(db.query(L"SELECT COUNT(*) FROM kv_ddl")[0][0], L"0");
    EXPECT_FALSE(tableThere(L"kv_ddl_kvold"));
    EXPECT_FALSE(tableThere(L"kv_ddl_kvnew"));

    // A drop that fails is reported as failed, quiet or not.
    EXPECT_FALSE(E::DropTable(ds(), L"kv_missing", true, flags(0)));
    EXPECT_FALSE(E::DropTable(ds(), L"kv_missing", false, flags(0)));
    EXPECT_TRUE(E::DropTable(ds(), L"kv_ddl", false, flags(0)));
    EXPECT_FALSE(tableThere(L"kv_ddl"));
}

TEST_P(Ddl, ColumnsAddedAlteredRenamedAndDropped)
{
    eUpdateFlag mode = flags(0);
    ASSERT_TRUE(E::CreateTable(ds(), L"kv_ddl", standardColumns(), &mode, false, nullptr));
    run(L"INSERT INTO kv_ddl (name, note) VALUES ('n', 'x')");

    // Added: a new column after the ghost columns; a new table needs nothing.
    IRbl grid;
    grid.copy(E::m_rblGhostCols);
    IRb extra = column(L"extra", DBTYPE_I4, -1);
    with(extra, 410, L"5");
    grid.append(extra);
    eUpdateFlag addMode = ufNewTable;
    EXPECT_TRUE(E::TableColumnsAddAlter(ds(), L"kv_ddl", grid, &addMode, nullptr));
    EXPECT_EQ(columnNames(L"kv_ddl").size(), 4u);
    addMode = ufPrimaryKey;
    ASSERT_TRUE(E::TableColumnsAddAlter(ds(), L"kv_ddl", grid, &addMode, nullptr)) << narrow(CiMoxelEngine::m_sDelayedErrorMessage);
    EXPECT_EQ(db.query(L"SELECT extra FROM kv_ddl"), (std::vector<std::vector<std::wstring>>{{L"5"}}));

    // Altered: name grows from 40 to 80 characters (SQLite has no ALTER COLUMN: refused, said why).
    grid.copy(E::m_rblGhostCols);
    IRb name = grid.getatk(1);
    name.set(IRb(80L), 93);
    name.del(432);
    grid.setat(1, name);
    eUpdateFlag alterMode = flags(ufPrimaryKey | ufAlterColumns);
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    const bool altered = E::TableColumnsAddAlter(ds(), L"kv_ddl", grid, &alterMode, nullptr);
    if (GetParam().kind == std::string("sqlite")) {
        EXPECT_FALSE(altered);
        EXPECT_NE(CiMoxelEngine::m_sDelayedErrorMessage.Find(L"does not support ALTER COLUMN"), -1);
    } else {
        ASSERT_TRUE(altered) << narrow(gsiOleDbErrorMessage);
        run(L"INSERT INTO kv_ddl (name) VALUES ('" + std::wstring(60, L'y') + L"')");
        EXPECT_FALSE(SUCCEEDED(db.execute(L"INSERT INTO kv_ddl (name) VALUES (NULL)")));
    }

    // Renamed and dropped: the grid keeps id and calls name "label"; note, qty and extra go.
    E::m_rblGhostCols.empty();
    IRbl renamed;
    renamed.append(column(L"id", DBTYPE_I4, 1));
    renamed.append(column(L"label", DBTYPE_WSTR, 2, 40));
    // Without ufAlterColumns nothing is renamed or dropped; adding refuses the same lists, as a column
    // of a new name holds an existing column's ordinal.
    EXPECT_TRUE(E::TableColumnsDropRename(ds(), L"kv_ddl", renamed, ufDropColumns, false));
    EXPECT_EQ(columnNames(L"kv_ddl").size(), 5u);
    eUpdateFlag renameMode = ufPrimaryKey;
    EXPECT_FALSE(E::TableColumnsAddAlter(ds(), L"kv_ddl", renamed, &renameMode, nullptr));
    EXPECT_NE(CiMoxelEngine::m_sDelayedErrorMessage.Find(L"are assigned the same Ordinal (2)"), -1)
        << narrow(CiMoxelEngine::m_sDelayedErrorMessage);
    ASSERT_TRUE(E::TableColumnsDropRename(ds(), L"kv_ddl", renamed, flags(ufAlterColumns | ufDropColumns), false))
        << narrow(gsiOleDbErrorMessage);
    EXPECT_EQ(columnNames(L"kv_ddl"), (std::vector<std::wstring>{L"id", L"label"}));
    EXPECT_EQ(db.query(L"SELECT label FROM kv_ddl WHERE id = 1"), (std::vector<std::vector<std::wstring>>{{L"n"}}));
}

TEST_P(Ddl, IndexesAddedAndReplaced)
{
    eUpdateFlag mode = flags(0);
    IRbl columns = standardColumns();
    addIndex(&columns, L"kv_ix_name", {{L"name", 1}}, false, true);
    addIndex(&columns, L"kv_ix_qty", {{L"qty", 1}, {L"name", 2}}, false, false);
    ASSERT_TRUE(E::CreateTable(ds(), L"kv_ddl", columns, &mode, false, nullptr));
    ASSERT_TRUE(E::TableAddIndex(ds(), L"kv_ddl", columns, mode)) << narrow(gsiOleDbErrorMessage);
    run(L"INSERT INTO kv_ddl (name) VALUES ('same')");
    EXPECT_FALSE(SUCCEEDED(db.execute(L"INSERT INTO kv_ddl (name) VALUES ('same')")));

    // Without replacing, an index the catalogue has is left as it is; replacing makes it anew.
    E::m_rblGhostCols.empty();
    addIndex(&columns, L"kv_ix_name", {}, false, false);
    addIndex(&columns, L"kv_ix_name", {{L"name", 1}}, false, false);
    ASSERT_TRUE(E::TableAddIndex(ds(), L"kv_ddl", columns, flags(0))) << narrow(gsiOleDbErrorMessage);
    EXPECT_FALSE(SUCCEEDED(db.execute(L"INSERT INTO kv_ddl (name) VALUES ('same')")));
    ASSERT_TRUE(E::TableAddIndex(ds(), L"kv_ddl", columns, ufReplaceIndexes)) << narrow(gsiOleDbErrorMessage);
    run(L"INSERT INTO kv_ddl (name) VALUES ('same')");

    // A primary key made by an index on a table without one.
    run(L"CREATE TABLE kv_ix (a INTEGER, b INTEGER)");
    E::m_rblGhostCols.empty();
    IRbl keyless;
    keyless.append(column(L"a", DBTYPE_I4, 1));
    keyless.append(column(L"b", DBTYPE_I4, 2));
    addIndex(&keyless, L"PRIMARY", {{L"a", 1}}, true, true);
    ASSERT_TRUE(E::TableAddIndex(ds(), L"kv_ix", keyless, flags(0))) << narrow(gsiOleDbErrorMessage);
    run(L"INSERT INTO kv_ix VALUES (1, 1)");
    EXPECT_FALSE(SUCCEEDED(db.execute(L"INSERT INTO kv_ix VALUES (1, 2)")));
}

// With the setting that prefers the provider's interfaces, indexes are made and replaced through the
// index interface: no statement is run for them, and the catalogue shows them as asked.
TEST_P(Ddl, IndexesThroughTheIndexInterfaceWhenPreferred)
{
    PreferInterfaces prefer;
    run(L"CREATE TABLE kv_ix (a INTEGER, b VARCHAR(20), c INTEGER)");
    IRbl columns;
    columns.append(column(L"a", DBTYPE_I4, 1));
    columns.append(column(L"b", DBTYPE_WSTR, 2, 20));
    columns.append(column(L"c", DBTYPE_I4, 3));
    addIndex(&columns, L"kv_ix_ba", {{L"b", 1}, {L"a", 1}}, false, true);
    s_commands.clear();
    ASSERT_TRUE(E::TableAddIndex(ds(), L"kv_ix", columns, flags(0))) << narrow(gsiOleDbErrorMessage);
    EXPECT_TRUE(recorded().empty());
    IRbl catalogue;
    ASSERT_TRUE(E::GetIndexes(&catalogue, ds(), L"kv_ix"));
    std::vector<std::wstring> entries;
    for (int i = 0; i < catalogue.count(); ++i) {
        const IRb row = catalogue.getatk(i);
        if (CString(row.find(415)) != L"kv_ix_ba") continue;
        entries.push_back(w(CString(row.find(431))) + L"@" + std::to_wstring(static_cast<long>(row.find(450))) +
                          (static_cast<long>(row.find(452)) ? L" unique" : L""));
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::wstring>{L"a@2 unique", L"b@1 unique"}));
    run(L"INSERT INTO kv_ix VALUES (1, 'x', 1)");
    EXPECT_FALSE(SUCCEEDED(db.execute(L"INSERT INTO kv_ix VALUES (1, 'x', 2)")));

    // Replacing drops the index through the interface and makes it anew, now not unique.
    addIndex(&columns, L"kv_ix_ba", {}, false, false);
    addIndex(&columns, L"kv_ix_ba", {{L"b", 1}, {L"a", 1}}, false, false);
    ASSERT_TRUE(E::TableAddIndex(ds(), L"kv_ix", columns, ufReplaceIndexes)) << narrow(gsiOleDbErrorMessage);
    EXPECT_TRUE(recorded().empty());
    run(L"INSERT INTO kv_ix VALUES (1, 'x', 2)");
    ASSERT_TRUE(E::GetIndexes(&catalogue, ds(), L"kv_ix"));
    int parts = 0;
    for (int i = 0; i < catalogue.count(); ++i)
        parts += CString(catalogue.getatk(i).find(415)) == L"kv_ix_ba";
    EXPECT_EQ(parts, 2);
}

// Every statement that ran is recorded as a console line that replays it; a failed one is not.
TEST_P(Ddl, StatementsRunAreRecordedForTheConsole)
{
    eUpdateFlag mode = flags(0);
    ASSERT_TRUE(E::CreateTable(ds(), L"kv_ddl", standardColumns(), &mode, false, nullptr));
    std::vector<std::wstring> expected;
    const std::wstring script = GetParam().script;
    for (size_t at = 0, end; (end = script.find(L'\n', at)) != std::wstring::npos; at = end + 1)
        expected.push_back(w(sScriptLiteralStr(script.substr(at, end - at).c_str(), true)));
    EXPECT_EQ(recorded(), expected);

    s_commands.clear();
    IRbl grid = standardColumns();
    grid.append(column(L"extra", DBTYPE_I4, -1));
    eUpdateFlag addMode = ufPrimaryKey;
    ASSERT_TRUE(E::TableColumnsAddAlter(ds(), L"kv_ddl", grid, &addMode, nullptr)) << narrow(gsiOleDbErrorMessage);
    ASSERT_EQ(recorded().size(), 1u);
    EXPECT_NE(recorded()[0].find(L"ALTER TABLE kv_ddl ADD extra"), std::wstring::npos) << narrow(recorded()[0]);

    s_commands.clear();
    EXPECT_FALSE(E::DropTable(ds(), L"kv_missing", true, flags(0)));
    EXPECT_TRUE(recorded().empty());
}

// Names and defaults with quotes, semicolons, comment markers and non-ASCII text are quoted and
// arrive as written, or are refused; none changes what a statement does.
TEST_P(Ddl, NamesAndDefaultsNeverChangeTheStatement)
{
    const wchar_t* table = L"kv_ddl'; DROP TABLE kv_sentinel; --";
    IRbl columns;
    IRb id = column(L"id", DBTYPE_I4, 1);
    flagged(id, 292);
    IRb odd = column(L"a\"b`c]d; -- /* \u00e9\u6f22", DBTYPE_WSTR, 2, 40);
    with(odd, 410, L"'it''s; DROP TABLE kv_sentinel; -- \u00e9'");
    with(odd, 412, L"%t'); DROP TABLE kv_sentinel; --");
    columns.append(id);
    columns.append(odd);
    eUpdateFlag mode = flags(0);
    ASSERT_TRUE(E::CreateTable(ds(), table, columns, &mode, false, nullptr)) << narrow(gsiOleDbErrorMessage);
    const std::wstring q = quoted(table);
    EXPECT_TRUE(tableThere(L"kv_sentinel"));
    EXPECT_EQ(columnNames(q), (std::vector<std::wstring>{L"id", L"a\"b`c]d; -- /* \u00e9\u6f22"}));
    run(L"INSERT INTO " + q + L" (id) VALUES (1)");
    EXPECT_EQ(db.query(L"SELECT * FROM " + q),
              (std::vector<std::vector<std::wstring>>{{L"1", L"it's; DROP TABLE kv_sentinel; -- \u00e9"}}));

    // A default that is no literal, and a type name the product does not list, are refused.
    struct Case {
        int code;
        const wchar_t* text;
    };
    const Case refused[] = {{410, L"0); DROP TABLE kv_sentinel; --"}, {432, L"int); DROP TABLE kv_sentinel; --"}};
    for (const Case& c : refused) {
        IRbl bad;
        IRb col = column(L"c", DBTYPE_I4, 1);
        with(col, c.code, c.text);
        bad.append(col);
        mode = ufNewTable;
        EXPECT_FALSE(E::CreateTable(ds(), L"kv_ddl", bad, &mode, false, nullptr)) << narrow(c.text);
        EXPECT_TRUE(tableThere(L"kv_sentinel"));
        EXPECT_FALSE(tableThere(L"kv_ddl"));
    }
    EXPECT_TRUE(E::DropTable(ds(), table, false, flags(0))) << narrow(gsiOleDbErrorMessage);
}

// With the setting that prefers the provider's interfaces, a new table and an added column go
// through the table interface: defaults travel as values, and an expression default is refused.
TEST_P(Ddl, TableInterfaceWhenPreferred)
{
    PreferInterfaces prefer;
    IRbl columns;
    IRb id = column(L"id", DBTYPE_I4, 1);
    flagged(id, 292);
    IRb text = column(L"t x", DBTYPE_WSTR, 2, 20);
    with(text, 410, L"'it''s'");
    columns.append(id);
    columns.append(text);
    eUpdateFlag mode = flags(0);
    ASSERT_TRUE(E::CreateTable(ds(), L"kv_ddl", columns, &mode, false, nullptr)) << narrow(gsiOleDbErrorMessage);
    EXPECT_TRUE(mode & ufNewTable);
    EXPECT_TRUE(E::m_rblGhostCols.isempty());
    run(L"INSERT INTO kv_ddl (id) VALUES (1)");
    EXPECT_EQ(db.query(L"SELECT * FROM kv_ddl"), (std::vector<std::vector<std::wstring>>{{L"1", L"it's"}}));
    EXPECT_FALSE(SUCCEEDED(db.execute(L"INSERT INTO kv_ddl (id) VALUES (1)")));

    IRbl grid(columns);
    IRb added = column(L"n", DBTYPE_I4, -1);
    with(added, 410, L"7");
    grid.append(added);
    eUpdateFlag addMode = ufPrimaryKey;
    ASSERT_TRUE(E::TableColumnsAddAlter(ds(), L"kv_ddl", grid, &addMode, nullptr)) << narrow(gsiOleDbErrorMessage);
    EXPECT_EQ(db.query(L"SELECT n FROM kv_ddl"), (std::vector<std::vector<std::wstring>>{{L"7"}}));

    IRb stamped = column(L"s", DBTYPE_WSTR, -1, 30);
    with(stamped, 410, L"CURRENT_TIMESTAMP");
    grid.append(stamped);
    E::m_rblGhostCols.empty();
    EXPECT_FALSE(E::TableColumnsAddAlter(ds(), L"kv_ddl", grid, &addMode, nullptr));
    EXPECT_EQ(columnNames(L"kv_ddl").size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Products, Ddl, ::testing::ValuesIn(kProducts),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A command that refuses statements of one kind (those that start with a word) and passes every other
// to the provider's own command: the product refusing a table's follow-up statement.
class RefusingCommand final : public ICommandText {
public:
    RefusingCommand(ICommandText* real, const wchar_t* refused) : m_real(real), m_refused(refused) {}
    ~RefusingCommand() { m_real->Release(); }
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICommand) || IsEqualIID(riid, IID_ICommandText)) {
            *out = static_cast<ICommandText*>(this);
            AddRef();
            return S_OK;
        }
        return m_real->QueryInterface(riid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --m_refs;
        if (!left) delete this;
        return left;
    }
    STDMETHODIMP Cancel() override { return m_real->Cancel(); }
    STDMETHODIMP Execute(IUnknown* outer, REFIID riid, DBPARAMS* params, DBROWCOUNT* rows, IUnknown** rowset) override
    {
        if (m_text.rfind(m_refused, 0) == 0) return DB_E_ERRORSINCOMMAND;
        return m_real->Execute(outer, riid, params, rows, rowset);
    }
    STDMETHODIMP GetDBSession(REFIID riid, IUnknown** session) override { return m_real->GetDBSession(riid, session); }
    STDMETHODIMP GetCommandText(GUID* dialect, LPOLESTR* text) override { return m_real->GetCommandText(dialect, text); }
    STDMETHODIMP SetCommandText(REFGUID dialect, LPCOLESTR text) override
    {
        m_text = text ? text : L"";
        return m_real->SetCommandText(dialect, text);
    }

private:
    ICommandText* m_real;
    std::wstring m_refused, m_text;
    ULONG m_refs = 1;
};

// The session every engine call gets while it is set (the engine's single session): the provider's
// own, its commands refusing one kind of statement.
class RefusingSession final : public IDBCreateCommand {
public:
    RefusingSession(IUnknown* real, const wchar_t* refused) : m_real(real), m_refused(refused) { m_real->AddRef(); }
    ~RefusingSession() { m_real->Release(); }
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDBCreateCommand)) {
            *out = static_cast<IDBCreateCommand*>(this);
            AddRef();
            return S_OK;
        }
        return m_real->QueryInterface(riid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; } // lives on the test's stack
    STDMETHODIMP CreateCommand(IUnknown* outer, REFIID riid, IUnknown** command) override
    {
        Com<IDBCreateCommand> create;
        HRESULT hr = m_real->QueryInterface(IID_IDBCreateCommand, reinterpret_cast<void**>(create.out()));
        ICommandText* text = nullptr;
        if (SUCCEEDED(hr)) hr = create->CreateCommand(outer, IID_ICommandText, reinterpret_cast<IUnknown**>(&text));
        if (FAILED(hr)) return hr;
        auto* refusing = new RefusingCommand(text, m_refused.c_str());
        hr = refusing->QueryInterface(riid, reinterpret_cast<void**>(command));
        refusing->Release();
        return hr;
    }

private:
    IUnknown* m_real;
    std::wstring m_refused;
    ULONG m_refs = 1;
};

} // namespace

// A table's follow-up statements (PostgreSQL's column descriptions) are part of making it: one the
// product refuses fails the table, made new or replacing another, and leaves no table made and the
// replaced one as it was.
TEST_P(Ddl, AFollowUpStatementThatFailsFailsTheTable)
{
    if (std::string(GetParam().kind) != "pg")
        GTEST_SKIP() << GetParam().name << " writes a column's description into its definition";
    IUnknown* real = nullptr;
    ASSERT_TRUE(E::CreateSession(ds(), &real, false));
    RefusingSession refusing(real, L"COMMENT");
    real->Release();
    E::m_pSessionSingle = &refusing;
    eUpdateFlag mode = ufNewTable;
    const bool made = E::CreateTable(ds(), L"kv_ddl", standardColumns(), &mode, false, nullptr);
    E::m_pSessionSingle = nullptr;
    EXPECT_FALSE(made);
    EXPECT_FALSE(tableThere(L"kv_ddl")) << "no table made without its description";

    run(L"CREATE TABLE kv_ddl (old_col INTEGER)");
    run(L"INSERT INTO kv_ddl VALUES (7)");
    E::m_pSessionSingle = &refusing;
    mode = ufNewTable;
    const bool replaced = E::CreateTable(ds(), L"kv_ddl", standardColumns(), &mode, false, nullptr);
    E::m_pSessionSingle = nullptr;
    EXPECT_FALSE(replaced);
    EXPECT_EQ(db.query(L"SELECT old_col FROM kv_ddl"), (std::vector<std::vector<std::wstring>>{{L"7"}}));
}

// Two data sources of different products in one process: a table step on one, after the other was
// the last one touched, speaks the dialect and takes the types of its own source (MariaDB given
// PostgreSQL's column descriptions refuses the table, PostgreSQL MariaDB's auto-increment).
TEST(DdlTwoProducts, EachSourceSpeaksItsOwnDialect)
{
    auto pgSource = dbSource("pg", L"");
    auto mariaSource = dbSource("mariadb", L"");
    ASSERT_TRUE(pgSource && mariaSource) << "both servers are started by the test's fixtures";
    Connection pg, maria;
    ASSERT_EQ(pg.open(L"Provider=MSDASQL;Extended Properties=\"" + pgSource->connectString() + L"\""), S_OK);
    ASSERT_EQ(maria.open(L"Provider=MSDASQL;Extended Properties=\"" + mariaSource->connectString() + L"\""), S_OK);
    maria.execute(L"DROP TABLE IF EXISTS kv_mix");
    pg.execute(L"DROP TABLE IF EXISTS kv_mix");
    E::m_rblGhostCols.empty();
    auto create = [](IUnknown* source) {
        eUpdateFlag mode = flags(0);
        CStringArray typeNames;
        EXPECT_TRUE(E::CreateTable(source, L"kv_mix", standardColumns(), &mode, false, &typeNames))
            << narrow(gsiOleDbErrorMessage);
        std::vector<std::wstring> texts;
        for (int i = 0; i < typeNames.GetSize(); ++i) texts.push_back(w(typeNames[i]));
        return texts;
    };

    P::Set(pg.dataSource.get(), nullptr); // PostgreSQL touched last, as by a read or write of it
    EXPECT_EQ(create(maria.dataSource.get()), kProducts[2].typeTexts);
    EXPECT_TRUE(SUCCEEDED(maria.execute(L"SELECT id, name, qty, note FROM kv_mix WHERE 1=0")));
    // And back, MariaDB touched last.
    EXPECT_EQ(create(pg.dataSource.get()), kProducts[1].typeTexts);
    EXPECT_TRUE(SUCCEEDED(pg.execute(L"SELECT id, name, qty, note FROM kv_mix WHERE 1=0")));

    EXPECT_TRUE(E::DropTable(maria.dataSource.get(), L"kv_mix", false, flags(0))) << narrow(gsiOleDbErrorMessage);
    EXPECT_TRUE(E::DropTable(pg.dataSource.get(), L"kv_mix", false, flags(0))) << narrow(gsiOleDbErrorMessage);
    EXPECT_FALSE(SUCCEEDED(maria.execute(L"SELECT * FROM kv_mix WHERE 1=0")));
    EXPECT_FALSE(SUCCEEDED(pg.execute(L"SELECT * FROM kv_mix WHERE 1=0")));
    E::m_rblGhostCols.empty();
    P::Clear();
}
