// Benchmark of the DXF output (run by hand, not a test): reads each DXF named on the command line into
// a snapshot, then writes the file's bytes straight from the grid (dxfGridBytes, as the drawing agent
// does) and, beside it, by way of the line form, a few times each, and prints the best times and the
// cost per written line. The first file is the anchor: every later file's cost per line
// is printed as a ratio to it, so a record whose write grows faster than its length stands out
// whatever the machine.
#include "CiMoxelAgent.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgDxfText.h"
#include "MoxelDxfReader.h"
#include "kvmodal.h"
#include <cstdio>
#include <functional>
#include <string>
#include <windows.h>

namespace {

double secondsSince(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return double(now.QuadPart - start.QuadPart) / double(freq.QuadPart);
}

struct WriteTimes {
    double grid = 1e30;  // the file's bytes straight from the grid (dxfGridBytes)
    double lines = 1e30; // the DXF lines of the grid (dataDxfLines)
    double bytes = 1e30; // the lines as the file's bytes (dxfFileBytes)
    INT_PTR count = 0;
};

// The best of three writes of a grid's file, straight and by way of its lines; false on a failure or
// when the two differ. Each way runs with nothing of the other alive, so that neither pays for the
// other's memory.
bool bestWrite(const IRbl& rows, const IRbl& cols, WriteTimes* best)
{
    const UINT encoding = kvdwg::dxfTextEncoding(&rows, &cols);
    for (int run = 0; run < 3; ++run) {
        std::string direct;
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        if (!kvdwg::dxfGridBytes(&direct, &rows, &cols))
            return false;
        double s = secondsSince(t0);
        best->grid = s < best->grid ? s : best->grid;
        const size_t sum = std::hash<std::string>()(direct);
        std::string().swap(direct);

        std::string bytes;
        {
            CStringArray lines;
            QueryPerformanceCounter(&t0);
            if (!CiMoxelDwgEngine::dataDxfLines(&lines, &rows, &cols))
                return false;
            s = secondsSince(t0);
            best->lines = s < best->lines ? s : best->lines;
            QueryPerformanceCounter(&t1);
            if (!kvdwg::dxfFileBytes(&bytes, lines, encoding))
                return false;
            s = secondsSince(t1);
            best->bytes = s < best->bytes ? s : best->bytes;
            best->count = lines.GetSize();
        }
        if (std::hash<std::string>()(bytes) != sum)
            return false;
    }
    return best->count > 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fwprintf(stderr, L"usage: dxfwrite_bench ANCHOR.dxf [FILE.dxf...]\n");
        return 2;
    }
    KvModal::SetBatch(true);
    CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t*, bool, bool, bool, bool, bool) {};
    double anchor = 0;
    int failures = 0;
    for (int a = 1; a < argc; ++a) {
        CiMoxelDxfReader::resetSettings();
        CiMoxelDxfReader::m_sCurrentFile = argv[a];
        IRbl rows, cols;
        LARGE_INTEGER t0;
        QueryPerformanceCounter(&t0);
        bool ok = CiMoxelDxfReader::DataLoadDxf(&rows, &cols, nullptr);
        double read = secondsSince(t0);
        WriteTimes write;
        if (!ok || !bestWrite(rows, cols, &write)) {
            fwprintf(stderr, L"%ls: %ls failed\n", argv[a], ok ? L"write" : L"read");
            ++failures;
            continue;
        }
        const double perLine = write.grid * 1e9 / double(write.count);
        if (anchor == 0)
            anchor = perLine;
        wprintf(L"%ls\n  read %.3f s; write %.3f s for %Id lines, %.0f ns per line, %.2f x the anchor's; by the "
                L"line form %.3f s (lines %.3f s, bytes %.3f s)\n",
                argv[a], read, write.grid, write.count, perLine, perLine / anchor, write.lines + write.bytes,
                write.lines, write.bytes);
    }
    return failures ? 1 : 0;
}
