// Dispatch maps, interface maps and reference counting of CCmdTarget, through the test server's
// objects: from C++ through IDispatch and from the system's VBScript and JScript engines.
#include <gtest/gtest.h>

#include "KvTestServer_ids.h"
#include "ScriptHost.h"
#include "TestServer.h"

#include <string>
#include <vector>

namespace {

std::wstring text(const VARIANT& v)
{
    VARIANT s;
    VariantInit(&s);
    if (FAILED(VariantChangeType(&s, const_cast<VARIANT*>(&v), VARIANT_ALPHABOOL, VT_BSTR))) return L"<" + std::to_wstring(V_VT(&v)) + L">";
    std::wstring r(V_BSTR(&s), SysStringLen(V_BSTR(&s)));
    VariantClear(&s);
    return r;
}

class OleDispatch : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        m_nBaseline = CKvTestApp::LiveCount(); // what an engine leaked before (see the JScript case)
        m_app = new CKvTestApp; // the first reference is the test's
    }
    void TearDown() override
    {
        if (m_app) m_app->ExternalRelease();
        EXPECT_EQ(CKvTestApp::LiveCount(), m_nBaseline) << "an object of the server outlived its last reference";
        OleUninitialize();
    }
    IDispatch* app() { return m_app->GetIDispatch(FALSE); }

    // Invokes a member by name with the arguments given in order.
    HRESULT call(IDispatch* d, const wchar_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result,
                 EXCEPINFO* ei = nullptr, UINT* argErr = nullptr)
    {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR n = const_cast<LPOLESTR>(name);
        HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) return hr;
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS dp = {reversed.data(), nullptr, (UINT)reversed.size(), 0};
        if (flags & DISPATCH_PROPERTYPUT) {
            dp.rgdispidNamedArgs = &put;
            dp.cNamedArgs = 1;
        }
        if (result) VariantInit(result);
        EXCEPINFO local = {};
        hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, result, ei ? ei : &local, argErr);
        if (!ei) {
            SysFreeString(local.bstrSource);
            SysFreeString(local.bstrDescription);
            SysFreeString(local.bstrHelpFile);
        }
        return hr;
    }

    CKvTestApp* m_app = nullptr;
    LONG m_nBaseline = 0;
};

VARIANT i4(long n)
{
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = n;
    return v;
}

// A string argument; the strings live until the end of the test program.
VARIANT str(const wchar_t* s)
{
    static std::vector<BSTR> kept;
    kept.push_back(SysAllocString(s));
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = kept.back();
    return v;
}

