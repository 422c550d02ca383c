// CDockablePane: a window docked at one side of its frame, with a caption (title, icon and a close
// box) above its client area. The caption and, for panes grouped as tabs, the tab strip along the
// bottom are drawn in the window's non-client area, so that a derived pane lays its children out in
// its whole client rectangle. Closing hides the pane; the frame's docking manager gives its place
// to the others.
#pragma once

#include "kvbasepane.h"

// Pane behaviour flags (dwControlBarStyle); docking by the program and closing are honoured, the
// others are accepted and remembered: this layer has no floating and no resizing by dragging, and a
// pane never collapses into the frame edge by itself.
#define AFX_CBRS_FLOAT 0x1
#define AFX_CBRS_AUTOHIDE 0x2
#define AFX_CBRS_RESIZE 0x4
#define AFX_CBRS_CLOSE 0x8
#define AFX_CBRS_AUTO_ROLLUP 0x10
#define AFX_CBRS_REGULAR_TABS 0x20
#define AFX_CBRS_OUTLOOK_TABS 0x40
#define AFX_DEFAULT_DOCKING_PANE_STYLE (AFX_CBRS_FLOAT | AFX_CBRS_AUTOHIDE | AFX_CBRS_RESIZE | AFX_CBRS_CLOSE)

enum AFX_DOCK_METHOD { DM_UNKNOWN, DM_MOUSE, DM_DBL_CLICK, DM_SHOW, DM_RECT, DM_STANDARD };

class KVMFC_API CDockablePane : public CBasePane {
    DECLARE_DYNAMIC(CDockablePane)
public:
    CDockablePane();
    ~CDockablePane() override;

    // A child of pParentWnd (the frame) with the caption; rect gives its size across its side
    // (the width for a left or right pane, the height for a top or bottom one); dwStyle's CBRS_*
    // alignment names the side. The pane registers with the frame's docking manager.
    virtual BOOL Create(LPCWSTR lpszCaption, CWnd* pParentWnd, const RECT& rect, BOOL bHasGripper, UINT nID,
                        DWORD dwStyle, DWORD dwTabbedStyle = AFX_CBRS_REGULAR_TABS,
                        DWORD dwControlBarStyle = AFX_DEFAULT_DOCKING_PANE_STYLE);

    void ShowPane(BOOL bShow, BOOL bDelay, BOOL bActivate) override;
    BOOL IsVisible() const override;
    // Never: panes stay where they are docked.
    BOOL IsAutoHideMode() const { return FALSE; }
    DWORD GetControlBarStyle() const { return m_dwControlBarStyle; }

    // The icon drawn in the caption (not owned).
    void SetIcon(HICON hIcon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const { return bBigIcon ? m_hIconBig : m_hIconSmall; }

    // Puts this pane into pTabControlBarAttachTo's place as a tab of one group (only one member
    // of a group shows at a time); the group's host, or null when the two cannot be grouped.
    CDockablePane* AttachToTabWnd(CDockablePane* pTabControlBarAttachTo, AFX_DOCK_METHOD dockMethod,
                                  BOOL bSetActive = TRUE, CDockablePane** ppTabbedControlBar = nullptr);
    // The pane whose place this one shares as a tab, or null.
    CDockablePane* GetTabHost() const { return m_pTabHost; }

    int CalcThickness(int nLength) const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class CDockingManager;
    HICON m_hIconSmall;
    HICON m_hIconBig;
    DWORD m_dwControlBarStyle;
    BOOL m_bShown;                 // asked to show (a tab may be hidden behind its group's active one)
    CDockablePane* m_pTabHost;     // host of the tab group this pane belongs to
    std::vector<CDockablePane*> m_tabs; // a host's group in tab order, itself first
    CDockablePane* m_pActiveTab;   // a host's shown member
};
