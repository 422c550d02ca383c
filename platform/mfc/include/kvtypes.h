// CPoint, CSize, CRect: the Windows POINT, SIZE and RECT with arithmetic. Each derives from its
// Windows structure and adds no data, so a pointer to one serves wherever the structure is taken.
// A rectangle is left/top inclusive and right/bottom exclusive, as GDI draws it.
#pragma once

#include <windows.h>
#include <utility>

// Value types for integer geometry, written inline so that the header needs no source file of its
// own. The arithmetic funnels into a few primitives: point moves go through Offset, rectangle
// moves through OffsetRect, and growing or shrinking through the four-sided InflateRect. Compound
// operators change the object in place, while the binary ones return a new value. Rectangles are
// stored exactly as given, so sides may be crossed until NormalizeRect is called. The two names
// are declared ahead because CPoint returns both types before either is defined.
class CSize;
class CRect;

class CPoint : public tagPOINT {
public:
    CPoint() noexcept { x = y = 0; }
    CPoint(int initX, int initY) noexcept { x = initX, y = initY; }
    CPoint(POINT initPt) noexcept { x = initPt.x, y = initPt.y; }
    CPoint(SIZE initSize) noexcept { x = initSize.cx, y = initSize.cy; }
    // The point packed into a message's lParam (signed 16-bit halves).
    explicit CPoint(LPARAM dwPoint) noexcept
    {
        // The cast to short restores the sign: a low word of 0xFFF6 becomes -10, where the bare
        // word would give 65526. Negative coordinates do occur, for instance on a monitor to the
        // left of the primary one.
        x = (short)LOWORD(dwPoint);
        y = (short)HIWORD(dwPoint);
    }

    void Offset(int xOffset, int yOffset) noexcept { x += xOffset, y += yOffset; }
    void Offset(POINT point) noexcept { Offset(point.x, point.y); }
    void Offset(SIZE size) noexcept { Offset(size.cx, size.cy); }
    void SetPoint(int X, int Y) noexcept { x = X, y = Y; }

    bool operator==(POINT point) const noexcept { return x == point.x && y == point.y; }
    bool operator!=(POINT point) const noexcept { return !(*this == point); }
    void operator+=(SIZE size) noexcept { Offset(size); }
    void operator-=(SIZE size) noexcept { Offset(-size.cx, -size.cy); }
    void operator+=(POINT point) noexcept { Offset(point); }
    void operator-=(POINT point) noexcept { Offset(-point.x, -point.y); }
    CPoint operator+(SIZE size) const noexcept { return CPoint(x + size.cx, y + size.cy); }
    CPoint operator-(SIZE size) const noexcept { return CPoint(x - size.cx, y - size.cy); }
    CPoint operator-() const noexcept { return CPoint(-x, -y); }
    CPoint operator+(POINT point) const noexcept { return CPoint(x + point.x, y + point.y); }
    // Only declared here, since CSize and CRect are still incomplete; the bodies follow CRect.
    inline CSize operator-(POINT point) const noexcept;
    inline CRect operator+(const RECT* lpRect) const noexcept;
    inline CRect operator-(const RECT* lpRect) const noexcept;
};

class CSize : public tagSIZE {
public:
    CSize() noexcept { cx = cy = 0; }
    CSize(int initCX, int initCY) noexcept { cx = initCX, cy = initCY; }
    CSize(SIZE initSize) noexcept { cx = initSize.cx, cy = initSize.cy; }
    CSize(POINT initPt) noexcept { cx = initPt.x, cy = initPt.y; }
    // Low word: width, high word: height.
    explicit CSize(DWORD dwSize) noexcept
    {
        // Each half is sign-extended, so a word of 0xFFFF gives -1, not 65535.
        cx = (short)LOWORD(dwSize);
        cy = (short)HIWORD(dwSize);
    }

    void SetSize(int CX, int CY) noexcept { cx = CX, cy = CY; }
    bool operator==(SIZE size) const noexcept { return cx == size.cx && cy == size.cy; }
    bool operator!=(SIZE size) const noexcept { return !(*this == size); }
    void operator+=(SIZE size) noexcept { cx += size.cx, cy += size.cy; }
    void operator-=(SIZE size) noexcept { cx -= size.cx, cy -= size.cy; }
    CSize operator+(SIZE size) const noexcept { return CSize(cx + size.cx, cy + size.cy); }
    CSize operator-(SIZE size) const noexcept { return CSize(cx - size.cx, cy - size.cy); }
    CSize operator-() const noexcept { return CSize(-cx, -cy); }
    CPoint operator+(POINT point) const noexcept { return CPoint(cx + point.x, cy + point.y); }
    // The point is taken from the size, component by component: (10, 10) minus (3, 4) gives (7,
    // 6).
    CPoint operator-(POINT point) const noexcept { return CPoint(cx - point.x, cy - point.y); }
};

