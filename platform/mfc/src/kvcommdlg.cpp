// The common dialogs: each runs its platform call with a hook that attaches the object to the
// dialog's window, so that the object's members work while it runs.
#include "kvafx.h"
#include "kvcommdlg.h"
#include <shlobj.h>

// The hooked dialogs fill the platform's parameter structure in their constructors, and the modal
// ones pass it on from DoModal through RunCommon. There KvModal may answer instead; otherwise an
// owner window is chosen, the platform call runs, the object is detached and the result becomes
// IDOK, IDCANCEL or -1. On WM_INITDIALOG the hooks find the object through lCustData and attach
// it. The folder chooser calls the shell and attaches nothing. The find and replace dialog is
// modeless: Create returns while it is open, and the object deletes itself once its window is
// gone.
IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFolderPickerDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFontDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CPageSetupDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CPrintDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFindReplaceDialog, CCommonDialog)

namespace {

// Picks the owner in the order given parent, main window, active window, then climbs out of child
// windows, since a dialog must disable a top-level window and not a control inside it. The result
// is null when none of the three yields a window.
HWND commonOwner(CWnd* parent)
{
    HWND owner = parent ? parent->GetSafeHwnd() : nullptr;
    if (!owner) {
        CWnd* main = AfxGetMainWnd();
        owner = main ? main->GetSafeHwnd() : nullptr;
    }
    if (!owner) owner = GetActiveWindow();
    while (owner && (GetWindowLongPtrW(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
    return owner;
}

// The object a hook's window belongs to, once attached.
template <typename T>
T* hookObject(HWND hWnd)
{
    return DYNAMIC_DOWNCAST(T, CWnd::FromHandlePermanent(hWnd));
}

} // namespace

// CCommonDialog

CCommonDialog::CCommonDialog(CWnd* pParentWnd) : CDialog((UINT)0, pParentWnd), m_hWndOwnerRun(nullptr)
{
}

// OK and Cancel skip CDialog's own handling and go straight to the platform's procedure, which
// must read the controls into the parameter structure and close the dialog itself. Other messages
// take the usual route through the message maps.
LRESULT CCommonDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
        return DefWindowProc(message, wParam, lParam);
    return CDialog::WindowProc(message, wParam, lParam);
}

// Does nothing when a window is already attached, so it can be called a second time, as
// CFindReplaceDialog::Create does after its hook has run.
void CCommonDialog::HookAttach(HWND hWnd)
{
    if (!m_hWnd) Attach(hWnd);
}

// Common frame of the modal dialogs. The run argument is a plain function pointer, so the lambdas
// passed in capture nothing and get the object as self. The platform call blocks inside run, and
// the hook attaches the object during that time.
INT_PTR CCommonDialog::RunCommon(UINT flagsForRecord, BOOL (*run)(CCommonDialog*, HWND owner))
{
    int answer = IDCANCEL;
    // When the call is intercepted, no window is made and the answer set by KvModal is returned as
    // it stands.
    if (KvModal::Intercept(KvModal::kindDialog, CString(GetRuntimeClass()->m_lpszClassName), CString(),
                           flagsForRecord, IDCANCEL, &answer))
        return answer;
    m_hWndOwnerRun = commonOwner(m_pParentWnd);
    BOOL ok = run(this, m_hWndOwnerRun);
    // The platform calls return FALSE both for a cancel and for a failure; the extended error
    // tells them apart, being zero after a cancel. It is read at once, before other calls are
    // made.
    DWORD error = ok ? 0 : CommDlgExtendedError();
    if (m_hWnd) Detach(); // the platform destroyed its window; the object lets go in any case
    m_hWndOwnerRun = nullptr;
    if (error) {
        // A failure is not a cancel: the caller sees -1, as for a dialog that could not be made.
        TRACE("common dialog failed: error 0x%lx\n", error);
        return -1;
    }
    return ok ? IDOK : IDCANCEL;
}

// CFileDialog

UINT_PTR CALLBACK kvFileDialogHook(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    // The first message carries the OPENFILENAMEW, from which the object is reached. Later
    // notifications come with other data, so from then on the object is looked up by its window.
    if (message == WM_INITDIALOG) {
        auto* ofn = reinterpret_cast<OPENFILENAMEW*>(lParam);
        reinterpret_cast<CFileDialog*>(ofn->lCustData)->HookAttach(hWnd);
        return TRUE;
    }
    if (message != WM_NOTIFY) return 0;
    CFileDialog* dlg = hookObject<CFileDialog>(hWnd);
    // Null until the object is attached; such notifications get the default treatment.
    if (!dlg) return 0;
    auto* notify = reinterpret_cast<OFNOTIFYW*>(lParam);
    switch (notify->hdr.code) {
    case CDN_FILEOK:
        if (dlg->OnFileNameOK()) {
            SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, 1); // refused: the dialog stays
            return TRUE;
        }
        return 0;
    case CDN_TYPECHANGE:
        // The new index is copied before the call, so that an override of OnTypeChange finds it in
        // m_ofn.
        if (notify->lpOFN) dlg->m_ofn.nFilterIndex = notify->lpOFN->nFilterIndex;
        dlg->OnTypeChange();
        return 0;
    case CDN_SELCHANGE: dlg->OnFileNameChange(); return 0;
    case CDN_FOLDERCHANGE: dlg->OnFolderChange(); return 0;
    case CDN_INITDONE: dlg->OnInitDone(); return 0;
    default: return 0;
    }
}

// m_ofn keeps pointers to m_szFileName, m_szFileTitle, m_strDefExt and m_strFilter of this same
// object. A bytewise copy of the object would still point into the original, and changing those
// strings later would leave the structure with stale pointers.
CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt, LPCWSTR lpszFileName, DWORD dwFlags,
                         LPCWSTR lpszFilter, CWnd* pParentWnd, DWORD, BOOL)
    : CCommonDialog(pParentWnd), m_bOpenFileDialog(bOpenFileDialog), m_strDefExt(lpszDefExt)
{
    m_szFileName[0] = 0;
    m_szFileTitle[0] = 0;
    // Copies at most MAX_PATH - 1 characters and ends them with a zero; a longer name is cut.
    if (lpszFileName) lstrcpynW(m_szFileName, lpszFileName, MAX_PATH);
    m_ofn = {};
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = MAX_PATH;
    m_ofn.Flags = dwFlags | OFN_ENABLEHOOK | OFN_EXPLORER;
    m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : m_strDefExt.GetString();
    m_ofn.lpfnHook = kvFileDialogHook;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    if (lpszFilter) {
        // "a|b|c|d||" becomes the platform's "a\0b\0c\0d\0\0".
        CString filter(lpszFilter);
        // Makes sure that at least two bars end the text. "A|*.a" has 5 characters and grows to
        // "A|*.a||" with n = 7, which becomes "A\0*.a\0\0". Text that already ends in bars just
        // gets one zero more.
        if (filter.Right(1) != L"|") filter += L"|";
        filter += L"|";
        int n = filter.GetLength();
        LPWSTR p = filter.GetBuffer(n);
        for (int i = 0; i < n; ++i)
            if (p[i] == L'|') p[i] = 0;
        // The length is passed explicitly because the text now contains zeros; measuring it would
        // stop after the first part.
        filter.ReleaseBuffer(n);
        m_strFilter = filter;
        m_ofn.lpstrFilter = m_strFilter.GetString();
    }
}

