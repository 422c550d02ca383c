// The pooled allocator of the value model (korvane.dll's): blocks up to 256 bytes (records, row
// nodes, short texts) come from a pool of size-classed slabs in reserved address ranges, larger
// ones from the C run-time heap. The pool is process-wide: its state lives at the start of its first
// range, whose address is published under a name made of the process id, so that every copy of
// these functions in the process allocates from and frees into the same pool. Blocks are told apart
// by address; pool memory is kept for reuse.
//
// A pool block must never reach free(): a module that hands values to AutoCAD (which frees them
// with the C run-time heap) links rbheap.cpp instead. In the guard mode (rbguard.h) the heap's blocks
// carry a header and a canary and are checked when freed; pool blocks are not guarded.
#if defined(KV_ACAD_RELEASE)
#error "the AutoCAD modules hand values to AutoCAD: they allocate from the C run-time heap (rbheap.cpp)"
#endif

#include "rb.h"
#include "rbguard.h"
#include "rbpool.h"
#include <cstdlib>
#include <cstring>

using namespace kvpool;

namespace {

PoolState* makePool()
{
    char* base = static_cast<char*>(VirtualAlloc(nullptr, kRegion, MEM_RESERVE, PAGE_NOACCESS));
    if (!base)
        return nullptr;
    if (!VirtualAlloc(base, kSlab, MEM_COMMIT, PAGE_READWRITE)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    PoolState* pool = reinterpret_cast<PoolState*>(base);
    pool->magic = kPoolMagic;
    pool->regions[0] = base;
    pool->regionCount = 1;
    pool->next = base + kSlab; // the first slab holds the state
    pool->committed = base + kSlab;
    pool->limit = base + kRegion;
    pool->laneSlot = TlsAlloc(); // TLS_OUT_OF_INDEXES (or a slot past the block's): lanes by thread id
    return pool;
}

// A program run with KV_VALUE_HEAP set (the heap-checked test run) keeps every block on the C
// run-time heap, where heap checks see it.
bool heapWanted()
{
    wchar_t value[8];
    DWORD n = GetEnvironmentVariableW(L"KV_VALUE_HEAP", value, 8);
    return n > 0 && n < 8 && wcscmp(value, L"0") != 0;
}

// Finds or makes the process's pool; null when none serves it (every block then comes from the heap).
PoolState* openPool()
{
    PoolName* shared = poolName();
    if (!shared)
        return nullptr;
    if (InterlockedCompareExchange(&shared->stage, kMaking, kUndecided) == kUndecided) {
        shared->pool = heapWanted() ? nullptr : makePool();
        InterlockedExchange(&shared->stage, shared->pool ? kReady : kOff);
    }
    PoolState* pool = settledStage(shared) == kReady ? shared->pool : nullptr;
    return pool && pool->magic == kPoolMagic ? pool : nullptr;
}

PoolState* s_pool = nullptr;  // this copy's view of the process's pool
volatile LONG s_poolTried = 0;
SpinLock s_opening;           // one opening of the pool per copy

inline PoolState* pool()
{
    if (s_pool || s_poolTried)
        return s_pool; // null when no pool could be had: the heap serves every block
    s_opening.lock();
    if (!s_poolTried) {
        s_pool = openPool();
        __atomic_store_n(&s_poolTried, 1, __ATOMIC_RELEASE); // after s_pool, for the unlocked check
    }
    s_opening.unlock();
    return s_pool;
}

// A freed run slab, when there is one.
char* takeSpare(PoolState* p)
{
    p->spare.lock();
    char* slab = p->spareSlabs;
    if (slab)
        p->spareSlabs = *reinterpret_cast<char**>(slab + kSlabHeader);
    p->spare.unlock();
    return slab;
}

// Brings the pool's memory into the working set a megabyte at a time, as its slabs are handed out.
// Pages that fault in one by one on first use cost a trap each, and on a virtual machine that trap
// costs many times the page's own work; the blocks of a slab are touched right after it is handed out
// anyway. A megabyte, not the whole commit step, so that a small process holds little it never uses.
// Where the system refuses the lock (beyond the working set's quota on Windows) the pages fault in on
// use, as before.
const size_t kFaultStep = size_t(1) << 20;
static_assert(kCommitStep % kFaultStep == 0 && kFaultStep % kSlab == 0, "fault steps lie within commit steps");

void faultIn(char* base, size_t size)
{
    if (VirtualLock(base, size))
        VirtualUnlock(base, size);
}

// A new slab of the class (or for a run); null when the range is used up or cannot be committed.
char* newSlab(PoolState* p, int cls)
{
    if (char* spare = takeSpare(p)) {
        *reinterpret_cast<int*>(spare) = cls;
        return spare;
    }
    p->grow.lock();
    char* slab = nullptr;
    bool fresh = false; // the slab begins a fault step: faulted in once the lock is given back
    if (p->next + kSlab > p->limit && p->regionCount < kMaxRegions) {
        char* region = static_cast<char*>(VirtualAlloc(nullptr, kRegion, MEM_RESERVE, PAGE_NOACCESS));
        if (region) {
            p->regions[p->regionCount] = region;
            InterlockedIncrement(&p->regionCount);
            p->next = p->committed = region;
            p->limit = region + kRegion;
        }
    }
    if (p->next + kSlab <= p->limit) {
        if (p->next + kSlab > p->committed) {
            size_t step = kCommitStep;
            if (static_cast<size_t>(p->limit - p->committed) < step)
                step = static_cast<size_t>(p->limit - p->committed);
            if (VirtualAlloc(p->committed, step, MEM_COMMIT, PAGE_READWRITE))
                p->committed += step;
        }
        if (p->next + kSlab <= p->committed) {
            slab = p->next;
            p->next += kSlab;
            const size_t offset = static_cast<size_t>(slab - (p->limit - kRegion));
            fresh = offset % kFaultStep == 0 && slab + kFaultStep <= p->committed;
        }
    }
    p->grow.unlock();
    if (fresh)
        faultIn(slab, kFaultStep);
    if (slab)
        *reinterpret_cast<int*>(slab) = cls;
    return slab;
}

// Takes the freed blocks of the class that another lane holds, so that a lane whose thread only
// allocates uses what other threads freed before it cuts new slabs. A busy lane is passed over.
FreeBlock* stealFreed(PoolState* p, int lane, int cls)
{
    for (int i = 1; i < kLanes; ++i) {
        SizeClass& other = p->classes[(lane + i) & (kLanes - 1)][cls];
        if (!other.free || !other.lock.tryLock())
            continue;
        FreeBlock* list = other.free;
        other.free = nullptr;
        other.lock.unlock();
        if (list)
            return list;
    }
    return nullptr;
}

void* poolAlloc(PoolState* p, size_t size)
{
    int cls = classOf(size);
    size_t bytes = kClassSize[cls];
    const int lane = laneOf(p);
    SizeClass& c = p->classes[lane][cls];
    c.lock.lock();
    if (!c.free && c.bump + bytes > c.end)
        c.free = stealFreed(p, lane, cls);
    void* block = nullptr;
    if (c.free) {
        block = c.free;
        c.free = c.free->next;
        // The next block of this class is wanted soon: fetch it while this one is used.
        __builtin_prefetch(c.free, 1);
    } else {
        if (c.bump + bytes > c.end) {
            char* slab = newSlab(p, cls);
            if (slab) {
                c.bump = slab + kSlabHeader;
                c.end = c.bump + (kSlab - kSlabHeader) / bytes * bytes;
            }
        }
        if (c.bump + bytes <= c.end) {
            block = c.bump;
            c.bump += bytes;
        }
    }
    c.lock.unlock();
    return block;
}

// Zeroes a pool block in words: the sizes are small, and a call to the run-time's memset costs more.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) void* zeroSmall(void* block, size_t size)
{
    unsigned long long* w = static_cast<unsigned long long*>(block);
    for (size_t i = 0, n = (size + 7) / 8; i < n; ++i)
        w[i] = 0;
    return block;
}

} // namespace

bool iads_pooloff()
{
    if (!switchOff(poolName()))
        return false;
    s_opening.lock();
    s_pool = nullptr;
    __atomic_store_n(&s_poolTried, 1, __ATOMIC_RELEASE);
    s_opening.unlock();
    return true;
}

void* iads_malloc(size_t size, const char*, int)
{
    if (size <= kSmallMax) {
        PoolState* p = pool();
        if (void* block = p ? poolAlloc(p, size) : nullptr)
            return block;
    }
    return kvguard::heapAlloc(size, false);
}

void* iads_calloc(size_t size, const char*, int)
{
    if (size <= kSmallMax) {
        PoolState* p = pool();
        if (void* block = p ? poolAlloc(p, size) : nullptr)
            return zeroSmall(block, size);
    }
    return kvguard::heapAlloc(size, true);
}

void* iads_arenacalloc(kvarena* arena, size_t size)
{
    PoolState* p = size && size <= kSmallMax ? pool() : nullptr;
    if (!p)
        return iads_calloc(size);
    const size_t bytes = (size + 7) & ~static_cast<size_t>(7);
    if (!arena->slab || arena->bump + bytes > arena->end) {
        iads_arenaend(arena);
        char* slab = newSlab(p, kRunSlab);
        if (!slab)
            return iads_calloc(size);
        *runLive(slab) = kRunHolds;
        arena->blocks = 0;
        arena->slab = slab;
        arena->bump = slab + kSlabHeader;
        arena->end = slab + kSlab;
    }
    void* block = arena->bump;
    arena->bump += bytes;
    ++arena->blocks;
    return zeroSmall(block, size);
}

void iads_arenaend(kvarena* arena)
{
    if (arena->slab)
        runRelease(pool(), arena->slab, kRunHolds - arena->blocks);
    arena->slab = arena->bump = arena->end = nullptr;
    arena->blocks = 0;
}

void iads_runfree(kvrunfree* batch, void* block)
{
    PoolState* p = block ? pool() : nullptr;
    if (!inPool(p, block) || classOfBlock(block) != kRunSlab) {
        ifree(block);
        return;
    }
    char* slab = slabOf(block);
    if (slab != batch->slab) {
        iads_runfreeend(batch);
        batch->slab = slab;
    }
    ++batch->holds;
}

void iads_runfreeend(kvrunfree* batch)
{
    if (batch->slab)
        runRelease(pool(), batch->slab, batch->holds);
    batch->slab = nullptr;
    batch->holds = 0;
}

void* iads_realloc(void* block, size_t size, const char*, int)
{
    PoolState* p = block ? pool() : nullptr;
    if (!inPool(p, block))
        return kvguard::heapResize(block, size);
    const int cls = classOfBlock(block);
    if (cls == kRunSlab)
        return moveOutOfPool(p, block, size);
    if (size <= kClassSize[cls] && (size > kSmallMax || classOf(size) == cls))
        return block;
    return moveOutOfPool(p, block, size);
}

void ifree(void* block)
{
    if (!block)
        return;
    PoolState* p = pool();
    if (inPool(p, block))
        poolFree(p, block);
    else
        kvguard::heapFree(block);
}
