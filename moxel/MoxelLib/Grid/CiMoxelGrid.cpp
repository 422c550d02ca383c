// The grid window's cell area: focus, paint, help and wheel on top of the kit's cell window.
#include "CiMoxelGrid.h"

#include "CiMoxelState.h"

IMPLEMENT_DYNAMIC(CiMoxelGrid, CUGGrid)

BEGIN_MESSAGE_MAP(CiMoxelGrid, CUGGrid)
    ON_WM_KEYDOWN()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_PAINT()
    ON_WM_HELPINFO()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

namespace {

// Focus-lost handling can lose the focus again (a cell type's window); one pass at a time.
bool s_gridInKillFocus = false;

bool gridPainting()
{
    return (CiMoxelState::m_fState & CiMoxelState::eStatePaint) != 0;
}

} // namespace

CiMoxelGrid::CiMoxelGrid() = default;
CiMoxelGrid::~CiMoxelGrid() = default;

void CiMoxelGrid::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    CUGGrid::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CiMoxelGrid::OnSetFocus(CWnd* oldWnd)
{
    // The kit redraws only the current cell; a pending update is widened to the whole window,
    // which will be painted anyway.
    const bool pending = ::GetUpdateRect(m_hWnd, nullptr, FALSE) != FALSE;
    CUGGrid::OnSetFocus(oldWnd);
    if (pending && m_ctrl)
        Invalidate(FALSE);
}

void CiMoxelGrid::OnKillFocus(CWnd* newWnd)
{
    if (gridPainting() || s_gridInKillFocus)
        return;
    s_gridInKillFocus = true;
    m_hasFocus = FALSE;
    CWnd::OnKillFocus(newWnd);
    if (m_ctrl) {
        m_ctrl->OnKillFocus(KVG_SECTION_GRID);
        if (m_ctrl->IsUpdateEnabled() && m_GI->m_currentCol >= 0)
            m_ctrl->RedrawCell(m_GI->m_currentCol, m_GI->m_currentRow);
    }
    s_gridInKillFocus = false;
}

void CiMoxelGrid::OnPaint()
{
    // A paint inside a paint: updates stay off until the owner turns them on again.
    if (gridPainting()) {
        if (m_ctrl)
            m_ctrl->EnableUpdate(FALSE);
        return;
    }
    CiMoxelState state(CiMoxelState::eStatePaint);
    if (!m_ctrl || !m_ctrl->IsUpdateEnabled() || CUGCtrl::m_blockPaint) {
        ::ValidateRect(m_hWnd, nullptr);
        return;
    }
    CUGGrid::OnPaint();
}

BOOL CiMoxelGrid::OnHelpInfo(HELPINFO*)
{
    if (CWnd* main = AfxGetMainWnd())
        main->OnHelp();
    return TRUE;
}

BOOL CiMoxelGrid::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    if (!m_ctrl || m_GI->m_editInProgress)
        return CWnd::OnMouseWheel(nFlags, zDelta, pt);
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    if (lines <= 100) {
        const long notches = zDelta / WHEEL_DELTA;
        // A wheel scroll leaves the selection alone.
        m_GI->m_moveType = KVG_MOVE_NOSELECT;
        m_ctrl->SetTopRow(m_GI->m_topRow - notches * static_cast<long>(lines));
        if (m_ctrl->m_sideHdg && m_ctrl->m_sideHdg->m_hWnd)
            m_ctrl->m_sideHdg->Invalidate(FALSE);
    } else {
        m_ctrl->MoveTopRow(zDelta > 0 ? KVG_PAGEUP : KVG_PAGEDOWN);
    }
    return CWnd::OnMouseWheel(nFlags, zDelta, pt);
}
