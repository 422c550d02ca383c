// Document helpers.
#include "shelludoc.h"
#include "kvafx.h"
#include "CiMoxelAgent.h"
#include "CiMoxelCug.h"

namespace {

// The grid documents' template is known by its document name.
const wchar_t kGridDocName[] = L"Drawing database snapshot";

CView* firstView(const CDocument* doc)
{
    // A document without views gives a null position, which GetNextView must not be handed.
    POSITION pos = doc->GetFirstViewPosition();
    return pos ? doc->GetNextView(pos) : nullptr;
}

} // namespace

bool ExAfxGetDocumentList(CObList* list, const wchar_t* docName, bool includeHidden)
{
    if (!list) return false;
    // Emptied before the application check, so a failed call leaves no entries from an earlier
    // one.
    list->RemoveAll();
    CWinApp* app = AfxGetApp();
    if (!app) return false;
    for (POSITION tpos = app->GetFirstDocTemplatePosition(); tpos;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(tpos);
        if (docName) {
            CString name;
            // With a name asked for, a template without that string is passed over; the comparison
            // heeds case.
            if (!tmpl->GetDocString(name, CDocTemplate::docName) || name != docName) continue;
        }
        for (POSITION dpos = tmpl->GetFirstDocPosition(); dpos;) {
            CDocument* doc = tmpl->GetNextDoc(dpos);
            CView* view = firstView(doc);
            HWND window = view ? view->GetSafeHwnd() : nullptr;
            // A document without a view window is left out even when includeHidden is set.
            if (!window) continue;
            if (!includeHidden && !::IsWindowVisible(window)) continue;
            list->AddTail(doc);
        }
    }
    return !list->IsEmpty();
}

bool ExAfxGetGridList(CObList* list, bool includeHidden)
{
    if (!list) return false;
    CObList docs;
    // The result can go unread: no documents means the loop below does not run.
    ExAfxGetDocumentList(&docs, kGridDocName, includeHidden);
    list->RemoveAll();
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    for (POSITION pos = docs.GetHeadPosition(); pos;) {
        CiMoxelCug* grid = manager->GetGridCtrl(static_cast<CDocument*>(docs.GetNext(pos)));
        if (grid) list->AddTail(grid);
    }
    return !list->IsEmpty();
}

CiMoxelCug* ExAfxGetNextGrid(CiMoxelCug* current, bool wrap)
{
    CObList grids;
    if (!ExAfxGetGridList(&grids, false)) return nullptr;
    // With wrap, previous starts as the last grid: for grids A, B, C and current C the first pass
    // matches and gives A. Without wrap it starts null, so a null current gives A, and C runs off
    // the end to null.
    CObject* previous = wrap ? grids.GetTail() : nullptr;
    for (POSITION pos = grids.GetHeadPosition(); pos;) {
        CObject* grid = grids.GetNext(pos);
        if (previous == current) return static_cast<CiMoxelCug*>(grid);
        previous = grid;
    }
    return nullptr;
}
