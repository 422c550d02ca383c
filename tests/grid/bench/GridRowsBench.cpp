// Benchmark of the row operations (run by hand through tools/bench-rows, not a test): reads a DXF into
// a snapshot, then times Sort by a text column and by a number column, Filter on the text column and
// a Join of the snapshot with a copy of itself by the handle column. Writes each sorted column's
// cells, one a line, to OUT_FOLDER (text.txt, number.txt) for GNU sort to be timed on the same data.
//   gridrows_bench IN.dxf OUT_FOLDER
// Prints "name wall-seconds cpu-seconds" lines.
#include "ThreadTime.h"
#include "CiMoxelAgent.h"
#include "CiMoxelRblUtil.h"
#include "MoxelDxfReader.h"
#include "rblist.h"
#include "rbutil.h"

#include <windows.h>
#include <cstdio>

namespace {

double now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(frequency.QuadPart);
}

int columnOf(IRbl& columns, const wchar_t* label)
{
    for (int i = 0; i < columns.count(); ++i)
        if (CString(columns.getat(i).find(6)) == label)
            return i;
    return -1;
}

CString cellAt(const resbuf* r, int position)
{
    const resbuf* rb = rbfindnth(r, static_cast<unsigned>(position), true);
    return rb && rb->type != RBVOID && rb->type != RBVOIDRUN ? rbstring(rb) : CString();
}

// The column's cells as UTF-8 lines, for the anchor.
bool writeColumn(const IRbl& rows, int position, const CString& path)
{
    FILE* f = _wfopen(path, L"wb");
    if (!f)
        return false;
    const rblist* head = rows.getrbl();
    const rblist* n = head;
    if (n)
        do {
            CW2A utf8(cellAt(n->rb, position), CP_UTF8);
            fprintf(f, "%s\n", static_cast<const char*>(utf8));
            n = n->next;
        } while (n != head);
    fclose(f);
    return true;
}

// Runs a step and prints "name wall-seconds cpu-seconds".
template <typename Fn> void step(const char* name, Fn fn)
{
    double t0 = now(), c0 = kvtest::threadSeconds();
    fn();
    printf("%s %.3f %.3f\n", name, now() - t0, kvtest::threadSeconds() - c0);
    fflush(stdout);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        fwprintf(stderr, L"usage: gridrows_bench IN.dxf OUT_FOLDER\n");
        return 2;
    }
    CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t*, bool, bool, bool, bool, bool) {};
    IRbl rows, columns;
    step("load", [&] { CiMoxelDxfReader::DataLoadDxfFile(argv[1], &rows, &columns, nullptr); });
    const int text = columnOf(columns, L"8"), number = columnOf(columns, L"10"), handle = columnOf(columns, L"5");
    if (rows.count() == 0 || text < 0 || number < 0 || handle < 0) {
        fwprintf(stderr, L"no rows, or no column 8, 10 or 5\n");
        return 1;
    }
    printf("rows %d columns %d\n", rows.count(), columns.count());
    const CString folder = CString(argv[2]) + L"\\";
    writeColumn(rows, text, folder + L"text.txt");
    writeColumn(rows, number, folder + L"number.txt");

    IRbl byText(rows), byNumber(rows);
    step("sort-text", [&] { CiMoxelRblUtil::Sort(&byText, text, DBTYPE_WSTR, false, true, false); });
    step("sort-number", [&] { CiMoxelRblUtil::Sort(&byNumber, number, DBTYPE_R8, false, true, false); });

    IRbl filtered(rows);
    step("filter", [&] { CiMoxelRblUtil::Filter(&filtered, text, L"L3", true, false, nullptr, false, true); });
    printf("filter-kept %d\n", filtered.count());

    // A join that changes nothing (the table with a copy of itself) and one that writes the layer of
    // every row back into a copy whose layers were cleared.
    CArray<int> keys;
    keys.Add(handle);
    IRbl same(rows), cleared(rows);
    CiMoxelRblUtil::ClearColumn(&cleared, text, -1);
    bool joined = false;
    step("join-same", [&] {
        joined = CiMoxelRblUtil::Join(&same, columns, keys, rows, columns, keys, true, false, false, true, true, false);
    });
    printf("join-same-ok %d rows %d\n", joined ? 1 : 0, same.count());
    step("join-update", [&] {
        joined = CiMoxelRblUtil::Join(&cleared, columns, keys, rows, columns, keys, true, false, false, true, false,
                                      false);
    });
    printf("join-update-ok %d rows %d\n", joined ? 1 : 0, cleared.count());
    return 0;
}
