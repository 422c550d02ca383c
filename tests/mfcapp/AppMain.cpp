// The MDI test program as a program: without arguments it runs as any framework program does (for a
// person to try); with --bench it prints the framework's speed and leak figures beside their goals:
// the main frame with ribbon, panes and status bar made and shown, then 100 documents opened and
// closed with the process's windows, GDI and USER objects and heap counted before and after.
#include "MfcApp.h"
#include <psapi.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

CMfcTestApp theApp;

namespace {

double seconds()
{
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return (double)now.QuadPart / (double)freq.QuadPart;
}

BOOL CALLBACK countChild(HWND, LPARAM count)
{
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

BOOL CALLBACK countTop(HWND hWnd, LPARAM count)
{
    ++*reinterpret_cast<int*>(count);
    EnumChildWindows(hWnd, countChild, count);
    return TRUE;
}

struct Counts {
    int windows = 0;
    DWORD gdi = 0;
    DWORD user = 0;
    int menus = 0;
    SIZE_T heapBytes = 0; // busy blocks of every process heap
    SIZE_T workingSet = 0;
};

// Wine answers GetGuiResources with 0. Its handle tables take a handle given by its index alone
// (no generation in the high word), so live objects can be counted by asking each index; on Windows
// such handles are never valid and GetGuiResources has the figure.
bool probing = false;

DWORD probeGdiObjects()
{
    DWORD n = 0;
    for (UINT_PTR i = 1; i < 0x10000; i++)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(i))) n++;
    return n;
}

int probeMenus()
{
    int n = 0;
    for (UINT_PTR i = 0x20; i < 0x10000; i += 2)
        if (IsMenu(reinterpret_cast<HMENU>(i))) n++;
    return n;
}

Counts counts()
{
    // The program's log of handled commands (what the route test reads) grows by one entry per
    // command by design; it is let go here so that the heap counted is the framework's and Wine's.
    std::vector<CString>().swap(appLog().events);
    CWnd::DeleteTempMap();
    Counts c;
    EnumThreadWindows(GetCurrentThreadId(), countTop, reinterpret_cast<LPARAM>(&c.windows));
    c.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    c.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    probing = c.gdi == 0;
    if (probing) {
        c.gdi = probeGdiObjects();
        c.menus = probeMenus();
    }
    HANDLE heaps[64];
    DWORD n = std::min<DWORD>(GetProcessHeaps(64, heaps), 64);
    for (DWORD i = 0; i < n; i++) {
        PROCESS_HEAP_ENTRY entry = {};
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) c.heapBytes += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    PROCESS_MEMORY_COUNTERS_EX pmc = {};
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc))
        c.workingSet = pmc.WorkingSetSize;
    return c;
}

void printCounts(const char* when, const Counts& c)
{
    if (probing)
        printf("  %-22s windows %4d  GDI objects %5lu  menus %4d  heap %9zu bytes  working set %10zu bytes\n", when,
               c.windows, c.gdi, c.menus, c.heapBytes, c.workingSet);
    else
        printf("  %-22s windows %4d  GDI objects %5lu  USER objects %5lu  heap %9zu bytes  working set %10zu bytes\n",
               when, c.windows, c.gdi, c.user, c.heapBytes, c.workingSet);
}

// Makes the main frame with its bars and shows it; seconds until it is painted and idle.
double makeFrame()
{
    double start = seconds();
    auto* frame = new CMainFrame;
    theApp.m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_MAINFRAME)) {
        theApp.m_pMainWnd = nullptr;
        return -1;
    }
    frame->ShowWindow(SW_SHOWNORMAL);
    frame->UpdateWindow();
    settle();
    return seconds() - start;
}

void closeFrame()
{
    if (theApp.m_pMainWnd) theApp.m_pMainWnd->DestroyWindow();
    theApp.m_pMainWnd = nullptr;
    settle();
}

