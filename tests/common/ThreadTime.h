// CPU time of the calling thread in seconds, for the benchmarks: steadier than the clock while the
// machine is busy.
#pragma once

#include <windows.h>

namespace kvtest {

inline double threadSeconds()
{
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user))
        return 0;
    auto s = [](const FILETIME& f) { return (double(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e7; };
    return s(kernel) + s(user);
}

} // namespace kvtest
