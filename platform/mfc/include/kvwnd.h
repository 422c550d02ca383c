// CWnd: an object over a Windows window handle. A window made by Create/CreateEx or given to Attach
// is the object's until Detach or its destruction; the object notices when the window is destroyed
// by anyone (it watches the window's last message), forgets the handle and calls PostNcDestroy, so
// it never keeps a dead handle. FromHandle gives the object of a handle: the attached one, or a
// temporary object for a window that has none (kept per thread until DeleteTempMap).
//
// Messages of an attached window go to WindowProc, which offers them to OnWndMsg (the message map,
// kvwndmsg.h) and gives what nobody took to DefWindowProc. A window made by Create/CreateEx is the
// object's from its very first message (WM_GETMINMAXINFO, WM_NCCREATE), so its map sees WM_CREATE.
#pragma once

#include "kvcmdtarg.h"
#include "kvfont.h"

struct CCreateContext;
class CDC;

class CMenu;
class CScrollBar;

// Sent by the message loop when it falls idle to the main window and its descendants, so that
// frames, toolbars and the ribbon update their interface elements (wParam: disable elements whose
// command has no handler).
#ifndef HID_BASE_RESOURCE
#define HID_BASE_RESOURCE 0x00020000UL
#endif
#ifndef WM_IDLEUPDATECMDUI
#define WM_IDLEUPDATECMDUI 0x0363
#endif

class KVMFC_API CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    explicit CWnd(HWND hWndSpecial); // the Z-order placeholders below; owns nothing
    // Destroys a window that is still attached.
    ~CWnd() override;

    HWND m_hWnd;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Placeholders for SetWindowPos's insert-after argument.
    static const CWnd wndTop;

    // The object attached to the handle, or a temporary one; null for a null or dead handle.
    static CWnd* PASCAL FromHandle(HWND hWnd);
    // The object attached to the handle, or null.
    static CWnd* PASCAL FromHandlePermanent(HWND hWnd);
    // Frees the calling thread's temporary objects.
    static void PASCAL DeleteTempMap();

    // Attaches a live window that has no object yet; false otherwise.
    BOOL Attach(HWND hWndNew);
    // Gives up the window without destroying it; the handle, or null.
    HWND Detach();

    // A window of the class (null: the framework's plain window class) with the parent's client
    // coordinates; nID is the child id.
    virtual BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, int x, int y,
                          int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();

    // Attaches a live window and routes its messages through this object, as Attach does; the
    // object's PreSubclassWindow is called first. SubclassDlgItem does it for a child of pParent.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    // Messages of an attached window pass here: OnWndMsg, then DefWindowProc for what it left.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The window's own procedure (the class's, or the one this object subclassed).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The message map's dispatch: WM_COMMAND to OnCommand, WM_NOTIFY to OnNotify, control
    // notifications offered to the control first, then the map's window entries. True when taken.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // A menu, accelerator or control command. A menu or accelerator command whose update handler
    // disables it is dropped (an accelerator reaches commands that no menu shows enabled).
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // A control's notification to its parent, offered to the control's object; the base looks
    // the reflected message up in the object's map.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // The message being handled, to the window's own procedure (for handlers that add behaviour).
    LRESULT Default();
    // The message being handled by the calling thread's innermost WindowProc.
    static const MSG* PASCAL GetCurrentMessage();

    // Called by the message loop before a message is dispatched; true when this window used it
    // (an accelerator, a dialog key) so that it is not dispatched.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // PreTranslateMessage of the message's window and of its parents up to hWndStop (included).
    static BOOL PASCAL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

    // Window creation: a chance to change the creation parameters (false refuses the window).
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Called before an existing window is subclassed, and during creation once attached.
    virtual void PreSubclassWindow();

    // Help: the topic of the nearest dialog's or frame's resource id (HID_BASE_RESOURCE + id), or
    // the contents without one, through the application's WinHelpInternal.
    afx_msg void OnHelp();
    // Shows a help topic: the base opens the application's help file; a program with help of its
    // own overrides it (the application's WinHelpInternal reaches the main window's).
    virtual void WinHelpInternal(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
    void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) { WinHelpInternal(dwData, nCmd); }

    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    // Clears then sets style bits; with nFlags the frame is redrawn by SetWindowPos (those flags).
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);

    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* pWndNewParent);
    CWnd* GetWindow(UINT nCmd) const;
    int GetDlgCtrlID() const;

    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    void ScreenToClient(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ClientToScreen(LPPOINT lpPoint) const;

    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;

    void SetWindowText(LPCWSTR lpszString);
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;

    // Sends the message to every child (with bDeep, to all descendants); with bOnlyPerm only windows
    // that have an object get it, straight through the object's WindowProc.
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE,
                                  BOOL bOnlyPerm = FALSE);
    static void PASCAL SendMessageToDescendants(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep,
                                                BOOL bOnlyPerm);

    CWnd* GetTopLevelParent() const;
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);
    CWnd* SetFocus();
    static CWnd* PASCAL GetFocus();
    CWnd* SetCapture();
    static CWnd* PASCAL GetCapture();
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, HRGN hrgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    BOOL SetForegroundWindow();
    void DragAcceptFiles(BOOL bAccept = TRUE);

    // The font the window draws its text with (a temporary object), or null for the system font.
    CFont* GetFont() const;
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    // The window's paint DC (a temporary object): BeginPaint and EndPaint bracket a WM_PAINT.
    CDC* BeginPaint(LPPAINTSTRUCT lpPaint);
    void EndPaint(LPPAINTSTRUCT lpPaint);
    // Opens the clipboard with this window as its owner; false while another window holds it.
    BOOL OpenClipboard();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // Controls of a dialog-like window by id (kvdlgitem.cpp).
    CWnd* GetDlgItem(int nID) const;
    void SetDlgItemText(int nID, LPCWSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    // The checked button's id among nIDFirstButton..nIDLastButton, or 0.
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

protected:
    // The window's own behaviour for the messages of the map's entries; a handler of a derived class
    // calls them to add to it.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    // WM_HELP; called with no record (from a Help button's handler) it gives the window's help
    // (OnHelp).
    afx_msg BOOL OnHelpInfo(HELPINFO* pHelpInfo);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg void OnEndSession(BOOL bEnding);
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);

    // Called after the window's last message; the window is gone. Derived objects that own
    // themselves (views) delete themselves here.
    virtual void PostNcDestroy();

private:
    friend LRESULT CALLBACK kvWndProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK kvCreateHook(int, WPARAM, LPARAM);
    void OnWindowGone();
};

// Name of the framework's plain window class (registered on first use).
#define KV_WND_CLASS L"KvWnd"
