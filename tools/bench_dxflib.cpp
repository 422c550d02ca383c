// The parse-only anchor of tools/bench (a native Linux program, never part of the product): reads a
// DXF drawing with dxflib's reader and callbacks that keep nothing, and prints the parse time in
// seconds and the process's peak resident memory in MB.
//   bench_dxflib FILE.dxf
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_dxflib FILE.dxf\n");
        return 2;
    }
    DL_CreationAdapter ignore; // every callback empty: the anchor is the scan alone
    DL_Dxf dxf;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = dxf.in(argv[1], &ignore);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.6f %.1f\n", seconds.count(), usage.ru_maxrss / 1024.0);
    return ok ? 0 : 1;
}
