// Type codes, allocator and builder.
#include <gtest/gtest.h>
#include "TestSupport.h"
#include "ValuesSupport.h"
#include "rbguard.h"
#include "rbutil.h"
#include <malloc.h>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <string>
#include <vector>

TEST(ValueTypes, ExactAndBasicTypesOfCodes)
{
    struct Case { short code; short exact; short basic; };
    const Case cases[] = {
        {1071, RTLONG, RTLONG}, {1004, RTBINARY, RTBINARY}, {1005, RTSTR, RTSTR}, {1000, RTSTR, RTSTR},
        {1010, RT3DPOINT, RT3DPOINT}, {1040, RTREAL, RTREAL}, {1070, RTSHORT, RTSHORT},
        {280, RBSMALL, RTSHORT}, {290, RBBOOL, RTSHORT}, {505, RBIFACE, RBIFACE}, {515, RBCHAIN, RBCHAIN},
        {525, RBRING, RBRING}, {-1, RTENAME, RTENAME}, {-2, RTENAME, RTENAME}, {-3, RTSHORT, RTSHORT},
        {-4, RTNONE, RTNONE}, {5020, RTDXF0, RTSTR}, {0, RTSTR, RTSTR}, {8, RTSTR, RTSTR},
        {10, RT3DPOINT, RT3DPOINT}, {37, RT3DPOINT, RT3DPOINT}, {38, RTREAL, RTREAL}, {50, RBANGLE, RTREAL},
        {70, RTSHORT, RTSHORT}, {85, RTNONE, RTNONE}, {90, RTLONG, RTLONG}, {100, RTSTR, RTSTR},
        {107, RTNONE, RTNONE}, {160, RTINT64, RTINT64}, {175, RTSHORT, RTSHORT}, {250, RTNONE, RTNONE},
        {300, RTSTR, RTSTR}, {310, RTBINARY, RTBINARY}, {330, RTENAME, RTENAME}, {370, RTSHORT, RTSHORT},
        {390, RTENAME, RTENAME}, {420, RTLONG, RTLONG}, {440, RTLONG, RTLONG}, {460, RTREAL, RTREAL},
        {470, RTSTR, RTSTR}, {480, RTENAME, RTENAME}, {481, RTENAME, RTENAME}, {482, RTNONE, RTNONE},
        {490, RTNONE, RTNONE}, {530, RTNONE, RTNONE}, {900, RTSTR, RTSTR},
        {950, RTNONE, RTNONE}, {999, RTSTR, RTSTR}, {5004, RBANGLE, RTREAL}, {5058, RBVOIDRUN, RTLONG},
        {5062, RBASTR, RTSTR}, {5061, RBINT64B, RTINT64}, {5007, RBHANDLE2, RTENAME}, {5014, RBVOID, RTNONE},
        {5099, 5099, RTNONE}, {-8, RTNONE, RTNONE}, {-9, RTNONE, RTNONE}, {5199, 5199, RTNONE},
        {5200, 5200, RTNONE}, {32767, 32767, RTNONE}, {-32768, RTNONE, RTNONE}, {1280, RTSHORT, RTSHORT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dxftypex(c.code), c.exact) << c.code;
        EXPECT_EQ(dxftypebasic(c.code), c.basic) << c.code;
    }
    // Repeated and alternating codes answer the same.
    EXPECT_EQ(dxftypex(280), RBSMALL);
    EXPECT_EQ(dxftypex(280), RBSMALL);
    EXPECT_EQ(dxftypebasic(5020), RTSTR);
}

TEST(ValueTypes, NamesAndPredicates)
{
    EXPECT_STREQ(dxftypename(5020), L"RTSTR");
    EXPECT_STREQ(dxftypename(290), L"RTSHORT");
    EXPECT_STREQ(dxftypename(505), L"");
    EXPECT_STREQ(dxftypename(5014), L"RTNONE");
    EXPECT_TRUE(dxfisgc(1071));
    EXPECT_TRUE(dxfisgc(5020));
    EXPECT_FALSE(dxfisgc(0));
    EXPECT_TRUE(dxfisvalidtype(5021));
    EXPECT_FALSE(dxfisvalidtype(5031));
    EXPECT_TRUE(dxfispoint(10, true));
    EXPECT_FALSE(dxfispoint(20, true));
    EXPECT_TRUE(dxfispoint(20, false));
    EXPECT_FALSE(dxfispoint(5020, false));
    EXPECT_EQ(dxfnumvalfields(250), 1);
    EXPECT_EQ(dxfnumvalfields(5014), 0);
    EXPECT_EQ(dxfnumvalfields(5095), -1);
    EXPECT_EQ(dxfnumvalfields(515), -1);
    EXPECT_EQ(dxfnumvalfields(5053), 1);
}

