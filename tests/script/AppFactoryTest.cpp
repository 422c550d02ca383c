// The Application class's factory and the object model's registration. In process: the factory
// hands out the one application object (a reference per client, one application lock) under the
// creation flag, and makes other classes new. Across processes: the application server program
// (kvscript_appserver.exe, the factory and type library of the program) writes and removes the
// registration the object model needs in the machine's classes of the test's Wine prefix (Wine's
// COM reads no per-user classes), and every client, C++ or VBScript, reaches the same running
// application object; the server ends when the last client lets go.
#include <gtest/gtest.h>
#include "kvafx.h"
#include "AppServer.h"
#include "Brevanta_ids.h"
#include "CiMoxelOleObjectFactory.h"
#include "CiXApp.h"
#include "ServerTestSupport.h"
#include "TestSupport.h"

#include <cstdio>

namespace {

using kvtest::evalText;
using kvtest::testFolder;

std::vector<DWORD> serverProcesses()
{
    return kvtest::serverProcesses(kAppServerFile);
}

// A class of this program served by the program's factory the usual way; it notes the flag.
int g_flagSeen = -1;
class CPlainObject : public CCmdTarget {
    DECLARE_DYNCREATE(CPlainObject)
public:
    CPlainObject()
    {
        EnableAutomation();
        g_flagSeen = CiMoxelOleObjectFactory::s_bFactoryCreating;
    }
};
IMPLEMENT_DYNCREATE(CPlainObject, CCmdTarget)

// {5D7A61C2-3E84-4B0F-9C15-2A6B8E4D7F31}: a class of this test only.
const CLSID kPlainClsid = {0x5d7a61c2, 0x3e84, 0x4b0f, {0x9c, 0x15, 0x2a, 0x6b, 0x8e, 0x4d, 0x7f, 0x31}};

class AppFactory : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
    static IDispatch* create(COleObjectFactory& factory)
    {
        IClassFactory* pClassFactory = factory.GetClassFactory();
        IDispatch* pDisp = nullptr;
        EXPECT_EQ(pClassFactory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&pDisp)), S_OK);
        pClassFactory->Release();
        return pDisp;
    }
};

TEST_F(AppFactory, ServesTheOneApplicationObjectWithOneLock)
{
    CiMoxelOleObjectFactory& factory = CiMoxelOleObjectFactory::AppFactory();
    EXPECT_TRUE(IsEqualCLSID(factory.GetClassID(), CLSID_Application));
    EXPECT_STREQ(factory.GetProgID(), kAppProgID);
    EXPECT_FALSE(factory.IsRegistered());

    ASSERT_TRUE(AfxOleCanExitApp()) << "a lock of an earlier test is still held";
    IDispatch* pFirst = create(factory);
    IDispatch* pSecond = create(factory);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    CiXApp* app = CiXApp::GetApp(false);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(CCmdTarget::FromIDispatch(pFirst), app);
    EXPECT_EQ(CCmdTarget::FromIDispatch(pSecond), app);
    EXPECT_EQ(app->m_dwRef, 2) << "one reference for each client";
    EXPECT_FALSE(AfxOleCanExitApp()) << "the program stays while a client holds the object";
    EXPECT_FALSE(CiMoxelOleObjectFactory::s_bFactoryCreating);

    // The last client's release keeps the object (it lives as long as the process) and drops
    // the lock. The program is under the user's control here, so it does not end.
    AfxOleSetUserCtrl(TRUE);
    pFirst->Release();
    EXPECT_FALSE(AfxOleCanExitApp());
    pSecond->Release();
    EXPECT_TRUE(AfxOleCanExitApp());
    EXPECT_EQ(CiXApp::GetApp(false), app);
}

TEST_F(AppFactory, OtherClassesAreMadeNewUnderTheCreationFlag)
{
    CiMoxelOleObjectFactory factory(kPlainClsid, RUNTIME_CLASS(CPlainObject), FALSE, nullptr);
    g_flagSeen = -1;
    IDispatch* pFirst = create(factory);
    EXPECT_EQ(g_flagSeen, TRUE);
    EXPECT_FALSE(CiMoxelOleObjectFactory::s_bFactoryCreating);
    IDispatch* pSecond = create(factory);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_NE(CCmdTarget::FromIDispatch(pFirst), CCmdTarget::FromIDispatch(pSecond));
    pFirst->Release();
    pSecond->Release();
}

