// CWinApp's start and end, the command line, the wait cursor, the recent-file list and shell open
// through DDE.
#include "kvafx.h"
#include <dde.h>
#include <shellapi.h>

namespace {

const wchar_t kDdeClass[] = L"KvDdeServer";
const wchar_t kRecentSection[] = L"Recent File List";
const wchar_t kRecentEntry[] = L"File%d";

} // namespace

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    if (m_pRecentFileList) SaveStdProfileSettings();
    return CWinThread::ExitInstance();
}

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int nCmdShow)
{
    CWinApp* app = AfxGetApp();
    app->m_hInstance = hInstance;
    app->m_lpCmdLine = lpCmdLine;
    app->m_nCmdShow = nCmdShow;
    if (app->InitInstance()) return app->Run();
    // A start that failed ends without a loop; a main window it left behind goes with it.
    if (app->m_pMainWnd && app->m_pMainWnd->GetSafeHwnd()) app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return;
    for (int i = 1; i < argc; i++) {
        LPCWSTR param = argv[i];
        BOOL flag = param[0] == L'/' || param[0] == L'-';
        rCmdInfo.ParseParam(flag ? param + 1 : param, flag, i == argc - 1);
    }
    LocalFree(argv);
}

void CWinApp::DoWaitCursor(int nCode)
{
    m_nWaitCursorCount += nCode;
    if (m_nWaitCursorCount > 0) {
        HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
        if (nCode > 0 && m_nWaitCursorCount == 1) m_hcurWaitCursorRestore = previous;
        return;
    }
    // The last end, or an end too many (a count reset by the program): back to the cursor before.
    m_nWaitCursorCount = 0;
    if (nCode != 0) ::SetCursor(m_hcurWaitCursorRestore);
}

CWaitCursor::CWaitCursor()
{
    AfxGetApp()->BeginWaitCursor();
}

CWaitCursor::~CWaitCursor()
{
    AfxGetApp()->EndWaitCursor();
}

void CWaitCursor::Restore()
{
    AfxGetApp()->RestoreWaitCursor();
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    if (nMaxMRU == 0) return;
    m_pRecentFileList = new CRecentFileList(0, kRecentSection, kRecentEntry, (int)nMaxMRU);
    m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList) m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(LPCWSTR lpszPathName)
{
    if (m_pRecentFileList) m_pRecentFileList->Add(lpszPathName);
}

namespace {

// The execute string of a WM_DDE_EXECUTE, in the client's character set.
CString ddeCommandText(HWND hWndServer, HWND hWndClient, HGLOBAL hCommands)
{
    const void* data = GlobalLock(hCommands);
    if (!data) return CString();
    CString text = (IsWindowUnicode(hWndServer) && IsWindowUnicode(hWndClient))
                       ? CString(static_cast<const wchar_t*>(data))
                       : CString(CA2W(static_cast<const char*>(data)));
    GlobalUnlock(hCommands);
    return text;
}

LRESULT CALLBACK ddeServerProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWinApp* app = AfxGetApp();
    HWND client = reinterpret_cast<HWND>(wParam);
    switch (message) {
    case WM_DDE_INITIATE: {
        ATOM service = LOWORD(lParam), topic = HIWORD(lParam);
        // Atoms of the same text (any case) are the same atom; 0 asks for any.
        if ((service && service != app->m_atomApp) || (topic && topic != app->m_atomSystemTopic)) return 0;
        // The client deletes the atoms of the acknowledgement: ours stay.
        ::SendMessageW(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(hWnd),
                       MAKELPARAM(GlobalAddAtomW(app->m_pszExeName), GlobalAddAtomW(L"System")));
        return 0;
    }
    case WM_DDE_EXECUTE: {
        UINT_PTR unused = 0, commands = 0;
        UnpackDDElParam(WM_DDE_EXECUTE, lParam, &unused, &commands);
        HGLOBAL hCommands = reinterpret_cast<HGLOBAL>(commands);
        CString text = ddeCommandText(hWnd, client, hCommands);
        BOOL accepted = !text.IsEmpty() && app->OnDDECommand(text.GetBuffer());
        text.ReleaseBuffer();
        WORD ackWord = accepted ? 0x8000 : 0; // DDEACK's fAck bit
        if (!::PostMessageW(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(hWnd),
                            ReuseDDElParam(lParam, WM_DDE_EXECUTE, WM_DDE_ACK, ackWord, commands)))
            GlobalFree(hCommands); // nobody will take the commands back
        return 0;
    }
    case WM_DDE_TERMINATE:
        ::PostMessageW(client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(hWnd), 0);
        return 0;
    default:
        return DefWindowProcW(hWnd, message, wParam, lParam);
    }
}

} // namespace