TEST(ValueTypes, GroupCodesReadFromText)
{
    struct Case {
        const char* text;
        bool ok;
        short code;
    } cases[] = {
        {"10", true, 10},        {"  0", true, 0},       {"1071 ", true, 1071}, {"\t-3\t", true, -3},
        {"00000000000010", true, 10}, {"32767", true, 32767}, {"-32768", true, -32768},
        // A number beyond 16 bits is refused, not wrapped ("65547" would read as 11).
        {"65547", false, 0},     {"32768", false, 0},    {"-32769", false, 0},  {"99999999999999999999", false, 0},
        // The whole text is the number.
        {"", false, 0},          {"  ", false, 0},       {"-", false, 0},       {"10a", false, 0},
        {"1 0", false, 0},       {"+10", false, 0},      {"10.0", false, 0},    {"0x10", false, 0},
        {"10\r", false, 0},     {"--1", false, 0},
    };
    for (const Case& c : cases) {
        short narrow = 777, wide = 777;
        const std::wstring w(c.text, c.text + strlen(c.text));
        EXPECT_EQ(c.ok, dxfparsegc(c.text, &narrow)) << c.text;
        EXPECT_EQ(c.ok, dxfparsegc(w.c_str(), &wide)) << c.text;
        EXPECT_EQ(c.ok ? c.code : 777, narrow) << c.text;
        EXPECT_EQ(c.ok ? c.code : 777, wide) << c.text;
    }
    // A length reads the text's start only.
    short code = 0;
    EXPECT_TRUE(dxfparsegc(L"10-2", &code, 2));
    EXPECT_EQ(10, code);
    EXPECT_FALSE(dxfparsegc("10-2", &code, 3));
    EXPECT_FALSE(dxfparsegc(static_cast<const char*>(nullptr), &code));
}

