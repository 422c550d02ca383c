// The MDI frames: CMDIFrameWnd is the main window whose MDI client (child id AFX_IDW_PANE_FIRST)
// holds the document windows, CMDIChildWnd one document window. Commands go from the main frame
// to the active child (its view, the view's document, the child frame itself), then to the main
// frame and the application. The active child's template menu and accelerators replace the main
// frame's own while it is active.
#pragma once

#include "kvframe.h"

class CMDIChildWnd;

class KVMFC_API CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
public:
    CMDIFrameWnd();

    // Makes the MDI client; the window menu is the popup of the frame's menu that holds the
    // ID_WINDOW_* commands (or pWindowMenu).
    virtual BOOL CreateClient(LPCREATESTRUCT lpCreateStruct, HMENU pWindowMenu);
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    // The popup of the menu that lists the MDI children (the one with ID_WINDOW_* commands), or null.
    virtual HMENU GetWindowMenuPopup(HMENU hMenuBar);

    // The active child, or null; *pbMaximized tells whether it is maximized.
    CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
    void MDIActivate(CWnd* pWndActivate);
    void MDICascade();
    void MDITile(int nType = MDITILE_HORIZONTAL);
    void MDIIconArrange();
    void MDIMaximize(CWnd* pWnd);
    void MDINext();
    // Shows hMenu (and its window popup) in the frame; null keeps a part. The previous menu.
    HMENU MDISetMenu(HMENU hMenu, HMENU hWindowMenu);

    CFrameWnd* GetActiveFrame() override;
    // The active child's document.
    CDocument* GetActiveDocument() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    // Puts the default menu back when no child is left.
    virtual void OnUpdateFrameMenu(HMENU hMenuAlt);

    HWND m_hWndMDIClient;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnWindowCascade();
    afx_msg void OnWindowTileHorz();
    afx_msg void OnWindowTileVert();
    afx_msg void OnWindowArrange();
    afx_msg void OnWindowNew();
    afx_msg void OnUpdateMDIWindowCmd(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()
};

class KVMFC_API CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    CMDIChildWnd();

    // Creates the child inside pParentWnd's MDI client (null: the application's main window).
    BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, const RECT& rect = rectDefault,
                CWnd* pParentWnd = nullptr, LPCWSTR lpszMenuName = nullptr, DWORD dwExStyle = 0,
                CCreateContext* pContext = nullptr) override;
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_CHILD | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    BOOL DestroyWindow() override;

    // The main frame that holds the child.
    CMDIFrameWnd* GetMDIFrame() const;
    void MDIActivate();
    void MDIMaximize();

    // Shows the child (or hides it with SW_HIDE) and makes it the active one.
    void ActivateFrame(int nCmdShow = -1) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Whether the child may appear among the main frame's document tabs (visible children may).
    virtual BOOL CanShowOnMDITabs();

    HMENU m_hMenuShared; // the template's menu shown while the child is active (not owned)

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg LRESULT OnMDIActivateMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSize(UINT nType, int cx, int cy);

    CCreateContext* m_pPendingContext; // the context of a creation under way

    DECLARE_MESSAGE_MAP()
};
