/*
 * Answers COM's class information queries for an owner object by reading the owner's type library.
 * GetClassInfo gets the coclass's type information from the owner; GetGUID and GetInfoOfIndex both
 * start from that call and let defaultInterfaceOf read a default interface's id out of it.
 * Identity and lifetime stay with the owner: the IUnknown methods forward to its external ones, so
 * the part keeps no count of its own.
 */
#include "ClassInfoPart.h"

namespace {

// The default interface of a coclass with (source) or without the source flag: its id, the null
// id when the coclass has none.
HRESULT defaultInterfaceOf(ITypeInfo* coclass, bool source, IID* piid)
{
    *piid = GUID_NULL;
    TYPEATTR* attr = nullptr;
    HRESULT hr = coclass->GetTypeAttr(&attr);
    if (FAILED(hr)) return hr;
    // The count is copied because attr may not be read once released; the variable is used again
    // below for the interface's own attributes.
    WORD count = attr->cImplTypes;
    coclass->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < count; i++) {
        INT flags = 0;
        HREFTYPE ref = 0;
        ITypeInfo* itf = nullptr;
        // An entry flagged default and source matches only source == true, one flagged default
        // alone only source == false. Entries whose flags can't be read are skipped like those
        // that don't match.
        if (FAILED(coclass->GetImplTypeFlags(i, &flags)) || !(flags & IMPLTYPEFLAG_FDEFAULT) ||
            (flags & IMPLTYPEFLAG_FRESTRICTED) || ((flags & IMPLTYPEFLAG_FSOURCE) != 0) != source)
            continue;
        if (FAILED(hr = coclass->GetRefTypeOfImplType(i, &ref)) || FAILED(hr = coclass->GetRefTypeInfo(ref, &itf)))
            return hr;
        hr = itf->GetTypeAttr(&attr);
        if (SUCCEEDED(hr)) {
            *piid = attr->guid;
            itf->ReleaseTypeAttr(attr);
        }
        itf->Release();
        return hr;
    }
    return S_OK;
}

} // namespace

STDMETHODIMP CProvideClassInfoPart::QueryInterface(REFIID iid, void** ppv)
{
    return (HRESULT)m_pOwner->ExternalQueryInterface(&iid, ppv);
}

STDMETHODIMP_(ULONG) CProvideClassInfoPart::AddRef()
{
    return (ULONG)m_pOwner->ExternalAddRef();
}

STDMETHODIMP_(ULONG) CProvideClassInfoPart::Release()
{
    return (ULONG)m_pOwner->ExternalRelease();
}

STDMETHODIMP CProvideClassInfoPart::GetClassInfo(ITypeInfo** ppTI)
{
    if (!ppTI) return E_POINTER;
    return m_pOwner->GetTypeInfoOfGuid(GetUserDefaultLCID(), m_clsid, ppTI);
}

STDMETHODIMP CProvideClassInfoPart::GetGUID(DWORD dwGuidKind, GUID* pGUID)
{
    if (!pGUID) return E_POINTER;
    *pGUID = GUID_NULL;
    // The id is already null here, so a refused kind leaves no stale value behind.
    if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    ITypeInfo* coclass = nullptr;
    HRESULT hr = GetClassInfo(&coclass);
    if (FAILED(hr)) return hr;
    hr = defaultInterfaceOf(coclass, true, pGUID);
    coclass->Release();
    return hr;
}

STDMETHODIMP CProvideClassInfoPart::GetMultiTypeInfoCount(ULONG* pcti)
{
    if (!pcti) return E_POINTER;
    *pcti = 1;
    return S_OK;
}

STDMETHODIMP CProvideClassInfoPart::GetInfoOfIndex(ULONG iti, DWORD dwFlags, ITypeInfo** pptiCoClass,
                                                   DWORD* pdwTIFlags, ULONG* pcdispidReserved, IID* piidPrimary,
                                                   IID* piidSource)
{
    // The type flags are optional: none are defined, callers may leave them out.
    if (((dwFlags & MULTICLASSINFO_GETTYPEINFO) && !pptiCoClass) ||
        ((dwFlags & MULTICLASSINFO_GETNUMRESERVEDDISPIDS) && !pcdispidReserved) ||
        ((dwFlags & MULTICLASSINFO_GETIIDPRIMARY) && !piidPrimary) ||
        ((dwFlags & MULTICLASSINFO_GETIIDSOURCE) && !piidSource))
        return E_POINTER;
    if (dwFlags & MULTICLASSINFO_GETTYPEINFO) {
        *pptiCoClass = nullptr;
        if (pdwTIFlags) *pdwTIFlags = 0;
    }
    // Index 0 is the only one, in step with the count of 1 from GetMultiTypeInfoCount.
    if (iti != 0) return E_INVALIDARG;
    ITypeInfo* coclass = nullptr;
    HRESULT hr = GetClassInfo(&coclass);
    if (FAILED(hr)) return hr;
    if (dwFlags & MULTICLASSINFO_GETNUMRESERVEDDISPIDS) *pcdispidReserved = 0;
    if (SUCCEEDED(hr) && (dwFlags & MULTICLASSINFO_GETIIDPRIMARY)) hr = defaultInterfaceOf(coclass, false, piidPrimary);
    if (SUCCEEDED(hr) && (dwFlags & MULTICLASSINFO_GETIIDSOURCE)) hr = defaultInterfaceOf(coclass, true, piidSource);
    // The reference from GetClassInfo passes to the caller, and clearing the local keeps the
    // Release below from dropping it. After a failed id lookup this is skipped: the caller keeps
    // the null and the reference is released here.
    if (SUCCEEDED(hr) && (dwFlags & MULTICLASSINFO_GETTYPEINFO)) {
        *pptiCoClass = coclass;
        coclass = nullptr;
    }
    if (coclass) coclass->Release();
    return hr;
}
