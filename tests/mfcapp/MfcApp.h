// The MDI test program: an application with two document types (drawings that take stamps, patches
// that list lines), an MDI main frame with a ribbon, three docking panes and a status bar, and a
// child frame per document. Each command is handled at a different stop of the route (view,
// document, child frame, main frame, application) and counted there, so a test sees which stop a
// menu choice, an accelerator or a ribbon click reached.
#pragma once

#include "kvafx.h"
#include "AppIds.h"
#include <vector>

// What reached which handler, in order.
struct AppLog {
    std::vector<CString> events;
    void add(const CString& e) { events.push_back(e); }
    CString last() const { return events.empty() ? CString() : events.back(); }
};
AppLog& appLog();

class CDrawingDoc : public CDocument {
    DECLARE_DYNCREATE(CDrawingDoc)
public:
    std::vector<POINT> stamps;
    BOOL OnNewDocument() override;
    void Serialize(CArchive& ar) override;
    void DeleteContents() override;
protected:
    afx_msg void OnTouch();
    afx_msg void OnUpdateTouch(CCmdUI* pCmdUI);
    afx_msg void OnClear();
    afx_msg void OnUpdateClear(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()
};

class CDrawingView : public CView {
    DECLARE_DYNCREATE(CDrawingView)
public:
    CDrawingDoc* GetDocument() const { return static_cast<CDrawingDoc*>(m_pDocument); }
    void OnDraw(CDC* pDC) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
protected:
    void stamp(int size);
    afx_msg void OnStamp();
    afx_msg void OnStampBig();
    afx_msg void OnUpdateStamp(CCmdUI* pCmdUI);
    afx_msg void OnUpdateStamps(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()
};

class CPatchDoc : public CDocument {
    DECLARE_DYNCREATE(CPatchDoc)
public:
    CStringArray lines;
    BOOL OnNewDocument() override;
    void Serialize(CArchive& ar) override;
protected:
    afx_msg void OnTouch();
    DECLARE_MESSAGE_MAP()
};

class CPatchView : public CView {
    DECLARE_DYNCREATE(CPatchView)
public:
    CPatchDoc* GetDocument() const { return static_cast<CPatchDoc*>(m_pDocument); }
    void OnDraw(CDC* pDC) override;
};

class CChildFrame : public CMDIChildWndEx {
    DECLARE_DYNCREATE(CChildFrame)
protected:
    afx_msg void OnNote();
    DECLARE_MESSAGE_MAP()
};

class CMainFrame : public CMDIFrameWndEx {
    DECLARE_DYNAMIC(CMainFrame)
public:
    CMFCRibbonBar m_wndRibbonBar;
    CMFCStatusBar m_wndStatusBar;
    CDockablePane m_wndSource;
    CDockablePane m_wndOutput;
    CDockablePane m_wndCommand;
protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnViewPane(UINT nID);
    afx_msg void OnUpdateViewPane(CCmdUI* pCmdUI);
    afx_msg void OnUpdateDocs(CCmdUI* pCmdUI);
    CDockablePane* paneOf(UINT nID);
    DECLARE_MESSAGE_MAP()
};

class CMfcTestApp : public CWinAppEx {
public:
    CMfcTestApp();
    BOOL InitInstance() override;
    int ExitInstance() override;
    CMultiDocTemplate* m_pDrawingTemplate = nullptr;
    CMultiDocTemplate* m_pPatchTemplate = nullptr;
    // Open documents of both types.
    int documentCount();
protected:
    afx_msg void OnNewDrawing();
    afx_msg void OnNewPatch();
    afx_msg void OnNote();
    DECLARE_MESSAGE_MAP()
};

extern CMfcTestApp theApp;

// Runs the application's own loop pieces until its queue is empty and idle work is done: each
// waiting message through PumpMessage (PreTranslateMessage, accelerators, dispatch), then OnIdle
// with a growing count as Run does. Keeps going for at least `ms` milliseconds; false when the
// messages did not stop coming within ten seconds more.
bool settle(DWORD ms = 0);
