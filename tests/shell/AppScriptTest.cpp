// The application object's registration, script services and lookups: registering and
// unregistering against the test prefix's classes, a registration refresh that cannot write,
// named items and command lines through the system's script engines, recording to the console,
// open documents found by path and name in real document windows, file-dialog filters from the
// templates and an agent, and the conversions of automation arguments.
#include <gtest/gtest.h>

#include "AppSettingsTestApp.h"
#include "Brevanta_ids.h"
#include "CiAutomationTracker.h"
#include "CiInterfaceTracker.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAppServices.h"
#include "CiMoxelConnectionSecret.h"
#include "iOleDbProvider.h"
#include "CiMoxelDoc.h"
#include "CiMoxelScriptEngine.h"
#include "CiMoxelState.h"
#include "CiXApp.h"
#include "CiMoxelScriptShell.h"
#include "CiXProperties.h"
#include "DocumentWindow.h"
#include "EditDoc.h"
#include "FramePump.h"
#include "MessageCapture.h"
#include "WindowCapture.h"

#define IDR_PLANTYPE 3100
#define IDR_SHEETTYPE 3101
#define IDR_SQLTYPE 3102

namespace kvtest {

AppSettingsTestApp::AppSettingsTestApp()
{
    SetRegistryKey(L"tarnwick");
    free(const_cast<wchar_t*>(m_pszProfileName));
    m_pszProfileName = _wcsdup(L"korvane\\3.2");
}

int AppSettingsTestApp::DoMessageBox(LPCWSTR lpszPrompt, UINT, UINT)
{
    boxes.push_back(lpszPrompt);
    return IDOK;
}

AppSettingsTestApp& theTestApp()
{
    static AppSettingsTestApp app;
    return app;
}

} // namespace kvtest

// A document type of the program without members of its own, and an agent that reads drawings.
class PlanDoc : public CiMoxelDoc {
    DECLARE_DYNCREATE(PlanDoc)
public:
    PlanDoc() { m_bAutoDelete = FALSE; }
    DECLARE_DISPATCH_MAP()
};
IMPLEMENT_DYNCREATE(PlanDoc, CiMoxelDoc)
BEGIN_DISPATCH_MAP(PlanDoc, CiMoxelDoc)
END_DISPATCH_MAP()

class DrawingAgent : public CiMoxelAgent {
    DECLARE_DYNAMIC(DrawingAgent)
public:
    CString GetName() override { return L"Drawing"; }
    CString GetFileFilter(const wchar_t* extension, CString*, CString*) override
    {
        if (extension && *extension && _wcsicmp(extension, L"dwg") != 0 && _wcsicmp(extension, L"dxf") != 0)
            return CString();
        return L"Drawings (*.dwg;*.dxf)|*.dwg;*.dxf||";
    }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
};
IMPLEMENT_DYNAMIC(DrawingAgent, CiMoxelAgent)

// A data agent under the data engine's agent name: its new link is a server connection and a table.
class LinkAgent : public CiMoxelAgent {
    DECLARE_DYNAMIC(LinkAgent)
public:
    CString GetName() override { return L"CiMoxelAgentOleDb"; }
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return CString(); }
    bool NewDocument(CDocument*, IRbl* links, IRbl*, CString*, CString*, CString*) override
    {
        links->append(IRb(5, s_connection.GetString(), 0));
        links->append(s_table.IsEmpty() ? IRb() : IRb(1, s_table.GetString(), 0));
        return true;
    }
    static CString s_connection, s_table;
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
};
IMPLEMENT_DYNAMIC(LinkAgent, CiMoxelAgent)
CString LinkAgent::s_connection = L"Provider=SQLOLEDB;Password=pw1;Data Source=srv";
CString LinkAgent::s_table = L"Orders";

