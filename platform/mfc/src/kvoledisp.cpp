// CCmdTarget's COM identity (interface maps, reference counting, aggregation) and its IDispatch
// over the dispatch map; the type library cache, the application lock and the user-control state.
#include "kvafx.h"

#include <vector>

namespace {

// The vtable of our IDispatch part, so that FromIDispatch knows one of ours.
const void* g_kvDispatchVtable = nullptr;

// Count of outstanding AfxOleLockApp calls, changed with the Interlocked functions so that threads
// may lock and unlock at once. AfxOleCanExitApp allows an exit only at 0.
LONG g_kvOleLockCount = 0;
// Starts TRUE, so dropping the last lock does not close the application until
// AfxOleSetUserCtrl(FALSE) has been called.
BOOL g_kvOleUserCtrl = TRUE;

bool kvSameIid(const void* a, const void* b)
{
    return IsEqualIID(*static_cast<const IID*>(a), *static_cast<const IID*>(b));
}

} // namespace

CCmdTarget::CCmdTarget()
{
    // An object's vtable pointer sits at its start, so reading the first pointer of m_xDispatch
    // yields the XDispatch vtable. Each constructor stores the same value; until one has run,
    // FromIDispatch answers null.
    g_kvDispatchVtable = *reinterpret_cast<void**>(&m_xDispatch);
}

CCmdTarget::~CCmdTarget()
{
    // The container is owned by this object, whereas the type library cache is shared: here only
    // the lock taken by EnableTypeLib is given back.
    delete m_pConnPtContainer;
    if (m_pTypeLibCache) m_pTypeLibCache->Unlock();
}

// ---- interface maps -------------------------------------------------------------------------

const AFX_INTERFACEMAP* PASCAL CCmdTarget::GetThisInterfaceMap()
{
    // The entry with offset -1 ends the table. Loops must test nOffset and not piid, because a
    // null piid with a real offset marks an aggregate (see QueryAggregates).
    static const AFX_INTERFACEMAP_ENTRY entries[] = {
        {&IID_IDispatch, KV_OFFSETOF(CCmdTarget, m_xDispatch)},
        {nullptr, (size_t)-1}};
    static const AFX_INTERFACEMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_INTERFACEMAP* CCmdTarget::GetInterfaceMap() const
{
    return GetThisInterfaceMap();
}

LPUNKNOWN CCmdTarget::GetInterfaceHook(const void*)
{
    return nullptr;
}

BOOL CCmdTarget::OnCreateAggregates()
{
    return TRUE;
}

// Finds an interface without adding a reference; the caller adds one if it keeps the pointer. The
// search order is identity, hook, connection points, then the maps from the derived class to the
// base, so an earlier source hides a later one.
LPUNKNOWN CCmdTarget::GetInterface(const void* iid)
{
    // COM compares IUnknown pointers to tell objects apart, so this answer comes before the hook
    // and the maps and is the same part each time.
    if (kvSameIid(iid, &IID_IUnknown)) return &m_xInnerUnknown;
    if (LPUNKNOWN hooked = GetInterfaceHook(iid)) return hooked;
    if (m_pConnPtContainer)
        if (LPUNKNOWN part = m_pConnPtContainer->GetPartInterface(iid)) return part;
    const size_t dispatchOffset = KV_OFFSETOF(CCmdTarget, m_xDispatch);
    for (const AFX_INTERFACEMAP* map = GetInterfaceMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_INTERFACEMAP_ENTRY* e = map->pEntry; e->nOffset != (size_t)-1; e++) {
            if (!e->piid || !kvSameIid(e->piid, iid)) continue;
            // Offsets count from the start of the CCmdTarget-derived object, and a part begins
            // with its vtable pointer, so the address itself serves as the interface pointer.
            LPUNKNOWN part = reinterpret_cast<LPUNKNOWN>(reinterpret_cast<BYTE*>(this) + e->nOffset);
            // The dispatch part answers only once automation is on (EnableAutomation).
            if (part == reinterpret_cast<LPUNKNOWN>(reinterpret_cast<BYTE*>(static_cast<CCmdTarget*>(this)) + dispatchOffset) &&
                !m_bAutomation)
                return nullptr;
            return part;
        }
    }
    return nullptr;
}

// Asks the inner objects listed in the interface maps. InternalQueryInterface comes here only
// after GetInterface found nothing, so the object's own parts win over those of an aggregate.
LPUNKNOWN CCmdTarget::QueryAggregates(const void* iid)
{
    for (const AFX_INTERFACEMAP* map = GetInterfaceMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_INTERFACEMAP_ENTRY* e = map->pEntry; e->nOffset != (size_t)-1; e++) {
            if (e->piid) continue;
            // Here the offset leads to a member that holds an IUnknown pointer, not to an embedded
            // part, hence the extra dereference. The member may still be null when no aggregate
            // was created.
            LPUNKNOWN inner = *reinterpret_cast<LPUNKNOWN*>(reinterpret_cast<BYTE*>(this) + e->nOffset);
            LPUNKNOWN found = nullptr;
            if (inner && SUCCEEDED(inner->QueryInterface(*static_cast<const IID*>(iid), reinterpret_cast<void**>(&found))))
                return found;
        }
    }
    return nullptr;
}