class CRect : public tagRECT {
public:
    CRect() noexcept { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) noexcept { SetRect(l, t, r, b); }
    CRect(const RECT& srcRect) noexcept { CopyRect(&srcRect); }
    // The pointer is read at once and must not be null.
    CRect(LPCRECT lpSrcRect) noexcept { CopyRect(lpSrcRect); }
    // Right and bottom are the first coordinates outside: point (10, 20) with size 30 by 40 gives
    // (10, 20, 40, 60).
    CRect(POINT point, SIZE size) noexcept { SetRect(point.x, point.y, point.x + size.cx, point.y + size.cy); }
    CRect(POINT topLeft, POINT bottomRight) noexcept { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }

    // Negative when the sides are crossed: left 50 and right 20 give -30.
    int Width() const noexcept { return right - left; }
    int Height() const noexcept { return bottom - top; }
    CSize Size() const noexcept { return CSize(Width(), Height()); }
    // A RECT starts with left and top, laid out like the x and y of a point. The result refers to
    // the rectangle itself, so writing through it moves that corner alone and changes the size.
    CPoint& TopLeft() noexcept { return *reinterpret_cast<CPoint*>(this); }
    // Stepping on by one CPoint skips left and top and lands on right and bottom. This holds only
    // while CPoint adds no data to POINT.
    CPoint& BottomRight() noexcept { return *(reinterpret_cast<CPoint*>(this) + 1); }
    const CPoint& TopLeft() const noexcept { return *reinterpret_cast<const CPoint*>(this); }
    const CPoint& BottomRight() const noexcept { return *(reinterpret_cast<const CPoint*>(this) + 1); }
    // Integer division drops the fraction towards zero: sides 0 and 5 give 2, sides -5 and 0 give
    // -2.
    CPoint CenterPoint() const noexcept { return CPoint((left + right) / 2, (top + bottom) / 2); }

    operator LPRECT() noexcept { return this; }
    operator LPCRECT() const noexcept { return this; }

