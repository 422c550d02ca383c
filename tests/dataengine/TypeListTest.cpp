// Type lists of a target database and the choice of a type for a column: the provider's own list
// read from each database product, the engine's tables per product, and the matching rules.
#include "CiMoxelOleDbEngine.h"
#include "DbServers.h"
#include "OleEnvironment.h"
#include "ProviderClient.h"
#include "TestSupport.h"
#include "iOleDbProvider.h"
#include "iOleDbTypeText.h"
#include "iOleDbTypes.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <string>

using namespace kvtest;

namespace {

constexpr unsigned kIsLong = 0x80;
constexpr unsigned kIsFixed = 0x10;
constexpr unsigned kAuto = 0x04000000;
constexpr unsigned kBest = 0x08000000;

std::string narrow(const CString& s)
{
    return std::string(CStringA(s));
}

// A list held in the six arrays.
struct TypeList {
    CArray<DBTYPEENUM> types;
    CStringArray names, localNames, params;
    CArray<DBCOLUMNFLAGSENUM> flags;
    CDWordArray sizes;

    void add(int type, const wchar_t* name, unsigned size, const wchar_t* param, unsigned flagBits)
    {
        types.Add(static_cast<DBTYPEENUM>(type));
        names.Add(name);
        localNames.Add(L"");
        flags.Add(static_cast<DBCOLUMNFLAGSENUM>(flagBits));
        sizes.Add(size);
        params.Add(param);
    }
    int match(const IRb& column) const
    {
        return iOleDbMatchType(column, &types, &names, &localNames, &flags, &sizes, &params);
    }
    CString text(const IRb& column) const
    {
        return iOleDbTypeText(column, &types, &names, &flags, &sizes, &params, nullptr);
    }
    int indexOf(const wchar_t* name) const
    {
        for (int i = 0; i < names.GetSize(); ++i)
            if (names[i] == name) return i;
        return -1;
    }
};

IRb column(int type, long size = 0, long flags = 0)
{
    IRb col(1, L"c", 70, static_cast<short>(type), 0);
    if (size) col.append(93, size, 0);
    if (flags) col.append(91, flags, 0);
    return col;
}

// The engine's table of the product a connection string names, read after detecting it.
void engineTable(const wchar_t* connectString, TypeList* list)
{
    iOleDbProvider::Set(nullptr, connectString);
    EXPECT_TRUE(iOleDbProvider::GetDataTypes(&list->types, &list->names, &list->localNames, &list->flags,
                                             &list->sizes, &list->params))
        << CStringA(connectString).GetString();
}

const wchar_t kSQLiteString[] = L"DRIVER={SQLite3};Database=C:\\kv\\none.db";
const wchar_t kPostgreString[] = L"Provider=MSDASQL;Extended Properties=\"DRIVER={PostgreSQL Unicode};SERVER=h\"";
const wchar_t kMySqlString[] = L"Provider=MSDASQL;Extended Properties=\"DRIVER={MariaDB Unicode};SERVER=h\"";
const wchar_t kMsSqlString[] = L"Provider=SQLOLEDB;Data Source=h";

TEST(TypeMatch, ScoresPickTheBestTypeAndTheEarlierOfEqualOnes)
{
    TypeList msSql;
    engineTable(kMsSqlString, &msSql);
    // A 50-character text: nvarchar 118, nchar 116, ntext and xml 111, date 103, varchar 98.
    EXPECT_EQ(msSql.match(column(DBTYPE_WSTR, 50)), msSql.indexOf(L"nvarchar"));

    TypeList twins;
    twins.add(DBTYPE_I4, L"first", 10, L"", kIsFixed);
    twins.add(DBTYPE_I4, L"second", 10, L"", kIsFixed);
    EXPECT_EQ(twins.match(column(DBTYPE_I4)), 0);

    // Nothing scores above 50: no type; nor does an empty list give one.
    TypeList bytesOnly;
    bytesOnly.add(DBTYPE_BYTES, L"blob", 255, L"", 0);
    EXPECT_EQ(bytesOnly.match(column(DBTYPE_I4)), -1);
    EXPECT_EQ(TypeList().match(column(DBTYPE_I4)), -1);
    EXPECT_EQ(bytesOnly.text(column(DBTYPE_I4)), L"varchar(10)");
    EXPECT_EQ(bytesOnly.text(column(DBTYPE_WSTR, 40, kIsFixed)), L"char(40)");

    // Key and auto-increment flags draw the column to an auto-increment type.
    TypeList autoInt;
    autoInt.add(DBTYPE_I4, L"int", 10, L"", kIsFixed);
    autoInt.add(DBTYPE_I4, L"int identity", 10, L"", kIsFixed | kAuto);
    EXPECT_EQ(autoInt.match(column(DBTYPE_I4)), 0);
    EXPECT_EQ(autoInt.match(column(DBTYPE_I4, 0, kAuto)), 1);
    iOleDbProvider::Clear();
}

TEST(TypeMatch, PreferredNamesCountWholeNamesOnly)
{
    // PostgreSQL prefers "bytea|varchar|": "char" is not a preferred name because "varchar" is.
    iOleDbProvider::Set(nullptr, kPostgreString);
    ASSERT_TRUE(iOleDbProvider::m_bPostgre);
    TypeList list;
    list.add(DBTYPE_STR, L"char", 255, L"max. length", 0);
    list.add(DBTYPE_STR, L"varchar", 255, L"max. length", 0);
    EXPECT_EQ(list.match(column(DBTYPE_STR, 20)), 1);
    // A BEST_MATCH anywhere in the list turns the preferred names off.
    list.add(DBTYPE_BOOL, L"bool", 1, L"", kBest);
    EXPECT_EQ(list.match(column(DBTYPE_STR, 20)), 0);
    iOleDbProvider::Clear();
}

// Each OLE DB type of the type table against the engine's tables of SQLite, PostgreSQL and MySQL:
// the type text chosen, "(n)" and "(p, s)" as the create parameters ask. Variable-length types carry
// a size of 50, NUMERIC a precision of 10 and a scale of 2.
TEST(TypeMatch, EachTypeAgainstEachProductsTable)
{
    struct Case {
        const wchar_t* type;
        const wchar_t* sqlite;
        const wchar_t* postgre;
        const wchar_t* mysql;
    };
    const Case cases[] = {
#include "TypeListCases.inc"
    };
    TypeList sqlite;
    engineTable(kSQLiteString, &sqlite);
    TypeList postgre;
    engineTable(kPostgreString, &postgre);
    TypeList mysql;
    engineTable(kMySqlString, &mysql);
    iOleDbProvider::Clear();
    size_t checked = 0;
    for (const IOLEDBINFO* info = siOleDbInfo + 1; info->name && info->type != -1; ++info) {
        const Case* c = std::find_if(std::begin(cases), std::end(cases),
                                     [&](const Case& k) { return CString(k.type) == info->name; });
        ASSERT_NE(c, std::end(cases)) << "no case for " << narrow(info->name);
        IRb col = column(info->type, (info->typeFlags & 0x002) ? 50 : 0);
        if (info->type == DBTYPE_NUMERIC) col.append(280, static_cast<short>(10), 281, static_cast<short>(2), 0);
        EXPECT_EQ(std::wstring(sqlite.text(col)), c->sqlite) << narrow(info->name) << " sqlite";
        EXPECT_EQ(std::wstring(postgre.text(col)), c->postgre) << narrow(info->name) << " postgre";
        EXPECT_EQ(std::wstring(mysql.text(col)), c->mysql) << narrow(info->name) << " mysql";
        ++checked;
    }
    EXPECT_EQ(checked, std::size(cases));
}

TEST(TypeLists, EngineTablesFollowTheRecognisedProduct)
{
    // Before any product is recognised nothing is in force and the arrays stay as they were.
    iOleDbProvider::Clear();
    TypeList kept;
    kept.add(DBTYPE_I4, L"mine", 10, L"", 0);
    EXPECT_FALSE(iOleDbProvider::GetDataTypes(&kept.types, &kept.names, &kept.localNames, &kept.flags, &kept.sizes,
                                              &kept.params));
    EXPECT_EQ(kept.names.GetSize(), 1);

    struct Case {
        const wchar_t* connectString;
        int rows;
        const wchar_t* first;
        const wchar_t* preferred;
    };
    const Case cases[] = {
        {kMsSqlString, 30, L"smallint", L"int|money|varbinary|varchar|nvarchar|datetime2|"},
        {kSQLiteString, 21, L"wtext", L"wvarchar|varchar|"},
        {kPostgreString, 22, L"int8", L"bytea|varchar|"},
        {kMySqlString, 52, L"bit", L"int|varchar|datetime|tinyblob|decimal|"},
        {L"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\kv\\a.accdb", 15, L"Short", L"varbinary|varchar|"},
        {L"Provider=VFPOLEDB;Data Source=C:\\kv", 33, L"I", L""},
        {L"Provider=OraOLEDB.Oracle;Data Source=h", 20, L"CHAR", L"varchar2|nvarchar2|"},
    };
    for (const Case& c : cases) {
        TypeList list;
    engineTable(c.connectString, &list);
        EXPECT_EQ(list.names.GetSize(), c.rows) << CStringA(c.connectString).GetString();
        if (list.names.GetSize()) {
            EXPECT_EQ(list.names[0], c.first);
        }
        EXPECT_EQ(std::wstring(iOleDbProvider::m_sProviderTypesBestMatch), c.preferred);
        EXPECT_EQ(list.localNames.GetSize(), list.names.GetSize());
    }
    iOleDbProvider::Clear();
    EXPECT_EQ(iOleDbProvider::m_pProviderTypes, nullptr);
    EXPECT_TRUE(iOleDbProvider::m_sProviderTypesBestMatch.IsEmpty());
}

TEST(TypeLists, TypeRowsForDefinitionDropMatchAndKeyBits)
{
    IRbl rows;
    ASSERT_TRUE(CiMoxelOleDbEngine::GetDataTypes(&rows, nullptr, false, kMsSqlString));
    rows.setindex(1); // "int": FAB
    EXPECT_EQ(CString(rows.get().find(432)), L"int");
    EXPECT_EQ(static_cast<long>(rows.get().find(91)), static_cast<long>(kIsFixed | kAuto | kBest));
    // Through OLE DB (not ODBC) a definition keeps only the fixed length.
    ASSERT_TRUE(CiMoxelOleDbEngine::GetDataTypes(&rows, nullptr, true, kMsSqlString));
    EXPECT_EQ(rows.count(), 30);
    rows.setindex(1);
    EXPECT_EQ(static_cast<long>(rows.get().find(91)), static_cast<long>(kIsFixed));
    // Through ODBC auto-increment stays.
    ASSERT_TRUE(CiMoxelOleDbEngine::GetDataTypes(&rows, nullptr, true, kMySqlString));
    rows.setindex(3); // "tinyint auto_increment"
    EXPECT_EQ(static_cast<long>(rows.get().find(91)), static_cast<long>(kIsFixed | kAuto));
    // The rows read back as the same arrays; a size above 31 bits survives the trip.
    TypeList back;
    ASSERT_TRUE(CiMoxelOleDbEngine::GetDataTypes(&back.types, &back.names, &back.localNames, &back.flags, &back.sizes,
                                                 &back.params, rows));
    EXPECT_EQ(back.names.GetSize(), 52);
    ASSERT_TRUE(CiMoxelOleDbEngine::GetDataTypes(&rows, nullptr, false, kPostgreString));
    ASSERT_TRUE(CiMoxelOleDbEngine::GetDataTypes(&back.types, &back.names, &back.localNames, &back.flags, &back.sizes,
                                                 &back.params, rows));
    EXPECT_EQ(back.names.GetSize(), 52 + 22); // appended
    const int lo = back.indexOf(L"lo");
    ASSERT_GE(lo, 0);
    EXPECT_EQ(back.sizes[lo], 4294967292u);
    EXPECT_EQ(back.flags[lo], kIsLong);

    // No product with a table and no data source: no list, no rows.
    EXPECT_FALSE(CiMoxelOleDbEngine::GetDataTypes(&rows, nullptr, false, L"Provider=Unknown.Thing"));
    EXPECT_TRUE(rows.isempty());
    EXPECT_FALSE(CiMoxelOleDbEngine::GetDataTypes(&back.types, nullptr, nullptr, nullptr, nullptr, nullptr, IRbl()));
    iOleDbProvider::Clear();
}

TEST(TypeLists, AssignDataTypesNamesOnlyColumnsWithoutAName)
{
    IRbl typeRows;
    ASSERT_TRUE(CiMoxelOleDbEngine::GetDataTypes(&typeRows, nullptr, true, kSQLiteString));
    IRbl columns;
    columns.append(column(DBTYPE_WSTR, 30));
    IRb commented = column(DBTYPE_I4);
    commented.append(432, L"mytype -- kept as written", 0);
    columns.append(commented);
    IRb onlyComment = column(DBTYPE_I4);
    onlyComment.append(432, L" -- a note", 0);
    columns.append(onlyComment);
    columns.append(column(DBTYPE_BYTES, 0));
    EXPECT_TRUE(CiMoxelOleDbEngine::AssignDataTypes(&columns, typeRows));
    std::vector<std::wstring> names;
    columns.top();
    do names.push_back(std::wstring(CString(columns.get().find(432))));
    while (columns.next());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"wvarchar", L"mytype -- kept as written", L"integer", L"varbinary"}));
    iOleDbProvider::Clear();
}

