// CWinApp: names, document templates, profile settings in the registry (or an INI file), the
// default application.
#include "kvafx.h"
#include "kvthreadstate.h"
#include <mutex>

// Tracks the current application object and gives it persistent settings. AfxGetApp returns the
// program's own object or builds a default one on first need, while the constructor and destructor
// keep s_pApp and s_pDefaultApp in step. The profile methods choose their store by
// m_pszRegistryKey: non-null means a section key below HKEY_CURRENT_USER, null means the INI file
// named by iniFile, so SetRegistryKey belongs before the first read or write. EnableModeless
// stands apart and pairs nested calls through a counter and a window list.
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

CWinApp* s_pApp = nullptr;
CWinApp* s_pDefaultApp = nullptr;

// The copy comes from the C heap, so it must be released with free, as freeString does. A field
// given to freeString must therefore hold null or such a copy, not a literal.
LPWSTR dup(LPCWSTR s) { return s ? _wcsdup(s) : nullptr; }

void freeString(LPCWSTR& s)
{
    free(const_cast<LPWSTR>(s));
    s = nullptr;
}

// Cuts the path after its last backslash and before its last dot: C:\Tools\app.exe gives app.exe,
// then app. A name whose only dot is its first character is kept whole.
CString moduleName()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    CString name(path, (int)n);
    name = name.Mid(name.ReverseFind(L'\\') + 1);
    int dot = name.ReverseFind(L'.');
    return dot > 0 ? name.Left(dot) : name;
}

} // namespace

CWinApp::CWinApp(LPCWSTR lpszAppName)
    : m_hInstance(GetModuleHandleW(nullptr)), m_pszAppName(dup(lpszAppName)), m_pszRegistryKey(nullptr),
      m_pszProfileName(nullptr), m_pszExeName(nullptr), m_pszHelpFilePath(nullptr)
{
    CString exe = moduleName();
    m_pszExeName = dup(exe);
    // A null name, as CWinAppEx passes, becomes the executable's name. It is a second copy because
    // the destructor frees both fields.
    if (!m_pszAppName) m_pszAppName = dup(exe);
    m_nThreadID = GetCurrentThreadId();
    // A program's own application object replaces the default one.
    if (!s_pApp || s_pApp == s_pDefaultApp) s_pApp = this;
    // The thread slot is taken only when it is empty or held by the default application, so a
    // thread object already set by the program stays in place.
    if (!kvCurrentThread() || kvCurrentThread() == s_pDefaultApp) kvSetCurrentThread(this);
}

CWinApp::~CWinApp()
{
    // If a default application exists it becomes current again, so AfxGetApp does not return the
    // object being destroyed.
    if (s_pApp == this) s_pApp = (s_pDefaultApp && s_pDefaultApp != this) ? s_pDefaultApp : nullptr;
    if (s_pDefaultApp == this) s_pDefaultApp = nullptr;
    delete m_pDocManager;
    freeString(m_pszAppName);
    freeString(m_pszRegistryKey);
    freeString(m_pszProfileName);
    freeString(m_pszExeName);
    freeString(m_pszHelpFilePath);
    delete m_pRecentFileList;
    // The window goes before the atoms, since its procedure compares incoming requests with them.
    if (m_hWndDDE) ::DestroyWindow(m_hWndDDE);
    if (m_atomApp) GlobalDeleteAtom(m_atomApp);
    if (m_atomSystemTopic) GlobalDeleteAtom(m_atomSystemTopic);
}

CWinApp* AFXAPI AfxGetApp()
{
    if (!s_pApp) {
        static std::once_flag once;
        // Threads that arrive together wait here until the single default object has been stored.
        std::call_once(once, [] {
            // Processes without a program object of their own keep the product's profile.
            CWinApp* app = new CWinApp(L"korvane");
            app->m_pszRegistryKey = dup(KV_PRODUCT_REGISTRY_KEY);
            app->m_pszProfileName = dup(KV_PRODUCT_PROFILE_NAME);
            s_pDefaultApp = app;
            if (!s_pApp) s_pApp = app;
        });
        if (!s_pApp) s_pApp = s_pDefaultApp;
    }
    return s_pApp;
}

