// CBasePane: a bar of a frame window (ribbon, status bar, caption bar, docking pane) that the
// frame's docking manager places along one side of the frame's client area. CDockingManager lays
// the bars of one frame out: the ribbon and the caption bar along the top, the status bar along
// the bottom, then the docking panes on their sides in the order they were docked; what is left
// goes to the frame's client window (the MDI client or the view). A bar finds the manager of its
// parent frame by itself when it is created, so a frame needs no list of its bars.
#pragma once

#include "kvwnd.h"
#include <vector>

class CDockablePane;
class CDockingManager;
class CMFCRibbonBar;

// Alignment of a bar (its side of the frame) in the style word, and the sides a pane may dock on.
#ifndef CBRS_ALIGN_LEFT
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#endif
#ifndef CBRS_LEFT
#define CBRS_LEFT (CBRS_ALIGN_LEFT | 0x0800L)
#define CBRS_TOP (CBRS_ALIGN_TOP | 0x0800L)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | 0x0800L)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | 0x0800L)
#endif
#ifndef CBRS_HIDE_INPLACE
#define CBRS_HIDE_INPLACE 0x0008L
#endif
#ifndef CBRS_FLOAT_MULTI
#define CBRS_FLOAT_MULTI 0x0080L
#endif

// Idle-time interface update of the bars: sent by the frame to each bar with wParam "disable
// elements whose command has no handler"; the bar updates its elements through the frame's route.
#ifndef WM_IDLEUPDATECMDUI
#define WM_IDLEUPDATECMDUI 0x0363
#endif

// Child ids of the frame's standard bars.
#ifndef AFX_IDW_STATUS_BAR
#define AFX_IDW_STATUS_BAR 0xE801
#endif
#ifndef AFX_IDW_RIBBON_BAR
#define AFX_IDW_RIBBON_BAR 0xE806
#endif

class KVMFC_API CBasePane : public CWnd {
    DECLARE_DYNAMIC(CBasePane)
public:
    CBasePane();
    ~CBasePane() override;

    // The side the bar keeps to: CBRS_ALIGN_LEFT/TOP/RIGHT/BOTTOM (0 while it has none).
    DWORD GetCurrentAlignment() const { return m_dwAlignment; }
    // The sides a docking pane may go to (CBRS_ALIGN_* bits).
    virtual void EnableDocking(DWORD dwAlignment) { m_dwEnabledAlignment = dwAlignment; }
    DWORD GetEnabledAlignment() const { return m_dwEnabledAlignment; }
    // Shown and taking its place in the frame layout.
    virtual BOOL IsVisible() const;
    // Shows or hides the bar and lays the frame out again (at once, or with bDelay at the next
    // layout the frame makes).
    virtual void ShowPane(BOOL bShow, BOOL bDelay, BOOL bActivate);

    // Sets the elements' enabled, checked and text state from their commands' update handlers
    // along pTarget's route.
    virtual void OnUpdateCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    // The size the bar wants across its side (height for top and bottom bars, width for left and
    // right ones), given the length of that side.
    virtual int CalcThickness(int nLength) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Registers the bar with the docking manager of its parent frame, if it has one.
    void RegisterWithFrame(DWORD dwAlignment);

    DWORD m_dwAlignment;
    DWORD m_dwEnabledAlignment;
    int m_nThickness; // asked-for size across the side
    // The manager that lays the bar out, or null. Either may go first: the bar leaves its manager
    // when its window or the bar object goes, the manager clears this when it goes.
    CDockingManager* m_pDockManager;
    friend class CDockingManager;
};

// The layout of one frame's bars. A frame owns one (CFrameWndEx's docking manager) and calls
// AdjustDockingLayout whenever its size or its bars change.
class KVMFC_API CDockingManager {
public:
    CDockingManager();
    ~CDockingManager();
    CDockingManager(const CDockingManager&) = delete;
    CDockingManager& operator=(const CDockingManager&) = delete;

    // Binds the manager to its frame window (after the frame's window exists).
    BOOL Create(CWnd* pParentWnd);
    CWnd* GetDockSiteFrameWnd() const { return m_pFrame; }
    // The manager of a frame window, or null.
    static CDockingManager* PASCAL FromFrame(HWND hWndFrame);

    // The sides the frame accepts docking panes on.
    BOOL EnableDocking(DWORD dwDockStyle);
    DWORD GetEnabledDocking() const { return m_dwEnabledDocking; }
    // Sides where panes may collapse into tabs at the frame edge (remembered; see CDockablePane).
    BOOL EnableAutoHidePanes(DWORD dwStyle);
    DWORD GetEnabledAutoHideAlignment() const { return m_dwAutoHide; }

    // Adds a bar to the layout (done by the bars themselves).
    BOOL AddPane(CBasePane* pWnd);
    void RemovePane(CBasePane* pWnd);
    // Docks a pane at its own side (its style's alignment) or at nDockBarID's side
    // (AFX_IDW_DOCKBAR_*); false when the frame or the pane does not allow that side.
    BOOL DockPane(CBasePane* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    // Two panes in one place as tabs: pTabbed shows as a tab of pHost's group.
    BOOL AttachToTabWnd(CDockablePane* pTabbed, CDockablePane* pHost);

    // The window laid out in the space the bars leave (MDI client, view); null leaves it alone.
    void SetClientWindow(HWND hWndClient) { m_hWndClient = hWndClient; }
    // Places the visible bars and the client window in the frame's client area.
    void AdjustDockingLayout();
    // The rectangle the bars leave for the client window, in frame client coordinates.
    void GetClientAreaBounds(LPRECT lpRect) const { *lpRect = m_rectClient; }

    // Bars in the order they were added.
    int GetPaneCount() const { return (int)m_panes.size(); }
    CBasePane* GetPane(int i) const { return m_panes[i]; }

private:
    CWnd* m_pFrame;
    HWND m_hWndClient;
    DWORD m_dwEnabledDocking;
    DWORD m_dwAutoHide;
    RECT m_rectClient;
    std::vector<CBasePane*> m_panes;
};

#ifndef AFX_IDW_DOCKBAR_TOP
#define AFX_IDW_DOCKBAR_TOP 0xE81B
#define AFX_IDW_DOCKBAR_LEFT 0xE81C
#define AFX_IDW_DOCKBAR_RIGHT 0xE81D
#define AFX_IDW_DOCKBAR_BOTTOM 0xE81E
#endif
