// Entry of every test executable. The process's heaps are validated after each test: an overrun, or
// a block freed into the wrong heap, fails the program. With KV_VALUE_HEAP set (the heap-checked run
// of tools/test, which repeats the programs that reach the value allocator) the value model takes
// every block from the C run-time heap, where the same check sees its blocks too. Faults the value
// allocator's guard mode reports (KV_VALUE_GUARD, rbguard.h) fail the program too, naming the test
// during which they were found.
#include <gtest/gtest.h>
#include <windows.h>
#include <malloc.h>
#include <cstdio>
#include "rbguard.h"

namespace {

bool heapsValid()
{
    HANDLE heaps[256];
    DWORD n = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < n && i < 256; ++i)
        if (!HeapValidate(heaps[i], 0, nullptr))
            return false;
    return _heapchk() == _HEAPOK;
}

class HeapCheck : public testing::EmptyTestEventListener {
public:
    bool failed = false;
    void OnTestEnd(const testing::TestInfo& test) override
    {
        if (failed || heapsValid())
            return;
        failed = true; // the first test after which the heap is corrupt is the one to look at
        fprintf(stderr, "HEAP CORRUPT after %s.%s\n", test.test_suite_name(), test.name());
        fflush(stderr);
    }
};

// Every test during which the value allocator reported a fault (its lines precede this one).
class GuardCheck : public testing::EmptyTestEventListener {
public:
    LONG seen = kvguard::faults();
    bool failed = false;
    void OnTestEnd(const testing::TestInfo& test) override
    {
        LONG now = kvguard::faults();
        if (now == seen)
            return;
        failed = true;
        fprintf(stderr, "VALUE BLOCK FAULTS: %ld during %s.%s\n", now - seen, test.test_suite_name(), test.name());
        fflush(stderr);
        seen = now;
    }
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    testing::InitGoogleTest(&argc, argv);
    HeapCheck* check = new HeapCheck; // owned by the listener list
    testing::UnitTest::GetInstance()->listeners().Append(check);
    GuardCheck* guard = new GuardCheck;
    testing::UnitTest::GetInstance()->listeners().Append(guard);
    int result = RUN_ALL_TESTS();
    if (check->failed || !heapsValid()) {
        fprintf(stderr, "HEAP CORRUPT: the heap check failed\n");
        return 1;
    }
    if (guard->failed || kvguard::faults() != guard->seen) {
        fprintf(stderr, "VALUE BLOCK FAULTS: %ld in all\n", kvguard::faults());
        return 1;
    }
    return result;
}
