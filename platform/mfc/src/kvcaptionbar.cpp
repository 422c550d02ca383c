// CMFCCaptionBar: image, text and button of the banner, laid out and drawn by the bar.
#include "kvafx.h"
#include "kvpanedraw.h"
#include <algorithm>
#include <commctrl.h>

// The bar is a child window registered at the top of its frame that shows a picture, a button and
// a line of text and turns a click into a WM_COMMAND for its parent. The setters store what they
// are given and, once a window exists, ask for a repaint. No boxes are kept: layout() works them
// out from the current contents and client size, and painting, hit testing and the tool tip's area
// all read that one result, so they agree. The bar owns its bitmap and deletes it when it is
// replaced or when the bar goes.
IMPLEMENT_DYNAMIC(CMFCCaptionBar, CBasePane)

namespace {

const int kMargin = 6;

// A null or unreadable handle counts as 0 by 0, so CalcThickness can ask without checking for a
// picture.
SIZE bitmapSize(HBITMAP hBitmap)
{
    BITMAP bm = {};
    if (!hBitmap || !GetObjectW(hBitmap, sizeof bm, &bm)) return SIZE{0, 0};
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// Places a box of width w in the free span [left, right) by its alignment; the span shrinks.
RECT take(RECT& span, int w, CMFCCaptionBar::BarElementAlignment align)
{
    RECT box = span;
    // A box wider than the free span is cut to it. With span 6..294 and w 100, right alignment
    // gives the box 194..294 and leaves 6..188; left alignment gives 6..106 and leaves 112..294.
    w = std::min<int>(w, span.right - span.left);
    if (align == CMFCCaptionBar::ALIGN_RIGHT) {
        box.left = span.right - w;
        span.right = box.left - kMargin;
    } else if (align == CMFCCaptionBar::ALIGN_CENTER) {
        // With span 6..294 and w 100 the box is 100..200. The span itself stays whole here, since
        // neither of its ends was used up.
        box.left = span.left + (span.right - span.left - w) / 2;
    } else {
        box.left = span.left;
        span.left = box.left + w + kMargin;
    }
    box.right = box.left + w;
    return box;
}

} // namespace

CMFCCaptionBar::CMFCCaptionBar()
    : m_nHeight(-1), m_textAlign(ALIGN_RIGHT), m_uiBtnID(0), m_btnAlign(ALIGN_LEFT), m_bBtnDropDown(FALSE),
      m_bBtnPressed(FALSE), m_hBitmap(nullptr), m_clrTransparent((COLORREF)-1), m_bmpAlign(ALIGN_RIGHT),
      m_hToolTip(nullptr)
{
}

CMFCCaptionBar::~CMFCCaptionBar()
{
    if (m_hBitmap) DeleteObject(m_hBitmap);
}

// Needs a parent that already has a window. A height of zero or less means that CalcThickness
// works the thickness out from the font and the picture. The last argument is ignored.
BOOL CMFCCaptionBar::Create(DWORD dwStyle, CWnd* pParentWnd, UINT uID, int nHeight, BOOL)
{
    if (!pParentWnd || !pParentWnd->GetSafeHwnd()) return FALSE;
    m_nHeight = nHeight;
    // Four style bits are taken from the caller; the rest are dropped, and WS_CHILD is added in
    // every case.
    DWORD wndStyle = (dwStyle & (WS_VISIBLE | WS_DISABLED | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)) | WS_CHILD;
    if (!CreateEx(0, nullptr, nullptr, wndStyle, 0, 0, 0, 0, pParentWnd->m_hWnd, reinterpret_cast<HMENU>((UINT_PTR)uID)))
        return FALSE;
    RegisterWithFrame(CBRS_ALIGN_TOP);
    return TRUE;
}

void CMFCCaptionBar::SetButton(LPCWSTR lpszLabel, UINT uiCmdUI, BarElementAlignment btnAlignment, BOOL bHasDropDownArrow)
{
    // An empty label means no button: layout, GetButtonRect and paint all test this string. A null
    // pointer is stored as empty.
    m_strBtnText = lpszLabel ? lpszLabel : L"";
    // With the id 0 the button is still drawn, but WM_LBUTTONDOWN ignores clicks on it.
    m_uiBtnID = uiCmdUI;
    m_btnAlign = btnAlignment;
    m_bBtnDropDown = bHasDropDownArrow;
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CMFCCaptionBar::SetButtonToolTip(LPCWSTR lpszToolTip, LPCWSTR lpszDescription)
{
    m_strBtnToolTip = lpszToolTip ? lpszToolTip : L"";
    if (lpszDescription && *lpszDescription) m_strBtnToolTip += CString(L"\n") + lpszDescription;
    if (!m_hWnd) return;
    // The tip window is made on the first call that finds the bar's window; later calls only move
    // its tool and change the text.
    if (!m_hToolTip) {
        m_hToolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                     m_hWnd, nullptr, nullptr, nullptr);
        TTTOOLINFOW ti = {};
        ti.cbSize = sizeof ti;
        // TTF_SUBCLASS lets the tip watch the bar's mouse messages itself, so WindowProc does not
        // relay them.
        ti.uFlags = TTF_SUBCLASS;
        ti.hwnd = m_hWnd;
        ti.uId = 1;
        ti.lpszText = const_cast<LPWSTR>(m_strBtnToolTip.GetString());
        ::SendMessageW(m_hToolTip, TTM_ADDTOOLW, 0, (LPARAM)&ti);
    }
    RECT button;
    GetButtonRect(&button);
    TTTOOLINFOW ti = {};
    ti.cbSize = sizeof ti;
    ti.hwnd = m_hWnd;
    // The window and the id 1 together name the tool, so they must match the pair used when it was
    // added.
    ti.uId = 1;
    ti.rect = button;
    ti.lpszText = const_cast<LPWSTR>(m_strBtnToolTip.GetString());
    ::SendMessageW(m_hToolTip, TTM_NEWTOOLRECTW, 0, (LPARAM)&ti);
    ::SendMessageW(m_hToolTip, TTM_UPDATETIPTEXTW, 0, (LPARAM)&ti);
}

void CMFCCaptionBar::SetText(const CString& strText, BarElementAlignment textAlignment)
{
    m_strText = strText;
    m_textAlign = textAlignment;
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

BOOL CMFCCaptionBar::SetBitmap(UINT uiBmpResID, COLORREF clrTransparent, BOOL bStretch, BarElementAlignment bmpAlignment)
{
    HBITMAP bmp = static_cast<HBITMAP>(
        LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(uiBmpResID), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    // A failed load returns before anything is touched, so the earlier picture stays.
    if (!bmp) return FALSE;
    return SetBitmap(bmp, clrTransparent, bStretch, bmpAlignment);
}

BOOL CMFCCaptionBar::SetBitmap(HBITMAP hBitmap, COLORREF clrTransparent, BOOL, BarElementAlignment bmpAlignment)
{
    if (!hBitmap) return FALSE;
    // Setting the same handle again must not delete it, or the bar would go on drawing a dead
    // bitmap.
    if (m_hBitmap && m_hBitmap != hBitmap) DeleteObject(m_hBitmap);
    m_hBitmap = hBitmap;
    m_clrTransparent = clrTransparent;
    m_bmpAlign = bmpAlignment;
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return TRUE;
}

// Picture, button and text are placed in that order, each in what the earlier ones left. In a
// client 300 wide the span is 6..294. A picture 32 wide on the right gets 262..294, a plain button
// with a label 60 wide on the left gets 6..82, and the text has 88..256 to align in.
CMFCCaptionBar::Layout CMFCCaptionBar::layout() const
{
    RECT rc = {0, 0, 0, 0};
    if (m_hWnd) GetClientRect(&rc);
    RECT span = {rc.left + kMargin, rc.top, rc.right - kMargin, rc.bottom};
    Layout out = {};
    if (m_hBitmap) out.image = take(span, bitmapSize(m_hBitmap).cx, m_bmpAlign);
    if (!m_strBtnText.IsEmpty()) {
        // 16 is the padding round the label and 12 the strip for the arrow; paint cuts the same 12
        // off the label, so the two must change together.
        out.button = take(span, kvpane::textSize(m_strBtnText).cx + 16 + (m_bBtnDropDown ? 12 : 0), m_btnAlign);
        int h = kvpane::lineHeight() + 8;
        // The button is centred in the bar's height: with a bar of 32 and a line of 16, h is 24
        // and the button runs from 4 to 28.
        out.button.top = rc.top + (rc.bottom - rc.top - h) / 2;
        out.button.bottom = out.button.top + h;
    }
    if (!m_strText.IsEmpty()) out.text = take(span, kvpane::textSize(m_strText).cx, m_textAlign);
    return out;
}

void CMFCCaptionBar::GetButtonRect(LPRECT lpRect) const
{
    *lpRect = m_strBtnText.IsEmpty() ? RECT{0, 0, 0, 0} : layout().button;
}

void CMFCCaptionBar::paint(HDC hdc)
{
    RECT rc;
    GetClientRect(&rc);
    kvpane::fill(hdc, rc, GetSysColor(COLOR_INFOBK));
    kvpane::fill(hdc, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, GetSysColor(COLOR_BTNSHADOW));
    Layout parts = layout();
    if (m_hBitmap) {
        SIZE size = bitmapSize(m_hBitmap);
        HDC mem = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(mem, m_hBitmap);
        int y = (rc.bottom - size.cy) / 2;
        // The colour value -1 stands for no transparency, so the bitmap is copied as it is.
        if (m_clrTransparent == (COLORREF)-1)
            BitBlt(hdc, parts.image.left, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
        else
            TransparentBlt(hdc, parts.image.left, y, size.cx, size.cy, mem, 0, 0, size.cx, size.cy, m_clrTransparent);
        // The bitmap must leave the memory DC before it can be deleted or selected elsewhere.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    if (!m_strText.IsEmpty())
        kvpane::text(hdc, m_strText, parts.text, GetSysColor(COLOR_INFOTEXT), DT_SINGLELINE | DT_VCENTER);
    if (!m_strBtnText.IsEmpty()) {
        kvpane::fill(hdc, parts.button, GetSysColor(m_bBtnPressed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
        kvpane::frame(hdc, parts.button, GetSysColor(COLOR_BTNSHADOW));
        RECT label = parts.button;
        if (m_bBtnDropDown) label.right -= 12;
        kvpane::text(hdc, m_strBtnText, label, GetSysColor(COLOR_BTNTEXT), DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        if (m_bBtnDropDown) {
            RECT arrow = {label.right, parts.button.top, parts.button.right - 2, parts.button.bottom};
            kvpane::text(hdc, L"\x25BE", arrow, GetSysColor(COLOR_BTNTEXT), DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
    }
}

int CMFCCaptionBar::CalcThickness(int) const
{
    // A positive fixed height wins. Otherwise the taller need decides: a line of 16 and a picture
    // of 48 give max(32, 56) = 56.
    if (m_nHeight > 0) return m_nHeight;
    int h = kvpane::lineHeight() + 16;
    return std::max<int>(h, bitmapSize(m_hBitmap).cy + 8);
}

LRESULT CMFCCaptionBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The picture stands beside the button and points at it: a click on either is the button's.
    auto onButton = [this](LPARAM point) {
        const Layout parts = layout();
        return kvpane::inside(parts.button, point) || (m_hBitmap && kvpane::inside(parts.image, point));
    };
    switch (message) {
    case WM_ERASEBKGND:
        // paint fills the whole client area, so erasing first would only add flicker.
        return TRUE;
    case WM_PAINT:
        kvpane::onPaint(m_hWnd, [this](HDC hdc, const RECT&) { paint(hdc); });
        return 0;
    case WM_SIZE:
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        // Resizing moves a centred or right-aligned button, so the tool's rectangle is set again.
        if (m_hToolTip) SetButtonToolTip(m_strBtnToolTip);
        break;
    case WM_LBUTTONDOWN:
        if (m_uiBtnID && onButton(lParam)) {
            // The capture brings the button-up message here even when the mouse has left the bar;
            // a release off the button then cancels the click.
            m_bBtnPressed = TRUE;
            ::SetCapture(m_hWnd);
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_bBtnPressed) {
            m_bBtnPressed = FALSE;
            ::ReleaseCapture();
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
            // Released over the button: the command goes to the frame like a menu command.
            if (onButton(lParam))
                ::PostMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(m_uiBtnID, 0), 0);
        }
        return 0;
    }
    return CBasePane::WindowProc(message, wParam, lParam);
}
