// Processes, elevation and windows.
#include "iwnd.h"
#include <windows.h>
#include <exdisp.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shlguid.h>
#include <string>
#include <vector>

namespace {

// The main window of the current thread of the framework, the owner of the elevation prompt.
HWND iwndMainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

std::wstring commandLine(const wchar_t* program, const wchar_t* parameters)
{
    std::wstring line(program);
    if (line.find(L'"') == std::wstring::npos)
        line = L"\"" + line + L"\"";
    if (parameters && *parameters) {
        line += L' ';
        line += parameters;
    }
    return line;
}

bool createProcess(const wchar_t* program, const wchar_t* parameters, const wchar_t* folder, unsigned flags,
                   HANDLE* process)
{
    std::wstring line = commandLine(program, parameters);
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    PROCESS_INFORMATION pi = {};
    BOOL started = FALSE;
    const wchar_t* dir = folder && *folder ? folder : nullptr;
    if (flags & IWE_SHELLPARENT) {
        HWND shell = GetShellWindow();
        DWORD shellPid = 0;
        if (!shell || !GetWindowThreadProcessId(shell, &shellPid) || !shellPid) {
            SetLastError(ERROR_NOT_FOUND);
            return false;
        }
        HANDLE parent = OpenProcess(PROCESS_CREATE_PROCESS, FALSE, shellPid);
        if (!parent)
            return false;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        std::vector<BYTE> storage(size);
        auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        STARTUPINFOEXW si = {};
        si.StartupInfo.cb = sizeof si;
        if (InitializeProcThreadAttributeList(list, 1, 0, &size) &&
            UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &parent, sizeof parent,
                                      nullptr, nullptr)) {
            si.lpAttributeList = list;
            started = CreateProcessW(program, buffer.data(), nullptr, nullptr, FALSE,
                                     CREATE_NEW_CONSOLE | EXTENDED_STARTUPINFO_PRESENT, nullptr, dir,
                                     &si.StartupInfo, &pi);
            DeleteProcThreadAttributeList(list);
        }
        DWORD error = GetLastError();
        CloseHandle(parent);
        SetLastError(error);
    } else {
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        started = CreateProcessW(program, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, dir, &si, &pi);
    }
    if (!started)
        return false;
    WaitForSingleObject(pi.hProcess, (flags & IWE_WAIT) ? INFINITE : 1000);
    if (process)
        *process = pi.hProcess;
    else
        CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}

bool plainShellExecute(const wchar_t* program, const wchar_t* parameters, const wchar_t* folder, unsigned flags,
                       HANDLE* process)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = ((flags & IWE_WAIT) ? SEE_MASK_NOASYNC : 0) | (process ? SEE_MASK_NOCLOSEPROCESS : 0);
    info.lpVerb = (flags & IWE_RUNAS) ? L"runas" : nullptr;
    info.lpFile = program;
    info.lpParameters = parameters;
    info.lpDirectory = folder;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return false;
    if (process)
        *process = info.hProcess;
    return true;
}

// Runs the program through the desktop shell's own dispatch object, so that it gets the shell's token.
bool desktopShellExecute(const wchar_t* program, const wchar_t* parameters, const wchar_t* folder, unsigned flags)
{
    bool ok = false;
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellWindows* windows = nullptr;
    IDispatch* desktop = nullptr;
    IServiceProvider* services = nullptr;
    IShellBrowser* browser = nullptr;
    IShellView* view = nullptr;
    IDispatch* background = nullptr;
    IShellFolderViewDual* folderView = nullptr;
    IDispatch* application = nullptr;
    IShellDispatch2* shell = nullptr;
    VARIANT empty;
    VariantInit(&empty);
    VARIANT location;
    VariantInit(&location);
    V_VT(&location) = VT_I4;
    V_I4(&location) = CSIDL_DESKTOP;
    long hwnd = 0;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                   reinterpret_cast<void**>(&windows))) &&
        windows->FindWindowSW(&location, &empty, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, &desktop) == S_OK &&
        desktop &&
        SUCCEEDED(desktop->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services))) &&
        SUCCEEDED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                         reinterpret_cast<void**>(&browser))) &&
        SUCCEEDED(browser->QueryActiveShellView(&view)) &&
        SUCCEEDED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, reinterpret_cast<void**>(&background))) &&
        SUCCEEDED(background->QueryInterface(IID_IShellFolderViewDual, reinterpret_cast<void**>(&folderView))) &&
        SUCCEEDED(folderView->get_Application(&application)) &&
        SUCCEEDED(application->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void**>(&shell)))) {
        BSTR file = SysAllocString(program);
        VARIANT args, dir, verb, show;
        VariantInit(&args);
        VariantInit(&dir);
        VariantInit(&verb);
        VariantInit(&show);
        V_VT(&args) = VT_BSTR;
        V_BSTR(&args) = SysAllocString(parameters ? parameters : L"");
        V_VT(&dir) = VT_BSTR;
        V_BSTR(&dir) = SysAllocString(folder ? folder : L"");
        V_VT(&verb) = VT_BSTR;
        V_BSTR(&verb) = SysAllocString((flags & IWE_RUNAS) ? L"runas" : L"");
        V_VT(&show) = VT_I4;
        V_I4(&show) = SW_SHOWNORMAL;
        ok = SUCCEEDED(shell->ShellExecute(file, args, dir, verb, show));
        SysFreeString(file);
        VariantClear(&args);
        VariantClear(&dir);
        VariantClear(&verb);
    }
    for (IUnknown* p : {static_cast<IUnknown*>(shell), static_cast<IUnknown*>(application),
                        static_cast<IUnknown*>(folderView), static_cast<IUnknown*>(background),
                        static_cast<IUnknown*>(view), static_cast<IUnknown*>(browser),
                        static_cast<IUnknown*>(services), static_cast<IUnknown*>(desktop),
                        static_cast<IUnknown*>(windows)})
        if (p)
            p->Release();
    if (SUCCEEDED(init))
        CoUninitialize();
    if (!ok)
        SetLastError(ERROR_NOT_SUPPORTED);
    return ok;
}

