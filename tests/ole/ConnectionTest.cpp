// Connection points: a source object with one outgoing interface, C++ sinks that record what
// reaches them, and the firing rules (sinks without the event are passed over, failures stop it).
#include "kvafx.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// {6F1B1A52-0C8E-4D59-9E2A-2B7C4A1D0E11}: an outgoing interface of these tests only.
const IID DIID_TestEvents = {0x6f1b1a52, 0x0c8e, 0x4d59, {0x9e, 0x2a, 0x2b, 0x7c, 0x4a, 0x1d, 0x0e, 0x11}};
const IID IID_Other = {0x6f1b1a52, 0x0c8e, 0x4d59, {0x9e, 0x2a, 0x2b, 0x7c, 0x4a, 0x1d, 0x0e, 0x12}};

int g_sourcesAlive = 0;

class CEventSource : public CCmdTarget {
public:
    explicit CEventSource(bool connections = true)
    {
        g_sourcesAlive++;
        EnableAutomation();
        if (connections) EnableConnections();
    }
    ~CEventSource() override { g_sourcesAlive--; }

    // The container, holding the object's creation reference.
    IConnectionPointContainer* Container()
    {
        IConnectionPointContainer* c = nullptr;
        EXPECT_EQ(S_OK, (HRESULT)ExternalQueryInterface(&IID_IConnectionPointContainer, reinterpret_cast<void**>(&c)));
        ExternalRelease();
        return c;
    }

    BEGIN_CONNECTION_PART(CEventSource, EventConnPt)
        CONNECTION_IID(DIID_TestEvents)
        int GetMaxConnections() override { return m_nMax; }
        void OnAdvise(BOOL bAdvise) override { m_advises.push_back(bAdvise != FALSE); }
        int m_nMax = -1;
        std::vector<bool> m_advises;
    END_CONNECTION_PART(EventConnPt)

    DECLARE_CONNECTION_MAP()
};

BEGIN_CONNECTION_MAP(CEventSource, CCmdTarget)
    CONNECTION_PART(CEventSource, DIID_TestEvents, EventConnPt)
END_CONNECTION_MAP()

// A sink that records the events it implements; others answer DISP_E_MEMBERNOTFOUND.
class RecordingSink : public IDispatch {
public:
    explicit RecordingSink(std::vector<DISPID> handled, bool offersEventIID = false)
        : m_handled(std::move(handled)), m_offersEventIID(offersEventIID) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        *ppv = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || (m_offersEventIID && iid == DIID_TestEvents)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)++m_ref; }
    STDMETHODIMP_(ULONG) Release() override { return (ULONG)--m_ref; } // lives on the test's stack
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* dp, VARIANT*, EXCEPINFO* ei, UINT*) override
    {
        if (std::find(m_handled.begin(), m_handled.end(), id) == m_handled.end()) return DISP_E_MEMBERNOTFOUND;
        m_calls.push_back(id);
        m_flags = flags;
        if (dp->cArgs > 0 && dp->rgvarg[dp->cArgs - 1].vt == VT_BSTR) m_firstArg = dp->rgvarg[dp->cArgs - 1].bstrVal;
        if (m_onCall) m_onCall();
        if (m_onArgs) m_onArgs(*dp);
        if (m_fail) {
            ei->scode = E_FAIL;
            ei->bstrDescription = SysAllocString(L"handler failed");
            return DISP_E_EXCEPTION;
        }
        return S_OK;
    }

    std::vector<DISPID> m_handled;
    bool m_offersEventIID;
    bool m_fail = false;
    std::function<void()> m_onCall;
    std::function<void(DISPPARAMS&)> m_onArgs;
    std::vector<DISPID> m_calls;
    std::wstring m_firstArg;
    WORD m_flags = 0;
    long m_ref = 0;
};

IConnectionPoint* FindPoint(IConnectionPointContainer* c, REFIID iid = DIID_TestEvents)
{
    IConnectionPoint* p = nullptr;
    EXPECT_EQ(S_OK, c->FindConnectionPoint(iid, &p));
    return p;
}

