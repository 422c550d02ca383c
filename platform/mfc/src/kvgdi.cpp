// CPen, CBrush, CBitmap, CRgn.
#include "kvafx.h"

IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

CGdiObject* kvTempGdiObject(HGDIOBJ hObject, CRuntimeClass* kind, CGdiObject* (*make)());

namespace {

template <class T>
T* tempGdiObject(HGDIOBJ h)
{
    return static_cast<T*>(kvTempGdiObject(h, RUNTIME_CLASS(T), [] { return static_cast<CGdiObject*>(new T); }));
}

// Takes a new handle over; a handle that cannot be taken (the object holds one already) is freed.
BOOL takeHandle(CGdiObject& object, HGDIOBJ h)
{
    if (!h) return FALSE;
    if (object.Attach(h)) return TRUE;
    ::DeleteObject(h);
    return FALSE;
}

void createdOrThrow(BOOL created)
{
    if (!created) AfxThrowResourceException();
}

} // namespace

// CPen

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor)
{
    createdOrThrow(CreatePen(nPenStyle, nWidth, crColor));
}

CPen* PASCAL CPen::FromHandle(HPEN hPen)
{
    return tempGdiObject<CPen>(hPen);
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
{
    return !m_hObject && takeHandle(*this, ::CreatePen(nPenStyle, nWidth, crColor));
}

BOOL CPen::CreatePenIndirect(LPLOGPEN lpLogPen)
{
    return !m_hObject && lpLogPen && takeHandle(*this, ::CreatePenIndirect(lpLogPen));
}

int CPen::GetLogPen(LOGPEN* pLogPen) const
{
    return m_hObject ? ::GetObjectW(m_hObject, sizeof(LOGPEN), pLogPen) : 0;
}

// CBrush

CBrush::CBrush(COLORREF crColor)
{
    createdOrThrow(CreateSolidBrush(crColor));
}

CBrush::CBrush(int nIndex, COLORREF crColor)
{
    createdOrThrow(CreateHatchBrush(nIndex, crColor));
}

CBrush::CBrush(CBitmap* pBitmap)
{
    createdOrThrow(CreatePatternBrush(pBitmap));
}

CBrush* PASCAL CBrush::FromHandle(HBRUSH hBrush)
{
    return tempGdiObject<CBrush>(hBrush);
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    return !m_hObject && takeHandle(*this, ::CreateSolidBrush(crColor));
}

BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor)
{
    return !m_hObject && takeHandle(*this, ::CreateHatchBrush(nIndex, crColor));
}

BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap)
{
    return !m_hObject && pBitmap && pBitmap->m_hObject && takeHandle(*this, ::CreatePatternBrush(*pBitmap));
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush)
{
    return !m_hObject && lpLogBrush && takeHandle(*this, ::CreateBrushIndirect(lpLogBrush));
}

BOOL CBrush::CreateSysColorBrush(int nIndex)
{
    return !m_hObject && Attach(::GetSysColorBrush(nIndex));
}

int CBrush::GetLogBrush(LOGBRUSH* pLogBrush) const
{
    return m_hObject ? ::GetObjectW(m_hObject, sizeof(LOGBRUSH), pLogBrush) : 0;
}

// CBitmap

CBitmap* PASCAL CBitmap::FromHandle(HBITMAP hBitmap)
{
    return tempGdiObject<CBitmap>(hBitmap);
}