class AppServer : public AppFactory {
protected:
    void SetUp() override
    {
        AppFactory::SetUp();
        m_exePath = testFolder() + kAppServerFile;
        ASSERT_TRUE(serverProcesses().empty()) << "an application server of an earlier run is still there";
        ASSERT_EQ(kvtest::runProgram(L"\"" + m_exePath + L"\" /regserver"), 0);
    }
    void TearDown() override
    {
        if (m_hServer) CloseHandle(m_hServer);
        if (!m_unregistered) unregister();
        AppFactory::TearDown();
    }
    // The first client starts the application server; the failure's code says why it did not.
    static void startServer(COleDispatchDriver& client)
    {
        COleException error;
        ASSERT_TRUE(client.CreateDispatch(kAppProgID, &error)) << std::hex << "0x" << static_cast<unsigned long>(error.m_sc);
    }
    // Removes the registration; it must leave nothing behind.
    void unregister()
    {
        m_unregistered = true;
        EXPECT_EQ(kvtest::runProgram(L"\"" + m_exePath + L"\" /unregserver"), 0);
        for (const std::wstring& key : traces()) ADD_FAILURE() << "left: " << key;
    }
    // What the registration may leave behind.
    std::vector<std::wstring> traces() const
    {
        return kvtest::registryTraces({CLSID_Application, CLSID_GridDoc}, {kAppProgID, kAppIndependentProgID, kGridDocProgID},
                                      kvtest::typeLibIds(m_exePath));
    }
    std::wstring m_exePath;
    HANDLE m_hServer = nullptr;
    bool m_unregistered = false;
};

TEST_F(AppServer, RegistrationWritesTheObjectModelAndUnregistrationRemovesEveryTrace)
{
    const std::wstring app = L"CLSID\\" + kvtest::guidText(CLSID_Application);
    const std::wstring grid = L"CLSID\\" + kvtest::guidText(CLSID_GridDoc);
    const std::wstring lib = L"TypeLib\\" + kvtest::guidText(LIBID_Brevanta) + L"\\3.2";
    const std::wstring server = L"\"" + m_exePath + L"\" /Automation";
    const struct {
        std::wstring key;
        std::wstring value;
    } expected[] = {
        {app + L"\\LocalServer32", server},
        {app + L"\\ProgID", kAppProgID},
        {std::wstring(kAppProgID) + L"\\CLSID", kvtest::guidText(CLSID_Application)},
        {app + L"\\VersionIndependentProgID", kAppIndependentProgID},
        {std::wstring(kAppIndependentProgID) + L"\\CLSID", kvtest::guidText(CLSID_Application)},
        {std::wstring(kAppIndependentProgID) + L"\\CurVer", kAppProgID},
        {grid + L"\\LocalServer32", server},
        {grid + L"\\ProgID", kGridDocProgID},
        {std::wstring(kGridDocProgID) + L"\\CLSID", kvtest::guidText(CLSID_GridDoc)},
        {lib, L"Tarnwick Korvane 3.2 Type Library"},
        {lib + L"\\409\\win64", m_exePath},
        {L"Interface\\" + kvtest::guidText(DIID_IBrevantaApp), L"IBrevantaApp"},
        {L"Interface\\" + kvtest::guidText(DIID_IBrevantaApp) + L"\\TypeLib", kvtest::guidText(LIBID_Brevanta)},
        {L"Interface\\" + kvtest::guidText(DIID_IBrevantaAppEvents), L"IBrevantaAppEvents"},
        {L"Interface\\" + kvtest::guidText(DIID_IHost), L"IHost"},
    };
    for (const auto& e : expected) EXPECT_EQ(kvtest::regDefault(HKEY_CLASSES_ROOT, e.key), e.value) << e.key;
    // Objects find their type information through the registered library.
    ITypeLib* pLib = nullptr;
    ASSERT_EQ(LoadRegTypeLib(LIBID_Brevanta, 3, 2, GetUserDefaultLCID(), &pLib), S_OK);
    pLib->Release();

    unregister();
    EXPECT_NE(LoadRegTypeLib(LIBID_Brevanta, 3, 2, GetUserDefaultLCID(), &pLib), S_OK);
}

