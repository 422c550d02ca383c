// The automation object base: class information, the one connection point, dispatch ids of the
// event table, and which sink failures reach the code that fires an event.
#include "QSCmdTarget.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

// {3B0E7A51-6C2D-4F0B-8E61-5A9D2C7E4B01} and neighbours: interfaces of these tests only.
const IID DIID_TestObject = {0x3b0e7a51, 0x6c2d, 0x4f0b, {0x8e, 0x61, 0x5a, 0x9d, 0x2c, 0x7e, 0x4b, 0x01}};
const IID DIID_TestEvents = {0x3b0e7a51, 0x6c2d, 0x4f0b, {0x8e, 0x61, 0x5a, 0x9d, 0x2c, 0x7e, 0x4b, 0x02}};
const IID IID_Other = {0x3b0e7a51, 0x6c2d, 0x4f0b, {0x8e, 0x61, 0x5a, 0x9d, 0x2c, 0x7e, 0x4b, 0x03}};

// An object with the three events of the application object, and one without events.
class CEventObject : public CQSCmdTarget {
public:
    explicit CEventObject(bool events = true) { SetInterfaces(&DIID_TestObject, events ? &DIID_TestEvents : &IID_NULL); }
    void FireRow(int row, ...)
    {
        va_list args;
        va_start(args, row);
        FireEventV(DISPID(row + 1), VTS_NONE, args, &GetThisEventMap()->lpEntries[row]);
        va_end(args);
    }
    DECLARE_QSEVENT_MAP()
};

BEGIN_QSEVENT_MAP(CEventObject, CQSCmdTarget)
    QSEVENT(L"Exit")
    QSEVENT(L"Timer")
    QSEVENT(L"Load")
END_QSEVENT_MAP()

// A class below it with one more event: its rows are one level deeper for the base's table.
class CDerivedEventObject : public CEventObject {
public:
    DECLARE_QSEVENT_MAP()
};

BEGIN_QSEVENT_MAP(CDerivedEventObject, CEventObject)
    QSEVENT(L"Saved")
    QSEVENT_ID(L"Fixed", 77)
END_QSEVENT_MAP()

class CNoInterfaces : public CQSCmdTarget {};

// A sink that records the events it implements; others answer DISP_E_MEMBERNOTFOUND.
class Sink : public IDispatch {
public:
    explicit Sink(std::vector<DISPID> handled) : m_handled(std::move(handled)) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        *ppv = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)++m_ref; }
    STDMETHODIMP_(ULONG) Release() override { return (ULONG)--m_ref; } // lives on the test's stack
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO* ei, UINT*) override
    {
        if (std::find(m_handled.begin(), m_handled.end(), id) == m_handled.end())
            return m_unknownName ? DISP_E_UNKNOWNNAME : DISP_E_MEMBERNOTFOUND;
        m_calls.push_back(id);
        if (m_fail) {
            ei->scode = E_FAIL;
            ei->bstrDescription = SysAllocString(L"handler failed");
            return DISP_E_EXCEPTION;
        }
        return S_OK;
    }
    std::vector<DISPID> m_handled;
    std::vector<DISPID> m_calls;
    bool m_fail = false;
    bool m_unknownName = false;
    long m_ref = 0;
};

class CmdTargetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }

    static IConnectionPoint* Point(CCmdTarget& object, REFIID iid, HRESULT expected = S_OK)
    {
        IConnectionPointContainer* container = nullptr;
        EXPECT_EQ(S_OK, (HRESULT)object.ExternalQueryInterface(&IID_IConnectionPointContainer,
                                                               reinterpret_cast<void**>(&container)));
        IConnectionPoint* point = nullptr;
        EXPECT_EQ(expected, container->FindConnectionPoint(iid, &point));
        container->Release();
        return point;
    }
};

