// The C run-time heap allocator of the value model: every block comes from malloc, so that any
// holder may free it with free() -- AutoCAD does, for the chains the plug-ins hand it. The modules
// of the AutoCAD releases link this one. A block of the process's pool (made by a pooled module such
// as korvane.dll) is still told by its address and goes back to the pool. In the guard mode
// (rbguard.h) the blocks carry a header and a canary and are checked when freed: only ifree may free
// them then.
#include "rb.h"
#include "rbguard.h"
#include "rbpool.h"
#include <cstdlib>
#include <cstring>

using namespace kvpool;

namespace {

PoolName* s_name = nullptr;   // the process's published pool name, once mapped
volatile LONG s_nameTried = 0;
SpinLock s_mapping;

PoolName* published()
{
    if (s_name || s_nameTried)
        return s_name;
    s_mapping.lock();
    if (!s_nameTried) {
        s_name = poolName();
        __atomic_store_n(&s_nameTried, 1, __ATOMIC_RELEASE);
    }
    s_mapping.unlock();
    return s_name;
}

// The pool serving the process, when a pooled module made one.
PoolState* servingPool()
{
    const PoolName* shared = published();
    return shared && shared->stage == kReady && shared->pool->magic == kPoolMagic ? shared->pool : nullptr;
}

} // namespace

bool iads_pooloff()
{
    return switchOff(published());
}

void* iads_malloc(size_t size, const char*, int)
{
    return kvguard::heapAlloc(size, false);
}

void* iads_calloc(size_t size, const char*, int)
{
    return kvguard::heapAlloc(size, true);
}

// A heap module has no pool to lay runs out in: a run's blocks are ordinary heap blocks.
void* iads_arenacalloc(kvarena*, size_t size)
{
    return kvguard::heapAlloc(size, true);
}

void iads_arenaend(kvarena* arena)
{
    arena->slab = arena->bump = arena->end = nullptr;
    arena->blocks = 0;
}

void iads_runfree(kvrunfree*, void* block)
{
    ifree(block);
}

void iads_runfreeend(kvrunfree* batch)
{
    batch->slab = nullptr;
    batch->holds = 0;
}

void* iads_realloc(void* block, size_t size, const char*, int)
{
    PoolState* p = block ? servingPool() : nullptr;
    if (!inPool(p, block))
        return kvguard::heapResize(block, size);
    return moveOutOfPool(p, block, size);
}

void ifree(void* block)
{
    if (!block)
        return;
    PoolState* p = servingPool();
    if (inPool(p, block))
        poolFree(p, block);
    else
        kvguard::heapFree(block);
}
