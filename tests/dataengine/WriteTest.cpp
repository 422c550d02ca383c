// Writing a grid's changes back to a table: keys and alignment on the table's rows, the changes as
// an SQL script (golden text per product) and as preview lists, and the script run on the product
// giving the grid's table; against SQLite, PostgreSQL and MariaDB.
#include <gtest/gtest.h>

#include "CiMoxelEngine.h"
#include "CiMoxelOleDbEngine.h"
#include "DbServers.h"
#include "MessageCapture.h"
#include "OdbcConnection.h"
#include "OleEnvironment.h"
#include "RblRows.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"
#include "rbutil.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using P = iOleDbProvider;
using E = CiMoxelOleDbEngine;
using Cells = std::vector<std::optional<std::wstring>>;
using Table = std::vector<Cells>;

// A table column as the provider describes it; the key column carries the primary key's index entry.
IRb column(const wchar_t* name, long ordinal, DBTYPEENUM type, bool key = false)
{
    IRb col(1, name, 5, name, 70, static_cast<short>(type), 90, ordinal, 91, 0x4 | 0x20, 0);
    if (key)
        col += IRb(415, L"PK", 450, 1L, 451, static_cast<short>(1), 452, static_cast<short>(1), 0);
    return col;
}

// A cell of a column's type from its text (no text: NULL).
resbuf* cell(const std::optional<std::wstring>& text, DBTYPEENUM type)
{
    if (!text)
        return iads_newrb(RBNIL);
    IRb value = type == DBTYPE_I4 ? IRb(static_cast<long>(_wtol(text->c_str())))
                : type == DBTYPE_R8 ? IRb(_wtof(text->c_str()))
                                    : IRb(text->c_str());
    return value.getrb(true);
}

std::wstring literal(const std::optional<std::wstring>& text, DBTYPEENUM type)
{
    resbuf* rb = cell(text, type);
    const IRb value(&rb);
    return P::sqlValLiteral(value, type, true).GetString();
}

void rowsOf(IRbl* rows, const Table& table, const std::vector<DBTYPEENUM>& types)
{
    rows->empty();
    for (const Cells& cells : table) {
        resbuf *head = nullptr, *tail = nullptr;
        for (size_t j = 0; j < cells.size(); ++j) {
            resbuf* rb = cell(cells[j], types[j]);
            (tail ? tail->next : head) = rb;
            tail = rb;
        }
        rows->append(&head);
    }
}

struct Changes {
    IRbl update, append;
    CArray<const resbuf*, const resbuf*> matches, sources;
    CArray<bool> deleteMask;
    CArray<int> gridKeys, dataKeys;
};

class WriteScript : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        m_saved[0] = P::m_bSqlTableIdBracketSettings;
        m_saved[1] = P::m_bSqlColumnIdBracketSettings;
        m_saved[2] = P::m_bSqlPreferCaseSettings;
        P::m_bSqlTableIdBracketSettings = P::m_bSqlColumnIdBracketSettings = P::m_bSqlPreferCaseSettings = false;
        CiMoxelEngine::bAllowBookmarks = CiMoxelEngine::bAllowNaturalOrder = false;
        source = kvtest::dbSource(GetParam(), L"write_test.db");
        ASSERT_TRUE(source);
        ASSERT_EQ("", db.open(source->connectString()));
        P::Set(nullptr, source->connectString().c_str());
    }
    void TearDown() override
    {
        if (m_source)
            m_source->Release();
        E::clear(false);
        P::m_bSqlTableIdBracketSettings = m_saved[0];
        P::m_bSqlColumnIdBracketSettings = m_saved[1];
        P::m_bSqlPreferCaseSettings = m_saved[2];
        P::Clear();
    }

    std::string exec(const std::wstring& sql)
    {
        SQLHSTMT stmt = db.statement();
        const SQLRETURN rc = SQLExecDirectW(stmt, kvtest::sqlText(sql), SQL_NTS);
        return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA ? std::string()
                                                      : kvtest::narrow(sql) + ":\n" +
                                                            kvtest::diagnostics(SQL_HANDLE_STMT, stmt);
    }

    // The table (id, name, size) holding rows, under the names of m_names.
    void makeTable(const Table& rows)
    {
        const std::wstring table = P::sqlIdLiteral(m_names[0].c_str(), true).GetString();
        ASSERT_EQ("", exec(L"DROP TABLE IF EXISTS " + table));
        const std::wstring text = GetParam() == "mariadb" ? L"VARCHAR(200) CHARACTER SET utf8mb4" : L"VARCHAR(200)";
        const std::wstring real = GetParam() == "pg" ? L"DOUBLE PRECISION" : L"DOUBLE";
        ASSERT_EQ("", exec(L"CREATE TABLE " + table + L" (" + id(1) + L" INTEGER PRIMARY KEY, " + id(2) + L" " + text +
                           L", " + id(3) + L" " + real + L")"));
        for (const Cells& r : rows) {
            std::wstring values;
            for (size_t j = 0; j < r.size(); ++j)
                values += (j ? L", " : L"") + literal(r[j], m_types[j]);
            ASSERT_EQ("", exec(L"INSERT INTO " + table + L" VALUES (" + values + L")"));
        }
    }

    // The table's rows by id, every value as text.
    Table readTable()
    {
        Table out;
        SQLHSTMT stmt = db.statement();
        const std::wstring sql = L"SELECT " + id(1) + L", " + id(2) + L", " + id(3) + L" FROM " +
                                 P::sqlIdLiteral(m_names[0].c_str(), true).GetString() + L" ORDER BY " + id(1);
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirectW(stmt, kvtest::sqlText(sql), SQL_NTS)))
            << kvtest::diagnostics(SQL_HANDLE_STMT, stmt);
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            Cells row;
            for (SQLUSMALLINT c = 1; c <= 3; ++c) {
                std::string error;
                auto value = kvtest::fetchPieces<wchar_t>(stmt, c, SQL_C_WCHAR, error);
                EXPECT_EQ("", error);
                if (value && c == 3)
                    value = std::to_wstring(_wtof(value->c_str())).substr(0, 4);
                row.push_back(value);
            }
            out.push_back(row);
        }
        return out;
    }

    // Keys and alignment of the grid against the table as it is now.
    bool align(Changes* c, const Table& grid, eUpdateFlag mode, const IRbl& columns)
    {
        rowsOf(&m_data, readTable(), m_types);
        rowsOf(&m_grid, grid, m_types);
        if (!E::chooseKeys(&c->gridKeys, &c->dataKeys, columns, columns, mode, nullptr, true, nullptr))
            return false;
        if (!E::alignForUpdate(&c->update, &c->matches, &c->append, &c->sources, m_grid, columns, c->gridKeys, m_data,
                               columns, c->dataKeys))
            return false;
        for (INT_PTR i = 0; i < c->matches.GetSize(); ++i)
            c->deleteMask.Add((mode & ufDelete) && !c->matches[i]);
        return true;
    }

    // The script of the changes (the header's time and connection lines as placeholders).
    bool script(std::vector<std::wstring>* lines, const Changes& c, eUpdateFlag mode, const IRbl& columns)
    {
        CStringArray sql;
        E::m_pasSql = &sql;
        E::dataWritePrefix(source->connectString().c_str(), m_names[0].c_str(), L"", L"", mode);
        const bool ok = E::updateText(c.update, c.append, c.deleteMask, m_data, columns, c.gridKeys, c.dataKeys,
                                      c.matches, mode);
        E::dataWritePostfix(mode);
        E::clear(false);
        for (INT_PTR i = 0; i < sql.GetSize(); ++i) {
            std::wstring line = sql[i].GetString();
            if (line.rfind(L"Created with: Korvane 3.2 on ", 0) == 0)
                line = L"Created with: (time)";
            else if (line.rfind(L"Connection: ", 0) == 0) {
                EXPECT_EQ(std::wstring::npos, line.find(L"PWD")) << "a script never carries a password";
                if (!source->password.empty()) {
                    EXPECT_EQ(std::wstring::npos, line.find(source->password));
                }
                line = L"Connection: (source)";
            }
            lines->push_back(line);
        }
        return ok;
    }

    // Runs the statements of a script (comments and the header left out).
    std::string run(const std::vector<std::wstring>& lines)
    {
        bool header = false;
        for (const std::wstring& line : lines) {
            if (line.rfind(L"/*", 0) == 0)
                header = true;
            const bool statement = !header && !line.empty() && line.rfind(L"--", 0) != 0;
            if (line.size() >= 2 && line.compare(line.size() - 2, 2, L"*/") == 0)
                header = false;
            if (statement) {
                const std::string error = exec(line);
                if (!error.empty())
                    return error;
            }
        }
        return std::string();
    }

    // The script is the header and the body; run on the product, it gives the table.
    void expectScript(std::vector<std::wstring> expected, const std::vector<std::wstring>& body,
                      const std::vector<std::wstring>& lines, const Table& table)
    {
        expected.insert(expected.end(), body.begin(), body.end());
        EXPECT_EQ(expected, lines);
        ASSERT_EQ("", run(lines));
        EXPECT_EQ(table, readTable());
    }

    IRbl columns(bool keyed = true) const
    {
        IRbl cols;
        cols.append(column(m_names[1].c_str(), 1, DBTYPE_I4, keyed));
        cols.append(column(m_names[2].c_str(), 2, DBTYPE_WSTR));
        cols.append(column(m_names[3].c_str(), 3, DBTYPE_R8));
        return cols;
    }

    // A column name n (1 to 3) as an SQL identifier.
    std::wstring id(int n) const { return P::sqlIdLiteral(m_names[n].c_str(), false).GetString(); }

    // The table's name and its columns' names.
    std::vector<std::wstring> m_names{L"kv_write", L"id", L"name", L"size"};

    // The data source of the product through the provider, initialised.
    IUnknown* dataSource()
    {
        if (!m_source) {
            const std::wstring init = L"Provider=MSDASQL;Extended Properties=\"" + source->connectString() + L"\"";
            EXPECT_TRUE(E::InitDataSource(&m_source, init.c_str(), nullptr, E::showNever, nullptr, nullptr))
                << kvtest::narrow(gsiOleDbErrorMessage.GetString());
        }
        return m_source;
    }

    std::optional<kvtest::DbSource> source;
    kvtest::Connection db;
    IUnknown* m_source = nullptr;
    const std::vector<DBTYPEENUM> m_types{DBTYPE_I4, DBTYPE_WSTR, DBTYPE_R8};
    IRbl m_data, m_grid;

