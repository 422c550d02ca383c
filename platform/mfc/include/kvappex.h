// CWinAppEx: the application with its managers of context menus and tool tips.
// CContextMenuManager shows a popup menu of the program's menu resources at a point; there is no
// keyboard manager (keys are not customisable here: the program's accelerator tables are used as
// they are); the tool-tip manager keeps the program's choice of tool-tip class and look for the
// controls that make their tool tips through it.
#pragma once

#include "kvapp.h"

class CWnd;
class CToolTipCtrl;

class KVMFC_API CContextMenuManager : public CObject {
public:
    CContextMenuManager();
    ~CContextMenuManager() override;
    // Checks that a menu resource is there (menus are shown by resource id, so the name is not
    // kept); false when the resource is missing.
    BOOL AddMenu(LPCWSTR lpszName, UINT uiMenuResId);
    // Shows the first popup of menu resource uiMenuResId at screen point (x, y) ((-1, -1): at the
    // cursor). With bOwnMessage the chosen command goes to pWndOwner, which also updates the items on
    // WM_INITMENUPOPUP; otherwise to the main window. False when the menu cannot be loaded.
    BOOL ShowPopupMenu(UINT uiMenuResId, int x, int y, CWnd* pWndOwner, BOOL bOwnMessage = FALSE,
                       BOOL bRightAlign = FALSE);
    // The same for a popup of the caller's; the caller keeps the menu.
    BOOL ShowPopupMenu(HMENU hmenuPopup, int x, int y, CWnd* pWndOwner, BOOL bOwnMessage = FALSE,
                       BOOL bRightAlign = FALSE);
};

// Kinds of tool tips a program may set the look of.
#define AFX_TOOLTIP_TYPE_DEFAULT 0x0001
#define AFX_TOOLTIP_TYPE_TOOLBAR 0x0002
#define AFX_TOOLTIP_TYPE_TAB 0x0004
#define AFX_TOOLTIP_TYPE_MINIFRAME 0x0008
#define AFX_TOOLTIP_TYPE_DOCKBAR 0x0010
#define AFX_TOOLTIP_TYPE_EDIT 0x0020
#define AFX_TOOLTIP_TYPE_BUTTON 0x0040
#define AFX_TOOLTIP_TYPE_TOOLBOX 0x0080
#define AFX_TOOLTIP_TYPE_PLANNER 0x0100
#define AFX_TOOLTIP_TYPE_RIBBON 0x0200
#define AFX_TOOLTIP_TYPE_CAPTIONBAR 0x0400
#define AFX_TOOLTIP_TYPE_ALL 0xFFFF

// The look of tool tips.
class KVMFC_API CMFCToolTipInfo {
public:
    CMFCToolTipInfo();
    BOOL m_bBoldLabel;
    BOOL m_bDrawDescription;
    BOOL m_bDrawIcon;
    BOOL m_bRoundedCorners;
    BOOL m_bDrawSeparator;
    BOOL m_bBalloonTooltip;
    BOOL m_bVislManagerTheme; // take the colours of the visual manager
    int m_nMaxDescrWidth;
    int m_nGradientAngle;
    COLORREF m_clrFill;
    COLORREF m_clrFillGradient;
    COLORREF m_clrText;
    COLORREF m_clrBorder;
};

class KVMFC_API CTooltipManager : public CObject {
public:
    CTooltipManager();
    ~CTooltipManager() override;
    // The class (derived from the tool-tip control) and look for the kinds in nTypes; a null class
    // goes back to the plain tool-tip control.
    void SetTooltipParams(UINT nTypes, CRuntimeClass* pRTC = nullptr, CMFCToolTipInfo* pParams = nullptr);
    // What was set for one kind (pParams may be null); the class is null for the plain control.
    CRuntimeClass* GetTooltipClass(UINT nType) const;
    const CMFCToolTipInfo* GetTooltipParams(UINT nType) const;
    // A tool-tip control of the class set for nType, created for pWndParent with the look set for
    // it; null when it cannot be made. DeleteToolTip destroys and deletes it.
    static BOOL CreateToolTip(CToolTipCtrl*& pToolTip, CWnd* pWndParent, UINT nType);
    static void DeleteToolTip(CToolTipCtrl*& pToolTip);

private:
    struct Kind {
        CRuntimeClass* pClass = nullptr;
        CMFCToolTipInfo* pParams = nullptr;
    };
    Kind m_kinds[16];
};

class KVMFC_API CWinAppEx : public CWinApp {
    DECLARE_DYNAMIC(CWinAppEx)
public:
    explicit CWinAppEx(BOOL bResourceSmartUpdate = FALSE);
    ~CWinAppEx() override;

    BOOL InitContextMenuManager();
    // Keys are not customisable: there is no keyboard manager to make.
    BOOL InitKeyboardManager() { return TRUE; }
    BOOL InitTooltipManager();
    CContextMenuManager* GetContextMenuManager();
    CTooltipManager* GetTooltipManager();

    // The profile section below the application's key that keeps the interface's state.
    CString GetRegistryBase() const { return m_strRegSection; }

    BOOL m_bSaveState = TRUE;

    // Called as the main frame (CMDIFrameWndEx::LoadFrame) loads the workspace, before the window
    // placement: the program registers its context menus here. No other interface state is kept.
    virtual void PreLoadState() {}

protected:
    CString m_strRegSection;
    CContextMenuManager* m_pContextMenuManager = nullptr;
    CTooltipManager* m_pTooltipManager = nullptr;
};
