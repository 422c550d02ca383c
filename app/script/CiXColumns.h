// Columns: a live collection over a grid document's column definitions. It reads the document's
// list directly and changes it only through the document's set-columns operation, so every change
// is applied and redrawn; the document's automation object stays referenced while it lives.
#pragma once

#include "QSEnumCursor.h"
#include "irbl.h"

class CiMoxelGridDocOps;

class CiXColumns : public CQSCmdTarget {
public:
    explicit CiXColumns(CiMoxelGridDocOps* doc);
    ~CiXColumns() override;

    // The 0-based position of a column: a text that does not start with a digit names a column by
    // its label (code 6, the first such definition); anything else is a 1-based position
    // (missing: -1). -1 when there is no such column.
    int FindColumn(const VARIANT& columnId);

    HRESULT GetClassID(LPCLSID pClassID) override;
    void OnFinalRelease() override;

protected:
    LPDISPATCH GetItem(const VARIANT& columnId);
    long GetCount();
    void Add(const VARIANT& properties, const VARIANT& columnIndex);
    void Remove(const VARIANT& columnId);
    void Assign(const VARIANT& columnId, const VARIANT& properties);
    void Exchange(const VARIANT& columnId1, const VARIANT& columnId2);
    LPUNKNOWN GetNewEnum();

    CiMoxelGridDocOps* m_pDoc;
    CQSEnumCursor m_enum;

public:
    DECLARE_QS_ENUMVARIANT_PART()

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
    DECLARE_OLETYPELIB(CiXColumns)
};
