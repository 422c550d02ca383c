// CiMoxelMDIChildFrame: the child frame of every document. Documents an automation client creates
// stay invisible (no tab) until shown; a modified document shows "*" after its title in the frame
// and its tab; status-bar texts go to the main frame.
#pragma once

#include "kvafx.h"

class CiMoxelMDIChildFrame : public CMDIChildWndEx {
    DECLARE_DYNCREATE(CiMoxelMDIChildFrame)
public:
    CiMoxelMDIChildFrame();
    ~CiMoxelMDIChildFrame() override;

    void ActivateFrame(int nCmdShow = -1) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    // A tab among the documents (and so a place in the windows dialog and on the task bar) only
    // after a visible activation.
    BOOL CanShowOnMDITabs() override;

    bool IsShowable() const { return m_bShowable; }


protected:
    bool m_bShowable = false;

    // Close under the closing state, activation, status texts, menu selection and focus.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
