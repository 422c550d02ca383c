// CCmdUI: one interface element (a menu item, a control, or whatever a derived class stands for)
// whose state a command's update handler sets. DoUpdate routes the update through a command target; when no
// handler takes it and the command has no handler either, the element is disabled.
#pragma once

#include "kvcmdtarg.h"

class CWnd;
class CMenu;

class KVMFC_API CCmdUI {
public:
    CCmdUI();
    virtual ~CCmdUI() = default;

    // What an update handler sets; the base acts on the item m_nIndex of m_pMenu, or else on
    // m_pOther (enable state, check of a button, text).
    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCWSTR lpszText);
    // Lets the update go on to the next command target.
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Asks pTarget's routing to update the element; with bDisableIfNoHndler an element whose
    // update nobody handled is enabled exactly when its command has a handler. True when handled.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID;        // the command id
    UINT m_nIndex;     // index of the element among its siblings
    CWnd* m_pOther;    // the control, or null
    CMenu* m_pMenu;    // the menu whose item m_nIndex is updated, or null
    CMenu* m_pSubMenu; // the popup the item opens, or null
    CMenu* m_pParentMenu; // the menu that holds m_pMenu, or null
    UINT m_nIndexMax;  // number of sibling elements
    BOOL m_bEnableChanged;   // Enable was called during the update
    BOOL m_bContinueRouting; // the handler asked to go on to the next target
};
