/*
 * Keeps shared character and paragraph attributes in two pools, together with the screen
 * resolution and one reusable measuring DC. An Intern call applies a format to a copy of an
 * attribute, looks for an equal one in the pool and adds the copy only when there is none. Holders
 * then count their use through AddRef and Release, and the last Release takes the attribute out of
 * its pool and deletes it.
 */
#include "RchGlobalParams.h"

CRchGlobalParams::CRchGlobalParams()
{
    m_measureDC = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    // Without a screen DC both resolutions keep their default of 96.
    if (screen) {
        m_dpiX = GetDeviceCaps(screen, LOGPIXELSX);
        m_dpiY = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
}

CRchGlobalParams::~CRchGlobalParams()
{
    // The pools own their attributes: what is still there is deleted whatever its count.
    for (INT_PTR i = 0; i < m_charPool.GetSize(); i++) delete m_charPool[i];
    for (INT_PTR i = 0; i < m_paraPool.GetSize(); i++) delete m_paraPool[i];
    if (m_measureDC) DeleteDC(m_measureDC);
}

CRchGlobalParams& CRchGlobalParams::Get()
{
    static CRchGlobalParams globals;
    return globals;
}

CRchCharAttr* CRchGlobalParams::FindCharAttr(const CRchCharAttr& attr) const
{
    for (INT_PTR i = m_charPool.GetSize() - 1; i >= 0; i--)
        if (m_charPool[i]->SameFormat(attr)) return m_charPool[i];
    return nullptr;
}

CRchParaAttr* CRchGlobalParams::FindParaAttr(const CRchParaAttr& attr) const
{
    for (INT_PTR i = m_paraPool.GetSize() - 1; i >= 0; i--)
        if (m_paraPool[i]->SameFormat(attr)) return m_paraPool[i];
    return nullptr;
}

namespace {

template <class T>
int releaseFrom(CRchArray<T*>& pool, T* attr, int n)
{
    // A count of 3 released by 2 returns 1 and keeps the attribute; at 0 or below it is deleted,
    // and the caller's pointer must not be used again.
    const int refs = attr->m_refs -= n;
    if (refs > 0) return refs;
    for (INT_PTR i = pool.GetSize() - 1; i >= 0; i--)
        if (pool[i] == attr) {
            pool.RemoveAt(i);
            break;
        }
    delete attr;
    return refs;
}

} // namespace

int CRchGlobalParams::Release(CRchCharAttr* attr, int n) { return releaseFrom(m_charPool, attr, n); }
int CRchGlobalParams::Release(CRchParaAttr* attr, int n) { return releaseFrom(m_paraPool, attr, n); }

CRchCharAttr* CRchGlobalParams::InternCharAttr(const CRchCharAttr& old, const CHARFORMATW& cf, bool uniformLayout)
{
    CRchCharAttr probe(old);
    probe.ApplyCharFormat(cf);
    if (CRchCharAttr* found = FindCharAttr(probe)) return found;
    CRchCharAttr* made = new CRchCharAttr(probe);
    // The copy brings along the count of old, which belongs to other holders; the caller has to
    // AddRef the result.
    made->m_refs = 0;
    AddCharAttr(made);
    if (cf.dwMask & CRchCharAttr::kMeasuredMask) made->Measure(uniformLayout);
    return made;
}

CRchParaAttr* CRchGlobalParams::InternParaAttr(const CRchParaAttr& old, const PARAFORMAT& pf)
{
    CRchParaAttr probe(old);
    probe.ApplyParaFormat(pf);
    if (CRchParaAttr* found = FindParaAttr(probe)) return found;
    CRchParaAttr* made = new CRchParaAttr(probe);
    made->m_refs = 0;
    AddParaAttr(made);
    return made;
}

HDC CRchGlobalParams::TakeMeasureDC(HFONT font, HGDIOBJ& previous)
{
    // After a null return previous is not set and GiveBackMeasureDC must not be called, as it
    // would clear the flag of the holder still measuring.
    if (m_measureDCInUse || !m_measureDC) return nullptr;
    m_measureDCInUse = true;
    previous = font ? SelectObject(m_measureDC, font) : nullptr;
    return m_measureDC;
}

void CRchGlobalParams::GiveBackMeasureDC(HGDIOBJ previous)
{
    if (previous) SelectObject(m_measureDC, previous);
    m_measureDCInUse = false;
}
