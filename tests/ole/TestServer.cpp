// The automation test server's classes.
#include "TestServer.h"

#include "KvTestServer_ids.h"

namespace {

// Shared by all classes of the server; their constructors and destructors change it through
// KvTestCountObject.
LONG g_kvTestLive = 0;

// The position after which Next goes on; the enumerator keeps its collection alive.
class CKvTestEnum : public CCmdTarget {
public:
    explicit CKvTestEnum(CKvTestItems* items, size_t position = 0) : m_pItems(items), m_nPosition(position)
    {
        // Paired with the release in the destructor. That release may be the collection's last
        // one, and then its own destructor lowers the live count as well.
        m_pItems->ExternalAddRef();
        KvTestCountObject(1);
    }
    ~CKvTestEnum() override
    {
        m_pItems->ExternalRelease();
        KvTestCountObject(-1);
    }

    BEGIN_INTERFACE_PART(EnumVARIANT, IEnumVARIANT)
        STDMETHOD(Next)(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
        STDMETHOD(Skip)(ULONG celt) override;
        STDMETHOD(Reset)() override;
        STDMETHOD(Clone)(IEnumVARIANT** ppEnum) override;
    END_INTERFACE_PART(EnumVARIANT)

    CKvTestItems* m_pItems;
    size_t m_nPosition;

    DECLARE_INTERFACE_MAP()
};

BEGIN_INTERFACE_MAP(CKvTestEnum, CCmdTarget)
    INTERFACE_PART(CKvTestEnum, IID_IEnumVARIANT, EnumVARIANT)
END_INTERFACE_MAP()

KV_PART_IUNKNOWN(CKvTestEnum, EnumVARIANT)

STDMETHODIMP CKvTestEnum::XEnumVARIANT::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched)
{
    // Calls arrive at the embedded interface part, so METHOD_PROLOGUE works out pThis, the
    // enumerator around it.
    METHOD_PROLOGUE(CKvTestEnum, EnumVARIANT)
    if (!rgVar) return E_POINTER;
    // With 5 values and position 3, Next(4) fills 2 elements, moves to 5 and returns S_FALSE;
    // another call fills none. The values are read from the collection itself, so those added
    // during an enumeration are seen too.
    ULONG n = 0;
    const auto& values = pThis->m_pItems->m_values;
    for (; n < celt && pThis->m_nPosition < values.size(); n++, pThis->m_nPosition++) {
        // The caller's elements may be uninitialised, and VariantCopy clears its target first, so
        // each must be made empty before the copy.
        VariantInit(&rgVar[n]);
        VariantCopy(&rgVar[n], const_cast<VARIANT*>(&values[pThis->m_nPosition]));
    }
    if (pCeltFetched) *pCeltFetched = n;
    return n == celt ? S_OK : S_FALSE;
}

STDMETHODIMP CKvTestEnum::XEnumVARIANT::Skip(ULONG celt)
{
    METHOD_PROLOGUE(CKvTestEnum, EnumVARIANT)
    size_t left = pThis->m_pItems->m_values.size() - pThis->m_nPosition;
    // Stops at the end: with 5 values and position 3, Skip(4) moves to 5 and returns S_FALSE. As
    // the position never passes the size and values are only appended, the subtraction above does
    // not wrap.
    pThis->m_nPosition += celt < left ? celt : left;
    return celt <= left ? S_OK : S_FALSE;
}

STDMETHODIMP CKvTestEnum::XEnumVARIANT::Reset()
{
    METHOD_PROLOGUE(CKvTestEnum, EnumVARIANT)
    pThis->m_nPosition = 0;
    return S_OK;
}

STDMETHODIMP CKvTestEnum::XEnumVARIANT::Clone(IEnumVARIANT** ppEnum)
{
    METHOD_PROLOGUE(CKvTestEnum, EnumVARIANT)
    if (!ppEnum) return E_POINTER;
    // The copy shares the collection but moves on by itself from the current position.
    auto* copy = new CKvTestEnum(pThis->m_pItems, pThis->m_nPosition);
    *ppEnum = &copy->m_xEnumVARIANT; // the new object's first reference
    return S_OK;
}

} // namespace

