// Window message entries of a message map. A handler has the signature that its macro's name fixes
// (ON_WM_SIZE calls OnSize(UINT nType, int cx, int cy)); the entry cracks the message into those
// arguments where it is written, so a handler of the wrong type does not compile. A handler that
// wants the window's own behaviour as well calls its base's handler (CWnd::OnSize ...), which passes
// the message being handled to DefWindowProc.
//
// Reflected notifications: a control's notification (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM,
// WM_MEASUREITEM, WM_CTLCOLOR*, WM_HSCROLL/WM_VSCROLL, WM_COMPAREITEM, WM_DELETEITEM) is offered to
// the control's own object first, as WM_REFLECT_BASE + the message; when the control's map takes it,
// the parent never sees it.
#pragma once

#include "kvwnd.h"

#define WM_REFLECT_BASE 0xBC00

#define KV_LOWORD_INT(l) ((int)(short)LOWORD(l))
#define KV_HIWORD_INT(l) ((int)(short)HIWORD(l))

// A window message entry whose handler call is the thunk's body; the body sets kvCall.lResult for
// messages that answer.
#define KV_ON_MESSAGE_THUNK(msg, code, ...)                                                          \
    {(UINT)(msg), (UINT)(code), 0, 0, AfxSig_wm, nullptr,                                            \
     KV_THUNK([[maybe_unused]] WPARAM wParam = kvCall.wParam;                                         \
              [[maybe_unused]] LPARAM lParam = kvCall.lParam; __VA_ARGS__ return TRUE;)},

// LRESULT Handler(WPARAM, LPARAM) for any message.
#define ON_MESSAGE(message, memberFxn)                                                               \
    KV_ON_MESSAGE_THUNK(message, 0,                                                                  \
        kvCall.lResult = (pThis->*static_cast<LRESULT (ThisClass::*)(WPARAM, LPARAM)>(memberFxn))(wParam, lParam);)
// LRESULT Handler(WPARAM, LPARAM) for the message whose number the variable holds (from
// RegisterWindowMessage, set before the first message arrives).
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                           \
    {0xC000, 0, 0, 0, AfxSig_registered, nullptr,                                                    \
     KV_THUNK(if (kvCall.message != (nMessageVariable)) return FALSE;                                \
              kvCall.lResult = (pThis->*static_cast<LRESULT (ThisClass::*)(WPARAM, LPARAM)>(memberFxn))( \
                  kvCall.wParam, kvCall.lParam);                                                     \
              return TRUE;)},

// Reflected notifications, in the control's own map.
// void Handler(NMHDR*, LRESULT*)
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                                    \
    KV_ON_MESSAGE_THUNK(WM_REFLECT_BASE + WM_NOTIFY, wNotifyCode,                                    \
        (pThis->*static_cast<void (ThisClass::*)(NMHDR*, LRESULT*)>(memberFxn))(                     \
            reinterpret_cast<NMHDR*>(lParam), &kvCall.lResult);)
// BOOL Handler(NMHDR*, LRESULT*): false lets the parent have the notification as well.
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                                 \
    {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(wNotifyCode), 0, 0, AfxSig_wm, nullptr,                     \
     KV_THUNK(return (pThis->*static_cast<BOOL (ThisClass::*)(NMHDR*, LRESULT*)>(memberFxn))(        \
                  reinterpret_cast<NMHDR*>(kvCall.lParam), &kvCall.lResult);)},
// void Handler()
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn)                                                   \
    KV_ON_MESSAGE_THUNK(WM_REFLECT_BASE + WM_COMMAND, (WORD)(wNotifyCode),                           \
        (pThis->*static_cast<void (ThisClass::*)()>(memberFxn))();)
// BOOL Handler(): false lets the parent have the notification as well.
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn)                                                \
    {WM_REFLECT_BASE + WM_COMMAND, (UINT)(WORD)(wNotifyCode), 0, 0, AfxSig_wm, nullptr,              \
     KV_THUNK(return (pThis->*static_cast<BOOL (ThisClass::*)()>(memberFxn))();)},