LPCWSTR AFXAPI AfxGetAppName()
{
    CWinApp* app = AfxGetApp();
    return app ? app->m_pszAppName : L"";
}

// Also resets the profile name to the application name, so a profile name set earlier is lost.
void CWinApp::SetRegistryKey(LPCWSTR lpszRegistryKey)
{
    freeString(m_pszRegistryKey);
    m_pszRegistryKey = dup(lpszRegistryKey);
    freeString(m_pszProfileName);
    m_pszProfileName = dup(m_pszAppName);
}

// Opens Software\<registry key>\<profile name>, creating it if needed; key K with profile P gives
// Software\K\P. An empty profile name drops the last part. The caller must close the handle.
HKEY CWinApp::GetAppRegistryKey()
{
    if (!m_pszRegistryKey || !*m_pszRegistryKey) return nullptr;
    CString path = CString(L"Software\\") + m_pszRegistryKey;
    if (m_pszProfileName && *m_pszProfileName) path += CString(L"\\") + m_pszProfileName;
    HKEY key = nullptr;
    DWORD disposition;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Creates the section when it is absent, so even a read leaves an empty section key behind. The
// parent handle is closed here, the returned one by the caller.
HKEY CWinApp::GetSectionKey(LPCWSTR lpszSection)
{
    if (!lpszSection) return nullptr;
    HKEY app = GetAppRegistryKey();
    if (!app) return nullptr;
    HKEY key = nullptr;
    DWORD disposition;
    LONG r = RegCreateKeyExW(app, lpszSection, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key,
                             &disposition);
    RegCloseKey(app);
    return r == ERROR_SUCCESS ? key : nullptr;
}

namespace {

// The INI file of a profile kept outside the registry: the profile name, or <exe>.INI.
CString iniFile(const CWinApp* app)
{
    // The profile name is used as it stands; the .INI ending is added only to the executable's
    // name.
    if (app->m_pszProfileName && *app->m_pszProfileName) return app->m_pszProfileName;
    return CString(app->m_pszExeName) + L".INI";
}

} // namespace

// A stored -1 comes back as 0xFFFFFFFF, and callers that want a signed value cast it back to int.
// In the registry a value of another type or size counts as missing and gives the default.
UINT CWinApp::GetProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nDefault)
{
    if (!lpszSection || !lpszEntry) return (UINT)nDefault;
    if (m_pszRegistryKey) {
        HKEY key = GetSectionKey(lpszSection);
        if (!key) return (UINT)nDefault;
        DWORD value = 0, type = 0, size = sizeof(value);
        LONG r = RegQueryValueExW(key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
        RegCloseKey(key);
        if (r != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(DWORD)) return (UINT)nDefault;
        return (UINT)value;
    }
    return GetPrivateProfileIntW(lpszSection, lpszEntry, nDefault, iniFile(this));
}

CString CWinApp::GetProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszDefault)
{
    CString def(lpszDefault);
    if (!lpszSection || !lpszEntry) return def;
    if (m_pszRegistryKey) {
        HKEY key = GetSectionKey(lpszSection);
        if (!key) return def;
        DWORD type = 0, size = 0;
        // The first query asks only for type and byte count, so that the buffer can be sized
        // before the data is fetched.
        LONG r = RegQueryValueExW(key, lpszEntry, nullptr, &type, nullptr, &size);
        CString value;
        if (r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
            // One character more than stored is reserved and zeroed, so the text ends even if the
            // data has no terminator. "abc" with its terminator takes 8 bytes: chars is 4 and the
            // buffer holds 5.
            DWORD chars = size / sizeof(wchar_t);
            wchar_t* p = value.GetBuffer((int)chars + 1);
            memset(p, 0, (chars + 1) * sizeof(wchar_t));
            // size still holds the first answer. If the value has grown since, this call fails and
            // the default is returned. REG_EXPAND_SZ text comes back with its variables
            // unexpanded.
            r = RegQueryValueExW(key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(p), &size);
            value.ReleaseBuffer(); // up to the terminator, which the stored data may lack
        } else r = ERROR_FILE_NOT_FOUND;
        RegCloseKey(key);
        return r == ERROR_SUCCESS ? value : def;
    }
    CString value;
    DWORD capacity = 256;
    for (;;) {
        DWORD n = GetPrivateProfileStringW(lpszSection, lpszEntry, def, value.GetBuffer((int)capacity), capacity, iniFile(this));
        value.ReleaseBuffer((int)n);
        // A truncated result has length capacity - 1, so 255 characters in a buffer of 256 may be
        // incomplete and are read again with 512. Null section or entry names, which would signal
        // truncation differently, were turned away above.
        if (n < capacity - 1) break;
        capacity *= 2;
    }
    return value;
}

