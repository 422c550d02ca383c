// The extended MDI frames: CMDIFrameWndEx shows its documents as tabs above the MDI client
// (EnableMDITabs / EnableMDITabbedGroups; a tab per child that may show on tabs, the active one
// selected, a click activates) and keeps its window placement in the profile (restored by
// LoadFrame through the application's ReloadWindowPlacement, stored when it closes).
// CMDIChildWndEx answers whether it may show on the tabs.
#pragma once

#include "kvmdi.h"
#include <vector>

// Where the document tabs sit and how they look.
struct CMDITabInfo {
    CMDITabInfo() = default;
    int m_tabLocation = 0;             // 0: above the documents, 1: below
    int m_style = 0;                   // the tab control's look (only the plain look is drawn here)
    BOOL m_bTabIcons = FALSE;
    BOOL m_bTabCloseButton = FALSE;
    BOOL m_bTabCustomTooltips = FALSE;
    BOOL m_bAutoColor = FALSE;
    BOOL m_bDocumentMenu = FALSE;
    BOOL m_bEnableTabSwap = TRUE;
    BOOL m_bFlatFrame = TRUE;
    BOOL m_bActiveTabCloseButton = FALSE;
    int m_nTabBorderSize = 0;
};

// The document tab strip's child id.
#define AFX_IDW_MDI_TABS 0xE9F0
// The windows dialog of this library and a scripted choice of its n-th window.
#define AFX_IDD_WINDOWSDLG 30722
#define KV_WINDOWS_ITEM(n) (0x4000 + (n))

class KVMFC_API CMDIFrameWndEx : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWndEx)
public:
    CMDIFrameWndEx();

    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;

    // Document tabs on (or off); the children then show maximized, one tab each.
    void EnableMDITabs(BOOL bEnable = TRUE, BOOL bIcons = TRUE, int tabLocation = 0, BOOL bTabCloseButton = FALSE,
                       int style = 0, BOOL bTabCustomTooltips = FALSE, BOOL bActiveTabCloseButton = FALSE);
    void EnableMDITabbedGroups(BOOL bEnable, const CMDITabInfo& params);
    BOOL AreMDITabs() const { return m_bMDITabs; }
    // The tab strip window (null without tabs) and the children it shows, in tab order.
    HWND GetMDITabsWindow() const { return m_hWndTabs; }
    const std::vector<HWND>& GetMDITabWindows() const { return m_tabWindows; }

    // The windows dialog (a list of the document windows to activate or close) for command
    // uiMenuId; ShowWindowsDialog opens it (through the modal seam: IDOK activates the first listed
    // window, KV_WINDOWS_ITEM(n) the n-th, IDCANCEL nothing).
    void EnableWindowsDialog(UINT uiMenuId, LPCWSTR lpszMenuText, BOOL bShowAllways = FALSE,
                             BOOL bShowHelpButton = FALSE);
    void ShowWindowsDialog();

    void RecalcLayout(BOOL bNotify = TRUE) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // Set by callers that change many children at once; the frame skips redraw switching meanwhile.
    static BOOL m_bDisableSetRedraw;
    CMDITabInfo m_mdiTabParams;

protected:
    afx_msg void OnClose();
    afx_msg LRESULT OnChildChanged(WPARAM wParam, LPARAM lParam);
    // The tabs follow the children: added, removed, retitled, the active one selected.
    void UpdateMDITabs();

    BOOL m_bMDITabs;
    HWND m_hWndTabs;
    UINT m_uiWindowsDlgMenuId; // 0: no windows dialog
    std::vector<HWND> m_tabWindows;

    DECLARE_MESSAGE_MAP()
};

class KVMFC_API CMDIChildWndEx : public CMDIChildWnd {
    DECLARE_DYNCREATE(CMDIChildWndEx)
public:
    CMDIChildWndEx();
    // Whether the child is listed by the windows dialog and on the task bar; like the tabs, visible
    // children are.
    virtual BOOL CanShowOnWindowsMenu();
    virtual BOOL CanShowOnTaskBarTabs();
};
