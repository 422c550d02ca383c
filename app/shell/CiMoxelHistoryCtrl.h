// CiMoxelHistoryCtrl: one page of the output pane, a list box of message lines with copy, clear,
// hide and a "go to" that jumps to the grid cell or text line a message names: a grid cell by a
// leading "(row,column" and a text line by a leading "(line)". Its keys come from accelerator
// table 238, its context menu is menu 322.
#pragma once

#include "kvafx.h"

struct CiMoxelGridConnection;

class CiMoxelHistoryCtrl : public CListBox {
    DECLARE_DYNAMIC(CiMoxelHistoryCtrl)
public:
    static constexpr int kMaxLine = 32767; // characters kept of one line

    CiMoxelHistoryCtrl();
    ~CiMoxelHistoryCtrl() override;

    // Appends text cut to its first kMaxLine characters; the new line's index. bUnused has no effect.
    int AddLine(CString text, BOOL bUnused = FALSE);
    // Every line, each followed by CR LF.
    CString GetAllText() const;
    // The selected line; empty without a selection.
    CString GetSelectedLine() const;

    // What a message line names: "(row,column...)" a grid cell (both at least 1; searchFound when
    // the line says "search found", i.e. the column is a grid position already), "(line)" a text
    // line. False when the line names nothing of that kind.
    static bool ParseCellRef(const CString& line, long& nRow, int& nColumn, bool& bSearchFound);
    static bool ParseLineRef(const CString& line, int& nLine);
    // Go to what the line names in the active document (the rules above), a grid cell through the
    // grid documents' connection; false when nothing moved.
    static bool GotoLine(const CString& line, const CiMoxelGridConnection& grids);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    HACCEL m_hAccel = nullptr; // accelerator table 238

    void PreSubclassWindow() override;
    void ShowContextMenu(CPoint screen);

    afx_msg void OnEditCopy();
    afx_msg void OnEditClear();
    afx_msg void OnGoto();
    afx_msg void OnUpdateGoto(CCmdUI* pCmdUI);
    afx_msg void OnHide();
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    DECLARE_MESSAGE_MAP()
};
