// CWnd: the handle map, the window procedure that watches attached windows, creation and the thin
// wrappers over the window functions.
#include "kvafx.h"
#include "kvinternal.h"
#include <mutex>
#include <unordered_map>

// Ties window handles to CWnd objects and brings window messages to them. Attached objects sit in
// s_permanent, shared by the threads under a mutex; FromHandle makes temporary wrappers, kept per
// thread in t_temp. Attach puts kvWndProc in place of the window's procedure and stores the old
// one in a window property, to which DefWindowProc passes what no handler took. CreateEx attaches
// through a hook, so the object is in place before the window's first message. At WM_NCDESTROY the
// link is undone and PostNcDestroy runs, where an object may delete itself.
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const CWnd CWnd::wndTop(HWND_TOP);

namespace {

// The window procedure that was in place before ours, kept on the window itself so that it is
// found even for a window whose object has gone.
const wchar_t kSuperProp[] = L"KvWndSuper";

// Held just for a lookup or change of the map, not across window calls: those can send messages
// that look up the map again, and a std::mutex cannot be locked twice by one thread.
std::mutex s_mapLock;
std::unordered_map<HWND, CWnd*> s_permanent;

// Owns the wrappers FromHandle makes on its thread and deletes them in DeleteTempMap or at thread
// exit, so code must not store such a pointer for later.
struct TempMap {
    std::unordered_map<HWND, CWnd*> map;
    ~TempMap() { clear(); }
    void clear()
    {
        for (auto& entry : map) {
            entry.second->m_hWnd = nullptr; // a temporary object owns no window
            delete entry.second;
        }
        map.clear();
    }
};
thread_local TempMap t_temp;

// Finds the module holding this code from the function's own address, which works in a program and
// in a DLL alike. The reference count is left unchanged, so there is nothing to free.
HINSTANCE frameworkModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<UINT_PTR>(&frameworkModule)), &module);
    return module;
}

bool registerPlainClass()
{
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        // The plain default procedure is enough here, because Attach puts kvWndProc on the window
        // itself.
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = frameworkModule();
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = KV_WND_CLASS;
        // An existing class of that name counts as success. The outcome is remembered, so a failed
        // registration is not tried again.
        registered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    });
    return registered;
}

WNDPROC superProc(HWND hWnd)
{
    // A window without the property falls back to DefWindowProcW, so callers get a procedure they
    // can call.
    WNDPROC proc = reinterpret_cast<WNDPROC>(reinterpret_cast<UINT_PTR>(GetPropW(hWnd, kSuperProp)));
    return proc ? proc : DefWindowProcW;
}

// The message the calling thread's innermost WindowProc handles, for Default and ReflectLastMsg.
thread_local MSG t_currentMsg = {};

struct CurrentMessage {
    // Messages nest: a WM_COMMAND handler may send WM_SETTEXT to another attached window. This
    // copy, taken before the constructor body overwrites the record, brings WM_COMMAND back
    // afterwards, so that a later Default passes on the right message.
    MSG saved = t_currentMsg;
    CurrentMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        t_currentMsg.hwnd = hWnd;
        t_currentMsg.message = message;
        t_currentMsg.wParam = wParam;
        t_currentMsg.lParam = lParam;
    }
    ~CurrentMessage() { t_currentMsg = saved; }
    CurrentMessage(const CurrentMessage&) = delete;
    CurrentMessage& operator=(const CurrentMessage&) = delete;
};

// The object that the window being created on this thread goes to, and the hook that attaches it.
thread_local CWnd* t_creating = nullptr;
thread_local HHOOK t_createHook = nullptr;

} // namespace

void AFXAPI kvInitCommonControls()
{
    static const bool registered = [] {
        INITCOMMONCONTROLSEX icc = {sizeof icc, 0xFFFF}; // every class the library has
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)registered;
}

