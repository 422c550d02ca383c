// The guard mode of the value allocator (see rbguard.h). Each copy of the allocator compiles this
// in; they agree through the process-wide state, and the quarantine of each copy holds the blocks
// that copy freed.
#include "rbguard.h"
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvguard {

volatile LONG g_mode = kUndecided;

namespace {

const unsigned kLive = 0x4C47564B;  // magic of a block in use
const unsigned kFreed = 0x4647564B; // magic of a freed block (in the quarantine)
const unsigned char kCanaryByte = 0xFD;
const unsigned char kFreedByte = 0xDD;

struct Header {
    size_t size;
    unsigned check; // of the size and the address: a header written over is not taken for one
    unsigned magic; // last, next to the value: the first word an underrun meets
};
static_assert(sizeof(Header) == kHeader, "the header keeps the value's alignment");

unsigned checkOf(const Header* h)
{
    uintptr_t at = reinterpret_cast<uintptr_t>(h);
    return static_cast<unsigned>(h->size ^ (h->size >> 32) ^ (at >> 4) ^ (at >> 36)) ^ 0x5A17C3E1u;
}

bool wanted()
{
    wchar_t value[8];
    DWORD n = GetEnvironmentVariableW(L"KV_VALUE_GUARD", value, 8);
    return n > 0 && n < 8 && wcscmp(value, L"0") != 0;
}

// Written straight to the standard error handle: the C run-time's stream may be in any state.
void report(const char* format, ...)
{
    char line[512] = "value block fault: ";
    size_t start = strlen(line);
    va_list args;
    va_start(args, format);
    _vsnprintf(line + start, sizeof line - start - 2, format, args);
    va_end(args);
    line[sizeof line - 3] = 0;
    strcat(line, "\n");
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    if (!process()) {
        // Nobody could count it: a fault must not pass.
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), "value block fault: aborting\n", 28, &written, nullptr);
        abort();
    }
    InterlockedIncrement(&process()->faults);
}

bool readable(const void* from, size_t size)
{
    const char* at = static_cast<const char*>(from);
    const char* end = at + size;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (!VirtualQuery(at, &info, sizeof info) || info.State != MEM_COMMIT)
            return false;
        if (info.Protect & (PAGE_NOACCESS | PAGE_GUARD) || !(info.Protect & (PAGE_READONLY | PAGE_READWRITE |
              PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)))
            return false;
        at = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

// Bytes past the value that were written (the furthest changed canary byte), 0 when none.
size_t overrun(const Header* h)
{
    const unsigned char* canary = reinterpret_cast<const unsigned char*>(h + 1) + h->size;
    for (size_t i = kCanary; i > 0; --i)
        if (canary[i - 1] != kCanaryByte)
            return i;
    return 0;
}

// The header of a block given back by a caller, or null (reported) when the block is not one in
// use: never given out, freed already, its header or its canary written over.
Header* inUse(void* block, const char* action)
{
    // The header is asked for only when it lies on the page before the block's (a page start may
    // follow an unmapped one); within the block's page it is readable as the block is. The query
    // costs more than the rest of the check.
    uintptr_t at = reinterpret_cast<uintptr_t>(block);
    if (at % kHeader || (at % 4096 < kHeader && !readable(static_cast<char*>(block) - kHeader, kHeader))) {
        report("%s %p, which the value allocator did not give out", action, block);
        return nullptr;
    }
    Header* h = static_cast<Header*>(block) - 1;
    if (h->magic == kFreed && h->check == checkOf(h)) {
        report("%s %p, a block of %zu bytes freed already (double free)", action, block, h->size);
        return nullptr;
    }
    if (h->magic != kLive) {
        report("%s %p, which the value allocator did not give out (or freed long ago)", action, block);
        return nullptr;
    }
    if (h->check != checkOf(h)) {
        report("%s %p: the header before it was written over (an underrun, or an overrun of the block before)",
               action, block);
        return nullptr;
    }
    if (size_t past = overrun(h)) {
        report("%s %p: overrun of a block of %zu bytes, written up to %zu%s past its end", action, block,
               h->size, past, past == kCanary ? " or more" : "");
        return nullptr;
    }
    return h;
}

// Freed blocks wait here, poisoned, before they go back to the heap.
const size_t kQuarantineBlocks = 4096;
const size_t kQuarantineBytes = size_t(32) << 20;
SRWLOCK s_lock = SRWLOCK_INIT;
Header* s_held[kQuarantineBlocks];
size_t s_first = 0, s_count = 0, s_bytes = 0;

// Back to the heap, once its fill shows that nothing wrote to it after it was freed.
void discard(Header* h)
{
    const unsigned char* value = reinterpret_cast<const unsigned char*>(h + 1);
    for (size_t i = 0; i < h->size; ++i)
        if (value[i] != kFreedByte) {
            report("block %p of %zu bytes written after it was freed (at byte %zu)", static_cast<void*>(h + 1),
                   h->size, i);
            break;
        }
    free(h);
}

void quarantine(Header* h)
{
    AcquireSRWLockExclusive(&s_lock);
    while (s_count && (s_count == kQuarantineBlocks || s_bytes + h->size > kQuarantineBytes)) {
        Header* old = s_held[s_first];
        s_first = (s_first + 1) % kQuarantineBlocks;
        --s_count;
        s_bytes -= old->size;
        discard(old);
    }
    if (h->size <= kQuarantineBytes) {
        s_held[(s_first + s_count) % kQuarantineBlocks] = h;
        ++s_count;
        s_bytes += h->size;
        h = nullptr;
    }
    ReleaseSRWLockExclusive(&s_lock);
    if (h)
        discard(h);
}

} // namespace

bool decide()
{
    Shared* state = process();
    LONG mode = wanted() ? kOn : kOff;
    if (state) {
        InterlockedCompareExchange(&state->mode, mode, kUndecided);
        mode = state->mode;
    }
    g_mode = mode;
    return mode == kOn;
}

void* allocate(size_t size, bool zeroed)
{
    if (size > SIZE_MAX - kHeader - kCanary)
        return nullptr;
    Header* h = static_cast<Header*>(malloc(kHeader + size + kCanary));
    if (!h)
        return nullptr;
    h->size = size;
    h->magic = kLive;
    h->check = checkOf(h);
    memset(reinterpret_cast<char*>(h + 1) + size, kCanaryByte, kCanary);
    if (zeroed)
        memset(h + 1, 0, size);
    return h + 1;
}

void release(void* block)
{
    Header* h = inUse(block, "free of");
    if (!h)
        return; // kept: handing it to the heap could only spread the damage
    h->magic = kFreed;
    memset(block, kFreedByte, h->size);
    quarantine(h);
}

void* resize(void* block, size_t size)
{
    if (!block)
        return allocate(size, false);
    Header* h = inUse(block, "resize of");
    if (!h)
        return nullptr;
    void* grown = size ? allocate(size, false) : nullptr;
    if (grown)
        memcpy(grown, block, size < h->size ? size : h->size);
    release(block);
    return grown;
}

} // namespace kvguard
