// The process's small-block pool as both allocators of the value model see it (rbpool.cpp makes
// and serves it, rbheap.cpp only recognises its blocks): its layout, how a module finds it and how
// a block is told and freed. Private to those two sources.
#pragma once

#include "rb.h"
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace kvpool {

const size_t kSlab = 64 * 1024;               // one size class per slab; aligned to its size
const size_t kSlabHeader = 16;                // the slab's size class (a run's slab: kRunSlab, live count)
// Address space is reserved in regions as the pool grows and committed as slabs are used. Regions
// stay small because the system keeps bookkeeping for every reserved page.
const size_t kRegion = size_t(512) << 20;
const int kMaxRegions = 128;
const size_t kCommitStep = size_t(4) << 20;
const size_t kSmallMax = 256;
const int kClasses = 16;
// Each thread allocates from and frees into a lane of its own: two threads reading drawings at once
// would otherwise take turns at one lock and one free list per size class, and every block would
// move the class's cache line between their processors.
const int kLanes = 8;
const unsigned kPoolMagic = 0x4B565036;       // layout version of the shared pool state
const DWORD kTebSlots = 64;                   // thread-local slots held in the thread's environment block
// The class word of a slab that holds a run of blocks (kvarena): blocks of any size one after another,
// and at offset 8 its holds. A run takes kRunHolds at once when it starts the slab, more than the
// slab can have blocks, and gives back those its blocks did not take when it moves on; each block
// freed gives back its own. The slab is free when none is left: a block made costs no locked add.
const int kRunSlab = 0x52554E53;
const LONG kRunHolds = 0x10000;

struct SpinLock {
    volatile LONG held;
    bool tryLock() { return !held && !InterlockedExchange(&held, 1); }
    void lock()
    {
        for (int spins = 0; InterlockedExchange(&held, 1); ++spins) {
            while (held) {
                if (++spins < 256)
                    YieldProcessor();
                else
                    SwitchToThread(); // the holder may be waiting for a processor
            }
        }
    }
    // A release store (a plain store on x86-64): no second locked instruction per block.
    void unlock() { __atomic_store_n(&held, 0, __ATOMIC_RELEASE); }
};

struct FreeBlock {
    FreeBlock* next;
};

struct alignas(64) SizeClass {
    SpinLock lock;
    FreeBlock* free;
    char* bump;
    char* end;
};

// At the start of the first region.
struct PoolState {
    unsigned magic;
    SpinLock grow;
    char* next;                      // next slab to hand out, in the newest region
    char* committed;                 // end of that region's committed part
    char* limit;                     // end of that region
    volatile LONG regionCount;       // regions in use; each is published before the count grows
    char* regions[kMaxRegions];
    SizeClass classes[kLanes][kClasses];
    SpinLock spare;
    char* spareSlabs;                // run slabs whose blocks are all freed, linked after their header
    DWORD laneSlot;                  // thread-local slot of each thread's lane (plus one; 0: none yet)
    volatile LONG lanesGiven;        // lanes given out so far, in turn
};

static_assert(sizeof(PoolState) <= kSlab, "the pool state fits its slab");

// Block size of each class: 8-byte steps to 64, 16-byte steps to 128, 32-byte steps to 256.
const unsigned short kClassSize[kClasses] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256};

inline int classOf(size_t size)
{
    if (size <= 64)
        return size ? static_cast<int>((size - 1) >> 3) : 0;
    if (size <= 128)
        return 8 + static_cast<int>((size - 65) >> 4);
    return 12 + static_cast<int>((size - 129) >> 5);
}

// What the process decided about its pool. The first module that allocates from a pool makes it
// (undecided to making to ready, or off when it cannot); switching it off is only possible while
// it is undecided.
enum PoolStage : LONG { kUndecided = 0, kReady = 1, kOff = 2, kMaking = 3 };

// The published address of the pool state, one per process under a name made of the process id.
struct PoolName {
    volatile LONG stage;
    PoolState* pool;
};

// The process's published pool name, found or made; null when the mapping cannot be had. The
// mapping and its view stay for the life of the process.
inline PoolName* poolName()
{
    wchar_t name[64];
    _snwprintf(name, 63, L"Local\\KvValuePool6.%lu", GetCurrentProcessId());
    name[63] = 0;
    HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(PoolName), name);
    if (!map)
        return nullptr;
    PoolName* shared = static_cast<PoolName*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(PoolName)));
    if (!shared)
        CloseHandle(map);
    return shared;
}

