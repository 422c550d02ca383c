// CMFCTabCtrl: a window that holds child windows as pages and shows one at a time under a strip of
// tabs drawn by itself. The pages are children of the tab control; the active one fills the area
// beside the strip.
#pragma once

#include "kvwnd.h"
#include <vector>

class KVMFC_API CMFCTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CMFCTabCtrl)
public:
    enum Location { LOCATION_BOTTOM = 0, LOCATION_TOP = 1 };
    // Every style draws the same plain tabs here.
    enum Style { STYLE_3D = 0, STYLE_FLAT = 1, STYLE_FLAT_SHARED_HORZ_SCROLL = 2, STYLE_3D_SCROLLED = 3,
                 STYLE_3D_ONENOTE = 4, STYLE_3D_VS2005 = 5, STYLE_3D_ROUNDED = 6, STYLE_3D_ROUNDED_SCROLL = 7 };

    CMFCTabCtrl();
    ~CMFCTabCtrl() override;

    using CWnd::Create;
    BOOL Create(Style style, const RECT& rect, CWnd* pParentWnd, UINT nID, Location location = LOCATION_BOTTOM,
                BOOL bCloseBtn = FALSE);

    // Adds a page (a child of this control); the first page becomes the active one.
    void AddTab(CWnd* pTabWnd, LPCWSTR lpszTabLabel, UINT uiImageId = (UINT)-1, BOOL bDetachable = TRUE);
    int GetTabsNum() const { return (int)m_tabs.size(); }
    // The page at iTab, or null.
    CWnd* GetTabWnd(int iTab) const;
    BOOL GetTabLabel(int iTab, CString& strLabel) const;
    // Index of the shown page, -1 with none.
    int GetActiveTab() const { return m_iActive; }
    // Shows the page at iTab and hides the others; false for a bad index.
    BOOL SetActiveTab(int iTab);
    // Removes a page (its window stays); the next one becomes active.
    Location GetLocation() const { return m_location; }
    // The tab under a point in client coordinates, or -1.
    int GetTabFromPoint(POINT pt) const;
    // Places the active page in the area beside the strip.
    void RecalcLayout();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Tab {
        CWnd* pWnd;
        CString label;
        UINT image;
        RECT rect;
    };
    void layoutTabs();
    void paint(HDC hdc);
    std::vector<Tab> m_tabs;
    int m_iActive;
    Location m_location;
};
