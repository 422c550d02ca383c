// Benchmark of the grid window (run by hand through tools/bench-grid under an X server, not a test):
// opens a .dxg through the program's template in a real MDI frame and times, each the best of three,
// the first screen (from the document's rows loaded to its window painted), a page scroll (Page Down
// handled and painted, the median of 20) and Control+End and Control+Home from the other end. Also
// prints the memory (working set) the first open took.
//   tests\griddoc_view_bench.exe FILE.dxg
// Prints "name clock-seconds cpu-seconds" lines and "memory-document BYTES".
#include "ThreadTime.h"
#include "CiMoxelCug.h"
#include "CiMoxelGridDoc.h"
#include "CiMoxelGridDocIds.h"
#include "CiMoxelGridView.h"
#include "QSScriptApp.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr UINT kMainFrame = 128;

class BenchApp : public CQSScriptApp {
public:
    BenchApp() { SetRegistryKey(L"tarnwick-gridview-bench"); }
};

struct Sample {
    double clock;
    double cpu;
};

double now()
{
    LARGE_INTEGER freq, t;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(freq.QuadPart);
}

} // namespace

// The grid document that notes when its rows are loaded: the first screen is timed from there.
class BenchGridDoc : public CiMoxelGridDoc {
    DECLARE_DYNCREATE(BenchGridDoc)
public:
    BOOL OnOpenDocument(LPCWSTR path) override
    {
        const BOOL ok = CiMoxelGridDoc::OnOpenDocument(path);
        s_loaded = {now(), kvtest::threadSeconds()};
        return ok;
    }
    static inline Sample s_loaded{0, 0};
};
IMPLEMENT_DYNCREATE(BenchGridDoc, CiMoxelGridDoc)

namespace {

// The working set (Wine reports no private bytes); each benchmark measures it in a fresh process.
SIZE_T memoryBytes()
{
    PROCESS_MEMORY_COUNTERS pmc{};
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return pmc.WorkingSetSize;
}

// Everything queued handled, then every invalid part of the window painted, without waiting.
void settle(HWND main)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (main && CWnd::WalkPreTranslateTree(main, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    RedrawWindow(main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

template <class Step>
Sample timed(Step step)
{
    const double c0 = kvtest::threadSeconds(), t0 = now();
    step();
    return {now() - t0, kvtest::threadSeconds() - c0};
}

Sample best(const std::vector<Sample>& samples)
{
    Sample b{1e300, 1e300};
    for (const Sample& s : samples)
        b = {std::min(b.clock, s.clock), std::min(b.cpu, s.cpu)};
    return b;
}

Sample median(std::vector<Sample> samples)
{
    std::vector<double> clocks, cpus;
    for (const Sample& s : samples) {
        clocks.push_back(s.clock);
        cpus.push_back(s.cpu);
    }
    std::sort(clocks.begin(), clocks.end());
    std::sort(cpus.begin(), cpus.end());
    return {clocks[clocks.size() / 2], cpus[cpus.size() / 2]};
}

void print(const char* name, const Sample& s)
{
    printf("%s %.6f %.6f\n", name, s.clock, s.cpu);
    fflush(stdout);
}

// A key pressed in the grid window, Control held or not, handled and painted.
void key(CiMoxelCug* grid, HWND main, WORD vk, bool control)
{
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_CONTROL] = control ? 0x80 : 0;
    SetKeyboardState(state);
    grid->m_grid->SendMessage(WM_KEYDOWN, vk, 1);
    state[VK_CONTROL] = 0;
    SetKeyboardState(state);
    settle(main);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fwprintf(stderr, L"usage: griddoc_view_bench FILE.dxg\n");
        return 2;
    }
    const wchar_t* path = argv[1];
    OleInitialize(nullptr);
    BenchApp app;
    if (!app.InitInstance())
        return 1;
    auto* tpl = new CMultiDocTemplate(IDR_KV_DXGRID_TEMPLATE, RUNTIME_CLASS(BenchGridDoc), RUNTIME_CLASS(CMDIChildWnd),
                                      RUNTIME_CLASS(CiMoxelGridView));
    app.AddDocTemplate(tpl);
    auto* main = new CMDIFrameWnd;
    if (!main->LoadFrame(kMainFrame))
        return 1;
    app.m_pMainWnd = main;
    main->MoveWindow(0, 0, 1280, 1000);
    main->ShowWindow(SW_SHOW);
    settle(main->m_hWnd);

    std::vector<Sample> screens;
    CiMoxelGridDoc* doc = nullptr;
    for (int i = 0; i < 3; ++i) {
        const SIZE_T before = memoryBytes();
        doc = dynamic_cast<CiMoxelGridDoc*>(tpl->OpenDocumentFile(path, TRUE));
        if (doc)
            dynamic_cast<CMDIChildWnd*>(doc->GetGridView()->GetParentFrame())->MDIMaximize();
        settle(main->m_hWnd);
        screens.push_back({now() - BenchGridDoc::s_loaded.clock, kvtest::threadSeconds() - BenchGridDoc::s_loaded.cpu});
        if (!doc || !doc->GetGridCtrl()) {
            fwprintf(stderr, L"griddoc_view_bench: %ls did not open in a window\n", path);
            return 1;
        }
        if (i == 0)
            printf("memory-document %llu\n", static_cast<unsigned long long>(memoryBytes() - before));
        if (i < 2) {
            doc->OnCloseDocument();
            settle(main->m_hWnd);
        }
    }
    print("first-screen", best(screens));

    CiMoxelCug* grid = doc->GetGridCtrl();
    grid->m_grid->SetFocus();
    grid->GotoCell(0, 0);
    settle(main->m_hWnd);
    std::vector<Sample> pages;
    for (int i = 0; i < 20; ++i)
        pages.push_back(timed([&] { key(grid, main->m_hWnd, VK_NEXT, false); }));
    print("page-scroll", median(pages));
    std::vector<Sample> ends, homes;
    for (int i = 0; i < 3; ++i) {
        ends.push_back(timed([&] { key(grid, main->m_hWnd, VK_END, true); }));
        if (grid->GetCurrentRow() != doc->GetRowCount() - 1) {
            fwprintf(stderr, L"griddoc_view_bench: Control+End did not reach the last row\n");
            return 1;
        }
        homes.push_back(timed([&] { key(grid, main->m_hWnd, VK_HOME, true); }));
        if (grid->GetCurrentRow() != 0) {
            fwprintf(stderr, L"griddoc_view_bench: Control+Home did not reach the first row\n");
            return 1;
        }
    }
    print("ctrl-end", best(ends));
    print("ctrl-home", best(homes));
    doc->SetModifiedFlag(FALSE);
    main->SendMessage(WM_CLOSE);
    settle(nullptr);
    app.m_pMainWnd = nullptr;
    if (HKEY k = app.GetAppRegistryKey()) {
        RegDeleteTreeW(k, nullptr);
        RegCloseKey(k);
    }
    AfxOleTerm();
    OleUninitialize();
    return 0;
}
