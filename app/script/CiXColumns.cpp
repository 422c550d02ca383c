/*
 * Presents a grid document's column definitions to scripts as a collection that can be read,
 * edited and enumerated. FindColumn turns a script's column argument into a 0-based position for
 * Item, Remove, Assign and Exchange. The editing members change a local copy of the list and hand
 * it to SetColumns, so a failure on the way leaves the document as it was. Item and the enumerator
 * read the document's own list and put its cursor back afterwards, because that cursor is shared
 * with the list's other users. Definitions travel in and out wrapped in CiXProperties objects.
 */
#include "CiXColumns.h"

#include "CiMoxelGridDocOps.h"
#include "CiXArgs.h"
#include "CiMoxelDoc.h"
#include "QSAppServices.h"
#include "CiXProperties.h"
#include "Brevanta_ids.h"

namespace {

const short kColumnLabelCode = 6;   // the column's label
const short kColumnIndexCode = 96;  // the column's index


} // namespace

IMPLEMENT_OLETYPELIB(CiXColumns, LIBID_Brevanta, 3, 2)

BEGIN_INTERFACE_MAP(CiXColumns, CQSCmdTarget)
    INTERFACE_PART(CiXColumns, DIID_IBrevantaColumns, Dispatch)
    INTERFACE_PART(CiXColumns, IID_IEnumVARIANT, EnumVARIANT)
END_INTERFACE_MAP()

BEGIN_DISPATCH_MAP(CiXColumns, CQSCmdTarget)
    DISP_PROPERTY_PARAM_ID(CiXColumns, "Item", 0, GetItem, SetNotSupported, VT_DISPATCH, VTS_VARIANT)
    DISP_PROPERTY_EX_ID(CiXColumns, "Count", 1, GetCount, SetNotSupported, VT_I4)
    DISP_FUNCTION_ID(CiXColumns, "Add", 2, Add, VT_EMPTY, VTS_VARIANT VTS_VARIANT)
    DISP_FUNCTION_ID(CiXColumns, "Remove", 3, Remove, VT_EMPTY, VTS_VARIANT)
    DISP_FUNCTION_ID(CiXColumns, "Assign", 4, Assign, VT_EMPTY, VTS_VARIANT VTS_VARIANT)
    DISP_FUNCTION_ID(CiXColumns, "Exchange", 5, Exchange, VT_EMPTY, VTS_VARIANT VTS_VARIANT)
    DISP_PROPERTY_EX_ID(CiXColumns, "_NewEnum", DISPID_NEWENUM, GetNewEnum, SetNotSupported, VT_UNKNOWN)
END_DISPATCH_MAP()

KV_PART_IUNKNOWN(CiXColumns, EnumVARIANT)

CiXColumns::CiXColumns(CiMoxelGridDocOps* doc) : m_pDoc(doc)
{
    SetInterfaces(&DIID_IBrevantaColumns, &IID_NULL);
    // m_pDoc is a plain pointer, so this reference is what keeps it valid; the destructor gives it
    // back.
    m_pDoc->GetGridDocument()->ExternalAddRef();
}

CiXColumns::~CiXColumns()
{
    m_pDoc->GetGridDocument()->ExternalRelease();
}

HRESULT CiXColumns::GetClassID(LPCLSID pClassID)
{
    if (!pClassID)
        return E_POINTER;
    *pClassID = CLSID_Columns;
    return S_OK;
}

void CiXColumns::OnFinalRelease()
{
    delete this;
}

// With 5 columns, 3 and the text "3" both give position 2, while 0 and 6 give -1. A label such as
// "2024" is read as a position because it starts with a digit, and "3rd" fails conversion and
// gives -1. An empty or null text is looked up as an empty label.
int CiXColumns::FindColumn(const VARIANT& columnId)
{
    IRbl& columns = m_pDoc->GetColumnList();
    VARIANT v = CiXArgs::Value(columnId);
    bool byName = V_VT(&v) == VT_BSTR && !(V_BSTR(&v) && iswdigit(V_BSTR(&v)[0]));
    int found = -1;
    if (byName) {
        IRb key(kColumnLabelCode, V_BSTR(&v) ? V_BSTR(&v) : L"", 0);
        rblist* cursor = columns.getpos();
        if (columns.findval(key, false, false, true))
            found = columns.getindex();
        columns.setpos(cursor);
    } else {
        int n = CiXArgs::ToInt(v, -1);
        if (n >= 1 && n <= columns.count())
            found = n - 1;
    }
    VariantClear(&v);
    return found;
}