// The query that ignores any outer object; ExternalQueryInterface is the one that delegates. On
// success *ppvObj carries one reference owned by the caller, on failure it is null.
DWORD CCmdTarget::InternalQueryInterface(const void* iid, LPVOID* ppvObj)
{
    if (!ppvObj) return (DWORD)E_POINTER;
    *ppvObj = nullptr;
    if (!m_bAggregatesCreated) {
        // Set before the call, so that a query arriving while OnCreateAggregates runs does not
        // start the creation a second time.
        m_bAggregatesCreated = TRUE;
        if (!OnCreateAggregates()) return (DWORD)E_NOINTERFACE;
    }
    if (LPUNKNOWN p = GetInterface(iid)) {
        // GetInterface lends its pointer, so the reference is added here, through the part itself:
        // a part that delegates then counts on the outer object.
        p->AddRef();
        *ppvObj = p;
        return S_OK;
    }
    if (LPUNKNOWN p = QueryAggregates(iid)) { // the aggregate added the reference
        *ppvObj = p;
        return S_OK;
    }
    return (DWORD)E_NOINTERFACE;
}

DWORD CCmdTarget::InternalAddRef()
{
    return (DWORD)InterlockedIncrement(&m_dwRef);
}

DWORD CCmdTarget::InternalRelease()
{
    if (m_dwRef == 0) return 0; // released during its own final release
    // The new count is kept in a local because OnFinalRelease may delete this object; no member
    // may be touched after that call.
    LONG n = InterlockedDecrement(&m_dwRef);
    if (n == 0) OnFinalRelease();
    return (DWORD)n;
}

DWORD CCmdTarget::ExternalQueryInterface(const void* iid, LPVOID* ppvObj)
{
    // An aggregated object leaves queries to its outer unknown, so that all interfaces of the
    // whole share one identity. The inner unknown alone bypasses this, which lets the outer object
    // reach the inner one without looping back to itself.
    if (m_pOuterUnknown) return (DWORD)m_pOuterUnknown->QueryInterface(*static_cast<const IID*>(iid), ppvObj);
    return InternalQueryInterface(iid, ppvObj);
}

DWORD CCmdTarget::ExternalAddRef()
{
    return m_pOuterUnknown ? m_pOuterUnknown->AddRef() : InternalAddRef();
}

DWORD CCmdTarget::ExternalRelease()
{
    return m_pOuterUnknown ? m_pOuterUnknown->Release() : InternalRelease();
}

LPUNKNOWN CCmdTarget::GetControllingUnknown()
{
    return m_pOuterUnknown ? m_pOuterUnknown : &m_xInnerUnknown;
}

void CCmdTarget::OnFinalRelease()
{
    // This default suits objects made with new. A class whose objects live on the stack or inside
    // another object must override it.
    delete this;
}

STDMETHODIMP_(ULONG) CCmdTarget::XInnerUnknown::AddRef()
{
    METHOD_PROLOGUE(CCmdTarget, InnerUnknown)
    return pThis->InternalAddRef();
}

STDMETHODIMP_(ULONG) CCmdTarget::XInnerUnknown::Release()
{
    METHOD_PROLOGUE(CCmdTarget, InnerUnknown)
    return pThis->InternalRelease();
}

STDMETHODIMP CCmdTarget::XInnerUnknown::QueryInterface(REFIID iid, LPVOID* ppvObj)
{
    METHOD_PROLOGUE(CCmdTarget, InnerUnknown)
    return (HRESULT)pThis->InternalQueryInterface(&iid, ppvObj);
}

// ---- automation -------------------------------------------------------------------------------

void CCmdTarget::EnableAutomation()
{
    m_bAutomation = TRUE;
}

LPDISPATCH CCmdTarget::GetIDispatch(BOOL bAddRef)
{
    // Null until EnableAutomation has been called, the same condition GetInterface applies to the
    // dispatch part. With bAddRef FALSE the pointer is borrowed and must not be released.
    if (!m_bAutomation) return nullptr;
    if (bAddRef) ExternalAddRef();
    return &m_xDispatch;
}

CCmdTarget* PASCAL CCmdTarget::FromIDispatch(LPDISPATCH lpDispatch)
{
    if (!lpDispatch || !g_kvDispatchVtable || *reinterpret_cast<void**>(lpDispatch) != g_kvDispatchVtable)
        return nullptr;
    // The reverse of taking &m_xDispatch: subtracting the member's offset gives the enclosing
    // object. The vtable test above is what makes this valid, as a foreign IDispatch has no
    // CCmdTarget around it.
    return reinterpret_cast<CCmdTarget*>(reinterpret_cast<BYTE*>(lpDispatch) - KV_OFFSETOF(CCmdTarget, m_xDispatch));
}

BOOL CCmdTarget::GetDispatchIID(IID*)
{
    return FALSE;
}

UINT CCmdTarget::GetTypeInfoCount()
{
    IID iid;
    // Type information is announced only if the class overrides both hooks: one to give a cache,
    // the other to name the dispatch interface. The IID itself is not needed here.
    return GetTypeLibCache() && GetDispatchIID(&iid) ? 1 : 0;
}

CTypeLibCache* CCmdTarget::GetTypeLibCache()
{
    return nullptr;
}

HRESULT CCmdTarget::GetTypeLib(LCID, LPTYPELIB* ppTypeLib)
{
    if (ppTypeLib) *ppTypeLib = nullptr;
    return TYPE_E_CANTLOADLIBRARY;
}

void CCmdTarget::EnableTypeLib()
{
    CTypeLibCache* cache = GetTypeLibCache();
    // A repeated call with the same cache returns early, so an object holds at most one lock and
    // the single Unlock in the destructor balances it.
    if (!cache || cache == m_pTypeLibCache) return;
    if (m_pTypeLibCache) m_pTypeLibCache->Unlock();
    cache->Lock();
    m_pTypeLibCache = cache;
}

