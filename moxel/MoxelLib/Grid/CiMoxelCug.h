// CiMoxelCug: the grid window of every grid document (a snapshot, a table, any row table), a grid
// kit control over the data source the document binds. It adds the system's cell types and cell
// editor, the clipboard text form of a block of cells, best fit by the document's column rules,
// the editing and keyboard rules, the context menu, and the commands it forwards to the document
// of its view. Find and replace across all open grids keeps its settings in the statics below.
//
// What leaves the grid: a column or the rows sized, to the view's document when it takes them
// (CiMoxelCugSizing); command 43008 (a double click that did not start editing) to that document; 40980 and 41079 (ellipsis button of the corner or of a cell) posted to the main
// window; 57632 (Delete) to the parent window.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "kvgrid.h"

class CiMoxelGridEdit;
class CiMoxelCellType;
class CiMoxelCellTypeDtp;
class CiMoxelCellTypeEllipsis;

// What a grid window tells the document of its view after the user sized a column or the rows; a
// document that keeps the sizes implements it, and the grid finds it on its document.
class CiMoxelCugSizing {
public:
    virtual void OnGridColumnSized(int column) = 0;
    virtual void OnGridRowsSized() = 0;

protected:
    ~CiMoxelCugSizing() = default;
};

class KVLIB_API CiMoxelCug : public CUGCtrl {
    DECLARE_DYNCREATE(CiMoxelCug)
public:
    // Commands the grid sends or posts.
    enum : UINT {
        eCmdDoubleClick = 43008,    // to the document: a double click that did not start editing
        eCmdCornerEllipsis = 40980, // to the main window: the corner cell's ellipsis button
        eCmdCellEllipsis = 41079,   // to the main window: another cell's ellipsis button
        eCmdDelete = 57632,         // to the parent window: Delete pressed
    };
    enum : UINT { eGridCtrlId = 3301, eEditCtrlId = 133, eContextMenu = 319 };

    CiMoxelCug();
    ~CiMoxelCug() override;
    CiMoxelCug(const CiMoxelCug&) = delete;
    CiMoxelCug& operator=(const CiMoxelCug&) = delete;

    CFont m_font;
    bool m_bFocusRect;             // the kit's focus rectangle is drawn only while set
    CiMoxelGridEdit* m_pEditCtrl;  // the cell editor, made by OnSetup, owned by the grid
    bool m_bFindSelect;            // the open find dialog selects found cells rather than visiting
    CString m_sEditStart;          // the cell's text when the edit began
    bool m_bEditHandled;           // the ending edit must not be stored (unchanged or cancelled)
    CView* m_pView;                // the owning view, set by its creator
    CiMoxelCellType* m_pCellType;
    int m_nCellType;
    CiMoxelCellTypeEllipsis* m_pCellTypeEllipsis;
    int m_nCellTypeEllipsis;
    CiMoxelCellTypeDtp* m_pCellTypeDtp;
    int m_nCellTypeDtp;

    // Remembered search settings of every grid of the process.
    static CString m_sFindPrevious;    // the text to search for
    static CString m_sReplacePrevious; // the replacement the replace dialog opens with
    static UINT32 m_flagsFindPrevious; // 1 partial, 2 ignore case, 4 up, 8 all columns,
                                       // 0x100 all grids, 0x200 from before the first row
    static short m_rbtFindPrevious;    // value type of the program's find-next commands
    static int m_nReplacements;        // cells replaced or selected by the current request

    // ---- The kit's notifications and operations ----
    // The kit's move, then the current cell's type hears OnScrolled.
    void Moved() override;
    int GetCellType(CUGCellType* type) override;
    CUGCellType* GetCellType(int col, long row) override;
    CUGCellType* GetCellType(int index) override;
    // Widths by the document's column rules: 0, or 1, 2, 3 for a bad start, end or order.
    int BestFit(int startCol, int endCol, int calcRange, int flags) override;
    void OnSetup() override;
    void OnColSized(int col, int* width) override;
    void OnRowSized(long row, int* height) override;
    void OnRClicked(int col, long row, int updn, RECT* rect, POINT* point, BOOL processed) override;
    void OnDClicked(int col, long row, RECT* rect, POINT* point, BOOL processed) override;
    void OnCB_LClicked(int updn, RECT* rect, POINT* point, BOOL processed) override;
    void OnCB_RClicked(int updn, RECT* rect, POINT* point, BOOL processed) override;
    void OnKeyDown(UINT* vcKey, BOOL processed) override;
    void OnCharDown(UINT* vcKey, BOOL processed) override;
    int OnCellTypeNotify(long id, int col, long row, long msg, LONG_PTR param) override;
    int OnEditStart(int col, long row, CWnd** edit) override;
    int OnEditFinish(int col, long row, CWnd* edit, LPCWSTR text, BOOL cancelFlag) override;
    void OnDrawFocusRect(CDC* dc, RECT* rect) override;
    int EditCtrlFinished(LPCWSTR text, BOOL cancelFlag, BOOL continueFlag, int continueCol,
                         long continueRow) override;

    // ---- Added for derived grids ----
    // After a cell was stored; nothing here.
    virtual void OnPostSetCell(int col, long row);
    // A menu of a derived grid; 0 here.
    virtual int StartMenu(int col, long row, POINT* point, int section);
    // Binds a data source; a source without columns leaves an empty grid of its row count.
    virtual int SetGridUsingDataSource(int index);
    // 1 without selecting when the range reaches past the last column or row.
    virtual int SelectRange(int startCol, long startRow, int endCol, long endRow);
    // The selected cells' text on the clipboard (flag as the kit's CreateSelectedString); 0.
    virtual int CopySelected(int flag);
    // Shows the grid's context menu at a screen point (not while the program starts up).
    virtual void OnContextMenu(CPoint screenPoint);
    // The find dialog's request (the kit's registered find message).
    virtual LRESULT ProcessFindDialog(WPARAM wParam, LPARAM lParam);

    // The document of the owning view, null without one.
    CDocument* GetDocument();
    // Pastes the clipboard's text: 0 pasted, 1 nothing pasted (no text, or whole rows that the
    // document pastes itself).
    int Paste();
    // Pastes a block of cells (tab between fields, CR, LF or CR LF between rows) at the current
    // cell, skipping read-only cells and cells outside the grid; selects what was reached. 0.
    int Paste(const CString& text);
    // 0; the clipboard as Unicode text.
    int CopyToClipBoard(CString* text);
    // 0, or 1 when the clipboard holds no text.
    int CopyFromClipBoard(CString* text);
    // Clears every selected cell.
    void DeleteSelection();

    // ---- Find and replace across grids ----
    // Opens the find (or replace, or select) dialog; 1 when one is open already.
    int FindDialog(bool replace, bool select);
    // The data source's search; 0 when found.
    int FindFirst(CString* text, int* col, long* row, long flags);
    int FindNext(CString* text, int* col, long* row, int flags, short type);
    // Find, replace all or select all in one grid or across all grids; true when anything matched.
    // replace may be null unless replaceAll.
    static bool FindNextAll(CiMoxelCug* grid, LPCWSTR find, LPCWSTR replace, int flags, bool replaceAll,
                            bool select, short type);
    void ReplaceText(LPCWSTR replace, LPCWSTR find, int col, long row, int flags);
    void SelectText(LPCWSTR find, int col, long row, int flags, bool clearFirst);

protected:
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};
