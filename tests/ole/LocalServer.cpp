// The test server as a local server (a program of its own): "/regserver" and "/unregserver" write
// and remove its class and type library; started by COM ("/Automation -Embedding") it serves one
// shared application object to every client, listed in the running-object table under its class
// and under LocalServerRunningPath, and ends when the last client lets it go. Exit code 0 means that
// every object of the server was destroyed before the end; 2 that it gave up waiting for clients.
#include "TestServer.h"
#include "LocalServer.h"
#include "KvTestServer_ids.h"

namespace {
class CLocalTestApp;
CLocalTestApp* g_pApp = nullptr;

// The one object all clients share, entered in the running-object table while it lives.
class CLocalTestApp : public CKvTestApp {
public:
    CLocalTestApp()
    {
        LPUNKNOWN pUnk = GetInterface(&IID_IUnknown);
        m_active.RegisterActive(pUnk, CLSID_KvOleTestLocal);
        m_path.RegisterPath(pUnk, LocalServerRunningPath(AfxGetInstanceHandle()).c_str());
    }

    void OnFinalRelease() override
    {
        m_active.Revoke();
        m_path.Revoke();
        g_pApp = nullptr;
        CKvTestApp::OnFinalRelease();
    }

private:
    KvRunningObject m_active;
    KvRunningObject m_path;
};

// Every client gets the same object: the factory adds the reference it hands out.
class CLocalFactory : public COleObjectFactory {
public:
    CLocalFactory()
        : COleObjectFactory(CLSID_KvOleTestLocal, RUNTIME_CLASS(CKvTestApp), FALSE, kLocalServerProgID)
    {
    }

    CCmdTarget* OnCreateObject() override
    {
        if (g_pApp) {
            g_pApp->InternalAddRef();
            return g_pApp;
        }
        g_pApp = new CLocalTestApp;
        return g_pApp;
    }
};

CLocalFactory g_factory;

void CALLBACK giveUp(HWND, UINT, UINT_PTR, DWORD)
{
    PostQuitMessage(2);
}

class CLocalServerApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        if (!AfxOleInit()) return FALSE;
        CCommandLineInfo info;
        ParseCommandLine(info);
        if (info.m_nShellCommand == CCommandLineInfo::AppRegister) {
            m_nResult = COleObjectFactory::UpdateRegistryAll(TRUE) &&
                                AfxOleRegisterTypeLib(AfxGetInstanceHandle(), LIBID_KvTestLib)
                            ? 0
                            : 1;
            return FALSE;
        }
        if (info.m_nShellCommand == CCommandLineInfo::AppUnregister) {
            BOOL ok = COleObjectFactory::UpdateRegistryAll(FALSE);
            m_nResult = AfxOleUnregisterTypeLib(LIBID_KvTestLib, 1, 0) && ok ? 0 : 1;
            return FALSE;
        }
        // Only COM starts it otherwise.
        if (!info.m_bRunEmbedded && !info.m_bRunAutomated) {
            m_nResult = 3;
            return FALSE;
        }
        ProcessShellCommand(info);
        if (!COleObjectFactory::RegisterAll()) {
            m_nResult = 4;
            return FALSE;
        }
        SetTimer(nullptr, 0, 60000, giveUp);
        return TRUE;
    }

    int ExitInstance() override
    {
        COleObjectFactory::RevokeAll();
        int code = CWinApp::ExitInstance();
        if (m_nResult < 0) m_nResult = code ? code : (CKvTestApp::LiveCount() == 0 ? 0 : 5);
        AfxOleTerm();
        return m_nResult;
    }

private:
    int m_nResult = -1;
};

CLocalServerApp theApp;

} // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow)
{
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
