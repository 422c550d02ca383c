// The Documents collection object.
#include "CiXDocuments.h"

#include "Brevanta_ids.h"
#include "CiAutomationTracker.h"
#include "CiInterfaceTracker.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelDoc.h"
#include "QSAppServices.h"

IMPLEMENT_DYNAMIC(CiXDocuments, CQSCmdTarget)
IMPLEMENT_OLETYPELIB(CiXDocuments, LIBID_Brevanta, 3, 2)

namespace {

// Dispatch exception codes of the object model (the number alone, no text).
enum : WORD {
    kNoSuchItem = 65210,   // an index or a document argument names no existing item
    kWrongKind = 65209,    // an argument is not of the required kind
    kCannotCreate = 61839, // the object could not be created
};

[[noreturn]] void raise(WORD code)
{
    AfxThrowOleDispatchException(code, (UINT)code);
}

// Returns a reference into the caller's storage, so nothing has to be cleared. Only a reference to
// a whole VARIANT is followed; a typed one such as VT_BSTR | VT_BYREF comes back unchanged and is
// left to VariantChangeType.
const VARIANT& deref(const VARIANT& v)
{
    return V_VT(&v) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(&v) ? *V_VARIANTREF(&v) : v;
}

// Any VT_ERROR counts as missing, whatever its error code.
bool isMissing(const VARIANT& v)
{
    const VARTYPE vt = V_VT(&deref(v));
    return vt == VT_ERROR || vt == VT_NULL || vt == VT_EMPTY || (vt == VT_DISPATCH && !V_DISPATCH(&deref(v)));
}

// The text in missing is also the answer when the value cannot be converted, so callers cannot
// tell the two cases apart.
CString variantToString(const VARIANT& v, const wchar_t* missing = L"")
{
    if (isMissing(v)) return missing;
    VARIANT s;
    VariantInit(&s);
    if (FAILED(VariantChangeType(&s, const_cast<VARIANT*>(&deref(v)), 0, VT_BSTR))) return missing;
    CString text = V_BSTR(&s);
    VariantClear(&s);
    return text;
}

bool variantToBool(const VARIANT& v, bool missing)
{
    if (isMissing(v)) return missing;
    VARIANT b;
    VariantInit(&b);
    if (FAILED(VariantChangeType(&b, const_cast<VARIANT*>(&deref(v)), 0, VT_BOOL))) return missing;
    // A converted boolean holds no allocation, so it is not cleared.
    return V_BOOL(&b) != VARIANT_FALSE;
}

// Null for a null document or one that is not a CiMoxelDoc, since DYNAMIC_DOWNCAST accepts both.
// TRUE adds a reference for the caller, because the document already exists with references of its
// own.
LPDISPATCH dispatchOf(CDocument* doc)
{
    auto* moxel = DYNAMIC_DOWNCAST(CiMoxelDoc, doc);
    return moxel ? moxel->GetIDispatch(TRUE) : nullptr;
}

CDocument* firstOpenDocument()
{
    CObList docs;
    CQSAppServices::Get()->GetOpenDocuments(&docs);
    return docs.IsEmpty() ? nullptr : static_cast<CDocument*>(docs.GetHead());
}

} // namespace

BEGIN_DISPATCH_MAP(CiXDocuments, CQSCmdTarget)
    DISP_PROPERTY_PARAM_ID(CiXDocuments, "Item", 0, GetItem, SetNotSupported, VT_DISPATCH, VTS_VARIANT)
    DISP_PROPERTY_EX_ID(CiXDocuments, "Count", 1, GetCount, SetNotSupported, VT_I4)
    DISP_FUNCTION_ID(CiXDocuments, "New", 2, New, VT_DISPATCH,
                     VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT)
    DISP_FUNCTION_ID(CiXDocuments, "Close", 3, Close, VT_EMPTY, VTS_VARIANT)
    DISP_FUNCTION_ID(CiXDocuments, "Open", 4, Open, VT_DISPATCH, VTS_BSTR VTS_VARIANT VTS_VARIANT VTS_VARIANT)
    DISP_FUNCTION_ID(CiXDocuments, "Use", 5, Use, VT_DISPATCH, VTS_BSTR VTS_VARIANT VTS_VARIANT)
    DISP_PROPERTY_EX_ID(CiXDocuments, "_NewEnum", DISPID_NEWENUM, GetNewEnum, SetNotSupported, VT_UNKNOWN)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CiXDocuments, CQSCmdTarget)
    INTERFACE_PART(CiXDocuments, DIID_IBrevantaDocuments, Dispatch)
    INTERFACE_PART(CiXDocuments, IID_IEnumVARIANT, EnumVARIANT)
END_INTERFACE_MAP()

CiXDocuments::CiXDocuments() : CiXDocuments(firstOpenDocument())
{
}

