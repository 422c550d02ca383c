// Grid script documents end to end: .qvb and .qvj files opened from disk by real document templates
// into frames with their views, edited, run, paused and stopped through the frames' commands, saved
// and opened again; plain script files in their encodings; errors shown in the view and reported;
// the peer grid (a test grid document) found by name; single procedures run as macros; functions
// added and removed through the dialog's seam; the debugger commands without a debugger. Each test
// saves a picture of the main frame as build/captures/scriptdoc-<test>.bmp.
#include "CiMoxelScriptEditorDoc.h"
#include "CiMoxelScriptEditorIds.h"
#include "CiMoxelScriptEditorView.h"
#include "CiMoxelScriptEngine.h"
#include "CiMoxelScriptShell.h"
#include "CiMoxelSedEditCtrl.h"
#include "FramePump.h"
#include "GridTestDoc.h"
#include "QSAppServices.h"
#include "QSScriptApp.h"
#include "QSScriptIds.h"
#include "QSScriptViewBase.h"
#include "ScriptModuleFile.h"
#include "TestSupport.h"
#include "VariantText.h"
#include "WindowCapture.h"
#include "rbutil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#define IDR_SDOC_MAIN 128
#define IDR_SDOC_QVB 202
#define IDR_SDOC_QVJ 209

namespace {

class TestScriptApp : public CQSScriptApp {
public:
    TestScriptApp() { SetRegistryKey(L"tarnwick-scriptdoc"); }
    ~TestScriptApp() override
    {
        if (HKEY key = GetAppRegistryKey()) {
            RegDeleteTreeW(key, nullptr);
            RegCloseKey(key);
        }
    }
};

// The program's templates: the JScript one sets its documents' language.
class ScriptTemplate : public CMultiDocTemplate {
public:
    using CMultiDocTemplate::CMultiDocTemplate;
    CDocument* CreateNewDocument() override
    {
        CDocument* doc = CMultiDocTemplate::CreateNewDocument();
        if (auto* script = DYNAMIC_DOWNCAST(CiMoxelScriptEditorDoc, doc); script && m_nIDResource == IDR_SDOC_QVJ)
            script->m_nLanguage = CiMoxelScriptEditorDoc::eJScript;
        return doc;
    }
};

// The shell as the tests see it: messages and activations recorded; grid test documents count as
// open beside the framework's.
class Services : public CQSAppServices {
public:
    void Output(const wchar_t* text, int flags) override
    {
        m_messages.push_back(std::wstring(text) + ((flags & outStatus) ? L" [status]" : L""));
    }
    bool ActivateDocument(CiMoxelDoc* doc, bool focus) override
    {
        m_activated.push_back(doc);
        return CQSAppServices::ActivateDocument(doc, focus);
    }
    void GetOpenDocuments(CObList* list) override
    {
        CQSAppServices::GetOpenDocuments(list);
        for (CiMoxelDoc* doc : m_grids) list->AddTail(doc);
    }
    bool said(const std::wstring& part) const
    {
        for (const std::wstring& m : m_messages)
            if (m.find(part) != std::wstring::npos) return true;
        return false;
    }