private:
    bool m_saved[3] = {};
};

const Table kBefore{{L"1", L"alpha", L"1.50"}, {L"2", L"beta", L"2.00"}, {L"3", L"gamma", std::nullopt}};
// Row 1's size changed, row 2 gone, row 3 renamed, row 4 new.
const Table kAfter{{L"1", L"alpha", L"1.25"},
                   {L"3", L"O'Brien; DROP TABLE kv_write; --", std::nullopt},
                   {L"4", L"new /* x */", std::nullopt}};

std::vector<std::wstring> header(const std::wstring& title, const std::wstring& table = L"kv_write")
{
    return {L"/" + std::wstring(76, L'*'), L"SQL Script (" + title + L")", L"", L"Created with: (time)",
            L"Connection: (source)", L"Table: " + table, std::wstring(76, L'*') + L"/", L""};
}

// The provider and product names of the header's title line.
std::wstring titleOf(const std::string& kind)
{
    return kind == "sqlite" ? L"write_test.db) (SQLITE3" : kind == "pg" ? L"kvtest) (POSTGRE" : L"kvtest) (MYSQL";
}

} // namespace

// The changes as a script: golden text per product, and the script run on the product gives the
// grid's table, quotes, semicolons and comment markers in the values included.
TEST_P(WriteScript, ChangesAsGoldenScriptThatGivesTheGridsTable)
{
    makeTable(kBefore);
    const IRbl cols = columns();
    const eUpdateFlag mode = eUpdateFlag(ufDelete);
    Changes c;
    ASSERT_TRUE(align(&c, kAfter, mode, cols));
    std::vector<std::wstring> lines;
    ASSERT_TRUE(script(&lines, c, mode, cols));

    const std::vector<std::wstring> body{
        L"-- updating kv_write (id, name, size)",
        L"UPDATE kv_write SET size=1.25 WHERE id=1",
        L"UPDATE kv_write SET name='O''Brien; DROP TABLE kv_write; --' WHERE id=3",
        L"-- update complete (2 of 3 rows had changes)",
        L"",
        L"-- deleting from kv_write",
        L"DELETE FROM kv_write WHERE id=2",
        L"-- deleting complete (1 rows)",
        L"",
        L"-- inserting into kv_write",
        L"INSERT INTO kv_write(id, name, size) VALUES(4, 'new /* x */', NULL)",
        L"-- insert complete (1 rows)",
        L"",
        L"-- end",
    };
    expectScript(header(titleOf(GetParam())), body, lines, kAfter);
}

// Without a key, rows are never addressed by their row numbers: updates and deletes are refused, an
// append-only script is still written.
TEST_P(WriteScript, RowsAreAddressedOnlyByKeys)
{
    kvtest::MessageCapture capture;
    makeTable(kBefore);
    const IRbl plain = columns(false);
    {
        Changes c;
        ASSERT_TRUE(align(&c, kAfter, eUpdateFlag(ufRowNumber | ufDelete), plain));
        std::vector<std::wstring> lines;
        EXPECT_FALSE(script(&lines, c, eUpdateFlag(ufRowNumber | ufDelete), plain));
        const std::wstring refusal = L"Rows cannot be updated or deleted by an SQL script without an update key: a "
                                     L"row number does not identify a table row.";
        EXPECT_TRUE(capture.hasExactly(refusal.c_str()));
        ASSERT_GE(lines.size(), 10u);
        EXPECT_EQ(L"-- not written: " + refusal, lines[8]);
        for (const std::wstring& line : lines)
            for (const wchar_t* verb : {L"UPDATE", L"DELETE", L"INSERT"})
                EXPECT_NE(0u, line.rfind(verb, 0)) << "no statement in a refused script: " << line;
    }
    {
        Changes c;
        const Table more{kBefore[0], kBefore[1], kBefore[2], {L"9", L"nine", L"9.00"}};
        ASSERT_TRUE(align(&c, more, eUpdateFlag(ufRowNumber), plain));
        std::vector<std::wstring> lines;
        ASSERT_TRUE(script(&lines, c, eUpdateFlag(ufRowNumber), plain));
        EXPECT_EQ(L"INSERT INTO kv_write(id, name, size) VALUES(9, 'nine', 9)", lines[10]);
    }
}

// The preview lists of the same changes: update rows carry their key, deleted rows come whole, the
// append rows replace what the list held; the columns in their grid form.
TEST_P(WriteScript, PreviewListsOfTheChanges)
{
    makeTable(kBefore);
    const IRbl cols = columns();
    Changes c;
    ASSERT_TRUE(align(&c, kAfter, eUpdateFlag(ufDelete), cols));
    IRbl update, append, deleted, previewCols;
    append.append(IRb(L"stale"));
    E::m_prblPreviewUpdate = &update;
    E::m_prblPreviewAppend = &append;
    E::m_prblPreviewDelete = &deleted;
    E::m_prblPreviewCols = &previewCols;
    E::updatePreview(c.update, c.append, c.deleteMask, m_data, cols, c.gridKeys, c.dataKeys, c.matches,
                     eUpdateFlag(ufDelete));
    auto texts = [](const IRbl& rows) {
        std::vector<std::wstring> out;
        const rblist* head = rows.getrbl();
        const rblist* node = head;
        if (node)
            do {
                std::wstring line;
                for (const resbuf* rb = node->rb; rb; rb = rb->next)
                    line += (line.empty() ? L"" : L"|") +
                            std::wstring(rb->type == RBVOID ? L"." : rb->type == RBNIL ? L"nil" : rbstring(rb).GetString());
                out.push_back(line);
                node = node->next;
            } while (node != head);
        return out;
    };
    EXPECT_EQ((std::vector<std::wstring>{L"1|.|1.25", L"3|O'Brien; DROP TABLE kv_write; --|."}), texts(update));
    EXPECT_EQ((std::vector<std::wstring>{L"2|beta|2.0"}), texts(deleted));
    EXPECT_EQ((std::vector<std::wstring>{L"4|new /* x */|nil"}), texts(append));
    ASSERT_EQ(3, previewCols.count());
    EXPECT_EQ(CString(L"name"), rbstring(rbfind(previewCols.getatk(1).m_rb, 6)));
}

