// Shared allocator, records and the chain builder.
#include "rb.h"
#include "rbprivate.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// ---- Allocator ---------------------------------------------------------------------------------
// Small blocks (records, row nodes, short texts: up to 256 bytes) come from a pool of size-classed
// slabs in one reserved address range; larger ones from msvcrt's heap, the heap every module of the
// process shares. The pool is process-wide too: its state lives at the start of the range, whose
// address is published under a name made of the process id, so that every copy of these functions
// in the process (the core library's and any module that compiles them in) allocates from and frees
// into the same pool. Blocks are told apart by address; pool memory is kept for reuse.

namespace {

const size_t kSlab = 64 * 1024;               // one size class per slab; aligned to its size
const size_t kSlabHeader = 16;                // the slab's size class
// Address space is reserved in regions as the pool grows and committed as slabs are used. Regions
// stay small because the system keeps bookkeeping for every reserved page.
const size_t kRegion = size_t(512) << 20;
const int kMaxRegions = 128;
const size_t kCommitStep = size_t(4) << 20;
const size_t kSmallMax = 256;
const int kClasses = 16;
const unsigned kPoolMagic = 0x4B565032;       // layout version of the shared pool state

struct SpinLock {
    volatile LONG held;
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
    SizeClass classes[kClasses];
};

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

// The published address of the pool state.
struct PoolName {
    volatile LONG ready;  // 0 being made, 1 ready, 2 unavailable
    PoolState* pool;
};

PoolState* s_pool = nullptr;  // this copy's view of the process's pool
volatile LONG s_poolTried = 0;

static_assert(sizeof(PoolState) <= kSlab, "the pool state fits its slab");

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
    return pool;
}

// The process's published pool name, found or made (*made: by this call); null when the mapping
// cannot be had. The mapping and its view stay for the life of the process.
PoolName* poolName(bool* made)
{
    wchar_t name[64];
    _snwprintf(name, 63, L"Local\\KvValuePool.%lu", GetCurrentProcessId());
    name[63] = 0;
    HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(PoolName), name);
    if (!map)
        return nullptr;
    *made = GetLastError() != ERROR_ALREADY_EXISTS;
    PoolName* shared = static_cast<PoolName*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(PoolName)));
    if (!shared)
        CloseHandle(map);
    return shared;
}

// Finds or makes the process's pool; null when none can be had (every block then comes from the heap).
PoolState* openPool()
{
    bool made = false;
    PoolName* shared = poolName(&made);
    if (!shared)
        return nullptr;
    if (made) {
        shared->pool = makePool();
        InterlockedExchange(&shared->ready, shared->pool ? 1 : 2);
    }
    while (shared->ready == 0)
        SwitchToThread();
    PoolState* pool = shared->ready == 1 ? shared->pool : nullptr;
    return pool && pool->magic == kPoolMagic ? pool : nullptr;
}

SpinLock s_opening; // one opening of the pool per copy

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

inline bool inPool(const PoolState* p, const void* block)
{
    if (!p)
        return false;
    for (LONG i = 0, n = p->regionCount; i < n; ++i)
        if (static_cast<size_t>(static_cast<const char*>(block) - p->regions[i]) < kRegion)
            return true;
    return false;
}

// A new slab of the class; null when the range is used up or cannot be committed.
char* newSlab(PoolState* p, int cls)
{
    p->grow.lock();
    char* slab = nullptr;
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
        }
    }
    p->grow.unlock();
    if (slab)
        *reinterpret_cast<int*>(slab) = cls;
    return slab;
}

void* poolAlloc(PoolState* p, size_t size)
{
    int cls = classOf(size);
    size_t bytes = kClassSize[cls];
    SizeClass& c = p->classes[cls];
    c.lock.lock();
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

// Regions and slabs are aligned to the slab size (the system's reservation granularity).
inline int classOfBlock(const PoolState*, const void* block)
{
    return *reinterpret_cast<const int*>(reinterpret_cast<uintptr_t>(block) & ~static_cast<uintptr_t>(kSlab - 1));
}

void poolFree(PoolState* p, void* block)
{
    SizeClass& c = p->classes[classOfBlock(p, block)];
    FreeBlock* f = static_cast<FreeBlock*>(block);
    c.lock.lock();
    f->next = c.free;
    c.free = f;
    c.lock.unlock();
}

} // namespace