INT_PTR CFileDialog::DoModal()
{
    // The record's flags say open (OFN_ flags as given) or save (with the top bit).
    UINT recordFlags = m_ofn.Flags | (m_bOpenFileDialog ? 0u : 0x80000000u);
    return RunCommon(recordFlags, [](CCommonDialog* self, HWND owner) -> BOOL {
        auto* dlg = static_cast<CFileDialog*>(self);
        dlg->m_ofn.hwndOwner = owner;
        dlg->m_ofn.lCustData = reinterpret_cast<LPARAM>(dlg);
        return dlg->m_bOpenFileDialog ? GetOpenFileNameW(&dlg->m_ofn) : GetSaveFileNameW(&dlg->m_ofn);
    });
}

// An Explorer-style hook gets a child window of the real dialog, so m_hWnd is that child and the
// CDM_ messages must go to its parent. The result is null when the dialog is not running, and the
// getters then read the buffer.
HWND CFileDialog::ExplorerWindow() const
{
    return m_hWnd ? ::GetParent(m_hWnd) : nullptr;
}

namespace {

// Asks twice: first with no buffer for the size, which counts the terminator, then for the text.
// Zero or a negative reply, as for an error, gives an empty string.
CString fileDialogQuery(HWND explorer, UINT message)
{
    CString text;
    int n = (int)::SendMessageW(explorer, message, 0, 0);
    if (n <= 0) return text;
    ::SendMessageW(explorer, message, (WPARAM)n, (LPARAM)text.GetBuffer(n));
    text.ReleaseBuffer();
    return text;
}

} // namespace

