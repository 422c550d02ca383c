// Benchmark of the DXF reader (run by hand, not a test): reads each DXF named on the command line
// into a snapshot a few times and prints the best time, the throughput and the peak memory.
#include "ThreadTime.h"
#include "MoxelDxfReader.h"
#include <cstdio>
#include <windows.h>
#include <psapi.h>
#include "rblist.h"
#include "rbutil.h"

namespace {

// FNV-1a over the text form of every cell (type and value) of a list of rows, so that two builds can
// be shown to give the same snapshot.
unsigned __int64 checksum(const IRbl& list)
{
    unsigned __int64 h = 1469598103934665603ULL;
    auto mix = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h ^= static_cast<const unsigned char*>(p)[i];
            h *= 1099511628211ULL;
        }
    };
    const rblist* head = list.getrbl();
    const rblist* n = head;
    while (n) {
        for (const resbuf* rb = n->rb; rb; rb = rb->next) {
            mix(&rb->type, sizeof rb->type);
            CString text = rbstring(rb);
            mix(text.GetString(), static_cast<size_t>(text.GetLength()) * sizeof(wchar_t));
        }
        mix("|", 1);
        n = n->next;
        if (n == head)
            break;
    }
    return h;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fwprintf(stderr, L"usage: dxfreader_bench FILE.dxf...\n");
        return 2;
    }
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    int failures = 0;
    for (int a = 1; a < argc; ++a) {
        WIN32_FILE_ATTRIBUTE_DATA info{};
        if (!GetFileAttributesExW(argv[a], GetFileExInfoStandard, &info)) {
            fwprintf(stderr, L"cannot find %s\n", argv[a]);
            ++failures;
            continue;
        }
        double mb = (double(info.nFileSizeHigh) * 4294967296.0 + info.nFileSizeLow) / 1e6;
        double best = 1e30, bestCpu = 1e30;
        int objects = 0, columns = 0;
        unsigned __int64 rowSum = 0, colSum = 0;
        for (int run = 0; run < 3; ++run) {
            CiMoxelDxfReader::resetSettings();
            CiMoxelDxfReader::m_sCurrentFile = argv[a];
            IRbl rows, cols;
            LARGE_INTEGER t0, t1;
            double c0 = kvtest::threadSeconds();
            QueryPerformanceCounter(&t0);
            bool ok = CiMoxelDxfReader::DataLoadDxf(&rows, &cols, nullptr);
            QueryPerformanceCounter(&t1);
            double cpu = kvtest::threadSeconds() - c0;
            if (cpu < bestCpu)
                bestCpu = cpu;
            PROCESS_MEMORY_COUNTERS now{};
            GetProcessMemoryInfo(GetCurrentProcess(), &now, sizeof now);
            wprintf(L"  run %d: %.3f s (CPU %.3f s), peak working set %.0f MB\n", run + 1,
                    double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart), cpu, double(now.PeakWorkingSetSize) / 1e6);
            if (!ok) {
                fwprintf(stderr, L"read failed: %s\n", argv[a]);
                ++failures;
                break;
            }
            double s = double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart);
            if (s < best)
                best = s;
            objects = rows.count();
            columns = cols.count();
            if (run == 0) {
                rowSum = checksum(rows);
                colSum = checksum(cols);
            }
        }
        // The peak of the reads themselves (the pass-by-pass run below keeps its items and rows
        // side by side, as callers of the single passes do).
        PROCESS_MEMORY_COUNTERS pmc{};
        GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
        // The passes one by one, for where the time goes.
        {
            CiMoxelDxfReader::resetSettings();
            CStdioFile file;
            LARGE_INTEGER t0, t1, t2, t3, t4;
            QueryPerformanceCounter(&t0);
            IRbl items, cols, rows;
            CUIntArray lines, ends, starts;
            CStringArray names;
            bool ok = CiMoxelDxfReader::openDxf(&file, argv[a]) && CiMoxelDxfReader::DxfScan(file, &items, &lines);
            file.Abort();
            QueryPerformanceCounter(&t1);
            ok = ok && CiMoxelDxfReader::DxfCalcColumns(items, &cols, lines, &ends, &starts, &names);
            QueryPerformanceCounter(&t2);
            ok = ok && CiMoxelDxfReader::DxfGroupEntities(&rows, items, cols, lines, ends, starts, names);
            QueryPerformanceCounter(&t3);
            items.empty();
            QueryPerformanceCounter(&t4);
            auto sec = [&](LARGE_INTEGER x, LARGE_INTEGER y) { return double(y.QuadPart - x.QuadPart) / double(freq.QuadPart); };
            wprintf(L"  scan %.3f s, columns %.3f s, rows %.3f s, freeing the items %.3f s%s\n", sec(t0, t1), sec(t1, t2),
                    sec(t2, t3), sec(t3, t4), ok ? L"" : L" (failed)");
        }
        wprintf(L"%ls\n  %.1f MB, %d objects, %d columns: %.3f s, %.1f MB/s (CPU %.3f s, %.1f MB/s), peak working set %.0f MB\n",
                argv[a], mb, objects, columns, best, mb / best, bestCpu, bestCpu > 0 ? mb / bestCpu : 0.0,
                double(pmc.PeakWorkingSetSize) / 1e6);
        wprintf(L"  checksum rows %016I64x columns %016I64x\n", rowSum, colSum);
    }
    return failures ? 1 : 0;
}