namespace {

using kvtest::theTestApp;

// A VARIANT that clears itself.
struct Var : VARIANT {
    Var() { VariantInit(this); }
    explicit Var(const wchar_t* text) { V_VT(this) = VT_BSTR; V_BSTR(this) = SysAllocString(text); }
    explicit Var(long n) { V_VT(this) = VT_I4; V_I4(this) = n; }
    explicit Var(short n) { V_VT(this) = VT_I2; V_I2(this) = n; }
    explicit Var(double d) { V_VT(this) = VT_R8; V_R8(this) = d; }
    explicit Var(bool b) { V_VT(this) = VT_BOOL; V_BOOL(this) = b ? VARIANT_TRUE : VARIANT_FALSE; }
    explicit Var(IDispatch* disp) { V_VT(this) = VT_DISPATCH; V_DISPATCH(this) = disp; if (disp) disp->AddRef(); }
    Var(const Var& other) : VARIANT() { VariantInit(this); VariantCopy(this, const_cast<Var*>(&other)); }
    Var& operator=(const Var&) = delete;
    ~Var() { VariantClear(this); }
    void Clear() { VariantClear(this); }
};

// The address of a temporary, for the length of the full expression.
const VARIANT* ptr(const Var& v)
{
    return &v;
}

CString guidText(REFGUID guid)
{
    wchar_t text[64];
    StringFromGUID2(guid, text, 64);
    return text;
}

bool classKey(const CString& subkey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

CString classDefault(const CString& subkey)
{
    wchar_t buffer[1024];
    LONG size = sizeof(buffer);
    if (RegQueryValueW(HKEY_CLASSES_ROOT, subkey, buffer, &size) != ERROR_SUCCESS) return L"<missing>";
    return buffer;
}

CString programPath()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// The program's templates, made once: plans and sheets.
struct Templates {
    CMultiDocTemplate* plan = nullptr;
    CMultiDocTemplate* sheet = nullptr;
};

Templates& templates()
{
    static Templates t;
    if (!t.plan) {
        CiMoxelApp& app = theTestApp();
        t.plan = new CMultiDocTemplate(IDR_PLANTYPE, RUNTIME_CLASS(PlanDoc), RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CView));
        t.sheet = new CMultiDocTemplate(IDR_SHEETTYPE, RUNTIME_CLASS(PlanDoc), RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CView));
        app.AddDocTemplate(t.plan);
        app.AddDocTemplate(t.sheet);
    }
    return t;
}

class AppShell : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        OleInitialize(nullptr);
        templates();
        CiMoxelAppServices::Install(&theTestApp());
    }
    void SetUp() override
    {
        app.boxes.clear();
        app.m_cmdInfo.m_bRegister = false;
        app.m_cmdInfo.m_bBatch = false;
        app.m_cmdInfo.m_bRefreshRegistration = true;
    }
    kvtest::AppSettingsTestApp& app = theTestApp();
};

} // namespace

// Registration writes the automation server, both ProgID forms and the file types; unregistering
// takes every one of them away (the templates' types too, spelled in any case) and this version's
// settings, but leaves another version's settings alone.
TEST_F(AppShell, RegisterThenUnregisterLeavesNothingOfOurs)
{
    const CString program = programPath();
    const CString clsid = L"CLSID\\" + guidText(CLSID_Application);
    HKEY other = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\tarnwick\\korvane\\3.1\\Settings", 0,
                                             nullptr, 0, KEY_WRITE, nullptr, &other, nullptr));
    RegCloseKey(other);
    app.WriteProfileInt(L"Settings", L"JavaScript", 0);

    app.m_cmdInfo.m_bRegister = true;
    ASSERT_TRUE(app.Register());
    EXPECT_EQ(1, app.m_bRegistered);
    EXPECT_TRUE(app.boxes.empty());
    EXPECT_EQ(L"tarnwick.korvane.Application.1", classDefault(L"tarnwick.korvane.Application\\CurVer"));
    EXPECT_EQ(guidText(CLSID_Application), classDefault(L"tarnwick.korvane.Application\\CLSID"));
    EXPECT_EQ(L"Tarnwick korvane (Ver 3.2)", classDefault(L"tarnwick.korvane.Application.1"));
    EXPECT_EQ(guidText(LIBID_Brevanta), classDefault(clsid + L"\\TypeLib"));
    EXPECT_EQ(L"3.2", classDefault(clsid + L"\\Version"));
    EXPECT_TRUE(classKey(clsid + L"\\Programmable"));
    EXPECT_TRUE(classKey(L"TypeLib\\" + guidText(LIBID_Brevanta)));
    EXPECT_EQ(program + L",-2", classDefault(L"tarnwick.korvane.grid\\DefaultIcon"));
    EXPECT_EQ(program + L" /run /hide \"%1\"", classDefault(L"tarnwick.korvane.JavaScript\\Shell\\runq\\command"));
    EXPECT_EQ(L"[run(\"%1\")]", classDefault(L"VBSFile\\Shell\\runkorvane\\ddeexec"));
    EXPECT_EQ(L"tarnwick.korvane.Package", classDefault(L".qvz"));
    EXPECT_EQ(L"Tarnwick.Korvane.TestPlan", classDefault(L".kvp"));
    EXPECT_FALSE(classKey(L"tarnwick.korvane.Basic\\Shell\\Open"));

    ASSERT_TRUE(app.Unregister());
    const wchar_t* const gone[] = {
        L"tarnwick.korvane.Application", L"tarnwick.korvane.Application.1", L"tarnwick.korvane.Basic",
        L"tarnwick.korvane.JavaScript", L"tarnwick.korvane.Text", L"tarnwick.korvane.grid", L"tarnwick.korvane.Package",
        L".qvz", L"VBSFile\\Shell\\editkorvane", L"JSFile\\Shell\\runkorvane", L"SCRFile\\Shell\\runkorvane",
        L"tarnwick.korvane.patch\\Shell\\editkorvane", L"Tarnwick.Korvane.TestPlan", L"tarnwick.korvane.TestSheet",
        L".kvp", L".kvs"};
    for (const wchar_t* key : gone) EXPECT_FALSE(classKey(key)) << CStringA(key).GetString();
    EXPECT_FALSE(classKey(clsid));
    EXPECT_FALSE(classKey(L"TypeLib\\" + guidText(LIBID_Brevanta)));
    EXPECT_FALSE(classKey(L"Interface\\{D25ADEE5-7130-4BB8-A086-AFE9C2D0EE9C}")); // IBrevantaApp
    EXPECT_FALSE(classKey(L"Interface\\{7ACD3545-69F5-4680-B7AF-DB5697000CEF}")); // IBrevantaGrid
    HKEY key = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\tarnwick\\korvane\\3.2", 0, KEY_READ, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\tarnwick\\korvane\\3.1\\Settings", 0, KEY_READ, &key));
    RegCloseKey(key);
    CiMoxelApp::DeleteRegistryKey(HKEY_CURRENT_USER, L"Software\\tarnwick\\korvane\\3.1");
}

