// The drawing engine's working state and the two clearing operations.
#include <gtest/gtest.h>

#include "korvane.h"
#include "CiMoxelDwgEngine.h"

namespace {

using E = CiMoxelDwgEngine;

// Gives the engine's static tables contents that differ from their cleared state, so that
// expectIdTablesEmpty can tell whether a clearing call really emptied them. The two functions go
// over the same fields and have to be extended together. Both tests refill the tables in each
// round, because the call under test has just emptied them, and run once for each value of the
// flag, which must not change the result.
void fillIdTables()
{
    E::HANDSEED = L"2A";
    E::HANDSEEDDWG = L"20";
    // Static because the engine keeps its address in the seed row pointer, the id table and the
    // row index after this function returns.
    static resbuf row = {};
    E::rb5HANDSEEDrow = &row;
    E::aGOID.Add(GOID{0x2A, 1, 5, 0, 0, &row, 1, 0, 0});
    E::aigsALL.Add(0);
    E::aigsHANDLE.Add(0);
    E::asSECTION.Add(L"HEADER");
    E::misCLASS[500] = L"ACDBDICTIONARYWDFLT";
    E::mrbiROWNUM.add(&row, 0);
    E::mssBlockRenamedMerge[L"NEW"] = L"OLD";
    E::sGKEYS = GKEYS{0xC, 0x2A, 3, 0x29};
    E::msciCOLUMNS[L"5"] = 1;
    E::asCOLUMNS.Add(L"5");
    E::adxCOLUMNS.Add(5);
    E::adxnCOLUMNS.Add(0);
    // The cleared state of this one is true, so it has to start as false to show a change.
    E::bcCOLUMNS = false;
}

void expectIdTablesEmpty()
{
    EXPECT_TRUE(E::HANDSEED.IsEmpty());
    EXPECT_TRUE(E::HANDSEEDDWG.IsEmpty());
    EXPECT_EQ(E::rb5HANDSEEDrow, nullptr);
    EXPECT_EQ(E::aGOID.GetSize(), 0);
    EXPECT_EQ(E::aigsALL.GetSize(), 0);
    EXPECT_EQ(E::aigsHANDLE.GetSize(), 0);
    EXPECT_EQ(E::asSECTION.GetSize(), 0);
    EXPECT_EQ(E::misCLASS.GetCount(), 0);
    EXPECT_TRUE(E::mrbiROWNUM.empty());
    EXPECT_EQ(E::mssBlockRenamedMerge.GetCount(), 0);
    EXPECT_EQ(E::sGKEYS.rootDictionary, 0u);
    EXPECT_EQ(E::sGKEYS.handseed, 0u);
    EXPECT_EQ(E::sGKEYS.maxId, 0u);
    EXPECT_EQ(E::msciCOLUMNS.GetCount(), 0);
    EXPECT_EQ(E::asCOLUMNS.GetSize(), 0);
    EXPECT_EQ(E::adxCOLUMNS.GetSize(), 0);
    EXPECT_EQ(E::adxnCOLUMNS.GetSize(), 0);
    EXPECT_TRUE(E::bcCOLUMNS);
}

TEST(EngineState, ClearIdsEmptiesTablesAndColumnIndexOnly)
{
    for (bool flag : {false, true}) {
        fillIdTables();
        E::m_sGridFile = L"grid.dxf";
        E::bFULLDXF = true;
        E::clearIDs(flag);
        expectIdTablesEmpty();
        EXPECT_EQ(E::m_sGridFile, L"grid.dxf"); // not part of the id tables
        EXPECT_TRUE(E::bFULLDXF);               // the last structure check's result stays
    }
    E::clearData();
}

TEST(EngineState, ClearDataResetsTheOperationAndKeepsTheBindings)
{
    for (bool flag : {false, true}) {
        fillIdTables();
        IRbl preview;
        CStringArray cmd;
        // The engine is given addresses of objects that live for one round only; clearData has to
        // drop these pointers before the round ends.
        E::m_prblPreviewUpdate = &preview;
        E::m_prblPreviewCols = &preview;
        E::m_prblDXF = &preview;
        E::m_pasCmd = &cmd;
        E::m_asDXF.Add(L"0");
        E::m_rblGhostCols.append(IRb(L"col"));
        E::m_sDrawingFile = L"a.dwg";
        E::m_sBaseFile = L"a.dxg";
        E::m_bR12 = true;
        // Starts as false because clearData is expected to set it to true.
        E::m_bproxyGraphics = false;
        E::m_fui = 1;
        E::sAcExe = L"acad.exe";
        E::m_sUrlNext = L"https://central";
        E::bHandlesHard = true;
        E::mssBlockRenamedPatch[L"OLD"] = L"NEW";

        E::clearData(flag);

        expectIdTablesEmpty();
        EXPECT_EQ(E::m_prblPreviewUpdate, nullptr);
        EXPECT_EQ(E::m_prblPreviewCols, nullptr);
        EXPECT_EQ(E::m_prblDXF, nullptr);
        EXPECT_EQ(E::m_pasCmd, nullptr);
        EXPECT_EQ(E::m_asDXF.GetSize(), 0);
        EXPECT_TRUE(E::m_rblGhostCols.isempty());
        EXPECT_TRUE(E::m_sDrawingFile.IsEmpty());
        EXPECT_TRUE(E::m_sBaseFile.IsEmpty());
        EXPECT_FALSE(E::m_bR12);
        EXPECT_TRUE(E::m_bproxyGraphics);
        EXPECT_EQ(E::m_fui, 0);
        // Settings, bindings and the patch writer's block renames outlive the operation.
        EXPECT_EQ(E::sAcExe, L"acad.exe");
        EXPECT_EQ(E::m_sUrlNext, L"https://central");
        EXPECT_TRUE(E::bHandlesHard);
        CString renamed;
        // The merge map filled by fillIdTables is emptied by the same call, so the two rename maps
        // have different lifetimes.
        EXPECT_TRUE(E::mssBlockRenamedPatch.Lookup(L"OLD", renamed));
        EXPECT_EQ(renamed, L"NEW");
    }
    // clearData has just been shown to keep these four, so they are reset by hand; being static,
    // they would otherwise reach later tests in the same process.
    E::sAcExe.Empty();
    E::m_sUrlNext.Empty();
    E::bHandlesHard = false;
    E::mssBlockRenamedPatch.RemoveAll();
}

} // namespace
