// Working-folder cleanup over the profile list and the MD5-named folders of the DX root. The cleanup's
// cursor lives for the process, so the whole walk is one test.
#include "EngineSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A folder with one file written the given number of days ago (none for a negative age).
void folderAged(const std::wstring& folder, double days)
{
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"sub").c_str(), nullptr);
    if (days >= 0) {
        kvtest::writeFileBytes(folder + L"sub\\a.dxf", "0\nEOF\n");
        ageFile(folder + L"sub\\a.dxf", days);
    }
}

CString listValue()
{
    return AfxGetApp()->GetProfileString(L"DxSettings", L"KvDotDxList", L"");
}

} // namespace

TEST(CleanupTest, WalksTheListOneFolderPerCall)
{
    kvtest::TempFolder temp;
    CString savedRoot = CiMoxelDwgEngine::sKvLocalCache;
    int savedDays = CiMoxelDwgEngine::nKvDotDxDays;
    freshProfile();
    useLocalRoot(temp);
    CreateDirectoryW((temp / L"KV").c_str(), nullptr);
    std::wstring dx = temp / L"DX\\";
    CreateDirectoryW(dx.c_str(), nullptr);

    folderAged(dx + L"0a1b2\\", 15);       // old: recycled
    folderAged(dx + L"0c3d4\\", 13);       // young: passed over
    folderAged(dx + L"0e5f6\\", -1);       // no files: counts as old
    folderAged(dx + L"notes\\", 30);       // not an MD5 name: never listed
    std::wstring bogus = temp / L"bogus\\"; // listed, but no working folder
    folderAged(bogus, 30);
    std::wstring work = temp / L"proj\\.dx\\";
    CreateDirectoryW((temp / L"proj").c_str(), nullptr);
    folderAged(work, 20);
    std::wstring gone = temp / L"gone\\.dx\\";
    AfxGetApp()->WriteProfileString(L"DxSettings", L"KvDotDxList",
                                    (gone + L";" + bogus + L";" + work).c_str());

    CiMoxelDwgEngine::nKvDotDxDays = 0;
    EXPECT_FALSE(CiMoxelDwgEngine::DotDxCleanup(false, false));
    EXPECT_FALSE(CiMoxelDwgEngine::DotDxCleanup(true, false));
    EXPECT_TRUE(exists(dx + L"0a1b2"));
    CiMoxelDwgEngine::nKvDotDxDays = 14;

    // 1: the missing entry is dropped from the profile list.
    EXPECT_TRUE(CiMoxelDwgEngine::DotDxCleanup(false, false));
    EXPECT_EQ(CString((bogus + L";" + work).c_str()), listValue());
    // 2: the entry that is no working folder is passed over instead of stopping the cleanup.
    EXPECT_TRUE(CiMoxelDwgEngine::DotDxCleanup(false, false));
    EXPECT_TRUE(exists(bogus));
    // 3: the listed working folder, 20 days old, goes and leaves the profile list.
    EXPECT_TRUE(CiMoxelDwgEngine::DotDxCleanup(false, false));
    EXPECT_FALSE(exists(work));
    EXPECT_TRUE(exists(temp / L"proj"));
    EXPECT_EQ(CString(bogus.c_str()), listValue());
    // 4: 0a1b2 is older than 14 days.
    EXPECT_TRUE(CiMoxelDwgEngine::DotDxCleanup(false, false));
    EXPECT_FALSE(exists(dx + L"0a1b2"));
    // 5: 0c3d4 is still young; 6: the empty 0e5f6 counts as old.
    EXPECT_TRUE(CiMoxelDwgEngine::DotDxCleanup(false, false));
    EXPECT_TRUE(exists(dx + L"0c3d4"));
    EXPECT_TRUE(CiMoxelDwgEngine::DotDxCleanup(false, false));
    EXPECT_FALSE(exists(dx + L"0e5f6"));
    // Nothing more to do.
    EXPECT_FALSE(CiMoxelDwgEngine::DotDxCleanup(false, false));
    EXPECT_TRUE(exists(dx + L"notes"));
    EXPECT_TRUE(exists(bogus));

    // All at once: every listed and MD5-named folder, whatever its age; the list is emptied.
    EXPECT_FALSE(CiMoxelDwgEngine::DotDxCleanup(true, false));
    EXPECT_FALSE(exists(dx + L"0c3d4"));
    EXPECT_FALSE(exists(bogus));
    EXPECT_TRUE(exists(dx + L"notes"));
    EXPECT_TRUE(listValue().IsEmpty());
    EXPECT_FALSE(CiMoxelDwgEngine::DotDxCleanup(false, false));

    CiMoxelDwgEngine::sKvLocalCache = savedRoot;
    CiMoxelDwgEngine::nKvDotDxDays = savedDays;
    freshProfile();
}
