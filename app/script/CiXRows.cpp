/*
 * Exposes a grid document's rows to automation as a collection with 1-based indexes, while the
 * document itself counts from 0. Reading a row copies it into a new Properties object; inserting,
 * deleting and exchanging pack row numbers into an argument list and send it as a command to the
 * document's target. Indexes are checked against the row count at the time of the call: Item and
 * Assign raise an error for a bad one, while Add, Remove and Exchange do nothing. The object holds
 * a reference on the document from constructor to destructor.
 */
#include "CiXRows.h"

#include "CiMoxelGridDocOps.h"
#include "CiXArgs.h"
#include "CiMoxelDoc.h"
#include "QSAppServices.h"
#include "CiXProperties.h"
#include "Brevanta_ids.h"
#include "CiMoxelCmdTarget.h"
#include "irbl.h"

namespace {


// A 0-based row position as the row commands take it.
IRb rowArgument(long row)
{
    // Script row 3 becomes the value 2. Callers check the row first, since row 0 would turn into
    // -1.
    return IRb(5010, static_cast<int>(row - 1), 0);
}

} // namespace

IMPLEMENT_OLETYPELIB(CiXRows, LIBID_Brevanta, 3, 2)

BEGIN_INTERFACE_MAP(CiXRows, CQSCmdTarget)
    INTERFACE_PART(CiXRows, DIID_IBrevantaRows, Dispatch)
    INTERFACE_PART(CiXRows, IID_IEnumVARIANT, EnumVARIANT)
END_INTERFACE_MAP()

BEGIN_DISPATCH_MAP(CiXRows, CQSCmdTarget)
    DISP_PROPERTY_PARAM_ID(CiXRows, "Item", 0, GetItem, SetNotSupported, VT_DISPATCH, VTS_I4)
    DISP_PROPERTY_EX_ID(CiXRows, "Count", 1, GetCount, SetNotSupported, VT_I4)
    DISP_FUNCTION_ID(CiXRows, "Add", 2, Add, VT_EMPTY, VTS_VARIANT VTS_VARIANT)
    DISP_FUNCTION_ID(CiXRows, "Remove", 3, Remove, VT_EMPTY, VTS_I4)
    DISP_FUNCTION_ID(CiXRows, "Assign", 4, Assign, VT_EMPTY, VTS_I4 VTS_VARIANT)
    DISP_FUNCTION_ID(CiXRows, "Exchange", 5, Exchange, VT_EMPTY, VTS_I4 VTS_I4)
    DISP_PROPERTY_EX_ID(CiXRows, "_NewEnum", DISPID_NEWENUM, GetNewEnum, SetNotSupported, VT_UNKNOWN)
END_DISPATCH_MAP()

KV_PART_IUNKNOWN(CiXRows, EnumVARIANT)

CiXRows::CiXRows(CiMoxelGridDocOps* doc) : m_pDoc(doc)
{
    SetInterfaces(&DIID_IBrevantaRows, &IID_NULL);
    // doc must not be null. The reference keeps the document alive while a script holds the
    // collection; the destructor gives it back.
    m_pDoc->GetGridDocument()->ExternalAddRef();
}

CiXRows::~CiXRows()
{
    m_pDoc->GetGridDocument()->ExternalRelease();
}

HRESULT CiXRows::GetClassID(LPCLSID pClassID)
{
    if (!pClassID)
        return E_POINTER;
    *pClassID = CLSID_Rows;
    return S_OK;
}

void CiXRows::OnFinalRelease()
{
    delete this;
}

bool CiXRows::IsValidRow(long row)
{
    return row >= 1 && row <= m_pDoc->GetNumRows();
}

LPDISPATCH CiXRows::RowObject(long row)
{
    IRb values;
    m_pDoc->GetRowData(values, static_cast<int>(row - 1));
    // FALSE adds no reference: the one the new object starts with passes to the caller, who must
    // release it.
    return (new CiXProperties(values))->GetIDispatch(FALSE);
}