TEST(ValueTypes, HandleKinds)
{
    struct Case { short code; int occurrence; bool arbitrary; bool holds; IDFLAG kind; };
    const Case cases[] = {
        {5, 0, false, true, 0x61}, {5, 1, false, true, 0xE4}, {105, 0, false, true, 0x61},
        {325, 0, false, false, 0}, {325, 0, true, true, 0x84}, {330, 0, false, true, 0x04},
        {345, 0, false, true, 0x14}, {350, 0, false, true, 0x42}, {360, 0, false, true, 0x52},
        {375, 0, false, false, 0}, {390, 0, false, true, 0x234}, {410, 0, false, false, 0},
        {480, 0, false, true, 0x14}, {482, 0, false, false, 0}, {1005, 0, false, true, 0x24},
        {8, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        IDFLAG kind = -1;
        EXPECT_EQ(dxfisID(c.code, c.occurrence, &kind, c.arbitrary), c.holds) << c.code;
        EXPECT_EQ(kind, c.kind) << c.code;
    }
    EXPECT_EQ(dxfnID(L"2A"), 0x2Au);
    EXPECT_EQ(dxfnID(nullptr), 0u);
}

TEST(ValueTypes, CellDelimiters)
{
    const wchar_t* line = nullptr;
    EXPECT_STREQ(dxfcdelim(1, &line), L"\t");
    EXPECT_STREQ(line, L"\n");
    EXPECT_STREQ(dxfcdelim(5), L",");
    EXPECT_STREQ(dxfcdelim(100), L",");
    EXPECT_STREQ(dxfcdelim(10), L" ");
    EXPECT_STREQ(dxfcdelim(70), L",");
    Chain several(iads_buildlist(RTSTR, L"1,2", 0));
    EXPECT_TRUE(dxfisc(several, 70));
    EXPECT_FALSE(dxfisc(several, 1));
}

// A value in a cell's form holds no delimiter of its group and comes back whole; a text without the
// marks (every cell made before) is its own form.
TEST(ValueTypes, ValuesInACellsForm)
{
    const std::wstring mark(1, kDxfcDelimMark), esc(1, kDxfcEscape);
    struct Case {
        short code;
        std::wstring value, cell;
    } cases[] = {
        {100, L"INSERT,STDPART2D", L"INSERT" + mark + L"STDPART2D"},
        {1, L"a\tb\t", L"a" + mark + L"b" + mark},
        {1, L"a,b c", L"a,b c"},
        {40, L"1,5", L"1" + mark + L"5"},
        {10, L"1,2 3", L"1,2" + mark + L"3"},
        {1, mark + esc + L"x" + esc, esc + mark + esc + esc + L"x" + esc + esc},
        {1, L"", L""},
    };
    for (const Case& c : cases) {
        std::wstring cell(dxfcesclen(c.value.c_str(), c.value.size()), L'?');
        EXPECT_EQ(dxfcescape(cell.data(), c.value.c_str(), c.value.size(), c.code), cell.size());
        EXPECT_EQ(cell, c.cell) << c.code;
        EXPECT_EQ(cell.find(dxfcdelim(c.code)[0]), std::wstring::npos) << c.code;
        std::wstring back = cell;
        back.resize(dxfcunescape(back.data(), c.code));
        EXPECT_EQ(back, c.value) << c.code;
    }
    // The marks survive the text form of snapshot files and patch lines (UTF-8).
    const std::wstring text = L"INSERT" + mark + esc + esc;
    Chain cell(iads_buildlist(RTSTR, text.c_str(), 0));
    Chain back(sscanrb1(sprintrb1(cell).GetString(), "\n"));
    ASSERT_TRUE(back.rb && back->type == RTSTR);
    EXPECT_EQ(std::wstring(back->value.text), text);
    // A lone escape (not before a mark) stays as it is.
    std::wstring lone = L"a" + esc + L"b";
    EXPECT_EQ(dxfcunescape(lone.data(), 1), 3u);
    EXPECT_EQ(lone, L"a" + esc + L"b");
}

TEST(ValueTypes, AllocatorAndRecords)
{
    wchar_t* s = iads_strdup(L"abc");
    EXPECT_STREQ(iads_strredup(&s, L"xyz"), L"xyz");
    EXPECT_STREQ(s, L"xyz");
    EXPECT_EQ(iads_strredup(&s, nullptr), nullptr);
    EXPECT_STREQ(s, L"xyz");
    ifree(s);
    EXPECT_EQ(iads_strdup(nullptr), nullptr);
    EXPECT_EQ(iads_relrb(nullptr), RTNORM);

    resbuf* rb = iads_newrb(RTSTR);
    EXPECT_EQ(rb->next, nullptr);
    EXPECT_EQ(rb->value.text, nullptr);
    rb->value.text = iads_strdup(L"x");
    rbfreeval(rb, true);
    EXPECT_EQ(rb->type, RBVOID);
    EXPECT_EQ(rb->value.text, nullptr);
    rbrel(&rb);
    EXPECT_EQ(rb, nullptr);
}

// Blocks of every small size and beyond keep their bytes through growing and shrinking, come back
// zeroed from calloc after reuse, and are freed one by one in any order.
TEST(ValueTypes, AllocatorBlocksOfEverySize)
{
    std::vector<unsigned char*> blocks;
    for (size_t size = 0; size <= 300; ++size) {
        auto* b = static_cast<unsigned char*>(iads_malloc(size));
        ASSERT_NE(b, nullptr) << size;
        memset(b, static_cast<int>(size & 0xFF), size);
        blocks.push_back(b);
    }
    for (size_t size = 1; size <= 300; size += 7) {
        // Grow across size classes and into the heap, then shrink: the bytes that fit stay.
        unsigned char* b = blocks[size];
        size_t valid = size;
        for (size_t to : {size + 1, size * 2 + 40, size_t(600), size_t(3)}) {
            b = static_cast<unsigned char*>(iads_realloc(b, to));
            ASSERT_NE(b, nullptr) << size << "->" << to;
            valid = std::min(valid, to);
            for (size_t i = 0; i < valid; ++i)
                ASSERT_EQ(b[i], static_cast<unsigned char>(size & 0xFF)) << size << "->" << to;
        }
        blocks[size] = b;
    }
    for (size_t i = blocks.size(); i-- > 0;)
        if (i % 2)
            ifree(blocks[i]);
    for (size_t i = 0; i < blocks.size(); i += 2)
        ifree(blocks[i]);
    for (size_t size : {size_t(1), size_t(24), size_t(40), size_t(200), size_t(256)}) {
        auto* b = static_cast<unsigned char*>(iads_calloc(size));
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(b[i], 0) << size;
        ifree(b);
    }
    EXPECT_EQ(iads_realloc(iads_malloc(16), 0), nullptr);
    ifree(nullptr);
}

// Records made and freed on several threads at once stay whole (the pool is shared by every thread).
TEST(ValueTypes, AllocatorAcrossThreads)
{
    std::atomic<int> bad{0};
    auto work = [&bad](int seed) {
        std::vector<resbuf*> kept;
        for (int i = 0; i < 20000; ++i) {
            resbuf* rb = iads_newrb(RTLONG);
            rb->value.i32 = seed * 100000 + i;
            kept.push_back(rb);
            if (i % 3 == 2) { // free some early, from the middle
                resbuf* old = kept[kept.size() / 2];
                kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(kept.size() / 2));
                iads_relrb(old);
            }
        }
        for (resbuf* rb : kept)
            if (rb->type != RTLONG || rb->value.i32 / 100000 != seed)
                ++bad;
        for (resbuf* rb : kept)
            iads_relrb(rb);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t)
        threads.emplace_back(work, t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

namespace {

// A run with KV_VALUE_HEAP set has no pool: every block of every module comes from the C heap.
bool heapRun()
{
    wchar_t value[8];
    DWORD n = GetEnvironmentVariableW(L"KV_VALUE_HEAP", value, 8);
    return n > 0 && n < 8 && wcscmp(value, L"0") != 0;
}

// Whether a block comes from the C run-time heap; a guarded block lies behind its header. (Only that
// heap is asked: Wine warns of a block that a heap is asked about and does not hold.)
bool inAHeap(const void* block)
{
    if (kvguard::active())
        block = kvguard::heapBlockOf(block);
    return HeapValidate(reinterpret_cast<HANDLE>(_get_heap_handle()), 0, block) != 0;
}

// korvane.dll's allocator and free, which its pool serves; both null where the library cannot be had.
struct CoreBlocks {
    void* (*malloc)(size_t, const char*, int) = nullptr;
    void (*free)(void*) = nullptr;
};

CoreBlocks coreBlocks()
{
    CoreBlocks core;
    HMODULE module = LoadLibraryW(L"korvane.dll");
    if (!module)
        return core;
    core.malloc = kvtest::procAddress<void* (*)(size_t, const char*, int)>(module, "_Z11iads_mallocyPKci");
    core.free = kvtest::procAddress<void (*)(void*)>(module, "_Z5ifreePv");
    return core;
}

} // namespace

// This program compiles the value model in on the C run-time heap, as the AutoCAD modules do; the
// core library has its own pooled copy. Records and texts made by either copy are freed by the
// other: this copy's blocks go back to the heap, the pool's to the pool.
TEST(ValueTypes, AllocatorSharedWithTheCoreLibrary)
{
    HMODULE core = LoadLibraryW(L"korvane.dll");
    ASSERT_NE(core, nullptr) << GetLastError();
    auto coreNewrb = kvtest::procAddress<resbuf* (*)(short, const char*, int)>(core, "_Z10iads_newrbsPKci");
    auto coreStrdup = kvtest::procAddress<wchar_t* (*)(const wchar_t*)>(core, "_Z11iads_strdupPKw");
    auto coreRelrb = kvtest::procAddress<int (*)(resbuf*)>(core, "_Z10iads_relrbP6resbuf");
    ASSERT_TRUE(coreNewrb && coreStrdup && coreRelrb);
    for (int i = 0; i < 1000; ++i) {
        resbuf* theirs = coreNewrb(RTSTR, nullptr, 0);
        theirs->value.text = coreStrdup(L"made by the core library");
        iads_relrb(theirs);
        resbuf* ours = iads_newrb(RTSTR);
        ours->value.text = iads_strdup(L"made here");
        ASSERT_TRUE(inAHeap(ours) && inAHeap(ours->value.text));
        coreRelrb(ours);
    }
    // A pool block freed here is handed out by the pool again.
    resbuf* a = coreNewrb(RTLONG, nullptr, 0);
    EXPECT_EQ(inAHeap(a), heapRun());
    iads_relrb(a);
    resbuf* b = coreNewrb(RTLONG, nullptr, 0);
    if (!heapRun()) {
        EXPECT_EQ(a, b);
    }
    coreRelrb(b);
}

// Each thread allocates from a lane of its own. Blocks freed by one thread serve another once that
// one's fresh memory runs out, instead of the pool cutting new slabs; blocks freed across threads
// while all of them work keep their contents.
TEST(ValueTypes, PoolLanesShareFreedBlocksAcrossThreads)
{
    if (heapRun())
        GTEST_SKIP() << "this run has no pool";
    const CoreBlocks core = coreBlocks();
    ASSERT_TRUE(core.malloc && core.free) << GetLastError();
    const int count = 20000, perSlab = 65536 / 40;
    std::set<void*> freed;
    std::thread([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < count; ++i)
            blocks.push_back(core.malloc(40, nullptr, 0));
        for (void* b : blocks) {
            freed.insert(b);
            core.free(b);
        }
    }).join();
    std::vector<void*> again;
    std::thread([&] {
        for (int i = 0; i < count; ++i)
            again.push_back(core.malloc(40, nullptr, 0));
    }).join();
    int reused = 0;
    for (void* b : again)
        reused += freed.count(b) ? 1 : 0;
    EXPECT_GE(reused, count - 2 * perSlab);
    for (void* b : again)
        core.free(b);

    // Four threads pass their blocks on: each frees the blocks the next one made while it makes new
    // ones, and every block keeps what its maker wrote until it is freed.
    std::vector<std::vector<unsigned*>> made(4);
    std::atomic<int> bad{0};
    auto fill = [&](int tag, std::vector<unsigned*>& into) {
        for (int i = 0; i < 5000; ++i) {
            unsigned* b = static_cast<unsigned*>(core.malloc(40, nullptr, 0));
            for (int w = 0; w < 10; ++w)
                b[w] = unsigned(tag * 1000000 + i);
            into.push_back(b);
        }
    };
    auto check = [&](int tag, const std::vector<unsigned*>& blocks) {
        for (size_t i = 0; i < blocks.size(); ++i)
            for (int w = 0; w < 10; ++w)
                if (blocks[i][w] != unsigned(tag * 1000000 + int(i)))
                    ++bad;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(fill, t, std::ref(made[size_t(t)]));
    for (std::thread& t : threads)
        t.join();
    threads.clear();
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const std::vector<unsigned*>& theirs = made[size_t((t + 1) % 4)];
            check((t + 1) % 4, theirs);
            std::vector<unsigned*> mine;
            for (size_t i = 0; i < theirs.size(); i += 100) {
                for (size_t j = i; j < i + 100 && j < theirs.size(); ++j)
                    core.free(theirs[j]);
                for (int k = 0; k < 100; ++k) {
                    unsigned* b = static_cast<unsigned*>(core.malloc(40, nullptr, 0));
                    for (int w = 0; w < 10; ++w)
                        b[w] = unsigned((t + 10) * 1000000 + int(mine.size()));
                    mine.push_back(b);
                }
            }
            check(t + 10, mine);
            for (unsigned* b : mine)
                core.free(b);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

// Two threads that allocate at once never share a lane, even when their thread ids meet modulo the
// lane count: blocks they take in turn come from slabs of their own.
TEST(ValueTypes, PoolLanesOfThreadsWorkingAtOnceAreTheirOwn)
{
    if (heapRun())
        GTEST_SKIP() << "this run has no pool";
    const CoreBlocks core = coreBlocks();
    ASSERT_TRUE(core.malloc && core.free) << GetLastError();
    // A partner whose thread id meets this thread's modulo 32; the others wait, so ids move on.
    const DWORD mine = GetCurrentThreadId();
    std::atomic<bool> release{false};
    std::atomic<int> turn{0};
    const int count = 2000;
    std::vector<char*> ours, theirs;
    auto take = [&](std::vector<char*>& into, int side) {
        for (int i = 0; i < count; ++i) {
            while (turn.load() % 2 != side)
                std::this_thread::yield();
            into.push_back(static_cast<char*>(core.malloc(250, nullptr, 0)));
            ++turn;
        }
    };
    std::vector<std::thread> waiting;
    std::atomic<int> found{-1};
    for (int i = 0; i < 64 && found.load() < 0; ++i) {
        std::atomic<int> decided{0};
        waiting.emplace_back([&, i] {
            if ((GetCurrentThreadId() ^ mine) % 32 != 0) {
                decided = 1;
                while (!release.load())
                    std::this_thread::yield();
                return;
            }
            found = i;
            decided = 1;
            take(theirs, 1);
        });
        while (!decided.load())
            std::this_thread::yield();
    }
    if (found.load() >= 0)
        take(ours, 0);
    release = true;
    for (std::thread& t : waiting)
        t.join();
    if (found.load() < 0)
        GTEST_SKIP() << "no thread id met this thread's";
    auto slabs = [](const std::vector<char*>& blocks) {
        std::set<uintptr_t> s;
        for (char* b : blocks)
            s.insert(reinterpret_cast<uintptr_t>(b) >> 16);
        return s;
    };
    const std::set<uintptr_t> a = slabs(ours), b = slabs(theirs);
    int shared = 0;
    for (uintptr_t slab : a)
        shared += b.count(slab) ? 1 : 0;
    EXPECT_LE(shared, 2) << "of " << a.size() << " slabs";
    for (char* p : ours)
        core.free(p);
    for (char* p : theirs)
        core.free(p);
}

// A run's blocks (kvarena) are freed one by one, by either copy of ifree. Their slab goes back to the
// pool only when the last of them is freed and the run has moved on: a block still held keeps its
// slab and its bytes, and a slab handed out again comes zeroed block by block. Without a pool they
// are ordinary heap blocks.
TEST(ValueTypes, RunSlabsGoBackOnlyWhenEveryBlockIsFreed)
{
    HMODULE core = LoadLibraryW(L"korvane.dll");
    ASSERT_NE(core, nullptr) << GetLastError();
    auto runAlloc = kvtest::procAddress<void* (*)(kvarena*, size_t)>(core, "_Z16iads_arenacallocP7kvarenay");
    auto runEnd = kvtest::procAddress<void (*)(kvarena*)>(core, "_Z13iads_arenaendP7kvarena");
    auto coreFree = kvtest::procAddress<void (*)(void*)>(core, "_Z5ifreePv");
    ASSERT_TRUE(runAlloc && runEnd && coreFree);
    auto slabOf = [](const void* p) { return reinterpret_cast<uintptr_t>(p) & ~static_cast<uintptr_t>(0xFFFF); };
    kvarena first;
    std::vector<unsigned char*> blocks;
    do {
        blocks.push_back(static_cast<unsigned char*>(runAlloc(&first, 24)));
        ASSERT_NE(blocks.back(), nullptr);
        memset(blocks.back(), 0xA5, 24);
    } while (heapRun() ? blocks.size() < 100 : slabOf(blocks.back()) == slabOf(blocks.front()));
    if (heapRun()) {
        EXPECT_TRUE(inAHeap(blocks.front()));
        for (unsigned char* b : blocks)
            ifree(b);
        runEnd(&first);
        return;
    }
    // One block of the first slab stays; the others go, half through each copy.
    unsigned char* kept = blocks[5];
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i] != kept)
            (i % 2 ? coreFree : ifree)(blocks[i]);
    runEnd(&first);
    kvarena second;
    std::vector<void*> others;
    for (int i = 0; i < 5000; ++i) {
        unsigned char* b = static_cast<unsigned char*>(runAlloc(&second, 40));
        others.push_back(b);
        ASSERT_NE(slabOf(b), slabOf(kept));
        memset(b, 0x5A, 40);
    }
    for (int i = 0; i < 24; ++i)
        ASSERT_EQ(kept[i], 0xA5);
    // A run block grown moves out with its bytes.
    kept = static_cast<unsigned char*>(iads_realloc(kept, 300));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept[0], 0xA5);
    EXPECT_EQ(kept[23], 0xA5);
    ifree(kept);
    // The first slab is free now, and the next slab a run takes.
    runEnd(&second);
    kvarena third;
    unsigned char* again = static_cast<unsigned char*>(runAlloc(&third, 64));
    EXPECT_EQ(slabOf(again), slabOf(blocks.front()));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(again[i], 0);
    coreFree(again);
    runEnd(&third);
    for (void* b : others)
        ifree(b);
}

