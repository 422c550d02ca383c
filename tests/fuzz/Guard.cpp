/*
 * Puts one input at a time under a time limit, a memory bound and heap checks, and turns each kind
 * of failure into one report and exit code 1. installGuard comes first; then beginInput records
 * the limits and prepares the report text, and endInput takes the last measurements. Between the
 * two, a watchdog thread polls the shared g_run record that the main thread fills. The watchdog,
 * the crash, terminate and abort handlers and the heap checks all end in failNow, which saves the
 * input, prints the report and terminates the process.
 */
#include "Guard.h"

#include <windows.h>
#include <psapi.h>

#include <malloc.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

namespace kvfuzz {

namespace {

// The running input as the watchdog and the handlers see it; written by the main thread between
// inputs only.
struct Running {
    volatile LONG active = 0;
    volatile LONG generation = 0; // changes at every begin and end
    ULONGLONG startTick = 0;
    uint64_t startCpuMs = 0;
    uint64_t baseline = 0, limit = 0;
    volatile uint64_t peak = 0;
    // Borrowed from the string given to beginInput, not copied. It stays set after endInput, so
    // failInput can still save the input; the string must live until then.
    const char* data = nullptr;
    size_t size = 0;
    wchar_t savePath[MAX_PATH] = {};
    // Both texts are formatted in beginInput, so that a failure only has to write them out. This
    // default serves a failure before the first input.
    char prefix[512] = "FAIL outside any input: ";
    char suffix[2048] = "\n";
};

Running g_run;
Limits g_limits;
wchar_t g_folder[MAX_PATH];
volatile LONG g_failing = 0;

void writeErr(const char* text)
{
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(strlen(text)), &n, nullptr);
}

// Decimal or hexadecimal text of a number in a caller's buffer: no allocation.
const char* number(char (&buf)[32], uint64_t value, bool hex = false)
{
    // Digits are written backwards from the end, so the result points into buf and lives only as
    // long as it: 255 in hexadecimal gives "0xFF". The longest result, 20 decimal digits, fits
    // easily.
    char* p = buf + sizeof buf - 1;
    *p = 0;
    do {
        unsigned digit = static_cast<unsigned>(value % (hex ? 16 : 10));
        *--p = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        value /= hex ? 16 : 10;
    } while (value);
    if (hex) {
        *--p = 'x';
        *--p = '0';
    }
    return p;
}

void saveInput()
{
    if (!g_run.data)
        return;
    HANDLE file = CreateFileW(g_run.savePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        writeErr("(the input could not be saved)\n");
        return;
    }
    for (size_t done = 0; done < g_run.size;) {
        DWORD n = 0;
        // WriteFile counts in a DWORD, so large inputs go out in pieces of at most 1 GB.
        DWORD chunk = static_cast<DWORD>(g_run.size - done < (1u << 30) ? g_run.size - done : (1u << 30));
        if (!WriteFile(file, g_run.data + done, chunk, &n, nullptr) || !n)
            break;
        done += n;
    }
    CloseHandle(file);
}

// One report, however many threads fail at once; the process ends with exit code 1.
[[noreturn]] void failNow(const char* what, const char* detail = "")
{
    // The first thread to swap in 1 gets 0 back and reports; later ones sleep here until the
    // process is terminated, so reports do not mix.
    if (InterlockedExchange(&g_failing, 1))
        for (;;)
            Sleep(INFINITE);
    saveInput();
    writeErr(g_run.prefix);
    writeErr(what);
    writeErr(detail);
    writeErr(g_run.suffix);
    // Ends the process without running destructors or exit handlers, which could hang or crash on
    // a damaged heap.
    TerminateProcess(GetCurrentProcess(), 1);
    for (;;)
        Sleep(INFINITE);
}

// The processor time the process has used, in milliseconds (every thread: a target may start some).
uint64_t processCpuMs()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    auto ticks = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    // FILETIME counts units of 100 ns, 10,000 to the millisecond: 25,000,000 ticks are 2,500 ms.
    return (ticks(kernel) + ticks(user)) / 10000;
}

// An input that waits without working (a lock never released) is caught by the clock: after this
// many times the time limit.
constexpr uint64_t kClockFactor = 12;

