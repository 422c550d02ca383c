// CDC and the client-area DC.
#include "kvafx.h"
#include "kvinternal.h"
#include <map>

// Wraps GDI device contexts in an object with two handles: m_hDC receives output and m_hAttribDC
// answers queries. Usually both are the same handle, set by Attach, but they can be set apart.
// State changes such as colours, mapping and clipping go to both so that measurements agree with
// the drawing, while drawing calls use m_hDC alone. CDC's destructor deletes the output handle, so
// code that merely borrows a handle must clear or detach it first, as the temporary map and
// CClientDC do.
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CClientDC, CDC)

namespace {

// Holds the wrappers that FromHandle makes for handles it does not own. The map owns the CDC
// objects but not their HDCs.
struct TempDcMap {
    std::map<HDC, CDC*> map;
    ~TempDcMap() { clear(); }
    void clear()
    {
        for (auto& entry : map) {
            // Without this, the delete below would reach ~CDC with a live handle and call DeleteDC
            // on it.
            entry.second->m_hDC = entry.second->m_hAttribDC = nullptr; // owned elsewhere
            delete entry.second;
        }
        map.clear();
    }
};
// One map per thread, so no locking is needed; a thread's wrappers are freed when it ends.
thread_local TempDcMap t_tempDc;

// The two handles, each once: state changes go to both.
template <class F>
void bothDCs(const CDC& dc, F&& f)
{
    // The output DC comes first and the attribute DC second. Callers that store a result in the
    // lambda therefore end up with the attribute DC's value when the handles differ.
    if (dc.m_hDC) f(dc.m_hDC);
    if (dc.m_hAttribDC && dc.m_hAttribDC != dc.m_hDC) f(dc.m_hAttribDC);
}

// Falls back to the output DC when no attribute DC is set.
HDC queryDC(const CDC& dc)
{
    return dc.m_hAttribDC ? dc.m_hAttribDC : dc.m_hDC;
}

} // namespace

CDC::CDC() : m_hDC(nullptr), m_hAttribDC(nullptr), m_bPrinting(FALSE)
{
}

CDC::~CDC()
{
    // Only the output handle is deleted; an attribute handle standing alone or differing from it
    // is just forgotten.
    if (m_hDC) ::DeleteDC(Detach());
}

CDC* PASCAL CDC::FromHandle(HDC hDC)
{
    if (!hDC) return nullptr;
    // The reference points into the map, so a new key starts as null and the assignment below
    // fills the stored slot. Asking again for the same handle returns the same wrapper until
    // DeleteTempMap, after which earlier pointers are invalid.
    CDC*& temp = t_tempDc.map[hDC];
    if (!temp) {
        temp = new CDC;
        temp->m_hDC = temp->m_hAttribDC = hDC;
    }
    return temp;
}

void PASCAL CDC::DeleteTempMap()
{
    t_tempDc.clear();
}

BOOL CDC::Attach(HDC hDC)
{
    // Refuses to replace an output handle already held, which would otherwise be lost. A null
    // handle also fails, so callers can pass on the result of a GDI create call unchecked.
    if (m_hDC || !hDC) return FALSE;
    m_hDC = m_hAttribDC = hDC;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC hDC = m_hDC;
    // Both handles are cleared but only the output one is returned. After this the destructor has
    // nothing to delete.
    m_hDC = m_hAttribDC = nullptr;
    return hDC;
}

void CDC::SetAttribDC(HDC hDC)
{
    m_hAttribDC = hDC;
}

void CDC::SetOutputDC(HDC hDC)
{
    // The previous handle is neither returned nor deleted. The new one is what the destructor will
    // delete unless it is released or detached first.
    m_hDC = hDC;
}

void CDC::ReleaseAttribDC()
{
    m_hAttribDC = nullptr;
}

void CDC::ReleaseOutputDC()
{
    m_hDC = nullptr;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    // Tested before creating, because Attach would refuse the new DC and nobody would then delete
    // it. A null pDC gives a memory DC compatible with the screen.
    if (m_hDC) return FALSE;
    return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr));
}

