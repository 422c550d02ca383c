// The runtime of release 19 (AutoCAD 2013's format): drawings of the newer format are refused as
// newer, and a write in the current format is a 2013 one.
#include <gtest/gtest.h>
#include "RtCapture.h"
#include "TestSupport.h"
#include "acdb.h"

namespace {

TEST(AcadRelease19, WritesItsOwnFormatAndRefusesNewerDrawings)
{
    kvrttest::Console console;
    kvtest::TempFolder temp;
    ASSERT_EQ(19, kvstandin::release());
    AcDbDatabase db;
    std::wstring dwg = temp / L"d.dwg", dxf = temp / L"d.dxf", log = temp / L"d.log";
    ASSERT_EQ(Acad::eOk, db.saveAs(dwg.c_str()));
    ASSERT_EQ(Acad::eOk, db.dxfOut(dxf.c_str()));
    std::string container = kvtest::readFileBytes(dwg), text = kvtest::readFileBytes(dxf);
    EXPECT_EQ("AC1027", container.substr(0, 6));
    EXPECT_NE(std::string::npos, text.find("$ACADVER\r\n  1\r\nAC1027\r\n"));

    // The same drawing in 2018's format: a container and a DXF.
    container.replace(0, 6, "AC1032");
    kvtest::writeFileBytes(dwg, container);
    size_t at = text.find("AC1027");
    kvtest::writeFileBytes(dxf, text.replace(at, 6, "AC1032"));
    AcDbDatabase newer(false, true);
    EXPECT_EQ(Acad::eNotImplementedYet, newer.readDwgFile(dwg.c_str()));
    EXPECT_EQ(Acad::eNotImplementedYet, newer.readDxfFile(dxf.c_str(), log.c_str()));
    EXPECT_NE(std::string::npos, kvtest::readFileBytes(log).find("Unknown value \"AC1032\""));
    EXPECT_EQ(0, newer.objectCount());
}

} // namespace
