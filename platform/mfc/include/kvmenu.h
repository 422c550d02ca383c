// CMenu: an object over a menu handle. A menu the object created, loaded or was given with Attach
// is destroyed with the object (unless detached first, as a menu handed to a window must be);
// FromHandle gives a temporary object for a menu owned elsewhere (kept per thread until
// DeleteTempMap). KvUpdateMenuPopup asks a command target's update handlers for the state of a
// popup's items, which a frame does on WM_INITMENUPOPUP.
#pragma once

#include "kvcmdui.h"

class KVMFC_API CMenu : public CObject {
    DECLARE_DYNCREATE(CMenu)
public:
    CMenu() = default;
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }

    static CMenu* PASCAL FromHandle(HMENU hMenu);
    static void PASCAL DeleteTempMap();

    BOOL CreatePopupMenu();
    // From the resource module's menu resource.
    BOOL LoadMenu(UINT nIDResource);
    BOOL LoadMenu(LPCWSTR lpszResourceName);
    BOOL Attach(HMENU hMenu);
    HMENU Detach();
    BOOL DestroyMenu();

    UINT GetMenuItemCount() const;
    // The item's command id; 0 for a separator, -1 for a popup or a bad position.
    UINT GetMenuItemID(int nPos) const;
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    // The popup at the position (a temporary object), or null.
    CMenu* GetSubMenu(int nPos) const;

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    BOOL CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags);
    BOOL SetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos = FALSE);

    // Shows the popup at screen point (x, y); its command goes to pWnd as WM_COMMAND (or, with
    // TPM_RETURNCMD, is answered and not sent).
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);
};

// Sets each item of the popup (not of its sub-menus, which get their own WM_INITMENUPOPUP) from
// pTarget's update handlers; with bDisableIfNoHndler an item whose command nobody handles is greyed.
KVMFC_API void AFXAPI KvUpdateMenuPopup(CMenu* pPopupMenu, CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
