// CiMoxelGrid: the grid window's cell area. It keeps the kit's painting and keys, and adds what the
// system needs: no paint inside a paint, the program's help instead of the grid's, a wheel that
// scrolls without touching the selection, and focus changes that repaint only the current cell.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "kvgrid.h"

class KVLIB_API CiMoxelGrid : public CUGGrid {
    DECLARE_DYNAMIC(CiMoxelGrid)
public:
    CiMoxelGrid();
    ~CiMoxelGrid() override;

protected:
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSetFocus(CWnd* oldWnd);
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg void OnPaint();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    DECLARE_MESSAGE_MAP()
};