// The stage once no module is making the pool.
inline LONG settledStage(const PoolName* shared)
{
    while (shared->stage == kMaking)
        SwitchToThread();
    return shared->stage;
}

// Switches the pool off while the process has none; true when it is off.
inline bool switchOff(PoolName* shared)
{
    if (!shared)
        return false;
    InterlockedCompareExchange(&shared->stage, kOff, kUndecided);
    return settledStage(shared) == kOff;
}

inline bool inPool(const PoolState* p, const void* block)
{
    if (!p)
        return false;
    for (LONG i = 0, n = p->regionCount; i < n; ++i)
        if (static_cast<size_t>(static_cast<const char*>(block) - p->regions[i]) < kRegion)
            return true;
    return false;
}

// Regions and slabs are aligned to the slab size (the system's reservation granularity).
inline int classOfBlock(const void* block)
{
    return *reinterpret_cast<const int*>(reinterpret_cast<uintptr_t>(block) & ~static_cast<uintptr_t>(kSlab - 1));
}

inline char* slabOf(const void* block)
{
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(block) & ~static_cast<uintptr_t>(kSlab - 1));
}

inline volatile LONG* runLive(char* slab)
{
    return reinterpret_cast<volatile LONG*>(slab + 8);
}

// A run slab with no block left goes back to the pool, to be any class's next slab.
inline void spareSlab(PoolState* p, char* slab)
{
    p->spare.lock();
    *reinterpret_cast<char**>(slab + kSlabHeader) = p->spareSlabs;
    p->spareSlabs = slab;
    p->spare.unlock();
}

// Holds of a run slab given back: a block freed (one), or the run moving on from it (the rest).
inline void runRelease(PoolState* p, char* slab, LONG holds = 1)
{
    if (InterlockedExchangeAdd(runLive(slab), -holds) == holds)
        spareSlab(p, slab);
}

// The calling thread's lane, given out in turn the first time the thread uses the pool, so that
// threads working at once have lanes of their own (lanes by thread id shared one whenever two ids
// met modulo the lane count). The lane is kept in a thread-local slot of the pool, read from the
// thread's environment block (its slots start at offset 0x1480 on x64) without a call into the
// system's library at every block (by hand: the headers' __readgsqword trips the compiler's
// array-bounds warning). Without such a slot the lane follows the thread id.
inline int laneOf(PoolState* p)
{
    unsigned long long lane;
    if (p->laneSlot >= kTebSlots) {
        __asm__("movq %%gs:0x48, %0" : "=r"(lane));
        return static_cast<int>(lane >> 2) & (kLanes - 1);
    }
    __asm__("movq %%gs:0x1480(,%1,8), %0" : "=r"(lane) : "r"(static_cast<unsigned long long>(p->laneSlot)));
    if (!lane) {
        lane = static_cast<unsigned long long>(InterlockedIncrement(&p->lanesGiven) & (kLanes - 1)) + 1;
        TlsSetValue(p->laneSlot, reinterpret_cast<void*>(lane));
    }
    return static_cast<int>(lane - 1);
}

inline void poolFree(PoolState* p, void* block)
{
    const int cls = classOfBlock(block);
    if (cls == kRunSlab) {
        runRelease(p, slabOf(block));
        return;
    }
    SizeClass& c = p->classes[laneOf(p)][cls];
    FreeBlock* f = static_cast<FreeBlock*>(block);
    c.lock.lock();
    f->next = c.free;
    c.free = f;
    c.lock.unlock();
}

// A pool block resized: moved into a new block of the allocator (size 0: none) and given back to
// the pool.
inline void* moveOutOfPool(PoolState* p, void* block, size_t size)
{
    const int cls = classOfBlock(block);
    // A run's block has no size of its own: what follows it in its slab is copied too, unused.
    const size_t held = cls == kRunSlab ? static_cast<size_t>(slabOf(block) + kSlab - static_cast<char*>(block))
                                         : kClassSize[cls];
    void* grown = size ? iads_malloc(size) : nullptr;
    if (grown)
        memcpy(grown, block, size < held ? size : held);
    poolFree(p, block);
    return grown;
}

} // namespace kvpool