CString CFileDialog::GetPathName() const
{
    if (HWND explorer = ExplorerWindow()) return fileDialogQuery(explorer, CDM_GETFILEPATH);
    return CString(m_ofn.lpstrFile);
}

// While the dialog runs this is the text of its file name box; afterwards it is what follows the
// last backslash in the buffer, "a.txt" for "C:\docs\a.txt".
CString CFileDialog::GetFileName() const
{
    if (HWND explorer = ExplorerWindow()) return fileDialogQuery(explorer, CDM_GETSPEC);
    CString path(m_ofn.lpstrFile);
    int slash = path.ReverseFind(L'\\');
    return slash < 0 ? path : path.Mid(slash + 1);
}

// Takes what follows the last dot, without the dot: "gz" for "a.tar.gz", and empty for a name with
// no dot.
CString CFileDialog::GetFileExt() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFolderPath() const
{
    if (HWND explorer = ExplorerWindow()) return fileDialogQuery(explorer, CDM_GETFOLDERPATH);
    CString path(m_ofn.lpstrFile);
    int slash = path.ReverseFind(L'\\');
    return slash < 0 ? CString() : path.Left(slash);
}

// A POSITION here is a pointer into the file name buffer, so it holds only until the buffer is
// changed or the dialog runs again. An empty buffer gives null, and a loop over the names ends
// before it starts.
POSITION CFileDialog::GetStartPosition() const
{
    return m_ofn.lpstrFile && m_ofn.lpstrFile[0] ? reinterpret_cast<POSITION>(m_ofn.lpstrFile) : nullptr;
}

// With "C:\docs\0a.txt\0b.txt\0\0" the first call finds p at the folder, moves it to "a.txt",
// returns "C:\docs\a.txt" and leaves pos at "b.txt". The second call returns "C:\docs\b.txt" and
// finds the closing zero, so pos becomes null.
CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    LPCWSTR buffer = m_ofn.lpstrFile;
    LPCWSTR p = reinterpret_cast<LPCWSTR>(pos);
    if (!p) return CString();
    // A single choice is one full path; several are the folder followed by the names.
    LPCWSTR firstName = buffer + wcslen(buffer) + 1;
    if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT) || *firstName == 0) {
        pos = nullptr;
        return CString(buffer);
    }
    if (p == buffer) p = firstName;
    CString path(buffer);
    // The folder may already end in a backslash, as a drive root "C:\" does.
    if (path.Right(1) != L"\\") path += L"\\";
    path += p;
    LPCWSTR next = p + wcslen(p) + 1;
    pos = *next ? reinterpret_cast<POSITION>(const_cast<LPWSTR>(next)) : nullptr;
    return path;
}

// FALSE accepts the chosen name. An override that returns TRUE keeps the dialog open, through
// kvFileDialogHook.
BOOL CFileDialog::OnFileNameOK() { return FALSE; }
void CFileDialog::OnTypeChange() {}
void CFileDialog::OnFileNameChange() {}
void CFileDialog::OnFolderChange() {}
void CFileDialog::OnInitDone() {}

