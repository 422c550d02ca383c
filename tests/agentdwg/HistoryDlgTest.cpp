// The version history dialog shown for real over a shared project whose last sync met a conflict: its
// lists, the marks and what they enable, a download with the commit time, and Keep Mine in the
// conflict view. Pictures go to build\captures\agentdwg-history-*.png.
#include "SharedProject.h"
#include "CiMoxelAgentDwgHistoryDlg.h"
#include "MessageCapture.h"
#include "MoxelAgentDwgHistory.h"
#include "MoxelAgentDwgHistoryRes.h"
#include "WindowCapture.h"

using namespace agentdwgtest;

namespace {

class HistoryDlgTest : public SharedProject {
protected:
    void TearDown() override
    {
        CiMoxelAgentDwgHistoryDlg::destroy(&agent);
        SharedProject::TearDown();
    }
    // Opens the history on Ben's a.dwg as the program's history command does.
    CiMoxelAgentDwgHistoryDlg* open()
    {
        CiMoxelEngine::m_sCommandFile = (ben.tracked + L"a.dwg").c_str();
        agent.Automation(L"Command", IRb(L"KVHIST"), IRb());
        kvtest::pumpMessages(200);
        return agent.m_pHistoryDlg;
    }
    static CString text(CWnd* dlg, int id)
    {
        CString t;
        dlg->GetDlgItemTextW(id, t);
        return t;
    }
    static CString row(CListBox& list, int r)
    {
        CString t;
        list.GetText(r, t);
        return t;
    }
    // The sync commands' update, as the menu asks it.
    bool syncEnabled()
    {
        struct Probe : CCmdUI {
            void Enable(BOOL on) override { enabled = on != FALSE; }
            bool enabled = false;
        } probe;
        bool all = true;
        for (UINT id : {41434u, 41435u, 41436u}) {
            probe.m_nID = id;
            probe.enabled = false;
            EXPECT_TRUE(agent.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr)) << id;
            all = all && probe.enabled;
        }
        return all;
    }
    static bool enabled(CWnd* dlg, int id) { return dlg->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // A control's notification as the control sends it.
    static void notify(CWnd* dlg, int id, int code)
    {
        dlg->SendMessageW(WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)dlg->GetDlgItem(id)->GetSafeHwnd());
        kvtest::pumpMessages(50);
    }
    static void mark(CiMoxelAgentDwgHistoryDlg* dlg, int r, int choice)
    {
        dlg->m_lbFiles.SetCurSel(r);
        dlg->m_cbMark.SetCurSel(choice);
        notify(dlg, IDC_HIST_MARK, CBN_SELCHANGE);
    }
};

} // namespace

