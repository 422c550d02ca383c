// Grid: the object behind a script's named item "Grid". It holds no document: every call looks its
// grid document up again (the one named by Selected, else the engine's own document, else the
// active one) and passes the call on to that document's operations, so a script keeps working
// while documents open and close. Without a grid document, getters answer 0, empty or nothing
// and the rest does nothing.
#pragma once

#include "QSCmdTarget.h"

class CiMoxelGridDocOps;

// The program's document lookups that the Grid object needs (the application sets s_pHost).
class CiXGridHost {
public:
    virtual ~CiXGridHost() = default;
    // An open document by path, else by name (with extension); null when none matches.
    virtual CDocument* FindOpenDocument(const wchar_t* name) = 0;
    // The document of the active view of the active child frame, or null.
    virtual CDocument* GetActiveDocument() = 0;
    // For a grid's script document its grid document; null for any other document.
    virtual CDocument* GetPeerGridDocument(CDocument* doc) = 0;
    // The name of a document with its extension (the title plus the default extension when unsaved).
    virtual CString GetDocName(CDocument* doc) = 0;

    static CiXGridHost* s_pHost;
};

class CiXGrid : public CQSCmdTarget {
public:
    // bound: the document whose script engine made the object (not referenced), or null.
    explicit CiXGrid(CDocument* bound = nullptr);
    ~CiXGrid() override;

    // The grid document the next call works on, or null.
    CiMoxelGridDocOps* GetGridDoc();

    HRESULT GetClassID(LPCLSID pClassID) override;
    void OnFinalRelease() override;

    CDocument* m_pBoundDoc; // not referenced: the document may close under the object
    CString m_sSelected;    // name of the grid document to work on; empty: bound or active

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