BOOL CBitmap::LoadBitmap(LPCWSTR lpszResourceName)
{
    return !m_hObject && takeHandle(*this, ::LoadBitmapW(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CBitmap::LoadBitmap(UINT nIDResource)
{
    return LoadBitmap(MAKEINTRESOURCEW(nIDResource));
}

BOOL CBitmap::LoadMappedBitmap(UINT nIDBitmap, UINT nFlags, LPCOLORMAP lpColorMap, int nMapSize)
{
    return !m_hObject &&
           takeHandle(*this, ::CreateMappedBitmap(AfxGetResourceHandle(), nIDBitmap, nFlags, lpColorMap, nMapSize));
}

BOOL CBitmap::LoadOEMBitmap(UINT nIDBitmap)
{
    return !m_hObject && takeHandle(*this, ::LoadBitmapW(nullptr, MAKEINTRESOURCEW(nIDBitmap)));
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
{
    return !m_hObject && takeHandle(*this, ::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}

BOOL CBitmap::CreateBitmapIndirect(LPBITMAP lpBitmap)
{
    return !m_hObject && lpBitmap && takeHandle(*this, ::CreateBitmapIndirect(lpBitmap));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return !m_hObject && pDC && takeHandle(*this, ::CreateCompatibleBitmap(pDC->m_hDC, nWidth, nHeight));
}

BOOL CBitmap::CreateDiscardableBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return CreateCompatibleBitmap(pDC, nWidth, nHeight);
}

int CBitmap::GetBitmap(BITMAP* pBitMap) const
{
    return m_hObject ? ::GetObjectW(m_hObject, sizeof(BITMAP), pBitMap) : 0;
}

DWORD CBitmap::GetBitmapBits(DWORD dwCount, LPVOID lpBits) const
{
    return m_hObject ? ::GetBitmapBits(*this, (LONG)dwCount, lpBits) : 0;
}

DWORD CBitmap::SetBitmapBits(DWORD dwCount, const void* lpBits)
{
    return m_hObject ? ::SetBitmapBits(*this, dwCount, lpBits) : 0;
}

CSize CBitmap::GetBitmapDimension() const
{
    SIZE size = {};
    if (m_hObject) ::GetBitmapDimensionEx(*this, &size);
    return size;
}

CSize CBitmap::SetBitmapDimension(int nWidth, int nHeight)
{
    SIZE size = {};
    if (m_hObject) ::SetBitmapDimensionEx(*this, nWidth, nHeight, &size);
    return size;
}

// CRgn

CRgn* PASCAL CRgn::FromHandle(HRGN hRgn)
{
    return tempGdiObject<CRgn>(hRgn);
}

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2)
{
    return !m_hObject && takeHandle(*this, ::CreateRectRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect)
{
    return !m_hObject && lpRect && takeHandle(*this, ::CreateRectRgnIndirect(lpRect));
}

BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2)
{
    return !m_hObject && takeHandle(*this, ::CreateEllipticRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateEllipticRgnIndirect(LPCRECT lpRect)
{
    return !m_hObject && lpRect && takeHandle(*this, ::CreateEllipticRgnIndirect(lpRect));
}

BOOL CRgn::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3)
{
    return !m_hObject && takeHandle(*this, ::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
}

BOOL CRgn::CreatePolygonRgn(LPPOINT lpPoints, int nCount, int nMode)
{
    return !m_hObject && lpPoints && takeHandle(*this, ::CreatePolygonRgn(lpPoints, nCount, nMode));
}

int CRgn::CombineRgn(CRgn* pRgn1, CRgn* pRgn2, int nCombineMode)
{
    if (!m_hObject || !pRgn1) return ERROR;
    return ::CombineRgn(*this, *pRgn1, pRgn2 ? (HRGN)*pRgn2 : nullptr, nCombineMode);
}

int CRgn::CopyRgn(CRgn* pRgnSrc)
{
    return CombineRgn(pRgnSrc, nullptr, RGN_COPY);
}

BOOL CRgn::EqualRgn(CRgn* pRgn) const
{
    return m_hObject && pRgn && pRgn->m_hObject && ::EqualRgn(*this, *pRgn);
}

int CRgn::OffsetRgn(int x, int y)
{
    return m_hObject ? ::OffsetRgn(*this, x, y) : ERROR;
}

int CRgn::OffsetRgn(POINT point)
{
    return OffsetRgn(point.x, point.y);
}

int CRgn::GetRgnBox(LPRECT lpRect) const
{
    return m_hObject ? ::GetRgnBox(*this, lpRect) : ERROR;
}

BOOL CRgn::PtInRegion(int x, int y) const
{
    return m_hObject && ::PtInRegion(*this, x, y);
}

BOOL CRgn::PtInRegion(POINT point) const
{
    return PtInRegion(point.x, point.y);
}

BOOL CRgn::RectInRegion(LPCRECT lpRect) const
{
    return m_hObject && lpRect && ::RectInRegion(*this, lpRect);
}

void CRgn::SetRectRgn(int x1, int y1, int x2, int y2)
{
    if (m_hObject) ::SetRectRgn(*this, x1, y1, x2, y2);
}

void CRgn::SetRectRgn(LPCRECT lpRect)
{
    if (lpRect) SetRectRgn(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}
