// The App, Utility, History, Log and Host automation objects as scripts of the system's VBScript and
// JScript engines use them, in a frame with a status bar and an output pane of real windows that
// stand in for the program's shell (the shell site, the message output and the frame's commands).
// Each test saves a capture of the frame.
#include <gtest/gtest.h>

#include "kvafx.h"

#include "CiXApp.h"
#include "CiXHistory.h"
#include "CiXHost.h"
#include "CiXLog.h"
#include "CiXUtility.h"
#include "CiXShellSite.h"
#include "QSJScriptEngine.h"
#include "QSScriptIds.h"
#include "QSVBScriptEngine.h"

#include "Brevanta_ids.h"
#include "CiMoxelAgent.h"
#include "CiMoxelDoc.h"
#include "ClipboardText.h"
#include "DocumentWindow.h"
#include "ProfileTestApp.h"
#include "ScriptHost.h"
#include "VariantText.h"
#include "WindowCapture.h"
#include "irb.h"
#include "kvmodal.h"
#include "kvolerot.h"

#include <commctrl.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

class TestApp : public kvtest::ProfileTestApp {
public:
    TestApp() : ProfileTestApp(L"appobjtest") {}
};

// The frame: records the commands the objects post, toggles the output pane as the program's main
// frame does, and fires App.Timer when its automation timer ticks (the program does it at idle time).
class TestFrame : public CMDIFrameWnd {
public:
    std::vector<UINT> commands;
    int flashTicks = 0;
    HWND pane = nullptr, status = nullptr;

    // The document windows above the output pane, the status bar at the bottom.
    void RecalcLayout(BOOL = TRUE) override
    {
        CRect client;
        GetClientRect(&client);
        int paneTop = client.bottom - 22 - 190;
        if (status) ::MoveWindow(status, 0, client.bottom - 22, client.Width(), 22, TRUE);
        if (pane) ::MoveWindow(pane, 0, paneTop, client.Width(), 190, TRUE);
        if (m_hWndMDIClient) ::MoveWindow(m_hWndMDIClient, 0, 0, client.Width(), paneTop > 0 ? paneTop : 0, TRUE);
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND) {
            UINT id = LOWORD(wParam);
            if (id == CiXApp::eCmdAppExit || id == CiXApp::eCmdQuickExit || id == 41105) {
                commands.push_back(id);
                if (id == 41105) ::ShowWindow(pane, ::IsWindowVisible(pane) ? SW_HIDE : SW_SHOW);
                return 0;
            }
        }
        if (message == WM_TIMER && wParam == CiXApp::eTimerAutomation) {
            CiXApp::GetApp()->FireTimer();
            return 0;
        }
        if (message == WM_TIMER && wParam == CiXApp::eTimerFlash) {
            flashTicks++;
            KillTimer(CiXApp::eTimerFlash);
            return 0;
        }
        return CMDIFrameWnd::WindowProc(message, wParam, lParam);
    }
};

// An agent whose automation operation answers "verb:first argument".
class TestAgent : public CiMoxelAgent {
public:
    CString GetName() override { return L"Test agent"; }
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return L""; }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
    IRb Automation(const wchar_t* command, const IRb& a, const IRb&) override
    {
        return IRb(CString(command) + L":" + static_cast<CString>(a));
    }
};

// A plain property list for Arguments and Utility.Properties (the model's own comes with the grid
// objects): AddItem, Count and Item(0-based).
class TestProperties : public CCmdTarget {
public:
    TestProperties() { EnableAutomation(); }
    void OnFinalRelease() override { delete this; }

    CStringArray items;

protected:
    void AddItem(const VARIANT& value)
    {
        VARIANT text;
        VariantInit(&text);
        if (SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(&value), 0, VT_BSTR))) items.Add(V_BSTR(&text));
        VariantClear(&text);
    }
    long GetCount() { return static_cast<long>(items.GetSize()); }
    BSTR GetItem(long index)
    {
        if (index < 0 || index >= items.GetSize()) AfxThrowOleDispatchException(65210, 65210U);
        return items[index].AllocSysString();
    }

    DECLARE_DISPATCH_MAP()
};

BEGIN_DISPATCH_MAP(TestProperties, CCmdTarget)
    DISP_FUNCTION(TestProperties, "AddItem", AddItem, VT_EMPTY, VTS_VARIANT)
    DISP_PROPERTY_EX(TestProperties, "Count", GetCount, SetNotSupported, VT_I4)
    DISP_PROPERTY_PARAM(TestProperties, "Item", GetItem, SetNotSupported, VT_BSTR, VTS_I4)
END_DISPATCH_MAP()

// One line the objects added to a page, with its colours.
struct AddedLine {
    int page;
    CString text;
    COLORREF text_colour, back_colour;
};

// What the message output received.
struct Output {
    CString text;
    bool status, pane, error;
};
std::vector<Output> g_output;

// The shell: the output pane is a tab control over three list boxes; the message output writes the
// status bar and the Results page, as the program's does.
class TestShell : public CiXShellSite {
public:
    TestFrame* frame = nullptr;
    HWND status = nullptr, pane = nullptr, tabs = nullptr, lists[ePageCount] = {};
    std::vector<AddedLine> added;
    bool flashing = false;
    TestAgent agent;

    static TestShell*& current()
    {
        static TestShell* shell = nullptr;
        return shell;
    }

