// The AutoCAD stand-in's DXF-in, for the tests that hold the engine's reader to what AutoCAD reads. A
// translation unit of its own: the stand-in's declarations and the framework's stay apart.
#include "StandInReader.h"
#include "acdb.h"
#include "acstandin.h"

bool standInReadsDxf(const wchar_t* path)
{
    // What the read prints is not wanted here.
    kvstandin::setPrintSink([](const wchar_t*, void*) {}, nullptr);
    AcDbDatabase db(false, true);
    const bool read = db.readDxfFile(path) == Acad::eOk;
    kvstandin::setPrintSink(nullptr, nullptr);
    return read;
}