#define ON_BN_CLICKED_REFLECT(memberFxn) ON_CONTROL_REFLECT(BN_CLICKED, memberFxn)
// void DrawItem(LPDRAWITEMSTRUCT) / void MeasureItem(LPMEASUREITEMSTRUCT) of an owner-drawn control.
#define ON_WM_DRAWITEM_REFLECT()                                                                     \
    KV_ON_MESSAGE_THUNK(WM_REFLECT_BASE + WM_DRAWITEM, 0,                                            \
        pThis->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); kvCall.lResult = TRUE;)
#define ON_WM_MEASUREITEM_REFLECT()                                                                  \
    KV_ON_MESSAGE_THUNK(WM_REFLECT_BASE + WM_MEASUREITEM, 0,                                         \
        pThis->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); kvCall.lResult = TRUE;)
// HBRUSH CtlColor(CDC*, UINT nCtlColor); a null brush leaves the colours to the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                                     \
    {WM_REFLECT_BASE + WM_CTLCOLORSTATIC, 0, 0, 0, AfxSig_wm, nullptr, KV_CTLCOLOR_REFLECT_THUNK},   \
    {WM_REFLECT_BASE + WM_CTLCOLOREDIT, 0, 0, 0, AfxSig_wm, nullptr, KV_CTLCOLOR_REFLECT_THUNK},     \
    {WM_REFLECT_BASE + WM_CTLCOLORLISTBOX, 0, 0, 0, AfxSig_wm, nullptr, KV_CTLCOLOR_REFLECT_THUNK},  \
    {WM_REFLECT_BASE + WM_CTLCOLORBTN, 0, 0, 0, AfxSig_wm, nullptr, KV_CTLCOLOR_REFLECT_THUNK},
#define KV_CTLCOLOR_REFLECT_THUNK                                                                    \
    KV_THUNK(HBRUSH kvBrush = pThis->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(kvCall.wParam)),  \
                                              kvCtlColorType(kvCall.message - WM_REFLECT_BASE));      \
             kvCall.lResult = reinterpret_cast<LRESULT>(kvBrush); return kvBrush != nullptr;)

// The CTLCOLOR_* kind of a WM_CTLCOLOR* message.
inline UINT kvCtlColorType(UINT message)
{
    switch (message) {
    case WM_CTLCOLOREDIT: return CTLCOLOR_EDIT;
    case WM_CTLCOLORLISTBOX: return CTLCOLOR_LISTBOX;
    case WM_CTLCOLORBTN: return CTLCOLOR_BTN;
    case WM_CTLCOLORDLG: return CTLCOLOR_DLG;
    case WM_CTLCOLORSCROLLBAR: return CTLCOLOR_SCROLLBAR;
    case WM_CTLCOLORMSGBOX: return CTLCOLOR_MSGBOX;
    default: return CTLCOLOR_STATIC;
    }
}