    void create()
    {
        frame = new TestFrame;
        ASSERT_TRUE(frame->Create(nullptr, L"Korvane automation", WS_OVERLAPPEDWINDOW, CRect(40, 40, 680, 460)));
        HWND main = frame->GetSafeHwnd();
        HINSTANCE instance = GetModuleHandleW(nullptr);
        status = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, main,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(AFX_IDW_STATUS_BAR)), instance, nullptr);
        pane = CreateWindowExW(WS_EX_CLIENTEDGE, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0,
                               main, nullptr, instance, nullptr);
        frame->pane = pane;
        frame->status = status;
        tabs = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 600, 24, pane, nullptr, instance, nullptr);
        const wchar_t* names[ePageCount] = {L"Results", L"Log", L"Debug"};
        for (int i = 0; i < ePageCount; i++) {
            TCITEMW item = {};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<wchar_t*>(names[i]);
            SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
            lists[i] = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | (i == 0 ? WS_VISIBLE : 0) | WS_VSCROLL | LBS_NOINTEGRALHEIGHT,
                                       0, 26, 600, 150, pane, reinterpret_cast<HMENU>(static_cast<INT_PTR>(i)), instance, nullptr);
        }
        frame->RecalcLayout();
        frame->ShowWindow(SW_SHOW);
        current() = this;
        CiMoxelAgent::GetManager()->m_pfnResults = &TestShell::results;
    }
    void destroy()
    {
        CiMoxelAgent::GetManager()->m_pfnResults = nullptr;
        current() = nullptr;
        if (frame && frame->GetSafeHwnd()) frame->DestroyWindow(); // the frame deletes itself
        frame = nullptr;
    }

    static void results(const wchar_t* text, bool status, bool, bool pane, bool error, bool)
    {
        g_output.push_back({text, status, pane, error});
        TestShell* shell = current();
        if (!shell) return;
        if (status) SendMessageW(shell->status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text));
        if (pane) SendMessageW(shell->lists[ePageResults], LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }

    std::vector<CString> page(int n)
    {
        std::vector<CString> lines;
        for (int i = 0; i < GetLineCount(n); i++) lines.push_back(GetLine(n, i));
        return lines;
    }

    CWnd* GetHistoryPane() override { return CWnd::FromHandle(pane); }
    int GetLineCount(int page) override { return static_cast<int>(SendMessageW(lists[page], LB_GETCOUNT, 0, 0)); }
    CString GetLine(int page, int index) override
    {
        int n = static_cast<int>(SendMessageW(lists[page], LB_GETTEXTLEN, index, 0));
        CString text;
        SendMessageW(lists[page], LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.GetBuffer(n + 1)));
        text.ReleaseBuffer(n);
        return text;
    }
    void AddLine(int page, const CString& text, COLORREF rgbText, COLORREF rgbBack) override
    {
        added.push_back({page, text, rgbText, rgbBack});
        SendMessageW(lists[page], LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    }
    void DeleteLastLine(int page) override
    {
        int n = GetLineCount(page);
        if (n > 0) SendMessageW(lists[page], LB_DELETESTRING, n - 1, 0);
    }
    void ClearPage(int page) override { SendMessageW(lists[page], LB_RESETCONTENT, 0, 0); }
    void ActivatePage(int page) override
    {
        SendMessageW(tabs, TCM_SETCURSEL, page, 0);
        for (int i = 0; i < ePageCount; i++) ::ShowWindow(lists[i], i == page ? SW_SHOW : SW_HIDE);
    }
    bool IsFlashing() override { return flashing; }
    CiMoxelAgent* FindAgent(const CString& name) override
    {
        return name.CompareNoCase(L"Test agent") == 0 || name.CompareNoCase(L"TestAgent") == 0 ? &agent : nullptr;
    }
    bool IsGridDocument(CDocument*) override { return false; }
    LPDISPATCH NewProperties() override { return (new TestProperties)->GetIDispatch(FALSE); }
};

// A script engine with App (its events connected to the script's procedures as the program's host
// does) and the host object under the language's name.
class Script {
public:
    Script(const wchar_t* language, CiXHost* host)
        : m_host(language), m_bVBScript(std::wstring(language) == L"VBScript")
    {
        m_app = CiXApp::GetApp()->GetIDispatch(TRUE);
        EXPECT_EQ(S_OK, m_host.addItem(L"App", m_app, true));
        if (host) {
            EXPECT_EQ(S_OK, m_host.addItem(m_bVBScript ? L"WScript" : L"WSH", host->GetIDispatch(FALSE), false));
        }
    }
    ~Script()
    {
        m_bindings.UnbindAll();
        m_host.close();
        m_app->Release();
    }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    HRESULT run(const std::wstring& text)
    {
        HRESULT hr;
        {
            KvScriptBindings::Scope scope(m_bindings);
            hr = m_host.run(text);
        }
        if (!m_started && SUCCEEDED(hr) && m_bVBScript) {
            // The engine does not connect Sub App_Event procedures itself: the host does.
            IDispatch* script = m_host.scriptDispatch();
            EXPECT_EQ(S_OK, m_bindings.ConnectProcedures(script, L"App", m_app));
            script->Release();
        }
        m_started = m_started || SUCCEEDED(hr);
        return hr;
    }
    std::wstring eval(const std::wstring& expression)
    {
        VARIANT v;
        KvScriptBindings::Scope scope(m_bindings);
        if (FAILED(m_host.eval(expression, &v))) return L"<failed: " + m_host.lastError().description + L">";
        if (V_VT(&v) == VT_BOOL) return V_BOOL(&v) ? L"True" : L"False"; // as the script would print it
        std::wstring r = kvtest::variantText(v);
        VariantClear(&v);
        return r;
    }
    const ScriptError& lastError() const { return m_host.lastError(); }

private:
    ScriptHost m_host;
    KvScriptBindings m_bindings;
    IDispatch* m_app;
    bool m_bVBScript;
    bool m_started = false;
};

void pump(DWORD ms)
{
    kvtest::pumpMessages(ms);
}

class AppObj : public testing::Test {
protected:
    TestApp app;
    TestShell shell;
    CiXHost* host = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        g_output.clear();
        CiXHost::m_nExitCode = 0;
        shell.create();
        app.m_pMainWnd = shell.frame;
        CiXShellSite::Install(&shell);
        host = new CiXHost;
        KvModal::Install();
    }
    void TearDown() override
    {
        KvModal::Remove();
        if (host) host->ExternalRelease();
        pump(50);
        CString name;
        name.Format(L"appobj-%S", testing::UnitTest::GetInstance()->current_test_info()->name());
        kvtest::WindowCapture shot = kvtest::captureWindow(shell.frame->GetSafeHwnd(), name.GetString());
        EXPECT_FALSE(shot.path.empty());
        EXPECT_FALSE(shot.blank) << shot.why;
        CiXApp::GetApp()->m_nTimerInterval = 0; // its timer goes with the frame
        CiXShellSite::Install(nullptr);
        app.m_pMainWnd = nullptr;
        shell.destroy();
        OleUninitialize();
    }

    CRect frameRect()
    {
        CRect rc;
        shell.frame->GetWindowRect(&rc);
        return rc;
    }
};

