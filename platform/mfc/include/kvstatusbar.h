// CStatusBar, CMFCStatusBar: the frame's status line over the common status bar control, with one
// pane per indicator. Indicator 0 (ID_SEPARATOR) is the message pane, which stretches; every other
// indicator is a command id whose pane shows the string resource of that id at first, is as wide
// as that text and is set by the id's update handler (CCmdUI::SetText, Enable) at idle time.
#pragma once

#include "kvbasepane.h"
#include <vector>

#ifndef ID_SEPARATOR
#define ID_SEPARATOR 0
#endif

class KVMFC_API CStatusBar : public CBasePane {
    DECLARE_DYNAMIC(CStatusBar)
public:
    CStatusBar();
    ~CStatusBar() override;

    using CWnd::Create;
    virtual BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                        UINT nID = AFX_IDW_STATUS_BAR);
    // One pane per id; false when the control refuses the parts.
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    int GetCount() const { return (int)m_panes.size(); }
    // The index of the pane of an indicator id, or -1.
    int CommandToIndex(UINT nIDFind) const;
    BOOL SetPaneText(int nIndex, LPCWSTR lpszNewText, BOOL bUpdate = TRUE);
    CString GetPaneText(int nIndex) const;
    void GetPaneText(int nIndex, CString& rString) const { rString = GetPaneText(nIndex); }
    // Width in pixels of a fixed pane; the message pane takes what the others leave.
    void SetPaneWidth(int nIndex, int cx);
    int GetPaneWidth(int nIndex) const;
    // Whether a pane is enabled (a disabled indicator pane shows no text).
    void EnablePane(int nIndex, BOOL bEnable);
    void GetItemRect(int nIndex, LPRECT lpRect) const;

    void OnUpdateCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) override;
    int CalcThickness(int nLength) const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Pane {
        UINT id;
        CString text;
        int width;
        BOOL enabled;
    };
    void applyParts();
    void showText(int nIndex);
    std::vector<Pane> m_panes;
};

class KVMFC_API CMFCStatusBar : public CStatusBar {
    DECLARE_DYNAMIC(CMFCStatusBar)
public:
    CMFCStatusBar() = default;
};
