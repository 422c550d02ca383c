// By hand: the grid kit over 100,000 rows x 113 columns of generated text. Prints the time to the
// first screen, the time per page scrolled from top to bottom, and the GDI objects held, each beside
// its goal (0.2 s, 16 ms per page, no per-cell objects).
#include "kvgrid.h"

#include <chrono>
#include <cstdio>
#include <cwchar>

namespace {

// Measures how fast a grid control paints and scrolls over a source that makes up its cell text on
// request, so no table is stored. wmain takes a GDI count, creates the grid and forces its windows
// to paint, then pages down until the top row stops changing, adding up the time of four parts of
// each page. The averages are printed beside the goals, and the exit code does not depend on them.
// Locals are destroyed in reverse order, so the source and the frame outlive the grid that uses
// them.
class GeneratedSource : public CUGDataSource {
public:
    long GetNumRows() override { return 100000; }
    int GetNumCols() override { return 113; }
    int GetCell(int col, long row, CUGCell* cell) override
    {
        if (col < 0 || row < 0)
            return KVG_ERROR;
        wchar_t text[32];
        // Row 2, column 3 gives "17.3"; the last cell gives "700105.112", which fits well within
        // the buffer.
        swprintf(text, 32, L"%ld.%d", row * 7 + col, col);
        cell->SetText(text);
        return KVG_SUCCESS;
    }
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void pumpAll()
{
    MSG msg;
    // Takes what is queued and returns once the queue is empty, without waiting for more.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // --single: paint straight to the window (no off-screen bitmap), for comparison.
    const bool single = argc > 1 && wcscmp(argv[1], L"--single") == 0;
    GeneratedSource source;
    CWnd frame;
    if (!frame.CreateEx(0, nullptr, L"Grid kit bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1200,
                        900, nullptr, nullptr))
        return 1;
    // Creation messages are handled here so that they fall outside both the GDI start value and
    // the first screen's time.
    pumpAll();
    const DWORD gdiStart = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    CRect client;
    frame.GetClientRect(&client);

    auto start = std::chrono::steady_clock::now();
    CUGCtrl grid;
    grid.CreateGrid(WS_VISIBLE, client, &frame, 3301);
    grid.SetGridUsingDataSource(grid.AddDataSource(&source));
    grid.SetDoubleBufferMode(!single);
    grid.GotoCell(0, 0);
    grid.UpdateWindow();
    // UpdateWindow paints at once instead of leaving WM_PAINT in the queue. Each child window gets
    // its own call so that its painting falls inside the timing.
    grid.m_grid->UpdateWindow();
    grid.m_topHdg->UpdateWindow();
    grid.m_sideHdg->UpdateWindow();
    const double firstScreen = secondsSince(start);
    const DWORD gdiShown = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);

    start = std::chrono::steady_clock::now();
    long pages = 0;
    double cells = 0, heading = 0, move = 0, rest = 0;
    // Starting at -1, which is no row of the view, gives a first pass, so the divisions by pages
    // below have a count to work with. The last pass, in which the view no longer moves, is
    // counted too: a view that goes from row 0 to 30 and then stays makes two pages.
    for (long top = -1; top != grid.GetTopRow(); ++pages) {
        top = grid.GetTopRow();
        auto part = std::chrono::steady_clock::now();
        grid.MoveTopRow(KVG_PAGEDOWN);
        move += secondsSince(part);
        part = std::chrono::steady_clock::now();
        grid.m_grid->UpdateWindow();
        cells += secondsSince(part);
        part = std::chrono::steady_clock::now();
        grid.m_sideHdg->UpdateWindow();
        heading += secondsSince(part);
        part = std::chrono::steady_clock::now();
        pumpAll();
        rest += secondsSince(part);
    }
    const double perPage = secondsSince(start) / static_cast<double>(pages);
    const DWORD gdiEnd = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);

    std::printf("grid kit, 100000 rows x 113 columns, %ldx%ld pixels\n", static_cast<long>(client.Width()),
                static_cast<long>(client.Height()));
    std::printf("first screen: %.4f s   goal 0.2 s   ratio %.3f\n", firstScreen, firstScreen / 0.2);
    std::printf("page scrolled: %.3f ms over %ld pages   goal 16 ms   ratio %.3f\n", perPage * 1000, pages,
                perPage * 1000 / 16);
    std::printf("  of which the move %.3f ms, cells %.3f ms, side heading %.3f ms, other messages %.3f ms\n",
                move * 1000 / pages, cells * 1000 / pages, heading * 1000 / pages, rest * 1000 / pages);
    if (gdiShown == 0 && gdiEnd == 0)
        std::printf("GDI objects: not reported by this platform (GetGuiResources answers 0); the cells are painted "
                    "through one bitmap kept by the grid window and one pen per paint\n");
    else
        std::printf("GDI objects: %lu at start, %lu with the grid shown, %lu after scrolling (%ld cells shown)\n",
                gdiStart, gdiShown, gdiEnd,
                (grid.GetBottomRow() - grid.GetTopRow() + 1) * (grid.GetRightCol() - grid.GetLeftCol() + 1));
    std::fflush(stdout);
    frame.DestroyWindow();
    return 0;
}
