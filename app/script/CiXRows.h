// Rows: a live collection over a grid document's rows. Adding, removing and exchanging go through
// the document's command channel, so they can be undone; Assign writes the row table directly.
#pragma once

#include "QSEnumCursor.h"

class CiMoxelGridDocOps;

class CiXRows : public CQSCmdTarget {
public:
    explicit CiXRows(CiMoxelGridDocOps* doc);
    ~CiXRows() override;

    HRESULT GetClassID(LPCLSID pClassID) override;
    void OnFinalRelease() override;

    // Row commands of the document's channel.
    enum : int { eDeleteRow = 1, eInsertRow = 2, eExchangeRows = 3 };

protected:
    LPDISPATCH GetItem(long row);
    long GetCount();
    void Add(const VARIANT& row, const VARIANT& rowNumber);
    void Remove(long row);
    void Assign(long row, const VARIANT& values);
    void Exchange(long row1, long row2);
    LPUNKNOWN GetNewEnum();

    bool IsValidRow(long row);
    LPDISPATCH RowObject(long row); // a new Properties object with a copy of the 1-based row

    CiMoxelGridDocOps* m_pDoc;
    CQSEnumCursor m_enum;

public:
    DECLARE_QS_ENUMVARIANT_PART()

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
    DECLARE_OLETYPELIB(CiXRows)
};