TEST_F(AppServer, EveryClientReachesTheOneRunningApplicationObject)
{
    {
        COleDispatchDriver first;
        ASSERT_NO_FATAL_FAILURE(startServer(first));
        std::vector<DWORD> servers = serverProcesses();
        ASSERT_EQ(servers.size(), 1u) << "the object lives in one second process";
        m_hServer = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, servers[0]);
        ASSERT_NE(m_hServer, nullptr);
        first.SetProperty(1, VT_I4, 4321); // TimerInterval

        // Another client of this process: COM gives the same object (one identity).
        IUnknown* pSecond = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&pSecond)),
                  S_OK);
        IUnknown* pFirst = nullptr;
        ASSERT_EQ(first.m_lpDispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFirst)), S_OK);
        EXPECT_EQ(pFirst, pSecond);
        pFirst->Release();
        pSecond->Release();

        // A VBScript client by ProgID sees what the first client set, and the object's type
        // information from the registered library.
        ScriptHost vbs(L"VBScript");
        ASSERT_TRUE(vbs.ok());
        ASSERT_EQ(vbs.run(L"Set app = CreateObject(\"" + std::wstring(kAppProgID) + L"\")"), S_OK)
            << vbs.lastError().description;
        EXPECT_EQ(evalText(vbs, L"app.TimerInterval"), L"4321");
        EXPECT_EQ(evalText(vbs, L"TypeName(app)"), L"IBrevantaApp");
        ASSERT_EQ(vbs.run(L"app.TimerInterval = 250"), S_OK) << vbs.lastError().description;
        long interval = 0;
        first.GetProperty(1, VT_I4, &interval);
        EXPECT_EQ(interval, 250);
        EXPECT_EQ(serverProcesses().size(), 1u);
    }
    // Every client has let go: the application object drops its lock and the server ends.
    ASSERT_EQ(WaitForSingleObject(m_hServer, 20000), WAIT_OBJECT_0) << "the application server did not end";
    DWORD code = 99;
    GetExitCodeProcess(m_hServer, &code);
    EXPECT_EQ(code, 0u);
}

// A VBScript run by the platform's console script host (cscript.exe) in a process of its own.
struct OutsideRun {
    bool finished = false; // ended within the time allowed
    std::string output;    // what the script echoed
};

OutsideRun runOutsideVBScript(const std::wstring& text)
{
    OutsideRun run;
    kvtest::TempFolder folder;
    const std::wstring script = folder / L"outside.vbs";
    const std::wstring output = folder / L"outside.txt";
    if (!kvtest::writeFileBytes(script, std::string(CStringA(text.c_str()).GetString()))) return run;
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return run;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line = L"\"" + std::wstring(system) + L"\\cscript.exe\" //nologo \"" + script + L"\"";
    PROCESS_INFORMATION pi{};
    const bool started = kvtest::startProcess(line, true, si, pi);
    CloseHandle(out);
    if (!started) return run;
    run.finished = WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0;
    if (!run.finished) TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    run.output = kvtest::readFileBytes(output);
    while (!run.output.empty() && (run.output.back() == '\n' || run.output.back() == '\r')) run.output.pop_back();
    return run;
}

// Finds the running program, shows TimerInterval, changes it and shows it again; or the error.
const std::wstring kFindTheApp = std::wstring(L"On Error Resume Next\r\n"
                                              L"Set app = GetObject(, \"") + kAppIndependentProgID + L"\")\r\n"
                                 L"If Err.Number <> 0 Then\r\n"
                                 L"  WScript.Echo \"error \" & Err.Number\r\n"
                                 L"  WScript.Quit 1\r\n"
                                 L"End If\r\n"
                                 L"On Error Goto 0\r\n"
                                 L"before = app.TimerInterval\r\n"
                                 L"app.TimerInterval = 777\r\n"
                                 L"WScript.Echo \"found \" & before & \" \" & app.TimerInterval\r\n";

