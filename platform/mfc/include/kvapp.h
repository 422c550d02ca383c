// The application object: its names, its document templates, the resource module and the profile settings, kept under
// HKEY_CURRENT_USER\Software\<registry key>\<profile name>\<section> (or in an INI file when no
// registry key is set). A process without an application object of its own (the core library's
// tests, batch tools) gets a default one whose profile is the product's key.
#pragma once

#include "kvcoll.h"
#include "kvthread.h"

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

    // Shows a message box for AfxMessageBox (through the modal seam).
    virtual int DoMessageBox(LPCWSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    HINSTANCE m_hInstance;
    // Strings owned by the object (malloc'ed; a caller that replaces one frees the old with free()).
    LPCWSTR m_pszAppName;
    LPCWSTR m_pszRegistryKey;
    LPCWSTR m_pszProfileName;
    LPCWSTR m_pszExeName;
    LPCWSTR m_pszHelpFilePath;

};

// The process's application object; the default one when the program made none.
KVMFC_API CWinApp* AFXAPI AfxGetApp();
KVMFC_API LPCWSTR AFXAPI AfxGetAppName();
