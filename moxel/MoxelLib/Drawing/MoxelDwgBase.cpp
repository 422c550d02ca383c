// Loading a base snapshot: the state of a drawing that a comparison, patch or merge is measured
// against, from a snapshot file of the grid documents or from a DXF file read by the drawing agent.
#include "CiMoxelDwgEngine.h"

#include "CiDxRepo.h"
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "rbutil.h"

namespace {

// Group 3 of a grid file's header must hold exactly this name, case included, or loadSnapshot
// refuses the file.
const wchar_t kDrawingAgent[] = L"CiMoxelAgentDwg";

// A null table, a table without rows and a missing group all give an empty string, so callers
// cannot tell them apart.
CString firstRowText(const IRbl* table, short code)
{
    const resbuf* row = table && table->getrbl() ? table->getrbl()->rb : nullptr;
    const resbuf* item = rbfind(row, code);
    return item ? rbstring(item) : CString();
}

// Rows and cols are read straight into the caller's tables before the checks run, so they may
// already be filled when this returns false; props is written only on success.
bool loadSnapshot(const CString& path, IRbl* rows, IRbl* cols, IRbl* props, const IRbl* link, bool checkSections,
                  bool prepare)
{
    IRbl local;
    IRb header;
    if (!CiMoxelAgent::GetManager()->ReadData(path, &local, rows, cols, &header)) {
        PrintError(L"Cannot read drawing grid: " + path);
        return false;
    }
    const resbuf* owner = rbfind(static_cast<resbuf*>(header), 3);
    if (!owner || rbstring(owner) != kDrawingAgent) {
        PrintError(path + L" is not a Korvane grid file.");
        return false;
    }
    if (checkSections) {
        const CString sections = firstRowText(&local, 300);
        const CString wanted = link ? firstRowText(link, 300) : CString();
        // Without a link only a snapshot with an empty section list passes. With one, the two
        // texts must match apart from case: "A,B" against "a,b" passes, "B,A" does not.
        if (!link ? !sections.IsEmpty() : sections.CompareNoCase(wanted) != 0) {
            PrintError(path + L" selected sections do not match: \"" + sections + L"\" != \"" +
                       (wanted.IsEmpty() ? CString(L"* - All") : wanted) + L"\"");
            return false;
        }
    }
    if (prepare && !CiMoxelDwgEngine::prepareGridForWrite(rows, cols, true)) {
        PrintError(path + L" audit failed");
        return false;
    }
    if (props)
        props->copy(local);
    return true;
}

bool loadDxf(const CString& path, const CString& name, IRbl* rows, IRbl* cols, IRbl* props, const IRbl* link)
{
    IRb record;
    // The link's first row is the starting point, so its other groups reach the agent along with
    // those set below.
    if (link && link->getrbl())
        record = link->getrbl()->rb;
    record.set(IRb(path.GetString()), 2, 1);
    record.set(IRb(path.GetString()), 4, 1);
    // Group 5 is the seed that dxg_audit compares with $HANDSEED; blanking it keeps the link's
    // value out of the base's record.
    record.set(IRb(L""), 5, 1);
    record.set(IRb(dxfsID(CiMoxelEngine::m_idHD, true).GetString()), 6, 1);
    IRbl local;
    local.append(&record);

    CString tag = name.IsEmpty() ? CString() : L" (" + name + L")";
    PrintMessage(L"Reading merge base: " + path + tag + L".", true, false, true);
    // This runs before the agent is checked, so the clearing has happened even when the load then
    // fails.
    CiDxRepo::clear(false);
    CiMoxelAgent* agent = CiMoxelEngine::m_pAgent;
    if (!agent) {
        // Only the drawing agent reads DXF; without it the base cannot be had.
        PrintError(L"Cannot read merge base without the drawing agent: " + path);
        return false;
    }
    if (!agent->DataLoad(nullptr, &local, rows, cols))
        return false;
    if (props)
        props->append(&local);
    return true;
}

} // namespace

// The checkSections and prepare flags affect snapshots only; the DXF path ignores both.
bool CiMoxelDwgEngine::dataload(const CString& path, const CString& name, IRbl* rows, IRbl* cols, IRbl* props,
                                const IRbl* link, bool checkSections, bool prepare)
{
    if (!rows || !cols)
        return false;
    const CString ext = fngetpbe(path, FN_EXT);
    if (ext.CompareNoCase(L".kvg") == 0 || ext.CompareNoCase(L".dxg") == 0)
        return loadSnapshot(path, rows, cols, props, link, checkSections, prepare);
    if (ext.CompareNoCase(L".dxf") == 0)
        return loadDxf(path, name, rows, cols, props, link);
    // Any other extension ends here, so an existing "base.dwg" is also reported as not found.
    PrintMessage(L"Base drawing snapshot or DXF file not found: " + path, false, true, true);
    return false;
}