    std::vector<std::wstring> m_messages;
    std::vector<CiMoxelDoc*> m_activated;
    std::vector<CiMoxelDoc*> m_grids;
};

// The state a command's update handlers leave, asked through the frame's routing.
struct CommandState : CCmdUI {
    BOOL enabled = FALSE;
    int checked = 0;
    CString text;
    void Enable(BOOL on) override
    {
        enabled = on;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int check) override { checked = check; }
    void SetText(LPCWSTR t) override { text = t; }
};

class ScriptDocTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        KvModal::Install();
        CQSAppServices::Install(&m_services);
        CGridTestDoc::s_pfnLinkScript = [](CiMoxelDoc* script, CiMoxelDoc* grid) {
            if (auto* doc = DYNAMIC_DOWNCAST(CiMoxelScriptEditorDoc, script)) {
                if (grid) doc->SetPeerGridDoc(grid);
                else doc->ClearPeerGridDoc();
            }
        };
        ASSERT_TRUE(m_app.InitInstance());
        m_qvb = new ScriptTemplate(IDR_SDOC_QVB, RUNTIME_CLASS(CiMoxelScriptEditorDoc), RUNTIME_CLASS(CMDIChildWnd),
                                   RUNTIME_CLASS(CiMoxelScriptEditorView));
        m_qvj = new ScriptTemplate(IDR_SDOC_QVJ, RUNTIME_CLASS(CiMoxelScriptEditorDoc), RUNTIME_CLASS(CMDIChildWnd),
                                   RUNTIME_CLASS(CiMoxelScriptEditorView));
        m_app.AddDocTemplate(m_qvb);
        m_app.AddDocTemplate(m_qvj);
        m_main = new CMDIFrameWnd;
        ASSERT_TRUE(m_main->LoadFrame(IDR_SDOC_MAIN));
        m_app.m_pMainWnd = m_main;
        m_main->MoveWindow(10, 10, 1000, 720);
        m_main->ShowWindow(SW_SHOW);
        pump();
    }

    void TearDown() override
    {
        capture();
        CiMoxelScriptShell::m_pfnScriptFunctionsDialog = nullptr;
        for (int i = 0; i < 16; i++) KvModal::Push(IDNO); // no save question stops the closing
        if (m_main->GetSafeHwnd()) m_main->SendMessage(WM_CLOSE);
        kvtest::pumpThroughFrames(nullptr);
        m_app.m_pMainWnd = nullptr;
        for (auto& grid : m_gridDocs) grid->DetachFormulaDocument();
        m_services.m_grids.clear();
        m_gridDocs.clear();
        CGridTestDoc::s_pfnLinkScript = nullptr;
        CQSAppServices::Install(nullptr);
        KvModal::Remove();
        AfxOleTerm();
        OleUninitialize();
    }

    void pump() { kvtest::pumpThroughFrames(m_main->m_hWnd); }

    void capture()
    {
        pump();
        std::wstring name = L"scriptdoc-";
        for (const char* c = testing::UnitTest::GetInstance()->current_test_info()->name(); *c; c++)
            name += (*c == '/') ? L'-' : (wchar_t)*c;
        kvtest::WindowCapture shot = kvtest::captureWindow(m_main->m_hWnd, name);
        EXPECT_FALSE(shot.path.empty());
        EXPECT_FALSE(shot.blank) << shot.why;
    }

    // A module file in the archive form, made from text by the language's parser.
    std::wstring moduleFile(const std::wstring& name, const wchar_t* text, bool js)
    {
        return kvtest::writeScriptModule(m_folder / name, text, js);
    }

    CiMoxelScriptEditorDoc* open(const std::wstring& path, BOOL visible = TRUE)
    {
        const bool js = path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".qvj") == 0;
        CDocument* doc = (js ? m_qvj : m_qvb)->OpenDocumentFile(path.c_str(), visible);
        pump();
        return DYNAMIC_DOWNCAST(CiMoxelScriptEditorDoc, doc);
    }

    // A plain script file read through the Basic template while the request names its type.
    CiMoxelScriptEditorDoc* openPlain(const std::wstring& name, const std::string& bytes)
    {
        const std::wstring path = m_folder / name;
        EXPECT_TRUE(kvtest::writeFileBytes(path, bytes));
        m_services.Request().strType = L"vbs";
        CiMoxelScriptEditorDoc* doc = open(path);
        m_services.ResetNewRequest();
        return doc;
    }

    CGridTestDoc* openGrid(const std::wstring& name)
    {
        auto grid = std::make_unique<CGridTestDoc>(std::vector<const wchar_t*>{L"A"}, std::vector<IRb>{IRb(1, L"a1", 0)});
        grid->m_strPathName = (m_folder / name).c_str();
        m_services.m_grids.push_back(grid.get());
        m_gridDocs.push_back(std::move(grid));
        return m_gridDocs.back().get();
    }

    static CString text(CiMoxelScriptEditorDoc* doc) { return doc->GetScriptView()->GetScriptText(); }

    static std::wstring eval(CiMoxelScriptEditorDoc* doc, const wchar_t* expression)
    {
        auto* engine = DYNAMIC_DOWNCAST(CiMoxelScriptEngine, doc->GetEngine());
        VARIANT v;
        VariantInit(&v);
        if (!engine || FAILED(engine->Evaluate(expression, &v))) return L"<failed>";
        std::wstring result = kvtest::variantText(v, VARIANT_ALPHABOOL);
        VariantClear(&v);
        return result;
    }

    // Commands come to the main frame, which routes them through its active child (the document's
    // frame, its view, the document) to itself and the application.
    void activate(CiMoxelScriptEditorDoc* doc)
    {
        m_main->MDIActivate(doc->GetFirstFrame());
        pump();
    }

    CommandState state(CiMoxelScriptEditorDoc* doc, UINT id)
    {
        activate(doc);
        CommandState ui;
        ui.m_nID = id;
        ui.DoUpdate(m_main, TRUE);
        return ui;
    }

    void command(CiMoxelScriptEditorDoc* doc, UINT id)
    {
        activate(doc);
        m_main->SendMessage(WM_COMMAND, id);
        pump();
    }

    int engineState(CiMoxelScriptEditorDoc* doc) { return doc->GetEngine()->GetScriptStateValue(); }

    TestScriptApp m_app;
    Services m_services;
    kvtest::TempFolder m_folder;
    CMDIFrameWnd* m_main = nullptr;
    CMultiDocTemplate* m_qvb = nullptr;
    CMultiDocTemplate* m_qvj = nullptr;
    std::vector<std::unique_ptr<CGridTestDoc>> m_gridDocs;
};

