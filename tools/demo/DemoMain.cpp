// korvane-demo: the drawing engine's patch and merge on DXF drawings, from the command line.
//
//   korvane-demo patch A.dxf B.dxf OUT.dwp            the patch that turns A into B
//   korvane-demo merge BASE.dxf PATCH.dwp OUT.dxf     the patch merged into BASE, written as DXF
//   korvane-demo roundtrip A.dxf B.dxf FOLDER         patch A->B merged into A must read as B
//   korvane-demo threeway A.dxf B.dxf C.dxf FOLDER [EXPECTED.dxf]
//                                                      C's work (patch A->C) merged into B with the
//                                                      conflict listing against B's (patch A->B)
//   korvane-demo compare X.dxf Y.dxf                  cell-by-cell comparison of two drawings (seeds told)
//   korvane-demo bench A.dxf B.dxf FOLDER             time and peak memory of every step
//   korvane-demo ws init|sync|history|get|conflicts   worksharing (DemoWorkshare.cpp)
//   korvane-demo dwgin IN.dxf DRAWING.dwg             the DXF read back and saved as the drawing
//   korvane-demo dwgout DRAWING.dwg OUT.dxf           the drawing exported to DXF, with its handle seed
//
// Drawings that are not DXF (DWG) travel through the engine's conversion; `--cad ROUTE` before the
// command picks its route from the installed AutoCAD and converters: console (the core console with
// the plug-in's -HANDSEED), acad (the full program), dbx (the drawing database library), oda (the
// converter, export only) or icad (IntelliCAD, export only). Without it the settings decide.
// `--poll MS` (before `--cad`) lets the conversion's polls and fixed pauses last MS milliseconds
// instead of a second: the tests' AutoCAD stand-ins start at once (the counts of polls stay).
//
// Progress lines ("    | Reading ...") show only when the output is a console.
// Exit codes: 0 done (and equal), 1 a difference or a refused step, 2 usage.
#include "CiDxRepo.h"
#include "CiMoxelAgent.h"
#include "CiMoxelDwgEngine.h"
#include "DemoSteps.h"
#include "DemoWorkshare.h"
#include "DxfFileAgent.h"
#include "MoxelDwgConvert.h"
#include "kvmodal.h"
#include "rbguard.h"

#include <algorithm>
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <io.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace kvdemo;

namespace {

bool g_quiet = false;
// Progress texts (the status bar's) are for a person watching a console: in a file or a pipe they
// only cost time and bury the results.
bool g_progress = false;
thread_local std::vector<CString>* t_held = nullptr; // engine messages of a read on another thread

bool isConsole(FILE* stream)
{
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
}

void out(const wchar_t* text)
{
    CW2A utf8(text, CP_UTF8);
    printf("%s\n", static_cast<const char*>(utf8));
    fflush(stdout);
}

void outf(const wchar_t* format, const wchar_t* a = L"", const wchar_t* b = L"")
{
    CString s;
    s.Format(format, a, b);
    out(s);
}

// Engine messages go to the console, indented, so that they stand apart from the demo's own lines.
void installMessages()
{
    g_progress = isConsole(stdout);
    CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool status, bool box, bool pane, bool error,
                                                  bool) {
        const bool progress = status && !box && !pane && !error;
        if (g_quiet || (progress && !g_progress))
            return;
        if (t_held)
            t_held->push_back(CString(L"    | ") + t);
        else
            out(CString(L"    | ") + t);
    };
    KvModal::SetBatch(true); // questions answer with their default button, and are listed
}

void printQuestions()
{
    for (int i = 0; i < KvModal::GetCount(); ++i)
        outf(L"    ? %s  -> answered %s", KvModal::GetRecord(i).text,
             KvModal::GetRecord(i).answer == IDYES ? L"Yes" : L"the default");
    KvModal::ClearRecords();
}

bool isDxf(const CString& path)
{
    return path.GetLength() > 4 && path.Right(4).CompareNoCase(L".dxf") == 0;
}

CString join(const CString& folder, const wchar_t* name)
{
    CString path = folder;
    if (!path.IsEmpty() && path.Right(1) != L"\\" && path.Right(1) != L"/")
        path += L"\\";
    return path + name;
}

bool read(const CString& path, Grid* grid)
{
    if (readDrawing(path, grid))
        return true;
    outf(L"Cannot read %s", path);
    return false;
}

int report(const std::vector<std::string>& diffs, const wchar_t* what)
{
    if (diffs.empty()) {
        outf(L"%s: equal, cell by cell.", what);
        return 0;
    }
    outf(L"%s: DIFFERENT:", what);
    for (const std::string& d : diffs)
        printf("    %s\n", d.c_str());
    return 1;
}

