// CGdiObject: an object over a GDI handle (font, pen, brush ...). An object owns the handle it
// created or was given with Attach and deletes it at its end; FromHandle gives a temporary object
// for a handle owned elsewhere (kept per thread until DeleteTempMap, never deleting the handle).
#pragma once

#include "kvobject.h"

class KVMFC_API CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override;

    HGDIOBJ m_hObject = nullptr;
    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }

    static CGdiObject* PASCAL FromHandle(HGDIOBJ hObject);
    static void PASCAL DeleteTempMap();

    // Takes a handle over; false when the object already holds one or the handle is null.
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    // Deletes the handle; false when there is none or GDI refuses.
    BOOL DeleteObject();
};
