// Benchmark (run by hand, not a test): aligns a drawing's snapshot with a second read of itself, as a
// patch or preview of an unchanged drawing does, and prints the rows and the time taken.
//   tests\update_bench.exe FILE.dxf   (tests/dxfreader/bench/make_synthetic.py writes a large one)
#include "CiMoxelDwgEngine.h"
#include "MoxelDxfReader.h"
#include <chrono>
#include <cstdio>

namespace {

struct Dwg : CiMoxelDwgEngine {
    using CiMoxelDwgEngine::alignForUpdate;
    using CiMoxelDwgEngine::chooseKeys;
};

bool read(const wchar_t* path, IRbl* rows, IRbl* cols, IRbl* props)
{
    IRb link;
    CiMoxelDxfReader::resetSettings();
    CiMoxelDxfReader::m_sCurrentFile = path;
    if (!CiMoxelDxfReader::DataLoadDxf(rows, cols, &link))
        return false;
    props->append(link);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: update_bench FILE.dxf\n");
        return 2;
    }
    IRbl rows, cols, props, baseRows, baseCols, baseProps;
    if (!read(argv[1], &rows, &cols, &props) || !read(argv[1], &baseRows, &baseCols, &baseProps))
        return 1;
    CArray<int, int> keys, baseKeys;
    Dwg::chooseKeys(&keys, &baseKeys, cols, baseCols);
    IRbl update, append;
    CArray<const resbuf*, const resbuf*> matches, sources;
    auto start = std::chrono::steady_clock::now();
    bool ok = Dwg::alignForUpdate(&update, &matches, &append, &sources, rows, cols, props, keys, baseRows, baseCols,
                                  baseProps, baseKeys);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    printf("rows=%d aligned=%s appended=%d ms=%lld\n", rows.count(), ok ? "yes" : "no", append.count(),
           static_cast<long long>(ms));
    return ok ? 0 : 1;
}