LRESULT CALLBACK kvWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
    LRESULT result;
    {
        CurrentMessage current(hWnd, message, wParam, lParam);
        result = wnd ? wnd->WindowProc(message, wParam, lParam)
                     : CallWindowProcW(superProc(hWnd), hWnd, message, wParam, lParam);
    }
    // The last message a window gets. Clean-up waits until the object has handled it, since
    // DefWindowProc still needs the stored procedure until then.
    if (message == WM_NCDESTROY) {
        WNDPROC super = superProc(hWnd);
        // Restored just when ours is on top; otherwise a procedure installed over it would be cut
        // out.
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC)) == kvWndProc)
            SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
        RemovePropW(hWnd, kSuperProp);
        // The handler may have deleted or detached the object, so the pointer is compared with the
        // map before use. This comes last because OnWindowGone may delete it.
        if (wnd && CWnd::FromHandlePermanent(hWnd) == wnd) wnd->OnWindowGone();
    }
    return result;
}

// Attaches the first window created while the hook is set, before its first message.
LRESULT CALLBACK kvCreateHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_CREATEWND && t_creating) {
        CWnd* wnd = t_creating;
        // Cleared before attaching, so that windows created from inside this one's creation are
        // not given to the same object.
        t_creating = nullptr;
        if (wnd->Attach(reinterpret_cast<HWND>(wParam))) wnd->PreSubclassWindow();
    }
    return CallNextHookEx(t_createHook, nCode, wParam, lParam);
}

void AFXAPI AfxHookWindowCreate(CWnd* pWnd)
{
    if (!t_createHook)
        t_createHook = SetWindowsHookExW(WH_CBT, kvCreateHook, nullptr, GetCurrentThreadId());
    t_creating = pWnd;
}

BOOL AFXAPI AfxUnhookWindowCreate()
{
    // A child window created during WM_CREATE goes through here first and removes the hook; the
    // outer call then finds it null.
    if (t_createHook) {
        UnhookWindowsHookEx(t_createHook);
        t_createHook = nullptr;
    }
    // The hook clears t_creating when it takes a window, so null means a window was seen, not that
    // Attach succeeded.
    bool hooked = t_creating == nullptr;
    t_creating = nullptr;
    return hooked;
}

const MSG* PASCAL CWnd::GetCurrentMessage()
{
    return &t_currentMsg;
}

CWnd::CWnd() : m_hWnd(nullptr)
{
}

CWnd::CWnd(HWND hWndSpecial) : m_hWnd(hWndSpecial)
{
}

CWnd::~CWnd()
{
    // A temporary wrapper, or an object built on a special value such as HWND_TOP, is not in the
    // map and leaves the window alone.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
        // Detached first: the window's last message must not reach an object being destroyed.
        HWND hWnd = Detach();
        ::DestroyWindow(hWnd);
    }
}

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hWnd)
{
    if (!hWnd) return nullptr;
    std::lock_guard<std::mutex> lock(s_mapLock);
    auto it = s_permanent.find(hWnd);
    return it == s_permanent.end() ? nullptr : it->second;
}

CWnd* PASCAL CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd || !::IsWindow(hWnd)) return nullptr;
    if (CWnd* wnd = FromHandlePermanent(hWnd)) return wnd;
    // The reference is to the map's own slot, null when new, so filling it below also stores the
    // wrapper. Later calls on this thread get the same object until the map is cleared.
    CWnd*& temp = t_temp.map[hWnd];
    if (!temp) {
        temp = new CWnd;
        temp->m_hWnd = hWnd;
    }
    return temp;
}

void PASCAL CWnd::DeleteTempMap()
{
    t_temp.clear();
}

BOOL CWnd::Attach(HWND hWndNew)
{
    if (m_hWnd || !hWndNew || !::IsWindow(hWndNew)) return FALSE;
    {
        std::lock_guard<std::mutex> lock(s_mapLock);
        // One handle has one object: emplace fails when another already holds it, and m_hWnd is
        // then still null.
        if (!s_permanent.emplace(hWndNew, this).second) return FALSE;
    }
    m_hWnd = hWndNew;
    // Windows of this process are watched for their destruction; others cannot be.
    DWORD pid = 0;
    GetWindowThreadProcessId(hWndNew, &pid);
    WNDPROC current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWndNew, GWLP_WNDPROC));
    // Storing kvWndProc as its own predecessor would make it call itself without end, so a window
    // that already has it is skipped.
    if (pid == GetCurrentProcessId() && current != kvWndProc) {
        // Stored before the switch, since the first message through kvWndProc may already need it.
        SetPropW(hWndNew, kSuperProp, reinterpret_cast<HANDLE>(reinterpret_cast<UINT_PTR>(current)));
        SetWindowLongPtrW(hWndNew, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kvWndProc));
    }
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (!hWnd) return nullptr;
    {
        std::lock_guard<std::mutex> lock(s_mapLock);
        auto it = s_permanent.find(hWnd);
        // The check on the object keeps a temporary wrapper from removing the entry of the
        // attached one.
        if (it != s_permanent.end() && it->second == this) s_permanent.erase(it);
    }
    // Our procedure stays when another was put over it; it then forwards the unattached window.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC)) == kvWndProc) {
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(superProc(hWnd)));
        RemovePropW(hWnd, kSuperProp);
    }
    m_hWnd = nullptr;
    return hWnd;
}