// Tries the cached type info, then the cached library, then GetTypeLib, and stores what it had to
// fetch. The result carries a reference for the caller.
HRESULT CCmdTarget::GetTypeInfoOfGuid(LCID lcid, REFGUID guid, LPTYPEINFO* ppTypeInfo)
{
    if (!ppTypeInfo) return E_POINTER;
    *ppTypeInfo = nullptr;
    CTypeLibCache* cache = GetTypeLibCache();
    if (cache && cache->LookupTypeInfo(lcid, guid, ppTypeInfo)) return S_OK;
    LPTYPELIB lib = nullptr;
    HRESULT hr = S_OK;
    if (!cache || !cache->Lookup(lcid, &lib)) {
        hr = GetTypeLib(lcid, &lib);
        if (FAILED(hr)) return hr;
        // Keeps nothing unless the cache is locked; the call below still works from the local
        // reference.
        if (cache) cache->Cache(lcid, lib);
    }
    hr = lib->GetTypeInfoOfGuid(guid, ppTypeInfo);
    // Lookup adds a reference and GetTypeLib hands one over, so one Release fits both paths. The
    // cache has its own.
    lib->Release();
    if (SUCCEEDED(hr) && cache) cache->CacheTypeInfo(lcid, guid, *ppTypeInfo);
    return hr;
}

BOOL CCmdTarget::IsInvokeAllowed(DISPID)
{
    return TRUE;
}

void CCmdTarget::SetNotSupported()
{
    // Code 0 means no number of its own: kvExceptionToExcepInfo then fills scode from m_scError
    // or, failing that, with DISP_E_EXCEPTION.
    AfxThrowOleDispatchException(0, L"The property is read-only.");
}

