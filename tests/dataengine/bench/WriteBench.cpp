// The write-back's speed beside ODBC's own (run by hand through tools/bench-write, never as a test):
//   dataengine_write_bench.exe [--only STEP[,STEP...]] CONNECTION...
// --only runs the steps named alone (to profile one of them).
// Each ODBC connection string names a database where the table kv_bench may be made anew. Prints,
// each the best of three, a line "step seconds count" per figure and product:
//   anchor-update   a prepared UPDATE ... WHERE id = ? over the 1,000 changed rows, one transaction
//   table-read      the table read alone, as every write-back starts with it
//   writeback       the same 1 % of a 100,000-row table written back by UpdateTable
//   anchor-insert   100,000 rows by a prepared INSERT in one transaction
//   append          the same rows appended by UpdateTable
//   append-keyed    the same rows, carrying their keys in a grid with no read of the table, appended
//                   and read back with what the table stored
//   script          the SQL script of 100,000 changes (alignment and text), no database written
#include "CiMoxelOleDbEngine.h"
#include "MessageCapture.h"
#include "OdbcConnection.h"
#include "RblRows.h"
#include "iOleDbProvider.h"

#include <ole2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using E = CiMoxelOleDbEngine;
const int kRows = 100000, kChanged = 1000;
std::wstring gOnly;  // steps to run, comma-separated; empty: all

bool wanted(const char* step)
{
    if (gOnly.empty())
        return true;
    const std::wstring name(step, step + strlen(step));
    return (L"," + gOnly + L",").find(L"," + name + L",") != std::wstring::npos;
}

double timed(const char* name, const std::function<void()>& prepare, const std::function<bool()>& step)
{
    if (!wanted(name))
        return 0;
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        if (!step())
            return -1;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::wstring text(int n)
{
    wchar_t buffer[16];
    swprintf(buffer, 16, L"t%09d", n);
    return buffer;
}

// kv_bench (id, t, r) with count rows.
bool makeTable(kvtest::Connection& db, const std::string& kind, int count)
{
    db.run(L"DROP TABLE IF EXISTS kv_bench");
    const std::wstring real = kind == "pg" ? L"DOUBLE PRECISION" : L"DOUBLE";
    if (!db.run(L"CREATE TABLE kv_bench (id INTEGER PRIMARY KEY, t VARCHAR(10), r " + real + L")").empty())
        return false;
    db.run(kind == "sqlite" ? L"BEGIN" : kind == "pg" ? L"BEGIN" : L"START TRANSACTION");
    std::wstring batch;
    for (int n = 0; n < count; ++n) {
        batch += (batch.empty() ? L"INSERT INTO kv_bench VALUES " : L", ") + std::wstring(L"(") + std::to_wstring(n) +
                 L", '" + text(n) + L"', " + std::to_wstring(n * 0.5) + L")";
        if (batch.size() > 60000 || n == count - 1) {
            if (!db.run(batch).empty())
                return false;
            batch.clear();
        }
    }
    return db.run(L"COMMIT").empty();
}

// A prepared statement over rows first..first+count with one transaction around it.
bool preparedLoop(kvtest::Connection& db, const wchar_t* sql, int first, int count, int step, bool insert)
{
    SQLHSTMT stmt = db.statement();
    if (!SQL_SUCCEEDED(SQLPrepareW(stmt, kvtest::sqlText(sql), SQL_NTS)))
        return false;
    SQLINTEGER id = 0;
    SQLWCHAR t[16] = {};
    double r = 0;
    SQLLEN lid = 0, lt = SQL_NTS, lr = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 10, 0, t, sizeof t, &lt);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &r, 0, &lr);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &lid);
    for (int k = 0; k < count; ++k) {
        id = first + k * step;
        wcsncpy(reinterpret_cast<wchar_t*>(t), (insert ? text(id) : std::wstring(L"changed")).c_str(), 15);
        r = id * 0.25;
        if (!SQL_SUCCEEDED(SQLExecute(stmt)))
            return false;
    }
    return true;
}

bool inTransaction(kvtest::Connection& db, const std::string& kind, const std::function<bool()>& body)
{
    if (!db.run(kind == "mariadb" ? L"START TRANSACTION" : L"BEGIN").empty())
        return false;
    const bool ok = body();
    return db.run(ok ? L"COMMIT" : L"ROLLBACK").empty() && ok;
}

void report(const std::string& kind, const char* step, double seconds, int count)
{
    if (!wanted(step))
        return;
    std::printf("%s %s %.4f %d\n", kind.c_str(), step, seconds, count);
    std::fflush(stdout);
}

