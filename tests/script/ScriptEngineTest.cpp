// The program's own script engine over Wine's VBScript and JScript: quiet and document engines,
// the last error kept for the caller, End inside and outside a document's own run, procedures
// called by name with a cell's column and row, and expressions evaluated.
#include "CiMoxelDoc.h"
#include "CiMoxelScriptEngine.h"
#include "CiMoxelScriptShell.h"
#include "CiMoxelState.h"
#include "ScriptTestSupport.h"

#include <memory>

using namespace scripttest;

namespace {

// Records what the engine asked of the shell.
struct ShellLog {
    // Static because the shell hook is a plain function pointer with no context argument. The
    // values therefore outlast a test, and SetUp has to reset them.
    static inline int suppressed = 0;
    // The pointers serve only for identity checks. The documents live on a test's stack, so
    // nothing here may be dereferenced after that test.
    static inline std::vector<CDocument*> formulasEnabled;
    static void Suppress() { suppressed++; }
};

// A script's document that records the end of a script outside its own run.
class EndedDoc : public CiMoxelDoc {
public:
    // The tests create this document on the stack, so the last release must not destroy it as
    // MFC's default handling would.
    void OnFinalRelease() override {}
    void ScriptEndedOutsideRun() override { ShellLog::formulasEnabled.push_back(this); }
};

class ScriptEngine : public OleTest {
protected:
    void SetUp() override
    {
        OleTest::SetUp();
        ShellLog::suppressed = 0;
        ShellLog::formulasEnabled.clear();
        CiMoxelScriptShell::m_pfnSuppressNextBox = &ShellLog::Suppress;
    }
    void TearDown() override
    {
        // The hook is a static member that would otherwise stay set after the test, so it is
        // cleared before OLE is shut down.
        CiMoxelScriptShell::m_pfnSuppressNextBox = nullptr;
        OleTest::TearDown();
    }
};

TEST_F(ScriptEngine, LanguageDecidesCaseRuleAndCommentMarker)
{
    for (bool jscript : {false, true}) {
        CiMoxelScriptEngine engine(TRUE, nullptr, jscript);
        CRecorder upper, lower;
        engine.AddNamedItem(L"App", &upper, SCRIPTITEM_ISVISIBLE, FALSE, TRUE);
        // VBScript ignores case in names, so this item replaces "App" and the count is 1. JScript
        // keeps both, giving 2. Either way the script below reaches the second recorder, which is
        // why its single note is checked for both languages.
        engine.AddNamedItem(L"app", &lower, SCRIPTITEM_ISVISIBLE, FALSE, TRUE);
        CQSNAMEDITEMINFOArray items;
        engine.GetNamedItems(items);
        EXPECT_EQ(jscript ? 2 : 1, (int)items.GetSize());
        EXPECT_EQ(CString(jscript ? L"//" : L"'"), engine.GetLineCommentMarker());
        ASSERT_EQ(S_OK, engine.Create(nullptr, nullptr, nullptr, FALSE));
        ASSERT_EQ(S_OK, engine.AddScriptText(jscript ? L"app.Note('x');" : L"App.Note \"x\"", nullptr, nullptr, TRUE));
        ASSERT_EQ(S_OK, engine.Run(FALSE));
        EXPECT_EQ(1u, lower.m_notes.size());
    }
}

// A formula function of a cell's column and row, and a procedure that fails.
const wchar_t* const kVbFormulas = L"Function Cell(nCol, nRow)\r\n  Cell = nCol * 100 + nRow\r\nEnd Function\r\n"
                                   L"Function Broken(nCol, nRow)\r\n  Broken = nCol / 0\r\nEnd Function\r\n";
// Broken calls an undefined function here because dividing by zero in JScript gives Infinity
// rather than an error, so the VBScript body would not fail.
const wchar_t* const kJsFormulas = L"function Cell(nCol, nRow) { return nCol * 100 + nRow; }\r\n"
                                   L"function Broken(nCol, nRow) { return nosuch(nCol); }\r\n";

TEST_F(ScriptEngine, InvokeCallsProceduresByNameAndReturnsTheirFailures)
{
    for (bool jscript : {false, true}) {
        SCOPED_TRACE(jscript ? "JScript" : "VBScript");
        CiMoxelScriptEngine engine(TRUE, nullptr, jscript);
        ASSERT_EQ(S_OK, engine.Create(nullptr, nullptr, nullptr, FALSE));
        ASSERT_EQ(S_OK, engine.AddScriptText(jscript ? kJsFormulas : kVbFormulas, nullptr, nullptr, TRUE));
        ASSERT_EQ(S_OK, engine.Run(FALSE));
        VARIANT result;
        VariantInit(&result);
        // The two VTS_I4 literals join into one type string with one entry per argument, so the
        // list must match the values that follow it. Column 3 and row 7 give 3 * 100 + 7 = 307.
        ASSERT_EQ(S_OK, engine.Invoke(L"Cell", VT_VARIANT, &result, (const BYTE*)(VTS_I4 VTS_I4), 3, 7));
        // A script may return its number in another numeric type, and V_I4 is valid only once the
        // variant really holds VT_I4.
        VariantChangeType(&result, &result, 0, VT_I4);
        EXPECT_EQ(307, V_I4(&result));
        VariantClear(&result);
        // Failures reach the caller instead of an empty success.
        EXPECT_EQ(DISP_E_UNKNOWNNAME, engine.Invoke(L"NoSuchFormula", VT_VARIANT, &result, (const BYTE*)(VTS_I4 VTS_I4), 1, 1));
        // The result was cleared after the first call, so VT_EMPTY shows that the failed lookup
        // put no value in it.
        EXPECT_EQ(VT_EMPTY, V_VT(&result));
        HRESULT hr = engine.Invoke(L"Broken", VT_VARIANT, &result, (const BYTE*)(VTS_I4 VTS_I4), 2, 5);
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        EXPECT_EQ(0, KvModal::GetCount()) << "quiet: no dialog, no box";
        // Broken parses without error and fails only when called, so the kept error counts as a
        // run-time one.
        EXPECT_FALSE(engine.m_bLastErrorCompile);
        // No dialog was shown, yet the quiet engine keeps Continue as the answer, which fits the
        // script staying connected.
        EXPECT_EQ(IDC_QS_CONTINUE, engine.m_nLastDialogResult);
        EXPECT_EQ(SCRIPTSTATE_CONNECTED, engine.GetScriptStateValue()) << "the script goes on";
        VariantClear(&result);
        // The script still answers after the error.
        ASSERT_EQ(S_OK, engine.Invoke(L"Cell", VT_VARIANT, &result, (const BYTE*)(VTS_I4 VTS_I4), 1, 2));
        VariantClear(&result);
    }
}

TEST_F(ScriptEngine, EvaluateReturnsValuesOrTheFailureWithTheErrorKept)
{
    const struct {
        bool jscript;
        const wchar_t* expression;
        HRESULT expected; // S_OK or any failure (E_FAIL stands for "failed")
        int value;
        // Expected m_bLastErrorCompile, checked only in rows that fail. An unknown function inside
        // an expression sets it too, unlike the same kind of failure inside a procedure called
        // through Invoke.
        bool compile;
    } cases[] = {
        {false, L"1 + 2 * 3", S_OK, 7, false},
        {true, L"1 + 2 * 3", S_OK, 7, false},
        {false, L"Cell(2, 9)", S_OK, 209, false},
        {false, L"1+", E_FAIL, 0, true},
        {true, L"1+", E_FAIL, 0, true},
        {false, L"NoSuchFunction(1)", E_FAIL, 0, true},
        {true, L"noSuchFunction(1)", E_FAIL, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CW2A(c.expression).operator LPSTR());
        CiMoxelScriptEngine engine(TRUE, nullptr, c.jscript);
        ASSERT_EQ(S_OK, engine.Create(nullptr, nullptr, nullptr, FALSE));
        ASSERT_EQ(S_OK, engine.AddScriptText(c.jscript ? kJsFormulas : kVbFormulas, nullptr, nullptr, TRUE));
        ASSERT_EQ(S_OK, engine.Run(FALSE));
        // Left uninitialised on purpose of the check: Evaluate must set it even on failure, since
        // the type test and VariantClear below read it.
        VARIANT result;
        HRESULT hr = engine.Evaluate(c.expression, &result);
        if (c.expected == S_OK) {
            ASSERT_EQ(S_OK, hr);
            VariantChangeType(&result, &result, 0, VT_I4);
            EXPECT_EQ(c.value, V_I4(&result));
        } else {
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
            EXPECT_EQ(VT_EMPTY, V_VT(&result));
            EXPECT_EQ(c.compile, engine.m_bLastErrorCompile != FALSE) << "errors of evaluated expressions are compile-time";
        }
        VariantClear(&result);
    }
}

// A syntax error is described as one, also by an engine that gives only the bare failure code.
TEST_F(ScriptEngine, SyntaxErrorIsDescribedAsOne)
{
    const struct {
        bool jscript;
        const wchar_t* code;
    } cases[] = {{false, L"x = 1\r\nY = = 2\r\n"}, {true, L"var x = 1;\r\ny = = 2;\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CW2A(c.code).operator LPSTR());
        CiMoxelScriptEngine engine(TRUE, nullptr, c.jscript);
        ASSERT_EQ(S_OK, engine.Create(nullptr, nullptr, nullptr, FALSE));
        // The text is parsed as it is added, so the error shows here without any call to Run.
        EXPECT_TRUE(FAILED(engine.AddScriptText(c.code, nullptr, nullptr, FALSE)));
        EXPECT_TRUE(engine.m_bLastErrorCompile);
        // Lines are counted from zero: the bad statement is on the second line, hence 1.
        EXPECT_EQ(1, engine.m_nLastErrorLine);
        EXPECT_EQ("Syntax error", std::string(CW2A(engine.m_sLastErrorDescription)));
    }
}

TEST_F(ScriptEngine, DocumentEngineShowsTheDialogAndSuppressesTheNextBox)
{
    // Declared before the engine so that it is destroyed after it, as the engine is given its
    // address.
    EndedDoc doc;
    CiMoxelScriptEngine engine(FALSE, &doc, FALSE);
    ASSERT_EQ(S_OK, engine.Create(nullptr, nullptr, nullptr, FALSE));
    ASSERT_EQ(S_OK, engine.AddScriptText(L"x = 1\r\ny = x / 0\r\n", nullptr, nullptr, FALSE));
    // The answer must be queued before Run, because the dialog opens and is answered inside that
    // call.
    KvModal::Push(IDC_QS_CONTINUE);
    engine.Run(FALSE);
    ASSERT_EQ(1, KvModal::GetCount());
    EXPECT_EQ((UINT)IDD_QS_RUNTIMEERROR, KvModal::GetRecord(0).flags);
    EXPECT_EQ(1, ShellLog::suppressed);
    EXPECT_EQ(1, engine.m_nLastErrorLine);
    EXPECT_EQ(IDC_QS_CONTINUE, engine.m_nLastDialogResult);
    EXPECT_EQ(SCRIPTSTATE_CONNECTED, engine.GetScriptStateValue());
    // Continue does not end the script, so the document gets no end notice.
    EXPECT_TRUE(ShellLog::formulasEnabled.empty());
    // Reset clears what was kept and gives a fresh engine.
    ASSERT_EQ(S_OK, engine.Reset());
    EXPECT_EQ(0, engine.m_nLastErrorLine);
    EXPECT_EQ(0, engine.m_nLastDialogResult);
    EXPECT_EQ(SCRIPTSTATE_INITIALIZED, engine.GetScriptStateValue());
}

TEST_F(ScriptEngine, EndKeepsTheScriptStartedUnlessTheDocumentRunsItsOwnScript)
{
    for (bool ownRun : {false, true}) {
        SCOPED_TRACE(ownRun ? "inside the document's run" : "outside");
        // SetUp runs once per test, not per pass, so the log is reset here for the second case.
        ShellLog::suppressed = 0;
        ShellLog::formulasEnabled.clear();
        EndedDoc doc;
        CiMoxelScriptEngine engine(FALSE, &doc, FALSE);
        ASSERT_EQ(S_OK, engine.Create(nullptr, nullptr, nullptr, FALSE));
        ASSERT_EQ(S_OK, engine.AddScriptText(L"y = 1 / 0\r\n", nullptr, nullptr, FALSE));
        KvModal::ClearRecords();
        KvModal::Push(IDC_QS_END);
        {
            // The state object marks the document's own run for as long as it lives. The block
            // limits it to Run, and a null pointer stands for the outside case.
            std::unique_ptr<CiMoxelState> running(ownRun ? new CiMoxelState(CiMoxelState::eStateRunScript) : nullptr);
            engine.Run(FALSE);
        }
        ASSERT_EQ(1, KvModal::GetCount());
        EXPECT_EQ(IDC_QS_END, engine.m_nLastDialogResult);
        // The stop that End asks for has been carried out by the time Run returns.
        EXPECT_FALSE(engine.IsStopPending());
        if (ownRun) {
            EXPECT_EQ(SCRIPTSTATE_INITIALIZED, engine.GetScriptStateValue());
            EXPECT_TRUE(ShellLog::formulasEnabled.empty());
            EXPECT_EQ(1, ShellLog::suppressed) << "after the dialog only";
        } else {
            EXPECT_EQ(SCRIPTSTATE_STARTED, engine.GetScriptStateValue()) << "events off, globals kept";
            // Comparing whole vectors checks both that the notice came exactly once and that it
            // came from this document.
            EXPECT_EQ(std::vector<CDocument*>{&doc}, ShellLog::formulasEnabled);
            EXPECT_EQ(2, ShellLog::suppressed) << "after the dialog and after End";
            // The script's global state is still there.
            VARIANT v;
            EXPECT_EQ(S_OK, engine.Evaluate(L"1 + 1", &v));
            VariantClear(&v);
        }
    }
}

} // namespace