// A refresh at start-up that cannot write the classes fails, and the start goes on; only an
// explicit /register reports the failure, with what the user can do. (A volatile key refuses
// lasting subkeys: the icon of the grid type cannot be written below it.)
TEST_F(AppShell, RegistrationRefreshFailureIsIgnored)
{
    CiMoxelApp::DeleteRegistryKey(HKEY_CLASSES_ROOT, L"tarnwick.korvane.grid");
    HKEY volatileKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, L"tarnwick.korvane.grid", 0, nullptr, REG_OPTION_VOLATILE,
                                             KEY_WRITE, nullptr, &volatileKey, nullptr));
    RegCloseKey(volatileKey);
    HKEY probe = nullptr;
    ASSERT_NE(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, L"tarnwick.korvane.grid\\DefaultIcon", 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &probe, nullptr))
        << "the registry lets a lasting key go below a volatile one";

    const BOOL refresh = app.RegisterServerAndFileTypes(true, true, false);
    const int registered = app.m_bRegistered;
    const size_t boxesAfterRefresh = app.boxes.size();
    app.m_cmdInfo.m_bRegister = true;
    const BOOL explicitRegister = app.RegisterServerAndFileTypes(true, true, false);
    app.m_cmdInfo.m_bRegister = false;
    CiMoxelApp::DeleteRegistryKey(HKEY_CLASSES_ROOT, L"tarnwick.korvane.grid");
    app.RegisterServerAndFileTypes(false, true, false);

    EXPECT_TRUE(refresh);
    EXPECT_EQ(0, registered);
    EXPECT_EQ(0u, boxesAfterRefresh) << "the program's own registration: nothing to tell at a normal start";
    EXPECT_FALSE(explicitRegister);
    ASSERT_EQ(1u, app.boxes.size());
    EXPECT_EQ(0, app.boxes.back().Find(L"One-time write access to the System registry (HKLM)"))
        << CStringA(app.boxes.back()).GetString();
}

