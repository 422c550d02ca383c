// The script engine host over Wine's VBScript and JScript engines: creation, named items, running
// and its states, error reports through the owner's callback, debug documents, type libraries
// named in the script text.
#include "QSDebugApplication.h"
#include "QSEngine.h"
#include "QSJScriptFormater.h"
#include "QSVBScriptFormater.h"
#include "QSJScriptEngine.h"
#include "QSJScriptTextParser.h"
#include "QSVBScriptEngine.h"
#include "QSVBScriptTextParser.h"
#include "FakeScripting.h"
#include "ScriptTestSupport.h"

#include <algorithm>

using namespace scripttest;

namespace {

// Adds nothing to OleTest; it only gives the tests below a common name. Each test builds its own
// engine, so no engine state passes from one test to the next.
class EngineHost : public OleTest {
};

// A host of the language with its formatter (and so its case rule for named items).
struct LanguageHost {
    // Only the formatter differs between the two languages. It is set before any named item is
    // added, because the engine takes the case rule for item names from it.
    explicit LanguageHost(bool jscript)
    {
        if (jscript) formatter = new CQSJScriptFormater;
        else formatter = new CQSVBScriptFormater;
        engine.SetFormatter(formatter);
    }
    ~LanguageHost()
    {
        // The engine was given the formatter's pointer, so it is shut down before the formatter is
        // deleted. This also runs for hosts whose create() was not called, and a second time after
        // a test has called DestroyEngine itself, so DestroyEngine must accept an engine that is
        // not there.
        engine.DestroyEngine();
        delete formatter;
    }
    // The language is derived from the formatter's case rule instead of being stored: case
    // sensitive means JScript, anything else VBScript. A formatter for a third language would
    // therefore get one of these two engines.
    HRESULT create() { return engine.CreateEngine(formatter->IsCaseSensitive() ? L"JScript" : L"VBScript", nullptr, nullptr, nullptr, FALSE); }
    // Owned by the host and deleted in the destructor; the engine only borrows it.
    CQSFormater* formatter;
    CQSEngine engine;
};

// The language argument may be a ProgID or a class id in braces. The braced text is made at run
// time from the registered VBScript class, so no class id is written down here.
TEST_F(EngineHost, CreatesEnginesByProgIdAndClassId)
{
    CLSID vbs;
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"VBScript", &vbs));
    // A GUID in braces takes 38 characters and the terminating null, so 40 is enough.
    wchar_t braces[40];
    StringFromGUID2(vbs, braces, 40);
    const struct {
        const wchar_t* language;
        HRESULT expected;
    } cases[] = {{L"VBScript", S_OK}, {L"JScript", S_OK}, {braces, S_OK}, {L"NoSuch.Language", CO_E_CLASSSTRING}};
    for (const auto& c : cases) {
        CQSEngine engine;
        EXPECT_EQ(c.expected, engine.CreateEngine(c.language, nullptr, nullptr, nullptr, FALSE)) << CW2A(c.language).operator LPSTR();
        // Success and IsCreated must agree: after CO_E_CLASSSTRING the object must still count as
        // having no engine.
        EXPECT_EQ(SUCCEEDED(c.expected), engine.IsCreated() != FALSE);
        if (SUCCEEDED(c.expected)) {
            // No document name was passed, so both names fall back to the same default.
            EXPECT_EQ(CString(L"Untitled"), engine.GetDocumentName());
            EXPECT_EQ(CString(L"Untitled"), engine.GetLongName());
        }
    }
    // The kept class id re-creates the same engine.
    CQSEngine engine;
    ASSERT_EQ(S_OK, engine.CreateEngine(vbs, nullptr, L"Doc", nullptr, FALSE));
    EXPECT_EQ(CString(L"Doc"), engine.GetLongName());
    // ResetEngine takes no arguments, so the class id and the document name must survive inside
    // the object. The script text added below goes in without another CreateEngine call.
    ASSERT_EQ(S_OK, engine.ResetEngine());
    EXPECT_TRUE(IsEqualCLSID(vbs, engine.GetEngineClsid()));
    EXPECT_EQ(CString(L"Doc"), engine.GetDocumentName());
    EXPECT_EQ(S_OK, engine.AddScriptText(L"x = 1", nullptr, nullptr, FALSE));
}

