// Benchmark of the snapshot archive (run by hand, not a test): reads a DXF into a snapshot grid (the
// anchor), then saves and loads it as a .kvg, packed (word 60) and plain (word 0). Prints the best of
// three of each on the clock and in processor time, the file sizes, and each step's ratio to the
// DXF read of the same drawing.
//   tests\griddoc_bench.exe FILE.dxf   (tools/bench --synthetic leaves build/bench/A.dxf, 100,000 entities)
#include "ThreadTime.h"
#include "CiMoxelGridDoc.h"
#include "MoxelDxfReader.h"

#include <cstdio>
#include <functional>
#include <string>

namespace {

struct BenchDoc : CiMoxelGridDoc {
    BenchDoc() { m_strArchiveType = L"KVG"; }
    void OnFinalRelease() override {}
};

struct Timing {
    double clock = 1e300;
    double cpu = 1e300;
};

// The best of three runs; false when a run failed.
bool best(Timing* t, const std::function<bool()>& step)
{
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    for (int i = 0; i < 3; ++i) {
        const double c0 = kvtest::threadSeconds();
        QueryPerformanceCounter(&a);
        if (!step())
            return false;
        QueryPerformanceCounter(&b);
        t->clock = std::min(t->clock, double(b.QuadPart - a.QuadPart) / double(freq.QuadPart));
        t->cpu = std::min(t->cpu, kvtest::threadSeconds() - c0);
    }
    return true;
}

long long fileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void line(const char* step, const Timing& t, const Timing& anchor)
{
    printf("%-26s %8.3f s %8.3f s cpu   ratio %6.2f (cpu %6.2f)\n", step, t.clock, t.cpu, t.clock / anchor.clock,
           t.cpu / anchor.cpu);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fwprintf(stderr, L"usage: griddoc_bench FILE.dxf\n");
        return 2;
    }
    BenchDoc doc;
    Timing read;
    if (!best(&read, [&] {
            doc.m_rows.empty();
            doc.m_columns.empty();
            IRb link;
            return CiMoxelDxfReader::DataLoadDxfFile(argv[1], &doc.m_rows, &doc.m_columns, &link);
        })) {
        fwprintf(stderr, L"griddoc_bench: %ls does not read\n", argv[1]);
        return 1;
    }
    doc.RefreshGrid(false, true, false, false);
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    printf("%ls: %d rows, %d columns\n", argv[1], doc.m_rows.count(), doc.m_columns.count());
    printf("%-26s %8s   %8s       (ratio to the DXF read)\n", "step", "clock", "cpu");
    line("DXF read (anchor)", read, read);
    for (const WORD word : {WORD(60), WORD(0)}) {
        const std::wstring path = std::wstring(folder) + (word ? L"griddoc_bench_packed.kvg" : L"griddoc_bench_plain.kvg");
        doc.m_wCompression = word;
        Timing save, load;
        if (!best(&save, [&] { return doc.OnSaveDocument(path.c_str()) != FALSE; }) ||
            !best(&load, [&] {
                BenchDoc back;
                return back.OnOpenDocument(path.c_str()) && back.m_rows.count() == doc.m_rows.count();
            })) {
            fwprintf(stderr, L"griddoc_bench: the .kvg (word %u) did not save and load back\n", word);
            return 1;
        }
        line(word ? "save .kvg packed" : "save .kvg plain", save, read);
        line(word ? "load .kvg packed" : "load .kvg plain", load, read);
        printf("%-26s %lld bytes (DXF %lld bytes)\n", word ? "  file packed" : "  file plain", fileSize(path),
               fileSize(argv[1]));
        DeleteFileW(path.c_str());
    }
    return 0;
}
