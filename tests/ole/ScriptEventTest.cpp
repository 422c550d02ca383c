// The test server's class information and its events as the system's script engines receive them:
// VBScript's Sub App_Event and JScript's function App::Event, fired through the connection point
// from C++ and from the script itself, and what is left of the handlers once an engine closes.
#include <gtest/gtest.h>

#include "ScriptHost.h"
#include "TestServer.h"
#include "VariantText.h"

#include <string>
#include <vector>

#include "KvTestServer_ids.h"

namespace {

// The test script host with the event binding a product host does: calls into the engine run in a
// binding scope (JScript binds its handlers through the item then); for VBScript, after the
// engine's start, a source item whose connection point gained no connection from the engine
// (Wine's VBScript does not connect them) gets the script's item_Event procedures connected by the
// host; close unbinds all before the engine closes.
class EventHost {
public:
    explicit EventHost(const wchar_t* language)
        : m_host(language), m_bProcedures(std::wstring(language) == L"VBScript")
    {
    }
    ~EventHost() { close(); }

    bool ok() const { return m_host.ok(); }
    HRESULT addSource(const wchar_t* name, IDispatch* object)
    {
        m_sources.push_back({name, object});
        return m_host.addItem(name, object, true);
    }
    HRESULT run(const std::wstring& text)
    {
        std::vector<size_t> before;
        if (!m_started && m_bProcedures)
            for (const Source& s : m_sources) before.push_back(connectionCount(s.object));
        HRESULT hr;
        {
            KvScriptBindings::Scope scope(m_bindings);
            hr = m_host.run(text);
        }
        if (m_started || FAILED(hr)) return hr;
        m_started = true;
        if (!m_bProcedures) return hr;
        IDispatch* script = m_host.scriptDispatch();
        for (size_t i = 0; i < m_sources.size() && script; i++) {
            if (connectionCount(m_sources[i].object) == before[i]) {
                EXPECT_EQ(S_OK, m_bindings.ConnectProcedures(script, m_sources[i].name.c_str(), m_sources[i].object));
            }
        }
        if (script) script->Release();
        return hr;
    }
    std::wstring eval(const std::wstring& expression)
    {
        VARIANT v;
        KvScriptBindings::Scope scope(m_bindings);
        if (FAILED(m_host.eval(expression, &v))) return L"<failed>";
        std::wstring r = kvtest::variantText(v);
        VariantClear(&v);
        return r;
    }
    void close()
    {
        m_bindings.UnbindAll();
        m_host.close();
    }
    const ScriptError& lastError() const { return m_host.lastError(); }
    KvScriptBindings& bindings() { return m_bindings; }

    // Sinks connected to the object's default source interface now.
    static size_t connectionCount(IDispatch* object)
    {
        IProvideClassInfo2* pci = nullptr;
        IConnectionPointContainer* cpc = nullptr;
        IConnectionPoint* point = nullptr;
        IEnumConnections* e = nullptr;
        GUID iid = GUID_NULL;
        size_t n = 0;
        if (SUCCEEDED(object->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&pci))) &&
            SUCCEEDED(pci->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &iid)) &&
            SUCCEEDED(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc))) &&
            SUCCEEDED(cpc->FindConnectionPoint(iid, &point)) && SUCCEEDED(point->EnumConnections(&e))) {
            CONNECTDATA cd;
            while (e->Next(1, &cd, nullptr) == S_OK) {
                cd.pUnk->Release();
                n++;
            }
        }
        for (IUnknown* u : std::initializer_list<IUnknown*>{e, point, cpc, pci})
            if (u) u->Release();
        return n;
    }

private:
    struct Source {
        std::wstring name;
        IDispatch* object;
    };
    ScriptHost m_host;
    KvScriptBindings m_bindings;
    std::vector<Source> m_sources;
    bool m_bProcedures; // the engine's Sub item_Event procedures, connected by the host
    bool m_started = false;
};