void KvTestCountObject(int delta)
{
    // Interlocked, so that objects created or destroyed on different threads do not lose a count.
    InterlockedExchangeAdd(&g_kvTestLive, delta);
}

LONG CKvTestApp::LiveCount()
{
    return g_kvTestLive;
}

// ---- CKvTestApp ----------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CKvTestApp, CCmdTarget)
IMPLEMENT_OLETYPELIB(CKvTestApp, LIBID_KvTestLib, 1, 0)

// Entries without ids take their positions (1 to 11), as the type library numbers them.
BEGIN_DISPATCH_MAP(CKvTestApp, CCmdTarget)
    DISP_PROPERTY(CKvTestApp, "Name", m_strName, VT_BSTR)
    DISP_PROPERTY_NOTIFY(CKvTestApp, "Counter", m_nCounter, OnCounterChanged, VT_I4)
    DISP_FUNCTION(CKvTestApp, "Add", Add, VT_I4, VTS_I4 VTS_VARIANT)
    DISP_FUNCTION(CKvTestApp, "Join", Join, VT_BSTR, VTS_BSTR VTS_VARIANT)
    DISP_FUNCTION(CKvTestApp, "Swap", Swap, VT_EMPTY, VTS_PVARIANT VTS_PVARIANT)
    DISP_FUNCTION(CKvTestApp, "Twice", Twice, VT_EMPTY, VTS_PI4)
    DISP_PROPERTY_EX(CKvTestApp, "Items", GetItems, SetNotSupported, VT_DISPATCH)
    DISP_PROPERTY_PARAM(CKvTestApp, "Label", GetLabel, SetLabel, VT_BSTR, VTS_I4)
    DISP_FUNCTION(CKvTestApp, "Fail", Fail, VT_EMPTY, VTS_I4 VTS_BSTR)
    DISP_FUNCTION(CKvTestApp, "FireTick", FireTick, VT_EMPTY, VTS_I4)
    DISP_PROPERTY_EX(CKvTestApp, "LiveObjects", GetLiveObjects, SetNotSupported, VT_I4)
    DISP_DEFVALUE(CKvTestApp, "Name")
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CKvTestApp, CCmdTarget)
    INTERFACE_PART(CKvTestApp, DIID_IKvTestApp, Dispatch)
    INTERFACE_PART(CKvTestApp, IID_IProvideClassInfo, ProvideClassInfo)
    INTERFACE_PART(CKvTestApp, IID_IProvideClassInfo2, ProvideClassInfo)
    INTERFACE_PART(CKvTestApp, IID_IProvideMultipleClassInfo, ProvideClassInfo)
END_INTERFACE_MAP()

BEGIN_CONNECTION_MAP(CKvTestApp, CCmdTarget)
    CONNECTION_PART(CKvTestApp, DIID_IKvTestAppEvents, EventConnPt)
END_CONNECTION_MAP()

CKvTestApp::CKvTestApp()
{
    // MFC answers for IDispatch and the connection point container only once these calls have set
    // them up.
    EnableAutomation();
    EnableConnections();
    EnableTypeLib();
    // Keeps the server running while an app object exists. Collections and enumerators take no
    // such lock, so they do not hold the server by themselves.
    AfxOleLockApp();
    KvTestCountObject(1);
}

CKvTestApp::~CKvTestApp()
{
    // Gives back only the app's reference; a client still holding the collection keeps it alive.
    // The unlock comes last because it may start the server's shutdown.
    if (m_pItems) m_pItems->ExternalRelease();
    KvTestCountObject(-1);
    AfxOleUnlockApp();
}

