// The control's part windows. CUGGrid paints the cells: only those inside its update region, owner
// drawn by their cell types into one off-screen bitmap kept from paint to paint (double buffering), so
// the grid holds no window or GDI object per cell. It turns mouse, wheel and keys into the control's moves,
// notifications and edits. KvgHeading paints the top or side heading and sizes columns and rows by
// their edges; KvgCorner is the corner button.
#pragma once

#include "kvgriddef.h"

#include <vector>

class KVGRID_API CUGGrid : public CWnd {
    DECLARE_DYNAMIC(CUGGrid)
public:
    CUGGrid();
    ~CUGGrid() override;

    // Repaint hints: cell ranges to redraw at the next paint (RedrawCell adds one).
    void AddDrawHint(int startCol, long startRow, int endCol, long endRow);
    void ClearDrawHints();
    // Called by the control after its current cell or view moved.
    virtual void Moved();
    // Paints the visible cells into the DC (the client area's origin at 0,0).
    void DrawCells(CDC* dc, const RECT& clip);

    CUGCtrl* m_ctrl;
    CUGGridInfo* m_GI;
    BOOL m_hasFocus;       // the grid window has the keyboard focus
    BOOL m_cellTypeCapture; // a cell type holds the mouse (its button is pressed)
    BOOL m_doubleBufferMode;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSetFocus(CWnd* oldWnd);
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg UINT OnGetDlgCode();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);
    DECLARE_MESSAGE_MAP()

private:
    void DrawCell(CDC* dc, int col, long row, const RECT& rect, CUGCell& cell);
    void MouseButton(int updn, bool right, UINT nFlags, CPoint point);
    void FreeBuffer();
    BOOL m_dragging; // the left button went down on a cell and is held
    HBITMAP m_buffer;   // the off-screen bitmap, kept from paint to paint
    CSize m_bufferSize;
};

// The heading and corner windows are the control's own parts, not exported: only the kit creates
// and drives them.
class KvgHeading : public CWnd {
    DECLARE_DYNAMIC(KvgHeading)
public:
    explicit KvgHeading(bool side);
    ~KvgHeading() override;

    CUGCtrl* m_ctrl;
    CUGGridInfo* m_GI;
    const bool m_side; // side heading (rows) rather than top heading (columns)

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    DECLARE_MESSAGE_MAP()

private:
    // The column (or row) whose far edge lies within a few pixels of the point, or below -100.
    long EdgeAt(CPoint point) const;
    long m_sizing;   // the column or row being sized, below -100 when none
    int m_sizeStart; // its near edge
};

class KvgCorner : public CWnd {
    DECLARE_DYNAMIC(KvgCorner)
public:
    KvgCorner();
    ~KvgCorner() override;

    CUGCtrl* m_ctrl;
    CUGGridInfo* m_GI;
    BOOL m_sizing; // the side heading is being widened from the corner's right edge

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};
