// The script engine host over Wine's VBScript and JScript engines: creation, named items, running
// and its states, error reports through the owner's callback, debug documents, type libraries
// named in the script text.
#include "QSDebugApplication.h"
#include "QSEngine.h"
#include "QSJScriptFormater.h"
#include "QSVBScriptFormater.h"
#include "ScriptTestSupport.h"

using namespace scripttest;

namespace {

class EngineHost : public OleTest {
};

// A host of the language with its formatter (and so its case rule for named items).
struct LanguageHost {
    explicit LanguageHost(bool jscript)
    {
        if (jscript) formatter = new CQSJScriptFormater;
        else formatter = new CQSVBScriptFormater;
        engine.SetFormatter(formatter);
    }
    ~LanguageHost()
    {
        engine.DestroyEngine();
        delete formatter;
    }
    HRESULT create() { return engine.CreateEngine(formatter->IsCaseSensitive() ? L"JScript" : L"VBScript", nullptr, nullptr, nullptr, FALSE); }
    CQSFormater* formatter;
    CQSEngine engine;
};

TEST_F(EngineHost, CreatesEnginesByProgIdAndClassId)
{
    CLSID vbs;
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"VBScript", &vbs));
    wchar_t braces[40];
    StringFromGUID2(vbs, braces, 40);
    const struct {
        const wchar_t* language;
        HRESULT expected;
    } cases[] = {{L"VBScript", S_OK}, {L"JScript", S_OK}, {braces, S_OK}, {L"NoSuch.Language", CO_E_CLASSSTRING}};
    for (const auto& c : cases) {
        CQSEngine engine;
        EXPECT_EQ(c.expected, engine.CreateEngine(c.language, nullptr, nullptr, nullptr, FALSE)) << CW2A(c.language).operator LPSTR();
        EXPECT_EQ(SUCCEEDED(c.expected), engine.IsCreated() != FALSE);
        if (SUCCEEDED(c.expected)) {
            EXPECT_EQ(CString(L"Untitled"), engine.GetDocumentName());
            EXPECT_EQ(CString(L"Untitled"), engine.GetLongName());
        }
    }
    // The kept class id re-creates the same engine.
    CQSEngine engine;
    ASSERT_EQ(S_OK, engine.CreateEngine(vbs, nullptr, L"Doc", nullptr, FALSE));
    EXPECT_EQ(CString(L"Doc"), engine.GetLongName());
    ASSERT_EQ(S_OK, engine.ResetEngine());
    EXPECT_TRUE(IsEqualCLSID(vbs, engine.GetEngineClsid()));
    EXPECT_EQ(CString(L"Doc"), engine.GetDocumentName());
    EXPECT_EQ(S_OK, engine.AddScriptText(L"x = 1", nullptr, nullptr, FALSE));
}

TEST_F(EngineHost, OperationsWithoutAnEngineAnswerUnexpected)
{
    CQSEngine engine;
    EXPECT_EQ(E_FAIL, engine.Create(nullptr, nullptr, nullptr, FALSE)) << "the base class has no language";
    IDispatch* disp = nullptr;
    EXPECT_EQ(E_UNEXPECTED, engine.AddScriptText(L"x = 1", nullptr, nullptr, TRUE));
    EXPECT_EQ(E_UNEXPECTED, engine.Run(TRUE));
    EXPECT_EQ(E_UNEXPECTED, engine.Stop());
    EXPECT_EQ(E_UNEXPECTED, engine.Pause());
    EXPECT_EQ(E_UNEXPECTED, engine.Resume());
    EXPECT_EQ(E_UNEXPECTED, engine.SetScriptState(SCRIPTSTATE_CONNECTED));
    EXPECT_EQ(E_UNEXPECTED, engine.GetScriptDispatch(nullptr, &disp));
    EXPECT_EQ(E_UNEXPECTED, engine.AddTypeLib(GUID_NULL, 1, 0));
    EXPECT_EQ(E_UNEXPECTED, engine.AddNamedItemsToEngine());
    EXPECT_EQ(E_UNEXPECTED, engine.SetBreakpointAtLine(0, TRUE, 0));
}

TEST_F(EngineHost, NamedItemsFollowTheLanguagesCaseRule)
{
    for (bool jscript : {false, true}) {
        LanguageHost host(jscript);
        CRecorder upper, lower;
        ASSERT_TRUE(host.engine.AddNamedItem(L"App", &upper, SCRIPTITEM_ISVISIBLE, FALSE, TRUE));
        ASSERT_TRUE(host.engine.AddNamedItem(L"app", &lower, SCRIPTITEM_ISVISIBLE, FALSE, TRUE));
        CQSNAMEDITEMINFOArray items;
        host.engine.GetNamedItems(items);
        EXPECT_EQ(jscript ? 2 : 1, (int)items.GetSize()) << (jscript ? "JScript" : "VBScript");
        const QSNAMEDITEMINFO* found = host.engine.FindNamedItem(L"APP");
        if (jscript) EXPECT_EQ(nullptr, found);
        else ASSERT_TRUE(found && found->pUnknown == lower.GetIDispatch(FALSE)) << "the second replaces the first";
        // The records hold references while they live.
        EXPECT_EQ(jscript ? 3 : 1, (int)upper.m_dwRef);
        host.engine.RemoveAllNamedItems();
        items.RemoveAll();
        EXPECT_EQ(1, (int)upper.m_dwRef);
        EXPECT_EQ(1, (int)lower.m_dwRef);
    }
    // A target without automation offers nothing and stores nothing.
    CQSEngine engine;
    CCmdTarget plain;
    EXPECT_FALSE(engine.AddNamedItem(L"Plain", &plain, SCRIPTITEM_ISVISIBLE, FALSE, FALSE));
    CQSNAMEDITEMINFOArray items;
    engine.GetNamedItems(items);
    EXPECT_EQ(0, (int)items.GetSize());
}