void CWnd::OnWindowGone()
{
    {
        std::lock_guard<std::mutex> lock(s_mapLock);
        // The handle is the key, so the entry goes before m_hWnd is cleared. PostNcDestroy comes
        // last because it may delete this object.
        s_permanent.erase(m_hWnd);
    }
    m_hWnd = nullptr;
    PostNcDestroy();
}

void CWnd::PostNcDestroy()
{
}

BOOL CWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext*)
{
    // The context is dropped here; CView passes its own on. A rect of {10, 20, 110, 70} becomes
    // position 10, 20 with width 100 and height 50.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>((UINT_PTR)nID));
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    if (m_hWnd) return FALSE;
    CREATESTRUCTW cs = {};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = (LONG)dwStyle;
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = frameworkModule();
    cs.lpCreateParams = lpParam;
    // An override may change any field of cs, and the window is made from the result. The class
    // name is tested afterwards because the override may supply it.
    if (!PreCreateWindow(cs)) return FALSE;
    if (!cs.lpszClass) {
        if (!registerPlainClass()) return FALSE;
        cs.lpszClass = KV_WND_CLASS;
    }
    kvInitCommonControls();
    // Set right before the call and removed right after it, so that no unrelated window is
    // attached to this object.
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, (DWORD)cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                  cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    AfxUnhookWindowCreate();
    // A window refused by its WM_CREATE is gone already, and this object was told (PostNcDestroy).
    return hWnd != nullptr;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

void CWnd::PreSubclassWindow()
{
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!Attach(hWnd)) return FALSE;
    // Called once the handle is attached, as in the creation hook, so an override can use m_hWnd
    // either way.
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    HWND hWndControl = pParent ? ::GetDlgItem(pParent->m_hWnd, (int)nID) : nullptr;
    return hWndControl && SubclassWindow(hWndControl);
}

HWND CWnd::UnsubclassWindow()
{
    return Detach();
}

BOOL CWnd::DestroyWindow()
{
    HWND hWnd = m_hWnd;
    if (!hWnd) return FALSE;
    // Worked out beforehand, since ::DestroyWindow may lead to this object's deletion; until the
    // map has been asked, just locals are used.
    bool permanent = FromHandlePermanent(hWnd) == this;
    BOOL ok = ::DestroyWindow(hWnd);
    // A window we could not watch (another thread's) is forgotten here; this may be gone when a
    // watched window's PostNcDestroy deleted it, which the map tells.
    if (ok && permanent && FromHandlePermanent(hWnd) == this) OnWindowGone();
    else if (ok && !permanent) m_hWnd = nullptr;
    return ok;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // The message map has the first say; what it leaves goes to the procedure that was there
    // before ours.
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // For a subclassed button or edit box this is the control's own procedure, not just the system
    // default.
    return CallWindowProcW(superProc(m_hWnd), m_hWnd, message, wParam, lParam);
}

DWORD CWnd::GetStyle() const
{
    return (DWORD)GetWindowLongPtrW(m_hWnd, GWL_STYLE);
}

DWORD CWnd::GetExStyle() const
{
    return (DWORD)GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
}