// Names and values with quotes, semicolons, comment markers and non-ASCII text:
// the script quotes each as the product does (golden text) and, run, gives back exactly the grid's
// table; nothing in them changes what the statements do.
TEST_P(WriteScript, InjectionTableRoundTrips)
{
    const std::string kind = GetParam();
    m_names = {L"kv \"w;--", L"id", L"na'me; --", L"size /*x*/"};
    const std::wstring wide = L"Gr\u00fc\u00dfe \u03a9\u03bc\u03ad\u03b3\u03b1 \u65e5\u672c";
    const Table before{{L"1", L"a", L"1.00"}, {L"2", L"b", L"2.00"}};
    const Table after{{L"1", L"Robert'); DROP TABLE kv;--", L"1.00"},
                      {L"2", L"a\"b`c]d\\' -- x /* y */ #", L"2.00"},
                      {L"3", wide, std::nullopt}};
    makeTable(before);
    const IRbl cols = columns();
    Changes c;
    ASSERT_TRUE(align(&c, after, eUpdateFlag(0), cols));
    std::vector<std::wstring> lines;
    ASSERT_TRUE(script(&lines, c, eUpdateFlag(0), cols));
    struct Quoting {
        std::wstring table, name, size, awkward;
    };
    // A backslash is written by its code, so that no product's escape rule applies to it.
    const Quoting q =
        kind == "sqlite" ? Quoting{L"[kv \"w;--]", L"[na'me; --]", L"[size /*x*/]",
                                   L"'a\"b`c]d'||X'5C'||''' -- x /* y */ #'"}
        : kind == "pg"   ? Quoting{L"\"kv \"\"w;--\"", L"\"na'me; --\"", L"\"size /*x*/\"",
                                   L"'a\"b`c]d'||CHR(92)||''' -- x /* y */ #'"}
                         : Quoting{L"`kv \"w;--`", L"`na'me; --`", L"`size /*x*/`",
                                   L"CONCAT('a\"b`c]d', CHAR(92), ''' -- x /* y */ #')"};
    const std::vector<std::wstring> body{
        L"-- updating kv \"w;-- (id, na'me; --, size /*x* /)",
        L"UPDATE " + q.table + L" SET " + q.name + L"='Robert''); DROP TABLE kv;--' WHERE id=1",
        L"UPDATE " + q.table + L" SET " + q.name + L"=" + q.awkward + L" WHERE id=2",
        L"-- update complete (2 of 2 rows had changes)",
        L"",
        L"-- inserting into kv \"w;--",
        L"INSERT INTO " + q.table + L"(id, " + q.name + L", " + q.size + L") VALUES(3, '" + wide + L"', NULL)",
        L"-- insert complete (1 rows)",
        L"",
        L"-- end",
    };
    expectScript(header(titleOf(kind), L"kv \"w;--"), body, lines, after);
}