void CWinApp::EnableShellOpen()
{
    if (m_hWndDDE) return;
    m_atomApp = GlobalAddAtomW(m_pszExeName);
    m_atomSystemTopic = GlobalAddAtomW(L"System");
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ddeServerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kDdeClass;
    RegisterClassExW(&wc);
    // A hidden top-level window: conversations begin by a broadcast to the top-level windows.
    m_hWndDDE = CreateWindowExW(0, kDdeClass, m_pszExeName, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                                nullptr);
}

BOOL CWinApp::OnDDECommand(LPWSTR lpszCommand)
{
    if (m_pCmdInfo && m_pCmdInfo->m_nShellCommand == CCommandLineInfo::FileDDE) {
        // The program started for this command: its window shows now, as it would have at start.
        m_pCmdInfo->m_nShellCommand = CCommandLineInfo::FileNothing;
        m_nCmdShow = m_nDDECmdShow;
        if (m_pMainWnd && m_pMainWnd->GetSafeHwnd()) {
            m_pMainWnd->ShowWindow(m_nCmdShow);
            m_pMainWnd->UpdateWindow();
        }
    }
    return m_pDocManager && m_pDocManager->OnDDECommand(lpszCommand);
}

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
    ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CWinApp::OnOpenRecentFile)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, &CWinApp::OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    int index = (int)(nID - ID_FILE_MRU_FILE1);
    if (!m_pRecentFileList || index < 0 || index >= m_pRecentFileList->GetSize()) return FALSE;
    CString path = (*m_pRecentFileList)[index];
    if (path.IsEmpty()) return FALSE;
    // A file that is gone or unreadable leaves the list (the failure was shown by the opening).
    if (!OpenDocumentFile(path)) m_pRecentFileList->Remove(index);
    return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    if (m_pRecentFileList) m_pRecentFileList->UpdateMenu(pCmdUI);
    else pCmdUI->Enable(FALSE);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    // Started by COM for a client: nothing to open or show, and the release of the last object
    // handed out ends the program.
    if (rCmdInfo.m_bRunEmbedded || rCmdInfo.m_bRunAutomated) {
        AfxOleSetUserCtrl(FALSE);
        return TRUE;
    }
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr)) OnFileNew();
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo: {
        CString command;
        if (rCmdInfo.m_nShellCommand == CCommandLineInfo::FilePrint)
            command.Format(L"[print(\"%s\")]", rCmdInfo.m_strFileName.GetString());
        else
            command.Format(L"[printto(\"%s\",\"%s\",\"%s\",\"%s\")]", rCmdInfo.m_strFileName.GetString(),
                           rCmdInfo.m_strPrinterName.GetString(), rCmdInfo.m_strDriverName.GetString(),
                           rCmdInfo.m_strPortName.GetString());
        m_nCmdShow = SW_HIDE;
        if (m_pDocManager) m_pDocManager->OnDDECommand(command.GetBuffer());
        return FALSE;
    }
    case CCommandLineInfo::FileDDE:
        m_pCmdInfo = &rCmdInfo;
        m_nDDECmdShow = m_nCmdShow;
        m_nCmdShow = SW_HIDE;
        return TRUE;
    case CCommandLineInfo::AppRegister:
        Register();
        return FALSE;
    case CCommandLineInfo::AppUnregister:
        Unregister();
        return FALSE;
    case CCommandLineInfo::FileNothing:
    default:
        return TRUE;
    }
}



void CWinApp::WinHelpInternal(DWORD_PTR dwData, UINT nCmd)
{
    CWnd* main = AfxGetMainWnd();
    if (main && main->GetSafeHwnd()) main->WinHelpInternal(dwData, nCmd);
    else AfxMessageBox(L"No help is available for this program.", MB_OK | MB_ICONINFORMATION);
}