CiXDocuments::CiXDocuments(CDocument* pPosition) : m_pPosition(pPosition)
{
    SetInterfaces(&DIID_IBrevantaDocuments, &IID_NULL);
    // Counts this object among the application's users, so that MFC does not end an automation
    // server while a script still holds the collection. Every constructor path ends here, and the
    // destructor must undo it exactly once.
    AfxOleLockApp();
}

CiXDocuments::~CiXDocuments()
{
    AfxOleUnlockApp();
}

HRESULT CiXDocuments::GetClassID(LPCLSID pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_Documents;
    return S_OK;
}

void CiXDocuments::OnFinalRelease()
{
    delete this;
}

// An index that matches no document gives Nothing; Close raises kNoSuchItem for the same index.
LPDISPATCH CiXDocuments::GetItem(const VARIANT& Index)
{
    return dispatchOf(CQSAppServices::Get()->DocumentFromVariant(&Index));
}

long CiXDocuments::GetCount()
{
    CObList docs;
    CQSAppServices::Get()->GetOpenDocuments(&docs);
    return (long)docs.GetCount();
}

// Checks and converts all arguments first, then fills the shared request, runs File New and clears
// the request. Raising before the request is touched means that a wrong argument leaves no
// half-filled request for the next document.
LPDISPATCH CiXDocuments::New(const VARIANT& sType, const VARIANT& sName, const VARIANT& propGrid,
                             const VARIANT& propLink, const VARIANT& propTable, const VARIANT& bShow)
{
    CQSAutomationCall scope;
    CQSAppServices* services = CQSAppServices::Get();
    const CString type = variantToString(sType);
    const CString name = variantToString(sName);
    // An empty or missing type skips the check and travels on as an empty string.
    if (!type.IsEmpty() && !CQSAppServices::FindTemplateByType(type)) raise(kWrongKind);
    IRb link, table, grid;
    if (!services->VariantToResbuf(propLink, &link) || !services->VariantToResbuf(propTable, &table)) raise(kWrongKind);
    // A text names the agent (connector) that the new grid is to use.
    if (V_VT(&deref(propGrid)) == VT_BSTR) grid = IRb(3, (const wchar_t*)V_BSTR(&deref(propGrid)), 0);
    else if (!services->VariantToResbuf(propGrid, &grid)) raise(kWrongKind);

    // This is the services object's own request, not a copy: RunFileNew takes no arguments and the
    // values reach it this way.
    CQSAppServices::NewRequest& request = services->Request();
    request.strType = type;
    request.strTitle = name;
    // The request stores the opposite of bShow: left out, it counts as true and bHidden is false;
    // False from the script makes bHidden true.
    request.bHidden = !variantToBool(bShow, true);
    // The request now points at local variables, so it must be reset before this method returns.
    request.pConnectorProperties = &grid;
    request.pLinkProperties = &link;
    request.pTableProperties = &table;
    CDocument* doc = services->RunFileNew();
    // Reset comes before the result is examined, so a failed creation also leaves no dangling
    // pointers or old type and title behind.
    services->ResetNewRequest();
    auto* moxel = DYNAMIC_DOWNCAST(CiMoxelDoc, doc);
    if (!moxel) raise(kCannotCreate);
    // Only a name with a backslash is taken as a path: "C:\data\parts" becomes the document's
    // path, "parts" stays just the title. FALSE keeps it out of the recent file list.
    if (name.Find(L'\\') >= 0) moxel->SetPathName(name, FALSE);
    return moxel->GetIDispatch(TRUE);
}

// A document that is not found is reported twice: as output for the user and as an exception for
// the script.
void CiXDocuments::Close(const VARIANT& Index)
{
    CQSAutomationCall scope;
    CQSAppServices* services = CQSAppServices::Get();
    CiMoxelDoc* doc = services->DocumentFromVariant(&Index);
    if (!doc) {
        services->Output(L"Could not close document.", CQSAppServices::outStatus | CQSAppServices::outPane);
        raise(kNoSuchItem);
    }
    // In MFC, closing normally deletes the document, so doc must not be used after this call.
    doc->OnCloseDocument();
}

// Follows the same order as New: check the type, fill the shared request, open, reset, and only
// then judge the result.
LPDISPATCH CiXDocuments::Open(LPCTSTR sFileName, const VARIANT& sType, const VARIANT& bShow,
                              const VARIANT& bAutoRunScript)
{
    CQSAutomationCall scope;
    CQSAppServices* services = CQSAppServices::Get();
    const CString type = variantToString(sType);
    if (!type.IsEmpty() && !CQSAppServices::FindTemplateByType(type)) raise(kWrongKind);
    CQSAppServices::NewRequest& request = services->Request();
    request.strType = type;
    request.bHidden = !variantToBool(bShow, true);
    // Scripts do not run on opening unless the caller asks: a missing or unconvertible argument
    // counts as false.
    request.bAutoRunScript = variantToBool(bAutoRunScript, false);
    CDocument* doc = services->OpenDocumentFile(sFileName);
    services->ResetNewRequest();
    // The file is looked up on disk only after the attempt failed, to choose the code: kNoSuchItem
    // when it has no attributes to read, kCannotCreate when it exists but gave no CiMoxelDoc.
    if (!DYNAMIC_DOWNCAST(CiMoxelDoc, doc))
        raise(GetFileAttributesW(sFileName) == INVALID_FILE_ATTRIBUTES ? kNoSuchItem : kCannotCreate);
    return dispatchOf(doc);
}

