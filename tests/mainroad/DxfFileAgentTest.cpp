// The DXF file agent: what it reads writes back to an equal snapshot, in the drawing's encoding; what
// it cannot do it refuses with a message; a failed write leaves the old file as it was.
#include <gtest/gtest.h>
#include "CiMoxelAgent.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "DxfFileAgent.h"
#include "GridCompare.h"
#include "TestSupport.h"
#include "kvmodal.h"
#include "MessageCapture.h"
#include "rbutil.h"

#include <string>
#include <vector>

namespace {

// Messages are compared whole, and shown when a test fails.
struct Capture : kvtest::MessageCapture {
    ~Capture()
    {
        if (::testing::Test::HasFailure())
            for (const CString& m : messages())
                printf("  message: %s\n", static_cast<const char*>(CW2A(m, CP_UTF8)));
        CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdateNone;
    }
    bool has(const CString& text) const { return hasExactly(text); }
};

std::wstring fixture()
{
    return kvtest::testData(L"tests\\fixtures\\dxfreader\\blocks_tables_R2000.dxf");
}

} // namespace

TEST(DxfFileAgent, RegistersItselfAsTheEnginesDrawingAgent)
{
    {
        DxfFileAgent agent;
        EXPECT_EQ(CiMoxelDwgEngine::m_pAgent, &agent);
    }
    EXPECT_EQ(CiMoxelDwgEngine::m_pAgent, nullptr);
}

TEST(DxfFileAgent, WrittenDrawingReadsBackCellByCell)
{
    Capture capture;
    kvtest::TempFolder temp;
    IRbl links, rows, cols;
    ASSERT_TRUE(DxfFileAgent::readDxf(fixture().c_str(), &links, &rows, &cols));
    // The link row carries the drawing facts of the read.
    IRb link = links.getatk(0);
    EXPECT_TRUE(link.bfind(5));

    DxfFileAgent agent;
    std::wstring out = temp / L"out.dxf", copy = temp / L"drawing.dxf";
    IRbl target;
    target.append(IRb(2, copy.c_str(), 4, out.c_str(), RTNONE));
    for (auto mode : {CiMoxelAgent::eUpdate, CiMoxelAgent::eValidate}) {
        CiMoxelEngine::m_fUpdateType = mode;
        ASSERT_TRUE(agent.DataWrite(nullptr, &target, &rows, &cols)) << mode;
        for (const std::wstring& path : {out, copy}) {
            IRbl rows2, cols2;
            ASSERT_TRUE(DxfFileAgent::readDxf(path.c_str(), nullptr, &rows2, &cols2));
            EXPECT_EQ(kvmain::gridDiff(rows, cols, rows2, cols2), std::vector<std::string>());
        }
    }
    EXPECT_EQ(kvtest::readFileBytes(out).substr(0, 3), std::string("  0")); // no byte-order mark
}

TEST(DxfFileAgent, RefusesWhatItCannotDo)
{
    Capture capture;
    kvtest::TempFolder temp;
    IRbl rows, cols;
    ASSERT_TRUE(DxfFileAgent::readDxf(fixture().c_str(), nullptr, &rows, &cols));
    DxfFileAgent agent;
    std::wstring dwg = temp / L"drawing.dwg", dxf = temp / L"drawing.dxf";

    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdate;
    IRbl toDwg;
    toDwg.append(IRb(2, dwg.c_str(), 4, dxf.c_str(), RTNONE));
    // No converter is installed here: the DWG is not written, and the failure names it.
    EXPECT_FALSE(agent.DataWrite(nullptr, &toDwg, &rows, &cols));
    EXPECT_TRUE(capture.hasPrefix(CString(L"Cannot write ") + dwg.c_str() + L" from " + dxf.c_str()));
    EXPECT_EQ(GetFileAttributesW(dwg.c_str()), INVALID_FILE_ATTRIBUTES);

    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::ePreview;
    IRbl toDxf = DxfFileAgent::linkFor(dxf.c_str());
    EXPECT_FALSE(agent.DataWrite(nullptr, &toDxf, &rows, &cols));

    // A snapshot file is no drawing; a missing file is reported by the reader.
    IRbl r, c;
    IRbl snapshot = DxfFileAgent::linkFor((temp / L"a.dxg").c_str());
    EXPECT_FALSE(agent.DataLoad(nullptr, &snapshot, &r, &c));
    IRbl missing = DxfFileAgent::linkFor((temp / L"missing.dxf").c_str());
    EXPECT_FALSE(agent.DataLoad(nullptr, &missing, &r, &c));
}