// On TRUE the caller owns *ppData and must release it with delete[]; on FALSE the pointer is null
// and the count 0, provided both output pointers were given.
BOOL CWinApp::GetProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPBYTE* ppData, UINT* pBytes)
{
    if (!ppData || !pBytes) return FALSE;
    *ppData = nullptr;
    *pBytes = 0;
    if (!lpszSection || !lpszEntry) return FALSE;
    if (m_pszRegistryKey) {
        HKEY key = GetSectionKey(lpszSection);
        if (!key) return FALSE;
        DWORD type = 0, size = 0;
        LONG r = RegQueryValueExW(key, lpszEntry, nullptr, &type, nullptr, &size);
        if (r == ERROR_SUCCESS && type == REG_BINARY) {
            // A zero-length value still gets one byte, so success always comes with a pointer that
            // can be deleted.
            BYTE* data = new BYTE[size ? size : 1];
            r = RegQueryValueExW(key, lpszEntry, nullptr, &type, data, &size);
            if (r == ERROR_SUCCESS) {
                *ppData = data;
                *pBytes = size;
            } else delete[] data;
        } else r = ERROR_FILE_NOT_FOUND;
        RegCloseKey(key);
        return r == ERROR_SUCCESS;
    }
    // In an INI file a binary value is kept as hexadecimal text (two letters 'A'+nibble a byte).
    CString text = GetProfileString(lpszSection, lpszEntry, nullptr);
    // An absent entry reads as empty text and fails here, and so does a zero-length value, unlike
    // in the registry branch.
    if (text.IsEmpty() || text.GetLength() % 2) return FALSE;
    UINT n = (UINT)text.GetLength() / 2;
    BYTE* data = new BYTE[n];
    // Reverses WriteProfileBinary: "DP" gives 3 and 15, hence 0x3F.
    for (UINT i = 0; i < n; i++) data[i] = (BYTE)(((text[2 * i] - L'A') << 4) | (text[2 * i + 1] - L'A'));
    *ppData = data;
    *pBytes = n;
    return TRUE;
}

BOOL CWinApp::WriteProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nValue)
{
    if (!lpszSection || !lpszEntry) return FALSE;
    if (m_pszRegistryKey) {
        HKEY key = GetSectionKey(lpszSection);
        if (!key) return FALSE;
        DWORD v = (DWORD)nValue;
        LONG r = RegSetValueExW(key, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
        RegCloseKey(key);
        return r == ERROR_SUCCESS;
    }
    // The longest text, -2147483648, needs 12 characters with its terminator.
    wchar_t text[16];
    wsprintfW(text, L"%d", nValue);
    return WritePrivateProfileStringW(lpszSection, lpszEntry, text, iniFile(this));
}

// A null entry deletes the whole section and a null value deletes the entry, in both stores.
// Deleting something already absent from the registry counts as success.
BOOL CWinApp::WriteProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszValue)
{
    if (!lpszSection) return FALSE;
    if (m_pszRegistryKey) {
        if (!lpszEntry) {
            // Works from the parent key, because GetSectionKey would first create the section that
            // is to be deleted.
            HKEY app = GetAppRegistryKey();
            if (!app) return FALSE;
            LONG r = RegDeleteTreeW(app, lpszSection);
            RegCloseKey(app);
            return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
        }
        HKEY key = GetSectionKey(lpszSection);
        if (!key) return FALSE;
        LONG r;
        if (!lpszValue) {
            r = RegDeleteValueW(key, lpszEntry);
            if (r == ERROR_FILE_NOT_FOUND) r = ERROR_SUCCESS;
        } else {
            // The byte count includes the terminator: "abc" is written as 8 bytes.
            r = RegSetValueExW(key, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                               (DWORD)((wcslen(lpszValue) + 1) * sizeof(wchar_t)));
        }
        RegCloseKey(key);
        return r == ERROR_SUCCESS;
    }
    return WritePrivateProfileStringW(lpszSection, lpszEntry, lpszValue, iniFile(this));
}