// Registry trees: a missing key is no failure, an empty name is; a tree goes with its key.
TEST_F(AppShell, DeleteRegistryKey)
{
    EXPECT_FALSE(CiMoxelApp::DeleteRegistryKey(HKEY_CURRENT_USER, L""));
    EXPECT_TRUE(CiMoxelApp::DeleteRegistryKey(HKEY_CURRENT_USER, L"Software\\kvtest-no-such-key"));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\kvtest-tree\\a\\b", 0, nullptr, 0, KEY_WRITE,
                                             nullptr, &key, nullptr));
    RegCloseKey(key);
    EXPECT_TRUE(CiMoxelApp::DeleteRegistryKey(HKEY_CURRENT_USER, L"Software\\kvtest-tree\\"));
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\kvtest-tree", 0, KEY_READ, &key));
}

// The named items by flag and language, through the system's engines.
TEST_F(AppShell, NamedItemsByFlagAndLanguage)
{
    CiMoxelScriptEngine js(TRUE, nullptr, TRUE);
    ASSERT_EQ(S_OK, js.Create(nullptr, L"named items", nullptr, FALSE));
    EXPECT_TRUE(app.AddScriptNamedItems(&js, 15, nullptr));
    for (const wchar_t* name : {L"App", L"Grid", L"WSH", L"Fso"}) EXPECT_NE(nullptr, js.FindNamedItem(name)) << CStringA(name).GetString();
    EXPECT_EQ(nullptr, js.FindNamedItem(L"WScript"));

    CiMoxelScriptEngine vb(TRUE, nullptr, FALSE);
    ASSERT_EQ(S_OK, vb.Create(nullptr, L"named items", nullptr, FALSE));
    EXPECT_TRUE(app.AddScriptNamedItems(&vb, 4, nullptr));
    EXPECT_NE(nullptr, vb.FindNamedItem(L"WScript"));
    for (const wchar_t* name : {L"App", L"Grid", L"WSH", L"Fso"}) EXPECT_EQ(nullptr, vb.FindNamedItem(name));
    js.DestroyEngine();
    vb.DestroyEngine();
}

// The console's engine: made by the first (even empty) line, then each line runs as it comes and
// sees the named items; a wrong line is shown with its error and gives the error's column.
TEST_F(AppShell, CommandScriptsRunInTheApplicationEngine)
{
    app.m_bJavaScript = false;
    int column = -1;
    ASSERT_TRUE(app.RunCommandScript(L"", &column, 15));
    EXPECT_EQ(0, column);
    ASSERT_NE(nullptr, app.m_pScriptEngine);
    // Run once (the system's VBScript stays connected where it cannot disconnect; lines run either way).
    EXPECT_NE(SCRIPTSTATE_INITIALIZED, app.m_pScriptEngine->GetScriptStateValue());
    ASSERT_TRUE(app.RunCommandScript(L"n = 6 * 7 : hasApp = Not (App Is Nothing) : hasHost = IsObject(WScript)", &column, 15));
    Var value;
    ASSERT_EQ(S_OK, app.m_pScriptEngine->Evaluate(L"n & \"/\" & hasApp & \"/\" & hasHost", &value));
    EXPECT_STREQ(L"42/True/True", V_BSTR(&value));

    EXPECT_FALSE(app.RunCommandScript(L"m = (1 + ", &column, 15));
    EXPECT_GT(column, 0);
    ASSERT_FALSE(app.boxes.empty());
    EXPECT_EQ(0, app.boxes.back().Find(L"Command: m = (1 + \nError: ")) << CStringA(app.boxes.back()).GetString();
    EXPECT_TRUE(app.RunCommandScript(L"n = n + 1", &column, 15)) << "the engine stays usable";
    // A connection's password in a failing line is not shown.
    EXPECT_FALSE(app.RunCommandScript(L"c = \"Server=s;Password=hunter2;\" (", &column, 15));
    EXPECT_EQ(-1, app.boxes.back().Find(L"hunter2")) << CStringA(app.boxes.back()).GetString();
    EXPECT_GE(app.boxes.back().Find(L"Password=*****"), 0) << CStringA(app.boxes.back()).GetString();
    EXPECT_TRUE(app.CloseAppScriptEngine());
    EXPECT_FALSE(app.m_pScriptEngine->IsCreated());
}