// MFC uses this id to find the object's type information in the type library.
BOOL CKvTestApp::GetDispatchIID(IID* pIID)
{
    *pIID = DIID_IKvTestApp;
    return TRUE;
}

long CKvTestApp::Add(long a, const VARIANT& b)
{
    // An omitted optional argument arrives as this error value and counts as 10: Add(5) gives 15,
    // while Add(5, "7") converts the text and gives 12.
    if (V_VT(&b) == VT_ERROR && V_ERROR(&b) == DISP_E_PARAMNOTFOUND) return a + 10;
    VARIANT n;
    VariantInit(&n);
    if (FAILED(VariantChangeType(&n, const_cast<VARIANT*>(&b), 0, VT_I4))) AfxThrowOleDispatchException(1001, L"B is not a number.");
    return a + V_I4(&n);
}

// With Name set to "n", Join("a", ";") gives "a;n". A separator that is not a VT_BSTR, an omitted
// one included, becomes a comma.
BSTR CKvTestApp::Join(LPCTSTR a, const VARIANT& separator)
{
    CString text = a;
    if (V_VT(&separator) == VT_BSTR)
        text += V_BSTR(&separator);
    else
        text += L",";
    text += m_strName;
    return text.AllocSysString();
}

void CKvTestApp::Swap(VARIANT* a, VARIANT* b)
{
    // Exchanges the structures bit by bit. Strings and object references change owner along with
    // them, so nothing is copied, added or released.
    VARIANT t = *a;
    *a = *b;
    *b = t;
}

void CKvTestApp::Twice(long* n)
{
    *n *= 2;
}

LPDISPATCH CKvTestApp::GetItems()
{
    if (!m_pItems) m_pItems = new CKvTestItems; // the app keeps the first reference
    // TRUE adds a reference for the caller, apart from the one the app releases in its destructor.
    return m_pItems->GetIDispatch(TRUE);
}

BSTR CKvTestApp::GetLabel(long index)
{
    // Valid indexes are 0 to 2. The throw leaves the method, so the array is not touched with any
    // other index.
    if (index < 0 || index >= (long)_countof(m_labels)) AfxThrowOleDispatchException(1002, L"No such label.");
    return m_labels[index].AllocSysString();
}

void CKvTestApp::SetLabel(long index, LPCTSTR text)
{
    if (index < 0 || index >= (long)_countof(m_labels)) AfxThrowOleDispatchException(1002, L"No such label.");
    m_labels[index] = text;
}

void CKvTestApp::Fail(long code, LPCTSTR description)
{
    // Only the low 16 bits of code are kept: 65537 reaches the caller as 1.
    AfxThrowOleDispatchException((WORD)code, description);
}

namespace {

// Fires one event to every sink; a handler's failure goes on to the caller as a dispatch exception.
void fireOrThrow(CConnectionPoint* point, DISPID dispid, DISPPARAMS* params)
{
    EXCEPINFO ei = {};
    HRESULT hr = KvFireEvent(point, dispid, params, TRUE, &ei);
    if (SUCCEEDED(hr)) return;
    auto* e = new COleDispatchException(ei.bstrDescription ? ei.bstrDescription : L"An event handler failed.", 0, ei.wCode);
    // EXCEPINFO carries either wCode or scode, so the status stays 0 when wCode is set. Otherwise
    // it is the handler's scode or, failing that, the result of the call.
    e->m_scError = ei.wCode ? 0 : (ei.scode ? ei.scode : hr);
    if (ei.bstrSource) e->m_strSource = ei.bstrSource;
    // The exception holds its own copies of the texts by now, so the strings are freed before the
    // throw ends the function.
    SysFreeString(ei.bstrSource);
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrHelpFile);
    throw e;
}

} // namespace

