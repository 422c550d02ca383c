// CMenu: ownership of a menu handle, the per-thread temporary objects, and menu item updates.
#include "kvafx.h"
#include <unordered_map>

// Wraps a menu handle in an object that owns it: Attach takes the handle over, Detach gives it up,
// and the destructor destroys whatever is still attached. FromHandle instead hands out objects
// that merely refer to a menu owned elsewhere. These are kept per thread until DeleteTempMap or
// the end of the thread, so a caller must not store such a pointer. KvUpdateMenuPopup uses the
// same wrapper to run the update handlers for a popup's items.
IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {

// Holds one temporary CMenu for each handle seen on this thread. The handle is taken out of each
// object before deletion, as the CMenu destructor would otherwise destroy a menu that belongs to
// someone else.
struct TempMenuMap {
    std::unordered_map<HMENU, CMenu*> map;
    ~TempMenuMap() { clear(); }
    void clear()
    {
        for (auto& entry : map) {
            entry.second->m_hMenu = nullptr; // owned elsewhere
            delete entry.second;
        }
        map.clear();
    }
};
thread_local TempMenuMap t_tempMenus;

} // namespace

CMenu::~CMenu()
{
    DestroyMenu();
}

CMenu* PASCAL CMenu::FromHandle(HMENU hMenu)
{
    if (!hMenu || !::IsMenu(hMenu)) return nullptr;
    // The reference points into the map, so assigning to it stores the new object. Asking again
    // for the same handle gives the same CMenu until the map is cleared.
    CMenu*& temp = t_tempMenus.map[hMenu];
    if (!temp) {
        temp = new CMenu;
        temp->m_hMenu = hMenu;
    }
    return temp;
}

void PASCAL CMenu::DeleteTempMap()
{
    t_tempMenus.clear();
}

BOOL CMenu::CreatePopupMenu()
{
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    return LoadMenu(MAKEINTRESOURCEW(nIDResource));
}

BOOL CMenu::LoadMenu(LPCWSTR lpszResourceName)
{
    // Checked before loading, because Attach would refuse the second menu and nobody would then
    // own its handle.
    if (m_hMenu) return FALSE;
    return Attach(::LoadMenuW(AfxGetResourceHandle(), lpszResourceName));
}

// Refuses a null handle, so a failed create or load comes back as FALSE, and refuses to replace a
// menu already held.
BOOL CMenu::Attach(HMENU hMenu)
{
    if (m_hMenu || !hMenu) return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu) return FALSE;
    // Detach clears the member first, so a second call, or the destructor after an explicit call,
    // finds nothing to destroy.
    return ::DestroyMenu(Detach());
}

UINT CMenu::GetMenuItemCount() const
{
    return (UINT)::GetMenuItemCount(m_hMenu);
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    return ::GetMenuItemID(m_hMenu, nPos);
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    return ::GetMenuState(m_hMenu, nID, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    // The first call only measures. For "Open" it returns 4 and the buffer gets 5 characters, one
    // for the terminator. An empty or missing item empties rString and returns 0.
    int n = ::GetMenuStringW(m_hMenu, nIDItem, nullptr, 0, nFlags);
    int got = n > 0 ? ::GetMenuStringW(m_hMenu, nIDItem, rString.GetBuffer(n + 1), n + 1, nFlags) : 0;
    if (n > 0) rString.ReleaseBuffer(got);
    else rString.Empty();
    return got;
}

// The result is a temporary object from FromHandle and does not own the submenu. It is null when
// the item opens none.
CMenu* CMenu::GetSubMenu(int nPos) const
{
    return FromHandle(::GetSubMenu(m_hMenu, nPos));
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCWSTR lpszNewItem)
{
    return ::AppendMenuW(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCWSTR lpszNewItem)
{
    return ::InsertMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    return ::DeleteMenu(m_hMenu, nPosition, nFlags);
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    return (UINT)::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable);
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    return (UINT)::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck);
}

BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags)
{
    return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
}

BOOL CMenu::SetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos)
{
    return ::SetMenuItemInfoW(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect)
{
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : nullptr, lpRect);
}

// Offers each command item to pTarget through one CCmdUI that is reused from item to item.
// bDisableIfNoHndler is passed on to DoUpdate for items that nobody handles.
void AFXAPI KvUpdateMenuPopup(CMenu* pPopupMenu, CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (!pPopupMenu || !pPopupMenu->m_hMenu || !pTarget) return;
    CCmdUI state;
    state.m_pMenu = pPopupMenu;
    state.m_nIndexMax = pPopupMenu->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
        state.m_nID = pPopupMenu->GetMenuItemID((int)state.m_nIndex);
        // Separators have no command; a popup is left to its own WM_INITMENUPOPUP.
        if (state.m_nID == 0 || state.m_nID == (UINT)-1) continue;
        state.m_pSubMenu = nullptr;
        state.DoUpdate(pTarget, bDisableIfNoHndler);
        // An update handler may have removed items.
        state.m_nIndexMax = pPopupMenu->GetMenuItemCount();
    }
}