const wchar_t kBasicModule[] = L"Dim n, s\r\n"
                               L"n = 0\r\n"
                               L"s = s & \"L\"\r\n"
                               L"\r\n"
                               L"Sub Main\r\n"
                               L"\tn = n + 1\r\n"
                               L"\ts = s & \"M\"\r\n"
                               L"End Sub\r\n"
                               L"\r\n"
                               L"Sub Total\r\n"
                               L"\ts = s & \"T\"\r\n"
                               L"End Sub\r\n";

const wchar_t kJavaModule[] = L"var n = 0;\r\n"
                              L"var s = \"\";\r\n"
                              L"s += \"L\";\r\n"
                              L"function Main() {\r\n"
                              L"\tn++;\r\n"
                              L"\ts += \"M\";\r\n"
                              L"}\r\n";

// Open, edit, run (Main), the Run and Stop states, pause, stop, save and open again, in both languages.
struct RoundTripCase {
    const char* name;
    const wchar_t* file;
    const wchar_t* module;
    bool js;
    const wchar_t* added; // a procedure typed into the module
    const wchar_t* call;  // an expression calling it
};

class ScriptDocRoundTrip : public ScriptDocTest, public testing::WithParamInterface<RoundTripCase> {
};

TEST_P(ScriptDocRoundTrip, OpenEditRunStopSaveReopen)
{
    const RoundTripCase& c = GetParam();
    const std::wstring path = moduleFile(c.file, c.module, c.js);
    CiMoxelScriptEditorDoc* doc = open(path);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->GetScriptView() != nullptr);
    EXPECT_EQ(doc->m_nLanguage, c.js ? 1 : 0);
    EXPECT_TRUE(doc->GetEngine()->IsKindOf(RUNTIME_CLASS(CiMoxelScriptEngine)));

    EXPECT_GE(text(doc).Find(L"Main"), 0);

    // Before any run: Stop checked, Run not, both enabled.
    CommandState run = state(doc, ID_QS_SCRIPT_RUN);
    CommandState stop = state(doc, ID_QS_SCRIPT_STOP);
    EXPECT_TRUE(run.enabled && stop.enabled);
    EXPECT_EQ(run.checked, 0);
    EXPECT_EQ(stop.checked, 1);

    command(doc, ID_QS_SCRIPT_RUN);
    EXPECT_EQ(eval(doc, L"n"), L"1") << "Main ran once after the load";
    EXPECT_EQ(engineState(doc), SCRIPTSTATE_CONNECTED);
    EXPECT_EQ(state(doc, ID_QS_SCRIPT_RUN).checked, 1);
    EXPECT_EQ(state(doc, ID_QS_SCRIPT_STOP).checked, 0);

    // Pause where the engine can disconnect (the platform's engines may not): Pause is checked
    // exactly while disconnected, and Run resumes and runs Main again without a reload.
    command(doc, ID_QS_SCRIPT_PAUSE);
    const bool paused = engineState(doc) == SCRIPTSTATE_DISCONNECTED;
    EXPECT_EQ(state(doc, ID_QS_SCRIPT_PAUSE).checked, paused ? 1 : 0);
    command(doc, ID_QS_SCRIPT_RUN);
    EXPECT_EQ(engineState(doc), SCRIPTSTATE_CONNECTED);
    EXPECT_EQ(eval(doc, L"n"), L"2");
    EXPECT_EQ(state(doc, ID_QS_SCRIPT_PAUSE).checked, 0);

    // Stop: where the engine stops, Stop is checked and Run is not.
    command(doc, ID_QS_SCRIPT_STOP);
    const int stopped = engineState(doc);
    if (!c.js) {
        EXPECT_EQ(stopped, SCRIPTSTATE_INITIALIZED);
    }
    EXPECT_EQ(state(doc, ID_QS_SCRIPT_STOP).checked, stopped == SCRIPTSTATE_CONNECTED ? 0 : 1);
    EXPECT_EQ(state(doc, ID_QS_SCRIPT_RUN).checked, stopped == SCRIPTSTATE_CONNECTED ? 1 : 0);

    // An edit through the view: a new procedure; Run loads the new text.
    CQSScriptViewBase* view = doc->GetScriptView();
    ASSERT_TRUE(view->SetScriptText(CString(c.module) + c.added, doc->GetEngine()->GetTextParser()));
    command(doc, ID_QS_SCRIPT_RUN);
    EXPECT_EQ(eval(doc, c.call), L"7");
    const CString edited = text(doc);

    const std::wstring saved = m_folder / (std::wstring(L"saved-") + c.file);
    ASSERT_TRUE(doc->DoSave(saved.c_str()));
    EXPECT_EQ(std::wstring(doc->GetPathName()), saved);
    const std::string savedBytes = kvtest::readFileBytes(saved);
    m_main->MDIGetActive()->SendMessage(WM_CLOSE);
    pump();

    CiMoxelScriptEditorDoc* again = open(saved);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(text(again), edited);
    const std::wstring resaved = m_folder / (std::wstring(L"resaved-") + c.file);
    ASSERT_TRUE(again->OnSaveDocument(resaved.c_str()));
    EXPECT_EQ(kvtest::readFileBytes(resaved), savedBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ScriptDocRoundTrip,
    testing::Values(RoundTripCase{"Basic", L"round.qvb", kBasicModule, false,
                                  L"\r\nFunction Seven()\r\n\tSeven = 7\r\nEnd Function\r\n", L"Seven()"},
                    RoundTripCase{"Java", L"round.qvj", kJavaModule, true, L"function seven() { return 7; }\r\n",
                                  L"seven()"}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// Plain script files: the encoding is found from the bytes, and storing keeps the program's form
// (UTF-16 little endian without a mark). Opening and saving changes no procedure: an empty one read
// from the file stays when the view moves past it, and the template the view shows on opening is
// not written.
TEST_F(ScriptDocTest, PlainFilesInTheirEncodings)
{
    const std::wstring expected = L"Sub Main\r\n\tx = \"caf\u00e9 \u00fc\"\r\nEnd Sub\r\nSub Spare\r\nEnd Sub\r\n";
    // The module keeps one empty line behind every procedure.
    const std::wstring stored = L"Sub Main\r\n\tx = \"caf\u00e9 \u00fc\"\r\nEnd Sub\r\n\r\nSub Spare\r\nEnd Sub\r\n\r\n";
    auto utf16 = [](const std::wstring& s, bool bom) {
        std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
        for (wchar_t ch : s) bytes += (char)(ch & 0xFF), bytes += (char)(ch >> 8);
        return bytes;
    };
    struct Case {
        const wchar_t* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {L"utf8.vbs", "Sub Main\r\n\tx = \"caf\xC3\xA9 \xC3\xBC\"\r\nEnd Sub\r\nSub Spare\r\nEnd Sub\r\n"},
        {L"utf16bom.vbs", utf16(expected, true)},
        {L"utf16.vbs", utf16(expected, false)},
        {L"ansi.vbs", "Sub Main\r\n\tx = \"caf\xE9 \xFC\"\r\nEnd Sub\r\nSub Spare\r\nEnd Sub\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CiMoxelScriptEditorDoc* doc = openPlain(c.name, c.bytes);
        ASSERT_NE(doc, nullptr);
        const std::wstring loaded = text(doc).GetString();
        EXPECT_NE(loaded.find(stored), std::wstring::npos) << std::string(CStringA(loaded.c_str()));
        CQSScriptViewBase* view = doc->GetScriptView();
        EXPECT_TRUE(view->GotoProcedure(L"(General)", L"Spare", TRUE));
        EXPECT_TRUE(view->GotoProcedure(L"(General)", L"Main", TRUE));
        EXPECT_NE(std::wstring(text(doc).GetString()).find(L"Sub Spare\r\nEnd Sub"), std::wstring::npos);
        // Stored as plain text again (the request names the plain type while it saves).
        const std::wstring out = m_folder / (std::wstring(L"out-") + c.name);
        m_services.Request().strType = L"vbs";
        EXPECT_TRUE(doc->OnSaveDocument(out.c_str()));
        m_services.ResetNewRequest();
        EXPECT_EQ(kvtest::readFileBytes(out), utf16(stored, false));
        m_main->MDIGetActive()->SendMessage(WM_CLOSE);
        pump();
    }
}

// End in the run-time error dialog of Main shows the failing line in the full module.
TEST_F(ScriptDocTest, EndOnRunTimeErrorShowsTheLine)
{
    const std::wstring path = moduleFile(L"fails.qvb",
                                         L"Dim n\r\n\r\nSub Main\r\n\tn = 1\r\n\tn = 1 / 0\r\nEnd Sub\r\n", false);
    CiMoxelScriptEditorDoc* doc = open(path);
    ASSERT_NE(doc, nullptr);
    CQSScriptViewBase* view = doc->GetScriptView();
    view->GotoProcedure(QS_GENERAL_OBJECT, L"Main", TRUE);
    view->SetViewMode(0);
    KvModal::ClearRecords();
    KvModal::Push(IDC_QS_END);
    command(doc, ID_QS_SCRIPT_RUN);
    ASSERT_GE(KvModal::GetCount(), 1);
    EXPECT_EQ(KvModal::GetRecord(0).kind, KvModal::kindDialog);
    EXPECT_EQ(view->GetViewMode(), 2);
    // The caret stands where the engine put the error, on the failing statement's line of the module.
    auto* engine = DYNAMIC_DOWNCAST(CiMoxelScriptEngine, doc->GetEngine());
    const CString module = text(doc);
    const int failing = module.Find(L"\tn = 1 / 0");
    ASSERT_GE(failing, 0);
    int line = 0;
    for (int i = 0; i < failing; i++) line += module[i] == L'\n';
    EXPECT_EQ(engine->m_nLastErrorLine, line);
    CiMoxelSedEditCtrl* edit = view->GetEditCtrl();
    CHARRANGE sel = {0, 0};
    edit->SendMessage(EM_EXGETSEL, 0, (LPARAM)&sel);
    const long start = sel.cpMin;
    CString shown;
    edit->GetWindowText(shown);
    EXPECT_EQ(edit->LineFromChar(start), line) << std::string(CStringA(shown)) << " caret " << start;
    EXPECT_EQ(start - edit->LineIndex(line), engine->m_nLastErrorColumn);
}

// The peer grid: found by the script's path, Edit Formula switches to it, a failed Save As keeps
// path and link, a Save As under another name drops the link.
TEST_F(ScriptDocTest, PeerGridLinkEditFormulaAndSaveAs)
{
    CGridTestDoc* grid = openGrid(L"plan.kvg");
    CiMoxelScriptEditorDoc* doc = open(moduleFile(L"plan.qvb", kBasicModule, false));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPeerGridDoc(), grid);
    EXPECT_EQ(grid->m_pFormulaDoc, doc);

    // The script's Grid object reaches the peer grid.
    ASSERT_TRUE(doc->GetScriptView()->SetScriptText(L"Sub Main\r\n\tGrid.Cell(1, 1) = \"ran\"\r\nEnd Sub\r\n",
                                                    doc->GetEngine()->GetTextParser()));
    command(doc, ID_QS_SCRIPT_RUN);
    EXPECT_EQ(grid->rowText(0), L"ran");

    EXPECT_TRUE(state(doc, ID_KV_SCRIPT_EDITFORMULA).enabled);
    m_services.m_activated.clear();
    command(doc, ID_KV_SCRIPT_EDITFORMULA);
    ASSERT_EQ(m_services.m_activated.size(), 1u);
    EXPECT_EQ(m_services.m_activated[0], grid);

    const CString before = doc->GetPathName();
    const std::wstring nowhere = m_folder / L"missing\\other.qvb";
    EXPECT_FALSE(doc->DoSave(nowhere.c_str()));
    EXPECT_EQ(doc->GetPathName(), before);
    EXPECT_EQ(doc->m_pPeerGridDoc, grid) << "a failed Save As keeps the link";

    grid->takeLog();
    ASSERT_TRUE(doc->DoSave((m_folder / L"other.qvb").c_str()));
    EXPECT_EQ(doc->m_pPeerGridDoc, nullptr);
    EXPECT_EQ(grid->m_pFormulaDoc, nullptr);
    EXPECT_NE(grid->takeLog().find(L"DetachFormulaDocument()"), std::wstring::npos);
    EXPECT_EQ(doc->GetPeerGridDoc(), nullptr) << "other.kvg is not open";
    EXPECT_FALSE(state(doc, ID_KV_SCRIPT_EDITFORMULA).enabled);
}

// Running twice without changes keeps the loaded script: the second Run only runs Main.
TEST_F(ScriptDocTest, RunTwiceWithoutChangesDoesNotReload)
{
    CiMoxelScriptEditorDoc* doc = open(moduleFile(L"twice.qvb", kBasicModule, false));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->RunScript(FALSE, TRUE, FALSE, TRUE));
    const DWORD context = doc->GetSourceContext();
    EXPECT_TRUE(doc->RunScript(FALSE, TRUE, FALSE, TRUE));
    EXPECT_EQ(eval(doc, L"n"), L"2");
    EXPECT_EQ(eval(doc, L"s"), L"LMM");
    EXPECT_EQ(doc->GetSourceContext(), context);
    // A forced reload starts the script again.
    EXPECT_TRUE(doc->RunScript(TRUE, TRUE, FALSE, TRUE));
    EXPECT_EQ(eval(doc, L"n"), L"1");
}

// A syntax error on line 3 of a hidden document is reported with the name, the hidden suffix and
// the line, and leaves the grid in formula mode 3.
TEST_F(ScriptDocTest, SyntaxErrorInHiddenDocument)
{
    CGridTestDoc* grid = openGrid(L"plan.kvg");
    CiMoxelScriptEditorDoc* doc = open(moduleFile(L"plan.qvb", L"Dim a\r\nDim b\r\nIf Then Else\r\n", false), FALSE);
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->GetScriptView()->IsWindowVisible());
    KvModal::ClearRecords();
    KvModal::Push(IDC_QS_END);
    EXPECT_FALSE(doc->RunScript(FALSE, TRUE, FALSE, TRUE));
    EXPECT_EQ(grid->GetFormulaMode(), 3);
    auto* engine = DYNAMIC_DOWNCAST(CiMoxelScriptEngine, doc->GetEngine());
    ASSERT_NE(engine, nullptr);
    CString expected;
    expected.Format(L"Error: %s in plan.qvb (Window Hidden).  Line 3.", engine->m_sLastErrorDescription.GetString());
    EXPECT_TRUE(m_services.said(std::wstring(expected) + L" [status]")) << std::string(CStringA(expected));
}