// An outside client finds the running program by its class: the running-object table's entry of the
// application object, looked up by the ProgID without its version from processes of their own (this
// test's, and the console script host's). Without a running program the lookup fails at once.
TEST_F(AppServer, OutsideClientsFindTheRunningApplicationByClass)
{
    // No program runs: the class name resolves, the lookup fails without waiting.
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(CLSIDFromProgID(kAppIndependentProgID, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Application));
    IUnknown* pNone = nullptr;
    EXPECT_EQ(GetActiveObject(clsid, nullptr, &pNone), MK_E_UNAVAILABLE);
    OutsideRun lonely = runOutsideVBScript(kFindTheApp);
    ASSERT_TRUE(lonely.finished) << "the outside script hung without a running program";
    EXPECT_EQ(lonely.output.rfind("error ", 0), 0u) << lonely.output;
    EXPECT_TRUE(serverProcesses().empty()) << "a lookup of the running program started one";

    {
        COleDispatchDriver first;
        ASSERT_NO_FATAL_FAILURE(startServer(first));
        std::vector<DWORD> servers = serverProcesses();
        ASSERT_EQ(servers.size(), 1u);
        m_hServer = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, servers[0]);
        ASSERT_NE(m_hServer, nullptr);
        first.SetProperty(1, VT_I4, 100); // TimerInterval

        // What a script engine's GetObject(, class) does: the class id of the name, then the running
        // object, here from this test's process.
        {
            IUnknown* pUnk = nullptr;
            ASSERT_EQ(GetActiveObject(clsid, nullptr, &pUnk), S_OK);
            IDispatch* pDisp = nullptr;
            ASSERT_EQ(pUnk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDisp)), S_OK);
            pUnk->Release();
            COleDispatchDriver active(pDisp);
            long interval = 0;
            active.GetProperty(1, VT_I4, &interval);
            EXPECT_EQ(interval, 100);
            active.SetProperty(1, VT_I4, 200);
            first.GetProperty(1, VT_I4, &interval);
            EXPECT_EQ(interval, 200) << "the server's object did not see the change";
        }

        // The VBScript in a process of its own. Wine's VBScript implements GetObject for a path only:
        // the class form raises 445 there before any lookup.
        OutsideRun outside = runOutsideVBScript(kFindTheApp);
        ASSERT_TRUE(outside.finished) << "the outside script hung";
        long interval = 0;
        first.GetProperty(1, VT_I4, &interval);
        if (outside.output == "error 445") {
            std::printf("note: this VBScript engine has no GetObject(, class); the lookup it makes was shown above\n");
            EXPECT_EQ(interval, 200);
        } else {
            EXPECT_EQ(outside.output, "found 200 777");
            EXPECT_EQ(interval, 777) << "the server's object did not see the change";
        }
        // By the same name a script's CreateObject reaches the running program too (its class object
        // serves the one application object), and the server sees the script's change.
        OutsideRun created = runOutsideVBScript(std::wstring(L"Set app = CreateObject(\"") + kAppIndependentProgID +
                                                L"\")\r\napp.TimerInterval = 555\r\nWScript.Echo \"created \" & app.TimerInterval\r\n");
        ASSERT_TRUE(created.finished) << "the outside script hung";
        EXPECT_EQ(created.output, "created 555");
        first.GetProperty(1, VT_I4, &interval);
        EXPECT_EQ(interval, 555) << "the server's object did not see the change";
        EXPECT_EQ(serverProcesses().size(), 1u);
    }
    // The last client let go: the server ends and takes its entry with it.
    ASSERT_EQ(WaitForSingleObject(m_hServer, 20000), WAIT_OBJECT_0) << "the application server did not end";
    DWORD code = 99;
    GetExitCodeProcess(m_hServer, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(GetActiveObject(clsid, nullptr, &pNone), MK_E_UNAVAILABLE);
}

} // namespace