bool iads_pooloff()
{
    bool made = false;
    PoolName* shared = poolName(&made);
    if (!shared)
        return false;
    if (made)
        InterlockedExchange(&shared->ready, 2); // published before any copy could make a pool
    while (shared->ready == 0)
        SwitchToThread();
    if (shared->ready != 2)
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
    return malloc(size);
}

// Zeroes a pool block in words: the sizes are small, and a call to the run-time's memset costs more.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) static void* zeroSmall(void* block, size_t size)
{
    unsigned long long* w = static_cast<unsigned long long*>(block);
    for (size_t i = 0, n = (size + 7) / 8; i < n; ++i)
        w[i] = 0;
    return block;
}

void* iads_calloc(size_t size, const char*, int)
{
    if (size <= kSmallMax) {
        PoolState* p = pool();
        if (void* block = p ? poolAlloc(p, size) : nullptr)
            return zeroSmall(block, size);
    }
    return calloc(1, size);
}

void* iads_realloc(void* block, size_t size, const char*, int)
{
    PoolState* p = block ? pool() : nullptr;
    if (!inPool(p, block)) {
        void* grown = realloc(block, size);
        if (!grown && size)
            free(block);
        return grown;
    }
    int cls = classOfBlock(p, block);
    if (size <= kClassSize[cls] && (size > kSmallMax || classOf(size) == cls))
        return block;
    void* grown = size ? iads_malloc(size) : nullptr;
    if (grown)
        memcpy(grown, block, size < kClassSize[cls] ? size : kClassSize[cls]);
    poolFree(p, block);
    return grown;
}

void ifree(void* block)
{
    if (!block)
        return;
    PoolState* p = pool();
    if (inPool(p, block))
        poolFree(p, block);
    else
        free(block);
}

void* iads_memdup(const void* data, size_t size, const char*, int)
{
    void* copy = iads_malloc(size ? size : 1);
    if (copy && size)
        memcpy(copy, data, size);
    return copy;
}

wchar_t* iads_strdup(const wchar_t* text)
{
    if (!text)
        return nullptr;
    size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    return static_cast<wchar_t*>(iads_memdup(text, bytes));
}

wchar_t* iads_strredup(wchar_t** target, const wchar_t* source)
{
    if (!target || !source)
        return nullptr;
    wchar_t* copy = iads_strdup(source);
    ifree(*target);
    *target = copy;
    return copy;
}

// ---- Records -----------------------------------------------------------------------------------

resbuf* iads_newrb(short type, const char*, int)
{
    resbuf* rb = static_cast<resbuf*>(iads_calloc(sizeof(resbuf)));
    if (rb)
        rb->type = type;
    return rb;
}

void rbfreeval(resbuf* rb, bool makeVoid)
{
    if (!rb)
        return;
    switch (dxftypebasic(rb->type)) {
    case RTSTR:
        ifree(rb->value.text);
        break;
    case RTBINARY:
        ifree(rb->value.bin.data);
        break;
    case RBIFACE:
        if (rb->value.iface)
            rb->value.iface->Release();
        break;
    default:
        break;
    }
    memset(&rb->value, 0, sizeof rb->value);
    if (makeVoid)
        rb->type = RBVOID;
}

int iads_relrb(resbuf* chain)
{
    while (chain) {
        resbuf* next = chain->next;
        rbfreeval(chain, false);
        ifree(chain);
        chain = next;
    }
    return RTNORM;
}

void rbrel(resbuf** holder)
{
    if (holder && *holder) {
        iads_relrb(*holder);
        *holder = nullptr;
    }
}

// ---- Builder -----------------------------------------------------------------------------------

static resbuf* s_lastBuilt = nullptr;

resbuf* iads_lastrb()
{
    return s_lastBuilt;
}

