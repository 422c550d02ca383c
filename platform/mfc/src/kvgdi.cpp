// CPen, CBrush, CBitmap.
#include "kvafx.h"

IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)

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