// Run blocks freed through a batch keep their slab until the batch moves on or ends; a block that is
// no run block (here a pooled record) is freed at once.
TEST(ValueTypes, RunBlocksFreedInABatchGiveTheirSlabBackWhenTheBatchEnds)
{
    HMODULE core = LoadLibraryW(L"korvane.dll");
    ASSERT_NE(core, nullptr) << GetLastError();
    auto runAlloc = kvtest::procAddress<void* (*)(kvarena*, size_t)>(core, "_Z16iads_arenacallocP7kvarenay");
    auto runEnd = kvtest::procAddress<void (*)(kvarena*)>(core, "_Z13iads_arenaendP7kvarena");
    auto runFree = kvtest::procAddress<void (*)(kvrunfree*, void*)>(core, "_Z12iads_runfreeP9kvrunfreePv");
    auto runFreeEnd = kvtest::procAddress<void (*)(kvrunfree*)>(core, "_Z15iads_runfreeendP9kvrunfree");
    auto coreNewrb = kvtest::procAddress<resbuf* (*)(short, const char*, int)>(core, "_Z10iads_newrbsPKci");
    ASSERT_TRUE(runAlloc && runEnd && runFree && runFreeEnd && coreNewrb);
    auto slabOf = [](const void* p) { return reinterpret_cast<uintptr_t>(p) & ~static_cast<uintptr_t>(0xFFFF); };
    kvarena run;
    std::vector<void*> blocks;
    do
        blocks.push_back(runAlloc(&run, 24));
    while (heapRun() ? blocks.size() < 100 : slabOf(blocks.back()) == slabOf(blocks.front()));
    runEnd(&run);
    kvrunfree batch;
    for (void* b : blocks)
        runFree(&batch, b);
    runFree(&batch, coreNewrb(RTSHORT, nullptr, 0));
    if (!heapRun()) {
        kvarena before;
        void* taken = runAlloc(&before, 24);
        EXPECT_NE(slabOf(taken), slabOf(blocks.back())) << "the batch still holds that slab";
        runFreeEnd(&batch);
        kvarena after;
        void* again = runAlloc(&after, 24);
        EXPECT_EQ(slabOf(again), slabOf(blocks.back())) << "the slab given back is the next one a run takes";
        ifree(again);
        ifree(taken);
        runEnd(&after);
        runEnd(&before);
    }
    runFreeEnd(&batch);
}

