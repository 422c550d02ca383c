// Drawing helpers shared by the bars (private to the framework DLL): colours from the system
// palette and the stock GUI font, so that the bars create no GDI objects that could outlive them.
#pragma once

#include <windows.h>

class CDockingManager;

namespace kvpane {

// Lays the manager's frame out again: through the frame's RecalcLayout when it is a frame (which
// also places what the frame keeps beside the bars, such as the document tabs), else the manager's
// own layout.
void layOut(CDockingManager* manager);

inline HFONT guiFont()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

inline void fill(HDC hdc, const RECT& rc, COLORREF colour)
{
    COLORREF old = SetBkColor(hdc, colour);
    ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    SetBkColor(hdc, old);
}

inline void frame(HDC hdc, const RECT& rc, COLORREF colour)
{
    fill(hdc, RECT{rc.left, rc.top, rc.right, rc.top + 1}, colour);
    fill(hdc, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, colour);
    fill(hdc, RECT{rc.left, rc.top, rc.left + 1, rc.bottom}, colour);
    fill(hdc, RECT{rc.right - 1, rc.top, rc.right, rc.bottom}, colour);
}

inline void text(HDC hdc, const wchar_t* s, RECT rc, COLORREF colour, UINT format)
{
    HGDIOBJ oldFont = SelectObject(hdc, guiFont());
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(hdc, colour);
    DrawTextW(hdc, s, -1, &rc, format | DT_NOPREFIX);
    SetTextColor(hdc, oldColour);
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
}

// Width and height of a text in the GUI font.
inline SIZE textSize(const wchar_t* s)
{
    SIZE size = {0, 0};
    HDC hdc = GetDC(nullptr);
    HGDIOBJ oldFont = SelectObject(hdc, guiFont());
    RECT rc = {0, 0, 0, 0};
    DrawTextW(hdc, s, -1, &rc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(hdc, oldFont);
    ReleaseDC(nullptr, hdc);
    size.cx = rc.right;
    size.cy = rc.bottom;
    return size;
}

inline int lineHeight()
{
    static int height = textSize(L"Ag").cy;
    return height;
}

// Paints through an off-screen bitmap so that bars do not flicker while the frame is resized.
template <class Paint>
void buffered(HWND hWnd, HDC target, Paint paint)
{
    RECT rc;
    GetClientRect(hWnd, &rc);
    if (rc.right <= 0 || rc.bottom <= 0) return;
    HDC mem = CreateCompatibleDC(target);
    HBITMAP bmp = CreateCompatibleBitmap(target, rc.right, rc.bottom);
    HGDIOBJ old = SelectObject(mem, bmp);
    paint(mem, rc);
    BitBlt(target, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

// Runs a WM_PAINT through buffered().
template <class Paint>
void onPaint(HWND hWnd, Paint paint)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    buffered(hWnd, hdc, paint);
    EndPaint(hWnd, &ps);
}

inline bool inside(const RECT& rc, LPARAM lParam)
{
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    return PtInRect(&rc, pt) != FALSE;
}

} // namespace kvpane