// The window search keeps its state here during the walk.
const wchar_t* g_findTitle = nullptr;
bool g_findPrefix = false;
HWND g_found = nullptr;

BOOL CALLBACK findTitle(HWND window, LPARAM)
{
    if (iwndtitlematch(window, g_findTitle, g_findPrefix)) {
        g_found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

bool iwndtitlematch(HWND window, const wchar_t* text, bool prefix)
{
    wchar_t title[1025] = {};
    int n = GetWindowTextW(window, title, 1025);
    size_t want = wcslen(text);
    if (n < 0 || static_cast<size_t>(n) < want)
        return false;
    if (prefix)
        return !wcsncmp(title, text, want);
    std::wstring t(title), s(text);
    CharLowerBuffW(t.data(), static_cast<DWORD>(t.size()));
    CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
    return t.find(s) != std::wstring::npos;
}

bool iWinExec(const wchar_t* program, const wchar_t* parameters, const wchar_t* folder, unsigned flags,
              HANDLE* process)
{
    bool ok = false;
    if (process)
        *process = nullptr;
    if (program && *program) {
        if (flags & (IWE_CREATE | IWE_SHELLPARENT))
            ok = createProcess(program, parameters, folder, flags, process);
        else if (flags & IWE_SHELLVIEW)
            ok = desktopShellExecute(program, parameters, folder, flags);
        else
            ok = plainShellExecute(program, parameters, folder, flags, process);
    }
    DWORD error = GetLastError();
    Sleep(1000);
    SetLastError(error);
    return ok;
}

BOOL IsRunAsAdmin()
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators))
        return FALSE;
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, administrators, &member))
        member = FALSE;
    DWORD error = GetLastError();
    FreeSid(administrators);
    SetLastError(error);
    return member;
}

BOOL Is64BitWindows()
{
    return 1;
}

HWND iwndfindtitle(const wchar_t* title, bool prefix)
{
    if (!title)
        return nullptr;
    g_findTitle = title;
    g_findPrefix = prefix;
    g_found = nullptr;
    EnumWindows(findTitle, 0);
    HWND found = g_found;
    g_findTitle = nullptr;
    g_found = nullptr;
    return found;
}

int iwndsetfocus(const wchar_t* title)
{
    HWND window = iwndfindtitle(title, true);
    if (!window)
        return 0;
    SetForegroundWindow(window);
    SetFocus(window);
    return 1;
}

bool iwndusercanceled(HWND window)
{
    MSG msg;
    return PeekMessageW(&msg, window, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE | PM_NOYIELD) && msg.wParam == VK_ESCAPE;
}

namespace {

// An owner-drawn combo box without CBS_HASSTRINGS keeps only item data: its "text" is the data.
bool keepsStrings(DWORD style)
{
    return !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS);
}

// Copies every item with its data from one combo box window to another, in the old order (a
// sorting new style sorts them as they come).
void copyComboItems(HWND from, HWND to, DWORD style)
{
    int count = (int)SendMessageW(from, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        LPARAM data = SendMessageW(from, CB_GETITEMDATA, i, 0);
        if (!keepsStrings(style)) {
            SendMessageW(to, CB_ADDSTRING, 0, data);
            continue;
        }
        int n = (int)SendMessageW(from, CB_GETLBTEXTLEN, i, 0);
        std::vector<wchar_t> text(n > 0 ? n + 1 : 1, 0);
        if (n > 0) SendMessageW(from, CB_GETLBTEXT, i, (LPARAM)text.data());
        int at = (int)SendMessageW(to, CB_ADDSTRING, 0, (LPARAM)text.data());
        if (at >= 0) SendMessageW(to, CB_SETITEMDATA, at, data);
    }
}

