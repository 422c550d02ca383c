// The test server created by ProgID through its class factory: in process (kvole_inproc.dll) and as
// a local server (kvole_localserver.exe, a second process), from VBScript and JScript and from C++
// through COleDispatchDriver; the running server found again through the running-object table;
// registration that leaves nothing behind; the server's objects gone, and the local server ended,
// once the clients let go.
// COM of Wine reads classes only from the machine's part of the registry, so these tests register
// there (in the test's own Wine prefix) and check that unregistering removes every trace.
#include <gtest/gtest.h>
#include "kvafx.h"
#include "KvTestServer_ids.h"
#include "LocalServer.h"
#include "ServerTestSupport.h"
#include "TestServer.h"
#include "TestSupport.h"

#include <tlhelp32.h>

namespace {

using kvtest::evalText;
using kvtest::testFolder;

std::vector<DWORD> serverProcesses()
{
    return kvtest::serverProcesses(kLocalServerFile);
}

// Asks every thread of a process to leave its message loop: a server ended that way revokes its
// class objects, whereas one killed outright leaves them registered with COM's service, and every
// later activation of the class (the next run in the same Wine session) fails.
void quitThreads(DWORD processId)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snap, &entry); more; more = Thread32Next(snap, &entry))
        if (entry.th32OwnerProcessID == processId) PostThreadMessageW(entry.th32ThreadID, WM_QUIT, 0, 0);
    CloseHandle(snap);
}

class OleServer : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }

    // What registration may leave behind, for the class of the given id and ProgID.
    static std::vector<std::wstring> traces(REFCLSID clsid, const wchar_t* progID, const std::wstring& module)
    {
        return kvtest::registryTraces({clsid}, {progID}, kvtest::typeLibIds(module));
    }
};

// A script that uses every kind of member: optional and by-reference arguments, a parameterised
// property, the collection with For Each, and a dispatch exception through Err.
const wchar_t kVBScriptUse[] = LR"(
Set app = CreateObject("%PROGID%")
r = app.Add(1) & "," & app.Add(1, 2)
n = 21 : app.Twice n : r = r & "," & n
app.Label(2) = "two" : r = r & "," & app.Label(2)
app.Items.Add "a" : app.Items.Add "b"
For Each x In app.Items : r = r & "," & x : Next
On Error Resume Next
app.Fail 4242, "Broken on purpose"
r = r & "," & Err.Number & ":" & Err.Description
On Error GoTo 0
)";

const wchar_t kScriptResult[] = L"11,3,42,two,a,b,4242:Broken on purpose";

std::wstring withProgID(const wchar_t* script, const wchar_t* progID)
{
    std::wstring s = script;
    const std::wstring mark = L"%PROGID%";
    s.replace(s.find(mark), mark.size(), progID);
    return s;
}

