// The grid document's automation operations as the Grid, Columns and Rows objects call them. The
// grid document implements them; the objects find it behind a document with dynamic_cast, so they
// never hold more than the document's own automation object.
#pragma once

#include "kvafx.h"
#include "irbl.h"

class CiMoxelCmdTarget;
class CiMoxelDoc;

class CiMoxelGridDocOps {
public:
    virtual ~CiMoxelGridDocOps() = default;

    // The document itself: its automation object is what Columns and Rows keep referenced and
    // what Grid.Document hands out.
    virtual CiMoxelDoc* GetGridDocument() = 0;
    // The channel that records row commands for undo and redo.
    virtual CiMoxelCmdTarget* GetCmdTarget() = 0;

    // Row and visible column counts; setting resizes through the command channel.
    virtual long GetNumRows() = 0;
    virtual void SetNumRows(long rows) = 0;
    virtual long GetNumCols() = 0;
    virtual void SetNumCols(long cols) = 0;
    // Data through the document's agent (type missing: 0); a write of kinds 1 to 6 that fails raises
    // an error naming its reason.
    virtual BOOL DataRead(const VARIANT& type) = 0;
    virtual void DataWrite(const VARIANT& type) = 0;
    // Cells by column (1-based number or name) and 1-based row; bad cells raise 65210.
    virtual VARIANT GetCell(const VARIANT& col, long row) = 0;
    virtual void SetCell(const VARIANT& col, long row, const VARIANT& value) = 0;
    virtual CString GetCellText(const VARIANT& col, long row) = 0;
    // New automation objects, each handed out with its one reference (null: nothing).
    virtual LPDISPATCH GetCellProperties(const VARIANT& col, long row) = 0;
    virtual LPDISPATCH GetColumns() = 0;
    virtual LPDISPATCH GetRows() = 0;
    virtual LPDISPATCH GetProperties() = 0;
    virtual LPDISPATCH GetLinkProperties() = 0;
    virtual LPDISPATCH GetTableProperties() = 0;
    // Take a Properties object, else raise 65209.
    virtual void SetLinkProperties(LPDISPATCH properties) = 0;
    virtual void SetTableProperties(LPDISPATCH properties) = 0;
    // The grid properties replaced and applied to the window.
    virtual void SetProperties(LPDISPATCH properties) = 0;
    // The grid window: invalidated whole, or its data area (all adds frame and parts).
    virtual void Refresh() = 0;
    virtual void RedrawGrid(bool all) = 0;
    // After a structural change: optionally renumbers rows and columns, rebinds and redraws.
    virtual void RefreshGrid(bool full, bool renumber, bool keepPosition, bool keepSelection) = 0;
    // 1-based current cell, -1 without one; setting moves it.
    virtual long GetCurrentRow() = 0;
    virtual void SetCurrentRow(long row) = 0;
    virtual long GetCurrentCol() = 0;
    virtual void SetCurrentCol(long col) = 0;
    // The row operations, arguments as the script gave them.
    virtual void Sort(const VARIANT& col, const VARIANT& reverse, const VARIANT& caseSensitive,
                      const VARIANT& blankLast) = 0;
    virtual void Collate(const VARIANT& col, const VARIANT& caseSensitive, const VARIANT& checkClipboard) = 0;
    virtual void Join(const wchar_t* gridJoin, const VARIANT& unionRows, const VARIANT& inner, const VARIANT& outer,
                      const VARIANT& addCol, const VARIANT& col, const VARIANT& colKey, const VARIANT& caseSensitive,
                      const VARIANT& ignoreBlanks) = 0;
    virtual void Copy(const wchar_t* gridNew, const VARIANT& col1, const VARIANT& col2, const VARIANT& col3,
                      const VARIANT& col4, const VARIANT& col5, const VARIANT& col6) = 0;
    virtual void Filter(const VARIANT& col, const wchar_t* filter, const VARIANT& caseSensitive,
                        const VARIANT& matchEntireCell, const VARIANT& checkClipboard) = 0;

    // The column definitions (group code 6 the label, 96 the column index) and the rows, owned by
    // the document; read them, change them only through the operations here.
    virtual IRbl& GetColumnList() = 0;
    virtual IRbl& GetRowList() = 0;
    // Replaces the column definitions, tells the agent and refreshes the grid.
    virtual void SetColumns(IRbl& columns) = 0;
    // A copy of the 0-based row's values.
    virtual void GetRowData(IRb& out, int row) = 0;

    // The formula mode word (0 to 3); setting stores it. EnableFormulas sets mode 1.
    virtual int GetFormulaMode() = 0;
    virtual void SetFormulaMode(int mode) = 0;
    virtual void EnableFormulas() = 0;
    // The grid's peer script document (same name, ".qvj" or ".qvb"), linked both ways (the script
    // document's SetPeerGridDoc); with create it is opened or made when missing. Null: none.
    virtual CiMoxelDoc* GetFormulaDocument(bool create) = 0;
    // Forgets the peer script (telling it through ClearPeerGridDoc) and goes back to mode 1.
    virtual void DetachFormulaDocument() = 0;
};