// The drawings' content compared cell by cell. An AutoCAD session raises a drawing's handle seed
// whenever it opens or writes it, so the seed is told, not compared.
int reportContent(const Grid& a, const Grid& b, const wchar_t* what)
{
    std::vector<std::string> diffs = differences(a, b);
    auto seed = std::stable_partition(diffs.begin(), diffs.end(),
                                      [](const std::string& d) { return d.rfind("row $HANDSEED ", 0) != 0; });
    for (auto it = seed; it != diffs.end(); ++it)
        printf("Handle seed: %s\n", it->c_str() + 4);
    diffs.erase(seed, diffs.end());
    return report(diffs, what);
}

// Reads both drawings at once, B on a thread of its own. B's engine messages are held and shown after
// A's, and not at all when A cannot be read, as reading one after the other shows them.
bool readPair(const CString& a, Grid* ga, const CString& b, Grid* gb)
{
    // A drawing that is not DXF is converted first; conversions share the engine's state, so they
    // run one after the other.
    if (!isDxf(a) || !isDxf(b))
        return read(a, ga) && read(b, gb);
    std::vector<CString> heldB;
    bool okB = false;
    std::thread other([&] {
        t_held = &heldB;
        try {
            okB = readDrawing(b, gb);
        } catch (...) {
            okB = false; // reported as a drawing that cannot be read
        }
        t_held = nullptr;
    });
    bool okA = read(a, ga);
    other.join();
    if (!okA)
        return false;
    for (const CString& line : heldB)
        out(line);
    if (!okB)
        outf(L"Cannot read %s", b);
    return okB;
}

// The patch that turns a into b, written to dwp. When the process ends with it (the patch command),
// the grids are left to the process's end, which takes their memory back at once: freeing their
// cells one by one cost more than writing the patch. The heap-checked run still frees them, so that
// its checks see every block.
int cmdPatch(const CString& a, const CString& b, const CString& dwp, bool processEnds = false)
{
    CStringArray lines;
    // The patch may widen and touch the grids: they are not needed after it, so no copies.
    auto grids = std::make_unique<Grid[]>(2);
    const bool made = readPair(a, &grids[0], b, &grids[1]) && makePatchInPlace(grids[0], a, grids[1], b, &lines);
    if (processEnds && !kvguard::active())
        (void)grids.release();
    grids.reset();
    if (!made)
        return 1;
    if (!writePatch(dwp, lines))
        return 1;
    outf(L"Patch written: %s", dwp);
    return 0;
}

int cmdMerge(const CString& base, const CString& dwp, const CString& dxf)
{
    Grid gbase, merged;
    CStringArray patch, messages;
    if (!read(base, &gbase) || !readPatch(dwp, &patch))
        return 1;
    CiMoxelDwgEngine::m_fui |= 1; // a patch of tables or header variables only is merged too
    int result = mergePatch(gbase, patch, &merged, &messages);
    printQuestions();
    for (INT_PTR i = 0; i < messages.GetSize(); ++i)
        outf(L"    | %s", messages[i]);
    if (result != 1 || !writeDrawing(dxf, merged)) {
        CString code;
        code.Format(L"%d", result);
        outf(L"Merge failed (result %s).", code);
        return 1;
    }
    outf(L"Merged drawing written: %s", dxf);
    return 0;
}

int cmdRoundtrip(const CString& a, const CString& b, const CString& folder)
{
    CString dwp = join(folder, L"A-B.dwp"), merged = join(folder, L"merged.dxf");
    if (cmdPatch(a, b, dwp) != 0 || cmdMerge(a, dwp, merged) != 0)
        return 1;
    Grid gb, gm;
    if (!read(b, &gb) || !read(merged, &gm))
        return 1;
    return report(differences(gb, gm), L"merged A+(A->B) against B");
}