namespace {

BOOL modifyLong(HWND hWnd, int index, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    DWORD style = (DWORD)GetWindowLongPtrW(hWnd, index);
    // Adding wins over removing: style 6 with 2 removed and 1 added gives 5, while a bit in both
    // masks ends up set.
    DWORD changed = (style & ~dwRemove) | dwAdd;
    // FALSE here means nothing changed, and the window is not repositioned or redrawn.
    if (style == changed) return FALSE;
    SetWindowLongPtrW(hWnd, index, (LONG_PTR)(LONG)changed);
    // Frame styles need SWP_FRAMECHANGED from the caller to show; the fixed flags keep size,
    // position, order and activation.
    if (nFlags)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

} // namespace

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return modifyLong(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return modifyLong(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

CWnd* CWnd::GetParent() const
{
    // For a popup window the system returns its owner here, unlike GetTopLevelParent, which
    // follows parents alone.
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    return FromHandle(::SetParent(m_hWnd, pWndNewParent ? pWndNewParent->m_hWnd : nullptr));
}

CWnd* CWnd::GetWindow(UINT nCmd) const
{
    return FromHandle(::GetWindow(m_hWnd, nCmd));
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    // A null handle equals HWND_TOP, so without SWP_NOZORDER a null pWndInsertAfter raises the
    // window.
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    ::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    ::GetClientRect(m_hWnd, lpRect);
}

// Both corners are mapped in one call, which lets the system keep left and right in order for a
// mirrored window.
void CWnd::ScreenToClient(LPRECT lpRect) const
{
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    ::ScreenToClient(m_hWnd, lpPoint);
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    ::ClientToScreen(m_hWnd, lpPoint);
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    return ::ShowWindow(m_hWnd, nCmdShow);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    return ::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

void CWnd::SetWindowText(LPCWSTR lpszString)
{
    ::SetWindowTextW(m_hWnd, lpszString);
}

void CWnd::GetWindowText(CString& rString) const
{
    // The reported length can exceed the real one, so the buffer is sized from it, plus the
    // terminator, and then cut to the count actually copied.
    int n = ::GetWindowTextLengthW(m_hWnd);
    int got = ::GetWindowTextW(m_hWnd, rString.GetBuffer(n + 1), n + 1);
    rString.ReleaseBuffer(got);
}

int CWnd::GetWindowTextLength() const
{
    return ::GetWindowTextLengthW(m_hWnd);
}

CFont* CWnd::GetFont() const
{
    return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->m_hObject : nullptr), bRedraw);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

void PASCAL CWnd::SendMessageToDescendants(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep,
                                           BOOL bOnlyPerm)
{
    // A window gets the message before its own children do. With bOnlyPerm a window without an
    // attached object is passed over, but bDeep still descends into it.
    for (HWND child = ::GetTopWindow(hWnd); child; child = ::GetNextWindow(child, GW_HWNDNEXT)) {
        if (!bOnlyPerm) {
            ::SendMessageW(child, message, wParam, lParam);
        } else if (CWnd* wnd = FromHandlePermanent(child)) {
            wnd->WindowProc(message, wParam, lParam);
        }
        if (bDeep) SendMessageToDescendants(child, message, wParam, lParam, bDeep, bOnlyPerm);
    }
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm)
{
    SendMessageToDescendants(m_hWnd, message, wParam, lParam, bDeep, bOnlyPerm);
}

CWnd* CWnd::GetTopLevelParent() const
{
    return FromHandle(::GetAncestor(m_hWnd, GA_ROOT));
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    // With a null lpfnTimer the ticks arrive as WM_TIMER messages and reach the message map.
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return ::KillTimer(m_hWnd, nIDEvent);
}

CWnd* CWnd::SetFocus()
{
    // The previous focus window may come back as a temporary wrapper, or as null when there was
    // none.
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* PASCAL CWnd::GetFocus()
{
    return FromHandle(::GetFocus());
}

CWnd* CWnd::SetCapture()
{
    return FromHandle(::SetCapture(m_hWnd));
}

CWnd* PASCAL CWnd::GetCapture()
{
    return FromHandle(::GetCapture());
}

void CWnd::Invalidate(BOOL bErase)
{
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}

void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd);
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, HRGN hrgnUpdate, UINT flags)
{
    return ::RedrawWindow(m_hWnd, lpRectUpdate, hrgnUpdate, flags);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

BOOL CWnd::IsZoomed() const
{
    return ::IsZoomed(m_hWnd);
}

BOOL CWnd::SetForegroundWindow()
{
    return ::SetForegroundWindow(m_hWnd);
}

void CWnd::DragAcceptFiles(BOOL bAccept)
{
    ::DragAcceptFiles(m_hWnd, bAccept);
}
