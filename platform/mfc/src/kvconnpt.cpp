// Connection points, the connection point container of CCmdTarget and the firing of events.
#include "kvafx.h"
#include <cstdarg>
#include <vector>

// Implements COM events from both ends. A CCmdTarget with connections enabled gets a container
// part that finds its connection points through the connection maps. Advise stores a sink in a
// point's slot array, and KvFireEvent calls the stored sinks through IDispatch. Script code is
// attached in the same way: findEventInterface learns the object's event interface, a
// KvScriptEventSink is advised to it, and KvScriptBindings remembers point and cookie so that
// UnbindAll can undo the connection. Points and container have no reference count of their own but
// use their owner's.
IMPLEMENT_DYNAMIC(CConnectionPoint, CCmdTarget)

namespace {

// These overloads let KvSnapshotEnum treat both item types alike: for a CONNECTDATA the reference
// is on its pUnk, for a connection point on the pointer itself.
void addRef(const CONNECTDATA& c) { c.pUnk->AddRef(); }
void release(const CONNECTDATA& c) { c.pUnk->Release(); }
void addRef(IConnectionPoint* p) { p->AddRef(); }
void release(IConnectionPoint* p) { p->Release(); }

// A snapshot enumerator of connections or connection points; each item holds a reference.
template <class IEnum, class T, const IID& iidEnum>
class KvSnapshotEnum final : public IEnum {
public:
    // Takes its own reference on each item, so the caller keeps whatever it held. Clone relies on
    // this too: the copied vector gets a second set of references, which the clone's destructor
    // gives back.
    explicit KvSnapshotEnum(std::vector<T> items, ULONG pos = 0) : m_items(std::move(items)), m_pos(pos)
    {
        for (const T& t : m_items) addRef(t);
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (iid != IID_IUnknown && iid != iidEnum) return E_NOINTERFACE;
        *ppv = static_cast<IEnum*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_ref); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG n = InterlockedDecrement(&m_ref);
        if (n == 0) delete this;
        return (ULONG)n;
    }
    STDMETHODIMP Next(ULONG celt, T* rgelt, ULONG* pceltFetched) override
    {
        // The fetched count may be omitted only when a single item is asked for, as S_OK or
        // S_FALSE then says it all.
        if (!rgelt || (celt != 1 && !pceltFetched)) return E_POINTER;
        ULONG n = 0;
        for (; n < celt && m_pos < m_items.size(); n++, m_pos++) {
            rgelt[n] = m_items[m_pos];
            // The caller owns this reference; it is separate from the one the snapshot holds.
            addRef(rgelt[n]);
        }
        if (pceltFetched) *pceltFetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG celt) override
    {
        // Cannot wrap, because m_pos never passes the end. With 5 items and m_pos at 3, Skip(4)
        // finds 2 left, moves to 5 and returns S_FALSE.
        ULONG left = (ULONG)m_items.size() - m_pos;
        m_pos += celt < left ? celt : left;
        return celt <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_pos = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnum** ppEnum) override
    {
        if (!ppEnum) return E_POINTER;
        *ppEnum = new KvSnapshotEnum(m_items, m_pos);
        return S_OK;
    }

private:
    ~KvSnapshotEnum()
    {
        for (const T& t : m_items) release(t);
    }
    // Starts at 1, the reference handed to whoever created the enumerator.
    LONG m_ref = 1;
    std::vector<T> m_items;
    ULONG m_pos;
};

using KvEnumConnections = KvSnapshotEnum<IEnumConnections, CONNECTDATA, IID_IEnumConnections>;
using KvEnumConnectionPoints = KvSnapshotEnum<IEnumConnectionPoints, IConnectionPoint*, IID_IEnumConnectionPoints>;

// Connection points are members of the owner, and the map stores their byte offset. pOwner must
// therefore be the object whose class chain supplied the entry.
CConnectionPoint* mapPart(CCmdTarget* pOwner, const AFX_CONNECTIONMAP_ENTRY* e)
{
    return reinterpret_cast<CConnectionPoint*>(reinterpret_cast<BYTE*>(pOwner) + e->nOffset);
}

// Walks the maps from the given class towards its bases. A null piid ends each map's entries. When
// f returns true the whole walk stops, not just the current map.
template <class F>
void forEachMapEntry(const AFX_CONNECTIONMAP* map, F f)
{
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_CONNECTIONMAP_ENTRY* e = map->pEntry; e->piid; e++)
            if (f(e)) return;
}