int cmdThreeway(const CString& a, const CString& b, const CString& c, const CString& folder, const CString& expected)
{
    // The merged drawing is of B's kind: a DWG merge is written back as DWG.
    CString ab = join(folder, L"A-B.dwp"), ac = join(folder, L"A-C.dwp"),
            merged = join(folder, isDxf(b) ? L"merged.dxf" : L"merged.dwg"), mergeDwp = join(folder, L"merge.dwp");
    out(L"Patch of user B's work (A->B), the merge base:");
    if (cmdPatch(a, b, ab) != 0)
        return 1;
    out(L"Patch of user C's work (A->C), to bring into B:");
    if (cmdPatch(a, c, ac) != 0)
        return 1;
    Grid gb;
    if (!read(b, &gb))
        return 1;
    // The merge keeps its working files (the merged drawing's DXF) in a cache of its own, here inside
    // the run's folder.
    CiMoxelDwgEngine::sKvLocalCache = join(folder, L"KV\\");
    CreateDirectoryW(CiMoxelDwgEngine::sKvLocalCache, nullptr);
    CStringArray mergePatch;
    CiMoxelDwgEngine::m_fui |= 1;
    out(L"Merging C's patch into B:");
    int result = mergeFiles(merged, ac, ab, gb, &mergePatch);
    printQuestions();
    if (mergePatch.GetSize())
        writePatch(mergeDwp, mergePatch);
    std::vector<CString> marks = markLines(mergePatch);
    CString n;
    n.Format(L"%d", static_cast<int>(marks.size()));
    outf(L"Merge patch %s: %s conflict marks", mergeDwp, n);
    for (const CString& m : marks)
        outf(L"    %s", m);
    n.Format(L"%d", result);
    outf(L"merge_dxg result: %s", n);
    if (result != 1)
        return 1;
    outf(L"Merged drawing written: %s", merged);
    if (expected.IsEmpty())
        return 0;
    Grid ge, gm;
    if (!read(expected, &ge) || !read(merged, &gm))
        return 1;
    return reportContent(ge, gm, L"merged drawing against the expected union");
}

int cmdDwgIn(const CString& dxf, const CString& drawing)
{
    int status = 0;
    CStringA error;
    bool ok = CiMoxelDwgEngine::dxfin(dxf, drawing, &status, &error, false);
    printQuestions();
    CString n;
    n.Format(L"%d", status);
    if (!ok) {
        outf(L"Cannot save %s as %s", dxf, drawing);
        outf(L"    status %s: %s", n, CString(CA2W(error, CP_UTF8)));
        return 1;
    }
    outf(L"Drawing written: %s (status %s)", drawing, n);
    return 0;
}

int cmdDwgOut(const CString& drawing, const CString& dxf)
{
    CString written = dxf;
    CiDxRepo::m_nIDhsdwg = 0;
    bool ok = CiMoxelDwgEngine::dxfout(drawing, &written);
    printQuestions();
    if (!ok) {
        outf(L"Cannot export %s", drawing);
        return 1;
    }
    CString seed;
    seed.Format(L"%I64X", CiDxRepo::m_nIDhsdwg);
    outf(L"DXF written: %s", written);
    outf(L"Handle seed of the drawing: %s", seed);
    return 0;
}

// The engine's conversion settings as discovered from what is installed, narrowed to one route.
bool chooseRoute(const CString& route)
{
    bool others = route == L"oda" || route == L"icad";
    if (!others && route != L"console" && route != L"acad" && route != L"dbx")
        return false;
    // Discovery prefers the converters of other makers only when asked to (developer flag 2).
    CiMoxelDwgEngine::LoadStdProfileSettings(others ? 1 : 0);
    CiMoxelDwgEngine::bDbx = route == L"dbx";
    if (route == L"acad" || route == L"icad")
        CiMoxelDwgEngine::sAcCoreExe = CiMoxelDwgEngine::sAcExe;
    outf(L"Conversion route %s: %s", route,
         CiMoxelDwgEngine::bDbx ? L"the drawing database library" : CiMoxelDwgEngine::sAcCoreExe.GetString());
    return true;
}

int cmdCompare(const CString& x, const CString& y)
{
    Grid gx, gy;
    if (!read(x, &gx) || !read(y, &gy))
        return 1;
    return reportContent(gx, gy, L"drawings");
}

// ---- Benchmark ---------------------------------------------------------------------------------------