// A CQSEngine can exist long before its script engine does. In that state the calls below must
// answer with an error code rather than reach for an engine interface that is null.
TEST_F(EngineHost, OperationsWithoutAnEngineAnswerUnexpected)
{
    CQSEngine engine;
    // Create takes no language, unlike CreateEngine. Only a derived class that knows its language
    // can make it succeed, as the last test of this file shows.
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

// Adds two names that differ only in case and counts the records left. No script engine is
// created, so the rule is applied by the host's own list.
TEST_F(EngineHost, NamedItemsFollowTheLanguagesCaseRule)
{
    for (bool jscript : {false, true}) {
        LanguageHost host(jscript);
        CRecorder upper, lower;
        ASSERT_TRUE(host.engine.AddNamedItem(L"App", &upper, SCRIPTITEM_ISVISIBLE, FALSE, TRUE));
        ASSERT_TRUE(host.engine.AddNamedItem(L"app", &lower, SCRIPTITEM_ISVISIBLE, FALSE, TRUE));
        CQSNAMEDITEMINFOArray items;
        host.engine.GetNamedItems(items);
        // For VBScript "App" and "app" are one name, which leaves one record; for JScript they are
        // two.
        EXPECT_EQ(jscript ? 2 : 1, (int)items.GetSize()) << (jscript ? "JScript" : "VBScript");
        // The third spelling matches neither record exactly, so JScript finds nothing while
        // VBScript finds the one that is left.
        const QSNAMEDITEMINFO* found = host.engine.FindNamedItem(L"APP");
        if (jscript) EXPECT_EQ(nullptr, found);
        else ASSERT_TRUE(found && found->pUnknown == lower.GetIDispatch(FALSE)) << "the second replaces the first";
        // The records hold references while they live.
        EXPECT_EQ(jscript ? 3 : 1, (int)upper.m_dwRef);
        // Both lists have to be emptied before the counts return to 1, since the copies in items
        // hold references of their own.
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

// Calls GetItemInfo directly, the way a script engine asks its site for a named item, with no
// script running.
TEST_F(EngineHost, ItemLookupsAnswerTheEngine)
{
    CQSEngine engine;
    CRecorder recorder;
    engine.AddNamedItem(L"Rec", &recorder, SCRIPTITEM_ISVISIBLE, FALSE, FALSE);
    IUnknown* unk = nullptr;
    ITypeInfo* info = nullptr;
    EXPECT_EQ(E_UNEXPECTED, engine.GetItemInfo(L"Other", SCRIPTINFO_IUNKNOWN, &unk, &info));
    // Type information is asked for but there is no pointer to receive it, so the arguments are
    // refused although the name is known.
    EXPECT_EQ(E_INVALIDARG, engine.GetItemInfo(L"Rec", SCRIPTINFO_ITYPEINFO, &unk, nullptr));
    // This engine has no formatter, yet "REC" finds "Rec": without one, names are compared
    // ignoring case.
    ASSERT_EQ(S_OK, engine.GetItemInfo(L"REC", SCRIPTINFO_IUNKNOWN, &unk, &info));
    EXPECT_EQ(recorder.GetIDispatch(FALSE), unk);
    // Only the object was asked for, so the type information pointer must be null and not left
    // unset.
    EXPECT_EQ(nullptr, info);
    unk->Release();
    // The recorder has no class information: the query's failure comes back.
    EXPECT_EQ(E_NOINTERFACE, engine.GetItemInfo(L"Rec", SCRIPTINFO_IUNKNOWN | SCRIPTINFO_ITYPEINFO, &unk, &info));
    // When one of two requested pointers cannot be had, neither is given. A caller that sees the
    // failure will not release unk, so a pointer left here would leak a reference.
    EXPECT_EQ(nullptr, unk);
    // The engine still has its record, but the item was added with FALSE as the last argument and
    // the count is 1. Such a record holds no reference, unlike those added with TRUE, and the
    // failed lookup left none behind.
    EXPECT_EQ(1, (int)recorder.m_dwRef);
}

// Covers both directions: the script calls into the host through Rec, then the host calls a script
// function through the engine's global dispatch.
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
        // Running the text executes its top-level statement once and only defines Twice.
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
        // The engine chooses the numeric type of its result, so it is converted to VT_I4 before
        // the comparison: 21 * 2 gives 42.
        VariantChangeType(&result, &result, 0, VT_I4);
        EXPECT_EQ(42, V_I4(&result));
        global->Release();
    }
}

TEST_F(EngineHost, StateChangesTheEngineCannotMakeFailInsteadOfDoingNothing)
{
    // Wine's engines cannot disconnect (VBScript accepts and stays, JScript refuses), and JScript
    // does not go back to initialised: each such change answers E_NOTIMPL and keeps the state.
    for (bool jscript : {false, true}) {
        NotifyLog log; // outlives the host, which reports its closing
        LanguageHost host(jscript);
        log.attach(host.engine);
        ASSERT_EQ(S_OK, host.create());
        EXPECT_EQ(SCRIPTSTATE_INITIALIZED, host.engine.GetScriptStateValue());
        // Pause needs a connected script and Resume a paused one, so both are refused here. After
        // Run, Resume is still refused, since nothing was paused.
        EXPECT_EQ(E_UNEXPECTED, host.engine.Pause()) << "not connected yet";
        EXPECT_EQ(E_UNEXPECTED, host.engine.Resume());
        ASSERT_EQ(S_OK, host.engine.AddScriptText(jscript ? L"var n = 1;" : L"n = 1", nullptr, nullptr, FALSE));
        ASSERT_EQ(S_OK, host.engine.Run(FALSE));
        EXPECT_EQ(SCRIPTSTATE_CONNECTED, host.engine.GetScriptStateValue());
        EXPECT_EQ(E_UNEXPECTED, host.engine.Resume()) << "connected";
        EXPECT_EQ(E_NOTIMPL, host.engine.Pause());
        EXPECT_EQ(SCRIPTSTATE_CONNECTED, host.engine.GetScriptStateValue());
        // The answer and the state must agree: VBScript stops and is back at initialised, JScript
        // refuses and stays connected.
        EXPECT_EQ(jscript ? E_NOTIMPL : S_OK, host.engine.Stop());
        EXPECT_EQ(jscript ? SCRIPTSTATE_CONNECTED : SCRIPTSTATE_INITIALIZED, host.engine.GetScriptStateValue());
        // The owner heard each change the engine made.
        std::vector<int> states;
        // Keeps only the state changes, in the order they were reported. The last one must match
        // the engine's present state, or the owner would be working from a stale one.
        for (const auto& n : log.calls)
            if (n.code == QSEN_STATECHANGE) states.push_back(n.state);
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(host.engine.GetScriptStateValue(), states.back());
        host.engine.DestroyEngine();
        // 0 is SCRIPTSTATE_UNINITIALIZED, the state of a host without an engine.
        EXPECT_EQ(0, host.engine.GetScriptStateValue());
    }
}

TEST_F(EngineHost, ErrorTextNamesPositionSourceAndDescription)
{
    CQSEngine engine;
    QSERRORINFO info;
    info.nLine = 3;
    info.nColumn = 4;
    CString text;
    // With no source line and no description only the position is written, with no empty labels
    // after it. The numbers are printed as they stand in the record.
    engine.FormatError(text, info);
    EXPECT_EQ(CString(L"Line 3, Column 4\n"), text);
    info.sSourceLine = L"x = a + b";
    info.sDescription = L"Type mismatch";
    // The text still holds the first result, and the expected string has the position once:
    // FormatError replaces the text and does not append to it.
    engine.FormatError(text, info);
    EXPECT_EQ(CString(L"Line 3, Column 4\n\nSource line: x = a + b\nDescription: Type mismatch"), text);
}

// Feeds a fake error straight into the site's callbacks, so the count of reports can be checked
// without a script. OnEnterScript marks the start of an entry, and the first error after it uses
// up that entry's report.
TEST_F(EngineHost, OneErrorReportPerEntryIntoTheScript)
{
    CQSEngine engine;
    NotifyLog log;
    log.answer = IDC_QS_CONTINUE;
    log.attach(engine);
    scripttest::FakeScriptError error;
    error.context = 7;
    error.line = 3;
    error.column = 4;
    error.description = L"Type mismatch";
    error.sourceLine = L"x = a + b";
    engine.OnEnterScript();
    EXPECT_EQ(S_OK, engine.OnScriptError(&error));
    // The repeated error is still answered with S_OK; only the second notification is held back.
    EXPECT_EQ(S_OK, engine.OnScriptError(&error)) << "raised again while the first one unwinds";
    ASSERT_EQ(std::vector<int>{QSEN_SCRIPTERROR}, log.errorCodes());
    const QSERRORINFO& info = log.firstError()->info;
    EXPECT_FALSE(info.bCompile);
    EXPECT_EQ(7u, info.dwSourceContext);
    EXPECT_EQ(3u, info.nLine);
    EXPECT_EQ(4, info.nColumn);
    EXPECT_EQ(CString(L"x = a + b"), info.sSourceLine);
    EXPECT_EQ(CString(L"Type mismatch"), info.sDescription);
    // A new OnEnterScript alone allows the next report, with no leaving call in between.
    engine.OnEnterScript();
    engine.OnScriptError(&error);
    EXPECT_EQ(2u, log.errorCodes().size()) << "a new entry reports again";
    // The debug-aware report answers E_FAIL once the entry has reported.
    BOOL enter = TRUE, callOnContinue = TRUE;
    EXPECT_EQ(E_FAIL, engine.OnScriptErrorDebug(nullptr, &enter, &callOnContinue));
}

// Errors of real scripts, answered by the owner's callback.
struct ErrorCase {
    bool jscript;
    const wchar_t* code;
    // True when the error comes from parsing in AddScriptText, false when it comes from Run.
    bool compile;
    ULONG line;
    const wchar_t* description; // part of the engine's description
    // Compared in full, unlike the description. It is empty where the error falls on the empty
    // last line.
    const wchar_t* sourceLine;
};

TEST_F(EngineHost, ScriptErrorsReachTheOwnerWithLineColumnAndText)
{
    const ErrorCase cases[] = {
        {false, L"x = 1\r\ny = 1 / 0\r\n", false, 1, L"", L"y = 1 / 0"},
        {false, L"x = 1\r\nIf x Then\r\n", true, 2, L"", L""},
        {true, L"var x = 1;\r\nnosuch.call();\r\n", false, 1, L"nosuch", L"nosuch.call();"},
        {true, L"var x = 1;\r\nvar y = (;\r\n", true, 1, L"", L"var y = (;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CW2A(c.code).operator LPSTR());
        NotifyLog log;
        LanguageHost host(c.jscript);
        log.answer = IDC_QS_CONTINUE;
        log.attach(host.engine);
        ASSERT_EQ(S_OK, host.create());
        HRESULT parsed = host.engine.AddScriptText(c.code, nullptr, nullptr, FALSE);
        // A parse error is seen in the result of AddScriptText, and Run is not called. A runtime
        // error is answered with Continue by the owner, so Run itself still gives S_OK.
        if (c.compile) EXPECT_TRUE(FAILED(parsed)) << "the parse failure also reaches the caller";
        else EXPECT_EQ(S_OK, host.engine.Run(FALSE));
        ASSERT_EQ(std::vector<int>{QSEN_SCRIPTERROR}, log.errorCodes());
        const QSERRORINFO& info = log.firstError()->info;
        EXPECT_EQ(c.compile, info.bCompile != FALSE);
        EXPECT_EQ(c.line, info.nLine);
        EXPECT_GE(info.nColumn, 0);
        EXPECT_EQ(std::wstring(c.sourceLine), std::wstring(info.sSourceLine.GetString()));
        // An empty description in the table means that the engine's wording is not checked.
        if (*c.description) {
            EXPECT_GE(info.sDescription.Find(c.description), 0) << CW2A(info.sDescription).operator LPSTR();
        }
        EXPECT_EQ(0, KvModal::GetCount()) << "the owner answered: no dialog";
    }
}

// A failed call says why: the object's own words, the engine's, or for a call on no object (which
// Wine's VBScript passes on as the bare failure code) the usual causes; never "Call failed".
TEST_F(EngineHost, AFailedCallSaysWhyItFailed)
{
    const struct {
        const wchar_t* code;
        const wchar_t* description;
    } cases[] = {
        {L"Rec.Fail\r\n", L"The recorder refuses."},
        {L"Rec.Note 1, 2, 3\r\n", L"Wrong number of arguments"},
        {L"Rec.Note \"a\"\r\nRec.NoSuch\r\n", L"Object doesn't support this property or method"},
        {L"Dim o\r\no.Foo\r\n", L"The call failed: the object is not set"},
        {L"Set o = Nothing\r\no.Foo\r\n", L"The call failed: the object is not set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CW2A(c.code).operator LPSTR());
        NotifyLog log;
        CRecorder recorder;
        LanguageHost host(false);
        log.answer = IDC_QS_CONTINUE;
        log.attach(host.engine);
        ASSERT_EQ(S_OK, host.create());
        host.engine.AddNamedItem(L"Rec", &recorder, SCRIPTITEM_ISVISIBLE, FALSE, TRUE);
        ASSERT_EQ(S_OK, host.engine.AddScriptText(c.code, nullptr, nullptr, TRUE));
        // The result is not checked, because the case is decided by the error the owner receives.
        host.engine.Run(FALSE);
        ASSERT_NE(log.firstError(), nullptr);
        const CString description = log.firstError()->info.sDescription;
        // Position 0 means the description begins with the expected words; more text may follow.
        // Below zero, in the next check, means not found at all.
        EXPECT_EQ(description.Find(c.description), 0) << CW2A(description).operator LPSTR();
        EXPECT_LT(description.Find(L"Call failed"), 0);
    }
}

// The middle statement fails and the owner answers End. The host reports the error, then the end,
// and stops the engine only once the script has been left.
TEST_F(EngineHost, EndStopsTheScriptWhenControlLeavesIt)
{
    NotifyLog log;
    CRecorder recorder;
    LanguageHost host(false);
    log.answer = IDC_QS_END;
    log.attach(host.engine);
    ASSERT_EQ(S_OK, host.create());
    host.engine.AddNamedItem(L"Rec", &recorder, SCRIPTITEM_ISVISIBLE, FALSE, TRUE);
    ASSERT_EQ(S_OK, host.engine.AddScriptText(L"Rec.Note \"before\"\r\nx = 1 / 0\r\nRec.Note \"after\"\r\n",
                                               nullptr, nullptr, TRUE));
    host.engine.Run(FALSE);
    ASSERT_EQ((std::vector<int>{QSEN_SCRIPTERROR, QSEN_ENDSCRIPT}), log.errorCodes());
    // The owner heard of End while the script was still running; the stop came after.
    const Notification& end = *std::find_if(log.calls.begin(), log.calls.end(),
                                            [](const Notification& n) { return n.code == QSEN_ENDSCRIPT; });
    // The flag was recorded during the notification. Reading it from the engine now would show it
    // cleared again, as checked below.
    EXPECT_TRUE(end.stopPending);
    EXPECT_EQ(1u, end.info.nLine);
    EXPECT_EQ(SCRIPTSTATE_INITIALIZED, host.engine.GetScriptStateValue());
    EXPECT_FALSE(host.engine.IsStopPending());
    // The first statement ran and the third did not, so End really cut the script short.
    EXPECT_EQ(std::vector<std::wstring>{L"before"}, recorder.m_notes);
}

// No owner callback is attached, so the host has to ask through a dialog; each case gives the
// answer in advance.
TEST_F(EngineHost, ErrorDialogTemplateFollowsTheKindOfErrorAndCancelContinues)
{
    // Through the modal seam: the record names the template the host chose.
    const struct {
        const wchar_t* code;
        int answer;
        int templateId;
        // Text that does not parse is never run, so its state is initialised whatever the answer.
        // After a runtime error OK and Cancel both leave the script connected, and only End takes
        // it back.
        int stateAfter;
    } cases[] = {
        {L"If x Then\r\n", IDC_QS_END, IDD_QS_SYNTAXERROR, SCRIPTSTATE_INITIALIZED},
        {L"If x Then\r\n", IDCANCEL, IDD_QS_SYNTAXERROR, SCRIPTSTATE_INITIALIZED},
        {L"x = 1 / 0\r\n", IDCANCEL, IDD_QS_RUNTIMEERROR, SCRIPTSTATE_CONNECTED},
        {L"x = 1 / 0\r\n", IDOK, IDD_QS_RUNTIMEERROR, SCRIPTSTATE_CONNECTED},
        {L"x = 1 / 0\r\n", IDC_QS_END, IDD_QS_RUNTIMEERROR, SCRIPTSTATE_INITIALIZED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        LanguageHost host(false);
        ASSERT_EQ(S_OK, host.create());
        KvModal::Install();
        // The answer must be queued before the script text is added, because a syntax error opens
        // its dialog inside AddScriptText.
        KvModal::Push(c.answer);
        if (SUCCEEDED(host.engine.AddScriptText(c.code, nullptr, nullptr, FALSE))) host.engine.Run(FALSE);
        ASSERT_EQ(1, KvModal::GetCount());
        KvModalRecord shown = KvModal::GetRecord(0);
        EXPECT_EQ(KvModal::kindDialog, shown.kind);
        // For a dialog the flags field of the record holds the template's id.
        EXPECT_EQ((UINT)c.templateId, shown.flags);
        EXPECT_EQ(c.stateAfter, host.engine.GetScriptStateValue());
    }
}

} // namespace

namespace {

// Unlike LanguageHost, nothing is set up from outside here: the derived engine must bring its own
// formatter, parser and language.
TEST_F(EngineHost, LanguageEnginesComeWithTheirFormatterParserAndCaseRule)
{
    const struct {
        CRuntimeClass* engineClass;
        CRuntimeClass* parserClass;
        bool caseSensitive;
        const wchar_t* code;
    } cases[] = {
        {RUNTIME_CLASS(CQSVBScriptEngine), RUNTIME_CLASS(CQSVBScriptTextParser), false, L"Rec.Note \"vb\"\r\n"},
        {RUNTIME_CLASS(CQSJScriptEngine), RUNTIME_CLASS(CQSJScriptTextParser), true, L"Rec.Note('js');"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engineClass->m_lpszClassName);
        // The syntax view makes its engine from a run-time class.
        CObject* made = c.engineClass->CreateObject();
        // CreateObject answers a plain CObject pointer, or null on failure. This check is what
        // makes the static_cast below valid.
        ASSERT_TRUE(made && made->IsKindOf(RUNTIME_CLASS(CQSEngine)));
        auto* engine = static_cast<CQSEngine*>(made);
        ASSERT_NE(nullptr, engine->GetFormatter());
        ASSERT_NE(nullptr, engine->GetTextParser());
        EXPECT_TRUE(engine->GetTextParser()->IsKindOf(c.parserClass));
        EXPECT_EQ(c.caseSensitive, engine->IsCaseSensitive() != FALSE);
        EXPECT_FALSE(engine->IsCreated()) << "no engine instance before Create";
        CRecorder app, lower;
        engine->AddNamedItem(L"App", &app, SCRIPTITEM_ISVISIBLE, FALSE, TRUE);
        engine->AddNamedItem(L"app", &lower, SCRIPTITEM_ISVISIBLE, FALSE, TRUE);
        CQSNAMEDITEMINFOArray items;
        engine->GetNamedItems(items);
        EXPECT_EQ(c.caseSensitive ? 2 : 1, (int)items.GetSize());
        // The copies hold references too, and would spoil the counts checked at the end.
        items.RemoveAll();
        CRecorder recorder;
        engine->AddNamedItem(L"Rec", &recorder, SCRIPTITEM_ISVISIBLE, FALSE, TRUE);
        // No language is passed; the class supplies it, where the base class answers E_FAIL.
        ASSERT_EQ(S_OK, engine->Create(nullptr, nullptr, nullptr, FALSE));
        ASSERT_EQ(S_OK, engine->AddScriptText(c.code, nullptr, nullptr, TRUE));
        ASSERT_EQ(S_OK, engine->Run(FALSE));
        EXPECT_EQ(1u, recorder.m_notes.size());
        // The named items are not removed first, so deleting the engine must itself release its
        // records. The counts below prove it: each object is back to the 1 it was made with.
        delete engine;
        EXPECT_EQ(1, (int)recorder.m_dwRef) << "the engine and its records let the object go";
        EXPECT_EQ(1, (int)app.m_dwRef);
    }
}

} // namespace
