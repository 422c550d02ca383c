/*
 * Thin wrappers carry a drawing grid through its stages: read from DXF, compared into a patch,
 * merged, written back and checked for differences. The engine and the agent are driven through
 * static members, so the patch, merge and write steps share process-wide state and must not
 * overlap. Each patch or merge therefore calls clearData before and after its engine call.
 */
#include "DemoSteps.h"

#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "DxfFileAgent.h"
#include "GridCompare.h"
#include "ifu.h"

namespace kvdemo {

bool readDrawing(const CString& path, Grid* grid)
{
    return DxfFileAgent::readDxf(path, &grid->props, &grid->rows, &grid->cols);
}

bool makePatch(const Grid& base, const CString& basePath, const Grid& drawing, const CString& drawingPath,
               CStringArray* lines)
{
    Grid b = base, d = drawing;
    return makePatchInPlace(b, basePath, d, drawingPath, lines);
}

bool makePatchInPlace(Grid& b, const CString& basePath, Grid& d, const CString& drawingPath, CStringArray* lines)
{
    CiMoxelDwgEngine::clearData();
    lines->RemoveAll();
    // The engine takes its output list and paths from these statics, not as arguments, so they
    // must be set before patch_dxg runs.
    CiMoxelDwgEngine::m_pasCmd = lines;
    CiMoxelDwgEngine::m_sBaseFile = basePath;
    CiMoxelDwgEngine::m_sDrawingFile = drawingPath;
    CiMoxelDwgEngine::m_sGridFile = drawingPath;
    CiMoxelEngine::m_iPatchFlag = 0x18FFFE; // a link without patch flags
    bool ok = CiMoxelDwgEngine::patch_dxg(b.rows, b.cols, b.props, d.rows, d.cols, d.props);
    CiMoxelDwgEngine::clearData();
    // The pointer refers to the caller's list, which may be gone after this call, so the static
    // must not keep it.
    CiMoxelDwgEngine::m_pasCmd = nullptr;
    // A failed run may have added some lines already; emptying the list keeps callers from taking
    // a partial patch for a whole one.
    if (!ok)
        lines->RemoveAll();
    return ok;
}

bool writePatch(const CString& path, const CStringArray& lines)
{
    return ifuwritefile(path, lines, true);
}

bool readPatch(const CString& path, CStringArray* lines)
{
    return ifureadfile(lines, path, true, false);
}

int mergePatch(const Grid& base, const CStringArray& patch, Grid* merged, CStringArray* messages)
{
    CiMoxelDwgEngine::clearData();
    int result = CiMoxelDwgEngine::merge(&merged->rows, &merged->cols, &merged->props, patch, base.rows, base.cols,
                                         base.props, messages);
    CiMoxelDwgEngine::clearData();
    return result;
}

bool writeDrawing(const CString& path, Grid& grid)
{
    // The cast gives null both when no agent is set and when the agent is of another kind; either
    // way nothing is written.
    DxfFileAgent* agent = dynamic_cast<DxfFileAgent*>(CiMoxelDwgEngine::m_pAgent);
    if (!agent)
        return false;
    IRbl link = grid.props;
    // Record 0 of the link table carries the output path in items 2 and 4; an empty table gets a
    // new record instead.
    IRb first = link.isempty() ? IRb() : link.getatk(0);
    first.set(IRb(path), 2);
    first.set(IRb(path), 4);
    if (link.isempty())
        link.append(first);
    else
        link.setat(0, first);
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdate;
    bool ok = agent->DataWrite(nullptr, &link, &grid.rows, &grid.cols);
    // The update type is static, so it is put back even when the write failed; ok holds the
    // outcome meanwhile.
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdateNone;
    return ok;
}

int mergeFiles(const CString& out, const CString& patchFile, const CString& mergeBaseFile, const Grid& base,
               CStringArray* mergePatchLines)
{
    CiMoxelDwgEngine::clearData();
    int result = CiMoxelDwgEngine::merge_dxg(out, patchFile, mergeBaseFile, base.rows, base.cols, base.props, false,
                                             true, mergePatchLines, L"merge");
    CiMoxelDwgEngine::clearData();
    return result;
}

std::vector<std::string> differences(const Grid& a, const Grid& b, size_t limit)
{
    static const std::vector<kvmain::Ignored> filtered = {
        {"TABLE", "70", ""}, {"CLASS", "91", ""}, {"STYLE", "42", ""},
        {"", "*", "$TDUPDATE"}, {"", "*", "$TDUUPDATE"}, {"", "*", "$TDUSRTIMER"}, {"", "*", "$VERSIONGUID"},
        {"", "*", "$FINGERPRINTGUID"}, {"", "*", "$LASTSAVEDBY"}, {"", "*", "$EXTMIN"}, {"", "*", "$EXTMAX"},
        {"", "*", "$CMATERIAL"}, {"", "*", "$INTERFEREOBJVS"}, {"", "*", "$INTERFEREVPVS"}, {"VPORT", "*", ""}};
    return kvmain::gridDiff(a.rows, a.cols, b.rows, b.cols, limit, filtered);
}

std::vector<CString> markLines(const CStringArray& patch)
{
    static const wchar_t* const kinds[] = {L"xxx", L"===", L"^^^", L"$$$", L"vvv", L"ttt", L"fff"};
    std::vector<CString> marks;
    for (INT_PTR i = 0; i < patch.GetSize(); ++i) {
        const CString& line = patch[i];
        // The length test guards line[6]. "; (=== a" passes, with the mark at 3 to 5 and the blank
        // at 6; "; (===)" is skipped.
        if (line.Left(3) != L"; (" || line.GetLength() < 7 || line[6] != L' ')
            continue;
        // The kinds all differ, so a line matches at most once and is added once, in patch order.
        for (const wchar_t* kind : kinds)
            if (line.Mid(3, 3) == kind)
                marks.push_back(line);
    }
    return marks;
}

} // namespace kvdemo