std::vector<DWORD> Cookies(IConnectionPoint* p)
{
    std::vector<DWORD> out;
    IEnumConnections* e = nullptr;
    EXPECT_EQ(S_OK, p->EnumConnections(&e));
    CONNECTDATA cd;
    while (e->Next(1, &cd, nullptr) == S_OK) {
        out.push_back(cd.dwCookie);
        cd.pUnk->Release();
    }
    e->Release();
    return out;
}

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override
    {
        OleUninitialize();
        EXPECT_EQ(0, g_sourcesAlive);
    }
};

// Finding, connecting, enumerating and disconnecting; cookies stay unique, and the connection
// point's references are the owner's.
TEST_F(ConnectionTest, AdviseUnadviseAndEnumerate)
{
    auto* src = new CEventSource;
    IConnectionPointContainer* c = src->Container();
    IConnectionPoint* other = reinterpret_cast<IConnectionPoint*>(1);
    EXPECT_EQ(CONNECT_E_NOCONNECTION, c->FindConnectionPoint(IID_Other, &other));
    EXPECT_EQ(nullptr, other);
    IConnectionPoint* p = FindPoint(c);

    IID iid{};
    EXPECT_EQ(S_OK, p->GetConnectionInterface(&iid));
    EXPECT_EQ(DIID_TestEvents, iid);
    IConnectionPointContainer* back = nullptr;
    ASSERT_EQ(S_OK, p->GetConnectionPointContainer(&back));
    EXPECT_EQ(c, back);
    back->Release();
    IEnumConnectionPoints* points = nullptr;
    ASSERT_EQ(S_OK, c->EnumConnectionPoints(&points));
    IConnectionPoint* listed[2] = {};
    ULONG got = 0;
    EXPECT_EQ(S_FALSE, points->Next(2, listed, &got));
    ASSERT_EQ(1u, got);
    EXPECT_EQ(p, listed[0]);
    listed[0]->Release();
    points->Release();

    RecordingSink a({1}), b({1}, true);
    DWORD ca = 0, cb = 0, cc = 0;
    ASSERT_EQ(S_OK, p->Advise(&a, &ca));
    ASSERT_EQ(S_OK, p->Advise(&b, &cb));
    EXPECT_NE(ca, cb);
    EXPECT_EQ(1, a.m_ref);
    EXPECT_EQ((std::vector<DWORD>{ca, cb}), Cookies(p));
    EXPECT_EQ(S_OK, p->Unadvise(ca));
    EXPECT_EQ(0, a.m_ref);
    EXPECT_EQ(CONNECT_E_NOCONNECTION, p->Unadvise(ca)); // stale
    EXPECT_EQ(CONNECT_E_NOCONNECTION, p->Unadvise(0));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, p->Unadvise(cb + 7));
    ASSERT_EQ(S_OK, p->Advise(&a, &cc));
    EXPECT_NE(ca, cc); // a freed slot is not handed out again
    EXPECT_EQ((std::vector<DWORD>{cb, cc}), Cookies(p));
    EXPECT_EQ((std::vector<bool>{true, true, false, true}), src->m_xEventConnPt.m_advises);

    // The owner lives while the connection point is held, and releases its sinks when it goes.
    c->Release();
    EXPECT_EQ(1, g_sourcesAlive);
    p->Release();
    EXPECT_EQ(0, g_sourcesAlive);
    EXPECT_EQ(0, a.m_ref);
    EXPECT_EQ(0, b.m_ref);
}

// Sinks that cannot connect, the connection limit, and an object without connections switched on.
TEST_F(ConnectionTest, RefusedConnections)
{
    auto* src = new CEventSource;
    IConnectionPointContainer* c = src->Container();
    IConnectionPoint* p = FindPoint(c);
    DWORD cookie = 5;
    EXPECT_EQ(E_POINTER, p->Advise(nullptr, &cookie));
    EXPECT_EQ(0u, cookie);
    IUnknown* notASink = nullptr;
    ASSERT_EQ(S_OK, CreateBindCtx(0, reinterpret_cast<IBindCtx**>(&notASink)));
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, p->Advise(notASink, &cookie));
    notASink->Release();

    src->m_xEventConnPt.m_nMax = 1;
    RecordingSink a({1}), b({1});
    EXPECT_EQ(S_OK, p->Advise(&a, &cookie));
    DWORD second = 0;
    EXPECT_EQ(CONNECT_E_ADVISELIMIT, p->Advise(&b, &second));
    EXPECT_EQ(0, b.m_ref);
    EXPECT_EQ(S_OK, p->Unadvise(cookie));
    p->Release();
    c->Release();

    // Without EnableConnections the object is no container at all.
    auto* quiet = new CEventSource(false);
    EXPECT_EQ(E_NOINTERFACE, (HRESULT)quiet->ExternalQueryInterface(&IID_IConnectionPointContainer, reinterpret_cast<void**>(&c)));
    EXPECT_EQ(nullptr, c);
    quiet->ExternalRelease();
}