// The connection point of the owner's connection map (most derived class first) for iid.
CConnectionPoint* findMapPart(CCmdTarget* pOwner, REFIID iid)
{
    CConnectionPoint* found = nullptr;
    forEachMapEntry(pOwner->GetConnectionMap(), [&](const AFX_CONNECTIONMAP_ENTRY* e) {
        // The first match wins, so a derived class's entry hides a base class's entry for the same
        // interface.
        if (*static_cast<const IID*>(e->piid) == iid) found = mapPart(pOwner, e);
        return found != nullptr;
    });
    return found;
}

} // namespace

// ---- CConnectionPoint ----

CConnectionPoint::CConnectionPoint(CCmdTarget* pOwner)
    : m_nOffset((size_t)(reinterpret_cast<BYTE*>(this) - reinterpret_cast<BYTE*>(pOwner))), m_xConnPt(this),
      m_pOwner(pOwner)
{
}

// Releases sinks that are still connected. Each slot is cleared before its release, so code that
// runs during the release finds it empty. OnAdvise is not called here.
CConnectionPoint::~CConnectionPoint()
{
    for (INT_PTR i = 0; i < m_connections.GetSize(); i++) {
        auto* sink = static_cast<IUnknown*>(m_connections[i]);
        m_connections[i] = nullptr;
        if (sink) sink->Release();
    }
}

// Called with TRUE after a sink was stored and with FALSE after one was removed and released; does
// nothing by default.
void CConnectionPoint::OnAdvise(BOOL) {}

// A negative number means no limit, and Advise then skips its count.
int CConnectionPoint::GetMaxConnections()
{
    return -1;
}

// Prefers the point's own interface and falls back to plain IDispatch, which lets a general script
// sink connect. On success the caller owns the reference in *ppInterface; on failure it is null.
HRESULT CConnectionPoint::QuerySinkInterface(LPUNKNOWN pUnkSink, void** ppInterface)
{
    *ppInterface = nullptr;
    if (SUCCEEDED(pUnkSink->QueryInterface(GetIID(), ppInterface)) && *ppInterface) return S_OK;
    *ppInterface = nullptr;
    if (SUCCEEDED(pUnkSink->QueryInterface(IID_IDispatch, ppInterface)) && *ppInterface) return S_OK;
    *ppInterface = nullptr;
    return E_NOINTERFACE;
}

// Returns a borrowed pointer: the reference from the query is given back at once.
// GetConnectionPointContainer adds one before passing it to outside callers.
LPCONNECTIONPOINTCONTAINER CConnectionPoint::GetContainer()
{
    LPCONNECTIONPOINTCONTAINER container = nullptr;
    if (m_pOwner->ExternalQueryInterface(&IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)) != S_OK)
        return nullptr;
    container->Release(); // the owner lives as long as this part
    return container;
}

// A POSITION is the slot index plus 1, so that slot 0 differs from the null that ends the walk.
// Empty slots are passed over.
POSITION CConnectionPoint::GetStartPosition() const
{
    for (INT_PTR i = 0; i < m_connections.GetSize(); i++)
        if (m_connections[i]) return reinterpret_cast<POSITION>(i + 1);
    return nullptr;
}

// Returns the sink without adding a reference, and looks ahead for the next filled slot. With
// slots {A, null, B}, the position 1 gives A and moves on to 3, which gives B and then null. An
// empty slot at pos yields null, so callers check the result.
LPUNKNOWN CConnectionPoint::GetNextConnection(POSITION& pos) const
{
    INT_PTR i = reinterpret_cast<INT_PTR>(pos) - 1;
    auto* sink = i >= 0 && i < m_connections.GetSize() ? static_cast<LPUNKNOWN>(m_connections[i]) : nullptr;
    pos = nullptr;
    for (INT_PTR j = i + 1; j < m_connections.GetSize(); j++)
        if (m_connections[j]) {
            pos = reinterpret_cast<POSITION>(j + 1);
            break;
        }
    return sink;
}

// ---- CConnectionPoint::XConnPt: IConnectionPoint ----

STDMETHODIMP CConnectionPoint::XConnPt::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // A connection point is an object of its own: it answers only its own interfaces.
    if (iid != IID_IUnknown && iid != IID_IConnectionPoint) return E_NOINTERFACE;
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

// Counts on the owner, so a client that holds just the connection point keeps the whole owner
// alive.
STDMETHODIMP_(ULONG) CConnectionPoint::XConnPt::AddRef()
{
    return (ULONG)m_pThis->m_pOwner->ExternalAddRef();
}

