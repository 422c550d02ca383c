// CiMoxelCellTypeEllipsis: a text cell with a "..." button at its right. Releasing the mouse over
// the button it was pressed on asks the grid to open an editor for the cell: CUGCtrl::
// OnCellTypeNotify (id = the type's kit index, msg eNotifyEllipsis, param 0).
#pragma once

#include "kvlibapi.h"
#include "kvgrid.h"

class KVLIB_API CiMoxelCellTypeEllipsis : public CUGCellType {
    DECLARE_DYNAMIC(CiMoxelCellTypeEllipsis)
public:
    enum : long { eNotifyEllipsis = 100 };

    CiMoxelCellTypeEllipsis();
    ~CiMoxelCellTypeEllipsis() override;
    CiMoxelCellTypeEllipsis(const CiMoxelCellTypeEllipsis&) = delete;
    CiMoxelCellTypeEllipsis& operator=(const CiMoxelCellTypeEllipsis&) = delete;

    LPCWSTR GetName() override;
    const GUID* GetUGID() override;
    // The button's width is taken off the right; false: the editor may still use the whole cell.
    BOOL GetEditArea(RECT* rect) override;
    void OnDraw(CDC* dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current) override;
    BOOL OnLClicked(int col, long row, int updn, RECT* rect, POINT* point) override;
    BOOL OnMouseMove(int col, long row, POINT* point, UINT flags) override;

    int m_nBtnWidth;  // the system's vertical scroll bar width, in screen pixels
    bool m_bBtnDown;  // the button is drawn pressed
    long m_nBtnRow;   // the cell whose button was pressed; -1, -1 when none
    int m_nBtnCol;
    CRect m_rcBtn;    // the button in the cell at the press
    CPen m_penFace;
    CBrush m_brushFace;
};
