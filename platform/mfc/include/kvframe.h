// CFrameWnd: a top-level (or MDI child) window that holds views and bars. It keeps the active
// view, routes commands (active view -> its document -> the frame -> the application), lays its
// children out (RecalcLayout: bars first, the view with id AFX_IDW_PANE_FIRST in what is left),
// builds its title from the active document, and closes through the documents' save questions.
#pragma once

#include "kvwnd.h"

class CDocument;
class CDocTemplate;
class CView;
class CFrameWnd;
class CMenu;

// What a frame needs to make its view: the view's class, the document it shows, the template.
struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// Frame styles, in the class-specific low word of the window style (free in a frame's own class).
#ifndef FWS_ADDTOTITLE
#define FWS_ADDTOTITLE 0x00008000L  // the title carries the active document's name
#define FWS_PREFIXTITLE 0x00004000L // "document - application" in place of "application - document"
#define FWS_SNAPTOBARS 0x00002000L
#endif

// Child window ids of a frame.
#ifndef AFX_IDW_PANE_FIRST
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDW_PANE_LAST 0xE9FF
#endif
#ifndef AFX_IDW_CONTROLBAR_FIRST
#define AFX_IDW_CONTROLBAR_FIRST 0xE800
#define AFX_IDW_CONTROLBAR_LAST 0xE8FF
#endif
#ifndef AFX_IDW_STATUS_BAR
#define AFX_IDW_STATUS_BAR 0xE801
#endif

// Framework messages of frames and views.
#ifndef WM_SETMESSAGESTRING
#define WM_SETMESSAGESTRING 0x0362
#endif
#ifndef WM_IDLEUPDATECMDUI
#define WM_IDLEUPDATECMDUI 0x0363
#endif
#ifndef WM_INITIALUPDATE
#define WM_INITIALUPDATE 0x0364
#endif
// Sent by RecalcLayout to each bar: lParam is an AFX_SIZEPARENTPARAMS whose rect the bar shrinks by
// the side it takes (and moves itself into through hDWP when not null).
#ifndef WM_SIZEPARENT
#define WM_SIZEPARENT 0x0361
struct AFX_SIZEPARENTPARAMS {
    HDWP hDWP;
    RECT rect;
    SIZE sizeTotal;
    BOOL bStretch;
};
#endif

// Standard command ids of documents, printing and windows.
#ifndef ID_FILE_NEW
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_CLOSE 0xE102
#define ID_FILE_SAVE 0xE103
#define ID_FILE_SAVE_AS 0xE104
#define ID_FILE_PAGE_SETUP 0xE105
#define ID_FILE_PRINT_SETUP 0xE106
#define ID_FILE_PRINT 0xE107
#define ID_FILE_PRINT_DIRECT 0xE108
#define ID_FILE_PRINT_PREVIEW 0xE109
#endif
#ifndef ID_WINDOW_NEW
#define ID_WINDOW_NEW 0xE130
#define ID_WINDOW_ARRANGE 0xE131
#define ID_WINDOW_CASCADE 0xE132
#define ID_WINDOW_TILE_HORZ 0xE133
#define ID_WINDOW_TILE_VERT 0xE134
#endif
#ifndef AFX_IDM_FIRST_MDICHILD
#define AFX_IDM_FIRST_MDICHILD 0xFF00
#endif
#ifndef AFX_IDS_IDLEMESSAGE
#define AFX_IDS_IDLEMESSAGE 0xE001
#endif

// Framework prompts (string ids a program may override in its own string table).
#ifndef AFX_IDP_FAILED_TO_OPEN_DOC
#define AFX_IDP_FAILED_TO_OPEN_DOC 0xF101
#define AFX_IDP_FAILED_TO_SAVE_DOC 0xF102
#define AFX_IDP_ASK_TO_SAVE 0xF103
#define AFX_IDP_FAILED_TO_CREATE_DOC 0xF104
#define AFX_IDS_UNTITLED 0xEF08
#define AFX_IDS_ALLFILTER 0xF000
#define AFX_IDS_OPENFILE 0xF001
#define AFX_IDS_SAVEFILE 0xF002
#define AFX_IDS_SAVEFILECOPY 0xF003
#endif

