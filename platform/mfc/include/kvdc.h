// CDC: a device context handle (m_hDC for output, m_hAttribDC for queries; the same unless set
// apart). This is the least the views need to paint and print; the drawing calls belong with the
// GDI wrappers.
#pragma once

#include "kvobject.h"

class KVMFC_API CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    CDC();
    // Deletes a DC it made; an attached one is the caller's (Detach it first).
    ~CDC() override;

    BOOL Attach(HDC hDC);
    HDC Detach();
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL IsPrinting() const { return m_bPrinting; }

    HDC m_hDC;
    HDC m_hAttribDC;
    BOOL m_bPrinting;
};
