// CDC: the handle pair of a device context.
#include "kvafx.h"

IMPLEMENT_DYNAMIC(CDC, CObject)

CDC::CDC() : m_hDC(nullptr), m_hAttribDC(nullptr), m_bPrinting(FALSE)
{
}

CDC::~CDC()
{
    if (m_hDC) ::DeleteDC(Detach());
}

BOOL CDC::Attach(HDC hDC)
{
    if (m_hDC || !hDC) return FALSE;
    m_hDC = m_hAttribDC = hDC;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC hDC = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return hDC;
}
