// The column list's drop target.
#include "CiMoxelDropTarget.h"
#include "CiMoxelGridColumnListCtrl.h"
#include "MoxelColumnListOwner.h"

namespace {

// Null for a window that is not the column list, which the handlers test for.
CiMoxelGridColumnListCtrl* listOf(CWnd* pWnd)
{
    return dynamic_cast<CiMoxelGridColumnListCtrl*>(pWnd);
}

// The line under the point; a point beside the text of a line counts for the whole line.
int lineAt(CiMoxelGridColumnListCtrl* list, CPoint point)
{
    if (point.x >= 0 && point.x < list->GetColumnWidth(0))
        point.x = 10;
    return list->HitTest(point);
}

} // namespace

IMPLEMENT_DYNAMIC(CiMoxelDropTarget, COleDropTarget)

CiMoxelDropTarget::CiMoxelDropTarget() = default;

CiMoxelDropTarget::~CiMoxelDropTarget() = default;

DROPEFFECT CiMoxelDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    return COleDropTarget::OnDragEnter(pWnd, pDataObject, dwKeyState, point);
}

DROPEFFECT CiMoxelDropTarget::OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    CiMoxelGridColumnListCtrl* list = listOf(pWnd);
    // Only text can be a column record.
    if (!list || !pDataObject->IsDataAvailable(CF_UNICODETEXT))
        return DROPEFFECT_NONE;
    DROPEFFECT effect = (dwKeyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    int line = lineAt(list, point);
    int scroll = 0;
    if (line > 0) {
        CRect client;
        list->GetClientRect(&client);
        if (point.y < client.top + 10)
            scroll = -1;
        else if (point.y > client.bottom - 10)
            scroll = 1;
    }
    // Off the lines m_nDropItem keeps the last line passed over, so a drop there still goes before
    // that line.
    if (line < 0)
        return effect;
    if (scroll) {
        list->SendMessage(LVM_SCROLL, 0, 10 * scroll);
        return DROPEFFECT_SCROLL;
    }
    // ClearHighlights finds the old line through m_nDropItem, so it has to run before the field
    // takes the new index.
    list->ClearHighlights(8);
    list->SetItemState(line, LVIS_DROPHILITED, LVIS_DROPHILITED);
    list->m_nDropItem = line;
    return effect;
}

void CiMoxelDropTarget::OnDragLeave(CWnd* pWnd)
{
    if (CiMoxelGridColumnListCtrl* list = listOf(pWnd))
        list->ClearHighlights(8);
    COleDropTarget::OnDragLeave(pWnd);
}

BOOL CiMoxelDropTarget::OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point)
{
    CiMoxelGridColumnListCtrl* list = listOf(pWnd);
    if (!list || (dropEffect != DROPEFFECT_COPY && dropEffect != DROPEFFECT_MOVE))
        return COleDropTarget::OnDrop(pWnd, pDataObject, dropEffect, point);
    // Read before ClearHighlights(8) sets it to -1. Mask 8 leaves the cut mark alone, which
    // OnBeginDrag needs after the drop to delete the dragged line.
    int line = list->m_nDropItem;
    list->ClearHighlights(8);
    moxeldlg::commitColumnList(list);
    if (line < 0)
        return FALSE;
    bool pasted = list->PasteData(pDataObject, line, dropEffect == DROPEFFECT_MOVE);
    // The cut line at or below the drop line moved down with the inserted one.
    if (pasted && list->m_nCutItem >= line)
        list->m_nCutItem++;
    if (pasted)
        list->SelectRecord(line);
    // FALSE ends the drag without a move, so OnBeginDrag keeps the dragged line.
    return pasted;
}

DROPEFFECT CiMoxelDropTarget::OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point)
{
    return COleDropTarget::OnDragScroll(pWnd, dwKeyState, point);
}