TEST_F(CmdTargetTest, ClassInformationAndInterfaceIds)
{
    CEventObject withEvents;
    CEventObject withoutEvents(false);
    CNoInterfaces bare;

    IProvideClassInfo2* info = nullptr;
    ASSERT_EQ(S_OK, (HRESULT)withEvents.ExternalQueryInterface(&IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)));
    GUID guid = IID_Other;
    EXPECT_EQ(S_OK, info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid));
    EXPECT_TRUE(IsEqualGUID(guid, DIID_TestEvents));
    EXPECT_EQ(E_INVALIDARG, info->GetGUID(2, &guid));
    EXPECT_TRUE(IsEqualGUID(guid, GUID_NULL));
    EXPECT_EQ(E_POINTER, info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr));
    EXPECT_EQ(E_POINTER, info->GetClassInfo(nullptr));
    // No class id of its own: the base answers E_NOTIMPL and gives no type information.
    ITypeInfo* typeInfo = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(E_NOTIMPL, info->GetClassInfo(&typeInfo));
    EXPECT_EQ(nullptr, typeInfo);
    info->Release();

    IProvideClassInfo2* noEvents = nullptr;
    ASSERT_EQ(S_OK, (HRESULT)withoutEvents.ExternalQueryInterface(&IID_IProvideClassInfo, reinterpret_cast<void**>(&noEvents)));
    EXPECT_EQ(S_OK, noEvents->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid));
    EXPECT_TRUE(IsEqualGUID(guid, GUID_NULL));
    noEvents->Release();

    IID iid = IID_NULL;
    EXPECT_TRUE(withEvents.GetDispatchIID(&iid));
    EXPECT_TRUE(IsEqualIID(iid, DIID_TestObject));
    EXPECT_FALSE(bare.GetDispatchIID(&iid));
}

// Only the event interface finds the connection point; an object without events has none.
TEST_F(CmdTargetTest, OneConnectionPoint)
{
    CEventObject object;
    EXPECT_EQ(nullptr, Point(object, IID_Other, CONNECT_E_NOCONNECTION));
    IConnectionPoint* point = Point(object, DIID_TestEvents);
    ASSERT_NE(nullptr, point);
    IID iid = IID_NULL;
    EXPECT_EQ(S_OK, point->GetConnectionInterface(&iid));
    EXPECT_TRUE(IsEqualIID(iid, DIID_TestEvents));
    point->Release();

    CEventObject silent(false);
    EXPECT_EQ(nullptr, Point(silent, IID_NULL, CONNECT_E_NOCONNECTION));
}

// Dispatch ids from positions carry the table's depth in the high word; a fixed id stays.
TEST_F(CmdTargetTest, EventDispatchIds)
{
    CDerivedEventObject object;
    const QSEVENTENTRY* own = CDerivedEventObject::GetThisEventMap()->lpEntries;
    const QSEVENTENTRY* base = CEventObject::GetThisEventMap()->lpEntries;
    EXPECT_EQ(1, object.GetEventDispID(&own[0]));
    EXPECT_EQ(77, object.GetEventDispID(&own[1]));
    EXPECT_EQ(0x10002, object.GetEventDispID(&base[1]));
    CEventObject top;
    EXPECT_EQ(2, top.GetEventDispID(&base[1]));
    EXPECT_EQ(-1, top.GetEventDispID(&own[0]));
}

// A sink without the event is passed over (both "unknown" answers); a failing handler reaches
// the code that fires, and the sinks after it do not get the event.
TEST_F(CmdTargetTest, FiringSkipsMissingHandlersAndRethrowsFailures)
{
    CEventObject object;
    IConnectionPoint* point = Point(object, DIID_TestEvents);
    ASSERT_NE(nullptr, point);
    Sink timerOnly({2});
    Sink unknownName({2});
    unknownName.m_unknownName = true;
    Sink all({1, 2, 3});
    DWORD c1 = 0, c2 = 0, c3 = 0;
    ASSERT_EQ(S_OK, point->Advise(&timerOnly, &c1));
    ASSERT_EQ(S_OK, point->Advise(&unknownName, &c2));
    ASSERT_EQ(S_OK, point->Advise(&all, &c3));

    object.FireRow(0); // Exit
    object.FireRow(2); // Load
    object.FireEvent(2, VTS_NONE);
    EXPECT_EQ((std::vector<DISPID>{2}), timerOnly.m_calls);
    EXPECT_EQ((std::vector<DISPID>{2}), unknownName.m_calls);
    EXPECT_EQ((std::vector<DISPID>{1, 3, 2}), all.m_calls);

    timerOnly.m_fail = true;
    bool thrown = false;
    try {
        object.FireEvent(2, VTS_NONE);
    } catch (CException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(3u, all.m_calls.size());

    EXPECT_EQ(S_OK, point->Unadvise(c1));
    EXPECT_EQ(S_OK, point->Unadvise(c2));
    EXPECT_EQ(S_OK, point->Unadvise(c3));
    point->Release();
    EXPECT_EQ(0, all.m_ref);
}

} // namespace
