// The guard mode of the value allocator (KV_VALUE_GUARD=1, set by the heap-checked test run): every
// block taken from the C run-time heap gets a header (size, magic) before it and a canary after it,
// and freeing checks both, so that an overrun, a double free or the free of a block the allocator
// never gave out is reported with the block's size instead of passing unseen. Freed blocks wait in a
// quarantine, filled with a pattern, so that a double free still meets the poisoned magic and a
// write after free is seen when the block leaves it.
//
// The mode and the count of reported faults are process-wide, in a mapping named after the process
// id, so that every copy of the allocator agrees and a test program can check the count after each
// test (only windows.h is needed here for that).
#pragma once

#include <windows.h>
#include <cstddef>
#include <cstdlib>
#include <cwchar>

namespace kvguard {

const size_t kHeader = 16;  // keeps the value 16-byte aligned, as the heap gives blocks
const size_t kCanary = 16;

enum Mode : LONG { kUndecided = 0, kOff = 1, kOn = 2 };

struct Shared {
    volatile LONG mode;
    volatile LONG faults;   // faults reported in the process so far
};

// The process's guard state, found or made; null when the mapping cannot be had. It stays mapped
// for the life of the process.
inline Shared* shared()
{
    wchar_t name[64];
    _snwprintf(name, 63, L"Local\\KvValueGuard1.%lu", GetCurrentProcessId());
    name[63] = 0;
    HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Shared), name);
    if (!map)
        return nullptr;
    Shared* state = static_cast<Shared*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
    if (!state)
        CloseHandle(map);
    return state;
}

inline Shared* process()
{
    static Shared* state = shared();
    return state;
}

// Faults the allocator reported in this process so far.
inline LONG faults()
{
    return process() ? process()->faults : 0;
}

// True when the process's allocator guards its blocks (decided by its first allocation).
inline bool active()
{
    return process() && process()->mode == kOn;
}

// ---- The allocator's side (rbguard.cpp, compiled into each copy of the allocator) ----

extern volatile LONG g_mode;  // this copy's view of the process's mode (undecided at first)
bool decide();

// True when this process guards its heap blocks; decided once for the process by its first copy.
// One load on the normal path.
inline bool on()
{
    LONG mode = g_mode;
    return mode != kUndecided ? mode == kOn : decide();
}
void* allocate(size_t size, bool zeroed);
// Checks the block and frees it (into the quarantine); a faulty block is reported and kept.
void release(void* block);
// Checks the old block; null (the old block freed) for size 0, or when it is faulty (reported, kept)
// or no memory is left (freed).
void* resize(void* block, size_t size);
// The C run-time heap as both allocators use it, guarded when the process says so. heapResize frees
// the old block when no memory is left for the new one.
inline void* heapAlloc(size_t size, bool zeroed)
{
    return on() ? allocate(size, zeroed) : zeroed ? calloc(1, size) : malloc(size);
}

inline void* heapResize(void* block, size_t size)
{
    if (on())
        return resize(block, size);
    void* grown = realloc(block, size);
    if (!grown && size)
        free(block);
    return grown;
}

inline void heapFree(void* block)
{
    if (on())
        release(block);
    else
        free(block);
}

// The start of the heap block that holds a guarded value block, for heap checks of a single block.
inline const void* heapBlockOf(const void* block)
{
    return static_cast<const char*>(block) - kHeader;
}

} // namespace kvguard
