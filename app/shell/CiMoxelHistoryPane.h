// CiMoxelHistoryPane: the main frame's docking pane "Output": the pages Results, Debug and Log in a
// tab control along its bottom. The program writes to Results; Debug and Log are the scripts'.
#pragma once

#include "CiMoxelHistoryCtrl.h"

class CiMoxelHistoryPane : public CDockablePane {
    DECLARE_DYNAMIC(CiMoxelHistoryPane)
public:
    // Pages by list box id, which is also the tab index.
    enum ePage : int { pageResults = 0, pageDebug = 1, pageLog = 2, pageCount = 3 };

    CiMoxelHistoryPane();
    ~CiMoxelHistoryPane() override;

    CiMoxelHistoryCtrl* GetPage(int nPage);
    CiMoxelHistoryCtrl& GetResults() { return m_wndResults; }
    CMFCTabCtrl& GetTabCtrl() { return m_wndTabs; }
    // Makes the page the selected tab.
    void ActivatePage(int nPage);
    // The pane page behind a page number of the script objects' shell site.
    static int PageFromSitePage(int nSitePage);
    // The output pane among a frame's descendants, or null.
    static CiMoxelHistoryPane* FindIn(CWnd* pFrame);

protected:
    CiMoxelHistoryCtrl m_wndResults;
    CiMoxelHistoryCtrl m_wndDebug;
    CiMoxelHistoryCtrl m_wndLog;
    CMFCTabCtrl m_wndTabs;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};