const wchar_t* const kLanguages[] = {L"VBScript", L"JScript"};

// Every member the type library declares answers its name with the library's id on the object
// (names match without regard to case), except the library's own names for ids the objects answer
// under other names.
TEST_F(AppObj, MembersAnswerTheLibrarysIds)
{
    ITypeLib* library = nullptr;
    ASSERT_EQ(S_OK, CiXApp::GetApp()->GetTypeLib(LOCALE_USER_DEFAULT, &library));
    struct Object {
        const IID* iid;
        CCmdTarget* target;
    } objects[] = {
        {&DIID_IBrevantaApp, CiXApp::GetApp()},
        {&DIID_IBrevantaUtilities, new CiXUtility},
        {&DIID_IBrevantaHistory, new CiXHistory(shell.GetHistoryPane())},
        {&DIID_IBrevantaLog, new CiXLog},
        {&DIID_IHost, new CiXHost},
    };
    const std::vector<std::wstring> otherNames = {L"rgbTextColor", L"rgbTextBackColor", L"bTimeStamp"};
    for (const Object& object : objects) {
        ITypeInfo* info = nullptr;
        ASSERT_EQ(S_OK, library->GetTypeInfoOfGuid(*object.iid, &info));
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
        std::vector<MEMBERID> ids;
        for (UINT i = 0; i < attr->cFuncs; i++) {
            FUNCDESC* f = nullptr;
            ASSERT_EQ(S_OK, info->GetFuncDesc(i, &f));
            ids.push_back(f->memid);
            info->ReleaseFuncDesc(f);
        }
        for (UINT i = 0; i < attr->cVars; i++) {
            VARDESC* v = nullptr;
            ASSERT_EQ(S_OK, info->GetVarDesc(i, &v));
            ids.push_back(v->memid);
            info->ReleaseVarDesc(v);
        }
        info->ReleaseTypeAttr(attr);
        EXPECT_FALSE(ids.empty());
        IDispatch* dispatch = object.target->GetIDispatch(FALSE);
        for (MEMBERID id : ids) {
            BSTR name = nullptr;
            UINT n = 0;
            ASSERT_EQ(S_OK, info->GetNames(id, &name, 1, &n));
            std::wstring member(name);
            SysFreeString(name);
            if (member[0] == L'_' || std::find(otherNames.begin(), otherNames.end(), member) != otherNames.end()) continue;
            SCOPED_TRACE(CStringA(member.c_str()).GetString());
            CharLowerW(member.data());
            LPOLESTR names[] = {member.data()};
            DISPID answered = DISPID_UNKNOWN;
            EXPECT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &answered));
            EXPECT_EQ(id, answered);
        }
        info->Release();
        if (object.target != CiXApp::GetApp()) object.target->ExternalRelease();
    }
    library->Release();
}