// The dispatch map's ids (explicit and by position) are those of the type library, name by name.
TEST_F(OleDispatch, IdsOfTheMapAgreeWithTheTypeLibrary)
{
    UINT count = 0;
    ASSERT_EQ(app()->GetTypeInfoCount(&count), S_OK);
    ASSERT_EQ(count, 1u);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(app()->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
    BSTR name = nullptr;
    info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, L"IKvTestApp");
    SysFreeString(name);
    for (const wchar_t* member : {L"Name", L"Counter", L"Add", L"Join", L"Swap", L"Twice", L"Items", L"Label", L"Fail",
                                  L"FireTick", L"LiveObjects", L"Value"}) {
        LPOLESTR n = const_cast<LPOLESTR>(member);
        DISPID fromLib = 12345, fromMap = 54321;
        EXPECT_EQ(info->GetIDsOfNames(&n, 1, &fromLib), S_OK) << member;
        HRESULT hr = app()->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &fromMap);
        if (wcscmp(member, L"Value") == 0) { // the default member is reached by id, not by a name
            EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
            continue;
        }
        EXPECT_EQ(hr, S_OK) << member;
        EXPECT_EQ(fromMap, fromLib) << member;
    }
    info->Release();
    // Names match without regard to case; unknown names fail and say so in the id.
    LPOLESTR n = const_cast<LPOLESTR>(L"lIvEoBjEcTs");
    DISPID id = 0;
    EXPECT_EQ(app()->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, 11);
    n = const_cast<LPOLESTR>(L"Missing");
    EXPECT_EQ(app()->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

// Calls from C++: results, optional and by-reference arguments, properties, and the HRESULTs of
// calls that do not fit the member.
TEST_F(OleDispatch, InvokeFollowsTheMap)
{
    VARIANT r;
    ASSERT_EQ(call(app(), L"Add", DISPATCH_METHOD, {i4(2), i4(3)}, &r), S_OK);
    EXPECT_EQ(text(r), L"5");
    ASSERT_EQ(call(app(), L"Add", DISPATCH_METHOD, {i4(2)}, &r), S_OK); // B left out
    EXPECT_EQ(text(r), L"12");
    ASSERT_EQ(call(app(), L"add", DISPATCH_METHOD, {str(L"7"), str(L"1")}, &r), S_OK); // coerced to VTS_I4
    EXPECT_EQ(text(r), L"8");

    // By reference: the caller's variable changes.
    long n = 21;
    VARIANT ref;
    V_VT(&ref) = VT_BYREF | VT_I4;
    V_I4REF(&ref) = &n;
    ASSERT_EQ(call(app(), L"Twice", DISPATCH_METHOD, {ref}, nullptr), S_OK);
    EXPECT_EQ(n, 42);

    // Member properties (one telling of its puts), property put and the default member (DISPID_VALUE).
    ASSERT_EQ(call(app(), L"Name", DISPATCH_PROPERTYPUT, {str(L"Renamed")}, nullptr), S_OK);
    EXPECT_EQ(m_app->m_strName, L"Renamed");
    ASSERT_EQ(call(app(), L"Counter", DISPATCH_PROPERTYPUT, {str(L"17")}, nullptr), S_OK);
    EXPECT_EQ(m_app->m_nCounter, 17);
    EXPECT_EQ(m_app->m_nCounterChanges, 1);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VariantInit(&r);
    ASSERT_EQ(app()->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr), S_OK);
    EXPECT_EQ(text(r), L"Renamed");
    VariantClear(&r);

    // Parameterised property.
    ASSERT_EQ(call(app(), L"Label", DISPATCH_PROPERTYPUT, {i4(2), str(L"two")}, nullptr), S_OK);
    ASSERT_EQ(call(app(), L"Label", DISPATCH_PROPERTYGET, {i4(2)}, &r), S_OK);
    EXPECT_EQ(text(r), L"two");
    VariantClear(&r);

    struct Case {
        const wchar_t* name;
        WORD flags;
        std::vector<VARIANT> args;
        HRESULT expected;
    };
    const Case cases[] = {
        {L"Add", DISPATCH_METHOD, {i4(1), i4(2), i4(3)}, DISP_E_BADPARAMCOUNT},
        {L"Add", DISPATCH_METHOD, {}, DISP_E_PARAMNOTOPTIONAL},       // A is not optional
        {L"Add", DISPATCH_METHOD, {str(L"x")}, DISP_E_TYPEMISMATCH},   // not a number
        {L"Add", DISPATCH_PROPERTYPUT, {i4(1)}, DISP_E_MEMBERNOTFOUND}, // a method takes no put
        {L"LiveObjects", DISPATCH_PROPERTYPUT, {i4(1)}, DISP_E_EXCEPTION}, // read-only
        {L"Label", DISPATCH_PROPERTYGET, {i4(7)}, DISP_E_EXCEPTION},    // raised by the member
    };
    for (const Case& c : cases) {
        UINT argErr = 99;
        EXPECT_EQ(call(app(), c.name, c.flags, c.args, &r, nullptr, &argErr), c.expected) << c.name;
        VariantClear(&r);
        if (c.expected == DISP_E_TYPEMISMATCH) {
            EXPECT_EQ(argErr, 0u);
        }
    }
    VariantInit(&r);
    EXPECT_EQ(app()->Invoke(4711, IID_NULL, 0, DISPATCH_METHOD, &none, &r, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

// A dispatch exception reaches the caller in EXCEPINFO: code and description.
TEST_F(OleDispatch, DispatchExceptionFillsExcepInfo)
{
    EXCEPINFO ei = {};
    ASSERT_EQ(call(app(), L"Fail", DISPATCH_METHOD, {i4(1234), str(L"Broken on purpose")}, nullptr, &ei), DISP_E_EXCEPTION);
    EXPECT_EQ(ei.wCode, 1234);
    EXPECT_EQ(ei.scode, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 1234));
    EXPECT_STREQ(ei.bstrDescription, L"Broken on purpose");
    EXPECT_NE(ei.bstrSource, nullptr);
    SysFreeString(ei.bstrSource);
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrHelpFile);
}

// One COM identity: every interface of the object answers the same IUnknown, and the counts
// reach the object, which goes at its last release.
TEST_F(OleDispatch, InterfaceMapAndReferenceCounts)
{
    IUnknown* unknown = nullptr;
    IDispatch* byDiid = nullptr;
    ASSERT_EQ(app()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    ASSERT_EQ(unknown->QueryInterface(DIID_IKvTestApp, reinterpret_cast<void**>(&byDiid)), S_OK);
    EXPECT_EQ(byDiid, app());
    IUnknown* again = nullptr;
    ASSERT_EQ(byDiid->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, unknown);
    IPersist* none = reinterpret_cast<IPersist*>(1);
    EXPECT_EQ(unknown->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(m_app->m_dwRef, 4);
    EXPECT_EQ(CCmdTarget::FromIDispatch(byDiid), m_app);
    again->Release();
    byDiid->Release();
    unknown->Release();

    // The collection keeps its enumerator's collection alive, and everything goes with the app.
    VARIANT items;
    ASSERT_EQ(call(app(), L"Items", DISPATCH_PROPERTYGET, {}, &items), S_OK);
    ASSERT_EQ(V_VT(&items), VT_DISPATCH);
    VARIANT e;
    ASSERT_EQ(call(V_DISPATCH(&items), L"_NewEnum", DISPATCH_PROPERTYGET, {}, &e), S_OK);
    ASSERT_EQ(V_VT(&e), VT_UNKNOWN);
    EXPECT_EQ(CKvTestApp::LiveCount(), m_nBaseline + 3);
    VariantClear(&items);
    IEnumVARIANT* en = nullptr;
    ASSERT_EQ(V_UNKNOWN(&e)->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&en)), S_OK);
    VariantClear(&e);
    m_app->ExternalRelease();
    m_app = nullptr;
    EXPECT_EQ(CKvTestApp::LiveCount(), m_nBaseline + 2); // the enumerator holds the collection
    en->Release();
    EXPECT_EQ(CKvTestApp::LiveCount(), m_nBaseline);
}

// Aggregated: the object's interfaces answer for the outer object (identity and counts), its inner
// unknown alone for itself, and the outer object's release of the inner one ends it.
TEST_F(OleDispatch, AggregatedObjectDefersToTheOuterUnknown)
{
    struct Outer : IUnknown {
        LONG ref = 1;
        IUnknown* inner = nullptr;
        STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
        {
            if (IsEqualIID(iid, IID_IUnknown)) {
                *ppv = this;
                AddRef();
                return S_OK;
            }
            return inner->QueryInterface(iid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ++ref; }
        STDMETHODIMP_(ULONG) Release() override { return --ref; }
    } outer;
    auto* aggregated = new CKvTestApp;
    aggregated->m_pOuterUnknown = &outer;
    outer.inner = aggregated->GetInterface(&IID_IUnknown); // holds the object's first reference

    IDispatch* d = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)), S_OK);
    EXPECT_EQ(outer.ref, 2);
    EXPECT_EQ(aggregated->m_dwRef, 1);
    IUnknown* identity = nullptr;
    ASSERT_EQ(d->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, &outer);
    EXPECT_EQ(aggregated->GetControllingUnknown(), &outer);
    identity->Release();
    d->Release();
    EXPECT_EQ(outer.ref, 1);
    EXPECT_EQ(CKvTestApp::LiveCount(), m_nBaseline + 2);
    outer.inner->Release();
    EXPECT_EQ(CKvTestApp::LiveCount(), m_nBaseline + 1);
}