// The window messages, each with its handler's signature.
// int OnCreate(LPCREATESTRUCT): -1 refuses the window.
#define ON_WM_CREATE() KV_ON_MESSAGE_THUNK(WM_CREATE, 0, kvCall.lResult = pThis->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));)
// BOOL OnNcCreate(LPCREATESTRUCT)
#define ON_WM_NCCREATE() KV_ON_MESSAGE_THUNK(WM_NCCREATE, 0, kvCall.lResult = pThis->OnNcCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));)
#define ON_WM_DESTROY() KV_ON_MESSAGE_THUNK(WM_DESTROY, 0, pThis->OnDestroy();)
#define ON_WM_NCDESTROY() KV_ON_MESSAGE_THUNK(WM_NCDESTROY, 0, pThis->OnNcDestroy();)
#define ON_WM_CLOSE() KV_ON_MESSAGE_THUNK(WM_CLOSE, 0, pThis->OnClose();)
// void OnSize(UINT nType, int cx, int cy)
#define ON_WM_SIZE() KV_ON_MESSAGE_THUNK(WM_SIZE, 0, pThis->OnSize((UINT)wParam, KV_LOWORD_INT(lParam), KV_HIWORD_INT(lParam));)
// void OnMove(int x, int y)
#define ON_WM_MOVE() KV_ON_MESSAGE_THUNK(WM_MOVE, 0, pThis->OnMove(KV_LOWORD_INT(lParam), KV_HIWORD_INT(lParam));)
#define ON_WM_PAINT() KV_ON_MESSAGE_THUNK(WM_PAINT, 0, pThis->OnPaint();)
#define ON_WM_NCPAINT() KV_ON_MESSAGE_THUNK(WM_NCPAINT, 0, pThis->OnNcPaint();)
// BOOL OnEraseBkgnd(CDC*): true when the background was erased.
#define ON_WM_ERASEBKGND() KV_ON_MESSAGE_THUNK(WM_ERASEBKGND, 0, kvCall.lResult = pThis->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));)
// HBRUSH OnCtlColor(CDC*, CWnd* pWnd, UINT nCtlColor), for every WM_CTLCOLOR* message.
#define ON_WM_CTLCOLOR()                                                                             \
    KV_CTLCOLOR_ENTRY(WM_CTLCOLORSTATIC) KV_CTLCOLOR_ENTRY(WM_CTLCOLOREDIT) KV_CTLCOLOR_ENTRY(WM_CTLCOLORLISTBOX) \
    KV_CTLCOLOR_ENTRY(WM_CTLCOLORBTN) KV_CTLCOLOR_ENTRY(WM_CTLCOLORDLG) KV_CTLCOLOR_ENTRY(WM_CTLCOLORSCROLLBAR) \
    KV_CTLCOLOR_ENTRY(WM_CTLCOLORMSGBOX)
#define KV_CTLCOLOR_ENTRY(msg)                                                                       \
    KV_ON_MESSAGE_THUNK(msg, 0, kvCall.lResult = reinterpret_cast<LRESULT>(pThis->OnCtlColor(          \
        CDC::FromHandle(reinterpret_cast<HDC>(wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), \
        kvCtlColorType(msg)));)
// void OnTimer(UINT_PTR nIDEvent)
#define ON_WM_TIMER() KV_ON_MESSAGE_THUNK(WM_TIMER, 0, pThis->OnTimer((UINT_PTR)wParam);)
// void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) and kin.
#define KV_KEY_ENTRY(msg, fn) KV_ON_MESSAGE_THUNK(msg, 0, pThis->fn((UINT)wParam, LOWORD(lParam), HIWORD(lParam));)
#define ON_WM_KEYDOWN() KV_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() KV_KEY_ENTRY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() KV_KEY_ENTRY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() KV_KEY_ENTRY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() KV_KEY_ENTRY(WM_SYSKEYUP, OnSysKeyUp)
#define ON_WM_SYSCHAR() KV_KEY_ENTRY(WM_SYSCHAR, OnSysChar)
// void OnLButtonDown(UINT nFlags, CPoint point) and kin (client coordinates).
#define KV_MOUSE_ENTRY(msg, fn) \
    KV_ON_MESSAGE_THUNK(msg, 0, pThis->fn((UINT)wParam, CPoint(KV_LOWORD_INT(lParam), KV_HIWORD_INT(lParam)));)
#define ON_WM_MOUSEMOVE() KV_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() KV_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() KV_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() KV_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() KV_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() KV_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() KV_MOUSE_ENTRY(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() KV_MOUSE_ENTRY(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() KV_MOUSE_ENTRY(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MOUSEHOVER() KV_MOUSE_ENTRY(WM_MOUSEHOVER, OnMouseHover)
#define ON_WM_MOUSELEAVE() KV_ON_MESSAGE_THUNK(WM_MOUSELEAVE, 0, pThis->OnMouseLeave();)
// BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) (screen coordinates)
#define ON_WM_MOUSEWHEEL()                                                                           \
    KV_ON_MESSAGE_THUNK(WM_MOUSEWHEEL, 0, kvCall.lResult = pThis->OnMouseWheel(                      \
        LOWORD(wParam), (short)HIWORD(wParam), CPoint(KV_LOWORD_INT(lParam), KV_HIWORD_INT(lParam)));)
// int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
#define ON_WM_MOUSEACTIVATE()                                                                        \
    KV_ON_MESSAGE_THUNK(WM_MOUSEACTIVATE, 0, kvCall.lResult = pThis->OnMouseActivate(                \
        CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));)
// BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
#define ON_WM_SETCURSOR()                                                                            \
    KV_ON_MESSAGE_THUNK(WM_SETCURSOR, 0, kvCall.lResult = pThis->OnSetCursor(                        \
        CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));)
// LRESULT OnNcHitTest(CPoint point) (screen coordinates)
#define ON_WM_NCHITTEST()                                                                            \
    KV_ON_MESSAGE_THUNK(WM_NCHITTEST, 0,                                                             \
        kvCall.lResult = pThis->OnNcHitTest(CPoint(KV_LOWORD_INT(lParam), KV_HIWORD_INT(lParam)));)
// void OnContextMenu(CWnd* pWnd, CPoint pos): pos is in screen coordinates, (-1, -1) from the keyboard.
#define ON_WM_CONTEXTMENU()                                                                          \
    KV_ON_MESSAGE_THUNK(WM_CONTEXTMENU, 0, pThis->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), \
        CPoint(KV_LOWORD_INT(lParam), KV_HIWORD_INT(lParam)));)
// void OnSetFocus(CWnd* pOldWnd), void OnKillFocus(CWnd* pNewWnd)
#define ON_WM_SETFOCUS() KV_ON_MESSAGE_THUNK(WM_SETFOCUS, 0, pThis->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));)
#define ON_WM_KILLFOCUS() KV_ON_MESSAGE_THUNK(WM_KILLFOCUS, 0, pThis->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));)
// void OnCaptureChanged(CWnd* pWnd)
#define ON_WM_CAPTURECHANGED() KV_ON_MESSAGE_THUNK(WM_CAPTURECHANGED, 0, pThis->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));)
#define ON_WM_CANCELMODE() KV_ON_MESSAGE_THUNK(WM_CANCELMODE, 0, pThis->OnCancelMode();)
// void OnGetMinMaxInfo(MINMAXINFO*)
#define ON_WM_GETMINMAXINFO() KV_ON_MESSAGE_THUNK(WM_GETMINMAXINFO, 0, pThis->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));)
// BOOL OnHelpInfo(HELPINFO*)
#define ON_WM_HELPINFO() KV_ON_MESSAGE_THUNK(WM_HELP, 0, kvCall.lResult = pThis->OnHelpInfo(reinterpret_cast<HELPINFO*>(lParam));)
// void OnShowWindow(BOOL bShow, UINT nStatus)
#define ON_WM_SHOWWINDOW() KV_ON_MESSAGE_THUNK(WM_SHOWWINDOW, 0, pThis->OnShowWindow((BOOL)wParam, (UINT)lParam);)
// void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
#define ON_WM_ACTIVATE()                                                                             \
    KV_ON_MESSAGE_THUNK(WM_ACTIVATE, 0, pThis->OnActivate(LOWORD(wParam),                            \
        CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), (BOOL)HIWORD(wParam));)
// void OnActivateApp(BOOL bActive, DWORD dwThreadID)
#define ON_WM_ACTIVATEAPP() KV_ON_MESSAGE_THUNK(WM_ACTIVATEAPP, 0, pThis->OnActivateApp((BOOL)wParam, (DWORD)lParam);)
// BOOL OnNcActivate(BOOL bActive)
#define ON_WM_NCACTIVATE() KV_ON_MESSAGE_THUNK(WM_NCACTIVATE, 0, kvCall.lResult = pThis->OnNcActivate((BOOL)wParam);)
// void OnEnable(BOOL bEnable)
#define ON_WM_ENABLE() KV_ON_MESSAGE_THUNK(WM_ENABLE, 0, pThis->OnEnable((BOOL)wParam);)
// void OnWindowPosChanging(WINDOWPOS*), void OnWindowPosChanged(WINDOWPOS*)
#define ON_WM_WINDOWPOSCHANGING() KV_ON_MESSAGE_THUNK(WM_WINDOWPOSCHANGING, 0, pThis->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));)
#define ON_WM_WINDOWPOSCHANGED() KV_ON_MESSAGE_THUNK(WM_WINDOWPOSCHANGED, 0, pThis->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam));)
// void OnSysCommand(UINT nID, LPARAM lParam)
// void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu)
#define ON_WM_MENUSELECT()                                                                           \
    KV_ON_MESSAGE_THUNK(WM_MENUSELECT, 0, pThis->OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));)
