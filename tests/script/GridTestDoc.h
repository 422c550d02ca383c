// A grid document for the object-model tests: rows, column definitions, properties and links in
// the core library's row tables, row and cell commands through the command channel (undoable),
// and the calls the objects make written to a log. The document host finds these documents by
// name, and a plain document stands for a script document with a peer grid.
#pragma once

#include "CiMoxelGridDocOps.h"
#include "CiMoxelCmdTarget.h"
#include "CiMoxelCmdPipe.h"
#include "CiMoxelDoc.h"
#include "CiXGrid.h"
#include "QSAppServices.h"

#include <map>
#include <string>
#include <vector>

// The command pipe outlives the document's command target (a base built before it).
struct CGridTestPipe {
    CiMoxelCmdPipe* m_pPipe = nullptr;
};

class CGridTestDoc : public CGridTestPipe, public CiMoxelDoc, public CiMoxelCmdTarget, public CiMoxelGridDocOps {
public:
    // Columns labelled by the given names (code 6), indexes 0, 1, ... (code 96); rows of values.
    CGridTestDoc(const std::vector<const wchar_t*>& labels, const std::vector<IRb>& rows);
    ~CGridTestDoc() override;

    // Lives in its test: the last release does not delete it.
    void OnFinalRelease() override {}

    enum : int { eSetCell = 4, eResize = 8 };

    // CiMoxelCmdTarget
    bool RecvMsg(int id, int command, const IRb& argument, bool replay) override;

    // CiMoxelGridDocOps
    CiMoxelDoc* GetGridDocument() override { return this; }
    CiMoxelCmdTarget* GetCmdTarget() override { return this; }
    long GetNumRows() override { return m_rows.count(); }
    void SetNumRows(long rows) override;
    long GetNumCols() override { return m_columns.count(); }
    void SetNumCols(long cols) override;
    BOOL DataRead(const VARIANT& type) override;
    void DataWrite(const VARIANT& type) override;
    VARIANT GetCell(const VARIANT& col, long row) override;
    void SetCell(const VARIANT& col, long row, const VARIANT& value) override;
    CString GetCellText(const VARIANT& col, long row) override;
    LPDISPATCH GetCellProperties(const VARIANT& col, long row) override;
    LPDISPATCH GetColumns() override;
    LPDISPATCH GetRows() override;
    LPDISPATCH GetProperties() override;
    LPDISPATCH GetLinkProperties() override;
    LPDISPATCH GetTableProperties() override;
    void SetLinkProperties(LPDISPATCH properties) override;
    void SetTableProperties(LPDISPATCH properties) override;
    void SetProperties(LPDISPATCH properties) override;
    void Refresh() override { log(L"Refresh()"); }
    void RedrawGrid(bool all) override { log(all ? L"RedrawGrid(all)" : L"RedrawGrid()"); }
    void RefreshGrid(bool full, bool renumber, bool keepPosition, bool keepSelection) override;
    long GetCurrentRow() override { return m_nCurrentRow; }
    void SetCurrentRow(long row) override { m_nCurrentRow = row; }
    long GetCurrentCol() override { return m_nCurrentCol; }
    void SetCurrentCol(long col) override { m_nCurrentCol = col; }
    void Sort(const VARIANT& col, const VARIANT& reverse, const VARIANT& caseSensitive,
              const VARIANT& blankLast) override;
    void Collate(const VARIANT& col, const VARIANT& caseSensitive, const VARIANT& checkClipboard) override;
    void Join(const wchar_t* gridJoin, const VARIANT& unionRows, const VARIANT& inner, const VARIANT& outer,
              const VARIANT& addCol, const VARIANT& col, const VARIANT& colKey, const VARIANT& caseSensitive,
              const VARIANT& ignoreBlanks) override;
    void Copy(const wchar_t* gridNew, const VARIANT& col1, const VARIANT& col2, const VARIANT& col3,
              const VARIANT& col4, const VARIANT& col5, const VARIANT& col6) override;
    void Filter(const VARIANT& col, const wchar_t* filter, const VARIANT& caseSensitive,
                const VARIANT& matchEntireCell, const VARIANT& checkClipboard) override;
    IRbl& GetColumnList() override { return m_columns; }
    IRbl& GetRowList() override { return m_rows; }
    void SetColumns(IRbl& columns) override;
    void GetRowData(IRb& out, int row) override;
    int GetFormulaMode() override { return m_nFormulaMode; }
    void SetFormulaMode(int mode) override;
    void EnableFormulas() override { SetFormulaMode(1); }
    // The open script document of the grid's name (".qvb" or ".qvj", the JavaScript setting's
    // first), linked both ways; the test grid makes none when asked to create one.
    CiMoxelDoc* GetFormulaDocument(bool create) override;
    void DetachFormulaDocument() override;

    // Column labels in order, and the text of every cell of a row, for the tests' checks.
    std::wstring labels();
    std::wstring rowText(int row); // 0-based; cells separated by "|"
    // The log of calls, each entry on its own line, and empties it.
    std::wstring takeLog();
    LONG refs() const { return m_dwRef; }

    IRbl m_rows;
    IRbl m_columns;
    IRb m_properties;
    IRbl m_links; // row 0 the link properties, row 1 the table properties
    int m_nFormulaMode = 0;
    CiMoxelDoc* m_pFormulaDoc = nullptr; // the linked script document, not referenced
    // Links a script document to its grid (null grid: unlinks); set by the tests of script
    // documents, so that the other programs of this document need none.
    static inline void (*s_pfnLinkScript)(CiMoxelDoc* script, CiMoxelDoc* grid) = nullptr;
    long m_nCurrentRow = -1;
    long m_nCurrentCol = -1;
    int m_nAutomationDepthAtSetColumns = -1; // the automation-call depth SetColumns last ran in

private:
    int ColumnIndex(const VARIANT& col); // 0-based, -1 when none
    void log(const std::wstring& line) { m_log += line + L"\n"; }
    std::wstring m_log;
};

// A document that is not a grid (a text or a script document): its peer grid is the one the
// test host lists for it.
class CPlainTestDoc : public CiMoxelDoc {
public:
    void OnFinalRelease() override {}
    CiMoxelDoc* PeerGridDocument() override;
};

// The shell's services with these documents open (titled by their names) and one of them active;
// installed while it lives. A script document's peer grid is looked up in m_peers (PeerOf).
class CGridTestHost : public CQSAppServices {
public:
    CGridTestHost();
    ~CGridTestHost() override;

    void add(CiMoxelDoc* doc, const wchar_t* name);
    void remove(CiMoxelDoc* doc);

    CiMoxelDoc* GetActiveDocument() override { return m_pActive; }
    void GetOpenDocuments(CObList* pList) override;

    CiMoxelDoc* m_pActive = nullptr;
    std::map<CiMoxelDoc*, CiMoxelDoc*> m_peers; // script document -> its grid
    static CiMoxelDoc* PeerOf(CiMoxelDoc* doc);

private:
    std::vector<CiMoxelDoc*> m_docs;
    CQSAppServices* m_pPrevious;
};