// Time, processor time and memory of one step. The working set's growth in a step is what the step
// leaves held: after reading a drawing, its snapshot (the reader's file buffers are released by then).
struct Meter {
    LARGE_INTEGER freq{}, start{};
    double startCpu = 0;
    SIZE_T startWs = 0;
    Meter() { QueryPerformanceFrequency(&freq); }
    static PROCESS_MEMORY_COUNTERS counters()
    {
        PROCESS_MEMORY_COUNTERS pmc{};
        pmc.cb = sizeof pmc;
        GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
        return pmc;
    }
    // User and kernel time of every thread of the process, in seconds.
    static double cpuSeconds()
    {
        FILETIME created, exited, kernel, user;
        if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
            return 0;
        auto ticks = [](const FILETIME& t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
        return double(ticks(kernel) + ticks(user)) / 1e7;
    }
    void begin()
    {
        startWs = counters().WorkingSetSize;
        startCpu = cpuSeconds();
        QueryPerformanceCounter(&start);
    }
    void end(const char* step)
    {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        double cpu = cpuSeconds() - startCpu;
        PROCESS_MEMORY_COUNTERS pmc = counters();
        double seconds = double(now.QuadPart - start.QuadPart) / double(freq.QuadPart);
        printf("%-22s %9.3f s   cpu %8.3f s   peak working set %8.1f MB   working set %+8.1f MB\n", step, seconds, cpu,
               pmc.PeakWorkingSetSize / 1048576.0, (double(pmc.WorkingSetSize) - double(startWs)) / 1048576.0);
        fflush(stdout);
    }
};

int cmdBench(const CString& a, const CString& b, const CString& folder)
{
    g_quiet = true;
    Meter m;
    printf("%-22s %11s   %-14s   %-28s   %s\n", "step", "time", "processor", "peak (process, so far)",
           "growth in the step");
    Grid ga, gb, merged;
    m.begin();
    bool ok = readDrawing(a, &ga);
    m.end("DXF->snapshot A");
    m.begin();
    ok = ok && readDrawing(b, &gb);
    m.end("DXF->snapshot B");
    CStringArray patch, messages;
    // The patch widens its base and A is merged into below, so it works on copies, made untimed: a
    // drawing agent hands the patch grids of their own.
    Grid pa = ga, pb = gb;
    m.begin();
    ok = ok && makePatchInPlace(pa, a, pb, b, &patch);
    m.end("patch A->B");
    printf("%-22s %d lines\n", "  patch size", static_cast<int>(patch.GetSize()));
    CiMoxelDwgEngine::m_fui |= 1;
    m.begin();
    int result = ok ? mergePatch(ga, patch, &merged, &messages) : 0;
    m.end("merge into A");
    CString dxf = join(folder, L"bench-merged.dxf");
    m.begin();
    ok = ok && result == 1 && writeDrawing(dxf, merged);
    m.end("snapshot->DXF");
    if (!ok) {
        g_quiet = false;
        printf("a step failed (merge result %d)\n", result);
        return 1;
    }
    // Not timed: the figures count only when the merged drawing is B again.
    Grid written;
    ok = readDrawing(dxf, &written);
    g_quiet = false;
    std::vector<std::string> diffs = ok ? differences(gb, written, 1) : std::vector<std::string>{"unreadable"};
    printf("%-22s %s\n", "check", diffs.empty() ? "the merged DXF reads back as B, cell by cell"
                                                 : ("merged DXF differs from B: " + diffs[0]).c_str());
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    installMessages();
    DxfFileAgent agent; // the engine's drawing agent for this run
    if (argc > 2 && CString(argv[1]) == L"--poll") {
        int ms = _wtoi(argv[2]);
        if (ms <= 0 || ms > 1000) {
            fprintf(stderr, "--poll takes milliseconds from 1 to 1000\n");
            return 2;
        }
        kvdwg::Convert::msPoll = static_cast<unsigned>(ms);
        argc -= 2;
        argv += 2;
    }
    if (argc > 2 && CString(argv[1]) == L"--cad") {
        if (!chooseRoute(argv[2])) {
            fprintf(stderr, "--cad takes console, acad, dbx, oda or icad\n");
            return 2;
        }
        argc -= 2;
        argv += 2;
    }
    CString cmd = argc > 1 ? argv[1] : L"";
    auto arg = [&](int i) { return CString(i < argc ? argv[i] : L""); };
    if (cmd == L"patch" && argc == 5)
        return cmdPatch(arg(2), arg(3), arg(4), true);
    if (cmd == L"merge" && argc == 5)
        return cmdMerge(arg(2), arg(3), arg(4));
    if (cmd == L"roundtrip" && argc == 5)
        return cmdRoundtrip(arg(2), arg(3), arg(4));
    if (cmd == L"threeway" && (argc == 6 || argc == 7))
        return cmdThreeway(arg(2), arg(3), arg(4), arg(5), arg(6));
    if (cmd == L"compare" && argc == 4)
        return cmdCompare(arg(2), arg(3));
    if (cmd == L"bench" && argc == 5)
        return cmdBench(arg(2), arg(3), arg(4));
    if (cmd == L"ws")
        return cmdWorkshare(argc, argv);
    if (cmd == L"dwgin" && argc == 4)
        return cmdDwgIn(arg(2), arg(3));
    if (cmd == L"dwgout" && argc == 4)
        return cmdDwgOut(arg(2), arg(3));
    fprintf(stderr, "usage: korvane-demo [--poll MS] [--cad ROUTE] patch|merge|roundtrip|threeway|compare|bench|ws|dwgin|dwgout ... (see the source's head)\n");
    return 2;
}