const AFX_DISPMAP* PASCAL CCmdTarget::GetThisDispatchMap()
{
    static const AFX_DISPMAP_ENTRY entries[] = {{nullptr, DISPID_UNKNOWN, nullptr, VT_EMPTY, afxDispEnd, nullptr, nullptr}};
    static const AFX_DISPMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_DISPMAP* CCmdTarget::GetDispatchMap() const
{
    return GetThisDispatchMap();
}

// ---- the dispatch engine ----------------------------------------------------------------------

namespace {

// An entry of the dispatch map chain with the id it answers to.
struct KvDispFound {
    const AFX_DISPMAP_ENTRY* entry = nullptr;
    DISPID id = DISPID_UNKNOWN;
};

// Gives an entry its id: an explicit one if the map states it, else position in the low word and
// depth in the high word. The second entry of the direct base class (depth 1, position 2) gets
// 0x00010002. Such ids shift when entries are inserted or a class is added to the chain, so
// clients should not store them.
DISPID kvEntryId(const AFX_DISPMAP_ENTRY* e, UINT position, UINT depth)
{
    if (e->nKind == afxDispDefValue) return DISPID_VALUE;
    if (e->lDispID != DISPID_UNKNOWN) return e->lDispID;
    return (DISPID)MAKELONG(position, depth);
}

// Walks the chain, derived class first, until visit answers true.
template <class Visit>
KvDispFound kvWalkDispatch(const AFX_DISPMAP* map, Visit visit)
{
    for (UINT depth = 0; map; depth++, map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // Counting from 1 keeps the first entry of the most derived class from getting id 0, which
        // is DISPID_VALUE. Default-value entries count as positions too.
        UINT position = 1;
        for (const AFX_DISPMAP_ENTRY* e = map->lpEntries; e->nKind != afxDispEnd; e++, position++) {
            DISPID id = kvEntryId(e, position, depth);
            if (visit(e, id)) return {e, id};
        }
    }
    return {};
}

KvDispFound kvFindByName(const AFX_DISPMAP* map, LPCWSTR name)
{
    return kvWalkDispatch(map, [name](const AFX_DISPMAP_ENTRY* e, DISPID) {
        // Ordinal and case-blind, as automation names are, and independent of the locale.
        // Default-value entries are passed over since they only point at another member.
        return e->nKind != afxDispDefValue && CompareStringOrdinal(e->lpszName, -1, name, -1, TRUE) == CSTR_EQUAL;
    });
}

// The member that answers id; DISPID_VALUE without a member of that id goes to the member that
// DISP_DEFVALUE names.
KvDispFound kvFindById(const AFX_DISPMAP* map, DISPID id)
{
    KvDispFound f = kvWalkDispatch(map, [id](const AFX_DISPMAP_ENTRY* e, DISPID eid) {
        return e->nKind != afxDispDefValue && eid == id;
    });
    // A real member with DISPID_VALUE wins over a default-value entry; other ids that are not
    // found end here.
    if (f.entry || id != DISPID_VALUE) return f;
    KvDispFound def = kvWalkDispatch(map, [](const AFX_DISPMAP_ENTRY* e, DISPID) { return e->nKind == afxDispDefValue; });
    if (!def.entry) return {};
    // A name is preferred to an id. It is looked up from the most derived map again, so a derived
    // class that redefines the named member also changes the default.
    if (def.entry->lpszName && *def.entry->lpszName) return kvFindByName(map, def.entry->lpszName);
    DISPID target = def.entry->lDispID;
    return kvWalkDispatch(map, [target](const AFX_DISPMAP_ENTRY* e, DISPID eid) {
        return e->nKind != afxDispDefValue && eid == target;
    });
}

bool kvIsMissing(const VARIANT& v)
{
    // The way automation callers mark an argument left out in the middle of a list; kvArgAt gives
    // a null pointer for one absent altogether. The conversions treat both alike.
    return V_VT(&v) == VT_ERROR && V_ERROR(&v) == DISP_E_PARAMNOTFOUND;
}

// The arguments of one call, converted to the entry's VTS_ types. Values made here are cleared at
// the end; by-reference arguments point into the caller's variables.
class KvDispArgs {
public:
    // All elements are made at once and the vectors must not grow afterwards: by-reference
    // arguments hold pointers into m_holders, and the call holds pointers into m_args.
    explicit KvDispArgs(size_t n) : m_args(n), m_owned(n, false), m_holders(n)
    {
        for (size_t i = 0; i < n; i++) {
            VariantInit(&m_args[i]);
            VariantInit(&m_holders[i]);
        }
    }
    ~KvDispArgs()
    {
        for (size_t i = 0; i < m_args.size(); i++) {
            // Arguments set by reference are not owned, as they may alias the caller's data.
            // Holders start out empty, so clearing an unused one does nothing.
            if (m_owned[i]) VariantClear(&m_args[i]);
            VariantClear(&m_holders[i]);
        }
    }
    VARIANT* data() { return m_args.data(); }

    // Converts src to the VTS_ code of argument i.
    HRESULT set(size_t i, VARIANT* src, unsigned char code)
    {
        if (code & VT_MFCBYREF) return setByRef(i, src, (VARTYPE)(code & ~VT_MFCBYREF));
        VARIANT& dst = m_args[i];
        // Marked before the conversion, so whatever a conversion leaves in the slot is cleared,
        // even if the call is given up because of a later argument.
        m_owned[i] = true;
        // A VARIANT parameter receives a copy with any by-reference level resolved. If left out,
        // it arrives as VT_ERROR with DISP_E_PARAMNOTFOUND, which the member can test for.
        if (code == VT_VARIANT) return src ? VariantCopyInd(&dst, src) : missing(dst);
        // Only a VARIANT argument may be left out; a typed one is required.
        if (!src || kvIsMissing(*src)) return DISP_E_PARAMNOTOPTIONAL;
        VARIANT* value = V_VT(src) == (VT_BYREF | VT_VARIANT) ? V_VARIANTREF(src) : src;
        // Handled by hand because an empty or null VARIANT is not an object, and VariantChangeType
        // would refuse it.
        if ((code == VT_DISPATCH || code == VT_UNKNOWN) && (V_VT(value) == VT_EMPTY || V_VT(value) == VT_NULL)) {
            V_VT(&dst) = code; // Nothing / null: a null interface
            V_UNKNOWN(&dst) = nullptr;
            return S_OK;
        }
        // Converts into a separate VARIANT, so the caller's value stays as it is: the string "12"
        // for a VT_I4 parameter becomes the number 12 in dst only.
        return VariantChangeType(&dst, value, 0, code);
    }

private:
    static HRESULT missing(VARIANT& dst)
    {
        V_VT(&dst) = VT_ERROR;
        V_ERROR(&dst) = DISP_E_PARAMNOTFOUND;
        return S_OK;
    }

    // A by-reference argument: the caller's variable when it passed one (changed to the argument's
    // type where needed); a value passed by value goes through a holder, so the change is not seen.
    HRESULT setByRef(size_t i, VARIANT* src, VARTYPE vt)
    {
        if (!src || kvIsMissing(*src)) return DISP_E_PARAMNOTOPTIONAL;
        VARIANT& dst = m_args[i];
        // Exact type match: the shallow copy shares the caller's pointer, and the member writes
        // straight into the caller's variable.
        if (V_VT(src) == (VT_BYREF | vt)) {
            dst = *src;
            return S_OK;
        }
        VARIANT* target = nullptr;
        if (V_VT(src) == (VT_BYREF | VT_VARIANT)) {
            // The caller's own VARIANT becomes the target, so the conversion below changes its
            // type in place. A variable holding VT_I2 3, passed for a VT_I4 reference, is VT_I4 3
            // even if the member never writes to it.
            target = V_VARIANTREF(src);
        } else {
            HRESULT hr = VariantCopyInd(&m_holders[i], src);
            if (FAILED(hr)) return hr;
            target = &m_holders[i];
        }
        V_VT(&dst) = VT_BYREF | vt;
        if (vt == VT_VARIANT) {
            V_VARIANTREF(&dst) = target;
            return S_OK;
        }
        if (V_VT(target) != vt) {
            HRESULT hr = VariantChangeType(target, target, 0, vt);
            if (FAILED(hr)) return hr;
        }
        // The members of the VARIANT's union start at the same address, so the address of llVal
        // serves for whichever type the target now holds.
        V_BYREF(&dst) = &V_UNION(target, llVal);
        return S_OK;
    }

    std::vector<VARIANT> m_args;
    // True for slots whose contents were made by set and must be cleared.
    std::vector<bool> m_owned;
    // Backing storage for by-reference parameters whose argument came by value; it has to outlive
    // the call.
    std::vector<VARIANT> m_holders;
};

// Where argument i (declared order) is in DISPPARAMS: positional ones from the end, named ones by
// their position ids. Null when the caller left it out.
VARIANT* kvArgAt(DISPPARAMS* dp, UINT i, UINT nPositional)
{
    // DISPPARAMS stores arguments in reverse, with the named ones first. For a put of "x" to
    // Item(5), rgvarg is {"x", 5} with cArgs 2 and one named argument, so nPositional is 1 and
    // argument 0 is rgvarg[2 - 1 - 0], the 5.
    if (i < nPositional) return &dp->rgvarg[dp->cArgs - 1 - i];
    for (UINT k = 0; k < dp->cNamedArgs; k++)
        if (dp->rgdispidNamedArgs[k] == (DISPID)i) return &dp->rgvarg[k];
    return nullptr;
}

BSTR kvAllocOrNull(const CString& s)
{
    // A null BSTR stands for an empty string, so empty fields need no allocation.
    return s.IsEmpty() ? nullptr : SysAllocString(s.GetString());
}

CString kvSourceName()
{
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    LPCWSTR name = wcsrchr(path, L'\\');
    CString s = name ? name + 1 : path;
    int dot = s.ReverseFind(L'.');
    // The executable's name without its extension: "C:\dir\app.exe" gives "app". Testing for more
    // than 0 keeps a name whose only dot is its first character.
    return dot > 0 ? s.Left(dot) : s;
}

// Turns an exception from a member into EXCEPINFO (the caller's Err object shows it).
HRESULT kvExceptionToExcepInfo(CException* e, EXCEPINFO* pExcepInfo)
{
    // The caller did not ask for details; the return code still says that the member raised an
    // exception.
    if (!pExcepInfo) return DISP_E_EXCEPTION;
    memset(pExcepInfo, 0, sizeof(*pExcepInfo));
    CString source = kvSourceName();
    if (e->IsKindOf(RUNTIME_CLASS(COleDispatchException))) {
        auto* d = static_cast<COleDispatchException*>(e);
        // A code goes in both fields: engines that read only scode (Wine's) then show the same number,
        // as the control facility's code (Err.Number is the code itself).
        pExcepInfo->wCode = d->m_wCode;
        // With code 5 scode becomes 0x800A0005: the error bit, facility 10 (control) and the code
        // in the low word. Without a code the exception's own error is used.
        pExcepInfo->scode = d->m_wCode ? MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, d->m_wCode)
                                       : (d->m_scError ? d->m_scError : DISP_E_EXCEPTION);
        pExcepInfo->bstrDescription = kvAllocOrNull(d->m_strDescription);
        pExcepInfo->bstrHelpFile = kvAllocOrNull(d->m_strHelpFile);
        pExcepInfo->dwHelpContext = d->m_dwHelpContext;
        if (!d->m_strSource.IsEmpty()) source = d->m_strSource;
    } else {
        WCHAR text[512] = {};
        pExcepInfo->scode = COleException::Process(e);
        if (e->GetErrorMessage(text, _countof(text))) pExcepInfo->bstrDescription = SysAllocString(text);
    }
    // Done last, so that a source named by the exception replaces the executable's name. The
    // strings now belong to the caller, who frees them.
    pExcepInfo->bstrSource = kvAllocOrNull(source);
    return DISP_E_EXCEPTION;
}

// The boundary between members, which may throw, and COM callers, who get only an HRESULT. A
// caught CException is deleted here after its data has been copied out.
HRESULT kvCallEntry(CCmdTarget* target, AFX_PDISPCALL thunk, AFX_DISPCALL& call, EXCEPINFO* pExcepInfo)
{
    try {
        thunk(target, call);
        return S_OK;
    } catch (CException* ex) {
        HRESULT hr = kvExceptionToExcepInfo(ex, pExcepInfo);
        ex->Delete();
        return hr;
    } catch (...) { // nothing may leave through COM
        COleException unknown(E_UNEXPECTED);
        return kvExceptionToExcepInfo(&unknown, pExcepInfo);
    }
}

// Declared ahead because the two functions call each other. The nested kvInvoke gets exactly
// nParams arguments, so it does not come back here a second time.
HRESULT kvInvokeOnResult(CCmdTarget* target, const AFX_DISPMAP_ENTRY* e, WORD wFlags, DISPPARAMS* dp, UINT nParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);

// Runs a dispatch call on the entry. puArgErr gets the DISPPARAMS index of a bad argument.
HRESULT kvInvoke(CCmdTarget* target, const AFX_DISPMAP_ENTRY* e, WORD wFlags, DISPPARAMS* dp, VARIANT* pVarResult,
                 EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    const bool put = (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // A put needs a property with a setter; a property without one answers that the member is not
    // found. Reads are lenient: methods and properties accept either the method or the get flag,
    // since callers mix them.
    if (put ? (e->nKind != afxDispProperty || !e->pfnSet) : !(wFlags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
        return DISP_E_MEMBERNOTFOUND;
    UINT nNamed = dp->cNamedArgs;
    VARIANT* value = nullptr;
    if (put) {
        // In a put the new value travels as a named argument with the id DISPID_PROPERTYPUT and
        // has to come first; the property's own parameters follow it.
        if (nNamed < 1 || dp->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTOPTIONAL;
        value = &dp->rgvarg[0];
    }
    // Skips the put value, whose id is negative by design. Any other negative id is no parameter
    // position, so kvArgAt could not place it.
    for (UINT k = put ? 1 : 0; k < nNamed; k++)
        if (dp->rgdispidNamedArgs[k] < 0) return DISP_E_NONAMEDARGS;
    // The parameter string has one byte per argument, its VTS_ type code, so its length is the
    // argument count.
    const UINT nParams = (UINT)strlen(e->lpszParams);
    const UINT nPositional = dp->cArgs - nNamed;
    // Too few arguments are not refused here: args.set rejects a missing typed argument, while a
    // missing VARIANT one is allowed.
    if (dp->cArgs - (put ? 1 : 0) > nParams) {
        // obj.Items(2): the extra arguments index the default member of the object the get gives.
        // A property is read whatever the call's flags: a script that drops the result calls it
        // with DISPATCH_METHOD alone.
        const bool get = (wFlags & DISPATCH_PROPERTYGET) || e->nKind == afxDispProperty;
        if (!put && nNamed == 0 && get && e->vt == VT_DISPATCH)
            return kvInvokeOnResult(target, e, wFlags, dp, nParams, pVarResult, pExcepInfo, puArgErr);
        return DISP_E_BADPARAMCOUNT;
    }

    // One slot more than the parameters, for the value of a put; in a get it stays empty. Both lie
    // in one array, so the setter finds the value at args.data() + nParams.
    KvDispArgs args(nParams + 1);
    for (UINT i = 0; i < nParams; i++) {
        unsigned char code = (unsigned char)e->lpszParams[i];
        VARIANT* src = kvArgAt(dp, i, nPositional);
        HRESULT hr = args.set(i, src, code);
        if (FAILED(hr)) {
            // The index reported counts in rgvarg order, not in declared order. An argument that
            // was left out has no place there, so puArgErr is not touched.
            if (puArgErr && src) *puArgErr = (UINT)(src - dp->rgvarg);
            return hr == DISP_E_PARAMNOTOPTIONAL ? hr : DISP_E_TYPEMISMATCH;
        }
    }
    if (put) {
        HRESULT hr = args.set(nParams, value, (unsigned char)e->vt);
        if (FAILED(hr)) {
            if (puArgErr) *puArgErr = 0;
            return DISP_E_TYPEMISMATCH;
        }
    }

    // Starts out empty, so a member without a return value yields VT_EMPTY, and clearing it after
    // a failure is harmless.
    VARIANT result;
    VariantInit(&result);
    AFX_DISPCALL call = {args.data(), nParams, put ? args.data() + nParams : nullptr, &result, e->vt};
    // pfnGet also runs methods; pfnSet serves puts alone.
    HRESULT hr = kvCallEntry(target, put ? e->pfnSet : e->pfnGet, call, pExcepInfo);
    // The result's contents move to the caller without a copy, so it must not be cleared as well.
    // When nobody wants the result, or the call failed, it is freed here.
    if (pVarResult && SUCCEEDED(hr))
        *pVarResult = result;
    else
        VariantClear(&result);
    return hr;
}

// The get with the member's own arguments (the last ones of rgvarg), then DISPID_VALUE of the object
// it gave with the rest.
HRESULT kvInvokeOnResult(CCmdTarget* target, const AFX_DISPMAP_ENTRY* e, WORD wFlags, DISPPARAMS* dp, UINT nParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    const UINT nRest = dp->cArgs - nParams;
    // As arguments are reversed, the member's own are at the end. For a member with one parameter
    // called as Items(a, b), rgvarg is {b, a}: nRest is 1, own begins at a, and rest holds b.
    DISPPARAMS own = {dp->rgvarg + nRest, nullptr, nParams, 0};
    VARIANT object;
    VariantInit(&object);
    HRESULT hr = kvInvoke(target, e, wFlags, &own, &object, pExcepInfo, puArgErr);
    if (FAILED(hr)) return hr;
    // A null object or another type cannot be indexed, so the surplus arguments are reported as a
    // wrong count, as if no second step existed.
    if (V_VT(&object) != VT_DISPATCH || !V_DISPATCH(&object)) {
        VariantClear(&object);
        return DISP_E_BADPARAMCOUNT;
    }
    DISPPARAMS rest = {dp->rgvarg, nullptr, nRest, 0};
    hr = V_DISPATCH(&object)->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, wFlags, &rest, pVarResult, pExcepInfo,
                                     puArgErr);
    // Released only after the nested call, since this may be the last reference to the object.
    VariantClear(&object);
    return hr;
}

} // namespace

STDMETHODIMP_(ULONG) CCmdTarget::XDispatch::AddRef()
{
    // Unlike the inner unknown, this part counts through the External functions, so clients of an
    // aggregated object keep the outer object alive.
    METHOD_PROLOGUE(CCmdTarget, Dispatch)
    return pThis->ExternalAddRef();
}

STDMETHODIMP_(ULONG) CCmdTarget::XDispatch::Release()
{
    METHOD_PROLOGUE(CCmdTarget, Dispatch)
    return pThis->ExternalRelease();
}

STDMETHODIMP CCmdTarget::XDispatch::QueryInterface(REFIID iid, LPVOID* ppvObj)
{
    METHOD_PROLOGUE(CCmdTarget, Dispatch)
    return (HRESULT)pThis->ExternalQueryInterface(&iid, ppvObj);
}

STDMETHODIMP CCmdTarget::XDispatch::GetTypeInfoCount(UINT* pctinfo)
{
    METHOD_PROLOGUE(CCmdTarget, Dispatch)
    if (!pctinfo) return E_POINTER;
    *pctinfo = pThis->GetTypeInfoCount();
    return S_OK;
}

STDMETHODIMP CCmdTarget::XDispatch::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo)
{
    METHOD_PROLOGUE(CCmdTarget, Dispatch)
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    // An object describes one dispatch interface, so 0 is the only valid index.
    if (iTInfo != 0) return DISP_E_BADINDEX;
    IID iid;
    if (!pThis->GetDispatchIID(&iid)) return E_NOTIMPL;
    return pThis->GetTypeInfoOfGuid(lcid, iid, ppTInfo);
}

STDMETHODIMP CCmdTarget::XDispatch::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId)
{
    METHOD_PROLOGUE(CCmdTarget, Dispatch)
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!rgszNames || !rgDispId || cNames == 0) return E_POINTER;
    // All ids are filled first, so names that stay unresolved read as DISPID_UNKNOWN even when the
    // method returns early.
    for (UINT i = 0; i < cNames; i++) rgDispId[i] = DISPID_UNKNOWN;
    // The first name is the member and is resolved through the dispatch map alone; further names
    // are parameters of that member.
    KvDispFound f = kvFindByName(pThis->GetDispatchMap(), rgszNames[0]);
    if (!f.entry) return DISP_E_UNKNOWNNAME;
    rgDispId[0] = f.id;
    if (cNames == 1) return S_OK;
    // Names of arguments come from the type information, when there is one.
    LPTYPEINFO info = nullptr;
    IID iid;
    if (!pThis->GetDispatchIID(&iid) || FAILED(pThis->GetTypeInfoOfGuid(lcid, iid, &info))) return DISP_E_UNKNOWNNAME;
    std::vector<DISPID> ids(cNames, DISPID_UNKNOWN);
    HRESULT hr = info->GetIDsOfNames(rgszNames, cNames, ids.data());
    info->Release();
    // Starts at 1 so that the member keeps the id from the dispatch map, the one Invoke will look
    // up, whatever the type information says.
    for (UINT i = 1; i < cNames; i++) rgDispId[i] = ids[i];
    return hr;
}