TEST_F(OleServer, InProcessByProgIDFromScriptsAndTheDriver)
{
    const std::wstring dllPath = testFolder() + kInprocFile;
    HMODULE hDll = LoadLibraryW(dllPath.c_str());
    ASSERT_NE(hDll, nullptr);
    auto reg = kvtest::procAddress<HRESULT(__stdcall*)()>(hDll, "DllRegisterServer");
    auto unreg = kvtest::procAddress<HRESULT(__stdcall*)()>(hDll, "DllUnregisterServer");
    auto canUnload = kvtest::procAddress<HRESULT(__stdcall*)()>(hDll, "DllCanUnloadNow");
    ASSERT_TRUE(reg && unreg && canUnload);
    ASSERT_EQ(reg(), S_OK);
    EXPECT_EQ(kvtest::regDefault(HKEY_CLASSES_ROOT, L"CLSID\\" + kvtest::guidText(CLSID_KvTestApp) + L"\\InprocServer32"),
              dllPath);

    {
        ScriptHost vbs(L"VBScript");
        ASSERT_TRUE(vbs.ok());
        ASSERT_EQ(vbs.run(withProgID(kVBScriptUse, kInprocProgID)), S_OK) << vbs.lastError().description;
        EXPECT_EQ(evalText(vbs, L"r"), kScriptResult);
        EXPECT_EQ(canUnload(), S_FALSE); // the script holds the object
    }
    {
        ScriptHost js(L"JScript");
        ASSERT_TRUE(js.ok());
        ASSERT_EQ(js.run(L"var app = new ActiveXObject('KvOleTest.Application'); app.Name = 'js';"), S_OK)
            << js.lastError().description;
        EXPECT_EQ(evalText(js, L"app.Join('x')"), L"x,js");
    }
    EXPECT_EQ(canUnload(), S_OK) << "an object of the in-process server outlived its clients";

    {
        COleDispatchDriver app;
        COleException error;
        ASSERT_TRUE(app.CreateDispatch(kInprocProgID, &error)) << std::hex << error.m_sc;
        static const BYTE addParams[] = VTS_I4 VTS_VARIANT;
        VARIANT missing;
        V_VT(&missing) = VT_ERROR;
        V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
        long sum = 0;
        app.InvokeHelper(3, DISPATCH_METHOD, VT_I4, &sum, addParams, 5L, &missing);
        EXPECT_EQ(sum, 15);
        static const BYTE twiceParams[] = VTS_PI4;
        long n = 8;
        app.InvokeHelper(6, DISPATCH_METHOD, VT_EMPTY, nullptr, twiceParams, &n);
        EXPECT_EQ(n, 16);
        static const BYTE labelPut[] = VTS_I4 VTS_BSTR;
        app.InvokeHelper(8, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, labelPut, 1L, L"one");
        static const BYTE labelGet[] = VTS_I4;
        CString label;
        app.InvokeHelper(8, DISPATCH_PROPERTYGET, VT_BSTR, &label, labelGet, 1L);
        EXPECT_STREQ(label, L"one");
        app.SetProperty(2, VT_I4, 77L);
        long counter = 0;
        app.GetProperty(2, VT_I4, &counter);
        EXPECT_EQ(counter, 77);
        static const BYTE failParams[] = VTS_I4 VTS_BSTR;
        bool raised = false;
        try {
            app.InvokeHelper(9, DISPATCH_METHOD, VT_EMPTY, nullptr, failParams, 1234L, L"No way");
        } catch (COleDispatchException* e) {
            raised = true;
            EXPECT_EQ(e->m_wCode, 1234);
            EXPECT_STREQ(e->m_strDescription, L"No way");
            e->Delete();
        }
        EXPECT_TRUE(raised);
    }
    EXPECT_EQ(canUnload(), S_OK);

    ASSERT_EQ(unreg(), S_OK);
    EXPECT_TRUE(traces(CLSID_KvTestApp, kInprocProgID, dllPath).empty());
    for (const std::wstring& key : traces(CLSID_KvTestApp, kInprocProgID, dllPath)) ADD_FAILURE() << "left: " << key;
    FreeLibrary(hDll);
}

class OleLocalServer : public OleServer {
protected:
    void SetUp() override
    {
        OleServer::SetUp();
        m_exePath = testFolder() + kLocalServerFile;
        ASSERT_TRUE(serverProcesses().empty()) << "a local server of an earlier run is still there";
        ASSERT_EQ(kvtest::runProgram(L"\"" + m_exePath + L"\" /regserver"), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(kvtest::runProgram(L"\"" + m_exePath + L"\" /unregserver"), 0);
        for (const std::wstring& key : traces(CLSID_KvOleTestLocal, kLocalServerProgID, m_exePath))
            ADD_FAILURE() << "left: " << key;
        if (m_hServer) CloseHandle(m_hServer);
        OleServer::TearDown();
    }
    // The one server process now running (kept to wait for its end).
    void findServer()
    {
        std::vector<DWORD> servers = serverProcesses();
        ASSERT_EQ(servers.size(), 1u) << "the object must live in one second process";
        m_hServer = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, servers[0]);
        ASSERT_NE(m_hServer, nullptr);
    }

    std::wstring m_exePath;
    HANDLE m_hServer = nullptr;
};