// An unknown column gives Nothing here, whereas Remove and Assign raise eNoSuchItem.
LPDISPATCH CiXColumns::GetItem(const VARIANT& columnId)
{
    int i = FindColumn(columnId);
    if (i < 0)
        return nullptr;
    IRbl& columns = m_pDoc->GetColumnList();
    rblist* cursor = columns.getpos();
    IRb def = columns.getat(i);
    columns.setpos(cursor);
    // FALSE adds no reference: the new object's first one passes to the caller.
    return (new CiXProperties(def))->GetIDispatch(FALSE);
}

long CiXColumns::GetCount()
{
    return m_pDoc->GetColumnList().count();
}

void CiXColumns::Add(const VARIANT& properties, const VARIANT& columnIndex)
{
    CQSAutomationCall scope;
    CiXProperties* p = CiXProperties::FromArgument(properties);
    // This index is 0-based and used as given, unlike the 1-based positions of FindColumn. With 4
    // columns, 0 to 3 go to insertat; 4, a negative number or a missing argument appends.
    int at = CiXArgs::ToInt(columnIndex, -1);
    IRbl columns(m_pDoc->GetColumnList());
    if (at >= 0 && at < columns.count())
        columns.insertat(p->m_rb, at, true);
    else
        columns.append(p->m_rb);
    m_pDoc->SetColumns(columns);
}

void CiXColumns::Remove(const VARIANT& columnId)
{
    CQSAutomationCall scope;
    int i = FindColumn(columnId);
    if (i < 0)
        CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
    IRbl columns(m_pDoc->GetColumnList());
    columns.delat(i);
    m_pDoc->SetColumns(columns);
}

void CiXColumns::Assign(const VARIANT& columnId, const VARIANT& properties)
{
    CQSAutomationCall scope;
    int i = FindColumn(columnId);
    if (i < 0)
        CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
    CiXProperties* p = CiXProperties::FromArgument(properties);
    // The kind check below runs before SetColumns, so raising there discards just this copy.
    IRbl columns(m_pDoc->GetColumnList());
    // A definition may change everything but the column it describes.
    if (columns.getat(i).find(kColumnIndexCode) != p->m_rb.find(kColumnIndexCode))
        CiXArgs::ThrowError(CiXArgs::eWrongKind);
    columns.setat(i, p->m_rb);
    m_pDoc->SetColumns(columns);
}

// Does nothing when either column is unknown, where Remove and Assign would raise.
void CiXColumns::Exchange(const VARIANT& columnId1, const VARIANT& columnId2)
{
    CQSAutomationCall scope;
    int a = FindColumn(columnId1);
    int b = FindColumn(columnId2);
    if (a < 0 || b < 0)
        return;
    IRbl columns(m_pDoc->GetColumnList());
    // Both definitions are read before the first setat, which overwrites position a.
    IRb first = columns.getat(a);
    IRb second = columns.getat(b);
    columns.setat(a, second);
    columns.setat(b, first);
    m_pDoc->SetColumns(columns);
}

// The collection is its own enumerator, so one position in m_enum serves every enumeration started
// on this object, and starting another rewinds it. The AddRef is the caller's reference.
LPUNKNOWN CiXColumns::GetNewEnum()
{
    m_enum.Reset();
    m_xEnumVARIANT.AddRef();
    return &m_xEnumVARIANT;
}

STDMETHODIMP CiXColumns::XEnumVARIANT::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched)
{
    METHOD_PROLOGUE(CiXColumns, EnumVARIANT)
    IRbl& columns = pThis->m_pDoc->GetColumnList();
    rblist* cursor = columns.getpos();
    auto fill = [&](ULONG index, VARIANT& item) {
        VariantInit(&item);
        V_VT(&item) = VT_DISPATCH;
        V_DISPATCH(&item) = (new CiXProperties(columns.getat(static_cast<int>(index))))->GetIDispatch(FALSE);
    };
    // The count is taken at each call, so columns added or removed during an enumeration are taken
    // into account.
    HRESULT hr = pThis->m_enum.Next(static_cast<ULONG>(columns.count()), celt, rgVar, pCeltFetched, fill);
    columns.setpos(cursor);
    return hr;
}

STDMETHODIMP CiXColumns::XEnumVARIANT::Skip(ULONG celt)
{
    METHOD_PROLOGUE(CiXColumns, EnumVARIANT)
    return pThis->m_enum.Skip(static_cast<ULONG>(pThis->m_pDoc->GetColumnList().count()), celt);
}

STDMETHODIMP CiXColumns::XEnumVARIANT::Reset()
{
    METHOD_PROLOGUE(CiXColumns, EnumVARIANT)
    pThis->m_enum.Reset();
    return S_OK;
}

// The cursor helper receives just ppEnum, so nothing of this object's position goes into the
// result.
STDMETHODIMP CiXColumns::XEnumVARIANT::Clone(IEnumVARIANT** ppEnum)
{
    return CQSEnumCursor::Clone(ppEnum);
}