TEST(DxfFileAgent, FailedWriteKeepsTheOldFile)
{
    Capture capture;
    kvtest::TempFolder temp;
    std::wstring dxf = temp / L"drawing.dxf";
    ASSERT_TRUE(kvtest::writeFileBytes(dxf, "old"));
    IRbl rows, cols;
    cols.append(IRb(1, L"5020", 95, 0, 90, 1, RTNONE)); // no ".ordinals" column: no DXF output
    rows.append(IRb(1, L"LINE", RTNONE));
    DxfFileAgent agent;
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdate;
    IRbl link = DxfFileAgent::linkFor(dxf.c_str());
    EXPECT_FALSE(agent.DataWrite(nullptr, &link, &rows, &cols));
    EXPECT_TRUE(capture.has(L"Could not create DXF output."));
    EXPECT_EQ(kvtest::readFileBytes(dxf), "old");
    EXPECT_EQ(GetFileAttributesW((dxf + L".kvtmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(DxfFileAgent, LegacyDrawingIsWrittenInItsCodePageWithEscapesAndATextNoEncodingHoldsKeepsTheOldFile)
{
    Capture capture;
    kvtest::TempFolder temp;
    IRbl rows, cols;
    const std::wstring source = kvtest::testData(L"tests\\fixtures\\dxfout\\text_ANSI_1252_R2000.dxf");
    ASSERT_TRUE(DxfFileAgent::readDxf(source.c_str(), nullptr, &rows, &cols));
    DxfFileAgent agent;
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdate;
    std::wstring dxf = temp / L"drawing.dxf";
    IRbl link = DxfFileAgent::linkFor(dxf.c_str());
    ASSERT_TRUE(agent.DataWrite(nullptr, &link, &rows, &cols));
    const std::string written = kvtest::readFileBytes(dxf);
    EXPECT_NE(written.find("\r\nGr\xF6\xDF" "e \xD8" "45 \xB5m\r\n"), std::string::npos);

    // The TEXT row (group 1 "Größe ...") takes a Cyrillic letter, which code page 1252 holds as its
    // escape; then half of a surrogate pair, which nothing holds.
    int text = -1, handle = -1;
    const rblist* c = cols.getrbl();
    for (int i = 0; i < cols.count(); ++i, c = c->next) {
        CString name = rbstring(rbfind(c->rb, 1));
        text = name == L"1" ? i : text;
        handle = name == L"5" ? i : handle;
    }
    rblist* row = rows.getrbl();
    while (rbstring(rbfindnth(row->rb, static_cast<unsigned>(text), true)).Left(2) != L"Gr")
        row = row->next;
    rbsetats(row->rb, text, L"\u0420", RTSTR, true);
    ASSERT_TRUE(agent.DataWrite(nullptr, &link, &rows, &cols));
    const std::string escaped = kvtest::readFileBytes(dxf);
    EXPECT_NE(escaped.find("\r\n  1\r\n\\U+0420\r\n"), std::string::npos);
    rbsetats(row->rb, text, L"\xD800", RTSTR, true);
    EXPECT_FALSE(agent.DataWrite(nullptr, &link, &rows, &cols));
    const CString object = rbstring(rbfindnth(row->rb, static_cast<unsigned>(handle), true));
    EXPECT_TRUE(capture.has(L"The character U+D800 of object " + object +
                            L" (TEXT), group 1, cannot be written in the drawing's code page 1252."));
    EXPECT_EQ(kvtest::readFileBytes(dxf), escaped);
}
