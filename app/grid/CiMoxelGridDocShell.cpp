// CiMoxelGridDoc: what the application shell needs of the grid documents, given through its hooks:
// the two snapshot templates, a new grid filled from the pending request, the current cell and
// formula mode for the frame, the grid window for agents, a grid made of an agent's rows and the
// properties dialog of a new grid; and the connection the program hands to the application: go to a
// cell from an output line, the current cell for Insert Current Cell.
#include "CiMoxelGridDoc.h"

#include "Brevanta_ids.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentGridHooks.h"
#include "CiMoxelAppServices.h"
#include "CiMoxelGridDocIds.h"
#include "CiMoxelGridDocPropertiesDlg.h"
#include "CiMoxelCug.h"
#include "CiMoxelGridConnection.h"
#include "CiMoxelGridHooks.h"
#include "CiMoxelGridView.h"
#include "CiMoxelMDIChildFrame.h"
#include "CiMoxelMultiDocTemplate.h"
#include "CiMoxelScriptEditorDoc.h"

namespace {

void addTemplates(CWinApp* app, COleTemplateServer* server)
{
    // Both templates use the same document, frame and view classes and differ only in their
    // resource id. This one is kept in a variable because the server connection below needs it.
    auto* grid = new CiMoxelMultiDocTemplate(IDR_KV_GRID_TEMPLATE, RUNTIME_CLASS(CiMoxelGridDoc),
                                             RUNTIME_CLASS(CiMoxelMDIChildFrame), RUNTIME_CLASS(CiMoxelGridView));
    app->AddDocTemplate(grid);
    app->AddDocTemplate(new CiMoxelMultiDocTemplate(IDR_KV_DXGRID_TEMPLATE, RUNTIME_CLASS(CiMoxelGridDoc),
                                                    RUNTIME_CLASS(CiMoxelMDIChildFrame),
                                                    RUNTIME_CLASS(CiMoxelGridView)));
    // Only the first template is tied to the class id, so a grid document created through OLE
    // automation uses IDR_KV_GRID_TEMPLATE.
    if (server)
        server->ConnectTemplate(CLSID_GridDoc, grid, FALSE);
}

// Returns true for a document that is not a grid, so other document kinds pass through; only a
// grid's own InitNewFromAgent can make it fail.
bool initNewFromRequest(CDocument* doc, CiMoxelDocManager*)
{
    auto* grid = dynamic_cast<CiMoxelGridDoc*>(doc);
    return !grid || grid->InitNewFromAgent();
}

// Null for a null view and for a view of another class, even one whose document is a grid.
CiMoxelGridDoc* gridOfView(CView* view)
{
    return view && dynamic_cast<CiMoxelGridView*>(view) ? dynamic_cast<CiMoxelGridDoc*>(view->GetDocument()) : nullptr;
}

bool isGridView(CView* view)
{
    return gridOfView(view) != nullptr;
}

// Writes row and col only on success. Both numbers must be at least 1: row 0 with column 3 gives
// false and leaves the caller's variables alone.
bool currentCell(CView* view, long* row, long* col)
{
    CiMoxelGridDoc* grid = gridOfView(view);
    if (!grid)
        return false;
    const long r = grid->GetCurrentRow(), c = grid->GetCurrentCol();
    if (r < 1 || c < 1)
        return false;
    *row = r;
    *col = c;
    return true;
}

// False also covers a document that is no script and a script without a peer grid, so it does not
// prove that formula mode is on.
bool peerFormulaModeOff(CDocument* scriptDoc)
{
    auto* script = dynamic_cast<CiMoxelScriptEditorDoc*>(scriptDoc);
    CiMoxelGridDocOps* grid = script ? script->GetPeerGridOps() : nullptr;
    return grid && grid->GetFormulaMode() == CiMoxelGridDoc::formulasOff;
}

// A grid without a path leaves both outputs untouched. The grid's own path is not added to the
// files, only that of a formula document that has one.
void packageFiles(CDocument* doc, CString* package, CStringArray* files)
{
    auto* grid = dynamic_cast<CiMoxelGridDoc*>(doc);
    const CString path = grid ? grid->GetPathName() : CString();
    if (path.IsEmpty())
        return;
    // A dot counts as the extension's only when it follows the last backslash: C:\a.b\sales.x
    // gives C:\a.b\sales.qvz, while C:\a.b\sales has its dot in the folder name and gives
    // C:\a.b\sales.qvz too.
    const int dot = path.ReverseFind(L'.');
    *package = (dot > path.ReverseFind(L'\\') ? path.Left(dot) : path) + L".qvz";
    if (CDocument* formulas = grid->GetFormulaDocument(false))
        if (!formulas->GetPathName().IsEmpty())
            files->Add(formulas->GetPathName());
}

// The pointer leads into the document itself: changes through it change the grid's links, and it
// must not outlive the document.
IRbl* gridLinkList(CDocument* doc)
{
    auto* grid = dynamic_cast<CiMoxelGridDoc*>(doc);
    return grid ? &grid->m_links : nullptr;
}

CiMoxelCug* gridCtrl(CDocument* doc)
{
    if (auto* grid = dynamic_cast<CiMoxelGridDoc*>(doc))
        return grid->GetGridCtrl();
    auto* script = dynamic_cast<CiMoxelScriptEditorDoc*>(doc);
    auto* peer = script ? dynamic_cast<CiMoxelGridDoc*>(script->GetPeerGridDoc()) : nullptr;
    return peer ? peer->GetGridCtrl() : nullptr;
}

CDocument* newGridFromRows(CiMoxelAgent* agent, IRbl* rows, IRbl* columns, const IRb& link, const wchar_t* title)
{
    // takeTables makes this the new document's whole property list, so it needs no row or column
    // counts: the renumbering RefreshGrid there sets them from the tables.
    IRb properties;
    if (agent)
        properties.set(IRb(CiMoxelGridDoc::propAgent, CString(agent->GetRuntimeClass()->m_lpszClassName).GetString(), 0));
    // A null title becomes an empty one, which NewGridDocument does not set on the document. The
    // result is null when no grid could be made.
    return CiMoxelGridDoc::NewGridDocument(title ? title : L"", rows, columns, properties, agent, &link);
}

// The "Grid Document" dialog setting up a new grid's properties; false when cancelled.
bool newGridProperties(IRb* properties)
{
    CiMoxelGridDocPropertiesDlg dlg(AfxGetMainWnd());
    // The dialog edits its own copy, so cancelling leaves the caller's list as it was.
    dlg.m_properties = *properties;
    dlg.m_bNewDocument = true;
    if (dlg.DoModal() != IDOK)
        return false;
    *properties = dlg.m_properties;
    return true;
}

bool isGridDoc(CDocument* doc)
{
    return dynamic_cast<CiMoxelGridDoc*>(doc) != nullptr;
}

// Takes a column counted from 1 and looks it up counted from 0, so column 1 is asked for as 0. For
// a document that is no grid it returns -1 and leaves hidden unset.
int visibleColumnIndex(CDocument* doc, int column, bool* hidden)
{
    auto* grid = dynamic_cast<CiMoxelGridDoc*>(doc);
    if (!grid)
        return -1;
    grid->UpdateColumnCache();
    return grid->GetVisibleColumnIndex(column - 1, hidden);
}

// A negative position is ignored, so the -1 that visibleColumnIndex gives for other documents does
// no harm here. The row is passed on unchecked.
void gotoCell(CDocument* doc, int position, long row)
{
    auto* grid = dynamic_cast<CiMoxelGridDoc*>(doc);
    CiMoxelCug* ctrl = grid ? grid->GetGridCtrl() : nullptr;
    if (!ctrl || position < 0)
        return;
    grid->GotoCell(position, row, true, false);
    ctrl->SetFocus();
}

// A grid document, or a script document's peer grid.
CiMoxelGridDoc* gridOrPeer(CDocument* doc)
{
    if (auto* grid = dynamic_cast<CiMoxelGridDoc*>(doc))
        return grid;
    auto* script = dynamic_cast<CiMoxelScriptEditorDoc*>(doc);
    return script ? dynamic_cast<CiMoxelGridDoc*>(script->GetPeerGridDoc()) : nullptr;
}

bool currentCellLabel(CDocument* doc, CString& label, int& row)
{
    CiMoxelGridDoc* grid = gridOrPeer(doc);
    CiMoxelCug* ctrl = grid ? grid->GetGridCtrl() : nullptr;
    if (!ctrl || ctrl->GetCurrentCol() < 0 || ctrl->GetCurrentRow() < 0)
        return false;
    // ApplyColumns and RefreshGrid mark the column cache invalid, so it is brought up to date
    // before the mapping below relies on it.
    grid->UpdateColumnCache();
    // The control counts the columns it shows. Without the mapping, a hidden column further left
    // would yield another column's label.
    label = grid->GetColumnLabel(grid->GetColumnFromVisible(ctrl->GetCurrentCol()));
    row = static_cast<int>(ctrl->GetCurrentRow());
    return true;
}

} // namespace

