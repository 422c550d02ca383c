/*
 * Each data operation here answers from fields the test set beforehand and leaves traces the test
 * reads afterwards, such as the update kinds gathered in m_kinds. Two paths do real work: loading
 * goes on to the DXF agent, and the patch overload reads a base file and hands it with the grid's
 * lists to the drawing engine. Engine inputs and results travel through static members, so calls
 * share that state and cannot overlap.
 */
#include "DataTestAgent.h"
#include "PrintMessage.h"

#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "CiMoxelGridDoc.h"

// Found by its class name, as the program finds agents.
IMPLEMENT_DYNAMIC(DataTestAgent, CiMoxelAgent)

namespace {

// Only the first link counts; without links the path is empty.
CString linkPath(const IRbl& links)
{
    return links.count() > 0 ? rbstring(rbfind(links.getatk(0).m_rb, 2)) : CString();
}

void addRows(IRbl* list, int n)
{
    for (int i = 0; i < n; ++i)
        list->append(IRb(IRb(L"row")));
}

} // namespace

bool DataTestAgent::DataLoad(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns)
{
    ++m_nLoads;
    // m_pDoc, when set, is checked instead of the document passed in. The flag is only ever
    // cleared here, so one load with cell access allowed marks the whole run.
    if (auto* grid = dynamic_cast<CiMoxelGridDoc*>(m_pDoc ? m_pDoc : doc); grid && grid->m_bAgentCalls)
        m_bCellsReadable = false;
    return DxfFileAgent::DataLoad(doc, links, rows, columns);
}

bool DataTestAgent::DataWrite(CDocument*, IRbl*, IRbl*, IRbl*)
{
    m_kinds.push_back(CiMoxelEngine::m_fUpdateType);
    // The error text is independent of the result: a write can leave a message and still return
    // true.
    if (!m_sProblem.IsEmpty())
        CiMoxelEngine::m_sDelayedErrorMessage = m_sProblem;
    if (!m_sPrinted.IsEmpty())
        PrintMessage(m_sPrinted, true, false, true);
    return m_bWriteOk;
}

bool DataTestAgent::MakePatch(const CString& basePath, IRbl baseRows, IRbl baseColumns, IRbl baseLinks,
                              IRbl drawingRows, IRbl drawingColumns, IRbl drawingLinks, const CString& drawingPath,
                              CStringArray* lines)
{
    CiMoxelDwgEngine::clearData();
    CiMoxelDwgEngine::m_pasCmd = lines;
    CiMoxelDwgEngine::m_sBaseFile = basePath;
    CiMoxelDwgEngine::m_sDrawingFile = drawingPath;
    CiMoxelDwgEngine::m_sGridFile = drawingPath;
    CiMoxelEngine::m_iPatchFlag = 0x18FFFE;
    const bool ok = CiMoxelDwgEngine::patch_dxg(baseRows, baseColumns, baseLinks, drawingRows, drawingColumns,
                                                drawingLinks);
    // The engine's static pointer must not outlive the caller's list.
    CiMoxelDwgEngine::m_pasCmd = nullptr;
    CiMoxelDwgEngine::clearData();
    return ok;
}

bool DataTestAgent::DataWrite(CDocument*, IRbl* links, IRbl* rows, IRbl* columns, CStringArray* lines)
{
    m_kinds.push_back(CiMoxelEngine::m_fUpdateType);
    const CString drawing = linkPath(*links);
    const CString base = CiMoxelEngine::m_sCommandFile.IsEmpty() ? drawing : CiMoxelEngine::m_sCommandFile;
    IRbl baseLinks, baseRows, baseColumns;
    // A base that cannot be read ends the call with false before the engine is touched.
    return readDxf(base, &baseLinks, &baseRows, &baseColumns) &&
           MakePatch(base, baseRows, baseColumns, baseLinks, *rows, *columns, *links, drawing, lines);
}

bool DataTestAgent::DataWrite(CDocument*, IRbl*, IRbl* rows, IRbl* columns, IRbl* previewColumns, IRbl* updates,
                              IRbl* appends, IRbl* deletes)
{
    m_kinds.push_back(CiMoxelEngine::m_fUpdateType);
    previewColumns->copy(*columns);
    // With m_nPreview {2, 0, 1}, updates gains two rows, appends none and deletes one.
    addRows(updates, m_nPreview[0]);
    addRows(appends, m_nPreview[1]);
    addRows(deletes, m_nPreview[2]);
    return rows != nullptr;
}

bool DataTestAgent::DataAudit(CDocument*, IRbl*, IRbl*, IRbl*, bool, CStringArray* messages)
{
    messages->Copy(m_asMessages);
    return true;
}

bool DataTestAgent::DataHandles(CDocument*, IRbl*, IRbl*, IRbl*, unsigned, CStringArray* messages, bool* listAll,
                                const CArray<long, long>&)
{
    messages->Copy(m_asMessages);
    *listAll = m_bListAll;
    return m_bIdsOk;
}

IRb DataTestAgent::Automation(const wchar_t* command, const IRb& a, const IRb& b)
{
    // Assignment replaces the earlier record, so only the latest call's three texts remain.
    m_automation = {command, rbstring(a.m_rb), rbstring(rbfind(b.m_rb, 2))};
    return IRb();
}