INSTANTIATE_TEST_SUITE_P(Products, WriteScript, ::testing::ValuesIn(kvtest::dbKinds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
namespace {

// The grid's cell (row, column) set to a value (null: void).
void setCell(IRbl* rows, int row, int column, const resbuf* value)
{
    ASSERT_TRUE(kvrbl::setCell(kvrbl::nodesOf(*rows)[static_cast<size_t>(row)]->rb, column, value));
}

// A new grid row: id left void (the database numbers it), a name, size void or a number.
void appendRow(IRbl* rows, const wchar_t* name, std::optional<double> size = std::nullopt)
{
    IRb row(RBVOID, 0);
    row += IRb(name);
    row += size ? IRb(*size) : IRb(RBVOID, 0);
    rows->append(row);
}

std::wstring cellText(const IRbl& rows, int row, int column)
{
    const resbuf* rb = rbfindnth(kvrbl::nodesOf(rows)[static_cast<size_t>(row)]->rb, static_cast<unsigned>(column), true);
    return !rb || rb->type == RBVOID ? L"(void)" : rb->type == RBNIL ? L"(nil)" : std::wstring(rbstring(rb).GetString());
}

} // namespace

// The table with a numbered key, a unique name and a default size, read through the provider.
class WriteBack : public WriteScript {
protected:
    void makeNumbered()
    {
        const std::string kind = GetParam();
        const std::wstring id = kind == "sqlite" ? L"id INTEGER PRIMARY KEY AUTOINCREMENT"
                                : kind == "pg"   ? L"id SERIAL PRIMARY KEY"
                                                 : L"id INTEGER AUTO_INCREMENT PRIMARY KEY";
        const std::wstring real = kind == "pg" ? L"DOUBLE PRECISION" : L"DOUBLE";
        ASSERT_EQ("", exec(L"DROP TABLE IF EXISTS kv_write"));
        ASSERT_EQ("", exec(L"CREATE TABLE kv_write (" + id + L", name VARCHAR(200) UNIQUE, size " + real +
                           L" DEFAULT 7.5)"));
        for (const wchar_t* row : {L"'alpha', 1.5", L"'beta', 2", L"'gamma', NULL"})
            ASSERT_EQ("", exec(L"INSERT INTO kv_write (name, size) VALUES (" + std::wstring(row) + L")"));
    }

    // The table as the user's grid opens it.
    void readGrid()
    {
        ASSERT_TRUE(E::GetTable(&m_grid, &m_gridCols, dataSource(), L"kv_write", nullptr, 0))
            << kvtest::narrow(gsiOleDbErrorMessage.GetString());
        ASSERT_EQ(3, m_grid.count());
    }

    IRbl m_gridCols;
};

// Updates, deletes and appends through the rowset in one write; the new row's number and default
// come back into the grid.
TEST_P(WriteBack, UpdatesDeletesAndAppendsWithValuesReadBack)
{
    kvtest::MessageCapture capture;
    makeNumbered();
    readGrid();
    const IRb smaller(1.25);
    setCell(&m_grid, 0, 2, smaller.m_rb);
    m_grid.delat(1);
    appendRow(&m_grid, L"new");
    ASSERT_TRUE(E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write", eUpdateFlag(ufWrite | ufDelete),
                               nullptr))
        << capture.allUtf8();
    const Table expected{{L"1", L"alpha", L"1.25"}, {L"3", L"gamma", std::nullopt}, {L"4", L"new", L"7.50"}};
    EXPECT_EQ(expected, readTable());
    EXPECT_EQ(L"4", cellText(m_grid, 2, 0)) << "the number the database gave the new row";
    EXPECT_EQ(L"7.5", cellText(m_grid, 2, 2).substr(0, 3)) << "the default the database gave it";
    EXPECT_TRUE(capture.hasExactly(L"Update complete (1 of 2 rows had changes).")) << capture.allUtf8();
    EXPECT_TRUE(capture.hasExactly(L"Appending 1 rows.")) << capture.allUtf8();
}

// Each appended row gets back what the table stored for it, whether the grid was read from the table
// or every row is appended, and whether each new row carries its key or some are numbered by the
// database: a key given that sorts before the table's rows (the table's order puts the row first,
// not at the end), a default, and the number the database gives.
TEST_P(WriteBack, AppendedRowsGetWhatTheTableStoredForEach)
{
    struct Case {
        const char* name;
        bool read;  // the grid holds the table's rows, else only the new ones
        long given; // the second new row's key, 0: left for the database to number (4)
        eUpdateFlag mode;
    };
    const eUpdateFlag all = eUpdateFlag(ufWrite | ufAppendAll | ufNoUpdate);
    const std::vector<Case> cases{{"a grid read from the table", true, 0, eUpdateFlag(ufWrite)},
                                  {"every row appended", false, 0, all},
                                  {"a grid read from the table, keys given", true, 10, eUpdateFlag(ufWrite)},
                                  {"every row appended, keys given", false, 10, all}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::MessageCapture capture;
        makeNumbered();
        readGrid();
        if (!c.read)
            m_grid.empty();
        const int first = m_grid.count();
        IRb given(-5L);
        given += IRb(L"given");
        given += IRb(RBVOID, 0);
        m_grid.append(given);
        appendRow(&m_grid, L"numbered", 2.25);
        if (c.given) {
            const IRb key(c.given);
            setCell(&m_grid, first + 1, 0, key.m_rb);
        }
        ASSERT_TRUE(E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write", c.mode, nullptr))
            << capture.allUtf8();
        const std::wstring number = c.given ? std::to_wstring(c.given) : L"4";
        const Table expected{{L"-5", L"given", L"7.50"}, {L"1", L"alpha", L"1.50"}, {L"2", L"beta", L"2.00"},
                             {L"3", L"gamma", std::nullopt}, {number, L"numbered", L"2.25"}};
        EXPECT_EQ(expected, readTable());
        EXPECT_EQ(L"-5", cellText(m_grid, first, 0));
        EXPECT_EQ(L"given", cellText(m_grid, first, 1));
        EXPECT_EQ(L"7.5", cellText(m_grid, first, 2).substr(0, 3)) << "the default the database gave it";
        EXPECT_EQ(number, cellText(m_grid, first + 1, 0));
        EXPECT_EQ(L"numbered", cellText(m_grid, first + 1, 1));
        EXPECT_EQ(L"2.25", cellText(m_grid, first + 1, 2).substr(0, 4));
    }
}

// The note of a write that cannot tell another user's changes apart from the grid's.
const wchar_t* const kNoRecordNote = L"No record is kept of how the grid's rows were read from \"kv_write\": a value "
                                     L"another user changed there since that read is overwritten.";

// A grid keeps the record of its read for as long as it holds the rows read, however many grids are
// read after it: its write-back still keeps another user's change made meanwhile, or refuses where
// the grid changed the same value, and never falls back to writing over the table.
TEST_P(WriteBack, AGridKeepsItsReadHoweverManyGridsAreReadAfterIt)
{
    struct Case {
        const char* name;
        const wchar_t* other; // the other user's change after the later reads
        bool written;
        Table table;          // the table after the write-back
        const wchar_t* message;
    };
    const Table theirs{{L"1", L"alpha", L"9.00"}, {L"2", L"beta", L"2.00"}, {L"3", L"gamma", std::nullopt}};
    const std::vector<Case> cases{
        // The write reads only the row it changes: the other row is kept by not being touched.
        {"another row's change is kept", L"UPDATE kv_write SET size = 9 WHERE name = 'beta'", true,
         {{L"1", L"alpha", L"3.50"}, {L"2", L"beta", L"9.00"}, {L"3", L"gamma", std::nullopt}},
         L"Update complete (1 of 3 rows had changes)."},
        {"the same value changed by both is refused", L"UPDATE kv_write SET size = 9 WHERE name = 'alpha'", false,
         theirs, L"Grid row 1 (id=1), column \"size\": another user changed this value since the grid was read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeNumbered();
        readGrid();
        const IRb smaller(1.25);
        setCell(&m_grid, 0, 2, smaller.m_rb);
        {
            kvtest::MessageCapture capture;
            ASSERT_TRUE(E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write", eUpdateFlag(ufWrite), nullptr))
                << capture.allUtf8();
        }
        // Many more grids read (and let go again) than any fixed number of reads kept would hold.
        for (int i = 0; i < 20; ++i) {
            IRbl other, otherCols;
            ASSERT_TRUE(E::GetTable(&other, &otherCols, dataSource(), L"kv_write", nullptr, 0));
        }
        std::vector<IRbl> held(10), heldCols(10);
        for (size_t i = 0; i < held.size(); ++i)
            ASSERT_TRUE(E::GetTable(&held[i], &heldCols[i], dataSource(), L"kv_write", nullptr, 0));
        ASSERT_EQ("", exec(c.other));
        const IRb larger(3.5);
        setCell(&m_grid, 0, 2, larger.m_rb);
        kvtest::MessageCapture capture;
        EXPECT_EQ(c.written,
                  E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write", eUpdateFlag(ufWrite), nullptr))
            << capture.allUtf8();
        EXPECT_EQ(c.table, readTable());
        EXPECT_TRUE(capture.has(c.message)) << capture.allUtf8();
        EXPECT_FALSE(capture.has(kNoRecordNote)) << capture.allUtf8();
        EXPECT_EQ(L"3.5", cellText(m_grid, 0, 2).substr(0, 3)) << "the grid keeps its edit";
    }
}

// Rows the user typed into a row table that takes the place of a freed one, at the very same address,
// are not taken for the freed table's rows: they were never read, so they are written as they stand,
// with the note, and are not checked against the freed table's read (which would refuse them here).
TEST_P(WriteBack, AFreedGridsSuccessorIsNotTakenForIt)
{
    makeNumbered();
    alignas(IRbl) unsigned char place[sizeof(IRbl)];
    IRbl* first = new (place) IRbl;
    IRbl columns;
    ASSERT_TRUE(E::GetTable(first, &columns, dataSource(), L"kv_write", nullptr, 0));
    first->~IRbl();
    IRbl* typed = new (place) IRbl;
    ASSERT_EQ(static_cast<void*>(first), static_cast<void*>(typed));
    rowsOf(typed, {{L"1", L"alpha", L"1.5"}, {L"2", L"beta", L"5"}, {L"3", L"gamma", std::nullopt}},
           {DBTYPE_I4, DBTYPE_WSTR, DBTYPE_R8});
    ASSERT_EQ("", exec(L"UPDATE kv_write SET size = 9 WHERE name = 'beta'"));
    kvtest::MessageCapture capture;
    const bool written =
        E::UpdateTable(typed, columns, dataSource(), L"kv_write", eUpdateFlag(ufWrite), nullptr);
    typed->~IRbl();
    EXPECT_TRUE(written) << capture.allUtf8();
    EXPECT_TRUE(capture.has(kNoRecordNote)) << capture.allUtf8();
    const Table expected{{L"1", L"alpha", L"1.50"}, {L"2", L"beta", L"5.00"}, {L"3", L"gamma", std::nullopt}};
    EXPECT_EQ(expected, readTable());
}

// A row refused in the middle of the write (a duplicate of another row's unique name) rolls back
// the changes made before it; the message names the grid row and the grid keeps the user's edits.
TEST_P(WriteBack, RefusedRowRollsBackTheWholeWrite)
{
    kvtest::MessageCapture capture;
    makeNumbered();
    readGrid();
    const Table before = readTable();
    const IRb renamed(L"alpha2");
    setCell(&m_grid, 0, 1, renamed.m_rb);
    appendRow(&m_grid, L"beta", 3.0);
    EXPECT_FALSE(E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write", eUpdateFlag(ufWrite), nullptr));
    EXPECT_EQ(before, readTable()) << "the update made before the refused append is rolled back";
    EXPECT_EQ(L"alpha2", cellText(m_grid, 0, 1));
    EXPECT_EQ(L"(void)", cellText(m_grid, 3, 0)) << "no number of a row that was rolled back";
    EXPECT_NE(std::string::npos, capture.allUtf8().find("Row 4")) << capture.allUtf8();
    EXPECT_TRUE(capture.hasExactly(L"The write was rolled back: the table is as it was, and the grid keeps its changes."))
        << capture.allUtf8();
}

// Keys compare as the product does: a key differing only in letter case is the same row where the
// product's collation is case-blind (MariaDB), another row where it is not.
TEST_P(WriteBack, KeysCompareWithTheProductsCaseRule)
{
    kvtest::MessageCapture capture;
    const std::string kind = GetParam();
    ASSERT_EQ("", exec(L"DROP TABLE IF EXISTS kv_write"));
    ASSERT_EQ("", exec(L"CREATE TABLE kv_write (id VARCHAR(20) PRIMARY KEY, name VARCHAR(200), size INTEGER)"));
    ASSERT_EQ("", exec(L"INSERT INTO kv_write VALUES ('abc', 'x', 1)"));
    IRbl grid, cols;
    ASSERT_TRUE(E::GetTable(&grid, &cols, dataSource(), L"kv_write", nullptr, 0));
    const IRb upper(L"ABC"), name(L"y");
    setCell(&grid, 0, 0, upper.m_rb);
    setCell(&grid, 0, 1, name.m_rb);
    CStringArray sql;
    E::m_pasSql = &sql;
    E::dataWritePrefix(L"", L"kv_write", L"", L"", eUpdateFlag(ufScript));
    ASSERT_TRUE(E::UpdateTable(&grid, cols, dataSource(), L"kv_write", eUpdateFlag(ufScript | ufDelete), nullptr))
        << capture.allUtf8();
    std::vector<std::wstring> statements;
    for (INT_PTR i = 0; i < sql.GetSize(); ++i)
        if (sql[i].Left(6) == L"UPDATE" || sql[i].Left(6) == L"DELETE" || sql[i].Left(6) == L"INSERT")
            statements.push_back(sql[i].GetString());
    const std::vector<std::wstring> sameRow{L"UPDATE kv_write SET name='y' WHERE id='ABC'"};
    const std::vector<std::wstring> otherRow{L"DELETE FROM kv_write WHERE id='abc'",
                                             L"INSERT INTO kv_write(id, name, size) VALUES('ABC', 'y', 1)"};
    EXPECT_EQ(kind == "mariadb" ? sameRow : otherRow, statements);
}

// Another user's row added between the grid's read and its write stays (rows are merged by key), and
// the grid's change reaches its own row wherever the table now hands it out.
TEST_P(WriteBack, AnotherUsersRowsAreKeptAndRowsAreFoundByKey)
{
    kvtest::MessageCapture capture;
    makeNumbered();
    readGrid();
    ASSERT_EQ("", exec(L"INSERT INTO kv_write (name, size) VALUES ('theirs', 9)"));
    const IRb renamed(L"gamma2");
    setCell(&m_grid, 2, 1, renamed.m_rb);
    ASSERT_TRUE(E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write", eUpdateFlag(ufWrite), nullptr))
        << capture.allUtf8();
    const Table expected{{L"1", L"alpha", L"1.50"}, {L"2", L"beta", L"2.00"}, {L"3", L"gamma2", std::nullopt},
                         {L"4", L"theirs", L"9.00"}};
    EXPECT_EQ(expected, readTable());
}

// Another user's change made between the grid's read and its write-back (through a second
// connection) is never overwritten: a value both changed, or a row the grid changed and the other
// deleted (or the other changed and the grid deleted), refuses the whole write and the grid keeps its
// edits; values, rows added and rows deleted by the other alone stay as the other left them. The
// script of the same changes says and keeps the same, and run gives the same table. A write reads
// only the rows the grid touches (unless the grid deleted rows), so it says nothing of the other's
// changes to rows the grid left alone: it keeps them by not touching them.
TEST_P(WriteBack, AnotherUsersChangesSinceTheReadAreNeverOverwritten)
{
    struct Edit {
        int row, column;
        std::optional<std::wstring> text; // the grid's new value (a number for the size column)
    };
    struct Case {
        const char* name;
        const wchar_t* other;            // the other user's statement after the grid's read
        std::vector<Edit> edits;         // the grid's edits
        int deleteRow;                   // a grid row deleted as well, -1 none
        bool written;
        Table table;                     // the table after a write (when written)
        const wchar_t* message;
        bool leftAlone = false;          // the message is of a row the grid left alone: the script's only
    };
    const Table before{{L"1", L"alpha", L"1.50"}, {L"2", L"beta", L"2.00"}, {L"3", L"gamma", std::nullopt}};
    const std::vector<Case> cases{
        {"the same value changed by both is refused", L"UPDATE kv_write SET size = 9 WHERE id = 1",
         {{0, 2, L"1.25"}}, -1, false, {},
         L"Grid row 1 (id=1), column \"size\": another user changed this value since the grid was read."},
        {"another column of the row keeps both changes", L"UPDATE kv_write SET size = 9 WHERE id = 1",
         {{0, 1, L"alpha2"}}, -1, true,
         {{L"1", L"alpha2", L"9.00"}, before[1], before[2]},
         L"1 values another user changed since the grid was read are kept (the grid shows the values it read)."},
        {"a row the other deleted and the grid changed is refused", L"DELETE FROM kv_write WHERE id = 2",
         {{1, 1, L"beta2"}}, -1, false, {},
         L"Grid row 2 (id=2): another user deleted this row (or changed its key) since the grid was read."},
        {"a row the other deleted and the grid left stays deleted", L"DELETE FROM kv_write WHERE id = 2",
         {{0, 2, L"1.25"}}, -1, true, {{L"1", L"alpha", L"1.25"}, before[2]},
         L"1 rows another user deleted since the grid was read stay deleted.", true},
        {"a row the grid deleted and the other changed is refused", L"UPDATE kv_write SET size = 9 WHERE id = 2",
         {}, 1, false, {},
         L"The row (id=2) deleted from the grid: another user changed its column \"size\" since the grid was read."},
        {"a row the other added is not deleted", L"INSERT INTO kv_write (name, size) VALUES ('theirs', 9)",
         {}, 1, true, {before[0], before[2], {L"4", L"theirs", L"9.00"}},
         L"1 rows another user added since the grid was read are kept."},
        {"a row the other left is written", L"UPDATE kv_write SET size = 9 WHERE id = 3",
         {{0, 2, L"1.25"}}, -1, true, {{L"1", L"alpha", L"1.25"}, before[1], {L"3", L"gamma", L"9.00"}},
         L"1 values another user changed since the grid was read are kept (the grid shows the values it read).",
         true},
    };
    for (const bool scripted : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (scripted ? " (script)" : " (write)"));
            kvtest::MessageCapture capture;
            makeNumbered();
            readGrid();
            ASSERT_EQ("", exec(c.other));
            const Table theirs = readTable();
            for (const Edit& e : c.edits) {
                resbuf* rb = cell(e.text, e.column == 2 ? DBTYPE_R8 : DBTYPE_WSTR);
                const IRb value(&rb);
                setCell(&m_grid, e.row, e.column, value.m_rb);
            }
            if (c.deleteRow >= 0)
                m_grid.delat(c.deleteRow);
            bool ok = false;
            if (scripted) {
                CStringArray sql;
                E::m_pasSql = &sql;
                E::dataWritePrefix(L"", L"kv_write", L"", L"", eUpdateFlag(ufScript));
                ok = E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write", eUpdateFlag(ufScript | ufDelete),
                                    nullptr);
                E::dataWritePostfix(eUpdateFlag(ufScript));
                E::clear(false);
                std::vector<std::wstring> lines;
                for (INT_PTR i = 0; i < sql.GetSize(); ++i)
                    lines.push_back(sql[i].GetString());
                if (ok)
                    ASSERT_EQ("", run(lines));
                else
                    for (const std::wstring& line : lines)
                        for (const wchar_t* verb : {L"UPDATE", L"DELETE", L"INSERT"})
                            EXPECT_NE(0u, line.rfind(verb, 0)) << "no statement in a refused script: "
                                                               << kvtest::narrow(line);
            } else {
                ok = E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write", eUpdateFlag(ufWrite | ufDelete),
                                    nullptr);
            }
            EXPECT_EQ(c.written, ok) << capture.allUtf8();
            EXPECT_EQ(c.written ? c.table : theirs, readTable());
            if (scripted || !c.leftAlone) {
                EXPECT_TRUE(capture.has(c.message)) << capture.allUtf8();
            }
            for (const Edit& e : c.edits)
                EXPECT_EQ(*e.text, cellText(m_grid, e.row - (c.deleteRow >= 0 && e.row > c.deleteRow ? 1 : 0), e.column)
                                       .substr(0, e.text->size()))
                    << "the grid keeps its edits";
        }
}

// A second write-back starts from what the first wrote: the grid's own earlier change is not taken
// for another user's, and the other user's change made after the first write is kept.
TEST_P(WriteBack, ASecondWriteStartsFromTheFirst)
{
    kvtest::MessageCapture capture;
    makeNumbered();
    readGrid();
    const IRb first(1.25), second(1.0);
    setCell(&m_grid, 0, 2, first.m_rb);
    appendRow(&m_grid, L"new");
    ASSERT_TRUE(E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write", eUpdateFlag(ufWrite), nullptr))
        << capture.allUtf8();
    ASSERT_EQ("", exec(L"UPDATE kv_write SET name = 'theirs' WHERE id = 1"));
    ASSERT_EQ("", exec(L"UPDATE kv_write SET name = 'theirs too' WHERE id = 4"));
    setCell(&m_grid, 0, 2, second.m_rb);
    const IRb size(3.5);
    setCell(&m_grid, 3, 2, size.m_rb);
    ASSERT_TRUE(E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write", eUpdateFlag(ufWrite), nullptr))
        << capture.allUtf8();
    const Table expected{{L"1", L"theirs", L"1.00"}, {L"2", L"beta", L"2.00"}, {L"3", L"gamma", std::nullopt},
                         {L"4", L"theirs too", L"3.50"}};
    EXPECT_EQ(expected, readTable());
}

// A key the grid holds twice, on a new row and on a row the grid left alone, refuses the write and
// names both grid rows, though the write reads only the rows the grid touches: the untouched row of a
// key it reads joins them, under the product's case rule (a key differing in letter case alone is the
// same key where the product's collation is case-blind, MariaDB, and a new row elsewhere).
TEST_P(WriteBack, AKeyHeldTwiceIsRefusedThoughOneOfItsRowsIsLeftAlone)
{
    struct Case {
        const char* name;
        const wchar_t* key; // the new row's; "abc" is a table row the grid leaves alone
        bool sameKey;       // the product takes it for "abc"
    };
    const std::vector<Case> cases{{"the same key", L"abc", true},
                                  {"the key in other letters' case", L"ABC", GetParam() == "mariadb"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::MessageCapture capture;
        ASSERT_EQ("", exec(L"DROP TABLE IF EXISTS kv_write"));
        ASSERT_EQ("", exec(L"CREATE TABLE kv_write (id VARCHAR(20) PRIMARY KEY, name VARCHAR(200), size INTEGER)"));
        ASSERT_EQ("", exec(L"INSERT INTO kv_write VALUES ('abc', 'x', 1), ('def', 'y', 2)"));
        IRbl grid, cols;
        ASSERT_TRUE(E::GetTable(&grid, &cols, dataSource(), L"kv_write", nullptr, 0));
        const IRb renamed(L"y2");
        setCell(&grid, 1, 1, renamed.m_rb);
        IRb row(c.key);
        row += IRb(L"new");
        row += IRb(3L);
        grid.append(row);
        Table before = readTable();
        EXPECT_EQ(!c.sameKey, E::UpdateTable(&grid, cols, dataSource(), L"kv_write", eUpdateFlag(ufWrite), nullptr))
            << capture.allUtf8();
        Table after = readTable();
        std::sort(after.begin(), after.end());
        if (c.sameKey) {
            EXPECT_EQ(before, readTable()) << "nothing written";
            const std::wstring refusal = L"(3, 1) duplicate key (" + std::wstring(c.key) + L") on row 1.";
            EXPECT_TRUE(capture.has(refusal.c_str()))
                << capture.allUtf8();
        } else {
            before[1][1] = L"y2";
            before.push_back({c.key, L"new", L"3.00"});
            std::sort(before.begin(), before.end());
            EXPECT_EQ(before, after);
        }
    }
}

// The server gone in the middle of a write-back (PostgreSQL: the connection ended by the server while
// a row is appended; SQLite and MariaDB: the statement failed there by a trigger): the table is as it
// was, the grid keeps the user's edits and the messages say what happened.
TEST_P(WriteBack, StoppedInTheMiddleLeavesTheTableAsItWas)
{
    kvtest::MessageCapture capture;
    const std::string kind = GetParam();
    makeNumbered();
    if (kind == "sqlite")
        ASSERT_EQ("", exec(L"CREATE TRIGGER kv_stop BEFORE INSERT ON kv_write WHEN NEW.name = 'stop' BEGIN "
                           L"SELECT RAISE(ABORT, 'stopped'); END"));
    else if (kind == "pg") {
        ASSERT_EQ("", exec(L"CREATE OR REPLACE FUNCTION kv_stop() RETURNS trigger AS $$ BEGIN IF NEW.name = 'stop' "
                           L"THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; END $$ "
                           L"LANGUAGE plpgsql"));
        ASSERT_EQ("", exec(L"CREATE TRIGGER kv_stop BEFORE INSERT ON kv_write FOR EACH ROW EXECUTE FUNCTION kv_stop()"));
    } else
        ASSERT_EQ("", exec(L"CREATE TRIGGER kv_stop BEFORE INSERT ON kv_write FOR EACH ROW BEGIN IF NEW.name = "
                           L"'stop' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stopped'; END IF; END"));
    readGrid();
    const Table before = readTable();
    const IRb renamed(L"alpha2");
    setCell(&m_grid, 0, 1, renamed.m_rb);
    m_grid.delat(1);
    appendRow(&m_grid, L"stop");
    EXPECT_FALSE(E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write", eUpdateFlag(ufWrite | ufDelete),
                                nullptr));
    EXPECT_EQ(before, readTable());
    EXPECT_EQ(3, m_grid.count());
    EXPECT_EQ(L"alpha2", cellText(m_grid, 0, 1));
    EXPECT_NE(std::string::npos, capture.allUtf8().find("Error appending rows:")) << capture.allUtf8();
    EXPECT_NE(std::string::npos, capture.allUtf8().find(kind == "pg" ? "terminating connection" : "stopped"))
        << capture.allUtf8();
    EXPECT_NE(std::string::npos, capture.allUtf8().find("the table is as it was")) << capture.allUtf8();
}

INSTANTIATE_TEST_SUITE_P(Products, WriteBack, ::testing::ValuesIn(kvtest::dbKinds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

namespace {

// The first column of a query's first row as a number (-1 when there is none).
long long scalar(kvtest::Connection& db, const std::wstring& sql)
{
    SQLHSTMT stmt = db.statement();
    if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, kvtest::sqlText(sql), SQL_NTS)) || !SQL_SUCCEEDED(SQLFetch(stmt)))
        return -1;
    SQLBIGINT n = -1;
    SQLLEN indicator = 0;
    SQLGetData(stmt, 1, SQL_C_SBIGINT, &n, 0, &indicator);
    return indicator == SQL_NULL_DATA ? -1 : n;
}

// Another user's transaction: it changes rows and holds their locks until it ends.
class OtherTransaction {
public:
    OtherTransaction(const kvtest::DbSource& source, const std::wstring& begin) : m_kind(source.kind)
    {
        m_error = m_db.open(source.connectString());
        if (m_error.empty())
            m_error = m_db.run(begin);
    }
    ~OtherTransaction() { end(L"ROLLBACK"); }
    std::string run(const std::wstring& sql) { return m_error.empty() ? m_db.run(sql) : m_error; }
    void end(const wchar_t* how)
    {
        if (!m_ended && m_error.empty())
            m_db.run(how);
        m_ended = true;
    }

private:
    std::string m_kind;
    kvtest::Connection m_db;
    std::string m_error;
    bool m_ended = false;
};

// Whether a statement of another connection waits on a lock of kv_write (or runs on it while it is
// held): PostgreSQL tells the wait itself; MariaDB shows its user the statements of its own
// connections, and a change or a locking read of the table cannot end while the row is held.
bool waitsOnLock(kvtest::Connection& watcher, const std::string& kind)
{
    if (kind == "pg")
        return scalar(watcher, L"SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND "
                               L"pid <> pg_backend_pid()") > 0;
    return scalar(watcher, L"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND "
                           L"COMMAND <> 'Sleep' AND INFO LIKE '%kv_write%' AND INFO LIKE '%UPDATE%'") > 0;
}

} // namespace

// Another user's change that is not yet committed when the write starts (PostgreSQL, MariaDB: the
// other holds the row's lock and commits while the write waits on it) is never overwritten: the write
// compares with what it reads under the lock, so a value both changed refuses the write with the row
// and column named, and a change of another column of the row is kept beside the grid's. A write that
// deletes a row reads the whole table, which holds the same.
TEST_P(WriteBack, AnotherUsersUncommittedChangeIsWaitedForAndNotOverwritten)
{
    if (GetParam() == "sqlite")
        GTEST_SKIP() << "SQLite locks the whole file: a write while another holds it is the busy case";
    struct Edit {
        int row, column;
        std::optional<std::wstring> text;
    };
    struct Case {
        const char* name;
        Edit edit;
        bool deleteRow;
        bool written;
        Table table;
        const wchar_t* message;
    };
    const std::vector<Case> cases{
        {"the same value is refused", {0, 2, L"1.25"}, false, false,
         {{L"1", L"alpha", L"9.00"}, {L"2", L"beta", L"2.00"}, {L"3", L"gamma", std::nullopt}},
         L"Grid row 1 (id=1), column \"size\": another user changed this value since the grid was read."},
        {"another column keeps both", {0, 1, L"alpha2"}, false, true,
         {{L"1", L"alpha2", L"9.00"}, {L"2", L"beta", L"2.00"}, {L"3", L"gamma", std::nullopt}},
         L"1 values another user changed since the grid was read are kept (the grid shows the values it read)."},
        {"the same value is refused where the write reads the whole table", {0, 2, L"1.25"}, true, false,
         {{L"1", L"alpha", L"9.00"}, {L"2", L"beta", L"2.00"}, {L"3", L"gamma", std::nullopt}},
         L"Grid row 1 (id=1), column \"size\": another user changed this value since the grid was read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeNumbered();
        readGrid();
        resbuf* rb = cell(c.edit.text, c.edit.column == 2 ? DBTYPE_R8 : DBTYPE_WSTR);
        const IRb value(&rb);
        setCell(&m_grid, c.edit.row, c.edit.column, value.m_rb);
        if (c.deleteRow)
            m_grid.delat(1);
        OtherTransaction other(*source, GetParam() == "pg" ? L"BEGIN" : L"START TRANSACTION");
        ASSERT_EQ("", other.run(L"UPDATE kv_write SET size = 9 WHERE id = 1"));
        // The other commits once the write waits on its lock (at most a minute: a loaded machine).
        kvtest::Connection watcher;
        ASSERT_EQ("", watcher.open(source->connectString()));
        bool waited = false;
        std::thread committer([&] {
            for (int i = 0; i < 600 && !waited; ++i) {
                waited = waitsOnLock(watcher, GetParam());
                if (!waited)
                    Sleep(100);
            }
            other.end(L"COMMIT");
        });
        kvtest::MessageCapture capture;
        const bool written =
            E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write",
                           eUpdateFlag(ufWrite | (c.deleteRow ? ufDelete : 0)), nullptr);
        committer.join();
        EXPECT_TRUE(waited) << "the write never waited on the other's lock";
        EXPECT_EQ(c.written, written) << capture.allUtf8();
        Table expected = c.table;
        if (c.written && c.deleteRow)
            expected.erase(expected.begin() + 1);
        EXPECT_EQ(expected, readTable());
        EXPECT_TRUE(capture.has(c.message)) << capture.allUtf8();
        EXPECT_EQ(*c.edit.text, cellText(m_grid, 0, c.edit.column).substr(0, c.edit.text->size()))
            << "the grid keeps its edit";
    }
}

// SQLite: a write while another connection holds the database's write lock waits for it within a
// bound; when the lock goes within it the write is made, when it does not the write is refused with a
// message, nothing is written and the grid keeps its edits as unwritten, so that a write after the
// lock is gone writes them.
TEST_P(WriteBack, ABusySQLiteDatabaseIsWaitedForAndThenRefused)
{
    if (GetParam() != "sqlite")
        GTEST_SKIP() << "the servers lock rows: the lost-update case";
    // The other holds the lock to write (others may still read), or the whole file (none may read).
    for (const wchar_t* lock : {L"BEGIN IMMEDIATE", L"BEGIN EXCLUSIVE"}) {
        SCOPED_TRACE(kvtest::narrow(lock));
        makeNumbered();
        readGrid();
        const IRb smaller(1.25);
        setCell(&m_grid, 0, 2, smaller.m_rb);
        {
            OtherTransaction other(*source, lock);
            ASSERT_EQ("", other.run(L"UPDATE kv_write SET name = 'theirs' WHERE id = 3"));
            kvtest::MessageCapture capture;
            EXPECT_FALSE(
                E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write", eUpdateFlag(ufWrite), nullptr))
                << capture.allUtf8();
            // Said at once, or left for the grid to show after the write.
            const std::string said = capture.allUtf8() + kvtest::narrow(CiMoxelEngine::m_sDelayedErrorMessage.GetString());
            EXPECT_NE(std::string::npos, said.find("database is locked")) << said;
            EXPECT_EQ(L"1.25", cellText(m_grid, 0, 2).substr(0, 4));
        }
        EXPECT_EQ(kBefore, readTable());
        kvtest::MessageCapture capture;
        EXPECT_TRUE(E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write", eUpdateFlag(ufWrite), nullptr))
            << capture.allUtf8();
        const Table written{{L"1", L"alpha", L"1.25"}, {L"2", L"beta", L"2.00"}, {L"3", L"gamma", std::nullopt}};
        EXPECT_EQ(written, readTable());
    }
}

// A table whose name has capitals is the table of that name, on the products that keep the case of
// names (PostgreSQL's quoted names, MariaDB's tables on this host) with the settings as the program
// loads them (names quoted, the product's preferred case): opened beside a table of the same name in
// small letters it reads its own rows, and its write-back and script reach it.
TEST_P(WriteBack, ATableNameKeepsItsCase)
{
    P::m_bSqlTableIdBracketSettings = P::m_bSqlColumnIdBracketSettings = P::m_bSqlPreferCaseSettings = true;
    const bool twins = GetParam() != "sqlite"; // SQLite's names are one whatever their case
    const std::wstring mixed = P::sqlIdLiteral(L"MixCase", true).GetString();
    const std::wstring lower = P::sqlIdLiteral(L"mixcase", true).GetString();
    ASSERT_NE(mixed, lower) << "the preferred case would name another table";
    for (const std::wstring& t : {mixed, lower})
        ASSERT_EQ("", exec(L"DROP TABLE IF EXISTS " + t));
    ASSERT_EQ("", exec(L"CREATE TABLE " + mixed + L" (id INTEGER PRIMARY KEY, name VARCHAR(20))"));
    ASSERT_EQ("", exec(L"INSERT INTO " + mixed + L" VALUES (1, 'mixed')"));
    if (twins) {
        ASSERT_EQ("", exec(L"CREATE TABLE " + lower + L" (id INTEGER PRIMARY KEY, name VARCHAR(20))"));
        ASSERT_EQ("", exec(L"INSERT INTO " + lower + L" VALUES (1, 'lower')"));
    }
    kvtest::MessageCapture capture;
    IRbl grid, cols;
    ASSERT_TRUE(E::GetTable(&grid, &cols, dataSource(), L"MixCase", nullptr, 0)) << capture.allUtf8();
    ASSERT_EQ(1, grid.count());
    EXPECT_EQ(L"mixed", cellText(grid, 0, 1));
    const IRb renamed(L"mixed2");
    setCell(&grid, 0, 1, renamed.m_rb);
    CStringArray sql;
    E::m_pasSql = &sql;
    E::dataWritePrefix(L"", L"MixCase", L"", L"", eUpdateFlag(ufScript));
    ASSERT_TRUE(E::UpdateTable(&grid, cols, dataSource(), L"MixCase", eUpdateFlag(ufScript), nullptr))
        << capture.allUtf8();
    E::clear(false);
    bool update = false;
    for (INT_PTR i = 0; i < sql.GetSize(); ++i)
        if (sql[i].Left(6) == L"UPDATE") {
            update = true;
            EXPECT_EQ(L"UPDATE " + mixed, std::wstring(sql[i].Left(static_cast<int>(7 + mixed.size())).GetString()));
        }
    EXPECT_TRUE(update);
    ASSERT_TRUE(E::UpdateTable(&grid, cols, dataSource(), L"MixCase", eUpdateFlag(ufWrite), nullptr))
        << capture.allUtf8();
    EXPECT_EQ(1, scalar(db, L"SELECT COUNT(*) FROM " + mixed + L" WHERE name = 'mixed2'")) << capture.allUtf8();
    if (twins) {
        EXPECT_EQ(1, scalar(db, L"SELECT COUNT(*) FROM " + lower + L" WHERE name = 'lower'")) << "the other table is left";
    }
    for (const std::wstring& t : {mixed, lower})
        exec(L"DROP TABLE IF EXISTS " + t);
}

// A grid saved and opened again carries what was read (the record its file keeps): written after
// another user changed another column of a row it changed, it keeps that user's change beside its
// own, and a value both changed is refused, as a grid read in this session does. A grid of an older
// file, which carries no record, cannot tell the other's changes from its own: its write says so
// where the caller shows it, as a warning of the written grid.
TEST_P(WriteBack, ASavedGridCarriesWhatWasRead)
{
    struct Case {
        const char* name;
        bool record;       // the file carried the record of the read
        int column;        // the grid's edit of row 1: 1 the name, 2 the size
        bool written;
        Table table;
        const wchar_t* message;
    };
    const std::vector<Case> cases{
        {"another column keeps both", true, 1, true,
         {{L"1", L"alpha2", L"9.00"}, {L"2", L"beta", L"2.00"}, {L"3", L"gamma", std::nullopt}},
         L"1 values another user changed since the grid was read are kept (the grid shows the values it read)."},
        {"the same value is refused", true, 2, false,
         {{L"1", L"alpha", L"9.00"}, {L"2", L"beta", L"2.00"}, {L"3", L"gamma", std::nullopt}},
         L"Grid row 1 (id=1), column \"size\": another user changed this value since the grid was read."},
        {"an older file without the record says what it overwrites", false, 1, true,
         {{L"1", L"alpha2", L"1.50"}, {L"2", L"beta", L"2.00"}, {L"3", L"gamma", std::nullopt}}, kNoRecordNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeNumbered();
        readGrid();
        // Saved: the rows, their columns and, in this program's files, the record of the read.
        IRbl record;
        ASSERT_TRUE(m_grid.origin() && m_grid.origin()->store(&record));
        IRbl reopened;
        reopened.copy(m_grid);
        reopened.setorigin(c.record ? std::make_shared<IRblStoredOrigin>(&record) : nullptr);
        m_grid.empty();
        ASSERT_EQ("", exec(L"UPDATE kv_write SET size = 9 WHERE id = 1"));
        const IRb name(L"alpha2"), size(1.25);
        setCell(&reopened, 0, c.column, c.column == 1 ? name.m_rb : size.m_rb);
        CiMoxelEngine::m_sDelayedErrorMessage.Empty();
        kvtest::MessageCapture capture;
        EXPECT_EQ(c.written,
                  E::UpdateTable(&reopened, m_gridCols, dataSource(), L"kv_write", eUpdateFlag(ufWrite), nullptr))
            << capture.allUtf8();
        EXPECT_EQ(c.table, readTable());
        EXPECT_TRUE(capture.has(c.message)) << capture.allUtf8();
        if (!c.record) {
            EXPECT_EQ(std::wstring(kNoRecordNote), CiMoxelEngine::m_sDelayedErrorMessage.GetString())
                << "the grid shows the warning after the write";
        }
        CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    }
}

namespace {

// The text of a query's first column in its first row (empty when there is none).
std::wstring scalarText(kvtest::Connection& db, const std::wstring& sql)
{
    SQLHSTMT stmt = db.statement();
    if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, kvtest::sqlText(sql), SQL_NTS)) || !SQL_SUCCEEDED(SQLFetch(stmt)))
        return L"(none)";
    std::string error;
    const auto value = kvtest::fetchPieces<wchar_t>(stmt, 1, SQL_C_WCHAR, error);
    return value ? *value : L"(null)";
}

} // namespace

// A value holding a NUL: bytes (every product's binary column) are read and written whole; a text
// that holds one (SQLite's and MariaDB's text columns do; PostgreSQL's cannot) reaches the grid only
// as far as the driver hands it out, and a write of the row's other changes leaves it whole in the
// table. (A cell refuses a text with a NUL, griddoc's automation tests.)
TEST_P(WriteBack, AValueHoldingANulIsKeptWholeOrLeftAlone)
{
    const std::string kind = GetParam();
    const std::wstring bytes = kind == "pg" ? L"BYTEA" : kind == "mariadb" ? L"VARBINARY(20)" : L"BLOB";
    const std::wstring nulText = kind == "sqlite"    ? L"CAST(X'6E756C3C003E656E64' AS TEXT)"
                                 : kind == "mariadb" ? L"CONCAT('nul<', CHAR(0 USING utf8mb4), '>end')"
                                                     : L"'plain'";
    const std::wstring nulBytes = kind == "pg" ? L"decode('610062', 'hex')" : L"X'610062'";
    const std::wstring hexOf = kind == "pg" ? L"encode(data, 'hex')" : L"LOWER(HEX(data))";
    const std::wstring noteLength = kind == "sqlite" ? L"length(CAST(note AS BLOB))" : L"LENGTH(note)";
    ASSERT_EQ("", exec(L"DROP TABLE IF EXISTS kv_nul"));
    ASSERT_EQ("", exec(L"CREATE TABLE kv_nul (id INTEGER PRIMARY KEY, note VARCHAR(20), data " + bytes +
                       L", size INTEGER)"));
    ASSERT_EQ("", exec(L"INSERT INTO kv_nul VALUES (1, " + nulText + L", " + nulBytes + L", 1)"));
    kvtest::MessageCapture capture;
    IRbl grid, cols;
    ASSERT_TRUE(E::GetTable(&grid, &cols, dataSource(), L"kv_nul", nullptr, 0)) << capture.allUtf8();
    ASSERT_EQ(1, grid.count());
    const resbuf* data = rbfindnth(kvrbl::nodesOf(grid)[0]->rb, 2u, true);
    ASSERT_TRUE(data && data->type == RTBINARY) << "the bytes are read as bytes";
    EXPECT_EQ(3, data->value.bin.len);
    EXPECT_EQ(0, memcmp(data->value.bin.data, "a\0b", 3));
    // The row's size changes and its bytes become other bytes holding a NUL.
    const IRb size(2L);
    setCell(&grid, 0, 3, size.m_rb);
    resbuf* other = iads_newrb(RTBINARY);
    other->value.bin.data = static_cast<char*>(iads_memdup("x\0yz", 4));
    other->value.bin.len = 4;
    other->value.bin.clen = 4;
    const IRb otherBytes(&other);
    setCell(&grid, 0, 2, otherBytes.m_rb);
    ASSERT_TRUE(E::UpdateTable(&grid, cols, dataSource(), L"kv_nul", eUpdateFlag(ufWrite), nullptr))
        << capture.allUtf8();
    EXPECT_EQ(L"7800797a", scalarText(db, L"SELECT " + hexOf + L" FROM kv_nul")) << "the bytes written whole";
    EXPECT_EQ(2, scalar(db, L"SELECT size FROM kv_nul"));
    if (kind != "pg") {
        EXPECT_EQ(9, scalar(db, L"SELECT " + noteLength + L" FROM kv_nul")) << "the text stays whole";
    }
    exec(L"DROP TABLE IF EXISTS kv_nul");
}

// A write's SQL is in the dialect of the data source it is given, whatever product was detected last
// (here SQL Server, whose brackets no product here reads).
TEST_P(WriteBack, TheWritesDialectIsThatOfItsDataSource)
{
    makeNumbered();
    readGrid();
    const IRb renamed(L"alpha2");
    setCell(&m_grid, 0, 1, renamed.m_rb);
    P::m_bSqlTableIdBracketSettings = P::m_bSqlColumnIdBracketSettings = true;
    P::Set(nullptr, L"Provider=SQLOLEDB;Data Source=srv;Initial Catalog=db");
    CStringArray sql;
    E::m_pasSql = &sql;
    E::dataWritePrefix(L"", L"kv_write", L"", L"", eUpdateFlag(ufScript));
    kvtest::MessageCapture capture;
    ASSERT_TRUE(E::UpdateTable(&m_grid, m_gridCols, dataSource(), L"kv_write", eUpdateFlag(ufScript), nullptr))
        << capture.allUtf8();
    E::clear(false);
    std::vector<std::wstring> lines;
    for (INT_PTR i = 0; i < sql.GetSize(); ++i)
        if (sql[i].Left(6) == L"UPDATE")
            lines.push_back(sql[i].GetString());
    const std::wstring q = GetParam() == "mariadb" ? L"`" : GetParam() == "pg" ? L"\"" : L"[";
    const std::wstring qc = GetParam() == "mariadb" ? L"`" : GetParam() == "pg" ? L"\"" : L"]";
    const std::vector<std::wstring> expected{L"UPDATE " + q + L"kv_write" + qc + L" SET " + q + L"name" + qc +
                                             L"='alpha2' WHERE " + q + L"id" + qc + L"=1"};
    EXPECT_EQ(expected, lines);
    ASSERT_EQ("", run(std::vector<std::wstring>{expected[0]}));
    EXPECT_EQ(L"alpha2", readTable()[0][1]);
}

// A table without a primary key, unique column or unique index gives the grid's rows nothing to be
// matched by: its write is refused, saying why and that nothing was written, as the write's reason
// (what the grid shows and a script receives), and the table stays as it was.
TEST_P(WriteBack, ATableWithoutAKeyRefusesTheWriteSayingWhy)
{
    ASSERT_EQ("", exec(L"DROP TABLE IF EXISTS kv_nokey"));
    ASSERT_EQ("", exec(L"CREATE TABLE kv_nokey (id INTEGER, name VARCHAR(20))"));
    ASSERT_EQ("", exec(L"INSERT INTO kv_nokey VALUES (1, 'alpha')"));
    ASSERT_EQ("", exec(L"INSERT INTO kv_nokey VALUES (2, 'beta')"));
    kvtest::MessageCapture capture;
    IRbl grid, cols;
    ASSERT_TRUE(E::GetTable(&grid, &cols, dataSource(), L"kv_nokey", nullptr, 0)) << capture.allUtf8();
    ASSERT_EQ(2, grid.count());
    const IRb renamed(L"alpha2");
    setCell(&grid, 0, 1, renamed.m_rb);
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    EXPECT_FALSE(E::UpdateTable(&grid, cols, dataSource(), L"kv_nokey", eUpdateFlag(ufWrite), nullptr))
        << capture.allUtf8();
    const std::wstring reason = CiMoxelEngine::m_sDelayedErrorMessage.GetString();
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    for (const wchar_t* said : {L"Nothing was written", L"primary key", L"\"kv_nokey\" has none the grid holds"})
        EXPECT_NE(std::wstring::npos, reason.find(said)) << kvtest::narrow(said) << " in " << kvtest::narrow(reason);
    EXPECT_TRUE(capture.has(reason.c_str())) << "said in the output too: " << capture.allUtf8();
    EXPECT_EQ(L"alpha", scalarText(db, L"SELECT name FROM kv_nokey WHERE id = 1"));
    EXPECT_EQ(L"alpha2", cellText(grid, 0, 1)) << "the grid keeps its edit";
    exec(L"DROP TABLE IF EXISTS kv_nokey");
}
