#include "QSPopupWnd.h"

IMPLEMENT_DYNAMIC(CQSPopupWnd, CWnd)

BEGIN_MESSAGE_MAP(CQSPopupWnd, CWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

const wchar_t kPopupClass[] = L"KvQSPopup";
const UINT_PTR kFollowTimer = 0;
const UINT kFollowMs = 500;

// No cursor, background or icon: the popup and its children paint everything themselves. A global
// class, because the framework creates windows on its own module's instance.
bool registerPopupClass()
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kPopupClass, &wc)) return true;
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS | CS_SAVEBITS;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kPopupClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Owner-draw messages and commands of a child: they belong to the owner.
bool isChildMessage(UINT message, LPARAM lParam)
{
    switch (message) {
    case WM_DRAWITEM: return reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->CtlType != ODT_MENU;
    case WM_MEASUREITEM: return reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlType != ODT_MENU;
    case WM_DELETEITEM:
    case WM_COMPAREITEM: return true;
    case WM_COMMAND: return lParam != 0;
    default: return false;
    }
}

} // namespace

BOOL CQSPopupWnd::Create(DWORD style, const RECT& rect, CWnd* owner)
{
    if (!owner || !owner->GetSafeHwnd() || !registerPopupClass()) return FALSE;
    m_owner = owner->GetSafeHwnd();
    m_ownerPos = OwnerCorner();
    return CreateEx(0, kPopupClass, nullptr, WS_POPUP | style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, m_owner, nullptr);
}

void CQSPopupWnd::OnOwnerMoved(int, int)
{
}

POINT CQSPopupWnd::OwnerCorner() const
{
    RECT rc = {0, 0, 0, 0};
    if (m_owner) ::GetWindowRect(m_owner, &rc);
    return {rc.left, rc.top};
}

void CQSPopupWnd::FollowOwner()
{
    if (!m_owner || !::IsWindow(m_owner)) return;
    const POINT now = OwnerCorner();
    const int dx = now.x - m_ownerPos.x, dy = now.y - m_ownerPos.y;
    if (dx == 0 && dy == 0) return;
    OnOwnerMoved(dx, dy);
    RECT rc;
    GetWindowRect(&rc);
    SetWindowPos(nullptr, rc.left + dx, rc.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_ownerPos = now;
}

void CQSPopupWnd::OnTimer(UINT_PTR id)
{
    if (id == kFollowTimer) FollowOwner();
}

LRESULT CQSPopupWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_owner && isChildMessage(message, lParam)) return ::SendMessageW(m_owner, message, wParam, lParam);
    if (message == WM_WINDOWPOSCHANGED) {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (pos->flags & SWP_SHOWWINDOW) {
            // Shown again: follow from where the owner is now, so that the popup does not jump by a
            // movement made while it was hidden.
            m_ownerPos = OwnerCorner();
            SetTimer(kFollowTimer, kFollowMs);
        } else if (pos->flags & SWP_HIDEWINDOW) {
            KillTimer(kFollowTimer);
        }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
