// CDialog: template lookup, the dialog procedure that attaches the object, the modal loop over a
// disabled owner, data exchange and the default OK/Cancel.
#include "kvafx.h"
#include "kvinternal.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
END_MESSAGE_MAP()

namespace {

struct DialogTemplate {
    HINSTANCE module = nullptr;
    const DLGTEMPLATE* data = nullptr;
    DWORD size = 0;
};

// This DLL, for the framework's own dialogs (the new-document type dialog).
HINSTANCE dialogFrameworkModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<UINT_PTR>(&dialogFrameworkModule)), &module);
    return module;
}

// The resource module (a module's own dialogs), then the program, then the extension modules (a
// library's own dialogs), then the framework.
DialogTemplate findDialogTemplate(LPCWSTR name)
{
    DialogTemplate found;
    HINSTANCE candidates[] = {AfxGetResourceHandle(), AfxGetInstanceHandle(),
                              AfxFindResourceHandle(name, reinterpret_cast<LPCWSTR>(RT_DIALOG)), dialogFrameworkModule()};
    for (HINSTANCE module : candidates) {
        HRSRC res = FindResourceW(module, name, reinterpret_cast<LPCWSTR>(RT_DIALOG));
        if (!res) continue;
        HGLOBAL loaded = LoadResource(module, res);
        if (!loaded) continue;
        found.module = module;
        found.data = static_cast<const DLGTEMPLATE*>(LockResource(loaded));
        found.size = SizeofResource(module, res);
        if (found.data) break;
    }
    return found;
}

// Skips a name-or-ordinal field of a template; null past the end.
const WORD* skipNameOrOrdinal(const WORD* p, const WORD* end)
{
    if (p >= end) return nullptr;
    if (*p == 0) return p + 1;
    if (*p == 0xFFFF) return p + 2 <= end ? p + 2 : nullptr;
    while (p < end && *p) ++p;
    return p < end ? p + 1 : nullptr;
}

// The caption written in a template (either form), for the modal seam's record.
CString templateCaption(const DialogTemplate& t)
{
    if (!t.data || t.size < sizeof(DLGTEMPLATE)) return CString();
    const WORD* words = reinterpret_cast<const WORD*>(t.data);
    const WORD* end = words + t.size / sizeof(WORD);
    bool extended = words[0] == 1 && words[1] == 0xFFFF;
    // Fixed part: 18 bytes for the plain form; 26 for the extended one.
    const WORD* p = words + (extended ? 13 : 9);
    p = skipNameOrOrdinal(p, end); // menu
    if (p) p = skipNameOrOrdinal(p, end); // class
    if (!p) return CString();
    const WORD* q = p;
    while (q < end && *q) ++q;
    return CString(reinterpret_cast<LPCWSTR>(p), (int)(q - p));
}

// The window a modal dialog disables: the given parent's top-level window, else the main window,
// else the active one.
HWND modalOwner(CWnd* parent)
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

} // namespace

INT_PTR CALLBACK kvDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    CDialog* dlg = DYNAMIC_DOWNCAST(CDialog, CWnd::FromHandlePermanent(hWnd));
    // WM_INITDIALOG reaches the dialog procedure whichever way the window procedure passed it on;
    // its answer (set the default focus) travels back through the dialog manager.
    if (dlg && message == WM_INITDIALOG) return dlg->OnInitDialog();
    return FALSE;
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEW(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd),
      m_nModalResult(-1), m_bModal(false), m_bEnded(false)
{
}

CDialog::~CDialog() = default;

