// Grid: the object behind a script's named item "Grid". It holds no document: every call looks its
// grid document up again (the one named by Selected, else the engine's own document, else the
// active one) and passes the call on to that document's operations, so a script keeps working
// while documents open and close. Without a grid document, getters answer 0, empty or nothing
// and the rest does nothing.
#pragma once

#include "QSCmdTarget.h"

class CiMoxelDoc;
class CiMoxelGridDocOps;

class CiXGrid : public CQSCmdTarget {
public:
    // bound: the document whose script engine made the object (not referenced), or null.
    explicit CiXGrid(CiMoxelDoc* bound = nullptr);
    ~CiXGrid() override;

    // The grid document the next call works on, or null.
    CiMoxelGridDocOps* GetGridDoc();

    HRESULT GetClassID(LPCLSID pClassID) override;
    void OnFinalRelease() override;

    CiMoxelDoc* m_pBoundDoc; // not referenced: the document may close under the object
    CString m_sSelected;     // name of the grid document to work on; empty: bound or active

protected:
    long GetNumRows();
    void SetNumRows(long rows);
    long GetNumCols();
    void SetNumCols(long cols);
    BOOL DataRead(const VARIANT& type);
    void DataWrite(const VARIANT& type);
    VARIANT GetCell(const VARIANT& col, long row);
    void SetCell(const VARIANT& col, long row, const VARIANT& value);
    BSTR CellText(const VARIANT& col, long row);
    LPDISPATCH CellProperties(const VARIANT& col, long row);
    LPDISPATCH GetColumns();
    LPDISPATCH GetRows();
    void Refresh();
    LPDISPATCH GetProperties();
    void SetProperties(LPDISPATCH properties);
    long GetCurrentRow();
    void SetCurrentRow(long row);
    long GetCurrentCol();
    void SetCurrentCol(long col);
    void Sort(const VARIANT& col, const VARIANT& reverse, const VARIANT& caseSensitive, const VARIANT& blankLast);
    void Group(const VARIANT& col, const VARIANT& caseSensitive, const VARIANT& checkClipboard);
    void Join(LPCTSTR gridJoin, const VARIANT& unionRows, const VARIANT& inner, const VARIANT& outer,
              const VARIANT& addCol, const VARIANT& col, const VARIANT& colKey, const VARIANT& caseSensitive,
              const VARIANT& ignoreBlanks);
    LPDISPATCH GetLinkProperties();
    void SetLinkProperties(LPDISPATCH properties);
    LPDISPATCH GetTableProperties();
    void SetTableProperties(LPDISPATCH properties);
    void Copy(LPCTSTR gridNew, const VARIANT& col1, const VARIANT& col2, const VARIANT& col3, const VARIANT& col4,
              const VARIANT& col5, const VARIANT& col6);
    void Filter(const VARIANT& col, LPCTSTR filter, const VARIANT& caseSensitive, const VARIANT& matchEntireCell,
                const VARIANT& checkClipboard);
    BSTR GetSelected();
    void SetSelected(LPCTSTR name);
    LPDISPATCH GetDocument();

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
    DECLARE_OLETYPELIB(CiXGrid)
};
