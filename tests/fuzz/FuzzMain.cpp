// fuzz_check: mutated inputs through the DXF reader, the patch reader, the merge and the archive form
// of row tables, in process, with the heap validated after each input, a time limit and a memory
// bound per input (see README.md beside this file).
//
//   fuzz_check [--target dxf|patch|merge|archive|settings|acaddxf|acaddwg|script|blocks|package|griddoc|conflicts|reply|paste|all] [--seed N] [--count N] [--first I] [--verbose]
//              [--dump] [--no-occurrences] [--no-long-lines]
// --dump writes the inputs to build/fuzz-failures/ instead of running them; --no-occurrences makes no
// huge occurrence numbers ("62-100000000") and --no-long-lines no lines past 1,024 characters, to
// reach past the faults those inputs meet while they are open.
//   fuzz_check --target NAME --replay FILE [--base DRAWING]   (merge: the base, else the demo's)
//
// Inputs 0 .. seeds-1 of a target are its seeds as they are; every later input is a mutation made
// from the seed number and the input's number alone, so --seed N --first I --count 1 makes input I
// again. Exit code 0 when every input passed, 1 at the first failure (the input is saved under
// build/fuzz-failures/ and the command that reproduces it printed), 2 for a usage or set-up error.
#include "CiMoxelAgent.h"
#include "DxfFileAgent.h"
#include "Guard.h"
#include "Mutator.h"
#include "Targets.h"
#include "kvmodal.h"
#include "rb.h"
#include "rbguard.h"

#include <windows.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

using namespace kvfuzz;

namespace {

struct Options {
    std::string target = "all";
    uint64_t seed = 1;
    long count = 2000;
    long first = 0;
    std::wstring replay, base;
    unsigned seconds = 5;
    bool verbose = false;
    bool dump = false;          // write the inputs instead of running them
    MutationKinds kinds;        // what mutations may make
    std::wstring failures;      // where inputs are saved
};

bool parse(int argc, wchar_t** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--verbose" || a == L"--dump") {
            (a == L"--dump" ? o->dump : o->verbose) = true;
            continue;
        }
        if (a == L"--no-occurrences" || a == L"--no-long-lines") {
            (a == L"--no-occurrences" ? o->kinds.occurrences : o->kinds.longLines) = false;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        std::wstring v = argv[++i];
        if (a == L"--target")
            o->target = std::string(v.begin(), v.end());
        else if (a == L"--seed")
            o->seed = _wcstoui64(v.c_str(), nullptr, 10);
        else if (a == L"--count")
            o->count = wcstol(v.c_str(), nullptr, 10);
        else if (a == L"--first")
            o->first = wcstol(v.c_str(), nullptr, 10);
        else if (a == L"--replay")
            o->replay = v;
        else if (a == L"--base")
            o->base = v;
        else if (a == L"--seconds")
            o->seconds = static_cast<unsigned>(wcstoul(v.c_str(), nullptr, 10));
        else
            return false;
    }
    return o->count >= 0 && o->first >= 0 && o->seconds > 0;
}

std::wstring withSlash(std::wstring path)
{
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

// The source tree from KV_SOURCE_DIR (set by tools/wine-run), else two folders above the program.
std::wstring exeFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

Folders folders()
{
    Folders f;
    wchar_t buf[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"KV_SOURCE_DIR", buf, MAX_PATH);
    std::wstring source = n && n < MAX_PATH ? std::wstring(buf) : exeFolder() + L"..\\..\\";
    wchar_t full[MAX_PATH];
    GetFullPathNameW(source.c_str(), MAX_PATH, full, nullptr);
    f.source = withSlash(full);
    GetFullPathNameW((f.source + L"..\\shared\\").c_str(), MAX_PATH, full, nullptr);
    f.shared = full;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    f.work = withSlash(temp) + L"kvfuzz-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(f.work.c_str(), nullptr);
    return f;
}

// The seeds' folders must all be there: a target left without seeds would pass on nothing.
bool hasTestData(const Folders& f)
{
    bool all = true;
    for (const std::wstring& folder : {f.source + L"tests\\fuzz\\corpus\\", f.shared + L"dxf-samples\\",
                                       f.shared + L"fuzz-repro\\"})
        if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
            fprintf(stderr, "fuzz: missing test data: %ls\n", folder.c_str());
            all = false;
        }
    return all;
}

