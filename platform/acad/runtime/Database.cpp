// The drawing database (being filled in: reads and writes answer eNotImplementedYet for now).
#include "Runtime.h"

struct AcDbDatabase::Impl {
    Adesk::UInt64 handseed = 1;
    Adesk::Int16 proxyGraphics = 1;
    Adesk::UInt8 indexctl = 0;
    Adesk::UInt8 drawOrder = 127;
    Adesk::UInt8 thumbnail = 15;
};

const char* AcDbStandinFault::what() const noexcept { return "drawing database fault"; }

AcDbDatabase::AcDbDatabase(bool, bool) : m_impl(new Impl) {}
AcDbDatabase::~AcDbDatabase() { delete m_impl; }

Acad::ErrorStatus AcDbDatabase::readDxfFile(const wchar_t*, const wchar_t*) { return Acad::eNotImplementedYet; }
Acad::ErrorStatus AcDbDatabase::dxfOut(const wchar_t*, int, AcDb::AcDbDwgVersion, bool) { return Acad::eNotImplementedYet; }
Acad::ErrorStatus AcDbDatabase::readDwgFile(const wchar_t*, int, bool, const wchar_t*) { return Acad::eNotImplementedYet; }
Acad::ErrorStatus AcDbDatabase::saveAs(const wchar_t*, bool, AcDb::AcDbDwgVersion, const void*) { return Acad::eNotImplementedYet; }
int AcDbDatabase::audit(bool) { return 0; }
AcDbHandle AcDbDatabase::handseed() const { return m_impl->handseed; }
Acad::ErrorStatus AcDbDatabase::setHandseed(const AcDbHandle& seed)
{
    m_impl->handseed = seed;
    return Acad::eOk;
}
Adesk::Int16 AcDbDatabase::saveproxygraphics() const { return m_impl->proxyGraphics; }
Acad::ErrorStatus AcDbDatabase::setSaveproxygraphics(Adesk::Int16 value)
{
    m_impl->proxyGraphics = value;
    return Acad::eOk;
}
Adesk::UInt8 AcDbDatabase::indexctl() const { return m_impl->indexctl; }
Acad::ErrorStatus AcDbDatabase::setIndexctl(Adesk::UInt8 value)
{
    m_impl->indexctl = value;
    return Acad::eOk;
}
Adesk::UInt8 AcDbDatabase::drawOrderCtl() const { return m_impl->drawOrder; }
Acad::ErrorStatus AcDbDatabase::setDrawOrderCtl(Adesk::UInt8 value)
{
    m_impl->drawOrder = value;
    return Acad::eOk;
}
Adesk::UInt8 AcDbDatabase::updateThumbnail() const { return m_impl->thumbnail; }
Acad::ErrorStatus AcDbDatabase::setUpdateThumbnail(Adesk::UInt8 value)
{
    m_impl->thumbnail = value;
    return Acad::eOk;
}
int AcDbDatabase::objectCount() const { return 0; }
bool AcDbDatabase::hasObject(const AcDbHandle&) const { return false; }
