// CScrollBar: a scroll-bar control (the one WM_HSCROLL/WM_VSCROLL handlers are given; null for a
// window's own scroll bars).
#pragma once

#include "kvwnd.h"

class KVMFC_API CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    CScrollBar() = default;
    // dwStyle takes SBS_HORZ or SBS_VERT.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL);
    BOOL SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
};
