// Benchmark of the grid document's search step (run by hand, not a test): a grid of 100,000 rows by
// 100 columns of short texts is searched over every cell for a text it does not hold, whole-cell,
// partial and ignoring case. Prints the best of three of each, and a plain walk that only loads every
// cell's display text, as "name clock-seconds" lines (tools/bench-grid sets them beside the goal).
//   tests\griddoc_find_bench.exe [ROWS]
#include "CiMoxelGridDoc.h"

#include <cstdio>
#include <cwchar>
#include <functional>

namespace {

struct BenchDoc : CiMoxelGridDoc {
    void OnFinalRelease() override {}
};

double bestOfThree(const std::function<bool()>& step)
{
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        QueryPerformanceCounter(&a);
        if (!step())
            return -1;
        QueryPerformanceCounter(&b);
        best = std::min(best, double(b.QuadPart - a.QuadPart) / double(freq.QuadPart));
    }
    return best;
}

void fill(BenchDoc& doc, int rows, int columns)
{
    wchar_t text[32];
    for (int c = 0; c < columns; ++c) {
        swprintf(text, 32, L"C%d", c);
        doc.m_columns.append(IRb(CiMoxelGridDoc::colIndex, c, CiMoxelGridDoc::colLabel, text, 0));
    }
    for (int r = 0; r < rows; ++r) {
        IRb row;
        for (int c = 0; c < columns; ++c) {
            swprintf(text, 32, L"r%dc%d", r, c);
            row.append(IRb(text));
        }
        doc.m_rows.append(row);
    }
    doc.NormalizeGrid(false);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const int rows = argc > 1 ? _wtoi(argv[1]) : 100000, columns = 100;
    BenchDoc doc;
    fill(doc, rows, columns);
    printf("find-grid %d rows %d columns\n", doc.GetRowCount(), doc.GetColumnCount(false));
    const double walk = bestOfThree([&] {
        long length = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (CiMoxelGridCell* cell = doc.GetCellAt(c, r, nullptr))
                    length += static_cast<long>(wcslen(cell->GetText()));
        return length > 0;
    });
    printf("find-walk %.6f\n", walk);
    const struct {
        const char* name;
        int flags;
    } searches[] = {{"find-whole", CiMoxelGridDoc::findAllCols},
                    {"find-partial", CiMoxelGridDoc::findAllCols | CiMoxelGridDoc::findPartial},
                    {"find-nocase",
                     CiMoxelGridDoc::findAllCols | CiMoxelGridDoc::findPartial | CiMoxelGridDoc::findNoCase}};
    for (const auto& s : searches) {
        const double t = bestOfThree([&] {
            int column = 0;
            long row = -1;
            return !doc.FindText(L"absent", &column, &row, s.flags, 0);
        });
        printf("%s %.6f\n", s.name, t);
    }
    return 0;
}