// Once a pool serves the process it cannot be switched off: either copy answers false and the pool
// stays in use. (The fuzz check switches it off first thing and checks where blocks then come from.)
TEST(ValueTypes, PoolOffRefusedOnceThePoolServes)
{
    if (heapRun())
        GTEST_SKIP() << "this run has no pool";
    HMODULE core = LoadLibraryW(L"korvane.dll");
    ASSERT_NE(core, nullptr) << GetLastError();
    auto coreNewrb = kvtest::procAddress<resbuf* (*)(short, const char*, int)>(core, "_Z10iads_newrbsPKci");
    auto coreRelrb = kvtest::procAddress<int (*)(resbuf*)>(core, "_Z10iads_relrbP6resbuf");
    auto coreOff = kvtest::procAddress<bool (*)()>(core, "_Z12iads_pooloffv");
    ASSERT_TRUE(coreNewrb && coreRelrb && coreOff);
    resbuf* first = coreNewrb(RTLONG, nullptr, 0);
    EXPECT_FALSE(iads_pooloff());
    EXPECT_FALSE(coreOff());
    coreRelrb(first);
    resbuf* again = coreNewrb(RTLONG, nullptr, 0);
    EXPECT_EQ(again, first);
    coreRelrb(again);
}

TEST(ValueTypes, BuilderCases)
{
    Chain texts(iads_buildlist(RTSTR, nullptr, RBWSTR, nullptr, 0));
    ASSERT_EQ(types(texts), (std::vector<int>{RTSTR, RBWSTR}));
    EXPECT_STREQ(texts->value.text, L"");
    EXPECT_EQ(texts->next->value.text, nullptr);

    double pt[3] = {1, 2, 3};
    Chain line(iads_buildlist(RTDXF0, L"LINE", 10, pt, RTNONE));
    ASSERT_EQ(types(line), (std::vector<int>{0, 10}));
    EXPECT_STREQ(line->value.text, L"LINE");
    EXPECT_EQ(line->next->value.point[2], 3.0);
    EXPECT_EQ(iads_lastrb(), line->next);

    std::vector<char> bytes(40000, 'x');
    Chain bin(iads_buildlist(RTBINARY, 40000, bytes.data(), 0));
    EXPECT_EQ(bin->value.bin.len, 40000);
    EXPECT_EQ(static_cast<unsigned short>(bin->value.bin.clen), 0xFFFF);
    Chain small(iads_buildlist(310, 3, "\x01\xAB\xFF", 0));
    EXPECT_EQ(small->value.bin.clen, 3);

    Chain numbers(iads_buildlist(RTREAL, 2.5, RTSHORT, 70000, RTLONG, 70000, RTINT64, 5000000000LL,
                                 RTFLOAT, 0.1, RBSMALL, -1, RBATEXT, "0123456789012345678901234567", 0));
    ASSERT_EQ(rblen(numbers), 7);
    resbuf* r = numbers;
    EXPECT_EQ(r->value.real, 2.5);
    EXPECT_EQ((r = r->next)->value.i16, static_cast<short>(70000));
    EXPECT_EQ((r = r->next)->value.i32, 70000);
    EXPECT_EQ((r = r->next)->value.i64, 5000000000LL);
    EXPECT_EQ((r = r->next)->value.f32, 0.1f);
    EXPECT_EQ((r = r->next)->value.i16, -1);
    EXPECT_EQ(memcmp((r = r->next)->value.atext, "012345678901234567890123", 24), 0);

    EXPECT_EQ(iads_buildlist(RTSTR, L"a", RBHANDLE2, 5LL, 0), nullptr);
    EXPECT_EQ(iads_buildlist(RBCHAIN, nullptr, 0), nullptr);
    EXPECT_EQ(iads_buildlist(RTNONE), nullptr);
    EXPECT_EQ(iads_buildlist(0), nullptr);
    Chain none(iads_buildlist(250, RBVOID, RBNIL, 0));
    EXPECT_EQ(types(none), (std::vector<int>{250, RBVOID, RBNIL}));
}