DWORD WINAPI watchdog(void*)
{
    for (;;) {
        Sleep(5);
        // Read before the figures and compared after them, so that a sample never mixes the start
        // values of one input with the usage of another.
        LONG generation = g_run.generation;
        if (!g_run.active)
            continue;
        uint64_t now = privateBytes();
        ULONGLONG elapsed = GetTickCount64() - g_run.startTick;
        uint64_t cpu = processCpuMs() - g_run.startCpuMs;
        if (generation != g_run.generation)
            continue; // the input ended meanwhile: these figures belong to no input
        if (now > g_run.peak)
            g_run.peak = now;
        char buf[32];
        if (now > g_run.limit)
            failNow("memory bound passed: bytes added: ", number(buf, now - g_run.baseline));
        // The limit counts the processor time the input took, which a loaded machine does not
        // stretch as it stretches the clock.
        if (cpu > g_limits.seconds * 1000ull)
            failNow("time limit passed: milliseconds of processor time: ", number(buf, cpu));
        // With a limit of 5 seconds, an input may use 5 s of processor time but wait up to 60 s by
        // the clock.
        if (elapsed > g_limits.seconds * 1000ull * kClockFactor)
            failNow("time limit passed: milliseconds running: ", number(buf, elapsed));
    }
}

// Appends "module+0xOFFSET" of a code address (the offset for addr2line at the module's image base).
void appendPlace(char* out, size_t size, uintptr_t at)
{
    static wchar_t module[MAX_PATH];
    char buf[32];
    HMODULE owner = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(at), &owner) &&
        GetModuleFileNameW(owner, module, MAX_PATH)) {
        const wchar_t* name = wcsrchr(module, L'\\');
        size_t len = strlen(out);
        // The 40 bytes held back leave room for the "+", up to 18 characters of offset and the
        // terminator.
        WideCharToMultiByte(CP_UTF8, 0, name ? name + 1 : module, -1, out + len, static_cast<int>(size - len - 40),
                            nullptr, nullptr);
        strcat(out, "+");
        // Makes the offset independent of where the module was loaded; an address in no module is
        // printed whole.
        at -= reinterpret_cast<uintptr_t>(owner);
    }
    strcat(out, number(buf, at, true));
}

// "0xC0000005 at ntdll.dll+0x2A110; stack korvane.dll+0x1A2B ..." from the unwind data, no allocation.
LONG WINAPI onCrash(EXCEPTION_POINTERS* info)
{
    static char detail[4096];
    char buf[32];
    strcpy(detail, number(buf, info->ExceptionRecord->ExceptionCode, true));
    strcat(detail, " at ");
    appendPlace(detail, sizeof detail, reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress));
    strcat(detail, "\n  stack:");
    // Unwinding overwrites the context at each step, so it works on a copy.
    CONTEXT ctx = *info->ContextRecord;
    for (int depth = 0; depth < 16 && ctx.Rip && strlen(detail) < sizeof detail - MAX_PATH - 64; ++depth) {
        DWORD64 base = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(ctx.Rip, &base, nullptr);
        if (!function) {
            // On x64 a function without unwind data has not moved the stack pointer, so its return
            // address is on top of the stack.
            ctx.Rip = *reinterpret_cast<DWORD64*>(ctx.Rsp); // a leaf function
            ctx.Rsp += 8;
        } else {
            void* handlerData = nullptr;
            DWORD64 frame = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, ctx.Rip, function, &ctx, &handlerData, &frame, nullptr);
        }
        if (!ctx.Rip)
            break;
        strcat(detail, " ");
        // A return address points behind the call; one byte less falls inside it, so the lookup
        // finds the calling line.
        appendPlace(detail, sizeof detail, static_cast<uintptr_t>(ctx.Rip - 1));
    }
    failNow("crash: exception ", detail);
}

void onTerminate()
{
    failNow("an exception escaped (std::terminate)");
}

void onAbort(int)
{
    // Not returning from here makes the exit code 1 instead of abort's own.
    failNow("abort");
}

bool heapsValid()
{
    HANDLE heaps[256];
    DWORD n = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < n && i < 256; ++i)
        if (!HeapValidate(heaps[i], 0, nullptr))
            return false;
    return _heapchk() == _HEAPOK;
}

} // namespace

