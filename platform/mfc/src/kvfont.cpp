// CFont.
#include "kvafx.h"

// Wraps a GDI font handle: creation goes through Attach, which accepts a handle only while the
// object is empty, and FromHandle returns a per-thread temporary that DeleteTempMap deletes.
IMPLEMENT_DYNAMIC(CFont, CGdiObject)

CGdiObject* kvTempGdiObject(HGDIOBJ hObject, CRuntimeClass* kind, CGdiObject* (*make)());

CFont* PASCAL CFont::FromHandle(HFONT hFont)
{
    return static_cast<CFont*>(
        kvTempGdiObject(hFont, RUNTIME_CLASS(CFont), [] { return static_cast<CGdiObject*>(new CFont); }));
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* lpLogFont)
{
    return lpLogFont && Attach(::CreateFontIndirectW(lpLogFont));
}

int CFont::GetLogFont(LOGFONTW* pLogFont) const
{
    return m_hObject ? ::GetObjectW(m_hObject, sizeof(LOGFONTW), pLogFont) : 0;
}