STDMETHODIMP_(ULONG) CConnectionPoint::XConnPt::Release()
{
    return (ULONG)m_pThis->m_pOwner->ExternalRelease();
}

STDMETHODIMP CConnectionPoint::XConnPt::GetConnectionInterface(IID* pIID)
{
    if (!pIID) return E_POINTER;
    *pIID = m_pThis->GetIID();
    return S_OK;
}

STDMETHODIMP CConnectionPoint::XConnPt::GetConnectionPointContainer(IConnectionPointContainer** ppCPC)
{
    if (!ppCPC) return E_POINTER;
    *ppCPC = m_pThis->GetContainer();
    if (!*ppCPC) return E_FAIL;
    (*ppCPC)->AddRef();
    return S_OK;
}

STDMETHODIMP CConnectionPoint::XConnPt::Advise(IUnknown* pUnkSink, DWORD* pdwCookie)
{
    if (!pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    if (!pUnkSink) return E_POINTER;
    CPtrArray& slots = m_pThis->m_connections;
    int max = m_pThis->GetMaxConnections();
    // Counts filled slots, not the array's size, since disconnected sinks leave null slots behind.
    // With a limit of 2 and slots {A, null, B}, a further sink is refused.
    if (max >= 0) {
        int used = 0;
        for (INT_PTR i = 0; i < slots.GetSize(); i++) used += slots[i] != nullptr;
        if (used >= max) return CONNECT_E_ADVISELIMIT;
    }
    // The reference obtained here passes to the slot, and Unadvise or the destructor releases it.
    void* sink = nullptr;
    if (FAILED(m_pThis->QuerySinkInterface(pUnkSink, &sink)) || !sink) return CONNECT_E_CANNOTCONNECT;
    // Slots are not reused: a stale cookie must not disconnect a later sink.
    *pdwCookie = (DWORD)(slots.Add(sink) + 1);
    m_pThis->OnAdvise(TRUE);
    return S_OK;
}

// Cookie 3 stands for slot 2. Zero, a number past the end and a slot already emptied give
// CONNECT_E_NOCONNECTION, so disconnecting twice does no harm to other sinks.
STDMETHODIMP CConnectionPoint::XConnPt::Unadvise(DWORD dwCookie)
{
    CPtrArray& slots = m_pThis->m_connections;
    if (dwCookie == 0 || (INT_PTR)dwCookie > slots.GetSize() || !slots[dwCookie - 1]) return CONNECT_E_NOCONNECTION;
    auto* sink = static_cast<IUnknown*>(slots[dwCookie - 1]);
    slots[dwCookie - 1] = nullptr; // before the release, which may call back in
    sink->Release();
    m_pThis->OnAdvise(FALSE);
    return S_OK;
}

// Lists the connections of this moment with the cookies Advise gave out; later changes do not show
// in the enumerator.
STDMETHODIMP CConnectionPoint::XConnPt::EnumConnections(IEnumConnections** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    std::vector<CONNECTDATA> items;
    const CPtrArray& slots = m_pThis->m_connections;
    for (INT_PTR i = 0; i < slots.GetSize(); i++)
        if (slots[i]) items.push_back({static_cast<IUnknown*>(slots[i]), (DWORD)(i + 1)});
    *ppEnum = new KvEnumConnections(std::move(items));
    return S_OK;
}

// ---- CCmdTarget: the container part ----

namespace {

HRESULT bindHandler(CCmdTarget* pOwner, LPCOLESTR pstrEvent, IDispatch* pdisp);

// IConnectionPointContainer and IBindEventHandler of a CCmdTarget; their IUnknown is the owner's.
class KvConnPtContainer final : public KvConnPtContainerPart {
public:
    explicit KvConnPtContainer(CCmdTarget* pOwner) : m_pOwner(pOwner), m_bind(pOwner) {}

    // Hands out the pointers without adding a reference. Two interfaces need two objects, because
    // each has its own IUnknown methods; both forward those to the owner, so a client sees a
    // single COM identity.
    LPUNKNOWN GetPartInterface(const void* iid) override
    {
        if (*static_cast<const IID*>(iid) == IID_IConnectionPointContainer) return this;
        if (*static_cast<const IID*>(iid) == __uuidof(IBindEventHandler)) return &m_bind;
        return nullptr;
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        return (HRESULT)m_pOwner->ExternalQueryInterface(&iid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)m_pOwner->ExternalAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return (ULONG)m_pOwner->ExternalRelease(); }

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override
    {
        if (!ppEnum) return E_POINTER;
        std::vector<IConnectionPoint*> points;
        forEachMapEntry(m_pOwner->GetConnectionMap(), [&](const AFX_CONNECTIONMAP_ENTRY* e) {
            points.push_back(mapPart(m_pOwner, e)->GetConnectionPoint());
            // Keeps the walk going through all maps.
            return false;
        });
        CPtrArray extra;
        // Points the owner supplies at run time follow those of the maps.
        if (m_pOwner->GetExtraConnectionPoints(&extra))
            for (INT_PTR i = 0; i < extra.GetSize(); i++)
                points.push_back(static_cast<CConnectionPoint*>(extra[i])->GetConnectionPoint());
        *ppEnum = new KvEnumConnectionPoints(std::move(points));
        return S_OK;
    }
    // The maps are searched first; GetConnectionHook is asked only for an interface they lack.
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** ppCP) override
    {
        if (!ppCP) return E_POINTER;
        *ppCP = nullptr;
        if (CConnectionPoint* part = findMapPart(m_pOwner, iid))
            *ppCP = part->GetConnectionPoint();
        else
            *ppCP = m_pOwner->GetConnectionHook(iid);
        if (!*ppCP) return CONNECT_E_NOCONNECTION;
        (*ppCP)->AddRef();
        return S_OK;
    }

private:
    struct XBind final : public IBindEventHandler {
        explicit XBind(CCmdTarget* p) : m_pOwner(p) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
        {
            return (HRESULT)m_pOwner->ExternalQueryInterface(&iid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)m_pOwner->ExternalAddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return (ULONG)m_pOwner->ExternalRelease(); }
        STDMETHODIMP BindHandler(LPCOLESTR pstrEvent, IDispatch* pdisp) override
        {
            return bindHandler(m_pOwner, pstrEvent, pdisp);
        }
        CCmdTarget* m_pOwner;
    };
    CCmdTarget* m_pOwner;
    XBind m_bind;
};

} // namespace

