// The object model end to end through the framework's engine host: a VBScript and a JScript script,
// each with the named items App (its events connected), Grid and the host object, read and change a
// grid document's cells, columns, rows and properties, use Utility, History's Log page and the host
// object (arguments, echo, sleep, creating objects, the open document found by its path in the
// running-object table and App through it, quit with its exit code), handle App's Load, Timer and
// Exit and see the model's dispatch exceptions. The frame is captured.
#include <gtest/gtest.h>

#include "kvafx.h"

#include "CiXApp.h"
#include "CiXHost.h"
#include "CiXProperties.h"
#include "CiXShellSite.h"
#include "GridFixture.h"
#include "ProfileTestApp.h"
#include "QSJScriptEngine.h"
#include "QSScriptIds.h"
#include "QSVBScriptEngine.h"
#include "VariantText.h"
#include "WindowCapture.h"
#include "kvolerot.h"

#include <string>
#include <vector>

namespace {

class TestApp : public kvtest::ProfileTestApp {
public:
    TestApp() : ProfileTestApp(L"modeltest") {}
};

// The main window: fires App.Timer when the automation timer ticks, as the program's frame does, and
// lists what the scripts echo.
class Frame : public CFrameWnd {
public:
    HWND list = nullptr;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TIMER && wParam == CiXApp::eTimerAutomation) {
            CiXApp::GetApp()->FireTimer();
            return 0;
        }
        if (message == WM_SIZE && list) {
            ::MoveWindow(list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
};

// The documents of the grid tests, with the echoed text shown in the frame.
class ModelHost : public CGridTestHost {
public:
    Frame* frame = nullptr;
    std::vector<std::wstring> lines;
    void Output(const wchar_t* text, int) override
    {
        lines.push_back(text);
        if (frame && frame->list) ::SendMessageW(frame->list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
};

// The shell's side of the output pane: its pages kept as lines, shown in the frame's list too.
class ModelShell : public CiXShellSite {
public:
    Frame* frame = nullptr;
    std::vector<CString> pages[ePageCount];

    CWnd* GetHistoryPane() override { return CWnd::FromHandle(frame->list); }
    int GetLineCount(int page) override { return (int)pages[page].size(); }
    CString GetLine(int page, int index) override { return pages[page][index]; }
    void AddLine(int page, const CString& text, COLORREF, COLORREF) override
    {
        pages[page].push_back(text);
        ::SendMessageW(frame->list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    }
    void DeleteLastLine(int page) override
    {
        if (!pages[page].empty()) pages[page].pop_back();
    }
    void ClearPage(int page) override { pages[page].clear(); }
    void ActivatePage(int) override {}
    bool IsFlashing() override { return false; }
    CiMoxelAgent* FindAgent(const CString&) override { return nullptr; }
    bool IsGridDocument(CDocument*) override { return true; }
    LPDISPATCH NewProperties() override { return (new CiXProperties)->GetIDispatch(FALSE); }
};

class Model : public testing::Test {
protected:
    TestApp app;
    Frame* frame = nullptr;
    ModelShell shell;

    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        frame = new Frame;
        ASSERT_TRUE(frame->Create(nullptr, L"Korvane object model", WS_OVERLAPPEDWINDOW, CRect(40, 40, 760, 520)));
        frame->list = ::CreateWindowExW(0, L"LISTBOX", nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 700, 440,
                                        frame->m_hWnd, nullptr, nullptr, nullptr);
        frame->ShowWindow(SW_SHOW);
        frame->UpdateWindow();
        app.m_pMainWnd = frame;
        shell.frame = frame;
        CiXShellSite::Install(&shell);
        CiXHost::m_nExitCode = 0;
    }
    void TearDown() override
    {
        CiXApp::GetApp()->m_nTimerInterval = 0;
        kvtest::pumpMessages(50);
        CString name;
        name.Format(L"model-%S", testing::UnitTest::GetInstance()->current_test_info()->name());
        kvtest::WindowCapture shot = kvtest::captureWindow(frame->m_hWnd, name.GetString());
        EXPECT_FALSE(shot.path.empty());
        EXPECT_FALSE(shot.blank) << shot.why;
        CiXShellSite::Install(nullptr);
        app.m_pMainWnd = nullptr;
        frame->DestroyWindow();
        OleUninitialize();
    }
};

// One script through the framework's engine of its language, its items added as the program adds
// them; errors are collected rather than shown.
class ModelScript {
public:
    ModelScript(bool vb, GridFixture& f, CiXHost* host) : vb(vb)
    {
        engine = vb ? static_cast<CQSEngine*>(new CQSVBScriptEngine) : new CQSJScriptEngine;
        EXPECT_EQ(S_OK, engine->Create(nullptr, L"model", nullptr, FALSE));
        engine->SetNotifyCallback(&ModelScript::notify, reinterpret_cast<INT_PTR>(this));
        EXPECT_TRUE(engine->AddNamedItem(L"App", CiXApp::GetApp(), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE, FALSE, TRUE));
        EXPECT_TRUE(engine->AddNamedItem(L"Grid", f.grid, SCRIPTITEM_ISVISIBLE, FALSE, TRUE));
        EXPECT_TRUE(engine->AddNamedItem(vb ? L"WScript" : L"WSH", host, SCRIPTITEM_ISVISIBLE, FALSE, TRUE));
    }
    ~ModelScript() { delete engine; }
    ModelScript(const ModelScript&) = delete;
    ModelScript& operator=(const ModelScript&) = delete;

    HRESULT run(const std::wstring& code)
    {
        HRESULT hr = engine->AddScriptText(code.c_str(), nullptr, nullptr, !started);
        if (SUCCEEDED(hr) && !started) {
            hr = engine->Run(TRUE);
            started = SUCCEEDED(hr);
        }
        return hr;
    }
    std::wstring eval(const wchar_t* expression)
    {
        VARIANT v;
        VariantInit(&v);
        if (FAILED(engine->ParseScriptText(expression, nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISEXPRESSION, &v,
                                           nullptr)))
            return L"<failed>";
        std::wstring r = kvtest::variantText(v, VARIANT_ALPHABOOL);
        VariantClear(&v);
        return r;
    }
    static int notify(int code, INT_PTR context, INT_PTR data)
    {
        if (code != QSEN_SCRIPTERROR) return 0;
        reinterpret_cast<ModelScript*>(context)->errors.push_back(
            reinterpret_cast<QSERRORINFO*>(data)->sDescription.GetString());
        return IDC_QS_CONTINUE;
    }

    bool vb;
    bool started = false;
    CQSEngine* engine;
    std::vector<std::wstring> errors;
};

struct ModelCase {
    bool vb;
    const wchar_t* script;
    const wchar_t* row2; // the document's second row afterwards
};

const ModelCase kCases[] = {
    {true,
     L"Dim events : events = \"\"\n"
     L"Sub App_Load : events = events & \"L\" : End Sub\n"
     L"Sub App_Timer : events = events & \"T\" : End Sub\n"
     L"Sub App_Exit : events = events & \"X\" : End Sub\n"
     L"Grid.Cell(\"B\", 2) = \"changed\"\n"
     L"Set p = Grid.Columns(1) : p(6) = \"N\" : Grid.Columns.Add p\n"
     L"Set r = Grid.Rows(3) : Grid.Rows.Add r, 1\n"
     L"cells = Grid.Cell(2, 2) & \"|\" & Grid.Columns.Count & \"|\" & Grid.Rows.Count & \"|\" & Grid.Rows(1)(1)\n"
     L"props = Grid.CellProperties(1, 1).Count\n"
     L"text = App.Utility.Sbin(\"a\x03A9\")\n"
     L"WScript.Echo \"echo from VBScript\"\n"
     L"Set lg = App.History.Log : lg.Prompt \"logged from VBScript\"\n"
     L"WScript.Sleep 10\n"
     L"Set d = WScript.CreateObject(\"Scripting.Dictionary\") : d.Add \"k\", 1 : made = d.Count\n"
     L"On Error Resume Next\n"
     L"x = App.Utility.SbinConv(\"[zz]\") : e1 = Err.Number : Err.Clear\n"
     L"Set Grid.LinkProperties = Grid : e2 = Err.Number : Err.Clear\n"
     L"x = Grid.Rows(9) : e3 = Err.Number : Err.Clear\n"
     L"Grid.Rows(9) : e5 = Err.Number : Err.Clear\n"
     L"Set o = WScript.CreateObject(\"Korvane.NoSuchClass\") : e4 = Err.Number : Err.Clear\n"
     L"On Error Goto 0\n"
     L"codes = e1 & \",\" & e2 & \",\" & e3 & \",\" & e5 & \",\" & e4\n",
     L"a2|changed|c2"},
    {false,
     L"var events = '';\n"
     L"function App::Load() { events += 'L'; }\n"
     L"function App::Timer() { events += 'T'; }\n"
     L"function App::Exit() { events += 'X'; }\n"
     L"Grid.CurrentRow = 2; Grid.CurrentCol = 2;\n"
     L"Grid.Columns.Add(Grid.Columns(1));\n"
     L"var r = Grid.Rows(3); Grid.Rows.Add(r, 1);\n"
     L"var cells = Grid.Cell(2, 2) + '|' + Grid.Columns.Count + '|' + Grid.Rows.Count + '|' + Grid.Rows(1)(1);\n"
     L"var props = Grid.CellProperties(1, 1).Count;\n"
     L"var text = App.Utility.Sbin('a\\u03A9');\n"
     L"WSH.Echo('echo from JScript');\n"
     L"var lg = App.History.Log; lg.Prompt('logged from JScript');\n"
     L"WSH.Sleep(10);\n"
     L"var d = WSH.CreateObject('Scripting.Dictionary'); d.Add('k', 1); var made = d.Count;\n"
     L"function code(f) { try { f(); } catch (e) { return e.number & 0xFFFF; } return 0; }\n"
     L"var codes = code(function () { App.Utility.SbinConv('[zz]'); }) + ',' +\n"
     L"    code(function () { Grid.LinkProperties = Grid; }) + ',' +\n"
     L"    code(function () { Grid.Rows.Item(9); }) + ',' +\n"
     L"    code(function () { Grid.Rows(9); }) + ',' +\n"
     L"    code(function () { WSH.CreateObject('Korvane.NoSuchClass'); });\n",
     L"a2|b2|c2"},
};

// Both languages reach the whole model through the framework's engine: the grid changes they make
// are in the document, the host object and Utility answer, events arrive as procedures, and the
// dispatch exceptions come to the script with their numbers.
TEST_F(Model, ScriptsDriveTheModelThroughTheEngineHost)
{
    for (const ModelCase& c : kCases) {
        SCOPED_TRACE(c.vb ? "VBScript" : "JScript");
        GridFixture f;
        ModelHost services;
        services.frame = frame;
        CiXHost* host = new CiXHost;
        host->m_bInteractive = FALSE;
        {
            ModelScript script(c.vb, f, host);
            ASSERT_EQ(S_OK, script.run(c.script)) << (script.errors.empty() ? "" : CStringA(script.errors[0].c_str()).GetString());
            EXPECT_EQ(L"b1|4|4|a3", script.eval(L"cells")); // the row went in before row 1
            EXPECT_EQ(L"a3|b3|c3", f.plan.rowText(0));
            EXPECT_EQ(c.row2, f.plan.rowText(2));
            EXPECT_EQ(script.eval(L"props").empty(), false);
            EXPECT_EQ(L"1", script.eval(L"made"));
            EXPECT_EQ(L"65206,65209,65210,65210,61839", script.eval(L"codes"));
            EXPECT_FALSE(script.eval(L"text").empty());
            EXPECT_EQ(c.vb ? L"echo from VBScript" : L"echo from JScript",
                      services.lines.empty() ? L"<nothing echoed>" : services.lines.back());

            const std::wstring logged = c.vb ? L"logged from VBScript" : L"logged from JScript";
            ASSERT_FALSE(shell.pages[CiXShellSite::ePageLog].empty());
            EXPECT_NE(-1, shell.pages[CiXShellSite::ePageLog].back().Find(logged.c_str()));

            CiXApp* app = CiXApp::GetApp();
            app->FireLoad();
            script.engine->ParseScriptText(c.vb ? L"App.TimerInterval = 40" : L"App.TimerInterval = 40;", nullptr,
                                           nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
            kvtest::pumpMessages(250);
            script.engine->ParseScriptText(c.vb ? L"App.TimerInterval = 0" : L"App.TimerInterval = 0;", nullptr,
                                           nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
            app->FireExit();
            std::wstring events = script.eval(L"events");
            ASSERT_GE(events.size(), 3u) << CStringA(events.c_str()).GetString();
            EXPECT_EQ(L"L" + std::wstring(events.size() - 2, L'T') + L"X", events);

            // Arguments from the command line; the open document found by its path in the
            // running-object table, and App through its Application property.
            this->app.m_lpCmdLine = const_cast<LPWSTR>(L"first \"second arg\"");
            KvRunningObject entry;
            ASSERT_EQ(S_OK, entry.RegisterPath(f.plan.GetIDispatch(FALSE), L"C:\\model\\plan.kvg"));
            EXPECT_EQ(c.vb ? L"2|second arg|True|True" : L"2|second arg|true|true",
                      script.eval(c.vb ? L"WScript.Arguments.Count & \"|\" & WScript.Arguments.Item(2) & \"|\" & "
                                         L"(WScript.GetObject(\"C:\\model\\plan.kvg\").Application.Name = App.Name) & \"|\" & "
                                         L"(WScript.GetObject(\"C:\\model\\other.kvg\") Is Nothing)"
                                       : L"WSH.Arguments.Count + '|' + WSH.Arguments.Item(2) + '|' + "
                                         L"(WSH.GetObject('C:\\\\model\\\\plan.kvg').Application.Name == App.Name) + '|' + "
                                         L"(WSH.GetObject('C:\\\\model\\\\other.kvg') == null)"));
            entry.Revoke();
            this->app.m_lpCmdLine = const_cast<LPWSTR>(L"");

            // Quit keeps its exit code.
            script.engine->ParseScriptText(c.vb ? L"WScript.Quit 7" : L"WSH.Quit(7);", nullptr, nullptr, nullptr, 0, 0,
                                           0, nullptr, nullptr);
            EXPECT_EQ(7, CiXHost::m_nExitCode);
            for (const std::wstring& e : script.errors) ADD_FAILURE() << CStringA(e.c_str()).GetString();
        }
        host->ExternalRelease();
        kvtest::pumpMessages(20);
    }
}

} // namespace