// Entry point for automation calls: checks the parameters, finds the map entry by id, lets the
// class refuse, then has kvInvoke convert the arguments and run the member's thunk. The locale is
// ignored; conversions use the defaults.
STDMETHODIMP CCmdTarget::XDispatch::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                          VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    METHOD_PROLOGUE(CCmdTarget, Dispatch)
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!pDispParams) return E_POINTER;
    // kvInvoke subtracts cNamedArgs from cArgs as unsigned numbers; without this test the
    // difference could wrap to a huge count.
    if (pDispParams->cArgs < pDispParams->cNamedArgs) return E_INVALIDARG;
    KvDispFound f = kvFindById(pThis->GetDispatchMap(), dispIdMember);
    if (!f.entry) return DISP_E_MEMBERNOTFOUND;
    if (!pThis->IsInvokeAllowed(dispIdMember)) return E_UNEXPECTED;
    // A property put may come with DISPATCH_METHOD too (some callers set both); a get must not.
    if ((wFlags & DISPATCH_PROPERTYPUT) && f.entry->nKind == afxDispMethod) wFlags &= (WORD)~DISPATCH_PROPERTYPUT;
    pThis->ExternalAddRef(); // the member may release the last client reference
    HRESULT hr = kvInvoke(pThis, f.entry, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    pThis->ExternalRelease();
    return hr;
}