// Can be called repeatedly; only the first call makes the container.
void CCmdTarget::EnableConnections()
{
    if (!m_pConnPtContainer) m_pConnPtContainer = new KvConnPtContainer(this);
}

// ---- Connecting from outside ----

namespace {

// Returns a point with a reference that the caller must release, or null when the source is null,
// has no container or does not know iid.
IConnectionPoint* findPoint(LPUNKNOWN pUnkSrc, REFIID iid)
{
    if (!pUnkSrc) return nullptr;
    IConnectionPointContainer* container = nullptr;
    if (FAILED(pUnkSrc->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))))
        return nullptr;
    IConnectionPoint* point = nullptr;
    if (FAILED(container->FindConnectionPoint(iid, &point))) point = nullptr;
    container->Release();
    return point;
}

} // namespace

// With bRefCount FALSE the connection's reference on the sink is given back, so a sink that owns
// its source does not form a cycle with it. A sink at count 1 goes to 2 in Advise and back to 1
// here. The sink must then outlive the connection, and AfxConnectionUnadvise must be called with
// the same bRefCount.
BOOL AFXAPI AfxConnectionAdvise(LPUNKNOWN pUnkSrc, REFIID iid, LPUNKNOWN pUnkSink, BOOL bRefCount, DWORD* pdwCookie)
{
    if (!pdwCookie || !pUnkSink) return FALSE;
    *pdwCookie = 0;
    IConnectionPoint* point = findPoint(pUnkSrc, iid);
    if (!point) return FALSE;
    BOOL ok = SUCCEEDED(point->Advise(pUnkSink, pdwCookie));
    point->Release();
    if (ok && !bRefCount) pUnkSink->Release();
    return ok;
}

// For bRefCount FALSE a sink at count 1 is raised to 2, and the connection's release brings it
// back to 1. Without that step the release would take a reference belonging to someone else.
BOOL AFXAPI AfxConnectionUnadvise(LPUNKNOWN pUnkSrc, REFIID iid, LPUNKNOWN pUnkSink, BOOL bRefCount, DWORD dwCookie)
{
    if (!pUnkSink) return FALSE;
    IConnectionPoint* point = findPoint(pUnkSrc, iid);
    if (!point) return FALSE;
    // The connection's release of the sink stands for the reference AfxConnectionAdvise gave back.
    if (!bRefCount) pUnkSink->AddRef();
    BOOL ok = SUCCEEDED(point->Unadvise(dwCookie));
    // Nothing was released by the failed call, so the extra reference is taken back.
    if (!ok && !bRefCount) pUnkSink->Release();
    point->Release();
    return ok;
}