// An object whose OnFinalRelease keeps it (the program's application object) is released again
// after it is handed out again.
TEST_F(OleDispatch, OnFinalReleaseDecidesTheEnd)
{
    struct Kept : CCmdTarget {
        int finals = 0;
        void OnFinalRelease() override { finals++; }
    } kept;
    kept.EnableAutomation();
    kept.ExternalRelease();
    EXPECT_EQ(kept.finals, 1);
    kept.GetIDispatch(TRUE)->Release();
    EXPECT_EQ(kept.finals, 2);
    EXPECT_EQ(kept.m_dwRef, 0);
}

// A foreign IDispatch is not taken for one of ours.
TEST_F(OleDispatch, FromIDispatchKnowsOnlyOurs)
{
    ScriptHost host(L"JScript");
    ASSERT_TRUE(host.ok());
    ASSERT_EQ(host.run(L"var x = 1;"), S_OK);
    IDispatch* script = host.scriptDispatch();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(CCmdTarget::FromIDispatch(script), nullptr);
    script->Release();
    EXPECT_EQ(CCmdTarget::FromIDispatch(nullptr), nullptr);
}

struct ScriptCase {
    const wchar_t* language;
    const wchar_t* statements; // run first (may be empty)
    const wchar_t* expression; // then evaluated
    const wchar_t* expected;
    LONG leaked = 0; // objects the engine keeps after it closed
};

