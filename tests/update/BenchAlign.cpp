// Benchmark (run by hand, not a test): aligns a drawing's snapshot with a second read of itself, as a
// patch or preview of an unchanged drawing does, then writes its ENTITIES section joined into the
// drawing as template, and prints the rows and the times taken.
//   tests\update_bench.exe FILE.dxf   (tests/dxfreader/bench/make_synthetic.py writes a large one)
#include "CiMoxelAgent.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "MoxelDxfReader.h"
#include <chrono>
#include <cstdio>

namespace {

// Measures two stages on one DXF file: aligning two separate reads of it, then an update that
// takes the second read as its template. The struct makes two inherited engine functions callable
// from here. Reader and engine work through static members, so the path, the current agent and the
// update type must be set before the calls that use them, and the written lines are collected from
// the engine afterwards.
struct Dwg : CiMoxelDwgEngine {
    using CiMoxelDwgEngine::alignForUpdate;
    using CiMoxelDwgEngine::chooseKeys;
};

// Serves the drawing itself as the template of the update.
class TemplateAgent : public CiMoxelAgent {
public:
    // Registers itself as the engine's current agent for its lifetime. It keeps references, so the
    // rows and columns passed in must outlive it.
    TemplateAgent(const IRbl& rows, const IRbl& cols) : m_rows(rows), m_cols(cols) { CiMoxelDwgEngine::m_pAgent = this; }
    ~TemplateAgent() override { CiMoxelDwgEngine::m_pAgent = nullptr; }
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return CString(); }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    using CiMoxelAgent::DataWrite;
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
    bool DataLoad(CDocument*, IRbl*, IRbl* rows, IRbl* columns) override
    {
        // The caller gets copies, so the same template can be served again.
        rows->copy(m_rows);
        columns->copy(m_cols);
        return true;
    }

private:
    const IRbl& m_rows;
    const IRbl& m_cols;
};

// The rows of the ENTITIES section.
IRbl entities(const IRbl& rows, const IRbl& cols)
{
    const int type = CiMoxelDwgEngine::matchColumn(IRb(1, L"5020", 0), &cols);
    const int name = CiMoxelDwgEngine::matchColumn(IRb(1, L"2", 0), &cols);
    IRbl out;
    bool inside = false;
    const rblist* n = rows.getrbl();
    const int count = rows.count();
    // Follows the list's next pointers instead of looking up each row by index, which keeps a
    // large drawing to a single pass.
    for (int i = 0; i < count; ++i, n = n->next) {
        const resbuf* t = rbfindnth(n->rb, static_cast<unsigned>(type), true);
        const resbuf* s = rbfindnth(n->rb, static_cast<unsigned>(name), true);
        CString typeText = t ? rbstring(t) : CString(), nameText = s ? rbstring(s) : CString();
        if (typeText == L"SECTION" && nameText == L"ENTITIES")
            inside = true;
        // The row is appended before the end test, so the result holds both the opening SECTION
        // row and its ENDSEC. Rows of other sections are passed over, and the walk stops at the
        // first ENDSEC after the start.
        if (inside)
            out.append(IRb(n->rb));
        if (inside && typeText == L"ENDSEC")
            break;
    }
    return out;
}

long long msSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

bool read(const wchar_t* path, IRbl* rows, IRbl* cols, IRbl* props)
{
    IRb link;
    // Settings are static, so they are reset before each load and the second read starts like the
    // first.
    CiMoxelDxfReader::resetSettings();
    CiMoxelDxfReader::m_sCurrentFile = path;
    if (!CiMoxelDxfReader::DataLoadDxf(rows, cols, &link))
        return false;
    props->append(link);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: update_bench FILE.dxf\n");
        return 2;
    }
    IRbl rows, cols, props, baseRows, baseCols, baseProps;
    if (!read(argv[1], &rows, &cols, &props) || !read(argv[1], &baseRows, &baseCols, &baseProps))
        return 1;
    CArray<int, int> keys, baseKeys;
    Dwg::chooseKeys(&keys, &baseKeys, cols, baseCols);
    IRbl update, append;
    CArray<const resbuf*, const resbuf*> matches, sources;
    // The clock starts after both reads and the key choice, so only the alignment is timed.
    auto start = std::chrono::steady_clock::now();
    bool ok = Dwg::alignForUpdate(&update, &matches, &append, &sources, rows, cols, props, keys, baseRows, baseCols,
                                  baseProps, baseKeys);
    printf("rows=%d aligned=%s appended=%d ms=%lld\n", rows.count(), ok ? "yes" : "no", append.count(),
           msSince(start));

    // Must stay alive until the update returns, since its destructor clears the engine's agent
    // pointer.
    TemplateAgent agent(baseRows, baseCols);
    IRbl grid = entities(rows, cols);
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdate;
    // Restarted here to leave the extraction of the section out of the second time.
    start = std::chrono::steady_clock::now();
    bool written = CiMoxelDwgEngine::update(&grid, cols, props);
    printf("joined=%d written=%s lines=%d ms=%lld\n", grid.count(), written ? "yes" : "no",
           static_cast<int>(CiMoxelDwgEngine::m_asDXF.GetSize()), msSince(start));
    // Exit code 0 needs both stages to succeed; 1 means a failed read or stage, 2 a missing
    // argument.
    return ok && written ? 0 : 1;
}