std::string hostPath(const wchar_t* path)
{
    char narrow[MAX_PATH * 3];
    WideCharToMultiByte(CP_UTF8, 0, path, -1, narrow, sizeof narrow, nullptr, nullptr);
    std::string s = narrow;
    // Wine maps Z: to the host's root: Z:\src\a.dxf becomes /src/a.dxf. Paths on other drives keep
    // their letter.
    if (s.size() > 2 && (s[0] == 'Z' || s[0] == 'z') && s[1] == ':')
        s.erase(0, 2);
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

uint64_t privateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
    return pmc.PrivateUsage ? pmc.PrivateUsage : pmc.PagefileUsage;
}

void installGuard(const std::wstring& folder, const Limits& limits)
{
    g_limits = limits;
    // The folder must end in a backslash, because beginInput appends the file name directly.
    wcsncpy(g_folder, folder.c_str(), MAX_PATH - 1);
    CreateDirectoryW(g_folder, nullptr);
    ULONG reserve = 64 * 1024; // room for the handler after a stack overflow
    // Applies to the calling thread only, so installGuard has to run on the thread that runs the
    // inputs.
    SetThreadStackGuarantee(&reserve);
    SetUnhandledExceptionFilter(onCrash);
    std::set_terminate(onTerminate);
    signal(SIGABRT, onAbort);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // Started last, once g_limits is set. Closing the handle does not stop the thread, which runs
    // until the process ends.
    CloseHandle(CreateThread(nullptr, 64 * 1024, watchdog, nullptr, 0, nullptr));
}

void beginInput(const char* target, const wchar_t* extension, uint64_t seed, long iteration, const std::string& bytes,
                const std::string& replayArgs)
{
    wchar_t name[128];
    // A negative iteration marks a replay, whose file name carries no seed or number:
    // "dxf-replay.dxf" beside "dxf-s1-i42.dxf".
    if (iteration < 0)
        _snwprintf(name, 127, L"%hs-replay%s", target, extension);
    else
        _snwprintf(name, 127, L"%hs-s%llu-i%ld%s", target, static_cast<unsigned long long>(seed), iteration,
                   extension);
    name[127] = 0;
    _snwprintf(g_run.savePath, MAX_PATH - 1, L"%s%s", g_folder, name);
    std::string saved = hostPath(g_run.savePath);
    if (iteration < 0)
        snprintf(g_run.prefix, sizeof g_run.prefix, "FAIL %s replay (%llu bytes): ", target,
                 static_cast<unsigned long long>(bytes.size()));
    else
        snprintf(g_run.prefix, sizeof g_run.prefix, "FAIL %s seed %llu iteration %ld (%llu bytes): ", target,
                 static_cast<unsigned long long>(seed), iteration, static_cast<unsigned long long>(bytes.size()));
    snprintf(g_run.suffix, sizeof g_run.suffix,
             "\n  input saved: %s\n  reproduce:   tools/wine-run build/tests/fuzz_check.exe --target %s --replay %s%s\n",
             saved.c_str(), target, saved.c_str(), replayArgs.c_str());
    g_run.data = bytes.data();
    g_run.size = bytes.size();
    g_run.baseline = privateBytes();
    g_run.peak = g_run.baseline;
    g_run.limit = g_run.baseline + g_limits.memoryFactor * bytes.size() + g_limits.memoryConstant;
    g_run.startTick = GetTickCount64();
    g_run.startCpuMs = processCpuMs();
    InterlockedIncrement(&g_run.generation);
    // Set last: the watchdog may use the record as soon as this is 1, so every field must be
    // filled by then.
    InterlockedExchange(&g_run.active, 1);
}

uint64_t endInput()
{
    // Cleared first, so that the heap walk below is not charged to the input; the new generation
    // discards a sample already under way.
    InterlockedExchange(&g_run.active, 0);
    InterlockedIncrement(&g_run.generation);
    // An input can finish between two polls of the watchdog, so its memory is measured once more
    // here.
    uint64_t now = privateBytes();
    if (now > g_run.peak)
        g_run.peak = now;
    if (now > g_run.limit)
        failNow("memory bound passed at the end of the input");
    if (!heapsValid())
        failNow("heap corrupt after the input (HeapValidate / _heapchk)");
    return g_run.peak - g_run.baseline;
}

// Lets a target check the heaps in the middle of an input; stage completes the sentence "heap
// corrupt ...".
void checkHeaps(const char* stage)
{
    if (!heapsValid())
        failNow("heap corrupt ", stage);
}

// May be called after endInput, as runInput does: the prefix, save path and data still describe
// the last input begun.
void failInput(const char* what)
{
    failNow(what);
}

} // namespace kvfuzz
