// CGdiObject: ownership of a GDI handle and the per-thread temporary objects.
#include "kvafx.h"
#include <map>
#include <utility>

IMPLEMENT_DYNAMIC(CGdiObject, CObject)

namespace {

// One temporary object per handle and kind, so that a handle asked for as a font and as a plain
// object gets an object of each kind.
struct TempGdiMap {
    std::map<std::pair<HGDIOBJ, CRuntimeClass*>, CGdiObject*> map;
    ~TempGdiMap() { clear(); }
    void clear()
    {
        for (auto& entry : map) {
            entry.second->m_hObject = nullptr; // the handle is owned elsewhere
            delete entry.second;
        }
        map.clear();
    }
};
thread_local TempGdiMap t_tempGdi;

} // namespace

// The temporary object of a handle of the kind that make creates.
CGdiObject* kvTempGdiObject(HGDIOBJ hObject, CRuntimeClass* kind, CGdiObject* (*make)())
{
    if (!hObject) return nullptr;
    CGdiObject*& temp = t_tempGdi.map[{hObject, kind}];
    if (!temp) {
        temp = make();
        temp->m_hObject = hObject;
    }
    return temp;
}

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

CGdiObject* PASCAL CGdiObject::FromHandle(HGDIOBJ hObject)
{
    return kvTempGdiObject(hObject, RUNTIME_CLASS(CGdiObject), [] { return new CGdiObject; });
}

void PASCAL CGdiObject::DeleteTempMap()
{
    t_tempGdi.clear();
}

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    if (m_hObject || !hObject) return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject) return FALSE;
    return ::DeleteObject(Detach());
}
