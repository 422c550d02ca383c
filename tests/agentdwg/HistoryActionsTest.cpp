// The history's actions: version file names, the commit time a downloaded version gets, the DWG
// Compare command line and the agent command's refusals.
#include "CiMoxelAgentDwg.h"
#include "CiMoxelAgentDwgHistoryDlg.h"
#include "SharedProject.h"
#include "ifu.h"
#include "CiMoxelDwgEngine.h"
#include "MessageCapture.h"
#include "MoxelAgentDwgHistory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A FILETIME counts 100 ns ticks from 1601, so the ticks are cut to whole seconds and moved to the
// 1970 epoch that the commit seconds use. The high half is widened before the shift, since
// shifting a 32-bit value by 32 is undefined.
__int64 seconds(const FILETIME& t)
{
    return (__int64)((((unsigned __int64)t.dwHighDateTime << 32) | t.dwLowDateTime) / 10000000ULL) - 11644473600LL;
}

} // namespace

TEST(HistoryActions, VersionNamesAndBaseIds)
{
    // The folder is one static for the process, so it is put back for the tests that follow. The
    // check in between is an EXPECT, which does not return early and so cannot skip that.
    CString saved = CiMoxelDwgEngine::sKvHistoryDocs;
    CiMoxelDwgEngine::sKvHistoryDocs = L"C:\\docs\\";
    EXPECT_EQ(dwghistory::VersionFileName(L"C:\\p\\plan.dwg", L"1a2b3"), L"C:\\docs\\plan-1a2b3.dwg");
    CiMoxelDwgEngine::sKvHistoryDocs = saved;
    // Five hex digits take two and a half bytes: 1a, 2b and the high half of 3c.
    const unsigned char id[20] = {0x1a, 0x2b, 0x3c, 0xff};
    EXPECT_EQ(dwghistory::VersionId(id), L"1a2b3");
    // The base id comes back at its full length, not cut to five digits; a description without one
    // gives an empty string.
    EXPECT_EQ(dwghistory::BaseIdOf(L"conflict: updated (base=0123456789abcdef) x"), L"0123456789abcdef");
    EXPECT_EQ(dwghistory::BaseIdOf(L"added by others"), L"");
}

// The history's times carry the commit's zone offset; the file gets the true commit instant, whatever
// the zone of the machine that writes it.
TEST(HistoryActions, DownloadedVersionGetsTheTrueCommitTime)
{
    const __int64 shifted = 1797500000; // a commit's seconds with its zone offset added
    // The zone is subtracted: +0100 takes off 3600 seconds, while -0530 adds 5 * 3600 + 30 * 60 =
    // 19800. A text without a zone leaves the seconds as they are.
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
    // The last write time is read back in UTC, so this check does not depend on the zone of the
    // machine running it.
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(seconds(data.ftLastWriteTime), shifted - 3600);
}