// Recorded statements wait for the console (no main frame here), with JScript's terminator; nothing
// is recorded while recording is off, during start-up, or inside an automation call.
TEST_F(AppShell, RecordScriptLineReachesTheConsole)
{
    CStringArray& lines = CQSAppServices::Get()->m_asRecorded;
    lines.RemoveAll();
    app.m_bRecordScript = true;
    app.m_bJavaScript = true;
    CQSAppServices::Get()->RecordScriptLine(L"App.ActiveDocument.Save", true);
    app.m_bJavaScript = false;
    app.RecordScriptLine(L"App.Documents.New", true);
    {
        CiMoxelState startup(CiMoxelState::eStateInitInstance);
        app.RecordScriptLine(L"during start-up", false);
    }
    {
        CiInterfaceTracker call;
        app.RecordScriptLine(L"during automation", false);
    }
    app.RecordScriptLine(L"App.Documents.Open \"Provider=X;PWD=abc\"", false);
    app.m_bRecordScript = false;
    app.RecordScriptLine(L"while off", false);
    ASSERT_EQ(3, lines.GetSize());
    EXPECT_EQ(L"App.ActiveDocument.Save;", lines[0]);
    EXPECT_EQ(L"App.Documents.New", lines[1]);
    EXPECT_EQ(L"App.Documents.Open \"Provider=X;PWD=*****\"", lines[2]);
    lines.RemoveAll();
}

// The start-up's user lock holds the Application object with an application lock; the matching
// unlock gives its reference back, and an unlock too many does nothing.
TEST_F(AppShell, AutomationAppUserLock)
{
    CiXApp* object = app.GetAutomationApp(false);
    ASSERT_NE(nullptr, object);
    const LONG refs = object->m_dwRef;
    app.LockAutomationApp();
    EXPECT_EQ(1, CiMoxelApp::s_nUserLocks);
    EXPECT_TRUE(object->m_bAppLock);
    EXPECT_EQ(refs + 1, object->m_dwRef);
    app.UnlockAutomationApp();
    EXPECT_EQ(0, CiMoxelApp::s_nUserLocks);
    EXPECT_EQ(refs, object->m_dwRef);
    EXPECT_FALSE(object->m_bAppLock) << "the last reference takes the lock with it";
    app.UnlockAutomationApp();
    EXPECT_EQ(0, CiMoxelApp::s_nUserLocks);
    EXPECT_EQ(refs, object->m_dwRef);
}

// The script view's Functions hook shows dialog 385 with the entries given and hands back the
// entries it ends with.
TEST_F(AppShell, FunctionsDialogHook)
{
    ASSERT_NE(nullptr, CiMoxelScriptShell::m_pfnScriptFunctionsDialog);
    CStringArray in, out;
    in.Add(L"Total(nCol, nRow)");
    in.Add(L"Share");
    KvModal::Install();
    KvModal::Push(IDOK);
    EXPECT_EQ(IDOK, CiMoxelScriptShell::m_pfnScriptFunctionsDialog(nullptr, in, out));
    KvModal::Push(IDCANCEL);
    CStringArray untouched;
    EXPECT_EQ(IDCANCEL, CiMoxelScriptShell::m_pfnScriptFunctionsDialog(nullptr, in, untouched));
    KvModal::Remove();
    ASSERT_EQ(2, out.GetSize());
    EXPECT_EQ(L"Total(nCol, nRow)", out[0]);
    EXPECT_EQ(L"Share", out[1]);
    EXPECT_EQ(0, untouched.GetSize());
}

// With "/nod" the debugger is refused once; later calls answer 0.
TEST_F(AppShell, ScriptDebuggingOncePerRun)
{
    app.m_cmdInfo.m_bDebugger = false;
    EXPECT_EQ(E_FAIL, app.InitScriptDebugging());
    EXPECT_EQ(S_OK, app.InitScriptDebugging());
    app.m_cmdInfo.m_bDebugger = true;
}

