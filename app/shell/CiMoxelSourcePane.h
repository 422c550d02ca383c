// CiMoxelSourcePane: the main frame's docking pane "Source": it hosts the first data window an agent
// offers (the data agent's browser of data sources). The window is the agent's: never deleted here.
#pragma once

#include "kvafx.h"

class CiMoxelAgent;

class CiMoxelSourcePane : public CDockablePane {
    DECLARE_DYNAMIC(CiMoxelSourcePane)
public:
    CiMoxelSourcePane();
    ~CiMoxelSourcePane() override;

    CWnd* GetHostedWindow() const { return m_pWndAgent; }

    // Asks the agents in order for a data window (id 1) and hosts the first one given, storing its
    // handle in that agent's m_hDataWindow. The agent that gave it, or null.
    CiMoxelAgent* AddAgentWindow(CiMoxelAgent* const* ppAgents, int nAgents);

protected:
    CWnd* m_pWndAgent = nullptr;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
