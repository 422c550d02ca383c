// CiMoxelDataSource: the grid window's data source over a grid document's rows. The window holds no
// data: it reads each cell from the document's scratch cell and turns each edit into an undoable
// set-cell command of the document. Results follow the kit: 0 success, 1 failure or no such cell.
#pragma once

#include "kvafx.h"
#include "kvgriddatasource.h"

class CiMoxelGridDoc;
class IRb;

class CiMoxelDataSource : public CUGDataSource {
public:
    explicit CiMoxelDataSource(CiMoxelGridDoc* doc);
    ~CiMoxelDataSource() override;
    CiMoxelDataSource(const CiMoxelDataSource&) = delete;
    CiMoxelDataSource& operator=(const CiMoxelDataSource&) = delete;

    long GetNumRows() override;
    int GetNumCols() override;
    int DeleteCell(int col, long row) override;
    int GetCell(int col, long row, CUGCell* cell) override;
    int SetCell(int col, long row, CUGCell* cell) override;
    // The grid window's search steps are the document's (0: found, col and row name the cell).
    int FindNext(CString* text, int* col, long* row, int flags) override;
    int FindNext(CString* text, int* col, long* row, int flags, short type) override;
    int OnEditStart(int col, long row, CWnd** edit) override;

    // Formula kind of an expression cell, the one kind that can be typed over while formulas are off.
    enum : long { eFormulaExpression = 4 };
    // Commands whose deletion writes an empty text or a nil; any other writes a void.
    enum : unsigned { eCmdDelete = 57632, eCmdNull = 41088 };

private:
    // Sends the value as a set-cell command when it differs from the cell's; 0 or 1.
    int sendIfChanged(const IRb& value, int col, long row);

    CiMoxelGridDoc* m_pDoc; // not owned
};
