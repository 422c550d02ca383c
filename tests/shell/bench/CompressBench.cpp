// Benchmark of the block compressor (run by hand through tools/bench-compress, not a test): reads a
// DXF drawing into its snapshot grid, stores the grid's columns and rows in the archive form a
// snapshot file holds, writes those bytes to OUT.snap (for the script's gzip anchors), then packs
// and unpacks them block by block at each level and prints, per level, the packed size and the
// wall and processor seconds of packing and unpacking (the best of RUNS passes over the whole
// snapshot). Every unpacked block is compared with its source.
#include "ThreadTime.h"
#include "CiCompress.h"
#include "CiMoxelAgent.h"
#include "MoxelDxfReader.h"
#include "irbl.h"

#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

struct Timing {
    double wall = 1e30, cpu = 1e30;
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fwprintf(stderr, L"usage: compress_bench IN.dxf OUT.snap [RUNS]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, _wtoi(argv[3])) : 3;
    CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t*, bool, bool, bool, bool, bool) {};
    IRbl rows, columns;
    CiMoxelDxfReader::DataLoadDxfFile(argv[1], &rows, &columns, nullptr);
    if (rows.count() == 0) {
        fwprintf(stderr, L"no rows read from %ls\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> snap;
    {
        CMemFile mem;
        {
            CArchive ar(&mem, CArchive::store);
            columns.Serialize(ar);
            rows.Serialize(ar);
        }
        const ULONGLONG size = mem.GetLength();
        snap.resize((size_t)size);
        mem.SeekToBegin();
        mem.Read(snap.data(), (UINT)size);
    }
    {
        CFile out;
        if (!out.Open(argv[2], CFile::modeCreate | CFile::modeWrite)) {
            fwprintf(stderr, L"cannot write %ls\n", argv[2]);
            return 1;
        }
        out.Write(snap.data(), (UINT)snap.size());
    }
    printf("snapshot %zu bytes rows %d\n", snap.size(), rows.count());

    const size_t blocks = (snap.size() + kvzMaxBlock - 1) / kvzMaxBlock;
    std::vector<uint16_t> work(65500 / 2);
    std::vector<std::vector<uint8_t>> packed(blocks, std::vector<uint8_t>(kvzMaxBlock + kvzSlack));
    std::vector<uint16_t> packedSize(blocks);
    std::vector<uint8_t> back(kvzMaxBlock);
    for (int level = 1; level <= 3; level++) {
        Timing pack, unpack;
        size_t total = 0;
        for (int r = 0; r < runs; r++) {
            double t0 = now(), c0 = kvtest::threadSeconds();
            for (size_t b = 0; b < blocks; b++) {
                const unsigned n = (unsigned)std::min<size_t>(kvzMaxBlock, snap.size() - b * kvzMaxBlock);
                packedSize[b] = PackBlock(level, packed[b].data(), n, snap.data() + b * kvzMaxBlock, n,
                                          reinterpret_cast<uint8_t*>(work.data()), 65500);
            }
            pack.wall = std::min(pack.wall, now() - t0);
            pack.cpu = std::min(pack.cpu, kvtest::threadSeconds() - c0);
        }
        for (size_t b = 0; b < blocks; b++) {
            const unsigned n = (unsigned)std::min<size_t>(kvzMaxBlock, snap.size() - b * kvzMaxBlock);
            if (packedSize[b] > n) {
                fprintf(stderr, "level %d block %zu: error %u\n", level, b, packedSize[b]);
                return 1;
            }
            total += packedSize[b];
        }
        for (int r = 0; r < runs; r++) {
            double t0 = now(), c0 = kvtest::threadSeconds();
            for (size_t b = 0; b < blocks; b++) {
                const unsigned n = (unsigned)std::min<size_t>(kvzMaxBlock, snap.size() - b * kvzMaxBlock);
                // A block that did not shrink is stored raw and needs no unpacking.
                if (packedSize[b] == n) continue;
                uint16_t got = UnpackBlock(back.data(), n, packed[b].data(), packedSize[b],
                                           reinterpret_cast<uint8_t*>(work.data()), 65500);
                if (got != n || memcmp(back.data(), snap.data() + b * kvzMaxBlock, n) != 0) {
                    fprintf(stderr, "level %d block %zu: unpacked wrong (%u)\n", level, b, got);
                    return 1;
                }
            }
            unpack.wall = std::min(unpack.wall, now() - t0);
            unpack.cpu = std::min(unpack.cpu, kvtest::threadSeconds() - c0);
        }
        printf("level%d %zu %.6f %.6f %.6f %.6f\n", level, total, pack.wall, pack.cpu, unpack.wall, unpack.cpu);
    }
    return 0;
}
