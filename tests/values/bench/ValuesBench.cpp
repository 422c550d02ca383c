// Benchmark of the value model: building, copying, writing as text and parsing one million values
// (10,000 rows of 100 values of mixed types). Prints the time of each step.
#include "irbl.h"
#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace {

// Runs one table of rows through a series of operations, each in a braced block with its own
// timer. The table built first feeds the copy, the text and the archive; the text then feeds the
// parser and the memory file feeds the loader, so the blocks depend on their order. A wrong row
// count or a differing copy prints an extra line, but the exit code stays 0.
double seconds(LARGE_INTEGER a, LARGE_INTEGER b)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

// Measures from its declaration to the end of the enclosing block, where the destructor prints.
// Objects declared after it in the block are destroyed first, so their release is part of the
// printed time.
struct Timer {
    const char* what;
    LARGE_INTEGER start;
    explicit Timer(const char* w) : what(w) { QueryPerformanceCounter(&start); }
    ~Timer()
    {
        LARGE_INTEGER end;
        QueryPerformanceCounter(&end);
        printf("%-34s %8.3f s\n", what, seconds(start, end));
    }
};

// 100 values: ten groups of ten mixed elements.
resbuf* makeRow(int row)
{
    resbuf* head = nullptr;
    for (int g = 0; g < 10; ++g) {
        double pt[3] = {row * 0.5, g * 1.25, 1.0 / (g + 1)};
        // The arguments are variadic, so the 64-bit values need 64-bit types: row 9999 shifted by
        // 20 is 10,484,711,424, beyond 32 bits. RBVOID takes no value argument, and the final 0
        // ends the list.
        resbuf* part = iads_buildlist(RTDXF0, L"LINE", 5, L"2A3F", 8, L"Layer \u00e9", 10, pt, 40, row / 3.0, 70, g,
                                      90, row * 1000 + g, 330, static_cast<__int64>(row) << 20, RBVOID, RTINT64,
                                      5000000000LL + row, 0);
        rbadd(&head, &part);
    }
    return head;
}

} // namespace

int wmain()
{
    const int rows = 10000;
    IRbl table;
    {
        Timer t("build 1,000,000 values");
        for (int r = 0; r < rows; ++r) {
            resbuf* row = makeRow(r);
            table.append(&row);
        }
    }
    IRbl copy;
    {
        Timer t("copy (deep)");
        copy.copy(table);
    }
    {
        Timer t("format only (sprintrb per row)");
        long long total = 0;
        table.reset();
        while (table.next())
            total += sprintrb(table.getrb(), 3, -1, "\n").GetLength();
        printf("  %lld bytes\n", total);
    }
    CStringA text;
    {
        // Formats as the step before does and also grows one string, so the two times differ by
        // the cost of appending.
        Timer t("write as text (sprintrb per row)");
        table.reset();
        while (table.next()) {
            text += sprintrb(table.getrb(), 3, -1, "\n");
            text += "5000\n";
        }
    }
    printf("  text size %d bytes\n", text.GetLength());
    {
        Timer t("parse text (sscanrb per row)");
        const char* p = text.GetString();
        IRbl parsed;
        for (int r = 0; r < rows; ++r) {
            int read = 0;
            resbuf* row = sscanrb(p, "\n", false, &read);
            parsed.append(&row);
            p += read;
            // Moves past the next line break, so that the next row is read from the start of a
            // line; at the terminating null the pointer stays put.
            while (*p && *p != '\n')
                ++p;
            if (*p)
                ++p;
        }
        if (parsed.count() != rows)
            printf("  parsed %d rows\n", parsed.count());
    }
    CMemFile file(1 << 20);
    {
        Timer t("store archive (IRbl::Serialize)");
        CArchive ar(&file, CArchive::store);
        table.Serialize(ar);
        ar.Close();
    }
    printf("  archive size %llu bytes\n", static_cast<unsigned long long>(file.GetLength()));
    // Storing left the position at the end of the file; loading has to start at its beginning.
    file.SeekToBegin();
    {
        Timer t("load archive (IRbl::Serialize)");
        IRbl loaded;
        CArchive ar(&file, CArchive::load);
        loaded.Serialize(ar);
        if (loaded.count() != rows)
            printf("  loaded %d rows\n", loaded.count());
    }
    {
        Timer t("compare (IRbl ==)");
        if (!(copy == table))
            printf("  copy differs\n");
    }
    {
        // Emptied here rather than by the destructors at return, so that the release is timed.
        Timer t("free");
        copy.empty();
        table.empty();
    }
    return 0;
}
