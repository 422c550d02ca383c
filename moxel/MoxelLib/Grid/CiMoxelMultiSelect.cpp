// The grid window's selection: keyboard moves during a find never extend a block.
#include "CiMoxelMultiSelect.h"

#include "CiMoxelState.h"

// Turns a keyboard move of the current cell into either a longer block or a fresh one-cell
// selection, depending on Shift and the shared CiMoxelState flags.
CiMoxelMultiSelect::CiMoxelMultiSelect() = default;
CiMoxelMultiSelect::~CiMoxelMultiSelect() = default;
CiMoxelMultiSelect::CiMoxelMultiSelect(const CiMoxelMultiSelect&) = default;
CiMoxelMultiSelect& CiMoxelMultiSelect::operator=(const CiMoxelMultiSelect&) = default;

void CiMoxelMultiSelect::OnKeyMove(int col, long row)
{
    if (col == m_lastCol && row == m_lastRow)
        return;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (shift && !(CiMoxelState::m_fState & CiMoxelState::eStateGotoCell)) {
        EndBlock(col, row);
        return;
    }
    // The old range has to be read before ClearAll drops it; the hint gets those cells redrawn
    // without their highlight.
    int sc = 0, ec = 0;
    long sr = 0, er = 0;
    if (m_ctrl && m_ctrl->m_grid && GetTotalRange(&sc, &sr, &ec, &er) == KVG_SUCCESS)
        m_ctrl->m_grid->AddDrawHint(sc, sr, ec, er);
    ClearAll();
    StartBlock(col, row);
}