void benchProduct(const std::wstring& connect)
{
    kvtest::Connection db;
    if (!db.open(connect).empty()) {
        std::printf("connect failed\n");
        return;
    }
    iOleDbProvider::Set(nullptr, connect.c_str());
    const std::string kind = iOleDbProvider::m_bSQLite ? "sqlite" : iOleDbProvider::m_bPostgre ? "pg" : "mariadb";
    IUnknown* source = nullptr;
    const std::wstring init = L"Provider=MSDASQL;Extended Properties=\"" + connect + L"\"";
    if (!E::InitDataSource(&source, init.c_str(), nullptr, E::showNever, nullptr, nullptr)) {
        std::printf("%s data source failed\n", kind.c_str());
        return;
    }
    const int step = kRows / kChanged;
    report(kind, "anchor-update",
           timed("anchor-update", [&] { makeTable(db, kind, kRows); },
                 [&] {
                     return inTransaction(db, kind, [&] {
                         return preparedLoop(db, L"UPDATE kv_bench SET t=?, r=? WHERE id=?", 0, kChanged, step, false);
                     });
                 }),
           kChanged);
    IRbl grid, columns;
    // The table made anew and read as the grid, every n-th row's text changed.
    auto readChanged = [&](int every) {
        makeTable(db, kind, kRows);
        E::GetTable(&grid, &columns, source, L"kv_bench", nullptr, 0);
        const std::vector<rblist*> nodes = kvrbl::nodesOf(grid);
        const IRb changed(L"changed");
        for (size_t k = 0; k < nodes.size(); k += static_cast<size_t>(every))
            kvrbl::setCell(nodes[k]->rb, 1, changed.m_rb);
    };
    // The read every write-back starts with (the table as it is now, to align the grid with), alone:
    // the floor under the write-back's figure.
    report(kind, "table-read",
           timed("table-read", [&] { makeTable(db, kind, kRows); },
                 [&] {
                     IRbl readRows, readColumns;
                     return E::GetTable(&readRows, &readColumns, source, L"kv_bench", nullptr, 0);
                 }),
           kRows);
    report(kind, "writeback",
           timed("writeback", [&] { readChanged(step); },
               [&] { return E::UpdateTable(&grid, columns, source, L"kv_bench", eUpdateFlag(ufWrite), nullptr); }),
           kChanged);
    report(kind, "anchor-insert",
           timed("anchor-insert", [&] { makeTable(db, kind, 0); },
                 [&] {
                     return inTransaction(db, kind, [&] {
                         return preparedLoop(db, L"INSERT INTO kv_bench (t, r, id) VALUES (?, ?, ?)", 0, kRows, 1,
                                             true);
                     });
                 }),
           kRows);
    // The table's rows read into a grid, then the table emptied for their append.
    IRbl rows;
    auto readThenEmpty = [&] {
        makeTable(db, kind, kRows);
        E::GetTable(&rows, &columns, source, L"kv_bench", nullptr, 0);
        makeTable(db, kind, 0);
    };
    report(kind, "append",
           timed("append", readThenEmpty,
               [&] {
                   return E::UpdateTable(&rows, columns, source, L"kv_bench",
                                         eUpdateFlag(ufWrite | ufAppendAll | ufNoUpdate), nullptr);
               }),
           kRows);
    // Rows that carry their keys, in a grid that holds no read of the table: each appended and read
    // back with what the table stored.
    IRbl keyed;
    report(kind, "append-keyed",
           timed("append-keyed",
               [&] {
                   readThenEmpty();
                   keyed.empty();
                   kvrbl::forEachRow(rows, [&](int, const resbuf* row) {
                       IRb copy(row);
                       keyed.append(&copy);
                   });
               },
               [&] {
                   return E::UpdateTable(&keyed, columns, source, L"kv_bench", eUpdateFlag(ufWrite), nullptr) &&
                          keyed.count() == kRows;
               }),
           kRows);
    // The script: every row changed against the table as read, no database written.
    CStringArray sql;
    report(kind, "script",
           timed("script",
               [&] {
                   readChanged(1);
                   sql.RemoveAll();
               },
               [&] {
                   E::m_pasSql = &sql;
                   E::dataWritePrefix(L"", L"kv_bench", L"", L"", eUpdateFlag(ufScript));
                   const bool ok =
                       E::UpdateTable(&grid, columns, source, L"kv_bench", eUpdateFlag(ufScript), nullptr);
                   E::dataWritePostfix(eUpdateFlag(ufScript));
                   E::clear(false);
                   return ok && sql.GetSize() > kRows;
               }),
           kRows);
    source->Release();
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    OleInitialize(nullptr);
    kvtest::MessageCapture quiet;
    std::vector<std::wstring> connections;
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"--only") == 0 && i + 1 < argc)
            gOnly = argv[++i];
        else
            connections.push_back(argv[i]);
    }
    for (const std::wstring& connect : connections)
        benchProduct(connect);
    OleUninitialize();
    return 0;
}