class OleEvents : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        m_nBaseline = CKvTestApp::LiveCount(); // objects an engine leaked in an earlier test
        m_app = new CKvTestApp;
    }
    void TearDown() override
    {
        if (m_app) m_app->ExternalRelease();
        EXPECT_EQ(CKvTestApp::LiveCount(), m_nBaseline) << "an object of the server outlived its last reference";
        OleUninitialize();
    }
    IDispatch* app() { return m_app->GetIDispatch(FALSE); }

    // App.FireTick(count) from C++; the failure's description goes to *description.
    HRESULT fireTick(long count, std::wstring* description = nullptr)
    {
        VARIANT arg;
        V_VT(&arg) = VT_I4;
        V_I4(&arg) = count;
        DISPPARAMS dp = {&arg, nullptr, 1, 0};
        EXCEPINFO ei = {};
        UINT argErr = 0;
        HRESULT hr = app()->Invoke(10, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, nullptr, &ei, &argErr);
        if (description && ei.bstrDescription) *description = ei.bstrDescription;
        SysFreeString(ei.bstrSource);
        SysFreeString(ei.bstrDescription);
        SysFreeString(ei.bstrHelpFile);
        return hr;
    }

    CKvTestApp* m_app = nullptr;
    LONG m_nBaseline = 0;
};

template <class I>
I* query(IUnknown* object, REFIID iid)
{
    I* p = nullptr;
    EXPECT_EQ(S_OK, object->QueryInterface(iid, reinterpret_cast<void**>(&p)));
    return p;
}

GUID typeGuid(ITypeInfo* info, TYPEKIND* kind = nullptr)
{
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return GUID_NULL;
    GUID g = attr->guid;
    if (kind) *kind = attr->typekind;
    info->ReleaseTypeAttr(attr);
    return g;
}

// The collection with the class information of its coclass, which has no source interface.
class CItemsWithClassInfo : public CKvTestItems {
public:
    CProvideClassInfoPart m_xProvideClassInfo{this, CLSID_KvTestItems};
    DECLARE_INTERFACE_MAP()
};

BEGIN_INTERFACE_MAP(CItemsWithClassInfo, CKvTestItems)
    INTERFACE_PART(CItemsWithClassInfo, IID_IProvideClassInfo2, ProvideClassInfo)
    INTERFACE_PART(CItemsWithClassInfo, IID_IProvideMultipleClassInfo, ProvideClassInfo)
END_INTERFACE_MAP()

// A class whose type library cannot be had: the class information says so.
class CNoTypeLib : public CCmdTarget {
public:
    CNoTypeLib() { EnableAutomation(); }
    CProvideClassInfoPart m_xProvideClassInfo{this, CLSID_KvTestApp};
    DECLARE_INTERFACE_MAP()
};

BEGIN_INTERFACE_MAP(CNoTypeLib, CCmdTarget)
    INTERFACE_PART(CNoTypeLib, IID_IProvideMultipleClassInfo, ProvideClassInfo)
END_INTERFACE_MAP()