#define ON_WM_SYSCOMMAND() KV_ON_MESSAGE_THUNK(WM_SYSCOMMAND, 0, pThis->OnSysCommand((UINT)wParam, lParam);)
// void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu)
#define ON_WM_INITMENUPOPUP()                                                                        \
    KV_ON_MESSAGE_THUNK(WM_INITMENUPOPUP, 0, pThis->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), \
        LOWORD(lParam), (BOOL)HIWORD(lParam));)
// void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT), void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT)
#define ON_WM_DRAWITEM() KV_ON_MESSAGE_THUNK(WM_DRAWITEM, 0, pThis->OnDrawItem((int)wParam, reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); kvCall.lResult = TRUE;)
#define ON_WM_MEASUREITEM() KV_ON_MESSAGE_THUNK(WM_MEASUREITEM, 0, pThis->OnMeasureItem((int)wParam, reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); kvCall.lResult = TRUE;)
// void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) and OnVScroll.
#define ON_WM_HSCROLL() KV_ON_MESSAGE_THUNK(WM_HSCROLL, 0, pThis->OnHScroll(LOWORD(wParam), HIWORD(wParam), \
        static_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))));)
#define ON_WM_VSCROLL() KV_ON_MESSAGE_THUNK(WM_VSCROLL, 0, pThis->OnVScroll(LOWORD(wParam), HIWORD(wParam), \
        static_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))));)
// void OnDropFiles(HDROP)
#define ON_WM_DROPFILES() KV_ON_MESSAGE_THUNK(WM_DROPFILES, 0, pThis->OnDropFiles(reinterpret_cast<HDROP>(wParam));)
// void OnSettingChange(UINT uFlags, LPCWSTR lpszSection), void OnSysColorChange()
#define ON_WM_SETTINGCHANGE() KV_ON_MESSAGE_THUNK(WM_SETTINGCHANGE, 0, pThis->OnSettingChange((UINT)wParam, reinterpret_cast<LPCWSTR>(lParam));)
#define ON_WM_SYSCOLORCHANGE() KV_ON_MESSAGE_THUNK(WM_SYSCOLORCHANGE, 0, pThis->OnSysColorChange();)
// UINT OnGetDlgCode()
#define ON_WM_GETDLGCODE() KV_ON_MESSAGE_THUNK(WM_GETDLGCODE, 0, kvCall.lResult = pThis->OnGetDlgCode();)
// BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT*)
#define ON_WM_COPYDATA() KV_ON_MESSAGE_THUNK(WM_COPYDATA, 0, kvCall.lResult = pThis->OnCopyData( \
        CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), reinterpret_cast<COPYDATASTRUCT*>(lParam));)
// BOOL OnQueryEndSession(), void OnEndSession(BOOL bEnding)
#define ON_WM_QUERYENDSESSION() KV_ON_MESSAGE_THUNK(WM_QUERYENDSESSION, 0, kvCall.lResult = pThis->OnQueryEndSession();)
#define ON_WM_ENDSESSION() KV_ON_MESSAGE_THUNK(WM_ENDSESSION, 0, pThis->OnEndSession((BOOL)wParam);)
// void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd), in an MDI child.
#define ON_WM_MDIACTIVATE()                                                                          \
    KV_ON_MESSAGE_THUNK(WM_MDIACTIVATE, 0, {                                                         \
        CWnd* kvActivated = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));                        \
        pThis->OnMDIActivate(kvActivated == pThis, kvActivated,                                      \
                             CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));                      \
    })
// void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS*)
#define ON_WM_NCCALCSIZE() KV_ON_MESSAGE_THUNK(WM_NCCALCSIZE, 0, pThis->OnNcCalcSize((BOOL)wParam, reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));)