// ---- Firing ----

namespace {

void clearExcepInfo(EXCEPINFO& ei)
{
    SysFreeString(ei.bstrSource);
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrHelpFile);
    ei = {};
}

// A sink that does not handle this event is no error; KvFireEvent treats these codes like success.
bool isMissingMember(HRESULT hr)
{
    return hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME;
}

} // namespace

// Calls the sinks in the order they connected and returns the first real failure, or S_OK. Without
// bStopOnError the remaining sinks are still called after a failure. Results of handlers are not
// collected, as Invoke gets no result variable.
HRESULT AFXAPI KvFireEvent(CConnectionPoint* pConnPt, DISPID dispid, DISPPARAMS* pParams, BOOL bStopOnError,
                           EXCEPINFO* pExcepInfo)
{
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // Sinks may disconnect (or connect) while an event runs: walk a referenced copy.
    std::vector<IDispatch*> sinks;
    for (POSITION pos = pConnPt->GetStartPosition(); pos;)
        if (LPUNKNOWN unk = pConnPt->GetNextConnection(pos)) {
            unk->AddRef();
            sinks.push_back(static_cast<IDispatch*>(unk)); // QuerySinkInterface gave a dispatch face
        }
    HRESULT first = S_OK;
    for (IDispatch*& sink : sinks) {
        EXCEPINFO ei = {};
        UINT argErr = 0;
        HRESULT hr = sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, pParams ? pParams : &none,
                                  nullptr, &ei, &argErr);
        sink->Release();
        // Marks the reference as given back, so that the last loop releases just the sinks that
        // were not reached.
        sink = nullptr;
        if (SUCCEEDED(hr) || isMissingMember(hr)) {
            clearExcepInfo(ei);
            continue;
        }
        // A sink may postpone filling in the texts; this must happen before the structure is
        // copied or cleared.
        if (ei.pfnDeferredFillIn) ei.pfnDeferredFillIn(&ei);
        if (first == S_OK && pExcepInfo) {
            *pExcepInfo = ei;
            // The strings now belong to the caller, who must free them. Emptying ei keeps
            // clearExcepInfo below from freeing them as well.
            ei = {};
        }
        if (first == S_OK) first = hr;
        clearExcepInfo(ei);
        if (bStopOnError) break;
    }
    for (IDispatch* sink : sinks)
        if (sink) sink->Release();
    return first;
}

namespace {

bool isVtsType(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_R4: case VT_R8: case VT_DATE: case VT_CY: case VT_ERROR: case VT_BOOL: case VT_DISPATCH:
    case VT_UNKNOWN: case VT_BSTR: case VT_VARIANT:
        return true;
    default:
        return false;
    }
}

