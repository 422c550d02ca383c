// The clock of the agent's benchmarks: seconds from the performance counter.
#pragma once

#include <windows.h>

namespace agentbench {

inline double now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

} // namespace agentbench