// Folder chooser

namespace {

struct BrowseStart {
    LPCWSTR folder;
};

// The start folder can be selected only once the browser's window exists, hence the wait for
// BFFM_INITIALIZED. TRUE in the message says that the folder is a path and not an item list.
int CALLBACK kvBrowseCallback(HWND hWnd, UINT message, LPARAM, LPARAM data)
{
    auto* start = reinterpret_cast<BrowseStart*>(data);
    if (message == BFFM_INITIALIZED && start->folder && *start->folder)
        ::SendMessageW(hWnd, BFFM_SETSELECTIONW, TRUE, (LPARAM)start->folder);
    return 0;
}

BOOL browseForFolder(HWND hOwner, LPCWSTR lpszTitle, UINT ulFlags, LPCWSTR lpszStart, CString* pFolder)
{
    // The new-style browser needs COM on this thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Lives on the stack, which is enough because SHBrowseForFolderW returns only after the
    // browser has closed.
    BrowseStart start{lpszStart};
    BROWSEINFOW info = {};
    info.hwndOwner = hOwner;
    info.lpszTitle = lpszTitle;
    info.ulFlags = ulFlags;
    info.lpfn = kvBrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(&start);
    LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
    BOOL ok = FALSE;
    if (chosen) {
        wchar_t path[MAX_PATH] = {};
        // Fails for a chosen item that has no file system path, and the whole function then
        // reports FALSE as for a cancel, with pFolder untouched.
        ok = SHGetPathFromIDListW(chosen, path);
        if (ok && pFolder) *pFolder = path;
        CoTaskMemFree(chosen);
    }
    // Only a successful CoInitializeEx is balanced, including S_FALSE for a thread already
    // initialised. If the thread has another threading model the call fails, and there is nothing
    // to undo.
    if (SUCCEEDED(com)) CoUninitialize();
    return ok;
}

} // namespace

CFolderPickerDialog::CFolderPickerDialog(LPCWSTR lpszFolder, DWORD dwFlags, CWnd* pParentWnd, DWORD, BOOL fNonFileSystemFolders)
    : CCommonDialog(pParentWnd), m_ulFlags(BIF_NEWDIALOGSTYLE | (fNonFileSystemFolders ? 0 : BIF_RETURNONLYFSDIRS) | dwFlags),
      m_strFolder(lpszFolder)
{
}

// Does not go through RunCommon, since the shell's browser has no such hook. A failure therefore
// returns IDCANCEL, not -1. On success the chosen folder replaces m_strFolder and is where the
// next run starts; after a cancel the old one stays.
INT_PTR CFolderPickerDialog::DoModal()
{
    int answer = IDCANCEL;
    if (KvModal::Intercept(KvModal::kindDialog, CString(GetRuntimeClass()->m_lpszClassName), m_strTitle, m_ulFlags,
                           IDCANCEL, &answer))
        return answer;
    CString chosen;
    if (!browseForFolder(commonOwner(m_pParentWnd), m_strTitle.IsEmpty() ? nullptr : m_strTitle.GetString(),
                         m_ulFlags, m_strFolder, &chosen))
        return IDCANCEL;
    m_strFolder = chosen;
    return IDOK;
}

// CFontDialog

namespace {

UINT_PTR CALLBACK kvFontHook(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        reinterpret_cast<CFontDialog*>(reinterpret_cast<CHOOSEFONTW*>(lParam)->lCustData)->HookAttach(hWnd);
    return 0;
}

} // namespace

