// The host's own rules where Wine's engines and debugging services cannot show them, against the
// stand-ins of FakeScripting.h: pausing and resuming, the engine disconnected while an error is
// being reported, debug documents with one script block per added text, and type libraries
// named in a script's text.
#include "FakeScripting.h"
#include "QSDebugApplication.h"
#include "ScriptTestSupport.h"

#include <memory>

using namespace scripttest;

namespace {

class HostRules : public OleTest {
protected:
    void SetUp() override
    {
        OleTest::SetUp();
        m_class = std::make_unique<FakeEngineClass>();
        ASSERT_EQ(S_OK, m_class->hr);
        CQSEngine::SetProgramTypeLib(GUID_NULL);
    }
    void TearDown() override
    {
        CQSEngine::SetProgramTypeLib(GUID_NULL);
        m_class.reset();
        OleTest::TearDown();
    }
    std::unique_ptr<FakeEngineClass> m_class; // registered while OLE runs
};

TEST_F(HostRules, PauseAndResumeOnlyFromTheirStates)
{
    CQSEngine engine;
    ASSERT_EQ(S_OK, engine.CreateEngine(kClsidFakeEngine, nullptr, nullptr, nullptr, FALSE));
    EXPECT_EQ(E_UNEXPECTED, engine.Pause());
    ASSERT_EQ(S_OK, engine.Run(FALSE));
    EXPECT_EQ(E_UNEXPECTED, engine.Resume());
    ASSERT_EQ(S_OK, engine.Pause());
    EXPECT_EQ(SCRIPTSTATE_DISCONNECTED, engine.GetScriptStateValue());
    EXPECT_EQ(E_UNEXPECTED, engine.Pause());
    ASSERT_EQ(S_OK, engine.Resume());
    EXPECT_EQ(SCRIPTSTATE_CONNECTED, engine.GetScriptStateValue());
    ASSERT_EQ(S_OK, engine.Stop());
    EXPECT_EQ(SCRIPTSTATE_INITIALIZED, engine.GetScriptStateValue());
    EXPECT_EQ(E_UNEXPECTED, engine.Resume());
}

TEST_F(HostRules, ErrorInAConnectedScriptDisconnectsItWhileReported)
{
    const struct {
        int answer;
        int stateAfter;
        std::vector<int> interrupts;
    } cases[] = {
        {IDC_QS_CONTINUE, SCRIPTSTATE_CONNECTED, {}},
        {IDC_QS_END, SCRIPTSTATE_INITIALIZED, {}},
        {IDC_QS_DEBUG, SCRIPTSTATE_CONNECTED, {SCRIPTINTERRUPT_DEBUG}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        NotifyLog log;
        log.answer = c.answer;
        CQSEngine engine;
        log.attach(engine);
        ASSERT_EQ(S_OK, engine.CreateEngine(kClsidFakeEngine, nullptr, nullptr, nullptr, FALSE));
        ASSERT_EQ(S_OK, engine.Run(FALSE));
        engine.AddScriptText(L"raise", nullptr, nullptr, FALSE); // runs at once
        ASSERT_NE(nullptr, log.firstError());
        EXPECT_EQ(SCRIPTSTATE_DISCONNECTED, log.firstError()->state) << "no event may run meanwhile";
        EXPECT_EQ(c.stateAfter, engine.GetScriptStateValue());
        EXPECT_EQ(c.interrupts, FakeEngine::last->interrupts);
    }
}

TEST_F(HostRules, EachTextIsADebugBlockAtItsRealOffset)
{
    FakeDebugManager manager;
    CQSDebugApplication debug;
    debug.m_pProcessDebugManager = &manager; // no debug application: the Debug button stays off
    {
        CQSEngine engine;
        ASSERT_EQ(S_OK, engine.CreateEngine(kClsidFakeEngine, &debug, L"Lines.vbs", L"C:\\Scripts\\Lines.vbs", TRUE));
        ASSERT_EQ(&manager.document, engine.GetDebugDocument());
        EXPECT_TRUE(manager.document.attached);
        EXPECT_EQ(L"C:\\Scripts\\Lines.vbs", manager.document.longName);

        const std::wstring first = L"a = 1\r\nb = 2\r\n", second = L"c = 3\r\nd = 4\r\n";
        DWORDLONG context1 = 0, context2 = 0;
        ASSERT_EQ(S_OK, engine.AddScriptText(first.c_str(), nullptr, &context1, FALSE));
        ASSERT_EQ(S_OK, engine.AddScriptText(second.c_str(), nullptr, &context2, FALSE));
        EXPECT_EQ(first + second, manager.document.text);
        ASSERT_EQ(2u, manager.document.blocks.size());
        EXPECT_EQ(0u, manager.document.blocks[0].offset);
        EXPECT_EQ((ULONG)first.size(), manager.document.blocks[1].offset) << "the second block starts after the first";
        EXPECT_EQ((ULONG)second.size(), manager.document.blocks[1].chars);
        EXPECT_EQ((std::vector<DWORDLONG>{context1, context2}), FakeEngine::last->contexts);

        // The engine asks for a position inside the second block: the block's offset counts.
        auto* site = reinterpret_cast<IActiveScriptSiteDebug64*>(engine.GetInterface(&__uuidof(IActiveScriptSiteDebug64)));
        ASSERT_NE(nullptr, site);
        IDebugDocumentContext* context = nullptr;
        site->GetDocumentContextFromPosition(context2, 3, 1, &context);
        IDebugApplication64* app = nullptr;
        EXPECT_EQ(E_UNEXPECTED, site->GetApplication(&app));
        // Line 3 of the document is the second line of the second text.
        KvModal::ClearRecords();
        EXPECT_EQ(E_UNEXPECTED, engine.ShowLineInDebugger(3, 2));
        EXPECT_EQ((std::vector<ULONG>{(ULONG)first.size() + 3, (ULONG)(first.size() + 7 + 2)}), manager.document.contextsMade);
        ASSERT_EQ(1, KvModal::GetCount()) << "nothing could show the line: the user is told why";
        EXPECT_GE(KvModal::GetRecord(0).text.Find(L"debugging is not available"), 0);

        engine.ResetEngine(); // asks for a debug document again
        EXPECT_EQ(&manager.document, engine.GetDebugDocument());
        EXPECT_EQ(L"Lines.vbs", manager.document.shortName);
    }
    EXPECT_FALSE(manager.document.attached);
    EXPECT_EQ(1, manager.document.refs) << "the host gave back the documents it held";
    debug.m_pProcessDebugManager = nullptr;

    // Without a debug application: source context 0, no breakpoints by line.
    CQSEngine plain;
    ASSERT_EQ(S_OK, plain.CreateEngine(kClsidFakeEngine, nullptr, nullptr, nullptr, TRUE));
    DWORDLONG context = 99;
    plain.AddScriptText(L"x = 1", nullptr, &context, FALSE);
    EXPECT_EQ(0u, context);
    EXPECT_EQ(E_UNEXPECTED, plain.SetBreakpointAtLine(0, TRUE, 0));
}

TEST_F(HostRules, DebuggingIsUnavailableWithoutADebuggerAndSaysWhy)
{
    CQSDebugApplication debug;
    EXPECT_TRUE(FAILED(debug.Create(L"Korvane")));
    EXPECT_FALSE(debug.IsAvailable());
    IDebugDocumentHelper64* document = nullptr;
    IDebugApplicationNode* node = nullptr;
    EXPECT_EQ(E_UNEXPECTED, debug.CreateDebugDocument(&document));
    EXPECT_EQ(E_UNEXPECTED, debug.DebugOutput(L"text"));
    EXPECT_EQ(E_UNEXPECTED, debug.GetRootNode(&node));
    EXPECT_EQ(E_UNEXPECTED, debug.StartDebugSession());
    EXPECT_EQ(E_UNEXPECTED, debug.CauseBreak());
    EXPECT_GE(debug.GetUnavailableText().Find(L"Script debugging is not available"), 0);
    // An engine asked for debugging still works, without a debug document.
    CQSEngine engine;
    EXPECT_EQ(S_FALSE, engine.CreateEngine(L"VBScript", &debug, nullptr, nullptr, TRUE));
    EXPECT_TRUE(engine.IsCreated());
    EXPECT_EQ(nullptr, engine.GetDebugDocument());
}

// A library id in braces.
std::wstring braced(const GUID& id)
{
    wchar_t text[40];
    StringFromGUID2(id, text, 40);
    return text;
}

TEST_F(HostRules, TypeLibrariesNamedInTheTextLoadOnlyTheProgramsAndTheItemsOwn)
{
    // The named item is a shell object of the system, described by the library of its class.
    CLSID shellClass;
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"WScript.Shell", &shellClass));
    IDispatch* shell = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(shellClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&shell)));
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, shell->GetTypeInfo(0, 0, &info));
    ITypeLib* lib = nullptr;
    UINT index = 0;
    ASSERT_EQ(S_OK, info->GetContainingTypeLib(&lib, &index));
    TLIBATTR* attr = nullptr;
    lib->GetLibAttr(&attr);
    const GUID shellLib = attr->guid;
    lib->ReleaseTLibAttr(attr);
    lib->Release();
    info->Release();
    const GUID programLib = {0x2d4c1e90, 0x6a1b, 0x4c7e, {0x9a, 0x3f, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
    const GUID otherLib = {0x7e1f0a2b, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    CQSEngine::SetProgramTypeLib(programLib);

    const struct {
        std::wstring text;
        std::vector<GUID> asked;         // what reached the engine, in order
        std::vector<std::wstring> shown; // message boxes
        bool engineLoads = true;         // the engine can load every library it is offered
    } cases[] = {
        // A reference at the very end of the text, by ProgID of the item's class.
        {L"' uses\r\n'$$TypeLib: WScript.Shell", {shellLib}, {}},
        {L"'$$TypeLib:\t" + braced(programLib) + L":3.2\r\nx = 1", {programLib}, {}},
        // The first success ends the search: the second is not looked at.
        {L"'$$TypeLib: " + braced(programLib) + L"\r\n'$$TypeLib: WScript.Shell\r\n", {programLib}, {}},
        // A reference that does not resolve is reported and the next one is tried.
        {L"'$$TypeLib: No.Such.Class\r\n'$$TypeLib: WScript.Shell\r\n", {shellLib},
         {L"Can not add type library for object No.Such.Class."}},
        // A library neither the program nor its objects use is refused without asking the engine.
        {L"'$$TypeLib: " + braced(otherLib) + L"\r\n'$$TypeLib: " + braced(otherLib) + L":1.0", {},
         {L"Type library " + braced(otherLib) + L" was not loaded: scripts may only use the program's own type library and those of its objects.",
          L"Type library " + braced(otherLib) + L":1.0 was not loaded: scripts may only use the program's own type library and those of its objects."}},
        // The engine cannot load a library it was offered.
        {L"'$$TypeLib: " + braced(programLib), {programLib}, {L"Can not add type library for object " + braced(programLib) + L"."}, false},
        {L"'$$TypeLib: ", {}, {L"Can not add type library for object ."}},
        {L"x = 1", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CW2A(c.text.c_str()).operator LPSTR());
        CQSEngine engine;
        ASSERT_EQ(S_OK, engine.CreateEngine(kClsidFakeEngine, nullptr, nullptr, nullptr, FALSE));
        if (c.engineLoads) FakeEngine::last->knownLibraries = {programLib, shellLib, otherLib};
        engine.AddNamedItem(L"Shell", shell, SCRIPTITEM_ISVISIBLE, FALSE, TRUE);
        KvModal::ClearRecords();
        engine.AddTypeLibsFromText(c.text.c_str(), L"$$TypeLib:");
        const auto& asked = FakeEngine::last->typeLibsAsked;
        ASSERT_EQ(c.asked.size(), asked.size());
        for (size_t i = 0; i < asked.size(); i++) EXPECT_TRUE(IsEqualGUID(c.asked[i], asked[i]));
        std::vector<std::wstring> shown;
        for (int i = 0; i < KvModal::GetCount(); i++) shown.push_back(KvModal::GetRecord(i).text.GetString());
        EXPECT_EQ(c.shown, shown);
    }
    shell->Release();
}

} // namespace