// ---- The provider's own list, read from each database product ----------------------------------

struct Product {
    const char* name;
    const char* kind;
    bool (*recognised)();
    const wchar_t* chosen; // the column definitions the chosen types make (ChosenTypesMakeATable)
};

// The chosen text type is a variable one where the product also lists a fixed one (PostgreSQL's
// "char" pads), and a double is a double where the product's FLOAT is single (MariaDB): 0.1 comes
// back unchanged from each.
const Product kProducts[] = {
    {"SQLite", "sqlite", [] { return iOleDbProvider::m_bSQLite; },
     L"c0 varchar(50), c1 varchar(20), c2 integer, c3 smallint, c4 double, c5 varchar(100), c6 text(100000), c7 varbinary"},
    {"PostgreSQL", "pg", [] { return iOleDbProvider::m_bPostgre; },
     L"c0 varchar(50), c1 varchar(20), c2 int4, c3 int2, c4 float8, c5 numeric(10, 2), c6 text, c7 bytea"},
    {"MariaDB", "mariadb", [] { return iOleDbProvider::m_bMySql; },
     L"c0 VARCHAR(50), c1 VARCHAR(20), c2 INTEGER, c3 SMALLINT, c4 DOUBLE, c5 NUMERIC(10, 2), c6 LONG VARCHAR, "
     L"c7 VARBINARY(100)"},
};