void removeWork(const Folders& f)
{
    for (const wchar_t* name : {L"input.dxf", L"input.dwp"})
        DeleteFileW((f.work + name).c_str());
    RemoveDirectoryW(f.work.c_str());
}

// Engine messages and questions would flood the output: they are dropped, questions answered with
// their default.
void quietEngine()
{
    CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t*, bool, bool, bool, bool, bool) {};
    KvModal::SetBatch(true);
}

// Runs one input under the guard; a failure ends the process.
uint64_t runInput(Target& t, const Seed& seed, const std::string& input, uint64_t seedNumber, long iteration)
{
    beginInput(t.name(), t.extension(), seedNumber, iteration, input, t.replayArgs(seed));
    std::string why;
    try {
        why = t.run(input, seed);
    } catch (CException* e) {
        why = std::string("exception escaped the reader: ") + e->GetRuntimeClass()->m_lpszClassName;
        e->Delete();
    } catch (const std::exception& e) {
        why = std::string("exception escaped the reader: ") + e.what();
    } catch (...) {
        why = "exception of unknown type escaped the reader";
    }
    uint64_t peak = endInput();
    KvModal::ClearRecords();
    if (!why.empty())
        failInput(why.c_str());
    return peak;
}

// The input of an iteration: a seed as it is, or a mutation of a mutable seed.
std::string inputOf(const Target& t, const Options& o, long i, const Seed** from)
{
    if (i < static_cast<long>(t.seeds.size())) {
        *from = &t.seeds[static_cast<size_t>(i)];
        return (*from)->bytes;
    }
    std::vector<const Seed*> pool;
    std::vector<const std::string*> others;
    for (const Seed& s : t.seeds)
        if (s.mutated) {
            pool.push_back(&s);
            others.push_back(&s.bytes);
        }
    Random random = inputRandom(o.seed, t.name(), i);
    *from = pool[random.below(pool.size())];
    return mutate((*from)->bytes, others, random, 2 * (*from)->bytes.size() + (256u << 10), o.kinds);
}

void writeInput(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD n = 0;
    if (file != INVALID_HANDLE_VALUE) {
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
        CloseHandle(file);
    }
    printf("%ls: %s\n", path.c_str(), n == bytes.size() ? "written" : "NOT written");
}

int fuzz(Target& t, const Options& o)
{
    uint64_t peak = 0;
    long end = o.first + o.count;
    for (long i = o.first; i < end; ++i) {
        const Seed* from = nullptr;
        std::string input = inputOf(t, o, i, &from);
        if (o.dump) {
            wchar_t name[64];
            _snwprintf(name, 63, L"%hs-s%llu-i%ld", t.name(), static_cast<unsigned long long>(o.seed), i);
            name[63] = 0;
            writeInput(o.failures + name + t.extension(), input);
            continue;
        }
        ULONGLONG start = GetTickCount64();
        uint64_t p = runInput(t, *from, input, o.seed, i);
        peak = p > peak ? p : peak;
        if (o.verbose)
            printf("  input %ld: %llu bytes, %llu ms, memory +%.1f MB\n", i, static_cast<unsigned long long>(input.size()),
                   GetTickCount64() - start, p / 1048576.0);
        if ((i + 1 - o.first) % 500 == 0) {
            printf("  %s: %ld inputs\n", t.name(), i + 1 - o.first);
            fflush(stdout);
        }
    }
    printf("fuzz %s: inputs %ld to %ld of seed %llu passed (%d seeds as they are first; largest memory "
           "growth %.1f MB)\n",
           t.name(), o.first, end - 1, static_cast<unsigned long long>(o.seed), static_cast<int>(t.seeds.size()),
           peak / 1048576.0);
    fflush(stdout);
    return 0;
}