LPDISPATCH CiXRows::GetItem(long row)
{
    if (!IsValidRow(row))
        CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
    return RowObject(row);
}

long CiXRows::GetCount()
{
    return m_pDoc->GetNumRows();
}

void CiXRows::Add(const VARIANT& row, const VARIANT& rowNumber)
{
    CQSAutomationCall scope;
    CiXProperties* p = CiXProperties::FromArgument(row);
    long at = CiXArgs::ToInt(rowNumber, m_pDoc->GetCurrentRow());
    if (!IsValidRow(at))
        return;
    IRb argument = rowArgument(at);
    // The list holds the row number first, then the new row's properties.
    argument += p->m_rb;
    m_pDoc->GetCmdTarget()->SendMsg(eInsertRow, argument);
}

void CiXRows::Remove(long row)
{
    CQSAutomationCall scope;
    if (IsValidRow(row))
        m_pDoc->GetCmdTarget()->SendMsg(eDeleteRow, rowArgument(row));
}

void CiXRows::Assign(long row, const VARIANT& values)
{
    CQSAutomationCall scope;
    if (!IsValidRow(row))
        CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
    CiXProperties* p = CiXProperties::FromArgument(values);
    IRbl& rows = m_pDoc->GetRowList();
    // The list's own position is saved before setat and put back after it, so code that is walking
    // the list keeps its place.
    rblist* cursor = rows.getpos();
    rows.setat(static_cast<int>(row - 1), p->m_rb);
    rows.setpos(cursor);
    // No command is sent for this write, so the grid has to be refreshed from here.
    m_pDoc->RefreshGrid(false, false, false, false);
}

void CiXRows::Exchange(long row1, long row2)
{
    CQSAutomationCall scope;
    if (!IsValidRow(row1) || !IsValidRow(row2))
        return;
    IRb argument = rowArgument(row1);
    // For rows 2 and 5 the list carries two 5010 entries, 1 and 4.
    argument += rowArgument(row2);
    m_pDoc->GetCmdTarget()->SendMsg(eExchangeRows, argument);
    m_pDoc->RedrawGrid(false);
}

LPUNKNOWN CiXRows::GetNewEnum()
{
    // The enumerator is embedded in this object and uses its one cursor, so a new loop has to
    // start it from the first row.
    m_enum.Reset();
    m_xEnumVARIANT.AddRef();
    return &m_xEnumVARIANT;
}

STDMETHODIMP CiXRows::XEnumVARIANT::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched)
{
    METHOD_PROLOGUE(CiXRows, EnumVARIANT)
    return pThis->m_enum.Next(static_cast<ULONG>(pThis->m_pDoc->GetNumRows()), celt, rgVar, pCeltFetched,
                              [&](ULONG index, VARIANT& item) {
                                  VariantInit(&item);
                                  V_VT(&item) = VT_DISPATCH;
                                  // The cursor counts from 0 and RowObject from 1: index 0 asks
                                  // for row 1. The row count is read again at each Next.
                                  V_DISPATCH(&item) = pThis->RowObject(static_cast<long>(index) + 1);
                              });
}

STDMETHODIMP CiXRows::XEnumVARIANT::Skip(ULONG celt)
{
    METHOD_PROLOGUE(CiXRows, EnumVARIANT)
    return pThis->m_enum.Skip(static_cast<ULONG>(pThis->m_pDoc->GetNumRows()), celt);
}

STDMETHODIMP CiXRows::XEnumVARIANT::Reset()
{
    METHOD_PROLOGUE(CiXRows, EnumVARIANT)
    pThis->m_enum.Reset();
    return S_OK;
}

STDMETHODIMP CiXRows::XEnumVARIANT::Clone(IEnumVARIANT** ppEnum)
{
    return CQSEnumCursor::Clone(ppEnum);
}
