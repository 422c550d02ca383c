// The drawing database library of one release, loaded once per test process as the core library
// loads it (the AutoCAD folder of that release on the search path), with what it prints captured.
#pragma once

#include <windows.h>
#include <string>
#include <utility>
#include <vector>
#include "KvRx.h"
#include "acdb.h"

namespace kvdbxtest {

struct Release {
    int number = 0;
    HMODULE library = nullptr;
    KvRx* rx = nullptr;
    // The engine's installed host services (the library's once init succeeded).
    AcDbHostApplicationServices* (*hostServices)() = nullptr;
};

// Loads korvane-lib<NN>.dll (once per process) and calls init(flags) on the first load; fails the
// running test when something is missing.
const Release& release(int number, int flags = 1);
// What the library printed since the last call, and forgets it.
std::wstring takePrinted();

// Runs this test program again with one test (a disabled one named by filter) and the environment
// variables set; answers its exit code (-2 when it had to be stopped after timeoutMs) and its
// standard output and error together.
using Environment = std::vector<std::pair<std::wstring, std::wstring>>;
int runChild(const std::wstring& filter, const Environment& environment, DWORD timeoutMs, std::string* output);

} // namespace kvdbxtest
