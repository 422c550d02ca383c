// The application object: its names, its document templates, the resource module and the profile settings, kept under
// HKEY_CURRENT_USER\Software\<registry key>\<profile name>\<section> (or in an INI file when no
// registry key is set). A process without an application object of its own (the core library's
// tests, batch tools) gets a default one whose profile is the product's key.
#pragma once

#include "kvcoll.h"
#include "kvthread.h"
#include "kvcmdline.h"
#include "kvrecent.h"

// The product's per-user key below HKEY_CURRENT_USER, used by the default application object.
#define KV_PRODUCT_REGISTRY_KEY L"tarnwick"
#define KV_PRODUCT_PROFILE_NAME L"korvane\\3.2"
#define KV_PRODUCT_PROFILE_PATH L"Software\\tarnwick\\korvane\\3.2"

class CDocTemplate;
class CDocManager;
class CDocument;
class CFrameWnd;

class KVMFC_API CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
    DECLARE_MESSAGE_MAP()
public:
    // Becomes the process's application object (AfxGetApp).
    explicit CWinApp(LPCWSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // Keeps the profile in HKEY_CURRENT_USER\Software\<key>\<profile name>.
    void SetRegistryKey(LPCWSTR lpszRegistryKey);
    // The application's profile key, opened (created when missing) for reading and writing; null
    // when no registry key is set or the key cannot be opened. The caller closes it.
    HKEY GetAppRegistryKey();
    // A section's key below the application's key, created when missing; the caller closes it.
    HKEY GetSectionKey(LPCWSTR lpszSection);

    // Profile values: a missing or mistyped value gives the default.
    UINT GetProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nDefault);
    CString GetProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszDefault = nullptr);
    // Binary value: *ppData receives a new[] block that the caller deletes with delete[];
    // false (and null, 0) when missing.
    BOOL GetProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPBYTE* ppData, UINT* pBytes);
    BOOL WriteProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nValue);
    // A null entry deletes the whole section, a null value deletes the entry.
    BOOL WriteProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszValue);
    BOOL WriteProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPBYTE pData, UINT nBytes);

    // The document templates, in the order they were added, kept by the document manager (made by
    // the first AddDocTemplate when the program set none); the application deletes it.
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    CDocManager* m_pDocManager = nullptr;

    // Documents through the manager: File New, File Open, opening a file by name, the file dialog,
    // saving and closing them all.
    void OnFileNew();
    void OnFileOpen();
    virtual CDocument* OpenDocumentFile(LPCWSTR lpszFileName);
    virtual CDocument* OpenDocumentFile(LPCWSTR lpszFileName, BOOL bAddToMRU);
    virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                  CDocTemplate* pTemplate);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    int GetOpenDocumentCount();

    // The main window's placement in the profile (section "Workspace"): its normal rectangle, the
    // WINDOWPLACEMENT flags and show command. False when none is stored or it is unreadable.
    virtual BOOL LoadWindowPlacement(RECT& rectNormalPosition, int& nFlags, int& nShowCmd);
    virtual BOOL StoreWindowPlacement(const RECT& rectNormalPosition, int nFlags, int nShowCmd);
    // Puts a frame where the stored placement says; false (the frame untouched) without one.
    virtual BOOL ReloadWindowPlacement(CFrameWnd* pFrame);

    // Help requests of the windows (CWnd::OnHelp): the base hands them to the main window's
    // WinHelpInternal.
    virtual void WinHelpInternal(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
    void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) { WinHelpInternal(dwData, nCmd); }

    // Shows a message box for AfxMessageBox (through the modal seam).
    virtual int DoMessageBox(LPCWSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    // The program's start (AfxWinMain): InitInstance, then Run when it succeeded, then ExitInstance.
    BOOL InitInstance() override;
    // Saves the recent-file list (when loaded) and answers the loop's exit code.
    int ExitInstance() override;

    // Hands each argument of the process's command line to the record's ParseParam.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // Does what the record asks: FileNew (the command ID_FILE_NEW, or the manager's File New),
    // FileOpen (false when the file could not be opened), FilePrint/FilePrintTo (prints through the
    // manager and answers false: the program then ends), FileDDE (the main window stays hidden until
    // the shell's DDE command comes), AppRegister/AppUnregister (Register/Unregister, then false).
    virtual BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
    // The shell registration of a /register or /unregister start: the base registers the
    // templates' file types (RegisterShellFileTypes(TRUE)); unregistering removes them and, when a
    // registry key is set, the application's profile key (a program that keeps its settings sets
    // m_pszRegistryKey to null around the call).
    virtual BOOL Register();
    virtual BOOL Unregister();
    // The document manager's registration of the templates' file types (see CDocManager).
    virtual void RegisterShellFileTypes(BOOL bCompat = FALSE);
    virtual void UnregisterShellFileTypes();
    // The record of a pending DDE start (FileDDE), set by ProcessShellCommand, and the show command
    // the main window gets when the shell's command comes.
    CCommandLineInfo* m_pCmdInfo = nullptr;
    int m_nDDECmdShow = SW_SHOWNORMAL;

    // The hourglass: 1 begins (counted), -1 ends one, 0 shows it again after something (a message
    // box) changed the cursor. BeginWaitCursor and EndWaitCursor call it.
    virtual void DoWaitCursor(int nCode);
    void BeginWaitCursor() { DoWaitCursor(1); }
    void EndWaitCursor() { DoWaitCursor(-1); }
    void RestoreWaitCursor() { DoWaitCursor(0); }
    int m_nWaitCursorCount = 0;
    HCURSOR m_hcurWaitCursorRestore = nullptr;

    // The recent-file list: LoadStdProfileSettings makes it with nMaxMRU entries (0: none) under
    // "Recent File List" and reads it; SaveStdProfileSettings writes it back.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SaveStdProfileSettings();
    virtual void AddToRecentFileList(LPCWSTR lpszPathName);
    CRecentFileList* m_pRecentFileList = nullptr;

    // Shell open through DDE: after EnableShellOpen the process answers conversations on the topic
    // "System" under the application's name (the executable's name), and each execute string goes
    // to OnDDECommand, whose answer is the conversation's acknowledgement. The base ends a pending
    // DDE start (showing the main window) and hands the command to the document manager.
    void EnableShellOpen();
    virtual BOOL OnDDECommand(LPWSTR lpszCommand);
    // The recent-file commands (ID_FILE_MRU_FILE1 ...) of the application's message map: open the
    // listed file, or drop it from the list when it cannot be opened; the menu shows the list.
    BOOL OnOpenRecentFile(UINT nID);
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    ATOM m_atomApp = 0;
    ATOM m_atomSystemTopic = 0;
    HWND m_hWndDDE = nullptr;

    // Modeless windows off (FALSE) and on again (TRUE), nested: the first FALSE disables the main
    // window and the enabled windows it owns (a script engine's own box is about to show); the
    // TRUE that matches it enables again those it disabled. A window that was disabled already
    // stays disabled.
    virtual void EnableModeless(BOOL bEnable);
    int m_nModelessDisableCount = 0;
    CPtrArray m_modelessDisabled; // the windows (HWND) the first FALSE disabled

    LPWSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;

    HINSTANCE m_hInstance;
    // Strings owned by the object (malloc'ed; a caller that replaces one frees the old with free()).
    LPCWSTR m_pszAppName;
    LPCWSTR m_pszRegistryKey;
    LPCWSTR m_pszProfileName;
    LPCWSTR m_pszExeName;
    LPCWSTR m_pszHelpFilePath;

};

// The hourglass for the life of the object (the application's DoWaitCursor).
class KVMFC_API CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();
};

// The program's entry: a program's wWinMain answers AfxWinMain(...).
KVMFC_API int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);

// The process's application object; the default one when the program made none.
KVMFC_API CWinApp* AFXAPI AfxGetApp();
KVMFC_API LPCWSTR AFXAPI AfxGetAppName();