// ---- conversions used by the thunks -------------------------------------------------------------

LONGLONG AFXAPI KvDispToInteger(const VARIANT& v)
{
    // A value that does not end up as VT_I8 reads as 0, with no error for the caller.
    VARIANT n = KvDispChanged(v, VT_I8);
    return V_VT(&n) == VT_I8 ? V_I8(&n) : 0;
}

void AFXAPI KvDispPutInteger(VARIANT* pv, VARTYPE vt, LONGLONG value)
{
    if (vt == VT_BOOL) {
        V_VT(pv) = VT_BOOL;
        // VARIANT_TRUE is -1, so any nonzero value is mapped to it and not copied as it is.
        V_BOOL(pv) = value ? VARIANT_TRUE : VARIANT_FALSE;
        return;
    }
    if (vt == VT_ERROR) {
        V_VT(pv) = VT_ERROR;
        V_ERROR(pv) = (SCODE)value;
        return;
    }
    VARIANT n;
    V_VT(&n) = VT_I8;
    V_I8(&n) = value;
    // Converts to the declared type and falls back to VT_I4 when that fails or no definite type is
    // asked for: 300 does not fit VT_UI1, so it is returned as VT_I4 300. VariantChangeType clears
    // pv first, so pv must be initialised.
    if (vt == VT_VARIANT || FAILED(VariantChangeType(pv, &n, 0, vt))) {
        V_VT(pv) = VT_I4;
        V_I4(pv) = (LONG)value;
    }
}