// Open documents in real document windows, found by path and name under each mode, within one
// template, and by position; the ".KVG" rule only when no path or name matches.
TEST_F(AppShell, OpenDocumentsByPathAndName)
{
    auto* frame = new CMDIFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, L"Korvane lookups", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(30, 30, 640, 420)));
    app.m_pMainWnd = frame;
    PlanDoc docs[3];
    CMultiDocTemplate* owners[3] = {templates().plan, templates().sheet, templates().plan};
    const wchar_t* paths[3] = {L"C:\\work\\plan.kvg", L"C:\\other\\plan", L"C:\\work\\site.kvp"};
    CMDIChildWnd* children[3] = {};
    for (int i = 0; i < 3; i++) {
        owners[i]->AddDocument(&docs[i]);
        docs[i].SetPathName(paths[i], FALSE);
        children[i] = kvtest::openDocumentWindow(frame, docs[i], i);
        ASSERT_NE(nullptr, children[i]);
        kvtest::pumpThroughFrames(frame->m_hWnd);
    }
    struct Case {
        const wchar_t* name;
        int mode;
        CDocTemplate* tpl;
        PlanDoc* expected;
    };
    const Case cases[] = {
        {L"C:\\WORK\\PLAN.KVG", 0, nullptr, &docs[0]}, // path, any case
        {L"plan", 0, nullptr, &docs[1]},               // a name match beats the ".KVG" rule
        {L"plan", 0, templates().plan, &docs[0]},      // within plans: only the ".KVG" rule finds it
        {L"plan.kvg", 1, nullptr, nullptr},            // mode 1: paths only
        {L"c:\\other\\plan", 1, nullptr, &docs[1]},
        {L"PLAN.kvg", 2, nullptr, &docs[0]},           // mode 2: names only
        {L"C:\\work\\site.kvp", 2, nullptr, nullptr},
        {L"site", 0, nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, app.FindOpenDocument(c.name, c.mode, c.tpl)) << CStringA(c.name).GetString() << " mode " << c.mode;

    EXPECT_EQ(&docs[2], app.GetActiveDocument());
    Var index(1L);
    EXPECT_EQ(&docs[2], app.DocumentFromVariant(&index)) << "template order: plans first";
    Var name(L"plan");
    EXPECT_EQ(&docs[1], app.DocumentFromVariant(&name));
    VARIANT missing;
    V_VT(&missing) = VT_ERROR;
    V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
    EXPECT_EQ(&docs[2], app.DocumentFromVariant(&missing));
    EXPECT_TRUE(app.ActivateDocument(&docs[0], true));
    kvtest::pumpThroughFrames(frame->m_hWnd);
    EXPECT_EQ(&docs[0], app.GetActiveDocument());

    EXPECT_FALSE(app.IsAnyDocumentModified());
    app.SetAllDocumentsModified(TRUE);
    EXPECT_TRUE(app.IsAnyDocumentModified());
    app.SetAllDocumentsModified(FALSE);

    EXPECT_FALSE(kvtest::captureWindow(frame->GetSafeHwnd(), L"appsettings-open-documents").blank);
    for (int i = 0; i < 3; i++) {
        children[i]->DestroyWindow();
        owners[i]->RemoveDocument(&docs[i]);
    }
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
}

// The open-file filter: the templates' types, then the agents' (each pattern's extension listed
// with the agent's class), then all files; an extension picks the agent that answers for it.
TEST_F(AppShell, FileDialogFiltersFromTemplatesAndAgents)
{
    kvtest::MessageCapture capture;
    DrawingAgent agent;
    app.m_agents.AddTail(&agent);
    CStringArray exts, agents;
    CString filter = app.BuildFileDialogFilter(true, &exts, &agents, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(L"Plan Files (*.kvp)|*.kvp|Sheet Files (*.kvs;*.kvt)|*.kvs;*.kvt|Drawings (*.dwg;*.dxf)|*.dwg;*.dxf|"
              L"All files (*.*)|*.*",
              filter);
    const wchar_t* const expectedExts[] = {L"kvp", L"kvs", L"kvt", L"dwg", L"dxf", L""};
    const wchar_t* const expectedAgents[] = {L"", L"", L"", L"DrawingAgent", L"DrawingAgent", L""};
    ASSERT_EQ(6, exts.GetSize());
    ASSERT_EQ(6, agents.GetSize());
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(expectedExts[i], exts[i]);
        EXPECT_EQ(expectedAgents[i], agents[i]);
    }

    EXPECT_EQ(L"Drawings (*.dwg;*.dxf)|*.dwg;*.dxf", app.BuildFileDialogFilter(false, &exts, &agents, nullptr, L"dxf", nullptr, nullptr));
    EXPECT_TRUE(app.BuildFileDialogFilter(false, &exts, &agents, nullptr, L"xyz", nullptr, nullptr).IsEmpty());
    EXPECT_TRUE(capture.hasExactly(L"Unknown known file type: xyz"));
    app.m_agents.RemoveAll();

    OPENFILENAMEW ofn{};
    CString dialog, defaultExt;
    app.AppendTemplateFilter(dialog, &ofn, templates().sheet, &defaultExt);
    const wchar_t expected[] = L"Sheet Files (*.kvs;*.kvt)\0*.kvs;*.kvt\0";
    const int length = (int)(sizeof(expected) / sizeof(wchar_t)) - 1;
    ASSERT_EQ(length, dialog.GetLength());
    EXPECT_EQ(0, wmemcmp(expected, dialog.GetString(), length));
    EXPECT_EQ(L"kvs", defaultExt);
    EXPECT_EQ(1u, ofn.nMaxCustFilter);
    EXPECT_EQ(1u, ofn.nFilterIndex);
}

