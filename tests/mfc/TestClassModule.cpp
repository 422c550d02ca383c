// A module that registers the class "KvTestShape" when it is loaded.
#include "kvafx.h"

class KvTestShape : public CObject {
    DECLARE_SERIAL(KvTestShape)
public:
    KvTestShape() = default;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) ar << m_name << m_corners;
        else ar >> m_name >> m_corners;
    }
    CString m_name = L"square";
    LONG m_corners = 4;
};

IMPLEMENT_SERIAL(KvTestShape, CObject, 1)

// Lets the test read a created object's fields without knowing the class.
extern "C" __declspec(dllexport) LONG KvTestShapeCorners(CObject* shape)
{
    return shape && shape->IsKindOf(RUNTIME_CLASS(KvTestShape)) ? static_cast<KvTestShape*>(shape)->m_corners : -1;
}