// The three class-information interfaces answer from the type library: the coclass, its default
// and source interfaces; an object without events gets the null id; failures are not hidden.
TEST_F(OleEvents, ClassInfoComesFromTheTypeLibrary)
{
    auto* pci = query<IProvideClassInfo>(app(), IID_IProvideClassInfo);
    ITypeInfo* coclass = nullptr;
    ASSERT_EQ(S_OK, pci->GetClassInfo(&coclass));
    TYPEKIND kind = TKIND_MAX;
    EXPECT_EQ(CLSID_KvTestApp, typeGuid(coclass, &kind));
    EXPECT_EQ(TKIND_COCLASS, kind);
    coclass->Release();
    EXPECT_EQ(E_POINTER, pci->GetClassInfo(nullptr));
    pci->Release();

    auto* items = new CItemsWithClassInfo;
    struct {
        IUnknown* object;
        DWORD kind;
        HRESULT hr;
        GUID expected;
    } cases[] = {
        {app(), GUIDKIND_DEFAULT_SOURCE_DISP_IID, S_OK, DIID_IKvTestAppEvents},
        {app(), 2, E_INVALIDARG, GUID_NULL},
        {&items->m_xProvideClassInfo, GUIDKIND_DEFAULT_SOURCE_DISP_IID, S_OK, GUID_NULL},
    };
    for (const auto& c : cases) {
        auto* pci2 = query<IProvideClassInfo2>(c.object, IID_IProvideClassInfo2);
        GUID g = IID_IUnknown;
        EXPECT_EQ(c.hr, pci2->GetGUID(c.kind, &g)) << c.kind;
        EXPECT_EQ(c.expected, g) << c.kind;
        EXPECT_EQ(E_POINTER, pci2->GetGUID(c.kind, nullptr));
        pci2->Release();
    }

    auto* multi = query<IProvideMultipleClassInfo>(app(), IID_IProvideMultipleClassInfo);
    ULONG count = 0;
    EXPECT_EQ(S_OK, multi->GetMultiTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    DWORD tiFlags = 7;
    ULONG reserved = 7;
    IID primary = GUID_NULL, source = GUID_NULL;
    const DWORD all = MULTICLASSINFO_GETTYPEINFO | MULTICLASSINFO_GETNUMRESERVEDDISPIDS | MULTICLASSINFO_GETIIDPRIMARY |
                      MULTICLASSINFO_GETIIDSOURCE;
    ASSERT_EQ(S_OK, multi->GetInfoOfIndex(0, all, &coclass, &tiFlags, &reserved, &primary, &source));
    EXPECT_EQ(CLSID_KvTestApp, typeGuid(coclass));
    coclass->Release();
    EXPECT_EQ(0u, tiFlags);
    EXPECT_EQ(0u, reserved);
    EXPECT_EQ(DIID_IKvTestApp, primary);
    EXPECT_EQ(DIID_IKvTestAppEvents, source);
    ASSERT_EQ(S_OK, multi->GetInfoOfIndex(0, MULTICLASSINFO_GETTYPEINFO, &coclass, nullptr, nullptr, nullptr, nullptr));
    coclass->Release();
    EXPECT_EQ(E_INVALIDARG, multi->GetInfoOfIndex(1, MULTICLASSINFO_GETIIDSOURCE, nullptr, nullptr, nullptr, nullptr, &source));
    EXPECT_EQ(E_POINTER, multi->GetInfoOfIndex(0, MULTICLASSINFO_GETIIDSOURCE, nullptr, nullptr, nullptr, nullptr, nullptr));
    multi->Release();
    items->ExternalRelease();

    auto* none = new CNoTypeLib;
    multi = query<IProvideMultipleClassInfo>(none->GetIDispatch(FALSE), IID_IProvideMultipleClassInfo);
    GUID g = IID_IUnknown;
    EXPECT_TRUE(FAILED(multi->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &g)));
    EXPECT_EQ(GUID_NULL, g);
    coclass = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_TRUE(FAILED(multi->GetInfoOfIndex(0, MULTICLASSINFO_GETTYPEINFO, &coclass, &tiFlags, nullptr, nullptr, nullptr)));
    EXPECT_EQ(nullptr, coclass);
    multi->Release();
    none->ExternalRelease();
}

struct LanguageCase {
    const wchar_t* language;
    const wchar_t* handlers; // App's Tick and Done handlers appending to log
    const wchar_t* tickOnly; // a second script with a Tick handler only, appending to log2
    const wchar_t* fireFromScript;
    const wchar_t* failingTick; // a Tick handler that raises "bad tick"
};

const LanguageCase kLanguages[] = {
    {L"VBScript",
     L"Dim log\nSub App_Tick(n)\n log = log & \"tick\" & n & \";\"\nEnd Sub\n"
     L"Sub App_Done()\n log = log & \"done;\"\nEnd Sub\n",
     L"Dim log2\nSub App_Tick(n)\n log2 = log2 & \"tick\" & n & \";\"\nEnd Sub\n",
     L"App.FireTick 4\n",
     L"Sub App_Tick(n)\n Err.Raise 1005, \"handler\", \"bad tick\"\nEnd Sub\n"},
    {L"JScript",
     L"var log = '';\nfunction App::Tick(n) { log += 'tick' + n + ';'; }\nfunction App::Done() { log += 'done;'; }\n",
     L"var log2 = '';\nfunction App::Tick(n) { log2 += 'tick' + n + ';'; }\n",
     L"App.FireTick(4);\n",
     L"function App::Tick(n) { throw new Error(1005, 'bad tick'); }\n"},
};

