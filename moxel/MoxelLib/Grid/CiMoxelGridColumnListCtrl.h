// CiMoxelGridColumnListCtrl: the list of column definitions on the left of the columns dialog, one
// line per record of the dialog's column list (line i is always record i). Columns are added,
// deleted, moved, relabelled, cut, copied, pasted and dragged here, also between two dialogs; they
// travel as Unicode text in the records' DXF-like text form. Every operation first ends a label
// edit and lets the dialog commit the column it shows.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "irbl.h"
#include "CiMoxelDropTarget.h"

class KVLIB_API CiMoxelGridColumnListCtrl : public CListCtrl {
    DECLARE_DYNAMIC(CiMoxelGridColumnListCtrl)
public:
    CiMoxelGridColumnListCtrl();
    ~CiMoxelGridColumnListCtrl() override;

    IRbl* m_pColumns;            // the dialog's column list
    HACCEL m_hAccel;             // the program's accelerator table 238
    int m_nDropItem;             // the line highlighted as drop target, or -1
    CiMoxelDropTarget m_dropTarget;
    int m_nCutItem;              // the line marked as cut, or -1
    bool m_bDragging;            // a drag from this list is under way

    // Inserts a line for the record at index (-1: after the last); unless listOnly the record goes
    // into the column list at the same place; with select the dialog commits first and the new line
    // is selected. False when the line cannot be inserted.
    bool InsertRecord(const IRb& column, int index, bool listOnly, bool select);
    // The line's text and image from its record.
    void RefreshRecord(int index);
    // Ends a label edit, selects, focuses and shows the line (the dialog shows its column).
    void SelectRecord(int index);
    // The selected line, or -1.
    int GetSelectedRecord() const;
    // Clears highlights: mask 8 the drop target line, 4 the cut mark.
    void ClearHighlights(UINT mask);
    // Pastes the column record of a data object (Unicode text) before line index; without keepIds
    // its column index and ordinal are dropped. False, after a message, when the text is no column.
    bool PasteData(COleDataObject* pDataObject, int index, bool keepIds);
    // The record's clipboard text.
    static CString ClipboardText(const IRb& column);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void PreSubclassWindow() override;

    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg void OnEditCopy();
    afx_msg void OnEditCut();
    afx_msg void OnEditPaste();
    afx_msg void OnEditDelete();
    afx_msg void OnMoveUp();
    afx_msg void OnMoveDown();
    afx_msg void OnNewTextColumn();
    afx_msg void OnNewDataColumn();
    afx_msg void OnNewFormulaColumn();
    afx_msg void OnUpdateEditCut(CCmdUI* pCmdUI);
    afx_msg void OnUpdateEditPaste(CCmdUI* pCmdUI);
    afx_msg void OnUpdateEditDelete(CCmdUI* pCmdUI);
    afx_msg void OnUpdateMoveUp(CCmdUI* pCmdUI);
    afx_msg void OnUpdateMoveDown(CCmdUI* pCmdUI);
    afx_msg void OnUpdateNewTextColumn(CCmdUI* pCmdUI);
    afx_msg void OnUpdateNewDataColumn(CCmdUI* pCmdUI);
    afx_msg void OnUpdateNewFormulaColumn(CCmdUI* pCmdUI);
    afx_msg void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult);

    DECLARE_MESSAGE_MAP()
};