void AFXAPI KvDispPutString(VARIANT* pv, VARTYPE, LPCWSTR value)
{
    V_VT(pv) = VT_BSTR;
    // A null pointer becomes an empty string; the VARIANT owns the new BSTR.
    V_BSTR(pv) = SysAllocString(value ? value : L"");
}

void AFXAPI KvDispPutBstr(VARIANT* pv, VARTYPE, BSTR value)
{
    V_VT(pv) = VT_BSTR;
    // Takes over the BSTR without copying it: the caller must not free it afterwards.
    V_BSTR(pv) = value;
}

void AFXAPI KvDispPutUnknown(VARIANT* pv, VARTYPE vt, IUnknown* value)
{
    V_VT(pv) = vt == VT_UNKNOWN ? VT_UNKNOWN : VT_DISPATCH;
    // The caller's reference passes to the VARIANT, as no AddRef is made. The union's pointers
    // share storage, so for VT_DISPATCH the value must really be an IDispatch pointer.
    V_UNKNOWN(pv) = value;
}

void AFXAPI KvDispPutVariant(VARIANT* pv, VARTYPE, VARIANT* value)
{
    *pv = *value;
    // The contents have moved to pv; emptying the source keeps both from freeing the same string
    // or object.
    VariantInit(value);
}

// ---- type library cache -----------------------------------------------------------------------

CTypeLibCache::~CTypeLibCache()
{
    // The last Unlock lets the library go; one still kept at the module's end (an object never
    // released) is left alone, as OLE may be shut down by then.
}

void CTypeLibCache::clear()
{
    if (m_pTypeInfo) m_pTypeInfo->Release();
    if (m_pTypeLib) m_pTypeLib->Release();
    m_pTypeInfo = nullptr;
    m_pTypeLib = nullptr;
    m_guidInfo = GUID{};
}