// Each value must be of the type its code reads: a real where an integer is read or the reverse, an
// int where 64 bits are read, text of the other width, or a list without its end code as the last
// argument makes no chain.
TEST(ValueTypes, BuilderRefusesValuesOfAnotherType)
{
    double pt[3] = {1, 2, 3};
    const resbuf* refused[] = {
        iads_buildlist(RTSHORT, 1.5, 0),  iads_buildlist(70, 2.0, 0),       iads_buildlist(RTREAL, 1, 0),
        iads_buildlist(40, 3, 0),         iads_buildlist(RTINT64, 5, 0),    iads_buildlist(RTLONG, 5LL, 0),
        iads_buildlist(RTFLOAT, 1, 0),    iads_buildlist(RTSTR, "ab", 0),   iads_buildlist(RBASTR, L"ab", 0),
        iads_buildlist(10, 1.0, 0),       iads_buildlist(RTREAL, pt, 0),    iads_buildlist(310, 3, 0),
        iads_buildlist(RTSHORT, 1),       iads_buildlist(RTSHORT, 1, 0, 8), iads_buildlist(RTSHORT, 1, RTREAL),
    };
    for (size_t i = 0; i < std::size(refused); ++i)
        EXPECT_EQ(refused[i], nullptr) << "case " << i;
    Chain fits(iads_buildlist(RTSHORT, 1, 70, short(2), RTREAL, 1.0, 40, 3.0f, RTINT64, 5LL, RTLONG, 5, 10, pt, 0));
    ASSERT_EQ(rblen(fits), 7);
    EXPECT_EQ(fits->next->next->next->value.real, 3.0);
}

TEST(ValueTypes, BuilderNarrowTextUsesAnsiCodePage)
{
    Chain t(iads_buildlist(RBASTR, "abc", RBASTR, nullptr, 0));
    EXPECT_STREQ(t->value.text, L"abc");
    EXPECT_EQ(t->next->value.text, nullptr);
}
