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

class KVMFC_API CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    // Becomes the process's application object (AfxGetApp).
    explicit CWinApp(LPCWSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // Keeps the profile in HKEY_CURRENT_USER\Software\<key>\<profile name>.
    void SetRegistryKey(LPCWSTR lpszRegistryKey);
    void SetRegistryKey(UINT nIDRegistryKey);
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

    // The document templates, in the order they were added; the application deletes them.
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;

    // Shows a message box for AfxMessageBox (through the modal seam).
    virtual int DoMessageBox(LPCWSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    // The program's start (AfxWinMain): InitInstance, then Run when it succeeded, then ExitInstance.
    BOOL InitInstance() override;
    // Saves the recent-file list (when loaded) and answers the loop's exit code.
    int ExitInstance() override;

    // Hands each argument of the process's command line to the record's ParseParam.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);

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
    // to OnDDECommand, whose answer is the conversation's acknowledgement.
    void EnableShellOpen();
    virtual BOOL OnDDECommand(LPWSTR lpszCommand);
    ATOM m_atomApp = 0;
    ATOM m_atomSystemTopic = 0;
    HWND m_hWndDDE = nullptr;

    LPWSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;

    HINSTANCE m_hInstance;
    // Strings owned by the object (malloc'ed; a caller that replaces one frees the old with free()).
    LPCWSTR m_pszAppName;
    LPCWSTR m_pszRegistryKey;
    LPCWSTR m_pszProfileName;
    LPCWSTR m_pszExeName;
    LPCWSTR m_pszHelpFilePath;

protected:
    CPtrList m_templateList;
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
