// CiMoxelMainFrame: the program's one main window, an MDI frame with the ribbon, the status bar,
// the getting-started caption bar and the docking panes (output, command console, agent source).
// Besides the frame's duties it decides where a command goes: commands arriving while the program
// starts are held back (the first is replayed by the idle loop), fixed sets of ids go to the data
// agent's window or to the drawing agent, and while the console has the focus everything goes to
// the console first. It owns the automation timer (3301) and the caption flashing (3302), the
// shut-down save prompt and the mapping of help requests to help pages.
#pragma once

#include "kvafx.h"
#include "CiMoxelMainFrameIds.h"
#include <memory>

class CiMoxelHistoryPane;
class CiMoxelCommandPane;
class CiMoxelSourcePane;

// The frame's look: the base look, with one fixed colour for the ribbon panels' text.
class CiMoxelMFCVisualManagerWindows7 : public CMFCVisualManagerWindows7 {
    DECLARE_DYNCREATE(CiMoxelMFCVisualManagerWindows7)
public:
    COLORREF OnDrawRibbonPanel(CDC* pDC, CMFCRibbonPanel* pPanel, RECT rectPanel, RECT rectCaption) override;
};

class CiMoxelMainFrame : public CMDIFrameWndEx {
    DECLARE_DYNAMIC(CiMoxelMainFrame)
public:
    CiMoxelMainFrame();
    ~CiMoxelMainFrame() override;

    // Routing: start-up deferral, the data agent's and the drawing agent's id sets, the console.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Help requests: a context id selects a page under the documentation location.
    void WinHelpInternal(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;

    // Hides the frame of pView (null: the active view) when it is visible: deactivated, hidden,
    // and the application asked to refresh the title. False when there was nothing to hide.
    bool HideDocumentFrame(CView* pView);
    bool HideDocumentFrame(CFrameWnd* pFrame);

    // The panes; each may be null or without a window when its creation failed (the source pane
    // exists only while the data agent is loaded).
    CiMoxelHistoryPane* GetHistoryPane() const;
    CiMoxelCommandPane* GetCommandPane() const;
    CiMoxelSourcePane* GetSourcePane() const;
    CMFCRibbonBar* GetRibbonBar() { return &m_wndRibbonBar; }
    CMFCStatusBar* GetStatusBar() { return &m_wndStatusBar; }
    CMFCCaptionBar* GetCaptionBar() { return &m_wndCaptionBar; }
    // The command console control inside the command pane; null without one.
    CWnd* GetConsoleCtrl() const;
    // True when the source pane's window exists and shows.
    bool IsSourcePaneVisible() const;

    // Flashing: -1 while the caption is not flashing, else the ticks of timer 3302 left.
    bool IsFlashing() const { return m_nFlashCount != -1; }
    // Starts the countdown (from -1 to 0) when the Application object starts timer 3302.
    void BeginFlash();
    int GetFlashCount() const { return m_nFlashCount; }

    // The documentation location the help pages are appended to, and the getting-started page.
    static CString GetHelpLocation();
    static CString GetGettingStartedPage();
    // The page a help context id selects (empty when none does).
    static CString HelpPageFor(DWORD_PTR dwContext);
    // The full location a help request opens ("...\page.html", or the location alone).
    static CString HelpTarget(DWORD_PTR dwData, UINT nCmd);
    // Ids handed to the data agent's window and to the drawing agent.
    static bool IsDataAgentCommand(UINT nID);
    static bool IsDrawingAgentCommand(UINT nID);
    // Depth of OnCmdMsg calls now running (single UI thread).
    static int s_nCmdDepth;
    // The common find dialog's registered message.
    static const UINT s_nFindReplaceMsg;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnClose();
    afx_msg BOOL OnQueryEndSession();
    afx_msg void OnEndSession(BOOL bEnding);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDDETerminate(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFindReplace(WPARAM wParam, LPARAM lParam);

    afx_msg void OnViewSourceWnd();
    afx_msg void OnUpdateViewSourceWnd(CCmdUI* pCmdUI);
    afx_msg void OnUpdateViewSourceWndAgent(CCmdUI* pCmdUI);
    afx_msg void OnViewOutputWnd();
    afx_msg void OnUpdateViewOutputWnd(CCmdUI* pCmdUI);
    afx_msg void OnViewCommandWnd();
    afx_msg void OnUpdateViewCommandWnd(CCmdUI* pCmdUI);
    afx_msg void OnViewCaptionBar();
    afx_msg void OnUpdateViewCaptionBar(CCmdUI* pCmdUI);
    afx_msg void OnGettingStarted();
    afx_msg void OnScriptStartupToggle();
    afx_msg void OnUpdateScriptStartupToggle(CCmdUI* pCmdUI);
    afx_msg void OnRecordToggle();
    afx_msg void OnUpdateRecordToggle(CCmdUI* pCmdUI);
    afx_msg void OnJavaScriptToggle();
    afx_msg void OnUpdateJavaScriptToggle(CCmdUI* pCmdUI);
    afx_msg void OnWindowCloseAll();
    afx_msg void OnUpdateWindowCloseAll(CCmdUI* pCmdUI);
    afx_msg void OnWindowCloseOthers();
    afx_msg void OnUpdateWindowCloseOthers(CCmdUI* pCmdUI);
    afx_msg void OnWindowShowHidden();
    afx_msg void OnUpdateWindowShowHidden(CCmdUI* pCmdUI);
    afx_msg void OnWindowHide();
    afx_msg void OnUpdateWindowHide(CCmdUI* pCmdUI);
    afx_msg void OnWindowManager();
    afx_msg void OnUpdateWindowManager(CCmdUI* pCmdUI);
    afx_msg void OnRecalc();
    // Delete and the column commands: only the column list (a list control with the focus) acts on them.
    afx_msg void OnUpdateEditClear(CCmdUI* pCmdUI);
    afx_msg void OnColumnCommand();
    afx_msg void OnHelpCmd();
    afx_msg void OnHelpFinder();
    afx_msg void OnUpdateIndicatorRun(CCmdUI* pCmdUI);
    afx_msg void OnUpdateIndicatorRow(CCmdUI* pCmdUI);
    afx_msg void OnUpdateIndicatorCol(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

private:
    bool createDockingWindows();
    void togglePane(CWnd* pPane);
    // Visible documents (first view showing), in template order.
    void visibleDocuments(CObList* pList, bool includeHidden) const;
    void closeDocuments(CView* pKeep);
    bool anyModified() const;
    static void clearModifiedFlags();
    static void shellOpen(const CString& target);

    CMFCStatusBar m_wndStatusBar;
    CMFCCaptionBar m_wndCaptionBar;
    // The panes are made only when their creation step runs (the source pane only with the data
    // agent loaded).
    std::unique_ptr<CDockablePane> m_pHistoryPane;
    std::unique_ptr<CDockablePane> m_pCommandPane;
    std::unique_ptr<CDockablePane> m_pSourcePane;
    CMFCRibbonBar m_wndRibbonBar;
    int m_nFlashCount;
};