// A connection point offered through the hooks instead of a map (one event interface chosen at
// run time): found for its id only, and listed by EnumConnectionPoints.
class CHookedSource : public CCmdTarget {
public:
    CHookedSource()
    {
        g_sourcesAlive++;
        EnableConnections();
    }
    ~CHookedSource() override { g_sourcesAlive--; }

    LPCONNECTIONPOINT GetConnectionHook(REFIID iid) override
    {
        return iid == m_xEventConnPt.GetIID() ? m_xEventConnPt.GetConnectionPoint() : nullptr;
    }
    BOOL GetExtraConnectionPoints(CPtrArray* pConnPoints) override
    {
        pConnPoints->Add(&m_xEventConnPt);
        return TRUE;
    }

    BEGIN_CONNECTION_PART(CHookedSource, EventConnPt)
        CONNECTION_IID(m_iid)
        IID m_iid = DIID_TestEvents;
    END_CONNECTION_PART(EventConnPt)
};

TEST_F(ConnectionTest, HookedConnectionPoint)
{
    auto* src = new CHookedSource;
    IConnectionPointContainer* c = nullptr;
    ASSERT_EQ(S_OK, (HRESULT)src->ExternalQueryInterface(&IID_IConnectionPointContainer, reinterpret_cast<void**>(&c)));
    src->ExternalRelease();
    IConnectionPoint* p = FindPoint(c);
    EXPECT_EQ(src->m_xEventConnPt.GetConnectionPoint(), p);
    IConnectionPoint* none = nullptr;
    EXPECT_EQ(CONNECT_E_NOCONNECTION, c->FindConnectionPoint(IID_Other, &none));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, c->FindConnectionPoint(GUID_NULL, &none));
    IEnumConnectionPoints* points = nullptr;
    ASSERT_EQ(S_OK, c->EnumConnectionPoints(&points));
    IConnectionPoint* listed[2] = {};
    ULONG got = 0;
    EXPECT_EQ(S_FALSE, points->Next(2, listed, &got));
    ASSERT_EQ(1u, got);
    EXPECT_EQ(p, listed[0]);
    listed[0]->Release();
    points->Release();
    RecordingSink sink({1});
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, p->Advise(&sink, &cookie));
    EXPECT_EQ(S_OK, KvFireEvent(&src->m_xEventConnPt, 1, nullptr, TRUE));
    EXPECT_EQ(std::vector<DISPID>{1}, sink.m_calls);
    p->Release();
    c->Release();
    EXPECT_EQ(0, sink.m_ref); // the object went and let its sink go
}

