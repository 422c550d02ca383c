// The drawing library binding, against a recording library (korvane-lib22.dll beside this program)
// that imports a DLL found only in the AutoCAD folder. A process binds once, so the steps run in one
// test in their order.
#include "ConvertSupport.h"
#include "MessageCapture.h"
#include "RxRecord.h"

#include <gtest/gtest.h>

using namespace convtest;

namespace {

std::wstring currentFolder()
{
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    return folder;
}

bool boxShown(const kvtest::MessageCapture& capture, const wchar_t* part)
{
    for (const CString& box : capture.boxes())
        if (box.Find(part) >= 0)
            return true;
    return false;
}

} // namespace

TEST(DbxBinding, LoadOnceWithItsOwnSearchPathAndHonestStatuses)
{
    kvtest::TempFolder temp;
    SavedSettings settings;
    kvtest::MessageCapture capture;
    CiMoxelDwgEngine::sKvLocalCache = (temp.path() + L"KV\\").c_str();
    // The year in the folder's name is not its release: the registration says 2018 (R22.0).
    const std::wstring acad = temp / L"AutoCAD 2019 copy\\";
    CreateDirectoryW(acad.c_str(), nullptr);
    kvtest::writeFileBytes(acad + L"accoreconsole.exe", "MZ");
    ASSERT_TRUE(CopyFileW((programFolder() + L"convert\\acad\\kvconv-acdb.dll").c_str(),
                          (acad + L"kvconv-acdb.dll").c_str(), FALSE));
    Release22 registered(acad);
    CreateDirectoryW((temp / L"p").c_str(), nullptr);
    const std::wstring dxf = temp / L"p\\plan.dxf", drawing = temp / L"p\\plan.dwg";
    kvtest::writeFileBytes(dxf, "0\nEOF\n");
    kvtest::writeFileBytes(drawing, "drawing");
    const std::wstring before = currentFolder();
    int status = 0;
    CStringA error;

    // Nothing to load: told, and nothing bound.
    CiMoxelDwgEngine::sAcCoreExe = (temp / L"missing\\accoreconsole.exe").c_str();
    EXPECT_FALSE(Engine::dbxLoad());
    EXPECT_TRUE(boxShown(capture, L"Not found: "));
    const std::wstring other = temp / L"AutoCAD 2013\\";
    CreateDirectoryW(other.c_str(), nullptr);
    kvtest::writeFileBytes(other + L"accoreconsole.exe", "MZ");
    CiMoxelDwgEngine::sAcCoreExe = (other + L"accoreconsole.exe").c_str();
    EXPECT_FALSE(Engine::dbxLoad());
    EXPECT_TRUE(boxShown(capture, L"ERROR: Cannot find ")) << capture.allUtf8();
    EXPECT_TRUE(boxShown(capture, L"korvane-lib19.dll."));
    EXPECT_EQ(nullptr, CiMoxelDwgEngine::m_pdx);

    // The first init fails: the library stays loaded and the conversion reports that it could not run.
    CiMoxelDwgEngine::sAcCoreExe = (acad + L"accoreconsole.exe").c_str();
    CiMoxelDwgEngine::fKvDev = 8;
    SetEnvironmentVariableW(L"KVCONV_FIRST_INIT_FAILS", L"1");
    EXPECT_FALSE(Engine::dxfin_dbx(dxf.c_str(), drawing.c_str(), nullptr, &status, &error, false, false));
    SetEnvironmentVariableW(L"KVCONV_FIRST_INIT_FAILS", nullptr);
    EXPECT_EQ(-5003, status);
    EXPECT_STREQ("RTREJ", error.GetString());
    EXPECT_TRUE(capture.has(L"Cannot access ObjectARX."));
    HMODULE library = GetModuleHandleW(L"korvane-lib22.dll");
    ASSERT_NE(nullptr, library);
    RxRecord* record = kvtest::procAddress<KvRecFn>(library, "kvrec")();
    EXPECT_EQ(1, record->initCalls);
    EXPECT_EQ(3, record->initFlags);
    // The library's own import came from the AutoCAD folder, which was its working folder while it
    // started; the process's working folder is back.
    EXPECT_EQ(42, record->dependency);
    EXPECT_EQ(lower(acad.substr(0, acad.size() - 1)), lower(record->folderAtInit));
    EXPECT_EQ(lower(acad.substr(0, acad.size() - 1)), lower(record->folderAtLoad));
    EXPECT_EQ(before, currentFolder());
    wchar_t dllDirectory[MAX_PATH] = {};
    EXPECT_EQ(0u, GetDllDirectoryW(MAX_PATH, dllDirectory));

    // A failure without a status of the library's is still a failure; a status of its own is passed on.
    record->dxfinAnswer = false;
    record->dxfinStatus = 0;
    EXPECT_FALSE(Engine::dxfin_dbx(dxf.c_str(), drawing.c_str(), nullptr, &status, &error, false, false));
    EXPECT_EQ(-5001, status);
    EXPECT_EQ(-5001, record->lastErrname);
    EXPECT_TRUE(capture.has(L"Acad::ErrorStatus = -5001"));
    EXPECT_EQ(2, record->initCalls);
    record->dxfinStatus = 3;
    EXPECT_FALSE(Engine::dxfin_dbx(dxf.c_str(), nullptr, nullptr, &status, &error, false, false));
    EXPECT_EQ(3, status);
    EXPECT_STREQ("InvalidInput", error.GetString());
    record->dxfinAnswer = true;
    record->dxfinStatus = 0;
    EXPECT_TRUE(Engine::dxfin_dbx(dxf.c_str(), drawing.c_str(), nullptr, &status, &error, true, false));
    EXPECT_EQ(5100, status);
    EXPECT_STREQ("Ok", error.GetString());
    EXPECT_TRUE(record->dxfinTemp);

    // The engine's import hands the library the backup name and the rename flag.
    CiMoxelDwgEngine::bDbx = 1;
    EXPECT_TRUE(CiMoxelDwgEngine::dxfin(dxf.c_str(), drawing.c_str(), &status, &error, true));
    EXPECT_EQ(lower(temp / L"p\\plan.bak"), lower(record->dxfinBackup));
    EXPECT_TRUE(record->dxfinRename);
    EXPECT_FALSE(record->dxfinTemp);

    // Export: the seeds are kept whatever the outcome; a newer drawing is named as such.
    record->dxfoutAnswer = false;
    record->dxfoutStatus = 1;
    record->seedBefore = 0x100;
    record->seedAfter = 0x120;
    EXPECT_FALSE(Engine::dxfout_dbx(drawing.c_str(), dxf.c_str()));
    EXPECT_EQ(0x100u, CiDxRepo::m_nIDhsdwg);
    EXPECT_EQ(0x120u, CiDxRepo::m_nIDhsdxf);
    EXPECT_TRUE(capture.has(L"Cannot read drawing: Drawing was created with a more recent version of AutoCAD"));
    record->dxfoutStatus = 0;
    EXPECT_FALSE(Engine::dxfout_dbx(drawing.c_str(), dxf.c_str()));
    EXPECT_TRUE(capture.has(L"Cannot read drawing: eUnknown")) << capture.allUtf8();
    record->dxfoutAnswer = true;
    CString out = dxf.c_str();
    EXPECT_TRUE(CiMoxelDwgEngine::dxfout(drawing.c_str(), &out));
    EXPECT_EQ(CString(dxf.c_str()), out);
    EXPECT_TRUE(capture.has(L" (Object DBX)."));
    EXPECT_EQ(2, record->initCalls);
    EXPECT_EQ(1, record->loads);
    EXPECT_EQ(before, currentFolder());

    // Another AutoCAD needs a restart of the process.
    CiMoxelDwgEngine::sAcCoreExe = (other + L"accoreconsole.exe").c_str();
    EXPECT_FALSE(Engine::dxfin_dbx(dxf.c_str(), nullptr, nullptr, &status, &error, false, false));
    EXPECT_TRUE(boxShown(capture, L"A restart is required after switching to ")) << capture.allUtf8();
    EXPECT_EQ(-5003, status);
}