int CDC::SaveDC()
{
    int saved = 0;
    if (m_hAttribDC) saved = ::SaveDC(m_hAttribDC);
    // With two different DCs the output DC's level is the one returned. RestoreDC applies that
    // single number to both, so their save levels must stay in step.
    if (m_hDC && m_hDC != m_hAttribDC) saved = ::SaveDC(m_hDC);
    return saved;
}

BOOL CDC::RestoreDC(int nSavedDC)
{
    BOOL ok = TRUE;
    // The call stands before "&& ok" so that the second DC is restored even if the first failed.
    bothDCs(*this, [&](HDC h) { ok = ::RestoreDC(h, nSavedDC) && ok; });
    return ok;
}

int CDC::GetDeviceCaps(int nIndex) const
{
    return ::GetDeviceCaps(queryDC(*this), nIndex);
}

// Selection

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject)
{
    HGDIOBJ old = nullptr;
    if (m_hDC) old = ::SelectObject(m_hDC, hObject);
    // With two handles, the attribute DC's previous object is the one returned.
    if (m_hAttribDC && m_hAttribDC != m_hDC) old = ::SelectObject(m_hAttribDC, hObject);
    return old;
}

CPen* CDC::SelectObject(CPen* pPen)
{
    // The result wraps the previously selected pen, which the caller normally selects back before
    // destroying the new one.
    return pPen ? CPen::FromHandle(static_cast<HPEN>(SelectObject(pPen->m_hObject))) : nullptr;
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return pBrush ? CBrush::FromHandle(static_cast<HBRUSH>(SelectObject(pBrush->m_hObject))) : nullptr;
}

CFont* CDC::SelectObject(CFont* pFont)
{
    return pFont ? CFont::FromHandle(static_cast<HFONT>(SelectObject(pFont->m_hObject))) : nullptr;
}

// Calls GDI directly instead of the two-handle overload, also because GDI allows a bitmap to be
// selected into only one DC at a time.
CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    // A bitmap goes into the output DC only: a DC that only answers queries has none.
    return pBitmap && m_hDC ? CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, pBitmap->m_hObject)))
                            : nullptr;
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject)
{
    return pObject ? CGdiObject::FromHandle(SelectObject(pObject->m_hObject)) : nullptr;
}

CGdiObject* CDC::SelectStockObject(int nIndex)
{
    HGDIOBJ stock = ::GetStockObject(nIndex);
    return stock ? CGdiObject::FromHandle(SelectObject(stock)) : nullptr;
}

CPen* CDC::GetCurrentPen() const
{
    return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(queryDC(*this), OBJ_PEN)));
}

CBrush* CDC::GetCurrentBrush() const
{
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(queryDC(*this), OBJ_BRUSH)));
}

// Colours and modes

int CDC::GetMapMode() const { return ::GetMapMode(queryDC(*this)); }

// Each setter answers with the previous value of the attribute DC (the output DC when alone).
#define KV_DC_SET(type, call)                                                                                      \
    type old{};                                                                                                    \
    if (m_hDC && m_hDC != m_hAttribDC) old = call(m_hDC);                                                          \
    if (m_hAttribDC) old = call(m_hAttribDC);                                                                      \
    return old;

// The macro forms the whole body, return included. With no handle set, the result is a zero value.
COLORREF CDC::SetBkColor(COLORREF crColor) { KV_DC_SET(COLORREF, [&](HDC h) { return ::SetBkColor(h, crColor); }) }
int CDC::SetBkMode(int nBkMode) { KV_DC_SET(int, [&](HDC h) { return ::SetBkMode(h, nBkMode); }) }
COLORREF CDC::SetTextColor(COLORREF crColor) { KV_DC_SET(COLORREF, [&](HDC h) { return ::SetTextColor(h, crColor); }) }
// Set the mode before the extents: GDI ignores window and viewport extent changes unless the mode
// is MM_ISOTROPIC or MM_ANISOTROPIC.
int CDC::SetMapMode(int nMapMode) { KV_DC_SET(int, [&](HDC h) { return ::SetMapMode(h, nMapMode); }) }

// Mapping