    // Empty: no area (a width or height of zero or less). Null: all four coordinates zero.
    BOOL IsRectEmpty() const noexcept { return Width() <= 0 || Height() <= 0; }
    // Stricter than empty: (5, 5, 5, 5) is empty but not null.
    BOOL IsRectNull() const noexcept { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    BOOL PtInRect(POINT point) const noexcept
    {
        // With sides 0 and 10, 9 is inside and 10 is not, so rectangles that share an edge never
        // both claim a point. A rectangle with crossed sides contains no point.
        return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
    }

    void SetRect(int x1, int y1, int x2, int y2) noexcept { left = x1, top = y1, right = x2, bottom = y2; }
    void SetRect(POINT topLeft, POINT bottomRight) noexcept { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }
    void SetRectEmpty() noexcept { SetRect(0, 0, 0, 0); }
    void CopyRect(LPCRECT lpSrcRect) noexcept { SetRect(lpSrcRect->left, lpSrcRect->top, lpSrcRect->right, lpSrcRect->bottom); }
    BOOL EqualRect(LPCRECT lpRect) const noexcept
    {
        return left == lpRect->left && top == lpRect->top && right == lpRect->right && bottom == lpRect->bottom;
    }

    // Each side moves by the amount, so the width grows by twice x: (10, 10, 20, 20) inflated by 2
    // is (8, 8, 22, 22).
    void InflateRect(int x, int y) noexcept { InflateRect(x, y, x, y); }
    void InflateRect(SIZE size) noexcept { InflateRect(size.cx, size.cy); }
    // The four members are amounts for the matching sides here, not coordinates.
    void InflateRect(LPCRECT lpRect) noexcept { InflateRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    void InflateRect(int l, int t, int r, int b) noexcept { left -= l, top -= t, right += r, bottom += b; }
    // Nothing stops the sides from crossing: a width of 10 deflated by 6 becomes -2.
    void DeflateRect(int x, int y) noexcept { InflateRect(-x, -y); }
    void DeflateRect(SIZE size) noexcept { InflateRect(-size.cx, -size.cy); }
    void DeflateRect(LPCRECT lpRect) noexcept { DeflateRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    void DeflateRect(int l, int t, int r, int b) noexcept { InflateRect(-l, -t, -r, -b); }
    void OffsetRect(int x, int y) noexcept { left += x, right += x, top += y, bottom += y; }
    void OffsetRect(POINT point) noexcept { OffsetRect(point.x, point.y); }
    void OffsetRect(SIZE size) noexcept { OffsetRect(size.cx, size.cy); }
    // Right must be changed first, because the distance is measured from the old left. Moving
    // 10..30 to 15 adds 5 to right and gives 15..35; with left set first, the distance would be 0.
    void MoveToX(int x) noexcept { right += x - left, left = x; }
    void MoveToY(int y) noexcept { bottom += y - top, top = y; }
    void MoveToXY(int x, int y) noexcept { MoveToX(x), MoveToY(y); }
    void MoveToXY(POINT point) noexcept { MoveToXY(point.x, point.y); }
    // Swaps the sides that are the wrong way round.
    void NormalizeRect() noexcept
    {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }

    // As the Windows functions: an empty result is the null rectangle, and the answer says
    // whether it has an area.
    BOOL IntersectRect(LPCRECT lpRect1, LPCRECT lpRect2) noexcept { return ::IntersectRect(this, lpRect1, lpRect2); }
    BOOL UnionRect(LPCRECT lpRect1, LPCRECT lpRect2) noexcept { return ::UnionRect(this, lpRect1, lpRect2); }
    // The result has to be a single rectangle, so a part is cut off only when the second one spans
    // the first fully in one direction. (0, 0, 100, 100) less (50, 0, 100, 100) leaves (0, 0, 50,
    // 100), but less (50, 50, 100, 100) it stays whole.
    BOOL SubtractRect(LPCRECT lpRectSrc1, LPCRECT lpRectSrc2) noexcept { return ::SubtractRect(this, lpRectSrc1, lpRectSrc2); }

    CRect& operator=(const RECT& srcRect) noexcept
    {
        CopyRect(&srcRect);
        return *this;
    }
    // Compares coordinates, not areas, so two empty rectangles at different places are unequal.
    bool operator==(const RECT& rect) const noexcept { return EqualRect(&rect); }
    bool operator!=(const RECT& rect) const noexcept { return !EqualRect(&rect); }
    void operator+=(POINT point) noexcept { OffsetRect(point); }
    void operator+=(SIZE size) noexcept { OffsetRect(size); }
    // A rectangle operand inflates side by side, unlike a point or size operand, which moves the
    // whole rectangle.
    void operator+=(LPCRECT lpRect) noexcept { InflateRect(lpRect); }
    void operator-=(POINT point) noexcept { OffsetRect(-point.x, -point.y); }
    void operator-=(SIZE size) noexcept { OffsetRect(-size.cx, -size.cy); }
    void operator-=(LPCRECT lpRect) noexcept { DeflateRect(lpRect); }
    // This rectangle is both a source and the destination. The answer is dropped, so a caller who
    // needs to know whether anything is left asks IsRectEmpty.
    void operator&=(const RECT& rect) noexcept { IntersectRect(this, &rect); }
    void operator|=(const RECT& rect) noexcept { UnionRect(this, &rect); }
    CRect operator+(POINT pt) const noexcept { CRect r(*this); r.OffsetRect(pt); return r; }
    CRect operator-(POINT pt) const noexcept { CRect r(*this); r.OffsetRect(-pt.x, -pt.y); return r; }
    CRect operator+(SIZE size) const noexcept { CRect r(*this); r.OffsetRect(size); return r; }
    CRect operator-(SIZE size) const noexcept { CRect r(*this); r.OffsetRect(-size.cx, -size.cy); return r; }
    CRect operator+(LPCRECT lpRect) const noexcept { CRect r(*this); r.InflateRect(lpRect); return r; }
    CRect operator-(LPCRECT lpRect) const noexcept { CRect r(*this); r.DeflateRect(lpRect); return r; }
    CRect operator&(const RECT& rect2) const noexcept { CRect r; r.IntersectRect(this, &rect2); return r; }
    CRect operator|(const RECT& rect2) const noexcept { CRect r; r.UnionRect(this, &rect2); return r; }
};

inline CSize CPoint::operator-(POINT point) const noexcept
{
    return CSize(x - point.x, y - point.y);
}
inline CRect CPoint::operator+(const RECT* lpRect) const noexcept
{
    // Copies the rectangle and moves the copy by this point, leaving the source alone: (5, 5) with
    // (0, 0, 10, 10) gives (5, 5, 15, 15).
    return CRect(lpRect) + *this;
}
inline CRect CPoint::operator-(const RECT* lpRect) const noexcept
{
    // Despite the operand order, the rectangle is what moves, by the negated point: (5, 5) with
    // (10, 10, 20, 20) gives (5, 5, 15, 15).
    return CRect(lpRect) - *this;
}
