// The allocator's guard mode (KV_VALUE_GUARD, as the heap-checked run sets it): each planted fault
// runs in a child process of this program with the guard on and must be reported there, with the
// block's size, and fail the child; a clean run of the same calls reports nothing.
#include <gtest/gtest.h>
#include "TestSupport.h"
#include "ValuesSupport.h"
#include "rbguard.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The core library's own copy of ifree (pooled, or guarded as this one when the pool is off): the
// blocks cross the module boundary as values do.
void coreFree(void* block)
{
    static auto fn = kvtest::procAddress<void (*)(void*)>(LoadLibraryW(L"korvane.dll"), "_Z5ifreePv");
    ASSERT_NE(fn, nullptr);
    fn(block);
}

// Sets an environment variable for the children started while it lives.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const wchar_t* value) : m_name(name)
    {
        wchar_t old[64];
        DWORD n = GetEnvironmentVariableW(name, old, 64);
        m_had = n > 0 && n < 64;
        if (m_had)
            m_old = old;
        SetEnvironmentVariableW(name, value);
    }
    ~ScopedEnv() { SetEnvironmentVariableW(m_name, m_had ? m_old.c_str() : nullptr); }

private:
    const wchar_t* m_name;
    std::wstring m_old;
    bool m_had = false;
};

// Runs one of the planted tests below in a child with the guard on; its exit code and its output.
int runPlanted(const char* name, std::string* output)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring filter(name, name + strlen(name));
    ScopedEnv heap(L"KV_VALUE_HEAP", L"1"), guard(L"KV_VALUE_GUARD", L"1");
    // Wine's own heap lines about the planted damage are not this program's: they would fail the
    // heap-checked run, which looks for them in every program's output.
    ScopedEnv quiet(L"WINEDEBUG", L"-all");
    int code = kvtest::runProgram(L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests "
                                  L"--gtest_filter=DISABLED_GuardPlanted." + filter, output, true);
    return code;
}

} // namespace

// ---- Planted faults: run only as children of GuardMode.ReportsEachPlantedFault ----

TEST(DISABLED_GuardPlanted, Clean)
{
    char* block = static_cast<char*>(iads_malloc(5));
    ASSERT_TRUE(kvguard::active()); // decided by the first allocation
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    memcpy(block, "abcde", 5);
    block = static_cast<char*>(iads_realloc(block, 300));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(memcmp(block, "abcde", 5), 0);
    memset(block, 'x', 300);
    coreFree(block);
    resbuf* rb = iads_newrb(RTSTR);
    rb->value.text = iads_strdup(L"made here, freed by the core library");
    EXPECT_EQ(rb->next, nullptr); // zeroed
    iads_relrb(rb);
    EXPECT_EQ(iads_realloc(iads_malloc(8), 0), nullptr);
    EXPECT_EQ(kvguard::faults(), 0);
}

TEST(DISABLED_GuardPlanted, OverrunByOne)
{
    char* text = static_cast<char*>(iads_malloc(5));
    memcpy(text, "abcde", 5);
    text[5] = 0; // the terminator nobody made room for
    coreFree(text);
}

TEST(DISABLED_GuardPlanted, Overrun64)
{
    char* block = static_cast<char*>(iads_malloc(40));
    char past[64];
    memcpy(past, block + 40, 64); // the heap's next block, mended once the fault is seen
    memset(block + 40, 'x', 64);
    ifree(block);
    memcpy(block + 40, past, 64);
}

TEST(DISABLED_GuardPlanted, DoubleFree)
{
    wchar_t* text = iads_strdup(L"twice");
    ifree(text);
    coreFree(text);
}

TEST(DISABLED_GuardPlanted, ForeignBlock)
{
    void* block = malloc(40);
    ifree(block);
    free(block);
}

TEST(DISABLED_GuardPlanted, InsideAValue)
{
    char* block = static_cast<char*>(iads_malloc(64));
    coreFree(block + 16);
    ifree(block);
}

TEST(DISABLED_GuardPlanted, WrittenAfterFree)
{
    char* block = static_cast<char*>(iads_malloc(24));
    ifree(block);
    block[3] = 'x';
    for (int i = 0; i < 5000; ++i) // through the quarantine, whose end checks it
        ifree(iads_malloc(8));
}

// ---- The parent ----

TEST(GuardMode, ReportsEachPlantedFault)
{
    struct Case { const char* name; const char* message; };
    const Case cases[] = {
        {"OverrunByOne", "overrun of a block of 5 bytes, written up to 1 past its end"},
        {"Overrun64", "overrun of a block of 40 bytes, written up to 16 or more past its end"},
        {"DoubleFree", "a block of 12 bytes freed already (double free)"},
        {"ForeignBlock", "which the value allocator did not give out"},
        {"InsideAValue", "which the value allocator did not give out"},
        {"WrittenAfterFree", "of 24 bytes written after it was freed (at byte 3)"},
    };
    for (const Case& c : cases) {
        std::string output;
        int code = runPlanted(c.name, &output);
        EXPECT_NE(code, 0) << c.name << "\n" << output;
        size_t line = output.find("value block fault: ");
        EXPECT_NE(output.find(c.message, line), std::string::npos) << c.name << "\n" << output;
        EXPECT_NE(output.find(std::string("VALUE BLOCK FAULTS: 1 during DISABLED_GuardPlanted.") + c.name),
                  std::string::npos) << output;
    }
}

TEST(GuardMode, CleanUseReportsNothing)
{
    std::string output;
    EXPECT_EQ(runPlanted("Clean", &output), 0) << output;
    EXPECT_EQ(output.find("value block fault"), std::string::npos) << output;
}
