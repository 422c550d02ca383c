// CWnd: an object over a Windows window handle. A window made by Create/CreateEx or given to Attach
// is the object's until Detach or its destruction; the object notices when the window is destroyed
// by anyone (it watches the window's last message), forgets the handle and calls PostNcDestroy, so
// it never keeps a dead handle. FromHandle gives the object of a handle: the attached one, or a
// temporary object for a window that has none (kept per thread until DeleteTempMap).
#pragma once

#include "kvcmdtarg.h"
#include "kvfont.h"

struct CCreateContext;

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
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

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

    // Messages of an attached window pass here; the base hands them to the window's own procedure.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    // Clears then sets style bits; with nFlags the frame is redrawn by SetWindowPos (those flags).
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);

    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* pWndNewParent);
    CWnd* GetWindow(UINT nCmd) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int nID);

    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    void ScreenToClient(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;

    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;

    void SetWindowText(LPCWSTR lpszString);
    int GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;

    // The font the window draws its text with (a temporary object), or null for the system font.
    CFont* GetFont() const;
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // Controls of a dialog-like window by id (kvdlgitem.cpp).
    CWnd* GetDlgItem(int nID) const;
    void SetDlgItemText(int nID, LPCWSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
    // The checked button's id among nIDFirstButton..nIDLastButton, or 0.
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

protected:
    // Called after the window's last message; the window is gone. Derived objects that own
    // themselves (views) delete themselves here.
    virtual void PostNcDestroy();

private:
    friend LRESULT CALLBACK kvWndProc(HWND, UINT, WPARAM, LPARAM);
    void OnWindowGone();
};

// Name of the framework's plain window class (registered on first use).
#define KV_WND_CLASS L"KvWnd"