// Firing: every sink that has the event gets it once, in connection order; sinks without it are
// passed over; a failure is answered with its EXCEPINFO and, when asked, stops the firing; a sink
// may disconnect itself while it handles the event.
TEST_F(ConnectionTest, FireEventReachesSinksThatHandleIt)
{
    auto* src = new CEventSource;
    IConnectionPointContainer* c = src->Container();
    IConnectionPoint* p = FindPoint(c);
    RecordingSink timerOnly({2}), all({1, 2, 3}), failing({1});
    DWORD cTimer = 0, cAll = 0, cFailing = 0;
    ASSERT_EQ(S_OK, p->Advise(&timerOnly, &cTimer));
    ASSERT_EQ(S_OK, p->Advise(&failing, &cFailing));
    ASSERT_EQ(S_OK, p->Advise(&all, &cAll));

    VARIANT arg;
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(L"drawing.dxf");
    DISPPARAMS dp = {&arg, nullptr, 1, 0};
    EXPECT_EQ(S_OK, KvFireEvent(&src->m_xEventConnPt, 3, &dp, TRUE));
    EXPECT_TRUE(timerOnly.m_calls.empty());
    EXPECT_EQ(std::vector<DISPID>{3}, all.m_calls);
    EXPECT_EQ(L"drawing.dxf", all.m_firstArg);
    EXPECT_EQ(DISPATCH_METHOD, all.m_flags);

    failing.m_fail = true;
    EXCEPINFO ei = {};
    EXPECT_EQ(DISP_E_EXCEPTION, KvFireEvent(&src->m_xEventConnPt, 1, &dp, TRUE, &ei));
    EXPECT_STREQ(L"handler failed", ei.bstrDescription);
    SysFreeString(ei.bstrDescription);
    EXPECT_EQ(std::vector<DISPID>{3}, all.m_calls); // stopped before it
    EXPECT_EQ(DISP_E_EXCEPTION, KvFireEvent(&src->m_xEventConnPt, 1, &dp, FALSE));
    EXPECT_EQ((std::vector<DISPID>{3, 1}), all.m_calls); // went on past the failure

    timerOnly.m_onCall = [&] { EXPECT_EQ(S_OK, p->Unadvise(cTimer)); };
    EXPECT_EQ(S_OK, KvFireEvent(&src->m_xEventConnPt, 2, nullptr, TRUE));
    EXPECT_EQ(std::vector<DISPID>{2}, timerOnly.m_calls);
    EXPECT_EQ(0, timerOnly.m_ref);
    EXPECT_EQ((std::vector<DISPID>{3, 1, 2}), all.m_calls);
    VariantClear(&arg);

    // AfxConnectionAdvise without a counted reference: the sink's count is left as it was.
    RecordingSink part({1});
    part.AddRef();
    DWORD cPart = 0;
    ASSERT_TRUE(AfxConnectionAdvise(c, DIID_TestEvents, &part, FALSE, &cPart));
    EXPECT_EQ(1, part.m_ref);
    DWORD cNone = 9;
    EXPECT_FALSE(AfxConnectionAdvise(c, IID_Other, &part, FALSE, &cNone));
    EXPECT_EQ(0u, cNone);
    EXPECT_TRUE(AfxConnectionUnadvise(c, DIID_TestEvents, &part, FALSE, cPart));
    EXPECT_EQ(1, part.m_ref);
    EXPECT_FALSE(AfxConnectionUnadvise(c, DIID_TestEvents, &part, FALSE, cPart));
    EXPECT_EQ(1, part.m_ref);

    p->Release();
    c->Release();
}

// Arguments described by VTS_ codes reach the sink as Invoke takes them (the last first), and a
// by-reference argument carries the sink's change back; an unknown code fires nothing.
TEST_F(ConnectionTest, FireEventWithVtsArguments)
{
    auto* src = new CEventSource;
    IConnectionPointContainer* c = src->Container();
    IConnectionPoint* p = FindPoint(c);
    RecordingSink sink({4});
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, p->Advise(&sink, &cookie));
    std::vector<std::wstring> seen;
    sink.m_onArgs = [&](DISPPARAMS& dp) {
        for (UINT i = dp.cArgs; i-- > 0;) {
            VARIANT s;
            VariantInit(&s);
            VariantChangeTypeEx(&s, &dp.rgvarg[i], 0, VARIANT_ALPHABOOL, VT_BSTR);
            seen.push_back(V_VT(&s) == VT_BSTR ? V_BSTR(&s) : L"?");
            VariantClear(&s);
        }
        *V_I4REF(&dp.rgvarg[0]) = 99; // the by-reference last argument
    };
    VARIANT any;
    V_VT(&any) = VT_R8;
    V_R8(&any) = 2.5;
    long out = 1;
    EXPECT_EQ(S_OK, KvFireEventArgs(&src->m_xEventConnPt, 4, VTS_I4 VTS_BSTR VTS_BOOL VTS_VARIANT VTS_PI4, 7L,
                                    L"drawing.dxf", TRUE, &any, &out));
    EXPECT_EQ((std::vector<std::wstring>{L"7", L"drawing.dxf", L"True", L"2.5", L"1"}), seen);
    EXPECT_EQ(99, out);
    for (const char* bad : {"\x7F", "\x01", "\x43"}) // no type, VT_NULL, a null reference
        EXPECT_EQ(E_INVALIDARG, KvFireEventArgs(&src->m_xEventConnPt, 4, bad, nullptr)) << (int)bad[0];
    EXPECT_EQ(1u, sink.m_calls.size());
    p->Release();
    c->Release();
}

} // namespace