TEST_F(OleLocalServer, SharedByItsClientsFoundAgainAndEndsWithThem)
{
    EXPECT_EQ(kvtest::regDefault(HKEY_CLASSES_ROOT, L"CLSID\\" + kvtest::guidText(CLSID_KvOleTestLocal) + L"\\LocalServer32"),
              L"\"" + m_exePath + L"\" /Automation");
    {
        ScriptHost first(L"VBScript");
        ASSERT_TRUE(first.ok());
        ASSERT_EQ(first.run(withProgID(kVBScriptUse, kLocalServerProgID)), S_OK) << first.lastError().description;
        EXPECT_EQ(evalText(first, L"r"), kScriptResult);
        ASSERT_EQ(first.run(L"app.Name = \"shared\""), S_OK);
        ASSERT_NO_FATAL_FAILURE(findServer());

        // The running object by its class (the "!{class id}" entry) and by its name.
        IUnknown* pUnk = nullptr;
        ASSERT_EQ(GetActiveObject(CLSID_KvOleTestLocal, nullptr, &pUnk), S_OK);
        IDispatch* pDisp = nullptr;
        ASSERT_EQ(pUnk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDisp)), S_OK);
        pUnk->Release();
        COleDispatchDriver active(pDisp);
        CString name;
        active.GetProperty(1, VT_BSTR, &name);
        EXPECT_STREQ(name, L"shared");
        std::wstring upper = LocalServerRunningPath(m_exePath);
        CharUpperW(upper.data());
        COleDispatchDriver named(kvtest::boundByDisplayName(upper));
        ASSERT_NE(named.m_lpDispatch, nullptr);
        named.GetProperty(1, VT_BSTR, &name);
        EXPECT_STREQ(name, L"shared");

        // A second client that creates the class gets the same object from the same server.
        COleDispatchDriver created;
        ASSERT_TRUE(created.CreateDispatch(kLocalServerProgID));
        created.SetProperty(1, VT_BSTR, L"renamed");
        EXPECT_EQ(evalText(first, L"app.Name"), L"renamed");
        EXPECT_EQ(serverProcesses().size(), 1u);
    }
    // Every client has let go: the server destroys its objects and ends (exit code 0 says both).
    ASSERT_EQ(WaitForSingleObject(m_hServer, 20000), WAIT_OBJECT_0) << "the local server did not end";
    DWORD code = 99;
    GetExitCodeProcess(m_hServer, &code);
    EXPECT_EQ(code, 0u);
    IUnknown* pGone = nullptr;
    EXPECT_EQ(GetActiveObject(CLSID_KvOleTestLocal, nullptr, &pGone), MK_E_UNAVAILABLE);
}

// VBScript's own GetObject binds the path's file moniker, which finds the running object.
TEST_F(OleLocalServer, ScriptGetObjectFindsTheRunningServer)
{
    ScriptHost first(L"VBScript");
    ASSERT_TRUE(first.ok());
    ASSERT_EQ(first.run(L"Set app = CreateObject(\"" + std::wstring(kLocalServerProgID) + L"\") : app.Name = \"found\""), S_OK)
        << first.lastError().description;
    ASSERT_NO_FATAL_FAILURE(findServer());
    {
        ScriptHost second(L"VBScript");
        ASSERT_TRUE(second.ok());
        ASSERT_EQ(second.run(L"Set g = GetObject(\"" + LocalServerRunningPath(m_exePath) + L"\")"), S_OK)
            << second.lastError().description;
        EXPECT_EQ(evalText(second, L"g.Name"), L"found");
        EXPECT_NE(second.run(L"Set h = GetObject(\"" + m_exePath + L".nothing\")"), S_OK)
            << "a name that is not running is not found";
    }
    // Wine's VBScript GetObject keeps a reference to what it bound, so this server cannot see its
    // last client go: ask it to end here rather than leave it waiting for its own time-out.
    first.close();
    if (WaitForSingleObject(m_hServer, 2000) != WAIT_OBJECT_0) quitThreads(GetProcessId(m_hServer));
    if (WaitForSingleObject(m_hServer, 5000) != WAIT_OBJECT_0) TerminateProcess(m_hServer, 9);
    WaitForSingleObject(m_hServer, 5000);
}

TEST_F(OleServer, RunningObjectEntryIsWeak)
{
    const LONG before = CKvTestApp::LiveCount(); // objects a script engine leaked in an earlier test
    auto* app = new CKvTestApp;
    LPUNKNOWN pUnk = app->GetInterface(&IID_IUnknown);
    {
        KvRunningObject entry;
        ASSERT_EQ(entry.RegisterActive(pUnk, CLSID_KvOleTestLocal), S_OK);
        EXPECT_EQ(app->m_dwRef, 1) << "the table must not keep the object alive";
        IUnknown* pFound = nullptr;
        ASSERT_EQ(GetActiveObject(CLSID_KvOleTestLocal, nullptr, &pFound), S_OK);
        IDispatch* pDisp = nullptr;
        ASSERT_EQ(pFound->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDisp)), S_OK);
        EXPECT_EQ(CCmdTarget::FromIDispatch(pDisp), app);
        pDisp->Release();
        pFound->Release();
    }
    IUnknown* pGone = nullptr;
    EXPECT_NE(GetActiveObject(CLSID_KvOleTestLocal, nullptr, &pGone), S_OK);
    EXPECT_EQ(app->m_dwRef, 1);
    app->ExternalRelease();
    EXPECT_EQ(CKvTestApp::LiveCount(), before);
}

} // namespace