// Tick(count) and then Done, to every connected sink.
void CKvTestApp::FireTick(long count)
{
    VARIANT arg;
    V_VT(&arg) = VT_I4;
    V_I4(&arg) = count;
    DISPPARAMS tick = {&arg, nullptr, 1, 0};
    // If a Tick handler fails, this throws and Done is not fired.
    fireOrThrow(&m_xEventConnPt, 1, &tick);
    fireOrThrow(&m_xEventConnPt, 2, nullptr);
}

long CKvTestApp::GetLiveObjects()
{
    return LiveCount();
}

void CKvTestApp::OnCounterChanged()
{
    // MFC calls this after a put through the dispatch map, even one that stores the same value; a
    // direct write to m_nCounter from C++ is not counted.
    m_nCounterChanges++;
}

// ---- CKvTestItems ------------------------------------------------------------------------------

IMPLEMENT_OLETYPELIB(CKvTestItems, LIBID_KvTestLib, 1, 0)

BEGIN_DISPATCH_MAP(CKvTestItems, CCmdTarget)
    DISP_PROPERTY_PARAM_ID(CKvTestItems, "Item", DISPID_VALUE, GetItem, SetNotSupported, VT_VARIANT, VTS_VARIANT)
    DISP_PROPERTY_EX_ID(CKvTestItems, "Count", 1, GetCount, SetNotSupported, VT_I4)
    DISP_FUNCTION_ID(CKvTestItems, "Add", 2, Add, VT_EMPTY, VTS_VARIANT)
    DISP_PROPERTY_EX_ID(CKvTestItems, "_NewEnum", DISPID_NEWENUM, GetNewEnum, SetNotSupported, VT_UNKNOWN)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CKvTestItems, CCmdTarget)
    INTERFACE_PART(CKvTestItems, DIID_IKvTestItems, Dispatch)
END_INTERFACE_MAP()

CKvTestItems::CKvTestItems()
{
    EnableAutomation();
    EnableTypeLib();
    KvTestCountObject(1);
}

CKvTestItems::~CKvTestItems()
{
    // The vector destroys plain VARIANT structures without freeing what they own, so each is
    // cleared by hand.
    for (VARIANT& v : m_values) VariantClear(&v);
    KvTestCountObject(-1);
}

BOOL CKvTestItems::GetDispatchIID(IID* pIID)
{
    *pIID = DIID_IKvTestItems;
    return TRUE;
}

// Index counts from 1, as collections of scripts do.
VARIANT CKvTestItems::GetItem(const VARIANT& index)
{
    // The index is converted, so the text "2" works like the number 2. With 3 values, 1 to 3 are
    // valid and Item(3) reads m_values[2].
    VARIANT n;
    VariantInit(&n);
    if (FAILED(VariantChangeType(&n, const_cast<VARIANT*>(&index), 0, VT_I4)) || V_I4(&n) < 1 ||
        V_I4(&n) > (long)m_values.size())
        AfxThrowOleDispatchException(1002, L"No such item.");
    VARIANT value;
    VariantInit(&value);
    VariantCopy(&value, &m_values[V_I4(&n) - 1]);
    return value;
}

long CKvTestItems::GetCount()
{
    return (long)m_values.size();
}

void CKvTestItems::Add(const VARIANT& value)
{
    VARIANT copy;
    VariantInit(&copy);
    // Scripts often pass variables by reference. VariantCopyInd stores the value itself, where a
    // plain copy would keep a pointer into the caller's variable.
    if (FAILED(VariantCopyInd(&copy, const_cast<VARIANT*>(&value)))) AfxThrowOleException(E_OUTOFMEMORY);
    // The vector takes over what copy owns, so copy is not cleared here.
    m_values.push_back(copy);
}

LPUNKNOWN CKvTestItems::GetNewEnum()
{
    // A new enumerator per call, so nested loops over one collection keep separate positions.
    auto* e = new CKvTestEnum(this);
    return &e->m_xEnumVARIANT; // the new enumerator's first reference goes to the caller
}
