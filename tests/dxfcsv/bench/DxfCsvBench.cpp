// Benchmark of the DXF-CSV export (run by hand, not a test): reads each DXF named on the command line
// into a snapshot with the filtered export's selector, then exports it as DXF-CSV to a temporary file a
// few times, and prints the best export time beside the reading of the same drawing, its anchor, as a
// ratio, with the rows, bytes and the peak memory of the process.
#include "CiMoxelAgent.h"
#include "MoxelDxfCsvExport.h"
#include "MoxelDxfReader.h"
#include "kvmodal.h"
#include <cstdio>
#include <string>
#include <windows.h>
#include <psapi.h>

namespace {

double secondsSince(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return double(now.QuadPart - start.QuadPart) / double(freq.QuadPart);
}

double peakMegabytes()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return double(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

// The best of three exports of the grid into the file; false when one fails.
bool bestExport(const IRbl& rows, const IRbl& columns, const IRbl& links, const wchar_t* csv, double* best,
                size_t* bytes)
{
    DxfCsvLinkInfo link;
    GetDxfCsvLinkInfo(links, &link);
    DxfCsvMode mode = GetDxfCsvMode(link, DxfCsvExportOptions());
    for (int run = 0; run < 3; ++run) {
        LARGE_INTEGER t0;
        QueryPerformanceCounter(&t0);
        if (!WriteDxfCsv(csv, rows, columns, link, mode, nullptr, false))
            return false;
        double s = secondsSince(t0);
        *best = s < *best ? s : *best;
        WIN32_FILE_ATTRIBUTE_DATA file{};
        if (!GetFileAttributesExW(csv, GetFileExInfoStandard, &file))
            return false;
        *bytes = static_cast<size_t>(file.nFileSizeLow) | static_cast<size_t>(file.nFileSizeHigh) << 32;
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fwprintf(stderr, L"usage: dxfcsv_bench FILE.dxf...\n");
        return 2;
    }
    KvModal::SetBatch(true);
    CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t*, bool, bool, bool, bool, bool) {};
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring csv = std::wstring(temp) + L"dxfcsv_bench.csv";
    int failures = 0;
    for (int a = 1; a < argc; ++a) {
        IRbl rows, columns, links;
        IRb link;
        link.append(2, argv[a], 300, L"HEADER,CLASSES,TABLES,BLOCKS,ENTITIES,OBJECTS", 0);
        LARGE_INTEGER t0;
        QueryPerformanceCounter(&t0);
        bool ok = CiMoxelDxfReader::DataLoadDxfFile(argv[a], &rows, &columns, &link);
        double read = secondsSince(t0);
        links.append(link);
        double best = 1e30;
        size_t bytes = 0;
        if (!ok || !bestExport(rows, columns, links, csv.c_str(), &best, &bytes)) {
            fwprintf(stderr, L"%ls: %ls failed\n", argv[a], ok ? L"export" : L"read");
            ++failures;
            continue;
        }
        wprintf(L"%ls\n  read (anchor) %.3f s; DXF-CSV export %.3f s = %.2f x the read; %d rows, %Iu bytes; "
                L"peak memory %.0f MB\n",
                argv[a], read, best, best / read, rows.count(), bytes, peakMegabytes());
    }
    DeleteFileW(csv.c_str());
    return failures ? 1 : 0;
}