// Run Hidden hides the document's frame and runs the script; hidden, the command is disabled.
TEST_F(ScriptDocTest, RunHiddenHidesTheFrameAndRuns)
{
    CiMoxelScriptEditorDoc* other = open(moduleFile(L"other.qvb", kBasicModule, false));
    CiMoxelScriptEditorDoc* doc = open(moduleFile(L"hidden.qvb", kBasicModule, false));
    ASSERT_TRUE(doc && other);
    EXPECT_TRUE(state(doc, ID_KV_SCRIPT_RUNHIDDEN).enabled);
    command(doc, ID_KV_SCRIPT_RUNHIDDEN);
    EXPECT_FALSE(doc->GetFirstFrame()->IsWindowVisible());
    EXPECT_NE(m_main->MDIGetActive(), doc->GetFirstFrame()) << "the next frame is active";
    EXPECT_EQ(eval(doc, L"n"), L"1");
    EXPECT_EQ(engineState(doc), SCRIPTSTATE_CONNECTED) << "the script keeps running";
    CommandState hidden; // asked of the document itself: activating the frame would show it
    hidden.m_nID = ID_KV_SCRIPT_RUNHIDDEN;
    hidden.DoUpdate(doc, TRUE);
    EXPECT_FALSE(hidden.enabled);
}

