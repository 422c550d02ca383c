/*
 * Gives callers one object for working with the output window's pages, the main frame's flashing
 * state, agents and grid documents. Calls about a page pass through page(), which turns the
 * caller's page number into the pane's own and raises an automation error when no window is there.
 * Panes and frames are looked up afresh on each call, so no pointer to a closed window is kept.
 */
#include "CiMoxelShellSite.h"
#include "CiMoxelApp.h"
#include "CiMoxelGridDocOps.h"
#include "CiMoxelHistoryCtrl.h"
#include "CiMoxelHistoryPane.h"
#include "CiMoxelMainFrame.h"
#include "CiXProperties.h"

CiMoxelShellSite& CiMoxelShellSite::Instance()
{
    static CiMoxelShellSite site;
    return site;
}

CiMoxelHistoryPane* CiMoxelShellSite::pane()
{
    CWinApp* app = AfxGetApp();
    return CiMoxelHistoryPane::FindIn(app ? app->m_pMainWnd : nullptr);
}

CiMoxelHistoryCtrl* CiMoxelShellSite::page(int sitePage)
{
    CiMoxelHistoryPane* history = pane();
    CiMoxelHistoryCtrl* list = history ? history->GetPage(CiMoxelHistoryPane::PageFromSitePage(sitePage)) : nullptr;
    // The list object can exist without its window, so both are tested; callers never get null.
    if (!list || !list->GetSafeHwnd()) AfxThrowOleDispatchException(0, L"The output window is not available.");
    return list;
}

CWnd* CiMoxelShellSite::GetHistoryPane() { return pane(); }

int CiMoxelShellSite::GetLineCount(int sitePage) { return page(sitePage)->GetCount(); }

CString CiMoxelShellSite::GetLine(int sitePage, int index)
{
    CString line;
    page(sitePage)->GetText(index, line);
    return line;
}

// The two colours are accepted but ignored.
void CiMoxelShellSite::AddLine(int sitePage, const CString& text, COLORREF, COLORREF) { page(sitePage)->AddLine(text); }

void CiMoxelShellSite::DeleteLastLine(int sitePage)
{
    CiMoxelHistoryCtrl* list = page(sitePage);
    const int count = list->GetCount();
    if (count > 0) list->DeleteString((UINT)(count - 1));
}

void CiMoxelShellSite::ClearPage(int sitePage) { page(sitePage)->ResetContent(); }

void CiMoxelShellSite::ActivatePage(int sitePage)
{
    // Called only for its exception: once it returns, pane() is known not to be null.
    page(sitePage);
    pane()->ActivatePage(CiMoxelHistoryPane::PageFromSitePage(sitePage));
}

bool CiMoxelShellSite::IsFlashing()
{
    CWinApp* app = AfxGetApp();
    auto* frame = app ? dynamic_cast<CiMoxelMainFrame*>(app->m_pMainWnd) : nullptr;
    if (!frame) AfxThrowOleDispatchException(0, L"The main window is not available.");
    return frame && frame->IsFlashing();
}

CiMoxelAgent* CiMoxelShellSite::FindAgent(const CString& name)
{
    CiMoxelApp* app = CiMoxelApp::Get();
    return app ? app->FindAgent(name, true) : nullptr;
}

bool CiMoxelShellSite::IsGridDocument(CDocument* doc)
{
    if (!doc) return false;
    const CiMoxelGridConnection& grids = CiMoxelApp::GridDocuments();
    // A registered test decides alone; the cast is used only when none is set.
    return grids.isGridDoc ? grids.isGridDoc(doc) : dynamic_cast<CiMoxelGridDocOps*>(doc) != nullptr;
}

// FALSE adds no reference, so the caller receives the object's initial one and must release it.
LPDISPATCH CiMoxelShellSite::NewProperties() { return (new CiXProperties())->GetIDispatch(FALSE); }