// One argument of VTS type code from args into v (no reference taken, BSTRs allocated); false for
// a code that is no VTS_ type (nothing is taken from args then).
bool takeArg(BYTE code, va_list& args, VARIANT& v)
{
    VariantInit(&v);
    VARTYPE vt = (VARTYPE)(code & ~VT_MFCBYREF);
    if (!isVtsType(vt)) return false;
    // An argument by reference takes one pointer, whatever it points to. A null pointer has been
    // taken from args by then, but the call is still reported as failed.
    if (code & VT_MFCBYREF) {
        void* p = va_arg(args, void*);
        V_VT(&v) = (VARTYPE)(vt | VT_BYREF);
        V_BYREF(&v) = p;
        return p != nullptr;
    }
    V_VT(&v) = vt;
    // Small integers are read as int and floats as double, because that is how C passes them to a
    // variadic function. Reading them under their own type would be undefined and could shift the
    // arguments that follow.
    switch (code) {
    case VT_I1: V_I1(&v) = (CHAR)va_arg(args, int); return true;
    case VT_UI1: V_UI1(&v) = (BYTE)va_arg(args, int); return true;
    case VT_I2: V_I2(&v) = (SHORT)va_arg(args, int); return true;
    case VT_UI2: V_UI2(&v) = (USHORT)va_arg(args, int); return true;
    case VT_I4: V_I4(&v) = va_arg(args, long); return true;
    case VT_UI4: V_UI4(&v) = va_arg(args, unsigned long); return true;
    case VT_I8: V_I8(&v) = va_arg(args, LONGLONG); return true;
    case VT_UI8: V_UI8(&v) = va_arg(args, ULONGLONG); return true;
    case VT_R4: V_R4(&v) = (float)va_arg(args, double); return true;
    case VT_R8: V_R8(&v) = va_arg(args, double); return true;
    case VT_DATE: V_DATE(&v) = va_arg(args, double); return true;
    case VT_CY: V_CY(&v) = va_arg(args, CY); return true;
    case VT_ERROR: V_ERROR(&v) = va_arg(args, SCODE); return true;
    // The caller passes a BOOL such as 1, while Automation expects VARIANT_TRUE, which is -1.
    case VT_BOOL: V_BOOL(&v) = va_arg(args, BOOL) ? VARIANT_TRUE : VARIANT_FALSE; return true;
    case VT_DISPATCH: V_DISPATCH(&v) = va_arg(args, LPDISPATCH); return true;
    case VT_UNKNOWN: V_UNKNOWN(&v) = va_arg(args, LPUNKNOWN); return true;
    // A null text is sent as an empty one. False here means that the allocation failed.
    case VT_BSTR: {
        LPCWSTR text = va_arg(args, LPCWSTR);
        V_BSTR(&v) = SysAllocString(text ? text : L"");
        return V_BSTR(&v) != nullptr;
    }
    case VT_VARIANT: { // passed on as a reference to the caller's VARIANT, which stays the caller's
        const VARIANT* p = va_arg(args, const VARIANT*);
        V_VT(&v) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&v) = const_cast<VARIANT*>(p);
        return p != nullptr;
    }
    default: V_VT(&v) = VT_EMPTY; return false;
    }
}

// Each character of pszParams is the type code of one argument; a null pointer means no arguments.
// The event goes out with bStopOnError, so the first sink that fails ends it and its code is
// returned.
HRESULT fireEventV(CConnectionPoint* pConnPt, DISPID dispid, LPCSTR pszParams, va_list args)
{
    size_t count = pszParams ? strlen(pszParams) : 0;
    // The elements start zeroed, which is VT_EMPTY, so the cleanup loop can pass over those not
    // filled when an argument is rejected.
    std::vector<VARIANT> rgvarg(count); // the last argument first, as Invoke takes them
    HRESULT hr = S_OK;
    va_list copy;
    va_copy(copy, args);
    // With three arguments, i = 0 fills rgvarg[2] and i = 2 fills rgvarg[0]. The loop stops at the
    // first rejected code, since the place of the next argument in the list is then unknown.
    for (size_t i = 0; i < count && SUCCEEDED(hr); i++)
        if (!takeArg((BYTE)pszParams[i], copy, rgvarg[count - 1 - i])) hr = E_INVALIDARG;
    va_end(copy);
    if (SUCCEEDED(hr)) {
        DISPPARAMS dp = {rgvarg.data(), nullptr, (UINT)count, 0};
        hr = KvFireEvent(pConnPt, dispid, &dp, TRUE);
    }
    for (VARIANT& v : rgvarg)
        if (V_VT(&v) == VT_BSTR) VariantClear(&v); // the rest belongs to the caller
    return hr;
}

} // namespace

// The types of the arguments must match pszParams exactly; the compiler cannot check them.
HRESULT KvFireEventArgs(CConnectionPoint* pConnPt, DISPID dispid, LPCSTR pszParams, ...)
{
    va_list args;
    va_start(args, pszParams);
    HRESULT hr = fireEventV(pConnPt, dispid, pszParams, args);
    va_end(args);
    return hr;
}

// ---- Script event procedures ----