class ProviderTypeList : public ::testing::TestWithParam<Product> {
protected:
    void SetUp() override
    {
        auto source = dbSource(GetParam().kind, L"typelist.db");
        ASSERT_TRUE(source) << GetParam().name << " is not at hand";
        if (source->kind == "sqlite") writeFileBytes(dbServersFolder() + L"sqlite\\typelist.db", "");
        const HRESULT hr = db.open(L"Provider=MSDASQL;Extended Properties=\"" + source->connectString() + L"\"");
        ASSERT_EQ(hr, S_OK) << CStringA(lastErrorText().c_str()).GetString();
    }
    void TearDown() override { iOleDbProvider::Clear(); }
    void run(const std::wstring& sql)
    {
        ASSERT_TRUE(SUCCEEDED(db.execute(sql))) << CStringA(sql.c_str()).GetString() << ": "
                                                << CStringA(lastErrorText().c_str()).GetString();
    }
    Connection db;
};

TEST_P(ProviderTypeList, ReadsTheProvidersTypesInItsOrder)
{
    TypeList list;
    list.add(DBTYPE_I4, L"stale", 1, L"", 0);
    ASSERT_TRUE(CiMoxelOleDbEngine::GetDataTypes(&list.types, &list.names, &list.localNames, &list.flags, &list.sizes,
                                                 &list.params, db.dataSource.get()));
    std::vector<std::vector<std::wstring>> rows;
    std::vector<std::wstring> names;
    ASSERT_EQ(db.schema(DBSCHEMA_PROVIDER_TYPES, {}, &rows, &names), S_OK);
    ASSERT_EQ(static_cast<size_t>(list.names.GetSize()), rows.size());
    auto at = [&](size_t r, const wchar_t* name) {
        return rows[r][static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin())];
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        const int i = static_cast<int>(r);
        EXPECT_EQ(std::wstring(list.names[i]), at(r, L"TYPE_NAME"));
        EXPECT_EQ(std::to_wstring(list.types[i]), at(r, L"DATA_TYPE"));
        EXPECT_EQ(std::wstring(list.params[i]), at(r, L"CREATE_PARAMS") == L"<null>" ? L"" : at(r, L"CREATE_PARAMS"));
        const unsigned f = list.flags[i];
        EXPECT_EQ((f & kIsLong) != 0, at(r, L"IS_LONG") == L"True") << narrow(list.names[i]);
        EXPECT_EQ((f & kBest) != 0, at(r, L"BEST_MATCH") == L"True") << narrow(list.names[i]);
        EXPECT_EQ((f & kAuto) != 0, at(r, L"AUTO_UNIQUE_VALUE") == L"True") << narrow(list.names[i]);
    }

    // Type rows from the data source: the product is recognised, reached through ODBC.
    IRbl typeRows;
    ASSERT_TRUE(CiMoxelOleDbEngine::GetDataTypes(&typeRows, db.dataSource.get(), true, nullptr));
    EXPECT_TRUE(GetParam().recognised());
    EXPECT_TRUE(iOleDbProvider::m_bOdbc);
    EXPECT_EQ(typeRows.count(), static_cast<int>(rows.size()));
    typeRows.top();
    do EXPECT_EQ(static_cast<long>(typeRows.get().find(91)) & kBest, 0);
    while (typeRows.next());
}

