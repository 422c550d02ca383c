// CiMoxelHistoryCtrl: one page of the output pane, a list box of message lines with copy, clear,
// hide and a "go to" that jumps to the grid cell or text line a message names: a grid cell by a
// leading "(row,column" and a text line by a leading "(line)". Its keys come from accelerator
// table 238, its context menu is menu 322.
#pragma once

#include "kvafx.h"

class CiMoxelDoc;

// What "go to" needs of the grid documents. They set the hooks; until then a go-to that meets a
// grid document reports that it cannot move there.
struct CiMoxelHistoryGridHooks {
    // Whether the document is a grid document (null: documents that carry the grid operations).
    static inline bool (*m_pfnIsGridDoc)(CDocument* pDoc) = nullptr;
    // The position among the visible columns of the document column (1-based), -1 past the end;
    // *pHidden tells whether the column itself is hidden.
    static inline int (*m_pfnGetVisibleColumnIndex)(CDocument* pDoc, int nColumn, bool* pHidden) = nullptr;
    // Moves the current cell to the 0-based grid position and row and gives the grid the focus.
    static inline void (*m_pfnGotoCell)(CDocument* pDoc, int nPosition, long nRow) = nullptr;

    static bool IsGridDoc(CDocument* pDoc);
};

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
    // Go to what the line names in the active document (the rules above); false when nothing moved.
    static bool GotoLine(const CString& line);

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