int replay(Target& t, const Options& o)
{
    static std::string input; // the guard saves it again on failure
    HANDLE file = CreateFileW(o.replay.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "fuzz: cannot read %ls\n", o.replay.c_str());
        return 2;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    input.resize(static_cast<size_t>(size.QuadPart));
    DWORD n = 0;
    ReadFile(file, input.data(), static_cast<DWORD>(input.size()), &n, nullptr);
    CloseHandle(file);
    Seed seed = t.seeds.front();
    if (!o.base.empty())
        seed.base = o.base;
    ULONGLONG start = GetTickCount64();
    uint64_t peak = runInput(t, seed, input, 0, -1);
    printf("fuzz %s: replay of %ls passed (%llu ms, memory +%.1f MB)\n", t.name(), o.replay.c_str(),
           GetTickCount64() - start, peak / 1048576.0);
    return 0;
}

// Whether a small value block now comes from the C run-time heap, where the checks see it. (Only that
// heap is asked: Wine warns of a block that a heap is asked about and does not hold.)
bool smallBlocksFromTheHeap()
{
    void* block = iads_malloc(16);
    const void* start = kvguard::active() ? kvguard::heapBlockOf(block) : block; // behind its header
    bool found = HeapValidate(reinterpret_cast<HANDLE>(_get_heap_handle()), 0, start) != 0;
    ifree(block);
    return found;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Before any value is allocated: pool blocks would hide overruns from the heap checks.
    if (!iads_pooloff() || !smallBlocksFromTheHeap()) {
        fprintf(stderr, "fuzz: the value pool could not be switched off (it was made before)\n");
        return 2;
    }
    Options o;
    if (!parse(argc, argv, &o)) {
        fprintf(stderr, "usage: fuzz_check [--target dxf|patch|merge|archive|settings|acaddxf|acaddwg|script|blocks|package|griddoc|conflicts|reply|paste|all] [--seed N] [--count N] "
                        "[--first I] [--seconds S] [--verbose] [--dump] [--no-occurrences] [--no-long-lines] | --target NAME --replay FILE [--base DRAWING]\n");
        return 2;
    }
    // The first line at once: the test runner tells a program that Wine could not start by its
    // silence, and starts it once more.
    printf("fuzz %s: seed %llu\n", o.target.c_str(), static_cast<unsigned long long>(o.seed));
    fflush(stdout);
    Limits limits;
    // The guarded allocator and Wine's heap checks of the heap-checked run make each input some
    // tens of times slower; the limit is there for hangs.
    limits.seconds = kvguard::active() ? o.seconds * 20 : o.seconds;
    wchar_t failures[MAX_PATH];
    GetFullPathNameW((exeFolder() + L"..\\fuzz-failures\\").c_str(), MAX_PATH, failures, nullptr);
    installGuard(failures, limits);
    o.failures = failures;
    quietEngine();
    DxfFileAgent agent; // the engine's drawing agent for this run
    Folders f = folders();
    if (!hasTestData(f)) {
        removeWork(f);
        return 2;
    }
    int result = 0;
    for (const std::string& name : targetNames()) {
        if (o.target != "all" && o.target != name)
            continue;
        std::unique_ptr<Target> t = makeTarget(name);
        if (!t->prepare(f)) {
            result = 2;
            break;
        }
        result = o.replay.empty() ? fuzz(*t, o) : replay(*t, o);
    }
    if (o.target != "all" && !makeTarget(o.target)) {
        fprintf(stderr, "fuzz: no target %s\n", o.target.c_str());
        result = 2;
    }
    removeWork(f);
    return result;
}