class KVMFC_API CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Placeholder for "let Windows choose" position and size.
    static const RECT rectDefault;

    // Creates the frame window; the context (may be null) names the view to make in it.
    virtual BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                        const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCWSTR lpszMenuName = nullptr,
                        DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);
    // Creates the frame from the resources of nIDResource in the resource module: its menu, icon,
    // accelerators and title (the string's first newline-separated field).
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);

    // The active view (of this frame; for an MDI frame see GetActiveFrame).
    CView* GetActiveView() const { return m_pViewActive; }
    // Makes pViewNew active, telling the old and the new view (OnActivateView) when bNotify.
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    // The frame whose view is active: this frame, or an MDI frame's active child.
    virtual CFrameWnd* GetActiveFrame();
    // The document of the active view, or null.
    virtual CDocument* GetActiveDocument();

    // Places the bars (children with ids in the control-bar range, through WM_SIZEPARENT), then
    // stretches the pane child (AFX_IDW_PANE_FIRST: the view, or an MDI frame's client) over what is
    // left.
    virtual void RecalcLayout(BOOL bNotify = TRUE);

    // Shows the frame (nCmdShow -1: as it is, or normal when hidden) and brings it to the front.
    virtual void ActivateFrame(int nCmdShow = -1);
    // After the document and view are made: activates the view, sends WM_INITIALUPDATE to every
    // descendant (views call OnInitialUpdate), sets the title and shows the frame when asked.
    virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    // Builds the title from m_strTitle and the active document's title (FWS_ADDTOTITLE).
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    void UpdateFrameTitleForDocument(LPCWSTR lpszDocName);
    void SetTitle(LPCWSTR lpszTitle) { m_strTitle = lpszTitle; }
    CString GetTitle() const { return m_strTitle; }
    // ":n" number when the document has several frames (0: none).
    int m_nWindow;

    // Creates the view of the context as a child (id nID) of the frame; null on failure.
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);
    // Makes the client: the context's view. False ends the frame's creation.
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // The frame's accelerators (keyboard messages of the frame and its children).
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Lays the bars out: each child with an id in [nIDFirst, nIDLast] is sent WM_SIZEPARENT to take
    // its side of the rectangle; the child nIDLeftOver gets what is left.
    void RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, LPRECT lpRectClient = nullptr);

    // The string of a message id shown by the status bar (the prompt's first line); the base
    // loads it from the string table.
    virtual void GetMessageString(UINT nID, CString& rMessage) const;

    HMENU m_hMenuDefault;  // the frame's own menu (owned)
    HACCEL m_hAccelTable;  // its accelerators (from the resource; not destroyed)
    UINT m_nIDHelp;        // the resource id the frame was loaded from
    BOOL m_bAutoMenuEnable; // menu items without handler are disabled
    CString m_strTitle;
    UINT m_nIDTracking;    // the menu item whose prompt shows (0: none)
    UINT m_nIDLastMessage; // the id whose string the status bar shows last (0: a text or none)

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    // The tracked menu item's prompt goes to the status bar; the idle prompt when the menu closes.
    afx_msg void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
    // A popup of the frame's menus is set from the command route's update handlers as it opens.
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);

    // Runs the context's view creation once the window exists; shared with MDI frames.
    BOOL OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    void PostNcDestroy() override; // frames delete themselves with their window

    CView* m_pViewActive;
    bool* m_pbDeleted; // set true by the destructor (a creator watching a failed creation)
    friend class CDocTemplate;

    DECLARE_MESSAGE_MAP()
};

// The frame window around a window (the window itself when it is a frame), or null.
KVMFC_API CFrameWnd* AFXAPI AfxGetParentFrame(const CWnd* pWnd);
