// The history's actions: version file names, the commit time a downloaded version gets, the DWG
// Compare command line and the agent command's refusals.
#include "CiMoxelAgentDwg.h"
#include "CiMoxelDwgEngine.h"
#include "MessageCapture.h"
#include "MoxelAgentDwgHistory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

__int64 seconds(const FILETIME& t)
{
    return (__int64)((((unsigned __int64)t.dwHighDateTime << 32) | t.dwLowDateTime) / 10000000ULL) - 11644473600LL;
}

} // namespace

TEST(HistoryActions, VersionNamesAndBaseIds)
{
    CString saved = CiMoxelDwgEngine::sKvHistoryDocs;
    CiMoxelDwgEngine::sKvHistoryDocs = L"C:\\docs\\";
    EXPECT_EQ(dwghistory::VersionFileName(L"C:\\p\\plan.dwg", L"1a2b3"), L"C:\\docs\\plan-1a2b3.dwg");
    CiMoxelDwgEngine::sKvHistoryDocs = saved;
    const unsigned char id[20] = {0x1a, 0x2b, 0x3c, 0xff};
    EXPECT_EQ(dwghistory::VersionId(id), L"1a2b3");
    EXPECT_EQ(dwghistory::BaseIdOf(L"conflict: updated (base=0123456789abcdef) x"), L"0123456789abcdef");
    EXPECT_EQ(dwghistory::BaseIdOf(L"added by others"), L"");
}

// The history's times carry the commit's zone offset; the file gets the true commit instant, whatever
// the zone of the machine that writes it.
TEST(HistoryActions, DownloadedVersionGetsTheTrueCommitTime)
{
    const __int64 shifted = 1797500000; // a commit's seconds with its zone offset added
    struct Case {
        const wchar_t* date;
        __int64 expected;
    } cases[] = {
        {L"Wed Dec 16 15:41:15 2026 +0100", shifted - 3600},
        {L"Wed Dec 16 15:41:15 2026 -0530", shifted + 19800},
        {L"Wed Dec 16 15:41:15 2026 +0000", shifted},
        {L"no zone", shifted},
    };
    for (const Case& c : cases)
        EXPECT_EQ(seconds(dwghistory::CommitFileTime(shifted, c.date)), c.expected) << c.date;

    kvtest::TempFolder temp;
    const std::wstring path = temp / L"plan-1a2b3.dwg";
    ASSERT_TRUE(kvtest::writeFileBytes(path, "x"));
    const FILETIME time = dwghistory::CommitFileTime(shifted, L"Wed Dec 16 15:41:15 2026 +0100");
    ASSERT_TRUE(dwghistory::SetModifiedTime(path.c_str(), time));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(seconds(data.ftLastWriteTime), shifted - 3600);
}

TEST(HistoryActions, CompareCommandQuotesThePathAndRefusesWhatWouldBreakOut)
{
    CString command = L"unchanged";
    ASSERT_TRUE(dwghistory::CompareCommand(L"C:\\History Docs\\plan-1a2b3.dwg", &command));
    EXPECT_EQ(command, L"_.-COMPARE \"C:\\History Docs\\plan-1a2b3.dwg\" ");
    for (const wchar_t* bad : {L"C:\\a\" _.ERASE ALL \"b.dwg", L"C:\\a\n_.QUIT\nb.dwg", L"C:\\a\rb.dwg", L""}) {
        command = L"unchanged";
        EXPECT_FALSE(dwghistory::CompareCommand(bad, &command));
        EXPECT_EQ(command, L"unchanged");
    }
}

TEST(HistoryActions, CommandRefusesUnknownIdsAndMissingFiles)
{
    kvtest::MessageCapture capture;
    CiMoxelAgentDwg agent;
    const CString f = L"C:\\docs\\plan-1a2b3.dwg", none;
    struct Case {
        __int64 id;
        CString f1, f2, f3, f4;
    } cases[] = {
        {1028, f, f, f, f}, {1034, none, none, none, none}, {1027, f, none, none, none},
        {1029, f, f, none, f}, {1035, f, f, f, none},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(agent.command(c.id, c.f1, c.f2, c.f3, c.f4, 0, 0)) << c.id;
}