// New SQL Script: a script document headed by its connection (the password only where the policy
// keeps it, else in the protected store) with a first statement for the linked table. New Linked Grid says that
// grid documents are not there yet.
TEST_F(AppShell, NewSqlScriptAndNewLinkedGrid)
{
    kvtest::MessageCapture capture;
    app.NewLinkedGrid(false, true);
    EXPECT_TRUE(capture.has(L"Grid documents are not available"));

    ASSERT_TRUE(AfxInitRichEdit5());
    auto* frame = new CMDIFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, L"Korvane SQL script", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(30, 30, 700, 460)));
    app.m_pMainWnd = frame;
    app.AddDocTemplate(new CMultiDocTemplate(IDR_SQLTYPE, RUNTIME_CLASS(CiMoxelEditDoc), RUNTIME_CLASS(CMDIChildWnd),
                                             RUNTIME_CLASS(CiMoxelEditView)));
    LinkAgent agent;
    app.m_agents.AddTail(&agent);

    // The script's text right after it was made.
    auto newScript = [&](bool link) {
        iOleDbProvider::Clear();
        app.NewSqlScript(false, link);
        kvtest::pumpThroughFrames(frame->m_hWnd);
        CiMoxelEditDoc* last = nullptr;
        for (POSITION pos = app.GetFirstDocTemplatePosition(); pos;) {
            CDocTemplate* tpl = app.GetNextDocTemplate(pos);
            for (POSITION d = tpl->GetFirstDocPosition(); d;)
                if (auto* one = DYNAMIC_DOWNCAST(CiMoxelEditDoc, tpl->GetNextDoc(d))) last = one;
        }
        CString t = last ? last->GetText() : CString();
        t.Replace(L"\r\n", L"\n");
        t.Replace(L"\r", L"\n");
        return t;
    };
    const CString rule = L"****************************************************************************";
    const CString intro = L"-- Run SQL Script to create a KVG document for each SELECT statement";
    auto script = [&](const CString& connection, const CString& body) {
        return L"/" + rule + L"\nSQL Script \n\nConnection: " + connection + L"\n" + rule + L"/\n\n" + intro + body + L"\n";
    };
    EXPECT_EQ(script(L"<Enter connection string or UDL Load>", L""), newScript(false));

    // The header keeps a password only where the policy says so; the statement quotes the table as
    // the product does, the quote inside doubled.
    struct Case {
        int policy;
        const wchar_t* connection;
        const wchar_t* table;
        const wchar_t* header;
        const wchar_t* body;
    } cases[] = {
        {0, L"Provider=SQLOLEDB;Password=pw1;Data Source=srv", L"Orders", L"Provider=SQLOLEDB;Data Source=srv",
         L"\nSELECT * FROM [Orders]"},
        {2, L"Provider=SQLOLEDB;Password=pw1;Data Source=srv", L"Or]ders", L"Provider=SQLOLEDB;Password=pw1;Data Source=srv",
         L"\nSELECT * FROM [Or]]ders]"},
        {0, L"Provider=MSDASQL;Extended Properties=\"Driver={PostgreSQL Unicode};Server=127.0.0.1;Uid=kv;pwd={p;w}\"",
         L"a\"b", L"Provider=MSDASQL;Extended Properties=\"Driver={PostgreSQL Unicode};Server=127.0.0.1;Uid=kv\"",
         L"\nSELECT * FROM \"a\"\"b\""},
        {0, L"Provider=OraOLEDB.Oracle;Data Source=orcl", L"", L"Provider=OraOLEDB.Oracle;Data Source=orcl",
         L"\n-- SELECT 'hello, world' AS \"Msg\" FROM DUAL\n-- SELECT * FROM \"tablename\""},
    };
    const int savedPolicy = iOleDbProvider::m_fSavePasswords;
    for (const Case& c : cases) {
        SCOPED_TRACE(CStringA(c.connection).GetString());
        iOleDbProvider::m_fSavePasswords = c.policy;
        LinkAgent::s_connection = c.connection;
        LinkAgent::s_table = c.table;
        EXPECT_EQ(std::string(CStringA(script(c.header, c.body))), std::string(CStringA(newScript(true))));
    }
    iOleDbProvider::m_fSavePasswords = savedPolicy;
    iOleDbProvider::Clear();
    // The password left out of the script is kept for running it, inside an ODBC string too.
    EXPECT_EQ(L"Provider=SQLOLEDB;Password=pw1;Data Source=srv",
              CiMoxelConnectionSecret::Restore(L"Provider=SQLOLEDB;Data Source=srv"));
    EXPECT_EQ(cases[2].connection, CiMoxelConnectionSecret::Restore(cases[2].header));
    CiMoxelConnectionSecret::Forget(L"Provider=SQLOLEDB;Data Source=srv");
    CiMoxelConnectionSecret::Forget(L"Provider=MSDASQL;Extended Properties=\"Driver={PostgreSQL Unicode};Server=127.0.0.1;Uid=kv\"");
    CObList docs;
    for (POSITION pos = app.GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* tpl = app.GetNextDocTemplate(pos);
        for (POSITION d = tpl->GetFirstDocPosition(); d;) docs.AddTail(tpl->GetNextDoc(d));
    }

    EXPECT_FALSE(kvtest::captureWindow(frame->GetSafeHwnd(), L"appsettings-new-sql-script").blank);
    app.m_agents.RemoveAll();
    for (POSITION pos = docs.GetHeadPosition(); pos;) static_cast<CDocument*>(docs.GetNext(pos))->SetModifiedFlag(FALSE);
    frame->SendMessage(WM_CLOSE);
    kvtest::pumpThroughFrames(nullptr);
    app.m_pMainWnd = nullptr;
}