void CTypeLibCache::Lock()
{
    m_nLocks++;
}

void CTypeLibCache::Unlock()
{
    // The test for more than 0 makes a surplus Unlock harmless. Dropping the last lock releases
    // the library and the type info.
    if (m_nLocks > 0 && --m_nLocks == 0) clear();
}

void CTypeLibCache::Cache(LCID lcid, LPTYPELIB pTypeLib)
{
    if (!pTypeLib || m_nLocks == 0) return; // nobody would let it go
    // The old type info goes together with the old library. Should the same library be passed
    // again, the caller's own reference keeps it alive between this release and the AddRef below.
    clear();
    m_lcid = lcid;
    m_pTypeLib = pTypeLib;
    m_pTypeLib->AddRef();
}

BOOL CTypeLibCache::Lookup(LCID lcid, LPTYPELIB* ppTypeLib)
{
    // One library is kept at a time, for one locale. A request for another locale misses and,
    // through GetTypeInfoOfGuid, replaces it.
    if (!m_pTypeLib || lcid != m_lcid) return FALSE;
    m_pTypeLib->AddRef();
    *ppTypeLib = m_pTypeLib;
    return TRUE;
}

BOOL CTypeLibCache::LookupTypeInfo(LCID lcid, REFGUID guid, LPTYPEINFO* ppTypeInfo)
{
    if (!m_pTypeInfo || lcid != m_lcid || !IsEqualGUID(guid, m_guidInfo)) return FALSE;
    m_pTypeInfo->AddRef();
    *ppTypeInfo = m_pTypeInfo;
    return TRUE;
}

void CTypeLibCache::CacheTypeInfo(LCID lcid, REFGUID guid, LPTYPEINFO pTypeInfo)
{
    // Type info is kept only beside the library cached for the same locale; with an unlocked cache
    // there is none, so nothing is stored.
    if (!pTypeInfo || !m_pTypeLib || lcid != m_lcid) return;
    if (m_pTypeInfo) m_pTypeInfo->Release();
    m_pTypeInfo = pTypeInfo;
    m_pTypeInfo->AddRef();
    m_guidInfo = guid;
}

HRESULT AFXAPI AfxLoadTypeLibOfModule(REFGUID tlid, WORD wVerMajor, WORD wVerMinor, LCID lcid, HMODULE hModule,
                                     LPTYPELIB* ppTypeLib)
{
    if (!ppTypeLib) return E_POINTER;
    *ppTypeLib = nullptr;
    // The registered library comes first; the module's own resource is the fallback for an
    // unregistered one.
    if (SUCCEEDED(LoadRegTypeLib(tlid, wVerMajor, wVerMinor, lcid, ppTypeLib))) return S_OK;
    WCHAR path[MAX_PATH] = {};
    if (!GetModuleFileNameW(hModule, path, MAX_PATH)) return HRESULT_FROM_WIN32(GetLastError());
    LPTYPELIB lib = nullptr;
    // REGKIND_NONE loads the library without writing to the registry.
    HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, &lib);
    if (FAILED(hr)) return hr;
    // The module's library must be the one asked for, not another the module happens to carry.
    TLIBATTR* attr = nullptr;
    hr = lib->GetLibAttr(&attr);
    if (SUCCEEDED(hr)) {
        // The minor version is not compared: a module with 1.3 satisfies a request for 1.0, but
        // 2.0 does not.
        bool same = IsEqualGUID(attr->guid, tlid) && attr->wMajorVerNum == wVerMajor;
        lib->ReleaseTLibAttr(attr);
        if (!same) hr = TYPE_E_LIBNOTREGISTERED;
    }
    if (FAILED(hr)) {
        lib->Release();
        return hr;
    }
    *ppTypeLib = lib;
    return S_OK;
}

// ---- application lock and user control ---------------------------------------------------------

void AFXAPI AfxOleLockApp()
{
    InterlockedIncrement(&g_kvOleLockCount);
}

namespace {

// Ends the application once its last object is released: closes the main window, or, without one,
// posts WM_QUIT to the calling thread.
void endOnLastRelease()
{
    CWnd* main = AfxGetMainWnd();
    if (main && main->m_hWnd && IsWindow(main->m_hWnd))
        PostMessageW(main->m_hWnd, WM_CLOSE, 0, 0);
    else
        PostQuitMessage(0);
}

} // namespace

void AFXAPI AfxOleUnlockApp()
{
    // InterlockedDecrement returns the new count, so just the thread that brings it to 0 goes on
    // to end the application, and only when the user is not in control.
    if (InterlockedDecrement(&g_kvOleLockCount) == 0 && !AfxOleGetUserCtrl()) endOnLastRelease();
}

BOOL AFXAPI AfxOleCanExitApp()
{
    return g_kvOleLockCount == 0;
}

BOOL AFXAPI AfxOleGetUserCtrl()
{
    return g_kvOleUserCtrl;
}

void AFXAPI AfxOleSetUserCtrl(BOOL bUserCtrl)
{
    g_kvOleUserCtrl = bUserCtrl;
}

void AFXAPI AfxThrowOleDispatchException(WORD wCode, UINT nDescriptionID, UINT nHelpID)
{
    CString description;
    if (!description.LoadString(nDescriptionID)) description.Empty();
    // A help id of -1 means that the description's id doubles as help context. A string that
    // cannot be loaded leaves the description empty, and the exception is thrown all the same.
    throw new COleDispatchException(description, nHelpID == (UINT)-1 ? nDescriptionID : nHelpID, wCode);
}