// Scripts use the object through its dispatch map: methods, optional and by-reference arguments,
// properties, the default member, a parameterised property and For Each over the collection.
TEST_F(OleDispatch, ScriptsCallTheObject)
{
    const ScriptCase cases[] = {
        {L"VBScript", L"", L"App.Add(1, 2)", L"3"},
        {L"VBScript", L"", L"App.Add(5)", L"15"},
        {L"VBScript", L"", L"App.Join(\"a\", \"-\") & \"|\" & App.Join(\"b\")", L"a-Korvane test|b,Korvane test"},
        {L"VBScript", L"App.Name = \"Other\"", L"App & \"|\" & App.Name", L"Other|Other"},
        {L"VBScript", L"n = 4 : App.Twice n", L"n", L"8"},
        {L"VBScript", L"a = 1 : b = \"x\" : App.Swap a, b", L"a & \"|\" & b", L"x|1"},
        {L"VBScript", L"App.Label(1) = \"one\"", L"App.Label(1)", L"one"},
        {L"VBScript", L"App.Counter = App.Counter + 3", L"App.Counter", L"3"},
        {L"VBScript",
         L"App.Items.Add 1 : App.Items.Add \"two\" : s = \"\" : For Each v In App.Items : s = s & v & \";\" : Next",
         L"s & App.Items.Count & App.Items(2)", L"1;two;2two"},
        {L"JScript", L"", L"App.Add(1, 2)", L"3"},
        {L"JScript", L"", L"App.Add(5)", L"15"},
        {L"JScript", L"App.Name = 'J';", L"App.Join('a', '+')", L"a+J"},
        {L"JScript", L"App.Label(0) = 'zero';", L"App.Label(0)", L"zero"},
        {L"JScript",
         L"App.Items.Add(3); App.Items.Add('four'); var s = '';"
         L"for (var e = new Enumerator(App.Items); !e.atEnd(); e.moveNext()) s += e.item() + ';';",
         L"s", L"3;four;",
         2}, // Wine's JScript Enumerator never releases its IEnumVARIANT: the enumerator and its collection stay
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(std::wstring(c.language) + L": " + c.statements + L" / " + c.expression);
        {
        struct Fresh { // released however the case ends
            CKvTestApp* app = new CKvTestApp;
            ~Fresh() { app->ExternalRelease(); }
        } fresh;
        {
            ScriptHost host(c.language);
            ASSERT_TRUE(host.ok());
            ASSERT_EQ(host.addItem(L"App", fresh.app->GetIDispatch(FALSE), false), S_OK);
            ASSERT_EQ(host.run(c.statements), S_OK) << host.lastError().description;
            VARIANT r;
            ASSERT_EQ(host.eval(c.expression, &r), S_OK) << host.lastError().description;
            EXPECT_EQ(text(r), c.expected);
            VariantClear(&r);
        }
    }
        EXPECT_EQ(CKvTestApp::LiveCount(), m_nBaseline + 1 + c.leaked) << "the script kept a reference"; // + the fixture's app
        m_nBaseline += c.leaked;
    }
}

// A dispatch exception shows in the script's error object with its number and description, and an
// unhandled one reaches the host.
TEST_F(OleDispatch, ScriptsSeeDispatchExceptions)
{
    const ScriptCase cases[] = {
        {L"VBScript", L"On Error Resume Next : App.Fail 1234, \"Broken\" : r = Err.Number & \"|\" & Err.Description",
         L"r", L"1234|Broken"},
        {L"JScript", L"var r; try { App.Fail(1234, 'Broken'); } catch (e) { r = (e.number & 0xFFFF) + '|' + e.description; }",
         L"r", L"1234|Broken"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.language);
        ScriptHost host(c.language);
        ASSERT_TRUE(host.ok());
        ASSERT_EQ(host.addItem(L"App", app(), false), S_OK);
        ASSERT_EQ(host.run(c.statements), S_OK) << host.lastError().description;
        VARIANT r;
        ASSERT_EQ(host.eval(c.expression, &r), S_OK);
        EXPECT_EQ(text(r), c.expected);
        VariantClear(&r);
    }
    ScriptHost host(L"VBScript");
    ASSERT_EQ(host.addItem(L"App", app(), false), S_OK);
    EXPECT_FALSE(SUCCEEDED(host.run(L"App.Fail 77, \"Boom\"")));
    EXPECT_TRUE(host.lastError().reported);
    EXPECT_EQ(host.lastError().description, L"Boom");
}

// The application lock: the last unlock ends a server the user does not control, and only that.
TEST_F(OleDispatch, LastUnlockEndsAnUncontrolledServer)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    EXPECT_FALSE(AfxOleCanExitApp()); // the fixture's app holds a lock
    AfxOleLockApp();
    AfxOleUnlockApp();
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

    ASSERT_TRUE(AfxOleGetUserCtrl());
    AfxOleSetUserCtrl(FALSE);
    m_app->ExternalRelease(); // the last object: its lock goes
    m_app = nullptr;
    EXPECT_TRUE(AfxOleCanExitApp());
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    AfxOleSetUserCtrl(TRUE);
}

} // namespace