TEST_F(EngineHost, ItemLookupsAnswerTheEngine)
{
    CQSEngine engine;
    CRecorder recorder;
    engine.AddNamedItem(L"Rec", &recorder, SCRIPTITEM_ISVISIBLE, FALSE, FALSE);
    IUnknown* unk = nullptr;
    ITypeInfo* info = nullptr;
    EXPECT_EQ(E_UNEXPECTED, engine.GetItemInfo(L"Other", SCRIPTINFO_IUNKNOWN, &unk, &info));
    EXPECT_EQ(E_INVALIDARG, engine.GetItemInfo(L"Rec", SCRIPTINFO_ITYPEINFO, &unk, nullptr));
    ASSERT_EQ(S_OK, engine.GetItemInfo(L"REC", SCRIPTINFO_IUNKNOWN, &unk, &info));
    EXPECT_EQ(recorder.GetIDispatch(FALSE), unk);
    EXPECT_EQ(nullptr, info);
    unk->Release();
    // The recorder has no class information: the query's failure comes back.
    EXPECT_EQ(E_NOINTERFACE, engine.GetItemInfo(L"Rec", SCRIPTINFO_IUNKNOWN | SCRIPTINFO_ITYPEINFO, &unk, &info));
    EXPECT_EQ(nullptr, unk);
    EXPECT_EQ(1, (int)recorder.m_dwRef);
}

TEST_F(EngineHost, RunsScriptsThatUseNamedItemsAndCallsProceduresByName)
{
    for (bool jscript : {false, true}) {
        LanguageHost host(jscript);
        CRecorder recorder;
        ASSERT_EQ(S_OK, host.create());
        host.engine.AddNamedItem(L"Rec", &recorder, SCRIPTITEM_ISVISIBLE, FALSE, TRUE);
        const wchar_t* code = jscript ? L"Rec.Note('start'); function Twice(n) { return n * 2; }"
                                      : L"Rec.Note \"start\"\r\nFunction Twice(n)\r\n  Twice = n * 2\r\nEnd Function\r\n";
        ASSERT_EQ(S_OK, host.engine.AddScriptText(code, nullptr, nullptr, TRUE));
        ASSERT_EQ(S_OK, host.engine.Run(FALSE));
        EXPECT_EQ(SCRIPTSTATE_CONNECTED, host.engine.GetScriptStateValue());
        EXPECT_EQ(std::vector<std::wstring>{L"start"}, recorder.m_notes);
        IDispatch* global = nullptr;
        ASSERT_EQ(S_OK, host.engine.GetScriptDispatch(nullptr, &global));
        LPOLESTR name = const_cast<LPOLESTR>(L"Twice");
        DISPID id = 0;
        ASSERT_EQ(S_OK, global->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
        VARIANT arg, result;
        VariantInit(&result);
        V_VT(&arg) = VT_I4;
        V_I4(&arg) = 21;
        DISPPARAMS params = {&arg, nullptr, 1, 0};
        ASSERT_EQ(S_OK, global->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
        VariantChangeType(&result, &result, 0, VT_I4);
        EXPECT_EQ(42, V_I4(&result));
        global->Release();
    }
}

TEST_F(EngineHost, PauseResumeAndStopGoByTheReportedState)
{
    LanguageHost host(true);
    NotifyLog log;
    log.attach(host.engine);
    ASSERT_EQ(S_OK, host.create());
    EXPECT_EQ(E_UNEXPECTED, host.engine.Pause()) << "not connected yet";
    EXPECT_EQ(E_UNEXPECTED, host.engine.Resume());
    ASSERT_EQ(S_OK, host.engine.AddScriptText(L"var n = 1;", nullptr, nullptr, FALSE));
    ASSERT_EQ(S_OK, host.engine.Run(FALSE));
    EXPECT_EQ(SCRIPTSTATE_CONNECTED, host.engine.GetScriptStateValue());
    EXPECT_EQ(E_UNEXPECTED, host.engine.Resume()) << "connected";
    EXPECT_EQ(S_OK, host.engine.Pause());
    EXPECT_EQ(SCRIPTSTATE_DISCONNECTED, host.engine.GetScriptStateValue());
    EXPECT_EQ(E_UNEXPECTED, host.engine.Pause()) << "already disconnected";
    EXPECT_EQ(S_OK, host.engine.Resume());
    EXPECT_EQ(SCRIPTSTATE_CONNECTED, host.engine.GetScriptStateValue());
    EXPECT_EQ(S_OK, host.engine.Stop());
    EXPECT_EQ(SCRIPTSTATE_INITIALIZED, host.engine.GetScriptStateValue());
    // The owner heard each change.
    std::vector<int> states;
    for (const auto& n : log.calls)
        if (n.code == QSEN_STATECHANGE) states.push_back(n.state);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(SCRIPTSTATE_INITIALIZED, states.back());
    host.engine.DestroyEngine();
    EXPECT_EQ(0, host.engine.GetScriptStateValue());
}

} // namespace
