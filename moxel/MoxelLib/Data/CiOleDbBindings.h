// CiOleDbBindings: moves rows between one OLE DB rowset and the engine's row chains (one element per
// column) through a single accessor over one row buffer, and writes chains back as new, changed or
// deleted rows.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "irb.h"
#include "irbl.h"
#include "CiScreenDWord.h"
#include "rb.h"
#include <oledb.h>
#include <vector>

class CiOleDbColumnInfo;

class KVLIB_API CiOleDbBindings : public CObject {
public:
    explicit CiOleDbBindings(const CiOleDbColumnInfo& columns);
    ~CiOleDbBindings() override;
    CiOleDbBindings(const CiOleDbBindings&) = delete;
    CiOleDbBindings& operator=(const CiOleDbBindings&) = delete;

    // Move modes.
    enum eMove : int { mvReread = 0, mvRelease = 1, mvUpdate = 2, mvFirst = 3, mvNext = 4, mvCount = 5, mvGoto = 6 };

    bool Bind(IUnknown* rowset);
    bool Move(int mode, int row, HCHAPTER chapter);
    // Appends every row of the rowset (or of one chapter); progress gets the rows read so far and
    // cancels with true. True only when the rowset ended normally.
    bool Fetch(IRbl* rows, IUnknown* rowset, HCHAPTER chapter, bool (*progress)(int), bool atStart);
    bool GetRow(IRb* row, int* badColumn);
    bool GetColumn(IRb* value, int column, bool append);
    bool SetColumn(const IRb& value, int column);
    // Columns to write, 0 for a chain that does not have one element per column, -1 on failure.
    int PrepareRow(const IRb& row, int* badColumn);
    bool InsertRows(const IRbl& rows, IUnknown* rowset, HCHAPTER chapter, bool (*progress)(int), CiScreenDWord* marks,
                    IRbl* newRows);
    bool UpdateRows(const IRbl& rows, IUnknown* rowset, bool (*progress)(int), CiScreenDWord* marks, int* updated);
    bool DeleteRows(const CArray<bool>& remove, IUnknown* rowset, HCHAPTER chapter, bool (*progress)(int));
    bool GrowColumn(int column, int length);
    void ReportBindStatus(HRESULT hr, const DBBINDSTATUS* status);
    bool ReleaseAccessor();

    int m_nColumns = 0;
    int m_nRowSize = 0;
    bool m_bInserting = false;
    bool m_bUnsetMeansNull = true;
    bool m_bStepOneByOne = false;
    // Rows fetched while set stay held until the bindings go, so that UpdateRows reaches each by its
    // handle instead of running the rowset's query again to walk to it.
    bool m_bHoldRows = false;
    DWORD m_dwUpdatability = 0;
    int m_nPosition = -1;
    int m_nRowCount = -1;
    bool m_bAtEnd = false;
    CString m_sMessage;
    HRESULT m_hrError = S_OK;
    // Values of this read that stayed cut after their buffers had grown: they are read as void, so
    // that a write never sends a part for the whole.
    int m_nCutValues = 0;

    // The largest buffer a long column grows to (bytes); a value beyond it stays cut.
    static int m_nMaxLongLen;

private:
    void bindColumn(int index, const DBCOLUMNINFO& column);
    void layout();
    bool createAccessor();
    BYTE* valueOf(int column) const;
    DBSTATUS& statusOf(int column) const;
    DBLENGTH* lengthOf(int column) const;
    bool readRow(HROW row);
    // The element of one column of the buffer's row (void for a value not read); good is false for a
    // column whose status is an error.
    resbuf* newElement(int column, bool* good);
    bool growTruncated();
    void markCut(int column);
    void freeClientValues();
    bool moveForward(int count, HCHAPTER chapter);
    bool restart();
    void releaseRow();
    bool rowsetFlag(DBPROPID id, bool* value) const;
    // The rowset's IRowsetChange when its updatability has the bit; else the refusal (or the failed
    // query) is printed and the answer is false.
    bool changeOf(DWORD updatability, const wchar_t* refusal, IRowsetChange** change);
    int prepareChain(const resbuf* row, int* badColumn);
    HRESULT insertOne(IRowsetChange* change, const resbuf* row, HCHAPTER chapter, bool wantRow, HROW* newRow);
    bool updateOne(IRowsetChange* change, const resbuf* row, int r, CiScreenDWord* marks, int* count, bool* warned);
    bool readBackAppended(IRbl* newRows, int firstCount);
    void markRow(CiScreenDWord* marks, int row) const;

    DBBINDING* m_pBindings = nullptr;
    CDWordArray m_adwFlags;
    BYTE* m_pRow = nullptr;
    IUnknown* m_pRowset = nullptr;
    IRowset* m_pIRowset = nullptr; // the rowset's IRowset, asked once: every row goes through it
    HACCESSOR m_hAccessor = 0;
    HROW m_hRow = 0;
    std::vector<HROW> m_aHeld; // the rows fetched while m_bHoldRows, in rowset order
    std::vector<DBSTATUS> m_aIgnored; // updateOne's statuses before SetData, kept to spare a row its allocation
    bool m_bHaveRow = false;
    CStringArray m_asNames;
};