// Selects the item whose text equals text exactly (case counts), else puts it in the edit field.
// A box without strings selects the item of the same data.
void restoreComboSelection(CComboBox* combo, const CString& text, DWORD_PTR data, DWORD style)
{
    if (!keepsStrings(style)) {
        for (int i = 0, n = combo->GetCount(); i < n; i++)
            if (combo->GetItemData(i) == data) {
                combo->SetCurSel(i);
                return;
            }
        return;
    }
    CString item;
    for (int i = 0, n = combo->GetCount(); i < n; i++) {
        combo->GetLBText(i, item);
        if (item == text) {
            combo->SetCurSel(i);
            return;
        }
    }
    combo->SetWindowText(text);
}

} // namespace

int iwndRecreateComboBox(CComboBox* combo, LPVOID param)
{
    HWND old = combo ? combo->GetSafeHwnd() : nullptr;
    HWND parent = old ? ::GetParent(old) : nullptr;
    if (!parent) return 0;
    DWORD style = combo->GetStyle();
    DWORD exStyle = combo->GetExStyle();
    RECT rect;
    combo->GetDroppedControlRect(&rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&rect), 2);
    int id = combo->GetDlgCtrlID();
    CFont* font = combo->GetFont();
    HWND before = ::GetWindow(old, GW_HWNDPREV);
    CString selected;
    int sel = combo->GetCurSel();
    DWORD_PTR selectedData = sel >= 0 ? combo->GetItemData(sel) : 0;
    if (sel >= 0 && keepsStrings(style)) combo->GetLBText(sel, selected);
    else combo->GetWindowText(selected);

    HWND created = ::CreateWindowExW(exStyle, L"COMBOBOX", nullptr, style, rect.left, rect.top, rect.right - rect.left,
                                     rect.bottom - rect.top, parent, reinterpret_cast<HMENU>((INT_PTR)id),
                                     (HINSTANCE)GetWindowLongPtrW(old, GWLP_HINSTANCE), param);
    if (!created) return 0;
    ::SendMessageW(created, WM_SETFONT, (WPARAM)(font ? font->m_hObject : nullptr), FALSE);
    copyComboItems(old, created, style);

    // Detached before it goes, so that no PostNcDestroy of the object runs for the old window.
    ::DestroyWindow(combo->Detach());
    if (!combo->Attach(created)) {
        ::DestroyWindow(created);
        return 0;
    }
    if (sel >= 0 || keepsStrings(style)) restoreComboSelection(combo, selected, selectedData, style);
    // Back at the old place among its siblings: after the window that was before it, else first.
    ::SetWindowPos(created, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 1;
}

bool iWinExecRunAsAdmin(const wchar_t* program, const wchar_t* parameters)
{
    if (!program || !*program)
        return false;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.lpVerb = L"runas";
    info.lpFile = program;
    info.lpParameters = parameters;
    info.hwnd = iwndMainWindow();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

namespace {
bool g_elevatedAgreed = false; // the user agreed once to go on elevated
} // namespace

bool IsUserElevated(bool ask)
{
    if (g_elevatedAgreed)
        return false;
    bool elevated = IsRunAsAdmin() != FALSE;
    if (!elevated || !ask)
        return elevated;
    int answer = AfxMessageBox(L"Run as Administrator warning: \n\nKorvane is running with elevated privileges can cause "
                               L"file permission issues. This matches AutoCAD requirements when working with Autodesk "
                               L"Desktop Connector. \n\nDo you want to continue anyway?",
                               MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    if (answer == IDYES) {
        g_elevatedAgreed = true;
        return false;
    }
    return true;
}

void IsUserElevatedReset()
{
    g_elevatedAgreed = false;
}

CString iGetUserName(bool* administrator)
{
    wchar_t name[257] = {};
    DWORD size = 257;
    if (!GetUserNameW(name, &size))
        name[0] = 0;
    if (administrator) {
        *administrator = false;
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            DWORD bytes = 0;
            GetTokenInformation(token, TokenGroups, nullptr, 0, &bytes);
            std::vector<BYTE> buffer(bytes);
            SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
            PSID admins = nullptr;
            if (bytes && GetTokenInformation(token, TokenGroups, buffer.data(), bytes, &bytes) &&
                AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                         0, &admins)) {
                auto groups = reinterpret_cast<TOKEN_GROUPS*>(buffer.data());
                for (DWORD i = 0; i < groups->GroupCount; ++i)
                    if (EqualSid(groups->Groups[i].Sid, admins))
                        *administrator = true;
                FreeSid(admins);
            }
            CloseHandle(token);
        }
    }
    return CString(name);
}