namespace {

// The object's default source interface and its type information, from its class information.
HRESULT findEventInterface(LPUNKNOWN pItem, IID* piid, ITypeInfo** ppEvents)
{
    *ppEvents = nullptr;
    IProvideClassInfo* pci = nullptr;
    HRESULT hr = pItem->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&pci));
    if (FAILED(hr)) return hr;
    ITypeInfo* coclass = nullptr;
    hr = pci->GetClassInfo(&coclass);
    pci->Release();
    if (FAILED(hr)) return hr;
    TYPEATTR* attr = nullptr;
    hr = coclass->GetTypeAttr(&attr);
    WORD count = SUCCEEDED(hr) ? attr->cImplTypes : 0;
    if (SUCCEEDED(hr)) coclass->ReleaseTypeAttr(attr);
    // Stays the result if no implemented interface is marked both default and source. Such an
    // interface is the one the object fires its events through by default.
    hr = TYPE_E_ELEMENTNOTFOUND;
    for (UINT i = 0; i < count && !*ppEvents; i++) {
        INT flags = 0;
        HREFTYPE ref = 0;
        const INT wanted = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
        if (FAILED(coclass->GetImplTypeFlags(i, &flags)) || (flags & wanted) != wanted) continue;
        if (SUCCEEDED(coclass->GetRefTypeOfImplType(i, &ref))) hr = coclass->GetRefTypeInfo(ref, ppEvents);
    }
    coclass->Release();
    if (FAILED(hr)) return hr;
    // On success the caller owns the reference in *ppEvents; if the attributes cannot be read, it
    // is released here and the pointer cleared.
    hr = (*ppEvents)->GetTypeAttr(&attr);
    if (SUCCEEDED(hr)) {
        *piid = attr->guid;
        (*ppEvents)->ReleaseTypeAttr(attr);
        return S_OK;
    }
    (*ppEvents)->Release();
    *ppEvents = nullptr;
    return hr;
}

// An event sink that passes events on to script code: either one event to a bound function (its
// default member), or every event to the script procedure named prefix + event name.
class KvScriptEventSink final : public IDispatch {
public:
    KvScriptEventSink(REFIID iid, ITypeInfo* pEvents, IDispatch* pTarget, DISPID dispidEvent, const wchar_t* pszPrefix)
        : m_iid(iid), m_pEvents(pEvents), m_pTarget(pTarget), m_dispidEvent(dispidEvent), m_prefix(pszPrefix)
    {
        m_pEvents->AddRef();
        m_pTarget->AddRef();
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The event interface's own iid must be accepted, because QuerySinkInterface asks for it
        // before IDispatch. The same pointer serves for both, as events arrive through Invoke.
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != m_iid) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_ref); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG n = InterlockedDecrement(&m_ref);
        if (n == 0) delete this;
        return (ULONG)n;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return m_pEvents->GetIDsOfNames(names, count, ids);
    }
    // An empty prefix selects the form for one event: other events are reported as not found, and
    // the bound function is called through DISPID_VALUE. With a prefix, the event's id is first
    // translated to the script's own. Parameters and result pass through unchanged in both forms.
    STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID lcid, WORD, DISPPARAMS* pdp, VARIANT* pResult, EXCEPINFO* pei,
                        UINT* pArgErr) override
    {
        DISPID target = DISPID_VALUE;
        if (m_prefix.IsEmpty()) {
            if (dispid != m_dispidEvent) return DISP_E_MEMBERNOTFOUND;
        } else {
            HRESULT hr = procedureOf(dispid, lcid, &target);
            if (FAILED(hr)) return hr;
        }
        return m_pTarget->Invoke(target, IID_NULL, lcid, DISPATCH_METHOD, pdp, pResult, pei, pArgErr);
    }

private:
    ~KvScriptEventSink()
    {
        m_pTarget->Release();
        m_pEvents->Release();
    }

    // The script procedure for the event dispid: DISP_E_MEMBERNOTFOUND when the script has none.
    HRESULT procedureOf(DISPID dispid, LCID lcid, DISPID* pTarget)
    {
        BSTR name = nullptr;
        UINT n = 0;
        if (FAILED(m_pEvents->GetNames(dispid, &name, 1, &n)) || n == 0) return DISP_E_MEMBERNOTFOUND;
        // The prefix "Button1_" and the event "Click" give the procedure name "Button1_Click". The
        // names are looked up again for each event, as no ids are kept.
        CStringW full = m_prefix + name;
        SysFreeString(name);
        LPOLESTR names[1] = {const_cast<LPOLESTR>(full.GetString())};
        if (FAILED(m_pTarget->GetIDsOfNames(IID_NULL, names, 1, lcid, pTarget))) return DISP_E_MEMBERNOTFOUND;
        return S_OK;
    }

    LONG m_ref = 1;
    IID m_iid;
    ITypeInfo* m_pEvents;
    IDispatch* m_pTarget;
    DISPID m_dispidEvent;
    CStringW m_prefix;
};

// The bindings of the innermost open Scope on this thread, or null. BindHandler's caller cannot
// pass them along, so bindHandler reads them here.
thread_local KvScriptBindings* t_pScriptBindings = nullptr;

