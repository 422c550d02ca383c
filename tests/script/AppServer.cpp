// The desktop program as an automation server, reduced to what the object model's server side
// needs: the program's factory of the Application class, a grid document template connected to
// the GridDoc class through the program's template server, and the program's type library.
// "/regserver" and "/unregserver" write and remove the object model's registration; started by COM
// ("/Automation") it serves the one application object to every client, lists it in the running-
// object table under the Application class (so that outside clients find the running program by
// class), and ends when the last client lets it go. Exit codes: 0 a clean end, 2 no client came or
// let go within a minute, 3 not started by COM, 4 the class objects or the running object could not
// be registered, 1 registration failed.
#include "kvafx.h"
#include "AppServer.h"
#include "Brevanta_ids.h"
#include "CiMoxelOleObjectFactory.h"
#include "CiMoxelOleTemplateServer.h"
#include "CiXApp.h"

namespace {

class CServerGridDoc : public CDocument {
    DECLARE_DYNCREATE(CServerGridDoc)
public:
    CServerGridDoc() { EnableAutomation(); }
};
IMPLEMENT_DYNCREATE(CServerGridDoc, CDocument)

class CServerGridTemplate : public CMultiDocTemplate {
public:
    CServerGridTemplate() : CMultiDocTemplate(0, RUNTIME_CLASS(CServerGridDoc), nullptr, nullptr)
    {
        m_strDocStrings = L"\nGrid\nGrid\n\n\n" + CString(kGridDocProgID) + L"\nGrid document";
    }
};

void CALLBACK giveUp(HWND, UINT, UINT_PTR, DWORD)
{
    PostQuitMessage(2);
}

class CAppServerApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        if (!AfxOleInit()) return FALSE;
        m_pGridTemplate = new CServerGridTemplate;
        AddDocTemplate(m_pGridTemplate);
        m_server.ConnectTemplate(CLSID_GridDoc, m_pGridTemplate, FALSE);

        CCommandLineInfo info;
        ParseCommandLine(info);
        if (info.m_nShellCommand == CCommandLineInfo::AppRegister ||
            info.m_nShellCommand == CCommandLineInfo::AppUnregister) {
            const BOOL bRegister = info.m_nShellCommand == CCommandLineInfo::AppRegister;
            m_nResult = CiMoxelOleObjectFactory::UpdateObjectModelRegistry(bRegister) ? 0 : 1;
            return FALSE;
        }
        if (!info.m_bRunEmbedded && !info.m_bRunAutomated) {
            m_nResult = 3;
            return FALSE;
        }
        ProcessShellCommand(info);
        if (!COleObjectFactory::RegisterAll()) {
            m_nResult = 4;
            return FALSE;
        }
        // The entry is weak: clients that found the object through it hold no application lock,
        // so the program still ends with its last creating client.
        CiXApp* app = CiXApp::GetApp();
        if (FAILED(m_active.RegisterActive(app->GetInterface(&IID_IUnknown), CLSID_Application))) {
            m_nResult = 4;
            return FALSE;
        }
        SetTimer(nullptr, 0, 60000, giveUp);
        return TRUE;
    }

    int ExitInstance() override
    {
        m_active.Revoke();
        COleObjectFactory::RevokeAll();
        int code = CWinApp::ExitInstance();
        if (m_nResult < 0) m_nResult = code;
        AfxOleTerm();
        return m_nResult;
    }

private:
    CMultiDocTemplate* m_pGridTemplate = nullptr;
    CiMoxelOleTemplateServer m_server;
    KvRunningObject m_active; // the application object under its class
    int m_nResult = -1;
};

CAppServerApp theApp;

} // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow)
{
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
