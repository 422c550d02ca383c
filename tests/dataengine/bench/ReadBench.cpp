// The data engine's read beside ODBC's own (run by hand through tools/bench-read, never as a test):
//   dataengine_read_bench.exe NAME ODBC-STRING [NAME ODBC-STRING ...]
// Each source holds the table bench (i INTEGER, t VARCHAR(10), r double) of 1,000,000 rows. Prints per
// source, each time the best of three: "NAME-odbc S ROWS" (the rows fetched through ODBC directly,
// columns bound), "NAME-read S ROWS" (the same query read by the engine into a row table, with the
// progress callback every 1,000 rows) and "NAME-bytes B CALLS" (the private bytes the row table
// holds per cell beyond its text, measured on the process's first read, and the progress calls of one
// read). One source per process gives each its own measure.
#include "CiMoxelOleDbEngine.h"
#include "OdbcBoundFetch.h"
#include "iOleDbError.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kProgressEvery = 1000;
int s_progressCalls = 0;

double seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ODBC under Wine reaches the host's drivers: a file source is named by its host path there (the
// provider makes the same translation for the engine).
std::wstring hostString(const std::wstring& connect)
{
    const std::wstring key = L"Database=";
    const size_t at = connect.find(key);
    if (at == std::wstring::npos || connect.size() < at + key.size() + 2 || connect[at + key.size() + 1] != L':')
        return connect;
    using ToUnix = char*(CDECL*)(LPCWSTR);
    auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const size_t end = connect.find(L';', at);
    const std::wstring path = connect.substr(at + key.size(), end == std::wstring::npos ? end : end - at - key.size());
    char* unix = toUnix ? toUnix(path.c_str()) : nullptr;
    if (!unix) return connect;
    std::wstring host;
    for (const char* p = unix; *p; ++p) host += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    HeapFree(GetProcessHeap(), 0, unix);
    return connect.substr(0, at + key.size()) + host + (end == std::wstring::npos ? L"" : connect.substr(end));
}

long long odbcFetch(const std::wstring& connect) { return kvbench::odbcBoundFetch(hostString(connect)); }

// The progress callback a grid's read passes: a poll every 1,000 rows, where Escape would cancel.
bool progress(int rows)
{
    if (rows % kProgressEvery == 0) {
        ++s_progressCalls;
        return CiMoxelOleDbEngine::Userbrk(rows);
    }
    return false;
}

// The process's committed private memory, summed over its address space: Wine's process counters
// do not follow the heap, its own record of the address space does.
size_t privateBytes()
{
    size_t total = 0;
    MEMORY_BASIC_INFORMATION info{};
    for (const char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
         at = static_cast<const char*>(info.BaseAddress) + info.RegionSize)
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    return total;
}

IRbl* s_kept = nullptr;
double s_bytesPerCell = 0;
bool s_measured = false;

long long engineRead(const std::wstring& connect)
{
    const std::wstring init = L"Provider=MSDASQL;Extended Properties=\"" + connect + L"\"";
    IUnknown* ds = nullptr;
    if (!CiMoxelOleDbEngine::InitDataSource(&ds, init.c_str(), nullptr, CiMoxelOleDbEngine::showNever, nullptr,
                                            nullptr))
        return -1;
    delete s_kept;
    s_kept = nullptr;
    const size_t before = privateBytes();
    IRbl* rows = new IRbl;
    const bool read = CiMoxelOleDbEngine::GetQuery(rows, nullptr, ds, L"SELECT i, t, r FROM bench", progress, 0);
    const size_t after = privateBytes();
    ds->Release();
    if (!read) {
        delete rows;
        return -1;
    }
    const long long count = rows->count();
    // Measured on the process's first read only: later reads reuse the blocks the earlier ones freed.
    // The text of a 10-character value is 22 bytes as the table keeps it (UTF-16 with its terminator).
    if (!s_measured) {
        const double cells = static_cast<double>(count) * 3;
        s_bytesPerCell = (static_cast<double>(after) - static_cast<double>(before) - static_cast<double>(count) * 22) / cells;
        s_measured = true;
    }
    s_kept = rows;
    return count;
}

void best(const std::wstring& name, const char* step, long long (*run)(const std::wstring&), const std::wstring& connect)
{
    double fastest = 1e30;
    long long count = 0;
    for (int k = 0; k < 3; ++k) {
        auto start = std::chrono::steady_clock::now();
        count = run(connect);
        fastest = std::min(fastest, seconds(start));
    }
    if (count < 0)
        std::printf("%ls-%s failed\n", name.c_str(), step);
    else
        std::printf("%ls-%s %.3f %lld\n", name.c_str(), step, fastest, count);
    std::fflush(stdout);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3 || argc % 2 == 0) {
        std::printf("usage: dataengine_read_bench NAME ODBC-STRING [NAME ODBC-STRING ...]\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CiMoxelOleDbEngine::nUserbrkSample = kProgressEvery;
    for (int a = 1; a + 1 < argc; a += 2) {
        best(argv[a], "odbc", odbcFetch, argv[a + 1]);
        s_progressCalls = 0;
        best(argv[a], "read", engineRead, argv[a + 1]);
        std::printf("%ls-bytes %.1f %d\n", argv[a], s_bytesPerCell, s_progressCalls / 3);
        std::fflush(stdout);
        delete s_kept;
        s_kept = nullptr;
    }
    CoUninitialize();
    return 0;
}