// RunMacro: "(Declarations)" reloads and runs Main; a macro on an unchanged script runs alone; after
// an edit the script is loaded again, Main runs, then the macro.
TEST_F(ScriptDocTest, RunMacroOrder)
{
    CiMoxelScriptEditorDoc* doc = open(moduleFile(L"macro.qvb", kBasicModule, false));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->RunMacro(L"Main"));
    EXPECT_EQ(eval(doc, L"s"), L"LM");
    EXPECT_TRUE(doc->RunMacro(L"(Declarations)"));
    EXPECT_EQ(eval(doc, L"s"), L"LM") << "a fresh load, then Main";
    EXPECT_TRUE(doc->RunMacro(L"Total"));
    EXPECT_EQ(eval(doc, L"s"), L"LMT");
    ASSERT_TRUE(doc->GetScriptView()->SetScriptText(CString(kBasicModule) + L"' edited\r\n",
                                                    doc->GetEngine()->GetTextParser()));
    EXPECT_TRUE(doc->RunMacro(L"Total"));
    EXPECT_EQ(eval(doc, L"s"), L"LMT");
    EXPECT_FALSE(doc->RunMacro(L"Missing")) << "no such procedure";
}

// Command 41052: the dialog's list removes Old and adds Total(a, b) with its parameters and body.
TEST_F(ScriptDocTest, FunctionsCommandRemovesAndAdds)
{
    static std::vector<CString> shown;
    shown.clear();
    CiMoxelScriptShell::m_pfnScriptFunctionsDialog = [](CWnd*, const CStringArray& in, CStringArray& out) -> INT_PTR {
        for (INT_PTR i = 0; i < in.GetSize(); i++) shown.push_back(in[i]);
        out.RemoveAll();
        out.Add(L"Keep");
        out.Add(L"Total(a, b)");
        out.Add(L"Plain");
        return IDOK;
    };
    CiMoxelScriptEditorDoc* doc =
        open(moduleFile(L"funcs.qvb",
                        L"Function Keep(nCol, nRow)\r\n\tKeep = 1\r\nEnd Function\r\n"
                        L"Function Old(nCol, nRow)\r\n\tOld = 2\r\nEnd Function\r\n"
                        L"Sub Main\r\nEnd Sub\r\n",
                        false));
    ASSERT_NE(doc, nullptr);
    command(doc, ID_KV_SCRIPT_FUNCTIONS);
    EXPECT_EQ(shown, (std::vector<CString>{L"Keep", L"Old"})) << "reserved names are not offered";
    const CString module = text(doc);
    EXPECT_LT(module.Find(L"Old"), 0) << std::string(CStringA(module));
    EXPECT_GE(module.Find(L"Function Total(a, b)\r\n\tTotal = \"Value\"\r\nEnd Function\r\n"), 0)
        << std::string(CStringA(module));
    EXPECT_GE(module.Find(L"Function Plain(nCol, nRow)\r\n\tPlain = \"Value\"\r\n"), 0);
    EXPECT_GE(module.Find(L"Function Keep(nCol, nRow)\r\n\tKeep = 1\r\n"), 0) << "kept as it was";
    // The new function runs as written.
    EXPECT_TRUE(doc->RunScript(FALSE, FALSE, FALSE, FALSE));
    EXPECT_EQ(eval(doc, L"Total(1, 2)"), L"Value");

    CStringArray macros;
    EXPECT_TRUE(static_cast<CiMoxelScriptEditorView*>(doc->GetScriptView())->GetMacroNames(macros));
    ASSERT_EQ(macros.GetSize(), 3);
    EXPECT_EQ(macros[0], L"Keep");

    // Cancel changes nothing; without a dialog the command says so.
    CiMoxelScriptShell::m_pfnScriptFunctionsDialog = [](CWnd*, const CStringArray&, CStringArray&) -> INT_PTR {
        return IDCANCEL;
    };
    const CString unchanged = text(doc);
    command(doc, ID_KV_SCRIPT_FUNCTIONS);
    EXPECT_EQ(text(doc), unchanged);
    CiMoxelScriptShell::m_pfnScriptFunctionsDialog = nullptr;
    command(doc, ID_KV_SCRIPT_FUNCTIONS);
    EXPECT_TRUE(m_services.said(L"script functions dialog is not available"));
}