// Columns of several types take the type text chosen from the product's own list, and a table made
// of them takes a value of each back unchanged.
TEST_P(ProviderTypeList, ChosenTypesMakeATable)
{
    TypeList list;
    ASSERT_TRUE(CiMoxelOleDbEngine::GetDataTypes(&list.types, &list.names, &list.localNames, &list.flags, &list.sizes,
                                                 &list.params, db.dataSource.get()));
    struct Case {
        IRb column;
        const wchar_t* value;
    };
    IRb numeric = column(DBTYPE_NUMERIC);
    numeric.append(280, static_cast<short>(10), 281, static_cast<short>(2), 0);
    const Case cases[] = {
        {column(DBTYPE_WSTR, 50), L"'h\u00e9llo'"},
        {column(DBTYPE_STR, 20), L"'plain'"},
        {column(DBTYPE_I4), L"2147483647"},
        {column(DBTYPE_I2), L"-32768"},
        {column(DBTYPE_R8), L"0.1"},
        {numeric, L"12345678.25"},
        {column(DBTYPE_WSTR, 100000, kIsLong), L"'long'"},
        {column(DBTYPE_BYTES, 100), L"NULL"},
    };
    std::wstring columns, values;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CString text = list.text(cases[i].column);
        ASSERT_FALSE(text.IsEmpty());
        columns += (i ? L", c" : L"c") + std::to_wstring(i) + L" " + std::wstring(text);
        values += (i ? L", " : L"") + std::wstring(cases[i].value);
    }
    EXPECT_EQ(columns, GetParam().chosen);
    run(L"DROP TABLE IF EXISTS kv_typelist");
    run(L"CREATE TABLE kv_typelist (" + columns + L")");
    run(L"INSERT INTO kv_typelist VALUES (" + values + L")");
    auto back = db.query(L"SELECT c0, c1, c2, c3, c4, c5, c6 FROM kv_typelist");
    ASSERT_EQ(back.size(), 1u) << CStringA(columns.c_str()).GetString();
    EXPECT_EQ(back[0], (std::vector<std::wstring>{L"h\u00e9llo", L"plain", L"2147483647", L"-32768", L"0.1",
                                                  L"12345678.25", L"long"}))
        << CStringA(columns.c_str()).GetString();
}

INSTANTIATE_TEST_SUITE_P(Products, ProviderTypeList, ::testing::ValuesIn(kProducts),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(info.param.name); });

TEST(ProviderTypeListFailure, NoDataSourceIsNoList)
{
    TypeList list;
    list.add(DBTYPE_I4, L"stale", 1, L"", 0);
    EXPECT_FALSE(CiMoxelOleDbEngine::GetDataTypes(&list.types, &list.names, &list.localNames, &list.flags, &list.sizes,
                                                  &list.params, static_cast<IUnknown*>(nullptr)));
    EXPECT_EQ(list.names.GetSize(), 0);
}

} // namespace