CiMoxelGridConnection CiMoxelGridDoc::ShellConnection()
{
    CiMoxelGridConnection grids;
    grids.isGridDoc = &isGridDoc;
    grids.visibleColumnIndex = &visibleColumnIndex;
    grids.gotoCell = &gotoCell;
    // This is the label version, which also accepts a script document's peer grid; the view-based
    // currentCell goes to the hooks instead.
    grids.currentCell = &currentCellLabel;
    return grids;
}

// Only stores function addresses in static pointers, so a second call changes nothing. The
// templates themselves are made later, when pfnAddTemplates is called.
void CiMoxelGridDoc::InstallShellHooks()
{
    CiMoxelGridHooks::pfnAddTemplates = &addTemplates;
    CiMoxelGridHooks::pfnIsGridView = &isGridView;
    CiMoxelGridHooks::pfnCurrentCell = &currentCell;
    CiMoxelGridHooks::pfnPeerFormulaModeOff = &peerFormulaModeOff;
    CiMoxelGridHooks::pfnPackageFiles = &packageFiles;
    CiMoxelGridHooks::pfnNewGridFromRows = &newGridFromRows;
    CiMoxelMultiDocTemplate::s_pfnInitNewFromRequest = &initNewFromRequest;
    CiMoxelAppServices::s_pfnGridLinkList = &gridLinkList;
    CiMoxelAppServices::s_pfnGridPropertiesDialog = &newGridProperties;
    CiMoxelAgentGridHooks::m_pfnGetGridCtrl = &gridCtrl;
}