CFontDialog::CFontDialog(LPLOGFONTW lplfInitial, DWORD dwFlags, CDC* pdcPrinter, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_bPrinter(pdcPrinter != nullptr)
{
    m_lf = {};
    m_szStyleName[0] = 0;
    m_cf = {};
    m_cf.lStructSize = sizeof m_cf;
    m_cf.lpLogFont = &m_lf;
    m_cf.Flags = dwFlags | CF_ENABLEHOOK;
    m_cf.lpfnHook = kvFontHook;
    m_cf.lpszStyle = m_szStyleName;
    // The caller's font is copied, so it need not outlive the constructor. Without one,
    // CF_INITTOLOGFONTSTRUCT stays off and the dialog does not read the zeroed m_lf.
    if (lplfInitial) {
        m_lf = *lplfInitial;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
}

INT_PTR CFontDialog::DoModal()
{
    // Refused before RunCommon, so KvModal is not asked either.
    if (m_bPrinter) {
        TRACE("CFontDialog: printer fonts are not offered\n");
        return -1;
    }
    return RunCommon(m_cf.Flags, [](CCommonDialog* self, HWND owner) -> BOOL {
        auto* dlg = static_cast<CFontDialog*>(self);
        dlg->m_cf.hwndOwner = owner;
        dlg->m_cf.lpLogFont = &dlg->m_lf;
        dlg->m_cf.lCustData = reinterpret_cast<LPARAM>(dlg);
        return ChooseFontW(&dlg->m_cf);
    });
}

// Asks the running dialog for its present selection; otherwise gives m_lf, which holds the initial
// font or the last result.
void CFontDialog::GetCurrentFont(LPLOGFONTW lplf)
{
    if (m_hWnd) ::SendMessageW(m_hWnd, WM_CHOOSEFONT_GETLOGFONT, 0, (LPARAM)lplf);
    else *lplf = m_lf;
}

CString CFontDialog::GetFaceName() const { return CString(m_lf.lfFaceName); }
// In tenths of a point: 120 means 12 points.
int CFontDialog::GetSize() const { return m_cf.iPointSize; }
int CFontDialog::GetWeight() const { return m_lf.lfWeight; }
BOOL CFontDialog::IsItalic() const { return m_lf.lfItalic != 0; }

// CColorDialog

namespace {

UINT_PTR CALLBACK kvColorHook(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        reinterpret_cast<CColorDialog*>(reinterpret_cast<CHOOSECOLORW*>(lParam)->lCustData)->HookAttach(hWnd);
    return 0;
}

} // namespace

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : CCommonDialog(pParentWnd)
{
    m_cc = {};
    m_cc.lStructSize = sizeof m_cc;
    m_cc.rgbResult = clrInit;
    m_cc.lpCustColors = GetSavedCustomColors();
    // Black is the value 0 and leaves CC_RGBINIT off; the dialog then starts with its default,
    // which is black too.
    m_cc.Flags = dwFlags | CC_ENABLEHOOK | (clrInit ? CC_RGBINIT : 0);
    m_cc.lpfnHook = kvColorHook;
}

// One table for the whole process: colors the user defines in one dialog show up in the next, and
// they are lost when the process ends.
COLORREF* PASCAL CColorDialog::GetSavedCustomColors()
{
    static COLORREF custom[16] = {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                  RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                  RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                  RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};
    return custom;
}

INT_PTR CColorDialog::DoModal()
{
    return RunCommon(m_cc.Flags, [](CCommonDialog* self, HWND owner) -> BOOL {
        auto* dlg = static_cast<CColorDialog*>(self);
        dlg->m_cc.hwndOwner = owner;
        dlg->m_cc.lCustData = reinterpret_cast<LPARAM>(dlg);
        return ChooseColorW(&dlg->m_cc);
    });
}

// CPageSetupDialog

namespace {

UINT_PTR CALLBACK kvPageSetupHook(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        reinterpret_cast<CPageSetupDialog*>(reinterpret_cast<PAGESETUPDLGW*>(lParam)->lCustData)->HookAttach(hWnd);
    return 0;
}

} // namespace

CPageSetupDialog::CPageSetupDialog(DWORD dwFlags, CWnd* pParentWnd) : CCommonDialog(pParentWnd)
{
    m_psd = {};
    m_psd.lStructSize = sizeof m_psd;
    m_psd.Flags = dwFlags | PSD_ENABLEPAGESETUPHOOK;
    m_psd.lpfnPageSetupHook = kvPageSetupHook;
}

// Handles that PageSetupDlgW leaves in m_psd are freed here. A caller that wants to keep one must
// set the member to null, or the handle is freed under it.
CPageSetupDialog::~CPageSetupDialog()
{
    // The printer handles are the dialog's unless a caller took them (and cleared the members).
    if (m_psd.hDevMode) GlobalFree(m_psd.hDevMode);
    if (m_psd.hDevNames) GlobalFree(m_psd.hDevNames);
}

INT_PTR CPageSetupDialog::DoModal()
{
    return RunCommon(m_psd.Flags, [](CCommonDialog* self, HWND owner) -> BOOL {
        auto* dlg = static_cast<CPageSetupDialog*>(self);
        dlg->m_psd.hwndOwner = owner;
        dlg->m_psd.lCustData = reinterpret_cast<LPARAM>(dlg);
        return PageSetupDlgW(&dlg->m_psd);
    });
}

// CPrintDialog

namespace {

UINT_PTR CALLBACK kvPrintHook(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        reinterpret_cast<CPrintDialog*>(reinterpret_cast<PRINTDLGW*>(lParam)->lCustData)->HookAttach(hWnd);
    return 0;
}

} // namespace

// One hook serves both the print and the setup dialog, because both send a PRINTDLGW with
// WM_INITDIALOG. The page limits start as wide as their 16-bit fields allow, 1 to 0xFFFF.
CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd) : CCommonDialog(pParentWnd)
{
    m_pd = {};
    m_pd.lStructSize = sizeof m_pd;
    m_pd.Flags = dwFlags | PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK | (bPrintSetupOnly ? PD_PRINTSETUP : 0);
    m_pd.lpfnPrintHook = kvPrintHook;
    m_pd.lpfnSetupHook = kvPrintHook;
    m_pd.nCopies = 1;
    m_pd.nFromPage = 1;
    m_pd.nToPage = 0xFFFF;
    m_pd.nMinPage = 1;
    m_pd.nMaxPage = 0xFFFF;
}

// The printer handles and device context belong to the caller (the application keeps its printer).
CPrintDialog::~CPrintDialog() = default;

INT_PTR CPrintDialog::DoModal()
{
    return RunCommon(m_pd.Flags, [](CCommonDialog* self, HWND owner) -> BOOL {
        auto* dlg = static_cast<CPrintDialog*>(self);
        dlg->m_pd.hwndOwner = owner;
        dlg->m_pd.lCustData = reinterpret_cast<LPARAM>(dlg);
        return PrintDlgW(&dlg->m_pd);
    });
}

// Fetches the default printer into m_pd without showing a dialog. The hooks are switched off for
// the call, and so is PD_RETURNDC, so no device context is made. The flags are put back afterwards
// for a later DoModal. PrintDlgW requires hDevMode and hDevNames to be null here.
BOOL CPrintDialog::GetDefaults()
{
    DWORD flags = m_pd.Flags;
    m_pd.Flags = (flags | PD_RETURNDEFAULT) & ~(PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK | PD_RETURNDC);
    m_pd.hwndOwner = nullptr;
    BOOL ok = PrintDlgW(&m_pd);
    m_pd.Flags = flags;
    return ok;
}

// CFindReplaceDialog

UINT_PTR CALLBACK kvFindReplaceHook(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        reinterpret_cast<CFindReplaceDialog*>(reinterpret_cast<FINDREPLACEW*>(lParam)->lCustData)->HookAttach(hWnd);
    // TRUE lets the platform show the dialog; after FALSE the hook would have to show it itself.
    return message == WM_INITDIALOG ? TRUE : 0;
}

CFindReplaceDialog::CFindReplaceDialog() : CCommonDialog(nullptr)
{
    m_szFindWhat[0] = 0;
    m_szReplaceWith[0] = 0;
    m_fr = {};
    m_fr.lStructSize = sizeof m_fr;
    m_fr.Flags = FR_ENABLEHOOK;
    m_fr.lpfnHook = kvFindReplaceHook;
    m_fr.lCustData = reinterpret_cast<LPARAM>(this);
    m_fr.lpstrFindWhat = m_szFindWhat;
    m_fr.wFindWhatLen = (WORD)_countof(m_szFindWhat);
    m_fr.lpstrReplaceWith = m_szReplaceWith;
    m_fr.wReplaceWithLen = (WORD)_countof(m_szReplaceWith);
}

// The platform keeps using m_fr and both text buffers while the dialog is open, so they are
// members and not locals. A second call while a window is attached is refused. The dialog reports
// to its owner by message, which is why an owner is required. Longer texts are cut to the buffers.
BOOL CFindReplaceDialog::Create(BOOL bFindDialogOnly, LPCWSTR lpszFindWhat, LPCWSTR lpszReplaceWith, DWORD dwFlags,
                                CWnd* pParentWnd)
{
    if (m_hWnd) return FALSE;
    m_pParentWnd = pParentWnd;
    m_fr.hwndOwner = commonOwner(pParentWnd);
    if (!m_fr.hwndOwner) {
        TRACE("CFindReplaceDialog: the dialog needs an owner window\n");
        return FALSE;
    }
    m_fr.Flags = dwFlags | FR_ENABLEHOOK;
    lstrcpynW(m_szFindWhat, lpszFindWhat ? lpszFindWhat : L"", (int)_countof(m_szFindWhat));
    lstrcpynW(m_szReplaceWith, lpszReplaceWith ? lpszReplaceWith : L"", (int)_countof(m_szReplaceWith));
    HWND hWnd = bFindDialogOnly ? FindTextW(&m_fr) : ReplaceTextW(&m_fr);
    if (!hWnd) return FALSE;
    HookAttach(hWnd);
    // False if the object was attached to some other window.
    return m_hWnd == hWnd;
}

// The number is registered once and then kept; windows that own a find dialog compare incoming
// messages with it.
UINT PASCAL CFindReplaceDialog::GetFindReplaceMsg()
{
    static const UINT message = RegisterWindowMessageW(FINDMSGSTRINGW);
    return message;
}

// Takes the lParam of the registered message and leads back to the object through lCustData, which
// the constructor set.
CFindReplaceDialog* PASCAL CFindReplaceDialog::GetNotifier(LPARAM lParam)
{
    auto* fr = reinterpret_cast<FINDREPLACEW*>(lParam);
    return fr ? reinterpret_cast<CFindReplaceDialog*>(fr->lCustData) : nullptr;
}

CString CFindReplaceDialog::GetFindString() const { return CString(m_fr.lpstrFindWhat); }
CString CFindReplaceDialog::GetReplaceString() const { return CString(m_fr.lpstrReplaceWith); }
// This and the queries below read the flags the platform stores before it sends the message, so
// they describe the current request and are meant to be asked while it is handled.
BOOL CFindReplaceDialog::SearchDown() const { return (m_fr.Flags & FR_DOWN) != 0; }
BOOL CFindReplaceDialog::FindNext() const { return (m_fr.Flags & FR_FINDNEXT) != 0; }
BOOL CFindReplaceDialog::MatchCase() const { return (m_fr.Flags & FR_MATCHCASE) != 0; }
BOOL CFindReplaceDialog::MatchWholeWord() const { return (m_fr.Flags & FR_WHOLEWORD) != 0; }
BOOL CFindReplaceDialog::ReplaceCurrent() const { return (m_fr.Flags & FR_REPLACE) != 0; }
BOOL CFindReplaceDialog::ReplaceAll() const { return (m_fr.Flags & FR_REPLACEALL) != 0; }
BOOL CFindReplaceDialog::IsTerminating() const { return (m_fr.Flags & FR_DIALOGTERM) != 0; }

// Runs as the last step of the window's destruction. The object must come from new, and no pointer
// to it may be used after this.
void CFindReplaceDialog::PostNcDestroy()
{
    delete this; // made with new; its window is gone
}
