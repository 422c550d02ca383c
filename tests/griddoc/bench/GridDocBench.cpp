// Benchmark of the grid document without a window (run by hand through tools/bench-grid, not a test):
// reads a DXF into a snapshot grid (the anchor: the DXF read of the same drawing in the same run),
// then times the .kvg and .dxg save and load (packed, word 60), Sort, Group and Filter on the layer
// column, a Join of the grid with a copy of itself by the handle column, and the DXF-CSV export.
// Also writes the grid as a .dxg for the window benchmark and measures the memory (working set) the
// snapshot's read left held (the anchor of the open document's memory).
//   tests\griddoc_bench.exe FILE.dxf OUT.dxg [STEP]   (STEP: time only the steps whose names hold it, beside
//   the DXF read; tools/bench-grid runs each step in a process of its own, so that no step is timed in
//   the heap that the earlier ones left)
// Prints "name clock-seconds cpu-seconds" lines, each the best of three runs, and "memory-snapshot BYTES".
#include "ThreadTime.h"
#include "CiMoxelGridDoc.h"
#include "MoxelDxfCsvExport.h"
#include "MoxelDxfReader.h"

#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

struct BenchDoc : CiMoxelGridDoc {
    explicit BenchDoc(const wchar_t* type = L"KVG") { m_strArchiveType = type; }
    void OnFinalRelease() override {}
};

struct Timing {
    double clock = 1e300;
    double cpu = 1e300;
};

double now()
{
    LARGE_INTEGER freq, t;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(freq.QuadPart);
}

// The best of three runs of the step, each after its untimed preparation; false when a run failed.
const char* g_only = nullptr;

bool best(const char* name, const std::function<bool()>& step, const std::function<void()>& prepare = {})
{
    if (g_only && !strstr(name, g_only) && strcmp(name, "dxf-read") != 0)
        return true;
    Timing t;
    for (int i = 0; i < 3; ++i) {
        if (prepare)
            prepare();
        const double c0 = kvtest::threadSeconds(), t0 = now();
        if (!step()) {
            fprintf(stderr, "griddoc_bench: %s failed\n", name);
            return false;
        }
        t.clock = std::min(t.clock, now() - t0);
        t.cpu = std::min(t.cpu, kvtest::threadSeconds() - c0);
    }
    printf("%s %.6f %.6f\n", name, t.clock, t.cpu);
    fflush(stdout);
    return true;
}

// The working set (Wine reports no private bytes); each benchmark measures it in a fresh process.
SIZE_T memoryBytes()
{
    PROCESS_MEMORY_COUNTERS pmc{};
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return pmc.WorkingSetSize;
}

int columnOf(IRbl& columns, const wchar_t* label)
{
    for (int i = 0; i < columns.count(); ++i)
        if (CString(columns.getat(i).find(CiMoxelGridDoc::colLabel)) == label)
            return i;
    return -1;
}

bool readDxf(const wchar_t* path, CiMoxelGridDoc& doc)
{
    doc.m_rows.empty();
    doc.m_columns.empty();
    doc.m_links.empty();
    IRb link;
    if (!CiMoxelDxfReader::DataLoadDxfFile(path, &doc.m_rows, &doc.m_columns, &link))
        return false;
    doc.m_links.append(link);
    doc.RefreshGrid(false, true, false, false);
    return true;
}

bool archive(const wchar_t* type, const std::wstring& path, BenchDoc& doc)
{
    doc.m_strArchiveType = type;
    doc.m_wCompression = 60;
    const std::string save = std::string("save-") + (type[0] == L'K' ? "kvg" : "dxg");
    const std::string load = std::string("load-") + (type[0] == L'K' ? "kvg" : "dxg");
    return best(save.c_str(), [&] { return doc.OnSaveDocument(path.c_str()) != FALSE; }) &&
           best(load.c_str(), [&] {
               BenchDoc back(type);
               return back.OnOpenDocument(path.c_str()) && back.m_rows.count() == doc.m_rows.count();
           });
}

bool tableOperations(BenchDoc& doc)
{
    const int layer = columnOf(doc.m_columns, L"8"), handle = columnOf(doc.m_columns, L"5");
    if (layer < 0 || handle < 0) {
        fprintf(stderr, "griddoc_bench: the snapshot has no layer or handle column\n");
        return false;
    }
    IRbl original;
    original.copy(doc.m_rows);
    const int rows = doc.m_rows.count();
    auto reset = [&] {
        doc.m_rows.copy(original);
        doc.RefreshGrid(false, true, false, false);
    };
    CArray<CPoint> none;
    BenchDoc other;
    other.m_rows.copy(original);
    other.m_columns.copy(doc.m_columns);
    other.RefreshGrid(false, true, false, false);
    return best("sort", [&] { doc.SortRows(layer, none, true, true, false, true, false); return doc.m_rows.count() == rows; }, reset) &&
           best("group", [&] { doc.CollateRows(layer, none, true, true, true, false, false, false); return true; }, reset) &&
           best("filter", [&] {
               doc.FilterRows(layer, L"0", none, true, true, true, false, false, false, true);
               return true;
           }, reset) &&
           best("join", [&] {
               doc.JoinRows(handle, none, &other, handle, true, true, true, true, false, true, false, false);
               return doc.m_rows.count() == rows;
           }, reset);
}

bool exportCsv(const BenchDoc& doc, const std::wstring& path)
{
    return best("dxfcsv", [&] {
        DxfCsvLinkInfo link;
        GetDxfCsvLinkInfo(doc.m_links, &link);
        const DxfCsvMode mode = GetDxfCsvMode(link, DxfCsvExportOptions{});
        int gridRows = 0;
        return WriteDxfCsv(path.c_str(), doc.m_rows, doc.m_columns, link, mode, &gridRows, false) && gridRows > 0;
    });
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3 && argc != 4) {
        fwprintf(stderr, L"usage: griddoc_bench FILE.dxf OUT.dxg [STEP]\n");
        return 2;
    }
    const CStringA only = argc == 4 ? CStringA(argv[3]) : CStringA();
    g_only = argc == 4 ? only.GetString() : nullptr;
    BenchDoc doc(L"DXG");
    // The snapshot's memory first, in a heap that nothing has used yet.
    const SIZE_T before = memoryBytes();
    if (!readDxf(argv[1], doc)) {
        fwprintf(stderr, L"griddoc_bench: %ls does not read\n", argv[1]);
        return 1;
    }
    printf("memory-snapshot %llu\n", static_cast<unsigned long long>(memoryBytes() - before));
    printf("rows %d columns %d\n", doc.m_rows.count(), doc.m_columns.count());
    doc.m_wCompression = 60;
    if (!doc.OnSaveDocument(argv[2])) {
        fwprintf(stderr, L"griddoc_bench: %ls was not written\n", argv[2]);
        return 1;
    }
    if (!best("dxf-read", [&] { return readDxf(argv[1], doc); }))
        return 1;
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring base = std::wstring(folder) + L"griddoc_bench";
    const bool ok = archive(L"KVG", base + L".kvg", doc) && archive(L"DXG", base + L".dxg", doc) &&
                    exportCsv(doc, base + L".csv") && tableOperations(doc);
    for (const wchar_t* ext : {L".kvg", L".dxg", L".csv"})
        DeleteFileW((base + ext).c_str());
    return ok ? 0 : 1;
}