static wchar_t* ansiToWide(const char* text)
{
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0)
        return iads_strdup(L"");
    wchar_t* wide = static_cast<wchar_t*>(iads_malloc(n * sizeof(wchar_t)));
    if (wide)
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide, n);
    return wide;
}

// Stores the value arguments of one record; false for a type code the builder does not take.
static bool takeValue(resbuf* rb, short exact, va_list* args)
{
    rbvalue& v = rb->value;
    switch (exact) {
    case RTNONE: case RBVOID: case RBLISTBEGIN: case RBLISTEND: case RBNOVALUE: case RBNIL:
    case RBTRUE:
        return true;
    case RTREAL: case RBANGLE: case RTENAME: case RTINT64: case RBINT64B:
        // A double and a 64-bit integer travel in the same 8-byte slot: keep the bits as they are.
        v.i64 = va_arg(*args, __int64);
        return true;
    case RTPOINT: case RBSTAMP: {
        const void* p = va_arg(*args, const void*);
        if (p)
            memcpy(&v, p, 16);
        return true;
    }
    case RT3DPOINT: {
        const double* p = va_arg(*args, const double*);
        if (p)
            memcpy(v.point, p, sizeof v.point);
        return true;
    }
    case RTSHORT: case RBBOOL: case RBSHORT2: case RBSHORT3: case RBSHORT4: case RBSMALL:
        v.i16 = static_cast<short>(va_arg(*args, int));
        return true;
    case RTLONG: case RBLONG2: case RBVOIDRUN:
        v.i32 = va_arg(*args, int);
        return true;
    case RTSTR: case RTDXF0: {
        const wchar_t* p = va_arg(*args, const wchar_t*);
        v.text = iads_strdup(p ? p : L"");
        if (exact == RTDXF0)
            rb->type = 0;
        return true;
    }
    case RBWSTR: {
        const wchar_t* p = va_arg(*args, const wchar_t*);
        v.text = iads_strdup(p);
        return true;
    }
    case RBASTR: {
        const char* p = va_arg(*args, const char*);
        v.text = p ? ansiToWide(p) : nullptr;
        return true;
    }
    case RBATEXT: {
        const char* p = va_arg(*args, const char*);
        for (int i = 0; p && i < 24 && p[i]; ++i)
            v.atext[i] = p[i];
        return true;
    }
    case RTBINARY: {
        int len = va_arg(*args, int);
        const void* data = va_arg(*args, const void*);
        if (len > 0 && data) {
            v.bin.data = static_cast<char*>(iads_memdup(data, len));
            if (v.bin.data) {
                v.bin.len = len;
                v.bin.clen = len <= 0x7FFF ? static_cast<short>(len) : static_cast<short>(0xFFFF);
            }
        }
        return true;
    }
    case RTFLOAT:
        v.f32 = static_cast<float>(va_arg(*args, double));
        return true;
    case RBIFACE:
        v.iface = va_arg(*args, IUnknown*);
        if (v.iface)
            v.iface->AddRef();
        return true;
    default:
        return false;
    }
}

resbuf* iads_vbuildlist(int code, va_list args)
{
    va_list ap;
    va_copy(ap, args);
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    while (code != 0 && code != RTNONE) {
        resbuf* rb = iads_newrb(static_cast<short>(code));
        if (!rb)
            break;
        if (tail)
            tail->next = rb;
        else
            head = rb;
        tail = rb;
        short exact = dxftypex(static_cast<short>(code));
        if (exact > RBIFACE || !takeValue(rb, exact, &ap)) {
            // Nothing of a rejected list stays allocated.
            iads_relrb(head);
            va_end(ap);
            return nullptr;
        }
        code = va_arg(ap, int);
    }
    va_end(ap);
    if (head)
        s_lastBuilt = tail;
    return head;
}

resbuf* iads_buildlist(int code, ...)
{
    va_list args;
    va_start(args, code);
    resbuf* chain = iads_vbuildlist(code, args);
    va_end(args);
    return chain;
}