// The main window's members: caption, placement (one coordinate or dimension at a time), showing
// and hiding, and the program's names.
TEST_F(AppObj, MainWindowMembers)
{
    Script vb(L"VBScript", host);
    ASSERT_EQ(S_OK, vb.run(L"App.Caption = \"Korvane \x03A9 automation\""));
    EXPECT_EQ(L"Korvane \x03A9 automation", vb.eval(L"App.Caption"));
    CString caption;
    shell.frame->GetWindowText(caption);
    EXPECT_EQ(CString(L"Korvane \x03A9 automation"), caption);

    CRect before = frameRect();
    ASSERT_EQ(S_OK, vb.run(L"App.Left = 60"));
    CRect rc = frameRect();
    EXPECT_EQ(60, rc.left);
    EXPECT_EQ(before.top, rc.top);
    EXPECT_EQ(before.Size(), rc.Size());
    ASSERT_EQ(S_OK, vb.run(L"App.Top = 50 : App.Width = 660 : App.Height = 440"));
    EXPECT_EQ(CRect(60, 50, 720, 490), frameRect());
    EXPECT_EQ(L"60 50 660 440", vb.eval(L"App.Left & \" \" & App.Top & \" \" & App.Width & \" \" & App.Height"));

    EXPECT_EQ(CString(L"appobjtest"), CString(vb.eval(L"App.Name").c_str()));
    EXPECT_EQ(vb.eval(L"App.Name"), vb.eval(L"App")); // the default member
    EXPECT_TRUE(std::regex_match(vb.eval(L"App.Version"), std::wregex(L"3\\.2 \\([A-Z][a-z]{2} [1-9][0-9]? [0-9]{4}\\)")))
        << vb.eval(L"App.Version");
    EXPECT_FALSE(vb.eval(L"App.FullName").empty());
    EXPECT_EQ(L'\\', vb.eval(L"App.Path").back());

    // Hidden and shown again with the start-up show command; a start-up command that hid the window
    // (a program started by an automation client) shows it normally.
    for (int startup : {SW_SHOWMAXIMIZED, SW_HIDE}) {
        SCOPED_TRACE(startup);
        app.m_nCmdShow = startup;
        EXPECT_EQ(L"True", vb.eval(L"App.ShowWindow(0)"));
        EXPECT_FALSE(shell.frame->IsWindowVisible());
        EXPECT_EQ(L"False", vb.eval(L"App.Visible"));
        EXPECT_EQ(L"False", vb.eval(L"App.ShowWindow(0)"));
        ASSERT_EQ(S_OK, vb.run(L"App.Visible = True"));
        EXPECT_TRUE(shell.frame->IsWindowVisible());
        EXPECT_EQ(L"True", vb.eval(L"App.Visible"));
        EXPECT_EQ(startup == SW_SHOWMAXIMIZED, !!shell.frame->IsZoomed());
        shell.frame->ShowWindow(SW_RESTORE);
    }

    // The current folder.
    wchar_t temp[MAX_PATH], saved[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetCurrentDirectoryW(MAX_PATH, saved);
    CString folder(temp);
    folder.TrimRight(L'\\');
    ASSERT_EQ(S_OK, vb.run(L"App.DefaultFilePath = \"" + std::wstring(folder) + L"\""));
    EXPECT_EQ(0, folder.CompareNoCase(vb.eval(L"App.DefaultFilePath").c_str()));
    SetCurrentDirectoryW(saved);
}

// StatusBar writes through the message output (the status bar only) and reads the frame's bar.
TEST_F(AppObj, StatusBarGoesThroughTheMessageOutput)
{
    Script js(L"JScript", host);
    ASSERT_EQ(S_OK, js.run(L"App.StatusBar = 'Ready \x6F22\x5B57';"));
    ASSERT_EQ(1u, g_output.size());
    EXPECT_EQ(CString(L"Ready \x6F22\x5B57"), g_output[0].text);
    EXPECT_TRUE(g_output[0].status);
    EXPECT_FALSE(g_output[0].pane);
    EXPECT_EQ(L"Ready \x6F22\x5B57", js.eval(L"App.StatusBar"));
}

// Load, Timer and Exit reach VBScript's Sub App_Event and JScript's function App::Event; the timer
// runs while TimerInterval is not 0, and setting it twice keeps one timer.
TEST_F(AppObj, EventsReachScriptProcedures)
{
    for (const wchar_t* language : kLanguages) {
        SCOPED_TRACE(testing::Message() << CStringA(language).GetString());
        Script script(language, host);
        bool vb = std::wstring(language) == L"VBScript";
        ASSERT_EQ(S_OK, script.run(vb ? L"Dim events : events = \"\"\n"
                                        L"Sub App_Load : events = events & \"L\" : End Sub\n"
                                        L"Sub App_Timer : events = events & \"T\" : End Sub\n"
                                        L"Sub App_Exit : events = events & \"X\" : End Sub\n"
                                      : L"var events = '';\n"
                                        L"function App::Load() { events += 'L'; }\n"
                                        L"function App::Timer() { events += 'T'; }\n"
                                        L"function App::Exit() { events += 'X'; }\n"))
            << CStringA(script.lastError().description.c_str()).GetString();
        CiXApp* app = CiXApp::GetApp();
        app->FireLoad();
        app->FireExit();
        EXPECT_EQ(L"LX", script.eval(L"events"));

        ASSERT_EQ(S_OK, script.run(vb ? L"events = \"\" : App.TimerInterval = 40 : App.TimerInterval = 40"
                                      : L"events = ''; App.TimerInterval = 40; App.TimerInterval = 40;"));
        pump(400);
        ASSERT_EQ(S_OK, script.run(L"App.TimerInterval = 0"));
        std::wstring ticks = script.eval(L"events");
        EXPECT_GE(ticks.size(), 3u) << "the timer did not run";
        EXPECT_EQ(std::wstring(ticks.size(), L'T'), ticks);
        pump(200);
        EXPECT_EQ(ticks, script.eval(L"events")) << "the timer ran on after TimerInterval = 0";
        EXPECT_EQ(L"0", script.eval(L"App.TimerInterval"));
    }
}

// The framework's engine host with App added as an event source, as the program adds it: errors
// are counted instead of shown, values read by expression.
class HostEngine {
public:
    explicit HostEngine(bool vb) : vb(vb)
    {
        engine = vb ? static_cast<CQSEngine*>(new CQSVBScriptEngine) : new CQSJScriptEngine;
        EXPECT_EQ(S_OK, engine->Create(nullptr, L"events", nullptr, FALSE));
        engine->SetNotifyCallback(&HostEngine::notify, reinterpret_cast<INT_PTR>(this));
        EXPECT_TRUE(engine->AddNamedItem(L"App", CiXApp::GetApp(), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE, FALSE, TRUE));
    }
    ~HostEngine() { delete engine; }
    HostEngine(const HostEngine&) = delete;
    HostEngine& operator=(const HostEngine&) = delete;

    // Adds the code and runs; the first run adds the named items.
    HRESULT run(const wchar_t* code)
    {
        HRESULT hr = engine->AddScriptText(code, nullptr, nullptr, TRUE);
        return FAILED(hr) ? hr : engine->Run(TRUE);
    }
    std::wstring eval(const wchar_t* expression)
    {
        VARIANT v;
        VariantInit(&v);
        if (FAILED(engine->ParseScriptText(expression, nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISEXPRESSION, &v,
                                           nullptr)))
            return L"<failed>";
        std::wstring r = kvtest::variantText(v);
        VariantClear(&v);
        return r;
    }
    static int notify(int code, INT_PTR context, INT_PTR data)
    {
        if (code != QSEN_SCRIPTERROR) return 0;
        auto* self = reinterpret_cast<HostEngine*>(context);
        self->errors.push_back(reinterpret_cast<QSERRORINFO*>(data)->sDescription.GetString());
        return IDC_QS_CONTINUE;
    }

    bool vb;
    CQSEngine* engine;
    std::vector<std::wstring> errors;
};

// Sinks connected to App's events now.
size_t appSinks()
{
    IConnectionPointContainer* container = nullptr;
    IConnectionPoint* point = nullptr;
    IEnumConnections* e = nullptr;
    size_t n = 0;
    IDispatch* app = CiXApp::GetApp()->GetIDispatch(FALSE);
    if (SUCCEEDED(app->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) &&
        SUCCEEDED(container->FindConnectionPoint(DIID_IBrevantaAppEvents, &point)) &&
        SUCCEEDED(point->EnumConnections(&e))) {
        CONNECTDATA cd;
        while (e->Next(1, &cd, nullptr) == S_OK) {
            cd.pUnk->Release();
            n++;
        }
    }
    for (IUnknown* u : std::initializer_list<IUnknown*>{e, point, container})
        if (u) u->Release();
    return n;
}

const wchar_t* const kEventScripts[] = {
    L"Dim events : events = \"\"\n"
    L"Sub App_Load : events = events & \"L\" : End Sub\n"
    L"Sub App_Timer : events = events & \"T\" : End Sub\n"
    L"Sub App_Exit : events = events & \"X\" : End Sub\n",
    L"var events = '';\n"
    L"function App::Load() { events += 'L'; }\n"
    L"function App::Timer() { events += 'T'; }\n"
    L"function App::Exit() { events += 'X'; }\n",
};

// App's events reach the procedures of scripts run by the framework's engine host, once each, while
// the engine is connected; none reach it paused or after it closed, and a re-created engine
// instance gets them anew.
TEST_F(AppObj, EngineHostConnectsNamedItemEvents)
{
    CiXApp* app = CiXApp::GetApp();
    const size_t before = appSinks();
    for (int l = 0; l < 2; l++) {
        SCOPED_TRACE(testing::Message() << CStringA(kLanguages[l]).GetString());
        HostEngine host(l == 0);
        ASSERT_EQ(S_OK, host.run(kEventScripts[l]));
        const size_t running = appSinks(); // one for VBScript's procedures, one per JScript handler
        EXPECT_EQ(before + (l == 0 ? 1 : 3), running);
        app->FireLoad();
        app->FireExit();
        EXPECT_EQ(L"LX", host.eval(L"events"));

        // The real timer through the frame.
        host.engine->ParseScriptText(l == 0 ? L"App.TimerInterval = 40" : L"App.TimerInterval = 40;", nullptr, nullptr,
                                     nullptr, 0, 0, 0, nullptr, nullptr);
        pump(300);
        host.engine->ParseScriptText(l == 0 ? L"App.TimerInterval = 0" : L"App.TimerInterval = 0;", nullptr, nullptr,
                                     nullptr, 0, 0, 0, nullptr, nullptr);
        std::wstring seen = host.eval(L"events");
        EXPECT_GE(seen.size(), 4u) << "the timer did not reach the script";
        EXPECT_EQ(L"LX" + std::wstring(seen.size() - 2, L'T'), seen);

        // Stopped: nothing arrives; run again: events arrive again, still once. (The JScript
        // engine here cannot go back to initialized.)
        if (l == 0) {
            ASSERT_EQ(S_OK, host.engine->Stop());
            EXPECT_EQ(before, appSinks());
            app->FireLoad();
            ASSERT_EQ(S_OK, host.engine->Run(FALSE));
            app->FireExit();
            EXPECT_EQ(running, appSinks());
            EXPECT_EQ(seen + L"X", host.eval(L"events"));
        }

        // A re-created instance runs the script again: its events arrive once, the old ones never.
        ASSERT_EQ(S_OK, host.engine->ResetEngine());
        EXPECT_EQ(before, appSinks()) << "the old instance's connection outlived it";
        ASSERT_EQ(S_OK, host.run(kEventScripts[l]));
        app->FireLoad();
        EXPECT_EQ(L"L", host.eval(L"events"));

        ASSERT_EQ(S_OK, host.engine->DestroyEngine());
        EXPECT_EQ(before, appSinks()) << "a closed engine still receives events";
        app->FireLoad(); // reaches nothing
        EXPECT_TRUE(host.errors.empty()) << CStringA(host.errors.front().c_str()).GetString();
    }
}

// A script without a procedure for an event passes it over without an error, and another script
// connected beside it still gets the event; a procedure added after the run counts.
TEST_F(AppObj, EngineHostPassesOverMissingProcedures)
{
    CiXApp* app = CiXApp::GetApp();
    for (int l = 0; l < 2; l++) {
        SCOPED_TRACE(testing::Message() << CStringA(kLanguages[l]).GetString());
        bool vb = l == 0;
        HostEngine bare(vb), full(vb);
        ASSERT_EQ(S_OK, bare.run(vb ? L"Dim events : events = \"\"\nSub App_Load : events = \"L\" : End Sub\n"
                                    : L"var events = ''; function App::Load() { events = 'L'; }\n"));
        ASSERT_EQ(S_OK, full.run(kEventScripts[l]));
        app->FireExit();
        app->FireLoad();
        EXPECT_EQ(L"L", bare.eval(L"events"));
        EXPECT_EQ(L"XL", full.eval(L"events"));
        if (vb) {
            ASSERT_EQ(S_OK, bare.engine->AddScriptText(L"Sub App_Exit : events = events & \"X\" : End Sub\n", nullptr,
                                                        nullptr, FALSE));
            app->FireExit();
            EXPECT_EQ(L"LX", bare.eval(L"events"));
        }
        EXPECT_TRUE(bare.errors.empty());
        EXPECT_TRUE(full.errors.empty());
    }
}

// App.Quit and WScript.Quit post the exit commands; WScript.Quit keeps its exit code until another
// code is given.
TEST_F(AppObj, QuitPostsTheExitCommands)
{
    Script vb(L"VBScript", host);
    ASSERT_EQ(S_OK, vb.run(L"App.Quit"));
    ASSERT_EQ(S_OK, vb.run(L"App.Quit True"));
    ASSERT_EQ(S_OK, vb.run(L"WScript.Quit 3"));
    ASSERT_EQ(S_OK, vb.run(L"WScript.Quit"));
    pump(50);
    EXPECT_EQ((std::vector<UINT>{57665, 40979, 57665, 57665}), shell.frame->commands);
    EXPECT_EQ(3, CiXHost::m_nExitCode);
}

// Flash starts the frame's flash timer unless it flashes already.
TEST_F(AppObj, FlashStartsTheFrameTimer)
{
    Script js(L"JScript", host);
    ASSERT_EQ(S_OK, js.run(L"App.Flash();"));
    pump(3 * GetCaretBlinkTime() + 200);
    EXPECT_EQ(1, shell.frame->flashTicks);
    shell.flashing = true;
    ASSERT_EQ(S_OK, js.run(L"App.Flash();"));
    pump(3 * GetCaretBlinkTime() + 200);
    EXPECT_EQ(1, shell.frame->flashTicks);
}

// Lines on the pages: appending to the last line, colours and time stamps of the lines added,
// Clear, Activate, two objects on one page, the cached History object and the pane's visibility.
TEST_F(AppObj, HistoryPages)
{
    Script vb(L"VBScript", host);
    ASSERT_EQ(S_OK, vb.run(L"Set r = App.History.Results : r.Prompt \"a\" : r.Prompt \"b\", True\n"
                           L"App.History.Log.Prompt \"x\", True\n"
                           L"Set r2 = App.History.Results : r2.Prompt \"c\""));
    EXPECT_EQ((std::vector<CString>{L"ab", L"c"}), shell.page(CiXShellSite::ePageResults));
    EXPECT_EQ((std::vector<CString>{L"x"}), shell.page(CiXShellSite::ePageLog));
    EXPECT_EQ(L"False", vb.eval(L"r Is r2"));
    EXPECT_EQ(L"True", vb.eval(L"App.History Is App.History"));
    EXPECT_EQ(L"", vb.eval(L"r.Value"));

    ASSERT_EQ(S_OK, vb.run(L"r.TextColor = &HFF : r.TextBackColor = &HE0E0E0 : r.Prompt \"red\"\n"
                           L"r.TimeStamp = True : r.Prompt \"stamped\""));
    ASSERT_GE(shell.added.size(), 2u);
    const AddedLine& red = shell.added[shell.added.size() - 2];
    EXPECT_EQ(CString(L"red"), red.text);
    EXPECT_EQ(0xFFu, red.text_colour);
    EXPECT_EQ(0xE0E0E0u, red.back_colour);
    EXPECT_TRUE(std::regex_match(std::wstring(shell.added.back().text), std::wregex(L"[0-2][0-9]:[0-5][0-9]:[0-5][0-9] stamped")))
        << CStringA(shell.added.back().text).GetString();

    ASSERT_EQ(S_OK, vb.run(L"r.Clear"));
    EXPECT_TRUE(shell.page(CiXShellSite::ePageResults).empty());
    EXPECT_EQ(L"0 16777215", vb.eval(L"r.TextColor & \" \" & r.TextBackColor"));

    ASSERT_EQ(S_OK, vb.run(L"App.History.Debug.Prompt \"debug line\" : App.History.Debug.Activate"));
    EXPECT_EQ(2, SendMessageW(shell.tabs, TCM_GETCURSEL, 0, 0));

    // Visible = True while the pane shows posts nothing; False posts the frame's toggle command.
    ASSERT_EQ(S_OK, vb.run(L"App.History.Visible = True"));
    pump(30);
    EXPECT_TRUE(shell.frame->commands.empty());
    ASSERT_EQ(S_OK, vb.run(L"App.History.Visible = False"));
    pump(30);
    EXPECT_EQ((std::vector<UINT>{41105}), shell.frame->commands);
    EXPECT_EQ(L"False", vb.eval(L"App.History.Visible"));
    ASSERT_EQ(S_OK, vb.run(L"App.History.Visible = True"));
    pump(30);
    EXPECT_EQ(L"True", vb.eval(L"App.History.Visible"));
}

// EnableLogFile writes the lines added through the object to LogFilename (UTF-8): a line of the
// page is a line of the file; a file that cannot be written is reported and logging stays off.
TEST_F(AppObj, LogFileReceivesTheLines)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    CString path = CString(temp) + L"appobj-log.txt";
    DeleteFileW(path);
    Script js(L"JScript", host);
    CString jsPath = path;
    jsPath.Replace(L"\\", L"\\\\");
    CString script;
    script.Format(L"var l = App.History.Log; l.LogFilename = '%s'; l.EnableLogFile(true);\n"
                  L"l.Prompt('one'); l.Prompt(' more \x03A9', true); l.Prompt('two');\n"
                  L"l.EnableLogFile(false); l.Prompt('not logged');",
                  jsPath.GetString());
    ASSERT_EQ(S_OK, js.run(script.GetString())) << CStringA(js.lastError().description.c_str()).GetString();
    std::ifstream file(CStringA(path).GetString(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ("one more \xCE\xA9\r\ntwo", content.str());
    file.close();
    DeleteFileW(path);

    g_output.clear();
    ASSERT_EQ(S_OK, js.run(L"l.LogFilename = 'Z:\\\\no such folder\\\\x.log'; l.EnableLogFile(true); l.Prompt('x');"));
    ASSERT_FALSE(g_output.empty());
    EXPECT_TRUE(g_output.back().error);
    EXPECT_NE(-1, g_output.back().text.Find(L"x.log")) << CStringA(g_output.back().text).GetString();
}

// Sbin and SbinConv keep every character (Unicode escapes), still read the byte escapes of the
// ANSI form, and malformed text raises 65206 in both languages.
TEST_F(AppObj, EscapedTextKeepsUnicode)
{
    Script vb(L"VBScript", host);
    ASSERT_EQ(S_OK, vb.run(L"Set U = App.Utility"));
    struct Case {
        const wchar_t* text;
        const wchar_t* escaped;
    } cases[] = {
        {L"plain text", L"plain text"},
        {L"tab\tand [brackets]", L"tab[09]and [5B]brackets[5D]"},
        {L"caf\x00E9", L"caf[00E9]"},
        {L"\x03A9\x03BC\x03AD\x03B3\x03B1 \x6F22\x5B57", L"[03A9][03BC][03AD][03B3][03B1] [6F22][5B57]"},
        {L"\xD83D\xDE00", L"[D83D][DE00]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CStringA(c.escaped).GetString());
        std::wstring quoted(c.text);
        for (size_t i = 0; (i = quoted.find(L'\t', i)) != std::wstring::npos;) quoted.replace(i, 1, L"\" & vbTab & \"");
        EXPECT_EQ(c.escaped, vb.eval(L"U.Sbin(\"" + quoted + L"\")"));
        EXPECT_EQ(L"True", vb.eval(L"U.SbinConv(U.Sbin(\"" + quoted + L"\")) = \"" + quoted + L"\""));
    }
    // Byte escapes of the ANSI form are bytes of the ANSI code page; a code point beyond 16 bits.
    wchar_t e9[2] = {};
    MultiByteToWideChar(CP_THREAD_ACP, 0, "\xE9", 1, e9, 1);
    EXPECT_EQ(std::wstring(L"caf") + e9, vb.eval(L"U.SbinConv(\"caf[E9]\")"));
    EXPECT_EQ(L"\xD83D\xDE00", vb.eval(L"U.SbinConv(\"[1F600]\")"));

    for (const wchar_t* bad : {L"[zz]", L"[12", L"[]", L"[123456789]"}) {
        SCOPED_TRACE(CStringA(bad).GetString());
        ASSERT_EQ(S_OK, vb.run(L"On Error Resume Next : Err.Clear : x = U.SbinConv(\"" + std::wstring(bad) + L"\") : n = Err.Number"));
        EXPECT_EQ(L"65206", vb.eval(L"n"));
    }
    Script js(L"JScript", host);
    ASSERT_EQ(S_OK, js.run(L"var n = 0; try { App.Utility.SbinConv('[zz]'); } catch (e) { n = e.number & 0xFFFF; }"));
    EXPECT_EQ(L"65206", js.eval(L"n"));
}

// Text beyond 16 bits and beyond ASCII reaches Sbin, SbinConv and Clipboard whole from both
// languages, written into the script, made by a string function and passed through a variable
// (VBScript passes a variable by reference). Wine's VBScript has no ChrW (it raises 445 before
// the call), so VBScript's text is written into the script.
TEST_F(AppObj, UnicodeTextFromBothLanguages)
{
    const struct {
        const wchar_t* language;
        const wchar_t* statements;
        const wchar_t* expression;
        const wchar_t* expected;
    } cases[] = {
        {L"VBScript", L"t = \"\x03A9\"", L"App.Utility.Sbin(t) & App.Utility.Sbin(t & \"\") & App.Utility.Sbin(\"\x03A9\")",
         L"[03A9][03A9][03A9]"},
        {L"VBScript", L"t = \"\xD83D\xDE00\"",
         L"App.Utility.Sbin(t) & \"|\" & (App.Utility.SbinConv(\"[1F600]\") = t) & (App.Utility.SbinConv(App.Utility.Sbin(t)) = t)",
         L"[D83D][DE00]|TrueTrue"},
        {L"VBScript", L"Set u = App.Utility\nt = \"a\x03A9\xD83D\xDE00\"\nu.Clipboard = t",
         L"(u.Clipboard = t) & Len(u.Clipboard) & \"|\" & u.Sbin(Mid(t, 2, 1))", L"True4|[03A9]"},
        {L"JScript", L"var t = String.fromCharCode(937);",
         L"App.Utility.Sbin(t) + App.Utility.Sbin('\x03A9') + App.Utility.SbinConv('[03A9]').charCodeAt(0)",
         L"[03A9][03A9]937"},
        {L"JScript", L"var t = String.fromCharCode(0xD83D, 0xDE00);",
         L"App.Utility.Sbin(t) + '|' + (App.Utility.SbinConv('[1F600]') == t) + (App.Utility.SbinConv('[D83D][DE00]') == t)",
         L"[D83D][DE00]|truetrue"},
        {L"JScript", L"var u = App.Utility, t = 'a' + String.fromCharCode(937, 0xD83D, 0xDE00); u.Clipboard = t;",
         L"(u.Clipboard == t) + '' + u.Clipboard.length", L"true4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CStringA(c.language) + ": " + CStringA(c.statements).GetString());
        Script script(c.language, host);
        ASSERT_EQ(S_OK, script.run(c.statements)) << CStringA(script.lastError().description.c_str()).GetString();
        EXPECT_EQ(c.expected, script.eval(c.expression));
    }
}

// Clipboard carries Unicode text both ways; an empty clipboard reads as an empty string.
TEST_F(AppObj, ClipboardIsUnicode)
{
    Script js(L"JScript", host);
    ASSERT_EQ(S_OK, js.run(L"App.Utility.Clipboard = '\x03BA\x03CC\x03C3\x03BC\x03B5 \x6F22\x5B57';"));
    ASSERT_TRUE(OpenClipboard(shell.frame->GetSafeHwnd()));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(std::wstring(L"\x03BA\x03CC\x03C3\x03BC\x03B5 \x6F22\x5B57"), static_cast<const wchar_t*>(GlobalLock(data)));
    GlobalUnlock(data);
    CloseClipboard();

    // Only Unicode text, put there by another program.
    const wchar_t text[] = L"\x0416\x0443\x043A \x6F22";
    ASSERT_TRUE(kvtest::putClipboardText(text, shell.frame->GetSafeHwnd()));
    EXPECT_EQ(text, js.eval(L"App.Utility.Clipboard"));

    ASSERT_TRUE(OpenClipboard(shell.frame->GetSafeHwnd()));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(L"", js.eval(L"App.Utility.Clipboard"));
}

// The host object's names, arguments and Echo, in VBScript (WScript) and JScript (WSH).
TEST_F(AppObj, HostMembers)
{
    app.m_lpCmdLine = const_cast<LPWSTR>(L"one \"two words\" three");
    Script vb(L"VBScript", host);
    EXPECT_EQ(L"Korvane|Command|Command.command|15|0|True",
              vb.eval(L"WScript & \"|\" & WScript.ScriptName & \"|\" & WScript.ScriptFullName & \"|\" & "
                      L"WScript.BuildVersion & \"|\" & WScript.Timeout & \"|\" & (WScript.Version = App.Version)"));
    EXPECT_EQ(L"True", vb.eval(L"WScript.Application.Name = App.Name"));
    EXPECT_EQ(L"3 two words", vb.eval(L"WScript.Arguments.Count & \" \" & WScript.Arguments.Item(1)"));
    app.m_lpCmdLine = const_cast<LPWSTR>(L"");
    EXPECT_EQ(L"0", vb.eval(L"WScript.Arguments.Count"));

    // Not interactive: the status bar and the output window only; interactive: a message box first.
    Script js(L"JScript", host);
    ASSERT_EQ(S_OK, js.run(L"WSH.Interactive = false; WSH.Echo('quiet ' + 1);"));
    EXPECT_EQ(0, KvModal::GetCount());
    ASSERT_EQ(1u, g_output.size());
    EXPECT_EQ(CString(L"quiet 1"), g_output[0].text);
    EXPECT_TRUE(g_output[0].status && g_output[0].pane);
    ASSERT_EQ(S_OK, js.run(L"WSH.Interactive = true; WSH.Echo('loud');"));
    ASSERT_EQ(1, KvModal::GetCount());
    EXPECT_EQ(CString(L"loud"), KvModal::GetRecord(0).text);
    EXPECT_EQ((std::vector<CString>{L"quiet 1", L"loud"}), shell.page(CiXShellSite::ePageResults));

    // A script document's host names the document.
    CDocument doc;
    doc.SetTitle(L"plan.kvs");
    auto* docHost = new CiXHost(&doc);
    Script named(L"VBScript", docHost);
    EXPECT_EQ(L"plan.kvs", named.eval(L"WScript.ScriptName"));
    docHost->ExternalRelease();

    ASSERT_EQ(S_OK, vb.run(L"WScript.Sleep 20 : App.Sleep 20 : WScript.DisconnectObject App"));
    // Event handlers of other objects are not connected: ConnectObject says so instead of
    // answering as if it had.
    ASSERT_EQ(S_OK, vb.run(L"On Error Resume Next : WScript.ConnectObject App, \"Other_\" : d = Err.Description"));
    EXPECT_NE(std::wstring::npos, vb.eval(L"d").find(L"not available")) << vb.eval(L"d");
}

// CreateObject and GetObject: objects by ProgID, running objects by class and by path; what cannot
// be created raises 61839, what is not running gives Nothing.
TEST_F(AppObj, HostCreatesAndFindsObjects)
{
    Script vb(L"VBScript", host);
    EXPECT_EQ(L"1", vb.eval(L"WScript.CreateObject(\"Scripting.Dictionary\").Count + 1"));
    ASSERT_EQ(S_OK, vb.run(L"On Error Resume Next : Set o = WScript.CreateObject(\"Korvane.NoSuchClass\") : n = Err.Number"));
    EXPECT_EQ(L"61839", vb.eval(L"n"));
    EXPECT_EQ(L"True", vb.eval(L"WScript.GetObject(\"\", \"{6B3C1B0E-5D47-4C7A-9E21-0F3A5B7C9D11}\") Is Nothing"));

    auto* properties = new TestProperties;
    properties->items.Add(L"running");
    KvRunningObject entry;
    ASSERT_EQ(S_OK, entry.RegisterPath(properties->GetIDispatch(FALSE), L"C:\\x\\plan.kvg"));
    EXPECT_EQ(L"running", vb.eval(L"WScript.GetObject(\"c:\\X\\PLAN.kvg\").Item(0)"));
    EXPECT_EQ(L"True", vb.eval(L"WScript.GetObject(\"c:\\x\\other.kvg\") Is Nothing"));
    entry.Revoke();
    properties->ExternalRelease();
}

// A document type of the program without members of its own.
class PlanDoc : public CiMoxelDoc {
public:
    PlanDoc() { m_bAutoDelete = FALSE; }
    DECLARE_DISPATCH_MAP()
};

BEGIN_DISPATCH_MAP(PlanDoc, CiMoxelDoc)
END_DISPATCH_MAP()

// ActiveDocument is the document of the active document window; assigning a document brings its
// window to the front, anything else raises 65210. Documents answers with the collection.
TEST_F(AppObj, ActiveDocumentFollowsTheDocumentWindows)
{
    Script vb(L"VBScript", host);
    EXPECT_EQ(L"True", vb.eval(L"App.ActiveDocument Is Nothing"));

    PlanDoc docs[2];
    CMDIChildWnd* children[2] = {};
    for (int i = 0; i < 2; i++) {
        docs[i].SetTitle(i ? L"second" : L"first");
        children[i] = kvtest::openDocumentWindow(shell.frame, docs[i], i);
        ASSERT_NE(nullptr, children[i]);
        pump(30);
        ASSERT_EQ(S_OK, vb.run(i ? L"Set doc2 = App.ActiveDocument" : L"Set doc1 = App.ActiveDocument"))
            << CStringA(vb.lastError().description.c_str()).GetString();
    }
    EXPECT_EQ(L"second", vb.eval(L"App.ActiveDocument.Name"));
    EXPECT_EQ(L"True", vb.eval(L"App.ActiveDocument.Application Is App"));
    EXPECT_EQ(L"True", vb.eval(L"App.ActiveGridDocument Is Nothing")); // not a grid document
    EXPECT_EQ(L"0", vb.eval(L"App.Documents.Count")); // these windows belong to no template

    ASSERT_EQ(S_OK, vb.run(L"Set App.ActiveDocument = doc1"));
    EXPECT_EQ(children[0], shell.frame->MDIGetActive());
    EXPECT_EQ(L"first", vb.eval(L"App.ActiveDocument.Name"));
    ASSERT_EQ(S_OK, vb.run(L"On Error Resume Next : Set App.ActiveDocument = App.Utility : n = Err.Number"));
    EXPECT_EQ(L"65210", vb.eval(L"n"));
    ASSERT_EQ(S_OK, vb.run(L"Set doc1 = Nothing : Set doc2 = Nothing"));

    pump(30);
    EXPECT_FALSE(kvtest::captureWindow(shell.frame->GetSafeHwnd(), L"appobj-ActiveDocument-windows").blank);
    for (CMDIChildWnd* child : children) child->DestroyWindow(); // the views go with them
}

// Agent calls the loaded agent's automation operation; an unknown agent raises 65209.
TEST_F(AppObj, AgentCallsTheLoadedAgent)
{
    Script vb(L"VBScript", host);
    EXPECT_EQ(L"Count:rows", vb.eval(L"App.Agent(\"test agent\", \"Count\", \"rows\")"));
    ASSERT_EQ(S_OK, vb.run(L"On Error Resume Next : x = App.Agent(\"Nope\", \"Count\") : n = Err.Number"));
    EXPECT_EQ(L"65209", vb.eval(L"n"));
}

// Without the shell's site the members that need it say that the part is not available.
TEST_F(AppObj, MissingShellPartsAreReported)
{
    CiXShellSite::Install(nullptr);
    Script js(L"JScript", host);
    ASSERT_EQ(S_OK, js.run(L"var d = ''; try { App.History.Results.Prompt('x'); } catch (e) { d = e.description; }"));
    EXPECT_NE(std::wstring::npos, js.eval(L"d").find(L"not available")) << js.eval(L"d");
    CiXShellSite::Install(&shell);
}

} // namespace