// Opens n documents (alternately drawings and patches) through the frame's commands, then closes
// them; seconds taken.
double openAndClose(int n)
{
    double start = seconds();
    HWND frame = theApp.m_pMainWnd->m_hWnd;
    for (int i = 0; i < n; i++) {
        PostMessageW(frame, WM_COMMAND, i % 2 ? ID_NEW_PATCH : ID_NEW_DRAWING, 0);
        settle();
    }
    auto* main = static_cast<CMDIFrameWnd*>(theApp.m_pMainWnd);
    while (CMDIChildWnd* child = main->MDIGetActive()) {
        HWND hWnd = child->m_hWnd;
        child->SendMessage(WM_CLOSE);
        settle();
        if (::IsWindow(hWnd)) {
            printf("  a document window did not close\n");
            return -1;
        }
    }
    return seconds() - start;
}

int bench()
{
    KvModal::SetBatch(true); // no question may wait for a person
    theApp.m_nCmdShow = SW_SHOWNORMAL;
    printf("Framework benchmark (MDI test program)\n");
    double start = seconds();
    if (!theApp.InitInstance()) {
        printf("  the main frame could not be made\n");
        return 1;
    }
    settle();
    double first = seconds() - start;
    printf("  main frame with ribbon, 3 panes and status bar made and shown: %.3f s (goal < 0.5 s) %s\n", first,
           first < 0.5 ? "met" : "MISSED");
    std::vector<double> again;
    for (int i = 0; i < 5; i++) {
        closeFrame();
        again.push_back(makeFrame());
    }
    std::sort(again.begin(), again.end());
    printf("  made again (median of 5): %.3f s (goal < 0.5 s)\n", again[2]);

    if (openAndClose(10) < 0) return 1; // first use of the document classes, fonts and caches
    Counts before = counts();
    double t100 = openAndClose(100);
    Counts after = counts();
    double t200 = openAndClose(100);
    Counts again2 = counts();
    printf("  100 documents opened and closed: %.3f s (%.1f ms each); again: %.3f s\n", t100, t100 * 10, t200);
    printCounts("before:", before);
    printCounts("after 100 documents:", after);
    printCounts("after 100 more:", again2);
    auto leaks = [](const char* what, const Counts& a, const Counts& b) {
        long long heap = (long long)b.heapBytes - (long long)a.heapBytes;
        printf("  growth over the %s 100 (goal 0): windows %+d  GDI objects %+ld  %s %+ld  heap %+lld bytes (%+lld per document)\n",
               what, b.windows - a.windows, (long)b.gdi - (long)a.gdi, probing ? "menus" : "USER objects",
               probing ? (long)(b.menus - a.menus) : (long)b.user - (long)a.user, heap, heap / 100);
    };
    leaks("first", before, after);
    leaks("second", after, again2);
    // The anchor (tools/bench-mfc runs it first): the same window work without the framework.
    double plainMs = 0;
    long long plainFirst = 0, plainSecond = 0;
    const char* anchor = getenv("KV_MDI_ANCHOR");
    if (anchor && sscanf(anchor, "%lf %lld %lld", &plainMs, &plainFirst, &plainSecond) == 3 && plainMs > 0) {
        printf("  plain Win32 anchor (mdiplain.exe, no framework): %.1f ms per document; ours %.1f ms = %.2f x the anchor\n",
               plainMs, t100 * 10, t100 * 10 / plainMs);
        printf("  anchor's heap growth per document: %+lld bytes over the first 100, %+lld over the second; ours %+lld and %+lld\n",
               plainFirst, plainSecond, ((long long)after.heapBytes - (long long)before.heapBytes) / 100,
               ((long long)again2.heapBytes - (long long)after.heapBytes) / 100);
    } else {
        printf("  (no anchor figures: run through tools/bench-mfc, which runs mdiplain.exe first)\n");
    }
    if (probing) printf("  (GetGuiResources answers 0 here: GDI objects and menus counted in the handle tables)\n");
    closeFrame();
    theApp.ExitInstance();
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && wcscmp(argv[1], L"--bench") == 0) return bench();
    return AfxWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWDEFAULT);
}
