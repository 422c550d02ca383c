// The drawing agent's road speed, run by hand through tools/bench-agentdwg (never a test): the load of
// a DXF through DataLoad beside the DXF reader alone (its anchor), and the write-back of the loaded
// grid through DataWrite. Each load is the best of four, the loads alternating so that neither
// always runs in the heap the other left; the write the best of three. Prints "reader S",
// "agent-load S" and "write S" lines; with KV_BENCH_STEPS set also the write's steps (the engine's
// update, which gives the file's bytes, and the byte writer alone).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "CiAutomationTracker.h"
#include "CiMoxelAgentDwg.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "kvmodal.h"
#include "MoxelDwgDxfText.h"
#include "BenchClock.h"

namespace {

using agentbench::now;

IRbl linkFor(CiMoxelAgentDwg& agent, const wchar_t* path)
{
    IRbl links;
    CString file = path;
    agent.NewDocument(nullptr, &links, nullptr, &file, nullptr, nullptr);
    return links;
}

double readerLoad(CiMoxelAgentDwg& agent, const wchar_t* path)
{
    IRbl links = linkFor(agent, path), rows, columns;
    links.top();
    IRb link = links.get();
    const double start = now();
    CiMoxelDxfReader::linkGetSettings(&link);
    CiMoxelDxfReader::m_sCurrentFile = path;
    const bool ok = CiMoxelDxfReader::DataLoadDxf(&rows, &columns, &link);
    const double seconds = now() - start;
    return ok ? seconds : -1;
}

double agentLoad(CiMoxelAgentDwg& agent, const wchar_t* path, IRbl* rows = nullptr, IRbl* columns = nullptr,
                 IRbl* links = nullptr)
{
    IRbl ownLinks = linkFor(agent, path), ownRows, ownColumns;
    IRbl& l = links ? *links : ownLinks;
    if (links)
        l.copy(ownLinks);
    const double start = now();
    const bool ok = agent.DataLoad(nullptr, &l, rows ? rows : &ownRows, columns ? columns : &ownColumns);
    const double seconds = now() - start;
    return ok ? seconds : -1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fwprintf(stderr, L"usage: agentdwg_road_bench DXF OUTPUT.dxf\n");
        return 2;
    }
    KvModal::SetBatch(true);
    CiMoxelAgentDwg agent;
    double reader = 1e9, load = 1e9, write = 1e9;
    for (int run = 0; run < 4; ++run) {
        // Alternating, so that neither read always runs in the heap the other just freed.
        const bool readerFirst = run % 2 == 0;
        const double r1 = readerFirst ? readerLoad(agent, argv[1]) : 0;
        const double a = agentLoad(agent, argv[1]);
        const double r = readerFirst ? r1 : readerLoad(agent, argv[1]);
        if (r < 0 || a < 0) {
            fwprintf(stderr, L"cannot read %s\n", argv[1]);
            return 1;
        }
        reader = std::min(reader, r);
        load = std::min(load, a);
    }
    for (int run = 0; run < 3; ++run) {
        CopyFileW(argv[1], argv[2], FALSE);
        IRbl links, rows, columns;
        CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdateNone;
        if (agentLoad(agent, argv[2], &rows, &columns, &links) < 0)
            return 1;
        CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdate;
        CiAutomationTracker automation; // as a script's write: no question, nothing printed
        const double start = now();
        const bool ok = agent.DataWrite(nullptr, &links, &rows, &columns);
        const double seconds = now() - start;
        if (!ok) {
            fwprintf(stderr, L"cannot write %s\n", argv[2]);
            return 1;
        }
        write = std::min(write, seconds);
    }
    printf("reader %.3f\nagent-load %.3f\nwrite %.3f\n", reader, load, write);
    if (getenv("KV_BENCH_STEPS")) {
        IRbl links, rows, columns;
        CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdateNone;
        agentLoad(agent, argv[2], &rows, &columns, &links);
        CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdate;
        CiMoxelDwgEngine::clearData(true);
        double t0 = now();
        bool a = CiMoxelDwgEngine::prepareGridForWrite(&rows, &columns, false);
        double t1 = now();
        std::string bytes;
        int lines = 0;
        bool b = CiMoxelDwgEngine::update(&rows, columns, links, &bytes, &lines);
        double t2 = now();
        std::string direct;
        bool d = kvdwg::dxfGridBytes(&direct, &rows, &columns);
        double t3 = now();
        printf("prepare %.3f %d\nupdate %.3f %d\ngridbytes %.3f %d same %d\n", t1 - t0, a, t2 - t1, b, t3 - t2, d,
               bytes == direct);
    }
    return 0;
}
