// CUGDataSource: where the control's rows and cells come from. The control reads every cell it
// shows through its data source (GetCell), writes edits and pastes through it (SetCell,
// DeleteCell) and asks it before moves and edits. Results: 0 success, 1 no such cell or refused.
// Heading cells are asked for with negative numbers: column -1 is the side heading, row -1 the top
// heading; the control gives default headings for cells the source does not have.
#pragma once

#include "kvgridcell.h"

class KVGRID_API CUGDataSource : public CObject {
public:
    CUGDataSource();
    ~CUGDataSource() override;

    virtual long GetNumRows();
    virtual int GetNumCols();
    // A changed size; 1 when the source cannot resize.
    virtual int SetNumRows(long rows);
    virtual int SetNumCols(int cols);

    // The cell's settings added to `cell`; 1 when the source has no such cell.
    virtual int GetCell(int col, long row, CUGCell* cell);
    virtual int SetCell(int col, long row, CUGCell* cell);
    virtual int DeleteCell(int col, long row);

    // Search: from the cell after (*col, *row) (flags as the caller's find gives them); 0 when a
    // cell was found (col and row then name it).
    virtual int FindFirst(CString* text, int* col, long* row, long flags);
    virtual int FindNext(CString* text, int* col, long* row, int flags);
    // The same with a value type to search for; the base ignores the type.
    virtual int FindNext(CString* text, int* col, long* row, int flags, short type);

    // Edit notifications: non-zero allows.
    virtual int OnEditStart(int col, long row, CWnd** edit);
    virtual int OnEditVerify(int col, long row, CWnd* edit, UINT* vcKey);
    virtual int OnEditFinish(int col, long row, CWnd* edit, LPCWSTR text, BOOL cancelFlag);
    virtual int OnEditContinue(int oldCol, long oldRow, int* newCol, long* newRow);
    // Moves of the current cell: OnCanMove non-zero allows; the changes follow a move.
    virtual int OnCanMove(int oldCol, long oldRow, int newCol, long newRow);
    virtual void OnColChange(int oldCol, int newCol);
    virtual void OnRowChange(long oldRow, long newRow);

    void SetID(int id) { m_ID = id; }
    int GetID() const { return m_ID; }

    CUGCtrl* m_ctrl; // the control it was added to
    int m_ID;        // its index in the control
};

// The kit's own cell store: the control's data source until another is made the default (index 0).
// Keeps the cells that are set, any size; cells never set are empty.
class KVGRID_API KvgMemDataSource : public CUGDataSource {
public:
    KvgMemDataSource();
    ~KvgMemDataSource() override;
    long GetNumRows() override;
    int GetNumCols() override;
    int SetNumRows(long rows) override;
    int SetNumCols(int cols) override;
    int GetCell(int col, long row, CUGCell* cell) override;
    int SetCell(int col, long row, CUGCell* cell) override;
    int DeleteCell(int col, long row) override;
    int FindNext(CString* text, int* col, long* row, int flags) override;

private:
    struct Store;
    Store* m_store;
    long m_rows;
    int m_cols;
};
