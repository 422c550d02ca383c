// CUGCtrl: the grid control. A child window made of part windows (cells, top heading, side heading,
// corner button, two scroll bars) over a data source that holds the cells. The control keeps the
// layout (column widths, row height, headings), the current cell, the selection, the cell types,
// the in-place edit and the joined ranges; it tells a derived class what happens through its
// virtual notifications (On...), whose base forms accept everything and do nothing.
//
// Moves: a key, click or call sets the pending move position (m_GI->m_moveCol/m_moveRow) and runs
// Moved(), which asks OnCanMove (data source and control), makes the position current, lets the
// selection follow by the kind of move (m_GI->m_moveType, m_GI->m_moveFlags), sends the change
// notifications and scrolls the cell into view.
//
// Edits: StartEdit asks the data source's and the control's OnEditStart, then shows the editor
// over the cell; the editor ends with EditCtrlFinished, which asks both OnEditFinish, stores the
// text through the data source and continues at the next cell when the key asked for it.
#pragma once

#include "kvgridcell.h"
#include "kvgridcelltype.h"
#include "kvgriddatasource.h"
#include "kvgridedit.h"
#include "kvgridprint.h"
#include "kvgridselect.h"
#include "kvgridthemes.h"
#include "kvgridwnd.h"

#include <vector>

class CFindReplaceDialog;
class CPrintDialog;

// The control's layout and state, shared with its part windows.
struct KVGRID_API CUGGridInfo {
    CUGGridInfo();

    int m_numberCols;
    long m_numberRows;
    int m_currentCol;  // -1 when there is no current cell
    long m_currentRow;
    int m_moveCol;     // pending move position (the target of the move under way)
    long m_moveRow;
    int m_moveType;    // KVG_MOVE_*
    UINT m_moveFlags;  // MK_* flags of the move
    int m_leftCol;     // first scrolled column shown
    long m_topRow;     // first scrolled row shown
    int m_numLockCols; // columns and rows that stay at the left and top
    long m_numLockRows;

    int m_defColWidth;
    int m_defRowHeight;
    std::vector<int> m_colWidths; // per column; m_defColWidth for new columns
    BOOL m_uniformRowHeight;
    std::vector<int> m_rowHeights; // per row while heights are not uniform (empty: all default)

    int m_sideHdgWidth;   // total width of the side heading
    int m_numSideHdgCols; // side heading columns (numbered -1, -2 ...)
    std::vector<int> m_sideHdgWidths;
    int m_topHdgHeight;   // total height of the top heading
    int m_numTopHdgRows;  // top heading rows (numbered -1, -2 ...)
    int m_vScrollWidth;
    int m_hScrollHeight;

    BOOL m_enableJoins;
    BOOL m_enableCellOverLap;
    BOOL m_multiSelectFlag;
    int m_vScrollMode;
    int m_hScrollMode;
    BOOL m_enableMenu;     // the kit's own pop-up menu on right clicks
    BOOL m_paintMode;      // painting on; off while the control changes many things at once
    BOOL m_editInProgress;
    int m_editCol;
    long m_editRow;
    CWnd* m_editParent;    // the part window whose cell is being edited
    BOOL m_cornerSizing;   // the corner button is being dragged

    CFont* m_defFont;      // the caller's; null: the GUI font
    CUGCell m_gridDefault; // settings under every cell
    std::vector<CUGCell> m_colDefaults; // per column, between a cell's own settings and the grid default
    BOOL m_gridLines;      // the lines between cells are drawn
    CUGCell m_headingDefault;
};

class KVGRID_API CUGCtrl : public CWnd {
    DECLARE_DYNAMIC(CUGCtrl)
public:
    CUGCtrl();
    ~CUGCtrl() override;