TEST(HistoryActions, CompareCommandQuotesThePathAndRefusesWhatWouldBreakOut)
{
    CString command = L"unchanged";
    ASSERT_TRUE(dwghistory::CompareCommand(L"C:\\History Docs\\plan-1a2b3.dwg", &command));
    // The quotes keep a path with spaces as one answer, and the trailing space enters it, as a
    // space does at the AutoCAD command line.
    EXPECT_EQ(command, L"_.-COMPARE \"C:\\History Docs\\plan-1a2b3.dwg\" ");
    // A quotation mark would end the name early and a line break would act as Enter, so the rest
    // of the path would be read as commands. A refusal must also leave the caller's string alone.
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
    // This test creates no file under the name f, so even a row with all its names filled in has
    // nothing to open.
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

TEST(HistoryActions, CommitSizeAddsWholeSizes)
{
    UFILES big{}, small{}, empty{};
    big.sizeHigh = 1; // 4 GiB + 10
    big.sizeLow = 10;
    // The top bit is set here: read as a signed 32-bit number this size would take 16 off the
    // total instead of adding almost 4 GiB.
    small.sizeLow = 0xFFFFFFF0u;
    big.next = &small;
    small.next = &empty;
    EXPECT_EQ(CiMoxelAgentDwgHistoryDlg::TotalSize(&big), 0x100000000ull + 10 + 0xFFFFFFF0ull);
    EXPECT_EQ(CiMoxelAgentDwgHistoryDlg::TotalSize(nullptr), 0u);
}

TEST(HistoryActions, ConflictLinesAndSummary)
{
    const CString repo = L"C:\\KV\\plans\\a b.dwg";
    // The fields are parted by tabs: code, project file, repository file, description. A dot as
    // the code marks a resolved conflict.
    CStringArray lines;
    lines.Add(L"U\tC:\\Ben\\plans\\a b.dwg\tC:\\KV\\plans\\a b.dwg\tconflict (base=0123456789)");
    lines.Add(L".\tC:\\Ben\\plans\\c.dwg\tC:\\KV\\plans\\c.dwg\tadded by others");
    lines.Add(L"D\tC:\\Ben\\plans\\short\tC:\\KV\\plans\\d.dwg\t");
    CString code, project, description;
    int index = -1;
    // The lookup goes by the repository path and ignores case. Outputs the caller does not need
    // may be null.
    ASSERT_TRUE(CiMoxelAgentDwgHistoryDlg::FindConflict(lines, L"c:\\kv\\PLANS\\a b.dwg", &code, &project, nullptr,
                                                        &description, true, &index));
    EXPECT_EQ(code, L"U");
    EXPECT_EQ(project, L"C:\\Ben\\plans\\a b.dwg");
    EXPECT_EQ(index, 0);
    // With true before the index, resolved lines are passed over; with false the same line is
    // found and its description gains "(resolved)".
    EXPECT_FALSE(CiMoxelAgentDwgHistoryDlg::FindConflict(lines, L"C:\\KV\\plans\\c.dwg", &code, nullptr, nullptr,
                                                         &description, true, nullptr));
    EXPECT_TRUE(CiMoxelAgentDwgHistoryDlg::FindConflict(lines, L"C:\\KV\\plans\\c.dwg", &code, nullptr, nullptr,
                                                        &description, false, nullptr));
    EXPECT_EQ(description, L"added by others (resolved)");
    // No description: not a valid line.
    EXPECT_FALSE(CiMoxelAgentDwgHistoryDlg::FindConflict(lines, L"C:\\KV\\plans\\d.dwg", &code, nullptr, nullptr,
                                                         nullptr, false, nullptr));

    CString text = L"unchanged";
    EXPECT_FALSE(CiMoxelAgentDwgHistoryDlg::ConflictSummary(CStringArray(), &text, false));
    EXPECT_EQ(text, L"unchanged");
    EXPECT_TRUE(CiMoxelAgentDwgHistoryDlg::ConflictSummary(lines, &text, true));
    // The D line counts here although FindConflict refuses it for its missing description.
    EXPECT_EQ(text, L"3 conflicts (1 resolved)");
    CStringArray done;
    for (int i = 0; i < 3; i++)
        done.Add(L"." + lines[i].Mid(1));
    // False means nothing is left to resolve, but the text is still written, unlike for an empty
    // list.
    EXPECT_FALSE(CiMoxelAgentDwgHistoryDlg::ConflictSummary(done, &text, true));
    EXPECT_EQ(text, L"3 conflicts (all resolved). Close history and Sync again to update the workshare.");
}

namespace {

// The history actions on a shared project's local repository root.
class HistoryActionsOnAProject : public agentdwgtest::SharedProject {};

// The read hook below is a lambda without captures, so it gets the agent and file, and hands back
// its results, through these globals.
CiMoxelAgentDwg* g_nestingAgent = nullptr;
CString g_nestedFile;
int g_nestedCalls = 0;
bool g_nestedAnswer = true;

} // namespace

// An action asked for while another runs (its boxes pump messages, and the history stays clickable
// beside them) is refused with a message: the engine's state is one for the process. Here the second
// comes from inside the first's snapshot read.
TEST_F(HistoryActionsOnAProject, AnActionWhileAnotherRunsIsRefused)
{
    kvtest::MessageCapture capture;
    const CString version = CiMoxelDwgEngine::sKvHistoryDocs + L"a-12345.dwg";
    agentdwgtest::put(version.GetString(), "a drawing");
    // The snapshot has to lie under the name the repository gives for this version, so that the
    // action gets as far as reading it.
    const CString snapshot = CiDxRepo::dxfilename(version, CiDxRepo::dxDxg, true);
    ASSERT_FALSE(snapshot.IsEmpty());
    agentdwgtest::put(snapshot.GetString(), "its snapshot");
    g_nestingAgent = &agent;
    g_nestedFile = version;
    g_nestedCalls = 0;
    // Starts as true, so a false afterwards can only have come from the nested command.
    g_nestedAnswer = true;
    CiMoxelAgent::GetManager()->m_pfnReadData = [](const wchar_t*, IRbl*, IRbl*, IRbl*, IRb*) {
        // The count goes up before the nested call, so a nested action that did reach the hook
        // would not nest again but would show as a count of 2.
        if (g_nestedCalls++ == 0)
            g_nestedAnswer = g_nestingAgent->command(1034, g_nestedFile, CString(), CString(), CString(), 0, 0);
        return false;
    };
    // The hook's failed read makes the outer action fail too, so the false results alone don't
    // prove a refusal; the count of 1 and the message do.
    EXPECT_FALSE(agent.command(1034, version, CString(), CString(), CString(), 0, 0));
    EXPECT_EQ(g_nestedCalls, 1);
    EXPECT_FALSE(g_nestedAnswer);
    EXPECT_TRUE(capture.has(L"Another history action is still running")) << capture.allUtf8();
    // Once the first has ended, the next one runs.
    EXPECT_FALSE(agent.command(1034, version, CString(), CString(), CString(), 0, 0));
    // A second read shows that the running mark is cleared even when an action fails. The hook no
    // longer nests, as its count was already 1.
    EXPECT_EQ(g_nestedCalls, 2);
}