// Events reach the handlers of every engine that holds the object, fired from C++ and from a
// script; an engine without a handler for an event is passed over.
TEST_F(OleEvents, ScriptHandlersReceiveEvents)
{
    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(testing::Message() << c.language);
        EventHost host(c.language), other(c.language);
        ASSERT_TRUE(host.ok() && other.ok());
        ASSERT_EQ(S_OK, host.addSource(L"App", app()));
        ASSERT_EQ(S_OK, other.addSource(L"App", app()));
        ASSERT_EQ(S_OK, host.run(c.handlers)) << host.lastError().description;
        ASSERT_EQ(S_OK, other.run(c.tickOnly)) << other.lastError().description;

        EXPECT_EQ(S_OK, fireTick(3));
        EXPECT_EQ(L"tick3;done;", host.eval(L"log"));
        EXPECT_EQ(L"tick3;", other.eval(L"log2"));
        EXPECT_EQ(S_OK, host.run(c.fireFromScript)) << host.lastError().description;
        EXPECT_EQ(L"tick3;done;tick4;done;", host.eval(L"log"));
        EXPECT_EQ(L"tick3;tick4;", other.eval(L"log2"));
    }
}

// A handler's error stops the firing and reaches the code that fired the event; the engine reports
// the script error itself to its own host.
TEST_F(OleEvents, HandlerErrorReachesTheFirer)
{
    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(testing::Message() << c.language);
        EventHost failing(c.language), later(c.language);
        ASSERT_EQ(S_OK, failing.addSource(L"App", app()));
        ASSERT_EQ(S_OK, failing.run(c.failingTick)) << failing.lastError().description;
        ASSERT_EQ(S_OK, later.addSource(L"App", app()));
        ASSERT_EQ(S_OK, later.run(c.handlers)) << later.lastError().description;
        EXPECT_EQ(DISP_E_EXCEPTION, fireTick(5));
        EXPECT_TRUE(failing.lastError().reported);
        EXPECT_NE(std::wstring::npos, failing.lastError().description.find(L"bad tick")) << failing.lastError().description;
        EXPECT_EQ(L"", later.eval(L"log")); // the firing stopped at the failing sink
    }
}

// Closing a host unbinds its handlers before the engine closes: the object keeps no sink of a
// closed engine, later events fire cleanly to the engines still open, and the object is destroyed
// once the last client lets it go.
TEST_F(OleEvents, ClosingAnEngineUnbindsItsHandlers)
{
    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(testing::Message() << c.language);
        EventHost open(c.language);
        ASSERT_EQ(S_OK, open.addSource(L"App", app()));
        ASSERT_EQ(S_OK, open.run(c.tickOnly)) << open.lastError().description;
        {
            EventHost closing(c.language);
            ASSERT_EQ(S_OK, closing.addSource(L"App", app()));
            ASSERT_EQ(S_OK, closing.run(c.handlers)) << closing.lastError().description;
            EXPECT_EQ(c.language == std::wstring(L"JScript") ? 2 : 1, closing.bindings().GetCount());
            EXPECT_EQ(1 + (size_t)closing.bindings().GetCount(), EventHost::connectionCount(app()));
            closing.close();
            EXPECT_EQ(0, closing.bindings().GetCount());
        }
        EXPECT_EQ(1u, EventHost::connectionCount(app()));
        EXPECT_EQ(S_OK, fireTick(6));
        EXPECT_EQ(L"tick6;", open.eval(L"log2"));
        open.close();
        EXPECT_EQ(0u, EventHost::connectionCount(app()));
    }
    // The engines let the object go: the fixture's release is the last one.
    EXPECT_EQ(m_nBaseline + 1, CKvTestApp::LiveCount());
}

} // namespace
