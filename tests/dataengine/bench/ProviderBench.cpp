// The provider's speed beside ODBC's own (run by hand through tools/bench-oledb, never as a test):
//   dataengine_provider_bench.exe ROWS.db TABLES.db
//   dataengine_provider_bench.exe once odbc|oledb ODBC-STRING
// ROWS.db holds the table bench (i INTEGER, t VARCHAR(10), r REAL) of 1,000,000 rows, TABLES.db
// 1,000 tables. Prints, each the best of three: "odbc-fetch S" (the rows read through ODBC
// directly, columns bound), "oledb-fetch S" (the same rows through the provider, an accessor of the
// same three types) and "connect-list S" (a data source made, initialised and its tables listed).
// "once" makes one fetch in a fresh process (as a user's first read of a session) from any source
// holding the table bench, and prints "odbc-fetch S ROWS" or "oledb-fetch S ROWS".
#include "OdbcBoundFetch.h"
#include "ProviderClient.h"
#include <sql.h>
#include <sqlext.h>
#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace kvtest;

namespace {

double seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long long odbcFetch(const std::wstring& file) {
    // The driver reads host paths: the same translation the provider makes.
    using ToUnix = char*(CDECL*)(LPCWSTR);
    auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unix = toUnix(file.c_str());
    std::wstring connect = L"DRIVER=SQLite3;Database=";
    for (const char* p = unix; *p; ++p) connect += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    HeapFree(GetProcessHeap(), 0, unix);
    // The driver's faster way, the one the provider takes: rows stepped as fetched.
    connect += L";StepAPI=1";
    return kvbench::odbcBoundFetch(connect);
}

struct BenchRow {
    long long i;
    DBSTATUS si;
    wchar_t t[32];
    DBLENGTH lt;
    DBSTATUS st;
    double r;
    DBSTATUS sr;
};

long long oledbFetchFrom(const std::wstring& odbc) {
    Connection db;
    if (FAILED(db.open(L"Provider=MSDASQL;Extended Properties=\"" + odbc + L"\""))) return -1;
    Com<IRowset> rowset;
    if (FAILED(db.execute(L"SELECT i, t, r FROM bench", {}, nullptr, rowset.out()))) return -1;
    DBBINDING b[3] = {};
    b[0].iOrdinal = 1; b[0].wType = DBTYPE_I8; b[0].obValue = offsetof(BenchRow, i); b[0].obStatus = offsetof(BenchRow, si);
    b[0].dwPart = DBPART_VALUE | DBPART_STATUS; b[0].cbMaxLen = 8;
    b[1].iOrdinal = 2; b[1].wType = DBTYPE_WSTR; b[1].obValue = offsetof(BenchRow, t); b[1].obLength = offsetof(BenchRow, lt);
    b[1].obStatus = offsetof(BenchRow, st); b[1].dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS; b[1].cbMaxLen = sizeof(BenchRow::t);
    b[2].iOrdinal = 3; b[2].wType = DBTYPE_R8; b[2].obValue = offsetof(BenchRow, r); b[2].obStatus = offsetof(BenchRow, sr);
    b[2].dwPart = DBPART_VALUE | DBPART_STATUS; b[2].cbMaxLen = 8;
    Com<IAccessor> accessor;
    rowset.as(&accessor);
    HACCESSOR h = DB_NULL_HACCESSOR;
    if (FAILED(accessor->CreateAccessor(DBACCESSOR_ROWDATA, 3, b, sizeof(BenchRow), &h, nullptr))) return -1;
    long long rows = 0;
    BenchRow row;
    HROW handles[100];
    for (;;) {
        HROW* p = handles;
        DBCOUNTITEM got = 0;
        HRESULT hr = rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 100, &got, &p);
        for (DBCOUNTITEM k = 0; k < got; ++k) rowset->GetData(handles[k], h, &row);
        rowset->ReleaseRows(got, handles, nullptr, nullptr, nullptr);
        rows += static_cast<long long>(got);
        if (hr != S_OK) break;
    }
    accessor->ReleaseAccessor(h, nullptr);
    return rows;
}

long long oledbFetch(const std::wstring& file) { return oledbFetchFrom(L"DRIVER=SQLite3;Database=" + file); }

long long connectList(const std::wstring& file) {
    Connection db;
    if (FAILED(db.open(L"Provider=MSDASQL;Extended Properties=\"DRIVER=SQLite3;Database=" + file + L"\""))) return -1;
    std::vector<std::vector<std::wstring>> tables;
    if (FAILED(db.schema(DBSCHEMA_TABLES, {}, &tables))) return -1;
    return static_cast<long long>(tables.size());
}

void best(const char* name, long long (*run)(const std::wstring&), const std::wstring& file) {
    double fastest = 1e30;
    long long count = 0;
    for (int k = 0; k < 3; ++k) {
        auto start = std::chrono::steady_clock::now();
        count = run(file);
        fastest = std::min(fastest, seconds(start));
    }
    if (count < 0) std::printf("%s failed\n", name);
    else std::printf("%s %.3f %lld\n", name, fastest, count);
    std::fflush(stdout);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && std::wstring(argv[1]) == L"once") {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        const bool odbc = std::wstring(argv[2]) == L"odbc";
        const auto start = std::chrono::steady_clock::now();
        const long long rows = odbc ? kvbench::odbcBoundFetch(kvbench::hostConnect(argv[3])) : oledbFetchFrom(argv[3]);
        const double took = seconds(start);
        if (rows < 0) std::printf("%s failed\n", odbc ? "odbc-fetch" : "oledb-fetch");
        else std::printf("%s %.3f %lld\n", odbc ? "odbc-fetch" : "oledb-fetch", took, rows);
        CoUninitialize();
        return rows < 0;
    }
    if (argc != 3) {
        std::printf("usage: dataengine_provider_bench ROWS.db TABLES.db\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    best("odbc-fetch", odbcFetch, argv[1]);
    best("oledb-fetch", oledbFetch, argv[1]);
    best("connect-list", connectList, argv[2]);
    CoUninitialize();
    return 0;
}