// Opens a data file through the agent picked for it. Table and type go to the agent manager as
// plain arguments, so the shared request is neither filled nor reset here.
LPDISPATCH CiXDocuments::Use(LPCTSTR sDataFileName, const VARIANT& sTableName, const VARIANT& sOpenAsType)
{
    CQSAutomationCall scope;
    const CString table = variantToString(sTableName);
    const CString openAs = variantToString(sOpenAsType);
    CiMoxelAgent* agent = CQSAppServices::Get()->PickAgentForFile(sDataFileName);
    if (!agent) raise(kWrongKind); // no agent reads files of this kind
    CDocument* doc = CiMoxelAgent::GetManager()->NewDocumentFile(agent, sDataFileName, table, openAs);
    if (!DYNAMIC_DOWNCAST(CiMoxelDoc, doc)) raise(kCannotCreate);
    return dispatchOf(doc);
}

// Each enumeration gets an object of its own, so nested loops over the documents keep separate
// positions.
LPUNKNOWN CiXDocuments::GetNewEnum()
{
    auto* collection = new CiXDocuments;
    return &collection->m_xEnumVARIANT; // the new object's first reference
}

// ---- IEnumVARIANT ---------------------------------------------------------------------------

KV_PART_IUNKNOWN(CiXDocuments, EnumVARIANT)

STDMETHODIMP CiXDocuments::XEnumVARIANT::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched)
{
    METHOD_PROLOGUE(CiXDocuments, EnumVARIANT)
    if (pCeltFetched) *pCeltFetched = 0;
    if (!rgVar) return E_POINTER;
    // The position document is looked up again each time: one that closed ends the enumeration.
    CObList docs;
    CQSAppServices::Get()->GetOpenDocuments(&docs);
    // The stored pointer is only compared with the list's entries. Without a match pos is null,
    // the loop does not run and the caller gets S_FALSE with 0 items.
    POSITION pos = pThis->m_pPosition ? docs.Find(pThis->m_pPosition) : nullptr;
    ULONG n = 0;
    while (pos && n < celt) {
        VariantInit(&rgVar[n]);
        V_VT(&rgVar[n]) = VT_DISPATCH;
        // A document that is not a CiMoxelDoc still takes a slot, as a null VT_DISPATCH, which
        // keeps the number of items equal to Count.
        V_DISPATCH(&rgVar[n]) = dispatchOf(static_cast<CDocument*>(docs.GetNext(pos)));
        n++;
    }
    // Stores the first document not yet delivered. With A, B, C open and celt 2, the first call
    // returns A and B, stores C and answers S_OK; the second returns C, stores null and answers
    // S_FALSE.
    pThis->m_pPosition = pos ? static_cast<CDocument*>(docs.GetAt(pos)) : nullptr;
    if (pCeltFetched) *pCeltFetched = n;
    return n == celt ? S_OK : S_FALSE;
}

STDMETHODIMP CiXDocuments::XEnumVARIANT::Skip(ULONG celt)
{
    METHOD_PROLOGUE(CiXDocuments, EnumVARIANT)
    CObList docs;
    CQSAppServices::Get()->GetOpenDocuments(&docs);
    POSITION pos = pThis->m_pPosition ? docs.Find(pThis->m_pPosition) : nullptr;
    ULONG n = 0;
    // Passing the last document is still a full skip: with one document left, Skip(1) gives S_OK
    // and a null position, Skip(2) gives S_FALSE.
    for (; pos && n < celt; n++) docs.GetNext(pos);
    pThis->m_pPosition = pos ? static_cast<CDocument*>(docs.GetAt(pos)) : nullptr;
    return n == celt ? S_OK : S_FALSE;
}

STDMETHODIMP CiXDocuments::XEnumVARIANT::Reset()
{
    METHOD_PROLOGUE(CiXDocuments, EnumVARIANT)
    pThis->m_pPosition = firstOpenDocument();
    return S_OK;
}

STDMETHODIMP CiXDocuments::XEnumVARIANT::Clone(IEnumVARIANT** ppEnum)
{
    METHOD_PROLOGUE(CiXDocuments, EnumVARIANT)
    if (!ppEnum) return E_POINTER;
    // The copy begins at the same document and then moves independently.
    auto* copy = new CiXDocuments(pThis->m_pPosition);
    *ppEnum = &copy->m_xEnumVARIANT; // the new object's first reference
    return S_OK;
}