// JScript functions get the JScript form and run.
TEST_F(ScriptDocTest, FunctionsCommandInJScript)
{
    CiMoxelScriptShell::m_pfnScriptFunctionsDialog = [](CWnd*, const CStringArray&, CStringArray& out) -> INT_PTR {
        out.RemoveAll();
        out.Add(L"Total(a, b)");
        return IDOK;
    };
    CiMoxelScriptEditorDoc* doc = open(moduleFile(L"funcs.qvj", kJavaModule, true));
    ASSERT_NE(doc, nullptr);
    command(doc, ID_KV_SCRIPT_FUNCTIONS);
    const CString module = text(doc);
    EXPECT_GE(module.Find(L"function Total(a, b) {\r\n\treturn \"Value\";\r\n}\r\n"), 0) << std::string(CStringA(module));
    EXPECT_TRUE(doc->RunScript(FALSE, FALSE, FALSE, FALSE));
    EXPECT_EQ(eval(doc, L"Total(1, 2)"), L"Value");
}

// Without a script debugger (Wine) Break and Open Debugger are disabled, and run anyway say why.
TEST_F(ScriptDocTest, DebuggerCommandsWithoutDebugger)
{
    if (m_app.m_debugApp.IsAvailable()) GTEST_SKIP() << "a script debugger is installed";
    CiMoxelScriptEditorDoc* doc = open(moduleFile(L"debug.qvb", kBasicModule, false));
    ASSERT_NE(doc, nullptr);
    for (UINT id : {ID_QS_DEBUG_BREAK, ID_QS_DEBUG_OPEN}) {
        EXPECT_FALSE(state(doc, id).enabled) << id;
        m_services.m_messages.clear();
        command(doc, id); // a disabled command does not run
        EXPECT_TRUE(m_services.m_messages.empty());
        m_app.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
        EXPECT_TRUE(m_services.said(std::wstring(m_app.m_debugApp.GetUnavailableText()))) << id;
    }
}

} // namespace