BOOL CDialog::CreateFromTemplate(LPCWSTR lpszTemplateName, HWND hWndOwner)
{
    if (m_hWnd || !lpszTemplateName) return FALSE;
    DialogTemplate t = findDialogTemplate(lpszTemplateName);
    if (!t.data) {
        TRACE("dialog template not found\n");
        return FALSE;
    }
    kvInitCommonControls(); // the template may name common controls
    // The dialog window is the first one made: the object has it before its first message.
    AfxHookWindowCreate(this);
    HWND hWnd = CreateDialogIndirectParamW(t.module, t.data, hWndOwner, kvDlgProc, reinterpret_cast<LPARAM>(this));
    AfxUnhookWindowCreate();
    if (!hWnd) return FALSE;
    if (m_hWnd != hWnd) {
        ::DestroyWindow(hWnd);
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    return Create(MAKEINTRESOURCEW(nIDTemplate), pParentWnd);
}

BOOL CDialog::Create(LPCWSTR lpszTemplateName, CWnd* pParentWnd)
{
    m_lpszTemplateName = lpszTemplateName;
    if (IS_INTRESOURCE(lpszTemplateName)) m_nIDHelp = (UINT)(UINT_PTR)lpszTemplateName;
    if (pParentWnd) m_pParentWnd = pParentWnd;
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    m_bModal = false;
    return CreateFromTemplate(lpszTemplateName, owner ? owner->GetSafeHwnd() : nullptr);
}

INT_PTR CDialog::DoModal()
{
    DialogTemplate t = findDialogTemplate(m_lpszTemplateName);
    int answer = IDCANCEL;
    // A scripted or batch answer closes the dialog without a window: the members stay as they are.
    if (KvModal::Intercept(KvModal::kindDialog, CString(GetRuntimeClass()->m_lpszClassName), templateCaption(t),
                           IS_INTRESOURCE(m_lpszTemplateName) ? (UINT)(UINT_PTR)m_lpszTemplateName : 0, IDCANCEL,
                           &answer))
        return answer;
    if (!t.data) {
        TRACE("dialog template not found\n");
        return -1;
    }

    HWND owner = modalOwner(m_pParentWnd);
    bool reenable = owner && ::IsWindowEnabled(owner);
    if (reenable) ::EnableWindow(owner, FALSE);
    m_bModal = true;
    m_bEnded = false;
    m_nModalResult = -1;
    INT_PTR result = -1;
    if (CreateFromTemplate(m_lpszTemplateName, owner)) {
        result = RunModalLoop();
        // The owner is enabled before the dialog goes, so that it becomes the active window again.
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    if (reenable) ::EnableWindow(owner, TRUE);
    if (owner && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
    if (m_hWnd) DestroyWindow();
    m_bModal = false;
    return result;
}

INT_PTR CDialog::RunModalLoop()
{
    // EndDialog may already have been called by OnInitDialog: then the window never shows.
    if (!m_bEnded && !(GetStyle() & WS_VISIBLE)) {
        ShowWindow(SW_SHOWNORMAL);
        ::UpdateWindow(m_hWnd);
    }
    MSG msg;
    bool idle = true;
    while (!m_bEnded && m_hWnd) {
        if (idle && !::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            idle = false;
            kickIdle();
            continue; // the idle work may have posted or ended something
        }
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The program is quitting: the dialog ends as cancelled and the loop outside sees WM_QUIT.
            ::PostQuitMessage((int)msg.wParam);
            if (!m_bEnded) m_nModalResult = IDCANCEL;
            break;
        }
        if (got == -1) break;
        CWinThread* thread = AfxGetThread();
        if (!thread || thread->IsIdleMessage(&msg)) idle = true;
        if (m_hWnd && WalkPreTranslateTree(m_hWnd, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return m_nModalResult;
}

void CDialog::kickIdle()
{
    if (!m_hWnd || !IsWindowVisible()) return;
    SendMessage(WM_KICKIDLE, MSGF_DIALOGBOX, 0);
    // Without a frame, nothing asks for a button whose command lacks a handler to be disabled.
    if (m_hWnd) SendMessageToDescendants(WM_IDLEUPDATECMDUI, FALSE, 0, TRUE, TRUE);
}

void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    if (m_bModal) {
        m_bEnded = true;
        if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0); // wakes the loop
    } else if (m_hWnd) {
        ::EndDialog(m_hWnd, nResult);
    }
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    BOOL ok = FALSE;
    TRY {
        DoDataExchange(&dx);
        ok = TRUE;
    }
    CATCH(CUserException, e) {
        (void)e; // the failing exchange has shown its message and moved the focus
    }
    END_CATCH
    return ok;
}

void CDialog::DoDataExchange(CDataExchange*)
{
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE)) return; // the dialog stays open on the failing control
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    if (pWndCtrl && pWndCtrl->m_hWnd) ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, (WPARAM)pWndCtrl->m_hWnd, 1);
}

void CDialog::SetDefID(UINT nID)
{
    ::SendMessageW(m_hWnd, DM_SETDEFID, nID, 0);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    // Keys for this dialog's controls: tab order, mnemonics, Enter and Escape.
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST || !m_hWnd) return FALSE;
    if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)) return FALSE;
    return ::IsDialogMessageW(m_hWnd, pMsg);
}

CDialogEx::~CDialogEx()
{
    if (m_hBkBrush) ::DeleteObject(m_hBkBrush);
}

LRESULT CDialogEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_hBkBrush) {
        switch (message) {
        case WM_CTLCOLORDLG: return reinterpret_cast<LRESULT>(m_hBkBrush);
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            ::SetBkColor(reinterpret_cast<HDC>(wParam), m_clrBk);
            return reinterpret_cast<LRESULT>(m_hBkBrush);
        default: break;
        }
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