TEST_F(HistoryDlgTest, ShowsTheSyncTheVersionsAndTheMarks)
{
    kvtest::MessageCapture capture;
    bothChangeADrawing();
    // Ben's own file an hour older than the repository's copy, as an edit before the sync would be.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER earlier{{now.dwLowDateTime, now.dwHighDateTime}};
    earlier.QuadPart -= 3600ULL * 10000000ULL;
    ASSERT_TRUE(dwghistory::SetModifiedTime((ben.tracked + L"a.dwg").c_str(),
                                            FILETIME{earlier.LowPart, earlier.HighPart}));
    CiMoxelAgentDwgHistoryDlg* dlg = open();
    ASSERT_NE(dlg, nullptr) << capture.allUtf8();
    ASSERT_TRUE(dlg->IsWindowVisible());

    // Ben's newest sync holds Anna's a.dwg, changed against the sync before and in conflict.
    const int selected = dlg->m_lbSync.GetCurSel();
    ASSERT_GE(selected, 0) << utf8(dlg->m_asTrackedFolders.GetSize() ? dlg->m_asTrackedFolders[0].GetString() : L"none")
                           << " rows " << dlg->m_lbSync.GetCount() << " dates " << dlg->m_cbDate.GetCount() << " "
                           << (dlg->m_lbSync.GetCount() ? utf8(row(dlg->m_lbSync, 0).GetString()) : std::string());
    const CString syncRow = row(dlg->m_lbSync, selected);
    EXPECT_EQ(syncRow.Left(3), L"U\t*");
    EXPECT_GE(syncRow.Find(L"\ta.dwg\t"), 0) << syncRow.GetString();
    EXPECT_EQ(text(dlg, IDC_HIST_PATH), CString((ben.tracked + L"a.dwg").c_str()));
    EXPECT_EQ(text(dlg, IDC_HIST_CONFLICT),
              CString(L"conflict: updated (remote) updated (local) (base=") + blobId("base").substr(0, 5).c_str() + L")");

    // Two versions: Anna's (newest, and Ben's own file differs) and the base.
    ASSERT_EQ(dlg->m_lbFiles.GetCount(), 2);
    EXPECT_GE(row(dlg->m_lbFiles, 0).Find(CString(blobId("Anna's").substr(0, 5).c_str())), 0);
    EXPECT_GE(row(dlg->m_lbFiles, 0).Find(L"(latest workshare)"), 0) << row(dlg->m_lbFiles, 0).GetString();
    EXPECT_EQ(text(dlg, IDC_HIST_WARN), L"Sync is not up to date.");
    for (int id : {IDC_HIST_RESOLVE, IDC_HIST_KEEP_MINE, IDC_HIST_KEEP_THEIRS, IDC_HIST_CONFLICT_MERGE})
        EXPECT_TRUE(enabled(dlg, id)) << id;
    EXPECT_FALSE(enabled(dlg, IDC_HIST_PATCH));

    // B on the base, P on the newest: Patch is possible; with M too but no patches, WARN names them.
    mark(dlg, 1, 3);
    mark(dlg, 0, 2);
    EXPECT_EQ(row(dlg->m_lbFiles, 1).Left(1), L"B");
    EXPECT_EQ(row(dlg->m_lbFiles, 0).Left(1), L"P");
    EXPECT_TRUE(enabled(dlg, IDC_HIST_PATCH));
    EXPECT_FALSE(enabled(dlg, IDC_HIST_MERGE));
    EXPECT_FALSE(enabled(dlg, IDC_HIST_RESTORE));
    mark(dlg, 0, 1); // M replaces P on the newest row
    EXPECT_EQ(row(dlg->m_lbFiles, 0).Left(1), L"M");
    EXPECT_FALSE(enabled(dlg, IDC_HIST_PATCH));
    const kvtest::WindowCapture shot = kvtest::captureWindow(dlg->GetSafeHwnd(), L"agentdwg-history-dialog");
    EXPECT_FALSE(shot.blank) << shot.why;

    // A version written out carries its commit's time, not the writing machine's zone.
    CString path;
    ASSERT_TRUE(dlg->GetVersionFile(1, 0, &path, true, false, false)) << capture.allUtf8();
    EXPECT_EQ(kvtest::readFileBytes(path.GetString()), "base");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(path, GetFileExInfoStandard, &data));
    GetSystemTimeAsFileTime(&now);
    auto seconds = [](const FILETIME& t) { return (__int64)((((unsigned __int64)t.dwHighDateTime << 32) | t.dwLowDateTime) / 10000000ULL); };
    EXPECT_LE(std::llabs(seconds(now) - seconds(data.ftLastWriteTime)), 120);
}

TEST_F(HistoryDlgTest, KeepMineResolvesTheConflictAndLeavesTheFile)
{
    kvtest::MessageCapture capture;
    bothChangeADrawing();
    CiMoxelAgentDwgHistoryDlg* dlg = open();
    ASSERT_NE(dlg, nullptr) << capture.allUtf8();
    const kvtest::WindowCapture before = kvtest::captureWindow(dlg->GetSafeHwnd(), L"agentdwg-history-conflicts");
    EXPECT_FALSE(before.blank) << before.why;

    notify(dlg, IDC_HIST_KEEP_MINE, BN_CLICKED);
    EXPECT_EQ(file(ben, L"a.dwg"), "Ben's");
    EXPECT_EQ(row(dlg->m_lbSync, dlg->m_lbSync.GetCurSel()).Left(1), L".");
    EXPECT_EQ(text(dlg, IDC_HIST_CONFLICT),
              L"1 conflicts (all resolved). Close history and Sync again to update the workshare.");
    EXPECT_FALSE(exists(ben.conflicts()));
    for (int id : {IDC_HIST_RESOLVE, IDC_HIST_KEEP_MINE, IDC_HIST_KEEP_THEIRS, IDC_HIST_CONFLICT_MERGE})
        EXPECT_FALSE(enabled(dlg, id)) << id;
    const kvtest::WindowCapture after = kvtest::captureWindow(dlg->GetSafeHwnd(), L"agentdwg-history-resolved");
    EXPECT_FALSE(after.blank) << after.why;

    // The sync commands wait while the history shows. Close only hides the dialog; the agent keeps it.
    EXPECT_FALSE(syncEnabled());
    notify(dlg, IDOK, BN_CLICKED);
    EXPECT_FALSE(dlg->IsWindowVisible());
    EXPECT_EQ(agent.m_pHistoryDlg, dlg);
    EXPECT_TRUE(syncEnabled());
}