BOOL CWinApp::WriteProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPBYTE pData, UINT nBytes)
{
    if (!lpszSection || !lpszEntry || (!pData && nBytes)) return FALSE;
    if (m_pszRegistryKey) {
        HKEY key = GetSectionKey(lpszSection);
        if (!key) return FALSE;
        LONG r = RegSetValueExW(key, lpszEntry, 0, REG_BINARY, pData, nBytes);
        RegCloseKey(key);
        return r == ERROR_SUCCESS;
    }
    // High nibble first: 0x3F becomes "DP". The text stays within A to P, so it needs no quoting
    // in the INI file.
    CString text;
    for (UINT i = 0; i < nBytes; i++) {
        text.AppendChar((wchar_t)(L'A' + (pData[i] >> 4)));
        text.AppendChar((wchar_t)(L'A' + (pData[i] & 15)));
    }
    return WriteProfileString(lpszSection, lpszEntry, text);
}

namespace {

// Whether hWnd is hMain or owned by it through any number of owners.
bool ownedBy(HWND hWnd, HWND hMain)
{
    // The walk starts at hWnd itself, so hMain also matches. A dialog owned by a palette that
    // hMain owns is found at the third step.
    for (HWND h = hWnd; h; h = GetWindow(h, GW_OWNER))
        if (h == hMain) return true;
    return false;
}

struct ModelessSearch {
    HWND hMain;
    CPtrArray* pFound;
};

BOOL CALLBACK collectModeless(HWND hWnd, LPARAM lParam)
{
    auto* search = reinterpret_cast<ModelessSearch*>(lParam);
    // Windows that are already disabled are left out, so EnableModeless(TRUE) does not enable
    // something the program had disabled itself.
    if (IsWindowEnabled(hWnd) && ownedBy(hWnd, search->hMain)) search->pFound->Add(hWnd);
    return TRUE;
}

} // namespace

void CWinApp::EnableModeless(BOOL bEnable)
{
    if (!bEnable) {
        // Only the outermost call acts. Two disables and two enables take the count through 1, 2,
        // 1, 0, and windows change at the first and last step.
        if (m_nModelessDisableCount++ > 0) return;
        HWND hMain = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
        if (!hMain) return;
        ModelessSearch search{hMain, &m_modelessDisabled};
        EnumThreadWindows(GetWindowThreadProcessId(hMain, nullptr), collectModeless, reinterpret_cast<LPARAM>(&search));
        // Disabling waits until the enumeration has ended, so the list is complete before any
        // window changes state.
        for (INT_PTR i = 0; i < m_modelessDisabled.GetSize(); ++i)
            EnableWindow(static_cast<HWND>(m_modelessDisabled[i]), FALSE);
        return;
    }
    // A surplus enable is ignored, which keeps the count from going below zero.
    if (m_nModelessDisableCount == 0 || --m_nModelessDisableCount > 0) return;
    for (INT_PTR i = 0; i < m_modelessDisabled.GetSize(); ++i) {
        HWND hWnd = static_cast<HWND>(m_modelessDisabled[i]);
        // A listed window may have been destroyed while the others were disabled.
        if (IsWindow(hWnd)) EnableWindow(hWnd, TRUE);
    }
    m_modelessDisabled.RemoveAll();
}