    // Creates the control's window and its parts, then calls OnSetup.
    BOOL CreateGrid(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Takes over a dialog's placeholder control: the control's window takes its place and id.
    BOOL AttachGrid(CWnd* dialog, UINT id);

    // Replacements of the kit's working objects, made before the window: the kit owns them.
    int SetNewGridClass(CUGGrid* grid);
    int SetNewMultiSelectClass(CUGMultiSelect* select);
    // The editor the control uses; the caller keeps it (a window not yet created is created as a
    // child of the grid window on the first edit).
    int SetNewEditClass(CWnd* edit);
    CWnd* GetEditClass() const { return m_editCtrl; }

    // ---- Notifications (override to react; the bases do what their comments say) ----
    virtual void OnSetup();
    virtual void OnSheetSetup(int sheetNumber);
    virtual int OnCanMove(int oldCol, long oldRow, int newCol, long newRow); // non-zero allows
    virtual void OnColChange(int oldCol, int newCol);
    virtual void OnRowChange(long oldRow, long newRow);
    virtual void OnCellChange(int oldCol, int newCol, long oldRow, long newRow);
    virtual void OnLeftColChange(int oldCol, int newCol);
    virtual void OnTopRowChange(long oldRow, long newRow);
    virtual void OnLClicked(int col, long row, int updn, RECT* rect, POINT* point, BOOL processed);
    virtual void OnRClicked(int col, long row, int updn, RECT* rect, POINT* point, BOOL processed);
    virtual void OnDClicked(int col, long row, RECT* rect, POINT* point, BOOL processed);
    virtual void OnMouseMove(int col, long row, POINT* point, UINT nFlags, BOOL processed);
    virtual void OnTH_LClicked(int col, long row, int updn, RECT* rect, POINT* point, BOOL processed);
    virtual void OnTH_DClicked(int col, long row, RECT* rect, POINT* point, BOOL processed);
    virtual void OnSH_LClicked(int col, long row, int updn, RECT* rect, POINT* point, BOOL processed);
    virtual void OnSH_DClicked(int col, long row, RECT* rect, POINT* point, BOOL processed);
    virtual void OnCB_LClicked(int updn, RECT* rect, POINT* point, BOOL processed);
    virtual void OnCB_RClicked(int updn, RECT* rect, POINT* point, BOOL processed);
    // Keys of the grid window, before the kit's navigation; set *vcKey to 0 to stop it. processed:
    // the current cell's type took the key.
    virtual void OnKeyDown(UINT* vcKey, BOOL processed);
    // A character typed in the grid window; the base starts editing with it unless processed.
    virtual void OnCharDown(UINT* vcKey, BOOL processed);
    virtual void OnGetCell(int col, long row, CUGCell* cell);
    virtual void OnSetCell(int col, long row, CUGCell* cell);
    // A cell type's message (its index as id); the base answers 1.
    virtual int OnCellTypeNotify(long id, int col, long row, long msg, LONG_PTR param);
    virtual int OnEditStart(int col, long row, CWnd** edit);
    virtual int OnEditVerify(int col, long row, CWnd* edit, UINT* vcKey);
    virtual int OnEditFinish(int col, long row, CWnd* edit, LPCWSTR text, BOOL cancelFlag);
    virtual int OnEditContinue(int oldCol, long oldRow, int* newCol, long* newRow);
    virtual void OnColSized(int col, int* width);
    virtual void OnRowSized(long row, int* height);
    virtual void OnSetFocus(int section);
    virtual void OnKillFocus(int section);
    virtual void OnDrawFocusRect(CDC* dc, RECT* rect);
    virtual void OnMenuCommand(int col, long row, int section, int item);
    virtual void OnHitBottom(long numRows, long rowsFound, long rowsOnScreen);

    // ---- Moves ----
    // Makes the pending move position current (see the header's comment).
    virtual void Moved();
    int GotoCell(int col, long row);
    int GotoCol(int col);
    int GotoRow(long row);
    int MoveCurrentCol(int direction);
    int MoveCurrentRow(int direction);
    int GetCurrentCol() const { return m_GI->m_currentCol; }
    long GetCurrentRow() const { return m_GI->m_currentRow; }
    // No current cell until the next move.
    void HideCurrentCell();
    // Scrolls so that the pending move position is in view.
    void AdjustLeftCol();
    void AdjustTopRow();
    int SetTopRow(long row);
    int SetLeftCol(int col);
    int MoveTopRow(int direction);
    int MoveLeftCol(int direction);
    long GetTopRow() const { return m_GI->m_topRow; }
    int GetLeftCol() const { return m_GI->m_leftCol; }
    // The last column and row at least partly shown.
    int GetRightCol() const;
    long GetBottomRow() const;
    // A window that follows the current cell (shown beside it); the caller keeps it.
    void SetTrackingWindow(CWnd* wnd) { m_trackingWnd = wnd; }
    void MoveTrackingWindow();

    // ---- Layout ----
    int SetNumberCols(int cols, BOOL redraw = TRUE);
    int SetNumberRows(long rows, BOOL redraw = TRUE);
    int GetNumberCols() const { return m_GI->m_numberCols; }
    long GetNumberRows() const { return m_GI->m_numberRows; }
    int SetColWidth(int col, int width);
    int GetColWidth(int col) const;
    int GetColWidth(int col, int* width) const;
    int SetDefColWidth(int width);
    int GetDefColWidth() const { return m_GI->m_defColWidth; }
    int SetDefRowHeight(int height);
    int GetDefRowHeight() const { return m_GI->m_defRowHeight; }
    int SetRowHeight(long row, int height);
    int GetRowHeight(long row) const;
    int SetSH_Width(int width);
    int GetSH_Width() const { return m_GI->m_sideHdgWidth; }
    int SetSH_NumberCols(int cols);
    int GetSH_NumberCols() const { return m_GI->m_numSideHdgCols; }
    int SetSH_ColWidth(int col, int width); // col -1, -2 ...
    int SetTH_Height(int height);
    int GetTH_Height() const { return m_GI->m_topHdgHeight; }
    int SetTH_NumberRows(int rows);
    int GetTH_NumberRows() const { return m_GI->m_numTopHdgRows; }
    int LockColumns(int count);
    int LockRows(long count);
    // Places the part windows after a size or layout change and sets the scroll bars.
    void AdjustComponentSizes();
    // The cell's rectangle in the grid window (also for cells outside the view); 1 outside the grid.
    int GetCellRect(int col, long row, RECT* rect) const;
    // The cell under a point of the grid window; 1 when there is none.
    int GetCellFromPoint(int x, int y, int* col, long* row) const;
    // Best fit of column widths over the columns' cells; 0 done, 1 bad arguments.
    virtual int BestFit(int startCol, int endCol, int calcRange, int flags);

    // ---- Options ----
    int EnableJoins(BOOL state);
    int EnableCellOverLap(BOOL state);
    int SetMultiSelectMode(int mode);
    int GetMultiSelectMode() const { return m_GI->m_multiSelectFlag; }
    int SetVScrollMode(int mode);
    int SetHScrollMode(int mode);
    int SetUniformRowHeight(int flag);
    int SetDoubleBufferMode(int mode);
    int EnableMenu(BOOL state);
    int SetDefFont(CFont* font);
    CFont* GetDefFont() const;
    // The kit's own pop-up menu, shown on a right click while EnableMenu is on; a chosen item goes
    // to OnMenuCommand.
    int AddMenuItem(int id, LPCWSTR text);
    int EmptyMenu();
    int SetPaintMode(BOOL mode);
    BOOL GetPaintMode() const { return m_GI->m_paintMode; }
    // Screen updates: off, the control keeps its layout but paints nothing.
    void EnableUpdate(BOOL state);
    BOOL IsUpdateEnabled() const { return m_enableUpdate; }
    // Re-reads the data source's size and repaints.
    void Update();
    int SetGridDefault(const CUGCell* cell);
    int GetGridDefault(CUGCell* cell) const;
    // A column's default: under the column's cells, above the grid default (0 <= col < columns).
    int SetColDefault(int col, const CUGCell* cell);
    int GetColDefault(int col, CUGCell* cell) const;
    // The lines between cells (on at the start); off, cells touch.
    int EnableGridLines(BOOL state);
    int SetHeadingDefault(const CUGCell* cell);
    int GetHeadingDefault(CUGCell* cell) const;

    // ---- Redrawing ----
    void RedrawAll();
    void RedrawCell(int col, long row);
    void RedrawRow(long row);
    void RedrawCol(int col);
    void RedrawRange(int startCol, long startRow, int endCol, long endRow);

    // ---- Cells ----
    // The cell as stored (data source, then OnGetCell), nothing else.
    int GetCell(int col, long row, CUGCell* cell);
    // The cell as drawn: stored settings over the defaults, join marks added.
    int GetCellIndirect(int col, long row, CUGCell* cell);
    int SetCell(int col, long row, CUGCell* cell);
    int DeleteCell(int col, long row);
    // The cell's text (valid until the next call); the empty text for a cell that does not exist.
    LPCWSTR QuickGetText(int col, long row);
    int QuickGetText(int col, long row, CString* text);
    int QuickSetText(int col, long row, LPCWSTR text);
    int QuickSetCellType(int col, long row, long index);
    int QuickSetReadOnly(int col, long row, BOOL state);

    // ---- Cell types ----
    // Registers a type (the caller keeps it); its index.
    int AddCellType(CUGCellType* type);
    int RemoveCellType(int index);
    // The index of a registered type, -1 when it is not registered.
    virtual int GetCellType(CUGCellType* type);
    // The type of a cell (the plain type for an unknown index).
    virtual CUGCellType* GetCellType(int col, long row);
    virtual CUGCellType* GetCellType(int index);

    // ---- Data sources ----
    // Adds a source (the caller keeps it); its index. Index 0 is the kit's own cell store.
    int AddDataSource(CUGDataSource* source);
    int RemoveDataSource(int index);
    int SetDefDataSource(int index);
    int GetDefDataSource() const { return m_defDataSource; }
    CUGDataSource* GetDataSource(int index);
    // Makes the source the default and takes its row and column counts.
    int SetGridUsingDataSource(int index);

    // ---- Selection ----
    int ClearSelections();
    int Select(int col, long row);
    int SelectRange(int startCol, long startRow, int endCol, long endRow);
    BOOL IsSelected(int col, long row, int* block = nullptr);
    int EnumFirstSelected(int* col, long* row);
    int EnumNextSelected(int* col, long* row);
    int EnumFirstBlock(int* startCol, long* startRow, int* endCol, long* endRow);
    int EnumNextBlock(int* startCol, long* startRow, int* endCol, long* endRow);
    // The selected range as text: fields separated by tab, rows by CR LF, the rectangle spanning
    // the selection with unselected cells empty. With flag 1 the cells are cleared afterwards.
    int CreateSelectedString(CString& text, int flag);
    int CopySelected();
    int CutSelected();
    // Pastes tab-separated text at the current cell: each field into the cell at its place,
    // skipping read-only cells and cells outside the grid; the pasted range is selected.
    int Paste();
    int Paste(const CString& text);

    // ---- Joined cells ----
    // Cells of a range shown and edited as one (the range's first cell holds the text).
    int JoinCells(int startCol, long startRow, int endCol, long endRow);
    int UnJoinCells(int col, long row);
    // The joined range holding (*col, *row): 0 with the range's corners set, 1 when not joined.
    int GetJoinRange(int* col, long* row, int* endCol, long* endRow) const;
    int GetJoinStartCell(int* col, long* row) const;

    // ---- Editing ----
    int StartEdit();
    int StartEdit(int key);
    int StartEdit(int col, long row, int key);
    // Ends the edit without storing anything.
    int EditCancel();
    // Called by the editor at the end of an edit (see the header's comment); 0 when the edit
    // could not end (a notification refused), 1 otherwise.
    virtual int EditCtrlFinished(LPCWSTR text, BOOL cancelFlag, BOOL continueFlag, int continueCol,
                                 long continueRow);

    // ---- Printing ----
    int PrintInit(CDC* dc, CPrintDialog* dialog, int startCol, long startRow, int endCol, long endRow);
    int PrintPage(CDC* dc, int pageNum);
    int PrintSetOption(int option, long param);
    int PrintGetOption(int option, long* param);

    // ---- Find dialog support (one dialog per process) ----
    static CFindReplaceDialog* m_findReplaceDialog;
    static BOOL m_findDialogRunning;
    static BOOL m_findDialogStarted;
    static BOOL m_findInAllCols;
    void FindInAllCols(BOOL state) { m_findInAllCols = state; }
    // The registered message that the find dialog sends to its owner.
    static UINT GetFindDialogMessage();
    // Renames every child of the dialog whose text is `from` to `to`; how many were renamed.
    static int ModifyDlgItemText(HWND dialog, LPCWSTR from, LPCWSTR to);

    // While set, no grid window paints (its update region is only validated).
    static BOOL m_blockPaint;

    CUGGridInfo* m_GI;
    CUGGrid* m_grid;
    KvgHeading* m_topHdg;
    KvgHeading* m_sideHdg;
    KvgCorner* m_corner;
    CScrollBar* m_vScroll;
    CScrollBar* m_hScroll;
    CUGMultiSelect* m_multiSelect;
    CUGPrint* m_print;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnSetFocus(CWnd* oldWnd);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    friend class CUGGrid;
    friend class KvgHeading;
    friend class KvgCorner;
    struct Impl;
    // Widens the row numbers' column to the largest row number (AdjustComponentSizes).
    void FitRowNumbers();
    // Tells the cell types along the edges of a view that scrolled (Moved).
    void ScrolledEdges();
    Impl* m_impl;
    CWnd* m_editCtrl;
    CUGEdit* m_defEdit;
    CWnd* m_trackingWnd;
    BOOL m_enableUpdate;
    int m_defDataSource;
    CString m_quickText;
};