// Connects sink to pItem's iid connection point; the binding goes to the open scope, if any.
HRESULT adviseSink(LPUNKNOWN pItem, REFIID iid, IDispatch* sink, KvScriptBindings* pBindings)
{
    IConnectionPoint* point = findPoint(pItem, iid);
    if (!point) return CONNECT_E_NOCONNECTION;
    DWORD cookie = 0;
    HRESULT hr = point->Advise(sink, &cookie);
    // Recorded only after a successful Advise, so UnbindAll finds just real connections. Without
    // an open scope the connection is made but nobody here remembers its cookie.
    if (SUCCEEDED(hr) && pBindings) pBindings->Add(point, cookie);
    point->Release();
    return hr;
}

} // namespace

KvScriptBindings::~KvScriptBindings()
{
    UnbindAll();
}

// Connects a whole object at once: events of pItem go to the script procedures whose names start
// with pszItem and an underscore. Events without such a procedure are ignored when they fire, not
// refused here. An object without a default source interface makes the call fail.
HRESULT KvScriptBindings::ConnectProcedures(IDispatch* pScriptDispatch, LPCOLESTR pszItem, LPUNKNOWN pItem)
{
    if (!pScriptDispatch || !pszItem || !*pszItem || !pItem) return E_INVALIDARG;
    IID iid;
    ITypeInfo* events = nullptr;
    HRESULT hr = findEventInterface(pItem, &iid, &events);
    if (FAILED(hr)) return hr;
    auto* sink = new KvScriptEventSink(iid, events, pScriptDispatch, DISPID_UNKNOWN, CStringW(pszItem) + L"_");
    events->Release();
    hr = adviseSink(pItem, iid, sink, this);
    // Gives up the creator's reference. After a successful Advise the connection keeps the sink
    // alive; after a failed one this deletes it.
    sink->Release();
    return hr;
}

// The two arrays run in parallel: entry i of m_cookies belongs to entry i of m_points, so both
// must be changed together. The added reference keeps the point usable until UnbindAll releases
// it.
void KvScriptBindings::Add(IConnectionPoint* pConnPt, DWORD dwCookie)
{
    pConnPt->AddRef();
    m_points.Add(pConnPt);
    m_cookies.Add(dwCookie);
}

void KvScriptBindings::UnbindAll()
{
    // Taken out first: an unbinding may release the last reference of a source whose handlers
    // call back into this host.
    CPtrArray points;
    points.Copy(m_points);
    CDWordArray cookies;
    cookies.Copy(m_cookies);
    m_points.RemoveAll();
    m_cookies.RemoveAll();
    // Works on the local copies, so a nested UnbindAll finds the members empty and does not
    // disconnect or release a point twice.
    for (INT_PTR i = 0; i < points.GetSize(); i++) {
        auto* point = static_cast<IConnectionPoint*>(points[i]);
        point->Unadvise(cookies[i]); // CONNECT_E_NOCONNECTION when the source dropped it already
        point->Release();
    }
}

// Opens a scope and remembers the one around it. Scopes must close in reverse order on the thread
// that opened them, as local variables do; otherwise the wrong bindings are put back.
KvScriptBindings::Scope::Scope(KvScriptBindings& bindings) : m_pPrevious(t_pScriptBindings)
{
    t_pScriptBindings = &bindings;
}

KvScriptBindings::Scope::~Scope()
{
    t_pScriptBindings = m_pPrevious;
}

// ---- IBindEventHandler ----

namespace {

// Connects pdisp to one named event of the owner. The name is turned into its id once, and the
// sink compares that id when events arrive. Binding the same event again adds a further connection
// and does not replace the first.
HRESULT bindHandler(CCmdTarget* pOwner, LPCOLESTR pstrEvent, IDispatch* pdisp)
{
    if (!pstrEvent || !pdisp) return E_INVALIDARG;
    LPUNKNOWN self = pOwner->GetInterface(&IID_IUnknown);
    IID iid;
    ITypeInfo* events = nullptr;
    HRESULT hr = findEventInterface(self, &iid, &events);
    if (FAILED(hr)) return hr;
    DISPID dispid = DISPID_UNKNOWN;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(pstrEvent)};
    hr = events->GetIDsOfNames(names, 1, &dispid); // an event the object does not have fails here
    if (SUCCEEDED(hr)) {
        auto* sink = new KvScriptEventSink(iid, events, pdisp, dispid, L"");
        hr = adviseSink(self, iid, sink, t_pScriptBindings);
        sink->Release();
    }
    events->Release();
    return hr;
}

} // namespace
