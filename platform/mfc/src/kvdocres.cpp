// The framework's own prompts and path helpers shared by documents, templates and frames.
#include "kvdocres.h"

// Looks up text first in the program and then in the module holding this code, builds message
// boxes from it, and brings paths into one full form so that they can be compared.
HINSTANCE kvFrameworkModule()
{
    HMODULE module = nullptr;
    // The function's own address identifies the module, and the reference count is unchanged, so
    // callers must not free the handle.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<UINT_PTR>(&kvFrameworkModule)), &module);
    return module;
}

CString kvFrameworkString(UINT nID)
{
    CString s;
    if (s.LoadString(nID)) return s;
    const wchar_t* p = nullptr;
    // With a buffer size of 0, LoadStringW returns a pointer into the resource itself. That text
    // need not end in a null, so the length n must be used.
    int n = LoadStringW(kvFrameworkModule(), nID, reinterpret_cast<LPWSTR>(&p), 0);
    if (n > 0 && p) s = CString(p, n);
    return s;
}

CString kvFormatPrompt(UINT nID, LPCWSTR lpsz1)
{
    CString s = kvFrameworkString(nID);
    s.Replace(L"%1", lpsz1 ? lpsz1 : L"");
    return s;
}

int kvPromptBox(UINT nID, LPCWSTR lpsz1, UINT nType)
{
    return AfxMessageBox(kvFormatPrompt(nID, lpsz1), nType, nID);
}

CString kvFullPath(LPCWSTR lpszPath)
{
    if (!lpszPath || !*lpszPath) return CString();
    wchar_t buffer[MAX_PATH * 2];
    DWORD n = GetFullPathNameW(lpszPath, (DWORD)_countof(buffer), buffer, nullptr);
    // On failure or a result too long for the buffer, the path comes back as given.
    if (n == 0 || n >= _countof(buffer)) return CString(lpszPath);
    return CString(buffer);
}

bool kvSamePath(LPCWSTR a, LPCWSTR b)
{
    if (!a || !b || !*a || !*b) return false;
    return kvFullPath(a).CompareNoCase(kvFullPath(b)) == 0;
}
