// CiMoxelCommandPane: the main frame's docking pane "Command", holding the command console.
#pragma once

#include "CiMoxelCommandCtrlEx.h"

class CiMoxelCommandPane : public CDockablePane {
    DECLARE_DYNAMIC(CiMoxelCommandPane)
public:
    static constexpr UINT kConsoleId = 28275;

    CiMoxelCommandPane();
    ~CiMoxelCommandPane() override;

    CiMoxelCommandCtrlEx& GetConsole() { return m_wndConsole; }
    // The command pane among a frame's descendants, or null.
    static CiMoxelCommandPane* FindIn(CWnd* pFrame);
    // A recorded statement into the main frame's console; without one it waits with the services
    // (m_asRecorded) until the console is made.
    static void AppendRecorded(const wchar_t* statement);

    // Stretches a pane's child so that its right and bottom margins equal its top margin (the
    // command and source panes).
    static void LayoutChild(CWnd* pPane, CWnd* pChild);

protected:
    CiMoxelCommandCtrlEx m_wndConsole;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