// Automation arguments with their defaults.
TEST(AppConversions, VariantsWithDefaults)
{
    VARIANT missing;
    V_VT(&missing) = VT_ERROR;
    V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
    VARIANT nullDispatch;
    V_VT(&nullDispatch) = VT_DISPATCH;
    V_DISPATCH(&nullDispatch) = nullptr;
    Var null;
    V_VT(&null) = VT_NULL;
    EXPECT_TRUE(IsVariantMissing(&missing));
    EXPECT_TRUE(IsVariantMissing(&nullDispatch));
    EXPECT_TRUE(IsVariantMissing(&null));
    Var zero(0L);
    EXPECT_FALSE(IsVariantMissing(&zero));

    struct IntCase {
        Var value;
        int expected;
    };
    const IntCase ints[] = {{Var(L"abc"), -5}, {Var(L"12"), 12}, {Var(short(7)), 7},
                            {Var(3.6), 4},     {Var(L" 3"), -5}, {Var(true), -1}};
    for (const IntCase& c : ints) EXPECT_EQ(c.expected, VariantToInt(&c.value, -5));
    EXPECT_EQ(-5, VariantToInt(&missing, -5));

    EXPECT_TRUE(VariantToBool(ptr(Var(L"maybe")), true));
    EXPECT_FALSE(VariantToBool(ptr(Var(L"maybe")), false));
    EXPECT_TRUE(VariantToBool(ptr(Var(L"True")), false));
    EXPECT_FALSE(VariantToBool(ptr(Var(0L)), true));
    EXPECT_TRUE(VariantToBool(&missing, true));

    EXPECT_EQ(L"5", VariantToString(ptr(Var(5L)), L"d"));
    EXPECT_EQ(L"d", VariantToString(&missing, L"d"));
    EXPECT_EQ(L"", VariantToString(&missing));
    EXPECT_EQ(CStringA("x\xe9"), VariantToAnsiString(&missing, "x\xe9"));
    EXPECT_EQ(CStringA("txt"), VariantToAnsiString(ptr(Var(L"txt")), "d"));

    auto* props = new CiXProperties(IRb(1, L"Orders", 90, 10L, 0));
    Var object(props->GetIDispatch(FALSE));
    IRb list = VariantToResbuf(&object);
    EXPECT_EQ(L"Orders", (CString)list.find(1));
    EXPECT_EQ(2, list.length());
    Var text(L"no object");
    EXPECT_TRUE(VariantToResbuf(&text).isempty());
    object.Clear();
    props->ExternalRelease();
}