#define KV_DC_SET_POINT(call)                                                                                      \
    POINT old = {};                                                                                                \
    bothDCs(*this, [&](HDC h) { call; });                                                                          \
    return old;

CSize CDC::GetWindowExt() const { SIZE s = {}; ::GetWindowExtEx(queryDC(*this), &s); return s; }

// Both calls write the same old point, so the attribute DC's previous origin is what remains when
// the handles differ.
CPoint CDC::SetViewportOrg(int x, int y) { KV_DC_SET_POINT(::SetViewportOrgEx(h, x, y, &old)) }
CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight) { KV_DC_SET_POINT(::OffsetViewportOrgEx(h, nWidth, nHeight, &old)) }

#define KV_DC_SET_SIZE(call)                                                                                       \
    SIZE old = {};                                                                                                 \
    bothDCs(*this, [&](HDC h) { call; });                                                                          \
    return old;

CSize CDC::SetViewportExt(int cx, int cy) { KV_DC_SET_SIZE(::SetViewportExtEx(h, cx, cy, &old)) }
CSize CDC::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom)
{
    // Each extent is multiplied by its numerator and divided by its denominator: 3 over 2 turns
    // 200 into 300.
    KV_DC_SET_SIZE(::ScaleViewportExtEx(h, xNum, xDenom, yNum, yDenom, &old))
}
CSize CDC::SetWindowExt(int cx, int cy) { KV_DC_SET_SIZE(::SetWindowExtEx(h, cx, cy, &old)) }
CSize CDC::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom)
{
    KV_DC_SET_SIZE(::ScaleWindowExtEx(h, xNum, xDenom, yNum, yDenom, &old))
}

void CDC::DPtoLP(LPPOINT lpPoints, int nCount) const { ::DPtoLP(queryDC(*this), lpPoints, nCount); }
// A RECT is laid out as two POINTs, left/top then right/bottom, so it converts as an array of two.
// In mapping modes where y grows upwards, top may come out greater than bottom.
void CDC::DPtoLP(LPRECT lpRect) const { ::DPtoLP(queryDC(*this), reinterpret_cast<LPPOINT>(lpRect), 2); }
void CDC::LPtoDP(LPRECT lpRect) const { ::LPtoDP(queryDC(*this), reinterpret_cast<LPPOINT>(lpRect), 2); }

// A size is the distance between two mapped points, so the origins drop out.
void CDC::DPtoLP(LPSIZE lpSize) const
{
    // For example, with two device units per logical unit and a viewport origin of 10, a width of
    // 50 maps 0 to -5 and 50 to 20, giving 25. Signs are kept, so cy turns negative where y grows
    // upwards.
    POINT points[2] = {{0, 0}, {lpSize->cx, lpSize->cy}};
    DPtoLP(points, 2);
    lpSize->cx = points[1].x - points[0].x;
    lpSize->cy = points[1].y - points[0].y;
}

// Clipping

int CDC::GetClipBox(LPRECT lpRect) const { return ::GetClipBox(m_hDC, lpRect); }
BOOL CDC::PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
BOOL CDC::RectVisible(LPCRECT lpRect) const { return ::RectVisible(m_hDC, lpRect); }

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2)
{
    // Remains the answer when there is no handle; otherwise the last DC clipped, the attribute DC
    // if separate, decides the region kind.
    int kind = ERROR;
    bothDCs(*this, [&](HDC h) { kind = ::IntersectClipRect(h, x1, y1, x2, y2); });
    return kind;
}

// Lines and shapes

CPoint CDC::GetCurrentPosition() const
{
    POINT p = {};
    ::GetCurrentPositionEx(queryDC(*this), &p);
    return p;
}

CPoint CDC::MoveTo(int x, int y) { KV_DC_SET_POINT(::MoveToEx(h, x, y, &old)) }

BOOL CDC::LineTo(int x, int y)
{
    // The current position moves in the attribute DC as well, so that queries follow the drawing.
    if (m_hAttribDC && m_hAttribDC != m_hDC) ::MoveToEx(m_hAttribDC, x, y, nullptr);
    // Success is judged by the output DC alone.
    return ::LineTo(m_hDC, x, y);
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
BOOL CDC::Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }

// Areas

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) { ::FillRect(m_hDC, lpRect, *pBrush); }

// An opaque text call with no characters paints just the background, so no brush has to be
// created. The output DC's background colour remains clr afterwards.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    ::SetBkColor(m_hDC, clr);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    // Right and bottom are exclusive, so exactly cx by cy units are covered.
    RECT r = {x, y, x + cx, y + cy};
    FillSolidRect(&r, clr);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, clrTopLeft, clrBottomRight);
}

// Draws a frame one unit thick from four filled strips. The first two stop one short, so the
// top-right and bottom-left corners take clrBottomRight: for a 10 by 10 frame at 0,0 the top strip
// covers x 0 to 8 and the right one fills x 9 over the full height.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, clrBottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, clrBottomRight);
}

// Drawn by XOR, so a second call with the same rectangle erases it.
void CDC::DrawFocusRect(LPCRECT lpRect) { ::DrawFocusRect(m_hDC, lpRect); }

// Pixels and bitmaps

COLORREF CDC::GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

// Text

BOOL CDC::TextOut(int x, int y, LPCWSTR lpszString, int nCount) { return ::TextOutW(m_hDC, x, y, lpszString, nCount); }
BOOL CDC::TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }

BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCWSTR lpszString, UINT nCount, LPINT lpDxWidths)
{
    return ::ExtTextOutW(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
}

BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths)
{
    return ExtTextOut(x, y, nOptions, lpRect, str, (UINT)str.GetLength(), lpDxWidths);
}

CSize CDC::TabbedTextOut(int x, int y, LPCWSTR lpszString, int nCount, int nTabPositions, LPINT lpnTabStopPositions,
                         int nTabOrigin)
{
    LONG extent = ::TabbedTextOutW(m_hDC, x, y, lpszString, nCount, nTabPositions, lpnTabStopPositions, nTabOrigin);
    // The extent packs the width in the low word and the height in the high word: 0x00100040 means
    // 64 wide and 16 high.
    return CSize(LOWORD(extent), HIWORD(extent));
}

int CDC::DrawText(LPCWSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat)
{
    // A count of -1 means the text is null-terminated. With DT_CALCRECT nothing is drawn and
    // lpRect is resized to fit the text instead.
    return ::DrawTextW(m_hDC, lpszString, nCount, lpRect, nFormat);
}

int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat)
{
    return DrawText(str, str.GetLength(), lpRect, nFormat);
}

// The text is not const because DT_MODIFYSTRING lets Windows write the shortened text back into
// the buffer.
int CDC::DrawTextEx(LPWSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat, LPDRAWTEXTPARAMS lpDTParams)
{
    return ::DrawTextExW(m_hDC, lpszString, nCount, lpRect, nFormat, lpDTParams);
}

namespace {

CSize textExtent(HDC h, LPCWSTR s, int n)
{
    SIZE size = {};
    // GetTextExtentPoint32W needs a real count, so a negative one is replaced by the string's
    // length, or by 0 for a null string.
    if (n < 0) n = s ? (int)wcslen(s) : 0;
    ::GetTextExtentPoint32W(h, s, n, &size);
    return size;
}

} // namespace

CSize CDC::GetTextExtent(LPCWSTR lpszString, int nCount) const { return textExtent(queryDC(*this), lpszString, nCount); }
CSize CDC::GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }

BOOL CDC::GetTextMetrics(LPTEXTMETRICW lpMetrics) const { return ::GetTextMetricsW(queryDC(*this), lpMetrics); }

// Printing

// The client-area DC takes the window's DC as both handles and gives it back at the end (Detach
// first, so that CDC's destructor deletes nothing).

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr)
{
    // A null window gives the DC of the whole screen. If GetDC fails, Attach rejects the null
    // handle and the exception leaves nothing to release.
    if (!Attach(::GetDC(m_hWnd))) AfxThrowResourceException();
}

// Must run on the thread that constructed the object, because ReleaseDC has to be called from the
// thread that called GetDC.
CClientDC::~CClientDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}
