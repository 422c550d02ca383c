/*
 * Shows a tip that sizes itself to its text. SetPosition and ShowTip each store their part and
 * call Layout, which measures the text, picks the place and resizes the window; OnPaint then draws
 * with the same font and wrapping. Create must have run for anything to appear, though a text or
 * position given earlier is kept.
 */
#include "QSToolTip.h"

IMPLEMENT_DYNAMIC(CQSToolTip, CQSPopupWnd)

BEGIN_MESSAGE_MAP(CQSToolTip, CQSPopupWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

// The frame and the inset of the text from the window's edge.
const int kInsetX = 3, kInsetY = 2;
// Added to the measured text: twice the inset, 6 and 4, and one spare pixel of width.
const int kExtraW = 7, kExtraH = 4;

} // namespace

BOOL CQSToolTip::Create(CWnd* owner)
{
    const RECT none = {0, 0, 0, 0};
    return CQSPopupWnd::Create(WS_DISABLED | WS_CLIPSIBLINGS, none, owner);
}

void CQSToolTip::SetPosition(int x, int y, BOOL above)
{
    m_ref = {x, y};
    m_above = above;
    Layout();
}

void CQSToolTip::ShowTip(LPCWSTR text)
{
    m_text = text ? text : L"";
    if (!m_hWnd) return;
    if (m_text.IsEmpty()) {
        ShowWindow(SW_HIDE);
        return;
    }
    SetWindowText(m_text);
    Layout();
    Invalidate();
    ShowWindow(SW_SHOWNA);
    UpdateWindow();
}

void CQSToolTip::OnOwnerMoved(int dx, int dy)
{
    m_ref.x += dx;
    m_ref.y += dy;
}

void CQSToolTip::Layout()
{
    if (!m_hWnd) return;
    RECT owner = {0, 0, 0, 0};
    if (m_owner) ::GetWindowRect(m_owner, &owner);
    // The wrapping limit is 30 pixels less than the owner's width, but at least 1.
    RECT text = {0, 0, std::max(1L, owner.right - owner.left - 30), 0};
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(ANSI_VAR_FONT));
    ::DrawTextW(dc, m_text, m_text.GetLength(), &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    const int width = text.right - text.left, height = text.bottom - text.top;
    int x = m_ref.x;
    if (x + width > owner.right) x = owner.right - width;
    int y = m_ref.y;
    // On a screen 768 high, with the reference at 751 and a text height of 16, 751 + 17 reaches
    // 768, so y becomes 731 and the window, 20 high, ends at the reference.
    if (m_above || y + height + 1 >= ::GetSystemMetrics(SM_CYSCREEN)) {
        m_above = TRUE;
        y = m_ref.y - 4 - height;
    }
    SetWindowPos(nullptr, x, y, width + kExtraW, height + kExtraH, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CQSToolTip::OnEraseBkgnd(CDC*)
{
    // OnPaint covers the whole client area, so erasing first would only add flicker.
    return TRUE;
}

void CQSToolTip::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT rc;
    GetClientRect(&rc);
    CDC* cdc = CDC::FromHandle(dc);
    cdc->Draw3dRect(&rc, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_INFOTEXT));
    RECT inside = {rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
    cdc->FillSolidRect(&inside, ::GetSysColor(COLOR_INFOBK));
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(ANSI_VAR_FONT));
    ::SetTextColor(dc, ::GetSysColor(COLOR_INFOTEXT));
    ::SetBkColor(dc, ::GetSysColor(COLOR_INFOBK));
    RECT text = {rc.left + kInsetX, rc.top + kInsetY, rc.right - kInsetX, rc.bottom - kInsetY};
    ::DrawTextW(dc, m_text, m_text.GetLength(), &text, DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::EndPaint(m_hWnd, &ps);
}
