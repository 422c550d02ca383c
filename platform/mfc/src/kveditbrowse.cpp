// CMFCEditBrowseCtrl: the button lives in the edit's non-client area, right of the text.
#include "kvafx.h"
#include "kveditbrowse.h"
#include <shlobj.h>

// Puts a push button inside an edit control by taking a strip off the right of its client area, so
// the button needs no window of its own. While the mode is BrowseMode_None, WindowProc passes
// messages straight to CEdit; the two Enable calls set the mode and then force the frame to be
// worked out again. WM_NCCALCSIZE reserves the strip, and ButtonRect finds it again for painting,
// hit testing and clicks. A click or Alt+Down runs OnBrowse, which writes the chosen path back and
// then calls OnAfterUpdate.
IMPLEMENT_DYNAMIC(CMFCEditBrowseCtrl, CEdit)

CMFCEditBrowseCtrl::CMFCEditBrowseCtrl()
    : m_mode(BrowseMode_None), m_strLabel(L"..."), m_ulFlags(BIF_RETURNONLYFSDIRS), m_dwFileFlags(0),
      m_nButtonWidth(GetSystemMetrics(SM_CXVSCROLL) + 4), m_bPressed(false)
{
}

void CMFCEditBrowseCtrl::ApplyFrame()
{
    // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE although the size stays the same; without
    // it the strip would not be reserved until the next resize.
    if (m_hWnd)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMFCEditBrowseCtrl::EnableFolderBrowseButton(LPCWSTR szTitle, UINT ulFlags)
{
    m_mode = BrowseMode_Folder;
    m_strTitle = szTitle;
    m_ulFlags = ulFlags;
    ApplyFrame();
}

void CMFCEditBrowseCtrl::EnableFileBrowseButton(LPCWSTR lpszDefExt, LPCWSTR lpszFilter, DWORD dwFlags)
{
    m_mode = BrowseMode_File;
    m_strDefExt = lpszDefExt;
    m_strFilter = lpszFilter;
    m_dwFileFlags = dwFlags;
    ApplyFrame();
}

void CMFCEditBrowseCtrl::OnBrowse()
{
    CString current;
    GetWindowText(current);
    CString chosen;
    bool picked = false;
    if (m_mode == BrowseMode_Folder) {
        CFolderPickerDialog picker(current, m_ulFlags, GetParent());
        picker.m_strTitle = m_strTitle;
        picked = picker.DoModal() == IDOK;
        chosen = picker.GetPathName();
    } else if (m_mode == BrowseMode_File) {
        CFileDialog dialog(TRUE, m_strDefExt.IsEmpty() ? nullptr : m_strDefExt.GetString(), current, m_dwFileFlags,
                           m_strFilter.IsEmpty() ? nullptr : m_strFilter.GetString(), GetParent());
        picked = dialog.DoModal() == IDOK;
        chosen = dialog.GetPathName();
    }
    // The dialogs pump messages while open, so the edit may have been destroyed by now. Cancelling
    // leaves the text as it was.
    if (!picked || !m_hWnd) return;
    SetWindowText(chosen);
    // Setting the text clears the edit's modify flag, so this has to come second.
    SetModify(TRUE);
    OnAfterUpdate();
}

void CMFCEditBrowseCtrl::OnAfterUpdate()
{
}

// The result is relative to the window's top left corner, as GetWindowDC expects. With the window
// at screen x 100, the client area ending at 280 and a button 21 wide, it runs from 180 to 201.
bool CMFCEditBrowseCtrl::ButtonRect(RECT* pWindowRect) const
{
    if (m_mode == BrowseMode_None || !m_hWnd) return false;
    RECT client, window;
    ::GetClientRect(m_hWnd, &client);
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    ::GetWindowRect(m_hWnd, &window);
    *pWindowRect = RECT{client.right - window.left, client.top - window.top,
                        client.right - window.left + m_nButtonWidth, client.bottom - window.top};
    return true;
}

void CMFCEditBrowseCtrl::DrawButton(bool pressed)
{
    RECT button;
    if (!ButtonRect(&button)) return;
    HDC dc = ::GetWindowDC(m_hWnd);
    ::DrawFrameControl(dc, &button, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    ::DrawTextW(dc, m_strLabel, m_strLabel.GetLength(), &button, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (old) ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
}

LRESULT CMFCEditBrowseCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_mode == BrowseMode_None) return CEdit::WindowProc(message, wParam, lParam);
    switch (message) {
    case WM_NCCALCSIZE: {
        // CEdit takes off its borders first, so the strip is cut from what is left.
        LRESULT result = CEdit::WindowProc(message, wParam, lParam);
        RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        r->right -= m_nButtonWidth;
        // A control narrower than the button gets an empty client area, not an inverted rectangle.
        if (r->right < r->left) r->right = r->left;
        return result;
    }
    case WM_NCPAINT: {
        LRESULT result = CEdit::WindowProc(message, wParam, lParam);
        DrawButton(m_bPressed);
        return result;
    }
    case WM_NCHITTEST: {
        RECT button, window;
        if (ButtonRect(&button)) {
            ::GetWindowRect(m_hWnd, &window);
            // The casts to short keep the sign on monitors left of or above the primary one:
            // 0xFFF6 is -10, not 65526.
            POINT pt = {(short)LOWORD(lParam) - window.left, (short)HIWORD(lParam) - window.top};
            // A non-client hit code is what turns the press into the WM_NCLBUTTONDOWN handled
            // below.
            if (::PtInRect(&button, pt)) return HTBORDER;
        }
        break;
    }
    case WM_NCLBUTTONDOWN: {
        RECT button, window;
        if (!ButtonRect(&button)) break;
        ::GetWindowRect(m_hWnd, &window);
        POINT pt = {(short)LOWORD(lParam) - window.left, (short)HIWORD(lParam) - window.top};
        if (!::PtInRect(&button, pt)) break;
        m_bPressed = true;
        DrawButton(true);
        OnBrowse();
        m_bPressed = false;
        if (m_hWnd) DrawButton(false);
        return 0;
    }
    case WM_SYSKEYDOWN:
        if (wParam == VK_DOWN) { // Alt+Down opens the chooser, as on a drop-down
            OnBrowse();
            return 0;
        }
        break;
    default:
        break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}
