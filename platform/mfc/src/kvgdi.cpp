// CPen, CBrush, CBitmap.
#include "kvafx.h"
#include "kvinternal.h"

// Creates pens, brushes and bitmaps and ties each GDI handle to its wrapper object. The Create
// methods check that the object is empty before calling GDI, then pass the new handle to
// takeHandle, which attaches it; from then on the CGdiObject destructor frees it. The FromHandle
// methods instead return per-thread temporaries that do not own their handle.
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)

CGdiObject* kvTempGdiObject(HGDIOBJ hObject, CRuntimeClass* kind, CGdiObject* (*make)());

namespace {

// The lambda captures nothing, so it converts to the plain function pointer that kvTempGdiObject
// expects; it runs only when the thread has no object yet for this handle and kind.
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

// A constructor cannot return FALSE, so a failed creation leaves it as a resource exception.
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

// CBrush

CBrush::CBrush(COLORREF crColor)
{
    createdOrThrow(CreateSolidBrush(crColor));
}

CBrush::CBrush(int nIndex, COLORREF crColor)
{
    createdOrThrow(CreateHatchBrush(nIndex, crColor));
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

// CBitmap

CBitmap* PASCAL CBitmap::FromHandle(HBITMAP hBitmap)
{
    return tempGdiObject<CBitmap>(hBitmap);
}

BOOL CBitmap::LoadMappedBitmap(UINT nIDBitmap, UINT nFlags, LPCOLORMAP lpColorMap, int nMapSize)
{
    // An object that already holds a handle returns FALSE before any bitmap is made.
    return !m_hObject &&
           takeHandle(*this, ::CreateMappedBitmap(AfxGetResourceHandle(), nIDBitmap, nFlags, lpColorMap, nMapSize));
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
{
    return !m_hObject && takeHandle(*this, ::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    // A null pDC gives FALSE; it is tested before m_hDC is read.
    return !m_hObject && pDC && takeHandle(*this, ::CreateCompatibleBitmap(pDC->m_hDC, nWidth, nHeight));
}
